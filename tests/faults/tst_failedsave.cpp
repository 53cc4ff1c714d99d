// Saves that really fail part way: a full disk, a file size limit, a rename that the system refuses, a
// disk that turned read-only and a missing folder; each with files of the sizes real ones have (a
// template-sized vault, a full one, a one-name user list, the marker) and large ones. Each file is
// afterwards as it was, byte for byte, or wholly new, and the user is told why in Bulgarian.
#include "SaveTarget.h"
#include "SmallDisk.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/statvfs.h>

using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(SaveTarget::Kind)
Q_DECLARE_METATYPE(SaveTarget::Size)

namespace {

// Writes beyond the limit fail with EFBIG for every user, root included.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &m_saved);
        m_handler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = m_saved;
        limited.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_saved);
        std::signal(SIGXFSZ, m_handler);
    }

private:
    rlimit m_saved {};
    void (*m_handler)(int) = nullptr;
};

// The user is told the reason in Bulgarian, with the file named; the system's English text is not
// what the message rests on.
void checkUnchangedAndReported(
    const SaveTarget& target, bool saved, const QString& error, const QString& reason, int errorNumber)
{
    QVERIFY2(!saved, "the save reported success");
    QVERIFY2(error.contains(target.namedPath()), qPrintable(error + u" does not name "_s + target.namedPath()));
    QVERIFY2(error.contains(reason), qPrintable(error + u" lacks: "_s + reason));
    const QString english = QString::fromLocal8Bit(std::strerror(errorNumber));
    QVERIFY2(!error.contains(english), qPrintable(error));
    if (target.isCreation())
        QVERIFY2(target.currentBytes().isNull(), "a half-made copy is left");
    else
        QCOMPARE(target.currentBytes(), target.oldBytes());
    QVERIFY2(target.leftNothing(), "a temporary file or folder is left behind");
}

void checkWhollyNew(const SaveTarget& target)
{
    QString error;
    QVERIFY2(target.save(&error), qPrintable(error));
    QCOMPARE(target.currentBytes(), target.newBytes());
    QVERIFY(target.leftNothing() || target.isCreation());
}

void addAllTargets()
{
    SaveTarget::addRows(
        {SaveTarget::Vault, SaveTarget::WorkFile, SaveTarget::Marker, SaveTarget::UserList, SaveTarget::NewUserCopy});
}

} // namespace

class TestFailedSave : public QObject
{
    Q_OBJECT

private slots:
    void diskFull_data();
    void diskFull();
    void fileSizeLimit_data();
    void fileSizeLimit();
    void renameRefused_data();
    void renameRefused();
    void readOnlyDisk_data();
    void readOnlyDisk();
    void missingFolder_data();
    void missingFolder();
};

void TestFailedSave::diskFull_data()
{
    addAllTargets();
}

void TestFailedSave::diskFull()
{
    // A small file is where a buffered write hides a full disk until after it has been reported as
    // saved; every size must fail before the old file is replaced.
    QFETCH(SaveTarget::Kind, kind);
    QFETCH(SaveTarget::Size, size);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const SmallDisk disk(dir.path(), "512k");
    if (!disk.isMounted())
        QSKIP(qPrintable(u"cannot mount a small tmpfs here: "_s + disk.why()));
    SaveTarget target(kind, size, AppFolder(dir.path()));
    QVERIFY(target.prepare());
    fillDiskLeaving(dir.path(), target.newBytes().size() / 2);

    QString error;
    const bool saved = target.save(&error);
    checkUnchangedAndReported(target, saved, error, u"няма място на диска"_s, ENOSPC);

    QVERIFY(QFile::remove(dir.filePath(u"ballast"_s)));
    checkWhollyNew(target);
}

void TestFailedSave::fileSizeLimit_data()
{
    addAllTargets();
}

void TestFailedSave::fileSizeLimit()
{
    QFETCH(SaveTarget::Kind, kind);
    QFETCH(SaveTarget::Size, size);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    SaveTarget target(kind, size, AppFolder(dir.path()));
    QVERIFY(target.prepare());

    QString error;
    bool saved = false;
    {
        const FileSizeLimit limit(rlim_t(target.newBytes().size() / 2));
        saved = target.save(&error);
    }
    checkUnchangedAndReported(target, saved, error, u"надхвърля размера"_s, EFBIG);
    checkWhollyNew(target);
}

void TestFailedSave::renameRefused_data()
{
    SaveTarget::addRows({SaveTarget::Vault, SaveTarget::WorkFile, SaveTarget::Marker, SaveTarget::UserList});
}

void TestFailedSave::renameRefused()
{
    // A file bound over the target is a mount point: renaming onto it fails with EBUSY, after the
    // new content has been written in full beside it.
    QFETCH(SaveTarget::Kind, kind);
    QFETCH(SaveTarget::Size, size);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    SaveTarget target(kind, size, AppFolder(dir.path()));
    QVERIFY(target.prepare());
    const QString decoy = dir.filePath(u"decoy"_s);
    {
        QFile file(decoy);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("decoy");
    }
    const QByteArray targetPath = QFile::encodeName(target.path());
    if (::mount(QFile::encodeName(decoy).constData(), targetPath.constData(), nullptr, MS_BIND, nullptr) != 0)
        QSKIP(qPrintable(u"cannot bind-mount here: "_s + QString::fromLocal8Bit(std::strerror(errno))));
    QString error;
    const bool saved = target.save(&error);
    QCOMPARE(::umount2(targetPath.constData(), MNT_DETACH), 0);
    QVERIFY(QFile::remove(decoy));

    checkUnchangedAndReported(target, saved, error, u"зает"_s, EBUSY);
    checkWhollyNew(target);
}

void TestFailedSave::readOnlyDisk_data()
{
    addAllTargets();
}

void TestFailedSave::readOnlyDisk()
{
    // The disk went read-only after the old files were written (a failing disk remounted so, a
    // medium locked): nothing can be made on it, and the old files stay readable as they were.
    QFETCH(SaveTarget::Kind, kind);
    QFETCH(SaveTarget::Size, size);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    SmallDisk disk(dir.path(), "1m");
    if (!disk.isMounted())
        QSKIP(qPrintable(u"cannot mount a small tmpfs here: "_s + disk.why()));
    SaveTarget target(kind, size, AppFolder(dir.path()));
    QVERIFY(target.prepare());
    QVERIFY(disk.setReadOnly(true));

    QString error;
    const bool saved = target.save(&error);
    const bool leftAsItWas
        = target.isCreation() ? target.currentBytes().isNull() : target.currentBytes() == target.oldBytes();
    QVERIFY(disk.setReadOnly(false));
    QVERIFY(leftAsItWas);
    checkUnchangedAndReported(target, saved, error, u"само за четене"_s, EROFS);
    checkWhollyNew(target);
}

void TestFailedSave::missingFolder_data()
{
    addAllTargets();
}

void TestFailedSave::missingFolder()
{
    // The folder the file belongs in went away after the old file was written (a user's folder
    // removed, the Users folder or the whole data folder gone): nothing may be made in its place.
    QFETCH(SaveTarget::Kind, kind);
    QFETCH(SaveTarget::Size, size);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString root = dir.filePath(u"app"_s);
    QVERIFY(QDir().mkdir(root));
    SaveTarget target(kind, size, AppFolder(root));
    QVERIFY(target.prepare());
    const QString gone
        = kind == SaveTarget::NewUserCopy ? AppFolder(root).usersFolder() : QFileInfo(target.path()).absolutePath();
    QVERIFY(QDir(gone).removeRecursively());

    QString error;
    QVERIFY(!target.save(&error));
    QVERIFY2(error.contains(target.namedPath()), qPrintable(error));
    QVERIFY2(error.contains(u"няма папка „%1“"_s.arg(QDir::toNativeSeparators(gone))), qPrintable(error));
    QVERIFY2(!QFileInfo::exists(gone), "the save made the missing folder");
}

QTEST_GUILESS_MAIN(TestFailedSave)
#include "tst_failedsave.moc"
