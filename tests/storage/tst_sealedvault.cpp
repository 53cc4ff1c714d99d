/*
 * Checks SealedVault on its own: how it tells sealed files from scrambled ones, what a sealed file
 * holds, and every way a file is refused. Files are sealed through sealedText() at the Cheap cost,
 * then opened, damaged bit by bit, truncated, or given a rewritten header field whose checksum
 * withNumber() or withByte() makes right again. Each refusal reads derivationCount() before and
 * after, to show whether the header check stopped the file before the costly key derivation or
 * only the cipher did. Keys kept from makeKey() or open() must reseal and reopen without deriving
 * again, and a key of the same password with another salt must be refused.
 */
#include "storage/Cp1251.h"
#include "storage/SealedVault.h"
#include "storage/Settings.h"
#include "storage/Vault.h"
#include "storage/VaultCodec.h"

#include <QTest>
#include <QtEndian>

#include <sodium.h>

using namespace Qt::StringLiterals;

// Lets QTest::addColumn and QFETCH carry a Vault through the roundTrip rows.
Q_DECLARE_METATYPE(Vault)

namespace {

// The cheapest cost a file may name: tests that derive a key hundreds of times stay fast.
constexpr SealedVault::Parameters Cheap {1, SealedVault::MinMemoryKiB};

// Fills every one of the Vault::SlotCount slots with distinct numbered fields. Each password ends
// in 40 "x" characters, so each password is over 50 characters and the serialized text is long.
Vault fullVault()
{
    Vault vault;
    vault.masterPassword = u"Главна-Парола 2024!"_s;
    for (int s = 0; s < Vault::SlotCount; ++s) {
        vault.slotList[s] = {u"https://пример%1.bg/вход?a=1,b=2"_s.arg(s + 1),
                             u"потребител.%1@example.org"_s.arg(s + 1),
                             u"Тайна-%1-яЯ-%2"_s.arg(s + 1).arg(QString(40, u'x'))};
    }
    return vault;
}

// The fields are one to three letters, so roundTrip's leak check skips all of them but the
// 4-letter location of the last slot.
Vault yaVault()
{
    Vault vault;
    vault.masterPassword = u"я"_s;
    vault.slotList[0] = {u"я"_s, u"яя"_s, u"яяя"_s};
    vault.slotList[19] = {u"поща"_s, u"я"_s, u"я"_s};
    return vault;
}

// SealedVault takes passwords as CP1251 bytes, so every test encodes them here the same way.
QByteArray password(const QString& text)
{
    return Cp1251::encode(text);
}

// Each call derives a fresh key, with a new salt, before sealing, and returns an empty array if
// derivation fails.
QByteArray sealedText(const QByteArray& text, const QString& master, SealedVault::Parameters parameters = Cheap)
{
    SealedKey key;
    if (SealedVault::makeKey(password(master), parameters, &key) != SealedVault::Outcome::Opened)
        return {};
    return SealedVault::seal(text, key);
}

// A header changed at one place, its checksum made right again: only the check of that place can refuse it.
QByteArray withNumber(QByteArray sealed, qsizetype at, quint32 value)
{
    qToLittleEndian<quint32>(value, sealed.data() + at);
    // The header checksum is an unkeyed 16-byte generic hash of bytes 0 to 79, stored at bytes 80
    // to 95, so the test can recompute it after any change.
    crypto_generichash(reinterpret_cast<unsigned char*>(sealed.data()) + 80,
                       16,
                       reinterpret_cast<const unsigned char*>(sealed.constData()),
                       80,
                       nullptr,
                       0);
    return sealed;
}

// Writes one byte and fixes the checksum, as withNumber() does.
QByteArray withByte(QByteArray sealed, qsizetype at, quint8 value)
{
    sealed[at] = char(value);
    crypto_generichash(reinterpret_cast<unsigned char*>(sealed.data()) + 80,
                       16,
                       reinterpret_cast<const unsigned char*>(sealed.constData()),
                       80,
                       nullptr,
                       0);
    return sealed;
}

// Every offset from 0 to 255 that Settings accepts, for testing each offset a user could set.
QList<int> safeOffsets()
{
    QList<int> offsets;
    for (int offset = 0; offset < 256; ++offset) {
        if (Settings::isSafeOffset(offset))
            offsets.append(offset);
    }
    return offsets;
}

} // namespace

class TestSealedVault : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void noScrambledVaultLooksSealed();
    void roundTrip_data();
    void roundTrip();
    void defaultCost();
    void wrongPassword_data();
    void wrongPassword();
    void everyFlippedByteIsRefused();
    void everyTruncationIsRefused();
    void impossibleHeader_data();
    void impossibleHeader();
    void boundaryCostOpens();
    void everyWriteIsFresh();
    void keptKeyOpensWithoutDerivation();
    void otherKeyIsRefused();
};

void TestSealedVault::initTestCase()
{
    QVERIFY(SealedVault::initialize());
}

void TestSealedVault::noScrambledVaultLooksSealed()
{
    const QList<int> offsets = safeOffsets();
    // The default offset must be among the accepted ones.
    QVERIFY(offsets.contains(Settings::DefaultOffset));
    for (const int offset : offsets) {
        // A scrambled vault begins with its first field's double quote, or with the line end of an empty text.
        for (const QByteArray& text : {Vault().serialize(), fullVault().serialize(), QByteArray()}) {
            const QByteArray file = VaultCodec::encodeFileContent(text, offset);
            QVERIFY2(!SealedVault::isSealed(file), qPrintable(u"offset %1"_s.arg(offset)));
            // The first byte alone already differs from the signature, so even a first-byte check
            // tells the two formats apart.
            QVERIFY(file.at(0) != SealedVault::Signature[0]);
        }
    }
}

void TestSealedVault::roundTrip_data()
{
    QTest::addColumn<Vault>("vault");
    QTest::addColumn<int>("offset");
    const QList<std::pair<const char*, Vault>> vaults {{"empty", Vault()}, {"full", fullVault()}, {"ya", yaVault()}};
    for (const auto& [name, vault] : vaults) {
        // Three vaults at five safe offsets give fifteen rows.
        for (const int offset : {2, 7, 10, 238, 255})
            QTest::addRow("%s, offset %d", name, offset) << vault << offset;
    }
}

void TestSealedVault::roundTrip()
{
    QFETCH(Vault, vault);
    QFETCH(int, offset);
    QVERIFY(Settings::isSafeOffset(offset));
    const QByteArray scrambled = VaultCodec::encodeFileContent(vault.serialize(), offset);
    QByteArray text;
    // exactText recovers the plain text from the scrambled file; that text is what gets sealed.
    QVERIFY(VaultCodec::exactText(scrambled, offset, &text));

    const QByteArray sealed = sealedText(text, vault.masterPassword);
    QVERIFY(SealedVault::isSealed(sealed));
    QVERIFY(SealedVault::checkHeader(sealed));
    for (const QString& field : {vault.masterPassword, vault.slotList[0].password, vault.slotList[19].location}) {
        // Only fields of 4 or more characters are checked; in yaVault() that leaves just "поща".
        if (field.size() >= 4)
            QVERIFY(!sealed.contains(Cp1251::encode(field)));
    }

    QByteArray opened;
    QCOMPARE(SealedVault::open(sealed, password(vault.masterPassword), &opened), SealedVault::Outcome::Opened);
    QCOMPARE(opened, text);
    // Scrambling the opened text again gives the original file byte for byte, so sealing loses
    // nothing.
    QCOMPARE(VaultCodec::encodeFileContent(opened, offset), scrambled);
    Vault parsed;
    QString error;
    QVERIFY2(Vault::parse(opened, &parsed, &error), qPrintable(error));
    QCOMPARE(parsed, vault);
}

void TestSealedVault::defaultCost()
{
    const SealedVault::Parameters defaults;
    // The default cost is 3 passes over 64 MiB, written as 65536 KiB.
    QCOMPARE(defaults.passes, 3u);
    QCOMPARE(defaults.memoryKiB, 64u * 1024);
    const QByteArray sealed = sealedText(fullVault().serialize(), u"парола"_s, defaults);
    SealedVault::Parameters named;
    // checkHeader reads the cost back from the file, so the file records the cost it was sealed
    // at.
    QVERIFY(SealedVault::checkHeader(sealed, &named));
    QCOMPARE(named.passes, defaults.passes);
    QCOMPARE(named.memoryKiB, defaults.memoryKiB);
    QByteArray opened;
    QCOMPARE(SealedVault::open(sealed, password(u"парола"_s), &opened), SealedVault::Outcome::Opened);
    QCOMPARE(opened, fullVault().serialize());
}

void TestSealedVault::wrongPassword_data()
{
    QTest::addColumn<QString>("master");
    QTest::addColumn<QString>("typed");
    QTest::newRow("letter case") << u"Парола"_s << u"парола"_s;
    QTest::newRow("latin letter case") << u"Secret"_s << u"secret"_s;
    QTest::newRow("one character off") << u"парола1"_s << u"парола2"_s;
    QTest::newRow("one character more") << u"парола"_s << u"паролаа"_s;
    QTest::newRow("one character less") << u"парола"_s << u"парол"_s;
    QTest::newRow("empty typed") << u"парола"_s << QString();
    // An empty master against a single space: the two must not be taken as the same password.
    QTest::newRow("empty master") << QString() << u" "_s;
    QTest::newRow("ya") << u"я"_s << u"Я"_s;
}

void TestSealedVault::wrongPassword()
{
    QFETCH(QString, master);
    QFETCH(QString, typed);
    const QByteArray sealed = sealedText(fullVault().serialize(), master);
    const int before = SealedVault::derivationCount();
    // Preset so the check below can prove a refused open writes nothing to the output.
    QByteArray opened = "untouched"_ba;
    SealedKey key;
    QCOMPARE(SealedVault::open(sealed, password(typed), &opened, &key), SealedVault::Outcome::WrongPassword);
    // A wrong password is found only after one derivation, because the header itself is whole.
    QCOMPARE(SealedVault::derivationCount() - before, 1);
    QCOMPARE(opened, "untouched"_ba);
    // No key is handed out on refusal.
    QVERIFY(key.isNull());
}

void TestSealedVault::everyFlippedByteIsRefused()
{
    const QByteArray sealed = sealedText(yaVault().serialize(), u"я"_s);
    for (qsizetype at = 0; at < sealed.size(); ++at) {
        // The lowest and highest bit of every byte are each flipped in turn, so every byte of the
        // file is tried.
        for (const char bit : {char(0x01), char(0x80)}) {
            QByteArray damaged = sealed;
            damaged[at] = char(damaged.at(at) ^ bit);
            const int before = SealedVault::derivationCount();
            QByteArray opened;
            const auto outcome = SealedVault::open(damaged, password(u"я"_s), &opened);
            const QByteArray where = QByteArray::number(at);
            QVERIFY2(outcome == SealedVault::Outcome::Damaged, where.constData());
            QVERIFY2(opened.isEmpty(), where.constData());
            // The header is checked whole before a key is derived; the text only by the cipher.
            QCOMPARE(SealedVault::derivationCount() - before, at < SealedVault::HeaderSize ? 0 : 1);
        }
    }
}

void TestSealedVault::everyTruncationIsRefused()
{
    const QByteArray sealed = sealedText(fullVault().serialize(), fullVault().masterPassword);
    const int before = SealedVault::derivationCount();
    // Every shorter prefix, from the empty file up to one byte short, must be refused.
    for (qsizetype size = 0; size < sealed.size(); ++size) {
        QByteArray opened;
        QVERIFY2(SealedVault::open(sealed.first(size), password(fullVault().masterPassword), &opened)
                     == SealedVault::Outcome::Damaged,
                 QByteArray::number(size).constData());
    }
    QByteArray opened;
    // One byte too many, and a trailing line end, are refused as well.
    QCOMPARE(SealedVault::open(sealed + '\0', password(fullVault().masterPassword), &opened),
             SealedVault::Outcome::Damaged);
    QCOMPARE(SealedVault::open(sealed + "\r\n", password(fullVault().masterPassword), &opened),
             SealedVault::Outcome::Damaged);
    // None of these reaches a derivation, so the header check must hold a length that rejects any
    // size change.
    QCOMPARE(SealedVault::derivationCount() - before, 0);
}

void TestSealedVault::impossibleHeader_data()
{
    const QByteArray sealed = sealedText(fullVault().serialize(), u"парола"_s);
    // The sealed body length that the field at byte 20 must hold.
    const auto length = quint32(sealed.size() - SealedVault::HeaderSize);
    QTest::addColumn<QByteArray>("file");
    // Passes are stored at byte 12, memory at 16 and length at 20, each as a little-endian 32-bit
    // number. The checksum is made right after each change, so only the range check of that field
    // can refuse it.
    QTest::newRow("memory 1 GiB and 1 KiB") << withNumber(sealed, 16, SealedVault::MaxMemoryKiB + 1);
    QTest::newRow("memory 4 TiB") << withNumber(sealed, 16, 0xFFFFFFFFu);
    QTest::newRow("memory below the least") << withNumber(sealed, 16, SealedVault::MinMemoryKiB - 1);
    QTest::newRow("memory none") << withNumber(sealed, 16, 0);
    QTest::newRow("passes 11") << withNumber(sealed, 12, SealedVault::MaxPasses + 1);
    QTest::newRow("passes 4 billion") << withNumber(sealed, 12, 0xFFFFFFFFu);
    QTest::newRow("passes none") << withNumber(sealed, 12, 0);
    QTest::newRow("length one more") << withNumber(sealed, 20, length + 1);
    QTest::newRow("length one less") << withNumber(sealed, 20, length - 1);
    QTest::newRow("length 4 GiB") << withNumber(sealed, 20, 0xFFFFFFFFu);
    QTest::newRow("length shorter than the tag") << withNumber(sealed.first(SealedVault::HeaderSize + 15), 20, 15);
    // A header with nothing after it, even when it names a length of 0.
    QTest::newRow("nothing sealed") << withNumber(sealed.first(SealedVault::HeaderSize), 20, 0);
    // Bytes 8 to 11 hold the version, key derivation, cipher and a reserved byte; each accepts
    // only its one value.
    QTest::newRow("version 0") << withByte(sealed, 8, 0);
    QTest::newRow("version 2") << withByte(sealed, 8, 2);
    QTest::newRow("key derivation 2") << withByte(sealed, 9, 2);
    QTest::newRow("cipher 0") << withByte(sealed, 10, 0);
    QTest::newRow("reserved 1") << withByte(sealed, 11, 1);
    QTest::newRow("signature") << withByte(sealed, 0, 'r');
    // The header unchanged but the body cut off: the stored length no longer matches.
    QTest::newRow("header alone") << sealed.first(SealedVault::HeaderSize);
    QTest::newRow("empty") << QByteArray();
}

void TestSealedVault::impossibleHeader()
{
    QFETCH(QByteArray, file);
    const int before = SealedVault::derivationCount();
    // The header check refuses each row, and open() agrees without deriving a key.
    QVERIFY(!SealedVault::checkHeader(file));
    QByteArray opened;
    QCOMPARE(SealedVault::open(file, password(u"парола"_s), &opened), SealedVault::Outcome::Damaged);
    QCOMPARE(SealedVault::derivationCount() - before, 0);
}

void TestSealedVault::boundaryCostOpens()
{
    // Both limits at once are accepted: MaxPasses + 1 and MinMemoryKiB - 1 are the refused values
    // in impossibleHeader.
    const QByteArray sealed = sealedText("text"_ba, u"парола"_s, {SealedVault::MaxPasses, SealedVault::MinMemoryKiB});
    QByteArray opened;
    QCOMPARE(SealedVault::open(sealed, password(u"парола"_s), &opened), SealedVault::Outcome::Opened);
    QCOMPARE(opened, "text"_ba);
}

void TestSealedVault::everyWriteIsFresh()
{
    const QByteArray text = fullVault().serialize();
    SealedKey first, second;
    QCOMPARE(SealedVault::makeKey(password(u"парола"_s), Cheap, &first), SealedVault::Outcome::Opened);
    QCOMPARE(SealedVault::makeKey(password(u"парола"_s), Cheap, &second), SealedVault::Outcome::Opened);
    // Two keys from the same password differ by their random salts.
    QVERIFY(first.salt() != second.salt());
    const QByteArray a = SealedVault::seal(text, first);
    const QByteArray b = SealedVault::seal(text, first);
    const QByteArray c = SealedVault::seal(text, second);
    QCOMPARE(a.size(), b.size());
    QVERIFY(a.mid(24, 16) == b.mid(24, 16)); // one key, one salt
    QVERIFY(a.mid(40, 24) != b.mid(40, 24)); // a fresh nonce at every write
    QVERIFY(a.mid(SealedVault::HeaderSize) != b.mid(SealedVault::HeaderSize));
    QVERIFY(a.mid(24, 16) != c.mid(24, 16));
}

void TestSealedVault::keptKeyOpensWithoutDerivation()
{
    const QByteArray text = fullVault().serialize();
    const QByteArray sealed = sealedText(text, u"парола"_s);
    SealedKey key;
    QByteArray opened;
    QCOMPARE(SealedVault::open(sealed, password(u"парола"_s), &opened, &key), SealedVault::Outcome::Opened);
    QVERIFY(!key.isNull());
    const int before = SealedVault::derivationCount();
    const QByteArray resealed = SealedVault::seal(text, key);
    QByteArray again;
    // Sealing and opening with a kept key skip the password stretch entirely.
    QCOMPARE(SealedVault::open(resealed, key, &again), SealedVault::Outcome::Opened);
    QCOMPARE(again, text);
    QCOMPARE(SealedVault::derivationCount(), before);
    // isKeyOf compares a password with a kept key without deriving, as the unchanged count below
    // shows; it refuses a different case, an empty password and a null key.
    QVERIFY(SealedVault::isKeyOf(key, password(u"парола"_s)));
    QVERIFY(!SealedVault::isKeyOf(key, password(u"Парола"_s)));
    QVERIFY(!SealedVault::isKeyOf(key, QByteArray()));
    QVERIFY(!SealedVault::isKeyOf(SealedKey(), password(u"парола"_s)));
    QCOMPARE(SealedVault::derivationCount(), before);
    // The key kept is the one the password gives: the file resealed under it opens with the password.
    QCOMPARE(SealedVault::open(resealed, password(u"парола"_s), &again), SealedVault::Outcome::Opened);
}

void TestSealedVault::otherKeyIsRefused()
{
    // Sealed under a key of the same password but another salt.
    const QByteArray sealed = sealedText("text"_ba, u"парола"_s);
    SealedKey other;
    QCOMPARE(SealedVault::makeKey(password(u"парола"_s), Cheap, &other), SealedVault::Outcome::Opened);
    QByteArray opened;
    // Opening with a given key cannot tell a wrong key from a changed file, so both give Damaged.
    QCOMPARE(SealedVault::open(sealed, other, &opened), SealedVault::Outcome::Damaged);
    QCOMPARE(SealedVault::open(sealed, SealedKey(), &opened), SealedVault::Outcome::Damaged);
    QVERIFY(opened.isEmpty());
}

QTEST_GUILESS_MAIN(TestSealedVault)
#include "tst_sealedvault.moc"
