/*
 * Checks Settings: which scramble offsets it accepts, how it parses an INI-like text into offset,
 * clipboardSeconds and vaultFormat, and how load() reads that text from a file. The parse tests
 * preset the fields to values no row yields, so both a value written by parse and a default put
 * back by it can be seen. A refused parse must leave the fields as they were and return a message
 * that starts with the line number and the quoted line. load() is tried on a missing file, on good
 * and bad contents, and on folders, pipes, links and an oversized file, each of which it must
 * refuse.
 */
#include "FileKinds.h"

#include "storage/SafeFile.h"
#include "storage/Settings.h"
#include "storage/VaultCodec.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace Qt::StringLiterals;

class TestSettings : public QObject
{
    Q_OBJECT

private slots:
    void defaultIsSafe();
    void isSafeOffset_data();
    void isSafeOffset();
    void safeOffsetKeepsVaultOneLine();
    void parseGood_data();
    void parseGood();
    void parseBad_data();
    void parseBad();
    void vaultFormat_data();
    void vaultFormat();
    void loadMissingGivesDefaults();
    void loadGoodAndBad();
    void loadRefusals_data();
    void loadRefusals();
};

void TestSettings::defaultIsSafe()
{
    QVERIFY(Settings::isSafeOffset(Settings::DefaultOffset));
}

void TestSettings::isSafeOffset_data()
{
    QTest::addColumn<int>("offset");
    QTest::addColumn<bool>("safe");
    for (int offset : {2, 5, 6, 7, 8, 9, 10})
        QTest::addRow("%d", offset) << offset << true;
    // Each unsafe row names the byte that lands on a line end. At 3, 0x0A + 3 = 0x0D. At 11, 0xFF
    // + 11 wraps to 0x0A.
    QTest::newRow("1: tab onto LF") << 1 << false;
    QTest::newRow("3: LF onto CR") << 3 << false;
    QTest::newRow("4: tab onto CR") << 4 << false;
    QTest::newRow("11: wrapped 0xFF onto LF") << 11 << false;
    QTest::newRow("14: wrapped 0xFF onto CR") << 14 << false;
    QTest::newRow("0") << 0 << false;
    QTest::newRow("256") << 256 << false;
    QTest::newRow("-7") << -7 << false;
}

void TestSettings::isSafeOffset()
{
    QFETCH(int, offset);
    QFETCH(bool, safe);
    QCOMPARE(Settings::isSafeOffset(offset), safe);
}

void TestSettings::safeOffsetKeepsVaultOneLine()
{
    // Tab, CR, LF and every byte from 0x20 up: the bytes a vault line may hold.
    QByteArray lineText("\t\r\n"_ba);
    for (int code = 0x20; code <= 0xFF; ++code)
        lineText.append(static_cast<char>(code));
    for (int offset = 1; offset <= 255; ++offset) {
        const QByteArray scrambled = VaultCodec::scramble(lineText, offset);
        const bool oneLine = !scrambled.contains('\r') && !scrambled.contains('\n');
        // An offset counts as safe exactly when scrambling these bytes never yields CR or LF.
        QVERIFY2(oneLine == Settings::isSafeOffset(offset), qPrintable(QString::number(offset)));
    }
}

void TestSettings::parseGood_data()
{
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<int>("offset");
    QTest::addColumn<int>("clipboardSeconds");
    const int offset = Settings::DefaultOffset;
    const int seconds = Settings::DefaultClipboardSeconds;
    QTest::newRow("empty file") << QByteArray() << offset << seconds;
    QTest::newRow("plain") << "offset=9"_ba << 9 << seconds;
    QTest::newRow("spaces and case") << "  OFFSET =  5  \r\n"_ba << 5 << seconds;
    QTest::newRow("section") << "[General]\r\noffset=8\r\n"_ba << 8 << seconds;
    QTest::newRow("comments and blank lines") << "; note\n# note\n\n   \noffset=6\n"_ba << 6 << seconds;
    // A byte-order mark is skipped only at the very start of the text.
    QTest::newRow("byte-order mark") << "\xEF\xBB\xBFoffset=9\r\n"_ba << 9 << seconds;
    QTest::newRow("byte-order mark before a comment") << "\xEF\xBB\xBF# Ravlen\r\n"_ba << offset << seconds;
    QTest::newRow("clipboard seconds") << "clipboardSeconds=45\n"_ba << offset << 45;
    QTest::newRow("clipboard never cleared") << "clipboardSeconds=0\n"_ba << offset << 0;
    // Key names ignore case, and a whole day of 86400 seconds is the largest value taken.
    QTest::newRow("clipboard a whole day") << "clipboardseconds = 86400\n"_ba << offset << 86400;
    // A leading plus sign is accepted.
    QTest::newRow("both keys") << "[Ravlen]\r\noffset=5\r\nclipboardSeconds=+30\r\n"_ba << 5 << 30;
}

void TestSettings::parseGood()
{
    QFETCH(QByteArray, ini);
    QFETCH(int, offset);
    QFETCH(int, clipboardSeconds);
    Settings settings;
    // An empty file must bring these back to the defaults, so parse writes each field even when
    // the text names none.
    settings.offset = 99;
    settings.clipboardSeconds = -1;
    QString error;
    QVERIFY2(Settings::parse(ini, &settings, &error), qPrintable(error));
    QCOMPARE(settings.offset, offset);
    QCOMPARE(settings.clipboardSeconds, clipboardSeconds);
}

void TestSettings::parseBad_data()
{
    // The message names the line by its number and its text, so that the user can find it.
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<QString>("line");
    QTest::newRow("not a number") << "offset=abc"_ba << u"Ред 1 („offset=abc“)"_s;
    QTest::newRow("empty value") << "offset="_ba << u"Ред 1 („offset=“)"_s;
    QTest::newRow("fraction") << "offset=7.5"_ba << u"Ред 1 („offset=7.5“)"_s;
    QTest::newRow("3") << "offset=3"_ba << u"Ред 1 („offset=3“)"_s;
    QTest::newRow("0") << "offset=0"_ba << u"Ред 1 („offset=0“)"_s;
    QTest::newRow("256") << "offset=256"_ba << u"Ред 1 („offset=256“)"_s;
    QTest::newRow("negative") << "offset=-7"_ba << u"Ред 1 („offset=-7“)"_s;
    QTest::newRow("huge") << "offset=99999999999999999999"_ba << u"Ред 1 („offset=99999999999999999999“)"_s;
    QTest::newRow("line without key") << "offset 7"_ba << u"Ред 1 („offset 7“)"_s;
    QTest::newRow("value without key") << "# settings\n=7"_ba << u"Ред 2 („=7“)"_s;
    QTest::newRow("unclosed section") << "[General\noffset=7"_ba << u"Ред 1 („[General“)"_s;
    QTest::newRow("unknown key") << "offset=7\r\ncolour = blue\r\n"_ba << u"Ред 2 („colour = blue“)"_s;
    QTest::newRow("misspelt key") << "\n\nofset=7\n"_ba << u"Ред 3 („ofset=7“)"_s;
    // A mark after the first line is part of the line and is shown as "?" in the message.
    QTest::newRow("mark in the middle") << "offset=7\n\xEF\xBB\xBFoffset=7\n"_ba << u"Ред 2 („?offset=7“)"_s;
    QTest::newRow("clipboard negative") << "clipboardSeconds=-1"_ba << u"Ред 1 („clipboardSeconds=-1“)"_s;
    QTest::newRow("clipboard over a day") << "clipboardSeconds=86401"_ba << u"Ред 1 („clipboardSeconds=86401“)"_s;
    QTest::newRow("clipboard huge") << "clipboardSeconds=99999999999"_ba << u"Ред 1 („clipboardSeconds=99999999999“)"_s;
    QTest::newRow("clipboard not a number") << "clipboardSeconds=soon"_ba << u"Ред 1 („clipboardSeconds=soon“)"_s;
    QTest::newRow("clipboard fraction") << "clipboardSeconds=1.5"_ba << u"Ред 1 („clipboardSeconds=1.5“)"_s;
    QTest::newRow("long line shown short")
        << QByteArray("x", 1).repeated(500) << u"Ред 1 („"_s + QString(60, u'x') + u"…“)"_s;
}

void TestSettings::parseBad()
{
    QFETCH(QByteArray, ini);
    QFETCH(QString, line);
    Settings settings;
    settings.offset = 99;
    settings.clipboardSeconds = 99;
    QString error;
    QVERIFY(!Settings::parse(ini, &settings, &error));
    QVERIFY2(error.startsWith(line), qPrintable(error));
    // The message must say more than where the line is.
    QVERIFY2(error.size() > line.size() + 10, qPrintable(error));
    // A refused parse leaves every field as it was, even one set on an earlier good line.
    QCOMPARE(settings.offset, 99);
    QCOMPARE(settings.clipboardSeconds, 99);
}

void TestSettings::vaultFormat_data()
{
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<bool>("good");
    QTest::addColumn<Settings::VaultFormat>("format");
    using F = Settings::VaultFormat;
    QTest::newRow("not set") << "offset=7\n"_ba << true << F::Scrambled;
    QTest::newRow("scrambled") << "vaultFormat=scrambled\n"_ba << true << F::Scrambled;
    QTest::newRow("sealed") << "vaultFormat=sealed\r\n"_ba << true << F::Sealed;
    QTest::newRow("case and spaces") << "[Ravlen]\n  VaultFormat =  Sealed \n"_ba << true << F::Sealed;
    // When a key repeats, the later line wins.
    QTest::newRow("last one counts") << "vaultFormat=sealed\nvaultFormat=scrambled\n"_ba << true << F::Scrambled;
    QTest::newRow("empty") << "vaultFormat=\n"_ba << false << F::Scrambled;
    QTest::newRow("unknown") << "vaultFormat=encrypted\n"_ba << false << F::Scrambled;
    QTest::newRow("quoted") << "vaultFormat=\"sealed\"\n"_ba << false << F::Scrambled;
    QTest::newRow("Bulgarian") << "vaultFormat=шифрован\n"_ba << false << F::Scrambled;
}

void TestSettings::vaultFormat()
{
    QFETCH(QByteArray, ini);
    QFETCH(bool, good);
    QFETCH(Settings::VaultFormat, format);
    Settings settings;
    // Preset to Sealed so the "not set" row shows that parse puts the default Scrambled back.
    settings.vaultFormat = Settings::VaultFormat::Sealed;
    QString error;
    QCOMPARE(Settings::parse(ini, &settings, &error), good);
    if (good) {
        QCOMPARE(settings.vaultFormat, format);
        return;
    }
    // The settings are left as they were, and the message says which values there are.
    QCOMPARE(settings.vaultFormat, Settings::VaultFormat::Sealed);
    QVERIFY2(error.startsWith(u"Ред 1"_s), qPrintable(error));
    QVERIFY2(error.contains(u"„scrambled“"_s) && error.contains(u"„sealed“"_s), qPrintable(error));
}

void TestSettings::loadMissingGivesDefaults()
{
    QTemporaryDir dir;
    Settings settings;
    settings.offset = 99;
    settings.clipboardSeconds = 99;
    QString error;
    // A missing file is no error and gives the defaults.
    QVERIFY2(Settings::load(dir.filePath(u"Ravlen.ini"_s), &settings, &error), qPrintable(error));
    QCOMPARE(settings.offset, int(Settings::DefaultOffset));
    QCOMPARE(settings.clipboardSeconds, int(Settings::DefaultClipboardSeconds));
}

void TestSettings::loadGoodAndBad()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"Ravlen.ini"_s);
    Settings settings;
    QString error;
    QVERIFY(SafeFile::write(path, "offset=9\r\nclipboardSeconds=60\r\n"_ba, nullptr));
    QVERIFY2(Settings::load(path, &settings, &error), qPrintable(error));
    QCOMPARE(settings.offset, 9);
    QCOMPARE(settings.clipboardSeconds, 60);

    QVERIFY(SafeFile::write(path, "offset=3\r\n"_ba, nullptr));
    QVERIFY(!Settings::load(path, &settings, &error));
    // The load message names the file by its native path as well as the line.
    QVERIFY2(error.contains(QDir::toNativeSeparators(path)) && error.contains(u"Ред 1"_s), qPrintable(error));
}

void TestSettings::loadRefusals_data()
{
    FileKinds::addRows(
        {FileKinds::Folder, FileKinds::Pipe, FileKinds::Link, FileKinds::Dangling, FileKinds::LinkToZero});
    QTest::newRow("over 64 KiB") << u"large"_s << u"твърде голям"_s;
}

void TestSettings::loadRefusals()
{
    // Each would otherwise block the start, follow the link, or be read whole into memory.
    QFETCH(QString, kind);
    QFETCH(QString, says);
    QTemporaryDir dir;
    const QString path = dir.filePath(u"Ravlen.ini"_s);
    if (kind == u"large"_s) {
        // Comments only: the size alone is refused.
        QVERIFY(SafeFile::write(path, QByteArray("# ").repeated(32 * 1024) + "\n", nullptr));
    } else {
        // A kind that cannot be made on this platform is skipped, not failed.
        if (const QString why = FileKinds::unavailable(kind); !why.isEmpty())
            QSKIP(qPrintable(why));
        QVERIFY(FileKinds::makeEntry(kind, path));
    }
    Settings settings;
    settings.offset = 99;
    QString error;
    QVERIFY(!Settings::load(path, &settings, &error));
    QVERIFY2(error.contains(QDir::toNativeSeparators(path)) && error.contains(says), qPrintable(error));
    // A refused load leaves the settings untouched.
    QCOMPARE(settings.offset, 99);
}

QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
