#pragma once

#include "AppFolder.h"

#include <QByteArray>
#include <QString>

// Data1.dat: the vault while a vault is open (plain, or sealed when the vault is), else a marker ("0" or
// "1") as one quoted field.
namespace WorkFile {

bool writeText(const AppFolder& folder, const QByteArray& text, QString* error);
bool writeMarker(const AppFolder& folder, const QString& marker, QString* error);

bool readText(const AppFolder& folder, QByteArray* text, QString* error);

// Whether the work file holds a whole vault (rather than a marker, nothing, or a fragment); the residue
// of a scrambled line end, which an older program left in it, does not count. A sealed work file always
// counts: whether it is whole only its password can tell.
bool holdsVault(const AppFolder& folder, int offset);
// Writes a marker unless the work file holds a vault that was never put back (that vault is the only
// copy of the saves made since its login), or is another account's or cannot be read (it may hold that
// account's vault). False only when the write itself failed.
bool writeIdleMarker(const AppFolder& folder, int offset, const QString& marker, QString* error);
// True when the path is a regular file (not a link) of the user running the program that nobody else
// may write: the only kind of file that may decide whose vault is written where. Otherwise false with
// the reason, naming the file.
bool isPrivateRegularFile(const QString& path, QString* error);
// True when the path is a regular file (not a link) of another account on the computer: it may hold that
// account's vault, and is never written over, moved or removed. *error (when given) then says whose it is
// and what that account must do.
bool belongsToAnotherAccount(const QString& path, QString* error);
// The test behind it, each system's own: the path is a regular file whose owner is another account.
bool isOwnedByAnotherAccount(const QString& path);
// True when the path is a regular file, not a link.
bool isRegularFile(const QString& path);
// The login name of the account that owns the file, or its number when the system does not know it.
QString ownerAccount(const QString& path);

// Overwrites and removes the temporary files that writes cut short left, beside the work file and every
// other file of the program (Leftovers::removeAll); they may hold a vault in plain text.
void removeLeftovers(const AppFolder& folder);

} // namespace WorkFile
