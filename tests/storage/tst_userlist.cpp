#include "storage/SafeFile.h"
#include "storage/TextFile.h"
#include "storage/UserList.h"

#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

QByteArray fields(const QStringList& values)
{
    FieldWriter writer;
    for (const QString& v : values)
        writer.writeField(v);
    return writer.data();
}

} // namespace

class TestUserList : public QObject
{
    Q_OBJECT

private slots:
    void parse_data();
    void parse();
    void missingFile();
    void hugeCountIsCapped();
    void countValue_data();
    void countValue();
    void writeBackGivesSameFields();
    void newUserFile();
};

void TestUserList::parse_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("count");
    QTest::addColumn<QStringList>("names");
    QTest::newRow("only the count 0") << fields({u"0"_s}) << u"0"_s << QStringList {QString()};
    QTest::newRow("count 2, empty first") << fields({u"2"_s, QString(), u"Иван"_s, u"Мария"_s, QString()}) << u"2"_s
                                          << QStringList {QString(), u"Иван"_s, u"Мария"_s};
    QTest::newRow("count beyond names repeats last")
        << fields({u"4"_s, u"a"_s, u"b"_s}) << u"4"_s << QStringList {u"a"_s, u"b"_s, u"b"_s, u"b"_s, u"b"_s};
    QTest::newRow("count beyond, no names") << fields({u"1"_s}) << u"1"_s << QStringList {QString(), QString()};
    QTest::newRow("empty file") << QByteArray() << QString() << QStringList {QString()};
    QTest::newRow("count not a number") << fields({u"x"_s, u"a"_s, u"b"_s}) << u"x"_s << QStringList {u"a"_s};
    QTest::newRow("count not a number, nothing more") << fields({u"x"_s}) << u"x"_s << QStringList {QString()};
    QTest::newRow("count with spaces") << " 1 \r\n\"a\"\r\n\"b\"\r\n"_ba << u"1"_s << QStringList {u"a"_s, u"b"_s};
    QTest::newRow("count 1.5 rounds to 2")
        << fields({u"1.5"_s, u"a"_s, u"b"_s, u"c"_s}) << u"1.5"_s << QStringList {u"a"_s, u"b"_s, u"c"_s};
    QTest::newRow("count 2.5 rounds to 2")
        << fields({u"2.5"_s, u"a"_s, u"b"_s, u"c"_s, u"d"_s}) << u"2.5"_s << QStringList {u"a"_s, u"b"_s, u"c"_s};
    QTest::newRow("negative count") << fields({u"-1"_s, u"a"_s}) << u"-1"_s << QStringList();
    QTest::newRow("name with a quote") << fields({u"0"_s, u"a \"b\", c"_s}) << u"0"_s << QStringList {u"a \"b\", c"_s};
}

void TestUserList::parse()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, count);
    QFETCH(QStringList, names);
    const UserList list = UserList::parse(content);
    QCOMPARE(list.count, count);
    QCOMPARE(list.names, names);
}

void TestUserList::missingFile()
{
    QTemporaryDir dir;
    const UserList list = UserList::read(dir.filePath(u"Ravlen.dat"_s));
    QCOMPARE(list.count, QString());
    QCOMPARE(list.names, QStringList {QString()});
    QCOMPARE(UserList::parse({}, false).names, QStringList {QString()});
}

void TestUserList::hugeCountIsCapped()
{
    const UserList list = UserList::parse(fields({u"2000000000"_s, u"a"_s}));
    QCOMPARE(list.names.size(), UserList::MaxEntries);
    QCOMPARE(list.names.last(), u"a"_s);
}

void TestUserList::countValue_data()
{
    QTest::addColumn<QString>("count");
    QTest::addColumn<int>("value");
    QTest::newRow("number") << u"3"_s << 3;
    QTest::newRow("spaces") << u"  3 "_s << 3;
    QTest::newRow("empty") << QString() << 0;
    QTest::newRow("text") << u"abc"_s << 0;
    QTest::newRow("number and text") << u"3a"_s << 0;
}

void TestUserList::countValue()
{
    QFETCH(QString, count);
    QFETCH(int, value);
    UserList list;
    list.count = count;
    QCOMPARE(list.countValue(), value);
}

void TestUserList::writeBackGivesSameFields()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"Ravlen.dat"_s);
    const QByteArray content = fields({u"2"_s, QString(), u"Иван"_s, u"Мария"_s, QString()});
    QVERIFY(SafeFile::write(path, content, nullptr));
    const UserList list = UserList::read(path);
    QString error;
    QVERIFY2(list.write(path, &error), qPrintable(error));
    QByteArray written;
    QVERIFY(SafeFile::read(path, &written, nullptr));
    QCOMPARE(written, content);
}

void TestUserList::newUserFile()
{
    // A first reading of a list holding only 0 gives one empty entry; a new user makes the count 1.
    UserList list = UserList::parse(fields({u"0"_s}));
    list.names.append(u"Иван"_s);
    list.count = QString::number(list.countValue() + 1);
    const UserList read = UserList::parse(list.serialize());
    QCOMPARE(read.count, u"1"_s);
    QCOMPARE(read.names, (QStringList {QString(), u"Иван"_s}));
}

QTEST_GUILESS_MAIN(TestUserList)
#include "tst_userlist.moc"
