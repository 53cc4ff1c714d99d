#include "storage/Settings.h"
#include "storage/VaultCodec.h"
#include "storage/VaultText.h"

#include <QTest>

using namespace Qt::StringLiterals;

// The template vault that the build lays into the application folder.
class TestTemplate : public QObject
{
    Q_OBJECT

private slots:
    void decodesToEmptyVault();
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

QTEST_GUILESS_MAIN(TestTemplate)
#include "tst_template.moc"
