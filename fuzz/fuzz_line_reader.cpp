// Reads lines until none is left; the lines, each with CR LF put back, must give the input again.
#include "FuzzCheck.h"

#include "storage/TextFile.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    FieldReader reader(input);
    QByteArray line;
    QByteArray joined;
    while (reader.readLine(&line)) {
        FUZZ_CHECK(!line.contains("\r\n"));
        joined.append(line);
        joined.append("\r\n");
    }
    FUZZ_CHECK(reader.atEnd());
    const QByteArray expected = input.isEmpty() || input.endsWith("\r\n") ? input : input + "\r\n";
    FUZZ_CHECK(joined == expected);
    return 0;
}
