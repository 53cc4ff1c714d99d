/*
 * Per-test frame for vault-window suites: a fresh TestFolder before each test, and afterwards
 * windows discarded, the browser opener cleared and the folder removed.
 */
#include "VaultWindowSuite.h"

#include "GuiTest.h"
#include "VaultFixture.h"

#include "app/Appearance.h"
#include "app/PlatformServices.h"

void VaultWindowSuite::open(const VaultText& vault)
{
    openVault(*m_folder, vault);
}

void VaultWindowSuite::initTestCase()
{
    Appearance::apply();
}

void VaultWindowSuite::init()
{
    m_folder = std::make_unique<TestFolder>();
}

void VaultWindowSuite::cleanup()
{
    discardWindows();
    Browser::setOpener({});
    m_folder.reset();
}
