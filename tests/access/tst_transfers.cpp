#include "GuiTest.h"
#include "TestFolder.h"

#include "access/Login.h"
#include "storage/Cp1251.h"
#include "storage/Settings.h"
#include "storage/VaultCodec.h"

#include <QDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

const QByteArray UnscrambledLineEnd = VaultCodec::unscramble("\r\n"_ba, Settings::DefaultOffset);

} // namespace

// The login window's hidden operations between vault file, work file, Normal and Crypt.
class TestTransfers : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { discardWindows(); }

    void decodeWithoutAFileDoesNothing()
    {
        TestFolder folder;
        MessageLog log;
        Login& login = Login::get();
        login.Normal = u"earlier"_s;
        QVERIFY(!login.Open_Click());
        QVERIFY(log.isEmpty());
        QCOMPARE(login.Normal, u"earlier"_s);
    }

    void decodeFillsNormalAndEmptiesThePath()
    {
        TestFolder folder;
        const VaultText vault = sampleVault(u"Моята я"_s);
        folder.addUser(u"Иван"_s, vault);
        MessageLog log;
        Login& login = Login::get();
        login.CommonDialog1.FileName = folder.folder().vaultFile(u"Иван"_s);
        QVERIFY(login.Open_Click());
        QVERIFY(log.isEmpty());
        QCOMPARE(Cp1251::encode(login.Normal), vault.serialize() + UnscrambledLineEnd);
        QVERIFY(login.CommonDialog1.FileName.isEmpty());
    }

    void failedDecodeKeepsNormalAndEmptiesThePath()
    {
        TestFolder folder;
        MessageLog log;
        Login& login = Login::get();
        login.Normal = u"earlier"_s;
        login.CommonDialog1.FileName = folder.folder().vaultFile(u"никой"_s);
        QVERIFY(!login.Open_Click());
        QCOMPARE(log.prompts(), QStringList {u"Error Opening File"_s});
        QCOMPARE(log.last().icon, MessageBox::Icon::None);
        QVERIFY(log.last().title.contains(u"никой"_s));
        QCOMPARE(login.Normal, u"earlier"_s);
        QVERIFY(login.CommonDialog1.FileName.isEmpty());
    }

    void printPutsNormalIntoTheWorkFile()
    {
        TestFolder folder;
        Login& login = Login::get();
        login.Normal = u"\"пак\"\r\n\"a\""_s;
        QString error;
        QVERIFY2(login.SaveN_Click(&error), qPrintable(error));
        QCOMPARE(folder.workFileBytes(), Cp1251::encode(login.Normal) + "\r\n");
        QCOMPARE(login.CommonDialog1.FileName, folder.folder().workFile());
    }

    void loadTakesTheWholeWorkFile()
    {
        TestFolder folder;
        folder.writeWorkVault(sampleVault(u"pw"_s));
        Login& login = Login::get();
        QVERIFY(login.Open_n_Click());
        QCOMPARE(login.Crypt.text(), folder.workFileBytes());
        QVERIFY(login.CommonDialog1.FileName.isEmpty());
    }

    void failedLoadKeepsCrypt()
    {
        TestFolder folder;
        Login& login = Login::get();
        login.Crypt.setText("kept"_ba);
        QString error;
        QVERIFY(!login.Open_n_Click(&error));
        QVERIFY(!error.isEmpty());
        QCOMPARE(login.Crypt.text(), "kept"_ba);
        QVERIFY(login.CommonDialog1.FileName.isEmpty());
    }

    void scrambleWritesOneLineThatDecodesBack()
    {
        TestFolder folder;
        QVERIFY(QDir(folder.folder().usersFolder()).mkdir(u"Иван"_s));
        const QByteArray plain = sampleVault(u"я"_s).serialize();
        Login& login = Login::get();
        login.Crypt.setText(plain);
        login.CommonDialog2.FileName = folder.folder().vaultFile(u"Иван"_s);
        QString error;
        QVERIFY2(login.Save_Click(&error), qPrintable(error));
        const QByteArray file = folder.readFile(login.CommonDialog2.FileName);
        QCOMPARE(file.count('\n'), 1);
        QVERIFY(file.endsWith("\r\n"));
        QCOMPARE(login.Crypt.text(), VaultCodec::scramble(plain, Settings::DefaultOffset));
        QCOMPARE(VaultCodec::decodeFileContent(file, Settings::DefaultOffset), plain + UnscrambledLineEnd);
    }

    void scrambleWithoutAFileWritesNothing()
    {
        TestFolder folder;
        Login& login = Login::get();
        login.Crypt.setText("x"_ba);
        QVERIFY(!login.Save_Click());
        QCOMPARE(login.Crypt.text(), "x"_ba);
    }
};

QTEST_MAIN(TestTransfers)
#include "tst_transfers.moc"
