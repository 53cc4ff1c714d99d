// The application folder on Windows: the program's own folder when it is portable, otherwise
// %LOCALAPPDATA%\Ravlen, made on the first start from the template beside the program.
#include "TestFolder.h"

#include "app/AppFolderChoice.h"
#include "storage/AppFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// An unreadable file gives a visible marker rather than an empty array, so a missing file cannot
// pass as empty content.
QByteArray contentOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

} // namespace

class TestAppFolderChoiceWindows : public QObject
{
    Q_OBJECT

private slots:
    void placesOfThisSystem();
    void portableFolderIsUsedAsItIs();
    void folderWithoutTemplateIsNotPortable();
    void dataFolderIsMadeFromTheTemplate();
};

void TestAppFolderChoiceWindows::placesOfThisSystem()
{
    // Checks the places derived from the running system rather than from a built layout.
    const AppFolderChoice::Places places = AppFolderChoice::systemPlaces();
    QCOMPARE(places.programFolder, QCoreApplication::applicationDirPath());
    // Local, not roaming, application data.
    const QString local = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    QVERIFY(!local.isEmpty());
    QCOMPARE(places.dataFolder, QDir(local).filePath(u"Ravlen"_s));
    // When LOCALAPPDATA is set, it must equal the data location, ignoring case as Windows paths
    // do.
    QVERIFY2(qEnvironmentVariable("LOCALAPPDATA").isEmpty()
                 || QDir::fromNativeSeparators(qEnvironmentVariable("LOCALAPPDATA")).compare(local, Qt::CaseInsensitive)
                     == 0,
             qPrintable(local));
    // Only one template candidate is looked for: the template vault inside the program's own
    // folder.
    QCOMPARE(places.templateCandidates, QStringList {AppFolder(places.programFolder).templateVault()});
}

void TestAppFolderChoiceWindows::portableFolderIsUsedAsItIs()
{
    QTemporaryDir dir;
    const QString program = dir.filePath(u"Програми/Ravlen"_s);
    QVERIFY(QDir().mkpath(program));
    writeFile(program + u"/MatricaZaFiles.dat"_s, "template");
    // A folder holding the template counts as portable.
    QVERIFY(AppFolderChoice::isPortable(program));
    // The trial write leaves nothing behind.
    QCOMPARE(QDir(program).entryList(QDir::Files), QStringList {u"MatricaZaFiles.dat"_s});
    // Empty template list: a portable folder needs no copy, and the data folder must not be
    // created.
    AppFolderChoice::Places places {program, dir.filePath(u"Local/Ravlen"_s), {}};
    QString error;
    QString chosen;
    QVERIFY2(AppFolderChoice::choose(places, &chosen, &error), qPrintable(error));
    QCOMPARE(chosen, program);
    QVERIFY(!QFileInfo::exists(places.dataFolder));
}

void TestAppFolderChoiceWindows::folderWithoutTemplateIsNotPortable()
{
    QTemporaryDir dir;
    // Both an empty folder and a path that does not exist are rejected.
    QVERIFY(!AppFolderChoice::isPortable(dir.path()));
    QVERIFY(!AppFolderChoice::isPortable(dir.filePath(u"missing"_s)));
}

void TestAppFolderChoiceWindows::dataFolderIsMadeFromTheTemplate()
{
    // An installed program: the template sits beside it, where nothing is written.
    QTemporaryDir dir;
    const QString program = dir.filePath(u"Program Files/Ravlen"_s);
    const QString local = dir.filePath(u"AppData/Local"_s);
    QVERIFY(QDir().mkpath(program) && QDir().mkpath(local));
    const QString installedTemplate = program + u"/share/MatricaZaFiles.dat"_s;
    QVERIFY(QDir().mkpath(program + u"/share"_s));
    writeFile(installedTemplate, "template vault");
    // The template lies under share, not in the program folder itself, so this layout is not
    // portable and the data folder is used.
    AppFolderChoice::Places places {program, local + u"/Ravlen"_s, {installedTemplate}};
    QString error;
    QString chosen;
    // The notice is accepted but not checked here.
    QString notice;
    QVERIFY2(AppFolderChoice::choose(places, &chosen, &error, &notice), qPrintable(error));
    QCOMPARE(chosen, places.dataFolder);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    const AppFolder data(places.dataFolder);
    QVERIFY(QFileInfo(data.usersFolder()).isDir());
    QCOMPARE(contentOf(data.templateVault()), QByteArray("template vault"));
    // The next start finds it ready and replaces nothing.
    writeFile(installedTemplate, "a newer template");
    QVERIFY2(AppFolderChoice::choose(places, &chosen, &error, &notice), qPrintable(error));
    QCOMPARE(chosen, places.dataFolder);
    QCOMPARE(contentOf(data.templateVault()), QByteArray("template vault"));
}

QTEST_GUILESS_MAIN(TestAppFolderChoiceWindows)
#include "tst_appfolderchoice_windows.moc"
