/*
 * Checks SafeFile::write and SafeFile::makePrivateFolder on a POSIX system. Written files must end
 * with mode 0600 and exactly the new bytes. Every failure must leave the old entry, its content
 * and the folder listing as they were, and report the native path with the phrase the row expects.
 * Private folders must be made with mode 0700, and only under a parent that exists and is not a
 * symbolic link. Small helpers read a file's mode and content and list a folder's entries for
 * before-and-after comparisons.
 */
#include "FileKinds.h"

#include "storage/SafeFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <cstring>
#include <sys/fsuid.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace FileKinds;

namespace {

// stat follows links. The mask keeps the permission, setuid, setgid and sticky bits, and -1 on
// failure can never equal 0600 or 0700.
int modeOf(const QString& path)
{
    struct stat st
    {
    };
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    return static_cast<int>(st.st_mode & 07777);
}

QByteArray contentOf(const QString& path)
{
    QFile file(path);
    // An unreadable file gives an empty array, which cannot match the non-empty contents these
    // checks expect.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList entriesOf(const QString& folder)
{
    // The System flag also lists pipes, sockets and broken links, which the refusal rows create,
    // and Hidden lists dot-named leftovers.
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

} // namespace

// Writing a file whole and owner-only, or not at all, and making private folders.
class TestSafeFileWrite : public QObject
{
    Q_OBJECT

private slots:
    void writeCreatesOwnerOnlyFile();
    void writeReplacesWholeFile();
    void failedWriteIntoFolderPath();
    void failedWriteIntoMissingFolder();
    void failedWriteKeepsOldFile();
    void writeRefusesWhatIsNotARegularFile_data();
    void writeRefusesWhatIsNotARegularFile();
    void writeWithoutPermission();
    void makePrivateFolder();
    void makePrivateFolderNotInsideALink();
};

void TestSafeFileWrite::writeCreatesOwnerOnlyFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"new.dat"_s);
    QString error;
    QVERIFY2(SafeFile::write(path, "abc"_ba, &error), qPrintable(error));
    QCOMPARE(contentOf(path), "abc"_ba);
    QCOMPARE(modeOf(path), 0600);
    // Exactly one file, with hidden names included, so no temporary was left beside the new one.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList {u"new.dat"_s});
}

void TestSafeFileWrite::writeReplacesWholeFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"Data1.dat"_s);
    put(path, QByteArray(5000, 'x'));
    // The file starts with 5000 bytes and mode 0604; after the write it must hold 5 bytes and mode
    // 0600, so neither the old tail nor the old permissions survive.
    QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther));
    QString error;
    QVERIFY2(SafeFile::write(path, "\"0\"\r\n"_ba, &error), qPrintable(error));
    QCOMPARE(contentOf(path), "\"0\"\r\n"_ba);
    QCOMPARE(modeOf(path), 0600);
}

void TestSafeFileWrite::failedWriteIntoFolderPath()
{
    QTemporaryDir dir;
    const QString target = dir.filePath(u"target"_s);
    QVERIFY(QDir().mkdir(target));
    put(target + u"/keep.txt"_s, "old"_ba);
    QString error;
    QVERIFY(!SafeFile::write(target, "new"_ba, &error));
    QVERIFY2(error.contains(QDir::toNativeSeparators(target)) && error.contains(u"папка"_s), qPrintable(error));
    QVERIFY(QFileInfo(target).isDir());
    QCOMPARE(contentOf(target + u"/keep.txt"_s), "old"_ba);
    // The folder still lists only "target", so nothing was made beside it.
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList {u"target"_s});
}

void TestSafeFileWrite::failedWriteIntoMissingFolder()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"Users/Ivan/Ivan.Dat"_s);
    QString error;
    QVERIFY(!SafeFile::write(path, "new"_ba, &error));
    QVERIFY2(error.contains(QDir::toNativeSeparators(path)), qPrintable(error));
    // Besides the full path, the message must name the missing parent folder, in native separators
    // and inside the quotes shown.
    QVERIFY2(error.contains(u"няма папка „%1“"_s.arg(QDir::toNativeSeparators(dir.filePath(u"Users/Ivan"_s)))),
             qPrintable(error));
    // The write makes no missing folders on its way.
    QVERIFY(!QFileInfo::exists(dir.filePath(u"Users"_s)));
}

void TestSafeFileWrite::failedWriteKeepsOldFile()
{
    // The file size limit stops writes even for root, who passes every permission check.
    QTemporaryDir dir;
    const QString path = dir.filePath(u"Ivan.Dat"_s);
    put(path, "old content"_ba);
    rlimit saved {};
    QCOMPARE(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = saved;
    // With SIGXFSZ ignored, going past the 4096-byte limit makes the write fail with an error
    // rather than kill the process; the 1 << 20 = 1048576 bytes go far beyond it.
    limited.rlim_cur = 4096;
    QCOMPARE(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    QString error;
    const bool written = SafeFile::write(path, QByteArray(1 << 20, 'n'), &error);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    QVERIFY(!written);
    QVERIFY2(error.contains(QDir::toNativeSeparators(path)) && error.contains(u"размера"_s), qPrintable(error));
    QCOMPARE(contentOf(path), "old content"_ba);
    // Only the original name remains, so any partly written temporary has been removed.
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList {u"Ivan.Dat"_s});
}

void TestSafeFileWrite::writeRefusesWhatIsNotARegularFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("says");
    QTest::newRow("link to a file") << u"link"_s << u"препратка"_s;
    QTest::newRow("dangling link") << u"dangling"_s << u"препратка"_s;
    QTest::newRow("link to /dev/zero") << u"link to /dev/zero"_s << u"препратка"_s;
    QTest::newRow("pipe") << u"pipe"_s << u"не е обикновен файл"_s;
    QTest::newRow("socket") << u"socket"_s << u"не е обикновен файл"_s;
}

void TestSafeFileWrite::writeRefusesWhatIsNotARegularFile()
{
    // The rename would put a file in the place of each of these; a write through the link would
    // change a file elsewhere. Neither happens, and the entry stays what it was.
    QFETCH(QString, kind);
    QFETCH(QString, says);
    QTemporaryDir dir;
    const QString path = dir.filePath(u"Data1.dat"_s);
    QVERIFY(makeEntry(kind, path));
    // The listing and the link state are recorded first, so they can be compared after the refused
    // write.
    const QStringList before = entriesOf(dir.path());
    const QFileInfo was(path);

    QString error;
    QVERIFY(!SafeFile::write(path, "\"1\"\r\n"_ba, &error));
    QVERIFY2(error.contains(QDir::toNativeSeparators(path)) && error.contains(says), qPrintable(error));
    QCOMPARE(entriesOf(dir.path()), before);
    QCOMPARE(QFileInfo(path).isSymLink(), was.isSymLink());
    // For the link row, the file beside it must keep its content; for the dangling row, no file
    // may have been created where the link points.
    if (kind == u"link"_s)
        QCOMPARE(contentOf(path + u".real"_s), "real"_ba);
    if (kind == u"dangling"_s)
        QVERIFY(!QFileInfo::exists(path + u".gone"_s));
}

void TestSafeFileWrite::writeWithoutPermission()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"Data1.dat"_s);
    put(path, "old"_ba);
    // Takes write permission away from the folder, so no entry can be created or renamed in it.
    QVERIFY(QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner | QFile::ExeOther));
    QString error;
    const bool asOther = ::geteuid() == 0;
    if (asOther)
        ::setfsuid(65534);
    const bool written = SafeFile::write(path, "\"1\"\r\n"_ba, &error);
    if (asOther)
        ::setfsuid(0);
    // Write permission is given back before any check, so QTemporaryDir can remove the folder even
    // if a check fails.
    QVERIFY(QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    QVERIFY(!written);
    QVERIFY2(error.contains(QDir::toNativeSeparators(path)) && error.contains(u"разрешение"_s), qPrintable(error));
    QCOMPARE(contentOf(path), "old"_ba);
}

void TestSafeFileWrite::makePrivateFolder()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"Ivan"_s);
    QString error;
    QVERIFY2(SafeFile::makePrivateFolder(path, &error), qPrintable(error));
    QVERIFY(QFileInfo(path).isDir());
    QCOMPARE(modeOf(path), 0700);

    error.clear();
    // A second call on the same path must fail and name it.
    QVERIFY(!SafeFile::makePrivateFolder(path, &error));
    QVERIFY(error.contains(QDir::toNativeSeparators(path)));

    error.clear();
    // The parent "no" does not exist, and makePrivateFolder must refuse rather than create it.
    QVERIFY(!SafeFile::makePrivateFolder(dir.filePath(u"no/Ivan"_s), &error));
    QVERIFY2(error.contains(u"няма папка"_s), qPrintable(error));
}

void TestSafeFileWrite::makePrivateFolderNotInsideALink()
{
    // Users pointing elsewhere: the user's folder would be made wherever the link leads.
    QTemporaryDir dir;
    QTemporaryDir elsewhere;
    const QString users = dir.filePath(u"Users"_s);
    // Users becomes a symbolic link to another temporary folder.
    QVERIFY(QFile::link(elsewhere.path(), users));
    QString error;
    QVERIFY(!SafeFile::makePrivateFolder(users + u"/Ivan"_s, &error));
    QVERIFY2(error.contains(QDir::toNativeSeparators(users)) && error.contains(u"символна връзка"_s),
             qPrintable(error));
    // Nothing may have been created where the link leads.
    QVERIFY(QDir(elsewhere.path()).isEmpty());
}

QTEST_GUILESS_MAIN(TestSafeFileWrite)
#include "tst_safefile_write.moc"
