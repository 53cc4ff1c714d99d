/*
 * Tests the template check before create and vaultFileOf's answers, using the folder, template
 * bytes, Offset, templateFor, writeAll and readAll that Fixture provides. init calls makeFolder
 * before each test, so each starts from an empty Users folder and a template written at Offset. A
 * refused create must leave Users empty and the template bytes untouched; vaultFileOf must clear
 * its path argument and name the cause whenever it refuses.
 */
#include "UserAccountFixture.h"

#include "storage/Settings.h"
#include "storage/UserAccount.h"
#include "storage/Vault.h"
#include "storage/VaultCodec.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using UserAccount::NameProblem;

using namespace UserAccountFixture;

namespace {

// The fields of a vault text, cut or padded, scrambled as a vault file.
QByteArray templateWithFields(int count)
{
    // Each field is an empty quoted value closed by CRLF, so the count given is the number of
    // fields the template check sees.
    QByteArray plain;
    for (int i = 0; i < count; ++i)
        plain += "\"\"\r\n";
    return VaultCodec::encodeFileContent(plain, Offset);
}

} // namespace

// The template a new account is copied from, and where each user's vault file lies.
class TestUserAccountFiles : public QObject, private Fixture
{
    Q_OBJECT

private slots:
    // makeFolder runs before every test, so none sees another's folder.
    void init() { makeFolder(); }

    // "says" is text the error must contain; empty content and a lone CRLF share one message,
    // malformed, unscrambled and foreign content another, and a wrong offset is reported as
    // offset=N.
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

    // The template is checked before anything is made, so Users stays empty and the template keeps
    // its bytes.
    void templateIsCheckedFirst()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, says);
        writeAll(m_folder.templateVault(), content);
        QString error;
        QVERIFY(!UserAccount::create(m_folder, u"ivan"_s, Offset, &error));
        QVERIFY2(error.contains(says) && error.contains(u"MatricaZaFiles.dat"_s), qPrintable(error));
        QVERIFY(QDir(m_folder.usersFolder()).isEmpty());
        QCOMPARE(readAll(m_folder.templateVault()), content);
    }

    // The offset given to create alone decides: offset 9 succeeds on a template made with 9, and
    // Offset fails on it.
    void templateForTheConfiguredOffset()
    {
        // The same file is right for one offset and refused under another.
        writeAll(m_folder.templateVault(), templateFor(9));
        QString error;
        QVERIFY2(UserAccount::create(m_folder, u"ivan"_s, 9, &error), qPrintable(error));
        QVERIFY(!UserAccount::create(m_folder, u"petar"_s, Offset, &error));
        QVERIFY2(error.contains(u"offset=9"_s), qPrintable(error));
    }

    // checkTemplate is given the file bytes and the offset directly, with no folder involved.
    void checkTemplateTakesLineEndsLeftByClosing()
    {
        // A vault file written from a work file that still ended in the decoded line ends.
        const QByteArray plain = Vault {}.serialize() + VaultCodec::unscramble("\r\n"_ba, Offset);
        QString error;
        QVERIFY2(UserAccount::checkTemplate(VaultCodec::encodeFileContent(plain, Offset), Offset, &error),
                 qPrintable(error));
    }

    // Users becomes a link to a temporary folder; create must refuse with the expected word and
    // write nothing at the target.
    void linkedUsersFolderIsRefused()
    {
        // Users pointing elsewhere would put the new vault wherever the link leads.
        QTemporaryDir elsewhere;
#ifdef Q_OS_WIN
        QSKIP("QFile::link makes a shortcut on Windows, not a link; links and junctions are tested in "
              "tst_safefile_windows");
#endif
        // rmdir succeeds only because makeFolder left Users empty.
        QVERIFY(QDir().rmdir(m_folder.usersFolder()));
        QVERIFY(QFile::link(elsewhere.path(), m_folder.usersFolder()));
        QString error;
        QVERIFY(!UserAccount::create(m_folder, u"ivan"_s, Offset, &error));
        QVERIFY2(error.contains(u"препратка"_s), qPrintable(error));
        QVERIFY(QDir(elsewhere.path()).isEmpty());
    }

    // Outside Windows, names ending in spaces or dots and device names still give a path; the
    // other rows must be refused with the given text.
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

    // path is preset to "stale" so a refusal must be seen to clear it; on success it equals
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

    // One piece of Users/ivan/ivan.Dat per row is turned into a link.
    void vaultFileOfRefusesLinks_data()
    {
        QTest::addColumn<QString>("linked"); // relative to the application folder
        QTest::newRow("Users") << u"Users"_s;
        QTest::newRow("the user's folder") << u"Users/ivan"_s;
        QTest::newRow("the vault file") << u"Users/ivan/ivan.Dat"_s;
    }

    // The same layout is built in a temporary folder, and the piece the row names is replaced here
    // by a link to its twin there.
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
        writeAll(elsewhere.filePath(u"Users/ivan/ivan.Dat"_s), m_template);
        QVERIFY(QDir(m_folder.usersFolder()).mkpath(u"ivan"_s));
        const QString here = m_dir->filePath(linked);
        // The piece may be a folder, a file or absent, as the vault file is, since it was never
        // written here.
        QVERIFY(QDir(here).removeRecursively() || QFile::remove(here) || !QFileInfo::exists(here));
        QVERIFY(QFile::link(elsewhere.filePath(linked), here));

        QString path;
        QString error;
        // The error must give the linked piece's native path, so the user can see which part is a
        // link.
        QVERIFY(!UserAccount::vaultFileOf(m_folder, u"ivan"_s, &path, &error));
        QVERIFY(path.isEmpty());
        QVERIFY2(error.contains(QDir::toNativeSeparators(here)) && error.contains(u"препратка"_s), qPrintable(error));
    }
};

// Provides main with a QCoreApplication; the .moc include serves the Q_OBJECT class defined in
// this file.
QTEST_GUILESS_MAIN(TestUserAccountFiles)
#include "tst_useraccount_files.moc"
