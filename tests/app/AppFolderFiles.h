#pragma once

#include "app/AppFolderChoice.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

// Files and folders as the application folder suites lay them out and read them back.
namespace AppFolderFiles {

using namespace Qt::StringLiterals;

constexpr auto OwnerFolder = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
constexpr auto OwnerFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
inline const QByteArray Template = "scrambled template\r\n"_ba;

inline void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

inline QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline QStringList listing(const QString& root)
{
    QStringList entries;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        entries.append(u"%1 %2 %3"_s.arg(info.filePath(), QString::fromLatin1(readFile(info.filePath()).toHex()))
                           .arg(int(info.permissions())));
    }
    entries.sort();
    return entries;
}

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
