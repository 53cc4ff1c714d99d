#pragma once

#include "TestFolder.h"

#include "app/AppFolderChoice.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

// The places of an installed program, as the application folder suites lay them out.
namespace AppFolderFiles {

using namespace Qt::StringLiterals;

constexpr auto OwnerFolder = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
constexpr auto OwnerFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
inline const QByteArray Template = "scrambled template\r\n"_ba;

// An installed program (prefix/bin) with its template in prefix/share/ravlen, and a per-user data
// folder that does not exist yet.
struct Installation
{
    QTemporaryDir dir;
    AppFolderChoice::Places places;

    Installation()
    {
        places.programFolder = dir.filePath(u"usr/bin"_s);
        places.dataFolder = dir.filePath(u"home/.local/share/Ravlen"_s);
        places.templateCandidates = {dir.filePath(u"usr/share/ravlen/MatricaZaFiles.dat"_s)};
        QDir().mkpath(places.programFolder);
        writeFile(places.templateCandidates.first(), Template);
    }
};

} // namespace AppFolderFiles
