#include "GuiTest.h"
#include "TestFolder.h"

#include "access/VaultTransfer.h"
#include "storage/Cp1251.h"
#include "storage/Settings.h"
#include "storage/VaultCodec.h"

#include <QDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

const QByteArray UnscrambledLineEnd = VaultCodec::unscramble("\r\n"_ba, Settings::DefaultOffset);

} // namespace

// The transfers between vault file and work file.
class TestTransfers : public QObject
{
    Q_OBJECT

private slots:
    void decodeWithoutAFileDoesNothing()
    {
        TestFolder folder;
        QString text = u"earlier"_s;
        QString error;
        QVERIFY(!VaultTransfer::decode(QString(), &text, &error));
        QVERIFY(!error.isEmpty());
        QCOMPARE(text, u"earlier"_s);
    }

    void decodeGivesTheVaultText()
    {
        TestFolder folder;
        const VaultText vault = sampleVault(u"Моята я"_s);
        folder.addUser(u"Иван"_s, vault);
        QString text;
        QString error;
        QVERIFY2(VaultTransfer::decode(folder.folder().vaultFile(u"Иван"_s), &text, &error), qPrintable(error));
        QCOMPARE(Cp1251::encode(text), vault.serialize() + UnscrambledLineEnd);
    }

    void failedDecodeNamesTheFileAndKeepsTheText()
    {
        TestFolder folder;
        QString text = u"earlier"_s;
        QString error;
        QVERIFY(!VaultTransfer::decode(folder.folder().vaultFile(u"никой"_s), &text, &error));
        QVERIFY(error.contains(u"никой"_s));
        QCOMPARE(text, u"earlier"_s);
    }

    void printPutsTheTextIntoTheWorkFile()
    {
        TestFolder folder;
        const QString text = u"\"пак\"\r\n\"a\""_s;
        QString error;
        QVERIFY2(VaultTransfer::printIntoWorkFile(text, &error), qPrintable(error));
        QCOMPARE(folder.workFileBytes(), Cp1251::encode(text) + "\r\n");
    }

    void loadTakesTheWholeWorkFile()
    {
        TestFolder folder;
        folder.writeWorkVault(sampleVault(u"pw"_s));
        QByteArray content;
        QString error;
        QVERIFY2(VaultTransfer::loadWorkFile(&content, &error), qPrintable(error));
        QCOMPARE(content, folder.workFileBytes());
    }

    void failedLoadGivesTheReason()
    {
        TestFolder folder;
        QByteArray content = "kept"_ba;
        QString error;
        QVERIFY(!VaultTransfer::loadWorkFile(&content, &error));
        QVERIFY(!error.isEmpty());
        QCOMPARE(content, "kept"_ba);
    }

    void scrambleWritesOneLineThatDecodesBack()
    {
        TestFolder folder;
        QVERIFY(QDir(folder.folder().usersFolder()).mkdir(u"Иван"_s));
        const QByteArray plain = sampleVault(u"я"_s).serialize();
        const QString vaultFile = folder.folder().vaultFile(u"Иван"_s);
        QString error;
        QVERIFY2(VaultTransfer::scrambleIntoVault(vaultFile, plain, &error), qPrintable(error));
        const QByteArray file = folder.readFile(vaultFile);
        QCOMPARE(file.count('\n'), 1);
        QVERIFY(file.endsWith("\r\n"));
        QCOMPARE(VaultCodec::decodeFileContent(file, Settings::DefaultOffset), plain + UnscrambledLineEnd);
    }

    void scrambleWithoutAFileWritesNothing()
    {
        TestFolder folder;
        QString error;
        QVERIFY(!VaultTransfer::scrambleIntoVault(QString(), "x"_ba, &error));
        QVERIFY(!error.isEmpty());
        QCOMPARE(QDir(folder.folder().usersFolder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    }
};

QTEST_MAIN(TestTransfers)
#include "tst_transfers.moc"
