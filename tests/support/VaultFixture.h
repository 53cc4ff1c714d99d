#pragma once

#include "TestFolder.h"

#include <QString>

// The user whose vault openVault() opens.
extern const QString VaultUser;

// Makes the folder, with the default settings, the one the windows work in, as a start there does.
void useFolder(const TestFolder& folder);

// Opens the vault window on the vault as a login leaves it: VaultUser's vault file holds the vault (the
// user is added when missing), the work file holds it too, the window is shown, and closing it runs the
// closing sequence into the vault file. When the vault does not open or its window does not appear, the
// test fails with the reason and the result is false: a test function returns at once
// (if (!openVault(...)) return;).
[[nodiscard]] bool openVault(TestFolder& folder, const Vault& vault);
