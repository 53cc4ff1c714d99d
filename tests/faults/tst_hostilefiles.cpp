/*
 * Builds files and settings that are not what the program expects and checks that each is refused
 * at once. arrange puts one hostile entry in a test folder, with a temporary folder standing for
 * somewhere beyond the application folder, and a login is then tried. The login test expects one
 * message naming the offending file, no vault window, the outside file untouched and no work file
 * owner created. A second test feeds user names that would climb out of Users, and a third starts
 * the program with a settings file it cannot accept and expects it to stop with exit code 1.
 */
#include "FileKinds.h"
#include "GuiTest.h"
#include "LoginDriver.h"
#include "TestFolder.h"
#include "WindowSuite.h"

#include "access/LoginWindow.h"
#include "editor/VaultWindow.h"
#include "storage/SafeFile.h"
#include "storage/VaultSession.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace LoginDriver;

namespace {

const QString User = u"Иван"_s;
// Content of the outside file; reading it back unchanged proves nothing was written through a
// link.
const QByteArray Outside = "not Ravlen's\r\n"_ba;

// Puts the hostile file in place; the outside folder stands for anywhere beyond the application folder.
bool arrange(const QString& kind, const TestFolder& folder, const QString& outside)
{
    const AppFolder& app = folder.folder();
    const QString vault = app.vaultFile(User);
    const QString outsideFile = QDir(outside).filePath(u"target"_s);
    // Written for every kind, even those that never link to it, so the final comparison always has
    // a file to read.
    if (!SafeFile::write(outsideFile, Outside, nullptr))
        return false;
    if (kind == u"work file links out"_s)
        return QFile::link(outsideFile, app.workFile());
    if (kind == u"work file links to a device"_s)
        return QFile::link(u"/dev/null"_s, app.workFile());
    if (kind == u"vault is a pipe"_s)
        return QFile::remove(vault) && FileKinds::makeEntry(FileKinds::Pipe, vault);
    if (kind == u"vault links to an endless device"_s)
        return QFile::remove(vault) && FileKinds::makeEntry(FileKinds::LinkToZero, vault);
    // Needs root; the test skips this row otherwise.
    if (kind == u"vault is a device node"_s)
        return QFile::remove(vault)
            && ::mknod(QFile::encodeName(vault).constData(), S_IFCHR | 0600, makedev(1, 5)) == 0;
    if (kind == u"vault is a folder"_s)
        return QFile::remove(vault) && FileKinds::makeEntry(FileKinds::Folder, vault);
    if (kind == u"vault is oversized"_s) {
        QFile file(vault);
        // Grows the vault to 17 * 1024 * 1024 = 17,825,792 bytes.
        return file.open(QIODevice::Append) && file.resize(17 * 1024 * 1024);
    }
    if (kind == u"user folder links out"_s) {
        const QString user = app.userFolder(User);
        // A copy of the real vault waits outside under the expected name, so following the link
        // would find a vault that opens.
        return QFile::copy(vault, QDir(outside).filePath(User + u".Dat"_s)) && QDir(user).removeRecursively()
            && QFile::link(outside, user);
    }
    if (kind == u"Users links out"_s) {
        // The outside folder gets User/User.Dat, mirroring the layout under Users.
        QDir(outside).mkdir(User);
        return QFile::copy(vault, QDir(outside).filePath(User + u"/"_s + User + u".Dat"_s))
            && QDir(app.usersFolder()).removeRecursively() && QFile::link(outside, app.usersFolder());
    }
    // An unknown kind fails, so a misspelt row makes the test fail instead of checking nothing.
    return false;
}

} // namespace

// Files that are not what they should be: links out of the application folder, pipes, devices, folders,
// huge files and names that climb out of Users. Each is refused with a message at once, and nothing
// outside the folder is read into a vault or written.
class TestHostileFiles : public WindowSuite
{
    Q_OBJECT

private slots:

    void loginRefusesWhatIsNotAPlainFileOfTheFolder_data()
    {
        QTest::addColumn<QString>("kind");
        // Text the message must contain: the work file's name, the user's name, or "Users".
        QTest::addColumn<QString>("named");
        for (const char* kind : {"work file links out", "work file links to a device"})
            QTest::newRow(kind) << QString::fromLatin1(kind) << u"Data1.dat"_s;
        for (const char* kind : {"vault is a pipe",
                                 "vault links to an endless device",
                                 "vault is a device node",
                                 "vault is a folder",
                                 "vault is oversized",
                                 "user folder links out"})
            QTest::newRow(kind) << QString::fromLatin1(kind) << User;
        QTest::newRow("Users links out") << u"Users links out"_s << u"Users"_s;
    }
    void loginRefusesWhatIsNotAPlainFileOfTheFolder()
    {
        QFETCH(QString, kind);
        QFETCH(QString, named);
        if (kind == u"vault is a device node"_s && ::geteuid() != 0)
            QSKIP("making a device node needs root");
        TestFolder& folder = *m_folder;
        folder.addUser(User, sampleVault(u"pw"_s));
        QTemporaryDir outside;
        QVERIFY(arrange(kind, folder, outside.path()));
        MessageLog log;

        logIn(User, u"pw"_s);

        QVERIFY(!VaultWindow::isLoaded());
        QVERIFY(LoginWindow::isLoaded());
        QCOMPARE(log.shown().size(), 1);
        // Prompt and title are joined, so the name may appear in either.
        const QString said = log.last().prompt + u' ' + log.last().title;
        QVERIFY2(said.contains(named), qPrintable(said));
        QCOMPARE(readFile(QDir(outside.path()).filePath(u"target"_s)), Outside);
        // No owner file means the login stopped before it claimed the work file.
        QVERIFY(!QFile::exists(folder.folder().workFileOwner()));
    }

    void namesThatClimbOutOfUsersNeverBecomePaths_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("parent") << u".."_s;
        QTest::newRow("two up") << u"../.."_s;
        QTest::newRow("a path") << u"../Иван"_s;
        QTest::newRow("backslash") << u"..\\\\x"_s;
        QTest::newRow("a line end") << u"a\nb"_s;
    }
    void namesThatClimbOutOfUsersNeverBecomePaths()
    {
        QFETCH(QString, name);
        TestFolder& folder = *m_folder;
        // A list holding an empty name and the hostile one; the login must warn once and leave the
        // work file byte for byte.
        folder.writeUserList({QString(), name});
        const QByteArray work = folder.workFileBytes();
        MessageLog log;

        logIn(name, QString());

        QVERIFY(!VaultWindow::isLoaded());
        QCOMPARE(log.shown().size(), 1);
        QCOMPARE(log.last().icon, MessageBox::Icon::Warning);
        QCOMPARE(folder.workFileBytes(), work);
    }

    void startStopsAtASettingItDoesNotKnow_data()
    {
        QTest::addColumn<QByteArray>("ini");
        QTest::addColumn<QString>("named");
        QTest::newRow("misspelt key") << "offest=9\r\n"_ba << u"offest=9"_s;
        QTest::newRow("not key=value") << "offset 9\n"_ba << u"offset 9"_s;
        QTest::newRow("unsafe offset") << "offset=13\n"_ba << u"13"_s;
        // An empty ini value selects the pipe case below.
        QTest::newRow("a pipe") << QByteArray() << u"Ravlen.ini"_s;
    }
    void startStopsAtASettingItDoesNotKnow()
    {
        QFETCH(QByteArray, ini);
        QFETCH(QString, named);
        TestFolder& folder = *m_folder;
        const QString settings = folder.folder().settingsFile();
        if (ini.isEmpty())
            QVERIFY(FileKinds::makeEntry(FileKinds::Pipe, settings));
        else
            QVERIFY(SafeFile::write(settings, ini, nullptr));
        QProcess ravlen;
        QVERIFY(folder.startProgram(&ravlen, QStringLiteral(RAVLEN_EXE)));
        // A program stuck reading the pipe would fail this wait rather than hang the suite.
        QVERIFY2(ravlen.waitForFinished(15000), "the program neither started nor stopped");
        QCOMPARE(ravlen.exitCode(), 1);
        const QString said = QString::fromUtf8(ravlen.readAllStandardError());
        QVERIFY2(said.contains(named), qPrintable(said));
        // The program stops before it makes a work file.
        QVERIFY(!QFile::exists(folder.folder().workFile()));
    }
};

// A GUI main, as the login and vault windows are real.
QTEST_MAIN(TestHostileFiles)
#include "tst_hostilefiles.moc"
