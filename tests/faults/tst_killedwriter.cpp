// A process saving a vault is killed (SIGKILL) at random points, again and again. After every kill the
// file must decode to the vault before or the vault after the save in progress, never to anything else.
#include "KillTrialVaults.h"

#include "storage/AppFolder.h"
#include "storage/SafeFile.h"
#include "storage/Settings.h"
#include "storage/VaultCodec.h"
#include "storage/WorkFile.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

using namespace Qt::StringLiterals;

namespace {

// Starts the writer and times its first few saves; 0 when it does not get that far.
qint64 timeOneSave(const QString& mode, const QString& path)
{
    constexpr int Saves = 4;
    QProcess writer;
    writer.start(QStringLiteral(VAULT_WRITER), {mode, path});
    if (!writer.waitForReadyRead(10000) || !writer.readLine().startsWith("ready"))
        return 0;
    QElapsedTimer timer;
    timer.start();
    int saves = 0;
    while (saves < Saves && writer.waitForReadyRead(10000)) {
        while (writer.canReadLine())
            saves += writer.readLine().startsWith("saved") ? 1 : 0;
    }
    const qint64 elapsed = timer.nsecsElapsed() / 1000;
    writer.kill();
    writer.waitForFinished();
    return saves >= Saves ? std::max<qint64>(elapsed / saves, 1) : 0;
}

} // namespace

class TestKilledWriter : public QObject
{
    Q_OBJECT

private slots:
    void killedWhileSaving_data();
    void killedWhileSaving();
};

void TestKilledWriter::killedWhileSaving_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<int>("trials");
    QTest::newRow("vault file") << u"vault"_s << 200;
    QTest::newRow("work file") << u"work"_s << 100;
}

void TestKilledWriter::killedWhileSaving()
{
    QFETCH(QString, mode);
    QFETCH(int, trials);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const AppFolder folder(dir.path());
    const bool vaultFile = mode == u"vault"_s;
    const QString path = vaultFile ? dir.filePath(u"Ivan.Dat"_s) : folder.workFile();
    const QString pathArgument = vaultFile ? path : dir.path();
    const Vault vaults[2] = {KillTrialVaults::vault(0), KillTrialVaults::vault(1)};

    QString error;
    QVERIFY2(vaultFile ? VaultCodec::encodeFile(path, vaults[0].serialize(), Settings::DefaultOffset, &error)
                       : WorkFile::writeText(folder, vaults[0].serialize(), &error),
             qPrintable(error));

    // How long one save takes here (sanitizers slow it down a lot): the kill delays reach over a few.
    const qint64 saveMicroseconds = timeOneSave(mode, pathArgument);
    QVERIFY(saveMicroseconds > 0);
    const quint32 start = QRandomGenerator::global()->generate();
    QRandomGenerator random(start);
    const QString context = u"random start %1, trial %2"_s.arg(start);
    int seen[2] = {0, 0};
    for (int trial = 0; trial < trials; ++trial) {
        QProcess writer;
        writer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        writer.start(QStringLiteral(VAULT_WRITER), {mode, pathArgument});
        QVERIFY2(writer.waitForStarted(), qPrintable(writer.errorString()));
        QVERIFY2(writer.waitForReadyRead(10000), qPrintable(context.arg(trial)));
        QThread::usleep(random.bounded(quint32(4 * saveMicroseconds)));
        writer.kill();
        QVERIFY(writer.waitForFinished(10000));
        QCOMPARE(writer.exitStatus(), QProcess::CrashExit);

        Vault found;
        if (vaultFile) {
            QByteArray content;
            QVERIFY2(SafeFile::read(path, &content, &error), qPrintable(error));
            QVERIFY2(content == VaultCodec::encodeFileContent(vaults[0].serialize(), Settings::DefaultOffset)
                         || content == VaultCodec::encodeFileContent(vaults[1].serialize(), Settings::DefaultOffset),
                     qPrintable(context.arg(trial)));
            QCOMPARE(Vault::decode(content, Vault::Source::VaultFile, Settings::DefaultOffset, &found, &error),
                     Vault::Reading::AsWritten);
        } else {
            QByteArray text;
            QVERIFY2(WorkFile::readText(folder, &text, &error), qPrintable(error));
            QVERIFY2(text == vaults[0].serialize() || text == vaults[1].serialize(), qPrintable(context.arg(trial)));
            QVERIFY(Vault::parse(text, &found, &error));
        }
        ++seen[found == vaults[1] ? 1 : 0];

        // A kill between creating and renaming the temporary file leaves it behind; it never
        // takes the vault's name, and clearing it keeps the folder small.
        const QStringList entries = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
        for (const QString& entry : entries) {
            if (entry != QFileInfo(path).fileName())
                QFile::remove(dir.filePath(entry));
        }
    }
    // Kills landed both before and after a save completed, so the trials did reach the writes.
    QVERIFY2(seen[0] > 0 && seen[1] > 0,
             qPrintable(u"random start %1: old %2, new %3"_s.arg(start).arg(seen[0]).arg(seen[1])));
}

QTEST_GUILESS_MAIN(TestKilledWriter)
#include "tst_killedwriter.moc"
