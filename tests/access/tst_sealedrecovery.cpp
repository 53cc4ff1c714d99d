/*
 * Checks what the next start does with a sealed vault that a killed run left in the work file.
 * Each test builds that state with a real VaultSession in the sealed format. It sets up the answer
 * for the password window through whenModal before calling VaultRecovery::offerUnclosedVault,
 * since the window opens inside that call. MessageLog records every message box shown meanwhile.
 * Afterwards the tests read the vault file, the work file, the owner record and any set-aside copy
 * to see where the saves went.
 */
#include "GuiTest.h"
#include "TestFolder.h"

#include "access/UnclosedSealedDialog.h"
#include "access/VaultRecovery.h"
#include "app/Appearance.h"
#include "storage/Cp1251.h"
#include "storage/SealedVault.h"
#include "storage/SetAsideVault.h"
#include "storage/Settings.h"
#include "storage/VaultSession.h"

#include <QFile>
#include <QLineEdit>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

const QString User = u"Иван"_s;
const QString Password = u"Главна-Парола"_s;

// The vault as the killed run saved it: the sample vault with the slot at index 4 replaced, so it
// differs from what the vault file held before.
Vault saved()
{
    Vault vault = sampleVault(Password);
    vault.slotList[4] = {u"нов.example"_s, u"аз"_s, u"ново"_s};
    return vault;
}

// A run with the sealed format that logged in, saved and was killed: the work file holds the saves, sealed.
void leaveAnUnclosedSealedVault(TestFolder& folder)
{
    folder.addUser(User, sampleVault(Password));
    // Sealed format, and close is never called, so the work file is left holding the sealed save,
    // as after a kill.
    VaultSession killed(folder.folder(), Settings::DefaultOffset, Settings::VaultFormat::Sealed);
    QCOMPARE(killed.open(User, Password, nullptr, nullptr), VaultSession::Error::None);
    QCOMPARE(killed.save(saved(), nullptr), VaultSession::Error::None);
    QVERIFY(SealedVault::isSealed(folder.workFileBytes()));
}

// Types into the password window's one box and presses the key given.
void answer(const QString& typed, Qt::Key key)
{
    whenModal<UnclosedSealedDialog>([typed, key](UnclosedSealedDialog* dialog) {
        QCOMPARE(dialog->windowTitle(), u"Ravlen"_s);
        const QList<QLineEdit*> boxes = dialog->findChildren<QLineEdit*>();
        // Exactly one line edit, and it is masked, so the typed text can only be the password.
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes.first()->echoMode(), QLineEdit::Password);
        boxes.first()->setText(typed);
        QTest::keyClick(boxes.first(), key);
    });
}

Vault vaultFileContent(const TestFolder& folder)
{
    QByteArray text;
    Vault vault;
    // Only an Opened outcome is decoded. Anything else leaves a default Vault, which then fails
    // the comparison with saved().
    if (SealedVault::open(folder.readFile(folder.folder().vaultFile(User)), Cp1251::encode(Password), &text)
        == SealedVault::Outcome::Opened)
        Vault::decode(text, Vault::Source::WorkFile, Settings::DefaultOffset, &vault, nullptr);
    return vault;
}

} // namespace

// The start after a run that never closed its sealed vault.
class TestSealedRecovery : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { Appearance::apply(); }
    void cleanup() { discardWindows(); }

    void passwordAndEnterPutTheVaultBack()
    {
        TestFolder folder;
        leaveAnUnclosedSealedVault(folder);
        MessageLog log;
        answer(Password, Qt::Key_Return);
        VaultRecovery::offerUnclosedVault();
        QVERIFY2(log.isEmpty(), qPrintable(log.prompts().join(u'\n')));
        // The vault goes back sealed, and opening it with the password gives the saved content.
        QVERIFY(SealedVault::isSealed(folder.readFile(folder.folder().vaultFile(User))));
        QCOMPARE(vaultFileContent(folder), saved());
        QCOMPARE(folder.workFileBytes(), TestFolder::marker(u"1"_s));
        QVERIFY(!QFile::exists(folder.folder().workFileOwner()));
    }

    void wrongPasswordAsksAgain()
    {
        TestFolder folder;
        leaveAnUnclosedSealedVault(folder);
        const QByteArray work = folder.workFileBytes();
        MessageLog log;
        log.onShown = [&](const MessageBox::Shown& shown) {
            // After "Грешна парола" the window asks again; this time the right password.
            if (shown.prompt == u"Грешна парола"_s) {
                // The wrong password must leave the work file untouched before the second try.
                QCOMPARE(folder.workFileBytes(), work);
                answer(Password, Qt::Key_Enter);
            }
        };
        // Differs from Password only in the case of its first letter, so it must be refused.
        answer(u"главна-парола"_s, Qt::Key_Return);
        VaultRecovery::offerUnclosedVault();
        QCOMPARE(log.prompts(), QStringList {u"Грешна парола"_s});
        QCOMPARE(vaultFileContent(folder), saved());
        QCOMPARE(folder.workFileBytes(), TestFolder::marker(u"1"_s));
    }

    void escapeSetsItAsideStillSealed()
    {
        TestFolder folder;
        leaveAnUnclosedSealedVault(folder);
        const QByteArray work = folder.workFileBytes();
        const QByteArray vaultFile = folder.readFile(folder.folder().vaultFile(User));
        MessageLog log;
        // Escape with a partial password: no wrong-password message may follow, and the vault file
        // keeps its old bytes.
        answer(Password.left(3), Qt::Key_Escape);
        QVERIFY(VaultRecovery::offerUnclosedVault());
        QVERIFY(log.isEmpty());
        QCOMPARE(folder.readFile(folder.folder().vaultFile(User)), vaultFile);
        const QList<SetAsideVault> setAside = SetAsideVault::of(folder.folder(), User, Settings::DefaultOffset);
        QCOMPARE(setAside.size(), 1);
        // The set-aside copy holds the work file's bytes as they were, so it is still sealed.
        QCOMPARE(folder.readFile(setAside.first().path), work);
        QCOMPARE(folder.workFileBytes(), TestFolder::marker(u"1"_s));
        QVERIFY(!QFile::exists(folder.folder().workFileOwner()));
    }
};

QTEST_MAIN(TestSealedRecovery)
#include "tst_sealedrecovery.moc"
