#include "storage/Settings.h"
#include "storage/UserAccount.h"
#include "storage/VaultCodec.h"
#include "storage/VaultText.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using UserAccount::NameProblem;

namespace {

QByteArray readAll(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

void writeAll(const QString& path, const QByteArray& data)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(data), data.size());
}

constexpr int Offset = Settings::DefaultOffset;

// A template as the installation has it, with text that shows any copy that is not byte for byte:
// "я" (which wraps past 255 when scrambled), a comma and quotes inside values.
QByteArray templateFor(int offset)
{
    VaultText vault;
    vault.masterPassword = u"начало, \"я\""_s;
    vault.slotList[0] = {u"https://пример.bg"_s, u"аз"_s, u"ЯЯЯ"_s};
    return VaultCodec::encodeFileContent(vault.serialize(), offset);
}

// The fields of a vault text, cut or padded, scrambled as a vault file.
QByteArray templateWithFields(int count)
{
    QByteArray plain;
    for (int i = 0; i < count; ++i)
        plain += "\"\"\r\n";
    return VaultCodec::encodeFileContent(plain, Offset);
}

} // namespace

class TestUserAccount : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_dir.reset(new QTemporaryDir);
        QVERIFY(m_dir->isValid());
        m_folder = AppFolder(m_dir->path());
        QVERIFY(QDir().mkdir(m_folder.usersFolder()));
        m_template = templateFor(Offset);
        writeAll(m_folder.templateVault(), m_template);
    }

    void checkName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<NameProblem>("problem");
        QTest::newRow("plain") << u"ivan"_s << NameProblem::None;
        QTest::newRow("cyrillic") << u"Иван Петров"_s << NameProblem::None;
        QTest::newRow("spaces around") << u"  ivan "_s << NameProblem::None;
        QTest::newRow("dots inside") << u"a..b"_s << NameProblem::None;
        QTest::newRow("three dots") << u"..."_s << NameProblem::None;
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
        QCOMPARE(UserAccount::checkNewName(m_folder, u"lost"_s, {}), NameProblem::ExistingFolder);
        writeAll(m_folder.userFolder(u"file"_s), "x");
        QCOMPARE(UserAccount::checkNewName(m_folder, u"file"_s, {}), NameProblem::ExistingFolder);
        QVERIFY(QFile::link(m_dir->filePath(u"nowhere"_s), m_folder.userFolder(u"dangling"_s)));
        QCOMPARE(UserAccount::checkNewName(m_folder, u"dangling"_s, {}), NameProblem::ExistingFolder);
        // The form is checked first: a bad name is never looked up on disk.
        QCOMPARE(UserAccount::checkNewName(m_folder, u".."_s, {}), NameProblem::DotName);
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
        QString error;
        QVERIFY2(UserAccount::create(m_folder, name, Offset, &error), qPrintable(error));
        QVERIFY(QFileInfo(m_dir->filePath(u"Users/"_s + name)).isDir());
        QCOMPARE(readAll(m_dir->filePath(u"Users/%1/%1.Dat"_s.arg(name))), m_template);
        const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::ReadOther;
        QVERIFY(!(QFile::permissions(m_folder.vaultFile(name)) & others));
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

    void templateIsCheckedFirst_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("says");
        QTest::newRow("empty file") << QByteArray() << u"празен"_s;
        QTest::newRow("one empty line") << "\r\n"_ba << u"празен"_s;
        QTest::newRow("60 fields") << templateWithFields(60) << u"повреден"_s;
        QTest::newRow("62 fields") << templateWithFields(62) << u"повреден"_s;
        QTest::newRow("plain, not scrambled") << VaultText {}.serialize() << u"повреден"_s;
        QTest::newRow("not a vault") << "\x89PNG\r\n\x1a\n\0\0"_ba << u"повреден"_s;
        QTest::newRow("offset 9") << templateFor(9) << u"отместване 9"_s;
        QTest::newRow("offset 5") << templateFor(5) << u"отместване 5"_s;
        QTest::newRow("offset 254") << templateFor(254) << u"отместване 254"_s;
    }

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

    void templateForTheConfiguredOffset()
    {
        // The same file is right for one offset and refused under another.
        writeAll(m_folder.templateVault(), templateFor(9));
        QString error;
        QVERIFY2(UserAccount::create(m_folder, u"ivan"_s, 9, &error), qPrintable(error));
        QVERIFY(!UserAccount::create(m_folder, u"petar"_s, Offset, &error));
        QVERIFY2(error.contains(u"отместване 9"_s), qPrintable(error));
    }

    void checkTemplateTakesLineEndsLeftByClosing()
    {
        // A vault file written from a work file that still ended in the decoded line ends.
        const QByteArray plain = VaultText {}.serialize() + VaultCodec::unscramble("\r\n"_ba, Offset);
        QString error;
        QVERIFY2(UserAccount::checkTemplate(VaultCodec::encodeFileContent(plain, Offset), Offset, &error),
                 qPrintable(error));
    }

    void linkedUsersFolderIsRefused()
    {
        // Users pointing elsewhere would put the new vault wherever the link leads.
        QTemporaryDir elsewhere;
        QVERIFY(QDir().rmdir(m_folder.usersFolder()));
        QVERIFY(QFile::link(elsewhere.path(), m_folder.usersFolder()));
        QString error;
        QVERIFY(!UserAccount::create(m_folder, u"ivan"_s, Offset, &error));
        QVERIFY2(error.contains(u"символна връзка"_s), qPrintable(error));
        QVERIFY(QDir(elsewhere.path()).isEmpty());
    }

    void badNameIsRefusedByCreate()
    {
        QString error;
        QVERIFY(!UserAccount::create(m_folder, u"../x"_s, Offset, &error));
        QVERIFY(!error.isEmpty());
        QVERIFY(QDir(m_folder.usersFolder()).isEmpty());
        QVERIFY(!QFileInfo::exists(m_dir->filePath(u"x"_s)));
    }

    void vaultFileOf_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("says"); // empty when the path is given
        QTest::newRow("plain") << u"Иван"_s << QString();
        QTest::newRow("spaces inside and around") << u" Иван Петров "_s << QString();
        QTest::newRow("the empty entry") << QString() << u"Празният ред"_s;
        QTest::newRow("only spaces") << u"  "_s << u"празно"_s;
        QTest::newRow("climbing") << u".."_s << u"„..“"_s;
        QTest::newRow("separator") << u"../../etc"_s << u"„/“"_s;
        QTest::newRow("backslash") << u"a\\b"_s << u"„/“"_s;
        QTest::newRow("control character") << u"a\tb"_s << u"непечатим"_s;
        QTest::newRow("quote") << u"a\"b"_s << u"кавички"_s;
        QTest::newRow("reserved") << u"a:b"_s << u"знаците"_s;
    }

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

    void vaultFileOfRefusesLinks_data()
    {
        QTest::addColumn<QString>("linked"); // relative to the application folder
        QTest::newRow("Users") << u"Users"_s;
        QTest::newRow("the user's folder") << u"Users/ivan"_s;
        QTest::newRow("the vault file") << u"Users/ivan/ivan.Dat"_s;
    }

    void vaultFileOfRefusesLinks()
    {
        QFETCH(QString, linked);
        // The real layout lives elsewhere; the link stands in for one piece of it.
        QTemporaryDir elsewhere;
        QVERIFY(QDir(elsewhere.path()).mkpath(u"Users/ivan"_s));
        writeAll(elsewhere.filePath(u"Users/ivan/ivan.Dat"_s), m_template);
        QVERIFY(QDir(m_folder.usersFolder()).mkpath(u"ivan"_s));
        const QString here = m_dir->filePath(linked);
        QVERIFY(QDir(here).removeRecursively() || QFile::remove(here) || !QFileInfo::exists(here));
        QVERIFY(QFile::link(elsewhere.filePath(linked), here));

        QString path;
        QString error;
        QVERIFY(!UserAccount::vaultFileOf(m_folder, u"ivan"_s, &path, &error));
        QVERIFY(path.isEmpty());
        QVERIFY2(error.contains(QDir::toNativeSeparators(here)) && error.contains(u"символна връзка"_s),
                 qPrintable(error));
    }

private:
    QScopedPointer<QTemporaryDir> m_dir;
    AppFolder m_folder;
    QByteArray m_template;
};

QTEST_GUILESS_MAIN(TestUserAccount)
#include "tst_useraccount.moc"
