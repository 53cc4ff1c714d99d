#pragma once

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

// Files put in place for the safe-file suites, and the entries that take a data file's name.
namespace FileKinds {

using namespace Qt::StringLiterals;

inline void put(const QString& path, const QByteArray& data)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(data), data.size());
}

// Why this system cannot make an entry of the kind, or an empty text. Windows has folders only: its links
// and junctions are tested in tst_safefile_windows, and it has no pipes, sockets or /dev/zero in a folder.
inline QString unavailable(const QString& kind)
{
#ifdef Q_OS_WIN
    if (kind != u"folder"_s)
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
    if (kind == u"folder"_s)
        return QDir().mkdir(path);
#ifdef Q_OS_WIN
    Q_UNUSED(native);
    return false;
#else
    if (kind == u"pipe"_s)
        return ::mkfifo(native.constData(), 0600) == 0;
    if (kind == u"link"_s) {
        put(path + u".real"_s, "real"_ba);
        return QFile::link(path + u".real"_s, path);
    }
    if (kind == u"dangling"_s)
        return QFile::link(path + u".gone"_s, path);
    if (kind == u"link to /dev/zero"_s)
        return QFile::link(u"/dev/zero"_s, path);
    if (kind == u"socket"_s) {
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
