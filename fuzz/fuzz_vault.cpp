// A vault file as it comes from disk: decoded, then read as vault text. A vault that reads must write
// back and read again as itself, and its vault file must decode to its text.
#include "FuzzCheck.h"

#include "storage/Settings.h"
#include "storage/Vault.h"
#include "storage/VaultCodec.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    constexpr int offset = Settings::DefaultOffset;
    const QByteArray file(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QByteArray plain = VaultCodec::decodeFileContent(file, offset);
    FUZZ_CHECK(VaultCodec::scramble(plain, offset).startsWith(file));

    Vault vault;
    QString error;
    if (!Vault::parse(plain, &vault, &error)) {
        FUZZ_CHECK(!error.isEmpty());
        return 0;
    }
    const QByteArray text = vault.serialize();
    Vault again;
    FUZZ_CHECK(Vault::parse(text, &again, &error));
    FUZZ_CHECK(again == vault);
    const QByteArray stored = VaultCodec::encodeFileContent(text, offset);
    FUZZ_CHECK(VaultCodec::decodeFileContent(stored, offset) == text + VaultCodec::unscramble("\r\n", offset));
    return 0;
}
