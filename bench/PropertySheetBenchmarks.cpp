// The property sheet against its plain alternatives: set and find by id against
// std::unordered_map, flattening against memcpy of the same bytes; and the sub-program blob
// reader in bytes per second against memcpy of the blob.
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/SerializedProgram.h"
#include "Runtime/Shaders/SubProgramBlob.h"
#include "Runtime/Shaders/SubProgramBlobTestSupport.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

namespace
{
    // A pass binds tens of properties: 24 floats and 24 vectors.
    constexpr int kPropertyCount = 24;

    // Float ids run from 100 to 123 and vector ids from 200 to 223, so the two kinds never share
    // an id. With base 1 and i = 3, id 103 holds 4 and id 203 holds {1, 2, 3, 3}. The map
    // benchmark repeats these ids and values by hand, so a change here belongs there too.
    void FillSheet(PropertySheet& sheet, float base)
    {
        for (int i = 0; i < kPropertyCount; ++i)
        {
            const float v[4] = {base, base + 1, base + 2, float(i)};
            sheet.SetFloat(100 + i, base + float(i));
            sheet.SetVector(200 + i, v);
        }
    }

    void BM_PropertySheetSetAndFind(benchmark::State& state)
    {
        PropertySheet sheet(kMemShader);
        float base = 0.0f;
        for (auto _ : state)
        {
            // Emptying happens inside the timed loop, as it does for the maps, so both sides pay
            // for clearing, 48 sets and 48 finds per iteration.
            sheet.Clear(true);
            FillSheet(sheet, base);
            float sum = 0.0f;
            for (int i = 0; i < kPropertyCount; ++i)
            {
                // The entry goes to the getter without a check for a miss; that holds because
                // FillSheet has just set every id looked up here.
                sum += sheet.GetFloatAt(sheet.FindEntry(100 + i, kPropertyKindFloat));
                float v[4];
                sheet.GetVectorAt(sheet.FindEntry(200 + i, kPropertyKindVector), v);
                // Only the first component is added, as on the map side, so both loops reach the
                // same sum: 276 + 48 * base, which is 276 in the first iteration and 324 in the
                // second.
                sum += v[0];
            }
            benchmark::DoNotOptimize(sum);
            base += 1.0f;
        }
    }
    BENCHMARK(BM_PropertySheetSetAndFind);

    void BM_UnorderedMapSetAndFind(benchmark::State& state)
    {
        // One map per value type. Clearing a node-based map frees its elements, so each iteration
        // inserts all 48 anew.
        std::unordered_map<int32_t, float> floats;
        std::unordered_map<int32_t, std::array<float, 4>> vectors;
        float base = 0.0f;
        for (auto _ : state)
        {
            floats.clear();
            vectors.clear();
            for (int i = 0; i < kPropertyCount; ++i)
            {
                floats[100 + i] = base + float(i);
                vectors[200 + i] = {base, base + 1, base + 2, float(i)};
            }
            float sum = 0.0f;
            for (int i = 0; i < kPropertyCount; ++i)
            {
                sum += floats.find(100 + i)->second;
                sum += vectors.find(200 + i)->second[0];
            }
            benchmark::DoNotOptimize(sum);
            base += 1.0f;
        }
    }
    BENCHMARK(BM_UnorderedMapSetAndFind);

    void BM_PropertySheetFlatten(benchmark::State& state)
    {
        PropertySheet sheet(kMemShader);
        FillSheet(sheet, 1.0f);
        // Called once before the loop, so the cost of this call stays out of the flattening time.
        sheet.UpdateHash();
        // The sheet does not change after this point, so one buffer of this size serves every
        // iteration and no allocation is timed.
        std::vector<uint8_t> buffer(sheet.GetFlattenedSize());
        for (auto _ : state)
        {
            sheet.FlattenTo(buffer.data());
            benchmark::DoNotOptimize(buffer.data());
        }
        state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(buffer.size()));
    }
    BENCHMARK(BM_PropertySheetFlatten);

    void BM_MemcpyOfFlattenedSize(benchmark::State& state)
    {
        // The sheet only supplies the byte count; the bytes copied are a plain fill of ones.
        PropertySheet sheet(kMemShader);
        FillSheet(sheet, 1.0f);
        std::vector<uint8_t> source(sheet.GetFlattenedSize(), 1), buffer(sheet.GetFlattenedSize());
        for (auto _ : state)
        {
            std::memcpy(buffer.data(), source.data(), source.size());
            benchmark::DoNotOptimize(buffer.data());
        }
        state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(buffer.size()));
    }
    BENCHMARK(BM_MemcpyOfFlattenedSize);

    // A typical variant: a few keywords, 4 KB of code, three buffers of 16 parameters, bindings.
    std::vector<uint8_t> TypicalBlob()
    {
        SubProgramBlobWriter w;
        w.Header(201708220u, 25, {"BENCH_A", "BENCH_B", "BENCH_C"});
        w.Code(std::string(4096, 'c'));
        w.Channels(0, {{0, 12}, {1, 13}, {3, 14}, {7, 15}});
        // Record count: it must equal the number of passes of the loop below.
        w.Word(3);
        for (int record = 0; record < 3; ++record)
        {
            // The last word, 16, is the number of parameters the inner loop writes. Their final
            // argument steps by 16, from 0 to 240.
            w.String("Buffer" + std::to_string(record)).Word(512).Word(16);
            for (int p = 0; p < 16; ++p)
                w.Parameter("_Parameter" + std::to_string(p), 0, p % 4 == 0 ? 4 : 1, 4, p % 4 == 0, 0, uint32_t(p * 16));
            w.Word(0);
        }
        // Six bindings follow: four textures and two buffers. Buffer0 has a record above but no
        // binding.
        w.Word(6);
        for (int t = 0; t < 4; ++t)
            w.Binding("_Texture" + std::to_string(t), 0, uint32_t(t), 0x002u | (uint32_t(t) << 8), true, 0);
        w.Binding("Buffer1", 1, 0, 0);
        w.Binding("Buffer2", 1, 1, 0);
        return w.bytes;
    }

    void BM_SubProgramBlobRead(benchmark::State& state)
    {
        const std::vector<uint8_t> blob = TypicalBlob();
        for (auto _ : state)
        {
            size_t codeOffset = 0;
            SerializedSubProgram* program = ReadSubProgramBlob(blob.data(), blob.data() + blob.size(), codeOffset);
            benchmark::DoNotOptimize(program);
            // Each pass frees the program it read, so the measured time covers reading and
            // deleting, and memory does not grow with the iteration count.
            DeleteSubProgramFromBlob(program);
        }
        state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(blob.size()));
    }
    BENCHMARK(BM_SubProgramBlobRead);

    void BM_MemcpyOfBlob(benchmark::State& state)
    {
        const std::vector<uint8_t> blob = TypicalBlob();
        // Sized before the loop, so only the copy is timed, over the same byte count the reader
        // benchmark reports.
        std::vector<uint8_t> copy(blob.size());
        for (auto _ : state)
        {
            std::memcpy(copy.data(), blob.data(), blob.size());
            benchmark::DoNotOptimize(copy.data());
        }
        state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(blob.size()));
    }
    BENCHMARK(BM_MemcpyOfBlob);
}
