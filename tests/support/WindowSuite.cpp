/*
 * Each test gets a fresh folder made current through useFolder(); cleanup discards windows, clears
 * the browser's opener and helper program, then deletes the folder.
 */
#include "WindowSuite.h"

#include "GuiTest.h"
#include "VaultFixture.h"

#include "app/Appearance.h"
#include "app/Browser.h"

bool WindowSuite::open(const Vault& vault)
{
    return openVault(*m_folder, vault);
}

void WindowSuite::initTestCase()
{
    Appearance::apply();
}

void WindowSuite::init()
{
    m_folder = std::make_unique<TestFolder>();
    useFolder(*m_folder);
}

void WindowSuite::cleanup()
{
    discardWindows();
    Browser::setOpener({});
    Browser::setHelperProgram({});
    m_folder.reset();
}
