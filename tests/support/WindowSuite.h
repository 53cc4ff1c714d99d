#pragma once

#include "TestFolder.h"

#include <QObject>

#include <memory>

// The frame of every suite on the program's windows: the program's look, a fresh application folder for
// every test (made the windows' own), and afterwards no window, no message-box, browser or helper
// stand-in and no folder left behind. A suite that needs more in a step redefines it and calls this one.
class WindowSuite : public QObject
{
    Q_OBJECT

protected:
    // The data window on the vault, as a login leaves it; fails the test when it does not open (see
    // openVault()).
    [[nodiscard]] bool open(const Vault& vault);

    std::unique_ptr<TestFolder> m_folder;

protected slots:
    void initTestCase();
    void init();
    void cleanup();
};
