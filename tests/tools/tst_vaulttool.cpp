/*
 * Runs the vault command-line tool as a separate process against a scrambled vault file in a
 * temporary application folder, and checks its exit codes, messages and the bytes left on disk.
 * run() feeds the password on standard input and collects both output streams. Most tests compare
 * the file before and after to prove that a refusal changed nothing. On Unix, Terminal gives the
 * tool a pseudo-terminal so the test can see what it echoes. The tests expect 0 on success, 1 for
 * a wrong password or a damaged sealed file, and 2 for usage errors, no input, the wrong direction
 * or a running program.
 */
#include "app/SingleInstance.h"
#include "storage/AppFolder.h"
#include "storage/Cp1251.h"
#include "storage/SealedVault.h"
#include "storage/Vault.h"
#include "storage/VaultCodec.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#ifndef Q_OS_WIN
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>
#endif

#include <cstdlib>

using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(Vault)

namespace {

const QString User = u"Иван"_s;

Vault fullVault()
{
    Vault vault;
    vault.masterPassword = u"Главна-Парола"_s;
    for (int s = 0; s < Vault::SlotCount; ++s) {
        vault.slotList[s]
            = {u"https://пример%1.bg/вход"_s.arg(s + 1), u"потребител%1"_s.arg(s + 1), u"Тайна-%1-яЯ"_s.arg(s + 1)};
    }
    return vault;
}

// Only slot 0 is filled; its one- and two-character fields fall under the three-character floor in
// sealThenUnseal, so only "яяя" is checked there.
Vault yaVault()
{
    Vault vault;
    vault.masterPassword = u"я"_s;
    vault.slotList[0] = {u"я"_s, u"яя"_s, u"яяя"_s};
    return vault;
}

struct Run
{
    // Stays -1 when the tool did not start or did not finish within a minute; run() sets -2 for a
    // crash.
    int exitCode = -1;
    QString out;
    QString error;
};

// The prompt's UTF-8 bytes, which terminalPasswordIsNotEchoed waits to see on the terminal.
const QByteArray Prompt = u"Парола за достъп: "_s.toUtf8();

#ifndef Q_OS_WIN
// A pseudo-terminal for the tool: its standard input, output and error all on the terminal, as when a
// user runs it in a terminal window. The test holds the terminal's own side open too, so the terminal
// stays up between the tool's reads and writes.
class Terminal
{
public:
    Terminal()
    {
        // O_NOCTTY keeps the terminal from becoming the test process's controlling terminal.
        m_master = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (m_master < 0 || ::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0)
            return;
        m_name = QString::fromLocal8Bit(::ptsname(m_master));
        // The slave side is opened here and kept open; isValid() rests on this open alone.
        m_slave = ::open(::ptsname(m_master), O_RDWR | O_NOCTTY);
    }
    ~Terminal()
    {
        if (m_slave >= 0)
            ::close(m_slave);
        if (m_master >= 0)
            ::close(m_master);
    }
    bool isValid() const { return m_slave >= 0; }
    QString name() const { return m_name; }

    // Reads ECHO from the slave's local flags, which the tool changes while it reads the password.
    bool echoes() const
    {
        termios settings = {};
        return ::tcgetattr(m_slave, &settings) == 0 && (settings.c_lflag & ECHO);
    }

    void type(const QByteArray& keys)
    {
        // Bytes written to the master arrive on the slave as keyboard input.
        QCOMPARE(::write(m_master, keys.constData(), size_t(keys.size())), keys.size());
    }

    // Reads what the terminal shows until it holds the text, or nothing more comes.
    bool readUntil(const QByteArray& text, int waitMs)
    {
        // Text gathered by earlier calls counts, so asking again for the same text returns at
        // once.
        while (!m_shown.contains(text)) {
            if (!readSome(waitMs))
                return false;
        }
        return true;
    }

    // Reads whatever is left to show.
    void drain()
    {
        // A zero wait returns as soon as nothing is ready.
        while (readSome(0)) { }
    }

    const QByteArray& shown() const { return m_shown; }

private:
    bool readSome(int waitMs)
    {
        pollfd ready = {m_master, POLLIN, 0};
        // A timeout, an error or a hang-up without data each end the reading.
        if (::poll(&ready, 1, waitMs) <= 0 || !(ready.revents & POLLIN))
            return false;
        char buffer[512];
        const ssize_t count = ::read(m_master, buffer, sizeof buffer);
        if (count <= 0)
            return false;
        m_shown.append(buffer, count);
        return true;
    }

    int m_master = -1;
    int m_slave = -1;
    QString m_name;
    QByteArray m_shown;
};
#endif

} // namespace

class TestVaultTool : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void sealThenUnseal_data();
    void sealThenUnseal();
    void wrongPassword_data();
    void wrongPassword();
    void damagedSealedFile_data();
    void damagedSealedFile();
    void usageAndFileErrors_data();
    void usageAndFileErrors();
    void wrongDirection();
    void refusedWhileRavlenRuns();
    void fileOutsideAnApplicationFolder();
    void terminalPasswordIsNotEchoed_data();
    void terminalPasswordIsNotEchoed();

private:
    QString vaultPath() const { return AppFolder(m_dir->path()).vaultFile(User); }
    QByteArray bytes() const;
    void writeScrambled(const Vault& vault, int offset);
    Run run(const QStringList& arguments, const QByteArray& input);

    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestVaultTool::init()
{
    // A fresh folder for each test, with Users/<user>/ made so vaultPath() has a folder to write
    // into.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    QVERIFY(QDir().mkpath(AppFolder(m_dir->path()).userFolder(User)));
}

QByteArray TestVaultTool::bytes() const
{
    QFile file(vaultPath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void TestVaultTool::writeScrambled(const Vault& vault, int offset)
{
    QVERIFY(VaultCodec::encodeFile(vaultPath(), vault.serialize(), offset, nullptr));
}

Run TestVaultTool::run(const QStringList& arguments, const QByteArray& input)
{
    QProcess process;
    process.start(QStringLiteral(RAVLEN_VAULT_EXE), arguments);
    Run result;
    if (!process.waitForStarted())
        return result;
    process.write(input);
    // Closing the write channel gives the tool end of input after the typed bytes; empty input
    // means it reads nothing at all.
    process.closeWriteChannel();
    if (!process.waitForFinished(60000))
        return result;
    // A crash is told apart from a normal exit by -2.
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
    result.out = QString::fromUtf8(process.readAllStandardOutput());
    result.error = QString::fromUtf8(process.readAllStandardError());
    return result;
}

void TestVaultTool::sealThenUnseal_data()
{
    QTest::addColumn<Vault>("vault");
    QTest::addColumn<int>("offset");
    QTest::newRow("empty vault, offset 7") << Vault() << 7;
    QTest::newRow("full vault, offset 2") << fullVault() << 2;
    QTest::newRow("full vault, offset 255") << fullVault() << 255;
    QTest::newRow("ya vault, offset 7") << yaVault() << 7;
    QTest::newRow("ya vault, offset 238") << yaVault() << 238;
}

void TestVaultTool::sealThenUnseal()
{
    QFETCH(Vault, vault);
    QFETCH(int, offset);
    writeScrambled(vault, offset);
    const QByteArray scrambled = bytes();
    // The password is typed as one UTF-8 line ending in a newline.
    const QByteArray line = vault.masterPassword.toUtf8() + '\n';
    const QStringList withOffset {u"--offset"_s, QString::number(offset), vaultPath()};

    const Run sealed = run(QStringList {u"seal"_s} + withOffset, line);
    QVERIFY2(sealed.exitCode == 0, qPrintable(sealed.error));
    const QByteArray sealedBytes = bytes();
    QVERIFY(SealedVault::isSealed(sealedBytes));
    for (const Slot& slot : vault.slotList) {
        for (const QString& field : {slot.location, slot.userName, slot.password}) {
            // Shorter fields are skipped, since one- or two-byte strings could turn up in the
            // sealed bytes by chance.
            if (field.size() < 3)
                continue;
            const QByteArray plain = Cp1251::encode(field);
            QVERIFY(!sealedBytes.contains(plain));
            // Neither the plain CP1251 bytes nor their scrambled form may appear, so the sealed
            // file must not keep the old encoding inside.
            QVERIFY(!sealedBytes.contains(VaultCodec::scramble(plain, offset)));
        }
    }

    // check must read the sealed file with the password, print something and leave every byte as
    // it was.
    const Run checked = run({u"check"_s, vaultPath()}, line);
    QVERIFY2(checked.exitCode == 0, qPrintable(checked.error));
    QVERIFY(!checked.out.isEmpty());
    QCOMPARE(bytes(), sealedBytes);

    const Run unsealed = run(QStringList {u"unseal"_s} + withOffset, line);
    QVERIFY2(unsealed.exitCode == 0, qPrintable(unsealed.error));
    // Unsealing with the same offset restores the scrambled bytes exactly.
    QCOMPARE(bytes(), scrambled);
    // Nothing is left beside the vault: no temporary of the writes, no lock.
    QCOMPARE(QDir(AppFolder(m_dir->path()).userFolder(User)).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             QStringList {User + u".Dat"_s});
    QVERIFY(!QFile::exists(SingleInstance::lockFile(m_dir->path())));
}

void TestVaultTool::wrongPassword_data()
{
    QTest::addColumn<bool>("sealedFirst");
    QTest::addColumn<QString>("command");
    QTest::addColumn<QByteArray>("typed");
    // Each password row runs seal against a scrambled file and unseal against a sealed one; the
    // no-input row uses check in both states.
    for (const bool sealedFirst : {false, true}) {
        const char* state = sealedFirst ? "sealed" : "scrambled";
        const QString command = sealedFirst ? u"unseal"_s : u"seal"_s;
        QTest::addRow("%s, letter case", state) << sealedFirst << command << "главна-парола\n"_ba;
        QTest::addRow("%s, one character off", state) << sealedFirst << command << "Главна-Паролa\n"_ba;
        QTest::addRow("%s, empty", state) << sealedFirst << command << "\n"_ba;
        QTest::addRow("%s, nothing at all", state) << sealedFirst << u"check"_s << QByteArray();
    }
}

void TestVaultTool::wrongPassword()
{
    QFETCH(bool, sealedFirst);
    QFETCH(QString, command);
    QFETCH(QByteArray, typed);
    writeScrambled(fullVault(), 7);
    if (sealedFirst)
        QCOMPARE(run({u"seal"_s, vaultPath()}, "Главна-Парола\r\n"_ba).exitCode, 0);
    const QByteArray before = bytes();
    const Run refused = run({command, vaultPath()}, typed);
    // No input at all is a usage error (2); a wrong or empty line is a refused password (1) and
    // carries the wrong-password message.
    QCOMPARE(refused.exitCode, typed.isEmpty() ? 2 : 1);
    if (!typed.isEmpty())
        QVERIFY2(refused.error.contains(u"Грешна парола"_s), qPrintable(refused.error));
    // Every refusal says that the file was not changed, and the byte comparison proves it.
    QVERIFY(refused.error.contains(u"не е променен"_s));
    QCOMPARE(bytes(), before);
}

void TestVaultTool::damagedSealedFile_data()
{
    QTest::addColumn<qsizetype>("flipAt");
    QTest::addColumn<qsizetype>("keep");
    // flipAt is the byte to flip, with -1 meaning the last (tag) byte and -2 none; keep is the
    // length to cut to, with -1 meaning no cut.
    QTest::newRow("header, memory") << qsizetype(18) << qsizetype(-1);
    QTest::newRow("header, salt") << qsizetype(30) << qsizetype(-1);
    QTest::newRow("sealed text") << qsizetype(SealedVault::HeaderSize + 5) << qsizetype(-1);
    QTest::newRow("tag") << qsizetype(-1) << qsizetype(-1);
    QTest::newRow("cut short") << qsizetype(-2) << qsizetype(SealedVault::HeaderSize + 20);
    QTest::newRow("header alone") << qsizetype(-2) << qsizetype(SealedVault::HeaderSize);
}

void TestVaultTool::damagedSealedFile()
{
    QFETCH(qsizetype, flipAt);
    QFETCH(qsizetype, keep);
    writeScrambled(fullVault(), 7);
    QCOMPARE(run({u"seal"_s, vaultPath()}, "Главна-Парола\n"_ba).exitCode, 0);
    QByteArray damaged = bytes();
    if (flipAt != -2) {
        const qsizetype at = flipAt == -1 ? damaged.size() - 1 : flipAt;
        // XOR with 0x10 changes one bit; for example, 0x41 becomes 0x51.
        damaged[at] = char(damaged.at(at) ^ 0x10);
    }
    if (keep >= 0)
        damaged.truncate(keep);
    QFile file(vaultPath());
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(damaged);
    file.close();
    for (const QString& command : {u"check"_s, u"unseal"_s}) {
        const Run refused = run({command, vaultPath()}, "Главна-Парола\n"_ba);
        QCOMPARE(refused.exitCode, 1);
        // Damage must show as a damaged file with exit 1, not as a wrong password, and nothing may
        // be rewritten.
        QVERIFY2(!refused.error.contains(u"Грешна парола"_s), qPrintable(refused.error));
        QCOMPARE(bytes(), damaged);
    }
}

void TestVaultTool::usageAndFileErrors_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("nothing") << QStringList();
    QTest::newRow("unknown command") << QStringList {u"open"_s, u"FILE"_s};
    QTest::newRow("no file") << QStringList {u"seal"_s};
    QTest::newRow("offset not allowed") << QStringList {u"seal"_s, u"--offset"_s, u"3"_s, u"FILE"_s};
    QTest::newRow("offset not a number") << QStringList {u"seal"_s, u"--offset"_s, u"седем"_s, u"FILE"_s};
    QTest::newRow("offset without value") << QStringList {u"seal"_s, u"FILE"_s, u"--offset"_s};
    QTest::newRow("two files") << QStringList {u"check"_s, u"FILE"_s, u"FILE"_s};
    QTest::newRow("unknown option") << QStringList {u"check"_s, u"--force"_s, u"FILE"_s};
    QTest::newRow("missing file") << QStringList {u"check"_s, u"MISSING"_s};
    QTest::newRow("folder") << QStringList {u"check"_s, u"FOLDER"_s};
}

void TestVaultTool::usageAndFileErrors()
{
    QFETCH(QStringList, arguments);
    writeScrambled(fullVault(), 7);
    const QByteArray before = bytes();
    for (QString& argument : arguments) {
        // Placeholders become real paths here, since the data function cannot know the temporary
        // folder.
        if (argument == u"FILE"_s)
            argument = vaultPath();
        else if (argument == u"MISSING"_s)
            argument = AppFolder(m_dir->path()).vaultFile(u"Никой"_s);
        else if (argument == u"FOLDER"_s)
            argument = AppFolder(m_dir->path()).userFolder(User);
    }
    const Run refused = run(arguments, "Главна-Парола\n"_ba);
    QCOMPARE(refused.exitCode, 2);
    QVERIFY(!refused.error.isEmpty());
    // The message must contain at least one lower-case Cyrillic letter.
    QVERIFY2(refused.error.contains(QRegularExpression(u"[а-я]"_s)), qPrintable(refused.error));
    QCOMPARE(bytes(), before);
}

void TestVaultTool::wrongDirection()
{
    writeScrambled(fullVault(), 7);
    const QByteArray scrambled = bytes();
    // Unsealing a file that is only scrambled is refused with 2 and leaves the file as it is.
    QCOMPARE(run({u"unseal"_s, vaultPath()}, "Главна-Парола\n"_ba).exitCode, 2);
    QCOMPARE(bytes(), scrambled);
    QCOMPARE(run({u"seal"_s, vaultPath()}, "Главна-Парола\n"_ba).exitCode, 0);
    const QByteArray sealed = bytes();
    // A second seal is refused with 2 and the already-encrypted message.
    const Run again = run({u"seal"_s, vaultPath()}, "Главна-Парола\n"_ba);
    QCOMPARE(again.exitCode, 2);
    QVERIFY(again.error.contains(u"вече е шифрован"_s));
    QCOMPARE(bytes(), sealed);
}

void TestVaultTool::refusedWhileRavlenRuns()
{
    writeScrambled(fullVault(), 7);
    const QByteArray before = bytes();
    SingleInstance running(m_dir->path());
    // Holding the program's single-instance lock on the folder for the rest of the test makes the
    // tool refuse with 2.
    QCOMPARE(running.acquire(nullptr), SingleInstance::Result::Acquired);
    const Run refused = run({u"seal"_s, vaultPath()}, "Главна-Парола\n"_ba);
    QCOMPARE(refused.exitCode, 2);
    QVERIFY2(refused.error.contains(u"Затворете Ravlen"_s), qPrintable(refused.error));
    QCOMPARE(bytes(), before);
}

void TestVaultTool::fileOutsideAnApplicationFolder()
{
    // A copy of a vault outside any application folder: no program's lock concerns it.
    const QString copy = QDir(m_dir->path()).filePath(u"копие.Dat"_s);
    // The copy lies at the temporary folder's root, outside Users/, and still seals and unseals
    // back to the same bytes.
    QVERIFY(VaultCodec::encodeFile(copy, yaVault().serialize(), 7, nullptr));
    const QByteArray before = [&] {
        QFile file(copy);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    QCOMPARE(run({u"seal"_s, copy}, "я\n"_ba).exitCode, 0);
    QCOMPARE(run({u"unseal"_s, copy}, "я\n"_ba).exitCode, 0);
    QFile file(copy);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), before);
}

void TestVaultTool::terminalPasswordIsNotEchoed_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("exitCode");
    QTest::newRow("the master password seals") << fullVault().masterPassword << 0;
    QTest::newRow("a wrong password changes nothing") << u"Грешна-Парола-42"_s << 1;
}

void TestVaultTool::terminalPasswordIsNotEchoed()
{
#ifdef Q_OS_WIN
    QSKIP("Windows has no pseudo-terminal a test can type into; the tool turns the console's echo off "
          "through SetConsoleMode");
#else
    QFETCH(QString, typed);
    QFETCH(int, exitCode);
    writeScrambled(fullVault(), 7);
    const QByteArray scrambled = bytes();
    Terminal terminal;
    QVERIFY(terminal.isValid());
    // The terminal starts with echo on, so finding it off later proves the tool turned it off.
    QVERIFY(terminal.echoes());

    QProcess process;
    // All three streams are the slave, opened by name, so the tool sees a terminal on each.
    process.setStandardInputFile(terminal.name());
    process.setStandardOutputFile(terminal.name());
    process.setStandardErrorFile(terminal.name());
    process.start(QStringLiteral(RAVLEN_VAULT_EXE), {u"seal"_s, vaultPath()});
    QVERIFY(process.waitForStarted());
    // The prompt comes once the echo is off; typed after it, the password never shows.
    QVERIFY2(terminal.readUntil(Prompt, 60000), terminal.shown().constData());
    QVERIFY(!terminal.echoes());
    // A carriage return ends the line, as Enter does on a terminal.
    terminal.type(typed.toUtf8() + '\r');
    QVERIFY(process.waitForFinished(60000));
    // Whatever the tool wrote before exiting is collected before the checks on what was shown.
    terminal.drain();

    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), exitCode);
    // The typed text must not appear anywhere the terminal showed, prompt and messages included.
    QVERIFY2(!terminal.shown().contains(typed.toUtf8()), terminal.shown().constData());
    // The terminal is given back as it was.
    QVERIFY(terminal.echoes());
    if (exitCode == 0) {
        QVERIFY(SealedVault::isSealed(bytes()));
        // A successful seal is undone so that the final comparison holds for both rows; a wrong
        // password must have left the scrambled bytes alone.
        QCOMPARE(run({u"unseal"_s, vaultPath()}, typed.toUtf8() + '\n').exitCode, 0);
    }
    QCOMPARE(bytes(), scrambled);
#endif
}

QTEST_GUILESS_MAIN(TestVaultTool)
#include "tst_vaulttool.moc"
