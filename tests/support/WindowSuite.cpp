#include "WindowSuite.h"

#include "GuiTest.h"
#include "VaultFixture.h"

#include "app/Appearance.h"
#include "app/Browser.h"

void WindowSuite::open(const Vault& vault)
{
    openVault(*m_folder, vault);
}

void WindowSuite::initTestCase()
{
    Appearance::apply();
}

void WindowSuite::init()
{
    m_folder = std::make_unique<TestFolder>();
}

void WindowSuite::cleanup()
{
    discardWindows();
    Browser::setOpener({});
    m_folder.reset();
}
