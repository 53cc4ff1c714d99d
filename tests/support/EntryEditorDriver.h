#pragma once

#include "GuiTest.h"
#include "VaultFixture.h"
#include "VaultWindowDriver.h"

#include "editor/EntryEditor.h"
#include "editor/VaultWindow.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <functional>

// Drives the entry editor as the user does: by its controls.
namespace EntryEditorDriver {

inline QLabel* locationLabel(EntryEditor* e)
{
    return control<QLabel>(e, "locationLabel");
}
inline QLineEdit* locationEdit(EntryEditor* e)
{
    return control<QLineEdit>(e, "locationEdit");
}
inline QLabel* userNameLabel(EntryEditor* e)
{
    return control<QLabel>(e, "userNameLabel");
}
inline QLineEdit* userNameEdit(EntryEditor* e)
{
    return control<QLineEdit>(e, "userNameEdit");
}
inline QLabel* passwordLabel(EntryEditor* e)
{
    return control<QLabel>(e, "passwordLabel");
}
inline QLineEdit* passwordEdit(EntryEditor* e)
{
    return control<QLineEdit>(e, "passwordEdit");
}
inline QLabel* repeatLabel(EntryEditor* e)
{
    return control<QLabel>(e, "repeatLabel");
}
inline QLineEdit* repeatEdit(EntryEditor* e)
{
    return control<QLineEdit>(e, "repeatEdit");
}
inline QCheckBox* hidePasswordCheck(EntryEditor* e)
{
    return control<QCheckBox>(e, "hidePasswordCheck");
}
inline QPushButton* okButton(EntryEditor* e)
{
    return control<QPushButton>(e, "okButton");
}
inline QPushButton* cancelButton(EntryEditor* e)
{
    return control<QPushButton>(e, "cancelButton");
}

// The controls in the order Tab visits them.
inline QList<QWidget*> tabOrder(EntryEditor* e)
{
    return {locationEdit(e),
            userNameEdit(e),
            passwordEdit(e),
            repeatEdit(e),
            hidePasswordCheck(e),
            okButton(e),
            cancelButton(e)};
}

// What an entry editor showed when it appeared.
struct EditorSeen
{
    QString caption;
    QString location;
    QString userName;
    QString password;
    bool vaultWindowVisible = true;
};

// Answers the next entry editor: notes what it shows, optionally fills it, then confirms or cancels.
inline void answerEditor(EditorSeen* seen, const QString& newLocation, bool confirm)
{
    whenModal<EntryEditor>([=](EntryEditor* editor) {
        seen->caption = editor->windowTitle();
        seen->location = locationEdit(editor)->text();
        seen->userName = userNameEdit(editor)->text();
        seen->password = passwordEdit(editor)->text();
        seen->vaultWindowVisible = VaultWindow::instance().isVisible();
        if (!newLocation.isNull())
            VaultWindowDriver::retype(locationEdit(editor), newLocation);
        VaultWindowDriver::retype(repeatEdit(editor), passwordEdit(editor)->text());
        QTest::mouseClick(confirm ? okButton(editor) : cancelButton(editor), Qt::LeftButton);
    });
}

// Answers the next entry editor with a whole entry typed in (the password repeated), then confirms or
// cancels; notes what it showed first.
inline void answerEditorWith(EditorSeen* seen, const Slot& entry, bool confirm)
{
    whenModal<EntryEditor>([=](EntryEditor* editor) {
        seen->caption = editor->windowTitle();
        seen->location = locationEdit(editor)->text();
        seen->userName = userNameEdit(editor)->text();
        seen->password = passwordEdit(editor)->text();
        seen->vaultWindowVisible = VaultWindow::instance().isVisible();
        VaultWindowDriver::retype(locationEdit(editor), entry.location);
        VaultWindowDriver::retype(userNameEdit(editor), entry.userName);
        VaultWindowDriver::retype(passwordEdit(editor), entry.password);
        VaultWindowDriver::retype(repeatEdit(editor), entry.password);
        QTest::mouseClick(confirm ? okButton(editor) : cancelButton(editor), Qt::LeftButton);
    });
}

// Opens the entry editor from the data window's button and hands it to fn, which must close it.
inline void withEditor(const std::function<void(EntryEditor*)>& fn)
{
    whenModal<EntryEditor>(fn);
    VaultWindowDriver::press(VaultWindowDriver::editEntryButton());
    QVERIFY(!isShown<EntryEditor>());
}

// The data window on a sample vault whose slot 1 holds the given password, as a login leaves it; fails
// the test when it does not open (see openVault()).
[[nodiscard]] inline bool openWithFirstPassword(TestFolder& folder, const QString& password)
{
    Vault vault = sampleVault(QStringLiteral("pw"));
    vault.slotList[0].password = password;
    return openVault(folder, vault);
}

} // namespace EntryEditorDriver
