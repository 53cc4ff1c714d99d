/*
 * Checks how AppFolder builds the paths of the application's files from a root, and how
 * checkInside judges a path. The path tests compare fixed strings and never touch the disk.
 * checkInside builds a real folder in a temporary directory and, when a row asks, swaps one piece
 * for a link to a second temporary directory. Each row then expects either a pass or a refusal
 * whose text holds a given fragment. The last test shows that a link above the root itself is
 * accepted.
 */
#include "storage/AppFolder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

class TestAppFolder : public QObject
{
    Q_OBJECT

private slots:
    void paths_data();
    void paths();
    void userPaths();
    void checkInside_data();
    void checkInside();
    void rootMayBeALink();
};

void TestAppFolder::paths_data()
{
    QTest::addColumn<QString>("root");
    QTest::newRow("plain") << u"/opt/ravlen"_s;
    // Both rows must give the same paths, so the trailing separator has to be dropped from root()
    // and no path may get a doubled separator.
    QTest::newRow("trailing separator") << u"/opt/ravlen/"_s;
}

void TestAppFolder::paths()
{
    QFETCH(QString, root);
    const AppFolder folder(root);
    QCOMPARE(folder.root(), u"/opt/ravlen"_s);
    QCOMPARE(folder.workFile(), u"/opt/ravlen/Data1.dat"_s);
    QCOMPARE(folder.userListFile(), u"/opt/ravlen/Ravlen.dat"_s);
    QCOMPARE(folder.templateVault(), u"/opt/ravlen/MatricaZaFiles.dat"_s);
    QCOMPARE(folder.settingsFile(), u"/opt/ravlen/Ravlen.ini"_s);
    QCOMPARE(folder.usersFolder(), u"/opt/ravlen/Users"_s);
}

void TestAppFolder::userPaths()
{
    const AppFolder folder(u"/a"_s);
    QCOMPARE(folder.userFolder(u"Иван"_s), u"/a/Users/Иван"_s);
    QCOMPARE(folder.vaultFile(u"Иван"_s), u"/a/Users/Иван/Иван.Dat"_s);
    // The empty entry of the user list still gives a path.
    QCOMPARE(folder.vaultFile(QString()), u"/a/Users//.Dat"_s);
}

void TestAppFolder::checkInside_data()
{
    // Paths relative to the root (an absolute one stays as it is); which piece is a link, if any;
    // what the refusal says, or empty when the path passes.
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("linked");
    QTest::addColumn<QString>("says");
    QTest::newRow("vault file") << u"Users/ivan/ivan.Dat"_s << QString() << QString();
    QTest::newRow("work file") << u"Data1.dat"_s << QString() << QString();
    // A path whose last pieces do not exist yet still passes, so a new user's vault path can be
    // checked before its folder is made.
    QTest::newRow("not made yet") << u"Users/new/new.Dat"_s << QString() << QString();
    QTest::newRow("Users is a link") << u"Users/ivan/ivan.Dat"_s << u"Users"_s << u"препратка"_s;
    QTest::newRow("user's folder is a link") << u"Users/ivan/ivan.Dat"_s << u"Users/ivan"_s << u"препратка"_s;
    QTest::newRow("vault file is a link") << u"Users/ivan/ivan.Dat"_s << u"Users/ivan/ivan.Dat"_s << u"препратка"_s;
    QTest::newRow("work file is a link") << u"Data1.dat"_s << u"Data1.dat"_s << u"препратка"_s;
    // Data1.dat is made below as a regular file, so a path that goes on through it is refused.
    QTest::newRow("a file where a folder should be") << u"Data1.dat/x"_s << QString() << u"не е папка"_s;
    // Paths with an empty piece, "." or ".." are refused by their wording alone, even when they
    // would resolve inside. The empty-name row is the very path vaultFile gives for the user
    // list's empty entry.
    QTest::newRow("empty name") << u"Users//.Dat"_s << QString() << u"не е път"_s;
    QTest::newRow("climbing out") << u"Users/../../x"_s << QString() << u"не е път"_s;
    QTest::newRow("dot") << u"Users/./ivan"_s << QString() << u"не е път"_s;
    QTest::newRow("outside") << u"/etc/passwd"_s << QString() << u"извън папката"_s;
}

void TestAppFolder::checkInside()
{
    QFETCH(QString, path);
    QFETCH(QString, linked);
    QFETCH(QString, says);
    QTemporaryDir dir;
    QTemporaryDir elsewhere;
    const AppFolder folder(dir.path());
    // Users/ivan, the work file and ivan's vault file all exist, so every link row has a real
    // entry to replace.
    QVERIFY(QDir(dir.path()).mkpath(u"Users/ivan"_s));
    QFile data(folder.workFile());
    QVERIFY(data.open(QIODevice::WriteOnly));
    data.close();
    // The temporary QFile creates the empty file and closes it when it is destroyed at the end of
    // the statement.
    QVERIFY(QFile(folder.vaultFile(u"ivan"_s)).open(QIODevice::WriteOnly));
    if (!linked.isEmpty()) {
#ifdef Q_OS_WIN
        QSKIP("QFile::link makes a shortcut on Windows, not a link; links and junctions are tested in "
              "tst_safefile_windows");
#endif
        const QString here = dir.filePath(linked);
        // The piece is removed first, recursively when it is a folder, because QFile::link fails
        // when the name is already taken.
        QVERIFY(QFileInfo(here).isDir() ? QDir(here).removeRecursively() : QFile::remove(here));
        // The link leads to the second temporary directory, so everything at or below the linked
        // piece resolves outside the root.
        QVERIFY(QFile::link(elsewhere.path(), here));
    }
    // Relative rows are joined to the root; only the "outside" row starts with '/' and is kept as
    // written.
    const QString full = path.startsWith(u'/') ? path : dir.path() + u'/' + path;
    QString error;
    const bool inside = folder.checkInside(full, &error);
    // An empty "says" means the path must pass; on failure the error text is shown.
    if (says.isEmpty()) {
        QVERIFY2(inside, qPrintable(error));
    } else {
        QVERIFY(!inside);
        QVERIFY2(error.contains(says), qPrintable(error));
    }
}

void TestAppFolder::rootMayBeALink()
{
    // The installation may reach the application folder through a link; only what lies below it
    // must be real.
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkpath(u"real/Users/ivan"_s));
    // "app" is a link to "real", and the folder is built on the link, so the vault path goes
    // through it.
    QVERIFY(QFile::link(dir.filePath(u"real"_s), dir.filePath(u"app"_s)));
    const AppFolder folder(dir.filePath(u"app"_s));
    QString error;
    QVERIFY2(folder.checkInside(folder.vaultFile(u"ivan"_s), &error), qPrintable(error));
}

QTEST_GUILESS_MAIN(TestAppFolder)
#include "tst_appfolder.moc"
