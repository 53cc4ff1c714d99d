/*
 * Drives VaultSession against vaults sealed under a master password, in a throwaway folder built
 * by TestFolder, and checks what reaches the disk. Each test writes a sealed vault file for the
 * one listed user and opens a session. It then saves, closes and wipes, reading
 * SealedVault::derivationCount() before and after each step to show when the password is stretched
 * into a key again. After each step the work file must still be sealed, and fieldLeakedInto() must
 * find no vault field, plain or scrambled, in any file under the folder. Wrong passwords and
 * damaged files must leave every file byte for byte as it was, and a session dropped without
 * closing must be recoverable only with the right password.
 */
#include "SessionFolder.h"

#include "storage/Cp1251.h"
#include "storage/SealedVault.h"

#include <QDirIterator>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace SessionFolder;

// Lets QTest::addColumn and QFETCH carry a whole Vault through the data-driven rows.
Q_DECLARE_METATYPE(Vault)

namespace {

// The single user name each test lists in its folder and opens.
const QString User = u"Иван"_s;
// Files the tests seal themselves name the least cost, so that opening them is quick.
constexpr SealedVault::Parameters Cheap {1, SealedVault::MinMemoryKiB};

// Fields sit only in the first and the last slot, so both ends of slotList are written and read
// back. The one-letter master password is under the 3-character bound of fieldLeakedInto(), so it
// is never searched for.
Vault yaVault()
{
    Vault vault;
    vault.masterPassword = u"я"_s;
    vault.slotList[0] = {u"пощата-я"_s, u"ивана-я"_s, u"тайната-я"_s};
    vault.slotList[19] = {u"последно-място"_s, u"последен-потребител"_s, u"последна-парола"_s};
    return vault;
}

// Seals the serialized vault under a fresh key derived from the CP1251 bytes of its own master
// password at the Cheap cost. If derivation fails it returns an empty array.
QByteArray sealedFile(const Vault& vault)
{
    SealedKey key;
    // makeKey reports success with Outcome::Opened, the same value open() uses.
    if (SealedVault::makeKey(Cp1251::encode(vault.masterPassword), Cheap, &key) != SealedVault::Outcome::Opened)
        return {};
    return SealedVault::seal(vault.serialize(), key);
}

// Every file under the folder, temporaries, records and markers included.
QMap<QString, QByteArray> everyFile(const QString& root)
{
    QMap<QString, QByteArray> files;
    // Hidden and System keep dot-files and marker entries in the walk, and Subdirectories covers
    // the whole tree.
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        // A file that cannot be read maps to an empty array instead of being dropped, so its path
        // still counts when two snapshots are compared.
        files.insert(path, file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray());
    }
    return files;
}

// The first field found in a file, in plain or scrambled form, or an empty text.
QString fieldLeakedInto(const QString& root, const Vault& vault, int offset)
{
    // The master password is searched for alongside the location, user name and password of every
    // slot.
    QStringList fields {vault.masterPassword};
    for (const Slot& slot : vault.slotList)
        fields << slot.location << slot.userName << slot.password;
    const QMap<QString, QByteArray> files = everyFile(root);
    for (const QString& field : fields) {
        // A field of one or two characters, such as "я", could match any byte pair, so only fields
        // of 3 or more characters are looked for; an empty slot is skipped the same way.
        if (field.size() < 3)
            continue;
        const QByteArray plain = Cp1251::encode(field);
        for (auto it = files.cbegin(); it != files.cend(); ++it) {
            // Both the CP1251 bytes and those bytes run through VaultCodec::scramble at the given
            // offset count as a leak. The returned text names the field and the path, so a failed
            // QCOMPARE against an empty string shows what leaked where.
            if (it.value().contains(plain) || it.value().contains(VaultCodec::scramble(plain, offset)))
                return field + u" in "_s + it.key();
        }
    }
    return {};
}

// Opens sealed bytes with a password and decodes them as a work file at Offset. On a wrong
// password or damage it returns a default Vault, and the caller's QCOMPARE then fails.
Vault opened(const QByteArray& sealed, const QString& password)
{
    QByteArray text;
    Vault vault;
    if (SealedVault::open(sealed, Cp1251::encode(password), &text) == SealedVault::Outcome::Opened)
        Vault::decode(text, Vault::Source::WorkFile, Offset, &vault, nullptr);
    return vault;
}

} // namespace

class TestSealedSession : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void sealedVaultStaysSealed_data();
    void sealedVaultStaysSealed();
    void wrongPasswordWritesNothing_data();
    void wrongPasswordWritesNothing();
    void damagedVaultWritesNothing_data();
    void damagedVaultWritesNothing();
    void sealedFormatSealsAScrambledVault();
    void scrambledFormatNeverUnseals();
    void newMasterPasswordGetsNewKey();
    void killLeavesNoFieldOnDisk();
};

void TestSealedSession::initTestCase()
{
    // A failure here stops the whole run, instead of failing in each test that seals or opens.
    QVERIFY(SealedVault::initialize());
}

void TestSealedSession::sealedVaultStaysSealed_data()
{
    QTest::addColumn<Vault>("vault");
    // The three rows cover a vault with nothing set, a full one, and yaVault() with its sparse
    // slots.
    QTest::newRow("empty") << Vault();
    QTest::newRow("full") << filledVault(u"Главна-Парола"_s);
    QTest::newRow("ya") << yaVault();
}

void TestSealedSession::sealedVaultStaysSealed()
{
    QFETCH(Vault, vault);
    TestFolder f(Offset, IdleMarker);
    // The session must open the sealed file written next, not the vault addUser created.
    f.addUser(User, Vault()); // listed; its vault file is replaced below
    QVERIFY(SafeFile::write(f.folder().vaultFile(User), sealedFile(vault), nullptr));

    // Counting from here shows that open() derives exactly one key and keeps it for later writes.
    const int start = SealedVault::derivationCount();
    VaultSession session(f.folder(), Offset);
    Vault read;
    QString reason;
    QCOMPARE(session.open(User, vault.masterPassword, &read, &reason), VaultSession::Error::None);
    QCOMPARE(read, vault);
    QCOMPARE(SealedVault::derivationCount() - start, 1);
    // The work file the session keeps while open is sealed too, and it opens to the same vault
    // with the master password.
    QVERIFY(SealedVault::isSealed(f.workFileBytes()));
    QCOMPARE(opened(f.workFileBytes(), vault.masterPassword), vault);
    QCOMPARE(fieldLeakedInto(f.path(), vault, Offset), QString());

    // "Запиши": resealed under the kept key with a fresh nonce.
    Vault edited = vault;
    edited.slotList[4] = {u"нов-адрес-я"_s, u"нов-потребител"_s, u"нова-парола-я"_s};
    const QByteArray before = f.workFileBytes();
    int derivations = SealedVault::derivationCount();
    QCOMPARE(session.save(edited, &reason), VaultSession::Error::None);
    // save() reseals under the key kept from open(), so the count must not move.
    QCOMPARE(SealedVault::derivationCount(), derivations);
    QVERIFY(SealedVault::isSealed(f.workFileBytes()));
    // Bytes 40 to 63 of a sealed file hold the nonce; it must differ from that of the previous
    // write.
    QVERIFY(f.workFileBytes().mid(40, 24) != before.mid(40, 24));
    QCOMPARE(opened(f.workFileBytes(), vault.masterPassword), edited);
    QCOMPARE(fieldLeakedInto(f.path(), edited, Offset), QString());

    // The close writes the sealed bytes it checked, without deriving again.
    const QByteArray work = f.workFileBytes();
    derivations = SealedVault::derivationCount();
    QCOMPARE(session.close(&reason), VaultSession::Error::None);
    // close() copies the checked work file byte for byte into the user's vault file.
    QCOMPARE(f.vaultFileBytes(User), work);
    QVERIFY(session.wipe(&reason));
    QCOMPARE(SealedVault::derivationCount(), derivations);
    // After wipe() the work file is back to IdleMarker, and no owner record remains.
    QCOMPARE(f.workFileBytes(), IdleMarker);
    QVERIFY(!f.hasOwnerRecord());
    QCOMPARE(fieldLeakedInto(f.path(), edited, Offset), QString());
}

void TestSealedSession::wrongPasswordWritesNothing_data()
{
    QTest::addColumn<QString>("typed");
    QTest::newRow("letter case") << u"главна-парола"_s;
    // The ending "a" here is Latin, so the typed text differs from the Cyrillic password in one
    // byte.
    QTest::newRow("one character off") << u"Главна-Паролa"_s; // a Latin "a" at the end
    QTest::newRow("empty") << QString();
}

void TestSealedSession::wrongPasswordWritesNothing()
{
    QFETCH(QString, typed);
    TestFolder f(Offset, IdleMarker);
    f.addUser(User, Vault()); // listed; its vault file is replaced below
    QVERIFY(SafeFile::write(f.folder().vaultFile(User), sealedFile(filledVault(u"Главна-Парола"_s)), nullptr));
    const QMap<QString, QByteArray> before = everyFile(f.path());
    VaultSession session(f.folder(), Offset);
    // Null output pointers must be accepted; a refused open leaves the session closed.
    QCOMPARE(session.open(User, typed, nullptr, nullptr), VaultSession::Error::WrongPassword);
    QVERIFY(!session.isOpen());
    // Comparing full snapshots shows that no work file, owner record or temporary was left behind.
    QCOMPARE(everyFile(f.path()), before);
}

void TestSealedSession::damagedVaultWritesNothing_data()
{
    QTest::addColumn<qsizetype>("flipAt");
    QTest::addColumn<int>("derivations");
    // Bytes 1 (signature), 17 (memory cost) and 30 (salt, bytes 24 to 39) lie in the header, which
    // is checked before any key is derived, so each expects 0 derivations. Past HeaderSize and at
    // the last byte, only the cipher finds the change, after one derivation.
    QTest::newRow("signature") << qsizetype(1) << 0;
    QTest::newRow("memory") << qsizetype(17) << 0;
    QTest::newRow("salt") << qsizetype(30) << 0;
    QTest::newRow("sealed text") << qsizetype(SealedVault::HeaderSize + 3) << 1;
    QTest::newRow("tag") << qsizetype(-1) << 1;
}

void TestSealedSession::damagedVaultWritesNothing()
{
    QFETCH(qsizetype, flipAt);
    QFETCH(int, derivations);
    TestFolder f(Offset, IdleMarker);
    f.addUser(User, Vault()); // listed; its vault file is replaced below
    QByteArray damaged = sealedFile(filledVault(u"Главна-Парола"_s));
    // A flipAt of -1 stands for the last byte of the file, whatever its length.
    const qsizetype at = flipAt < 0 ? damaged.size() - 1 : flipAt;
    // XOR with 0x04 flips one bit and leaves the file length unchanged.
    damaged[at] = char(damaged.at(at) ^ 0x04);
    QVERIFY(SafeFile::write(f.folder().vaultFile(User), damaged, nullptr));
    const QMap<QString, QByteArray> before = everyFile(f.path());
    const int start = SealedVault::derivationCount();
    VaultSession session(f.folder(), Offset);
    const VaultSession::Error error = session.open(User, u"Главна-Парола"_s, nullptr, nullptr);
    // A damaged signature makes the file no sealed vault at all: it then reads as a scrambled one that is not whole.
    QVERIFY(error == VaultSession::Error::SealedVaultDamaged
            || (flipAt == 1 && error == VaultSession::Error::VaultDamaged));
    // The derivation count shows where the damage was caught: in the header check or in the
    // cipher.
    QCOMPARE(SealedVault::derivationCount() - start, derivations);
    QCOMPARE(everyFile(f.path()), before);
}

void TestSealedSession::sealedFormatSealsAScrambledVault()
{
    TestFolder f(Offset, IdleMarker);
    const Vault vault = filledVault(u"Главна-Парола"_s);
    // Unlike the other tests, the user keeps the vault addUser wrote, and it is not replaced with
    // a sealed file.
    f.addUser(User, vault);
    // The Sealed format makes the session seal this vault on open, as the next check on the work
    // file shows.
    VaultSession session(f.folder(), Offset, Settings::VaultFormat::Sealed);
    QString reason;
    QCOMPARE(session.open(User, vault.masterPassword, nullptr, &reason), VaultSession::Error::None);
    QVERIFY(SealedVault::isSealed(f.workFileBytes()));
    const int afterLogin = SealedVault::derivationCount();
    QCOMPARE(session.close(&reason), VaultSession::Error::None);
    QVERIFY(session.wipe(&reason));
    // The key derived at login is reused for the final seal, so close and wipe add no derivation.
    QCOMPARE(SealedVault::derivationCount(), afterLogin);
    SealedVault::Parameters cost;
    QVERIFY(SealedVault::checkHeader(f.vaultFileBytes(User), &cost));
    // The vault file names the default Parameters cost, not the Cheap cost the tests use for their
    // own files.
    QCOMPARE(cost.memoryKiB, SealedVault::Parameters {}.memoryKiB);
    QCOMPARE(cost.passes, SealedVault::Parameters {}.passes);
    QCOMPARE(opened(f.vaultFileBytes(User), vault.masterPassword), vault);
    QCOMPARE(fieldLeakedInto(f.path(), vault, Offset), QString());
}

void TestSealedSession::scrambledFormatNeverUnseals()
{
    TestFolder f(Offset, IdleMarker);
    const Vault vault = yaVault();
    f.addUser(User, Vault()); // listed; its vault file is replaced below
    QVERIFY(SafeFile::write(f.folder().vaultFile(User), sealedFile(vault), nullptr));
    VaultSession session(f.folder(), Offset, Settings::VaultFormat::Scrambled);
    QString reason;
    QCOMPARE(session.open(User, vault.masterPassword, nullptr, &reason), VaultSession::Error::None);
    // The work file can no longer be trusted: the close writes what the window last saved, sealed too.
    QCOMPARE(session.closeFrom(vault, &reason), VaultSession::Error::None);
    // Even with the Scrambled format set, a vault that was sealed stays sealed on close.
    QVERIFY(SealedVault::isSealed(f.vaultFileBytes(User)));
    QCOMPARE(opened(f.vaultFileBytes(User), vault.masterPassword), vault);
}

void TestSealedSession::newMasterPasswordGetsNewKey()
{
    TestFolder f(Offset, IdleMarker);
    const Vault vault = filledVault(u"стара-парола"_s);
    f.addUser(User, Vault()); // listed; its vault file is replaced below
    QVERIFY(SafeFile::write(f.folder().vaultFile(User), sealedFile(vault), nullptr));
    VaultSession session(f.folder(), Offset);
    QString reason;
    QCOMPARE(session.open(User, vault.masterPassword, nullptr, &reason), VaultSession::Error::None);
    // Bytes 24 to 39 of a sealed file hold the salt of the key that sealed it.
    const QByteArray oldSalt = f.workFileBytes().mid(24, 16);
    Vault changed = vault;
    changed.masterPassword = u"нова-парола"_s;
    const int before = SealedVault::derivationCount();
    QCOMPARE(session.save(changed, &reason), VaultSession::Error::None);
    // A changed master password forces one new derivation, and the new key brings a new salt.
    QCOMPARE(SealedVault::derivationCount() - before, 1);
    QVERIFY(f.workFileBytes().mid(24, 16) != oldSalt);
    // Saves after the change keep the new key.
    QCOMPARE(session.save(changed, &reason), VaultSession::Error::None);
    QCOMPARE(session.close(&reason), VaultSession::Error::None);
    // Still one derivation in total: the second save and the close reuse the new key.
    QCOMPARE(SealedVault::derivationCount() - before, 1);
    QCOMPARE(opened(f.vaultFileBytes(User), u"нова-парола"_s), changed);
    VaultSession again(f.folder(), Offset);
    QVERIFY(session.wipe(&reason));
    // Only the new password opens the vault file now.
    QCOMPARE(again.open(User, u"стара-парола"_s, nullptr, nullptr), VaultSession::Error::WrongPassword);
    QCOMPARE(again.open(User, u"нова-парола"_s, nullptr, nullptr), VaultSession::Error::None);
}

void TestSealedSession::killLeavesNoFieldOnDisk()
{
    TestFolder f(Offset, IdleMarker);
    const Vault vault = filledVault(u"Главна-Парола"_s);
    f.addUser(User, Vault()); // listed; its vault file is replaced below
    QVERIFY(SafeFile::write(f.folder().vaultFile(User), sealedFile(vault), nullptr));
    Vault edited = vault;
    edited.slotList[7] = {u"запазено-място"_s, u"запазен-потребител"_s, u"запазена-парола"_s};
    {
        // The session lives only in this block, so its destructor runs without close() or wipe(),
        // as if the process were killed.
        VaultSession session(f.folder(), Offset);
        QCOMPARE(session.open(User, vault.masterPassword, nullptr, nullptr), VaultSession::Error::None);
        QCOMPARE(session.save(edited, nullptr), VaultSession::Error::None);
        // Killed here: nothing is closed, nothing wiped.
    }
    // Neither the saved edit nor the vault it replaced may appear on disk in any form.
    QCOMPARE(fieldLeakedInto(f.path(), edited, Offset), QString());
    QCOMPARE(fieldLeakedInto(f.path(), vault, Offset), QString());

    // The next start: another login is refused, the idle marker keeps the sealed work file.
    const QByteArray work = f.workFileBytes();
    VaultSession other(f.folder(), Offset);
    // A work file left by an unclosed session blocks a fresh login.
    QCOMPARE(other.open(User, vault.masterPassword, nullptr, nullptr), VaultSession::Error::UnclosedVault);
    // Writing the idle marker must not overwrite the sealed work file that is still waiting to be
    // closed.
    QVERIFY(VaultSession::writeIdleMarker(f.folder(), Offset, u"0"_s, nullptr));
    QCOMPARE(f.workFileBytes(), work);

    VaultSession next(f.folder(), Offset);
    QString user;
    QString reason;
    // adoptUnclosed() takes over the left work file and reports whose it was. The key was not
    // kept, so the session needs the password again.
    QCOMPARE(next.adoptUnclosed(&user, &reason), VaultSession::Error::None);
    QCOMPARE(user, User);
    QVERIFY(next.needsPassword());
    // Closing is refused until unlock() has checked the password against the sealed work file.
    QCOMPARE(next.close(&reason), VaultSession::Error::PasswordNeeded);
    // A lower-case variant of the password is refused, and the session still needs the password.
    QCOMPARE(next.unlock(u"главна-парола"_s, &reason), VaultSession::Error::WrongPassword);
    QVERIFY(next.needsPassword());
    QCOMPARE(next.unlock(vault.masterPassword, &reason), VaultSession::Error::None);
    QCOMPARE(next.close(&reason), VaultSession::Error::None);
    QVERIFY(next.wipe(&reason));
    // The vault file ends up holding the last saved edit, not the vault first written to disk.
    QCOMPARE(opened(f.vaultFileBytes(User), vault.masterPassword), edited);
}

QTEST_GUILESS_MAIN(TestSealedSession)
#include "tst_sealedsession.moc"
