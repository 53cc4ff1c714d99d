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

// A vault left open by a session that never closed: put back later, guarded from other logins and from the idle marker.
class TestUnclosedVault : public QObject
{
    Q_OBJECT

private slots:
    void unclosedVaultIsPutBackLater();
    void unclosedVaultBlocksOtherLogins();
    void unclosedVaultIsNotTakenOver_data();
    void unclosedVaultIsNotTakenOver();
    void idleMarkerKeepsAnUnclosedVault();
    void leftoverTemporariesAreRemoved();
};

void TestUnclosedVault::unclosedVaultIsPutBackLater()
{
    Folder f;
    f.addUser(u"Ana"_s, filledVault(u"pw"_s));
    Vault saved;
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

void TestUnclosedVault::unclosedVaultBlocksOtherLogins()
{
    Folder f;
    f.addUser(u"Ana"_s, filledVault(u"pw"_s));
    f.addUser(u"Boris"_s, Vault());
    VaultSession killed(f.folder, Offset);
    QCOMPARE(killed.open(u"Ana"_s, u"pw"_s, nullptr, nullptr), VaultSession::Error::None);
    const QByteArray left = f.workBytes();

    VaultSession other(f.folder, Offset);
    QCOMPARE(other.open(u"Boris"_s, QString(), nullptr, nullptr), VaultSession::Error::UnclosedVault);
    QCOMPARE(other.open(u"Ana"_s, u"pw"_s, nullptr, nullptr), VaultSession::Error::UnclosedVault);
    QCOMPARE(f.workBytes(), left);
}

void TestUnclosedVault::unclosedVaultIsNotTakenOver_data()
{
    QTest::addColumn<QString>("damage");
    QTest::newRow("no record") << u"no record"_s;
    QTest::newRow("work file writable by others") << u"work file 0666"_s;
    QTest::newRow("record writable by others") << u"record 0622"_s;
    QTest::newRow("record is a link") << u"record link"_s;
    QTest::newRow("record names a path") << u"record ../x"_s;
    QTest::newRow("record is empty") << u"record empty"_s;
}

void TestUnclosedVault::unclosedVaultIsNotTakenOver()
{
    QFETCH(QString, damage);
    Folder f;
    f.addUser(u"Ana"_s, filledVault(u"pw"_s));
    const QByteArray vaultBefore = f.vaultBytes(u"Ana"_s);
    {
        VaultSession killed(f.folder, Offset);
        QCOMPARE(killed.open(u"Ana"_s, u"pw"_s, nullptr, nullptr), VaultSession::Error::None);
    }
    const QString record = f.folder.workFileOwner();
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

void TestUnclosedVault::idleMarkerKeepsAnUnclosedVault()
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

void TestUnclosedVault::leftoverTemporariesAreRemoved()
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

QTEST_GUILESS_MAIN(TestUnclosedVault)
#include "tst_unclosedvault.moc"
