#include "FileKinds.h"
#include "LockHolder.h"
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

#include <csignal>
#include <memory>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace LockHolder;

namespace {

bool runningAsRoot()
{
    return ::geteuid() == 0;
}

void chownTree(const QString& root, uid_t owner)
{
    QCOMPARE(::lchown(QFile::encodeName(root).constData(), owner, owner), 0);
    QDirIterator it(
        root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext())
        QCOMPARE(::lchown(QFile::encodeName(it.next()).constData(), owner, owner), 0);
}

} // namespace

// One running copy a folder: the lock a start takes, held, taken over, refused, and the lock files left broken
// or planted in the folder, each taken over or refused without harm.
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
        QString error;
        QCOMPARE(here.acquire(&error), SingleInstance::Result::HeldByOther);
        QVERIFY(error.startsWith(u"Ravlen вече е отворен."_s));

        first->closeWriteChannel();
        QVERIFY(first->waitForFinished());
        QVERIFY(!QFile::exists(SingleInstance::lockFile(dir.path())));
        QString notice;
        QCOMPARE(here.acquire(&error, &notice), SingleInstance::Result::Acquired);
        QVERIFY(notice.isEmpty());
    }

    // Two starts inside one process are two copies as well.
    void secondLockInTheSameProcessIsRefused()
    {
        QTemporaryDir dir;
        SingleInstance first(dir.path());
        QCOMPARE(first.acquire(nullptr), SingleInstance::Result::Acquired);
        SingleInstance second(dir.path());
        QCOMPARE(second.acquire(nullptr), SingleInstance::Result::HeldByOther);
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
        QString error;
        QString notice;
        QCOMPARE(here.acquire(&error, &notice), SingleInstance::Result::Acquired);
        QVERIFY2(notice.isEmpty(), qPrintable(notice));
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
        const auto result = here.acquire(nullptr);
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
        QCOMPARE(here.acquire(nullptr), SingleInstance::Result::HeldByOther);
        holder->closeWriteChannel();
        QVERIFY(holder->waitForFinished());
    }

    // A folder shared over the network may keep locks to each computer: a copy there may still run.
    void lockFromAnotherComputerIsNotTaken()
    {
        QTemporaryDir dir;
        const QString path = SingleInstance::lockFile(dir.path());
        writeFile(path, "4242\nravlen\nanother-computer.invalid\n");
        const QStringList before = listing(dir.path());

        SingleInstance here(dir.path());
        QString error;
        QCOMPARE(here.acquire(&error), SingleInstance::Result::Failed);
        QVERIFY(error.contains(u"„another-computer.invalid“"_s));
        QVERIFY(error.contains(u"изтрийте този файл"_s));
        QVERIFY(!error.contains(u"rm -f"_s));
        QCOMPARE(listing(dir.path()), before);
        // Refusing it gave the lock back at once.
        SingleInstance other(dir.path());
        QCOMPARE(other.acquire(nullptr), SingleInstance::Result::Failed);
    }

    void folderThatCannotHoldTheLockIsAFailure()
    {
        QTemporaryDir dir;
        SingleInstance here(dir.filePath(u"missing"_s));
        QString error;
        const auto result = here.acquire(&error);
        QCOMPARE(result, SingleInstance::Result::Failed);
        QVERIFY(error.contains(u"Ravlen.lock"_s));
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
        QStringList before = listing(folder.path());
        const auto settled = [&] {
            const QStringList now = listing(folder.path());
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
        QCOMPARE(listing(folder.path()), before);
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

    // What a crash while writing, a file size limit, a start with sudo or an outside hand can leave in the
    // lock's place. Each is either replaced (a leftover silently, anything else after one sentence), or refused with a
    // message that says how to mend it; nothing outside the folder is touched and no start waits.
    void brokenLock_data()
    {
        QTest::addColumn<QString>("shape");
        QTest::addColumn<bool>("ordinaryUser"); // root opens any file, so the start runs as another user
        QTest::addColumn<bool>("taken");
        QTest::addColumn<QString>("says"); // empty: nothing is said

        // Left empty or garbled by a copy cut short: replaced without a word; anything else where the lock
        // belongs is worth one sentence.
        const QString replaced = u"беше заето от"_s;
        const QString host = QSysInfo::machineHostName();
        QTest::newRow("empty file") << u"file:"_s << false << true << QString();
        QTest::newRow("cut short") << u"file:31"_s << false << true << QString();
        QTest::newRow("garbage") << u"file:\x01garbage\xff\n\n"_s << false << true << QString();
        QTest::newRow("huge") << u"huge"_s << false << true << QString();
        QTest::newRow("link to a file outside") << u"link:outside/target"_s << false << true << replaced;
        QTest::newRow("link to nothing") << u"link:outside/missing"_s << false << true << replaced;
        QTest::newRow("link to a folder outside") << u"link:outside"_s << false << true << replaced;
        // The lock is written in place: a second name of a file (a vault) must lose its name, never its content.
        QTest::newRow("hard link to a file outside")
            << u"hardlink:outside/target"_s << false << true << u"препратка към друг файл"_s;
        QTest::newRow("FIFO") << u"fifo"_s << false << true << replaced;
        QTest::newRow("socket") << u"socket"_s << false << true << replaced;
        QTest::newRow("folder") << u"folder"_s << false << false << u"има папка"_s;
        QTest::newRow("unreadable") << u"mode:0"_s << true << false << u"изтрийте този файл"_s;
        QTest::newRow("read-only") << u"mode:400"_s << true << false << u"изтрийте този файл"_s;
        QTest::newRow("another user's file") << u"other:file"_s << false << false << u"на друг потребител"_s;
        QTest::newRow("another user's link") << u"other:link"_s << false << false << u"на друг потребител"_s;
        QTest::newRow("left by a copy that crashed")
            << u"file:999999999\nRavlen\n%1\n"_s.arg(host) << false << true << QString();
        QTest::newRow("left by an older start")
            << u"file:999999999\nRavlen\n%1\n0123abcd\n1700000000\n"_s.arg(host) << false << true << QString();
    }
    void brokenLock()
    {
        QFETCH(QString, shape);
        QFETCH(bool, ordinaryUser);
        QFETCH(bool, taken);
        QFETCH(QString, says);
        const bool otherOwner = shape.startsWith(u"other:"_s);
        if (otherOwner && !runningAsRoot())
            QSKIP("only root can give a file to another user");
        const bool asNobody = ordinaryUser && runningAsRoot();
        if (asNobody && QStandardPaths::findExecutable(u"setpriv"_s).isEmpty())
            QSKIP("setpriv is needed to start as another user");

        QTemporaryDir base;
        QVERIFY(QFile::setPermissions(base.path(), QFile::permissions(base.path()) | QFileDevice::ExeOther));
        const QString folder = base.filePath(u"app"_s);
        const QString outside = base.filePath(u"outside"_s);
        QVERIFY(QDir().mkpath(folder) && QDir().mkpath(outside));
        writeFile(outside + u"/target"_s, "outside the folder\n");
        const QString lock = SingleInstance::lockFile(folder);
        const QByteArray nativeLock = QFile::encodeName(lock);

        if (shape.startsWith(u"file:"_s)) {
            writeFile(lock, shape.mid(5).toLatin1());
        } else if (shape == u"huge"_s) {
            writeFile(lock, QByteArray(100 * 1024, 'x'));
        } else if (shape.startsWith(u"link:"_s)) {
            QCOMPARE(::symlink(QFile::encodeName(base.filePath(shape.mid(5))).constData(), nativeLock.constData()), 0);
        } else if (shape.startsWith(u"hardlink:"_s)) {
            QCOMPARE(::link(QFile::encodeName(base.filePath(shape.mid(9))).constData(), nativeLock.constData()), 0);
        } else if (shape == u"fifo"_s) {
            QVERIFY(FileKinds::makeEntry(FileKinds::Pipe, lock));
        } else if (shape == u"socket"_s) {
            QVERIFY(FileKinds::makeEntry(FileKinds::Socket, lock));
        } else if (shape == u"folder"_s) {
            QVERIFY(QDir().mkpath(lock));
            writeFile(lock + u"/kept"_s, "a file of the user's\n");
        } else if (shape.startsWith(u"mode:"_s)) {
            writeFile(lock, "4242\nRavlen\nhere\n");
            QCOMPARE(::chmod(nativeLock.constData(), shape.mid(5).toUInt(nullptr, 8)), 0);
        } else if (shape == u"other:file"_s) {
            writeFile(lock, "4242\nRavlen\nhere\n");
            QCOMPARE(::lchown(nativeLock.constData(), Nobody, Nobody), 0);
        } else if (shape == u"other:link"_s) {
            QCOMPARE(::symlink("/etc/passwd", nativeLock.constData()), 0);
            QCOMPARE(::lchown(nativeLock.constData(), Nobody, Nobody), 0);
        }
        if (asNobody)
            chownTree(folder, Nobody);
        const QStringList outsideBefore = listing(outside);
        const QStringList folderBefore = listing(folder);

        auto holder = startHolder(folder, asNobody);
        if (taken) {
            QCOMPARE(answer(*holder), "held"_ba);
            struct stat st = {};
            QCOMPARE(::lstat(nativeLock.constData(), &st), 0);
            QVERIFY(S_ISREG(st.st_mode));
            QCOMPARE(st.st_mode & 07777, mode_t(0600));
            QCOMPARE(lockOwner(folder), holder->processId());
            auto second = startHolder(folder, asNobody);
            QVERIFY(second->waitForFinished(10000));
            QCOMPARE(answer(*second), "busy"_ba);
            holder->closeWriteChannel();
            QVERIFY(holder->waitForFinished(10000));
            QCOMPARE(holder->exitCode(), 0);
            QVERIFY(!QFileInfo::exists(lock) && !QFileInfo(lock).isSymLink());
        } else {
            QVERIFY(holder->waitForFinished(10000));
            QCOMPARE(answer(*holder), "failed"_ba);
            QCOMPARE(listing(folder), folderBefore);
        }
        const QByteArray said = holder->readAllStandardError().trimmed();
        const QString message = QString::fromUtf8(said);
        if (says.isEmpty()) {
            QVERIFY2(message.isEmpty(), said.constData());
        } else {
            QVERIFY2(message.contains(says), said.constData());
            // A link taken away asks nothing of the user, who need not find the file.
            if (!shape.startsWith(u"hardlink:"_s))
                QVERIFY2(message.contains(QDir::toNativeSeparators(lock)), said.constData());
        }
        QCOMPARE(listing(outside), outsideBefore);
    }
};

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "tst_singleinstance.moc"
