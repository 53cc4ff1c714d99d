// One running copy on Windows: LockFileEx on Ravlen.lock, held through one handle.
#include "TestFolder.h"

#include "app/SingleInstance.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

// Each slot makes its own QTemporaryDir, so any lock file a test leaves goes away with that folder
// when the slot ends.
class TestSingleInstanceWindows : public QObject
{
    Q_OBJECT

private slots:
    void secondCopyIsTurnedAway();
    void lockGoesWithItsHolder();
    void leftLockFile_data();
    void leftLockFile();
    void folderInPlaceOfLock();
};

void TestSingleInstanceWindows::secondCopyIsTurnedAway()
{
    // A second handle conflicts with the first even in one process, as a second program would.
    QTemporaryDir dir;
    // A folder named in Cyrillic letters checks that the lock path is built and opened correctly
    // when it holds non-ASCII characters.
    const QString folder = dir.filePath(u"Равлен"_s);
    QVERIFY(QDir().mkpath(folder));
    SingleInstance first(folder);
    QString error;
    QString notice;
    // No lock file was there before, so the first holder takes the lock and has nothing to report
    // as a notice.
    QCOMPARE(first.acquire(&error, &notice), SingleInstance::Result::Acquired);
    QVERIFY2(notice.isEmpty(), qPrintable(notice));

    SingleInstance second(folder);
    // Both objects are in one process, but the second one is still refused with HeldByOther, and
    // its error says the program is already open.
    QCOMPARE(second.acquire(&error), SingleInstance::Result::HeldByOther);
    QVERIFY(error.contains(u"вече е отворен"_s));
    // The second object's refusal leaves the first one's lock in place, so calling acquire again
    // on the holder still gives Acquired.
    QCOMPARE(first.acquire(&error), SingleInstance::Result::Acquired);
}

void TestSingleInstanceWindows::lockGoesWithItsHolder()
{
    QTemporaryDir dir;
    auto first = std::make_unique<SingleInstance>(dir.path());
    QCOMPARE(first->acquire(nullptr), SingleInstance::Result::Acquired);
    // While the holder lives, its lock file exists at the path that lockFile() builds from the
    // folder.
    QVERIFY(QFileInfo::exists(SingleInstance::lockFile(dir.path())));
    first.reset();
    // Destroying the holder through reset() deletes the lock file as well as releasing the lock.
    QVERIFY(!QFileInfo::exists(SingleInstance::lockFile(dir.path())));
    SingleInstance next(dir.path());
    QString notice;
    // A later holder finds no leftover file, so it gets the lock without a notice.
    QCOMPARE(next.acquire(nullptr, &notice), SingleInstance::Result::Acquired);
    QVERIFY(notice.isEmpty());
}

void TestSingleInstanceWindows::leftLockFile_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("message");
    // A file left on this machine holds a process number, the program name and this machine's host
    // name, one per line.
    const QByteArray here = QSysInfo::machineHostName().toUtf8();
    QTest::newRow("left by a crash here") << "4242\nRavlen\n" + here + '\n'
                                          << int(SingleInstance::Result::Acquired) << QString();
    QTest::newRow("empty") << QByteArray() << int(SingleInstance::Result::Acquired) << u"празен файл"_s;
    QTest::newRow("unknown content") << QByteArray("\x01\x02garbage") << int(SingleInstance::Result::Acquired)
                                     << u"непознато съдържание"_s;
    // A file that names another computer is refused with Failed, and the message names that
    // computer.
    QTest::newRow("another computer") << QByteArray("4242\nRavlen\nОфис-2\n") << int(SingleInstance::Result::Failed)
                                      << u"компютъра „Офис-2“"_s;
}

void TestSingleInstanceWindows::leftLockFile()
{
    QFETCH(QByteArray, content);
    QFETCH(int, result);
    QFETCH(QString, message);
    QTemporaryDir dir;
    const QString lock = SingleInstance::lockFile(dir.path());
    writeFile(lock, content);
    SingleInstance instance(dir.path());
    // What it says: the notice of a replaced file, or why it refused.
    QString said;
    // One string takes both the error and the notice, so the single contains() check covers either
    // a refusal or a replaced file.
    QCOMPARE(int(instance.acquire(&said, &said)), result);
    QVERIFY2(said.contains(message), qPrintable(said));
    if (result == int(SingleInstance::Result::Failed)) {
        // Refused: the other computer's file stays as it was.
        QFile file(lock);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), content);
    }
}

void TestSingleInstanceWindows::folderInPlaceOfLock()
{
    QTemporaryDir dir;
    // A folder sitting at the lock file's path makes acquire fail, with an error that mentions a
    // folder.
    QVERIFY(QDir().mkpath(SingleInstance::lockFile(dir.path())));
    SingleInstance instance(dir.path());
    QString error;
    QCOMPARE(instance.acquire(&error), SingleInstance::Result::Failed);
    QVERIFY2(error.contains(u"има папка"_s), qPrintable(error));
}

QTEST_GUILESS_MAIN(TestSingleInstanceWindows)
#include "tst_singleinstance_windows.moc"
