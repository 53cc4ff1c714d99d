#include "storage/AppFolder.h"

#include <QTest>

using namespace Qt::StringLiterals;

class TestAppFolder : public QObject
{
    Q_OBJECT

private slots:
    void paths_data();
    void paths();
    void userPaths();
    void nullFolder();
};

void TestAppFolder::paths_data()
{
    QTest::addColumn<QString>("root");
    QTest::newRow("plain") << u"/opt/ravlen"_s;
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
    QCOMPARE(AppFolder::relativeUserFolder(u"Иван"_s), u"/Users/Иван"_s);
    QCOMPARE(AppFolder::relativeVaultFile(u"Иван"_s), u"/Users/Иван/Иван.Dat"_s);
    QCOMPARE(folder.userFolder(u"Иван"_s), u"/a/Users/Иван"_s);
    QCOMPARE(folder.vaultFile(u"Иван"_s), u"/a/Users/Иван/Иван.Dat"_s);
    // The empty entry of the user list still gives a path.
    QCOMPARE(folder.vaultFile(QString()), u"/a/Users//.Dat"_s);
}

void TestAppFolder::nullFolder()
{
    QVERIFY(AppFolder().isNull());
    QVERIFY(!AppFolder(u"/a"_s).isNull());
}

QTEST_GUILESS_MAIN(TestAppFolder)
#include "tst_appfolder.moc"
