/*
 * Tests how AppFolderChoice::choose picks between a program folder and the per-user data folder. A
 * template file in the program folder makes it portable; the tests vary user folders, user lists
 * and write permission. They check the chosen folder, the error and notice texts, and that the
 * program folder's listing is left unchanged. The read-only cases copy the real executable into a
 * temporary folder, point HOME and the XDG variables there, and judge its run by exit code,
 * standard error and the single-instance lock file.
 */
#include "AppFolderFiles.h"
#include "app/AppFolderChoice.h"
#include "app/SingleInstance.h"
#include "storage/UserList.h"

#include <QDirIterator>
#include <QFile>
#include <QLockFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace AppFolderFiles;

// A portable application folder: used as it is, or passed over when it cannot be written.
class TestPortableFolder : public QObject
{
    Q_OBJECT

private slots:
    void portableFolderIsUsedAsItIs()
    {
        Installation installed;
        // The template in the program folder is what makes it portable, so choose keeps that
        // folder.
        writeFile(installed.places.programFolder + u"/MatricaZaFiles.dat"_s, "portable"_ba);
        QString error;
        QString chosen;
        QVERIFY2(AppFolderChoice::choose(installed.places, &chosen, &error), qPrintable(error));
        QCOMPARE(chosen, installed.places.programFolder);
        // A portable choice never creates the data folder.
        QVERIFY(!QFileInfo::exists(installed.places.dataFolder));
    }

    // A portable folder whose template went missing (deleted by hand, not copied along): its users stay
    // where they are, and the start says which file to put back, naming both folders.
    void portableFolderWithUsersButNoTemplate_data()
    {
        QTest::addColumn<bool>("userFolder");
        QTest::addColumn<QStringList>("listed");
        QTest::addColumn<bool>("stops");
        QTest::newRow("nothing of users") << false << QStringList() << false;
        // A list whose only name is empty counts as no users.
        QTest::newRow("user list naming nobody") << false << QStringList({QString()}) << false;
        QTest::newRow("a user's folder") << true << QStringList() << true;
        QTest::newRow("a listed user") << false << QStringList({QString(), u"Ана"_s}) << true;
    }
    void portableFolderWithUsersButNoTemplate()
    {
        QFETCH(bool, userFolder);
        QFETCH(QStringList, listed);
        QFETCH(bool, stops);
        Installation installed;
        const auto& places = installed.places;
        if (userFolder)
            writeFile(places.programFolder + u"/Users/Ана/Ана.Dat"_s, "vault"_ba);
        if (!listed.isEmpty()) {
            UserList list;
            // The count written is one less than the names; {"", "Ана"} gives "1".
            list.count = QString::number(listed.size() - 1);
            list.names = listed;
            QVERIFY(list.write(places.programFolder + u"/Ravlen.dat"_s, nullptr));
        }
        // Snapshot taken so the check below can prove choose left the program folder untouched.
        const QStringList before = listing(places.programFolder);

        QString error;
        QString notice;
        QString chosen;
        const bool chose = AppFolderChoice::choose(places, &chosen, &error, &notice);

        QCOMPARE(listing(places.programFolder), before);
        // Any user left behind makes choose fail; otherwise the folder without its template is
        // treated as installed.
        QCOMPARE(chose, !stops);
        if (!stops) {
            // An installed program: its data folder, as always.
            QCOMPARE(chosen, places.dataFolder);
            return;
        }
        QCOMPARE(chosen, QString());
        // The error names both folders in „“ quotes and the missing file, so the user knows what
        // to put back and where.
        QVERIFY2(error.contains(u"„%1“"_s.arg(places.programFolder)) && error.contains(u"„%1“"_s.arg(places.dataFolder))
                     && error.contains(u"MatricaZaFiles.dat"_s),
                 qPrintable(error));
        QVERIFY(!QFileInfo::exists(places.dataFolder));
    }

    void portableFolderThatCannotBeWrittenIsNotUsed()
    {
        if (::geteuid() == 0)
            QSKIP("root may write into any folder");
        Installation installed;
        const auto& places = installed.places;
        writeFile(places.programFolder + u"/MatricaZaFiles.dat"_s, "read-only medium"_ba);
        // Owner read and traverse only, so the folder cannot be written.
        QVERIFY(QFile::setPermissions(places.programFolder, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        QString error;
        QString notice;
        QString chosen;
        const bool chose = AppFolderChoice::choose(places, &chosen, &error, &notice);
        // Permissions are put back before any check, since a failing QVERIFY returns and the
        // folder must still be deletable.
        QFile::setPermissions(places.programFolder, OwnerFolder);
        QVERIFY2(chose, qPrintable(error));
        QCOMPARE(chosen, places.dataFolder);
        // The notice names both folders, telling the user where the data went instead.
        QVERIFY(notice.contains(places.programFolder) && notice.contains(places.dataFolder));
    }

    // A portable folder that cannot be written, with or without users, as the real program meets it.
    // Without users the program goes on in the data folder and says so once; with users it stops and
    // says why, so that nobody thinks them lost.
    void readOnlyPortableFolder_data()
    {
        QTest::addColumn<bool>("userFolder");
        QTest::addColumn<QStringList>("listed"); // the user list's names; empty: no list
        QTest::addColumn<bool>("stops");
        QTest::newRow("template only") << false << QStringList() << false;
        QTest::newRow("empty Users folder") << true << QStringList() << false;
        QTest::newRow("user list naming nobody") << false << QStringList({QString()}) << false;
        QTest::newRow("a user's folder") << true << QStringList({u"Ана"_s}) << true;
        QTest::newRow("a listed user") << false << QStringList({QString(), u"Ана"_s}) << true;
        QTest::newRow("both") << true << QStringList({QString(), u"Ана"_s}) << true;
    }
    void readOnlyPortableFolder()
    {
        QFETCH(bool, userFolder);
        QFETCH(QStringList, listed);
        QFETCH(bool, stops);
        // Root writes anywhere: the program then runs as an ordinary user in a folder root owns.
        const bool asNobody = ::geteuid() == 0;
        if (asNobody && QStandardPaths::findExecutable(u"setpriv"_s).isEmpty())
            QSKIP("setpriv is needed to start as another user");
        QTemporaryDir base;
        // Others may read and traverse the base, so a process under another uid reaches the
        // portable and home folders.
        QVERIFY(QFile::setPermissions(base.path(), OwnerFolder | QFileDevice::ExeOther | QFileDevice::ReadOther));
        const QString portable = base.filePath(u"portable"_s);
        const QString home = base.filePath(u"home"_s);
        // The data folder the program is expected to use under the XDG_DATA_HOME set below.
        const QString data = home + u"/.local/share/Ravlen"_s;
        QVERIFY(QDir().mkpath(portable) && QDir().mkpath(home));
        // RAVLEN_EXE names the built program; the copy runs from inside the portable folder.
        QVERIFY(QFile::copy(QStringLiteral(RAVLEN_EXE), portable + u"/ravlen"_s));
        writeFile(portable + u"/MatricaZaFiles.dat"_s, Template);
        // A user's folder holds a vault only in rows that also list names; otherwise the Users
        // folder stays empty.
        if (userFolder && !listed.isEmpty())
            writeFile(portable + u"/Users/Ана/Ана.Dat"_s, "vault"_ba);
        else if (userFolder)
            QVERIFY(QDir().mkpath(portable + u"/Users"_s));
        if (!listed.isEmpty()) {
            UserList list;
            list.count = QString::number(listed.size() - 1);
            list.names = listed;
            QString error;
            QVERIFY2(list.write(portable + u"/Ravlen.dat"_s, &error), qPrintable(error));
        }
        // Folders and the executable get read and traverse for others; other files get read for
        // others.
        const auto everyone = OwnerFolder | QFileDevice::ReadOther | QFileDevice::ExeOther;
        QDirIterator it(portable, QDir::AllEntries | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            const bool program = QFileInfo(path).isDir() || path.endsWith(u"/ravlen"_s);
            QFile::setPermissions(path, program ? everyone : OwnerFile | QFileDevice::ReadOther);
        }
        // Under root the folder stays root's and so cannot be written by the other uid; otherwise
        // the owner loses write.
        QFile::setPermissions(portable, asNobody ? everyone : QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        if (asNobody)
            QCOMPARE(::chown(QFile::encodeName(home).constData(), 65534, 65534), 0);
        const QStringList before = listing(portable);

        // The environment keeps the program off the display, sends its messages to standard error
        // and confines every XDG folder to the base.
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
        env.insert(u"RAVLEN_MESSAGES_TO_STDERR"_s, u"1"_s);
        env.insert(u"HOME"_s, home);
        env.insert(u"XDG_DATA_HOME"_s, home + u"/.local/share"_s);
        env.insert(u"XDG_CONFIG_HOME"_s, home + u"/.config"_s);
        env.insert(u"XDG_CACHE_HOME"_s, home + u"/.cache"_s);
        env.insert(u"XDG_DATA_DIRS"_s, base.filePath(u"nowhere"_s));
        env.remove(u"XDG_RUNTIME_DIR"_s);
        const auto start = [&](QProcess& program) {
            program.setProcessEnvironment(env);
            if (asNobody)
                program.start(u"setpriv"_s,
                              {u"--reuid=65534"_s, u"--regid=65534"_s, u"--clear-groups"_s, portable + u"/ravlen"_s});
            else
                program.start(portable + u"/ravlen"_s, {});
            QVERIFY(program.waitForStarted());
        };
        // The lock file appears in the data folder once the program is past the folder choice and
        // running.
        const QString lock = SingleInstance::lockFile(data);
        const QString said = u"„%1“"_s.arg(portable);
        const QString saidData = u"„%1“"_s.arg(data);

        QProcess first;
        start(first);
        if (stops) {
            // A stopping run must exit by itself with code 1, naming both folders and containing
            // the word the check looks for.
            QVERIFY(first.waitForFinished(10000));
            const QString message = QString::fromUtf8(first.readAllStandardError());
            QCOMPARE(first.exitCode(), 1);
            QVERIFY2(message.contains(said) && message.contains(saidData) && message.contains(u"спира"_s),
                     qPrintable(message));
            // Stopping must not create the data folder.
            QVERIFY(!QFileInfo::exists(data));
        } else {
            // Waits until the lock appears or the process ends; running is read before the kill so
            // a failure shows its standard error.
            QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(lock) || first.state() != QProcess::Running, 10000);
            const bool running = first.state() == QProcess::Running;
            first.kill();
            first.waitForFinished();
            const QString message = QString::fromUtf8(first.readAllStandardError());
            QVERIFY2(running, qPrintable(message));
            QVERIFY2(message.contains(said) && message.contains(saidData), qPrintable(message));
            // The template is copied into the data folder.
            QCOMPARE(readFile(data + u"/MatricaZaFiles.dat"_s), Template);

            // Said once: the next start runs in the data folder without a word.
            QFile::remove(lock);
            QProcess second;
            start(second);
            QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(lock) || second.state() != QProcess::Running, 10000);
            QCOMPARE(second.state(), QProcess::Running);
            second.kill();
            second.waitForFinished();
            // The second run must not name the portable folder again.
            QVERIFY(!second.readAllStandardError().contains(said.toUtf8()));
        }
        // The listing is taken before permissions are opened again, and compared after, so a
        // failing comparison still leaves the folder deletable.
        const QStringList after = listing(portable);
        QFile::setPermissions(portable, everyone);
        QCOMPARE(after, before);
    }
};

QTEST_GUILESS_MAIN(TestPortableFolder)
#include "tst_portablefolder.moc"
