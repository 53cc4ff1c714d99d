/*
 * Checks SafeFile::read on a POSIX system. Bytes written by SafeFile::write must come back
 * unchanged. Every failure case must return false, leave the caller's buffer as it was, and give a
 * message that holds the native path and the phrase the row expects: missing entries, folders,
 * links, pipes, sockets, denied permission and sizes over a limit. Each data-driven slot has a
 * _data function that adds rows, and its body fetches the columns in the order they were declared.
 * Every body works in its own QTemporaryDir, so rows share no files.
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

// Reading a file back: what it holds, or a clear failure, within a size limit.
class TestSafeFileRead : public QObject
{
    Q_OBJECT

private slots:
    void readBack();
    void readFailures_data();
    void readFailures();
    void readRefusesWhatIsNotARegularFile_data();
    void readRefusesWhatIsNotARegularFile();
    void readWithoutPermission();
    void sizeLimit_data();
    void sizeLimit();
};

void TestSafeFileRead::readBack()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"a.dat"_s);
    // A zero byte, a high byte and a CR LF pair are all here, so reading through text-mode or
    // C-string handling would change or cut the data, and the comparison below would catch it.
    const QByteArray data("\x00\xFF\r\n\x1A"_ba);
    QVERIFY(SafeFile::write(path, data, nullptr));
    QByteArray read;
    QString error;
    QVERIFY2(SafeFile::read(path, &read, &error), qPrintable(error));
    QCOMPARE(read, data);
}

void TestSafeFileRead::readFailures_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("says");
    // Names are relative to the temporary folder, where the body always makes "folder" and
    // "file.dat". "Users/x" has no parent folder, and "file.dat/x" puts a regular file where a
    // folder is expected.
    QTest::newRow("missing file") << u"missing.dat"_s << u"не съществува"_s;
    QTest::newRow("missing folder") << u"Users/x/x.Dat"_s << u"няма папка"_s;
    QTest::newRow("folder") << u"folder"_s << u"папка"_s;
    QTest::newRow("a file where a folder should be") << u"file.dat/x"_s << u"не е папка"_s;
}

void TestSafeFileRead::readFailures()
{
    QFETCH(QString, name);
    QFETCH(QString, says);
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir(u"folder"_s));
    put(dir.filePath(u"file.dat"_s), "x"_ba);
    const QString path = dir.filePath(name);
    // Seeded with a marker, so the last comparison proves that a failed read neither clears nor
    // partly fills the output.
    QByteArray data("untouched"_ba);
    QString error;
    QVERIFY(!SafeFile::read(path, &data, &error));
    // The path is matched in native separators, the form the message must carry; QVERIFY2 prints
    // the whole message when the check fails.
    QVERIFY2(error.contains(QDir::toNativeSeparators(path)) && error.contains(says), qPrintable(error));
    QCOMPARE(data, "untouched"_ba);
}

void TestSafeFileRead::readRefusesWhatIsNotARegularFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("says");
    // All three link rows expect the same phrase, so the refusal cannot depend on the link's
    // target, which for the dangling row does not exist; only the pipe and socket rows expect the
    // regular-file phrase.
    QTest::newRow("link to a file") << u"link"_s << u"препратка"_s;
    QTest::newRow("dangling link") << u"dangling"_s << u"препратка"_s;
    QTest::newRow("link to /dev/zero") << u"link to /dev/zero"_s << u"препратка"_s;
    QTest::newRow("pipe with no writer") << u"pipe"_s << u"не е обикновен файл"_s;
    QTest::newRow("socket") << u"socket"_s << u"не е обикновен файл"_s;
    QTest::newRow("folder") << u"folder"_s << u"папка"_s;
}

void TestSafeFileRead::readRefusesWhatIsNotARegularFile()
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

void TestSafeFileRead::readWithoutPermission()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"Ravlen.dat"_s);
    put(path, "\"0\"\r\n"_ba);
    QVERIFY(QFile::setPermissions(path, {}));
    QByteArray data;
    QString error;
    // Root passes every permission check; as another user it meets them like anyone.
    const bool asOther = ::geteuid() == 0;
    // The filesystem uid is switched only around the read and switched back before any QVERIFY,
    // because a failing check returns at once and would otherwise leave the process under the
    // other id.
    if (asOther)
        ::setfsuid(65534);
    const bool read = SafeFile::read(path, &data, &error);
    if (asOther)
        ::setfsuid(0);
    QVERIFY(!read);
    QVERIFY2(error.contains(QDir::toNativeSeparators(path)) && error.contains(u"разрешение"_s), qPrintable(error));
}

void TestSafeFileRead::sizeLimit_data()
{
    QTest::addColumn<qint64>("size");
    QTest::addColumn<qint64>("limit");
    QTest::addColumn<bool>("read");
    // Each limit gets one row exactly at it, which must read, and one a byte over, which must
    // fail. For example, 65536 bytes against a limit of 65536 reads, and 65537 is refused, so the
    // limit is inclusive.
    QTest::newRow("settings at the limit") << qint64(64 * 1024) << qint64(64 * 1024) << true;
    QTest::newRow("settings one byte over") << qint64(64 * 1024 + 1) << qint64(64 * 1024) << false;
    QTest::newRow("data file at the limit") << SafeFile::MaxDataFileSize << SafeFile::MaxDataFileSize << true;
    QTest::newRow("data file one byte over") << SafeFile::MaxDataFileSize + 1 << SafeFile::MaxDataFileSize << false;
    // qint64(4) << 30 is computed in 64 bits, giving 4294967296 bytes, a size no 32-bit count can
    // hold.
    QTest::newRow("data file of 4 GiB") << (qint64(4) << 30) << SafeFile::MaxDataFileSize << false;
}

void TestSafeFileRead::sizeLimit()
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
        // The inner scope closes the QFile before the read, so the new size is on disk and no
        // handle stays open.
        QVERIFY(file.resize(size));
    }
    QByteArray data("untouched"_ba);
    QString error;
    // The fourth argument replaces the default size limit, and the result must equal the row's
    // expectation exactly.
    QCOMPARE(SafeFile::read(path, &data, &error, limit), read);
    if (read) {
        // On success the whole file arrives, every byte of it zero from the unwritten hole.
        QCOMPARE(data.size(), size);
    } else {
        QCOMPARE(data, "untouched"_ba);
        QVERIFY2(error.contains(QDir::toNativeSeparators(path)) && error.contains(u"твърде голям"_s),
                 qPrintable(error));
    }
}

QTEST_GUILESS_MAIN(TestSafeFileRead)
#include "tst_safefile_read.moc"
