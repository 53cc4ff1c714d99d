#pragma once

#include "TestFolder.h"

#include <QString>

// The user whose vault openVault() opens; give it a vault file with TestFolder::addUser() when the
// test closes the vault.
extern const QString VaultUser;

// Opens the vault window on the vault as the login leaves it: the work file holds the vault, the
// window is shown, and closing it runs the closing sequence into VaultUser's vault file.
void openVault(TestFolder& folder, const VaultText& vault);
