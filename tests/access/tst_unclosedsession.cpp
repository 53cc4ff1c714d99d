#include "TestFolder.h"

#include "storage/SafeFile.h"
#include "storage/VaultSession.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>

#include <csignal>

using namespace Qt::StringLiterals;

namespace {

const QString User = u"Иван"_s;
const QString Master = u"pw"_s;

// The vault as the holder leaves it saved: slot 20 holds its new entry.
Vault savedVault()
{
    Vault vault = sampleVault(Master);
    vault.slotList[19] = {u"saved.example"_s, u"записан"_s, u"запазена"_s};
    return vault;
}

bool startHolder(QProcess& holder, const TestFolder& folder, const QStringList& extra = {})
{
    holder.setProcessChannelMode(QProcess::SeparateChannels);
    holder.start(QStringLiteral(SESSION_HOLDER), QStringList {folder.path(), User, Master} + extra);
    if (!holder.waitForStarted(10000))
        return false;
    while (!holder.canReadLine()) {
        if (!holder.waitForReadyRead(20000))
            return false;
    }
    return holder.readLine().trimmed() == "saved";
}

} // namespace

// A program that is ended from outside with a vault open: by a signal it closes the vault the usual way;
// killed outright, the next start offers the vault back.
class TestUnclosedSession : public QObject
{
    Q_OBJECT

private slots:
    void signalClosesTheVaultTheUsualWay_data()
    {
        QTest::addColumn<int>("signalNumber");
        QTest::addColumn<bool>("editorOpen");
        QTest::newRow("SIGTERM") << int(SIGTERM) << false;
        QTest::newRow("SIGHUP") << int(SIGHUP) << false;
        QTest::newRow("SIGINT") << int(SIGINT) << false;
        QTest::newRow("SIGTERM over the entry editor") << int(SIGTERM) << true;
    }
    void signalClosesTheVaultTheUsualWay()
    {
        QFETCH(int, signalNumber);
        QFETCH(bool, editorOpen);
        TestFolder folder;
        folder.addUser(User, sampleVault(Master));
        QProcess holder;
        QVERIFY(startHolder(holder, folder, editorOpen ? QStringList {u"--editor"_s} : QStringList {}));
        QCOMPARE(folder.workVault(), savedVault());

        ::kill(pid_t(holder.processId()), signalNumber);
        QVERIFY2(holder.waitForFinished(15000), "the program did not end");
        QCOMPARE(holder.exitStatus(), QProcess::NormalExit);
        QCOMPARE(holder.exitCode(), 0);
        QCOMPARE(folder.decodeVaultFile(User), savedVault());
        QCOMPARE(folder.workFileBytes(), TestFolder::marker(u"1"_s));
        QVERIFY(!QFile::exists(folder.folder().workFileOwner()));
    }

    void killedAfterASaveIsPutBackAtTheNextStart()
    {
        TestFolder folder;
        folder.addUser(User, sampleVault(Master));
        const QByteArray vaultBefore = folder.readFile(folder.folder().vaultFile(User));
        {
            QProcess holder;
            QVERIFY(startHolder(holder, folder));
            holder.kill();
            QVERIFY(holder.waitForFinished(10000));
        }
        // Nothing closed the vault: its saves are in the work file only.
        QCOMPARE(folder.readFile(folder.folder().vaultFile(User)), vaultBefore);
        QCOMPARE(folder.workVault(), savedVault());

        // The real program, started from a copy in the folder, which makes the folder its own.
        QProcess ravlen;
        QVERIFY(folder.startProgram(&ravlen, QStringLiteral(RAVLEN_EXE)));

        // The start asks; Enter, the default, puts the vault back and wipes the work file.
        QTRY_COMPARE_WITH_TIMEOUT(folder.workFileBytes(), TestFolder::marker(u"1"_s), 15000);
        QCOMPARE(folder.decodeVaultFile(User), savedVault());
        QVERIFY(!QFile::exists(folder.folder().workFileOwner()));
        ::kill(pid_t(ravlen.processId()), SIGTERM);
        QVERIFY(ravlen.waitForFinished(15000));
        QCOMPARE(ravlen.exitCode(), 0);
        const QString said = QString::fromUtf8(ravlen.readAllStandardError());
        QVERIFY2(said.contains(u"не бяха затворени"_s) && said.contains(User), qPrintable(said));
    }
};

QTEST_GUILESS_MAIN(TestUnclosedSession)
#include "tst_unclosedsession.moc"
