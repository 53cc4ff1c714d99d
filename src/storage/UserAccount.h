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
    ExistingUser,
    ExistingFolder,
};

// The form of the name alone.
NameProblem checkName(const QString& name);
// The form, and that neither the user list nor the Users folder has the name yet.
NameProblem checkNewName(const AppFolder& folder, const QString& name, const QStringList& users);

// Makes Users/<name> and copies the template vault into Users/<name>/<name>.Dat byte for byte. On a
// failure, with what was made removed again, returns false with a sentence for the user.
bool create(const AppFolder& folder, const QString& name, QString* error);
// Undoes create(): removes the vault file and the folder made for the name.
void discard(const AppFolder& folder, const QString& name);

} // namespace UserAccount
