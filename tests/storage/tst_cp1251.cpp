/*
 * Checks Cp1251's mapping between text and the Windows-1251 bytes. Each of the 256 byte values
 * must come back unchanged from decode then encode, whether taken together or one at a time. The
 * upper half must agree with Qt's own windows-1251 decoder when this build has one. encode must
 * fold decomposed letters into one byte and turn each character outside the page into a single
 * '?'. canStore is checked on similar cases, and a storable text must come back from a round trip
 * as its normalized form.
 */
#include "storage/Cp1251.h"

#include <QStringDecoder>
#include <QTest>

using namespace Qt::StringLiterals;

class TestCp1251 : public QObject
{
    Q_OBJECT

private slots:
    void everyCodeRoundTrips();
    void highHalfMatchesSystemCodec();
    void undefinedCodeIsU0098();
    void encode_data();
    void encode();
    void canStore_data();
    void canStore();
};

void TestCp1251::everyCodeRoundTrips()
{
    QByteArray all;
    // Every byte value in order, so the decoded text must hold exactly one QChar per byte.
    for (int code = 0; code < 256; ++code)
        all.append(static_cast<char>(code));
    const QString text = Cp1251::decode(all);
    QCOMPARE(text.size(), 256);
    QCOMPARE(Cp1251::encode(text), all);
    QVERIFY(Cp1251::canStore(text));
    // Each byte alone too, so no byte's result can lean on its neighbours.
    for (int code = 0; code < 256; ++code) {
        const QByteArray one(1, static_cast<char>(code));
        QCOMPARE(Cp1251::encode(Cp1251::decode(one)), one);
    }
}

void TestCp1251::highHalfMatchesSystemCodec()
{
    QStringDecoder reference("windows-1251");
    if (!reference.isValid())
        QSKIP("This Qt build has no Windows-1251 codec to compare with.");
    for (int code = 0; code < 256; ++code) {
        if (code == 0x98)
            continue; // undefined in the page; checked on its own
        const QByteArray one(1, static_cast<char>(code));
        // The decoder keeps state between calls; resetting it keeps one byte's result from
        // touching the next.
        reference.resetState();
        const QString expected = reference.decode(one);
        QCOMPARE(Cp1251::decode(one), expected);
    }
}

void TestCp1251::undefinedCodeIsU0098()
{
    // 0x98 has no character in the page; Cp1251 maps it to U+0098 both ways, so even this byte
    // round-trips.
    QCOMPARE(Cp1251::decode("\x98"_ba), QString(QChar(0x98)));
    QCOMPARE(Cp1251::encode(QString(QChar(0x98))), "\x98"_ba);
}

void TestCp1251::encode_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("empty") << QString() << QByteArray();
    QTest::newRow("ascii") << u"abc, \"x\"\r\n"_s << "abc, \"x\"\r\n"_ba;
    QTest::newRow("bulgarian") << u"Влез"_s << "\xC2\xEB\xE5\xE7"_ba;
    QTest::newRow("ya is 255") << u"я"_s << "\xFF"_ba;
    // A letter followed by a combining mark gives the single byte of the composed letter, not two
    // bytes.
    QTest::newRow("decomposed short i") << u"\u0438\u0306"_s << "\xE9"_ba;
    QTest::newRow("decomposed capital yo") << u"\u0415\u0308"_s << "\xA8"_ba;
    QTest::newRow("euro and dashes") << u"€–—№"_s << "\x88\x96\x97\xB9"_ba;
    QTest::newRow("outside the page") << u"a中b"_s << "a?b"_ba;
    QTest::newRow("latin accent") << u"é"_s << "?"_ba;
    // A character outside the BMP takes two UTF-16 units but still yields one '?'.
    QTest::newRow("outside the BMP is one mark") << u"x😀y"_s << "x?y"_ba;
    QTest::newRow("lone surrogate") << QString(QChar(0xD800)) << "?"_ba;
    QTest::newRow("not the 0x1A of the system encoder") << u"ж中"_s << "\xE6?"_ba;
}

void TestCp1251::encode()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    QCOMPARE(Cp1251::encode(text), bytes);
}

void TestCp1251::canStore_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("storable");
    QTest::newRow("empty") << QString() << true;
    QTest::newRow("bulgarian") << u"Парола123 „ok“"_s << true;
    QTest::newRow("decomposed short i") << u"\u0438\u0306"_s << true;
    QTest::newRow("chinese") << u"пароля中"_s << false;
    QTest::newRow("latin accent") << u"café"_s << false;
    QTest::newRow("emoji") << u"😀"_s << false;
    // A literal '?' is storable, so a '?' in the encoded bytes does not on its own mean a
    // character was lost.
    QTest::newRow("question mark itself") << u"?"_s << true;
}

void TestCp1251::canStore()
{
    QFETCH(QString, text);
    QFETCH(bool, storable);
    QCOMPARE(Cp1251::canStore(text), storable);
    // The round trip is compared with normalized(text), not text, because decomposed input comes
    // back composed.
    if (storable)
        QCOMPARE(Cp1251::decode(Cp1251::encode(text)), Cp1251::normalized(text));
}

QTEST_GUILESS_MAIN(TestCp1251)
#include "tst_cp1251.moc"
