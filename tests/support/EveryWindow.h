#pragma once

#include "EntryEditorDriver.h"
#include "GuiTest.h"
#include "LoginDriver.h"
#include "MasterPasswordDialogDriver.h"
#include "NewUserDialogDriver.h"
#include "PasswordRevealDriver.h"
#include "TestFolder.h"
#include "VaultFixture.h"
#include "VaultWindowDriver.h"

#include "access/LoginWindow.h"
#include "access/NewUserDialog.h"
#include "editor/EntryEditor.h"
#include "editor/MasterPasswordDialog.h"
#include "editor/PasswordReveal.h"
#include "editor/VaultWindow.h"

#include <QAccessible>
#include <QScopeGuard>
#include <QTest>

#include <functional>

// Every window of the program opened as the program opens it, for the suites that walk them all.
namespace EveryWindow {

using namespace Qt::StringLiterals;

inline const QString User = u"Анна"_s;
inline const QString Master = u"ключ"_s;

inline QString accessibleText(QWidget* widget, QAccessible::Text kind)
{
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(widget);
    return iface ? iface->text(kind) : u"<no interface>"_s;
}

// Opens the modal window T by open(), as the user does, and hands it to fn while it is active.
template<typename T>
bool runModal(const std::function<void(QWidget*)>& fn, const std::function<void()>& open)
{
    bool shown = false;
    whenModal<T>([&](T* window) {
        shown = true;
        const auto closer = qScopeGuard([window] { window->reject(); });
        if (QTest::qWaitForWindowActive(window)
            && QTest::qWaitFor([window] { return QApplication::activeWindow() == window; }))
            fn(window);
    });
    open();
    return shown;
}

// Opens the named window as the program does (the editor windows over an open vault, by default a sample
// one), hands it to fn while it is active, and closes it again.
inline bool withWindow(TestFolder& folder,
                       const QString& name,
                       const std::function<void(QWidget*)>& fn,
                       const Vault& vault = sampleVault(Master))
{
    QWidget* base = nullptr;
    if (name == u"LoginWindow"_s || name == u"NewUserDialog"_s) {
        folder.addUser(User, vault);
        base = &LoginWindow::instance();
    } else {
        if (!openVault(folder, vault))
            return false;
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
        return runModal<NewUserDialog>(fn, [] { LoginDriver::newUserButton()->click(); });
    if (name == u"EntryEditor"_s)
        return runModal<EntryEditor>(fn, [] { VaultWindowDriver::editEntryButton()->click(); });
    if (name == u"MasterPasswordDialog"_s)
        return runModal<MasterPasswordDialog>(fn, [] { VaultWindowDriver::changePasswordAction()->trigger(); });
    return runModal<PasswordReveal>(fn, [] { PasswordRevealDriver::openReveal(); });
}

} // namespace EveryWindow
