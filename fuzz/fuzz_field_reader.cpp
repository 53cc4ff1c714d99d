// Reads fields until none is left; every value read must write and read back as itself.
#include "FuzzCheck.h"

#include "storage/TextFile.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FieldReader reader(QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
    QString value;
    // Every successful read consumes at least one byte, so this ends.
    for (std::size_t reads = 0; reader.readField(&value); ++reads) {
        FUZZ_CHECK(reads <= size);
        FieldWriter writer;
        writer.writeField(value);
        FieldReader again(writer.data());
        QString back;
        FUZZ_CHECK(again.readField(&back));
        FUZZ_CHECK(back == value);
        FUZZ_CHECK(again.atEnd());
    }
    FUZZ_CHECK(reader.atEnd());
    return 0;
}
