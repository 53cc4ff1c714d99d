#include "TestFolder.h"

#include "storage/Cp1251.h"
#include "storage/SafeFile.h"
#include "storage/SealedVault.h"
#include "storage/SetAsideVault.h"
#include "storage/Settings.h"
#include "storage/VaultCodec.h"
#include "storage/VaultSession.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTest>

#include <csignal>

using namespace Qt::StringLiterals;

namespace {

const QString User = u"Иван"_s;
const QString Master = u"pw"_s;

// The vault as the holder leaves it saved: slot 20 holds its new entry.
Vault savedVault(const QString& master = Master)
{
    Vault vault = sampleVault(master);
    vault.slotList[19] = {u"saved.example"_s, u"записан"_s, u"запазена"_s};
    return vault;
}

bool startHolder(QProcess& holder,
                 const TestFolder& folder,
                 const QStringList& extra = {},
                 const QString& master = Master)
{
    holder.setProcessChannelMode(QProcess::SeparateChannels);
    holder.start(QStringLiteral(SESSION_HOLDER), QStringList {folder.path(), User, master} + extra);
    if (!holder.waitForStarted(10000))
        return false;
    while (!holder.canReadLine()) {
        if (!holder.waitForReadyRead(20000))
            return false;
    }
    return holder.readLine().trimmed() == "saved";
}

// The first field of the vault found in any file of the folder, plain or scrambled, or an empty text.
QString fieldOnDisk(const QString& root, const Vault& vault)
{
    QStringList fields {vault.masterPassword};
    for (const Slot& slot : vault.slotList)
        fields << slot.location << slot.userName << slot.password;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return u"unreadable "_s + path;
        const QByteArray bytes = file.readAll();
        for (const QString& field : fields) {
            const QByteArray plain = Cp1251::encode(field);
            // Shorter texts turn up in random bytes by chance.
            if (plain.size() >= 4
                && (bytes.contains(plain) || bytes.contains(VaultCodec::scramble(plain, Settings::DefaultOffset))))
                return field + u" in "_s + path;
        }
    }
    return {};
}

// Whether the process has a handler of its own for the signal, from the kernel's account of it.
bool catchesSignal(qint64 pid, int signalNumber)
{
    QFile status(u"/proc/%1/status"_s.arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("SigCgt:"))
            return line.mid(7).trimmed().toULongLong(nullptr, 16) & (quint64(1) << (signalNumber - 1));
    }
    return false;
}

} // namespace

// A program that is ended from outside with a vault open: by a signal it closes the vault the usual way;
// killed outright, the next start offers the vault back.
class TestUnclosedSession : public QObject
{
    Q_OBJECT

private slots:
    void signalClosesTheVaultTheUsualWay_data()
    {
        QTest::addColumn<int>("signalNumber");
        QTest::addColumn<bool>("editorOpen");
        QTest::newRow("SIGTERM") << int(SIGTERM) << false;
        QTest::newRow("SIGHUP") << int(SIGHUP) << false;
        QTest::newRow("SIGINT") << int(SIGINT) << false;
        QTest::newRow("SIGTERM over the entry editor") << int(SIGTERM) << true;
    }
    void signalClosesTheVaultTheUsualWay()
    {
        QFETCH(int, signalNumber);
        QFETCH(bool, editorOpen);
        TestFolder folder;
        folder.addUser(User, sampleVault(Master));
        QProcess holder;
        QVERIFY(startHolder(holder, folder, editorOpen ? QStringList {u"--editor"_s} : QStringList {}));
        QCOMPARE(folder.workVault(), savedVault());

        ::kill(pid_t(holder.processId()), signalNumber);
        QVERIFY2(holder.waitForFinished(15000), "the program did not end");
        QCOMPARE(holder.exitStatus(), QProcess::NormalExit);
        QCOMPARE(holder.exitCode(), 0);
        QCOMPARE(folder.decodeVaultFile(User), savedVault());
        QCOMPARE(folder.workFileBytes(), TestFolder::marker(u"1"_s));
        QVERIFY(!QFile::exists(folder.folder().workFileOwner()));
    }

    void killedDuringASealedSessionLeavesNoFieldOnDisk()
    {
        const QString master = u"Главна-Парола"_s;
        TestFolder folder;
        folder.addUser(User, sampleVault(master));
        SealedKey key;
        QVERIFY(SealedVault::initialize());
        QCOMPARE(SealedVault::makeKey(Cp1251::encode(master), {1, SealedVault::MinMemoryKiB}, &key),
                 SealedVault::Outcome::Opened);
        QVERIFY(SafeFile::write(
            folder.folder().vaultFile(User), SealedVault::seal(sampleVault(master).serialize(), key), nullptr));
        {
            QProcess holder;
            QVERIFY(startHolder(holder, folder, {u"--sealed"_s}, master));
            QCOMPARE(fieldOnDisk(folder.path(), savedVault(master)), QString());
            holder.kill();
            QVERIFY(holder.waitForFinished(10000));
        }
        QVERIFY(SealedVault::isSealed(folder.workFileBytes()));
        QCOMPARE(fieldOnDisk(folder.path(), savedVault(master)), QString());
        QCOMPARE(fieldOnDisk(folder.path(), sampleVault(master)), QString());
    }

    // A signal while the close question is open, long after the closing timer's 1.8 s would have run out:
    // the program ends without a crash and without asking more, and the vault, which cannot go back,
    // waits in the work file, byte for byte, with its record, for the next start.
    void signalWhileTheCloseQuestionIsOpen_data()
    {
        QTest::addColumn<int>("signalNumber");
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGHUP") << int(SIGHUP);
    }
    void signalWhileTheCloseQuestionIsOpen()
    {
        QFETCH(int, signalNumber);
        TestFolder folder;
        folder.addUser(User, sampleVault(Master));
        QProcess holder;
        QVERIFY(startHolder(holder, folder, {u"--failing-close"_s}));
        while (!holder.canReadLine())
            QVERIFY2(holder.waitForReadyRead(20000), "the close question did not appear");
        QCOMPARE(holder.readLine().trimmed(), "asking");
        const QByteArray work = folder.workFileBytes();
        QCOMPARE(folder.workVault(), savedVault());
        QTest::qWait(2500);
        QCOMPARE(folder.workFileBytes(), work);

        ::kill(pid_t(holder.processId()), signalNumber);
        QVERIFY2(holder.waitForFinished(15000), "the program did not end");
        QCOMPARE(holder.exitStatus(), QProcess::NormalExit);
        QCOMPARE(holder.exitCode(), 0);
        QCOMPARE(folder.workFileBytes(), work);
        QVERIFY(QFile::exists(folder.folder().workFileOwner()));
    }

    void killedAfterASaveIsOfferedBackAtTheNextStart()
    {
        TestFolder folder;
        folder.addUser(User, sampleVault(Master));
        const QByteArray vaultBefore = readFile(folder.folder().vaultFile(User));
        {
            QProcess holder;
            QVERIFY(startHolder(holder, folder));
            holder.kill();
            QVERIFY(holder.waitForFinished(10000));
        }
        // Nothing closed the vault: its saves are in the work file only.
        QCOMPARE(readFile(folder.folder().vaultFile(User)), vaultBefore);
        QCOMPARE(folder.workVault(), savedVault());

        // The real program, started from a copy in the folder, which makes the folder its own. Its messages
        // go to standard error, but the offer is a question: it waits on the screen for the user.
        QProcess ravlen;
        QVERIFY(folder.startProgram(&ravlen, QStringLiteral(RAVLEN_EXE)));
        QString said;
        QTRY_VERIFY_WITH_TIMEOUT((said += QString::fromUtf8(ravlen.readAllStandardError())).contains(User), 15000);
        QVERIFY2(said.contains(u"не беше затворен"_s), qPrintable(said));
        QTest::qWait(500);
        QCOMPARE(ravlen.state(), QProcess::Running);
        QCOMPARE(folder.workVault(), savedVault());
        QCOMPARE(readFile(folder.folder().vaultFile(User)), vaultBefore);

        // Ended from outside while it asks: the safe answer, the vault set aside for its owner.
        // Sent only once the program has taken the signal over: before that it would end the program the
        // system's way, whatever the program does with it.
        QTRY_VERIFY_WITH_TIMEOUT(catchesSignal(ravlen.processId(), SIGTERM), 15000);
        ::kill(pid_t(ravlen.processId()), SIGTERM);
        QVERIFY(ravlen.waitForFinished(15000));
        QCOMPARE(ravlen.exitStatus(), QProcess::NormalExit);
        QCOMPARE(ravlen.exitCode(), 0);
        QCOMPARE(folder.workFileBytes(), TestFolder::marker(u"1"_s));
        QVERIFY(!QFile::exists(folder.folder().workFileOwner()));
        QCOMPARE(readFile(folder.folder().vaultFile(User)), vaultBefore);
        const QList<SetAsideVault> aside = SetAsideVault::of(folder.folder(), User, Settings::DefaultOffset);
        QCOMPARE(aside.size(), 1);
        QByteArray content;
        Vault setAside;
        QVERIFY(SafeFile::read(aside.first().path, &content, nullptr));
        QVERIFY(Vault::isWhole(
            Vault::decode(content, Vault::Source::VaultFile, Settings::DefaultOffset, &setAside, nullptr)));
        QCOMPARE(setAside, savedVault());
    }
};

QTEST_GUILESS_MAIN(TestUnclosedSession)
#include "tst_unclosedsession.moc"
