/*
 * Owns one libsodium guarded block that holds the key, its check and the password tag, and keeps
 * it unreadable except between unlock and lock. The constructor locks at once, and every unlock in
 * SealedVault is matched by a lock. A move hands the block over and nulls the source, so only one
 * object frees it, and clear makes it writable again before freeing.
 */
#include "SealedKey.h"

#include <sodium.h>

#include <utility>

SealedKey::SealedKey(unsigned char* secret, quint32 passes, quint32 memoryKiB, QByteArray salt)
    : m_secret(secret)
    , m_passes(passes)
    , m_memoryKiB(memoryKiB)
    , m_salt(std::move(salt))
{
    lock();
}

SealedKey::~SealedKey()
{
    clear();
}

SealedKey::SealedKey(SealedKey&& other) noexcept
    : m_secret(std::exchange(other.m_secret, nullptr))
    , m_passes(std::exchange(other.m_passes, 0))
    , m_memoryKiB(std::exchange(other.m_memoryKiB, 0))
    , m_salt(std::exchange(other.m_salt, {}))
{
}

SealedKey& SealedKey::operator=(SealedKey&& other) noexcept
{
    if (this != &other) {
        // The block held now is freed before the other's is taken, so assigning over a live key
        // does not leak it.
        clear();
        m_secret = std::exchange(other.m_secret, nullptr);
        m_passes = std::exchange(other.m_passes, 0);
        m_memoryKiB = std::exchange(other.m_memoryKiB, 0);
        m_salt = std::exchange(other.m_salt, {});
    }
    return *this;
}

void SealedKey::clear()
{
    if (m_secret) {
        // sodium_free wipes the block before it gives it back.
        sodium_mprotect_readwrite(m_secret);
        sodium_free(m_secret);
        m_secret = nullptr;
    }
    m_passes = 0;
    m_memoryKiB = 0;
    m_salt.clear();
}

const unsigned char* SealedKey::unlock() const
{
    sodium_mprotect_readonly(m_secret);
    return m_secret;
}

void SealedKey::lock() const
{
    // Between uses not even this process may read it: a stray read through a wild pointer faults.
    sodium_mprotect_noaccess(m_secret);
}
