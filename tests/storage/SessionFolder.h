#pragma once

#include "storage/AppFolder.h"
#include "storage/SafeFile.h"
#include "storage/UserList.h"
#include "storage/Vault.h"
#include "storage/VaultCodec.h"
#include "storage/VaultSession.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

// The vault sessions' suites share one kind of folder: users whose vaults the program could have written.
namespace SessionFolder {

using namespace Qt::StringLiterals;

constexpr int Offset = 7;
inline const QByteArray IdleMarker = "\"1\"\r\n"_ba;

inline Vault filledVault(const QString& masterPassword)
{
    Vault vault;
    vault.masterPassword = masterPassword;
    for (int s = 0; s < Vault::SlotCount; ++s)
        vault.slotList[s] = {u"https://site%1.example"_s.arg(s + 1), u"user%1"_s.arg(s + 1), u"pass%1"_s.arg(s + 1)};
    return vault;
}

// An application folder with users whose vault files the program itself could have written.
class Folder
{
public:
    Folder()
        : folder(dir.path())
    {
        QDir().mkpath(folder.usersFolder());
        SafeFile::write(folder.workFile(), IdleMarker, nullptr);
    }

    void addUser(const QString& name, const Vault& vault) { addUserFile(name, vault.serialize()); }
    // Also lists the user in Ravlen.dat, as the program lists users: an empty first entry, then the names.
    void addUserFile(const QString& name, const QByteArray& plain)
    {
        QDir().mkpath(folder.userFolder(name));
        QVERIFY(VaultCodec::encodeFile(folder.vaultFile(name), plain, Offset, nullptr));
        if (!users.names.contains(name)) {
            users.names.append(name);
            users.count = QString::number(users.names.size() - 1);
            QVERIFY(users.write(folder.userListFile(), nullptr));
        }
    }
    QByteArray bytes(const QString& path) const
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    QByteArray vaultBytes(const QString& name) const { return bytes(folder.vaultFile(name)); }
    QByteArray workBytes() const { return bytes(folder.workFile()); }
    bool hasOwnerRecord() const { return QFileInfo::exists(folder.workFileOwner()); }

    // The files set aside in a folder, by name.
    QStringList setAside(const QString& in) const
    {
        return QDir(in).entryList({u"Незатворен трезор *.Dat"_s}, QDir::Files);
    }

    QTemporaryDir dir;
    AppFolder folder;
    UserList users {QString(), {QString()}, {}};
};

} // namespace SessionFolder
