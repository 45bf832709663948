// Benchmarks of the binary stream transfers: write and read throughput of records with mixed
// fields (ints, floats, a string, a float vector, a nested struct) against memcpy of the bytes;
// the *AgainstMemcpy forms time both in one run and report the transfer's share of memcpy's
// throughput as "throughput_vs_memcpy"; the *FloorAgainstMemcpy forms do the same for the least a
// reader or writer of the record must do (hand-written field copies with bounds checks); the
// *OneBlockAgainstMemcpy and *LargeBlocksAgainstMemcpy forms time the transfers through caches of
// a single block and through the memory caches' large blocks; the
// *AgainstFloor forms time a transfer and the hand-written floor in each iteration and report
// "throughput_vs_floor", by the caches the transfer goes through (the argument: memory blocks of
// 256 bytes, the memory caches' large blocks, the data files' 7 KiB blocks, one block).
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Containers/EngineString.h"
#include "Runtime/Serialization/MemoryCacheReader.h"
#include "Runtime/Serialization/SerializedFile.h"
#include "Runtime/Serialization/StreamReadTransfer.h"
#include "Runtime/Serialization/StreamWriteTransfer.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>

namespace
{
struct BenchNested
{
    float x = 1, y = 2, z = 3;
    int16_t layer = 4;
    static const char* GetTypeString() { return "BenchNested"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(x, "x");
        transfer.Transfer(y, "y");
        transfer.Transfer(z, "z");
        transfer.Transfer(layer, "layer");
        transfer.Align();
    }
};

struct BenchRecord
{
    int32_t id = 7;
    uint32_t mask = 0xFFu;
    float weight = 0.5f;
    double time = 12.25;
    EngineString name{"benchmark record name"};
    dynamic_array<float> samples;
    BenchNested nested;
    bool enabled = true;

    BenchRecord()
    {
        for (int i = 0; i < 16; ++i)
            samples.push_back(float(i));
    }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(id, "id");
        transfer.Transfer(mask, "mask");
        transfer.Transfer(weight, "weight");
        transfer.Transfer(time, "time");
        transfer.Transfer(name, "name");
        transfer.Transfer(samples, "samples");
        transfer.Transfer(nested, "nested");
        transfer.Transfer(enabled, "enabled");
        transfer.Align();
    }
};

constexpr int kRecordCount = 256;

struct BenchRecords
{
    BenchRecord records[kRecordCount];
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        for (BenchRecord& record : records)
            record.Transfer(transfer);
    }
};

BenchRecords& GetRecords()
{
    static BenchRecords records;
    return records;
}

// The passes are kept out of line so that callgrind counts each apart from its baseline.
template<class Writer>
[[gnu::noinline]] void WriteRecords(dynamic_array<uint8_t>& bytes, uint32_t blockSize = MemoryCacheWriter::kCacheSize)
{
    bytes.clear();
    MemoryCacheWriter cache(&bytes, blockSize);
    Writer writer;
    writer.GetCachedWriter().Init(cache);
    GetRecords().Transfer(writer);
    writer.GetCachedWriter().CompleteWriting();
}

template<class Writer>
void BM_StreamWrite(benchmark::State& state)
{
    dynamic_array<uint8_t> bytes(kMemSerialization);
    WriteRecords<Writer>(bytes);
    const size_t size = bytes.size();
    for (auto _ : state)
    {
        WriteRecords<Writer>(bytes);
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(size));
}

template<class Writer, class Reader>
void BM_StreamRead(benchmark::State& state)
{
    dynamic_array<uint8_t> bytes(kMemSerialization);
    WriteRecords<Writer>(bytes);
    static BenchRecords target;
    for (auto _ : state)
    {
        MemoryCacheReader cache(&bytes);
        Reader reader;
        reader.GetCachedReader().Init(cache, 0, uint32_t(bytes.size()));
        target.Transfer(reader);
        benchmark::DoNotOptimize(reader.GetCachedReader().End());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}

typedef std::chrono::steady_clock Clock;

double NanosecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::nano>(Clock::now() - start).count();
}

// Each iteration copies the record bytes with memcpy and runs the transfer once, timed apart.
template<class Transfer>
void RunAgainstMemcpy(benchmark::State& state, dynamic_array<uint8_t>& bytes, Transfer&& transfer)
{
    dynamic_array<uint8_t> copy(kMemSerialization);
    copy.resize_uninitialized(bytes.size());
    // memcpy of a few dozen KiB is too short for the clock alone: copied in a batch.
    constexpr int kCopies = 16;
    double memcpyNanoseconds = 0;
    double transferNanoseconds = 0;
    for (auto _ : state)
    {
        const Clock::time_point copyStart = Clock::now();
        for (int i = 0; i < kCopies; ++i)
        {
            memcpy(copy.data(), bytes.data(), bytes.size());
            benchmark::DoNotOptimize(copy.data());
            benchmark::ClobberMemory();
        }
        memcpyNanoseconds += NanosecondsSince(copyStart) / kCopies;
        const Clock::time_point transferStart = Clock::now();
        transfer();
        transferNanoseconds += NanosecondsSince(transferStart);
    }
    const double iterations = double(state.iterations());
    state.counters["memcpy_ns"] = memcpyNanoseconds / iterations;
    state.counters["transfer_ns"] = transferNanoseconds / iterations;
    // Both move the same bytes, so the time ratio is the throughput ratio.
    state.counters["throughput_vs_memcpy"] = transferNanoseconds > 0 ? memcpyNanoseconds / transferNanoseconds : 0;
}

// The records read from bytes through a cache over them.
[[gnu::noinline]] void ReadRecords(CacheReaderBase& cache, const dynamic_array<uint8_t>& bytes, BenchRecords& target)
{
    StreamReadTransfer reader;
    reader.GetCachedReader().Init(cache, 0, uint32_t(bytes.size()));
    target.Transfer(reader);
    benchmark::DoNotOptimize(reader.GetCachedReader().End());
}

void ReadAgainstMemcpy(benchmark::State& state, uint32_t blockSize)
{
    dynamic_array<uint8_t> bytes(kMemSerialization);
    WriteRecords<StreamWriteTransfer>(bytes);
    static BenchRecords target;
    RunAgainstMemcpy(state, bytes, [&] {
        MemoryCacheReader cache(&bytes, blockSize);
        ReadRecords(cache, bytes, target);
    });
}

void WriteAgainstMemcpy(benchmark::State& state, uint32_t blockSize)
{
    dynamic_array<uint8_t> bytes(kMemSerialization);
    WriteRecords<StreamWriteTransfer>(bytes);
    dynamic_array<uint8_t> written(kMemSerialization);
    WriteRecords<StreamWriteTransfer>(written);
    RunAgainstMemcpy(state, bytes, [&] {
        WriteRecords<StreamWriteTransfer>(written, blockSize);
        benchmark::DoNotOptimize(written.data());
    });
}

void BM_StreamReadAgainstMemcpy(benchmark::State& state) { ReadAgainstMemcpy(state, MemoryCacheReader::kCacheSize); }
void BM_StreamWriteAgainstMemcpy(benchmark::State& state) { WriteAgainstMemcpy(state, MemoryCacheWriter::kCacheSize); }
// The same transfers through the memory caches' large blocks, as object copies use them.
void BM_StreamReadLargeBlocksAgainstMemcpy(benchmark::State& state) { ReadAgainstMemcpy(state, MemoryCacheReader::kLargeCacheSize); }
void BM_StreamWriteLargeBlocksAgainstMemcpy(benchmark::State& state) { WriteAgainstMemcpy(state, MemoryCacheWriter::kLargeCacheSize); }

// The same transfers through caches of one block that holds all the bytes: what the transfers
// cost without block changes (and, writing, without the memory writer's growth and trim).
void BM_StreamReadOneBlockAgainstMemcpy(benchmark::State& state)
{
    dynamic_array<uint8_t> bytes(kMemSerialization);
    WriteRecords<StreamWriteTransfer>(bytes);
    static BenchRecords target;
    uint8_t* const blocks[1] = {bytes.data()};
    const uint32_t blockSize = (uint32_t(bytes.size()) + 3) & ~3u;
    RunAgainstMemcpy(state, bytes, [&] {
        BlockListCacheReader cache(blocks, uint32_t(bytes.size()), blockSize);
        ReadRecords(cache, bytes, target);
    });
}

class OneBlockCacheWriter : public CacheWriterBase
{
public:
    OneBlockCacheWriter(uint8_t* block, uint32_t blockSize) : m_Block(block), m_BlockSize(blockSize) {}
    bool CompleteWriting(size_t finalSize) override
    {
        m_Written = finalSize;
        return finalSize < m_BlockSize;
    }
    void LockCacheBlock(uint32_t block, uint8_t** blockStart, uint8_t** blockEnd) override
    {
        // Only block 0 exists; a write that reached another would be a failed measurement.
        *blockStart = block == 0 ? m_Block : nullptr;
        *blockEnd = block == 0 ? m_Block + m_BlockSize : nullptr;
    }
    void UnlockCacheBlock(uint32_t) override {}
    uint32_t GetCacheSize() const override { return m_BlockSize; }
    EngineString GetPathName() const override { return EngineString("OneBlock"); }
    size_t GetWritten() const { return m_Written; }

private:
    uint8_t* m_Block;
    uint32_t m_BlockSize;
    size_t m_Written = 0;
};

// The records written into one block; false unless they took exactly the expected bytes.
[[gnu::noinline]] bool WriteRecordsInOneBlock(dynamic_array<uint8_t>& block, size_t expectedSize)
{
    OneBlockCacheWriter cache(block.data(), uint32_t(block.size()));
    StreamWriteTransfer writer;
    writer.GetCachedWriter().Init(cache);
    GetRecords().Transfer(writer);
    const bool complete = writer.GetCachedWriter().CompleteWriting() && cache.GetWritten() == expectedSize;
    benchmark::DoNotOptimize(block.data());
    return complete;
}

void BM_StreamWriteOneBlockAgainstMemcpy(benchmark::State& state)
{
    dynamic_array<uint8_t> bytes(kMemSerialization);
    WriteRecords<StreamWriteTransfer>(bytes);
    dynamic_array<uint8_t> block(kMemSerialization);
    block.resize_uninitialized(bytes.size() * 2);
    bool complete = true;
    RunAgainstMemcpy(state, bytes, [&] { complete &= WriteRecordsInOneBlock(block, bytes.size()); });
    if (!complete)
        state.SkipWithError("the records did not fit the one block");
}

// The nested struct as both floors below visit it.
template<class Floor, class Nested>
void FloorNested(Floor& floor, Nested& nested)
{
    floor.Value(nested.x);
    floor.Value(nested.y);
    floor.Value(nested.z);
    floor.Value(nested.layer);
    floor.Align();
}

// The least a reader of this layout must do, timed against the same memcpy: every field read by
// hand with a memcpy and a check against the bytes left, the string assigned into its existing
// storage, the samples resized in place and copied whole. No blocks and no error state.
class FloorReader
{
public:
    FloorReader(const uint8_t* data, size_t size) : m_Cursor(data), m_Begin(data), m_End(data + size) {}
    template<class T>
    void Value(T& value)
    {
        if (size_t(m_End - m_Cursor) < sizeof(T))
        {
            value = T();
            m_Cursor = m_End;
            return;
        }
        memcpy(&value, m_Cursor, sizeof(T));
        m_Cursor += sizeof(T);
    }
    void Align() { m_Cursor = m_Begin + ((size_t(m_Cursor - m_Begin) + 3) & ~size_t(3)); }
    void Record(BenchRecord& record)
    {
        Value(record.id);
        Value(record.mask);
        Value(record.weight);
        Value(record.time);
        int32_t length = 0;
        Value(length);
        if (length < 0 || size_t(length) > size_t(m_End - m_Cursor))
            length = 0;
        record.name.Assign(reinterpret_cast<const char*>(m_Cursor), size_t(length));
        m_Cursor += length;
        Align();
        int32_t count = 0;
        Value(count);
        if (count < 0 || uint64_t(count) * sizeof(float) > uint64_t(m_End - m_Cursor))
            count = 0;
        record.samples.resize_uninitialized(size_t(count));
        if (count != 0)
            memcpy(record.samples.data(), m_Cursor, size_t(count) * sizeof(float));
        m_Cursor += size_t(count) * sizeof(float);
        Align();
        FloorNested(*this, record.nested);
        uint8_t enabled = 0;
        Value(enabled);
        record.enabled = enabled != 0;
        Align();
    }
    size_t Position() const { return size_t(m_Cursor - m_Begin); }

private:
    const uint8_t* m_Cursor;
    const uint8_t* m_Begin;
    const uint8_t* m_End;
};

// The writer's counterpart: into a buffer grown by doubling, every field checked against the room
// left, then trimmed to the bytes written.
class FloorWriter
{
public:
    explicit FloorWriter(dynamic_array<uint8_t>& bytes) : m_Bytes(bytes) { m_Bytes.clear(); }
    template<class T>
    void Value(const T& value) { Bytes(&value, sizeof(T)); }
    void Bytes(const void* source, size_t size)
    {
        if (m_Bytes.capacity() - m_Position < size)
            m_Bytes.reserve((m_Position + size) * 2);
        memcpy(m_Bytes.data() + m_Position, source, size);
        m_Position += size;
    }
    void Align()
    {
        // Four zero bytes stored, the cursor moved by the padding only: no variable-length copy.
        const size_t pad = (4 - m_Position % 4) % 4;
        const uint32_t zero = 0;
        Value(zero);
        m_Position -= 4 - pad;
    }
    void Record(const BenchRecord& record)
    {
        Value(record.id);
        Value(record.mask);
        Value(record.weight);
        Value(record.time);
        Value(int32_t(record.name.size()));
        Bytes(record.name.c_str(), record.name.size());
        Align();
        Value(int32_t(record.samples.size()));
        Bytes(record.samples.data(), record.samples.size() * sizeof(float));
        Align();
        FloorNested(*this, record.nested);
        Value(uint8_t(record.enabled));
        Align();
    }
    void Complete() { m_Bytes.resize_uninitialized(m_Position); }

private:
    dynamic_array<uint8_t>& m_Bytes;
    size_t m_Position = 0;
};

// The floors over every record.
[[gnu::noinline]] void ReadRecordsByHand(const dynamic_array<uint8_t>& bytes, BenchRecords& target)
{
    FloorReader reader(bytes.data(), bytes.size());
    for (BenchRecord& record : target.records)
        reader.Record(record);
    benchmark::DoNotOptimize(reader.Position());
}

[[gnu::noinline]] void WriteRecordsByHand(dynamic_array<uint8_t>& written)
{
    FloorWriter writer(written);
    for (const BenchRecord& record : GetRecords().records)
        writer.Record(record);
    writer.Complete();
    benchmark::DoNotOptimize(written.data());
}

void BM_StreamReadFloorAgainstMemcpy(benchmark::State& state)
{
    dynamic_array<uint8_t> bytes(kMemSerialization);
    WriteRecords<StreamWriteTransfer>(bytes);
    static BenchRecords target;
    RunAgainstMemcpy(state, bytes, [&] { ReadRecordsByHand(bytes, target); });
}

void BM_StreamWriteFloorAgainstMemcpy(benchmark::State& state)
{
    dynamic_array<uint8_t> bytes(kMemSerialization);
    WriteRecords<StreamWriteTransfer>(bytes);
    dynamic_array<uint8_t> written(kMemSerialization);
    RunAgainstMemcpy(state, bytes, [&] { WriteRecordsByHand(written); });
}

// The caches a transfer reads or writes through in the *AgainstFloor forms.
enum FloorCache
{
    kFloorMemoryBlocks = 0,
    kFloorMemoryLargeBlocks = 1,
    kFloorFileBlocks = 2,
    kFloorOneBlock = 3,
};

const char* FloorCacheLabel(int64_t cache)
{
    switch (cache)
    {
        case kFloorMemoryBlocks: return "memory, 256-byte blocks";
        case kFloorMemoryLargeBlocks: return "memory, large blocks";
        case kFloorFileBlocks: return "7 KiB blocks, as data files";
        default: return "one block";
    }
}

// Each iteration runs the floor and the transfer once each, timed apart, in alternating order so
// that neither always meets the caches the other left.
template<class Transfer, class Floor>
void RunAgainstFloor(benchmark::State& state, Transfer&& transfer, Floor&& floor)
{
    double floorNanoseconds = 0;
    double transferNanoseconds = 0;
    bool floorFirst = true;
    for (auto _ : state)
    {
        for (int step = 0; step < 2; ++step)
        {
            const bool runFloor = (step == 0) == floorFirst;
            const Clock::time_point start = Clock::now();
            if (runFloor)
                floor();
            else
                transfer();
            (runFloor ? floorNanoseconds : transferNanoseconds) += NanosecondsSince(start);
        }
        floorFirst = !floorFirst;
    }
    const double iterations = double(state.iterations());
    state.counters["floor_ns"] = floorNanoseconds / iterations;
    state.counters["transfer_ns"] = transferNanoseconds / iterations;
    state.counters["throughput_vs_floor"] = transferNanoseconds > 0 ? floorNanoseconds / transferNanoseconds : 0;
    state.SetLabel(FloorCacheLabel(state.range(0)));
}

void BM_StreamReadAgainstFloor(benchmark::State& state)
{
    dynamic_array<uint8_t> bytes(kMemSerialization);
    WriteRecords<StreamWriteTransfer>(bytes);
    static BenchRecords target;
    static BenchRecords floorTarget;
    const int64_t kind = state.range(0);
    // The blocks of a block-list cache over the bytes: 7 KiB pieces, or the whole as one.
    const uint32_t blockSize = kind == kFloorFileBlocks ? kSerializedFileCacheBlockSize : (uint32_t(bytes.size()) + 3) & ~3u;
    dynamic_array<uint8_t*> blocks(kMemSerialization);
    for (size_t offset = 0; offset < bytes.size(); offset += blockSize)
        blocks.push_back(bytes.data() + offset);
    RunAgainstFloor(
        state,
        [&] {
            MemoryCacheReader memory(&bytes, kind == kFloorMemoryLargeBlocks ? MemoryCacheReader::kLargeCacheSize : MemoryCacheReader::kCacheSize);
            BlockListCacheReader list(blocks.data(), uint32_t(bytes.size()), blockSize);
            ReadRecords(kind == kFloorMemoryBlocks || kind == kFloorMemoryLargeBlocks ? static_cast<CacheReaderBase&>(memory) : list, bytes, target);
        },
        [&] { ReadRecordsByHand(bytes, floorTarget); });
}

void BM_StreamWriteAgainstFloor(benchmark::State& state)
{
    dynamic_array<uint8_t> bytes(kMemSerialization);
    WriteRecords<StreamWriteTransfer>(bytes);
    dynamic_array<uint8_t> written(kMemSerialization);
    WriteRecords<StreamWriteTransfer>(written);
    dynamic_array<uint8_t> floorWritten(kMemSerialization);
    dynamic_array<uint8_t> block(kMemSerialization);
    block.resize_uninitialized(bytes.size() * 2);
    const int64_t kind = state.range(0);
    bool complete = true;
    RunAgainstFloor(
        state,
        [&] {
            if (kind == kFloorOneBlock)
            {
                complete &= WriteRecordsInOneBlock(block, bytes.size());
                return;
            }
            WriteRecords<StreamWriteTransfer>(written, kind == kFloorMemoryLargeBlocks ? MemoryCacheWriter::kLargeCacheSize : MemoryCacheWriter::kCacheSize);
            complete &= written.size() == bytes.size();
            benchmark::DoNotOptimize(written.data());
        },
        [&] { WriteRecordsByHand(floorWritten); });
    if (!complete)
        state.SkipWithError("the transfer did not write the records' bytes");
}

void BM_StreamMemcpyBaseline(benchmark::State& state)
{
    dynamic_array<uint8_t> bytes(kMemSerialization);
    WriteRecords<StreamWriteTransfer>(bytes);
    dynamic_array<uint8_t> copy(kMemSerialization);
    copy.resize_uninitialized(bytes.size());
    for (auto _ : state)
    {
        memcpy(copy.data(), bytes.data(), bytes.size());
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
}

BENCHMARK_TEMPLATE(BM_StreamWrite, StreamWriteTransfer);
BENCHMARK_TEMPLATE(BM_StreamWrite, StreamWriteTransferSwapped);
BENCHMARK_TEMPLATE(BM_StreamRead, StreamWriteTransfer, StreamReadTransfer);
BENCHMARK_TEMPLATE(BM_StreamRead, StreamWriteTransferSwapped, StreamReadTransferSwapped);
BENCHMARK(BM_StreamMemcpyBaseline);
BENCHMARK(BM_StreamReadAgainstMemcpy);
BENCHMARK(BM_StreamWriteAgainstMemcpy);
BENCHMARK(BM_StreamReadFloorAgainstMemcpy);
BENCHMARK(BM_StreamReadOneBlockAgainstMemcpy);
BENCHMARK(BM_StreamReadLargeBlocksAgainstMemcpy);
BENCHMARK(BM_StreamWriteLargeBlocksAgainstMemcpy);
BENCHMARK(BM_StreamWriteOneBlockAgainstMemcpy);
BENCHMARK(BM_StreamWriteFloorAgainstMemcpy);
BENCHMARK(BM_StreamReadAgainstFloor)->Arg(kFloorMemoryBlocks)->Arg(kFloorMemoryLargeBlocks)->Arg(kFloorFileBlocks)->Arg(kFloorOneBlock);
BENCHMARK(BM_StreamWriteAgainstFloor)->Arg(kFloorMemoryBlocks)->Arg(kFloorMemoryLargeBlocks)->Arg(kFloorOneBlock);
