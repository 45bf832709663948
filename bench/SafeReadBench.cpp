// Benchmarks of the converting reader: safe-read throughput of a record with mixed fields, over
// data of the same layout and over data with one renamed and converted field, against memcpy of
// the same bytes; BM_SafeRead_SameLayoutAgainstStreamRead times the safe read and the stream read
// of the same bytes in one run and reports their ratio as "safe_over_stream".
#include "Runtime/Serialization/FieldRenameRegistry.h"
#include "Runtime/Serialization/SafeReadConversions.h"
#include "Runtime/Serialization/SafeReadTestTypes.h"
#include "Runtime/Serialization/StreamReadTransfer.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>

namespace
{
    // A nested type with its own transfer, which makes the reader descend one level. The elements
    // of position are stored as three separately named fields, not as an array.
    struct BenchNested
    {
        float position[3] = {1, 2, 3};
        int32_t layer = 5;
        bool visible = true;

        static const char* GetTypeString() { return "BenchNested"; }

        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(position[0], "x");
            transfer.Transfer(position[1], "y");
            transfer.Transfer(position[2], "z");
            transfer.Transfer(layer, "m_Layer");
            transfer.Transfer(visible, "m_Visible");
            // The bool ends the fields at 12 + 4 + 1 = 17 bytes; the alignment pads to the next
            // boundary, so that whatever follows does not start at an odd offset.
            transfer.Align();
        }
    };

    // The current layout; with kStoredOlder the score is stored as the int "m_Score".
    template<bool kStoredOlder>
    struct BenchRecord
    {
        int32_t ints[8] = {1, 2, 3, 4, 5, 6, 7, 8};
        float floats[8] = {0.5f, 1.5f, 2.5f, 3.5f, 4.5f, 5.5f, 6.5f, 7.5f};
        // Selects the stored type of the score. Both choices take four bytes, so the two layouts
        // differ in the field's name and type but not in the size of the data.
        typedef std::conditional_t<kStoredOlder, int32_t, float> ScoreType;
        ScoreType score = ScoreType(77);
        EngineString name{"a benchmark record with a name of some length"};
        dynamic_array<float> samples{kMemDefault};
        BenchNested nested;

        // Both instantiations give the same type name. The rename registered under "BenchRecord"
        // therefore applies when data written by the older form is read into the current one.
        static const char* GetTypeString() { return "BenchRecord"; }

        // One function serves to build the type tree, write the bytes and read them back. The
        // order of the calls is the stored order, so moving or adding a field changes all of these
        // together.
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            static const char* const intNames[8] = {"m_I0", "m_I1", "m_I2", "m_I3", "m_I4", "m_I5", "m_I6", "m_I7"};
            static const char* const floatNames[8] = {"m_F0", "m_F1", "m_F2", "m_F3", "m_F4", "m_F5", "m_F6", "m_F7"};
            for (int i = 0; i < 8; ++i)
                transfer.Transfer(ints[i], intNames[i]);
            for (int i = 0; i < 8; ++i)
                transfer.Transfer(floats[i], floatNames[i]);
            transfer.Transfer(score, kStoredOlder ? "m_Score" : "m_Points");
            transfer.Transfer(name, "m_Name");
            transfer.Transfer(samples, "m_Samples");
            transfer.Transfer(nested, "m_Nested");
        }
    };

    // The input of one benchmark: a type tree and the bytes it describes, both made from the same
    // record. With kStoredOlder they hold the older layout, while the benchmarks read into the
    // current one.
    template<bool kStoredOlder>
    struct BenchData
    {
        TypeTree tree{kMemTypeTree};
        dynamic_array<uint8_t> bytes{kMemDefault};

        BenchData()
        {
            // The conversions and the rename have to be in place before the first read, or the int
            // "m_Score" could not be matched to the float "m_Points". They are registered for the
            // same-layout data as well, so both runs read under the same setup.
            RegisterSafeReadConversions();
            RegisterFieldRename("BenchRecord", "m_Score", "m_Points");
            BenchRecord<kStoredOlder> record;
            // 256 floats from 0 to 63.75, 1,024 bytes in all, so this array makes up most of the
            // record's data.
            for (int i = 0; i < 256; ++i)
                record.samples.push_back(float(i) * 0.25f);
            SafeReadTest::BuildTree(record, tree);
            SafeReadTest::WriteStream<StreamWriteTransfer>(record, bytes);
        }
    };

    // The destination is the current layout whatever was stored; only the data varies with
    // kStoredOlder. The same code thus times a plain match and a field found by rename and
    // converted.
    template<bool kStoredOlder>
    void SafeReadRecord(benchmark::State& state)
    {
        BenchData<kStoredOlder> data;
        for (auto _ : state)
        {
            // Made anew in every iteration and inside the timing, so the read has to fill an empty
            // samples array each time. The stream benchmarks do this too, and the cost of the
            // construction cancels out in a comparison.
            BenchRecord<false> record;
            SafeReadTest::SafeRead(record, data.tree.Root(), data.bytes, 0);
            benchmark::DoNotOptimize(record.score);
            benchmark::DoNotOptimize(record.samples.data());
        }
        // Counts the stored bytes, not the size of the record in memory, so the rate can be set
        // beside the stream read and the memcpy of the same data.
        state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.bytes.size()));
    }
}

static void BM_SafeRead_SameLayout(benchmark::State& state)
{
    SafeReadRecord<false>(state);
}
BENCHMARK(BM_SafeRead_SameLayout);

static void BM_SafeRead_RenamedConvertedField(benchmark::State& state)
{
    SafeReadRecord<true>(state);
}
BENCHMARK(BM_SafeRead_RenamedConvertedField);

// The plain stream read of the same bytes, for scale.
static void BM_SafeRead_StreamReadSameBytes(benchmark::State& state)
{
    // Only the current layout will do here: this read is not given the type tree, so the bytes
    // must follow the order of BenchRecord<false>::Transfer exactly.
    BenchData<false> data;
    for (auto _ : state)
    {
        BenchRecord<false> record;
        MemoryCacheReader cache(&data.bytes);
        StreamReadTransfer transfer;
        // The reader is bound to the whole byte range before the transfer and closed with End
        // after it. The cache and the transfer are made anew for each read, so no position carries
        // over from the last one.
        transfer.GetCachedReader().Init(cache, 0, uint32_t(data.bytes.size()));
        transfer.Transfer(record, "Base");
        transfer.GetCachedReader().End();
        benchmark::DoNotOptimize(record.score);
        benchmark::DoNotOptimize(record.samples.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.bytes.size()));
}
BENCHMARK(BM_SafeRead_StreamReadSameBytes);

static void BM_SafeRead_MemcpySameBytes(benchmark::State& state)
{
    BenchData<false> data;
    dynamic_array<uint8_t> copy(kMemDefault);
    // Sized before the loop and left unfilled, since each iteration overwrites all of it; the
    // timing then holds nothing but the copy.
    copy.resize_uninitialized(data.bytes.size());
    for (auto _ : state)
    {
        memcpy(copy.data(), data.bytes.data(), data.bytes.size());
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.bytes.size()));
}
BENCHMARK(BM_SafeRead_MemcpySameBytes);

// The framework's own time for this benchmark covers both batches, 16 reads an iteration, and says
// little. The results are the three counters, taken from the clock readings below.
static void BM_SafeRead_SameLayoutAgainstStreamRead(benchmark::State& state)
{
    typedef std::chrono::steady_clock Clock;
    BenchData<false> data;
    // One read is too short for the clock alone: each side reads a batch.
    constexpr int kReads = 8;
    double safeNanoseconds = 0;
    double streamNanoseconds = 0;
    for (auto _ : state)
    {
        const Clock::time_point safeStart = Clock::now();
        for (int i = 0; i < kReads; ++i)
        {
            BenchRecord<false> record;
            SafeReadTest::SafeRead(record, data.tree.Root(), data.bytes, 0);
            benchmark::DoNotOptimize(record.samples.data());
        }
        // One reading both ends the safe batch and starts the stream batch, so no gap between them
        // goes uncounted or is counted twice.
        const Clock::time_point streamStart = Clock::now();
        for (int i = 0; i < kReads; ++i)
        {
            BenchRecord<false> record;
            MemoryCacheReader cache(&data.bytes);
            StreamReadTransfer transfer;
            transfer.GetCachedReader().Init(cache, 0, uint32_t(data.bytes.size()));
            transfer.Transfer(record, "Base");
            transfer.GetCachedReader().End();
            benchmark::DoNotOptimize(record.samples.data());
        }
        const Clock::time_point end = Clock::now();
        // Divided by the batch size, so the sum grows by the time of one read per iteration, and
        // dividing by the iterations at the end gives the average for a single read.
        safeNanoseconds += std::chrono::duration<double, std::nano>(streamStart - safeStart).count() / kReads;
        streamNanoseconds += std::chrono::duration<double, std::nano>(end - streamStart).count() / kReads;
    }
    const double iterations = double(state.iterations());
    state.counters["safe_ns"] = safeNanoseconds / iterations;
    state.counters["stream_ns"] = streamNanoseconds / iterations;
    // The ratio of the sums equals the ratio of the averages, as both sides ran equally often. It
    // falls back to 0 if no stream time was measured, which avoids a division by zero.
    state.counters["safe_over_stream"] = streamNanoseconds > 0 ? safeNanoseconds / streamNanoseconds : 0;
}
BENCHMARK(BM_SafeRead_SameLayoutAgainstStreamRead);
