// One vault's whole road on the storage level, from a new user to the closed vault, with Cyrillic names
// and texts. The files it leaves are compared byte for byte with fixed digests, so the same suite proves
// that every system the program is built for writes exactly the same files.
#include "storage/AppFolder.h"
#include "storage/SafeFile.h"
#include "storage/Settings.h"
#include "storage/UserAccount.h"
#include "storage/VaultSession.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

QByteArray digestOf(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return "<missing>";
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex();
}

} // namespace

class TestVaultRoad : public QObject
{
    Q_OBJECT

private slots:
    void sameFilesEverywhere();
};

void TestVaultRoad::sameFilesEverywhere()
{
    QTemporaryDir dir;
    const AppFolder folder(dir.path());
    QVERIFY(QDir().mkpath(folder.usersFolder()));
    QByteArray templateBytes;
    QString error;
    QVERIFY2(SafeFile::read(QStringLiteral(RAVLEN_TEMPLATE_VAULT), &templateBytes, &error), qPrintable(error));
    QVERIFY2(SafeFile::write(folder.templateVault(), templateBytes, &error), qPrintable(error));

    const QString user = u"Иван Петров"_s;
    const int offset = Settings::DefaultOffset;
    QVERIFY2(UserAccount::create(folder, user, offset, &error), qPrintable(error));
    QCOMPARE(digestOf(folder.vaultFile(user)), digestOf(folder.templateVault()));

    VaultSession session(folder, offset);
    Vault vault;
    QCOMPARE(session.open(user, QString(), &vault, &error), VaultSession::Error::None);
    vault.masterPassword = u"Тайна, парола"_s;
    vault.slotList[0] = {u"https://банка.bg/вход"_s, u"иван.петров"_s, u"Щъркел 7!"_s};
    vault.slotList[1] = {u"Пощата"_s, u"ivan@example.com"_s, u"π≈3,14"_s}; // π and ≈ are not in Windows-1251
    vault.slotList[19] = {u"example.com"_s, u"последен"_s, u"ЯЯЯ"_s};
    QCOMPARE(session.save(vault, &error), VaultSession::Error::None);
    QCOMPARE(digestOf(folder.workFile()),
             QByteArray("2ae4f6342016e84c0bb0bd6d5f97c94711fb91ccdfe36347e530ec58417e8ed7"));
    QCOMPARE(session.close(&error), VaultSession::Error::None);
    QVERIFY2(session.wipe(&error), qPrintable(error));

    QCOMPARE(digestOf(folder.vaultFile(user)),
             QByteArray("87e0fd0ca1a4bec151619822c871e15f8aa6acb1fada1e4ab3324a0a0318ac15"));
    QCOMPARE(digestOf(folder.workFile()), QCryptographicHash::hash("\"1\"\r\n", QCryptographicHash::Sha256).toHex());
}

QTEST_GUILESS_MAIN(TestVaultRoad)
#include "tst_vaultroad.moc"
