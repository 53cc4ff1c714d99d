/*
 * Checks SafeFile's writes, private folders and reads against real temporary folders. Each failure
 * case checks three things: the call returns false, the error names the path with native
 * separators and holds an expected fragment, and the disk and the output buffer are unchanged.
 * When the tests run as root, the permission cases switch to another file-system uid, because root
 * passes every permission check. The size cases use sparse files, so even gigabyte sizes take
 * almost no disk.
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

// Keeps the setuid, setgid and sticky bits as well, and gives -1 when stat fails, so a missing
// file never matches a mode.
int modeOf(const QString& path)
{
    struct stat st
    {
    };
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    return static_cast<int>(st.st_mode & 07777);
}

// Hidden and system entries are listed too, so a left-over temporary file or socket shows in the
// before/after comparisons.
QStringList entriesOf(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

} // namespace

// Writing a file whole and owner-only, or not at all, and making private folders; reading it back: what it
// holds, or a clear failure, within a size limit.
class TestSafeFile : public QObject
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
    void readBack();
    void readFailures_data();
    void readFailures();
    void readRefusesWhatIsNotARegularFile_data();
    void readRefusesWhatIsNotARegularFile();
    void readWithoutPermission();
    void sizeLimit_data();
    void sizeLimit();
};

void TestSafeFile::writeCreatesOwnerOnlyFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"new.dat"_s);
    QString error;
    QVERIFY2(SafeFile::write(path, "abc"_ba, &error), qPrintable(error));
    QCOMPARE(readFile(path), "abc"_ba);
    QCOMPARE(modeOf(path), 0600);
    // Only new.dat, hidden entries included: nothing else is left beside it.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList {u"new.dat"_s});
}

void TestSafeFile::writeReplacesWholeFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"Data1.dat"_s);
    // The old content is far longer than the new, and others may read it, so a tail of old bytes
    // or a kept mode would both show below.
    writeFile(path, QByteArray(5000, 'x'));
    QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther));
    QString error;
    QVERIFY2(SafeFile::write(path, "\"0\"\r\n"_ba, &error), qPrintable(error));
    QCOMPARE(readFile(path), "\"0\"\r\n"_ba);
    QCOMPARE(modeOf(path), 0600);
}

void TestSafeFile::failedWriteIntoFolderPath()
{
    QTemporaryDir dir;
    const QString target = dir.filePath(u"target"_s);
    QVERIFY(QDir().mkdir(target));
    writeFile(target + u"/keep.txt"_s, "old"_ba);
    QString error;
    // The target is a folder with a file inside. The write is refused, the folder and its file
    // stay, and no other entry appears beside it.
    QVERIFY(!SafeFile::write(target, "new"_ba, &error));
    QVERIFY2(error.contains(QDir::toNativeSeparators(target)) && error.contains(u"папка"_s), qPrintable(error));
    QVERIFY(QFileInfo(target).isDir());
    QCOMPARE(readFile(target + u"/keep.txt"_s), "old"_ba);
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList {u"target"_s});
}

void TestSafeFile::failedWriteIntoMissingFolder()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"Users/Ivan/Ivan.Dat"_s);
    QString error;
    QVERIFY(!SafeFile::write(path, "new"_ba, &error));
    QVERIFY2(error.contains(QDir::toNativeSeparators(path)), qPrintable(error));
    QVERIFY2(error.contains(u"няма папка „%1“"_s.arg(QDir::toNativeSeparators(dir.filePath(u"Users/Ivan"_s)))),
             qPrintable(error));
    // The missing parent folders are reported and not made.
    QVERIFY(!QFileInfo::exists(dir.filePath(u"Users"_s)));
}

void TestSafeFile::failedWriteKeepsOldFile()
{
    // The file size limit stops writes even for root, who passes every permission check.
    QTemporaryDir dir;
    const QString path = dir.filePath(u"Ivan.Dat"_s);
    writeFile(path, "old content"_ba);
    rlimit saved {};
    QCOMPARE(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // With SIGXFSZ ignored, passing the 4096-byte limit makes the 1 MiB write fail with an error
    // instead of killing the process.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = saved;
    limited.rlim_cur = 4096;
    QCOMPARE(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    QString error;
    const bool written = SafeFile::write(path, QByteArray(1 << 20, 'n'), &error);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    QVERIFY(!written);
    QVERIFY2(error.contains(QDir::toNativeSeparators(path)) && error.contains(u"размера"_s), qPrintable(error));
    QCOMPARE(readFile(path), "old content"_ba);
    // The old file is intact and is the only entry, so whatever was partly written is gone.
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList {u"Ivan.Dat"_s});
}

void TestSafeFile::writeRefusesWhatIsNotARegularFile_data()
{
    // These rows fill the kind and says columns fetched below; folders are covered on their own by
    // failedWriteIntoFolderPath.
    addRows({Link, Dangling, LinkToZero, Pipe, Socket});
}

void TestSafeFile::writeRefusesWhatIsNotARegularFile()
{
    // The rename would put a file in the place of each of these; a write through the link would
    // change a file elsewhere. Neither happens, and the entry stays what it was.
    QFETCH(QString, kind);
    QFETCH(QString, says);
    QTemporaryDir dir;
    const QString path = dir.filePath(u"Data1.dat"_s);
    QVERIFY(makeEntry(kind, path));
    const QStringList before = entriesOf(dir.path());
    const QFileInfo was(path);

    QString error;
    QVERIFY(!SafeFile::write(path, "\"1\"\r\n"_ba, &error));
    QVERIFY2(error.contains(QDir::toNativeSeparators(path)) && error.contains(says), qPrintable(error));
    QCOMPARE(entriesOf(dir.path()), before);
    // A link stays a link and a non-link stays one.
    QCOMPARE(QFileInfo(path).isSymLink(), was.isSymLink());
    // A write through the link would have changed the .real file beside it, and the dangling
    // link's target must not have been created.
    if (kind == u"link"_s)
        QCOMPARE(readFile(path + u".real"_s), "real"_ba);
    if (kind == u"dangling"_s)
        QVERIFY(!QFileInfo::exists(path + u".gone"_s));
}

void TestSafeFile::writeWithoutPermission()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"Data1.dat"_s);
    writeFile(path, "old"_ba);
    // Write permission is taken off the folder, so nothing new can be made in it.
    QVERIFY(QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner | QFile::ExeOther));
    QString error;
    const bool asOther = ::geteuid() == 0;
    if (asOther)
        ::setfsuid(65534);
    const bool written = SafeFile::write(path, "\"1\"\r\n"_ba, &error);
    if (asOther)
        ::setfsuid(0);
    // Write permission is given back before the checks, so that QTemporaryDir can still remove the
    // folder if a check fails.
    QVERIFY(QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    QVERIFY(!written);
    QVERIFY2(error.contains(QDir::toNativeSeparators(path)) && error.contains(u"разрешение"_s), qPrintable(error));
    QCOMPARE(readFile(path), "old"_ba);
}

void TestSafeFile::makePrivateFolder()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"Ivan"_s);
    QString error;
    QVERIFY2(SafeFile::makePrivateFolder(path, &error), qPrintable(error));
    QVERIFY(QFileInfo(path).isDir());
    QCOMPARE(modeOf(path), 0700);

    error.clear();
    // A second call on a folder that already exists is refused; an existing folder is not
    // accepted.
    QVERIFY(!SafeFile::makePrivateFolder(path, &error));
    QVERIFY(error.contains(QDir::toNativeSeparators(path)));

    error.clear();
    // A missing parent is reported, not made.
    QVERIFY(!SafeFile::makePrivateFolder(dir.filePath(u"no/Ivan"_s), &error));
    QVERIFY2(error.contains(u"няма папка"_s), qPrintable(error));
}

void TestSafeFile::makePrivateFolderNotInsideALink()
{
    // Users pointing elsewhere: the user's folder would be made wherever the link leads.
    QTemporaryDir dir;
    QTemporaryDir elsewhere;
    const QString users = dir.filePath(u"Users"_s);
    QVERIFY(QFile::link(elsewhere.path(), users));
    QString error;
    QVERIFY(!SafeFile::makePrivateFolder(users + u"/Ivan"_s, &error));
    QVERIFY2(error.contains(QDir::toNativeSeparators(users)) && error.contains(u"символна връзка"_s),
             qPrintable(error));
    // Nothing was made where the link leads.
    QVERIFY(QDir(elsewhere.path()).isEmpty());
}

void TestSafeFile::readBack()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"a.dat"_s);
    // A null byte, 0xFF, CR LF and 0x1A: the read must return every byte as is, with no text
    // translation and no stop at any of them.
    const QByteArray data("\x00\xFF\r\n\x1A"_ba);
    QVERIFY(SafeFile::write(path, data, nullptr));
    QByteArray read;
    QString error;
    QVERIFY2(SafeFile::read(path, &read, &error), qPrintable(error));
    QCOMPARE(read, data);
}

void TestSafeFile::readFailures_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("says");
    QTest::newRow("missing file") << u"missing.dat"_s << u"не съществува"_s;
    QTest::newRow("missing folder") << u"Users/x/x.Dat"_s << u"няма папка"_s;
    QTest::newRow("folder") << u"folder"_s << u"папка"_s;
    QTest::newRow("a file where a folder should be") << u"file.dat/x"_s << u"не е папка"_s;
}

void TestSafeFile::readFailures()
{
    QFETCH(QString, name);
    QFETCH(QString, says);
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir(u"folder"_s));
    writeFile(dir.filePath(u"file.dat"_s), "x"_ba);
    const QString path = dir.filePath(name);
    // The buffer is filled beforehand, so the check below can show that a failed read leaves it as
    // it was.
    QByteArray data("untouched"_ba);
    QString error;
    QVERIFY(!SafeFile::read(path, &data, &error));
    QVERIFY2(error.contains(QDir::toNativeSeparators(path)) && error.contains(says), qPrintable(error));
    QCOMPARE(data, "untouched"_ba);
}

void TestSafeFile::readRefusesWhatIsNotARegularFile_data()
{
    addRows({Link, Dangling, LinkToZero, Pipe, Socket, Folder});
}

void TestSafeFile::readRefusesWhatIsNotARegularFile()
{
    // A pipe would block for ever and /dev/zero would never end: both are refused at once.
    QFETCH(QString, kind);
    QFETCH(QString, says);
    QTemporaryDir dir;
    const QString path = dir.filePath(u"Ravlen.dat"_s);
    QVERIFY(makeEntry(kind, path));
    QByteArray data("untouched"_ba);
    QString error;
    QVERIFY(!SafeFile::read(path, &data, &error));
    QVERIFY2(error.contains(QDir::toNativeSeparators(path)) && error.contains(says), qPrintable(error));
    QCOMPARE(data, "untouched"_ba);
}

void TestSafeFile::readWithoutPermission()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"Ravlen.dat"_s);
    writeFile(path, "\"0\"\r\n"_ba);
    // With every permission bit cleared, no one but root may read the file.
    QVERIFY(QFile::setPermissions(path, {}));
    QByteArray data;
    QString error;
    // Root passes every permission check; as another user it meets them like anyone.
    const bool asOther = ::geteuid() == 0;
    if (asOther)
        ::setfsuid(65534);
    const bool read = SafeFile::read(path, &data, &error);
    if (asOther)
        ::setfsuid(0);
    QVERIFY(!read);
    QVERIFY2(error.contains(QDir::toNativeSeparators(path)) && error.contains(u"разрешение"_s), qPrintable(error));
}

void TestSafeFile::sizeLimit_data()
{
    QTest::addColumn<qint64>("size");
    QTest::addColumn<qint64>("limit");
    QTest::addColumn<bool>("read");
    // The limit comes with each row: one row is exactly at the limit and one is a byte over, so a
    // size equal to the limit is read.
    QTest::newRow("settings at the limit") << qint64(64 * 1024) << qint64(64 * 1024) << true;
    QTest::newRow("settings one byte over") << qint64(64 * 1024 + 1) << qint64(64 * 1024) << false;
    QTest::newRow("data file at the limit") << SafeFile::MaxDataFileSize << SafeFile::MaxDataFileSize << true;
    QTest::newRow("data file one byte over") << SafeFile::MaxDataFileSize + 1 << SafeFile::MaxDataFileSize << false;
    // 4 GiB is above 2^32 - 1 and must still be refused.
    QTest::newRow("data file of 4 GiB") << (qint64(4) << 30) << SafeFile::MaxDataFileSize << false;
}

void TestSafeFile::sizeLimit()
{
    QFETCH(qint64, size);
    QFETCH(qint64, limit);
    QFETCH(bool, read);
    QTemporaryDir dir;
    const QString path = dir.filePath(u"big.dat"_s);
    {
        // Sparse: the size is real to the reader, the disk holds next to nothing.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // resize grows the file without writing its bytes.
        QVERIFY(file.resize(size));
    }
    QByteArray data("untouched"_ba);
    QString error;
    QCOMPARE(SafeFile::read(path, &data, &error, limit), read);
    if (read) {
        // An accepted read returns exactly the file's size in bytes.
        QCOMPARE(data.size(), size);
    } else {
        QCOMPARE(data, "untouched"_ba);
        QVERIFY2(error.contains(QDir::toNativeSeparators(path)) && error.contains(u"твърде голям"_s),
                 qPrintable(error));
    }
}

QTEST_GUILESS_MAIN(TestSafeFile)
#include "tst_safefile.moc"
