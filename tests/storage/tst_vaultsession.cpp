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

namespace {

constexpr int Offset = 7;
const QByteArray IdleMarker = "\"1\"\r\n"_ba;

VaultText filledVault(const QString& masterPassword)
{
    VaultText vault;
    vault.masterPassword = masterPassword;
    for (int s = 0; s < VaultText::SlotCount; ++s)
        vault.slotList[s] = {u"https://site%1.example"_s.arg(s + 1), u"user%1"_s.arg(s + 1), u"pass%1"_s.arg(s + 1)};
    return vault;
}

// An application folder with users whose vault files the program itself could have written.
class Folder
{
public:
    Folder()
        : folder(dir.path())
    {
        QDir().mkpath(folder.usersFolder());
        SafeFile::write(folder.workFile(), IdleMarker, nullptr);
    }

    void addUser(const QString& name, const VaultText& vault) { addUserFile(name, vault.serialize()); }
    void addUserFile(const QString& name, const QByteArray& plain)
    {
        QDir().mkpath(folder.userFolder(name));
        QVERIFY(VaultCodec::encodeFile(folder.vaultFile(name), plain, Offset, nullptr));
    }
    QByteArray bytes(const QString& path) const
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    QByteArray vaultBytes(const QString& name) const { return bytes(folder.vaultFile(name)); }
    QByteArray workBytes() const { return bytes(folder.workFile()); }
    bool hasOwnerRecord() const { return QFileInfo::exists(VaultSession::ownerRecordPath(folder)); }

    QTemporaryDir dir;
    AppFolder folder;
};

} // namespace

class TestVaultSession : public QObject
{
    Q_OBJECT

private slots:
    void unchangedVaultGoesBackByteForByte_data();
    void unchangedVaultGoesBackByteForByte();
    void savedEditsReachTheVault();
    void wrongPasswordWritesNothing();
    void damagedVaultIsRefused_data();
    void damagedVaultIsRefused();
    void changedWorkFileNeverReachesTheVault_data();
    void changedWorkFileNeverReachesTheVault();
    void unclosedVaultIsPutBackLater();
    void unclosedVaultBlocksOtherLogins();
    void unclosedVaultIsNotTakenOver_data();
    void unclosedVaultIsNotTakenOver();
    void idleMarkerKeepsAnUnclosedVault();
    void leftoverTemporariesAreRemoved();
    void unwritableVaultKeepsTheWorkFile();
};

void TestVaultSession::unchangedVaultGoesBackByteForByte_data()
{
    QTest::addColumn<VaultText>("vault");
    QTest::newRow("template: empty master password") << VaultText();
    QTest::newRow("plain") << filledVault(u"Tajna123"_s);
    QTest::newRow("with я") << filledVault(u"мояпарола"_s);
    QTest::newRow("with a quote") << filledVault(u"a\"b,c"_s);
    QTest::newRow("empty master, full slots") << filledVault(QString());
}

void TestVaultSession::unchangedVaultGoesBackByteForByte()
{
    QFETCH(VaultText, vault);
    Folder f;
    f.addUser(u"Ana"_s, vault);
    const QByteArray before = f.vaultBytes(u"Ana"_s);
    for (int round = 1; round <= 3; ++round) {
        VaultSession session(f.folder, Offset);
        VaultText opened;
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
    VaultText vault;
    QCOMPARE(session.open(u"Ana"_s, u"pw"_s, &vault, nullptr), VaultSession::Error::None);
    vault.slotList[19] = {u"last"_s, u"me"_s, u"secret"_s};
    QCOMPARE(session.save(vault, nullptr), VaultSession::Error::None);
    vault.masterPassword = u"new"_s;
    QCOMPARE(session.save(vault, nullptr), VaultSession::Error::None);
    QCOMPARE(session.close(nullptr), VaultSession::Error::None);
    QVERIFY(session.wipe(nullptr));
    QCOMPARE(f.vaultBytes(u"Ana"_s), VaultCodec::encodeFileContent(vault.serialize(), Offset));
}

void TestVaultSession::wrongPasswordWritesNothing()
{
    Folder f;
    f.addUser(u"Ana"_s, filledVault(u"Tajna"_s));
    VaultSession session(f.folder, Offset);
    QCOMPARE(session.open(u"Ana"_s, u"tajna"_s, nullptr, nullptr), VaultSession::Error::WrongPassword);
    QCOMPARE(f.workBytes(), IdleMarker);
    QVERIFY(!f.hasOwnerRecord());
    QVERIFY(!session.isOpen());
    QCOMPARE(session.close(nullptr), VaultSession::Error::NotOpen);
}

void TestVaultSession::damagedVaultIsRefused_data()
{
    QTest::addColumn<QByteArray>("plain");
    FieldWriter sixty;
    for (int i = 0; i < VaultText::FieldCount - 1; ++i)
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
    VaultText vault;
    QCOMPARE(session.open(u"Ana"_s, u"pw"_s, &vault, nullptr), VaultSession::Error::None);
    QVERIFY(SafeFile::write(f.folder.workFile(), stranger, nullptr));

    QString reason;
    QCOMPARE(session.save(vault, &reason), VaultSession::Error::WorkFileChanged);
    QVERIFY(reason.contains(QDir::toNativeSeparators(f.folder.workFile())));
    QCOMPARE(f.workBytes(), stranger);
    QCOMPARE(session.close(&reason), VaultSession::Error::WorkFileChanged);
    QCOMPARE(f.vaultBytes(u"Ana"_s), before);
    QVERIFY(session.isOpen());
}

void TestVaultSession::unclosedVaultIsPutBackLater()
{
    Folder f;
    f.addUser(u"Ana"_s, filledVault(u"pw"_s));
    VaultText saved;
    {
        // A run that saved and was then killed: nothing closes the session.
        VaultSession session(f.folder, Offset);
        QCOMPARE(session.open(u"Ana"_s, u"pw"_s, &saved, nullptr), VaultSession::Error::None);
        saved.slotList[0].password = u"changed"_s;
        QCOMPARE(session.save(saved, nullptr), VaultSession::Error::None);
    }
    VaultSession next(f.folder, Offset);
    QString user;
    QString reason;
    QCOMPARE(next.adoptUnclosed(&user, &reason), VaultSession::Error::None);
    QCOMPARE(user, u"Ana"_s);
    QCOMPARE(next.close(&reason), VaultSession::Error::None);
    QVERIFY(next.wipe(&reason));
    QCOMPARE(f.vaultBytes(u"Ana"_s), VaultCodec::encodeFileContent(saved.serialize(), Offset));
    QCOMPARE(f.workBytes(), IdleMarker);

    VaultSession idle(f.folder, Offset);
    QCOMPARE(idle.adoptUnclosed(&user, &reason), VaultSession::Error::None);
    QVERIFY(user.isEmpty());
}

void TestVaultSession::unclosedVaultBlocksOtherLogins()
{
    Folder f;
    f.addUser(u"Ana"_s, filledVault(u"pw"_s));
    f.addUser(u"Boris"_s, VaultText());
    VaultSession killed(f.folder, Offset);
    QCOMPARE(killed.open(u"Ana"_s, u"pw"_s, nullptr, nullptr), VaultSession::Error::None);
    const QByteArray left = f.workBytes();

    VaultSession other(f.folder, Offset);
    QCOMPARE(other.open(u"Boris"_s, QString(), nullptr, nullptr), VaultSession::Error::UnclosedVault);
    QCOMPARE(other.open(u"Ana"_s, u"pw"_s, nullptr, nullptr), VaultSession::Error::UnclosedVault);
    QCOMPARE(f.workBytes(), left);
}

void TestVaultSession::unclosedVaultIsNotTakenOver_data()
{
    QTest::addColumn<QString>("damage");
    QTest::newRow("no record") << u"no record"_s;
    QTest::newRow("work file writable by others") << u"work file 0666"_s;
    QTest::newRow("record writable by others") << u"record 0622"_s;
    QTest::newRow("record is a link") << u"record link"_s;
    QTest::newRow("record names a path") << u"record ../x"_s;
    QTest::newRow("record is empty") << u"record empty"_s;
}

void TestVaultSession::unclosedVaultIsNotTakenOver()
{
    QFETCH(QString, damage);
    Folder f;
    f.addUser(u"Ana"_s, filledVault(u"pw"_s));
    const QByteArray vaultBefore = f.vaultBytes(u"Ana"_s);
    {
        VaultSession killed(f.folder, Offset);
        QCOMPARE(killed.open(u"Ana"_s, u"pw"_s, nullptr, nullptr), VaultSession::Error::None);
    }
    const QString record = VaultSession::ownerRecordPath(f.folder);
    if (damage == u"no record")
        QFile::remove(record);
    if (damage == u"work file 0666")
        QFile::setPermissions(f.folder.workFile(), QFile::Permissions(0x6666));
    if (damage == u"record 0622")
        QFile::setPermissions(record, QFile::ReadOwner | QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther);
    if (damage == u"record link") {
        const QString elsewhere = f.dir.filePath(u"elsewhere"_s);
        QVERIFY(QFile::rename(record, elsewhere));
        QVERIFY(QFile::link(elsewhere, record));
    }
    if (damage == u"record ../x") {
        FieldWriter writer;
        writer.writeField(u"../x"_s);
        QVERIFY(SafeFile::write(record, writer.data(), nullptr));
    }
    if (damage == u"record empty")
        QVERIFY(SafeFile::write(record, QByteArray(), nullptr));
    const QByteArray workBefore = f.workBytes();

    VaultSession next(f.folder, Offset);
    QString user;
    QString reason;
    QCOMPARE(next.adoptUnclosed(&user, &reason), VaultSession::Error::WorkFileForeign);
    QVERIFY(!reason.isEmpty());
    QVERIFY(user.isEmpty());
    QVERIFY(!next.isOpen());
    QCOMPARE(f.workBytes(), workBefore);
    QCOMPARE(f.vaultBytes(u"Ana"_s), vaultBefore);
}

void TestVaultSession::idleMarkerKeepsAnUnclosedVault()
{
    Folder f;
    f.addUser(u"Ana"_s, filledVault(u"pw"_s));
    VaultSession killed(f.folder, Offset);
    QCOMPARE(killed.open(u"Ana"_s, u"pw"_s, nullptr, nullptr), VaultSession::Error::None);
    const QByteArray left = f.workBytes();
    QVERIFY(VaultSession::writeIdleMarker(f.folder, Offset, u"0"_s, nullptr));
    QCOMPARE(f.workBytes(), left);

    QVERIFY(killed.close(nullptr) == VaultSession::Error::None && killed.wipe(nullptr));
    QVERIFY(VaultSession::writeIdleMarker(f.folder, Offset, u"0"_s, nullptr));
    QCOMPARE(f.workBytes(), "\"0\"\r\n"_ba);
}

void TestVaultSession::leftoverTemporariesAreRemoved()
{
    Folder f;
    const QString leftover = f.folder.root() + u"/Data1.dat.part-0a3xyz9"_s;
    const QString unrelated = f.folder.root() + u"/Data1.dat.bak"_s;
    QVERIFY(SafeFile::write(leftover, filledVault(u"pw"_s).serialize(), nullptr));
    QVERIFY(SafeFile::write(unrelated, "mine"_ba, nullptr));
    VaultSession::removeLeftovers(f.folder);
    QVERIFY(!QFileInfo::exists(leftover));
    QCOMPARE(f.bytes(unrelated), "mine"_ba);
    QCOMPARE(f.workBytes(), IdleMarker);
}

void TestVaultSession::unwritableVaultKeepsTheWorkFile()
{
    Folder f;
    f.addUser(u"Ana"_s, filledVault(u"pw"_s));
    VaultSession session(f.folder, Offset);
    VaultText vault;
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
