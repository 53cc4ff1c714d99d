// A file size limit (ulimit -f) smaller than a file the program writes. Without care the system ends the
// program with SIGXFSZ in the middle of the write, and an open vault's edits go with the window; the
// program instead ignores that signal for its whole run, so that each write fails like any other
// failed write: the old file byte for byte, a message, nothing left behind.
#include "SaveTarget.h"
#include "TestFolder.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/resource.h>

using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(SaveTarget::Kind)
Q_DECLARE_METATYPE(SaveTarget::Size)

namespace {

// The signals a running process ignores, from the kernel's own account of it.
quint64 ignoredSignals(qint64 pid)
{
    QFile status(u"/proc/%1/status"_s.arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("SigIgn:"))
            return line.mid(7).trimmed().toULongLong(nullptr, 16);
    }
    return 0;
}

bool ignores(qint64 pid, int signalNumber)
{
    return ignoredSignals(pid) & (quint64(1) << (signalNumber - 1));
}

} // namespace

class TestFileSizeLimit : public QObject
{
    Q_OBJECT

private slots:
    // Every write of the program: the marker, the user list, a vault file, the work file and a new user's
    // copy of the template, at the sizes real files have and a large one; the limit at half the new size.
    void everyWriteFailsWithAMessage_data()
    {
        SaveTarget::addRows({SaveTarget::Marker,
                             SaveTarget::UserList,
                             SaveTarget::Vault,
                             SaveTarget::WorkFile,
                             SaveTarget::NewUserCopy});
    }
    void everyWriteFailsWithAMessage()
    {
        QFETCH(SaveTarget::Kind, kind);
        QFETCH(SaveTarget::Size, size);
        QTemporaryDir dir;
        SaveTarget target(kind, size, AppFolder(dir.path()));
        QVERIFY(target.prepare());
        const qint64 limit = target.newBytes().size() / 2;

        QProcess save;
        save.start(QStringLiteral(SIZE_LIMITED_SAVE),
                   {QString::number(int(kind)), QString::number(int(size)), dir.path(), QString::number(limit)});
        QVERIFY(save.waitForFinished(30000));

        QVERIFY2(save.exitStatus() == QProcess::NormalExit, "the write ended the process");
        QCOMPARE(save.exitCode(), 0);
        const QString error = QString::fromUtf8(save.readAllStandardOutput());
        QVERIFY2(error.contains(target.namedPath()), qPrintable(error));
        QVERIFY2(error.contains(u"надхвърля размера"_s), qPrintable(error));
        if (target.isCreation())
            QVERIFY(target.currentBytes().isNull());
        else
            QCOMPARE(target.currentBytes(), target.oldBytes());
        QVERIFY2(target.leftNothing(), "a temporary file or folder is left behind");
    }

    // The program itself: started with the system's default for the signal, as a shell starts it.
    void programIgnoresTheSignalForItsWholeRun()
    {
        TestFolder folder;
        folder.addUser(u"Иван"_s, sampleVault(u"pw"_s));
        QProcess ravlen;
        ravlen.setChildProcessModifier([] { std::signal(SIGXFSZ, SIG_DFL); });
        QVERIFY(folder.startProgram(&ravlen, QStringLiteral(RAVLEN_EXE)));
        // Up to the first window, and the program still runs.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(folder.path() + u"/Ravlen.lock"_s), 15000);
        QVERIFY(ignores(ravlen.processId(), SIGXFSZ));
        ravlen.kill();
        ravlen.waitForFinished();
    }
};

QTEST_GUILESS_MAIN(TestFileSizeLimit)
#include "tst_filesizelimit.moc"
