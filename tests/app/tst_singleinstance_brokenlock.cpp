/*
 * Plants each kind of broken or foreign entry where a folder's lock file belongs, starts a
 * separate holder process on that folder, and checks whether it takes the lock or refuses it, what
 * it writes to standard error, and that nothing outside the folder changes. brokenLock_data gives
 * each case as a shape string, and brokenLock turns that string into the entry it creates. When
 * run as root, rows that need an ordinary user hand the folder to Nobody and pass asNobody to
 * startHolder.
 */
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

namespace {

bool runningAsRoot()
{
    return ::geteuid() == 0;
}

// Binding a Unix socket to the path leaves a socket entry on disk; the descriptor is closed at
// once, so the entry stays behind with nothing listening.
void makeSocket(const QString& path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    QVERIFY(fd >= 0);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    // Strictly less than the buffer, so the zeroed address keeps a terminating zero byte after the
    // copied name.
    QVERIFY(name.size() < qsizetype(sizeof address.sun_path));
    std::memcpy(address.sun_path, name.constData(), name.size());
    QCOMPARE(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
}

// lchown changes each entry itself and not what a link points to. Hidden and System make the walk
// include dot files, pipes, sockets and broken links.
void chownTree(const QString& root, uid_t owner)
{
    QCOMPARE(::lchown(QFile::encodeName(root).constData(), owner, owner), 0);
    QDirIterator it(
        root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext())
        QCOMPARE(::lchown(QFile::encodeName(it.next()).constData(), owner, owner), 0);
}

} // namespace

// Lock files left broken or planted in the folder: each is taken over or refused without harm.
class TestBrokenLock : public QObject
{
    Q_OBJECT

private slots:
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
        // The leftover rows below name this machine, so their lock reads as one left on this
        // computer.
        const QString host = QSysInfo::machineHostName();
        QTest::newRow("empty file") << u"file:"_s << false << true << QString();
        // Only "31" is written, as if the write stopped after the first characters.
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
        // A folder is never taken; the refusal branch also checks that its file "kept" is still
        // there.
        QTest::newRow("folder") << u"folder"_s << false << false << u"има папка"_s;
        // Modes 0 and 400 block only an ordinary user, which is why these two rows need one.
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

        // mid(5) drops "file:", and toLatin1 turns \x01 and \xff into single bytes; "file:31"
        // writes the two bytes "31".
        if (shape.startsWith(u"file:"_s)) {
            writeFile(lock, shape.mid(5).toLatin1());
        } else if (shape == u"huge"_s) {
            writeFile(lock, QByteArray(100 * 1024, 'x'));
        } else if (shape.startsWith(u"link:"_s)) {
            // The target is resolved against base, so "link:outside/target" points at
            // base/outside/target.
            QCOMPARE(::symlink(QFile::encodeName(base.filePath(shape.mid(5))).constData(), nativeLock.constData()), 0);
        } else if (shape.startsWith(u"hardlink:"_s)) {
            // A hard link gives the outside file a second name, with the same content under both.
            QCOMPARE(::link(QFile::encodeName(base.filePath(shape.mid(9))).constData(), nativeLock.constData()), 0);
        } else if (shape == u"fifo"_s) {
            QCOMPARE(::mkfifo(nativeLock.constData(), 0600), 0);
        } else if (shape == u"socket"_s) {
            makeSocket(lock);
        } else if (shape == u"folder"_s) {
            QVERIFY(QDir().mkpath(lock));
            writeFile(lock + u"/kept"_s, "a file of the user's\n");
        } else if (shape.startsWith(u"mode:"_s)) {
            writeFile(lock, "4242\nRavlen\nhere\n");
            // The mode is read as octal: "400" gives 0400, read-only for the owner.
            QCOMPARE(::chmod(nativeLock.constData(), shape.mid(5).toUInt(nullptr, 8)), 0);
        } else if (shape == u"other:file"_s) {
            writeFile(lock, "4242\nRavlen\nhere\n");
            QCOMPARE(::lchown(nativeLock.constData(), Nobody, Nobody), 0);
        } else if (shape == u"other:link"_s) {
            // lchown gives the link itself to Nobody; /etc/passwd keeps its owner.
            QCOMPARE(::symlink("/etc/passwd", nativeLock.constData()), 0);
            QCOMPARE(::lchown(nativeLock.constData(), Nobody, Nobody), 0);
        }
        // The folder is handed over after planting, so the holder running as Nobody owns the lock
        // file and only its mode stands in the way.
        if (asNobody)
            chownTree(folder, Nobody);
        const QStringList outsideBefore = snapshot(outside);
        const QStringList folderBefore = snapshot(folder);

        auto holder = startHolder(folder, asNobody);
        if (taken) {
            QCOMPARE(answer(*holder), "held"_ba);
            struct stat st = {};
            // lstat reports a link left in place as a link, rather than as whatever it points to.
            QCOMPARE(::lstat(nativeLock.constData(), &st), 0);
            QVERIFY(S_ISREG(st.st_mode));
            // 07777 keeps the setuid, setgid and sticky bits as well, so a replacement lock must
            // be exactly 0600.
            QCOMPARE(st.st_mode & 07777, mode_t(0600));
            QCOMPARE(lockOwner(folder), holder->processId());
            // A second holder answering busy shows that the replacement works as a lock, not just
            // as a file.
            auto second = startHolder(folder, asNobody);
            QVERIFY(second->waitForFinished(10000));
            QCOMPARE(answer(*second), "busy"_ba);
            // Closing its input lets the holder let go and exit. exists follows links and is false
            // for a dangling one, so isSymLink is needed to catch a link that was left behind.
            holder->closeWriteChannel();
            QVERIFY(holder->waitForFinished(10000));
            QCOMPARE(holder->exitCode(), 0);
            QVERIFY(!QFileInfo::exists(lock) && !QFileInfo(lock).isSymLink());
        } else {
            // A refusal must end the process within the timeout rather than wait for the lock.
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
            // A link taken away asks nothing of the user, who need not find the file.
            if (!shape.startsWith(u"hardlink:"_s))
                QVERIFY2(message.contains(QDir::toNativeSeparators(lock)), said.constData());
        }
        // The link rows point into outside, so this shows that neither their targets nor the
        // folder's contents were written through them.
        QCOMPARE(snapshot(outside), outsideBefore);
    }
};

QTEST_GUILESS_MAIN(TestBrokenLock)
#include "tst_singleinstance_brokenlock.moc"
