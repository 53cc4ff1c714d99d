/*
 * Tests how VaultSession treats a work file left by a session that never closed. Each test builds
 * a TestFolder whose work file holds the idle marker and adds users with vaults. It then opens a
 * session, often in a scope that ends without close to stand for a killed run. A second
 * VaultSession on the same folder calls adoptUnclosed. Depending on the owner record beside the
 * work file (workFileOwner), that call names the user, refuses with WorkFileUnclaimed or
 * WorkFileForeign, or finds nothing open. After close and wipe or setAside, the work file goes
 * back to the idle marker and logins work again.
 */
#include "SessionFolder.h"

#include "storage/SafeFile.h"
#include "storage/SetAsideVault.h"
#include "storage/TextFile.h"
#include "storage/VaultCodec.h"
#include "storage/VaultSession.h"
#include "storage/WorkFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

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
    void unclaimedVaultIsSetAsideInTheApplicationFolder_data();
    void unclaimedVaultIsSetAsideInTheApplicationFolder();
    void vaultThatCannotGoBackIsSetAsideForItsOwner_data();
    void vaultThatCannotGoBackIsSetAsideForItsOwner();
    void anInterruptedSaveIsStillVouchedFor();
    void anotherAccountsFilesAreNeverTouched_data();
    void anotherAccountsFilesAreNeverTouched();
    void idleMarkerKeepsAnUnclosedVault();
    void leftoverTemporariesAreRemoved();
};

void TestUnclosedVault::unclosedVaultIsPutBackLater()
{
    TestFolder f(Offset, IdleMarker);
    f.addUser(u"Ana"_s, filledVault(u"pw"_s));
    Vault saved;
    {
        // A run that saved and was then killed: nothing closes the session.
        VaultSession session(f.folder(), Offset);
        QCOMPARE(session.open(u"Ana"_s, u"pw"_s, &saved, nullptr), VaultSession::Error::None);
        saved.slotList[0].password = u"changed"_s;
        QCOMPARE(session.save(saved, nullptr), VaultSession::Error::None);
    }
    // A fresh session on the same folder finds Ana's vault still in the work file; adoptUnclosed
    // takes it over and names her.
    VaultSession next(f.folder(), Offset);
    QString user;
    QString reason;
    QCOMPARE(next.adoptUnclosed(&user, &reason), VaultSession::Error::None);
    QCOMPARE(user, u"Ana"_s);
    QCOMPARE(next.close(&reason), VaultSession::Error::None);
    QVERIFY(next.wipe(&reason));
    // Closing the adopted session writes the changed vault that save accepted, encoded with the
    // same Offset, into Ana's vault file, so the kill loses nothing.
    QCOMPARE(f.vaultFileBytes(u"Ana"_s), VaultCodec::encodeFileContent(saved.serialize(), Offset));
    // Close and wipe leave only the idle marker in the work file.
    QCOMPARE(f.workFileBytes(), IdleMarker);

    VaultSession idle(f.folder(), Offset);
    // With only the idle marker present, adoption returns None with an empty user, meaning nothing
    // was open.
    QCOMPARE(idle.adoptUnclosed(&user, &reason), VaultSession::Error::None);
    QVERIFY(user.isEmpty());
}

void TestUnclosedVault::unclosedVaultBlocksOtherLogins()
{
    TestFolder f(Offset, IdleMarker);
    f.addUser(u"Ana"_s, filledVault(u"pw"_s));
    f.addUser(u"Boris"_s, Vault());
    VaultSession killed(f.folder(), Offset);
    QCOMPARE(killed.open(u"Ana"_s, u"pw"_s, nullptr, nullptr), VaultSession::Error::None);
    // Kept so the end can show that the refused logins did not disturb the vault left open.
    const QByteArray left = f.workFileBytes();

    VaultSession other(f.folder(), Offset);
    // Both a different user and the same user with the right password are refused while another
    // session's vault sits in the work file.
    QCOMPARE(other.open(u"Boris"_s, QString(), nullptr, nullptr), VaultSession::Error::UnclosedVault);
    QCOMPARE(other.open(u"Ana"_s, u"pw"_s, nullptr, nullptr), VaultSession::Error::UnclosedVault);
    QCOMPARE(f.workFileBytes(), left);
}

void TestUnclosedVault::unclosedVaultIsNotTakenOver_data()
{
    // Each row names one way the work file or its owner record is made untrustworthy; the test
    // body turns that name into the damage.
    QTest::addColumn<QString>("damage");
    QTest::newRow("no record") << u"no record"_s;
    QTest::newRow("work file writable by others") << u"work file 0666"_s;
    // Owner read-write plus write for group and others.
    QTest::newRow("record writable by others") << u"record 0622"_s;
    // Others outside the group alone: the check must not rest on the group's write bit.
    QTest::newRow("work file writable by others only") << u"work file 0602"_s;
    QTest::newRow("record writable by others only") << u"record 0602"_s;
    QTest::newRow("work file of another account") << u"work file of uid 65534"_s;
    QTest::newRow("record of another account") << u"record of uid 65534"_s;
    QTest::newRow("record is a link") << u"record link"_s;
    QTest::newRow("record names a path") << u"record ../x"_s;
    QTest::newRow("record is empty") << u"record empty"_s;
    QTest::newRow("record names an unlisted user") << u"record unlisted"_s;
    QTest::newRow("record of an older version: no digest") << u"record without digest"_s;
    QTest::newRow("work file changed behind the session") << u"stranger's vault"_s;
}

void TestUnclosedVault::unclosedVaultIsNotTakenOver()
{
    QFETCH(QString, damage);
#ifdef Q_OS_WIN
    if (damage.contains(u"06"_s) || damage.contains(u"link"_s))
        QSKIP("Windows has no mode bits and QFile::link makes shortcuts there; its access lists and links are "
              "tested in tst_safefile_windows");
#endif
    TestFolder f(Offset, IdleMarker);
    f.addUser(u"Ana"_s, filledVault(u"pw"_s));
    const QByteArray vaultBefore = f.vaultFileBytes(u"Ana"_s);
    {
        VaultSession killed(f.folder(), Offset);
        QCOMPARE(killed.open(u"Ana"_s, u"pw"_s, nullptr, nullptr), VaultSession::Error::None);
    }
    // Path of the record that says whose vault the work file holds.
    const QString record = f.folder().workFileOwner();
    if (damage == u"no record")
        QFile::remove(record);
    if (damage == u"work file 0666")
        QFile::setPermissions(f.folder().workFile(), QFile::Permissions(0x6666));
    if (damage == u"record 0622")
        QFile::setPermissions(record, QFile::ReadOwner | QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther);
    const auto othersOnly = QFile::ReadOwner | QFile::WriteOwner | QFile::WriteOther;
    if (damage == u"work file 0602")
        QVERIFY(QFile::setPermissions(f.folder().workFile(), othersOnly));
    if (damage == u"record 0602")
        QVERIFY(QFile::setPermissions(record, othersOnly));
    // These rows need root to chown; the work-file row gives the work file to that uid, the record
    // row the record.
    if (damage.endsWith(u"of uid 65534"_s)) {
        if (::geteuid() != 0)
            QSKIP("only root can give a file to another account");
        const QString file = damage.startsWith(u"work file"_s) ? f.folder().workFile() : record;
        QCOMPARE(::chown(QFile::encodeName(file).constData(), 65534, 65534), 0);
    }
    // The record is moved aside and replaced by a link to it, so its content stays intact and only
    // its being a link differs.
    if (damage == u"record link") {
        const QString elsewhere = f.filePath(u"elsewhere"_s);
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
    if (damage == u"record unlisted") {
        FieldWriter writer;
        writer.writeField(u"Boris"_s);
        QVERIFY(SafeFile::write(record, writer.data(), nullptr));
    }
    // A record holding the user name field alone, with no digest after it.
    if (damage == u"record without digest") {
        FieldWriter writer;
        writer.writeField(u"Ana"_s);
        QVERIFY(SafeFile::write(record, writer.data(), nullptr));
    }
    // Overwrites the work file with another vault's plain serialization, so the content no longer
    // matches what the session left.
    if (damage == u"stranger's vault")
        QVERIFY(SafeFile::write(f.folder().workFile(), filledVault(u"evil"_s).serialize(), nullptr));
    // Taken after the damage, since a refusal must leave even the damaged bytes as they are.
    const QByteArray workBefore = f.workFileBytes();

    VaultSession next(f.folder(), Offset);
    QString user;
    QString reason;
    // Another account's work file is left to it; a vault of this account's that no record of its own
    // vouches for is one nobody may claim.
    const VaultSession::Error expected = damage == u"work file of uid 65534"_s ? VaultSession::Error::WorkFileForeign
                                                                               : VaultSession::Error::WorkFileUnclaimed;
    QCOMPARE(next.adoptUnclosed(&user, &reason), expected);
    // A refusal still gives a reason, names no user and opens nothing, leaving both the work file
    // and Ana's vault file untouched.
    QVERIFY(!reason.isEmpty());
    QVERIFY(user.isEmpty());
    QVERIFY(!next.isOpen());
    QCOMPARE(f.workFileBytes(), workBefore);
    QCOMPARE(f.vaultFileBytes(u"Ana"_s), vaultBefore);
}

void TestUnclosedVault::unclaimedVaultIsSetAsideInTheApplicationFolder_data()
{
    QTest::addColumn<QString>("damage");
    QTest::addColumn<Vault>("vault");
    // The empty Vault stands for the template vault; the body checks that its vault file is 246
    // bytes.
    QTest::newRow("no record, the 246-byte template vault") << u"no record"_s << Vault();
    QTest::newRow("no record, a full vault") << u"no record"_s << filledVault(u"pw"_s);
    QTest::newRow("record names an unlisted user") << u"unlisted"_s << filledVault(u"pw"_s);
    QTest::newRow("record names a user without a folder") << u"no folder"_s << filledVault(u"pw"_s);
    QTest::newRow("digest does not match") << u"changed"_s << filledVault(u"pw"_s);
}

void TestUnclosedVault::unclaimedVaultIsSetAsideInTheApplicationFolder()
{
    QFETCH(QString, damage);
    QFETCH(Vault, vault);
    TestFolder f(Offset, IdleMarker);
    f.addUser(u"Ana"_s, vault);
    f.addUser(u"Boris"_s, Vault());
    const QByteArray anaBefore = f.vaultFileBytes(u"Ana"_s);
    {
        VaultSession killed(f.folder(), Offset);
        QCOMPARE(killed.open(u"Ana"_s, vault.masterPassword, nullptr, nullptr), VaultSession::Error::None);
    }
    const QString record = f.folder().workFileOwner();
    if (damage == u"no record")
        QVERIFY(QFile::remove(record));
    // Replaces the quoted user name inside the record with one not in the user list, keeping the
    // rest of the record.
    if (damage == u"unlisted") {
        QByteArray text;
        QVERIFY(SafeFile::read(record, &text, nullptr));
        QVERIFY(SafeFile::write(record, text.replace("\"Ana\"", "\"Cveta\""), nullptr));
    }
    // Removes Ana's vault file and then her folder, so the record names a user with nowhere to
    // take the vault back.
    if (damage == u"no folder") {
        QVERIFY(QFile::remove(f.folder().vaultFile(u"Ana"_s)));
        QVERIFY(QDir().rmdir(f.folder().userFolder(u"Ana"_s)));
    }
    if (damage == u"changed")
        QVERIFY(SafeFile::write(f.folder().workFile(), filledVault(u"evil"_s).serialize(), nullptr));
    // These are the bytes setAside must preserve, so they are read after the damage.
    const QByteArray work = f.workFileBytes();
    if (vault == Vault())
        QCOMPARE(anaBefore.size(), 246);

    VaultSession next(f.folder(), Offset);
    QString user;
    QString reason;
    // None of these cases can be tied to a listed user with a folder and a matching digest, so
    // adoption refuses with WorkFileUnclaimed.
    QCOMPARE(next.adoptUnclosed(&user, &reason), VaultSession::Error::WorkFileUnclaimed);
    QVERIFY(user.isEmpty());
    QVERIFY(!reason.isEmpty());
    QString path;
    // setAside still works after a refused adoption, moving the work file's vault out instead of
    // deleting it.
    QCOMPARE(next.setAside(&path, &reason), VaultSession::Error::None);

    // Moved, never lost: a vault file of its own, owner-only, dated, in the application folder.
    QCOMPARE(QFileInfo(path).absolutePath(), QFileInfo(f.folder().root()).absoluteFilePath());
    // Exactly one set-aside file, the one just made, is in the application folder.
    QCOMPARE(setAsideIn(f.folder().root()), QStringList {QFileInfo(path).fileName()});
    QVERIFY2(path.contains(QDate::currentDate().toString(u"yyyy-MM-dd"_s)), qPrintable(path));
    // The set-aside file holds the work file's bytes encoded as a vault file with Offset.
    QCOMPARE(readFile(path), VaultCodec::encodeFileContent(work, Offset));
    // 0x0077 covers every group and other bit in Qt's flags, so only the owner has access.
    QCOMPARE(QFileInfo(path).permissions() & 0x0077, QFile::Permissions());
    // The idle marker and the missing record are what let other logins through afterwards.
    QCOMPARE(f.workFileBytes(), IdleMarker);
    QVERIFY(!f.hasOwnerRecord());
    // In the no-folder row, Ana's vault file was deleted on purpose, so it is not compared.
    if (damage != u"no folder")
        QCOMPARE(f.vaultFileBytes(u"Ana"_s), anaBefore);

    // Everyone can log in again.
    VaultSession boris(f.folder(), Offset);
    QCOMPARE(boris.open(u"Boris"_s, QString(), nullptr, &reason), VaultSession::Error::None);
}

void TestUnclosedVault::vaultThatCannotGoBackIsSetAsideForItsOwner_data()
{
    QTest::addColumn<Vault>("vault");
    QTest::newRow("the 246-byte template vault") << Vault();
    QTest::newRow("a full vault") << filledVault(u"pw"_s);
}

void TestUnclosedVault::vaultThatCannotGoBackIsSetAsideForItsOwner()
{
    QFETCH(Vault, vault);
    TestFolder f(Offset, IdleMarker);
    // Ana's file holds a vault with password old, while the session saves a different vault into
    // the work file.
    f.addUser(u"Ana"_s, filledVault(u"old"_s));
    Vault saved = vault;
    {
        VaultSession killed(f.folder(), Offset);
        QCOMPARE(killed.open(u"Ana"_s, u"old"_s, nullptr, nullptr), VaultSession::Error::None);
        QCOMPARE(killed.save(saved, nullptr), VaultSession::Error::None);
    }
    // The save reached only the work file, so Ana's vault file still holds the old vault.
    const QByteArray oldVault = f.vaultFileBytes(u"Ana"_s);
    VaultSession next(f.folder(), Offset);
    QString user;
    QString reason;
    QCOMPARE(next.adoptUnclosed(&user, &reason), VaultSession::Error::None);
    QCOMPARE(user, u"Ana"_s);
    QString path;
    // Adoption named a user, so setAside puts the file in that user's folder rather than the
    // application folder, and leaves the session closed.
    QCOMPARE(next.setAside(&path, &reason), VaultSession::Error::None);
    QVERIFY(!next.isOpen());
    QCOMPARE(QFileInfo(path).absolutePath(), QFileInfo(f.folder().userFolder(u"Ana"_s)).absoluteFilePath());
    QCOMPARE(f.workFileBytes(), IdleMarker);
    QVERIFY(!f.hasOwnerRecord());
    QCOMPARE(f.vaultFileBytes(u"Ana"_s), oldVault);

    // Offered back to its owner; putting it back writes what the close would have written.
    const QList<SetAsideVault> found = SetAsideVault::of(f.folder(), u"Ana"_s, Offset);
    QCOMPARE(found.size(), 1);
    QCOMPARE(found.first().path, path);
    QCOMPARE(found.first().when.date(), QDate::currentDate());
    QVERIFY(SetAsideVault::of(f.folder(), u"Boris"_s, Offset).isEmpty());
    // putBack writes the encoded vault into Ana's vault file and removes the set-aside file.
    QVERIFY2(found.first().putBack(f.folder(), &reason), qPrintable(reason));
    QCOMPARE(f.vaultFileBytes(u"Ana"_s), VaultCodec::encodeFileContent(saved.serialize(), Offset));
    QVERIFY(!QFileInfo::exists(path));
    VaultSession again(f.folder(), Offset);
    Vault opened;
    // Opening with saved.masterPassword and comparing the whole vault shows that the saved vault
    // came back, not just bytes of the same size.
    QCOMPARE(again.open(u"Ana"_s, saved.masterPassword, &opened, &reason), VaultSession::Error::None);
    QCOMPARE(opened, saved);
}

void TestUnclosedVault::anInterruptedSaveIsStillVouchedFor()
{
    // A kill after the record vouches for the new text but before the work file holds it.
    TestFolder f(Offset, IdleMarker);
    f.addUser(u"Ana"_s, filledVault(u"pw"_s));
    VaultSession killed(f.folder(), Offset);
    Vault vault;
    QCOMPARE(killed.open(u"Ana"_s, u"pw"_s, &vault, nullptr), VaultSession::Error::None);
    // Writing these pre-save bytes back after the save leaves the record vouching for the new text
    // while the work file holds the old.
    const QByteArray before = f.workFileBytes();
    vault.slotList[0].password = u"new"_s;
    QCOMPARE(killed.save(vault, nullptr), VaultSession::Error::None);
    QVERIFY(SafeFile::write(f.folder().workFile(), before, nullptr));

    VaultSession next(f.folder(), Offset);
    QString user;
    // Adoption still names Ana, so the record must accept the work file as it was both before and
    // after the save.
    QCOMPARE(next.adoptUnclosed(&user, nullptr), VaultSession::Error::None);
    QCOMPARE(user, u"Ana"_s);
}

void TestUnclosedVault::anotherAccountsFilesAreNeverTouched_data()
{
    QTest::addColumn<QString>("whose");
    QTest::newRow("work file holding a vault") << u"work vault"_s;
    QTest::newRow("work file holding the marker") << u"work marker"_s;
    QTest::newRow("owner record") << u"record"_s;
}

void TestUnclosedVault::anotherAccountsFilesAreNeverTouched()
{
    if (::getuid() != 0)
        QSKIP("Handing a file to another account needs root.");
    QFETCH(QString, whose);
    TestFolder f(Offset, IdleMarker);
    f.addUser(u"Ana"_s, filledVault(u"pw"_s));
    f.addUser(u"Boris"_s, Vault());
    // In the marker row no session opens, so the work file keeps the idle marker.
    if (whose != u"work marker") {
        VaultSession other(f.folder(), Offset);
        QCOMPARE(other.open(u"Ana"_s, u"pw"_s, nullptr, nullptr), VaultSession::Error::None);
    }
    // In the record row, the work file goes back to the idle marker, leaving only the record from
    // Ana's session.
    if (whose == u"record")
        QVERIFY(SafeFile::write(f.folder().workFile(), IdleMarker, nullptr));
    // The file given to another account: the record in its row, otherwise the work file.
    const QString file = whose == u"record" ? f.folder().workFileOwner() : f.folder().workFile();
    constexpr uid_t Another = 65534;
    QCOMPARE(::chown(QFile::encodeName(file).constData(), Another, Another), 0);
    // Snapshots that let the end show nothing below changes the work file, the record or whether
    // the record exists.
    const QByteArray work = f.workFileBytes();
    const bool hadRecord = f.hasOwnerRecord();
    const QByteArray recordBytes = readFile(f.folder().workFileOwner());

    VaultSession next(f.folder(), Offset);
    QString user;
    QString reason;
    const VaultSession::Error adopted = next.adoptUnclosed(&user, &reason);
    // A foreign record beside this account's idle work file is ignored and nothing counts as open.
    // A foreign work file is refused, with its owner's account named in the reason.
    if (whose == u"record") {
        QCOMPARE(adopted, VaultSession::Error::None);
        QVERIFY(user.isEmpty());
    } else {
        QCOMPARE(adopted, VaultSession::Error::WorkFileForeign);
        QVERIFY2(reason.contains(WorkFile::ownerAccount(file)), qPrintable(reason));
    }
    reason.clear();
    // Every row blocks logins with WorkFileForeign, and the reason both names the other account
    // and holds the text the check looks for.
    QCOMPARE(next.open(u"Boris"_s, QString(), nullptr, &reason), VaultSession::Error::WorkFileForeign);
    QVERIFY2(reason.contains(WorkFile::ownerAccount(file)) && reason.contains(u"стартира Ravlen"_s),
             qPrintable(reason));
    // writeIdleMarker reports success in every row; the checks after it show that it changed
    // nothing belonging to the other account.
    QVERIFY(VaultSession::writeIdleMarker(f.folder(), Offset, u"0"_s, nullptr));

    // The running user's own work file beside another account's record holds nothing of that account.
    if (whose != u"record")
        QCOMPARE(f.workFileBytes(), work);
    QCOMPARE(f.hasOwnerRecord(), hadRecord);
    QCOMPARE(readFile(f.folder().workFileOwner()), recordBytes);
    // The file still belongs to the other account, so no step took it back.
    QCOMPARE(QFileInfo(file).ownerId(), Another);
}

void TestUnclosedVault::idleMarkerKeepsAnUnclosedVault()
{
    TestFolder f(Offset, IdleMarker);
    f.addUser(u"Ana"_s, filledVault(u"pw"_s));
    VaultSession killed(f.folder(), Offset);
    QCOMPARE(killed.open(u"Ana"_s, u"pw"_s, nullptr, nullptr), VaultSession::Error::None);
    const QByteArray left = f.workFileBytes();
    // writeIdleMarker reports success but leaves a work file holding an open vault untouched.
    QVERIFY(VaultSession::writeIdleMarker(f.folder(), Offset, u"0"_s, nullptr));
    QCOMPARE(f.workFileBytes(), left);

    QVERIFY(killed.close(nullptr) == VaultSession::Error::None && killed.wipe(nullptr));
    QVERIFY(VaultSession::writeIdleMarker(f.folder(), Offset, u"0"_s, nullptr));
    // Once the session is closed and wiped, the marker is written as one quoted field followed by
    // CRLF.
    QCOMPARE(f.workFileBytes(), "\"0\"\r\n"_ba);
}

void TestUnclosedVault::leftoverTemporariesAreRemoved()
{
    TestFolder f(Offset, IdleMarker);
    // A vault file name followed by .part- and a suffix counts as a leftover temporary; the .bak
    // file beside it does not.
    const QString leftover = f.folder().root() + u"/Data1.dat.part-0a3xyz9"_s;
    const QString unrelated = f.folder().root() + u"/Data1.dat.bak"_s;
    QVERIFY(SafeFile::write(leftover, filledVault(u"pw"_s).serialize(), nullptr));
    QVERIFY(SafeFile::write(unrelated, "mine"_ba, nullptr));
    // removeLeftovers deletes only the .part- file, keeping the .bak file's content and the idle
    // work file as they were.
    VaultSession::removeLeftovers(f.folder());
    QVERIFY(!QFileInfo::exists(leftover));
    QCOMPARE(readFile(unrelated), "mine"_ba);
    QCOMPARE(f.workFileBytes(), IdleMarker);
}

QTEST_GUILESS_MAIN(TestUnclosedVault)
#include "tst_unclosedvault.moc"
