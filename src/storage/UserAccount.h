#pragma once

#include "AppFolder.h"

#include <QString>
#include <QStringList>

// A new user's name becomes a folder name and a file name under Users, so it is checked before
// anything is made from it; creating a user either makes the folder and the vault file whole or
// leaves nothing behind.
namespace UserAccount {

enum class NameProblem {
    None,
    Blank, // empty, or only spaces
    PathSeparator, // "/" or "\"
    DotName, // "." or ".."
    ControlCharacter, // tab, line end and the like
    DoubleQuote,
    ReservedCharacter, // one of : * ? < > |, which no Windows folder name may hold
    NotStorable, // outside Windows-1251
    WindowsEnding, // ends in a space or a dot, which Windows drops from a folder name
    DeviceName, // CON, PRN, AUX, NUL, COM1-9, LPT1-9, alone or before a dot: a device on Windows
    ExistingUser,
    ExistingFolder,
};

// The form of the name alone: whether it can be a user's folder on this system. On Linux a name that
// only Windows cannot hold (WindowsEnding, DeviceName) passes, so that users made before such names were
// refused keep their vaults.
NameProblem checkName(const QString& name);
// The form a new name must have on every system, since the data folder may be carried to Windows, and
// that neither the user list nor the Users folder has the name yet. A folder that a new user cut short by
// a kill left behind (isUnfinished) does not count: the new user takes it over.
NameProblem checkNewName(const AppFolder& folder, const QString& name, const QStringList& users);

// True when Users/<name> is what creating that user leaves when the program is killed before the user
// list names it: a folder of the running user's own, not a link, that is empty or holds nothing but
// Users/<name>/<name>.Dat with exactly the template's bytes. Nobody has logged into it, so nothing in it
// can be lost. Whether the list names the user is the caller's to check.
bool isUnfinished(const AppFolder& folder, const QString& name);

// Why a name cannot be a user's folder, as the end of a sentence ("съдържа кавички"); empty for None.
QString describe(NameProblem problem);

// The vault file of a name picked from the user list. A name the new-user window would refuse (the
// empty entry among them) never becomes a path, and a path that runs through a link is refused:
// false with a sentence for the user, and *path left empty.
bool vaultFileOf(const AppFolder& folder, const QString& name, QString* path, QString* error);

// True when the template vault's content decodes with the offset into a whole vault: once the line
// ends that decoding leaves are dropped, 61 quoted fields, one a line, as the program writes them.
// Otherwise false with a sentence saying whether it is empty, damaged, or made for another offset.
bool checkTemplate(const QByteArray& content, int offset, QString* error);

// Makes Users/<name> and copies the template vault into Users/<name>/<name>.Dat byte for byte. The
// template is checked against the offset first, and a linked Users folder is refused; on any failure
// nothing is left behind and the reason is given. An unfinished folder of the name is taken over.
bool create(const AppFolder& folder, const QString& name, int offset, QString* error);
// Undoes create(): removes the vault file and the folder made for the name.
void discard(const AppFolder& folder, const QString& name);

} // namespace UserAccount
