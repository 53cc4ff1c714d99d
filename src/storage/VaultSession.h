#pragma once

#include "AppFolder.h"
#include "SealedKey.h"
#include "Settings.h"
#include "Vault.h"

#include <QByteArray>
#include <QString>

// The road of one open vault: from the user's scrambled vault file into the plain work file at the
// login, through the saves of the data window, and back into the vault file at the close.
//
// The session remembers a digest of what it last wrote into the work file. Whatever no longer
// matches it (another program, another user or a second copy changed the file) is never scrambled
// into a vault. Beside the work file a small record names the user whose vault it holds and the digest
// of what the session wrote there (with the one before it while a save is under way), so that a vault
// left open by a program that was killed can be put back at the next start, and nothing else can.
//
// A sealed vault stays sealed all the way: its key is derived once at the login and kept in guarded
// memory, the work file holds the vault sealed under it (a fresh nonce at every save), and the close
// writes the sealed bytes of the work file, checked under that key, into the vault file. A new master
// password gets a new key with a new salt. With the sealed format chosen, a scrambled vault is sealed
// the same way from its login on.
class VaultSession
{
public:
    enum class Error {
        None,
        UnusableName, // the name cannot be a user's (the empty entry, a path...), or its path runs through a link
        VaultUnreadable, // the vault file cannot be read
        VaultDamaged, // the vault file holds fewer than the vault's fields
        SealedVaultDamaged, // the vault file is sealed, and damaged: changed since it was written, or cut short
        WrongPassword,
        UnclosedVault, // the work file still holds a vault that was never put back
        WorkFileUnwritable,
        WorkFileUnreadable,
        WorkFileChanged, // the work file is not what this session last wrote
        WorkFileDamaged, // the work file does not hold a whole vault
        WorkFileForeign, // the work file or its record is another account's, or cannot be read: never touched
        WorkFileUnclaimed, // a vault in the work file that no record vouches for, or whose owner is no user here
        SetAsideFailed, // the vault in the work file could not be moved into a file of its own
        VaultUnwritable,
        NotOpen,
        NoMemory, // the key of a sealed vault cannot be derived now: the memory it needs is not to be had
        PasswordNeeded, // a sealed work file was taken over: unlock() with its master password comes first
    };

    VaultSession(const AppFolder& folder, int offset, Settings::VaultFormat format = Settings::VaultFormat::Scrambled);
    ~VaultSession();
    VaultSession(VaultSession&& other) noexcept;
    VaultSession& operator=(VaultSession&& other) noexcept;
    VaultSession(const VaultSession&) = delete;
    VaultSession& operator=(const VaultSession&) = delete;

    // Decodes the user's vault file and checks that it is whole and that the typed password is its
    // master password; only then writes the work file (from the parsed vault, so that an unchanged
    // vault goes back byte for byte) and the record of its owner. A wrong password writes nothing.
    Error open(const QString& userName, const QString& typedPassword, Vault* vault, QString* error);

    // Rewrites the work file with the vault, provided it still holds what this session last wrote.
    Error save(const Vault& vault, QString* error);

    // Scrambles the work file back into the vault file, provided it still holds what this session last
    // wrote and a whole vault. The work file is left as it is: wipe() comes after.
    Error close(QString* error);

    // Writes the vault given (what the data window last saved) into the vault file, without reading
    // the work file: the way to close when the work file can no longer be trusted. abandon() comes after.
    Error closeFrom(const Vault& lastSaved, QString* error);

    // Overwrites the work file with the closing marker and removes the owner record. The session is
    // then no longer open.
    bool wipe(QString* error);

    // Gives the session up without touching the work file, whose content is no longer this session's:
    // the owner record goes if it still names this user, so that no later start takes the work file for
    // this user's vault.
    void abandon();

    // Takes over a vault left in the work file by a run that never closed it: the record names a listed
    // user with a folder and vouches for the work file's content by its digest, the work file and the
    // record are the running user's own and writable by nobody else, and the work file holds a whole
    // vault. Error::None with *userName empty means there is nothing to take over. WorkFileUnclaimed: a
    // whole vault that cannot go back to anyone, which setAside() moves out of the way. WorkFileForeign:
    // the work file is another account's or cannot be read, and nothing may touch it.
    Error adoptUnclosed(QString* userName, QString* error);

    // After adoptUnclosed(): whether the work file is sealed and its key still to be derived.
    bool needsPassword() const { return isOpen() && m_locked; }
    // Derives the key of a sealed work file taken over by adoptUnclosed(): WrongPassword, or
    // WorkFileDamaged, or None with the session ready to close.
    Error unlock(const QString& password, QString* error);

    // Moves the vault in the work file, as adoptUnclosed() or this session last saw it, into a file of its
    // own: in its owner's folder when adoptUnclosed() named one (the application folder when that folder
    // cannot take it), else in the application folder. The work file then holds the closing marker, the
    // owner record goes, and the session is no longer open. *path is the new file.
    Error setAside(QString* path, QString* error);

    bool isOpen() const { return !m_userName.isEmpty(); }
    bool isSealed() const { return !m_key.isNull() || m_locked; }
    const QString& userName() const { return m_userName; }

    // What the windows may do to the work file outside a session: write the idle marker, unless the work
    // file holds a vault that was never put back; and, at start, remove what a cut-short save left.
    static bool writeIdleMarker(const AppFolder& folder, int offset, const QString& marker, QString* error);
    static void removeLeftovers(const AppFolder& folder);

private:
    Error checkWorkFile(QByteArray* content, QString* error) const;
    bool writeWorkFile(const QByteArray& content, QString* error);
    Error writeVaultFile(const Vault& vault, QString* error);
    // The bytes that store the vault: sealed under the session's key (a new key when the master
    // password is no longer the key's, in *newKey), or plain.
    Error storedForm(const Vault& vault, QByteArray* bytes, SealedKey* newKey, QString* error) const;
    Error openSealed(
        const QByteArray& content, const QString& typedPassword, Vault* vault, SealedKey* key, QString* error) const;
    bool writeRecord(const QString& userName, const QByteArray& digest, QString* error);
    void removeOwnRecord();

    AppFolder m_folder;
    int m_offset;
    QString m_userName;
    QByteArray m_digest; // of the work file as this session last wrote it, or as adoptUnclosed() found it
    Settings::VaultFormat m_format;
    SealedKey m_key; // while the open vault is sealed
    bool m_locked = false; // a sealed work file taken over, its key not derived yet
};
