#include "VaultSession.h"

#include "MemoryWipe.h"
#include "SafeFile.h"
#include "TextFile.h"
#include "UserAccount.h"
#include "VaultCodec.h"
#include "WorkFile.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QScopeGuard>

using namespace Qt::StringLiterals;

namespace {

QByteArray digestOf(const QByteArray& content)
{
    return QCryptographicHash::hash(content, QCryptographicHash::Sha256);
}

void setReason(QString* reason, const QString& text)
{
    if (reason)
        *reason = text;
}

QString native(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

} // namespace

VaultSession::VaultSession(const AppFolder& folder, int offset)
    : m_folder(folder)
    , m_offset(offset)
{
}

VaultSession::~VaultSession() = default;
VaultSession::VaultSession(VaultSession&& other) noexcept = default;
VaultSession& VaultSession::operator=(VaultSession&& other) noexcept = default;

VaultSession::Error
VaultSession::open(const QString& userName, const QString& typedPassword, Vault* vault, QString* reason)
{
    QString path;
    if (!UserAccount::vaultFileOf(m_folder, userName, &path, reason))
        return Error::UnusableName;
    if (WorkFile::holdsVault(m_folder, m_offset)) {
        setReason(reason,
                  u"В работния файл „%1“ има данни, които не са върнати във файла на своя потребител."_s.arg(
                      native(m_folder.workFile())));
        return Error::UnclosedVault;
    }

    QByteArray content;
    if (!SafeFile::read(path, &content, reason))
        return Error::VaultUnreadable;
    Vault parsed;
    const bool whole = Vault::isWhole(Vault::decode(content, Vault::Source::VaultFile, m_offset, &parsed, reason));
    MemoryWipe::release(content);
    if (!whole)
        return Error::VaultDamaged;

    if (!parsed.matchesMasterPassword(typedPassword)) {
        parsed.wipe();
        return Error::WrongPassword;
    }

    // The record goes first: a work file holding a vault must never lack one.
    FieldWriter record;
    record.writeField(userName);
    if (!SafeFile::write(m_folder.workFileOwner(), record.data(), reason))
        return Error::WorkFileUnwritable;
    m_userName = userName;
    QByteArray text = parsed.serialize();
    const bool written = writeWorkFile(text, reason);
    MemoryWipe::release(text);
    if (!written) {
        QFile::remove(m_folder.workFileOwner());
        m_userName.clear();
        parsed.wipe();
        return Error::WorkFileUnwritable;
    }
    if (vault)
        *vault = std::move(parsed);
    else
        parsed.wipe();
    return Error::None;
}

VaultSession::Error VaultSession::save(const Vault& vault, QString* reason)
{
    if (!isOpen())
        return Error::NotOpen;
    QByteArray current;
    if (const Error error = checkWorkFile(&current, reason); error != Error::None)
        return error;
    MemoryWipe::release(current);
    QByteArray text = vault.serialize();
    const bool written = writeWorkFile(text, reason);
    MemoryWipe::release(text);
    return written ? Error::None : Error::WorkFileUnwritable;
}

VaultSession::Error VaultSession::close(QString* reason)
{
    if (!isOpen())
        return Error::NotOpen;
    QByteArray content;
    if (const Error error = checkWorkFile(&content, reason); error != Error::None)
        return error;
    Vault vault;
    const bool whole = Vault::isWhole(Vault::decode(content, Vault::Source::WorkFile, m_offset, &vault, nullptr));
    MemoryWipe::release(content);
    const auto wipeVault = qScopeGuard([&vault] { vault.wipe(); });
    if (!whole) {
        setReason(reason, u"Работният файл „%1“ не съдържа всички данни."_s.arg(native(m_folder.workFile())));
        return Error::WorkFileDamaged;
    }
    return writeVaultFile(vault, reason);
}

VaultSession::Error VaultSession::closeFrom(const Vault& lastSaved, QString* reason)
{
    if (!isOpen())
        return Error::NotOpen;
    return writeVaultFile(lastSaved, reason);
}

bool VaultSession::wipe(QString* reason)
{
    FieldWriter marker;
    marker.writeField(u"1"_s);
    if (!SafeFile::write(m_folder.workFile(), marker.data(), reason))
        return false;
    QFile::remove(m_folder.workFileOwner());
    m_userName.clear();
    m_digest.clear();
    return true;
}

void VaultSession::abandon()
{
    const QString recordPath = m_folder.workFileOwner();
    QByteArray record;
    QString name;
    if (SafeFile::read(recordPath, &record, nullptr) && FieldReader(record).readField(&name) && name == m_userName)
        QFile::remove(recordPath);
    m_userName.clear();
    m_digest.clear();
}

VaultSession::Error VaultSession::adoptUnclosed(QString* userName, QString* reason)
{
    userName->clear();
    const QString recordPath = m_folder.workFileOwner();
    // Read once: what is checked here is what the digest vouches for later.
    QByteArray content;
    const bool holdsVault = WorkFile::readText(m_folder, &content, nullptr)
        && Vault::isWhole(Vault::decode(content, Vault::Source::WorkFile, m_offset, nullptr, nullptr));
    const auto forgetContent = qScopeGuard([&content] { MemoryWipe::release(content); });
    const bool hasRecord = SafeFile::entryExists(recordPath);
    if (!holdsVault) {
        // A login that was cut short between the record and the work file left nothing to put back.
        if (hasRecord)
            QFile::remove(recordPath);
        return Error::None;
    }
    QString why;
    if (!hasRecord) {
        setReason(
            reason,
            u"Не е записано на кой потребител са данните в работния файл „%1“."_s.arg(native(m_folder.workFile())));
        return Error::WorkFileForeign;
    }
    if (!WorkFile::isPrivateRegularFile(m_folder.workFile(), &why)
        || !WorkFile::isPrivateRegularFile(recordPath, &why)) {
        setReason(reason, u"Данните в работния файл не могат да бъдат върнати: "_s + why);
        return Error::WorkFileForeign;
    }
    QByteArray record;
    if (!SafeFile::read(recordPath, &record, reason))
        return Error::WorkFileForeign;
    QString name;
    FieldReader reader(record);
    if (!reader.readField(&name) || UserAccount::checkName(name) != UserAccount::NameProblem::None) {
        setReason(reason, u"Файлът „%1“ не назовава потребител."_s.arg(native(recordPath)));
        return Error::WorkFileForeign;
    }
    m_userName = name;
    m_digest = digestOf(content);
    *userName = name;
    return Error::None;
}

bool VaultSession::writeIdleMarker(const AppFolder& folder, int offset, const QString& marker, QString* reason)
{
    return WorkFile::writeIdleMarker(folder, offset, marker, reason);
}

void VaultSession::removeLeftovers(const AppFolder& folder)
{
    WorkFile::removeLeftovers(folder);
}

VaultSession::Error VaultSession::checkWorkFile(QByteArray* content, QString* reason) const
{
    if (!WorkFile::readText(m_folder, content, reason))
        return Error::WorkFileUnreadable;
    if (digestOf(*content) != m_digest) {
        MemoryWipe::release(*content);
        setReason(reason,
                  u"Работният файл „%1“ е бил променен от друга програма, след като Ravlen го записа."_s.arg(
                      native(m_folder.workFile())));
        return Error::WorkFileChanged;
    }
    return Error::None;
}

VaultSession::Error VaultSession::writeVaultFile(const Vault& vault, QString* reason)
{
    // Checked again at every write: a folder on the way may have been swapped for a link meanwhile.
    QString path;
    if (!UserAccount::vaultFileOf(m_folder, m_userName, &path, reason))
        return Error::VaultUnwritable;
    QByteArray text = vault.serialize();
    const bool written = VaultCodec::encodeFile(path, text, m_offset, reason);
    MemoryWipe::release(text);
    return written ? Error::None : Error::VaultUnwritable;
}

bool VaultSession::writeWorkFile(const QByteArray& content, QString* reason)
{
    if (!WorkFile::writeText(m_folder, content, reason))
        return false;
    m_digest = digestOf(content);
    return true;
}
