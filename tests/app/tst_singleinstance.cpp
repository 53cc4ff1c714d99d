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

namespace {

// The user an ordinary start runs as, when the tests themselves run as root (who may open any file).
constexpr uid_t Nobody = 65534;

bool runningAsRoot()
{
    return ::geteuid() == 0;
}

// Another process holding (or trying to hold) the lock of a folder, as this user or as `nobody`.
std::unique_ptr<QProcess> startHolder(const QString& folder, bool asNobody = false, const QStringList& extra = {})
{
    auto process = std::make_unique<QProcess>();
    if (asNobody) {
        process->start(u"setpriv"_s,
                       QStringList {u"--reuid=%1"_s.arg(Nobody),
                                    u"--regid=%1"_s.arg(Nobody),
                                    u"--clear-groups"_s,
                                    QStringLiteral(LOCKHOLDER_EXE),
                                    folder}
                           + extra);
    } else {
        process->start(QStringLiteral(LOCKHOLDER_EXE), QStringList {folder} + extra);
    }
    if (!process->waitForStarted() || !process->waitForReadyRead(10000))
        qWarning("lock holder did not answer: %s", qPrintable(process->errorString()));
    return process;
}

QByteArray answer(QProcess& process)
{
    return process.readAllStandardOutput().trimmed();
}

// The process named by the lock file's first line, 0 when there is none.
qint64 lockOwner(const QString& folder)
{
    QFile file(SingleInstance::lockFile(folder));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    return file.readLine().trimmed().toLongLong();
}

// Every entry under root with its kind, owner, mode, size, time and content; links are not followed.
QStringList snapshot(const QString& root)
{
    QStringList entries;
    QDirIterator it(
        root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        struct stat st = {};
        if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
            continue;
        QString what;
        if (S_ISLNK(st.st_mode)) {
            what = u"-> "_s + QFile::symLinkTarget(path);
        } else if (S_ISREG(st.st_mode)) {
            QFile file(path);
            if (file.open(QIODevice::ReadOnly))
                what
                    = QString::fromLatin1(QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex());
        }
        entries.append(u"%1 %2 %3 %4 %5 %6"_s.arg(path)
                           .arg(st.st_mode, 0, 8)
                           .arg(st.st_uid)
                           .arg(st.st_size)
                           .arg(st.st_mtim.tv_sec)
                           .arg(what));
    }
    entries.sort();
    return entries;
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

void makeSocket(const QString& path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    QVERIFY(fd >= 0);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    QVERIFY(name.size() < qsizetype(sizeof address.sun_path));
    std::memcpy(address.sun_path, name.constData(), name.size());
    QCOMPARE(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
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
        QVERIFY(here.message().contains(u"rm -f '%1'"_s.arg(path)));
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

    // What a crash while writing, a file size limit, a start with sudo or an outside hand can leave in the
    // lock's place. Each is either replaced after saying so, or refused with a message that says how to
    // mend it; nothing outside the folder is touched and no start waits.
    void brokenLock_data()
    {
        QTest::addColumn<QString>("shape");
        QTest::addColumn<bool>("ordinaryUser"); // root opens any file, so the start runs as another user
        QTest::addColumn<bool>("taken");
        QTest::addColumn<QString>("says"); // empty: nothing is said

        const QString replaced = u"беше оставен повреден"_s;
        const QString host = QSysInfo::machineHostName();
        QTest::newRow("empty file") << u"file:"_s << false << true << replaced;
        QTest::newRow("cut short") << u"file:31"_s << false << true << replaced;
        QTest::newRow("garbage") << u"file:\x01garbage\xff\n\n"_s << false << true << replaced;
        QTest::newRow("huge") << u"huge"_s << false << true << replaced;
        QTest::newRow("link to a file outside") << u"link:outside/target"_s << false << true << replaced;
        QTest::newRow("link to nothing") << u"link:outside/missing"_s << false << true << replaced;
        QTest::newRow("link to a folder outside") << u"link:outside"_s << false << true << replaced;
        QTest::newRow("FIFO") << u"fifo"_s << false << true << replaced;
        QTest::newRow("socket") << u"socket"_s << false << true << replaced;
        QTest::newRow("folder") << u"folder"_s << false << false << u"има папка"_s;
        QTest::newRow("unreadable") << u"mode:0"_s << true << false << u"rm -f"_s;
        QTest::newRow("read-only") << u"mode:400"_s << true << false << u"rm -f"_s;
        QTest::newRow("another user's file") << u"other:file"_s << false << false << u"sudo"_s;
        QTest::newRow("another user's link") << u"other:link"_s << false << false << u"sudo"_s;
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
        } else if (shape == u"fifo"_s) {
            QCOMPARE(::mkfifo(nativeLock.constData(), 0600), 0);
        } else if (shape == u"socket"_s) {
            makeSocket(lock);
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
        const QStringList outsideBefore = snapshot(outside);
        const QStringList folderBefore = snapshot(folder);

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
            QCOMPARE(snapshot(folder), folderBefore);
        }
        const QByteArray said = holder->readAllStandardError().trimmed();
        const QString message = QString::fromUtf8(said);
        if (says.isEmpty()) {
            QVERIFY2(message.isEmpty(), said.constData());
        } else {
            QVERIFY2(message.contains(says), said.constData());
            QVERIFY2(message.contains(QDir::toNativeSeparators(lock)), said.constData());
        }
        QCOMPARE(snapshot(outside), outsideBefore);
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
