#pragma once

#include "GuiTest.h"
#include "TestFolder.h"
#include "VaultFixture.h"
#include "VaultWindowDriver.h"

#include "editor/MasterPasswordDialog.h"
#include "editor/VaultWindow.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>

// Drives the master-password change from the vault window's menu, as the user does.
namespace MasterPasswordDialogDriver {

inline QLabel* currentPasswordLabel(QWidget* w)
{
    return control<QLabel>(w, "currentPasswordLabel");
}
inline QLineEdit* currentPasswordEdit(QWidget* w)
{
    return control<QLineEdit>(w, "currentPasswordEdit");
}
inline QLabel* newPasswordLabel(QWidget* w)
{
    return control<QLabel>(w, "newPasswordLabel");
}
inline QLineEdit* newPasswordEdit(QWidget* w)
{
    return control<QLineEdit>(w, "newPasswordEdit");
}
inline QLabel* repeatPasswordLabel(QWidget* w)
{
    return control<QLabel>(w, "repeatPasswordLabel");
}
inline QLineEdit* repeatPasswordEdit(QWidget* w)
{
    return control<QLineEdit>(w, "repeatPasswordEdit");
}
inline QCheckBox* showPasswordCheck(QWidget* w)
{
    return control<QCheckBox>(w, "showPasswordCheck");
}
inline QPushButton* changeButton(QWidget* w)
{
    return control<QPushButton>(w, "changeButton");
}
inline QPushButton* cancelButton(QWidget* w)
{
    return control<QPushButton>(w, "cancelButton");
}

// The controls in the order Tab visits them.
inline QList<QWidget*> tabOrder(QWidget* w)
{
    return {currentPasswordEdit(w),
            newPasswordEdit(w),
            repeatPasswordEdit(w),
            showPasswordCheck(w),
            changeButton(w),
            cancelButton(w)};
}

inline void type(QWidget* window, const QString& current, const QString& fresh, const QString& again)
{
    typeText(currentPasswordEdit(window), current);
    typeText(newPasswordEdit(window), fresh);
    typeText(repeatPasswordEdit(window), again);
}

// Opens the change from the vault window's menu and lets fn work the window.
inline void changePassword(std::function<void(MasterPasswordDialog*)> fn)
{
    whenModal<MasterPasswordDialog>([fn = std::move(fn)](MasterPasswordDialog* window) {
        // A failing check returns early; the window must close all the same.
        const auto closer = qScopeGuard([] {
            if (auto* open = shownWindow<MasterPasswordDialog>())
                open->reject();
        });
        fn(window);
    });
    QAction* item = VaultWindowDriver::changePasswordAction();
    QVERIFY(item);
    item->trigger();
    QVERIFY(!isShown<MasterPasswordDialog>());
}

} // namespace MasterPasswordDialogDriver
