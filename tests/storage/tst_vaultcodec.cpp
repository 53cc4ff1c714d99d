/*
 * Tests VaultCodec, which turns vault text into vault-file bytes and back using a byte offset. The
 * rows show scramble raising each byte by the offset, wrapping past 0xFF, and unscramble undoing
 * it. encodeFileContent scrambles the text and appends a plain CR LF. decodeFileContent splits the
 * file at CR LF and unscrambles each line together with its line end, which leaves a two-byte
 * residue after the text that withoutLineEndResidue removes. encodeFile writes the content to disk
 * and reports a failure with the path.
 */
#include "storage/SafeFile.h"
#include "storage/Settings.h"
#include "storage/Vault.h"
#include "storage/VaultCodec.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Every byte value from 0 to 255, once each and in order, so the round trips cover the wrap past
// 0xFF and the CR and LF bytes.
QByteArray allCodes()
{
    QByteArray bytes;
    for (int code = 0; code < 256; ++code)
        bytes.append(static_cast<char>(code));
    return bytes;
}

} // namespace

class TestVaultCodec : public QObject
{
    Q_OBJECT

private slots:
    void scramble_data();
    void scramble();
    void scrambleThenDecode_data();
    void scrambleThenDecode();
    void decodeFileContent_data();
    void decodeFileContent();
    void vaultFileLines_data();
    void vaultFileLines();
    void printedAsOneLine_data();
    void printedAsOneLine();
    void vaultFileIsOneLine();
    void vaultWithYaSurvivesFiles();
    void fileFailures();
    void lineEndResidueIsDropped_data();
    void lineEndResidueIsDropped();
};

void TestVaultCodec::scramble_data()
{
    QTest::addColumn<QByteArray>("plain");
    QTest::addColumn<int>("offset");
    QTest::addColumn<QByteArray>("scrambled");
    QTest::newRow("ascii") << "abc"_ba << 7 << "hij"_ba;
    // 0xFF + 7 = 0x106, which wraps to 0x06.
    QTest::newRow("ya wraps") << "\xFF"_ba << 7 << "\x06"_ba;
    // CR (0x0D) and LF (0x0A) become 0x14 and 0x11, so a scrambled line end no longer reads as
    // one.
    QTest::newRow("CR LF") << "\r\n"_ba << 7 << "\x14\x11"_ba;
    // 0xF8 + 7 is 0xFF, the last value before the wrap; 0xF9 + 7 = 0x100 wraps to 0x00.
    QTest::newRow("wrap at 0xF9") << "\xF8\xF9"_ba << 7 << "\xFF\x00"_ba;
    QTest::newRow("empty") << QByteArray() << 7 << QByteArray();
}

void TestVaultCodec::scramble()
{
    QFETCH(QByteArray, plain);
    QFETCH(int, offset);
    QFETCH(QByteArray, scrambled);
    QCOMPARE(VaultCodec::scramble(plain, offset), scrambled);
    QCOMPARE(VaultCodec::unscramble(scrambled, offset), plain);
}

void TestVaultCodec::scrambleThenDecode_data()
{
    QTest::addColumn<QByteArray>("plain");
    QTest::addColumn<int>("offset");
    QTest::newRow("empty work file") << QByteArray() << 7;
    QTest::newRow("vault text") << "\"pass\"\r\n\"\"\r\n"_ba << 7;
    QTest::newRow("every code") << allCodes() << 7;
    QTest::newRow("every code, offset 2") << allCodes() << 2;
    // 256 × 400 = 102400 bytes, well past 32767.
    QTest::newRow("beyond 32767 chars") << allCodes().repeated(400) << 9;
}

void TestVaultCodec::scrambleThenDecode()
{
    QFETCH(QByteArray, plain);
    QFETCH(int, offset);
    const QByteArray file = VaultCodec::encodeFileContent(plain, offset);
    // In every row, the empty one included, the file ends with the appended CR LF.
    QVERIFY(file.endsWith("\r\n"));
    // The line end of the file comes back as two characters after the text.
    QCOMPARE(VaultCodec::decodeFileContent(file, offset), plain + VaultCodec::unscramble("\r\n"_ba, offset));
}

void TestVaultCodec::decodeFileContent_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QByteArray>("plain");
    const QByteArray tail = VaultCodec::unscramble("\r\n"_ba, 7);
    QTest::newRow("empty file") << QByteArray() << QByteArray();
    // A lone line end is one empty line, and its CR LF unscrambles to the tail.
    QTest::newRow("one empty line") << "\r\n"_ba << tail;
    // A last line without CR LF is decoded as if it had one, so the tail still follows it.
    QTest::newRow("last line without end") << "hij"_ba
                                           << "abc"_ba + tail;
    // A work file that still carried the two characters scrambles them back into CR LF.
    QTest::newRow("second empty line") << "hij\r\n\r\n"_ba
                                       << "abc"_ba + tail + tail;
}

void TestVaultCodec::decodeFileContent()
{
    QFETCH(QByteArray, file);
    QFETCH(QByteArray, plain);
    QCOMPARE(VaultCodec::decodeFileContent(file, 7), plain);
}

void TestVaultCodec::vaultFileLines_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QList<QByteArray>>("lines");
    QTest::newRow("nothing") << QByteArray() << QList<QByteArray>();
    QTest::newRow("one empty line") << "\r\n"_ba << QList<QByteArray> {QByteArray()};
    QTest::newRow("last line without end") << "a\r\nb"_ba << QList<QByteArray> {"a"_ba, "b"_ba};
    // A final CR LF ends the last line and does not start another, empty one.
    QTest::newRow("last line with end") << "a\r\n"_ba << QList<QByteArray> {"a"_ba};
    // Only the CR LF pair splits lines: a lone CR or LF stays inside the line, and the empty line
    // after the first CR LF is kept.
    QTest::newRow("lone CR and LF stay") << "a\rb\nc\r\n\r\n"_ba << QList<QByteArray> {"a\rb\nc"_ba, QByteArray()};
    QTest::newRow("any byte") << "\x00\xFF\r\n"_ba << QList<QByteArray> {"\x00\xFF"_ba};
}

void TestVaultCodec::vaultFileLines()
{
    // A vault file is read line by line, each line unscrambled with its CR LF after it.
    QFETCH(QByteArray, file);
    QFETCH(QList<QByteArray>, lines);
    QByteArray expected;
    for (const QByteArray& line : lines)
        expected += VaultCodec::unscramble(line + "\r\n"_ba, 7);
    QCOMPARE(VaultCodec::decodeFileContent(file, 7), expected);
}

void TestVaultCodec::printedAsOneLine_data()
{
    QTest::addColumn<QByteArray>("plain");
    QTest::newRow("quotes and я") << "\"a\" \xFF"_ba;
    QTest::newRow("line ends inside") << "\r\n\xFF"_ba;
    QTest::newRow("empty") << QByteArray();
}

void TestVaultCodec::printedAsOneLine()
{
    // The text goes out unchanged but for the scrambling, then CR LF: nothing is escaped or added.
    QFETCH(QByteArray, plain);
    // Line ends inside the text are scrambled like any other byte rather than escaped.
    QCOMPARE(VaultCodec::encodeFileContent(plain, 7), VaultCodec::scramble(plain, 7) + "\r\n"_ba);
}

void TestVaultCodec::vaultFileIsOneLine()
{
    Vault vault;
    vault.masterPassword = u"Тайна парола я Я ~ \t"_s;
    vault.slotList[0].location = u"https://example.bg/?a=1,2"_s;
    vault.slotList[19].password = u"\"quoted\""_s;
    // With the default offset, no byte of this vault's text scrambles into CR or LF, so the
    // appended pair is the only one in the file.
    const QByteArray file = VaultCodec::encodeFileContent(vault.serialize(), Settings::DefaultOffset);
    QCOMPARE(file.count('\n'), 1);
    QCOMPARE(file.count('\r'), 1);
    QVERIFY(file.endsWith("\r\n"));
}

void TestVaultCodec::vaultWithYaSurvivesFiles()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"Ivan.Dat"_s);
    Vault vault;
    vault.masterPassword = u"яяя"_s;
    // A slot with a comma, quotes and a 100000-character password.
    vault.slotList[4] = {u"поща, \"abv\""_s, u"иван"_s, QString(100000, u'я')};
    QString error;
    // The bytes go through a real file on disk, then SafeFile::read, then Vault::decode as a vault
    // file, to show that the written bytes decode to an equal vault.
    QVERIFY2(VaultCodec::encodeFile(path, vault.serialize(), Settings::DefaultOffset, &error), qPrintable(error));
    QByteArray content;
    QVERIFY2(SafeFile::read(path, &content, &error), qPrintable(error));
    Vault read;
    QCOMPARE(Vault::decode(content, Vault::Source::VaultFile, Settings::DefaultOffset, &read, &error),
             Vault::Reading::AsWritten);
    QCOMPARE(read, vault);
}

void TestVaultCodec::fileFailures()
{
    QTemporaryDir dir;
    QString error;
    // Its parent folders do not exist in the fresh temporary folder, so the write must fail.
    const QString missing = dir.filePath(u"Users/x/x.Dat"_s);
    QVERIFY(!VaultCodec::encodeFile(missing, "x"_ba, 7, &error));
    // The error must name the file with native separators.
    QVERIFY2(error.contains(QDir::toNativeSeparators(missing)), qPrintable(error));
}

void TestVaultCodec::lineEndResidueIsDropped_data()
{
    QTest::addColumn<QByteArray>("decoded");
    QTest::addColumn<QByteArray>("text");
    // The rows trace the rule. Residue is dropped just before a CR LF or at the end of the text,
    // and a line of nothing but residue is dropped with its CR LF. Residue elsewhere, and a truly
    // empty line, stay.
    const QByteArray residue = VaultCodec::unscramble("\r\n"_ba, 7);
    const QByteArray field = "\"pw\"\r\n"_ba;
    QTest::newRow("one line") << field + residue << field;
    QTest::newRow("a second, empty line") << field + residue + residue << field;
    QTest::newRow("none") << field << field;
    QTest::newRow("inside the text stays") << residue + field << residue + field;
    QTest::newRow("only residue") << residue << QByteArray();
    // The residue plus CR LF after the first field forms a residue-only line and is removed whole;
    // the final residue sits at the end and goes too, which leaves field + field.
    QTest::newRow("a residue line between fields") << field + residue + "\r\n"_ba + field + residue << field + field;
    QTest::newRow("residue before every line end")
        << "\"a\""_ba + residue + "\r\n\"b\""_ba + residue << "\"a\"\r\n\"b\""_ba;
    // A truly empty line is not residue and must survive.
    QTest::newRow("an empty line stays") << field + "\r\n"_ba + field << field + "\r\n"_ba + field;
}

void TestVaultCodec::lineEndResidueIsDropped()
{
    QFETCH(QByteArray, decoded);
    QFETCH(QByteArray, text);
    // The offset 7 matches the one used to build the residue in the rows.
    QCOMPARE(VaultCodec::withoutLineEndResidue(decoded, 7), text);
}

QTEST_GUILESS_MAIN(TestVaultCodec)
#include "tst_vaultcodec.moc"
