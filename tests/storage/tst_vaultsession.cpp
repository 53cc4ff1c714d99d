#include "SessionFolder.h"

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
};

void TestVaultSession::unchangedVaultGoesBackByteForByte_data()
{
    QTest::addColumn<Vault>("vault");
    QTest::newRow("template: empty master password") << Vault();
    QTest::newRow("plain") << filledVault(u"Tajna123"_s);
    QTest::newRow("with я") << filledVault(u"мояпарола"_s);
    QTest::newRow("with a quote") << filledVault(u"a\"b,c"_s);
    QTest::newRow("empty master, full slots") << filledVault(QString());
}

void TestVaultSession::unchangedVaultGoesBackByteForByte()
{
    QFETCH(Vault, vault);
    Folder f;
    f.addUser(u"Ana"_s, vault);
    const QByteArray before = f.vaultBytes(u"Ana"_s);
    for (int round = 1; round <= 3; ++round) {
        VaultSession session(f.folder, Offset);
        Vault opened;
        QString reason;
        QCOMPARE(session.open(u"Ana"_s, vault.masterPassword, &opened, &reason), VaultSession::Error::None);
        QCOMPARE(opened, vault);
        QCOMPARE(f.workBytes(), vault.serialize());
        QVERIFY(f.hasOwnerRecord());
        QCOMPARE(session.close(&reason), VaultSession::Error::None);
        QVERIFY2(session.wipe(&reason), qPrintable(reason));
        QCOMPARE(f.vaultBytes(u"Ana"_s), before);
        QCOMPARE(f.workBytes(), IdleMarker);
        QVERIFY(!f.hasOwnerRecord());
    }
}

void TestVaultSession::savedEditsReachTheVault()
{
    Folder f;
    f.addUser(u"Ana"_s, filledVault(u"pw"_s));
    VaultSession session(f.folder, Offset);
    Vault vault;
    QCOMPARE(session.open(u"Ana"_s, u"pw"_s, &vault, nullptr), VaultSession::Error::None);
    vault.slotList[19] = {u"last"_s, u"me"_s, u"secret"_s};
    QCOMPARE(session.save(vault, nullptr), VaultSession::Error::None);
    vault.masterPassword = u"new"_s;
    QCOMPARE(session.save(vault, nullptr), VaultSession::Error::None);
    QCOMPARE(session.close(nullptr), VaultSession::Error::None);
    QVERIFY(session.wipe(nullptr));
    QCOMPARE(f.vaultBytes(u"Ana"_s), VaultCodec::encodeFileContent(vault.serialize(), Offset));
}

void TestVaultSession::wrongPasswordWritesNothing_data()
{
    QTest::addColumn<QString>("master");
    QTest::addColumn<QString>("typed");
    QTest::newRow("letter case") << u"Tajna"_s << u"tajna"_s;
    QTest::newRow("nothing typed for a master password") << u"Tajna"_s << QString();
    QTest::newRow("a password typed where there is none") << QString() << u"Tajna"_s;
    QTest::newRow("the start of it") << u"Tajna"_s << u"Taj"_s;
}

void TestVaultSession::wrongPasswordWritesNothing()
{
    QFETCH(QString, master);
    QFETCH(QString, typed);
    Folder f;
    f.addUser(u"Ana"_s, filledVault(master));
    VaultSession session(f.folder, Offset);
    QCOMPARE(session.open(u"Ana"_s, typed, nullptr, nullptr), VaultSession::Error::WrongPassword);
    QCOMPARE(f.workBytes(), IdleMarker);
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
    QTest::newRow("both empty") << QString() << QString() << true;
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
    Folder f;
    f.addUser(u"Ana"_s, stored);
    VaultSession session(f.folder, Offset);
    QCOMPARE(session.open(u"Ana"_s, typed, nullptr, nullptr),
             matches ? VaultSession::Error::None : VaultSession::Error::WrongPassword);
    QCOMPARE(f.workBytes(), matches ? stored.serialize() : IdleMarker);
}

void TestVaultSession::missingVaultFileIsNamed()
{
    Folder f;
    VaultSession session(f.folder, Offset);
    Vault vault;
    vault.masterPassword = u"kept"_s;
    QString reason;
    QCOMPARE(session.open(u"Ana"_s, QString(), &vault, &reason), VaultSession::Error::VaultUnreadable);
    QVERIFY2(reason.contains(QDir::toNativeSeparators(f.folder.vaultFile(u"Ana"_s))), qPrintable(reason));
    QCOMPARE(vault.masterPassword, u"kept"_s);
    QCOMPARE(f.workBytes(), IdleMarker);
}

void TestVaultSession::damagedVaultIsRefused_data()
{
    QTest::addColumn<QByteArray>("plain");
    FieldWriter sixty;
    for (int i = 0; i < Vault::FieldCount - 1; ++i)
        sixty.writeField(QString());
    const QByteArray residue = VaultCodec::unscramble("\r\n"_ba, Offset);
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("sixty fields") << sixty.data();
    QTest::newRow("sixty fields and a residue line") << sixty.data() + residue + "\r\n"_ba;
    QTest::newRow("one field") << "\"\"\r\n"_ba;
}

void TestVaultSession::damagedVaultIsRefused()
{
    QFETCH(QByteArray, plain);
    Folder f;
    f.addUserFile(u"Ana"_s, plain);
    VaultSession session(f.folder, Offset);
    QString reason;
    QCOMPARE(session.open(u"Ana"_s, QString(), nullptr, &reason), VaultSession::Error::VaultDamaged);
    QVERIFY(!reason.isEmpty());
    QCOMPARE(f.workBytes(), IdleMarker);
    QVERIFY(!f.hasOwnerRecord());
}

void TestVaultSession::changedWorkFileNeverReachesTheVault_data()
{
    QTest::addColumn<QByteArray>("stranger");
    QTest::newRow("the marker") << IdleMarker;
    QTest::newRow("half a vault") << filledVault(u"pw"_s).serialize().left(200);
    QTest::newRow("another user's vault") << filledVault(u"Boris"_s).serialize();
    QTest::newRow("nothing") << QByteArray();
}

void TestVaultSession::changedWorkFileNeverReachesTheVault()
{
    QFETCH(QByteArray, stranger);
    Folder f;
    f.addUser(u"Ana"_s, filledVault(u"pw"_s));
    const QByteArray before = f.vaultBytes(u"Ana"_s);
    VaultSession session(f.folder, Offset);
    Vault vault;
    QCOMPARE(session.open(u"Ana"_s, u"pw"_s, &vault, nullptr), VaultSession::Error::None);
    QVERIFY(SafeFile::write(f.folder.workFile(), stranger, nullptr));

    QString reason;
    QCOMPARE(session.save(vault, &reason), VaultSession::Error::WorkFileChanged);
    QVERIFY(reason.contains(u"Data1.dat"_s));
    QCOMPARE(f.workBytes(), stranger);
    QCOMPARE(session.close(&reason), VaultSession::Error::WorkFileChanged);
    QCOMPARE(f.vaultBytes(u"Ana"_s), before);
    QVERIFY(session.isOpen());
}

void TestVaultSession::unwritableVaultKeepsTheWorkFile()
{
    Folder f;
    f.addUser(u"Ana"_s, filledVault(u"pw"_s));
    VaultSession session(f.folder, Offset);
    Vault vault;
    QCOMPARE(session.open(u"Ana"_s, u"pw"_s, &vault, nullptr), VaultSession::Error::None);
    const QByteArray work = f.workBytes();
    QVERIFY(QDir(f.folder.userFolder(u"Ana"_s)).removeRecursively());

    QString reason;
    QCOMPARE(session.close(&reason), VaultSession::Error::VaultUnwritable);
    QVERIFY(!reason.isEmpty());
    QCOMPARE(f.workBytes(), work);
    QVERIFY(f.hasOwnerRecord());
    QVERIFY(session.isOpen());
}

QTEST_GUILESS_MAIN(TestVaultSession)
#include "tst_vaultsession.moc"
