#pragma once

#include "AppFolder.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

// A vault that was left in the work file and could not go back into its vault file at once, moved into
// a file of its own so that the work file is free for every login. The file is a vault file like the
// user's own (the work file's text, scrambled as the close would write it, or the sealed work file as it
// is), owner-only, named with the
// moment it was set aside: in its owner's folder when the owner is known, else in the application folder,
// where the user whose vault it is can move it into the folder of that user.
struct SetAsideVault
{
    QString path;
    QString userName; // whose folder it lies in; empty in the application folder
    QDateTime when;

    // "Незатворен трезор 2026-12-13 09-30-15.Dat"
    static QString fileNameFor(const QDateTime& when);

    // Writes the work file's text as a new set-aside file, in the user's folder or, with no user, in the
    // application folder. Never replaces a file that is already there.
    static bool write(const AppFolder& folder,
                      const QString& userName,
                      const QByteArray& workText,
                      int offset,
                      SetAsideVault* written,
                      QString* error);

    // The set-aside vaults in a user's folder that the program may put back (regular files of the running
    // user that nobody else may write, holding a whole vault), newest first.
    static QList<SetAsideVault> of(const AppFolder& folder, const QString& userName, int offset);

    // Makes the set-aside vault the user's vault file, as the close of its session would have written it,
    // and removes it. The vault file is left as it was when this fails.
    bool putBack(const AppFolder& folder, QString* error) const;
};
