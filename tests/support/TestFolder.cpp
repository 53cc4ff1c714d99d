/*
 * Builds throwaway application folders for tests and reads them back. The constructor lays out
 * Users/ and a scrambled empty template vault in a QTemporaryDir. addUser and addUserFile write
 * scrambled vault files and keep the user list in step through m_entries. The free helpers read
 * and write raw files, snapshot a whole tree for before-and-after comparison, and build sample
 * vaults. Failures go through QTest macros, which return only from the helper itself, so callers
 * check QTest::currentTestFailed() when they must stop.
 */
#include "TestFolder.h"

#include "storage/SafeFile.h"
#include "storage/Settings.h"
#include "storage/TextFile.h"
#include "storage/UserList.h"
#include "storage/VaultCodec.h"
#include "storage/WorkFile.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#endif

using namespace Qt::StringLiterals;

// m_dir is declared before m_folder, so it already exists when m_folder is built from its path;
// the whole tree is removed when the object goes.
TestFolder::TestFolder(int offset, const QByteArray& workFile)
    : m_folder(m_dir.path())
    , m_offset(offset)
{
    QDir(m_dir.path()).mkdir(u"Users"_s);
    QString error;
    // QVERIFY2 in a constructor only returns from it: on a failed encode the failure is recorded
    // and no work file is written.
    QVERIFY2(VaultCodec::encodeFile(m_folder.templateVault(), Vault {}.serialize(), m_offset, &error),
             qPrintable(error));
    // An empty argument means no work file at all, so the constructor cannot create an empty one.
    if (!workFile.isEmpty())
        writeFile(m_folder.workFile(), workFile);
}

void TestFolder::addUser(const QString& name, const Vault& vault)
{
    addUserFile(name, vault.serialize());
}

void TestFolder::addUserFile(const QString& name, const QByteArray& plain)
{
    QDir(m_folder.usersFolder()).mkpath(name);
    QString error;
    // The vault file is rewritten on every call, but a name is listed only once: adding "A" twice
    // keeps entries at {"", "A"}.
    QVERIFY2(VaultCodec::encodeFile(m_folder.vaultFile(name), plain, m_offset, &error), qPrintable(error));
    if (m_entries.contains(name))
        return;
    m_entries.append(name);
    writeUserList(m_entries);
}

void TestFolder::writeTemplate(const QByteArray& content)
{
    writeFile(m_folder.templateVault(), content);
}

void TestFolder::writeUserList(const QStringList& entries)
{
    UserList list;
    // The first entry is the empty string the list starts with, so the count leaves it out: {"",
    // "A", "B"} gives "2".
    list.count = QString::number(entries.size() - 1);
    list.names = entries;
    QString error;
    QVERIFY2(list.write(m_folder.userListFile(), &error), qPrintable(error));
}

void TestFolder::writeWorkVault(const Vault& vault)
{
    QString error;
    QVERIFY2(WorkFile::writeText(m_folder, vault.serialize(), &error), qPrintable(error));
}

QByteArray TestFolder::workFileBytes() const
{
    return readFile(m_folder.workFile());
}

QByteArray TestFolder::vaultFileBytes(const QString& userName) const
{
    return readFile(m_folder.vaultFile(userName));
}

bool TestFolder::hasOwnerRecord() const
{
    return QFileInfo::exists(m_folder.workFileOwner());
}

Vault TestFolder::workVault() const
{
    Vault vault;
    QString error;
    if (!Vault::parse(workFileBytes(), &vault, &error))
        QTest::qFail(qPrintable(u"the work file is not a whole vault: "_s + error), __FILE__, __LINE__);
    return vault;
}

Vault TestFolder::decodeVaultFile(const QString& userName) const
{
    QByteArray content;
    Vault vault;
    QString error;
    // A failed read and a decode that is not whole both fail the test, and the message names the
    // user.
    if (!SafeFile::read(m_folder.vaultFile(userName), &content, &error)
        || !Vault::isWhole(Vault::decode(content, Vault::Source::VaultFile, m_offset, &vault, &error)))
        QTest::qFail(qPrintable(u"the vault file of %1: %2"_s.arg(userName, error)), __FILE__, __LINE__);
    return vault;
}

QByteArray readFile(const QString& path)
{
    // isFile() follows links and is false for folders, pipes and devices, so none of those is
    // opened.
    if (!QFileInfo(path).isFile())
        return {};
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    // The parent folder is made first, so a path under a missing Users/<name>/ still works.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(file.errorString()));
    QCOMPARE(file.write(bytes), bytes.size());
}

QStringList listing(const QString& root)
{
    QStringList entries;
    // Hidden and system entries are included and subfolders are walked; without FollowSymlinks a
    // linked folder is listed but not entered.
    QDirIterator it(
        root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info(path);
        QString what;
        if (info.isSymLink())
            what = u"-> "_s + info.symLinkTarget();
        else if (info.isFile())
            what = QString::fromLatin1(QCryptographicHash::hash(readFile(path), QCryptographicHash::Sha256).toHex());
#ifdef Q_OS_WIN
        entries.append(u"%1 %2 %3 %4"_s.arg(path).arg(int(info.permissions())).arg(info.size()).arg(what));
#else
        struct stat st = {};
        // lstat describes a link itself; an entry that cannot be stat'ed, such as one removed
        // mid-walk, is left out.
        if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
            continue;
        // The mode is printed in octal, so a regular file with permissions 0644 shows as 100644.
        entries.append(u"%1 %2 %3 %4 %5 %6"_s.arg(path)
                           .arg(st.st_mode, 0, 8)
                           .arg(st.st_uid)
                           .arg(st.st_size)
                           .arg(st.st_mtim.tv_sec)
                           .arg(what));
#endif
    }
    entries.sort();
    return entries;
}

QByteArray TestFolder::marker(const QString& value)
{
    FieldWriter writer;
    writer.writeField(value);
    return writer.data();
}

Vault sampleVault(const QString& masterPassword)
{
    Vault vault;
    vault.masterPassword = masterPassword;
    for (int s = 0; s < Vault::SlotCount; ++s) {
        const QString n = QString::number(s + 1);
        // Index s holds number s + 1: slotList[0] is {"site1", "user1", "pass1"}.
        vault.slotList[s] = {u"site"_s + n, u"user"_s + n, u"pass"_s + n};
    }
    return vault;
}

bool TestFolder::startProgram(QProcess* process, const QString& executable) const
{
    const QString program = QDir(path()).filePath(u"ravlen"_s);
    // An existing copy is reused, so a second start in the same folder copies nothing.
    if (!QFile::exists(program) && !QFile::copy(executable, program))
        return false;
    const QString home = QDir(path()).filePath(u"home"_s);
    QDir().mkpath(home);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    env.insert(u"RAVLEN_MESSAGES_TO_STDERR"_s, u"1"_s);
    env.insert(u"HOME"_s, home);
    // HOME and XDG_DATA_HOME both point into the temporary folder, which keeps the program's
    // per-user files out of the real home.
    env.insert(u"XDG_DATA_HOME"_s, home);
    process->setProcessEnvironment(env);
    process->start(program, {});
    return process->waitForStarted(10000);
}
