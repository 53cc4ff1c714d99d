// Bytes read from a file must be written back unchanged. Text typed by a user, taken here as UTF-16,
// encodes to the code page with "?" for what it cannot hold, never Qt's substitute 0x1A, and reads
// back as its NFC form whenever canStore() says it can be stored.
#include "FuzzCheck.h"

#include "storage/Cp1251.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QString read = Cp1251::decode(bytes);
    FUZZ_CHECK(read.size() == bytes.size());
    FUZZ_CHECK(Cp1251::encode(read) == bytes);
    FUZZ_CHECK(Cp1251::canStore(read));

    QString typed(static_cast<qsizetype>(size / 2), Qt::Uninitialized);
    std::memcpy(typed.data(), data, size / 2 * sizeof(char16_t));
    const QString normal = Cp1251::normalized(typed);
    const QByteArray stored = Cp1251::encode(typed);
    if (!normal.contains(QChar(0x1A)))
        FUZZ_CHECK(!stored.contains('\x1A'));
    if (Cp1251::canStore(typed))
        FUZZ_CHECK(Cp1251::decode(stored) == normal);
    return 0;
}
