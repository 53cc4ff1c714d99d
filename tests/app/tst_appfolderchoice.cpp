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

namespace {

constexpr auto OwnerFolder = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
constexpr auto OwnerFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
// QFileInfo reports the owner's rights twice, as owner and as user; only those of others matter here.
constexpr auto AnyoneElse = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
    | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;

const QByteArray Template = "scrambled template\r\n"_ba;

void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList listing(const QString& root)
{
    QStringList entries;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        entries.append(u"%1 %2 %3"_s.arg(info.filePath(), QString::fromLatin1(readFile(info.filePath()).toHex()))
                           .arg(int(info.permissions())));
    }
    entries.sort();
    return entries;
}

// An installed program (prefix/bin) with its template in prefix/share/ravlen, and a per-user data
// folder that does not exist yet.
struct Installation
{
    QTemporaryDir dir;
    AppFolderChoice::Places places;

    Installation()
    {
        places.programFolder = dir.filePath(u"usr/bin"_s);
        places.dataFolder = dir.filePath(u"home/.local/share/Ravlen"_s);
        places.templateCandidates = {dir.filePath(u"usr/share/ravlen/MatricaZaFiles.dat"_s)};
        QDir().mkpath(places.programFolder);
        writeFile(places.templateCandidates.first(), Template);
    }
};

} // namespace

class TestAppFolderChoice : public QObject
{
    Q_OBJECT

private slots:
    void portableFolderIsUsedAsItIs()
    {
        Installation installed;
        writeFile(installed.places.programFolder + u"/MatricaZaFiles.dat"_s, "portable"_ba);
        QString error;
        QCOMPARE(AppFolderChoice::choose(installed.places, &error), installed.places.programFolder);
        QVERIFY(!QFileInfo::exists(installed.places.dataFolder));
    }

    void firstStartMakesAPrivateDataFolder()
    {
        Installation installed;
        const auto& places = installed.places;
        QString error;
        QCOMPARE(AppFolderChoice::choose(places, &error), places.dataFolder);
        QVERIFY2(error.isEmpty(), qPrintable(error));

        for (const QString& folder : {places.dataFolder, places.dataFolder + u"/Users"_s}) {
            const QFileInfo info(folder);
            QVERIFY2(info.isDir(), qPrintable(folder));
            QCOMPARE(info.permissions() & (OwnerFolder | AnyoneElse), OwnerFolder);
        }
        const QFileInfo copy(places.dataFolder + u"/MatricaZaFiles.dat"_s);
        QCOMPARE(readFile(copy.filePath()), Template);
        QCOMPARE(copy.permissions() & (OwnerFolder | AnyoneElse), OwnerFile);
        QCOMPARE(QDir(places.dataFolder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList({u"MatricaZaFiles.dat"_s, u"Users"_s}));
    }

    void laterStartsKeepWhatIsThere()
    {
        Installation installed;
        const auto& places = installed.places;
        QString error;
        QCOMPARE(AppFolderChoice::choose(places, &error), places.dataFolder);
        writeFile(places.dataFolder + u"/Users/Ана/Ана.Dat"_s, "vault"_ba);
        writeFile(places.dataFolder + u"/Ravlen.dat"_s, "users"_ba);
        writeFile(places.templateCandidates.first(), "a newer installed template"_ba);
        const QStringList before = listing(places.dataFolder);

        QCOMPARE(AppFolderChoice::choose(places, &error), places.dataFolder);
        QCOMPARE(listing(places.dataFolder), before);
    }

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
        QCOMPARE(AppFolderChoice::choose(places, &error), places.dataFolder);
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
        places.templateCandidates
            = {installed.dir.filePath(u"missing/MatricaZaFiles.dat"_s), other, places.templateCandidates.first()};
        QString error;
        QCOMPARE(AppFolderChoice::choose(places, &error), places.dataFolder);
        QCOMPARE(readFile(places.dataFolder + u"/MatricaZaFiles.dat"_s), "second"_ba);
    }

    void noInstalledTemplateIsAnErrorAndMakesNothing()
    {
        Installation installed;
        auto places = installed.places;
        places.templateCandidates = {installed.dir.filePath(u"missing/MatricaZaFiles.dat"_s)};
        QString error;
        QCOMPARE(AppFolderChoice::choose(places, &error), QString());
        QVERIFY(error.contains(u"MatricaZaFiles.dat"_s));
        QVERIFY(error.contains(QDir::toNativeSeparators(places.templateCandidates.first())));
        QVERIFY(!QFileInfo::exists(installed.dir.filePath(u"home"_s)));
    }

    void dataFolderThatCannotBeMadeIsAnError()
    {
        Installation installed;
        auto places = installed.places;
        writeFile(installed.dir.filePath(u"home/.local"_s), "a file where a folder should be"_ba);
        QString error;
        QCOMPARE(AppFolderChoice::choose(places, &error), QString());
        QVERIFY(!error.isEmpty());
    }

    void portableFolderThatCannotBeWrittenIsNotUsed()
    {
        if (::geteuid() == 0)
            QSKIP("root may write into any folder");
        Installation installed;
        const auto& places = installed.places;
        writeFile(places.programFolder + u"/MatricaZaFiles.dat"_s, "read-only medium"_ba);
        QVERIFY(QFile::setPermissions(places.programFolder, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        QString error;
        QString notice;
        const QString chosen = AppFolderChoice::choose(places, &error, &notice);
        QFile::setPermissions(places.programFolder, OwnerFolder);
        QCOMPARE(chosen, places.dataFolder);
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
        QVERIFY(QFile::setPermissions(base.path(), OwnerFolder | QFileDevice::ExeOther | QFileDevice::ReadOther));
        const QString portable = base.filePath(u"portable"_s);
        const QString home = base.filePath(u"home"_s);
        const QString data = home + u"/.local/share/Ravlen"_s;
        QVERIFY(QDir().mkpath(portable) && QDir().mkpath(home));
        QVERIFY(QFile::copy(QStringLiteral(RAVLEN_EXE), portable + u"/ravlen"_s));
        writeFile(portable + u"/MatricaZaFiles.dat"_s, Template);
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
        const auto everyone = OwnerFolder | QFileDevice::ReadOther | QFileDevice::ExeOther;
        QDirIterator it(portable, QDir::AllEntries | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            const bool program = QFileInfo(path).isDir() || path.endsWith(u"/ravlen"_s);
            QFile::setPermissions(path, program ? everyone : OwnerFile | QFileDevice::ReadOther);
        }
        QFile::setPermissions(portable, asNobody ? everyone : QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        if (asNobody)
            QCOMPARE(::chown(QFile::encodeName(home).constData(), 65534, 65534), 0);
        const QStringList before = listing(portable);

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
        const QString lock = SingleInstance::lockFile(data);
        const QString said = u"„%1“"_s.arg(portable);
        const QString saidData = u"„%1“"_s.arg(data);

        QProcess first;
        start(first);
        if (stops) {
            QVERIFY(first.waitForFinished(10000));
            const QString message = QString::fromUtf8(first.readAllStandardError());
            QCOMPARE(first.exitCode(), 1);
            QVERIFY2(message.contains(said) && message.contains(saidData) && message.contains(u"спира"_s),
                     qPrintable(message));
            QVERIFY(!QFileInfo::exists(data));
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(lock) || first.state() != QProcess::Running, 10000);
            const bool running = first.state() == QProcess::Running;
            first.kill();
            first.waitForFinished();
            const QString message = QString::fromUtf8(first.readAllStandardError());
            QVERIFY2(running, qPrintable(message));
            QVERIFY2(message.contains(said) && message.contains(saidData), qPrintable(message));
            QCOMPARE(readFile(data + u"/MatricaZaFiles.dat"_s), Template);

            // Said once: the next start runs in the data folder without a word.
            QFile::remove(lock);
            QProcess second;
            start(second);
            QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(lock) || second.state() != QProcess::Running, 10000);
            QCOMPARE(second.state(), QProcess::Running);
            second.kill();
            second.waitForFinished();
            QVERIFY(!second.readAllStandardError().contains(said.toUtf8()));
        }
        const QStringList after = listing(portable);
        QFile::setPermissions(portable, everyone);
        QCOMPARE(after, before);
    }

    // The real program laid out as installed: it makes the per-user folder and runs in it.
    void installedProgramRunsInTheDataFolder()
    {
        Installation installed;
        const auto& places = installed.places;
        QVERIFY(QFile::copy(QStringLiteral(RAVLEN_EXE), places.programFolder + u"/ravlen"_s));
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
        env.insert(u"RAVLEN_MESSAGES_TO_STDERR"_s, u"1"_s);
        env.insert(u"HOME"_s, installed.dir.filePath(u"home"_s));
        env.insert(u"XDG_DATA_HOME"_s, installed.dir.filePath(u"home/.local/share"_s));
        env.insert(u"XDG_DATA_DIRS"_s, installed.dir.filePath(u"nowhere"_s));

        QProcess program;
        program.setProcessEnvironment(env);
        program.start(places.programFolder + u"/ravlen"_s, {});
        QVERIFY(program.waitForStarted());
        const QString lock = SingleInstance::lockFile(places.dataFolder);
        QTRY_VERIFY2_WITH_TIMEOUT(QFile::exists(lock) || program.state() != QProcess::Running,
                                  program.readAllStandardError().constData(),
                                  10000);
        program.kill();
        program.waitForFinished();
        QCOMPARE(readFile(places.dataFolder + u"/MatricaZaFiles.dat"_s), Template);
        QVERIFY(QFileInfo(places.dataFolder + u"/Users"_s).isDir());
        QVERIFY(QFile::exists(lock));
        QCOMPARE(QDir(places.programFolder).entryList(QDir::Files), QStringList({u"ravlen"_s}));
    }
};

QTEST_GUILESS_MAIN(TestAppFolderChoice)
#include "tst_appfolderchoice.moc"
