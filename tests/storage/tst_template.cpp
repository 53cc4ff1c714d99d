#include "storage/Settings.h"
#include "storage/VaultCodec.h"
#include "storage/VaultText.h"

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
    QByteArray plain;
    QString error;
    QVERIFY2(VaultCodec::decodeFile(path, Settings::DefaultOffset, &plain, &error), qPrintable(error));
    VaultText vault;
    vault.masterPassword = u"not empty"_s;
    QVERIFY2(VaultText::parse(plain, &vault, &error), qPrintable(error));
    QCOMPARE(vault, VaultText {});
}

void TestTemplate::layoutIsPrivateToItsOwner()
{
    // The Users folder names every user, and the template is a vault file like theirs.
    const QFileInfo templateFile(QStringLiteral(RAVLEN_TEMPLATE_VAULT));
    const QFileInfo users(templateFile.absolutePath() + u"/Users"_s);
    QVERIFY(users.isDir());
    const auto others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther
        | QFile::ExeOther;
    QCOMPARE(users.permissions() & others, QFile::Permissions {});
    QCOMPARE(templateFile.permissions() & others, QFile::Permissions {});
}

QTEST_GUILESS_MAIN(TestTemplate)
#include "tst_template.moc"
