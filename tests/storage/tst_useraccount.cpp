#include "UserAccountFixture.h"

#include "storage/Settings.h"
#include "storage/UserAccount.h"
#include "storage/Vault.h"
#include "storage/VaultCodec.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <unistd.h>
#endif

using namespace Qt::StringLiterals;
using UserAccount::NameProblem;

using namespace UserAccountFixture;

namespace {

// A problem of the form that only Windows has: there such a name cannot be a folder at all, while on
// Linux a user made before such names were refused keeps the vault.
NameProblem onWindowsOnly(NameProblem problem)
{
#ifdef Q_OS_WIN
    return problem;
#else
    Q_UNUSED(problem);
    return NameProblem::None;
#endif
}

} // namespace

class TestUserAccount : public QObject, private Fixture
{
    Q_OBJECT

private slots:
    void init() { makeFolder(); }

    void checkName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<NameProblem>("problem");
        QTest::newRow("plain") << u"ivan"_s << NameProblem::None;
        QTest::newRow("cyrillic") << u"Иван Петров"_s << NameProblem::None;
        QTest::newRow("spaces around") << u"  ivan "_s << onWindowsOnly(NameProblem::WindowsEnding);
        QTest::newRow("space in front") << u" ivan"_s << NameProblem::None;
        QTest::newRow("dots inside") << u"a..b"_s << NameProblem::None;
        QTest::newRow("three dots") << u"..."_s << onWindowsOnly(NameProblem::WindowsEnding);
        QTest::newRow("ends in a dot") << u"Иван."_s << onWindowsOnly(NameProblem::WindowsEnding);
        QTest::newRow("device name") << u"con"_s << onWindowsOnly(NameProblem::DeviceName);
        QTest::newRow("device name with extension") << u"LPT1.txt"_s << onWindowsOnly(NameProblem::DeviceName);
        QTest::newRow("comma") << u"a,b"_s << NameProblem::None;
        QTest::newRow("empty") << QString() << NameProblem::Blank;
        QTest::newRow("only spaces") << u"   "_s << NameProblem::Blank;
        QTest::newRow("slash") << u"a/b"_s << NameProblem::PathSeparator;
        QTest::newRow("backslash") << u"a\\b"_s << NameProblem::PathSeparator;
        QTest::newRow("climbing") << u"../x"_s << NameProblem::PathSeparator;
        QTest::newRow("dot") << u"."_s << NameProblem::DotName;
        QTest::newRow("dot dot") << u".."_s << NameProblem::DotName;
        QTest::newRow("tab") << u"a\tb"_s << NameProblem::ControlCharacter;
        QTest::newRow("line end") << u"a\r\nb"_s << NameProblem::ControlCharacter;
        QTest::newRow("nul") << QString(QChar(0)) << NameProblem::ControlCharacter;
        QTest::newRow("delete") << u"a\x7f"_s << NameProblem::ControlCharacter;
        QTest::newRow("C1 control") << u"a\u0098"_s << NameProblem::ControlCharacter;
        QTest::newRow("double quote") << u"a\"b"_s << NameProblem::DoubleQuote;
        QTest::newRow("colon") << u"c:"_s << NameProblem::ReservedCharacter;
        QTest::newRow("star") << u"a*"_s << NameProblem::ReservedCharacter;
        QTest::newRow("question mark") << u"a?"_s << NameProblem::ReservedCharacter;
        QTest::newRow("pipe") << u"a|b"_s << NameProblem::ReservedCharacter;
        QTest::newRow("chinese") << u"李"_s << NameProblem::NotStorable;
        QTest::newRow("emoji") << u"a\U0001F600"_s << NameProblem::NotStorable;
    }

    void checkName()
    {
        QFETCH(QString, name);
        QFETCH(NameProblem, problem);
        QCOMPARE(UserAccount::checkName(name), problem);
    }

    void checkNewNameFindsExisting()
    {
        QCOMPARE(UserAccount::checkNewName(m_folder, u"ivan"_s, {QString(), u"petar"_s}), NameProblem::None);
        QCOMPARE(UserAccount::checkNewName(m_folder, u"petar"_s, {QString(), u"petar"_s}), NameProblem::ExistingUser);
        // A name typed decomposed is the same user as the one stored composed.
        QCOMPARE(UserAccount::checkNewName(m_folder, u"\u0438\u0306"_s, {u"\u0439"_s}), NameProblem::ExistingUser);

        QVERIFY(QDir().mkdir(m_folder.userFolder(u"lost"_s)));
        writeAll(m_folder.userFolder(u"lost"_s) + u"/notes.txt"_s, "x");
        QCOMPARE(UserAccount::checkNewName(m_folder, u"lost"_s, {}), NameProblem::ExistingFolder);
        writeAll(m_folder.userFolder(u"file"_s), "x");
        QCOMPARE(UserAccount::checkNewName(m_folder, u"file"_s, {}), NameProblem::ExistingFolder);
        QVERIFY(QFile::link(m_dir->filePath(u"nowhere"_s), m_folder.userFolder(u"dangling"_s)));
        QCOMPARE(UserAccount::checkNewName(m_folder, u"dangling"_s, {}), NameProblem::ExistingFolder);
        // The form is checked first: a bad name is never looked up on disk.
        QCOMPARE(UserAccount::checkNewName(m_folder, u".."_s, {}), NameProblem::DotName);
    }

    // What Windows cannot hold is refused for a new user on every system: the data folder may be carried
    // there.
    void checkNewNameRefusesWhatWindowsCannotHold_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<NameProblem>("problem");
        QTest::newRow("ends in a space") << u"Иван "_s << NameProblem::WindowsEnding;
        QTest::newRow("ends in spaces") << u"ivan   "_s << NameProblem::WindowsEnding;
        QTest::newRow("ends in a dot") << u"Иван."_s << NameProblem::WindowsEnding;
        QTest::newRow("ends in dots") << u"ivan.."_s << NameProblem::WindowsEnding;
        QTest::newRow("ends in a space and a dot") << u"Иван ."_s << NameProblem::WindowsEnding;
        QTest::newRow("three dots") << u"..."_s << NameProblem::WindowsEnding;
        QTest::newRow("CON") << u"CON"_s << NameProblem::DeviceName;
        QTest::newRow("con") << u"con"_s << NameProblem::DeviceName;
        QTest::newRow("Nul") << u"Nul"_s << NameProblem::DeviceName;
        QTest::newRow("PRN") << u"PRN"_s << NameProblem::DeviceName;
        QTest::newRow("aux") << u"aux"_s << NameProblem::DeviceName;
        QTest::newRow("COM1") << u"COM1"_s << NameProblem::DeviceName;
        QTest::newRow("com9") << u"com9"_s << NameProblem::DeviceName;
        QTest::newRow("LPT1") << u"LPT1"_s << NameProblem::DeviceName;
        QTest::newRow("lpt9") << u"lpt9"_s << NameProblem::DeviceName;
        QTest::newRow("CON with an extension") << u"CON.txt"_s << NameProblem::DeviceName;
        QTest::newRow("nul with two extensions") << u"nul.tar.gz"_s << NameProblem::DeviceName;
        QTest::newRow("COM3 with an extension") << u"COM3.Dat"_s << NameProblem::DeviceName;
        QTest::newRow("AUX, spaces, extension") << u"AUX  .x"_s << NameProblem::DeviceName;
        // Names that only look like device names.
        QTest::newRow("COM0") << u"COM0"_s << NameProblem::None;
        QTest::newRow("COM10") << u"COM10"_s << NameProblem::None;
        QTest::newRow("LPT") << u"LPT"_s << NameProblem::None;
        QTest::newRow("CONSOLE") << u"CONSOLE"_s << NameProblem::None;
        QTest::newRow("device name as extension") << u"ivan.con"_s << NameProblem::None;
        QTest::newRow("cyrillic КОН") << u"КОН"_s << NameProblem::None;
        QTest::newRow("dot inside") << u"Иван.Петров"_s << NameProblem::None;
        QTest::newRow("space in front") << u" Иван"_s << NameProblem::None;
    }

    void checkNewNameRefusesWhatWindowsCannotHold()
    {
        QFETCH(QString, name);
        QFETCH(NameProblem, problem);
        QCOMPARE(UserAccount::checkNewName(m_folder, name, {QString(), u"petar"_s}), problem);
        if (problem != NameProblem::None)
            QVERIFY(!UserAccount::describe(problem).isEmpty());
    }

    // What a new user killed part way leaves: the folder alone, or the template copy that the user list
    // never came to name. The next new user of that name takes it over; anything more is kept.
    void unfinishedUserIsTakenOver_data()
    {
        QTest::addColumn<QString>("left");
        QTest::addColumn<bool>("takenOver");
        QTest::newRow("empty folder") << u"empty"_s << true;
        QTest::newRow("untouched template copy") << u"copy"_s << true;
        QTest::newRow("copy that differs from the template") << u"changed copy"_s << false;
        QTest::newRow("another file beside the copy") << u"copy and notes"_s << false;
        QTest::newRow("copy with a second name") << u"linked copy"_s << false;
        QTest::newRow("copy that is a link to the template") << u"symlinked copy"_s << false;
        QTest::newRow("a link to a folder") << u"linked folder"_s << false;
        QTest::newRow("folder of another account") << u"other account"_s << false;
    }
    void unfinishedUserIsTakenOver()
    {
        QFETCH(QString, left);
        QFETCH(bool, takenOver);
        const QString name = u"Мария"_s;
        const QString user = m_folder.userFolder(name);
        const QString vault = m_folder.vaultFile(name);
        const QString elsewhere = m_dir->filePath(u"elsewhere"_s);
        QVERIFY(QDir().mkdir(elsewhere));
#ifdef Q_OS_WIN
        if (left == u"linked folder"_s || left == u"symlinked copy"_s)
            QSKIP("QFile::link makes a .lnk shortcut on Windows, not a link (junctions: tst_safefile_windows)");
        if (left == u"other account"_s)
            QSKIP("giving a folder to another account needs a second Windows account");
#endif
        if (left == u"linked folder"_s)
            QVERIFY(QFile::link(elsewhere, user));
        else
            QVERIFY(QDir().mkdir(user));
        if (left.contains(u"copy"_s) && !left.startsWith(u"symlinked"_s))
            writeAll(vault, left == u"changed copy"_s ? templateFor(Offset + 1) : m_template);
        if (left == u"copy and notes"_s)
            writeAll(user + u"/notes.txt"_s, "keep");
        if (left == u"linked copy"_s) {
#ifdef Q_OS_WIN
            QVERIFY(::CreateHardLinkW(
                reinterpret_cast<const wchar_t*>(QDir::toNativeSeparators(elsewhere + u"/second"_s).utf16()),
                reinterpret_cast<const wchar_t*>(QDir::toNativeSeparators(vault).utf16()),
                nullptr));
#else
            QCOMPARE(
                ::link(QFile::encodeName(vault).constData(), QFile::encodeName(elsewhere + u"/second"_s).constData()),
                0);
#endif
        }
        if (left == u"symlinked copy"_s)
            QVERIFY(QFile::link(m_folder.templateVault(), vault));
#ifndef Q_OS_WIN
        if (left == u"other account"_s) {
            if (::geteuid() != 0)
                QSKIP("only root can give a folder to another account");
            QCOMPARE(::chown(QFile::encodeName(user).constData(), 65534, 65534), 0);
        }
#endif
        const QStringList before = QDir(user).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        const QByteArray vaultBefore = readAll(vault);

        QCOMPARE(UserAccount::isUnfinished(m_folder, name), takenOver);
        QCOMPARE(UserAccount::checkNewName(m_folder, name, {QString(), u"Иван"_s}),
                 takenOver ? NameProblem::None : NameProblem::ExistingFolder);
        QString error;
        QCOMPARE(UserAccount::create(m_folder, name, Offset, &error), takenOver);
        if (takenOver) {
            QCOMPARE(QDir(user).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                     QStringList {name + u".Dat"_s});
            QCOMPARE(readAll(vault), m_template);
        } else {
            QVERIFY(!error.isEmpty());
            QCOMPARE(QDir(user).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), before);
            QCOMPARE(readAll(vault), vaultBefore);
        }
    }

    void createCopiesTemplate_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("plain") << u"ivan"_s;
        QTest::newRow("spaces") << u" Иван Петров "_s;
    }

    void createCopiesTemplate()
    {
        QFETCH(QString, name);
#ifdef Q_OS_WIN
        if (name.endsWith(u' '))
            QSKIP("Windows drops a trailing space from a folder name: such a user cannot be made there");
#endif
        QString error;
        QVERIFY2(UserAccount::create(m_folder, name, Offset, &error), qPrintable(error));
        QVERIFY(QFileInfo(m_dir->filePath(u"Users/"_s + name)).isDir());
        QCOMPARE(readAll(m_dir->filePath(u"Users/%1/%1.Dat"_s.arg(name))), m_template);
#ifndef Q_OS_WIN // there the file's access list says it (tst_safefile_windows)
        const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::ReadOther;
        QVERIFY(!(QFile::permissions(m_folder.vaultFile(name)) & others));
#endif
        QCOMPARE(QDir(m_folder.userFolder(name)).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 QStringList {name + u".Dat"_s});
    }

    void createNeverOverwrites()
    {
        QVERIFY(QDir().mkdir(m_folder.userFolder(u"ivan"_s)));
        writeAll(m_folder.vaultFile(u"ivan"_s), "old vault");
        QString error;
        QVERIFY(!UserAccount::create(m_folder, u"ivan"_s, Offset, &error));
        QVERIFY(!error.isEmpty());
        QCOMPARE(readAll(m_folder.vaultFile(u"ivan"_s)), "old vault"_ba);
    }

    void missingTemplateLeavesNothing()
    {
        QVERIFY(QFile::remove(m_folder.templateVault()));
        QString error;
        QVERIFY(!UserAccount::create(m_folder, u"ivan"_s, Offset, &error));
        QVERIFY(error.contains(u"MatricaZaFiles.dat"_s));
        QVERIFY(QDir(m_folder.usersFolder()).isEmpty());
    }

    void discardRemovesOnlyWhatCreateMade()
    {
        QString error;
        QVERIFY(UserAccount::create(m_folder, u"ivan"_s, Offset, &error));
        UserAccount::discard(m_folder, u"ivan"_s);
        QVERIFY(QDir(m_folder.usersFolder()).isEmpty());

        QVERIFY(UserAccount::create(m_folder, u"petar"_s, Offset, &error));
        writeAll(m_folder.userFolder(u"petar"_s) + u"/notes.txt"_s, "keep");
        UserAccount::discard(m_folder, u"petar"_s);
        QCOMPARE(readAll(m_folder.userFolder(u"petar"_s) + u"/notes.txt"_s), "keep"_ba);
    }

    void badNameIsRefusedByCreate()
    {
        QString error;
        QVERIFY(!UserAccount::create(m_folder, u"../x"_s, Offset, &error));
        QVERIFY(!error.isEmpty());
        QVERIFY(QDir(m_folder.usersFolder()).isEmpty());
        QVERIFY(!QFileInfo::exists(m_dir->filePath(u"x"_s)));
    }
};

QTEST_GUILESS_MAIN(TestUserAccount)
#include "tst_useraccount.moc"
