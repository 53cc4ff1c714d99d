#include "TestFolder.h"

#include "app/AppContext.h"
#include "storage/SafeFile.h"
#include "storage/Settings.h"
#include "storage/TextFile.h"
#include "storage/UserList.h"
#include "storage/VaultCodec.h"
#include "storage/WorkFile.h"

#include <QDir>
#include <QFile>
#include <QTest>

using namespace Qt::StringLiterals;

TestFolder::TestFolder()
    : m_folder(m_dir.path())
{
    QDir(m_dir.path()).mkdir(u"Users"_s);
    QString error;
    if (!VaultCodec::encodeFile(m_folder.templateVault(), Vault {}.serialize(), Settings::DefaultOffset, &error))
        qWarning("template: %s", qPrintable(error));
    AppContext::set(m_folder, Settings {});
}

void TestFolder::addUser(const QString& name, const Vault& vault)
{
    QDir(m_folder.usersFolder()).mkpath(name);
    QString error;
    if (!VaultCodec::encodeFile(m_folder.vaultFile(name), vault.serialize(), Settings::DefaultOffset, &error))
        qWarning("vault: %s", qPrintable(error));
    m_entries.append(name);
    writeUserList(m_entries);
}

void TestFolder::writeUserList(const QStringList& entries)
{
    UserList list;
    list.count = QString::number(entries.size() - 1);
    list.names = entries;
    QString error;
    if (!list.write(m_folder.userListFile(), &error))
        qWarning("user list: %s", qPrintable(error));
}

void TestFolder::writeWorkVault(const Vault& vault)
{
    QString error;
    if (!WorkFile::writeText(m_folder, vault.serialize(), &error))
        qWarning("work file: %s", qPrintable(error));
}

QByteArray TestFolder::workFileBytes() const
{
    return readFile(m_folder.workFile());
}

Vault TestFolder::workVault() const
{
    Vault vault;
    QString error;
    if (!Vault::parse(workFileBytes(), &vault, &error))
        qWarning("work file is not a whole vault: %s", qPrintable(error));
    return vault;
}

Vault TestFolder::decodeVaultFile(const QString& userName) const
{
    QByteArray content;
    Vault vault;
    QString error;
    if (!SafeFile::read(m_folder.vaultFile(userName), &content, &error)
        || !Vault::isWhole(Vault::decode(content, Vault::Source::VaultFile, Settings::DefaultOffset, &vault, &error)))
        qWarning("vault file of %s: %s", qPrintable(userName), qPrintable(error));
    return vault;
}

QByteArray TestFolder::readFile(const QString& path) const
{
    QByteArray content;
    SafeFile::read(path, &content, nullptr);
    return content;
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
        vault.slotList[s] = {u"site"_s + n, u"user"_s + n, u"pass"_s + n};
    }
    return vault;
}

bool TestFolder::startProgram(QProcess* process, const QString& executable) const
{
    const QString program = QDir(path()).filePath(u"ravlen"_s);
    if (!QFile::exists(program) && !QFile::copy(executable, program))
        return false;
    const QString home = QDir(path()).filePath(u"home"_s);
    QDir().mkpath(home);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    env.insert(u"RAVLEN_MESSAGES_TO_STDERR"_s, u"1"_s);
    env.insert(u"HOME"_s, home);
    env.insert(u"XDG_DATA_HOME"_s, home);
    process->setProcessEnvironment(env);
    process->start(program, {});
    return process->waitForStarted(10000);
}
