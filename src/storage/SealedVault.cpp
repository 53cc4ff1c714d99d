/*
 * Reads and writes the sealed vault format. checkHeader validates all that needs no password, and
 * derive turns password and salt into one guarded block of cipher subkey, check subkey and
 * password tag. The password open derives once, then hands over to the key open and compares key
 * checks to tell a wrong password from damage. For writing, makeKey draws a fresh salt once, and
 * each seal then draws a fresh nonce under that key, with the whole header as associated data. A
 * process-wide counter and an optional hook observe every derivation.
 */
#include "SealedVault.h"

#include "SafeFile.h"

#include <QtEndian>

#include <sodium.h>

#include <atomic>
#include <cstring>
#include <utility>

namespace {

// The ids stored at KdfAt and CipherAt; checkHeader refuses any other value.
constexpr quint8 Argon2id13 = 1;
constexpr quint8 XChaCha20Poly1305 = 1;
// Sized for crypto_kdf_CONTEXTBYTES characters plus the terminating null, so a longer literal does
// not compile.
constexpr char KdfContext[crypto_kdf_CONTEXTBYTES + 1] = "RavlenSV";
// Changing CheckSubkey would make every existing vault report WrongPassword; changing only
// CipherSubkey would make them Damaged, since the check still matches but decryption fails.
constexpr quint64 CipherSubkey = 1;
constexpr quint64 CheckSubkey = 2;
constexpr qsizetype ChecksumSize = 16;
// Signature carries its terminating null, which is not written to the file: 9 - 1 = 8 bytes.
constexpr qsizetype SignatureSize = sizeof(SealedVault::Signature) - 1;

// Each offset is the previous one plus that field's width, for example SaltAt 24 + SaltSize 16 =
// NonceAt 40, and 40 + 24 = CheckAt 64.
enum Offset : qsizetype {
    VersionAt = 8,
    KdfAt = 9,
    CipherAt = 10,
    ReservedAt = 11,
    PassesAt = 12,
    MemoryAt = 16,
    LengthAt = 20,
    SaltAt = 24,
    NonceAt = 40,
    CheckAt = 64,
    ChecksumAt = 80,
};

// 80 + 16 = 96: the checksum is the last header field.
static_assert(ChecksumAt + ChecksumSize == SealedVault::HeaderSize);
static_assert(SealedVault::SaltSize == crypto_pwhash_SALTBYTES);
static_assert(SealedVault::NonceSize == crypto_aead_xchacha20poly1305_ietf_NPUBBYTES);
static_assert(SealedVault::TagSize == crypto_aead_xchacha20poly1305_ietf_ABYTES);
static_assert(SealedKey::KeyBytes == crypto_aead_xchacha20poly1305_ietf_KEYBYTES);
static_assert(SignatureSize == 8);
// A sealed file is read whole like every data file, so it keeps to the same limit.
constexpr qsizetype MaxSealedSize = SafeFile::MaxDataFileSize - SealedVault::HeaderSize;

// Counted before any allocation, so a derivation that fails for lack of memory still counts.
std::atomic<int> derivations {0};
std::function<void()> derivationHook;

const unsigned char* bytes(QByteArrayView view)
{
    return reinterpret_cast<const unsigned char*>(view.data());
}

// No bounds check here: it is only reached after content is known to hold at least HeaderSize
// bytes.
quint32 readNumber(QByteArrayView content, qsizetype at)
{
    return qFromLittleEndian<quint32>(content.data() + at);
}

// Hashes only the first ChecksumAt bytes, so the stored checksum lies outside what it covers and
// the view must hold at least 80 bytes.
QByteArray checksum(QByteArrayView header)
{
    QByteArray sum(ChecksumSize, Qt::Uninitialized);
    crypto_generichash(
        reinterpret_cast<unsigned char*>(sum.data()), ChecksumSize, bytes(header), ChecksumAt, nullptr, 0);
    return sum;
}

// Keyed by the key check, which only the password gives: the tag tells nothing without it.
void passwordTag(const unsigned char* secret, QByteArrayView password, unsigned char* tag)
{
    crypto_generichash(tag,
                       SealedKey::TagBytes,
                       bytes(password),
                       static_cast<unsigned long long>(password.size()),
                       secret + SealedKey::KeyBytes,
                       SealedKey::CheckBytes);
}

// One Argon2id run, then the two subkeys; the Argon2id output itself is wiped at once.
unsigned char* derive(QByteArrayView password, QByteArrayView salt, quint32 passes, quint32 memoryKiB)
{
    ++derivations;
    if (derivationHook)
        derivationHook();
    // The Argon2id output gets its own guarded block, so sodium_free wipes it before derive
    // returns.
    auto* master = static_cast<unsigned char*>(sodium_malloc(crypto_kdf_KEYBYTES));
    auto* secret
        = static_cast<unsigned char*>(sodium_malloc(SealedKey::KeyBytes + SealedKey::CheckBytes + SealedKey::TagBytes));
    // sodium_free accepts null, so whichever allocation did succeed is released.
    if (!master || !secret) {
        sodium_free(master);
        sodium_free(secret);
        return nullptr;
    }
    // The memory cost is passed in bytes: the default 65536 KiB becomes 67108864. A null return
    // from derive is reported by callers as OutOfMemory.
    const int failed = crypto_pwhash(master,
                                     crypto_kdf_KEYBYTES,
                                     password.data(),
                                     static_cast<unsigned long long>(password.size()),
                                     bytes(salt),
                                     passes,
                                     std::size_t(memoryKiB) * 1024,
                                     crypto_pwhash_ALG_ARGON2ID13);
    if (!failed) {
        // Block layout: bytes 0 to 31 are the cipher key, 32 to 47 the key check and 48 to 79 the
        // password tag. The tag comes last because it is keyed by the check written just before
        // it.
        crypto_kdf_derive_from_key(secret, SealedKey::KeyBytes, CipherSubkey, KdfContext, master);
        crypto_kdf_derive_from_key(
            secret + SealedKey::KeyBytes, SealedKey::CheckBytes, CheckSubkey, KdfContext, master);
        passwordTag(secret, password, secret + SealedKey::KeyBytes + SealedKey::CheckBytes);
    }
    sodium_free(master);
    if (failed) {
        sodium_free(secret);
        return nullptr;
    }
    return secret;
}

} // namespace

bool SealedVault::initialize()
{
    // sodium_init returns 1 when called again, so >= 0 accepts a repeated call too.
    return sodium_init() >= 0;
}

bool SealedVault::isSealed(QByteArrayView content)
{
    return content.size() >= SignatureSize && content.first(SignatureSize) == QByteArrayView(Signature);
}

bool SealedVault::checkHeader(QByteArrayView content, Parameters* parameters)
{
    // The size test comes first, so every fixed-offset read below stays inside content.
    if (content.size() < HeaderSize || !isSealed(content))
        return false;
    const auto byteAt = [&](qsizetype at) { return static_cast<quint8>(content.at(at)); };
    if (byteAt(VersionAt) != Version || byteAt(KdfAt) != Argon2id13 || byteAt(CipherAt) != XChaCha20Poly1305
        || byteAt(ReservedAt) != 0)
        return false;
    const quint32 passes = readNumber(content, PassesAt);
    const quint32 memoryKiB = readNumber(content, MemoryAt);
    const quint32 length = readNumber(content, LengthAt);
    // Out-of-range cost is refused before any derivation, so a header cannot make derive ask for
    // more than 1 GiB or 10 passes.
    if (passes < MinPasses || passes > MaxPasses || memoryKiB < MinMemoryKiB || memoryKiB > MaxMemoryKiB)
        return false;
    // The length must cover at least the 16-byte tag and equal the rest of the file: a 116-byte
    // file needs length 20 (4 text bytes and the tag), and a 100-byte file is refused.
    if (length < TagSize || length > MaxSealedSize || content.size() - HeaderSize != qsizetype(length))
        return false;
    const QByteArray sum = checksum(content);
    // The stored checksum is compared in constant time against the one computed over bytes 0 to
    // 79.
    if (sodium_memcmp(sum.constData(), content.data() + ChecksumAt, ChecksumSize) != 0)
        return false;
    if (parameters)
        *parameters = {passes, memoryKiB};
    return true;
}

SealedVault::Outcome
SealedVault::open(QByteArrayView content, QByteArrayView password, QByteArray* plain, SealedKey* key)
{
    Parameters parameters;
    if (!checkHeader(content, &parameters))
        return Outcome::Damaged;
    // The salt is copied into the key, so the key does not depend on content staying alive.
    const QByteArrayView salt = content.sliced(SaltAt, SaltSize);
    unsigned char* secret = derive(password, salt, parameters.passes, parameters.memoryKiB);
    if (!secret)
        return Outcome::OutOfMemory;
    SealedKey derived(secret, parameters.passes, parameters.memoryKiB, salt.toByteArray());
    // The key open returns Damaged both for a key check that differs and for a failed decryption,
    // hence the key check is compared again below.
    const Outcome outcome = open(content, derived, plain);
    if (outcome == Outcome::Damaged) {
        // The header is whole, so a key that fails its check came from another password.
        const unsigned char* unlocked = derived.unlock();
        const bool keyMatches
            = sodium_memcmp(unlocked + SealedKey::KeyBytes, content.data() + CheckAt, SealedKey::CheckBytes) == 0;
        derived.lock();
        if (!keyMatches)
            return Outcome::WrongPassword;
    }
    // Only an opened vault hands over its key; otherwise derived is wiped when it leaves scope.
    if (outcome == Outcome::Opened && key)
        *key = std::move(derived);
    return outcome;
}

SealedVault::Outcome SealedVault::open(QByteArrayView content, const SealedKey& key, QByteArray* plain)
{
    Parameters parameters;
    if (key.isNull() || !checkHeader(content, &parameters))
        return Outcome::Damaged;
    // A key of another salt or cost cannot fit this file; it is refused before it is unlocked.
    if (parameters.passes != key.passes() || parameters.memoryKiB != key.memoryKiB()
        || content.sliced(SaltAt, SaltSize) != QByteArrayView(key.salt()))
        return Outcome::Damaged;
    const unsigned char* secret = key.unlock();
    if (sodium_memcmp(secret + SealedKey::KeyBytes, content.data() + CheckAt, SealedKey::CheckBytes) != 0) {
        key.lock();
        return Outcome::Damaged;
    }
    const qsizetype sealedSize = content.size() - HeaderSize;
    // checkHeader guarantees that sealedSize is at least TagSize, so the text size is never
    // negative; an empty vault text has a sealedSize of 16.
    QByteArray text(sealedSize - TagSize, Qt::Uninitialized);
    unsigned long long textSize = 0;
    // The whole header is the associated data, so a change to any header byte, the nonce included,
    // fails authentication.
    const int failed = crypto_aead_xchacha20poly1305_ietf_decrypt(reinterpret_cast<unsigned char*>(text.data()),
                                                                  &textSize,
                                                                  nullptr,
                                                                  bytes(content) + HeaderSize,
                                                                  static_cast<unsigned long long>(sealedSize),
                                                                  bytes(content),
                                                                  HeaderSize,
                                                                  bytes(content) + NonceAt,
                                                                  secret);
    // Locked before the result is checked, so both paths leave the key unreadable.
    key.lock();
    if (failed) {
        // Whatever decryption left in the buffer is wiped before the failure is returned.
        sodium_memzero(text.data(), std::size_t(text.size()));
        return Outcome::Damaged;
    }
    *plain = std::move(text);
    return Outcome::Opened;
}

SealedVault::Outcome SealedVault::makeKey(QByteArrayView password, Parameters parameters, SealedKey* key)
{
    // A fresh salt for each key means the same password and cost give a different key each time.
    QByteArray salt(SaltSize, Qt::Uninitialized);
    randombytes_buf(salt.data(), std::size_t(salt.size()));
    unsigned char* secret = derive(password, salt, parameters.passes, parameters.memoryKiB);
    if (!secret)
        return Outcome::OutOfMemory;
    *key = SealedKey(secret, parameters.passes, parameters.memoryKiB, std::move(salt));
    return Outcome::Opened;
}

QByteArray SealedVault::seal(QByteArrayView plain, const SealedKey& key)
{
    // Keeps the file within MaxDataFileSize: 96 bytes of header, plus the text, plus the 16-byte
    // tag is at most 96 + MaxSealedSize.
    if (key.isNull() || plain.size() > MaxSealedSize - TagSize)
        return {};
    const qsizetype sealedSize = plain.size() + TagSize;
    // Zero-filled, so the reserved byte is known before the checksum is taken.
    QByteArray out(HeaderSize + sealedSize, '\0');
    char* header = out.data();
    std::memcpy(header, Signature, SignatureSize);
    header[VersionAt] = char(Version);
    header[KdfAt] = char(Argon2id13);
    header[CipherAt] = char(XChaCha20Poly1305);
    header[ReservedAt] = 0;
    qToLittleEndian<quint32>(key.passes(), header + PassesAt);
    qToLittleEndian<quint32>(key.memoryKiB(), header + MemoryAt);
    qToLittleEndian<quint32>(quint32(sealedSize), header + LengthAt);
    std::memcpy(header + SaltAt, key.salt().constData(), SaltSize);
    // A random 24-byte nonce is drawn at every seal, so one key may seal many times.
    randombytes_buf(header + NonceAt, NonceSize);
    const unsigned char* secret = key.unlock();
    std::memcpy(header + CheckAt, secret + SealedKey::KeyBytes, SealedKey::CheckBytes);
    // Taken once salt, nonce and check are in place, and stored before encryption, because the
    // header, checksum included, is the associated data.
    const QByteArray sum = checksum(QByteArrayView(header, HeaderSize));
    std::memcpy(header + ChecksumAt, sum.constData(), ChecksumSize);
    unsigned long long written = 0;
    auto* target = reinterpret_cast<unsigned char*>(out.data());
    // The ciphertext and its tag are written straight after the header, filling exactly sealedSize
    // bytes.
    crypto_aead_xchacha20poly1305_ietf_encrypt(target + HeaderSize,
                                               &written,
                                               bytes(plain),
                                               static_cast<unsigned long long>(plain.size()),
                                               target,
                                               HeaderSize,
                                               nullptr,
                                               target + NonceAt,
                                               secret);
    key.lock();
    return out;
}

bool SealedVault::isKeyOf(const SealedKey& key, QByteArrayView password)
{
    if (key.isNull())
        return false;
    // The tag is built on the stack from the password and compared in constant time with the
    // stored one, then wiped.
    unsigned char tag[SealedKey::TagBytes];
    const unsigned char* secret = key.unlock();
    passwordTag(secret, password, tag);
    const bool same = sodium_memcmp(tag, secret + SealedKey::KeyBytes + SealedKey::CheckBytes, sizeof tag) == 0;
    key.lock();
    sodium_memzero(tag, sizeof tag);
    return same;
}

int SealedVault::derivationCount()
{
    return derivations.load();
}

void SealedVault::setDerivationHook(std::function<void()> hook)
{
    // Replaces any earlier hook; an empty function makes derive skip the call.
    derivationHook = std::move(hook);
}
