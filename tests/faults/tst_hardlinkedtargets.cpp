// A file the program replaces that also has another name (a hard link made by hand, by a backup tool,
// or by someone who wants the other file overwritten). Every save gives the name a new file; the other
// name keeps the old content byte for byte.
#include "SaveTarget.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(SaveTarget::Kind)
Q_DECLARE_METATYPE(SaveTarget::Size)

class TestHardLinkedTargets : public QObject
{
    Q_OBJECT

private slots:
    void saveLeavesTheOtherNameAlone_data()
    {
        SaveTarget::addRows({SaveTarget::Vault, SaveTarget::WorkFile, SaveTarget::Marker, SaveTarget::UserList});
    }
    void saveLeavesTheOtherNameAlone()
    {
        QFETCH(SaveTarget::Kind, kind);
        QFETCH(SaveTarget::Size, size);
        QTemporaryDir dir;
        QTemporaryDir outside;
        SaveTarget target(kind, size, AppFolder(dir.path()));
        QVERIFY(target.prepare());
        const QString other = outside.filePath(u"other"_s);
        QCOMPARE(::link(QFile::encodeName(target.path()).constData(), QFile::encodeName(other).constData()), 0);

        QString error;
        QVERIFY2(target.save(&error), qPrintable(error));

        QCOMPARE(target.currentBytes(), target.newBytes());
        QVERIFY(target.leftNothing());
        QFile file(other);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), target.oldBytes());
    }
};

QTEST_GUILESS_MAIN(TestHardLinkedTargets)
#include "tst_hardlinkedtargets.moc"
