#pragma once

#include "../access/LoginDriver.h"
#include "GuiTest.h"
#include "TestFolder.h"

#include "editor/DataPass.h"
#include "editor/SettPas.h"

#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>

// Drives the master-password change from the data window's menu, as the user does.
namespace SettPasDriver {

inline QLineEdit* box(QWidget* window, const QString& name)
{
    return window->findChild<QLineEdit*>(name);
}

inline QPushButton* button(QWidget* window, const QString& name)
{
    return window->findChild<QPushButton*>(name);
}

inline QCheckBox* showTyping(QWidget* window)
{
    return window->findChild<QCheckBox*>(QStringLiteral("Check1"));
}

// The data window on the vault, as the login leaves it.
inline void openVault(TestFolder& folder, const VaultText& vault)
{
    folder.writeWorkVault(vault);
    DataPass::get().show();
    QVERIFY(QTest::qWaitForWindowExposed(&DataPass::get()));
}

inline void type(SettPas* window, const QString& current, const QString& fresh, const QString& again)
{
    LoginDriver::typeText(box(window, QStringLiteral("Text1")), current);
    LoginDriver::typeText(box(window, QStringLiteral("Text2")), fresh);
    LoginDriver::typeText(box(window, QStringLiteral("Text3")), again);
}

// Opens the change from the data window's menu and lets fn work the window.
inline void changePassword(std::function<void(SettPas*)> fn)
{
    whenModal<SettPas>([fn = std::move(fn)](SettPas* window) {
        // A failing check returns early; the window must close all the same.
        const auto closer = qScopeGuard([] {
            if (SettPas::isLoaded())
                SettPas::loaded()->unload();
        });
        fn(window);
    });
    QAction* item = DataPass::get().findChild<QAction*>(QStringLiteral("mnuPasswordChange"));
    QVERIFY(item);
    item->trigger();
    QVERIFY(!SettPas::isLoaded());
}

} // namespace SettPasDriver
