/*
 * Checks VaultSession's transfers between a user's vault file and the shared work file. open
 * copies the decoded vault into the work file, save writes the work file, and close writes the
 * work file's content back to the vault file as one line. The tests also cover what each failure
 * leaves on disk, comparing bytes before and after.
 */
#include "GuiTest.h"
#include "TestFolder.h"

#include "storage/Settings.h"
#include "storage/VaultCodec.h"
#include "storage/VaultSession.h"

#include <QDir>
#include <QFile>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// What the vault file's final CRLF turns into when the whole file is decoded with the default
// offset. The line-end checks look for this, not for a raw CRLF.
const QByteArray UnscrambledLineEnd = VaultCodec::unscramble("\r\n"_ba, Settings::DefaultOffset);

// Default offset and no format argument, so every test here uses the session's default format.
VaultSession session(const TestFolder& folder)
{
    return VaultSession(folder.folder(), Settings::DefaultOffset);
}

} // namespace

// The transfers between a vault file and the work file, as a login and a close make them.
class TestTransfers : public QObject
{
    Q_OBJECT

private slots:
    void emptyUserNameOpensNothing()
    {
        TestFolder folder;
        const QByteArray work = folder.workFileBytes();
        QString reason;
        VaultSession s = session(folder);
        QCOMPARE(s.open(QString(), QString(), nullptr, &reason), VaultSession::Error::UnusableName);
        QVERIFY(!reason.isEmpty());
        QCOMPARE(folder.workFileBytes(), work);
    }

    void openGivesTheVaultText()
    {
        TestFolder folder;
        const Vault vault = sampleVault(u"Моята я"_s);
        folder.addUser(u"Иван"_s, vault);
        Vault opened;
        QString reason;
        VaultSession s = session(folder);
        QCOMPARE(s.open(u"Иван"_s, u"Моята я"_s, &opened, &reason), VaultSession::Error::None);
        QCOMPARE(opened, vault);
    }

    void missingVaultNamesTheFileAndWritesNothing()
    {
        TestFolder folder;
        const QByteArray work = folder.workFileBytes();
        QString reason;
        VaultSession s = session(folder);
        // No vault file exists for this name. The reason must mention the name, and nothing is
        // written to the work file.
        QCOMPARE(s.open(u"никой"_s, QString(), nullptr, &reason), VaultSession::Error::VaultUnreadable);
        QVERIFY2(reason.contains(u"никой"_s), qPrintable(reason));
        QCOMPARE(folder.workFileBytes(), work);
    }

    void openPutsTheVaultIntoTheWorkFileWithoutTheLineEnd()
    {
        TestFolder folder;
        const Vault vault = sampleVault(u"пак"_s);
        folder.addUser(u"Иван"_s, vault);
        VaultSession s = session(folder);
        QCOMPARE(s.open(u"Иван"_s, u"пак"_s, nullptr, nullptr), VaultSession::Error::None);
        // The work file holds exactly the serialized vault; the vault file's line end is not
        // carried over.
        QCOMPARE(folder.workFileBytes(), vault.serialize());
        QVERIFY(!folder.workFileBytes().contains(UnscrambledLineEnd));
    }

    void closeTakesTheWholeWorkFile()
    {
        TestFolder folder;
        folder.addUser(u"Иван"_s, sampleVault(u"pw"_s));
        VaultSession s = session(folder);
        Vault vault;
        QCOMPARE(s.open(u"Иван"_s, u"pw"_s, &vault, nullptr), VaultSession::Error::None);
        // This edit is held only in the saved work file, so the vault file can match it only if
        // close copies the work file.
        vault.slotList[19].password = u"последна"_s;
        QCOMPARE(s.save(vault, nullptr), VaultSession::Error::None);
        QCOMPARE(s.close(nullptr), VaultSession::Error::None);
        QCOMPARE(folder.decodeVaultFile(u"Иван"_s), vault);
    }

    void unreadableWorkFileGivesTheReasonAndKeepsTheVault()
    {
        TestFolder folder;
        folder.addUser(u"Иван"_s, sampleVault(u"pw"_s));
        const QString vaultFile = folder.folder().vaultFile(u"Иван"_s);
        const QByteArray before = folder.readFile(vaultFile);
        VaultSession s = session(folder);
        QCOMPARE(s.open(u"Иван"_s, u"pw"_s, nullptr, nullptr), VaultSession::Error::None);
        // With the work file gone, close cannot read what to write back, so the vault file must
        // keep its bytes.
        QVERIFY(QFile::remove(folder.folder().workFile()));
        QString reason;
        QCOMPARE(s.close(&reason), VaultSession::Error::WorkFileUnreadable);
        QVERIFY(!reason.isEmpty());
        QCOMPARE(folder.readFile(vaultFile), before);
    }

    void closeWritesOneLineThatDecodesBack()
    {
        TestFolder folder;
        const Vault vault = sampleVault(u"я"_s);
        folder.addUser(u"Иван"_s, vault);
        VaultSession s = session(folder);
        QCOMPARE(s.open(u"Иван"_s, u"я"_s, nullptr, nullptr), VaultSession::Error::None);
        QCOMPARE(s.close(nullptr), VaultSession::Error::None);
        const QByteArray file = folder.readFile(folder.folder().vaultFile(u"Иван"_s));
        // Exactly one newline, and the file ends in a raw CRLF, which decodes to
        // UnscrambledLineEnd after the serialized vault.
        QCOMPARE(file.count('\n'), 1);
        QVERIFY(file.endsWith("\r\n"));
        QCOMPARE(VaultCodec::decodeFileContent(file, Settings::DefaultOffset), vault.serialize() + UnscrambledLineEnd);
    }

    void closeWithoutAnOpenVaultWritesNothing()
    {
        TestFolder folder;
        VaultSession s = session(folder);
        // A session that was never opened refuses to close and leaves the users folder empty.
        QCOMPARE(s.close(nullptr), VaultSession::Error::NotOpen);
        QCOMPARE(QDir(folder.folder().usersFolder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    }
};

QTEST_MAIN(TestTransfers)
#include "tst_transfers.moc"
