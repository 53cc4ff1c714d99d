#pragma once

#include "VaultWindowDriver.h"

#include "editor/VaultWindow.h"

#include <QAction>
#include <QTest>

// The ways a user closes the data window, shared by the closing suites.
namespace ClosingWays {

using namespace Qt::StringLiterals;

inline const QString User = u"Иван"_s;

enum class Way { Button, Menu, CloseBox };

inline void closeDataWindow(Way way)
{
    VaultWindow& window = VaultWindow::instance();
    switch (way) {
    case Way::Button:
        QTest::mouseClick(VaultWindowDriver::closeButton(), Qt::LeftButton);
        break;
    case Way::Menu:
        VaultWindowDriver::closeAction()->trigger();
        break;
    case Way::CloseBox:
        window.close();
        break;
    }
}

} // namespace ClosingWays

Q_DECLARE_METATYPE(ClosingWays::Way)
