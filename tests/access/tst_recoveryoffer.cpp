/*
 * Tests of ProgramStart::offerUnclosedVault after a run that saved a vault into the work file and
 * never closed it. A helper leaves that state through a VaultSession that opens and saves without
 * closing. The default answer puts the saves into the vault file. A false answer keeps the work
 * file and makes each later login refuse to write over it. A work file others may write is named
 * in a warning and left untouched. Each test uses its own TestFolder, and cleanup discards windows
 * between tests.
 */
#include "GuiTest.h"
#include "LoginDriver.h"
#include "TestFolder.h"

#include "access/LoginWindow.h"
#include "access/ProgramStart.h"
#include "app/Appearance.h"
#include "editor/VaultWindow.h"
#include "storage/Settings.h"
#include "storage/VaultSession.h"

#include <QDir>
#include <QFile>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace LoginDriver;

namespace {

const QString User = u"Иван"_s;

Vault saved()
{
    Vault vault = sampleVault(u"pw"_s);
    vault.slotList[4] = {u"нов.example"_s, u"аз"_s, u"ново"_s};
    return vault;
}

// A run that logged in, saved and was killed: the work file holds the saves, the vault file does not.
void leaveAnUnclosedVault(TestFolder& folder)
{
    folder.addUser(User, sampleVault(u"pw"_s));
    VaultSession killed(folder.folder(), Settings::DefaultOffset);
    QCOMPARE(killed.open(User, u"pw"_s, nullptr, nullptr), VaultSession::Error::None);
    QCOMPARE(killed.save(saved(), nullptr), VaultSession::Error::None);
}

} // namespace

// The start after a run that never closed its vault.
class TestRecoveryOffer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { Appearance::apply(); }
    void cleanup() { discardWindows(); }

    void enterPutsTheVaultBack()
    {
        TestFolder folder;
        leaveAnUnclosedVault(folder);
        MessageLog log;
        ProgramStart::offerUnclosedVault();
        QCOMPARE(log.shown().size(), 1);
        QCOMPARE(log.last().title, u"Ravlen"_s);
        QVERIFY(log.last().prompt.contains(User));
        // The vault file now decodes to the saved vault, and the work file is reset with its owner
        // record removed.
        QCOMPARE(folder.decodeVaultFile(User), saved());
        QCOMPARE(folder.workFileBytes(), TestFolder::marker(u"1"_s));
        QVERIFY(!QFile::exists(folder.folder().workFileOwner()));

        // The user's next login finds the saves in the vault.
        logIn(User, u"pw"_s);
        QVERIFY(VaultWindow::isLoaded());
    }

    void notNowKeepsTheWorkFileAndNoLoginWritesOverIt()
    {
        TestFolder folder;
        leaveAnUnclosedVault(folder);
        const QByteArray work = folder.workFileBytes();
        MessageLog log;
        MessageBox::setNextAnswer(false);
        ProgramStart::offerUnclosedVault();
        // "Не сега" leaves the work file byte for byte.
        QCOMPARE(folder.workFileBytes(), work);

        // Neither a login, a wrong password nor "Затвори" writes over it.
        logIn(User, u"pw"_s);
        // The login is refused and its message says the vault was not closed.
        QVERIFY(!VaultWindow::isLoaded());
        QVERIFY(log.last().prompt.contains(u"не е бил затворен"_s));
        logIn(User, u"wrong"_s);
        QTest::mouseClick(closeButton(), Qt::LeftButton);
        QCOMPARE(folder.workFileBytes(), work);

        // The next start offers it again.
        log.clear();
        // Offered again with the default answer, so this time the saves reach the vault file.
        ProgramStart::offerUnclosedVault();
        QCOMPARE(folder.decodeVaultFile(User), saved());
    }

    void aWorkFileOthersMayWriteIsNeverPutBack()
    {
        TestFolder folder;
        leaveAnUnclosedVault(folder);
        // Write bits for group and others make the work file one that others could have changed.
        QVERIFY(QFile::setPermissions(folder.folder().workFile(),
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther));
        const QByteArray vault = folder.readFile(folder.folder().vaultFile(User));
        const QByteArray work = folder.workFileBytes();
        MessageLog log;
        ProgramStart::offerUnclosedVault();
        QCOMPARE(log.shown().size(), 1);
        QCOMPARE(log.last().icon, MessageBox::Icon::Warning);
        // The warning names the work file by its native path, so the user can find it.
        QVERIFY(log.last().prompt.contains(QDir::toNativeSeparators(folder.folder().workFile())));
        QCOMPARE(folder.readFile(folder.folder().vaultFile(User)), vault);
        // Neither file is changed: the work file is not reset.
        QCOMPARE(folder.workFileBytes(), work);
    }
};

QTEST_MAIN(TestRecoveryOffer)
#include "tst_recoveryoffer.moc"
