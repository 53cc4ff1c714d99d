#pragma once

#include "SealedKey.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <functional>

// The sealed vault file: the vault text encrypted under a key that Argon2id derives from the master
// password. Layout (integers little-endian), 96 bytes of header and then the sealed text:
//
//   0   8  signature "RavlenSV" ("R" is no offset's shift of the double quote that begins a scrambled vault)
//   8   1  format version, 1
//   9   1  key derivation, 1: Argon2id version 1.3
//   10  1  cipher, 1: XChaCha20-Poly1305 (IETF)
//   11  1  reserved, 0
//   12  4  passes of the key derivation, 1 to 10
//   16  4  memory of the key derivation in KiB, 8 to 1048576 (1 GiB)
//   20  4  length of the sealed text (the text and its 16-byte tag), the rest of the file exactly
//   24 16  salt, fresh at every new key
//   40 24  nonce, fresh at every write
//   64 16  key check: tells a wrong password from a damaged text
//   80 16  header checksum (BLAKE2b of bytes 0 to 79): a damaged header is refused before any derivation
//   96  …  sealed text, the whole 96-byte header being its associated data
//
// The Argon2id output (32 bytes) is not used directly: the cipher key and the key check are two
// subkeys of it (crypto_kdf, context "RavlenSV", ids 1 and 2).
class SealedVault
{
public:
    struct Parameters
    {
        quint32 passes = 3;
        quint32 memoryKiB = 64 * 1024;
    };

    static constexpr qsizetype HeaderSize = 96;
    static constexpr qsizetype TagSize = 16;
    static constexpr qsizetype SaltSize = 16;
    static constexpr qsizetype NonceSize = 24;
    static constexpr char Signature[] = "RavlenSV";
    static constexpr quint8 Version = 1;
    static constexpr quint32 MinPasses = 1;
    static constexpr quint32 MaxPasses = 10;
    static constexpr quint32 MinMemoryKiB = 8;
    static constexpr quint32 MaxMemoryKiB = 1024 * 1024;

    enum class Outcome {
        Opened,
        WrongPassword,
        Damaged, // the file is no sealed vault that a program could have written, or was changed since
        OutOfMemory, // the key could not be derived: the memory it asks for is not to be had now
    };

    // Makes libsodium ready; false when the system gives it no randomness.
    static bool initialize();

    static bool isSealed(QByteArrayView content);

    // Checks everything that can be checked without the password: signature, version, ids, cost,
    // length and header checksum. Nothing is allocated and no key derived.
    static bool checkHeader(QByteArrayView content, Parameters* parameters = nullptr);

    // Opens a sealed vault with the master password (Windows-1251 bytes, as the vault stores it). On
    // success *plain is the vault text and, when asked for, *key the key it was sealed under.
    static Outcome open(QByteArrayView content, QByteArrayView password, QByteArray* plain, SealedKey* key = nullptr);
    // Opens with a key derived before: no derivation. A file sealed under another key is Damaged.
    static Outcome open(QByteArrayView content, const SealedKey& key, QByteArray* plain);

    // Derives a key with a fresh salt: one Argon2id run.
    static Outcome makeKey(QByteArrayView password, Parameters parameters, SealedKey* key);
    // Seals the text under the key with a fresh nonce. Empty if the key is null or the text larger than
    // any data file may be.
    static QByteArray seal(QByteArrayView plain, const SealedKey& key);

    // Whether the key was derived from this password; no derivation.
    static bool isKeyOf(const SealedKey& key, QByteArrayView password);

    // How many key derivations ran in this process; for tests.
    static int derivationCount();
    // Runs at the start of every key derivation, on the thread that derives; for tests that need a
    // derivation held while they look at what the program does meanwhile. An empty hook removes it.
    static void setDerivationHook(std::function<void()> hook);
};
