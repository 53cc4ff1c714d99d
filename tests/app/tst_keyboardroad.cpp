#include "EntryEditorDriver.h"
#include "GuiTest.h"
#include "LoginDriver.h"
#include "TestFolder.h"
#include "VaultFixture.h"
#include "VaultWindowDriver.h"
#include "WindowSuite.h"

#include "access/LoginWindow.h"
#include "access/VaultClosing.h"
#include "editor/EntryEditor.h"
#include "editor/VaultWindow.h"

#include <QComboBox>
#include <QDialog>
#include <QKeyCombination>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScopeGuard>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

const QString User = u"Анна"_s;
const QString Master = u"ключ"_s;

// Keys go where the keyboard sends them: to an open menu, else to the control with the focus.
QWidget* keyTarget()
{
    if (QWidget* popup = QApplication::activePopupWidget())
        return popup;
    return QApplication::focusWidget();
}

void press(QKeyCombination key)
{
    QTest::keyClick(keyTarget(), key.key(), key.keyboardModifiers());
}

// Types any text, Cyrillic included, one key press per character.
void type(const QString& text)
{
    typeText(keyTarget(), text);
}

// Replaces the text of the box that has the focus.
void retype(const QString& text)
{
    press(Qt::ControlModifier | Qt::Key_A);
    type(text);
}

// A control by name, for a comparison that reads well when it fails.
QString nameOf(QWidget* control)
{
    return objectNames({control}).first();
}

QString focusName()
{
    return nameOf(QApplication::focusWidget());
}

// Presses Tab until the control has the focus; fails when a round of the window does not reach it.
bool tabTo(const QWidget* control)
{
    for (int i = 0; i < 12 && QApplication::focusWidget() != control; ++i)
        press(Qt::Key_Tab);
    return control && QApplication::focusWidget() == control;
}

} // namespace

class TestKeyboardRoad : public WindowSuite
{
    Q_OBJECT

private slots:

    // Log in, pick a slot, edit it, save it and close the vault, with the keyboard alone.
    void oneVaultByKeyboardAlone()
    {
        TestFolder& folder = *m_folder;
        folder.addUser(User, sampleVault(Master));
        MessageLog log;
        const Slot edited {u"https://поща.example"_s, u"анна.петрова"_s, u"Нова-парола 2"_s};

        LoginWindow& login = LoginWindow::instance();
        login.show();
        QVERIFY(QTest::qWaitForWindowActive(&login));
        QComboBox* users = LoginDriver::userList();
        QCOMPARE(focusName(), nameOf(users));
        for (int i = 0; i < users->count() && users->currentText() != User; ++i)
            press(Qt::Key_Down);
        QCOMPARE(users->currentText(), User);
        press(Qt::Key_Tab);
        QCOMPARE(focusName(), nameOf(LoginDriver::passwordEdit()));
        type(Master);
        press(Qt::Key_Return);

        QTRY_VERIFY(VaultWindow::isLoaded() && VaultWindow::instance().isActiveWindow());
        QVERIFY(!LoginWindow::isLoaded());
#ifdef Q_OS_WIN
        // Windows gives the focus back to the window's widget in a message of its own, after the activation.
        QTRY_COMPARE(focusName(), nameOf(VaultWindowDriver::editEntryButton()));
#else
        QCOMPARE(focusName(), nameOf(VaultWindowDriver::editEntryButton()));
#endif

        QVERIFY(tabTo(VaultWindowDriver::locationList()));
        press(Qt::Key_Down);
        QCOMPARE(VaultWindowDriver::slotLabel()->text(), u"Данни: 2 / 20"_s);
        QCOMPARE(VaultWindowDriver::userNameEdit()->text(), u"user2"_s);

        QVERIFY(tabTo(VaultWindowDriver::editEntryButton()));
        QStringList editorFocus;
        QStringList editorBoxes;
        whenModal<EntryEditor>([&](EntryEditor* editor) {
            // Should Enter fail to close it, the editor must not hold the test.
            const QPointer<EntryEditor> window(editor);
            const auto closer = qScopeGuard([window] {
                if (window && shownWindow<EntryEditor>() == window)
                    window->reject();
            });
            if (!QTest::qWaitForWindowActive(editor))
                return;
            editorBoxes = objectNames({EntryEditorDriver::locationEdit(editor),
                                       EntryEditorDriver::userNameEdit(editor),
                                       EntryEditorDriver::passwordEdit(editor),
                                       EntryEditorDriver::repeatEdit(editor)});
            editorFocus.append(focusName());
            retype(edited.location);
            press(Qt::Key_Tab);
            editorFocus.append(focusName());
            retype(edited.userName);
            press(Qt::Key_Tab);
            editorFocus.append(focusName());
            retype(edited.password);
            press(Qt::Key_Tab);
            editorFocus.append(focusName());
            type(edited.password);
            press(Qt::Key_Return);
        });
        press(Qt::Key_Space);
        QCOMPARE(editorBoxes.size(), 4);
        QCOMPARE(editorFocus, editorBoxes);
        QVERIFY(!isShown<EntryEditor>());
        QCOMPARE(VaultWindowDriver::locationList()->currentText(), edited.location);
        QCOMPARE(VaultWindowDriver::userNameEdit()->text(), edited.userName);
        QCOMPARE(VaultWindowDriver::passwordEdit()->text(), edited.password);

        // As the window manager does when a dialog closes: the window under it becomes active again.
        VaultWindow::instance().activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&VaultWindow::instance()));
        QCOMPARE(focusName(), nameOf(VaultWindowDriver::editEntryButton()));
        QVERIFY(tabTo(VaultWindowDriver::saveButton()));
        press(Qt::Key_Space);
        QCOMPARE(folder.workVault().slotList[1], edited);

        QVERIFY(tabTo(VaultWindowDriver::closeButton()));
        press(Qt::Key_Space);
        QVERIFY(!VaultWindow::isLoaded());
        QTRY_VERIFY_WITH_TIMEOUT(!VaultClosing::current(), 10000);

        Vault expected = sampleVault(Master);
        expected.slotList[1] = edited;
        QCOMPARE(folder.decodeVaultFile(User), expected);
        QCOMPARE(folder.workFileBytes(), TestFolder::marker(u"1"_s));
        QCOMPARE(log.prompts(), QStringList());
    }

    void dataWindowOpensItsWindowsByKeyboard_data()
    {
        QTest::addColumn<ControlOf>("control"); // none: the keys go to the window as it opens
        QTest::addColumn<QList<QKeyCombination>>("keys");
        QTest::addColumn<QString>("window");
        const QKeyCombination alt = Qt::AltModifier | Qt::Key_Alt;
        QTest::newRow("editor by its button") << controlOf(VaultWindowDriver::editEntryButton)
                                              << QList<QKeyCombination> {Qt::Key_Space} << u"EntryEditor"_s;
        QTest::newRow("editor by the menu")
            << ControlOf() << QList<QKeyCombination> {alt, Qt::Key_Down, Qt::Key_Return} << u"EntryEditor"_s;
        QTest::newRow("password change by the menu")
            << ControlOf() << QList<QKeyCombination> {alt, Qt::Key_Right, Qt::Key_Down, Qt::Key_Return}
            << u"MasterPasswordDialog"_s;
        QTest::newRow("reveal from the password box") << controlOf(VaultWindowDriver::passwordEdit)
                                                      << QList<QKeyCombination> {Qt::Key_Return} << u"PasswordReveal"_s;
    }

    void dataWindowOpensItsWindowsByKeyboard()
    {
        QFETCH(ControlOf, control);
        QFETCH(QList<QKeyCombination>, keys);
        QFETCH(QString, window);
        TestFolder& folder = *m_folder;
        if (!openVault(folder, sampleVault(Master)))
            return;
        QVERIFY(QTest::qWaitForWindowActive(&VaultWindow::instance()));
        if (control)
            QVERIFY(tabTo(control(&VaultWindow::instance())));

        QString opened;
        whenModal<QDialog>([&](QDialog* dialog) {
            opened = QString::fromLatin1(dialog->metaObject()->className());
            dialog->reject();
        });
        for (const QKeyCombination key : std::as_const(keys))
            press(key);
        QCOMPARE(opened, window);
        QVERIFY(VaultWindow::isLoaded());
    }
};

QTEST_MAIN(TestKeyboardRoad)
#include "tst_keyboardroad.moc"
