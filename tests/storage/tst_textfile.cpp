/*
 * Tests FieldWriter and FieldReader, the pair that turns strings into quoted, CRLF-ended fields of
 * a single-byte code page and back. The writer rows fix the exact bytes produced for each value.
 * The reader rows feed hand-made input, including loose forms such as unquoted values, lone CR or
 * LF and an unclosed quote, and list the fields expected. roundTrip checks that whatever the
 * writer makes reads back unchanged.
 */
#include "storage/TextFile.h"

#include <QTest>

using namespace Qt::StringLiterals;

class TestTextFile : public QObject
{
    Q_OBJECT

private slots:
    void writeField_data();
    void writeField();
    void readField_data();
    void readField();
    void readFieldAtEndLeavesValue();
    void roundTrip_data();
    void roundTrip();
};

void TestTextFile::writeField_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("empty") << QString() << "\"\"\r\n"_ba;
    QTest::newRow("plain") << u"abc"_s << "\"abc\"\r\n"_ba;
    QTest::newRow("comma") << u"a, b"_s << "\"a, b\"\r\n"_ba;
    // A quote inside a value is written as two quotes, inside the surrounding pair.
    QTest::newRow("quote doubled") << u"say \"hi\""_s << "\"say \"\"hi\"\"\"\r\n"_ba;
    QTest::newRow("cyrillic") << u"Ravlen я"_s << "\"Ravlen \xFF\"\r\n"_ba;
    // A character the code page cannot hold is written as a question mark, so such text does not
    // survive a round trip.
    QTest::newRow("outside the page") << u"中"_s << "\"?\"\r\n"_ba;
}

void TestTextFile::writeField()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    FieldWriter writer;
    writer.writeField(text);
    QCOMPARE(writer.data(), bytes);
}

void TestTextFile::readField_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("fields");
    QTest::newRow("nothing") << QByteArray() << QStringList();
    QTest::newRow("two quoted") << "\"a\"\r\n\"b\"\r\n"_ba << QStringList {u"a"_s, u"b"_s};
    QTest::newRow("comma inside quotes") << "\"a,b\"\r\n"_ba << QStringList {u"a,b"_s};
    // Outside quotes, spaces around a field are trimmed, and a comma or a line end ends the field.
    QTest::newRow("spaces around") << "  \"x\"  ,y\r\n"_ba << QStringList {u"x"_s, u"y"_s};
    QTest::newRow("unquoted trimmed") << " a , b \r\n"_ba << QStringList {u"a"_s, u"b"_s};
    // Each line end ends a field, so two empty lines give two empty fields.
    QTest::newRow("empty lines") << "\r\n\r\n"_ba << QStringList {QString(), QString()};
    QTest::newRow("empty quoted") << "\"\"\r\n\"\"\r\n"_ba << QStringList {QString(), QString()};
    // After a closing quote, anything up to the next comma or line end is dropped.
    QTest::newRow("rest after quote passed over") << "\"a\"junk,b"_ba << QStringList {u"a"_s, u"b"_s};
    QTest::newRow("doubled quote") << "\"he said \"\"hi\"\"\"\r\n"_ba << QStringList {u"he said \"hi\""_s};
    // What the plain writer made of a value holding a quote reads exactly as it always did.
    QTest::newRow("old single quote") << "\"a\"b,c\"\r\n\"d\"\r\n"_ba << QStringList {u"a"_s, u"c\""_s, u"d"_s};
    // A lone LF and a lone CR each end a field just as CRLF does.
    QTest::newRow("lone LF and CR") << "a\nb\rc"_ba << QStringList {u"a"_s, u"b"_s, u"c"_s};
    QTest::newRow("quoted spans lines") << "\"a\r\nb\"\r\n\"c\"\r\n"_ba << QStringList {u"a\r\nb"_s, u"c"_s};
    // A quote that never closes takes everything to the end of the data, line ends included.
    QTest::newRow("unclosed quote runs to end") << "\"abc\r\nd"_ba << QStringList {u"abc\r\nd"_s};
    // Single code-page bytes are read back as Cyrillic text.
    QTest::newRow("code page") << "\"\xCF\xE0\xF0\xEE\xEB\xE0\"\r\n"_ba << QStringList {u"Парола"_s};
    QTest::newRow("no line end at the end") << "\"a\""_ba << QStringList {u"a"_s};
}

void TestTextFile::readField()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, fields);
    FieldReader reader(bytes);
    QStringList read;
    QString value;
    while (reader.readField(&value))
        read.append(value);
    QCOMPARE(read, fields);
    // Once readField returns false, the reader is at its end in every row, including input with no
    // final line end.
    QVERIFY(reader.atEnd());
}

// A false return from readField leaves the caller's value unchanged, still holding the last field
// read.
void TestTextFile::readFieldAtEndLeavesValue()
{
    FieldReader reader("\"a\"\r\n"_ba);
    QString value;
    QVERIFY(reader.readField(&value));
    QVERIFY(!reader.readField(&value));
    QCOMPARE(value, u"a"_s);
}

void TestTextFile::roundTrip_data()
{
    QTest::addColumn<QStringList>("values");
    QTest::newRow("quotes with commas") << QStringList {u"a\",\"b"_s, u"\""_s, u"\"\""_s, u",\","_s, u"x"_s};
    QTest::newRow("line breaks") << QStringList {u"a\r\nb"_s, u"\n"_s, u"\r"_s, QString()};
    QTest::newRow("cyrillic and spaces") << QStringList {u"  Иван  "_s, u"я"_s, u"http://x.bg/?a=1,2"_s};
    // Each quote doubles when written, so the second field becomes 200000 quote bytes plus its
    // enclosing pair, 200002 in all.
    QTest::newRow("long") << QStringList {QString(100000, u'я'), QString(100000, u'"'), u"end"_s};
}

void TestTextFile::roundTrip()
{
    QFETCH(QStringList, values);
    FieldWriter writer;
    for (const QString& v : values)
        writer.writeField(v);
    FieldReader reader(writer.data());
    QStringList read;
    QString value;
    while (reader.readField(&value))
        read.append(value);
    QCOMPARE(read, values);
}

QTEST_GUILESS_MAIN(TestTextFile)
#include "tst_textfile.moc"
