/*
 * Mounts a tmpfs of the test's own at a path for the object's lifetime, so a full disk or a
 * read-only disk is a real condition. A failed mount leaves isMounted() false and keeps the
 * strerror text. setReadOnly() remounts in place, and fillDiskLeaving() takes up all but a given
 * amount of the free space.
 */
#include "SmallDisk.h"

#include <QFile>
#include <QTest>

#include <cerrno>
#include <cstring>
#include <sys/mount.h>
#include <sys/statvfs.h>

using namespace Qt::StringLiterals;

SmallDisk::SmallDisk(const QString& path, const char* size)
    : m_path(QFile::encodeName(path))
{
    // The size string goes unchanged into the tmpfs size option. The root of the mount is private
    // to its owner.
    const QByteArray options = "size="_ba + size + ",mode=0700";
    if (::mount("ravlen-test", m_path.constData(), "tmpfs", 0, options.constData()) == 0)
        m_mounted = true;
    else
        m_why = QString::fromLocal8Bit(std::strerror(errno));
}

SmallDisk::~SmallDisk()
{
    if (m_mounted)
        ::umount2(m_path.constData(), MNT_DETACH);
}

bool SmallDisk::setReadOnly(bool readOnly)
{
    const unsigned long flags = MS_REMOUNT | (readOnly ? MS_RDONLY : 0);
    return ::mount("ravlen-test", m_path.constData(), "tmpfs", flags, nullptr) == 0;
}

void fillDiskLeaving(const QString& folder, qsizetype room)
{
    struct statvfs fs
    {
    };
    QCOMPARE(::statvfs(QFile::encodeName(folder).constData(), &fs), 0);
    // Free space is blocks available times fragment size: 256 blocks of 4096 bytes is 1048576
    // bytes, and a room of 4096 then writes 1044480 bytes.
    const qsizetype free = qsizetype(fs.f_bavail) * qsizetype(fs.f_frsize);
    QVERIFY2(free > room, "the small disk is too small for the test");
    QFile ballast(folder + u"/ballast"_s);
    QVERIFY(ballast.open(QIODevice::WriteOnly));
    // A short write or a failed flush fails the test. The flush makes the ballast take its space
    // before the function returns.
    QCOMPARE(ballast.write(QByteArray(free - room, 'b')), free - room);
    QVERIFY(ballast.flush());
}
