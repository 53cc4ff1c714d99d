#include "storage/SafeFile.h"
#include "storage/Settings.h"
#include "storage/VaultCodec.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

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
    void loadMissingGivesDefaults();
    void loadGoodAndBad();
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
    QByteArray lineText("\t\r\n"_ba);
    for (int code = 0x20; code <= 0xFF; ++code)
        lineText.append(static_cast<char>(code));
    for (int offset = 1; offset <= 255; ++offset) {
        const QByteArray scrambled = VaultCodec::scramble(lineText, offset);
        const bool oneLine = !scrambled.contains('\r') && !scrambled.contains('\n');
        QVERIFY2(oneLine == Settings::isSafeOffset(offset), qPrintable(QString::number(offset)));
    }
}

void TestSettings::parseGood_data()
{
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<int>("offset");
    QTest::newRow("empty file") << QByteArray() << int(Settings::DefaultOffset);
    QTest::newRow("plain") << "offset=9"_ba << 9;
    QTest::newRow("spaces and case") << "  OFFSET =  5  \r\n"_ba << 5;
    QTest::newRow("section") << "[General]\r\noffset=8\r\n"_ba << 8;
    QTest::newRow("comments and other keys") << "; note\n# note\n\ncolour = blue\noffset=6\n"_ba << 6;
}

void TestSettings::parseGood()
{
    QFETCH(QByteArray, ini);
    QFETCH(int, offset);
    Settings settings;
    settings.offset = 99;
    QString error;
    QVERIFY2(Settings::parse(ini, &settings, &error), qPrintable(error));
    QCOMPARE(settings.offset, offset);
}

void TestSettings::parseBad_data()
{
    QTest::addColumn<QByteArray>("ini");
    QTest::newRow("not a number") << "offset=abc"_ba;
    QTest::newRow("empty value") << "offset="_ba;
    QTest::newRow("fraction") << "offset=7.5"_ba;
    QTest::newRow("3") << "offset=3"_ba;
    QTest::newRow("0") << "offset=0"_ba;
    QTest::newRow("256") << "offset=256"_ba;
    QTest::newRow("negative") << "offset=-7"_ba;
    QTest::newRow("huge") << "offset=99999999999999999999"_ba;
    QTest::newRow("line without key") << "offset 7"_ba;
    QTest::newRow("unclosed section") << "[General\noffset=7"_ba;
}

void TestSettings::parseBad()
{
    QFETCH(QByteArray, ini);
    Settings settings;
    settings.offset = 99;
    QString error;
    QVERIFY(!Settings::parse(ini, &settings, &error));
    QVERIFY(!error.isEmpty());
    QCOMPARE(settings.offset, 99);
}

void TestSettings::loadMissingGivesDefaults()
{
    QTemporaryDir dir;
    Settings settings;
    settings.offset = 99;
    QString error;
    QVERIFY2(Settings::load(dir.filePath(u"Ravlen.ini"_s), &settings, &error), qPrintable(error));
    QCOMPARE(settings.offset, int(Settings::DefaultOffset));
}

void TestSettings::loadGoodAndBad()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"Ravlen.ini"_s);
    Settings settings;
    QString error;
    QVERIFY(SafeFile::write(path, "offset=9\r\n"_ba, nullptr));
    QVERIFY2(Settings::load(path, &settings, &error), qPrintable(error));
    QCOMPARE(settings.offset, 9);

    QVERIFY(SafeFile::write(path, "offset=3\r\n"_ba, nullptr));
    QVERIFY(!Settings::load(path, &settings, &error));
    QVERIFY2(error.contains(QDir::toNativeSeparators(path)), qPrintable(error));

    QVERIFY(QDir().mkdir(dir.filePath(u"folder.ini"_s)));
    error.clear();
    QVERIFY(!Settings::load(dir.filePath(u"folder.ini"_s), &settings, &error));
    QVERIFY(!error.isEmpty());
}

QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
