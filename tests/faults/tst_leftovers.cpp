// What a write cut short leaves beside each file the program writes: a temporary file that may hold a
// whole vault. The next start overwrites and removes it, wherever it is and whatever its size, but
// never writes into a file that has another name too, and never into one too large to be its own.
#include "AppFolderWithUser.h"
#include "TestFolder.h"

#include "storage/SafeFile.h"
#include "storage/VaultSession.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

const QString& User = AppFolderWithUser::User;
constexpr char Random[] = ".part-0a1b2c3";
constexpr qint64 Sparse = 100LL * 1024 * 1024 * 1024;

// Every entry under the root with its content, the leftover's name left out.
QStringList contentOf(const QString& root, const QString& except = {})
{
    QStringList entries;
    QDirIterator it(
        root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (path == except)
            continue;
        const QFileInfo info(path);
        entries.append(path + u' '
                       + (info.isSymLink()    ? u"-> "_s + info.symLinkTarget()
                              : info.isFile() ? QString::fromLatin1(readFile(path).toHex())
                                              : u"folder"_s));
    }
    entries.sort();
    return entries;
}

} // namespace

class TestLeftovers : public QObject
{
    Q_OBJECT

private slots:
    void leftoverIsOverwrittenAndRemoved_data() { AppFolderWithUser::addLeftovers(); }
    void leftoverIsOverwrittenAndRemoved()
    {
        QFETCH(QString, target);
        QFETCH(QByteArray, content);
        AppFolderWithUser app;
        const QString leftover = app.dir.filePath(target + QLatin1String(Random));
        writeFile(leftover, content);
        const QStringList rest = contentOf(app.dir.path(), leftover);
        // Held open, the removed file can still be read: it must hold nothing of what it held.
        QFile held(leftover);
        QVERIFY(held.open(QIODevice::ReadOnly));

        VaultSession::removeLeftovers(app.folder);

        QVERIFY(!SafeFile::entryExists(leftover));
        QCOMPARE(contentOf(app.dir.path()), rest);
        QCOMPARE(held.readAll(), QByteArray(content.size(), '\0'));
    }

    void hardLinkedLeftoverIsOnlyUnlinked_data() { AppFolderWithUser::addLeftovers(); }
    void hardLinkedLeftoverIsOnlyUnlinked()
    {
        // The leftover's name given to another file: the user's vault, or anything of anyone's.
        QFETCH(QString, target);
        QFETCH(QByteArray, content);
        AppFolderWithUser app;
        QTemporaryDir outside(app.dir.filePath(u"../outside-XXXXXX"_s));
        const QString other = outside.filePath(u"other.Dat"_s);
        writeFile(other, content);
        const QString leftover = app.dir.filePath(target + QLatin1String(Random));
        QDir().mkpath(QFileInfo(leftover).absolutePath());
        QCOMPARE(::link(QFile::encodeName(other).constData(), QFile::encodeName(leftover).constData()), 0);
        const QStringList rest = contentOf(app.dir.path(), leftover);

        VaultSession::removeLeftovers(app.folder);

        QVERIFY(!SafeFile::entryExists(leftover));
        QCOMPARE(readFile(other), content);
        QCOMPARE(contentOf(app.dir.path()), rest);
    }

    void hardLinkToTheUsersVaultIsOnlyUnlinked()
    {
        AppFolderWithUser app;
        const QString vault = app.folder.vaultFile(User);
        const QByteArray before = readFile(vault);
        const QString leftover = app.folder.workFile() + QLatin1String(Random);
        QCOMPARE(::link(QFile::encodeName(vault).constData(), QFile::encodeName(leftover).constData()), 0);

        VaultSession::removeLeftovers(app.folder);

        QVERIFY(!SafeFile::entryExists(leftover));
        QCOMPARE(readFile(vault), before);
    }

    void hugeSparseLeftoverIsOnlyUnlinked_data() { AppFolderWithUser::addLeftovers(); }
    void hugeSparseLeftoverIsOnlyUnlinked()
    {
        // 100 GB that take no room: wiping it would allocate or write all of it.
        QFETCH(QString, target);
        AppFolderWithUser app;
        const QString leftover = app.dir.filePath(target + QLatin1String(Random));
        QDir().mkpath(QFileInfo(leftover).absolutePath());
        const int fd = ::open(QFile::encodeName(leftover).constData(), O_CREAT | O_RDWR | O_CLOEXEC, 0600);
        QVERIFY(fd >= 0);
        if (::ftruncate(fd, Sparse) != 0) {
            ::close(fd);
            QSKIP("this file system holds no 100 GB sparse file");
        }
        const QStringList rest = contentOf(app.dir.path(), leftover);

        VaultSession::removeLeftovers(app.folder);

        struct stat st = {};
        QCOMPARE(::fstat(fd, &st), 0);
        ::close(fd);
        QVERIFY(!SafeFile::entryExists(leftover));
        QCOMPARE(qint64(st.st_size), Sparse);
        QCOMPARE(qint64(st.st_blocks), 0);
        QCOMPARE(contentOf(app.dir.path()), rest);
    }

    // Names and files that only look like leftovers, or lie where the program writes nothing.
    void whatIsNotALeftoverIsLeftAlone_data()
    {
        AppFolderWithUser::addLookalikeNames();
        QTest::newRow("a link named like a leftover") << u"link"_s;
        QTest::newRow("another account's leftover") << u"other account"_s;
        QTest::newRow("in a user's folder reached through a link") << u"linked user folder"_s;
        QTest::newRow("in a folder below a user's folder") << u"deeper"_s;
    }
    void whatIsNotALeftoverIsLeftAlone()
    {
        QFETCH(QString, kind);
        AppFolderWithUser app;
        QTemporaryDir outside(app.dir.filePath(u"../outside-XXXXXX"_s));
        const QByteArray bytes = "kept\r\n"_ba;
        const QString leftoverName = u"Data1.dat"_s + QLatin1String(Random);
        if (kind == u"link"_s) {
            writeFile(outside.filePath(u"target"_s), bytes);
            QVERIFY(QFile::link(outside.filePath(u"target"_s), app.dir.filePath(leftoverName)));
        } else if (kind == u"other account"_s) {
            if (::geteuid() != 0)
                QSKIP("only root can give a file to another account");
            writeFile(app.dir.filePath(leftoverName), bytes);
            QCOMPARE(::chown(QFile::encodeName(app.dir.filePath(leftoverName)).constData(), 65534, 65534), 0);
        } else if (kind == u"linked user folder"_s) {
            writeFile(outside.filePath(u"Петър.Dat"_s + QLatin1String(Random)), bytes);
            QVERIFY(QFile::link(outside.path(), app.folder.userFolder(u"Петър"_s)));
        } else if (kind == u"deeper"_s) {
            writeFile(app.folder.userFolder(User) + u"/копие/%1.Dat%2"_s.arg(User, QLatin1String(Random)), bytes);
        } else {
            writeFile(app.dir.filePath(kind), bytes);
        }
        const QStringList before = contentOf(app.dir.path());
        const QStringList outsideBefore = contentOf(outside.path());

        VaultSession::removeLeftovers(app.folder);

        QCOMPARE(contentOf(app.dir.path()), before);
        QCOMPARE(contentOf(outside.path()), outsideBefore);
    }
};

QTEST_GUILESS_MAIN(TestLeftovers)
#include "tst_leftovers.moc"
