// The cost of a sealed vault: the login of a sealed vault against a scrambled one (time and peak
// memory), the key derivation alone at several costs, and a reseal under a kept key (a save).

#include "storage/Cp1251.h"
#include "storage/MemoryWipe.h"
#include "storage/SafeFile.h"
#include "storage/SealedVault.h"
#include "storage/Vault.h"
#include "storage/VaultCodec.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QTemporaryDir>

#include <cstdlib>
#include <functional>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

constexpr int Offset = 7;
const QString Master = u"Главна-Парола 2024"_s;

Vault fullVault()
{
    Vault vault;
    vault.masterPassword = Master;
    for (int s = 0; s < Vault::SlotCount; ++s) {
        vault.slotList[s] = {u"https://пример%1.bg/вход"_s.arg(s + 1),
                             u"потребител%1@example.org"_s.arg(s + 1),
                             u"Тайна-%1-яЯ-дълга-парола"_s.arg(s + 1)};
    }
    return vault;
}

struct Files
{
    Files()
    {
        SealedVault::initialize();
        scrambled = QDir(dir.path()).filePath(u"scrambled.Dat"_s);
        sealed = QDir(dir.path()).filePath(u"sealed.Dat"_s);
        const QByteArray text = fullVault().serialize();
        VaultCodec::encodeFile(scrambled, text, Offset, nullptr);
        SealedKey key;
        SealedVault::makeKey(Cp1251::encode(Master), SealedVault::Parameters {}, &key);
        SafeFile::write(sealed, SealedVault::seal(text, key), nullptr);
    }
    QTemporaryDir dir;
    QString scrambled;
    QString sealed;
};

const Files& files()
{
    static const Files instance;
    return instance;
}

// What the login does with a vault file: read it, open it, find its 61 fields, compare the password.
bool loginScrambled()
{
    QByteArray content;
    if (!SafeFile::read(files().scrambled, &content, nullptr))
        return false;
    Vault vault;
    const bool ok = Vault::isWhole(Vault::decode(content, Vault::Source::VaultFile, Offset, &vault, nullptr))
        && vault.matchesMasterPassword(Master);
    vault.wipe();
    return ok;
}

bool loginSealed()
{
    QByteArray content;
    if (!SafeFile::read(files().sealed, &content, nullptr))
        return false;
    QByteArray plain;
    SealedKey key;
    if (SealedVault::open(content, Cp1251::encode(Master), &plain, &key) != SealedVault::Outcome::Opened)
        return false;
    Vault vault;
    const bool ok = Vault::isWhole(Vault::decode(plain, Vault::Source::WorkFile, Offset, &vault, nullptr))
        && vault.matchesMasterPassword(Master);
    MemoryWipe::release(plain);
    vault.wipe();
    return ok;
}

// The peak resident memory of one run of the work in a child process, above that of a child that does
// nothing: what the work itself adds at its peak, in KiB.
double peakKiB(const std::function<bool()>& work)
{
    const auto childPeak = [](const std::function<bool()>* job) -> long {
        int channel[2];
        if (::pipe(channel) != 0)
            return -1;
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(channel[0]);
            long peak = -1;
            if (!job || (*job)()) {
                rusage usage = {};
                ::getrusage(RUSAGE_SELF, &usage);
                peak = usage.ru_maxrss;
            }
            [[maybe_unused]] const ssize_t sent = ::write(channel[1], &peak, sizeof peak);
            ::_exit(0);
        }
        ::close(channel[1]);
        long peak = -1;
        if (::read(channel[0], &peak, sizeof peak) != ssize_t(sizeof peak))
            peak = -1;
        ::close(channel[0]);
        ::waitpid(child, nullptr, 0);
        return peak;
    };
    return double(childPeak(&work) - childPeak(nullptr));
}

void BM_LoginScrambled(benchmark::State& state)
{
    files();
    for (auto _ : state)
        benchmark::DoNotOptimize(loginScrambled());
    state.counters["peak_extra_KiB"] = peakKiB(loginScrambled);
}

void BM_LoginSealed(benchmark::State& state)
{
    files();
    for (auto _ : state)
        benchmark::DoNotOptimize(loginSealed());
    state.counters["peak_extra_KiB"] = peakKiB(loginSealed);
}

// The key derivation alone at a memory cost of state.range(0) MiB and state.range(1) passes.
void BM_KeyDerivation(benchmark::State& state)
{
    SealedVault::initialize();
    const SealedVault::Parameters cost {quint32(state.range(1)), quint32(state.range(0) * 1024)};
    const QByteArray password = Cp1251::encode(Master);
    for (auto _ : state) {
        SealedKey key;
        benchmark::DoNotOptimize(SealedVault::makeKey(password, cost, &key));
    }
    state.counters["peak_extra_KiB"] = peakKiB([&] {
        SealedKey key;
        return SealedVault::makeKey(password, cost, &key) == SealedVault::Outcome::Opened;
    });
}

// A save of an open sealed vault: a fresh nonce under the key kept since the login.
void BM_Reseal(benchmark::State& state)
{
    SealedVault::initialize();
    SealedKey key;
    SealedVault::makeKey(Cp1251::encode(Master), SealedVault::Parameters {}, &key);
    const QByteArray text = fullVault().serialize();
    for (auto _ : state)
        benchmark::DoNotOptimize(SealedVault::seal(text, key));
}

} // namespace

BENCHMARK(BM_LoginScrambled)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_LoginSealed)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_KeyDerivation)
    ->Args({16, 3})
    ->Args({64, 1})
    ->Args({64, 3})
    ->Args({64, 10})
    ->Args({256, 3})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_Reseal)->Unit(benchmark::kMicrosecond)->UseRealTime();

BENCHMARK_MAIN();
