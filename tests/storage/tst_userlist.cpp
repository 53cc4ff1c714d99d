/*
 * Tests UserList: parse turns field text into a count, the listed names and the unlisted rest;
 * read loads a file and reports errors; write and withUser store a list again. Contents are built
 * with FieldWriter as the program writes them, except one row written by hand. A read that fails
 * must leave the caller's list as it was, which the sentinel list shows. The entry cap and the
 * name-length limit are checked at their edges, and a list read, extended and written must keep
 * every name at the next start.
 */
#include "FileKinds.h"

#include "storage/SafeFile.h"
#include "storage/TextFile.h"
#include "storage/UserList.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#ifndef Q_OS_WIN
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace Qt::StringLiterals;

namespace {

// One field per value, in order, through the same writer the program uses.
QByteArray fields(const QStringList& values)
{
    FieldWriter writer;
    for (const QString& v : values)
        writer.writeField(v);
    return writer.data();
}

QStringList repeated(const QString& name, qsizetype times)
{
    // A list of the same name, used to build the long expected lists the entry cap produces.
    QStringList list;
    for (qsizetype i = 0; i < times; ++i)
        list.append(name);
    return list;
}

// What reading a file can leave in a list that the reader must not touch on an error.
UserList sentinel()
{
    // A count and a name no real file would give, so any change a failed read makes is visible.
    UserList list;
    list.count = u"sentinel"_s;
    list.names = {u"sentinel"_s};
    return list;
}

} // namespace

// Slots are declared here and defined below, one function per test or data table.
class TestUserList : public QObject
{
    Q_OBJECT

private slots:
    void parse_data();
    void parse();
    void missingFile();
    void hugeCountIsCapped();
    void capNeverDropsRealNames();
    void unreadableFileIsAnError_data();
    void unreadableFileIsAnError();
    void nameNoUserCouldHaveIsRefused_data();
    void nameNoUserCouldHaveIsRefused();
    void countIsReadAsANumber_data();
    void countIsReadAsANumber();
    void writeBackGivesSameFields();
    void newUserKeepsEveryName_data();
    void newUserKeepsEveryName();
};

// Names always hold count + 1 entries and the rest become unlisted, with a trailing empty field
// dropped. For {4, a, b}: five entries wanted, two given, so b repeats to a, b, b, b, b. A count
// that is not a number acts as 0, a negative count gives no names, and fractions round half to
// even: 1.5 and 2.5 both give 2, so three names.
void TestUserList::parse_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("count");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("unlisted");
    QTest::newRow("only the count 0") << fields({u"0"_s}) << u"0"_s << QStringList {QString()} << QStringList();
    QTest::newRow("count 2, empty first") << fields({u"2"_s, QString(), u"Иван"_s, u"Мария"_s, QString()}) << u"2"_s
                                          << QStringList {QString(), u"Иван"_s, u"Мария"_s} << QStringList();
    QTest::newRow("count beyond names repeats last")
        << fields({u"4"_s, u"a"_s, u"b"_s}) << u"4"_s << QStringList {u"a"_s, u"b"_s, u"b"_s, u"b"_s, u"b"_s}
        << QStringList();
    QTest::newRow("count beyond, no names")
        << fields({u"1"_s}) << u"1"_s << QStringList {QString(), QString()} << QStringList();
    QTest::newRow("empty file") << QByteArray() << QString() << QStringList {QString()} << QStringList();
    QTest::newRow("count not a number") << fields({u"x"_s, u"a"_s, u"b"_s}) << u"x"_s << QStringList {u"a"_s}
                                        << QStringList {u"b"_s};
    QTest::newRow("count not a number, nothing more")
        << fields({u"x"_s}) << u"x"_s << QStringList {QString()} << QStringList();
    QTest::newRow("count with spaces") << " 1 \r\n\"a\"\r\n\"b\"\r\n"_ba << u"1"_s << QStringList {u"a"_s, u"b"_s}
                                       << QStringList();
    QTest::newRow("count 1.5 rounds to 2") << fields({u"1.5"_s, u"a"_s, u"b"_s, u"c"_s}) << u"1.5"_s
                                           << QStringList {u"a"_s, u"b"_s, u"c"_s} << QStringList();
    QTest::newRow("count 2.5 rounds to 2") << fields({u"2.5"_s, u"a"_s, u"b"_s, u"c"_s, u"d"_s}) << u"2.5"_s
                                           << QStringList {u"a"_s, u"b"_s, u"c"_s} << QStringList {u"d"_s};
    QTest::newRow("negative count") << fields({u"-1"_s, u"a"_s}) << u"-1"_s << QStringList() << QStringList {u"a"_s};
    QTest::newRow("count too small, empty name kept")
        << fields({u"0"_s, u"a"_s, QString(), u"b"_s, QString()}) << u"0"_s << QStringList {u"a"_s}
        << QStringList {QString(), u"b"_s};
    QTest::newRow("name with a quote") << fields({u"0"_s, u"a \"b\", c"_s}) << u"0"_s << QStringList {u"a \"b\", c"_s}
                                       << QStringList();
}

void TestUserList::parse()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, count);
    QFETCH(QStringList, names);
    QFETCH(QStringList, unlisted);
    // The count is kept as the text found, whether or not it reads as a number.
    const UserList list = UserList::parse(content);
    QCOMPARE(list.count, count);
    QCOMPARE(list.names, names);
    QCOMPARE(list.unlisted, unlisted);
}

void TestUserList::missingFile()
{
    // A missing file is no error: it reads as an empty count and the one empty name, the same list
    // parse gives for empty content with false.
    QTemporaryDir dir;
    UserList list = sentinel();
    QString error;
    QVERIFY2(UserList::read(dir.filePath(u"Ravlen.dat"_s), &list, &error), qPrintable(error));
    QCOMPARE(list.count, QString());
    QCOMPARE(list.names, QStringList {QString()});
    QCOMPARE(UserList::parse({}, false).names, QStringList {QString()});
}

void TestUserList::hugeCountIsCapped()
{
    // A count of two billion would ask for that many repeated names; the list stops at MaxEntries,
    // the last being "a" repeated.
    const UserList list = UserList::parse(fields({u"2000000000"_s, u"a"_s}));
    QCOMPARE(list.names.size(), UserList::MaxEntries);
    QCOMPARE(list.names.last(), u"a"_s);
}

void TestUserList::capNeverDropsRealNames()
{
    // A list that really grew past the cap is read whole; only the repetition after it stops.
    QStringList held;
    // Five more real names than the cap, under a count far above it.
    for (int i = 0; i < UserList::MaxEntries + 5; ++i)
        held.append(u"потребител %1"_s.arg(i));
    // The result equals held exactly: every real name is kept, and no repetition is added beyond
    // them.
    const UserList list = UserList::parse(fields(QStringList {u"99999"_s} + held));
    QCOMPARE(list.names, held);
}

void TestUserList::unreadableFileIsAnError_data()
{
    // FileKinds supplies rows for each kind of entry that is not a plain file; two more rows
    // follow here.
    FileKinds::addRows(
        {FileKinds::Folder, FileKinds::Pipe, FileKinds::Link, FileKinds::Dangling, FileKinds::LinkToZero});
    QTest::newRow("too large") << u"large"_s << u"твърде голям"_s;
    QTest::newRow("no permission") << u"private"_s << u"разрешение"_s;
}

void TestUserList::unreadableFileIsAnError()
{
    QFETCH(QString, kind);
    QFETCH(QString, says);
    QTemporaryDir dir;
    const QString path = dir.filePath(u"Ravlen.dat"_s);
    // resize makes a file one byte over the limit without writing its content.
    if (kind == u"large"_s) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.resize(SafeFile::MaxDataFileSize + 1));
    } else if (kind == u"private"_s) {
#ifdef Q_OS_WIN
        QSKIP("Windows keeps who may read a file in its access list, not in permission bits");
#endif
        QVERIFY(SafeFile::write(path, fields({u"0"_s, u"Иван"_s}), nullptr));
        // No permissions at all, so only an account that bypasses checks could read the file.
        QVERIFY(QFile::setPermissions(path, {}));
    } else {
        if (const QString why = FileKinds::unavailable(kind); !why.isEmpty())
            QSKIP(qPrintable(why));
        QVERIFY(FileKinds::makeEntry(kind, path));
    }

    UserList list = sentinel();
    QString error;
    {
#ifdef Q_OS_WIN
        // Windows reads with no change of account, since this row was skipped.
        const bool read = UserList::read(path, &list, &error);
#else
        // Root passes every permission check; as another user it meets them like anyone.
        const bool asOther = kind == u"private"_s && ::geteuid() == 0;
        if (asOther)
            ::setfsuid(65534);
        const bool read = UserList::read(path, &list, &error);
        if (asOther)
            ::setfsuid(0);
#endif
        QVERIFY(!read);
    }
    // The error must name the file by its native path and say why; the list must still equal the
    // sentinel.
    QVERIFY2(error.contains(QDir::toNativeSeparators(path)) && error.contains(says), qPrintable(error));
    QCOMPARE(list.count, sentinel().count);
    QCOMPARE(list.names, sentinel().names);
}

// A name longer than any folder name: written by no program, and laid out in the login's list it would
// stall the window for minutes. The list is refused with the line named; a name of the longest possible
// length is read as always.
void TestUserList::nameNoUserCouldHaveIsRefused_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("line"); // 0: read as always
    // A name of exactly MaxNameLength characters, and one a character longer.
    const QString longest(UserList::MaxNameLength, u'я');
    const QString tooLong = longest + u'я';
    QTest::newRow("longest possible name") << fields({u"1"_s, QString(), longest, QString()}) << 0;
    QTest::newRow("one character too many") << fields({u"1"_s, QString(), tooLong, QString()}) << 3;
    QTest::newRow("15 MiB name") << fields({u"1"_s, QString(15 * 1024 * 1024, u'a'), QString()}) << 2;
    QTest::newRow("among names the count leaves unlisted")
        << fields({u"1"_s, QString(), u"Иван"_s, u"Мария"_s, tooLong, QString()}) << 5;
    QTest::newRow("two fields on a line") << "\"1\"\r\n\"\",\"" + QByteArray(300, 'x') + "\"\r\n\"\"\r\n"_ba << 2;
}

void TestUserList::nameNoUserCouldHaveIsRefused()
{
    QFETCH(QByteArray, content);
    QFETCH(int, line);
    QTemporaryDir dir;
    const QString path = dir.filePath(u"Ravlen.dat"_s);
    QVERIFY(SafeFile::write(path, content, nullptr));
    UserList list = sentinel();
    QString error;

    const bool read = UserList::read(path, &list, &error);

    if (line == 0) {
        QVERIFY2(read, qPrintable(error));
        // Entry 0 is the empty name, so the longest name is entry 1.
        QCOMPARE(list.names.value(1).size(), UserList::MaxNameLength);
        return;
    }
    QVERIFY(!read);
    // error.left(300) keeps a failure message short even when the error quotes part of a name.
    QVERIFY2(error.contains(u"На ред %1 "_s.arg(line)), qPrintable(error.left(300)));
    QVERIFY(error.contains(QDir::toNativeSeparators(path)));
    // Even for the 15 MiB name the error stays under 1000 characters.
    QVERIFY(error.size() < 1000);
    QCOMPARE(list.count, sentinel().count);
    QCOMPARE(list.names, sentinel().names);
}

// A count with spaces around it is still a number; one with anything else is none, and the reader then
// lists the one name after it.
void TestUserList::countIsReadAsANumber_data()
{
    // With count 3 the names are the first four fields after it; any non-number acts as 0 and
    // leaves just "a".
    QTest::addColumn<QString>("count");
    QTest::addColumn<QStringList>("names");
    const QStringList four {u"a"_s, u"b"_s, u"c"_s, u"d"_s};
    QTest::newRow("number") << u"3"_s << four;
    QTest::newRow("spaces") << u"  3 "_s << four;
    QTest::newRow("empty") << QString() << QStringList {u"a"_s};
    QTest::newRow("text") << u"abc"_s << QStringList {u"a"_s};
    QTest::newRow("number and text") << u"3a"_s << QStringList {u"a"_s};
}

void TestUserList::countIsReadAsANumber()
{
    QFETCH(QString, count);
    QFETCH(QStringList, names);
    // Five names follow, so a count of 3 never repeats the last one.
    const UserList list = UserList::parse(fields({count, u"a"_s, u"b"_s, u"c"_s, u"d"_s, u"e"_s}));
    QCOMPARE(list.count, count);
    QCOMPARE(list.names, names);
}

// Reading a file as the program writes it and writing it back must give the same bytes.
void TestUserList::writeBackGivesSameFields()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"Ravlen.dat"_s);
    const QByteArray content = fields({u"2"_s, QString(), u"Иван"_s, u"Мария"_s, QString()});
    QVERIFY(SafeFile::write(path, content, nullptr));
    UserList list;
    QString error;
    QVERIFY2(UserList::read(path, &list, &error), qPrintable(error));
    QVERIFY2(list.write(path, &error), qPrintable(error));
    QByteArray written;
    QVERIFY(SafeFile::read(path, &written, nullptr));
    QCOMPARE(written, content);
}

void TestUserList::newUserKeepsEveryName_data()
{
    // The list file as found (null: no file), and every entry the next start must list after a new
    // user "Нов" has been added.
    QTest::addColumn<QByteArray>("content");
    // Each row ends with the added "Нов", and the list written after withUser has no unlisted
    // names left.
    QTest::addColumn<QStringList>("nextStart");
    const QString a = u"Иван"_s;
    const QString b = u"Мария"_s;
    const QString c = u"Петър"_s;
    const QString added = u"Нов"_s;
    QTest::newRow("as the program writes it")
        << fields({u"2"_s, QString(), a, b, QString()}) << QStringList {QString(), a, b, added};
    QTest::newRow("no file") << QByteArray() << QStringList {QString(), added};
    QTest::newRow("empty file") << ""_ba << QStringList {QString(), added};
    QTest::newRow("count only") << fields({u"0"_s}) << QStringList {QString(), added};
    QTest::newRow("count 0, two names") << fields({u"0"_s, a, b, QString()}) << QStringList {a, b, added};
    QTest::newRow("count \"two\", two names") << fields({u"two"_s, a, b, QString()}) << QStringList {a, b, added};
    QTest::newRow("count -3, three names") << fields({u"-3"_s, a, b, c, QString()}) << QStringList {a, b, c, added};
    QTest::newRow("count 1, three names") << fields({u"1"_s, a, b, c, QString()}) << QStringList {a, b, c, added};
    QTest::newRow("count 9999, two names")
        << fields({u"9999"_s, a, b, QString()})
        << QStringList {a, b} + repeated(QString(), UserList::MaxEntries - 2) + QStringList {added};
    QTest::newRow("count 2.5, four names")
        << fields({u"2.5"_s, a, b, c, u"Яна"_s, QString()}) << QStringList {a, b, c, u"Яна"_s, added};
}

// A null content means no file at all, while an empty but non-null one writes an empty file.
void TestUserList::newUserKeepsEveryName()
{
    QFETCH(QByteArray, content);
    QFETCH(QStringList, nextStart);
    QTemporaryDir dir;
    const QString path = dir.filePath(u"Ravlen.dat"_s);
    if (!content.isNull())
        QVERIFY(SafeFile::write(path, content, nullptr));

    UserList found;
    QString error;
    QVERIFY2(UserList::read(path, &found, &error), qPrintable(error));
    // withUser returns a new list and leaves found unchanged.
    const UserList written = found.withUser(u"Нов"_s);
    QVERIFY2(written.write(path, &error), qPrintable(error));

    UserList again;
    QVERIFY2(UserList::read(path, &again, &error), qPrintable(error));
    // Every name read earlier, listed or unlisted, is now listed; for count 1 with a, b, c the
    // reread gives a, b, c, Нов with count 3.
    QCOMPARE(again.names, nextStart);
    QCOMPARE(again.count, QString::number(nextStart.size() - 1));
    QVERIFY(again.unlisted.isEmpty());
    // A second user added at the next start keeps them all again.
    UserList third;
    // A second round must append after all those names, so nothing is lost across two starts.
    QVERIFY(again.withUser(u"Трети"_s).write(path, &error));
    QVERIFY(UserList::read(path, &third, &error));
    QCOMPARE(third.names, nextStart + QStringList {u"Трети"_s});
}

// Provides main with a QCoreApplication; the .moc include serves the Q_OBJECT class declared in
// this .cpp.
QTEST_GUILESS_MAIN(TestUserList)
#include "tst_userlist.moc"
