#include "storage/SafeFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace {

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
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void put(const QString& path, const QByteArray& data)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(data), data.size());
}

} // namespace

class TestSafeFile : public QObject
{
    Q_OBJECT

private slots:
    void writeCreatesOwnerOnlyFile();
    void writeReplacesWholeFile();
    void failedWriteIntoFolderPath();
    void failedWriteIntoMissingFolder();
    void failedWriteKeepsOldFile();
    void readBack();
    void readFailures_data();
    void readFailures();
    void makePrivateFolder();
};

void TestSafeFile::writeCreatesOwnerOnlyFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"new.dat"_s);
    QString error;
    QVERIFY2(SafeFile::write(path, "abc"_ba, &error), qPrintable(error));
    QCOMPARE(contentOf(path), "abc"_ba);
    QCOMPARE(modeOf(path), 0600);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList {u"new.dat"_s});
}

void TestSafeFile::writeReplacesWholeFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"Data1.dat"_s);
    put(path, QByteArray(5000, 'x'));
    QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther));
    QString error;
    QVERIFY2(SafeFile::write(path, "\"0\"\r\n"_ba, &error), qPrintable(error));
    QCOMPARE(contentOf(path), "\"0\"\r\n"_ba);
    QCOMPARE(modeOf(path), 0600);
}

void TestSafeFile::failedWriteIntoFolderPath()
{
    QTemporaryDir dir;
    const QString target = dir.filePath(u"target"_s);
    QVERIFY(QDir().mkdir(target));
    put(target + u"/keep.txt"_s, "old"_ba);
    QString error;
    QVERIFY(!SafeFile::write(target, "new"_ba, &error));
    QVERIFY2(error.contains(QDir::toNativeSeparators(target)), qPrintable(error));
    QVERIFY(QFileInfo(target).isDir());
    QCOMPARE(contentOf(target + u"/keep.txt"_s), "old"_ba);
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
    QVERIFY(!QFileInfo::exists(dir.filePath(u"Users"_s)));
}

void TestSafeFile::failedWriteKeepsOldFile()
{
    // The file size limit stops writes even for root, who passes every permission check.
    QTemporaryDir dir;
    const QString path = dir.filePath(u"Ivan.Dat"_s);
    put(path, "old content"_ba);
    rlimit saved {};
    QCOMPARE(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = saved;
    limited.rlim_cur = 4096;
    QCOMPARE(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    QString error;
    const bool written = SafeFile::write(path, QByteArray(1 << 20, 'n'), &error);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    QVERIFY(!written);
    QVERIFY2(error.contains(QDir::toNativeSeparators(path)), qPrintable(error));
    QCOMPARE(contentOf(path), "old content"_ba);
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList {u"Ivan.Dat"_s});
}

void TestSafeFile::readBack()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"a.dat"_s);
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
    QTest::newRow("missing file") << u"missing.dat"_s;
    QTest::newRow("missing folder") << u"Users/x/x.Dat"_s;
    QTest::newRow("folder") << u"folder"_s;
}

void TestSafeFile::readFailures()
{
    QFETCH(QString, name);
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir(u"folder"_s));
    const QString path = dir.filePath(name);
    QByteArray data("untouched"_ba);
    QString error;
    QVERIFY(!SafeFile::read(path, &data, &error));
    QVERIFY2(error.contains(QDir::toNativeSeparators(path)), qPrintable(error));
    QCOMPARE(data, "untouched"_ba);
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
    QVERIFY(!SafeFile::makePrivateFolder(path, &error));
    QVERIFY(error.contains(QDir::toNativeSeparators(path)));

    error.clear();
    QVERIFY(!SafeFile::makePrivateFolder(dir.filePath(u"no/Ivan"_s), &error));
    QVERIFY(!error.isEmpty());
}

QTEST_GUILESS_MAIN(TestSafeFile)
#include "tst_safefile.moc"
