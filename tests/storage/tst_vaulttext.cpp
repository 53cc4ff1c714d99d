/*
 * Checks the vault's text form: serialize() writes the master password and then each slot's
 * location, user name and password as one field apiece, and parse() reads them back. The helpers
 * build a vault whose fields are numbered in write order, and the field text that matches it, so a
 * field out of place shows up as a wrong number. The cases cover field order, an empty vault,
 * input too short to parse, a decoded tail after the fields, values that must come back unchanged,
 * and values stored in another form.
 */
#include "storage/TextFile.h"
#include "storage/VaultCodec.h"
#include "storage/VaultText.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Numbers the fields in serialize() order: f1 is the master password, and slot s holds f(3s-1),
// f(3s) and f(3s+1). So slot 1 holds f2, f3 and f4, and slot 20 ends with f61.
VaultText numberedVault()
{
    VaultText vault;
    vault.masterPassword = u"f1"_s;
    for (int s = 1; s <= VaultText::SlotCount; ++s) {
        Slot& slot = vault.slotList[s - 1];
        slot.location = u"f%1"_s.arg(3 * s - 1);
        slot.userName = u"f%1"_s.arg(3 * s);
        slot.password = u"f%1"_s.arg(3 * s + 1);
    }
    return vault;
}

// The field text for f1 up to f<count>, made by FieldWriter, the writer whose output serialize()
// is compared against.
QByteArray fields(int count)
{
    FieldWriter writer;
    for (int i = 1; i <= count; ++i)
        writer.writeField(u"f%1"_s.arg(i));
    return writer.data();
}

} // namespace

class TestVaultText : public QObject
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
};

void TestVaultText::fieldOrder()
{
    const QByteArray text = numberedVault().serialize();
    QCOMPARE(text, fields(VaultText::FieldCount));
    VaultText read;
    QString error;
    QVERIFY2(VaultText::parse(text, &read, &error), qPrintable(error));
    QCOMPARE(read, numberedVault());
    QCOMPARE(read.slotList[0].location, u"f2"_s);
    QCOMPARE(read.slotList[19].password, u"f61"_s);
}

void TestVaultText::emptyVault()
{
    // Each of the 61 fields of an empty vault is written as an empty quoted field with its line
    // end.
    QCOMPARE(VaultText {}.serialize(), "\"\"\r\n"_ba.repeated(61));
}

void TestVaultText::shortVaultIsError_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("marker") << "\"0\"\r\n"_ba;
    // One field fewer than a vault holds.
    QTest::newRow("60 fields") << fields(60);
    QTest::newRow("only the decoded tail") << VaultCodec::unscramble("\r\n"_ba, 7);
}

void TestVaultText::shortVaultIsError()
{
    QFETCH(QByteArray, text);
    VaultText vault = numberedVault();
    QString error;
    QVERIFY(!VaultText::parse(text, &vault, &error));
    QVERIFY(!error.isEmpty());
    // A failed parse must leave the target vault as it was, not partly overwritten.
    QCOMPARE(vault, numberedVault());
}

void TestVaultText::decodedTailIsIgnored()
{
    const QByteArray tail = VaultCodec::unscramble("\r\n"_ba, 7);
    VaultText read;
    QString error;
    // Two copies of the decoded tail after the 61 fields do not stop the parse, and serialize()
    // writes the fields back without them.
    QVERIFY2(VaultText::parse(fields(61) + tail + tail, &read, &error), qPrintable(error));
    QCOMPARE(read, numberedVault());
    QCOMPARE(read.serialize(), fields(61));
}

void TestVaultText::roundTrip_data()
{
    QTest::addColumn<QString>("value");
    QTest::newRow("quotes with commas") << u"a\",\"b, \"c\""_s;
    QTest::newRow("only a quote") << u"\""_s;
    QTest::newRow("cyrillic with я") << u"Ямбол я"_s;
    QTest::newRow("spaces") << u"  x  "_s;
    // A 100000-character value checks that no field is cut short.
    QTest::newRow("long") << QString(100000, u'ж');
}

void TestVaultText::roundTrip()
{
    QFETCH(QString, value);
    VaultText vault = numberedVault();
    vault.masterPassword = value;
    vault.slotList[7].userName = value;
    vault.slotList[19].password = value;
    VaultText read;
    QString error;
    QVERIFY2(VaultText::parse(vault.serialize(), &read, &error), qPrintable(error));
    QCOMPARE(read, vault);
}

void TestVaultText::storedForms_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("stored");
    // A letter followed by a combining mark comes back as one composed letter, and a character the
    // stored text cannot hold comes back as a question mark.
    QTest::newRow("decomposed й") << u"\u0438\u0306"_s << u"й"_s;
    QTest::newRow("outside the page") << u"ключ中"_s << u"ключ?"_s;
}

void TestVaultText::storedForms()
{
    QFETCH(QString, value);
    QFETCH(QString, stored);
    VaultText vault;
    vault.slotList[2].password = value;
    VaultText read;
    QVERIFY(VaultText::parse(vault.serialize(), &read, nullptr));
    QCOMPARE(read.slotList[2].password, stored);
}

QTEST_GUILESS_MAIN(TestVaultText)
#include "tst_vaulttext.moc"
