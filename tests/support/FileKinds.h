#pragma once

#include "TestFolder.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <cstring>
#ifndef Q_OS_WIN
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#endif

// The entries that take a data file's name where a file belongs, for every suite that puts one there.
namespace FileKinds {

using namespace Qt::StringLiterals;

// The kinds of entry makeEntry() makes.
inline const QString Folder = u"folder"_s;
inline const QString Pipe = u"pipe"_s;
inline const QString Link = u"link"_s;
inline const QString Dangling = u"dangling"_s;
inline const QString LinkToZero = u"link to /dev/zero"_s;
inline const QString Socket = u"socket"_s;

// Rows of a test table, one for each of the kinds, in the columns "kind" and "says": the entry and what a
// refusal to take it for a data file must say. A suite adds rows of its own after them.
inline void addRows(const QStringList& kinds)
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("says");
    for (const QString& kind : kinds) {
        if (kind == Folder)
            QTest::newRow("folder") << kind << u"папка"_s;
        else if (kind == Pipe)
            QTest::newRow("pipe") << kind << u"не е обикновен файл"_s;
        else if (kind == Link)
            QTest::newRow("link to a file") << kind << u"препратка"_s;
        else if (kind == Dangling)
            QTest::newRow("dangling link") << kind << u"препратка"_s;
        else if (kind == LinkToZero)
            QTest::newRow("link to /dev/zero") << kind << u"препратка"_s;
        else if (kind == Socket)
            QTest::newRow("socket") << kind << u"не е обикновен файл"_s;
        else
            qFatal("no such kind of entry: %s", qPrintable(kind));
    }
}

// Why this system cannot make an entry of the kind, or an empty text. Windows has folders only: its links
// and junctions are tested in tst_safefile_windows, and it has no pipes, sockets or /dev/zero in a folder.
inline QString unavailable(const QString& kind)
{
#ifdef Q_OS_WIN
    if (kind != Folder)
        return u"Windows makes no %1 here"_s.arg(kind);
#endif
    Q_UNUSED(kind);
    return {};
}

// Something that is not a regular file, made under the path: the kinds a data file's name may be
// taken by. "link" points at a regular file beside it, "dangling" at nothing.
inline bool makeEntry(const QString& kind, const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    if (kind == Folder)
        return QDir().mkdir(path);
#ifdef Q_OS_WIN
    Q_UNUSED(native);
    return false;
#else
    if (kind == Pipe)
        return ::mkfifo(native.constData(), 0600) == 0;
    if (kind == Link) {
        writeFile(path + u".real"_s, "real"_ba);
        return QFile::link(path + u".real"_s, path);
    }
    if (kind == Dangling)
        return QFile::link(path + u".gone"_s, path);
    if (kind == LinkToZero)
        return QFile::link(u"/dev/zero"_s, path);
    if (kind == Socket) {
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        if (native.size() >= qsizetype(sizeof(address.sun_path)))
            return false;
        std::memcpy(address.sun_path, native.constData(), std::size_t(native.size()));
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        const bool bound = fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
        if (fd >= 0)
            ::close(fd);
        return bound;
    }
    return false;
#endif
}

} // namespace FileKinds
