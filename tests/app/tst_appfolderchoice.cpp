/*
 * Tests AppFolderChoice::choose on a per-user data folder layout, each test building a fresh
 * Installation and passing its places. A first start makes the data folder and its Users folder
 * and copies the first template candidate that exists into it, with no rights for anyone but the
 * owner. Later starts, and starts that find only part of the folder, keep whatever is already
 * there and add only what is absent. A missing template or a data folder that cannot be made
 * returns false with a message and an empty choice. The last test runs the real executable, copied
 * into the program folder, against the same layout.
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

namespace {

// QFileInfo reports the owner's rights twice, as owner and as user; only those of others matter here.
constexpr auto AnyoneElse = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
    | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;

} // namespace

class TestAppFolderChoice : public QObject
{
    Q_OBJECT

private slots:
    void firstStartMakesAPrivateDataFolder()
    {
        Installation installed;
        const auto& places = installed.places;
        QString error;
        QString chosen;
        QVERIFY2(AppFolderChoice::choose(places, &chosen, &error), qPrintable(error));
        QCOMPARE(chosen, places.dataFolder);
        QVERIFY2(error.isEmpty(), qPrintable(error));

        for (const QString& folder : {places.dataFolder, places.dataFolder + u"/Users"_s}) {
            const QFileInfo info(folder);
            QVERIFY2(info.isDir(), qPrintable(folder));
            // Masking with OwnerFolder | AnyoneElse keeps both the owner bits and any group or
            // other bits, so a stray group or world right makes the comparison fail.
            QCOMPARE(info.permissions() & (OwnerFolder | AnyoneElse), OwnerFolder);
        }
        // The template copy must match Template and be the only other entry besides Users.
        const QFileInfo copy(places.dataFolder + u"/MatricaZaFiles.dat"_s);
        QCOMPARE(readFile(copy.filePath()), Template);
        // Same mask as for the folders, but the expected value is OwnerFile: the copy keeps the
        // owner's rights and gives none to group or others.
        QCOMPARE(copy.permissions() & (OwnerFolder | AnyoneElse), OwnerFile);
        QCOMPARE(QDir(places.dataFolder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList({u"MatricaZaFiles.dat"_s, u"Users"_s}));
    }

    void laterStartsKeepWhatIsThere()
    {
        Installation installed;
        const auto& places = installed.places;
        QString error;
        QString chosen;
        QVERIFY2(AppFolderChoice::choose(places, &chosen, &error), qPrintable(error));
        QCOMPARE(chosen, places.dataFolder);
        writeFile(places.dataFolder + u"/Users/Ана/Ана.Dat"_s, "vault"_ba);
        writeFile(places.dataFolder + u"/Ravlen.dat"_s, "users"_ba);
        // Changing the installed template after the first start checks that a later start does not
        // refresh the copy.
        writeFile(places.templateCandidates.first(), "a newer installed template"_ba);
        const QStringList before = listing(places.dataFolder);

        // The whole listing, user vault and list file included, must come out of the second call
        // unchanged.
        QVERIFY2(AppFolderChoice::choose(places, &chosen, &error), qPrintable(error));
        QCOMPARE(chosen, places.dataFolder);
        QCOMPARE(listing(places.dataFolder), before);
    }

    // Each row leaves the data folder half made; choose must finish it without touching what
    // exists.
    void startCutShortIsFinished_data()
    {
        QTest::addColumn<bool>("hasUsers");
        QTest::addColumn<bool>("hasTemplate");
        QTest::newRow("only the folder") << false << false;
        QTest::newRow("no template") << true << false;
        QTest::newRow("no Users") << false << true;
    }
    void startCutShortIsFinished()
    {
        QFETCH(bool, hasUsers);
        QFETCH(bool, hasTemplate);
        Installation installed;
        const auto& places = installed.places;
        QVERIFY(QDir().mkpath(places.dataFolder));
        if (hasUsers)
            writeFile(places.dataFolder + u"/Users/Ана/Ана.Dat"_s, "vault"_ba);
        if (hasTemplate)
            writeFile(places.dataFolder + u"/MatricaZaFiles.dat"_s, "the user's own template"_ba);

        QString error;
        QString chosen;
        QVERIFY2(AppFolderChoice::choose(places, &chosen, &error), qPrintable(error));
        QCOMPARE(chosen, places.dataFolder);
        QVERIFY(QFileInfo(places.dataFolder + u"/Users"_s).isDir());
        QCOMPARE(readFile(places.dataFolder + u"/MatricaZaFiles.dat"_s),
                 hasTemplate ? "the user's own template"_ba : Template);
        if (hasUsers)
            QCOMPARE(readFile(places.dataFolder + u"/Users/Ана/Ана.Dat"_s), "vault"_ba);
    }

    void firstTemplateFoundIsCopied()
    {
        Installation installed;
        auto places = installed.places;
        const QString other = installed.dir.filePath(u"usr/local/share/ravlen/MatricaZaFiles.dat"_s);
        writeFile(other, "second"_ba);
        // Candidates are tried in order: the first is absent, so the second, "second", wins over
        // the third that holds Template.
        places.templateCandidates
            = {installed.dir.filePath(u"missing/MatricaZaFiles.dat"_s), other, places.templateCandidates.first()};
        QString error;
        QString chosen;
        QVERIFY2(AppFolderChoice::choose(places, &chosen, &error), qPrintable(error));
        QCOMPARE(chosen, places.dataFolder);
        QCOMPARE(readFile(places.dataFolder + u"/MatricaZaFiles.dat"_s), "second"_ba);
    }

    void noInstalledTemplateIsAnErrorAndMakesNothing()
    {
        Installation installed;
        auto places = installed.places;
        places.templateCandidates = {installed.dir.filePath(u"missing/MatricaZaFiles.dat"_s)};
        QString error;
        QString chosen;
        QVERIFY(!AppFolderChoice::choose(places, &chosen, &error));
        // On failure the chosen folder is left empty and the message names the template and the
        // native path that was looked for.
        QCOMPARE(chosen, QString());
        QVERIFY(error.contains(u"MatricaZaFiles.dat"_s));
        QVERIFY(error.contains(QDir::toNativeSeparators(places.templateCandidates.first())));
        // The home folder is not even created, so a failed start leaves nothing behind.
        QVERIFY(!QFileInfo::exists(installed.dir.filePath(u"home"_s)));
    }

    void dataFolderThatCannotBeMadeIsAnError()
    {
        Installation installed;
        auto places = installed.places;
        // A plain file at home/.local sits where a folder on the way to the data folder is needed,
        // so making the data folder fails.
        writeFile(installed.dir.filePath(u"home/.local"_s), "a file where a folder should be"_ba);
        QString error;
        QString chosen;
        QVERIFY(!AppFolderChoice::choose(places, &chosen, &error));
        QCOMPARE(chosen, QString());
        QVERIFY(!error.isEmpty());
    }

    // The real program laid out as installed: it makes the per-user folder and runs in it.
    void installedProgramRunsInTheDataFolder()
    {
        Installation installed;
        const auto& places = installed.places;
        QVERIFY(QFile::copy(QStringLiteral(RAVLEN_EXE), places.programFolder + u"/ravlen"_s));
        auto env = QProcessEnvironment::systemEnvironment();
        // Offscreen lets the program start without a display.
        env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
        env.insert(u"RAVLEN_MESSAGES_TO_STDERR"_s, u"1"_s);
        // HOME and XDG_DATA_HOME point into the temporary tree, so the child's per-user data
        // folder lands under places.dataFolder.
        env.insert(u"HOME"_s, installed.dir.filePath(u"home"_s));
        env.insert(u"XDG_DATA_HOME"_s, installed.dir.filePath(u"home/.local/share"_s));
        // The shared data search is pointed at a path that holds nothing.
        env.insert(u"XDG_DATA_DIRS"_s, installed.dir.filePath(u"nowhere"_s));

        QProcess program;
        program.setProcessEnvironment(env);
        program.start(places.programFolder + u"/ravlen"_s, {});
        QVERIFY(program.waitForStarted());
        const QString lock = SingleInstance::lockFile(places.dataFolder);
        // Waits up to 10 seconds for the lock file, or stops early if the program exits; its
        // standard error becomes the failure message.
        QTRY_VERIFY2_WITH_TIMEOUT(QFile::exists(lock) || program.state() != QProcess::Running,
                                  program.readAllStandardError().constData(),
                                  10000);
        program.kill();
        program.waitForFinished();
        QCOMPARE(readFile(places.dataFolder + u"/MatricaZaFiles.dat"_s), Template);
        QVERIFY(QFileInfo(places.dataFolder + u"/Users"_s).isDir());
        QVERIFY(QFile::exists(lock));
        // Nothing but the executable is written beside the program.
        QCOMPARE(QDir(places.programFolder).entryList(QDir::Files), QStringList({u"ravlen"_s}));
    }
};

QTEST_GUILESS_MAIN(TestAppFolderChoice)
#include "tst_appfolderchoice.moc"
