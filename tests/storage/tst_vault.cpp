/*
 * Tests Vault's text form: serialize writes the master password and then each slot's location,
 * user name and password, one quoted field per CR LF line, and parse and decode read that text
 * back. numberedVault names every field f1, f2 … in write order, and fields writes the same names
 * straight through FieldWriter, so a serialized vault can be compared with a plain field list. The
 * decode rows pair file contents with the Source they are read as and the Reading expected.
 * VaultCodec supplies the scrambled vault-file bodies and the line-end residue for these rows.
 */
#include "storage/TextFile.h"
#include "storage/Vault.h"
#include "storage/VaultCodec.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Field numbers follow write order: f1 is the master password and slot s, counted from 1, holds
// f(3s−1), f(3s) and f(3s+1). For s = 1 that is f2, f3 and f4, and for the slot at index 19 it is
// f59, f60 and f61.
Vault numberedVault()
{
    Vault vault;
    vault.masterPassword = u"f1"_s;
    for (int s = 1; s <= Vault::SlotCount; ++s) {
        Slot& slot = vault.slotList[s - 1];
        slot.location = u"f%1"_s.arg(3 * s - 1);
        slot.userName = u"f%1"_s.arg(3 * s);
        slot.password = u"f%1"_s.arg(3 * s + 1);
    }
    return vault;
}

// Writes f1 … f<count> as fields. With count = Vault::FieldCount the result equals
// numberedVault().serialize(), and a smaller count gives a vault cut short.
QByteArray fields(int count)
{
    FieldWriter writer;
    for (int i = 1; i <= count; ++i)
        writer.writeField(u"f%1"_s.arg(i));
    return writer.data();
}

} // namespace

class TestVault : public QObject
{
    Q_OBJECT

private slots:
    void fieldOrder();
    void emptyVault();
    void shortVaultIsError_data();
    void shortVaultIsError();
    void decodedTailIsIgnored();
    void roundTrip_data();
    void roundTrip();
    void storedForms_data();
    void storedForms();
    void decode_data();
    void decode();
};

void TestVault::fieldOrder()
{
    const QByteArray text = numberedVault().serialize();
    // Comparing the whole text proves the field order itself, not just that parse undoes
    // serialize.
    QCOMPARE(text, fields(Vault::FieldCount));
    Vault read;
    QString error;
    QVERIFY2(Vault::parse(text, &read, &error), qPrintable(error));
    QCOMPARE(read, numberedVault());
    // These spot checks pin both ends: index 0 gets the second field, and index 19's password gets
    // the sixty-first.
    QCOMPARE(read.slotList[0].location, u"f2"_s);
    QCOMPARE(read.slotList[19].password, u"f61"_s);
}

void TestVault::emptyVault()
{
    // An empty vault is 61 empty fields of two quotes plus CR LF each, 244 bytes in all; scrambled
    // and ended with CR LF, it is the 246-byte template in decode_data.
    QCOMPARE(Vault {}.serialize(), "\"\"\r\n"_ba.repeated(61));
}

void TestVault::shortVaultIsError_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("marker") << "\"0\"\r\n"_ba;
    QTest::newRow("60 fields") << fields(60);
    // These are the two bytes a vault-file line end turns into when unscrambled; on its own this
    // text holds no field at all.
    QTest::newRow("only the decoded tail") << VaultCodec::unscramble("\r\n"_ba, 7);
}

void TestVault::shortVaultIsError()
{
    QFETCH(QByteArray, text);
    // Starting from a filled vault lets the last comparison prove that a failed parse leaves its
    // target untouched.
    Vault vault = numberedVault();
    QString error;
    QVERIFY(!Vault::parse(text, &vault, &error));
    QVERIFY(!error.isEmpty());
    QCOMPARE(vault, numberedVault());
}

void TestVault::decodedTailIsIgnored()
{
    const QByteArray tail = VaultCodec::unscramble("\r\n"_ba, 7);
    Vault read;
    QString error;
    // Residue after the sixty-first field, even twice, is accepted but not kept: re-serializing
    // gives the 61 fields alone.
    QVERIFY2(Vault::parse(fields(61) + tail + tail, &read, &error), qPrintable(error));
    QCOMPARE(read, numberedVault());
    QCOMPARE(read.serialize(), fields(61));
}

void TestVault::roundTrip_data()
{
    QTest::addColumn<QString>("value");
    QTest::newRow("quotes with commas") << u"a\",\"b, \"c\""_s;
    QTest::newRow("only a quote") << u"\""_s;
    QTest::newRow("cyrillic with я") << u"Ямбол я"_s;
    QTest::newRow("spaces") << u"  x  "_s;
    QTest::newRow("long") << QString(100000, u'ж');
}

void TestVault::roundTrip()
{
    QFETCH(QString, value);
    Vault vault = numberedVault();
    // The value goes into the master password, a middle slot's user name and the last password, so
    // quoting is checked at the start, middle and end of the text.
    vault.masterPassword = value;
    vault.slotList[7].userName = value;
    vault.slotList[19].password = value;
    Vault read;
    QString error;
    QVERIFY2(Vault::parse(vault.serialize(), &read, &error), qPrintable(error));
    QCOMPARE(read, vault);
}

void TestVault::storedForms_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("stored");
    // Stored forms can differ from the typed value: a decomposed й (и plus a combining breve)
    // comes back composed, and a character the stored encoding cannot hold comes back as a
    // question mark.
    QTest::newRow("decomposed й") << u"\u0438\u0306"_s << u"й"_s;
    QTest::newRow("outside the page") << u"ключ中"_s << u"ключ?"_s;
}

void TestVault::storedForms()
{
    QFETCH(QString, value);
    QFETCH(QString, stored);
    Vault vault;
    vault.slotList[2].password = value;
    Vault read;
    // parse accepts a null error pointer.
    QVERIFY(Vault::parse(vault.serialize(), &read, nullptr));
    QCOMPARE(read.slotList[2].password, stored);
}

void TestVault::decode_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<Vault::Source>("source");
    QTest::addColumn<Vault::Reading>("reading");
    // decode() passes the same offset 7 to Vault::decode, so the scrambling here and the
    // unscrambling there match.
    constexpr int Offset = 7;
    const auto vaultFile = [](const QByteArray& plain) { return VaultCodec::encodeFileContent(plain, Offset); };
    const QByteArray residue = VaultCodec::unscramble("\r\n"_ba, Offset);
    const QByteArray full = numberedVault().serialize();
    // An older program wrote a quote inside a value as it stood; such a vault still opens.
    Vault quoted = numberedVault();
    quoted.slotList[3].password = u"a\"b"_s;
    QByteArray oldQuote = quoted.serialize();
    // serialize doubles the inner quote to "a""b"; this puts back a lone quote, and the row
    // expects Whole for it rather than AsWritten.
    oldQuote.replace("\"a\"\"b\"", "\"a\"b\"");

    QTest::newRow("vault file: empty file") << QByteArray() << Vault::Source::VaultFile << Vault::Reading::Empty;
    QTest::newRow("vault file: one line end") << "\r\n"_ba << Vault::Source::VaultFile << Vault::Reading::Empty;
    QTest::newRow("vault file: the 246-byte template")
        << vaultFile(Vault {}.serialize()) << Vault::Source::VaultFile << Vault::Reading::AsWritten;
    QTest::newRow("vault file: full vault") << vaultFile(full) << Vault::Source::VaultFile << Vault::Reading::AsWritten;
    QTest::newRow("vault file: sixty fields")
        << vaultFile(fields(60)) << Vault::Source::VaultFile << Vault::Reading::Incomplete;
    QTest::newRow("vault file: unescaped quote")
        << vaultFile(oldQuote) << Vault::Source::VaultFile << Vault::Reading::Whole;
    QTest::newRow("vault file: a second empty line")
        << vaultFile(full) + "\r\n"_ba << Vault::Source::VaultFile << Vault::Reading::AsWritten;
    QTest::newRow("work file: full vault") << full << Vault::Source::WorkFile << Vault::Reading::AsWritten;
    QTest::newRow("work file: with line-end residue")
        << full + residue + "\r\n"_ba << Vault::Source::WorkFile << Vault::Reading::AsWritten;
    // A work file holding only a marker line reads as Incomplete, while an empty work file reads
    // as Empty.
    QTest::newRow("work file: marker") << "\"1\"\r\n"_ba << Vault::Source::WorkFile << Vault::Reading::Incomplete;
    QTest::newRow("work file: empty") << QByteArray() << Vault::Source::WorkFile << Vault::Reading::Empty;
    // Scrambled vault-file content read as a work file does not give a whole vault and is reported
    // as Incomplete.
    QTest::newRow("work file: scrambled vault file")
        << vaultFile(full) << Vault::Source::WorkFile << Vault::Reading::Incomplete;
}

void TestVault::decode()
{
    QFETCH(QByteArray, content);
    QFETCH(Vault::Source, source);
    QFETCH(Vault::Reading, reading);
    // Guards the row's name: 61 fields of 4 bytes make 244, and the CR LF that encodeFileContent
    // appends makes 246.
    if (QByteArrayView(QTest::currentDataTag()).contains("246-byte"))
        QCOMPARE(content.size(), 246);
    Vault vault;
    // This sentinel shows whether decode replaced the vault: it must change on a whole reading and
    // survive any other reading.
    vault.masterPassword = u"kept"_s;
    QString error;
    QCOMPARE(Vault::decode(content, source, 7, &vault, &error), reading);
    if (Vault::isWhole(reading)) {
        QVERIFY(vault.masterPassword != u"kept"_s);
        // Whatever decode accepted must serialize into text that reads back AsWritten as a work
        // file, with null out-pointers allowed.
        QCOMPARE(Vault::decode(vault.serialize(), Vault::Source::WorkFile, 7, nullptr, nullptr),
                 Vault::Reading::AsWritten);
    } else {
        QVERIFY(!error.isEmpty());
        QCOMPARE(vault.masterPassword, u"kept"_s);
    }
}

QTEST_GUILESS_MAIN(TestVault)
#include "tst_vault.moc"
