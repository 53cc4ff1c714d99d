#include "../access/LoginDriver.h"
#include "../access/NewUserDialogDriver.h"
#include "../editor/EntryEditorDriver.h"
#include "../editor/MasterPasswordDialogDriver.h"
#include "../editor/PasswordRevealDriver.h"
#include "../editor/VaultWindowDriver.h"
#include "GuiTest.h"
#include "TestFolder.h"
#include "VaultFixture.h"

#include "access/LoginWindow.h"
#include "access/NewUserDialog.h"
#include "app/Appearance.h"
#include "editor/EntryEditor.h"
#include "editor/MasterPasswordDialog.h"
#include "editor/PasswordReveal.h"
#include "editor/VaultWindow.h"

#include <QAccessible>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QScopeGuard>
#include <QTest>

#include <functional>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

const QString User = u"Анна"_s;
const QString Master = u"ключ"_s;

QString accessibleText(QWidget* widget, QAccessible::Text kind)
{
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(widget);
    return iface ? iface->text(kind) : u"<no interface>"_s;
}

// The name of the label that a box is tied to, as a screen reader reads it beside the box's own.
QString labelledBy(QWidget* widget)
{
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(widget);
    const auto labels = iface ? iface->relations(QAccessible::Label) : decltype(iface->relations()) {};
    return labels.isEmpty() ? QString() : labels.first().first->text(QAccessible::Name);
}

// The controls that the focus visits, from the one that has it, for one press of Tab per control and one more.
QList<QWidget*> walkTabOrder(QWidget* window, qsizetype controls)
{
    QList<QWidget*> visited {window->focusWidget()};
    for (qsizetype i = 0; i < controls; ++i) {
        QWidget* focus = window->focusWidget();
        QTest::keyClick(focus ? focus : window, Qt::Key_Tab);
        visited.append(window->focusWidget());
    }
    return visited;
}

template<typename T>
bool runModal(const std::function<void(QWidget*)>& fn)
{
    bool shown = false;
    whenModal<T>([&](T* window) {
        shown = true;
        const auto closer = qScopeGuard([window] { window->reject(); });
        if (QTest::qWaitForWindowActive(window))
            fn(window);
    });
    T::showModal();
    return shown;
}

} // namespace

class TestAccessibility : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestFolder> m_folder;

    // Opens the named window as the program does (the editor windows over an open vault), hands it to fn
    // while it is active, and closes it again.
    bool withWindow(const QString& name, const std::function<void(QWidget*)>& fn)
    {
        QWidget* base = nullptr;
        if (name == u"LoginWindow"_s || name == u"NewUserDialog"_s) {
            m_folder->addUser(User, sampleVault(Master));
            base = &LoginWindow::instance();
        } else {
            openVault(*m_folder, sampleVault(Master));
            base = &VaultWindow::instance();
        }
        base->show();
        if (!QTest::qWaitForWindowActive(base))
            return false;
        if (name == u"LoginWindow"_s || name == u"VaultWindow"_s) {
            fn(base);
            return true;
        }
        if (name == u"NewUserDialog"_s)
            return runModal<NewUserDialog>(fn);
        if (name == u"EntryEditor"_s)
            return runModal<EntryEditor>(fn);
        if (name == u"MasterPasswordDialog"_s)
            return runModal<MasterPasswordDialog>(fn);
        return runModal<PasswordReveal>(fn);
    }

private slots:
    void initTestCase() { Appearance::apply(); }
    void init() { m_folder = std::make_unique<TestFolder>(); }
    void cleanup()
    {
        discardWindows();
        m_folder.reset();
    }

    void tabOrder_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<TabOrderOf>("order");
        QTest::newRow("LoginWindow") << u"LoginWindow"_s << tabOrderOf(LoginDriver::tabOrder);
        QTest::newRow("NewUserDialog") << u"NewUserDialog"_s << tabOrderOf(NewUserDialogDriver::tabOrder);
        QTest::newRow("VaultWindow") << u"VaultWindow"_s << tabOrderOf(VaultWindowDriver::tabOrder);
        QTest::newRow("EntryEditor") << u"EntryEditor"_s << tabOrderOf(EntryEditorDriver::tabOrder);
        QTest::newRow("MasterPasswordDialog")
            << u"MasterPasswordDialog"_s << tabOrderOf(MasterPasswordDialogDriver::tabOrder);
        QTest::newRow("PasswordReveal") << u"PasswordReveal"_s << tabOrderOf(PasswordRevealDriver::tabOrder);
    }

    // Tab visits every control in the window's order and comes back to the first; each one it visits
    // has a name for a screen reader.
    void tabOrder()
    {
        QFETCH(QString, window);
        QFETCH(TabOrderOf, order);
        QList<QWidget*> expected;
        QList<QWidget*> visited;
        QStringList unnamed;
        QVERIFY(withWindow(window, [&](QWidget* w) {
            // The buttons that start disabled are enabled the way a user enables them, keeping the focus.
            if (window == u"LoginWindow"_s)
                QTest::keyClick(w->focusWidget(), Qt::Key_Down);
            if (window == u"NewUserDialog"_s)
                QTest::keyClick(w->focusWidget(), Qt::Key_A);
            expected = order(w);
            visited = walkTabOrder(w, expected.size());
            for (QWidget* control : std::as_const(expected)) {
                if (accessibleText(control, QAccessible::Name).isEmpty())
                    unnamed.append(objectNames({control}));
            }
        }));
        QVERIFY(!expected.isEmpty());
        QCOMPARE(objectNames(visited), objectNames(expected + QList {expected.first()}));
        QCOMPARE(unnamed, QStringList());
    }

    void names_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<ControlOf>("control");
        QTest::addColumn<QString>("name");
        const auto row = [](const QString& window, const char* what, const ControlOf& control, const QString& name) {
            QTest::addRow("%s %s", qPrintable(window), what) << window << control << name;
        };
        row(u"LoginWindow"_s, "user list", controlOf(LoginDriver::userList), u"Потребител"_s);
        row(u"LoginWindow"_s, "password edit", controlOf(LoginDriver::passwordEdit), u"Парола"_s);
        row(u"LoginWindow"_s,
            "show password check",
            controlOf(LoginDriver::showPasswordCheck),
            u"Показвай какво пиша"_s);
        row(u"LoginWindow"_s, "enter button", controlOf(LoginDriver::enterButton), u"Влез"_s);
        row(u"LoginWindow"_s, "new user button", controlOf(LoginDriver::newUserButton), u"Нов"_s);
        row(u"LoginWindow"_s, "close button", controlOf(LoginDriver::closeButton), u"Затвори"_s);
        row(u"NewUserDialog"_s, "name edit", controlOf(NewUserDialogDriver::nameEdit), u"Потребителско име :"_s);
        row(u"NewUserDialog"_s, "ok button", controlOf(NewUserDialogDriver::okButton), u"OK"_s);
        row(u"NewUserDialog"_s, "cancel button", controlOf(NewUserDialogDriver::cancelButton), u"Отказ"_s);
        row(u"VaultWindow"_s,
            "location list",
            controlOf(VaultWindowDriver::locationList),
            u"Местоположение на акаунта /линк/ :"_s);
        row(u"VaultWindow"_s, "user name edit", controlOf(VaultWindowDriver::userNameEdit), u"Потребителско име :"_s);
        row(u"VaultWindow"_s, "password edit", controlOf(VaultWindowDriver::passwordEdit), u"Парола :"_s);
        row(u"VaultWindow"_s, "open location button", controlOf(VaultWindowDriver::openLocationButton), u"Отиди"_s);
        row(u"VaultWindow"_s, "copy user name button", controlOf(VaultWindowDriver::copyUserNameButton), u"Копирай"_s);
        row(u"VaultWindow"_s, "copy password button", controlOf(VaultWindowDriver::copyPasswordButton), u"Копирай"_s);
        row(u"VaultWindow"_s,
            "edit entry button",
            controlOf(VaultWindowDriver::editEntryButton),
            u"Добави / Редактирай"_s);
        row(u"VaultWindow"_s, "save button", controlOf(VaultWindowDriver::saveButton), u"Запиши"_s);
        row(u"VaultWindow"_s, "close button", controlOf(VaultWindowDriver::closeButton), u"Затвори"_s);
        row(u"EntryEditor"_s,
            "location edit",
            controlOf(EntryEditorDriver::locationEdit),
            u"Местоположение на акаунта /линк/ :"_s);
        row(u"EntryEditor"_s, "user name edit", controlOf(EntryEditorDriver::userNameEdit), u"Потребителско име :"_s);
        row(u"EntryEditor"_s, "password edit", controlOf(EntryEditorDriver::passwordEdit), u"Парола :"_s);
        row(u"EntryEditor"_s, "repeat edit", controlOf(EntryEditorDriver::repeatEdit), u"Повтори паролата :"_s);
        row(u"EntryEditor"_s,
            "hide password check",
            controlOf(EntryEditorDriver::hidePasswordCheck),
            u"Скрий паролата"_s);
        row(u"EntryEditor"_s, "ok button", controlOf(EntryEditorDriver::okButton), u"Ok"_s);
        row(u"EntryEditor"_s, "cancel button", controlOf(EntryEditorDriver::cancelButton), u"Отказ"_s);
        row(u"MasterPasswordDialog"_s,
            "current password edit",
            controlOf(MasterPasswordDialogDriver::currentPasswordEdit),
            u"Въведи текуща парола :"_s);
        row(u"MasterPasswordDialog"_s,
            "new password edit",
            controlOf(MasterPasswordDialogDriver::newPasswordEdit),
            u"Нова парола :"_s);
        row(u"MasterPasswordDialog"_s,
            "repeat password edit",
            controlOf(MasterPasswordDialogDriver::repeatPasswordEdit),
            u"Повтори новата парола :"_s);
        row(u"MasterPasswordDialog"_s,
            "show password check",
            controlOf(MasterPasswordDialogDriver::showPasswordCheck),
            u"Показвай какво пиша"_s);
        row(u"MasterPasswordDialog"_s,
            "change button",
            controlOf(MasterPasswordDialogDriver::changeButton),
            u"Промени"_s);
        row(u"MasterPasswordDialog"_s,
            "cancel button",
            controlOf(MasterPasswordDialogDriver::cancelButton),
            u"Отказ"_s);
        row(u"PasswordReveal"_s,
            "master password edit",
            controlOf(PasswordRevealDriver::masterPasswordEdit),
            u"Текуща парола"_s);
        row(u"PasswordReveal"_s, "ok button", controlOf(PasswordRevealDriver::okButton), u"Ok"_s);
    }

    // A box tied to a label is named after it and keeps the label's caption as it was: tying the two adds
    // no access key. A drop-down list is named by its selected item on some platforms; the label it is tied
    // to names it there.
    void names()
    {
        QFETCH(QString, window);
        QFETCH(ControlOf, control);
        QFETCH(QString, name);
        QString ownName = u"<not found>"_s;
        QString labelName;
        QStringList captions;
        bool isList = false;
        QVERIFY(withWindow(window, [&](QWidget* w) {
            QWidget* widget = control(w);
            if (!widget)
                return;
            isList = qobject_cast<QComboBox*>(widget);
            ownName = accessibleText(widget, QAccessible::Name);
            labelName = labelledBy(widget);
            for (const QLabel* label : w->findChildren<QLabel*>()) {
                if (label->buddy() == widget && !label->text().isEmpty())
                    captions.append(label->text());
            }
        }));
        if (isList) {
            QCOMPARE(labelName, name);
        } else {
            QCOMPARE(ownName, name);
            if (!labelName.isEmpty())
                QCOMPARE(labelName, name);
        }
        for (const QString& caption : std::as_const(captions))
            QCOMPARE(caption, name);
    }

    void maskedBoxesKeepTheirText_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<ControlOf>("control");
        QTest::newRow("LoginWindow password edit") << u"LoginWindow"_s << controlOf(LoginDriver::passwordEdit);
        QTest::newRow("VaultWindow password edit") << u"VaultWindow"_s << controlOf(VaultWindowDriver::passwordEdit);
        QTest::newRow("EntryEditor password edit") << u"EntryEditor"_s << controlOf(EntryEditorDriver::passwordEdit);
        QTest::newRow("EntryEditor repeat edit") << u"EntryEditor"_s << controlOf(EntryEditorDriver::repeatEdit);
        QTest::newRow("MasterPasswordDialog current password edit")
            << u"MasterPasswordDialog"_s << controlOf(MasterPasswordDialogDriver::currentPasswordEdit);
        QTest::newRow("MasterPasswordDialog new password edit")
            << u"MasterPasswordDialog"_s << controlOf(MasterPasswordDialogDriver::newPasswordEdit);
        QTest::newRow("MasterPasswordDialog repeat password edit")
            << u"MasterPasswordDialog"_s << controlOf(MasterPasswordDialogDriver::repeatPasswordEdit);
        QTest::newRow("PasswordReveal master password edit")
            << u"PasswordReveal"_s << controlOf(PasswordRevealDriver::masterPasswordEdit);
    }

    // A screen reader learns how long a masked text is, never what it says.
    void maskedBoxesKeepTheirText()
    {
        QFETCH(QString, window);
        QFETCH(ControlOf, control);
        const QString secret = u"тайна-1"_s;
        QLineEdit::EchoMode mode = QLineEdit::Normal;
        QStringList exposed;
        QVERIFY(withWindow(window, [&](QWidget* w) {
            auto* box = qobject_cast<QLineEdit*>(control(w));
            if (!box)
                return;
            mode = box->echoMode();
            box->setText(secret);
            QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(box);
            exposed << iface->text(QAccessible::Name) << iface->text(QAccessible::Value)
                    << iface->text(QAccessible::Description);
            if (QAccessibleTextInterface* text = iface->textInterface()) {
                int start = 0;
                int end = 0;
                exposed << text->text(0, text->characterCount())
                        << text->textAtOffset(0, QAccessible::LineBoundary, &start, &end);
            }
        }));
        QCOMPARE(mode, QLineEdit::Password);
        QVERIFY(!exposed.isEmpty());
        for (const QString& text : std::as_const(exposed))
            QVERIFY2(!text.contains(u"тайна"_s), qPrintable(text));
    }
};

QTEST_MAIN(TestAccessibility)
#include "tst_accessibility.moc"
