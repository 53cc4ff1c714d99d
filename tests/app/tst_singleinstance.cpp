#include "LockFolder.h"
#include "TestFolder.h"
#include "app/SingleInstance.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include <csignal>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace LockFolder;

class TestSingleInstance : public QObject
{
    Q_OBJECT

private slots:
    void anotherProcessIsRefusedWhileTheLockIsHeld()
    {
        QTemporaryDir dir;
        auto first = startHolder(dir.path());
        QCOMPARE(answer(*first), "held"_ba);

        auto second = startHolder(dir.path());
        QVERIFY(second->waitForFinished());
        QCOMPARE(answer(*second), "busy"_ba);
        QCOMPARE(second->exitCode(), 1);
        QCOMPARE(second->readAllStandardError().trimmed(),
                 "Ravlen вече е отворен. Затворете другия прозорец, преди да го стартирате отново.");

        SingleInstance here(dir.path());
        QCOMPARE(here.acquire(), SingleInstance::Result::HeldByOther);
        QVERIFY(here.message().startsWith(u"Ravlen вече е отворен."_s));

        first->closeWriteChannel();
        QVERIFY(first->waitForFinished());
        QVERIFY(!QFile::exists(SingleInstance::lockFile(dir.path())));
        QCOMPARE(here.acquire(), SingleInstance::Result::Acquired);
        QVERIFY(here.message().isEmpty());
    }

    // Two starts inside one process are two copies as well.
    void secondLockInTheSameProcessIsRefused()
    {
        QTemporaryDir dir;
        SingleInstance first(dir.path());
        QCOMPARE(first.acquire(), SingleInstance::Result::Acquired);
        SingleInstance second(dir.path());
        QCOMPARE(second.acquire(), SingleInstance::Result::HeldByOther);
    }

    void lockOfACrashedHolderIsTakenOver()
    {
        QTemporaryDir dir;
        auto holder = startHolder(dir.path());
        QCOMPARE(answer(*holder), "held"_ba);
        holder->kill();
        QVERIFY(holder->waitForFinished());
        QVERIFY(QFile::exists(SingleInstance::lockFile(dir.path())));

        SingleInstance here(dir.path());
        QCOMPARE(here.acquire(), SingleInstance::Result::Acquired);
        QVERIFY2(here.message().isEmpty(), qPrintable(here.message()));
        QCOMPARE(lockOwner(dir.path()), QCoreApplication::applicationPid());
    }

    // A program started from the running copy (a web browser) must not keep the folder locked after it.
    void programStartedByTheHolderDoesNotKeepTheLock()
    {
        QTemporaryDir dir;
        auto holder = startHolder(dir.path(), false, {u"--start-child"_s});
        const QList<QByteArray> words = answer(*holder).split(' ');
        QCOMPARE(words.value(0), "held"_ba);
        const pid_t child = pid_t(words.value(1).toLongLong());
        QVERIFY(child > 0);
        holder->closeWriteChannel();
        QVERIFY(holder->waitForFinished());
        QCOMPARE(::kill(child, 0), 0);

        SingleInstance here(dir.path());
        const auto result = here.acquire();
        ::kill(child, SIGKILL);
        QCOMPARE(result, SingleInstance::Result::Acquired);
    }

    // The program may run for days without touching its lock; age alone must not free it.
    void liveLockNeverGoesStale()
    {
        QTemporaryDir dir;
        auto holder = startHolder(dir.path());
        QCOMPARE(answer(*holder), "held"_ba);
        QFile lock(SingleInstance::lockFile(dir.path()));
        QVERIFY(lock.open(QIODevice::ReadWrite));
        QVERIFY(lock.setFileTime(QDateTime::currentDateTime().addDays(-3), QFileDevice::FileModificationTime));
        lock.close();

        SingleInstance here(dir.path());
        QCOMPARE(here.acquire(), SingleInstance::Result::HeldByOther);
        holder->closeWriteChannel();
        QVERIFY(holder->waitForFinished());
    }

    // A folder shared over the network may keep locks to each computer: a copy there may still run.
    void lockFromAnotherComputerIsNotTaken()
    {
        QTemporaryDir dir;
        const QString path = SingleInstance::lockFile(dir.path());
        writeFile(path, "4242\nravlen\nanother-computer.invalid\n");
        const QStringList before = snapshot(dir.path());

        SingleInstance here(dir.path());
        QCOMPARE(here.acquire(), SingleInstance::Result::Failed);
        QVERIFY(here.message().contains(u"„another-computer.invalid“"_s));
        QVERIFY(here.message().contains(u"изтрийте този файл"_s));
        QVERIFY(!here.message().contains(u"rm -f"_s));
        QCOMPARE(snapshot(dir.path()), before);
        // Refusing it gave the lock back at once.
        SingleInstance other(dir.path());
        QCOMPARE(other.acquire(), SingleInstance::Result::Failed);
    }

    void folderThatCannotHoldTheLockIsAFailure()
    {
        QTemporaryDir dir;
        SingleInstance here(dir.filePath(u"missing"_s));
        const auto result = here.acquire();
        QCOMPARE(result, SingleInstance::Result::Failed);
        QVERIFY(here.message().contains(u"Ravlen.lock"_s));
    }

    // The whole program: a second start says so and leaves every file alone, and a start after the
    // first copy crashed runs normally.
    void secondProgramStartLeavesTheFolderAlone()
    {
        TestFolder folder;
        const QString program = folder.path() + u"/ravlen"_s;
        QVERIFY(QFile::copy(QStringLiteral(RAVLEN_EXE), program));
        QTemporaryDir home;
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
        env.insert(u"RAVLEN_MESSAGES_TO_STDERR"_s, u"1"_s);
        env.insert(u"HOME"_s, home.path());
        env.insert(u"XDG_DATA_HOME"_s, home.path());

        QProcess first;
        first.setProcessEnvironment(env);
        first.start(program, {});
        QVERIFY(first.waitForStarted());
        QTRY_COMPARE_WITH_TIMEOUT(lockOwner(folder.path()), first.processId(), 10000);
        // Let the first copy finish its start before the folder is taken as the reference.
        QStringList before = snapshot(folder.path());
        const auto settled = [&] {
            const QStringList now = snapshot(folder.path());
            return std::exchange(before, now) == now;
        };
        QTRY_VERIFY_WITH_TIMEOUT(settled(), 10000);

        QProcess second;
        second.setProcessEnvironment(env);
        second.start(program, {});
        QVERIFY(second.waitForFinished());
        QCOMPARE(second.exitCode(), 1);
        QVERIFY(second.readAllStandardError().contains(
            "Ravlen: Ravlen вече е отворен. Затворете другия прозорец, преди да го стартирате отново."));
        QCOMPARE(snapshot(folder.path()), before);
        QCOMPARE(first.state(), QProcess::Running);

        first.kill();
        QVERIFY(first.waitForFinished());
        QProcess third;
        third.setProcessEnvironment(env);
        third.start(program, {});
        QVERIFY(third.waitForStarted());
        QTRY_COMPARE_WITH_TIMEOUT(lockOwner(folder.path()), third.processId(), 10000);
        QCOMPARE(third.state(), QProcess::Running);
        third.kill();
        QVERIFY(third.waitForFinished());
    }
};

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "tst_singleinstance.moc"
