/*
 * Keeps one user's vault open in the shared work file and takes it back to that user's vault file.
 * open() reads the vault file, sealed or scrambled, checks the typed password, writes a record
 * naming the user with the SHA-256 digest of the text, then writes the work file. save(), close(),
 * unlock() and setAside() first compare the work file with m_digest, so a change by another
 * program stops them. After a cut-short run, adoptUnclosed() rebuilds the session from the work
 * file and the record, leaving a sealed one locked until unlock() gives its key. m_key is null
 * while the vault is kept only scrambled.
 */
#include "VaultSession.h"

#include "Cp1251.h"
#include "Failure.h"
#include "MemoryWipe.h"
#include "SafeFile.h"
#include "SealedVault.h"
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

// The byte size of one SHA-256 digest. writeRecord() cuts its concatenated digests into pieces of
// this size, so 64 bytes become two record fields and a shorter trailing piece is dropped.
constexpr qsizetype DigestSize = 32;

// Every record and every check uses this one function, so a digest written by writeRecord() equals
// the one checkWorkFile() computes from unchanged bytes.
QByteArray digestOf(const QByteArray& content)
{
    return QCryptographicHash::hash(content, QCryptographicHash::Sha256);
}

// Shared by open(), storedForm() and openSealed() for the case where deriving a key runs out of
// memory.
QString noMemory()
{
    return u"Няма достатъчно свободна памет, за да се изчисли ключът на трезора. Затворете други програми и "
           u"опитайте отново."_s;
}

} // namespace

VaultSession::VaultSession(const AppFolder& folder, int offset, Settings::VaultFormat format)
    : m_folder(folder)
    , m_offset(offset)
    , m_format(format)
{
    // Runs on every construction, before any method can derive or use a key.
    SealedVault::initialize();
}

VaultSession::~VaultSession() = default;
VaultSession::VaultSession(VaultSession&& other) noexcept = default;
VaultSession& VaultSession::operator=(VaultSession&& other) noexcept = default;

VaultSession::Error
VaultSession::open(const QString& userName, const QString& typedPassword, Vault* vault, QString* error)
{
    QString path;
    // The name must map to a vault file path; otherwise nothing below runs and no file is touched.
    if (!UserAccount::vaultFileOf(m_folder, userName, &path, error))
        return Error::UnusableName;
    // Another account's work file or record may hold its vault: neither is ever written over.
    for (const QString& file : {m_folder.workFile(), m_folder.workFileOwner()}) {
        if (WorkFile::belongsToAnotherAccount(file, error))
            return Error::WorkFileForeign;
    }
    // An existing work file that cannot be read may hold anything, so it is refused like a foreign
    // one. The text read here is only a probe and is wiped at once.
    if (WorkFile::isRegularFile(m_folder.workFile())) {
        QByteArray current;
        QString why;
        if (!WorkFile::readText(m_folder, &current, &why))
            return fail(error,
                        u"Файлът Data1.dat не може да бъде прочетен, затова Ravlen няма да пише в него. "_s + why,
                        Error::WorkFileForeign);
        MemoryWipe::release(current);
    }
    // A vault left in the work file by an earlier session must be closed or set aside first;
    // opening would write over it.
    if (WorkFile::holdsVault(m_folder, m_offset))
        return fail(error,
                    u"Във файла Data1.dat има трезор, който не е върнат във файла на своя потребител."_s,
                    Error::UnclosedVault);

    QByteArray content;
    if (!SafeFile::read(path, &content, error))
        return Error::VaultUnreadable;
    Vault parsed;
    SealedKey key;
    // openSealed() checks the password and fills key; the scrambled branch below checks the master
    // field instead.
    if (SealedVault::isSealed(content)) {
        const Error failure = openSealed(content, typedPassword, &parsed, &key, error);
        if (failure != Error::None)
            return failure;
    } else {
        // The raw file content is wiped right after decoding, whether or not the reading was
        // whole.
        const bool whole = Vault::isWhole(Vault::decode(content, Vault::Source::VaultFile, m_offset, &parsed, error));
        MemoryWipe::release(content);
        if (!whole)
            return Error::VaultDamaged;
        if (!parsed.matchesMasterPassword(typedPassword)) {
            parsed.wipe();
            return Error::WrongPassword;
        }
        // Sealed from the login on: the work file never holds it plain, and the close needs no derivation.
        if (m_format == Settings::VaultFormat::Sealed) {
            // Derived from the stored field, the same bytes that storedForm() later encodes from
            // vault.masterPassword, so its isKeyOf() test finds this key fitting until the
            // password changes.
            QByteArray password = Cp1251::encode(parsed.masterPassword);
            const SealedVault::Outcome made = SealedVault::makeKey(password, SealedVault::Parameters {}, &key);
            MemoryWipe::release(password);
            if (made != SealedVault::Outcome::Opened) {
                parsed.wipe();
                return fail(error, noMemory(), Error::NoMemory);
            }
        }
    }
    // For a scrambled vault under a non-sealed format the key stays null. Every later write picks
    // scrambling or sealing by that null test alone.
    m_key = std::move(key);
    m_locked = false;

    // The exact bytes the work file will hold: the plain serialized vault, or that text sealed
    // with the key. The record vouches for their digest.
    QByteArray text = m_key.isNull() ? parsed.serialize() : SealedVault::seal(parsed.serialize(), m_key);
    // The record goes first: a work file holding a vault must never lack one that vouches for it.
    if (!writeRecord(userName, digestOf(text), error)) {
        MemoryWipe::release(text);
        parsed.wipe();
        return Error::WorkFileUnwritable;
    }
    m_userName = userName;
    const bool written = writeWorkFile(text, error);
    MemoryWipe::release(text);
    if (!written) {
        // The record was just written by this session, so it is removed directly. Clearing the
        // name and key leaves no half-open session behind.
        QFile::remove(m_folder.workFileOwner());
        m_userName.clear();
        m_key.clear();
        parsed.wipe();
        return Error::WorkFileUnwritable;
    }
    // With no vault to hand back, the parsed copy is wiped so no plain text stays in memory.
    if (vault)
        *vault = std::move(parsed);
    else
        parsed.wipe();
    return Error::None;
}

VaultSession::Error VaultSession::save(const Vault& vault, QString* error)
{
    if (!isOpen())
        return Error::NotOpen;
    QByteArray current;
    // Checked before the locked test, so a changed work file reports WorkFileChanged even while
    // the session is locked.
    if (const Error failure = checkWorkFile(&current, error); failure != Error::None)
        return failure;
    MemoryWipe::release(current);
    if (m_locked)
        return Error::PasswordNeeded;
    QByteArray text;
    SealedKey newKey;
    // newKey is filled only when the master password changed. Otherwise it stays null and the
    // current key is kept.
    if (const Error failure = storedForm(vault, &text, &newKey, error); failure != Error::None)
        return failure;
    // The record vouches for the new text and the old one alike until the work file holds the new: a kill
    // in between leaves a work file that the next start can still put back.
    const bool written = writeRecord(m_userName, digestOf(text) + m_digest, error) && writeWorkFile(text, error);
    MemoryWipe::release(text);
    if (!written)
        return Error::WorkFileUnwritable;
    // The new key is taken only once the work file holds text sealed with it. If a write fails,
    // m_key and m_digest both still match the old content.
    if (!newKey.isNull())
        m_key = std::move(newKey);
    return Error::None;
}

VaultSession::Error VaultSession::close(QString* error)
{
    if (!isOpen())
        return Error::NotOpen;
    QByteArray content;
    if (const Error failure = checkWorkFile(&content, error); failure != Error::None)
        return failure;
    if (m_locked)
        return Error::PasswordNeeded;
    const bool sealed = SealedVault::isSealed(content);
    QByteArray text;
    if (sealed && SealedVault::open(content, m_key, &text) != SealedVault::Outcome::Opened)
        return fail(error, u"Файлът Data1.dat е повреден."_s, Error::WorkFileDamaged);
    Vault vault;
    // Opened with m_key, not a password, so no derivation runs. The error text is dropped here and
    // replaced with the message below.
    const bool whole
        = Vault::isWhole(Vault::decode(sealed ? text : content, Vault::Source::WorkFile, m_offset, &vault, nullptr));
    MemoryWipe::release(text);
    // Wipes the decoded vault on every return from here on, successful or not.
    const auto wipeVault = qScopeGuard([&vault] { vault.wipe(); });
    if (!whole) {
        MemoryWipe::release(content);
        return fail(error, u"Файлът Data1.dat не съдържа цял трезор."_s, Error::WorkFileDamaged);
    }
    if (!sealed) {
        MemoryWipe::release(content);
        // A scrambled work file is reserialized and scrambled into the vault file.
        return writeVaultFile(vault, error);
    }
    // The sealed bytes just checked go into the vault file as they are: no second derivation.
    QString path;
    if (!UserAccount::vaultFileOf(m_folder, m_userName, &path, error))
        return Error::VaultUnwritable;
    // Writing the vault file leaves the session's name, digest and key as they were.
    return SafeFile::write(path, content, error) ? Error::None : Error::VaultUnwritable;
}

VaultSession::Error VaultSession::closeFrom(const Vault& lastSaved, QString* error)
{
    if (!isOpen())
        return Error::NotOpen;
    // Without its key a sealed vault could only be written back scrambled.
    if (m_locked)
        return Error::PasswordNeeded;
    // Unlike close(), the work file is neither read nor compared with m_digest: the caller's copy
    // is what goes into the vault file.
    return writeVaultFile(lastSaved, error);
}

bool VaultSession::wipe(QString* error)
{
    FieldWriter marker;
    // The work file is replaced by a single field "1". If that write fails, the record and the
    // session state stay as they were.
    marker.writeField(u"1"_s);
    if (!SafeFile::write(m_folder.workFile(), marker.data(), error))
        return false;
    QFile::remove(m_folder.workFileOwner());
    m_userName.clear();
    m_digest.clear();
    m_key.clear();
    m_locked = false;
    return true;
}

void VaultSession::abandon()
{
    const QString recordPath = m_folder.workFileOwner();
    QByteArray record;
    QString name;
    // The record is removed only when it can be read and its first field names this session's
    // user. The work file itself is left untouched.
    if (SafeFile::read(recordPath, &record, nullptr) && FieldReader(record).readField(&name) && name == m_userName)
        removeOwnRecord();
    m_userName.clear();
    m_digest.clear();
    m_key.clear();
    m_locked = false;
}

VaultSession::Error VaultSession::adoptUnclosed(QString* userName, QString* error)
{
    // All state is cleared first, so any failing return below leaves no session open and no name
    // reported.
    userName->clear();
    m_userName.clear();
    m_digest.clear();
    m_key.clear();
    m_locked = false;
    const QString workFile = m_folder.workFile();
    const QString recordPath = m_folder.workFileOwner();
    // With no work file there is nothing to adopt. A stale record of this account's is removed and
    // success returns with an empty name.
    if (!SafeFile::entryExists(workFile)) {
        removeOwnRecord();
        return Error::None;
    }
    // Another account's work file, or one that cannot be read, may hold a vault: nothing here touches it.
    if (WorkFile::belongsToAnotherAccount(workFile, error))
        return Error::WorkFileForeign;
    // Read once: what is checked here is what the digest vouches for later.
    QByteArray content;
    QString why;
    if (!WorkFile::isRegularFile(workFile)) {
        // A folder, a link or a device holds no vault of the program's; the login says what it is.
        removeOwnRecord();
        return Error::None;
    }
    if (!WorkFile::readText(m_folder, &content, &why))
        return fail(error,
                    u"Файлът Data1.dat не може да бъде прочетен и може да съдържа незатворен трезор. Ravlen няма "
                    u"да го променя. "_s
                        + why,
                    Error::WorkFileForeign);
    const auto forgetContent = qScopeGuard([&content] { MemoryWipe::release(content); });
    // A sealed work file is whole only to its password; its header is all that can be checked now.
    const bool sealed = SealedVault::isSealed(content);
    if (sealed && !SealedVault::checkHeader(content))
        return fail(error,
                    u"Файлът Data1.dat съдържа повреден шифрован трезор. Ravlen няма да го променя."_s,
                    Error::WorkFileForeign);
    // A scrambled work file must decode as a whole vault to be worth adopting; a sealed one cannot
    // be decoded without its password.
    if (!sealed && !Vault::isWhole(Vault::decode(content, Vault::Source::WorkFile, m_offset, nullptr, nullptr))) {
        // A login that was cut short between the record and the work file left nothing to put back.
        removeOwnRecord();
        return Error::None;
    }
    // Set before the owner is known. When the claim fails below, m_digest alone stays set, so
    // setAside() can still move this content aside, with no owner name since m_userName is empty.
    m_digest = digestOf(content);

    // Whose it is: only a record of the running user's own, which nobody else may write, may say so, and
    // only for the very content it vouches for.
    QString name;
    QList<QByteArray> digests;
    if (!SafeFile::entryExists(recordPath))
        return fail(error, u"Не е записано на кой потребител е трезорът."_s, Error::WorkFileUnclaimed);
    QByteArray record;
    if (!WorkFile::isPrivateRegularFile(workFile, &why) || !WorkFile::isPrivateRegularFile(recordPath, &why)
        || !SafeFile::read(recordPath, &record, &why))
        return fail(error, u"Не може да се провери на кой потребител е трезорът. "_s + why, Error::WorkFileUnclaimed);
    FieldReader reader(record);
    QString field;
    // The record's first field is the owner's name and must pass the same name check as any user.
    if (!reader.readField(&name) || UserAccount::checkName(name) != UserAccount::NameProblem::None)
        return fail(error, u"Не е записано на кой потребител е трезорът."_s, Error::WorkFileUnclaimed);
    // Each remaining field is one hex digest. After save() there are two, the new text's and the
    // old, so the content matches either side of a cut-short save.
    while (reader.readField(&field))
        digests.append(QByteArray::fromHex(field.toLatin1()));
    if (!digests.contains(m_digest))
        return fail(error,
                    u"Съдържанието на Data1.dat не е това, което Ravlen записа последно за „%1“."_s.arg(name),
                    Error::WorkFileUnclaimed);
    UserList users;
    QString vaultFile;
    // The owner must still exist: listed or unlisted in the user list, with a usable vault file
    // path and a user folder.
    const bool listed = UserList::read(m_folder.userListFile(), &users, nullptr)
        && (users.names.contains(name) || users.unlisted.contains(name));
    if (!listed || !UserAccount::vaultFileOf(m_folder, name, &vaultFile, nullptr)
        || !QFileInfo(m_folder.userFolder(name)).isDir())
        return fail(error, u"Трезорът е на „%1“, а такъв потребител вече няма."_s.arg(name), Error::WorkFileUnclaimed);
    m_userName = name;
    // A sealed adoption stays locked, with m_key null, until unlock(); save() and close() refuse
    // it until then.
    m_locked = sealed;
    *userName = name;
    return Error::None;
}

VaultSession::Error VaultSession::unlock(const QString& password, QString* error)
{
    if (!isOpen())
        return Error::NotOpen;
    if (!m_locked)
        return Error::None;
    QByteArray content;
    if (const Error failure = checkWorkFile(&content, error); failure != Error::None)
        return failure;
    Vault vault;
    SealedKey key;
    // The vault is decoded only to prove the password and is wiped at once; only the key is kept.
    const Error failure = openSealed(content, password, &vault, &key, error);
    vault.wipe();
    // The damaged bytes are the work file's, so the error is reported as the work file's.
    if (failure == Error::SealedVaultDamaged)
        return fail(error, u"Файлът Data1.dat е повреден."_s, Error::WorkFileDamaged);
    if (failure != Error::None)
        return failure;
    m_key = std::move(key);
    m_locked = false;
    return Error::None;
}

VaultSession::Error VaultSession::setAside(QString* path, QString* error)
{
    // Gated on m_digest, not on the session being open, so an adopted work file whose owner could
    // not be proved can still be moved aside.
    if (m_digest.isEmpty())
        return Error::NotOpen;
    QByteArray content;
    if (const Error failure = checkWorkFile(&content, error); failure != Error::None)
        return failure;
    const auto forgetContent = qScopeGuard([&content] { MemoryWipe::release(content); });
    SetAsideVault written;
    QString why;
    // The owner's folder is tried first, and the error of that try is dropped. The second try,
    // with no owner name, reports its own error.
    const bool inOwnersFolder
        = !m_userName.isEmpty() && SetAsideVault::write(m_folder, m_userName, content, m_offset, &written, &why);
    if (!inOwnersFolder && !SetAsideVault::write(m_folder, QString(), content, m_offset, &written, error))
        return Error::SetAsideFailed;
    FieldWriter marker;
    marker.writeField(u"1"_s);
    // Only after the copy exists is the vault replaced by the marker. From then on the copy is the
    // one place that holds it.
    if (!SafeFile::write(m_folder.workFile(), marker.data(), error)) {
        // The work file still holds the vault: the copy would only be a second one.
        QFile::remove(written.path);
        return Error::SetAsideFailed;
    }
    removeOwnRecord();
    m_userName.clear();
    m_digest.clear();
    m_key.clear();
    m_locked = false;
    if (path)
        *path = written.path;
    return Error::None;
}

// Static forwards: they need only the folder and offset, not a session.
bool VaultSession::writeIdleMarker(const AppFolder& folder, int offset, const QString& marker, QString* error)
{
    return WorkFile::writeIdleMarker(folder, offset, marker, error);
}

void VaultSession::removeLeftovers(const AppFolder& folder)
{
    WorkFile::removeLeftovers(folder);
}

VaultSession::Error VaultSession::checkWorkFile(QByteArray* content, QString* error) const
{
    // On success the caller holds the content and must wipe it. On a mismatch it is wiped here
    // before returning.
    if (!WorkFile::readText(m_folder, content, error))
        return Error::WorkFileUnreadable;
    if (digestOf(*content) != m_digest) {
        MemoryWipe::release(*content);
        return fail(error,
                    u"Файлът Data1.dat е бил променен от друга програма, след като Ravlen го записа."_s,
                    Error::WorkFileChanged);
    }
    return Error::None;
}

VaultSession::Error VaultSession::writeVaultFile(const Vault& vault, QString* error)
{
    // Checked again at every write: a folder on the way may have been swapped for a link meanwhile.
    QString path;
    if (!UserAccount::vaultFileOf(m_folder, m_userName, &path, error))
        return Error::VaultUnwritable;
    // A null key means the scrambled format: the text is scrambled with the offset and written as
    // one line.
    if (m_key.isNull()) {
        QByteArray text = vault.serialize();
        const bool written = VaultCodec::encodeFile(path, text, m_offset, error);
        MemoryWipe::release(text);
        return written ? Error::None : Error::VaultUnwritable;
    }
    QByteArray sealed;
    SealedKey newKey;
    // storedForm() may derive a key for a changed master password. That key is used for this write
    // only and is not kept in m_key.
    if (const Error failure = storedForm(vault, &sealed, &newKey, error); failure != Error::None)
        return failure;
    return SafeFile::write(path, sealed, error) ? Error::None : Error::VaultUnwritable;
}

VaultSession::Error
VaultSession::storedForm(const Vault& vault, QByteArray* bytes, SealedKey* newKey, QString* error) const
{
    QByteArray text = vault.serialize();
    const auto wipeText = qScopeGuard([&text] { MemoryWipe::release(text); });
    if (m_key.isNull()) {
        *bytes = text;
        return Error::None;
    }
    QByteArray password = Cp1251::encode(vault.masterPassword);
    // The current key is reused when it was made from this password. Otherwise a new one is
    // derived, and *newKey is written only in that case.
    const bool keyFits = SealedVault::isKeyOf(m_key, password);
    // A new master password: a new key, with a new salt.
    const bool made
        = keyFits || SealedVault::makeKey(password, SealedVault::Parameters {}, newKey) == SealedVault::Outcome::Opened;
    MemoryWipe::release(password);
    if (!made)
        return fail(error, noMemory(), Error::NoMemory);
    *bytes = SealedVault::seal(text, keyFits ? m_key : *newKey);
    return Error::None;
}

VaultSession::Error VaultSession::openSealed(
    const QByteArray& content, const QString& typedPassword, Vault* vault, SealedKey* key, QString* error) const
{
    // Typed text is encoded to CP1251 for the key derivation. The master field is compared below
    // in its composed form.
    QByteArray password = Cp1251::encode(typedPassword);
    QByteArray text;
    const SealedVault::Outcome outcome = SealedVault::open(content, password, &text, key);
    MemoryWipe::release(password);
    switch (outcome) {
    case SealedVault::Outcome::Opened:
        break;
    case SealedVault::Outcome::WrongPassword:
        return Error::WrongPassword;
    case SealedVault::Outcome::OutOfMemory:
        return fail(error, noMemory(), Error::NoMemory);
    case SealedVault::Outcome::Damaged:
        return Error::SealedVaultDamaged;
    }
    // The opened text is read as a work file's, since sealed text carries no scrambling.
    const bool whole = Vault::isWhole(Vault::decode(text, Vault::Source::WorkFile, m_offset, vault, error));
    MemoryWipe::release(text);
    if (!whole) {
        // A key is handed back only together with a whole vault whose master field matches.
        key->clear();
        return Error::SealedVaultDamaged;
    }
    // The key proves the password; the field that holds it must say the same.
    if (!vault->matchesMasterPassword(typedPassword)) {
        vault->wipe();
        key->clear();
        return Error::WrongPassword;
    }
    return Error::None;
}

bool VaultSession::writeRecord(const QString& userName, const QByteArray& digests, QString* error)
{
    FieldWriter record;
    record.writeField(userName);
    // The name comes first, then one hex field per 32-byte digest. For example, save() passes 64
    // bytes, which give two fields: the new digest, then the old.
    for (qsizetype i = 0; i + DigestSize <= digests.size(); i += DigestSize)
        record.writeField(QString::fromLatin1(digests.mid(i, DigestSize).toHex()));
    return SafeFile::write(m_folder.workFileOwner(), record.data(), error);
}

void VaultSession::removeOwnRecord()
{
    // Another account's record, or one others may have put there, is not this program's to remove.
    const QString record = m_folder.workFileOwner();
    // A record owned by another account is left in place, even though this session wanted none.
    if (SafeFile::entryExists(record) && !WorkFile::belongsToAnotherAccount(record, nullptr))
        QFile::remove(record);
}

bool VaultSession::writeWorkFile(const QByteArray& content, QString* error)
{
    if (!WorkFile::writeText(m_folder, content, error))
        return false;
    // Updated only after a successful write, so checkWorkFile() compares against what the work
    // file really holds.
    m_digest = digestOf(content);
    return true;
}
