#include "VaultSession.h"

#include "MemoryWipe.h"
#include "SafeFile.h"
#include "SetAsideVault.h"
#include "TextFile.h"
#include "UserAccount.h"
#include "UserList.h"
#include "VaultCodec.h"
#include "WorkFile.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

using namespace Qt::StringLiterals;

namespace {

constexpr qsizetype DigestSize = 32;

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
    // Another account's work file or record may hold its vault: neither is ever written over.
    for (const QString& file : {m_folder.workFile(), m_folder.workFileOwner()}) {
        if (SafeFile::entryExists(file) && !WorkFile::isOwnRegularFile(file, reason))
            return Error::WorkFileForeign;
    }
    if (SafeFile::entryExists(m_folder.workFile())) {
        QByteArray current;
        QString why;
        if (!WorkFile::readText(m_folder, &current, &why)) {
            setReason(reason,
                      u"Файлът Data1.dat не може да бъде прочетен, затова Ravlen няма да пише в него. "_s + why);
            return Error::WorkFileForeign;
        }
        MemoryWipe::release(current);
    }
    if (WorkFile::holdsVault(m_folder, m_offset)) {
        setReason(reason, u"Във файла Data1.dat има трезор, който не е върнат във файла на своя потребител."_s);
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

    QByteArray text = parsed.serialize();
    // The record goes first: a work file holding a vault must never lack one that vouches for it.
    if (!writeRecord(userName, digestOf(text), reason)) {
        MemoryWipe::release(text);
        parsed.wipe();
        return Error::WorkFileUnwritable;
    }
    m_userName = userName;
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
    // The record vouches for the new text and the old one alike until the work file holds the new: a kill
    // in between leaves a work file that the next start can still put back.
    const bool written = writeRecord(m_userName, digestOf(text) + m_digest, reason) && writeWorkFile(text, reason);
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
    m_userName.clear();
    m_digest.clear();
    const QString workFile = m_folder.workFile();
    const QString recordPath = m_folder.workFileOwner();
    if (!SafeFile::entryExists(workFile)) {
        removeOwnRecord();
        return Error::None;
    }
    // Another account's work file, or one that cannot be read, may hold a vault: nothing here touches it.
    if (!WorkFile::isOwnRegularFile(workFile, reason))
        return Error::WorkFileForeign;
    // Read once: what is checked here is what the digest vouches for later.
    QByteArray content;
    QString why;
    if (!WorkFile::readText(m_folder, &content, &why)) {
        setReason(reason,
                  u"Файлът Data1.dat не може да бъде прочетен и може да съдържа незатворен трезор. Ravlen няма "
                  u"да го променя. "_s
                      + why);
        return Error::WorkFileForeign;
    }
    const auto forgetContent = qScopeGuard([&content] { MemoryWipe::release(content); });
    if (!Vault::isWhole(Vault::decode(content, Vault::Source::WorkFile, m_offset, nullptr, nullptr))) {
        // A login that was cut short between the record and the work file left nothing to put back.
        removeOwnRecord();
        return Error::None;
    }
    m_digest = digestOf(content);

    // Whose it is: only a record of the running user's own, which nobody else may write, may say so, and
    // only for the very content it vouches for.
    QString name;
    QList<QByteArray> digests;
    if (!SafeFile::entryExists(recordPath)) {
        setReason(reason, u"Не е записано на кой потребител е трезорът."_s);
        return Error::WorkFileUnclaimed;
    }
    QByteArray record;
    if (!WorkFile::isPrivateRegularFile(workFile, &why) || !WorkFile::isPrivateRegularFile(recordPath, &why)
        || !SafeFile::read(recordPath, &record, &why)) {
        setReason(reason, u"Не може да се провери на кой потребител е трезорът: "_s + why);
        return Error::WorkFileUnclaimed;
    }
    FieldReader reader(record);
    QString field;
    if (!reader.readField(&name) || UserAccount::checkName(name) != UserAccount::NameProblem::None) {
        setReason(reason, u"Не е записано на кой потребител е трезорът."_s);
        return Error::WorkFileUnclaimed;
    }
    while (reader.readField(&field))
        digests.append(QByteArray::fromHex(field.toLatin1()));
    if (!digests.contains(m_digest)) {
        setReason(reason, u"Съдържанието на Data1.dat не е това, което Ravlen записа последно за „%1“."_s.arg(name));
        return Error::WorkFileUnclaimed;
    }
    UserList users;
    QString vaultFile;
    const bool listed = UserList::read(m_folder.userListFile(), &users, nullptr)
        && (users.names.contains(name) || users.unlisted.contains(name));
    if (!listed || !UserAccount::vaultFileOf(m_folder, name, &vaultFile, nullptr)
        || !QFileInfo(m_folder.userFolder(name)).isDir()) {
        setReason(reason, u"Трезорът е на „%1“, а такъв потребител вече няма."_s.arg(name));
        return Error::WorkFileUnclaimed;
    }
    m_userName = name;
    *userName = name;
    return Error::None;
}

VaultSession::Error VaultSession::setAside(QString* path, QString* reason)
{
    if (m_digest.isEmpty())
        return Error::NotOpen;
    QByteArray content;
    if (const Error error = checkWorkFile(&content, reason); error != Error::None)
        return error;
    const auto forgetContent = qScopeGuard([&content] { MemoryWipe::release(content); });
    SetAsideVault written;
    QString why;
    const bool inOwnersFolder
        = !m_userName.isEmpty() && SetAsideVault::write(m_folder, m_userName, content, m_offset, &written, &why);
    if (!inOwnersFolder && !SetAsideVault::write(m_folder, QString(), content, m_offset, &written, reason))
        return Error::SetAsideFailed;
    FieldWriter marker;
    marker.writeField(u"1"_s);
    if (!SafeFile::write(m_folder.workFile(), marker.data(), reason)) {
        // The work file still holds the vault: the copy would only be a second one.
        QFile::remove(written.path);
        return Error::SetAsideFailed;
    }
    removeOwnRecord();
    m_userName.clear();
    m_digest.clear();
    if (path)
        *path = written.path;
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

bool VaultSession::writeRecord(const QString& userName, const QByteArray& digests, QString* reason)
{
    FieldWriter record;
    record.writeField(userName);
    for (qsizetype i = 0; i + DigestSize <= digests.size(); i += DigestSize)
        record.writeField(QString::fromLatin1(digests.mid(i, DigestSize).toHex()));
    return SafeFile::write(m_folder.workFileOwner(), record.data(), reason);
}

void VaultSession::removeOwnRecord()
{
    // Another account's record, or one others may have put there, is not this program's to remove.
    const QString record = m_folder.workFileOwner();
    if (SafeFile::entryExists(record) && WorkFile::isOwnRegularFile(record, nullptr))
        QFile::remove(record);
}

bool VaultSession::writeWorkFile(const QByteArray& content, QString* reason)
{
    if (!WorkFile::writeText(m_folder, content, reason))
        return false;
    m_digest = digestOf(content);
    return true;
}
