// Tests of the write cursor over the memory writer cache: block changes, exact block ends,
// alignment, repositioning, foreign buffers and round trips through the read cursor.
#include "Runtime/Serialization/CachedStreamWriter.h"

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Memory/MemoryReportCapture.h"
#include "Runtime/Serialization/CachedStreamReader.h"
#include "Runtime/Serialization/MemoryCacheReader.h"

#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

namespace
{
// The log adds a line break to every reported message; compare the messages themselves.
std::string WithoutLogNewline(const std::string& text)
{
    return !text.empty() && text.back() == '\n' ? text.substr(0, text.size() - 1) : text;
}
}

TEST(CachedStreamWriter, ExactlyOneBlockEndsWithTheNextBlockLockedAndTrimsTheVector)
{
    dynamic_array<uint8_t> bytes;
    MemoryCacheWriter cache(&bytes);
    CachedStreamWriter writer;
    writer.Init(cache);
    uint8_t data[256];
    for (int i = 0; i < 256; ++i)
        data[i] = uint8_t(i);
    writer.WriteBytes(data, sizeof(data));
    EXPECT_EQ(1u, writer.GetBlockIndex());
    EXPECT_EQ(256u, writer.GetPosition());
    EXPECT_EQ(512u, bytes.size());
    EXPECT_TRUE(writer.CompleteWriting());
    EXPECT_EQ(256u, bytes.size());
    EXPECT_EQ(256u, bytes.capacity());
    EXPECT_EQ(0, memcmp(data, bytes.data(), 256));
    EXPECT_EQ(0, cache.GetLockCount());
}

TEST(CachedStreamWriter, ValuesStraddlingBlocksRoundTripThroughTheReader)
{
    for (uint32_t lead : {250u, 252u, 253u, 254u, 255u, 256u, 511u})
    {
        dynamic_array<uint8_t> bytes;
        MemoryCacheWriter cache(&bytes);
        CachedStreamWriter writer;
        writer.Init(cache);
        for (uint32_t i = 0; i < lead; ++i)
            writer.WriteValue(uint8_t(i));
        const int32_t integer = 0x12345678;
        const float number = -2.5f;
        const uint64_t wide = 0x0102030405060708ull;
        const uint16_t shortValue = 0xBEEF;
        writer.WriteInt32(&integer);
        writer.WriteFloat(&number);
        writer.WriteValue(wide);
        writer.WriteValue(shortValue);
        ASSERT_TRUE(writer.CompleteWriting());
        ASSERT_EQ(lead + 18, bytes.size());
        ASSERT_EQ(lead + 18, writer.GetPosition());

        MemoryCacheReader readCache(&bytes);
        CachedStreamReader reader;
        reader.Init(readCache, 0, uint32_t(bytes.size()));
        for (uint32_t i = 0; i < lead; ++i)
        {
            uint8_t byte = 0;
            reader.ReadValue(byte);
            ASSERT_EQ(uint8_t(i), byte);
        }
        int32_t readInteger = 0;
        float readNumber = 0;
        uint64_t readWide = 0;
        uint16_t readShort = 0;
        reader.ReadInt32(&readInteger);
        reader.ReadValue(readNumber);
        reader.ReadValue(readWide);
        reader.ReadValue(readShort);
        EXPECT_EQ(integer, readInteger) << lead;
        EXPECT_EQ(number, readNumber) << lead;
        EXPECT_EQ(wide, readWide) << lead;
        EXPECT_EQ(shortValue, readShort) << lead;
        EXPECT_EQ(lead + 18, reader.End());
        EXPECT_FALSE(reader.HasReadOutOfBounds());
    }
}

TEST(CachedStreamWriter, ByteRunsAcrossABlockEndRoundTripAtEveryOffset)
{
    // Every split of a short run between two blocks, on both sides of the pieces copied as one
    // access, two overlapping ones or bytes: the writer's and the reader's block changes.
    const uint32_t lengths[] = {1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 24, 33};
    for (uint32_t length : lengths)
    {
        for (uint32_t lead = 256 - length - 1; lead <= 257; ++lead)
        {
            uint8_t run[40];
            for (uint32_t i = 0; i < length; ++i)
                run[i] = uint8_t(0xA0 + i);
            dynamic_array<uint8_t> bytes;
            MemoryCacheWriter cache(&bytes);
            CachedStreamWriter writer;
            writer.Init(cache);
            for (uint32_t i = 0; i < lead; ++i)
                writer.WriteValue(uint8_t(i));
            writer.WriteBytes(run, length);
            writer.WriteValue(uint8_t(0x5A));
            ASSERT_TRUE(writer.CompleteWriting());
            ASSERT_EQ(lead + length + 1, bytes.size());
            for (uint32_t i = 0; i < length; ++i)
                ASSERT_EQ(run[i], bytes[lead + i]) << length << " at " << lead << " byte " << i;
            EXPECT_EQ(uint8_t(lead - 1), bytes[lead - 1]) << length << " at " << lead;
            EXPECT_EQ(0x5A, bytes[lead + length]) << length << " at " << lead;

            MemoryCacheReader readCache(&bytes);
            CachedStreamReader reader;
            reader.Init(readCache, 0, uint32_t(bytes.size()));
            reader.Skip(lead);
            uint8_t out[42];
            memset(out, 0xEE, sizeof(out));
            reader.ReadBytes(out, length);
            uint8_t last = 0;
            reader.ReadValue(last);
            EXPECT_EQ(0, memcmp(run, out, length)) << length << " at " << lead;
            EXPECT_EQ(0xEE, out[length]) << length << " at " << lead;
            EXPECT_EQ(0x5A, last) << length << " at " << lead;
            EXPECT_EQ(lead + length + 1, reader.End());
            EXPECT_FALSE(reader.HasReadOutOfBounds());
        }
    }
}

TEST(CachedStreamWriter, LargeWritesSpanManyBlocks)
{
    std::vector<uint8_t> data(1500);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = uint8_t(i * 31 + 1);
    dynamic_array<uint8_t> bytes;
    MemoryCacheWriter cache(&bytes);
    CachedStreamWriter writer;
    writer.Init(cache);
    writer.WriteValue(uint8_t(0x55));
    writer.WriteBytes(data.data(), data.size());
    EXPECT_TRUE(writer.CompleteWriting());
    ASSERT_EQ(1501u, bytes.size());
    EXPECT_EQ(0x55, bytes[0]);
    EXPECT_EQ(0, memcmp(data.data(), bytes.data() + 1, data.size()));
}

TEST(CachedStreamWriter, AlignPadsWithZerosToTheNextMultipleOfFour)
{
    // Also where the padding ends exactly at a block end or begins in the next block.
    const uint32_t cases[][2] = {{0, 0}, {1, 4}, {2, 4}, {3, 4}, {4, 4}, {251, 252}, {253, 256}, {254, 256}, {255, 256}, {256, 256}, {257, 260}, {511, 512}};
    for (const auto& c : cases)
    {
        dynamic_array<uint8_t> bytes;
        MemoryCacheWriter cache(&bytes);
        CachedStreamWriter writer;
        writer.Init(cache);
        for (uint32_t i = 0; i < c[0]; ++i)
            writer.WriteValue(uint8_t(0xFF));
        writer.Align();
        EXPECT_EQ(c[1], writer.GetPosition()) << c[0];
        writer.CompleteWriting();
        ASSERT_EQ(c[1], bytes.size());
        for (uint32_t i = c[0]; i < c[1]; ++i)
            EXPECT_EQ(0, bytes[i]) << c[0];
    }
}

TEST(CachedStreamWriter, SetPositionOverwritesEarlierBytes)
{
    dynamic_array<uint8_t> bytes;
    MemoryCacheWriter cache(&bytes);
    CachedStreamWriter writer;
    writer.Init(cache);
    for (int32_t i = 0; i < 100; ++i)
        writer.WriteInt32(&i);
    const uint32_t end = writer.GetPosition();
    writer.SetPosition(4);
    const int32_t marker = -7;
    writer.WriteInt32(&marker);
    writer.SetPosition(256);
    writer.WriteInt32(&marker);
    writer.SetPosition(end);
    EXPECT_TRUE(writer.CompleteWriting());
    ASSERT_EQ(400u, bytes.size());
    int32_t values[100];
    memcpy(values, bytes.data(), sizeof(values));
    for (int32_t i = 0; i < 100; ++i)
        EXPECT_EQ(i == 1 || i == 64 ? -7 : i, values[i]) << i;
    EXPECT_EQ(0, cache.GetLockCount());
}

TEST(CachedStreamWriter, AlignAfterSetPositionWritesOnlyThePadding)
{
    dynamic_array<uint8_t> bytes;
    MemoryCacheWriter cache(&bytes);
    CachedStreamWriter writer;
    writer.Init(cache);
    for (uint32_t i = 0; i < 300; ++i)
        writer.WriteValue(uint8_t(0xFF));
    for (uint32_t position : {1u, 2u, 3u, 253u, 254u, 255u})
    {
        writer.SetPosition(position);
        writer.Align();
        EXPECT_EQ((position + 3) & ~3u, writer.GetPosition()) << position;
    }
    writer.SetPosition(300);
    ASSERT_TRUE(writer.CompleteWriting());
    ASSERT_EQ(300u, bytes.size());
    for (uint32_t i = 0; i < 300; ++i)
    {
        const bool padding = (i >= 1 && i < 4) || (i >= 253 && i < 256);
        EXPECT_EQ(padding ? 0 : 0xFF, bytes[i]) << i;
    }
}

TEST(MemoryCacheWriter, ForeignBufferIsReplacedByAnOwnedCopy)
{
    uint8_t foreign[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    dynamic_array<uint8_t> bytes;
    bytes.assign_external(foreign, 8, 8);
    MemoryCacheWriter cache(&bytes);
    CachedStreamWriter writer;
    writer.Init(cache);
    EXPECT_TRUE(bytes.owns_data());
    EXPECT_NE(foreign, bytes.data());
    EXPECT_EQ(0, memcmp(foreign, bytes.data(), 8));
    writer.SetPosition(8);
    const int32_t value = 9;
    writer.WriteInt32(&value);
    EXPECT_TRUE(writer.CompleteWriting());
    EXPECT_EQ(12u, bytes.size());
    EXPECT_EQ(5, bytes[4]);
    EXPECT_EQ(9, bytes[8]);
    EXPECT_EQ(8, foreign[7]);
}

TEST(MemoryCacheWriter, TrimThatCannotAllocateKeepsTheWrittenBytes)
{
    // Room for both blocks from the start, so that only the trim allocates.
    dynamic_array<uint8_t> bytes(kMemSerialization);
    bytes.reserve(512);
    MemoryCacheWriter cache(&bytes);
    CachedStreamWriter writer;
    writer.Init(cache);
    for (uint32_t i = 0; i < 300; ++i)
        writer.WriteValue(uint8_t(i * 7));
    MemoryReportCapture reports;
    MemoryManager::FailAllocationsForTests(kMemSerialization, 0);
    EXPECT_TRUE(writer.CompleteWriting());
    MemoryManager::FailAllocationsForTests(kMemSerialization, -1);
    ASSERT_EQ(300u, bytes.size());
    for (uint32_t i = 0; i < 300; ++i)
        EXPECT_EQ(uint8_t(i * 7), bytes[i]) << i;
    bool reported = false;
    for (const CapturedMemoryReport& report : reports.GetReports())
        reported |= report.mode == kLogModeOutOfMemoryError;
    EXPECT_TRUE(reported);
}

TEST(MemoryCacheWriter, BlockThatCannotBeAllocatedFailsTheWritingWithoutOverrunningTheBuffer)
{
    // A foreign buffer of one block, with guard bytes after it: growing it needs a new buffer.
    struct
    {
        uint8_t block[256];
        uint8_t guard[512];
    } storage;
    memset(storage.guard, 0xCC, sizeof(storage.guard));
    dynamic_array<uint8_t> bytes(kMemSerialization);
    bytes.assign_external(storage.block, 0, sizeof(storage.block));
    MemoryCacheWriter cache(&bytes);
    CachedStreamWriter writer;
    writer.Init(cache);
    MemoryReportCapture reports;
    MemoryManager::FailAllocationsForTests(kMemSerialization, 0);
    // Blocks 1 and 2 cannot be had: their bytes must not land after the block the buffer holds.
    for (uint32_t i = 0; i < 700; ++i)
        writer.WriteValue(uint8_t(i * 3));
    const bool completed = writer.CompleteWriting();
    MemoryManager::FailAllocationsForTests(kMemSerialization, -1);
    EXPECT_FALSE(completed);
    EXPECT_EQ(0, cache.GetLockCount());
    EXPECT_FALSE(bytes.owns_data());
    ASSERT_LE(bytes.size(), bytes.capacity());
    for (uint32_t i = 0; i < 256; ++i)
        EXPECT_EQ(uint8_t(i * 3), storage.block[i]) << i;
    for (uint32_t i = 0; i < sizeof(storage.guard); ++i)
        ASSERT_EQ(0xCC, storage.guard[i]) << i;
    bool reported = false;
    for (const CapturedMemoryReport& report : reports.GetReports())
        reported |= report.mode == kLogModeOutOfMemoryError;
    EXPECT_TRUE(reported);
}

TEST(MemoryCacheWriter, CapacityDoublesAsBlocksAreLocked)
{
    dynamic_array<uint8_t> bytes;
    MemoryCacheWriter cache(&bytes);
    uint8_t* start = nullptr;
    uint8_t* end = nullptr;
    const size_t expected[][2] = {{0, 256}, {1, 512}, {2, 1024}, {3, 1024}, {8, 2304}};
    for (const auto& c : expected)
    {
        cache.LockCacheBlock(uint32_t(c[0]), &start, &end);
        EXPECT_EQ(c[1], bytes.capacity()) << c[0];
        EXPECT_EQ((c[0] + 1) * 256, bytes.size());
        EXPECT_EQ(bytes.data() + c[0] * 256, start);
        EXPECT_EQ(start + 256, end);
        cache.UnlockCacheBlock(uint32_t(c[0]));
    }
}

TEST(MemoryCacheWriter, BufferThatComesWithRoomGrowsByTheBlockPastItThenDoubles)
{
    // {room reserved before, block locked, capacity after}: blocks inside the room leave it, the
    // first one past it adds the block only, the next ones double.
    const size_t cases[][3] = {
        {1000, 2, 1000}, {1000, 3, 1024}, {1000, 4, 2048}, {1000, 9, 4096},
        {256, 0, 256}, {256, 1, 512}, {256, 2, 1024}, {768, 7, 2048}, {768, 8, 4096},
    };
    for (const auto& c : cases)
    {
        dynamic_array<uint8_t> bytes(kMemSerialization);
        bytes.reserve(c[0]);
        MemoryCacheWriter cache(&bytes);
        uint8_t* start = nullptr;
        uint8_t* end = nullptr;
        for (uint32_t block = 0; block <= c[1]; ++block)
        {
            cache.LockCacheBlock(block, &start, &end);
            cache.UnlockCacheBlock(block);
        }
        EXPECT_EQ(c[2], bytes.capacity()) << c[0] << " " << c[1];
        EXPECT_EQ((c[1] + 1) * 256, bytes.size()) << c[0] << " " << c[1];
        EXPECT_EQ(bytes.data() + c[1] * 256, start) << c[0] << " " << c[1];
        EXPECT_EQ(start + 256, end) << c[0] << " " << c[1];
    }
}

TEST(CacheWriterBase, AddressOfMemoryIsUnsupportedByDefault)
{
    class NullWriter : public CacheWriterBase
    {
    public:
        bool CompleteWriting(size_t) override { return true; }
        void LockCacheBlock(uint32_t, uint8_t**, uint8_t**) override {}
        void UnlockCacheBlock(uint32_t) override {}
        uint32_t GetCacheSize() const override { return 256; }
        EngineString GetPathName() const override { return EngineString("null"); }
    };
    NullWriter writer;
    LogTestCapture capture;
    EXPECT_EQ(nullptr, writer.GetAddressOfMemory());
    EXPECT_FALSE(writer.WriteHeaderAndCloseFile());
    ASSERT_EQ(1u, capture.listened.size());
    EXPECT_EQ("GetAddressOfMemory called on CacheWriterBase which does not support it", WithoutLogNewline(capture.listened[0].text));
}

TEST(MemoryCacheWriter, LargeBlocksThatCannotBeAllocatedLandInTheScratchBlockAndFailTheWriting)
{
    // {block size, bytes written}: the first block in a foreign buffer of exactly its size, the
    // next ones refused; every byte past the first block must go to the scratch block.
    const uint32_t cases[][2] = {{4096, 3 * 4096 + 7}, {1024, 5000}, {4096, 4097}};
    for (const auto& c : cases)
    {
        struct
        {
            uint8_t block[4096];
            uint8_t guard[4096];
        } storage;
        memset(&storage, 0xCC, sizeof(storage));
        dynamic_array<uint8_t> bytes(kMemSerialization);
        bytes.assign_external(storage.block, 0, c[0]);
        MemoryCacheWriter cache(&bytes, c[0]);
        ASSERT_EQ(c[0], cache.GetCacheSize());
        CachedStreamWriter writer;
        writer.Init(cache);
        MemoryReportCapture reports;
        MemoryManager::FailAllocationsForTests(kMemSerialization, 0);
        for (uint32_t i = 0; i < c[1]; ++i)
            writer.WriteValue(uint8_t(i * 5));
        const bool completed = writer.CompleteWriting();
        MemoryManager::FailAllocationsForTests(kMemSerialization, -1);
        EXPECT_FALSE(completed) << c[0];
        EXPECT_EQ(0, cache.GetLockCount()) << c[0];
        EXPECT_FALSE(bytes.owns_data()) << c[0];
        for (uint32_t i = 0; i < c[0]; ++i)
            ASSERT_EQ(uint8_t(i * 5), storage.block[i]) << c[0] << " " << i;
        // Past the buffer (a smaller block's ends inside storage.block) nothing was written.
        for (uint32_t i = c[0]; i < sizeof(storage.block); ++i)
            ASSERT_EQ(0xCC, storage.block[i]) << c[0] << " " << i;
        for (uint32_t i = 0; i < sizeof(storage.guard); ++i)
            ASSERT_EQ(0xCC, storage.guard[i]) << c[0] << " " << i;
        bool reported = false;
        for (const CapturedMemoryReport& report : reports.GetReports())
            reported |= report.mode == kLogModeOutOfMemoryError;
        EXPECT_TRUE(reported) << c[0];
    }
}

namespace
{
// Hands a memory writer's blocks out through the interface alone, so that a cursor over it takes
// the general path: the reference for the direct one a cursor takes over the memory writer itself.
class ForwardingWriter : public CacheWriterBase
{
public:
    explicit ForwardingWriter(MemoryCacheWriter& cache) : m_Cache(cache) {}
    bool CompleteWriting(size_t finalSize) override { return m_Cache.CompleteWriting(finalSize); }
    void LockCacheBlock(uint32_t block, uint8_t** blockStart, uint8_t** blockEnd) override { m_Cache.LockCacheBlock(block, blockStart, blockEnd); }
    void UnlockCacheBlock(uint32_t block) override { m_Cache.UnlockCacheBlock(block); }
    uint32_t GetCacheSize() const override { return m_Cache.GetCacheSize(); }
    EngineString GetPathName() const override { return m_Cache.GetPathName(); }

private:
    MemoryCacheWriter& m_Cache;
};

enum WriterStep
{
    kWriteValue1,
    kWriteValue2,
    kWriteValue4,
    kWriteValue8,
    kWriteBytes,
    kWriteAlign,
    kWriteSetPosition,
    kWriteStepCount
};

struct WriterOperation
{
    WriterStep step;
    uint32_t amount;
};

// The cursor's state after every operation, then the result, the bytes and the capacity.
std::vector<uint64_t> TraceWriting(CacheWriterBase& cache, const MemoryCacheWriter& counted, dynamic_array<uint8_t>& bytes, const std::vector<WriterOperation>& operations)
{
    std::vector<uint64_t> trace;
    CachedStreamWriter writer;
    writer.Init(cache);
    // Moves go back only as far as every byte before them has been written.
    uint32_t written = 0;
    uint8_t source[800];
    for (uint32_t i = 0; i < sizeof(source); ++i)
        source[i] = uint8_t(i * 11 + 3);
    for (const WriterOperation& operation : operations)
    {
        const uint32_t amount = operation.amount;
        switch (operation.step)
        {
            case kWriteValue1: writer.WriteValue(uint8_t(amount)); break;
            case kWriteValue2: writer.WriteValue(uint16_t(amount * 3)); break;
            case kWriteValue4: writer.WriteValue(uint32_t(amount * 7)); break;
            case kWriteValue8: writer.WriteValue(uint64_t(amount) * 0x0101010101ull); break;
            case kWriteBytes: writer.WriteBytes(source, amount); break;
            case kWriteAlign: writer.Align(); break;
            default: writer.SetPosition(written == 0 ? 0 : amount % (written + 1)); break;
        }
        written = writer.GetPosition() > written ? writer.GetPosition() : written;
        trace.push_back(writer.GetPosition());
        trace.push_back(writer.GetBlockIndex());
        trace.push_back(writer.GetRoomInBlock());
        trace.push_back(uint64_t(counted.GetLockCount()));
    }
    trace.push_back(writer.CompleteWriting());
    trace.push_back(uint64_t(counted.GetLockCount()));
    trace.insert(trace.end(), bytes.begin(), bytes.end());
    trace.push_back(bytes.size());
    trace.push_back(bytes.capacity());
    return trace;
}
}

TEST(CachedStreamWriter, MemoryWriterStepsBetweenBlocksAsTheGeneralPathDoes)
{
    // Random writes, alignments and moves back through blocks of random sizes, into buffers that
    // come empty or with room of their own: the direct block changes over the memory writer must
    // give what the virtual ones give.
    uint32_t seed = 0x5eed0c2du;
    const auto next = [&seed](uint32_t range) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % range;
    };
    const uint32_t blockSizes[] = {256, 4, 12, 64, 1024, 4096};
    for (int round = 0; round < 400; ++round)
    {
        const uint32_t blockSize = blockSizes[next(6)];
        const size_t room = next(3) == 0 ? 0 : next(3000);
        std::vector<WriterOperation> operations;
        for (uint32_t i = 0, n = 1 + next(80); i < n; ++i)
        {
            const WriterStep step = WriterStep(next(kWriteStepCount));
            operations.push_back({step, step == kWriteBytes ? next(next(6) == 0 ? 800 : 40) : next(5000)});
        }
        dynamic_array<uint8_t> expectedBytes(kMemSerialization);
        expectedBytes.reserve(room);
        MemoryCacheWriter behind(&expectedBytes, blockSize);
        ForwardingWriter forwarded(behind);
        const std::vector<uint64_t> expected = TraceWriting(forwarded, behind, expectedBytes, operations);
        dynamic_array<uint8_t> bytes(kMemSerialization);
        bytes.reserve(room);
        MemoryCacheWriter direct(&bytes, blockSize);
        EXPECT_EQ(expected, TraceWriting(direct, direct, bytes, operations)) << "round " << round;
    }
}

namespace
{
// count bytes of seed's pattern written one at a time, each block change where a value's makes it.
bool WritePattern(dynamic_array<uint8_t>& bytes, uint32_t blockSize, uint32_t count, uint8_t seed)
{
    MemoryCacheWriter cache(&bytes, blockSize);
    CachedStreamWriter writer;
    writer.Init(cache);
    for (uint32_t i = 0; i < count; ++i)
        writer.WriteValue(uint8_t(i * 7 + seed));
    return writer.CompleteWriting();
}
}

TEST(MemoryCacheWriter, RewritingAsManyBytesIntoTheRoomTheyLeftAllocatesNothing)
{
    // {block size, bytes}: ending inside a block, on a block end, inside the first block, and
    // the stream benchmark's records (whole 256-byte blocks, half a 4 KiB one). The buffer stays
    // where it is and no allocation is asked for, even one that would fail.
    const uint32_t cases[][2] = {{256, 700}, {256, 768}, {256, 34816}, {4096, 34816}, {1024, 10}, {64, 1000}, {4, 9}};
    for (const auto& c : cases)
    {
        dynamic_array<uint8_t> bytes(kMemSerialization);
        ASSERT_TRUE(WritePattern(bytes, c[0], c[1], 0));
        ASSERT_EQ(c[1], bytes.capacity()) << c[0] << " " << c[1];
        const uint8_t* const buffer = bytes.data();
        bytes.clear();
        MemoryReportCapture reports;
        MemoryManager::FailAllocationsForTests(kMemSerialization, 0);
        const bool completed = WritePattern(bytes, c[0], c[1], 5);
        MemoryManager::FailAllocationsForTests(kMemSerialization, -1);
        EXPECT_TRUE(completed) << c[0] << " " << c[1];
        EXPECT_EQ(buffer, bytes.data()) << c[0] << " " << c[1];
        ASSERT_EQ(c[1], bytes.size()) << c[0] << " " << c[1];
        EXPECT_EQ(c[1], bytes.capacity()) << c[0] << " " << c[1];
        for (uint32_t i = 0; i < c[1]; ++i)
            ASSERT_EQ(uint8_t(i * 7 + 5), bytes[i]) << c[0] << " " << c[1] << " byte " << i;
        EXPECT_TRUE(reports.GetReports().empty()) << c[0] << " " << c[1];
    }
}

TEST(MemoryCacheWriter, WritingLeftUnfinishedLeavesItsBytesInTheBuffer)
{
    // Into room of 600 bytes, ending in the block that runs past it: without CompleteWriting the
    // bytes are in the buffer, as every locked block's are.
    dynamic_array<uint8_t> bytes(kMemSerialization);
    bytes.reserve(600);
    {
        MemoryCacheWriter cache(&bytes);
        CachedStreamWriter writer;
        writer.Init(cache);
        for (uint32_t i = 0; i < 650; ++i)
            writer.WriteValue(uint8_t(i * 3));
    }
    ASSERT_EQ(768u, bytes.size());
    for (uint32_t i = 0; i < 650; ++i)
        ASSERT_EQ(uint8_t(i * 3), bytes[i]) << i;
}

namespace
{
// Writes the operations through a cursor over cache and leaves the writing unfinished, the cursor
// going first or, when cacheFirst, the cache; the buffer as then left, up to the farthest byte
// written (the rest of its blocks holds no written bytes), and its size.
std::vector<uint64_t> LeaveWritingUnfinished(dynamic_array<uint8_t>& bytes, uint32_t blockSize, bool forwarded, bool cacheFirst, const std::vector<WriterOperation>& operations)
{
    uint32_t farthest = 0;
    {
        alignas(CachedStreamWriter) uint8_t writerStorage[sizeof(CachedStreamWriter)];
        CachedStreamWriter* writer = new (writerStorage) CachedStreamWriter();
        alignas(MemoryCacheWriter) uint8_t cacheStorage[sizeof(MemoryCacheWriter)];
        MemoryCacheWriter* cache = new (cacheStorage) MemoryCacheWriter(&bytes, blockSize);
        ForwardingWriter forwarding(*cache);
        writer->Init(forwarded ? static_cast<CacheWriterBase&>(forwarding) : *cache);
        uint32_t written = 0;
        for (const WriterOperation& operation : operations)
        {
            const uint32_t amount = operation.amount;
            switch (operation.step)
            {
                case kWriteValue4: writer->WriteValue(uint32_t(amount * 7)); break;
                case kWriteBytes:
                {
                    uint8_t source[800];
                    for (uint32_t i = 0; i < amount; ++i)
                        source[i] = uint8_t(i * 5 + amount);
                    writer->WriteBytes(source, amount);
                    break;
                }
                case kWriteAlign: writer->Align(); break;
                case kWriteSetPosition: writer->SetPosition(written == 0 ? 0 : amount % (written + 1)); break;
                default: writer->WriteValue(uint8_t(amount)); break;
            }
            written = writer->GetPosition() > written ? writer->GetPosition() : written;
        }
        farthest = written;
        if (cacheFirst)
        {
            cache->~MemoryCacheWriter();
            writer->~CachedStreamWriter();
        }
        else
        {
            writer->~CachedStreamWriter();
            cache->~MemoryCacheWriter();
        }
    }
    std::vector<uint64_t> result(bytes.begin(), bytes.begin() + (farthest < bytes.size() ? farthest : bytes.size()));
    result.push_back(bytes.size());
    return result;
}
}

TEST(CachedStreamWriter, WindowLeftOpenAccountsForTheBlocksItReached)
{
    // Writings left unfinished, the cursor or the cache going first, through a window over the
    // memory writer's held blocks and through the virtual block changes: the buffer must hold the
    // same bytes and the same size, that of every block the cursor reached.
    uint32_t seed = 0x0b5e55edu;
    const auto next = [&seed](uint32_t range) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % range;
    };
    const uint32_t blockSizes[] = {256, 4, 12, 64, 1024};
    for (int round = 0; round < 300; ++round)
    {
        const uint32_t blockSize = blockSizes[next(5)];
        const size_t room = next(3) == 0 ? 0 : next(3000);
        const bool cacheFirst = next(2) == 0;
        std::vector<WriterOperation> operations;
        for (uint32_t i = 0, n = 1 + next(60); i < n; ++i)
        {
            const WriterStep step = WriterStep(next(kWriteStepCount));
            operations.push_back({step, step == kWriteBytes ? next(next(6) == 0 ? 800 : 40) : next(5000)});
        }
        dynamic_array<uint8_t> expectedBytes(kMemSerialization);
        expectedBytes.reserve(room);
        const std::vector<uint64_t> expected = LeaveWritingUnfinished(expectedBytes, blockSize, true, cacheFirst, operations);
        dynamic_array<uint8_t> bytes(kMemSerialization);
        bytes.reserve(room);
        EXPECT_EQ(expected, LeaveWritingUnfinished(bytes, blockSize, false, cacheFirst, operations)) << "round " << round;
    }
}

TEST(CachedStreamWriter, CopyOfACursorInAWindowGoesOnThroughTheBlocks)
{
    // The copy writes on from where the original stood; the original, still holding the window,
    // writes no more.
    dynamic_array<uint8_t> bytes(kMemSerialization);
    MemoryCacheWriter cache(&bytes);
    CachedStreamWriter writer;
    writer.Init(cache);
    for (uint32_t i = 0; i < 300; ++i)
        writer.WriteValue(uint8_t(i * 3));
    CachedStreamWriter copy(writer);
    EXPECT_EQ(300u, copy.GetPosition());
    EXPECT_EQ(1u, copy.GetBlockIndex());
    EXPECT_EQ(writer.GetRoomInBlock(), copy.GetRoomInBlock());
    for (uint32_t i = 300; i < 1100; ++i)
        copy.WriteValue(uint8_t(i * 3));
    EXPECT_TRUE(copy.CompleteWriting());
    ASSERT_EQ(1100u, bytes.size());
    for (uint32_t i = 0; i < 1100; ++i)
        ASSERT_EQ(uint8_t(i * 3), bytes[i]) << i;
}
