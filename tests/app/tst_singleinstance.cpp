#include "TestFolder.h"
#include "app/SingleInstance.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QFile>
#include <QLockFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Another process holding (or trying to hold) the lock of a folder.
std::unique_ptr<QProcess> startHolder(const QString& folder)
{
    auto process = std::make_unique<QProcess>();
    process->start(QStringLiteral(LOCKHOLDER_EXE), {folder});
    if (!process->waitForStarted() || !process->waitForReadyRead(10000))
        qWarning("lock holder did not answer: %s", qPrintable(process->errorString()));
    return process;
}

QByteArray answer(QProcess& process)
{
    return process.readAllStandardOutput().trimmed();
}

qint64 lockOwner(const QString& folder)
{
    qint64 pid = 0;
    QString host, app;
    return QLockFile(SingleInstance::lockFile(folder)).getLockInfo(&pid, &host, &app) ? pid : 0;
}

// Every file and folder under root with its size, time and content, to prove nothing was touched.
QStringList snapshot(const QString& root)
{
    QStringList entries;
    QDirIterator it(
        root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        QByteArray hash;
        if (info.isFile()) {
            QFile file(info.filePath());
            if (file.open(QIODevice::ReadOnly))
                hash = QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex();
        }
        entries.append(u"%1 %2 %3 %4"_s.arg(info.filePath())
                           .arg(info.size())
                           .arg(info.lastModified().toMSecsSinceEpoch())
                           .arg(QString::fromLatin1(hash)));
    }
    entries.sort();
    return entries;
}

} // namespace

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

        SingleInstance here(dir.path());
        QCOMPARE(here.acquire(), SingleInstance::Result::HeldByOther);
        QVERIFY(here.failureText(SingleInstance::Result::HeldByOther).startsWith(u"Ravlen вече е отворен."_s));

        first->closeWriteChannel();
        QVERIFY(first->waitForFinished());
        QVERIFY(!QFile::exists(SingleInstance::lockFile(dir.path())));
        QCOMPARE(here.acquire(), SingleInstance::Result::Acquired);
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
        QCOMPARE(lockOwner(dir.path()), QCoreApplication::applicationPid());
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

    // A folder shared over the network: this computer cannot see whether the holder still runs.
    void lockFromAnotherComputerNeverGoesStale()
    {
        QTemporaryDir dir;
        QFile lock(SingleInstance::lockFile(dir.path()));
        QVERIFY(lock.open(QIODevice::WriteOnly));
        lock.write("4242\nravlen\nanother-computer.invalid\n");
        QVERIFY(lock.flush());
        QVERIFY(lock.setFileTime(QDateTime::currentDateTime().addDays(-3), QFileDevice::FileModificationTime));
        lock.close();

        SingleInstance here(dir.path());
        QCOMPARE(here.acquire(), SingleInstance::Result::HeldByOther);
    }

    void folderThatCannotHoldTheLockIsAFailure()
    {
        QTemporaryDir dir;
        SingleInstance here(dir.filePath(u"missing"_s));
        const auto result = here.acquire();
        QCOMPARE(result, SingleInstance::Result::Failed);
        QVERIFY(here.failureText(result).contains(u"Ravlen.lock"_s));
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
