// A vault file is read line by line: each line, with CR LF put back, must give the input again, and a
// last line without one gets it.
#include "FuzzCheck.h"

#include "storage/VaultCodec.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    // Offset 0 leaves every code as it is, so the lines themselves can be compared.
    const QByteArray joined = VaultCodec::decodeFileContent(input, 0);
    const QByteArray expected = input.isEmpty() || input.endsWith("\r\n") ? input : input + "\r\n";
    FUZZ_CHECK(joined == expected);
    return 0;
}
