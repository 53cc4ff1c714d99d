#include "storage/SafeFile.h"
#include "storage/VaultCodec.h"
#include "storage/WorkFile.h"

#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

class TestWorkFile : public QObject
{
    Q_OBJECT

private slots:
    void marker_data();
    void marker();
    void markerReplacesVault();
    void vaultRoundTrip();
    void loginPathThroughWorkFile();
    void markerIsNotAVault();
    void missingWorkFile();
};

void TestWorkFile::marker_data()
{
    QTest::addColumn<QString>("marker");
    QTest::newRow("0") << u"0"_s;
    QTest::newRow("1") << u"1"_s;
}

void TestWorkFile::marker()
{
    QFETCH(QString, marker);
    QTemporaryDir dir;
    const AppFolder folder(dir.path());
    QString error;
    QVERIFY2(WorkFile::writeMarker(folder, marker, &error), qPrintable(error));
    QByteArray text;
    QVERIFY(WorkFile::readText(folder, &text, &error));
    QCOMPARE(text, "\"" + marker.toLatin1() + "\"\r\n");
}

void TestWorkFile::markerReplacesVault()
{
    QTemporaryDir dir;
    const AppFolder folder(dir.path());
    VaultText vault;
    vault.masterPassword = u"secret"_s;
    QVERIFY(WorkFile::writeVault(folder, vault, nullptr));
    QVERIFY(WorkFile::writeMarker(folder, u"1"_s, nullptr));
    QByteArray text;
    QVERIFY(WorkFile::readText(folder, &text, nullptr));
    QCOMPARE(text, "\"1\"\r\n"_ba);
}

void TestWorkFile::vaultRoundTrip()
{
    QTemporaryDir dir;
    const AppFolder folder(dir.path());
    VaultText vault;
    vault.masterPassword = u"я, \"и\""_s;
    vault.slotList[19] = {u"https://x.bg"_s, u"иван"_s, QString(100000, u'я')};
    QString error;
    QVERIFY2(WorkFile::writeVault(folder, vault, &error), qPrintable(error));
    VaultText read;
    QVERIFY2(WorkFile::readVault(folder, &read, &error), qPrintable(error));
    QCOMPARE(read, vault);
}

void TestWorkFile::loginPathThroughWorkFile()
{
    // The vault file is decoded and printed into the work file as one line, then read as a vault.
    QTemporaryDir dir;
    const AppFolder folder(dir.path());
    VaultText vault;
    vault.masterPassword = u"яко"_s;
    const QString vaultPath = dir.filePath(u"Ivan.Dat"_s);
    QVERIFY(VaultCodec::encodeFile(vaultPath, vault.serialize(), 7, nullptr));
    QByteArray decoded;
    QVERIFY(VaultCodec::decodeFile(vaultPath, 7, &decoded, nullptr));
    QVERIFY(WorkFile::writeText(folder, decoded + "\r\n", nullptr));
    VaultText read;
    QString error;
    QVERIFY2(WorkFile::readVault(folder, &read, &error), qPrintable(error));
    QCOMPARE(read, vault);
}

void TestWorkFile::markerIsNotAVault()
{
    QTemporaryDir dir;
    const AppFolder folder(dir.path());
    QVERIFY(WorkFile::writeMarker(folder, u"0"_s, nullptr));
    VaultText read;
    read.masterPassword = u"kept"_s;
    QString error;
    QVERIFY(!WorkFile::readVault(folder, &read, &error));
    QVERIFY2(error.contains(u"Data1.dat"_s), qPrintable(error));
    QCOMPARE(read.masterPassword, u"kept"_s);
}

void TestWorkFile::missingWorkFile()
{
    QTemporaryDir dir;
    const AppFolder folder(dir.filePath(u"gone"_s));
    QString error;
    VaultText read;
    QVERIFY(!WorkFile::readVault(folder, &read, &error));
    QVERIFY(!error.isEmpty());
    error.clear();
    QVERIFY(!WorkFile::writeMarker(folder, u"0"_s, &error));
    QVERIFY(error.contains(u"Data1.dat"_s));
}

QTEST_GUILESS_MAIN(TestWorkFile)
#include "tst_workfile.moc"
