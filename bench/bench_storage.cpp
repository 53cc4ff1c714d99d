// Throughput of the storage layer against a plain memory copy of the same size.

#include "storage/TextFile.h"
#include "storage/VaultCodec.h"

#include <benchmark/benchmark.h>

#include <QStringList>

#include <cstring>

using namespace Qt::StringLiterals;

namespace {

constexpr int Offset = 7;

// Registers a benchmark at five sizes from 1 KiB to 16 MiB. The argument is in bytes, so 16 KiB
// becomes 16384.
void sizes(benchmark::internal::Benchmark* b)
{
    for (const long kib : {1L, 16L, 256L, 4096L, 16384L})
        b->Arg(kib * 1024);
}

QByteArray plainText(qsizetype size)
{
    QByteArray text(size, Qt::Uninitialized);
    // Each byte is 0x20 plus (i * 37) mod 0xE0, so values stay in 0x20..0xFF and never hold CR or
    // LF. For example, i = 7 gives 259 mod 224 = 35, which is 0x43.
    for (qsizetype i = 0; i < size; ++i)
        text[i] = static_cast<char>(0x20 + (i * 37) % 0xE0);
    return text;
}

// Values of a few dozen characters, as vault fields are, filling about the given size when written.
QStringList fieldValues(qsizetype size)
{
    // The samples hold a comma, quotes and Cyrillic letters, so the field writer and reader meet
    // them.
    const QStringList samples {u"https://поща.example.bg/вход?user=1,2"_s, u"Иван Петров"_s, u"Па\"ро\"ла-я-123"_s};
    QStringList values;
    qsizetype written = 0;
    for (qsizetype i = 0; written < size; ++i) {
        const QString& v = samples.at(i % samples.size());
        values.append(v);
        // Six is added per value as a rough allowance for what writing adds. The list stops once
        // this estimate reaches size, so size 0 gives an empty list. The count is in characters,
        // not bytes.
        written += v.size() + 6;
    }
    return values;
}

QByteArray fieldText(qsizetype size)
{
    FieldWriter writer;
    for (const QString& v : fieldValues(size))
        writer.writeField(v);
    return writer.data();
}

void BM_Memcpy(benchmark::State& state)
{
    const QByteArray src = plainText(state.range(0));
    QByteArray dst(src.size(), Qt::Uninitialized);
    for (auto _ : state) {
        std::memcpy(dst.data(), src.constData(), src.size());
        // DoNotOptimize and ClobberMemory keep the copy from being dropped as a store that is
        // never read.
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * src.size());
}

void BM_Scramble(benchmark::State& state)
{
    const QByteArray plain = plainText(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(VaultCodec::scramble(plain, Offset));
    state.SetBytesProcessed(state.iterations() * plain.size());
}

void BM_Decode(benchmark::State& state)
{
    // Decoding runs on the encoded file, so the bytes processed count the file's length, not the
    // text's.
    const QByteArray file = VaultCodec::encodeFileContent(plainText(state.range(0)), Offset);
    for (auto _ : state)
        benchmark::DoNotOptimize(VaultCodec::decodeFileContent(file, Offset));
    state.SetBytesProcessed(state.iterations() * file.size());
}

void BM_FieldRead(benchmark::State& state)
{
    const QByteArray text = fieldText(state.range(0));
    for (auto _ : state) {
        FieldReader reader(text);
        QString value;
        while (reader.readField(&value))
            benchmark::DoNotOptimize(value);
    }
    // The field text only comes close to the requested size, so throughput uses its real length.
    state.SetBytesProcessed(state.iterations() * text.size());
}

void BM_FieldWrite(benchmark::State& state)
{
    const QStringList values = fieldValues(state.range(0));
    qsizetype bytes = 0;
    for (auto _ : state) {
        FieldWriter writer;
        for (const QString& v : values)
            writer.writeField(v);
        // Every iteration writes the same values, so the size from any run stands for all of them.
        bytes = writer.data().size();
        benchmark::DoNotOptimize(writer.data());
    }
    state.SetBytesProcessed(state.iterations() * bytes);
}

} // namespace

// Memcpy is the baseline that the other four are compared against at each size.
BENCHMARK(BM_Memcpy)->Apply(sizes);
BENCHMARK(BM_Scramble)->Apply(sizes);
BENCHMARK(BM_Decode)->Apply(sizes);
BENCHMARK(BM_FieldRead)->Apply(sizes);
BENCHMARK(BM_FieldWrite)->Apply(sizes);

BENCHMARK_MAIN();
