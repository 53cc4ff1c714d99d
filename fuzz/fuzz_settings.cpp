// Any Ravlen.ini either gives a safe offset and a clipboard time in range, or an error text that
// leaves the settings untouched; never a crash.
#include "FuzzCheck.h"

#include "storage/Settings.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Settings settings;
    settings.offset = -1;
    settings.clipboardSeconds = -1;
    QString error;
    if (Settings::parse(
            QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)), &settings, &error)) {
        FUZZ_CHECK(Settings::isSafeOffset(settings.offset));
        FUZZ_CHECK(settings.clipboardSeconds >= 0 && settings.clipboardSeconds <= Settings::MaxClipboardSeconds);
    } else {
        FUZZ_CHECK(!error.isEmpty());
        FUZZ_CHECK(settings.offset == -1);
        FUZZ_CHECK(settings.clipboardSeconds == -1);
    }
    return 0;
}
