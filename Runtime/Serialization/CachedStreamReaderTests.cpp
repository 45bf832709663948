// Tests of the read cursor over memory and block-list caches: block straddling, range errors
// reported once, large raw reads, alignment, skipping near 4 GiB and resource image look-ups.
#include "Runtime/Serialization/CachedStreamReader.h"

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Serialization/CacheReaderBase.h"
#include "Runtime/Serialization/MemoryCacheReader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
const char* const kMemoryCorrupted = "The file 'MemoryStream' is corrupted! Remove it and launch kavri again!\n[Position out of bounds!]";

dynamic_array<uint8_t> MakeBytes(size_t count)
{
    dynamic_array<uint8_t> bytes;
    for (size_t i = 0; i < count; ++i)
        bytes.push_back(static_cast<uint8_t>(i * 13 + 7));
    return bytes;
}

// The log adds a line break to every reported message; compare the messages themselves.
std::string WithoutLogNewline(const std::string& text)
{
    return !text.empty() && text.back() == '\n' ? text.substr(0, text.size() - 1) : text;
}

uint8_t ByteAt(size_t i) { return static_cast<uint8_t>(i * 13 + 7); }

std::vector<std::string> Errors(const LogTestCapture& capture)
{
    std::vector<std::string> texts;
    for (const CapturedListenerCall& call : capture.listened)
    {
        EXPECT_EQ(unsigned(kLogModeError), call.mode & unsigned(kLogModeError));
        texts.push_back(WithoutLogNewline(call.text));
    }
    return texts;
}

// A store of nearly 4 GiB whose every block reads as zeros; counts direct reads.
class HugeZeroCache : public CacheReaderBase
{
public:
    void DirectRead(void* destination, size_t, size_t size) override { memset(destination, 0, size); ++directReads; }
    void LockCacheBlock(uint32_t, uint8_t** start, uint8_t** end) override { *start = m_Block; *end = m_Block + sizeof(m_Block); }
    void UnlockCacheBlock(uint32_t) override {}
    uint32_t GetCacheSize() const override { return sizeof(m_Block); }
    EngineString GetPathName() const override { return EngineString("huge"); }
    uint32_t GetFileLength() const override { return 0xFFFFFFFFu; }
    int directReads = 0;

private:
    uint8_t m_Block[256] = {};
};

// Wraps a memory cache and counts the bytes that bypass the blocks.
class CountingCache : public MemoryCacheReader
{
public:
    using MemoryCacheReader::MemoryCacheReader;
    void DirectRead(void* destination, size_t position, size_t size) override
    {
        directBytes += size;
        MemoryCacheReader::DirectRead(destination, position, size);
    }
    size_t directBytes = 0;
};
}

TEST(CachedStreamReader, Int32StraddlingTwoBlocksIsReadWhole)
{
    dynamic_array<uint8_t> bytes = MakeBytes(512);
    MemoryCacheReader cache(&bytes);
    CachedStreamReader reader;
    reader.Init(cache, 0, 512);
    for (uint32_t position : {253u, 254u, 255u, 256u})
    {
        reader.SetAbsolutePosition(position);
        int32_t value = 0;
        reader.ReadInt32(&value);
        int32_t expected;
        memcpy(&expected, bytes.data() + position, 4);
        EXPECT_EQ(expected, value) << position;
        EXPECT_EQ(position + 4, reader.GetAbsolutePosition());
    }
    EXPECT_EQ(260u, reader.End());
    EXPECT_EQ(0, cache.GetLockCount());
    EXPECT_FALSE(reader.HasReadOutOfBounds());
}

TEST(CachedStreamReader, ReadsIntoTheNextBlockAtEveryBoundaryAndEnd)
{
    // Values and byte runs that leave a block: from its end, straddling it, ending exactly at the
    // end of the data or of the bound range, or one byte past either (reported once, zeros).
    struct Case
    {
        uint32_t dataLength;
        uint32_t rangeStart;
        uint32_t rangeSize;
        uint32_t readAt;
        uint32_t readSize; // 2, 4 and 8 as values, any other as raw bytes
        int messages;      // corruption reports of the read, 0 when it succeeds
    };
    const Case cases[] = {
        {600, 0, 600, 256, 4, 0},   // the cursor at the block end: nothing from the locked block
        {600, 0, 600, 254, 4, 0},   // straddling
        {600, 0, 600, 255, 8, 0},
        {600, 0, 600, 255, 2, 0},
        {600, 0, 600, 240, 40, 0},  // bytes straddling
        {512, 0, 512, 256, 256, 0}, // a whole block from the block end, ending with the data
        {600, 0, 600, 100, 400, 0}, // ends in the block after the next
        {300, 0, 300, 254, 46, 0},  // ends exactly at the end of the data, in a short last block
        {300, 0, 300, 254, 47, 2},  // one past it: past the data and past the range
        {300, 0, 300, 298, 4, 2},
        {600, 0, 270, 254, 16, 0},  // ends exactly at the end of the bound range
        {600, 0, 270, 254, 17, 1},  // one past it, the data going on
        {600, 0, 270, 268, 4, 1},
        {600, 20, 300, 254, 8, 0},  // a range that starts inside the first block
        {300, 0, 600, 296, 8, 1},   // a range longer than the data: only the data's check fails
    };
    for (const Case& c : cases)
    {
        dynamic_array<uint8_t> bytes = MakeBytes(c.dataLength);
        MemoryCacheReader cache(&bytes);
        LogTestCapture capture;
        CachedStreamReader reader;
        reader.Init(cache, c.rangeStart, c.rangeSize);
        // A read at a block boundary starts from the end of the block before it.
        const uint32_t lead = c.readAt % MemoryCacheReader::kCacheSize == 0 ? 4 : 0;
        reader.SetAbsolutePosition(c.readAt - lead);
        reader.Skip(lead);
        uint8_t out[512];
        memset(out, 0xEE, sizeof(out));
        uint64_t wide = 0xEEEEEEEEEEEEEEEEull;
        uint32_t word = 0xEEEEEEEEu;
        uint16_t half = 0xEEEE;
        if (c.readSize == 8)
        {
            reader.ReadValue(wide);
            memcpy(out, &wide, 8);
        }
        else if (c.readSize == 4)
        {
            reader.ReadValue(word);
            memcpy(out, &word, 4);
        }
        else if (c.readSize == 2)
        {
            reader.ReadValue(half);
            memcpy(out, &half, 2);
        }
        else
            reader.ReadBytes(out, c.readSize);
        const bool ok = c.messages == 0;
        for (uint32_t i = 0; i < c.readSize; ++i)
            ASSERT_EQ(ok ? ByteAt(c.readAt + i) : 0, out[i]) << c.readAt << "+" << c.readSize << " byte " << i;
        EXPECT_EQ(0xEE, out[c.readSize]);
        EXPECT_EQ(size_t(c.messages), capture.listened.size()) << c.readAt << "+" << c.readSize;
        EXPECT_EQ(!ok, reader.HasReadOutOfBounds());
        if (ok)
        {
            // The cursor goes on from the right place in the block it moved to.
            EXPECT_EQ(c.readAt + c.readSize, reader.GetAbsolutePosition());
            EXPECT_EQ((c.readAt + c.readSize - 1) / MemoryCacheReader::kCacheSize, reader.GetBlockIndex());
            if (c.readAt + c.readSize < c.dataLength && c.readAt + c.readSize < c.rangeStart + c.rangeSize)
            {
                uint8_t next = 0;
                reader.ReadValue(next);
                EXPECT_EQ(ByteAt(c.readAt + c.readSize), next);
            }
        }
        reader.End();
        EXPECT_EQ(0, cache.GetLockCount());
    }
}

TEST(CachedStreamReader, EmptyRangeAtEndOfDataFailsBothChecksOnFirstRead)
{
    dynamic_array<uint8_t> bytes = MakeBytes(256);
    MemoryCacheReader cache(&bytes);
    LogTestCapture capture;
    CachedStreamReader reader;
    reader.Init(cache, 256, 0);
    EXPECT_TRUE(capture.listened.empty());
    int32_t value = -1;
    reader.ReadInt32(&value);
    EXPECT_EQ(0, value);
    EXPECT_EQ((std::vector<std::string>{kMemoryCorrupted, kMemoryCorrupted}), Errors(capture));
    EXPECT_EQ(256u, reader.End());
    EXPECT_EQ(2u, capture.listened.size());
    EXPECT_EQ(0, cache.GetLockCount());
}

TEST(CachedStreamReader, RangeStartingPastTheDataIsReportedWhenItIsOpened)
{
    // Also where the start falls on a block boundary, so that the cursor stands at the start of
    // the empty block there.
    dynamic_array<uint8_t> bytes = MakeBytes(600);
    MemoryCacheReader cache(&bytes);
    const uint32_t starts[] = {601, cache.GetCacheSize() * 3, cache.GetCacheSize() * 3 + 5};
    for (uint32_t start : starts)
    {
        SCOPED_TRACE(start);
        LogTestCapture capture;
        CachedStreamReader reader;
        reader.Init(cache, start, 0);
        EXPECT_EQ((std::vector<std::string>{kMemoryCorrupted}), Errors(capture));
        EXPECT_TRUE(reader.HasReadOutOfBounds());
        EXPECT_EQ(start, reader.End());
        EXPECT_EQ(1u, capture.listened.size());
        EXPECT_EQ(0, cache.GetLockCount());
    }
}

TEST(CachedStreamReader, ReadPastRangeEndReportsOnceAndYieldsZerosAfterwards)
{
    dynamic_array<uint8_t> bytes = MakeBytes(600);
    MemoryCacheReader cache(&bytes);
    LogTestCapture capture;
    CachedStreamReader reader;
    reader.Init(cache, 0, 10);
    reader.Skip(8);
    int32_t value = -1;
    reader.ReadInt32(&value);
    EXPECT_EQ(0, value);
    EXPECT_EQ(std::vector<std::string>{kMemoryCorrupted}, Errors(capture));
    // Everything later reads zeros without another message, even bytes that exist.
    reader.SetAbsolutePosition(0);
    uint8_t block[300];
    memset(block, 0xAA, sizeof(block));
    reader.ReadBytes(block, sizeof(block));
    for (uint8_t byte : block)
        ASSERT_EQ(0, byte);
    value = -1;
    reader.ReadInt32(&value);
    EXPECT_EQ(0, value);
    reader.Skip(1000);
    reader.End();
    EXPECT_EQ(1u, capture.listened.size());
    EXPECT_TRUE(reader.HasReadOutOfBounds());
}

TEST(CachedStreamReader, BytesStillInTheBlockReadAsZerosAfterAnError)
{
    dynamic_array<uint8_t> bytes = MakeBytes(64);
    MemoryCacheReader cache(&bytes);
    LogTestCapture capture;
    CachedStreamReader reader;
    reader.Init(cache, 0, 10);
    reader.Skip(8);
    int64_t wide = -1;
    reader.ReadValue(wide);
    EXPECT_EQ(0, wide);
    uint8_t byte = 0xAA;
    reader.ReadValue(byte);
    EXPECT_EQ(0, byte);
    uint16_t pair = 0xAAAA;
    reader.ReadValue(pair);
    EXPECT_EQ(0, pair);
    EXPECT_EQ(1u, capture.listened.size());
    EXPECT_EQ(8u, reader.End());
}

TEST(CachedStreamReader, LockCurrentBlockResumesAfterTheCallerReleasedIt)
{
    dynamic_array<uint8_t> bytes = MakeBytes(512);
    MemoryCacheReader cache(&bytes);
    CachedStreamReader reader;
    reader.Init(cache, 0, 300);
    reader.SetAbsolutePosition(290);
    cache.UnlockCacheBlock(reader.GetBlockIndex());
    EXPECT_EQ(0, cache.GetLockCount());
    reader.LockCurrentBlock();
    EXPECT_EQ(1, cache.GetLockCount());
    uint8_t out[10];
    reader.ReadBytes(out, sizeof(out));
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(ByteAt(290 + i), out[i]);
    // The end is clamped again: nothing past the range is handed out.
    LogTestCapture capture;
    uint8_t past = 0xAA;
    reader.ReadValue(past);
    EXPECT_EQ(0, past);
    EXPECT_EQ(1u, capture.listened.size());
    reader.End();
    EXPECT_EQ(0, cache.GetLockCount());
}

TEST(CachedStreamReader, SetAbsolutePositionLocksTheBlockThatHoldsThePosition)
{
    // A range that starts inside block 0 and ends inside block 2 (clamped there).
    dynamic_array<uint8_t> bytes = MakeBytes(700);
    MemoryCacheReader cache(&bytes);
    CachedStreamReader reader;
    reader.Init(cache, 8, 592);
    struct Case
    {
        uint32_t position;
        uint32_t block;
    };
    // In the block, at its end (which belongs to the next one), back, skipping one, at the range end.
    const Case cases[] = {{8, 0}, {100, 0}, {255, 0}, {256, 1}, {260, 1}, {12, 0}, {512, 2}, {511, 1}, {600, 2}};
    for (const Case& c : cases)
    {
        reader.SetAbsolutePosition(c.position);
        EXPECT_EQ(c.block, reader.GetBlockIndex()) << c.position;
        EXPECT_EQ(c.position, reader.GetAbsolutePosition()) << c.position;
        if (c.position + 1 <= 600)
        {
            uint8_t value = 0;
            reader.ReadValue(value);
            EXPECT_EQ(ByteAt(c.position), value) << c.position;
        }
    }
    EXPECT_FALSE(reader.HasReadOutOfBounds());
    reader.End();
    EXPECT_EQ(0, cache.GetLockCount());
}

TEST(CachedStreamReader, RangeStartingBeforeTheBoundRangeIsRefused)
{
    dynamic_array<uint8_t> bytes = MakeBytes(600);
    MemoryCacheReader cache(&bytes);
    LogTestCapture capture;
    CachedStreamReader reader;
    reader.Init(cache, 300, 100);
    reader.SetAbsolutePosition(299);
    EXPECT_EQ(std::vector<std::string>{kMemoryCorrupted}, Errors(capture));
    EXPECT_EQ(300u, reader.End());
}

TEST(CachedStreamReader, RawReadsOfAnyLengthMatchTheData)
{
    struct Case
    {
        uint32_t start;
        uint32_t length;
        size_t directBytes;
    };
    const Case cases[] = {
        {0, 3000, 2816},  // 11 whole blocks straight from the store, the tail through a block
        {100, 2500, 2304}, // head to the boundary, 9 whole blocks, tail
        {255, 2, 0},       // straddles one boundary
        {256, 256, 0},     // exactly the locked block: the in-block path
        {2990, 10, 0},
        {17, 0, 0},
    };
    for (const Case& c : cases)
    {
        dynamic_array<uint8_t> bytes = MakeBytes(3000);
        CountingCache cache(&bytes);
        CachedStreamReader reader;
        reader.Init(cache, 0, 3000);
        reader.SetAbsolutePosition(c.start);
        std::vector<uint8_t> out(c.length + 1, 0xEE);
        reader.ReadBytes(out.data(), c.length);
        for (uint32_t i = 0; i < c.length; ++i)
            ASSERT_EQ(ByteAt(c.start + i), out[i]) << c.start << "+" << i;
        EXPECT_EQ(0xEE, out[c.length]);
        EXPECT_EQ(c.directBytes, cache.directBytes) << c.start;
        EXPECT_EQ(c.start + c.length, reader.End());
        EXPECT_FALSE(reader.HasReadOutOfBounds());
    }
}

TEST(CachedStreamReader, ValueAfterLargeRawReadContinuesAtTheRightPosition)
{
    dynamic_array<uint8_t> bytes = MakeBytes(3000);
    MemoryCacheReader cache(&bytes);
    CachedStreamReader reader;
    reader.Init(cache, 0, 3000);
    std::vector<uint8_t> out(2048);
    reader.ReadBytes(out.data(), out.size());
    uint16_t value = 0;
    reader.ReadValue(value);
    uint16_t expected;
    memcpy(&expected, bytes.data() + 2048, 2);
    EXPECT_EQ(expected, value);
    EXPECT_EQ(2050u, reader.End());
}

TEST(CachedStreamReader, AlignRoundsTheAbsolutePositionUpToFour)
{
    const uint32_t cases[][2] = {{0, 0}, {1, 4}, {2, 4}, {3, 4}, {4, 4}, {255, 256}, {257, 260}};
    dynamic_array<uint8_t> bytes = MakeBytes(512);
    MemoryCacheReader cache(&bytes);
    for (const auto& c : cases)
    {
        CachedStreamReader reader;
        reader.Init(cache, 0, 512);
        reader.SetAbsolutePosition(c[0]);
        reader.Align();
        EXPECT_EQ(c[1], reader.GetAbsolutePosition()) << c[0];
        uint8_t byte = 0;
        reader.ReadValue(byte);
        EXPECT_EQ(ByteAt(c[1]), byte) << c[0];
        reader.End();
    }
}

TEST(CachedStreamReader, SkipNearFourGiBDoesNotWrapBackIntoRange)
{
    HugeZeroCache cache;
    LogTestCapture capture;
    CachedStreamReader reader;
    reader.Init(cache, 0, 0xFFFFFFFFu);
    reader.SetAbsolutePosition(0xFFFFFF00u);
    ASSERT_TRUE(capture.listened.empty());
    reader.Skip(0x200);
    EXPECT_EQ(std::vector<std::string>(2, "The file 'huge' is corrupted! Remove it and launch kavri again!\n[Position out of bounds!]"), Errors(capture));
    EXPECT_EQ(0xFFFFFF00u, reader.GetAbsolutePosition());
    reader.End();
}

TEST(CachedStreamReader, ValidateRangeDoesNotWrapNearFourGiB)
{
    HugeZeroCache cache;
    LogTestCapture capture;
    CachedStreamReader reader;
    reader.Init(cache, 0, 0xFFFFFFFFu);
    EXPECT_TRUE(reader.ValidateRange(0xFFFFFFF0u, 0xF));
    EXPECT_TRUE(capture.listened.empty());
    EXPECT_FALSE(reader.ValidateRange(0xFFFFFFF0u, 0x20));
    EXPECT_EQ(2u, capture.listened.size());
    reader.End();
}

TEST(CachedStreamReader, MissingResourceImageIsReportedWithThePathName)
{
    dynamic_array<uint8_t> bytes = MakeBytes(16);
    MemoryCacheReader cache(&bytes);
    LogTestCapture capture;
    CachedStreamReader reader;
    reader.Init(cache, 0, 16);
    for (int kind : {0, 1, 2, 3, -1})
        EXPECT_EQ(nullptr, reader.GetResourceImageData(kind, 8));
    EXPECT_EQ(std::vector<std::string>(5, "Resource image for 'MemoryStream' couldn't be loaded!"), Errors(capture));
    reader.End();
}

TEST(BlockListCacheReader, ReadsAcrossUnevenBlocks)
{
    uint8_t blocks[3][64];
    for (size_t i = 0; i < sizeof(blocks); ++i)
        blocks[i / 64][i % 64] = ByteAt(i);
    uint8_t* const list[3] = {blocks[0], blocks[1], blocks[2]};
    BlockListCacheReader cache(list, 150, 64);
    EXPECT_EQ(blocks[0], cache.GetAddressOfMemory());
    CachedStreamReader reader;
    reader.Init(cache, 0, 150);
    std::vector<uint8_t> out(150);
    reader.ReadBytes(out.data(), out.size());
    for (size_t i = 0; i < out.size(); ++i)
        ASSERT_EQ(ByteAt(i), out[i]) << i;
    EXPECT_EQ(150u, reader.End());

    CachedStreamReader straddle;
    straddle.Init(cache, 62, 88);
    uint32_t value = 0;
    straddle.ReadValue(value);
    uint32_t expected = ByteAt(62) | ByteAt(63) << 8 | ByteAt(64) << 16 | uint32_t(ByteAt(65)) << 24;
    EXPECT_EQ(expected, value);
    straddle.End();
}

TEST(BlockListCacheReader, EmptyRangeAtTheEndOfWholeBlocksLocksNothingOutsideTheList)
{
    uint8_t blocks[2][64] = {};
    uint8_t* const list[2] = {blocks[0], blocks[1]};
    BlockListCacheReader cache(list, 128, 64);
    LogTestCapture capture;
    CachedStreamReader reader;
    reader.Init(cache, 128, 0);
    EXPECT_TRUE(capture.listened.empty());
    EXPECT_EQ(128u, reader.End());
}

TEST(ReadFromCache, CopiesARangeSpanningBlocks)
{
    dynamic_array<uint8_t> bytes = MakeBytes(700);
    MemoryCacheReader cache(&bytes);
    std::vector<uint8_t> out(500);
    ReadFromCache(cache, out.data(), 150, out.size());
    for (size_t i = 0; i < out.size(); ++i)
        ASSERT_EQ(ByteAt(150 + i), out[i]) << i;
    EXPECT_EQ(0, cache.GetLockCount());
}

TEST(CacheReaderBase, AddressOfMemoryIsUnsupportedByDefault)
{
    HugeZeroCache cache;
    LogTestCapture capture;
    EXPECT_EQ(nullptr, cache.GetAddressOfMemory());
    EXPECT_EQ(std::vector<std::string>{"GetAddressOfMemory called on CacheReaderBase which does not support it"}, Errors(capture));
}

TEST(MemoryCacheReader, ReportsItsStore)
{
    dynamic_array<uint8_t> bytes = MakeBytes(300);
    MemoryCacheReader cache(&bytes);
    EXPECT_EQ(bytes.data(), cache.GetAddressOfMemory());
    EXPECT_EQ(300u, cache.GetFileLength());
    EXPECT_EQ(256u, cache.GetCacheSize());
    EXPECT_STREQ("MemoryStream", cache.GetPathName().c_str());
}

namespace
{
// Hands a memory cache's blocks out through the interface alone, so that a cursor over it takes
// the general path: the reference for the direct one a cursor takes over the memory cache itself.
class ForwardingCache : public CacheReaderBase
{
public:
    explicit ForwardingCache(MemoryCacheReader& cache) : m_Cache(cache) {}
    void DirectRead(void* destination, size_t position, size_t size) override { m_Cache.DirectRead(destination, position, size); }
    void LockCacheBlock(uint32_t block, uint8_t** blockStart, uint8_t** blockEnd) override { m_Cache.LockCacheBlock(block, blockStart, blockEnd); }
    void UnlockCacheBlock(uint32_t block) override { m_Cache.UnlockCacheBlock(block); }
    uint32_t GetCacheSize() const override { return m_Cache.GetCacheSize(); }
    EngineString GetPathName() const override { return m_Cache.GetPathName(); }
    uint32_t GetFileLength() const override { return m_Cache.GetFileLength(); }

private:
    MemoryCacheReader& m_Cache;
};

enum CursorStep
{
    kStepValue1,
    kStepValue2,
    kStepValue4,
    kStepValue8,
    kStepBytes,
    kStepSkip,
    kStepSetPosition,
    kStepAlign,
    kStepCount
};

struct CursorOperation
{
    CursorStep step;
    uint32_t amount;
};

// What a trace keeps after each step, and at the end, so both traces compare the same things.
void RecordCursorStep(std::vector<uint64_t>& trace, const CachedStreamReader& reader, const MemoryCacheReader& counted, const uint8_t* out, size_t outSize)
{
    trace.insert(trace.end(), out, out + outSize);
    trace.push_back(reader.GetAbsolutePosition());
    trace.push_back(reader.GetBlockIndex());
    trace.push_back(reader.GetBytesLeftInBlock());
    trace.push_back(reader.HasReadOutOfBounds());
    trace.push_back(uint64_t(counted.GetLockCount()));
}

void RecordCursorEnd(std::vector<uint64_t>& trace, CachedStreamReader& reader, const MemoryCacheReader& counted, const LogTestCapture& capture)
{
    trace.push_back(reader.End());
    trace.push_back(uint64_t(counted.GetLockCount()));
    trace.push_back(capture.listened.size());
}

// Every operation's bytes and the cursor's state after it, then the messages and the end.
std::vector<uint64_t> TraceOperations(CacheReaderBase& cache, const MemoryCacheReader& counted, uint32_t start, uint32_t size, const std::vector<CursorOperation>& operations)
{
    std::vector<uint64_t> trace;
    LogTestCapture capture;
    CachedStreamReader reader;
    reader.Init(cache, start, size);
    for (const CursorOperation& operation : operations)
    {
        uint8_t out[800];
        memset(out, 0xEE, sizeof(out));
        size_t outSize = 0;
        switch (operation.step)
        {
            case kStepValue1: outSize = 1; reader.ReadValue(out[0]); break;
            case kStepValue2: { uint16_t value = 0xEEEE; reader.ReadValue(value); memcpy(out, &value, 2); outSize = 2; break; }
            case kStepValue4: { uint32_t value = reader.ReadValueCopy<uint32_t>(); memcpy(out, &value, 4); outSize = 4; break; }
            case kStepValue8: { uint64_t value = 0; reader.ReadValue(value); memcpy(out, &value, 8); outSize = 8; break; }
            case kStepBytes: outSize = operation.amount; reader.ReadBytes(out, outSize); break;
            case kStepSkip: reader.Skip(operation.amount); break;
            case kStepSetPosition: reader.SetAbsolutePosition(operation.amount); break;
            default: reader.Align(); break;
        }
        RecordCursorStep(trace, reader, counted, out, outSize);
    }
    RecordCursorEnd(trace, reader, counted, capture);
    return trace;
}
}

TEST(CachedStreamReader, MemoryCacheStepsBetweenBlocksAsTheGeneralPathDoes)
{
    // Random reads, skips and moves over ranges and blocks of random sizes, errors included: the
    // direct block changes over the memory cache must give what the virtual ones give.
    uint32_t seed = 0x5eed0b1cu;
    const auto next = [&seed](uint32_t range) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % range;
    };
    const uint32_t blockSizes[] = {256, 4, 12, 64, 1024};
    for (int round = 0; round < 400; ++round)
    {
        const uint32_t length = next(1500);
        const uint32_t blockSize = blockSizes[next(5)];
        const uint32_t start = next(4) == 0 ? 0 : next(length + 8);
        const uint32_t size = next(3) == 0 ? length + 64 : next(length + 64);
        std::vector<CursorOperation> operations;
        for (uint32_t i = 0, n = 1 + next(60); i < n; ++i)
        {
            const CursorStep step = CursorStep(next(kStepCount));
            const uint32_t amount = step == kStepBytes ? next(next(6) == 0 ? 800 : 40) : step == kStepSkip ? next(300) : next(length + 16);
            operations.push_back({step, amount});
        }
        dynamic_array<uint8_t> bytes = MakeBytes(length);
        MemoryCacheReader direct(&bytes, blockSize);
        MemoryCacheReader behind(&bytes, blockSize);
        ForwardingCache forwarded(behind);
        const std::vector<uint64_t> expected = TraceOperations(forwarded, behind, start, size, operations);
        EXPECT_EQ(expected, TraceOperations(direct, direct, start, size, operations)) << "round " << round;
    }
}

namespace
{
enum WindowStep
{
    kWindowValue4,
    kWindowValue8,
    kWindowBytes,
    kWindowBytesToBlockEnd,
    kWindowPeek,
    kWindowSkip,
    kWindowSkipToBlockEnd,
    kWindowSetPosition,
    kWindowSetPositionAtBlockEnd,
    kWindowValidate,
    kWindowAlign,
    kWindowRelock,
    kWindowStepCount
};

struct WindowOperation
{
    WindowStep step;
    uint32_t amount;
};

// As TraceOperations, with the steps that meet block ends on purpose: runs and skips that end
// exactly on one (whole blocks after the head, so that a long run goes straight to the store),
// moves onto one, peeks with the skip after them, range checks and relocking.
std::vector<uint64_t> TraceWindowOperations(CacheReaderBase& cache, MemoryCacheReader& counted, uint32_t start, uint32_t size, const std::vector<WindowOperation>& operations)
{
    std::vector<uint64_t> trace;
    LogTestCapture capture;
    CachedStreamReader reader;
    reader.Init(cache, start, size);
    const uint32_t blockSize = cache.GetCacheSize();
    for (const WindowOperation& operation : operations)
    {
        uint8_t out[2400];
        memset(out, 0xEE, sizeof(out));
        size_t outSize = 0;
        const uint32_t toBlockEnd = blockSize - reader.GetAbsolutePosition() % blockSize;
        switch (operation.step)
        {
            case kWindowValue4: { uint32_t value = 0; reader.ReadValue(value); memcpy(out, &value, 4); outSize = 4; break; }
            case kWindowValue8: { uint64_t value = reader.ReadValueCopy<uint64_t>(); memcpy(out, &value, 8); outSize = 8; break; }
            case kWindowBytes: outSize = operation.amount; reader.ReadBytes(out, outSize); break;
            case kWindowBytesToBlockEnd:
                outSize = toBlockEnd + (operation.amount % 4) * blockSize;
                outSize = outSize < sizeof(out) ? outSize : sizeof(out);
                reader.ReadBytes(out, outSize);
                break;
            case kWindowPeek:
            {
                // As an array's elements are read: what the cursor offers in place it hands out.
                const size_t inPlace = reader.GetBytesInPlace();
                const uint8_t* bytes = reader.PeekInBlock(operation.amount);
                if (operation.amount != 0 && operation.amount <= inPlace)
                    EXPECT_NE(nullptr, bytes);
                // Anything else is checked and read as a string's characters are.
                outSize = operation.amount;
                if (bytes != nullptr)
                {
                    memcpy(out, bytes, outSize);
                    reader.SkipInBlock(outSize);
                }
                else if (reader.ValidateNextBytes(outSize))
                    reader.ReadBytes(out, outSize);
                break;
            }
            case kWindowSkip: reader.Skip(operation.amount); break;
            case kWindowSkipToBlockEnd: reader.Skip(toBlockEnd + (operation.amount % 3) * blockSize); break;
            case kWindowSetPosition: reader.SetAbsolutePosition(operation.amount); break;
            case kWindowSetPositionAtBlockEnd: reader.SetAbsolutePosition(operation.amount / blockSize * blockSize); break;
            case kWindowValidate: trace.push_back(reader.ValidateNextBytes(operation.amount)); break;
            case kWindowAlign: reader.Align(); break;
            default:
                counted.UnlockCacheBlock(reader.GetBlockIndex());
                reader.LockCurrentBlock();
                break;
        }
        RecordCursorStep(trace, reader, counted, out, outSize);
    }
    RecordCursorEnd(trace, reader, counted, capture);
    return trace;
}
}

TEST(CachedStreamReader, MemoryCacheWindowLeavesTheCursorAsTheBlocksDo)
{
    // Random reads, peeks, skips, moves and checks through the window over the memory cache and
    // through the virtual block changes, at and across block ends, with errors: the same bytes,
    // positions, blocks, bytes left in the block, errors and locks after every step.
    uint32_t seed = 0x3717d0e5u;
    const auto next = [&seed](uint32_t range) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % range;
    };
    const uint32_t blockSizes[] = {256, 8, 12, 64, 1024, 4};
    for (int round = 0; round < 600; ++round)
    {
        const uint32_t length = next(3000);
        const uint32_t blockSize = blockSizes[next(6)];
        const uint32_t start = next(4) == 0 ? 0 : next(length + 8);
        const uint32_t size = next(3) == 0 ? length + 64 : next(length + 64);
        std::vector<WindowOperation> operations;
        for (uint32_t i = 0, n = 1 + next(80); i < n; ++i)
        {
            const WindowStep step = WindowStep(next(kWindowStepCount));
            uint32_t amount = next(length + 16);
            if (step == kWindowBytes || step == kWindowPeek || step == kWindowValidate)
                amount = next(next(5) == 0 ? 2400 : 48);
            else if (step == kWindowSkip)
                amount = next(600);
            operations.push_back({step, amount});
        }
        dynamic_array<uint8_t> bytes = MakeBytes(length);
        MemoryCacheReader direct(&bytes, blockSize);
        MemoryCacheReader behind(&bytes, blockSize);
        ForwardingCache forwarded(behind);
        const std::vector<uint64_t> expected = TraceWindowOperations(forwarded, behind, start, size, operations);
        EXPECT_EQ(expected, TraceWindowOperations(direct, direct, start, size, operations)) << "round " << round;
    }
}

namespace
{
// A range of a cache as a file's object is read: bound, read, ended.
struct RangeRead
{
    uint32_t rangeStart;
    uint32_t rangeSize;
    uint32_t readSize;
};

// What a cursor bound to the cache afresh reads of the range, where it ends and what it reports.
struct FreshRangeResult
{
    uint8_t bytes[16] = {};
    uint32_t end = 0;
    std::vector<std::string> errors;
};

FreshRangeResult ReadRangeAfresh(CacheReaderBase& cache, const RangeRead& range)
{
    FreshRangeResult result;
    LogTestCapture capture;
    CachedStreamReader fresh;
    fresh.Init(cache, range.rangeStart, range.rangeSize);
    fresh.ReadBytes(result.bytes, range.readSize);
    result.end = fresh.End();
    result.errors = Errors(capture);
    return result;
}
}

TEST(CachedStreamReader, BindingAskedOnceReadsEveryRangeAsAFreshInit)
{
    // Ranges of one cache read one after the other, as a file's objects are: each must read,
    // end and report exactly as a cursor bound to the cache afresh.
    const RangeRead cases[] = {
        {0, 8, 8},
        {252, 12, 12},   // across a block boundary
        {296, 4, 4},     // the last bytes of the data
        {300, 0, 0},     // an empty range at the end of the data
        {296, 8, 8},     // runs past the data
        {320, 4, 4},     // starts past the data
        {16, 4, 8},      // reads past its range
    };
    dynamic_array<uint8_t> bytes = MakeBytes(300);
    MemoryCacheReader cache(&bytes);
    const CacheReaderBinding binding = CacheReaderBinding::Of(cache);
    CachedStreamReader bound;
    for (const RangeRead& c : cases)
    {
        const FreshRangeResult expected = ReadRangeAfresh(cache, c);
        LogTestCapture capture;
        uint8_t out[16] = {};
        bound.Init(binding, cache.GetFileLength(), c.rangeStart, c.rangeSize);
        bound.ReadBytes(out, c.readSize);
        EXPECT_EQ(expected.end, bound.End()) << c.rangeStart;
        EXPECT_EQ(0, memcmp(expected.bytes, out, sizeof(out))) << c.rangeStart;
        EXPECT_EQ(expected.errors, Errors(capture)) << c.rangeStart;
        EXPECT_EQ(0, cache.GetLockCount()) << c.rangeStart;
        // A range that failed leaves its cursor failed, as any cursor; the next range starts anew.
        if (bound.HasReadOutOfBounds())
            bound = CachedStreamReader();
    }
}

namespace
{
// Ranges read one after the other by fresh cursors that hand the block they end in on, still
// locked: each must read, end and report exactly as a cursor bound afresh, and once the kept
// block is let go no lock is left.
template<size_t kCount>
void ExpectRangesThroughAKeptBlockReadAsFresh(const RangeRead (&cases)[kCount])
{
    dynamic_array<uint8_t> bytes = MakeBytes(300);
    MemoryCacheReader behind(&bytes);
    ForwardingCache cache(behind);
    const CacheReaderBinding binding = CacheReaderBinding::Of(cache);
    CachedStreamReader::KeptBlock kept;
    for (const RangeRead& c : cases)
    {
        const FreshRangeResult expected = ReadRangeAfresh(cache, c);
        LogTestCapture capture;
        uint8_t out[16] = {};
        CachedStreamReader bound;
        bound.Init(kept, binding, cache.GetFileLength(), c.rangeStart, c.rangeSize);
        bound.ReadBytes(out, c.readSize);
        EXPECT_EQ(expected.end, bound.End(kept)) << c.rangeStart;
        EXPECT_EQ(0, memcmp(expected.bytes, out, sizeof(out))) << c.rangeStart;
        EXPECT_EQ(expected.errors, Errors(capture)) << c.rangeStart;
        // The kept block's one lock, none after a failed range.
        EXPECT_EQ(bound.HasReadOutOfBounds() ? 0 : 1, behind.GetLockCount()) << c.rangeStart;
    }
    CachedStreamReader::ReleaseKeptBlock(kept);
    EXPECT_EQ(0, behind.GetLockCount());
}
}

TEST(CachedStreamReader, RangesThroughAKeptBlockReadAsFreshCursors)
{
    // A file's objects read one after the other by fresh cursors that hand the block they end in
    // on, still locked: each range must read, end and report exactly as a cursor bound afresh, and
    // once the kept block is let go no lock is left.
    const RangeRead cases[] = {
        {0, 8, 8},
        {8, 8, 8},       // starts in the kept block
        {16, 4, 8},      // reads past its range
        {20, 4, 4},      // after a failed range
        {252, 12, 12},   // across a block boundary
        {264, 8, 8},     // in the block the last range moved to
        {100, 8, 8},     // back into an earlier block
        {296, 4, 4},     // the last bytes of the data
        {300, 0, 0},     // an empty range at the end of the data
        {296, 8, 8},     // runs past the data
        {320, 4, 4},     // starts past the data
        {4, 8, 8},
    };
    ExpectRangesThroughAKeptBlockReadAsFresh(cases);
}

TEST(CachedStreamReader, KeptBlockTakenOverOnlyByRangesThatStartInIt)
{
    // The edges of the take-over: a range that starts at the kept block's end lies in the next
    // block, one that starts in the short last block keeps to the data, and a range that ends
    // inside the kept block holds the block's end to its own.
    const RangeRead cases[] = {
        {248, 8, 8},     // ends at the block's end
        {256, 8, 8},     // starts at the kept block's end
        {260, 2, 4},     // inside the kept block, reads past its short range
        {262, 2, 2},     // after a failed range, in the same block
        {290, 6, 6},     // in the short last block
        {296, 8, 8},     // in the kept block, runs past the data
        {255, 1, 1},     // the last byte of the first block
        {255, 2, 2},     // from it across the boundary
    };
    ExpectRangesThroughAKeptBlockReadAsFresh(cases);
}
