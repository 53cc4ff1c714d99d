#pragma once

#include "TestFolder.h"

#include <QString>

// The user whose vault openVault() opens.
extern const QString VaultUser;

// Opens the vault window on the vault as a login leaves it: VaultUser's vault file holds the vault (the
// user is added when missing), the work file holds it too, the window is shown, and closing it runs the
// closing sequence into the vault file.
void openVault(TestFolder& folder, const Vault& vault);
