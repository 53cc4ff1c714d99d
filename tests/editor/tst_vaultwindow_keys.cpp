/*
 * Drives the data window by keyboard alone. One slot checks that Tab walks the controls in
 * VaultWindowDriver's order and wraps around. A data-driven slot focuses each push button, presses
 * Enter or keypad Enter, and then checks every side effect together: browser opens, clipboard
 * text, the entry editor's caption, the work vault, whether the window stayed loaded, and that no
 * message box appeared. Each row states every outcome, so a key that triggers the wrong button
 * fails on some other column.
 */
#include "EntryEditorDriver.h"
#include "GuiTest.h"
#include "TestFolder.h"
#include "VaultWindowDriver.h"
#include "WindowSuite.h"

#include "access/LoginWindow.h"
#include "app/Appearance.h"
#include "app/Browser.h"
#include "storage/WorkFile.h"

#include <QClipboard>
#include <QDir>
#include <QGroupBox>
#include <QMenu>
#include <QMimeData>
#include <QUrl>

#include <memory>

using namespace Qt::StringLiterals;
using namespace VaultWindowDriver;
using namespace EntryEditorDriver;

// The data window from the keyboard: where the focus starts, where Tab goes and what Enter presses.
class TestVaultWindowKeys : public WindowSuite
{
    Q_OBJECT

private slots:
    void theFirstButtonHasTheFocusAndTabFollowsTheLayout()
    {
        open(sampleVault(u"pw"_s));
        QVERIFY(QTest::qWaitForWindowActive(&VaultWindow::instance()));
        // Round the window to the first control again.
        const QList<QWidget*> expected = VaultWindowDriver::tabOrder() << editEntryButton();
        // Records the focus before each Tab, so visited[0] is where the focus starts and the last
        // entry is where Tab from the last control lands. With editEntryButton appended, expected
        // is one longer than the tab order, so the round must come back to that button.
        QList<QWidget*> visited;
        for (int i = 0; i < expected.size(); ++i) {
            visited.append(QApplication::focusWidget());
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        }
        QCOMPARE(objectNames(visited), objectNames(expected));
    }

    // Enter presses the focused button, as Space does; no button becomes the default one on the way.
    void enterPressesTheFocusedButton_data()
    {
        QTest::addColumn<ControlOf>("button");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("clipboard");
        QTest::addColumn<int>("browserOpens");
        QTest::addColumn<bool>("editorOpens");
        QTest::addColumn<bool>("saves");
        QTest::addColumn<bool>("closes");
        const int enter = Qt::Key_Return;
        // 'earlier' is the text put on the clipboard before the key press, so these rows expect it
        // untouched. Only the copy rows replace it with the shown values, and the Затвори row
        // expects it empty after the close.
        QTest::newRow("Отиди") << controlOf(VaultWindowDriver::openLocationButton) << enter << u"earlier"_s << 1
                               << false << false << false;
        QTest::newRow("Копирай the user name") << controlOf(VaultWindowDriver::copyUserNameButton) << enter
                                               << u"на екрана"_s << 0 << false << false << false;
        QTest::newRow("Копирай the password")
            << controlOf(VaultWindowDriver::copyPasswordButton) << enter << u"pass4"_s << 0 << false << false << false;
        QTest::newRow("Enter of the keypad on Копирай")
            << controlOf(VaultWindowDriver::copyPasswordButton) << int(Qt::Key_Enter) << u"pass4"_s << 0 << false
            << false << false;
        QTest::newRow("Добави / Редактирай")
            << controlOf(VaultWindowDriver::editEntryButton) << enter << u"earlier"_s << 0 << true << false << false;
        QTest::newRow("Запиши") << controlOf(VaultWindowDriver::saveButton) << enter << u"earlier"_s << 0 << false
                                << true << false;
        QTest::newRow("Затвори") << controlOf(VaultWindowDriver::closeButton) << enter << QString() << 0 << false
                                 << false << true;
    }
    void enterPressesTheFocusedButton()
    {
        QFETCH(ControlOf, button);
        QFETCH(int, key);
        QFETCH(QString, clipboard);
        QFETCH(int, browserOpens);
        QFETCH(bool, editorOpens);
        QFETCH(bool, saves);
        QFETCH(bool, closes);
        // The vault file starts out holding a different vault, so the check after a close can tell
        // that the close wrote the opened vault into it.
        m_folder->addUser(VaultUser, sampleVault(u"old"_s));
        Vault vault = sampleVault(u"pw"_s);
        vault.slotList[3].location = u"example.com"_s;
        open(vault);
        // Slot 4 is slotList[3], the entry given a location above; the editor caption 'Данни: 4 /
        // 20' checked later comes from this pick.
        pick(4);
        // On screen only: a save shows in the work file, and a close leaves it out of the vault file.
        const Slot shown {u"example.com"_s, u"на екрана"_s, u"pass4"_s};
        VaultWindow::instance().replaceSelectedEntry(shown);
        QVERIFY(QTest::qWaitForWindowActive(&VaultWindow::instance()));
        auto* target = qobject_cast<QPushButton*>(button(&VaultWindow::instance()));
        QVERIFY(target);
        target->setFocus();
        QVERIFY(target->hasFocus());
        // Also checked before the press, so a button that is already default cannot pass the check
        // at the end.
        QVERIFY(!target->isDefault());
        int opens = 0;
        // Counts only opens whose host is example.com and reports success for every call.
        Browser::setOpener([&](const QUrl& url, QString*) {
            opens += url.host() == u"example.com"_s;
            return true;
        });
        QGuiApplication::clipboard()->setText(u"earlier"_s);
        QString editorCaption;
        if (editorOpens) {
            // Registered before the key press, because the editor opens modally inside keyClick;
            // rejecting it ends that modal loop so the test goes on.
            whenModal<EntryEditor>([&](EntryEditor* editor) {
                editorCaption = editor->windowTitle();
                editor->reject();
            });
        }
        MessageLog log;

        QTest::keyClick(target, Qt::Key(key));

        QVERIFY(log.isEmpty());
        QCOMPARE(opens, browserOpens);
        QCOMPARE(QGuiApplication::clipboard()->text(), clipboard);
        QCOMPARE(editorCaption, editorOpens ? u"Промяна да данни: Данни: 4 / 20"_s : QString());
        // The expected work vault is the opened vault, with slot 4 replaced by the shown entry
        // only when the row saves; for example, the Отиди row expects it unchanged.
        Vault saved = vault;
        if (saves)
            saved.slotList[3] = shown;
        QCOMPARE(m_folder->workVault(), saved);
        QCOMPARE(VaultWindow::isLoaded(), !closes);
        if (closes) {
            QCOMPARE(m_folder->decodeVaultFile(VaultUser), vault);
            return;
        }
        for (const QPushButton* each : VaultWindow::instance().findChildren<QPushButton*>())
            QVERIFY2(!each->isDefault(), qPrintable(each->objectName()));
    }
};

QTEST_MAIN(TestVaultWindowKeys)
#include "tst_vaultwindow_keys.moc"
