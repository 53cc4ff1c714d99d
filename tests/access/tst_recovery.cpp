/*
 * Tests of VaultRecovery, the start-up step that finds a work file left by a run killed while a
 * vault was open. The helpers leave such a file by opening a VaultSession and saving a changed
 * vault without closing it, in the plain or the sealed format. Each test then calls
 * offerUnclosedVault, with message answers preset through MessageBox::setNextAnswer or the sealed
 * password dialog answered through whenModal. It checks the vault file, the work file, its owner
 * record and the set-aside files. Putting back or setting aside resets the work file to marker "1"
 * and removes the owner record. Work files others may write, changed behind the session or owned
 * by another account are never put back.
 */
#include "GuiTest.h"
#include "LoginDriver.h"
#include "TestFolder.h"
#include "WindowSuite.h"

#include "access/LoginWindow.h"
#include "access/UnclosedSealedDialog.h"
#include "access/VaultRecovery.h"
#include "editor/VaultWindow.h"
#include "storage/Cp1251.h"
#include "storage/SafeFile.h"
#include "storage/SealedVault.h"
#include "storage/SetAsideVault.h"
#include "storage/Settings.h"
#include "storage/VaultCodec.h"
#include "storage/VaultSession.h"
#include "storage/WorkFile.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTest>

#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace LoginDriver;

namespace {

const QString User = u"Иван"_s;

// Used for both the vault and the killed sealed session, so the saved vault and the vault file
// open with it.
const QString SealedPassword = u"Главна-Парола"_s;

// What the killed run saved: its vault with slot 5 changed.
Vault saved(const QString& masterPassword = u"pw"_s)
{
    Vault vault = sampleVault(masterPassword);
    vault.slotList[4] = {u"нов.example"_s, u"аз"_s, u"ново"_s};
    return vault;
}

// A run that logged in, saved and was killed: the work file holds the saves, the vault file does not.
void leaveAnUnclosedVault(TestFolder& folder)
{
    folder.addUser(User, sampleVault(u"pw"_s));
    // The session opens and saves, and the helper returns without calling close, the state a
    // killed run leaves.
    VaultSession killed(folder.folder(), Settings::DefaultOffset);
    QCOMPARE(killed.open(User, u"pw"_s, nullptr, nullptr), VaultSession::Error::None);
    QCOMPARE(killed.save(saved(), nullptr), VaultSession::Error::None);
}

// A run with the sealed format that logged in, saved and was killed: the work file holds the saves, sealed.
void leaveAnUnclosedSealedVault(TestFolder& folder)
{
    folder.addUser(User, sampleVault(SealedPassword));
    VaultSession killed(folder.folder(), Settings::DefaultOffset, Settings::VaultFormat::Sealed);
    QCOMPARE(killed.open(User, SealedPassword, nullptr, nullptr), VaultSession::Error::None);
    QCOMPARE(killed.save(saved(SealedPassword), nullptr), VaultSession::Error::None);
    // The saves in the work file are sealed, so the tests using this helper go through the
    // password dialog.
    QVERIFY(SealedVault::isSealed(folder.workFileBytes()));
}

// Types into the password window's one box and presses the key given.
void answer(const QString& typed, Qt::Key key)
{
    // Registers a handler for the next UnclosedSealedDialog. The tests call it before the call
    // that opens the dialog, since the dialog is modal.
    whenModal<UnclosedSealedDialog>([typed, key](UnclosedSealedDialog* dialog) {
        QCOMPARE(dialog->windowTitle(), u"Ravlen"_s);
        const QList<QLineEdit*> boxes = dialog->findChildren<QLineEdit*>();
        // The dialog must offer exactly one box, and it must hide what is typed.
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes.first()->echoMode(), QLineEdit::Password);
        boxes.first()->setText(typed);
        QTest::keyClick(boxes.first(), key);
    });
}

// Opens the sealed vault file with the password encoded in Windows-1251 and decodes its text. If
// the file does not open, the default Vault is returned, so a comparison with saved() fails.
Vault vaultFileContent(const TestFolder& folder)
{
    QByteArray text;
    Vault vault;
    if (SealedVault::open(readFile(folder.folder().vaultFile(User)), Cp1251::encode(SealedPassword), &text)
        == SealedVault::Outcome::Opened)
        Vault::decode(text, Vault::Source::WorkFile, Settings::DefaultOffset, &vault, nullptr);
    return vault;
}

} // namespace

// The start after a run that never closed its vault: the offer to put it back, plain or sealed, setting it
// aside, and the work files that are never put back.
class TestRecovery : public WindowSuite
{
    Q_OBJECT

private slots:
    void enterPutsTheVaultBack()
    {
        TestFolder& folder = *m_folder;
        leaveAnUnclosedVault(folder);
        MessageLog log;
        VaultRecovery::offerUnclosedVault();
        // With no answer preset, the single question is answered with its default, which puts the
        // vault back.
        QCOMPARE(log.shown().size(), 1);
        QCOMPARE(log.last().title, u"Ravlen"_s);
        QVERIFY(log.last().prompt.contains(User));
        QCOMPARE(folder.decodeVaultFile(User), saved());
        // After putting back, the work file holds only the marker and the owner record is gone, so
        // the next start finds nothing unclosed.
        QCOMPARE(folder.workFileBytes(), TestFolder::marker(u"1"_s));
        QVERIFY(!QFile::exists(folder.folder().workFileOwner()));

        // The user's next login finds the saves in the vault.
        logIn(User, u"pw"_s);
        QVERIFY(VaultWindow::isLoaded());
    }

    void notNowSetsTheVaultAsideAndEveryoneCanLogIn()
    {
        TestFolder& folder = *m_folder;
        leaveAnUnclosedVault(folder);
        // A second user with an empty password, to show the work file is free for others once the
        // vault is set aside.
        folder.addUser(u"Мария"_s, sampleVault(QString()));
        const QByteArray work = folder.workFileBytes();
        const QByteArray vaultBefore = readFile(folder.folder().vaultFile(User));
        MessageLog log;
        // A false answer is "Не сега": the vault is set aside, not put back.
        MessageBox::setNextAnswer(false);
        QVERIFY(VaultRecovery::offerUnclosedVault());
        QCOMPARE(log.shown().size(), 1);

        // Out of the work file, into a file of its own in its owner's folder.
        QCOMPARE(folder.workFileBytes(), TestFolder::marker(u"1"_s));
        QVERIFY(!QFile::exists(folder.folder().workFileOwner()));
        const QList<SetAsideVault> setAside = SetAsideVault::of(folder.folder(), User, Settings::DefaultOffset);
        QCOMPARE(setAside.size(), 1);
        // The set-aside file holds the work file's bytes encoded as vault file content with the
        // default offset, while the vault file keeps its old bytes.
        QCOMPARE(readFile(setAside.first().path), VaultCodec::encodeFileContent(work, Settings::DefaultOffset));
        QCOMPARE(readFile(folder.folder().vaultFile(User)), vaultBefore);

        // Another user logs in at once.
        log.clear();
        logIn(u"Мария"_s, QString());
        QVERIFY(VaultWindow::isLoaded());
        QVERIFY(log.isEmpty());
        // Her vault goes back as a close would put it, so that nothing of hers is asked about below.
        discardWindows();
        QVERIFY(SafeFile::write(folder.folder().workFile(), TestFolder::marker(u"1"_s), nullptr));
        QVERIFY(QFile::remove(folder.folder().workFileOwner()));

        // Neither a wrong password nor "Затвори" touches it; "Не сега" keeps it for later.
        MessageBox::setNextAnswer(false);
        // The set-aside vault is offered at this login, answered "Не сега", and then the wrong
        // password is reported. The last prompt must be the password error.
        logIn(User, u"wrong"_s);
        QVERIFY(log.prompts().join(u'\n').contains(User));
        QCOMPARE(log.last().prompt, u"Грешна парола"_s);
        QTest::mouseClick(closeButton(), Qt::LeftButton);
        QCOMPARE(SetAsideVault::of(folder.folder(), User, Settings::DefaultOffset).size(), 1);

        // The next start offers it again; "Върни" puts it back as the close would have.
        log.clear();
        // Returns true with only the marker in the work file.
        QVERIFY(VaultRecovery::offerUnclosedVault());
        // Offers the set-aside vault for User; the default answer puts it back.
        VaultRecovery::offerSetAsideVaults(nullptr, User);
        QCOMPARE(log.shown().size(), 1);
        QCOMPARE(folder.decodeVaultFile(User), saved());
        // The vault file becomes exactly the set-aside content, so putting back writes the same
        // bytes a close would have written.
        QCOMPARE(readFile(folder.folder().vaultFile(User)),
                 VaultCodec::encodeFileContent(work, Settings::DefaultOffset));
        QVERIFY(SetAsideVault::of(folder.folder(), User, Settings::DefaultOffset).isEmpty());
    }

    void aVaultSetAsideIsOfferedAtItsOwnersLoginFirst()
    {
        TestFolder& folder = *m_folder;
        leaveAnUnclosedVault(folder);
        MessageLog log;
        MessageBox::setNextAnswer(false);
        VaultRecovery::offerUnclosedVault();
        log.clear();

        // "Върни", the default, before the old vault file is opened: the window shows the saves.
        logIn(User, u"pw"_s);
        // The only message is the offer that names the user. No password error or other warning
        // follows.
        QCOMPARE(log.shown().size(), 1);
        QVERIFY(log.last().prompt.contains(User));
        QVERIFY(VaultWindow::isLoaded());
        QCOMPARE(folder.workVault(), saved());
        QVERIFY(SetAsideVault::of(folder.folder(), User, Settings::DefaultOffset).isEmpty());
    }

    void aWorkFileOthersMayWriteIsNeverPutBack()
    {
#ifdef Q_OS_WIN
        QSKIP("Windows has no mode bits: the access list check is tested in tst_safefile_windows");
#endif
        TestFolder& folder = *m_folder;
        leaveAnUnclosedVault(folder);
        // Write bits for group and others make the work file one that others could have changed.
        QVERIFY(QFile::setPermissions(folder.folder().workFile(),
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther));
        const QByteArray vault = readFile(folder.folder().vaultFile(User));
        const QByteArray work = folder.workFileBytes();
        MessageLog log;
        VaultRecovery::offerUnclosedVault();
        QCOMPARE(log.shown().size(), 1);
        QCOMPARE(log.last().icon, MessageBox::Icon::Warning);
        QCOMPARE(readFile(folder.folder().vaultFile(User)), vault);
        // Set aside in the application folder, named in the message with the way to claim it.
        const QStringList aside = QDir(folder.path()).entryList({u"Незатворен трезор *.Dat"_s}, QDir::Files);
        QCOMPARE(aside.size(), 1);
        QVERIFY2(log.last().prompt.contains(aside.first()) && log.last().prompt.contains(u"Users"_s),
                 qPrintable(log.last().prompt));
        QCOMPARE(readFile(QDir(folder.path()).filePath(aside.first())),
                 VaultCodec::encodeFileContent(work, Settings::DefaultOffset));
        // Even this work file is reset, since its content is now kept in the set-aside copy.
        QCOMPARE(folder.workFileBytes(), TestFolder::marker(u"1"_s));
    }

    void unclaimedVaultIsNamedAndEveryoneCanLogIn_data()
    {
        // Rows: no owner record at all, or a record that names a user absent from the list. Either
        // way, no owner can be found.
        QTest::addColumn<QString>("record");
        QTest::newRow("no record") << QString();
        QTest::newRow("record naming an unlisted user") << u"Непознат"_s;
    }

    void unclaimedVaultIsNamedAndEveryoneCanLogIn()
    {
        QFETCH(QString, record);
        TestFolder& folder = *m_folder;
        leaveAnUnclosedVault(folder);
        const QByteArray work = folder.workFileBytes();
        if (record.isEmpty()) {
            QVERIFY(QFile::remove(folder.folder().workFileOwner()));
        } else {
            QByteArray text = readFile(folder.folder().workFileOwner());
            // Swaps the owner's marker for the row's name inside the record file and leaves the
            // rest of the record as it was.
            text.replace(TestFolder::marker(User), TestFolder::marker(record));
            QVERIFY(SafeFile::write(folder.folder().workFileOwner(), text, nullptr));
        }
        MessageLog log;
        // With no owner to give it to, the vault is set aside in the application folder and the
        // message names that file.
        QVERIFY(VaultRecovery::offerUnclosedVault());
        QCOMPARE(log.shown().size(), 1);
        const QStringList aside = QDir(folder.path()).entryList({u"Незатворен трезор *.Dat"_s}, QDir::Files);
        QCOMPARE(aside.size(), 1);
        const QString prompt = log.last().prompt;
        QVERIFY2(prompt.contains(aside.first()) && prompt.contains(u"Нищо не е загубено"_s), qPrintable(prompt));
        QCOMPARE(readFile(QDir(folder.path()).filePath(aside.first())),
                 VaultCodec::encodeFileContent(work, Settings::DefaultOffset));

        // The step the message names: the file moved into the user's folder is offered at the login.
        QVERIFY(QFile::rename(QDir(folder.path()).filePath(aside.first()),
                              QDir(folder.folder().userFolder(User)).filePath(aside.first())));
        log.clear();
        logIn(User, u"pw"_s);
        QVERIFY(VaultWindow::isLoaded());
        QCOMPARE(folder.workVault(), saved());
    }

    void aWorkFileChangedBehindTheSessionIsNotOffered()
    {
        // The stranger's vault (master password "evil") never reaches Иван's vault, whatever is answered.
        TestFolder& folder = *m_folder;
        leaveAnUnclosedVault(folder);
        const QByteArray vault = readFile(folder.folder().vaultFile(User));
        // The work file now holds a vault sealed by another master password, though the owner
        // record still names Иван.
        folder.writeWorkVault(sampleVault(u"evil"_s));
        MessageLog log;
        QVERIFY(VaultRecovery::offerUnclosedVault());
        QCOMPARE(log.shown().size(), 1);
        QCOMPARE(log.last().icon, MessageBox::Icon::Warning);
        QCOMPARE(readFile(folder.folder().vaultFile(User)), vault);
        // Nothing is set aside for Иван, and the vault file keeps its bytes.
        QVERIFY(SetAsideVault::of(folder.folder(), User, Settings::DefaultOffset).isEmpty());
        QCOMPARE(folder.workFileBytes(), TestFolder::marker(u"1"_s));
        logIn(User, u"pw"_s);
        QVERIFY(VaultWindow::isLoaded());
        // The login opens the vault as it was before the killed run, without its saves.
        QCOMPARE(folder.workVault(), sampleVault(u"pw"_s));
    }

    void anotherAccountsWorkFileIsLeftAndNamed_data()
    {
        // Rows: the other account's work file holds the unclosed vault, or only a marker line.
        QTest::addColumn<bool>("holdsVault");
        QTest::newRow("holding its vault") << true;
        QTest::newRow("holding the marker") << false;
    }

    void anotherAccountsWorkFileIsLeftAndNamed()
    {
#ifdef Q_OS_WIN
        QSKIP("Handing a file to another account needs a second Windows account.");
#else
        // chown to another account's ids needs root, so the test is skipped without it.
        if (::getuid() != 0)
            QSKIP("Handing a file to another account needs root.");
        QFETCH(bool, holdsVault);
        TestFolder& folder = *m_folder;
        if (holdsVault)
            leaveAnUnclosedVault(folder);
        else
            folder.addUser(User, sampleVault(u"pw"_s));
        QVERIFY(
            SafeFile::write(folder.folder().workFile(), holdsVault ? folder.workFileBytes() : "\"1\"\r\n"_ba, nullptr));
        // Hands the work file to another account's user and group ids.
        QCOMPARE(::chown(QFile::encodeName(folder.folder().workFile()).constData(), 65534, 65534), 0);
        const QByteArray work = folder.workFileBytes();
        // The account that now owns the file, read before any offer, so the messages can be
        // checked for its name.
        const QString account = WorkFile::ownerAccount(folder.folder().workFile());
        MessageLog log;
        // Returns false: a file owned by another account is not taken over.
        QVERIFY(!VaultRecovery::offerUnclosedVault());
        QCOMPARE(log.shown().size(), 1);
        QVERIFY2(log.last().prompt.contains(account), qPrintable(log.last().prompt));
        // The login, a wrong password and "Затвори" all leave it as it is.
        log.clear();
        logIn(User, u"pw"_s);
        // The login is refused and the message names the owning account and where Ravlen was
        // started.
        QVERIFY(!VaultWindow::isLoaded());
        QVERIFY2(log.last().prompt.contains(account) && log.last().prompt.contains(u"стартира Ravlen"_s),
                 qPrintable(log.last().prompt));
        logIn(User, u"wrong"_s);
        QTest::mouseClick(closeButton(), Qt::LeftButton);
        // The bytes, the owner id and the owner record all stay, whatever was done at the login.
        QCOMPARE(folder.workFileBytes(), work);
        QCOMPARE(QFileInfo(folder.folder().workFile()).ownerId(), 65534u);
        if (holdsVault)
            QVERIFY(QFile::exists(folder.folder().workFileOwner()));
#endif
    }

    void passwordAndEnterPutTheVaultBack()
    {
        TestFolder& folder = *m_folder;
        leaveAnUnclosedSealedVault(folder);
        MessageLog log;
        answer(SealedPassword, Qt::Key_Return);
        VaultRecovery::offerUnclosedVault();
        // A right password and Return put the vault back without any message.
        QVERIFY2(log.isEmpty(), qPrintable(log.prompts().join(u'\n')));
        // The vault file stays sealed, and it opens with the same password to the saved vault.
        QVERIFY(SealedVault::isSealed(readFile(folder.folder().vaultFile(User))));
        QCOMPARE(vaultFileContent(folder), saved(SealedPassword));
        QCOMPARE(folder.workFileBytes(), TestFolder::marker(u"1"_s));
        QVERIFY(!QFile::exists(folder.folder().workFileOwner()));
    }

    void wrongPasswordAsksAgain()
    {
        TestFolder& folder = *m_folder;
        leaveAnUnclosedSealedVault(folder);
        const QByteArray work = folder.workFileBytes();
        MessageLog log;
        // Runs on each message shown. On the password error it first checks the work file is
        // untouched, then queues the right answer for the dialog's second showing.
        log.onShown = [&](const MessageBox::Shown& shown) {
            // After "Грешна парола" the window asks again; this time the right password.
            if (shown.prompt == u"Грешна парола"_s) {
                QCOMPARE(folder.workFileBytes(), work);
                answer(SealedPassword, Qt::Key_Enter);
            }
        };
        // The first try differs only in letter case, so it must be refused as a wrong password.
        answer(u"главна-парола"_s, Qt::Key_Return);
        VaultRecovery::offerUnclosedVault();
        // Only the one password error was shown; the second, right password succeeded quietly.
        QCOMPARE(log.prompts(), QStringList {u"Грешна парола"_s});
        QCOMPARE(vaultFileContent(folder), saved(SealedPassword));
        QCOMPARE(folder.workFileBytes(), TestFolder::marker(u"1"_s));
    }

    void escapeSetsItAsideStillSealed()
    {
        TestFolder& folder = *m_folder;
        leaveAnUnclosedSealedVault(folder);
        const QByteArray work = folder.workFileBytes();
        const QByteArray vaultFile = readFile(folder.folder().vaultFile(User));
        MessageLog log;
        // Esc ignores the partly typed password and sets the vault aside.
        answer(SealedPassword.left(3), Qt::Key_Escape);
        QVERIFY(VaultRecovery::offerUnclosedVault());
        QVERIFY(log.isEmpty());
        QCOMPARE(readFile(folder.folder().vaultFile(User)), vaultFile);
        const QList<SetAsideVault> setAside = SetAsideVault::of(folder.folder(), User, Settings::DefaultOffset);
        QCOMPARE(setAside.size(), 1);
        // The sealed work bytes are kept as they are, unlike the plain case, where they are
        // encoded as vault file content.
        QCOMPARE(readFile(setAside.first().path), work);
        QCOMPARE(folder.workFileBytes(), TestFolder::marker(u"1"_s));
        QVERIFY(!QFile::exists(folder.folder().workFileOwner()));
    }
};

QTEST_MAIN(TestRecovery)
#include "tst_recovery.moc"
