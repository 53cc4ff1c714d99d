/*
 * Tests the work file: writeMarker() replaces its whole content with one quoted field, readText()
 * returns its bytes, and holdsVault() tells whether they form a vault. A VaultSession passes
 * through it: open() decodes the user's vault file into the work file, save() writes the vault
 * there, and close() encodes it back into the user's vault file. A work file that holds only a
 * marker decodes as Incomplete and is not adopted as an unclosed session. When the folder does not
 * exist, reads and writes fail with an error.
 */
#include "SessionFolder.h"

#include "storage/SafeFile.h"
#include "storage/VaultCodec.h"
#include "storage/WorkFile.h"

#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace SessionFolder;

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
    // For example, the marker 1 becomes the 5 bytes of a quoted 1 followed by CR LF.
    QCOMPARE(text, "\"" + marker.toLatin1() + "\"\r\n");
}

void TestWorkFile::markerReplacesVault()
{
    QTemporaryDir dir;
    const AppFolder folder(dir.path());
    Vault vault;
    vault.masterPassword = u"secret"_s;
    QVERIFY(WorkFile::writeText(folder, vault.serialize(), nullptr));
    // A marker written over a work file that holds a vault leaves only the marker, with nothing of
    // the vault after it.
    QVERIFY(WorkFile::writeMarker(folder, u"1"_s, nullptr));
    QByteArray text;
    QVERIFY(WorkFile::readText(folder, &text, nullptr));
    QCOMPARE(text, "\"1\"\r\n"_ba);
}

void TestWorkFile::vaultRoundTrip()
{
    // A save writes the work file; the close reads it back as the vault it saved.
    TestFolder f(Offset, IdleMarker);
    f.addUser(u"Ivan"_s, Vault());
    VaultSession session(f.folder(), Offset);
    // The added vault has an empty master password, so open() with an empty one succeeds; the null
    // pointers skip the opened vault and the error text.
    QCOMPARE(session.open(u"Ivan"_s, QString(), nullptr, nullptr), VaultSession::Error::None);
    Vault vault;
    vault.masterPassword = u"я, \"и\""_s;
    // A 100000-character password in slot 20 checks that the work file keeps a long field whole.
    vault.slotList[19] = {u"https://x.bg"_s, u"иван"_s, QString(100000, u'я')};
    QString error;
    QCOMPARE(session.save(vault, &error), VaultSession::Error::None);
    Vault read;
    QCOMPARE(Vault::decode(f.workFileBytes(), Vault::Source::WorkFile, Offset, &read, &error),
             Vault::Reading::AsWritten);
    QCOMPARE(read, vault);
    QCOMPARE(session.close(&error), VaultSession::Error::None);
    // On close, the user's vault file holds the same bytes as the saved vault's text encoded with
    // the session's offset.
    QCOMPARE(f.vaultFileBytes(u"Ivan"_s), VaultCodec::encodeFileContent(vault.serialize(), Offset));
}

void TestWorkFile::loginPathThroughWorkFile()
{
    // The login decodes the vault file into the work file, which then reads as the same vault.
    TestFolder f(Offset, IdleMarker);
    Vault vault;
    vault.masterPassword = u"яко"_s;
    f.addUser(u"Ivan"_s, vault);
    VaultSession session(f.folder(), Offset);
    Vault opened;
    QString error;
    QCOMPARE(session.open(u"Ivan"_s, u"яко"_s, &opened, &error), VaultSession::Error::None);
    QCOMPARE(opened, vault);
    Vault read;
    QCOMPARE(Vault::decode(f.workFileBytes(), Vault::Source::WorkFile, Offset, &read, &error),
             Vault::Reading::AsWritten);
    QCOMPARE(read, vault);
}

void TestWorkFile::markerIsNotAVault()
{
    TestFolder f(Offset, IdleMarker);
    QVERIFY(WorkFile::writeMarker(f.folder(), u"0"_s, nullptr));
    QVERIFY(!WorkFile::holdsVault(f.folder(), Offset));
    Vault read;
    read.masterPassword = u"kept"_s;
    QString error;
    // A single marker field is too short to be a vault, so decoding reports Incomplete, sets an
    // error and leaves read's existing values alone.
    QCOMPARE(Vault::decode(f.workFileBytes(), Vault::Source::WorkFile, Offset, &read, &error),
             Vault::Reading::Incomplete);
    QVERIFY(!error.isEmpty());
    QCOMPARE(read.masterPassword, u"kept"_s);
    // Nothing to put back either.
    VaultSession next(f.folder(), Offset);
    QString user;
    // adoptUnclosed() succeeds but names no user, and the marker stays in the work file as it was.
    QCOMPARE(next.adoptUnclosed(&user, &error), VaultSession::Error::None);
    QVERIFY(user.isEmpty());
    QCOMPARE(f.workFileBytes(), "\"0\"\r\n"_ba);
}

void TestWorkFile::missingWorkFile()
{
    QTemporaryDir dir;
    // The path names a subfolder that is never created, so no work file can be read or written
    // there.
    const AppFolder folder(dir.filePath(u"gone"_s));
    QString error;
    QByteArray text;
    QVERIFY(!WorkFile::readText(folder, &text, &error));
    QVERIFY(!error.isEmpty());
    QVERIFY(!WorkFile::holdsVault(folder, Offset));
    error.clear();
    QVERIFY(!WorkFile::writeMarker(folder, u"0"_s, &error));
    // The failed write's error names the work file.
    QVERIFY(error.contains(u"Data1.dat"_s));
}

QTEST_GUILESS_MAIN(TestWorkFile)
#include "tst_workfile.moc"
