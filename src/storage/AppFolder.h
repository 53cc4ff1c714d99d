#pragma once

#include <QString>

// Every file of the program hangs off one folder: the work file, the user list, the template vault,
// the settings and the Users tree. The names keep their letter case ("Data1.dat", "N.Dat").
class AppFolder
{
public:
    explicit AppFolder(QString root = {});

    const QString& root() const { return m_root; }

    QString workFile() const; // <root>/Data1.dat
    QString workFileOwner() const; // <root>/Data1.owner: whose vault the work file holds
    QString userListFile() const; // <root>/Ravlen.dat
    QString templateVault() const; // <root>/MatricaZaFiles.dat
    QString settingsFile() const; // <root>/Ravlen.ini
    QString usersFolder() const; // <root>/Users

    QString userFolder(const QString& userName) const; // <root>/Users/<name>
    QString vaultFile(const QString& userName) const; // <root>/Users/<name>/<name>.Dat

    // True when the path lies below the root, with no empty, "." or ".." piece, and none of its pieces
    // below the root (Users, Users/<name>, the file itself) is a symbolic link or, short of the last,
    // anything but a folder. Pieces that do not exist yet pass. The root itself may be reached through
    // a link: that is where the installation put it. Otherwise false with the reason ("Причина: ..."),
    // for the sentence that says what could not be done.
    bool checkInside(const QString& path, QString* error) const;

private:
    QString m_root;
};
