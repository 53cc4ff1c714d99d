#pragma once

#include "TestFolder.h"

#include <QObject>

#include <memory>

// The frame of a suite on the program's windows: the program's look, a fresh application folder for
// every test, and afterwards no window, no browser stand-in and no folder left behind.
class WindowSuite : public QObject
{
    Q_OBJECT

protected:
    // The data window on the vault, as a login leaves it (see openVault()).
    void open(const Vault& vault);

    std::unique_ptr<TestFolder> m_folder;

private slots:
    void initTestCase();
    void init();
    void cleanup();
};
