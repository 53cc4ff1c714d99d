/*
 * Checks what a screen reader gets from the program's windows. Each data row names a window and a
 * ControlOf that finds one control in it. EveryWindow::withWindow builds that window over the
 * suite's folder and runs a callback on it, and the callback only gathers values into locals.
 * names checks a control's accessible name, and the name of the label tied to it, against the
 * expected caption. maskedBoxesKeepTheirText puts a secret into each password box and searches
 * every text the accessibility interface exposes for it.
 */
#include "EntryEditorDriver.h"
#include "EveryWindow.h"
#include "GuiTest.h"
#include "LoginDriver.h"
#include "MasterPasswordDialogDriver.h"
#include "NewUserDialogDriver.h"
#include "PasswordRevealDriver.h"
#include "TestFolder.h"
#include "VaultFixture.h"
#include "VaultWindowDriver.h"
#include "WindowSuite.h"

#include "access/LoginWindow.h"
#include "access/NewUserDialog.h"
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
using namespace EveryWindow;

namespace {

// The name of the label that a box is tied to, as a screen reader reads it beside the box's own.
QString labelledBy(QWidget* widget)
{
    // Null for a widget with no accessible interface; the empty list then gives an empty name.
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(widget);
    // decltype is not evaluated, so naming iface->relations() here does not touch a null iface; it
    // only supplies the list type.
    const auto labels = iface ? iface->relations(QAccessible::Label) : decltype(iface->relations()) {};
    // Each relation pairs the related interface with its kind. Only the first label is read, by
    // its own Name.
    return labels.isEmpty() ? QString() : labels.first().first->text(QAccessible::Name);
}

} // namespace

class TestAccessibility : public WindowSuite
{
    Q_OBJECT

    bool withWindow(const QString& name, const std::function<void(QWidget*)>& fn)
    {
        // Passes the suite's folder, so each slot names only the window and the callback.
        return EveryWindow::withWindow(*m_folder, name, fn);
    }

private slots:
    void names_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<ControlOf>("control");
        QTest::addColumn<QString>("name");
        // Row names join window and control, as in "LoginWindow user list". The expected name is
        // the label's caption exactly as written, including any trailing " :".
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
        // Both copy buttons expect the same name; the rows differ only in which control they
        // fetch.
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
        // QCOMPARE is exact, so "Ok" here and "OK" in NewUserDialog are each checked as written.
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
            u"Парола за достъп"_s);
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
        // Stays as it is when the control is missing, so the comparison with the expected name
        // fails instead of passing on an empty text.
        QString ownName = u"<not found>"_s;
        QString labelName;
        QStringList captions;
        bool isList = false;
        // The callback only records. A QCOMPARE inside the lambda would return from the lambda,
        // not from the test, so every comparison runs after withWindow.
        QVERIFY(withWindow(window, [&](QWidget* w) {
            QWidget* widget = control(w);
            if (!widget)
                return;
            // qobject_cast gives null for anything but a QComboBox, and null converts to false.
            isList = qobject_cast<QComboBox*>(widget);
            ownName = accessibleText(widget, QAccessible::Name);
            labelName = labelledBy(widget);
            // Every label tied to this box must read exactly the name. A caption given an & for an
            // access key would differ and fail.
            for (const QLabel* label : w->findChildren<QLabel*>()) {
                if (label->buddy() == widget && !label->text().isEmpty())
                    captions.append(label->text());
            }
        }));
        // A drop-down's own name may be its selected item, so only the tied label's name is
        // checked.
        if (isList) {
            QCOMPARE(labelName, name);
        } else {
            QCOMPARE(ownName, name);
            // Boxes with no tied label are judged by their own name alone.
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
        // The search at the end looks for the stem "тайна", so even part of the secret counts as
        // exposed.
        const QString secret = u"тайна-1"_s;
        // Starts as Normal, so a missing box fails the echo-mode check.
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
            // Not every interface offers text access. When one does, the whole text and the first
            // line are searched as well.
            if (QAccessibleTextInterface* text = iface->textInterface()) {
                int start = 0;
                int end = 0;
                // Offsets 0 to characterCount cover the whole text. start and end receive the
                // line's bounds and are not used.
                exposed << text->text(0, text->characterCount())
                        << text->textAtOffset(0, QAccessible::LineBoundary, &start, &end);
            }
        }));
        QCOMPARE(mode, QLineEdit::Password);
        // An empty list would let the search below pass without having looked at anything.
        QVERIFY(!exposed.isEmpty());
        for (const QString& text : std::as_const(exposed))
            QVERIFY2(!text.contains(u"тайна"_s), qPrintable(text));
    }
};

QTEST_MAIN(TestAccessibility)
#include "tst_accessibility.moc"
