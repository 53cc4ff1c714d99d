// fsync is where a write that the disk could not take is reported at last (a full disk found only then,
// a failing disk, a network file system that lost the server). This suite puts its own fsync in front of
// the system's: the storage code, linked into it, calls it for every file it writes. A failing fsync must
// leave the old file byte for byte, a message and nothing behind; and every file must be synced under
// its temporary name, before the rename puts it in place.
#include "SaveTarget.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(SaveTarget::Kind)
Q_DECLARE_METATYPE(SaveTarget::Size)

namespace {

// The error number fsync of a regular file fails with; 0 lets it through.
std::atomic<int> failWith {0};
// The names the regular files had when they were synced.
QStringList syncedNames;

} // namespace

extern "C" int fsync(int fd)
{
    struct stat st = {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        char link[64];
        std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
        char name[4096];
        const ssize_t length = ::readlink(link, name, sizeof name);
        syncedNames.append(QFile::decodeName(QByteArray(name, length > 0 ? length : 0)));
        if (const int error = failWith.load()) {
            errno = error;
            return -1;
        }
    }
    return int(::syscall(SYS_fsync, fd));
}

class TestFsyncFailure : public QObject
{
    Q_OBJECT

private slots:
    void cleanup()
    {
        failWith = 0;
        syncedNames.clear();
    }

    void failedSyncKeepsTheOldFile_data()
    {
        SaveTarget::addRows({SaveTarget::Marker,
                             SaveTarget::UserList,
                             SaveTarget::Vault,
                             SaveTarget::WorkFile,
                             SaveTarget::NewUserCopy});
    }
    void failedSyncKeepsTheOldFile()
    {
        QFETCH(SaveTarget::Kind, kind);
        QFETCH(SaveTarget::Size, size);
        QTemporaryDir dir;
        SaveTarget target(kind, size, AppFolder(dir.path()));
        QVERIFY(target.prepare());

        failWith = EIO;
        syncedNames.clear();
        QString error;
        const bool saved = target.save(&error);
        failWith = 0;

        QVERIFY2(!syncedNames.isEmpty(), "the save synced no file");
        QVERIFY2(!saved, "a save whose fsync failed was reported as done");
        QVERIFY2(error.contains(target.namedPath()), qPrintable(error));
        QVERIFY2(error.contains(u"грешка при достъпа до диска"_s), qPrintable(error));
        if (target.isCreation())
            QVERIFY(target.currentBytes().isNull());
        else
            QCOMPARE(target.currentBytes(), target.oldBytes());
        QVERIFY2(target.leftNothing(), "a temporary file or folder is left behind");

        // The same save, with a disk that takes it: whole, and synced before it took the file's name.
        syncedNames.clear();
        QVERIFY2(target.save(&error), qPrintable(error));
        QCOMPARE(target.currentBytes(), target.newBytes());
        QVERIFY(!syncedNames.isEmpty());
        for (const QString& name : std::as_const(syncedNames)) {
            QVERIFY2(QFileInfo(name).fileName().startsWith(QFileInfo(target.path()).fileName() + u".part-"_s),
                     qPrintable(name + u" was synced under its final name"_s));
        }
    }
};

QTEST_GUILESS_MAIN(TestFsyncFailure)
#include "tst_fsyncfailure.moc"
