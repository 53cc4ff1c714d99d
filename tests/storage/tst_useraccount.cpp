/*
 * Checks UserAccount against an application folder rebuilt before every test: checkName judges a
 * name's form alone, checkNewName also weighs it against a user list and the disk, create copies
 * the template into a new user folder, discard undoes it, and vaultFileOf gives a user's vault
 * path. init makes a TestFolder at the default offset, writes a scrambled template into it and
 * keeps both the folder and those template bytes, so a new vault can be compared byte for byte
 * with m_template. Many tests rely on the Users folder starting empty and assert it is still empty
 * after a refused create.
 */
#include "TestFolder.h"

#include "storage/Settings.h"
#include "storage/UserAccount.h"
#include "storage/Vault.h"
#include "storage/VaultCodec.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <unistd.h>
#endif

using namespace Qt::StringLiterals;
using UserAccount::NameProblem;

namespace {

// A problem of the form that only Windows has: there such a name cannot be a folder at all, while on
// Linux a user made before such names were refused keeps the vault.
NameProblem onWindowsOnly(NameProblem problem)
{
#ifdef Q_OS_WIN
    // On Windows the caller's expected problem stands as given.
    return problem;
#else
    // Elsewhere the same name is accepted, so the row expects None; Q_UNUSED keeps the unused
    // parameter from raising a warning.
    Q_UNUSED(problem);
    return NameProblem::None;
#endif
}

// Both the template written in init and most create calls use this offset, so they match; a test
// that wants a mismatch passes another offset such as 9 or Offset + 1.
constexpr int Offset = Settings::DefaultOffset;

// A template as the installation has it, with text that shows any copy that is not byte for byte:
// "я" (which wraps past 255 when scrambled), a comma and quotes inside values.
QByteArray templateFor(int offset)
{
    // The text goes into the master password and the first slot, so a copy that changes bytes or
    // encoding alters what the tests compare.
    Vault vault;
    vault.masterPassword = u"начало, \"я\""_s;
    vault.slotList[0] = {u"https://пример.bg"_s, u"аз"_s, u"ЯЯЯ"_s};
    // The offset is part of the encoding, and templateIsCheckedFirst and
    // templateForTheConfiguredOffset rely on templateFor(9) being refused under Offset.
    return VaultCodec::encodeFileContent(vault.serialize(), offset);
}

// The fields of a vault text, cut or padded, scrambled as a vault file.
QByteArray templateWithFields(int count)
{
    // Each field is an empty quoted value closed by CRLF, so the count passed in is exactly the
    // number of fields the template check will find.
    QByteArray plain;
    for (int i = 0; i < count; ++i)
        plain += "\"\"\r\n";
    // Encoded at the default offset, so only the field count can make the template check refuse
    // it.
    return VaultCodec::encodeFileContent(plain, Offset);
}

} // namespace

// A user's account: the name's checks, the new user's folder copied from the template, the template's
// own checks, and where each user's vault file lies.
class TestUserAccount : public QObject
{
    Q_OBJECT

    // An application folder with an empty Users folder and the installation's template, made afresh for
    // each test.
    std::unique_ptr<TestFolder> m_testFolder;
    // Copied from the TestFolder once per test, so every call below sees the same Users folder and
    // template path.
    AppFolder m_folder;
    // The exact bytes init wrote as the template, kept to compare with each vault create makes.
    QByteArray m_template;

private slots:
    // QtTest calls init before every test function; replacing the unique_ptr destroys the previous
    // test's folder, so no test sees another's leftovers.
    void init()
    {
        m_testFolder = std::make_unique<TestFolder>(Offset);
        m_folder = m_testFolder->folder();
        m_template = templateFor(Offset);
        m_testFolder->writeTemplate(m_template);
    }

    // Form-only checks: no user list and no disk are consulted. Only a trailing space or dot is a
    // Windows ending, so a leading space passes while "  ivan " does not; "../x" reports the
    // separator rather than a dot name, and Chinese and emoji count as not storable.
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

    // Each row's name goes straight to checkName, and the result must equal the row's problem.
    void checkName()
    {
        QFETCH(QString, name);
        QFETCH(NameProblem, problem);
        QCOMPARE(UserAccount::checkName(name), problem);
    }

    // The third argument is the existing user list; its first entry is the empty name that lists
    // begin with, so only "petar" is a real user here.
    void checkNewNameFindsExisting()
    {
        QCOMPARE(UserAccount::checkNewName(m_folder, u"ivan"_s, {QString(), u"petar"_s}), NameProblem::None);
        QCOMPARE(UserAccount::checkNewName(m_folder, u"petar"_s, {QString(), u"petar"_s}), NameProblem::ExistingUser);
        // A name typed decomposed is the same user as the one stored composed.
        QCOMPARE(UserAccount::checkNewName(m_folder, u"\u0438\u0306"_s, {u"\u0439"_s}), NameProblem::ExistingUser);

        // A folder not named in the list, holding a file, is still taken by someone.
        QVERIFY(QDir().mkdir(m_folder.userFolder(u"lost"_s)));
        writeFile(m_folder.userFolder(u"lost"_s) + u"/notes.txt"_s, "x");
        QCOMPARE(UserAccount::checkNewName(m_folder, u"lost"_s, {}), NameProblem::ExistingFolder);
        // A plain file at the user folder's path blocks the name just as a folder does.
        writeFile(m_folder.userFolder(u"file"_s), "x");
        QCOMPARE(UserAccount::checkNewName(m_folder, u"file"_s, {}), NameProblem::ExistingFolder);
        // A link whose target "nowhere" was never made still occupies the path, so the name is
        // refused.
        QVERIFY(QFile::link(m_testFolder->filePath(u"nowhere"_s), m_folder.userFolder(u"dangling"_s)));
        QCOMPARE(UserAccount::checkNewName(m_folder, u"dangling"_s, {}), NameProblem::ExistingFolder);
        // The form is checked first: a bad name is never looked up on disk.
        QCOMPARE(UserAccount::checkNewName(m_folder, u".."_s, {}), NameProblem::DotName);
    }

    // What Windows cannot hold is refused for a new user on every system: the data folder may be carried
    // there.
    void checkNewNameRefusesWhatWindowsCannotHold_data()
    {
        // Unlike checkName, these rows expect the same result on every system. Device names match
        // regardless of case and with any extension, even after spaces as in "AUX  .x"; COM0,
        // COM10, a bare LPT, a device name used as an extension and a Cyrillic lookalike all pass.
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

    // The list holds only the empty entry and "petar", so no row can be refused as an existing
    // user.
    void checkNewNameRefusesWhatWindowsCannotHold()
    {
        QFETCH(QString, name);
        QFETCH(NameProblem, problem);
        // Every refusal must also have a text for the user, checked through describe.
        QCOMPARE(UserAccount::checkNewName(m_folder, name, {QString(), u"petar"_s}), problem);
        if (problem != NameProblem::None)
            QVERIFY(!UserAccount::describe(problem).isEmpty());
    }

    // What a new user killed part way leaves: the folder alone, or the template copy that the user list
    // never came to name. The next new user of that name takes it over; anything more is kept.
    void unfinishedUserIsTakenOver_data()
    {
        // "left" picks what the test builds at the user's path; "takenOver" says whether
        // isUnfinished, checkNewName and create all accept it. Only an empty folder or an
        // untouched template copy qualifies.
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
        // The name is also absent from the list passed to checkNewName, so any refusal must come
        // from the disk.
        const QString name = u"Мария"_s;
        const QString user = m_folder.userFolder(name);
        const QString vault = m_folder.vaultFile(name);
        // A folder outside Users that serves as link target and as home of the second hard-link
        // name.
        const QString elsewhere = m_testFolder->filePath(u"elsewhere"_s);
        QVERIFY(QDir().mkdir(elsewhere));
#ifdef Q_OS_WIN
        // QFile::link gives no real link on Windows, and these rows need one.
        if (left == u"linked folder"_s || left == u"symlinked copy"_s)
            QSKIP("QFile::link makes a .lnk shortcut on Windows, not a link (junctions: tst_safefile_windows)");
        if (left == u"other account"_s)
            QSKIP("giving a folder to another account needs a second Windows account");
#endif
        // For "linked folder" the user folder itself becomes a link to the outside folder.
        if (left == u"linked folder"_s)
            QVERIFY(QFile::link(elsewhere, user));
        else
            QVERIFY(QDir().mkdir(user));
        // Every copy row except the symlinked one gets a real vault file; "changed copy" encodes
        // under Offset + 1 so its bytes differ from m_template while its content is the same
        // vault.
        if (left.contains(u"copy"_s) && !left.startsWith(u"symlinked"_s))
            writeFile(vault, left == u"changed copy"_s ? templateFor(Offset + 1) : m_template);
        if (left == u"copy and notes"_s)
            writeFile(user + u"/notes.txt"_s, "keep");
        // A hard link gives the vault file a second name outside Users, so its bytes equal the
        // template but the file is shared.
        if (left == u"linked copy"_s) {
#ifdef Q_OS_WIN
            // CreateHardLinkW takes the new name first and the existing file second, the reverse
            // of POSIX link.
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
        // The vault becomes a link to the template itself, so reading it gives the template's
        // bytes even though it is not a copy.
        if (left == u"symlinked copy"_s)
            QVERIFY(QFile::link(m_folder.templateVault(), vault));
#ifndef Q_OS_WIN
        if (left == u"other account"_s) {
            // Changing a folder's owner needs root; under any other user the row is skipped rather
            // than failed.
            if (::geteuid() != 0)
                QSKIP("only root can give a folder to another account");
            // The folder is handed to uid and gid 65534, an account other than the one running the
            // test.
            QCOMPARE(::chown(QFile::encodeName(user).constData(), 65534, 65534), 0);
        }
#endif
        // Snapshot of the folder and vault before create, so a refusal can be shown to have
        // changed nothing.
        const QStringList before = QDir(user).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        const QByteArray vaultBefore = readFile(vault);

        // The three calls must agree: a folder that isUnfinished accepts is also free for
        // checkNewName and reusable by create.
        QCOMPARE(UserAccount::isUnfinished(m_folder, name), takenOver);
        QCOMPARE(UserAccount::checkNewName(m_folder, name, {QString(), u"Иван"_s}),
                 takenOver ? NameProblem::None : NameProblem::ExistingFolder);
        QString error;
        QCOMPARE(UserAccount::create(m_folder, name, Offset, &error), takenOver);
        // Taken over: the folder ends with only the vault, named after the user with ".Dat",
        // holding the template bytes.
        if (takenOver) {
            QCOMPARE(QDir(user).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                     QStringList {name + u".Dat"_s});
            QCOMPARE(readFile(vault), m_template);
        } else {
            QVERIFY(!error.isEmpty());
            QCOMPARE(QDir(user).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), before);
            QCOMPARE(readFile(vault), vaultBefore);
        }
    }

    // The second row has spaces inside and at both ends, which create must keep as part of the
    // folder name.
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
        // A folder name ending in a space cannot exist on Windows, so that row is skipped there.
        if (name.endsWith(u' '))
            QSKIP("Windows drops a trailing space from a folder name: such a user cannot be made there");
#endif
        QString error;
        // QVERIFY2 prints create's error if it fails, which tells why.
        QVERIFY2(UserAccount::create(m_folder, name, Offset, &error), qPrintable(error));
        // The path is spelled out by hand rather than through userFolder, so the layout
        // Users/<name> is checked on its own.
        QVERIFY(QFileInfo(m_testFolder->filePath(u"Users/"_s + name)).isDir());
        // Both %1 take the same name, giving Users/<name>/<name>.Dat.
        QCOMPARE(readFile(m_testFolder->filePath(u"Users/%1/%1.Dat"_s.arg(name))), m_template);
#ifndef Q_OS_WIN // there the file's access list says it (tst_safefile_windows)
        // On POSIX neither group nor others may read the new vault.
        const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::ReadOther;
        QVERIFY(!(QFile::permissions(m_folder.vaultFile(name)) & others));
#endif
        // Nothing but the vault may be created in the user folder.
        QCOMPARE(QDir(m_folder.userFolder(name)).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 QStringList {name + u".Dat"_s});
    }

    // An existing folder with a vault that is not the template is neither an unfinished user nor
    // free; create must fail and keep the old vault's bytes.
    void createNeverOverwrites()
    {
        QVERIFY(QDir().mkdir(m_folder.userFolder(u"ivan"_s)));
        writeFile(m_folder.vaultFile(u"ivan"_s), "old vault");
        QString error;
        QVERIFY(!UserAccount::create(m_folder, u"ivan"_s, Offset, &error));
        QVERIFY(!error.isEmpty());
        QCOMPARE(readFile(m_folder.vaultFile(u"ivan"_s)), "old vault"_ba);
    }

    // With no template, create must fail before making anything: the error names the template file
    // and Users stays empty.
    void missingTemplateLeavesNothing()
    {
        QVERIFY(QFile::remove(m_folder.templateVault()));
        QString error;
        QVERIFY(!UserAccount::create(m_folder, u"ivan"_s, Offset, &error));
        QVERIFY(error.contains(u"MatricaZaFiles.dat"_s));
        QVERIFY(QDir(m_folder.usersFolder()).isEmpty());
    }

    // A folder holding only what create made is removed whole, leaving Users empty; once an extra
    // file is added, discard must keep it.
    void discardRemovesOnlyWhatCreateMade()
    {
        QString error;
        QVERIFY(UserAccount::create(m_folder, u"ivan"_s, Offset, &error));
        UserAccount::discard(m_folder, u"ivan"_s);
        QVERIFY(QDir(m_folder.usersFolder()).isEmpty());

        QVERIFY(UserAccount::create(m_folder, u"petar"_s, Offset, &error));
        writeFile(m_folder.userFolder(u"petar"_s) + u"/notes.txt"_s, "keep");
        UserAccount::discard(m_folder, u"petar"_s);
        QCOMPARE(readFile(m_folder.userFolder(u"petar"_s) + u"/notes.txt"_s), "keep"_ba);
    }

    // "../x" would climb out of Users to the application folder's "x"; create must refuse it and
    // make neither.
    void badNameIsRefusedByCreate()
    {
        QString error;
        QVERIFY(!UserAccount::create(m_folder, u"../x"_s, Offset, &error));
        QVERIFY(!error.isEmpty());
        QVERIFY(QDir(m_folder.usersFolder()).isEmpty());
        QVERIFY(!QFileInfo::exists(m_testFolder->filePath(u"x"_s)));
    }

    // Each row replaces the template; "says" is text the error must contain along with the
    // template's file name. Empty content and a lone CRLF share one message; wrong field counts,
    // unscrambled text and foreign bytes share another; a template encoded under another offset is
    // reported as offset=N.
    void templateIsCheckedFirst_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("says");
        QTest::newRow("empty file") << QByteArray() << u"празен"_s;
        QTest::newRow("one empty line") << "\r\n"_ba << u"празен"_s;
        QTest::newRow("60 fields") << templateWithFields(60) << u"повреден"_s;
        QTest::newRow("62 fields") << templateWithFields(62) << u"повреден"_s;
        QTest::newRow("plain, not scrambled") << Vault {}.serialize() << u"повреден"_s;
        QTest::newRow("not a vault") << "\x89PNG\r\n\x1a\n\0\0"_ba << u"повреден"_s;
        QTest::newRow("offset 9") << templateFor(9) << u"offset=9"_s;
        QTest::newRow("offset 5") << templateFor(5) << u"offset=5"_s;
        QTest::newRow("offset 254") << templateFor(254) << u"offset=254"_s;
    }

    // The check runs before any folder is made, so Users stays empty, and it never rewrites the
    // template.
    void templateIsCheckedFirst()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, says);
        writeFile(m_folder.templateVault(), content);
        QString error;
        QVERIFY(!UserAccount::create(m_folder, u"ivan"_s, Offset, &error));
        QVERIFY2(error.contains(says) && error.contains(u"MatricaZaFiles.dat"_s), qPrintable(error));
        QVERIFY(QDir(m_folder.usersFolder()).isEmpty());
        QCOMPARE(readFile(m_folder.templateVault()), content);
    }

    // A template made with offset 9 lets create succeed when given 9 and fail when given Offset,
    // so the offset argument alone decides.
    void templateForTheConfiguredOffset()
    {
        // The same file is right for one offset and refused under another.
        writeFile(m_folder.templateVault(), templateFor(9));
        QString error;
        QVERIFY2(UserAccount::create(m_folder, u"ivan"_s, 9, &error), qPrintable(error));
        QVERIFY(!UserAccount::create(m_folder, u"petar"_s, Offset, &error));
        QVERIFY2(error.contains(u"offset=9"_s), qPrintable(error));
    }

    // checkTemplate takes the file bytes and the offset directly, with no folder.
    void checkTemplateTakesLineEndsLeftByClosing()
    {
        // A vault file written from a work file that still ended in the decoded line ends.
        const QByteArray plain = Vault {}.serialize() + VaultCodec::unscramble("\r\n"_ba, Offset);
        QString error;
        QVERIFY2(UserAccount::checkTemplate(VaultCodec::encodeFileContent(plain, Offset), Offset, &error),
                 qPrintable(error));
    }

    // Users is swapped for a link to a temporary folder; create must refuse, its error must
    // contain the expected word, and nothing may be written at the link's target.
    void linkedUsersFolderIsRefused()
    {
        // Users pointing elsewhere would put the new vault wherever the link leads.
        QTemporaryDir elsewhere;
#ifdef Q_OS_WIN
        QSKIP("QFile::link makes a shortcut on Windows, not a link; links and junctions are tested in "
              "tst_safefile_windows");
#endif
        // rmdir succeeds only because init left Users empty.
        QVERIFY(QDir().rmdir(m_folder.usersFolder()));
        QVERIFY(QFile::link(elsewhere.path(), m_folder.usersFolder()));
        QString error;
        QVERIFY(!UserAccount::create(m_folder, u"ivan"_s, Offset, &error));
        QVERIFY2(error.contains(u"препратка"_s), qPrintable(error));
        QVERIFY(QDir(elsewhere.path()).isEmpty());
    }

    // "says" is empty when a path is expected, otherwise it is text the error must contain. Unlike
    // checkNewName, names ending in spaces or dots and device names are accepted outside Windows.
    void vaultFileOf_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("says"); // empty when the path is given
        QTest::newRow("plain") << u"Иван"_s << QString();
#ifdef Q_OS_WIN
        // Windows cannot hold such names, so no vault can be found under them.
        const QString windowsEnding = u"интервал или точка"_s;
        const QString deviceName = u"устройство"_s;
#else
        // A user made on Linux before such names were refused keeps the vault.
        const QString windowsEnding;
        const QString deviceName;
#endif
        QTest::newRow("spaces inside and around") << u" Иван Петров "_s << windowsEnding;
        QTest::newRow("ends in a dot") << u"Иван."_s << windowsEnding;
        QTest::newRow("device name") << u"nul"_s << deviceName;
        QTest::newRow("device name with extension") << u"Com1.Dat"_s << deviceName;
        QTest::newRow("the empty entry") << QString() << u"Празният ред"_s;
        QTest::newRow("only spaces") << u"  "_s << u"празно"_s;
        QTest::newRow("climbing") << u".."_s << u"„..“"_s;
        QTest::newRow("separator") << u"../../etc"_s << u"„/“"_s;
        QTest::newRow("backslash") << u"a\\b"_s << u"„/“"_s;
        QTest::newRow("control character") << u"a\tb"_s << u"непечатим"_s;
        QTest::newRow("quote") << u"a\"b"_s << u"кавички"_s;
        QTest::newRow("reserved") << u"a:b"_s << u"знаците"_s;
    }

    // path starts as "stale" so a refusal must be seen to clear it; on success it must equal
    // m_folder.vaultFile(name).
    void vaultFileOf()
    {
        QFETCH(QString, name);
        QFETCH(QString, says);
        QString path = u"stale"_s;
        QString error;
        const bool given = UserAccount::vaultFileOf(m_folder, name, &path, &error);
        if (says.isEmpty()) {
            QVERIFY2(given, qPrintable(error));
            QCOMPARE(path, m_folder.vaultFile(name));
        } else {
            QVERIFY(!given);
            QVERIFY(path.isEmpty());
            QVERIFY2(error.contains(says), qPrintable(error));
        }
    }

    // Each row makes one piece of the path Users/ivan/ivan.Dat a link.
    void vaultFileOfRefusesLinks_data()
    {
        QTest::addColumn<QString>("linked"); // relative to the application folder
        QTest::newRow("Users") << u"Users"_s;
        QTest::newRow("the user's folder") << u"Users/ivan"_s;
        QTest::newRow("the vault file") << u"Users/ivan/ivan.Dat"_s;
    }

    // The full layout, vault included, is built in a temporary folder; the application folder gets
    // Users/ivan, and the piece named by the row is replaced by a link to the same piece
    // elsewhere.
    void vaultFileOfRefusesLinks()
    {
        QFETCH(QString, linked);
#ifdef Q_OS_WIN
        QSKIP("QFile::link makes a shortcut on Windows, not a link; links and junctions are tested in "
              "tst_safefile_windows");
#endif
        // The real layout lives elsewhere; the link stands in for one piece of it.
        QTemporaryDir elsewhere;
        QVERIFY(QDir(elsewhere.path()).mkpath(u"Users/ivan"_s));
        writeFile(elsewhere.filePath(u"Users/ivan/ivan.Dat"_s), m_template);
        QVERIFY(QDir(m_folder.usersFolder()).mkpath(u"ivan"_s));
        const QString here = m_testFolder->filePath(linked);
        // The piece may be a folder, a file or not there at all, as with the vault file, which was
        // never written here.
        QVERIFY(QDir(here).removeRecursively() || QFile::remove(here) || !QFileInfo::exists(here));
        QVERIFY(QFile::link(elsewhere.filePath(linked), here));

        QString path;
        QString error;
        // The refusal must name the linked piece by its native path, whichever piece it is.
        QVERIFY(!UserAccount::vaultFileOf(m_folder, u"ivan"_s, &path, &error));
        QVERIFY(path.isEmpty());
        QVERIFY2(error.contains(QDir::toNativeSeparators(here)) && error.contains(u"препратка"_s), qPrintable(error));
    }
};

// QTEST_GUILESS_MAIN supplies main with a QCoreApplication; the .moc include is needed because the
// Q_OBJECT class is defined in this .cpp.
QTEST_GUILESS_MAIN(TestUserAccount)
#include "tst_useraccount.moc"
