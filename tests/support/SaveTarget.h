#pragma once

#include "storage/AppFolder.h"

#include <QByteArray>
#include <QString>

#include <initializer_list>

// One of the files the program replaces or creates, set up with its old content, and the save that
// should make it wholly new. The fault suites make that save fail in real ways and check that the file
// is then exactly as it was, and that the save succeeds once the fault is gone.
class SaveTarget
{
public:
    enum Kind {
        Vault, // a user's vault file, written at the close
        WorkFile, // Data1.dat holding the vault text
        Marker, // Data1.dat overwritten with the marker "1" after the vault went back
        UserList, // Ravlen.dat after a new user
        NewUserCopy, // a new user's copy of the template vault
    };
    // The sizes real files have, and a large one. What each means depends on the kind: a vault of the
    // template's size (~250 bytes) or of twenty filled slots (a few KiB); a user list naming one user.
    enum Size { Small, Full, Large };

    SaveTarget(Kind kind, Size size, const AppFolder& folder);

    // Writes the old state into the folder; false (with a test failure) if it cannot.
    bool prepare();
    // Runs the program's own save; false with an error text when it fails.
    bool save(QString* error) const;

    // The file the save writes, its content before and the content it should have after.
    QString path() const;
    const QByteArray& oldBytes() const { return m_old; }
    const QByteArray& newBytes() const { return m_new; }
    // The bytes now in path(), or a null array when there is no such file.
    QByteArray currentBytes() const;
    // For the new-user copy: the state before is "no folder for the user at all".
    bool isCreation() const { return m_kind == NewUserCopy; }
    bool leftNothing() const;
    // What a message about a failed save must name: the file, or for a new user the folder made for it.
    QString namedPath() const;

    // The sizes that make sense for the kind: a marker has one, a user list a small and a large one.
    static QList<Size> sizes(Kind kind);
    static QString name(Kind kind, Size size);
    // The columns "kind" and "size", and a row for each of the kinds at each of its sizes.
    static void addRows(std::initializer_list<Kind> kinds);

private:
    Kind m_kind;
    AppFolder m_folder;
    QByteArray m_old;
    QByteArray m_new;
    QByteArray m_newPlain;
};
