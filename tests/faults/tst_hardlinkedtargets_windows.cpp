// On Windows a file the program replaces that also has another name (a hard link made with mklink /H,
// by a backup tool, or by someone who wants the other file overwritten) is not written at all: the save
// fails with a message naming the file, and both names keep the old content byte for byte.
#include "SaveTarget.h"

#include "WindowsLinks.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(SaveTarget::Kind)
Q_DECLARE_METATYPE(SaveTarget::Size)

class TestHardLinkedTargetsWindows : public QObject
{
    Q_OBJECT

private slots:
    void saveRefusesTheSecondName_data()
    {
        SaveTarget::addRows({SaveTarget::Vault, SaveTarget::WorkFile, SaveTarget::Marker, SaveTarget::UserList});
    }
    void saveRefusesTheSecondName()
    {
        QFETCH(SaveTarget::Kind, kind);
        QFETCH(SaveTarget::Size, size);
        QTemporaryDir dir;
        QTemporaryDir outside;
        SaveTarget target(kind, size, AppFolder(dir.path()));
        QVERIFY(target.prepare());
        const QString other = outside.filePath(u"other"_s);
        QVERIFY(WindowsLinks::makeHardLink(target.path(), other));

        QString error;
        QVERIFY(!target.save(&error));

        QVERIFY2(error.contains(QDir::toNativeSeparators(target.namedPath())), qPrintable(error));
        QVERIFY2(error.contains(u"твърда връзка"_s), qPrintable(error));
        QCOMPARE(target.currentBytes(), target.oldBytes());
        QVERIFY(target.leftNothing());
        QFile file(other);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), target.oldBytes());

        // Once the second name is gone, the same save goes through.
        file.close();
        QVERIFY(QFile::remove(other));
        QVERIFY2(target.save(&error), qPrintable(error));
        QCOMPARE(target.currentBytes(), target.newBytes());
        QVERIFY(target.leftNothing());
    }
};

QTEST_GUILESS_MAIN(TestHardLinkedTargetsWindows)
#include "tst_hardlinkedtargets_windows.moc"
