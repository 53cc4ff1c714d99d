#pragma once

#include "TestFolder.h"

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

// What the vault sessions' suites share: folders whose vault files the program could have written, with
// an offset of their own and the work file idle (TestFolder f(Offset, IdleMarker)).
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

// The files set aside in a folder, by name.
inline QStringList setAsideIn(const QString& folder)
{
    return QDir(folder).entryList({u"Незатворен трезор *.Dat"_s}, QDir::Files);
}

} // namespace SessionFolder
