// Benchmarks of UTF-8 to UTF-16 conversion throughput on ASCII and on mixed multi-byte text.
#include "Runtime/Utilities/UnicodeConversion.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

// Text is built until it holds at least the requested number of bytes. ASCII grows one byte at a
// time and ends exactly there; mixed text adds whole pieces, so no character is cut but the end
// may overshoot. One round of pieces is 17 bytes, so a request for 64 stops at 66.
static std::string MakeText(size_t bytes, bool mixed)
{
    // Mixed: ASCII, two-, three- and four-byte characters in turn.
    static const char* const kMixedPieces[] = {"a", "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "text ", "\xD0\x96"};
    std::string text;
    size_t piece = 0;
    while (text.size() < bytes)
    {
        if (mixed)
            text += kMixedPieces[piece++ % (sizeof(kMixedPieces) / sizeof(kMixedPieces[0]))];
        else
            text += static_cast<char>('a' + text.size() % 26);
    }
    return text;
}

static void RunUTF8ToUTF16(benchmark::State& state, bool mixed)
{
    const std::string text = MakeText(static_cast<size_t>(state.range(0)), mixed);
    // One unit per input byte is enough: sequences of one to three bytes give one unit, four bytes
    // give two.
    std::vector<uint16_t> out(text.size());
    for (auto _ : state)
    {
        int count = 0;
        bool ok = ConvertUTF8ToUTF16(text.data(), static_cast<int>(text.size()), out.data(), &count);
        benchmark::DoNotOptimize(ok);
        benchmark::DoNotOptimize(count);
        // Makes the writes to out count as observed, so they can't be dropped.
        benchmark::ClobberMemory();
    }
    // Uses the real text size, so overshoot is counted.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}

static void BM_UTF8ToUTF16_ASCII(benchmark::State& state) { RunUTF8ToUTF16(state, false); }
static void BM_UTF8ToUTF16_Mixed(benchmark::State& state) { RunUTF8ToUTF16(state, true); }
BENCHMARK(BM_UTF8ToUTF16_ASCII)->Arg(64)->Arg(64 * 1024);
BENCHMARK(BM_UTF8ToUTF16_Mixed)->Arg(64)->Arg(64 * 1024);
