/*
 * Tests VaultSession through a vault's life. open checks the typed password against the user's
 * vault file and puts the vault's text into the work file with an owner record. save writes edits
 * there, and close writes the work file back into the vault file. After close and wipe, the work
 * file holds the idle marker again and no owner record remains. TestFolder and the SessionFolder
 * helpers build the folder, the users and the vaults, and read files back. Each test checks both
 * the returned VaultSession::Error and the files left behind, so a refused step must leave the
 * vault file, the work file and the owner record as they were.
 */
#include "SessionFolder.h"
#include "TestFolder.h"

#include "storage/Settings.h"

#include "storage/SafeFile.h"
#include "storage/TextFile.h"
#include "storage/VaultCodec.h"
#include "storage/VaultSession.h"
#include "storage/WorkFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace SessionFolder;

namespace {

// The bytes a vault file's CR LF becomes when unscrambled with the default offset. open must keep
// them out of the work file, and a closed vault file decodes to the vault text followed by them.
const QByteArray UnscrambledLineEnd = VaultCodec::unscramble("\r\n"_ba, Settings::DefaultOffset);

// A session on the test folder with the program's default offset, for tests that build TestFolder
// with its default constructor.
VaultSession defaultSession(const TestFolder& folder)
{
    return VaultSession(folder.folder(), Settings::DefaultOffset);
}

} // namespace

// One vault's road through a session: the login's open, the saves, the close that puts it back, and the
// transfers between the vault file and the work file that they make.
class TestVaultSession : public QObject
{
    Q_OBJECT

private slots:
    void unchangedVaultGoesBackByteForByte_data();
    void unchangedVaultGoesBackByteForByte();
    void savedEditsReachTheVault();
    void wrongPasswordWritesNothing_data();
    void wrongPasswordWritesNothing();
    void typedPasswordMatchesOnlyTheMasterPassword_data();
    void typedPasswordMatchesOnlyTheMasterPassword();
    void missingVaultFileIsNamed();
    void damagedVaultIsRefused_data();
    void damagedVaultIsRefused();
    void changedWorkFileNeverReachesTheVault_data();
    void changedWorkFileNeverReachesTheVault();
    void unwritableVaultKeepsTheWorkFile();
    void emptyUserNameOpensNothing();
    void openGivesTheVaultText();
    void missingVaultNamesTheFileAndWritesNothing();
    void openPutsTheVaultIntoTheWorkFileWithoutTheLineEnd();
    void closeTakesTheWholeWorkFile();
    void unreadableWorkFileGivesTheReasonAndKeepsTheVault();
    void closeWritesOneLineThatDecodesBack();
    void closeWithoutAnOpenVaultWritesNothing();
};

void TestVaultSession::unchangedVaultGoesBackByteForByte_data()
{
    QTest::addColumn<Vault>("vault");
    // The template case has every field empty, the master password included, and must still open
    // with an empty typed password.
    QTest::newRow("template: empty master password") << Vault();
    QTest::newRow("plain") << filledVault(u"Tajna123"_s);
    QTest::newRow("with я") << filledVault(u"мояпарола"_s);
    QTest::newRow("with a quote") << filledVault(u"a\"b,c"_s);
    QTest::newRow("empty master, full slots") << filledVault(QString());
}

void TestVaultSession::unchangedVaultGoesBackByteForByte()
{
    QFETCH(Vault, vault);
    TestFolder f(Offset, IdleMarker);
    f.addUser(u"Ana"_s, vault);
    const QByteArray before = f.vaultFileBytes(u"Ana"_s);
    // Three rounds show the bytes are stable: each close must put back exactly what the previous
    // one left, not merely an equal vault.
    for (int round = 1; round <= 3; ++round) {
        VaultSession session(f.folder(), Offset);
        Vault opened;
        QString reason;
        QCOMPARE(session.open(u"Ana"_s, vault.masterPassword, &opened, &reason), VaultSession::Error::None);
        QCOMPARE(opened, vault);
        // While the vault is open, the work file holds exactly the serialized text and an owner
        // record exists.
        QCOMPARE(f.workFileBytes(), vault.serialize());
        QVERIFY(f.hasOwnerRecord());
        // close comes before wipe. After both, the vault file is byte-identical, the work file is
        // back to the idle marker, and the owner record is gone.
        QCOMPARE(session.close(&reason), VaultSession::Error::None);
        QVERIFY2(session.wipe(&reason), qPrintable(reason));
        QCOMPARE(f.vaultFileBytes(u"Ana"_s), before);
        QCOMPARE(f.workFileBytes(), IdleMarker);
        QVERIFY(!f.hasOwnerRecord());
    }
}

void TestVaultSession::savedEditsReachTheVault()
{
    TestFolder f(Offset, IdleMarker);
    f.addUser(u"Ana"_s, filledVault(u"pw"_s));
    VaultSession session(f.folder(), Offset);
    Vault vault;
    QCOMPARE(session.open(u"Ana"_s, u"pw"_s, &vault, nullptr), VaultSession::Error::None);
    vault.slotList[19] = {u"last"_s, u"me"_s, u"secret"_s};
    QCOMPARE(session.save(vault, nullptr), VaultSession::Error::None);
    vault.masterPassword = u"new"_s;
    // The second save replaces the first, and the changed master password must reach the vault
    // file too, so the expected bytes come from the final vault.
    QCOMPARE(session.save(vault, nullptr), VaultSession::Error::None);
    QCOMPARE(session.close(nullptr), VaultSession::Error::None);
    QVERIFY(session.wipe(nullptr));
    QCOMPARE(f.vaultFileBytes(u"Ana"_s), VaultCodec::encodeFileContent(vault.serialize(), Offset));
}

void TestVaultSession::wrongPasswordWritesNothing_data()
{
    QTest::addColumn<QString>("master");
    QTest::addColumn<QString>("typed");
    // Each row differs from the master password in one way: letter case, nothing typed, something
    // typed where there is no master, or only a prefix.
    QTest::newRow("letter case") << u"Tajna"_s << u"tajna"_s;
    QTest::newRow("nothing typed for a master password") << u"Tajna"_s << QString();
    QTest::newRow("a password typed where there is none") << QString() << u"Tajna"_s;
    QTest::newRow("the start of it") << u"Tajna"_s << u"Taj"_s;
}

void TestVaultSession::wrongPasswordWritesNothing()
{
    QFETCH(QString, master);
    QFETCH(QString, typed);
    TestFolder f(Offset, IdleMarker);
    f.addUser(u"Ana"_s, filledVault(master));
    VaultSession session(f.folder(), Offset);
    // Null out-pointers are allowed. A refusal leaves the work file at the marker, writes no owner
    // record and leaves nothing open, which close then reports as NotOpen.
    QCOMPARE(session.open(u"Ana"_s, typed, nullptr, nullptr), VaultSession::Error::WrongPassword);
    QCOMPARE(f.workFileBytes(), IdleMarker);
    QVERIFY(!f.hasOwnerRecord());
    QVERIFY(!session.isOpen());
    QCOMPARE(session.close(nullptr), VaultSession::Error::NotOpen);
}

void TestVaultSession::typedPasswordMatchesOnlyTheMasterPassword_data()
{
    QTest::addColumn<QString>("master");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("matches");
    QTest::newRow("same") << u"Tajna"_s << u"Tajna"_s << true;
    QTest::newRow("letter case") << u"Tajna"_s << u"tajna"_s << false;
    QTest::newRow("empty typed, master set") << u"Tajna"_s << QString() << false;
    QTest::newRow("typed, master empty") << QString() << u"x"_s << false;
    // Two empty passwords match.
    QTest::newRow("both empty") << QString() << QString() << true;
    // A decomposed й, и followed by a combining breve, must match the composed й stored as the
    // master password.
    QTest::newRow("decomposed й typed") << u"й"_s << u"и\u0306"_s << true;
    QTest::newRow("a prefix") << u"Tajna"_s << u"Taj"_s << false;
}

void TestVaultSession::typedPasswordMatchesOnlyTheMasterPassword()
{
    QFETCH(QString, master);
    QFETCH(QString, typed);
    QFETCH(bool, matches);
    const Vault stored = filledVault(master);
    QCOMPARE(stored.matchesMasterPassword(typed), matches);
    // The login asks the same question of the vault file.
    TestFolder f(Offset, IdleMarker);
    f.addUser(u"Ana"_s, stored);
    VaultSession session(f.folder(), Offset);
    QCOMPARE(session.open(u"Ana"_s, typed, nullptr, nullptr),
             matches ? VaultSession::Error::None : VaultSession::Error::WrongPassword);
    // Only a match fills the work file, and then with the stored vault's exact text.
    QCOMPARE(f.workFileBytes(), matches ? stored.serialize() : IdleMarker);
}

void TestVaultSession::missingVaultFileIsNamed()
{
    TestFolder f(Offset, IdleMarker);
    VaultSession session(f.folder(), Offset);
    Vault vault;
    vault.masterPassword = u"kept"_s;
    QString reason;
    // The out vault must stay untouched when the file is missing, which the sentinel master
    // password checks.
    QCOMPARE(session.open(u"Ana"_s, QString(), &vault, &reason), VaultSession::Error::VaultUnreadable);
    // The reason must contain the vault file's path with native separators.
    QVERIFY2(reason.contains(QDir::toNativeSeparators(f.folder().vaultFile(u"Ana"_s))), qPrintable(reason));
    QCOMPARE(vault.masterPassword, u"kept"_s);
    QCOMPARE(f.workFileBytes(), IdleMarker);
}

void TestVaultSession::damagedVaultIsRefused_data()
{
    QTest::addColumn<QByteArray>("plain");
    FieldWriter sixty;
    // FieldCount − 1 empty fields: one short of a whole vault.
    for (int i = 0; i < Vault::FieldCount - 1; ++i)
        sixty.writeField(QString());
    const QByteArray residue = VaultCodec::unscramble("\r\n"_ba, Offset);
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("sixty fields") << sixty.data();
    // A residue line after the sixty fields must not be counted as the missing field.
    QTest::newRow("sixty fields and a residue line") << sixty.data() + residue + "\r\n"_ba;
    QTest::newRow("one field") << "\"\"\r\n"_ba;
}

void TestVaultSession::damagedVaultIsRefused()
{
    QFETCH(QByteArray, plain);
    TestFolder f(Offset, IdleMarker);
    f.addUserFile(u"Ana"_s, plain);
    VaultSession session(f.folder(), Offset);
    QString reason;
    // Damage is found before anything is written: the result is VaultDamaged with a reason, the
    // work file is still the marker, and there is no owner record.
    QCOMPARE(session.open(u"Ana"_s, QString(), nullptr, &reason), VaultSession::Error::VaultDamaged);
    QVERIFY(!reason.isEmpty());
    QCOMPARE(f.workFileBytes(), IdleMarker);
    QVERIFY(!f.hasOwnerRecord());
}

void TestVaultSession::changedWorkFileNeverReachesTheVault_data()
{
    QTest::addColumn<QByteArray>("stranger");
    // Even bytes equal to the idle marker, or an empty file, count as a change once a vault is
    // open.
    QTest::newRow("the marker") << IdleMarker;
    // The first 200 bytes of the very vault that was opened still differ from what open wrote.
    QTest::newRow("half a vault") << filledVault(u"pw"_s).serialize().left(200);
    // A whole, valid vault with another master password is refused all the same.
    QTest::newRow("another user's vault") << filledVault(u"Boris"_s).serialize();
    QTest::newRow("nothing") << QByteArray();
}

void TestVaultSession::changedWorkFileNeverReachesTheVault()
{
    QFETCH(QByteArray, stranger);
    TestFolder f(Offset, IdleMarker);
    f.addUser(u"Ana"_s, filledVault(u"pw"_s));
    const QByteArray before = f.vaultFileBytes(u"Ana"_s);
    VaultSession session(f.folder(), Offset);
    Vault vault;
    QCOMPARE(session.open(u"Ana"_s, u"pw"_s, &vault, nullptr), VaultSession::Error::None);
    QVERIFY(SafeFile::write(f.folder().workFile(), stranger, nullptr));

    QString reason;
    // save refuses with WorkFileChanged, mentions Data1.dat in its reason, and leaves the other
    // bytes in the work file in place.
    QCOMPARE(session.save(vault, &reason), VaultSession::Error::WorkFileChanged);
    QVERIFY(reason.contains(u"Data1.dat"_s));
    QCOMPARE(f.workFileBytes(), stranger);
    // close refuses for the same reason; the vault file keeps its bytes and the session stays
    // open.
    QCOMPARE(session.close(&reason), VaultSession::Error::WorkFileChanged);
    QCOMPARE(f.vaultFileBytes(u"Ana"_s), before);
    QVERIFY(session.isOpen());
}

void TestVaultSession::unwritableVaultKeepsTheWorkFile()
{
    TestFolder f(Offset, IdleMarker);
    f.addUser(u"Ana"_s, filledVault(u"pw"_s));
    VaultSession session(f.folder(), Offset);
    Vault vault;
    QCOMPARE(session.open(u"Ana"_s, u"pw"_s, &vault, nullptr), VaultSession::Error::None);
    const QByteArray work = f.workFileBytes();
    // Removing the user's folder makes the vault file impossible to write.
    QVERIFY(QDir(f.folder().userFolder(u"Ana"_s)).removeRecursively());

    QString reason;
    // The failed close leaves the work file's bytes, the owner record and the open session as they
    // were.
    QCOMPARE(session.close(&reason), VaultSession::Error::VaultUnwritable);
    QVERIFY(!reason.isEmpty());
    QCOMPARE(f.workFileBytes(), work);
    QVERIFY(f.hasOwnerRecord());
    QVERIFY(session.isOpen());
}

void TestVaultSession::emptyUserNameOpensNothing()
{
    TestFolder folder;
    const QByteArray work = folder.workFileBytes();
    QString reason;
    VaultSession s = defaultSession(folder);
    // An empty user name is refused as UnusableName before any file changes.
    QCOMPARE(s.open(QString(), QString(), nullptr, &reason), VaultSession::Error::UnusableName);
    QVERIFY(!reason.isEmpty());
    QCOMPARE(folder.workFileBytes(), work);
}

void TestVaultSession::openGivesTheVaultText()
{
    TestFolder folder;
    const Vault vault = sampleVault(u"Моята я"_s);
    // A Cyrillic user name and a master password containing я must survive the trip through the
    // vault file.
    folder.addUser(u"Иван"_s, vault);
    Vault opened;
    QString reason;
    VaultSession s = defaultSession(folder);
    QCOMPARE(s.open(u"Иван"_s, u"Моята я"_s, &opened, &reason), VaultSession::Error::None);
    QCOMPARE(opened, vault);
}

void TestVaultSession::missingVaultNamesTheFileAndWritesNothing()
{
    TestFolder folder;
    const QByteArray work = folder.workFileBytes();
    QString reason;
    VaultSession s = defaultSession(folder);
    QCOMPARE(s.open(u"никой"_s, QString(), nullptr, &reason), VaultSession::Error::VaultUnreadable);
    // The reason must contain the user name.
    QVERIFY2(reason.contains(u"никой"_s), qPrintable(reason));
    QCOMPARE(folder.workFileBytes(), work);
}

void TestVaultSession::openPutsTheVaultIntoTheWorkFileWithoutTheLineEnd()
{
    TestFolder folder;
    const Vault vault = sampleVault(u"пак"_s);
    folder.addUser(u"Иван"_s, vault);
    VaultSession s = defaultSession(folder);
    QCOMPARE(s.open(u"Иван"_s, u"пак"_s, nullptr, nullptr), VaultSession::Error::None);
    QCOMPARE(folder.workFileBytes(), vault.serialize());
    // The residue left by the vault file's own line end must be dropped before the work file is
    // written.
    QVERIFY(!folder.workFileBytes().contains(UnscrambledLineEnd));
}

void TestVaultSession::closeTakesTheWholeWorkFile()
{
    TestFolder folder;
    folder.addUser(u"Иван"_s, sampleVault(u"pw"_s));
    VaultSession s = defaultSession(folder);
    Vault vault;
    QCOMPARE(s.open(u"Иван"_s, u"pw"_s, &vault, nullptr), VaultSession::Error::None);
    // An edit saved through the session must be in the vault file after close.
    vault.slotList[19].password = u"последна"_s;
    QCOMPARE(s.save(vault, nullptr), VaultSession::Error::None);
    QCOMPARE(s.close(nullptr), VaultSession::Error::None);
    QCOMPARE(folder.decodeVaultFile(u"Иван"_s), vault);
}

void TestVaultSession::unreadableWorkFileGivesTheReasonAndKeepsTheVault()
{
    TestFolder folder;
    folder.addUser(u"Иван"_s, sampleVault(u"pw"_s));
    const QString vaultFile = folder.folder().vaultFile(u"Иван"_s);
    const QByteArray before = readFile(vaultFile);
    VaultSession s = defaultSession(folder);
    QCOMPARE(s.open(u"Иван"_s, u"pw"_s, nullptr, nullptr), VaultSession::Error::None);
    // Deleting the work file after open leaves close nothing to read.
    QVERIFY(QFile::remove(folder.folder().workFile()));
    QString reason;
    // close reports WorkFileUnreadable with a reason and leaves the vault file's bytes as they
    // were.
    QCOMPARE(s.close(&reason), VaultSession::Error::WorkFileUnreadable);
    QVERIFY(!reason.isEmpty());
    QCOMPARE(readFile(vaultFile), before);
}

void TestVaultSession::closeWritesOneLineThatDecodesBack()
{
    TestFolder folder;
    const Vault vault = sampleVault(u"я"_s);
    folder.addUser(u"Иван"_s, vault);
    VaultSession s = defaultSession(folder);
    QCOMPARE(s.open(u"Иван"_s, u"я"_s, nullptr, nullptr), VaultSession::Error::None);
    QCOMPARE(s.close(nullptr), VaultSession::Error::None);
    const QByteArray file = readFile(folder.folder().vaultFile(u"Иван"_s));
    // The closed vault file is a single line: one LF, at the end, after CR.
    QCOMPARE(file.count('\n'), 1);
    QVERIFY(file.endsWith("\r\n"));
    // Decoding gives the vault text followed by the residue of that final line end.
    QCOMPARE(VaultCodec::decodeFileContent(file, Settings::DefaultOffset), vault.serialize() + UnscrambledLineEnd);
}

void TestVaultSession::closeWithoutAnOpenVaultWritesNothing()
{
    TestFolder folder;
    VaultSession s = defaultSession(folder);
    QCOMPARE(s.close(nullptr), VaultSession::Error::NotOpen);
    // A refused close creates nothing in the users folder.
    QCOMPARE(QDir(folder.folder().usersFolder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
}

QTEST_GUILESS_MAIN(TestVaultSession)
#include "tst_vaultsession.moc"
