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
