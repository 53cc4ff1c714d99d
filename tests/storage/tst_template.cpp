/*
 * Checks the template vault that the build places in the application folder. It must decode, with
 * the default offset, into an empty Vault. On systems with mode bits, neither the template nor the
 * Users folder beside it may give group or others any access.
 */
#include "storage/SafeFile.h"
#include "storage/Settings.h"
#include "storage/Vault.h"
#include "storage/VaultCodec.h"

#include <QFileInfo>
#include <QTest>

using namespace Qt::StringLiterals;

// The template vault that the build lays into the application folder.
class TestTemplate : public QObject
{
    Q_OBJECT

private slots:
    void decodesToEmptyVault();
    void layoutIsPrivateToItsOwner();
};

void TestTemplate::decodesToEmptyVault()
{
    const QString path = QStringLiteral(RAVLEN_TEMPLATE_VAULT);
    QByteArray content;
    QString error;
    QVERIFY2(SafeFile::read(path, &content, &error), qPrintable(error));
    Vault vault;
    // A non-empty password here makes the final compare to Vault {} show that decode replaces what
    // the target vault held, not just adds to it.
    vault.masterPassword = u"not empty"_s;
    QCOMPARE(Vault::decode(content, Vault::Source::VaultFile, Settings::DefaultOffset, &vault, &error),
             Vault::Reading::AsWritten);
    QCOMPARE(vault, Vault {});
}

void TestTemplate::layoutIsPrivateToItsOwner()
{
#ifdef Q_OS_WIN
    QSKIP("the folder a Windows user unpacks has that account's access list, not mode bits");
#endif
    // The Users folder names every user, and the template is a vault file like theirs.
    const QFileInfo templateFile(QStringLiteral(RAVLEN_TEMPLATE_VAULT));
    const QFileInfo users(templateFile.absolutePath() + u"/Users"_s);
    QVERIFY(users.isDir());
    // Every group and other bit in Qt's flags, so a masked result is empty only when the owner
    // alone has access.
    const auto others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther
        | QFile::ExeOther;
    QCOMPARE(users.permissions() & others, QFile::Permissions {});
    QCOMPARE(templateFile.permissions() & others, QFile::Permissions {});
}

QTEST_GUILESS_MAIN(TestTemplate)
#include "tst_template.moc"
