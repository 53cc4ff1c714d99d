// A sealed vault file as it comes from disk. Whatever its bytes, the header check alone decides whether
// a key is derived: a refused file costs no derivation and no memory, and a file it lets through names a
// cost within the limits and a length that is the file's own.
#include "FuzzCheck.h"

#include "storage/SealedVault.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FUZZ_CHECK(SealedVault::initialize());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArrayView file(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    // The password the starting corpus was sealed with, so that the whole road is covered.
    const QByteArrayView password("\xEF\xE0\xF0\xEE\xEB\xE0"); // "парола" in Windows-1251
    SealedVault::Parameters cost;
    const bool plausible = SealedVault::checkHeader(file, &cost);
    FUZZ_CHECK(!plausible || SealedVault::isSealed(file));
    if (!plausible) {
        const int before = SealedVault::derivationCount();
        QByteArray plain;
        FUZZ_CHECK(SealedVault::open(file, password, &plain) == SealedVault::Outcome::Damaged);
        FUZZ_CHECK(SealedVault::derivationCount() == before);
        FUZZ_CHECK(plain.isEmpty());
        return 0;
    }
    FUZZ_CHECK(cost.passes >= SealedVault::MinPasses && cost.passes <= SealedVault::MaxPasses);
    FUZZ_CHECK(cost.memoryKiB >= SealedVault::MinMemoryKiB && cost.memoryKiB <= SealedVault::MaxMemoryKiB);
    FUZZ_CHECK(file.size() >= SealedVault::HeaderSize + SealedVault::TagSize);
    // A real cost would make every run take a second; the cheap ones cover the same code.
    if (cost.memoryKiB > 1024 || cost.passes > 2)
        return 0;
    QByteArray plain;
    const SealedVault::Outcome outcome = SealedVault::open(file, password, &plain);
    FUZZ_CHECK(outcome != SealedVault::Outcome::OutOfMemory);
    if (outcome == SealedVault::Outcome::Opened)
        FUZZ_CHECK(plain.size() == file.size() - SealedVault::HeaderSize - SealedVault::TagSize);
    else
        FUZZ_CHECK(plain.isEmpty());
    return 0;
}
