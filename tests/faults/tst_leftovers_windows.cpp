// What a write cut short leaves beside each file the program writes, on Windows: the next start
// overwrites and removes it through one unshared handle, but never writes into a file that has another
// name too (a hard link), never into one too large to be its own, never through a junction, and leaves a
// leftover that another program holds open for a later start.
#include "AppFolderWithUser.h"
#include "TestFolder.h"

#include "WindowsLinks.h"

#include "storage/SafeFile.h"
#include "storage/VaultSession.h"
#include "storage/WindowsFiles.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QTest>

#include <windows.h>

#include <winioctl.h>

using namespace Qt::StringLiterals;
using WindowsFiles::wide;

namespace {

const QString& User = AppFolderWithUser::User;
constexpr char Random[] = ".part-0a1b2c3";
constexpr qint64 Sparse = 100LL * 1024 * 1024 * 1024;

// Every entry under the root with its content, the leftover's name left out. A junction is named, not
// followed.
QStringList contentOf(const QString& root, const QString& except = {})
{
    QStringList entries;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        const QString path = it.next();
        if (path == except)
            continue;
        const QFileInfo info(path);
        if (WindowsLinks::isReparsePoint(path))
            entries.append(path + u" junction"_s);
        else if (info.isDir())
            entries.append(path + u" folder"_s + contentOf(path, except).join(u'\n'));
        else
            entries.append(path + u' ' + QString::fromLatin1(readFile(path).toHex()));
    }
    entries.sort();
    return entries;
}

} // namespace

class TestLeftoversWindows : public QObject
{
    Q_OBJECT

private slots:
    void leftoverIsRemoved_data() { AppFolderWithUser::addLeftovers(); }
    void leftoverIsRemoved()
    {
        // Windows lets no one hold the file while it is wiped (the handle shares nothing), so what it held
        // cannot be read afterwards as on Linux; that it is wiped before it goes is the code's word.
        QFETCH(QString, target);
        QFETCH(QByteArray, content);
        AppFolderWithUser app;
        const QString leftover = app.dir.filePath(target + QLatin1String(Random));
        writeFile(leftover, content);
        const QStringList rest = contentOf(app.dir.path(), leftover);

        VaultSession::removeLeftovers(app.folder);

        QVERIFY(!SafeFile::entryExists(leftover));
        QCOMPARE(contentOf(app.dir.path()), rest);
    }

    void heldLeftoverWaitsForALaterStart_data() { AppFolderWithUser::addLeftovers(); }
    void heldLeftoverWaitsForALaterStart()
    {
        // A backup or a virus scanner reading the leftover: it is neither written nor removed under them.
        QFETCH(QString, target);
        QFETCH(QByteArray, content);
        AppFolderWithUser app;
        const QString leftover = app.dir.filePath(target + QLatin1String(Random));
        writeFile(leftover, content);
        const QStringList before = contentOf(app.dir.path());
        QFile held(leftover);
        QVERIFY(held.open(QIODevice::ReadOnly));

        VaultSession::removeLeftovers(app.folder);

        QCOMPARE(contentOf(app.dir.path()), before);
        QCOMPARE(held.readAll(), content);
        held.close();
        VaultSession::removeLeftovers(app.folder);
        QVERIFY(!SafeFile::entryExists(leftover));
    }

    void hardLinkedLeftoverIsOnlyRemoved_data() { AppFolderWithUser::addLeftovers(); }
    void hardLinkedLeftoverIsOnlyRemoved()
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
        QVERIFY(WindowsLinks::makeHardLink(other, leftover));
        const QStringList rest = contentOf(app.dir.path(), leftover);

        VaultSession::removeLeftovers(app.folder);

        QVERIFY(!SafeFile::entryExists(leftover));
        QCOMPARE(readFile(other), content);
        QCOMPARE(contentOf(app.dir.path()), rest);
    }

    void hardLinkToTheUsersVaultIsOnlyRemoved()
    {
        AppFolderWithUser app;
        const QString vault = app.folder.vaultFile(User);
        const QByteArray before = readFile(vault);
        const QString leftover = app.folder.workFile() + QLatin1String(Random);
        QVERIFY(WindowsLinks::makeHardLink(vault, leftover));

        VaultSession::removeLeftovers(app.folder);

        QVERIFY(!SafeFile::entryExists(leftover));
        QCOMPARE(readFile(vault), before);
    }

    void hugeSparseLeftoverIsOnlyRemoved()
    {
        // 100 GB that take no room: wiping it would allocate or write all of it.
        AppFolderWithUser app;
        const QString leftover = app.folder.workFile() + QLatin1String(Random);
        {
            WindowsFiles::Handle file(::CreateFileW(
                wide(leftover).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr));
            QVERIFY(file.isOpen());
            DWORD returned = 0;
            LARGE_INTEGER size = {};
            size.QuadPart = Sparse;
            if (!::DeviceIoControl(file.get(), FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &returned, nullptr)
                || !::SetFilePointerEx(file.get(), size, nullptr, FILE_BEGIN) || !::SetEndOfFile(file.get()))
                QSKIP("this file system holds no 100 GB sparse file");
        }
        const qint64 freeBefore = QStorageInfo(app.dir.path()).bytesAvailable();
        const QStringList rest = contentOf(app.dir.path(), leftover);

        VaultSession::removeLeftovers(app.folder);

        QVERIFY(!SafeFile::entryExists(leftover));
        QCOMPARE(contentOf(app.dir.path()), rest);
        // Writing zeros over it would have taken the disk, or the 100 GB it claims, whichever is less.
        const qint64 freeAfter = QStorageInfo(app.dir.path()).bytesAvailable();
        QVERIFY2(freeAfter > freeBefore - 1024LL * 1024 * 1024,
                 qPrintable(u"free before %1, after %2"_s.arg(freeBefore).arg(freeAfter)));
    }

    // Names and files that only look like leftovers, or lie where the program writes nothing.
    void whatIsNotALeftoverIsLeftAlone_data()
    {
        AppFolderWithUser::addLookalikeNames();
        QTest::newRow("a junction named like a leftover") << u"junction"_s;
        QTest::newRow("in a user's folder reached through a junction") << u"junction user folder"_s;
        QTest::newRow("in a folder below a user's folder") << u"deeper"_s;
    }
    void whatIsNotALeftoverIsLeftAlone()
    {
        QFETCH(QString, kind);
        AppFolderWithUser app;
        QTemporaryDir outside(app.dir.filePath(u"../outside-XXXXXX"_s));
        const QByteArray bytes = "kept\r\n"_ba;
        const QString leftoverName = u"Data1.dat"_s + QLatin1String(Random);
        if (kind == u"junction"_s) {
            writeFile(outside.filePath(u"target"_s), bytes);
            if (!WindowsLinks::makeJunction(app.dir.filePath(leftoverName), outside.path()))
                QSKIP("this file system makes no junctions");
        } else if (kind == u"junction user folder"_s) {
            writeFile(outside.filePath(u"Петър.Dat"_s + QLatin1String(Random)), bytes);
            if (!WindowsLinks::makeJunction(app.folder.userFolder(u"Петър"_s), outside.path()))
                QSKIP("this file system makes no junctions");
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

QTEST_GUILESS_MAIN(TestLeftoversWindows)
#include "tst_leftovers_windows.moc"
