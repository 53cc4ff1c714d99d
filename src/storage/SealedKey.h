#pragma once

#include <QByteArray>
#include <QtGlobal>

// The key of one sealed vault, derived from its master password, together with the salt and the
// cost it was derived with (a vault resealed under it keeps them). The key and its check value live
// in libsodium's guarded memory: locked out of swap, fenced by guard pages, wiped when freed, and
// readable only while it is in use.
class SealedKey
{
public:
    static constexpr qsizetype KeyBytes = 32;
    static constexpr qsizetype CheckBytes = 16;
    // A keyed digest of the password the key came from: tells whether a vault's master password is
    // still the key's, without the password being kept.
    static constexpr qsizetype TagBytes = 32;

    SealedKey() = default;
    ~SealedKey();
    SealedKey(SealedKey&& other) noexcept;
    SealedKey& operator=(SealedKey&& other) noexcept;
    SealedKey(const SealedKey&) = delete;
    SealedKey& operator=(const SealedKey&) = delete;

    bool isNull() const { return m_secret == nullptr; }
    quint32 passes() const { return m_passes; }
    quint32 memoryKiB() const { return m_memoryKiB; }
    const QByteArray& salt() const { return m_salt; }

    // Wipes and frees the key.
    void clear();

private:
    friend class SealedVault;

    // Takes a freshly allocated guarded block of KeyBytes + CheckBytes + TagBytes.
    SealedKey(unsigned char* secret, quint32 passes, quint32 memoryKiB, QByteArray salt);
    const unsigned char* unlock() const;
    void lock() const;

    unsigned char* m_secret = nullptr;
    quint32 m_passes = 0;
    quint32 m_memoryKiB = 0;
    QByteArray m_salt;
};
