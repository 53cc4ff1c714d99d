// Any Ravlen.ini either gives a safe offset or an error text; never a crash and never an unsafe offset.
#include "FuzzCheck.h"

#include "storage/Settings.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Settings settings;
    settings.offset = -1;
    QString error;
    if (Settings::parse(
            QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)), &settings, &error)) {
        FUZZ_CHECK(Settings::isSafeOffset(settings.offset));
    } else {
        FUZZ_CHECK(!error.isEmpty());
        FUZZ_CHECK(settings.offset == -1);
    }
    return 0;
}
