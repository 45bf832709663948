// Tests of the file block cache and companion resource images: block reads through the read
// manager, read-ahead, raw reads that bypass the blocks, messages, and oversized files.
#include "Runtime/Serialization/FileCacheReader.h"

#include "Runtime/Files/FileTestSupport.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Serialization/CachedStreamReader.h"
#include "Runtime/Serialization/ResourceImage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
// The log adds a line break to every reported message; compare the messages themselves.
std::string WithoutLogNewline(const std::string& text)
{
    // Only one trailing break is dropped, so a message that itself ends in a blank line still
    // differs. The empty check comes first because back() on an empty string is undefined.
    return !text.empty() && text.back() == '\n' ? text.substr(0, text.size() - 1) : text;
}

// Gives each test a temporary file area and a running asynchronous read manager, which the block
// cache needs for its reads. A manager that already exists is used as it is and left running; one
// started here is stopped before the base fixture tears down.
class FileCacheReaderTest : public FileSystemTestFixture
{
protected:
    void SetUp() override
    {
        FileSystemTestFixture::SetUp();
        // Remembered so that TearDown stops only a manager this fixture started.
        m_CreatedManager = GetAsyncReadManager() == nullptr;
        if (m_CreatedManager)
            InitializeAsyncReadManager();
    }
    void TearDown() override
    {
        if (m_CreatedManager)
            CleanupAsyncReadManager();
        FileSystemTestFixture::TearDown();
    }
    // Writes the file and returns the same bytes for comparison. The i / 251 term makes
    // neighbouring blocks differ: i * 7 alone repeats every 256 bytes, so with 256-byte blocks a
    // wrong block would look right. With the term, bytes 0, 256 and 512 are 0, 1 and 2. The whole
    // pattern repeats after 251 * 256 = 64256 bytes.
    std::string MakePatternFile(const std::string& name, size_t size)
    {
        std::string contents(size, '\0');
        for (size_t i = 0; i < size; ++i)
            contents[i] = char(i * 7 + i / 251);
        MakeFile(name, contents);
        return contents;
    }
    bool m_CreatedManager = false;
};

// At this size one span read covers 32 blocks, since kSpanBytes is 32 * 7168.
const uint32_t kBlock = 7168;
}

TEST_F(FileCacheReaderTest, RawReadFromUnalignedPositionMatchesTheFile)
{
    const std::string contents = MakePatternFile("data.assets", 5 * kBlock + 321);
    FileCacheReader cache(kMemFile, Path("data.assets"), kBlock, false);
    EXPECT_EQ(contents.size(), cache.GetFileLength());
    CachedStreamReader reader;
    reader.Init(cache, 0, cache.GetFileLength());
    reader.SetAbsolutePosition(1000);
    // 21604 bytes from position 1000 end at 22604: the read starts inside block 0, covers blocks 1
    // and 2 whole and stops 1100 bytes into block 3.
    std::vector<char> out(3 * kBlock + 100);
    reader.ReadBytes(out.data(), out.size());
    EXPECT_EQ(contents.substr(1000, out.size()), std::string(out.data(), out.size()));
    int32_t value = 0;
    // The value right after the raw read shows that the cursor moved on by exactly the bytes
    // copied and that ordinary block reads carry on from there.
    reader.ReadInt32(&value);
    int32_t expected;
    memcpy(&expected, contents.data() + 1000 + out.size(), 4);
    EXPECT_EQ(expected, value);
    EXPECT_EQ(1000 + out.size() + 4, reader.End());
    EXPECT_FALSE(reader.HasReadOutOfBounds());
}

TEST_F(FileCacheReaderTest, SequentialValuesMatchWithAndWithoutReadAhead)
{
    // 2054 bytes make four full blocks and a last one of 6 bytes.
    const std::string contents = MakePatternFile("seq.assets", 4 * 512 + 6);
    for (bool readAhead : {false, true})
    {
        FileCacheReader cache(kMemFile, Path("seq.assets"), 512, readAhead);
        CachedStreamReader reader;
        // Starting at 2 puts every value two bytes off a multiple of four, so those at 510, 1022,
        // 1534 and 2046 lie across two blocks. The last of the 513 values starts at 2050 and ends
        // exactly at the file's end.
        reader.Init(cache, 2, uint32_t(contents.size() - 2));
        for (size_t position = 2; position + 4 <= contents.size(); position += 4)
        {
            int32_t value = 0;
            reader.ReadInt32(&value);
            int32_t expected;
            memcpy(&expected, contents.data() + position, 4);
            ASSERT_EQ(expected, value) << position << " read-ahead " << readAhead;
        }
        EXPECT_EQ(contents.size(), reader.End());
    }
}

TEST_F(FileCacheReaderTest, ReadAheadFillsTheOtherSlotWithTheNextBlock)
{
    const std::string contents = MakePatternFile("ahead.assets", 3 * 256);
    FileCacheReader cache(kMemFile, Path("ahead.assets"), 256, true);
    uint8_t* start = nullptr;
    uint8_t* end = nullptr;
    cache.LockCacheBlock(0, &start, &end);
    // The missed block goes to slot 1 and the read-ahead takes slot 0, which already names block 1
    // although nobody has asked for it. The file has three blocks, so there is a next block to
    // read.
    EXPECT_EQ(0u, cache.GetSlotBlock(1));
    EXPECT_EQ(1u, cache.GetSlotBlock(0));
    EXPECT_EQ(1, cache.GetSlotLocked(1));
    EXPECT_EQ(std::string(contents.data(), 256), std::string(reinterpret_cast<char*>(start), size_t(end - start)));
    cache.UnlockCacheBlock(0);
    EXPECT_EQ(0, cache.GetSlotLocked(1));
    // This block was named by slot 0 before it was asked for; its bytes must be right however far
    // the read-ahead has got.
    cache.LockCacheBlock(1, &start, &end);
    EXPECT_EQ(std::string(contents.data() + 256, 256), std::string(reinterpret_cast<char*>(start), size_t(end - start)));
    cache.UnlockCacheBlock(1);
}

namespace
{
// Blocks locked one at a time, in the given order, each compared with the file; a block past the
// file's end is empty.
void ExpectBlocksMatch(FileCacheReader& cache, const std::string& contents, const std::vector<uint32_t>& order)
{
    const uint32_t size = cache.GetCacheSize();
    for (uint32_t block : order)
    {
        uint8_t* start = nullptr;
        uint8_t* end = nullptr;
        cache.LockCacheBlock(block, &start, &end);
        // Widened before multiplying, so the offset is not cut to 32 bits.
        const size_t begin = size_t(block) * size;
        // substr throws when the start lies beyond the string, hence the test for blocks past the
        // end. For a short last block it stops at the end of the contents, which gives the
        // expected shorter length.
        const std::string expected = begin < contents.size() ? contents.substr(begin, size) : std::string();
        EXPECT_EQ(expected, std::string(reinterpret_cast<char*>(start), size_t(end - start))) << "block " << block;
        // Unlocked before the next block is asked for, so this helper holds at most one lock at a
        // time and leaves none behind.
        cache.UnlockCacheBlock(block);
    }
}
}

TEST_F(FileCacheReaderTest, BlocksInAnyOrderMatchTheFileAndARunInOrderTakesFewReads)
{
    const uint32_t blockCount = 1000;
    // The last block, 999, is 100 bytes short and holds 412.
    const std::string contents = MakePatternFile("run.assets", blockCount * 512 - 100);
    std::vector<uint32_t> inOrder;
    for (uint32_t block = 0; block < blockCount; ++block)
        inOrder.push_back(block);
    // Going down, no block follows the one before it, so this order never forms a sequential run.
    std::vector<uint32_t> reversed(inOrder.rbegin(), inOrder.rend());
    // Runs broken by jumps back and forth, blocks asked again, and blocks past the end.
    std::vector<uint32_t> jumping = {5, 6, 7, 3, 4, 5, 900, 901, 2, 999, 1000, 1001, 998, 999, 0, 1, 1, 450, 449, 451};
    for (const std::vector<uint32_t>* order : {&inOrder, &reversed, &jumping})
    {
        // A new cache for each order, so that no block or run left by the previous order can serve
        // this one.
        FileCacheReader cache(kMemFile, Path("run.assets"), 512, false);
        ExpectBlocksMatch(cache, contents, *order);
    }
    FileCacheReader cache(kMemFile, Path("run.assets"), 512, false);
    // With 512-byte blocks the reads are block 0, then blocks 1 to 448, 449 to 896 and 897 to 999.
    ExpectBlocksMatch(cache, contents, inOrder);
    // One read for block 0, then one per span of 448 blocks.
    EXPECT_EQ(4u, cache.GetFileReadCount());
    // A second pass over the whole file reads it again.
    ExpectBlocksMatch(cache, contents, inOrder);
    // Block 0 does not continue a run that ended at block 999, so the second pass costs the same
    // four reads: one alone and three spans.
    EXPECT_EQ(8u, cache.GetFileReadCount());
}

TEST_F(FileCacheReaderTest, BlockHandedOutOfTheSpanStaysWhileTheRunGoesOn)
{
    // Blocks of a run are handed out where the span holds them: one still locked when the run
    // passes the span's end keeps its bytes, and the next block is read alone.
    const uint32_t size = 512;
    const uint32_t spanBlocks = FileCacheReader::kSpanBytes / size;
    // 448 blocks fit in a span and the file has 458, so blocks remain after the first span for the
    // run to go on into.
    const std::string contents = MakePatternFile("held.assets", (spanBlocks + 10) * size);
    FileCacheReader cache(kMemFile, Path("held.assets"), size, false);
    std::vector<uint32_t> run;
    for (uint32_t block = 0; block < spanBlocks; ++block)
        run.push_back(block);
    ExpectBlocksMatch(cache, contents, run);
    uint8_t* heldStart = nullptr;
    uint8_t* heldEnd = nullptr;
    // Block 0 was read alone and the span began at block 1, so block 448 is the last one the span
    // holds. It stays locked while the run moves on.
    cache.LockCacheBlock(spanBlocks, &heldStart, &heldEnd);
    const uint32_t readsBefore = cache.GetFileReadCount();
    ExpectBlocksMatch(cache, contents, {spanBlocks + 1});
    // Refilling the span would also cost one read, so this count only shows that block 449 was not
    // free. The comparison of the held bytes below is what catches a span overwritten under its
    // reader.
    EXPECT_EQ(readsBefore + 1, cache.GetFileReadCount());
    EXPECT_EQ(contents.substr(size_t(spanBlocks) * size, size), std::string(reinterpret_cast<char*>(heldStart), size_t(heldEnd - heldStart)));
    cache.UnlockCacheBlock(spanBlocks);
    // With the lock gone, the run goes on, jumps to the file's last block (457) and returns to the
    // block that was held.
    ExpectBlocksMatch(cache, contents, {spanBlocks + 2, spanBlocks + 3, spanBlocks + 9, spanBlocks});
}

TEST_F(FileCacheReaderTest, ReadersOfOneCacheKeepTheirLockedBlocksWhileOthersMiss)
{
    // Cursors over one cache, each holding its block while the others lock theirs: a miss never
    // refills a block another cursor holds (nor does a read-ahead), with both slots held an extra
    // buffer serves the block, and a block two cursors hold stays until both let it go.
    const uint32_t size = 256;
    const std::string contents = MakePatternFile("shared.assets", 40 * size);
    struct Case
    {
        const char* name;
        std::vector<uint32_t> starts;
        // Cursors ended (in this order) before one more cursor starts at lateStart.
        std::vector<size_t> endedEarly;
        uint32_t lateStart;
        size_t extraBuffers;
    };
    // The last number is how many extra buffers are expected. In the third case two cursors share
    // one slot, so the late cursor finds the other free. In the fourth it starts in block 11,
    // already held in an extra buffer, and shares it. In the last, blocks 30 and 0 take the slots
    // and 31 and 1 need extra ones.
    const Case cases[] = {
        {"two blocks", {2 * size + 8, 7 * size + 4}, {}, 0, 0},
        {"three blocks", {2 * size + 8, 7 * size + 4, 11 * size}, {}, 0, 1},
        {"one block held twice", {3 * size + 16, 3 * size + 40}, {0}, 9 * size + 12, 0},
        {"back into an extra block's place", {2 * size, 7 * size, 11 * size}, {0}, 11 * size + 100, 1},
        {"far and near", {30 * size + 4, 0, 31 * size, 1 * size + 200}, {}, 0, 2},
    };
    for (const Case& test : cases)
    {
        for (bool readAhead : {false, true})
        {
            SCOPED_TRACE(std::string(test.name) + (readAhead ? " with read-ahead" : ""));
            FileCacheReader cache(kMemFile, Path("shared.assets"), size, readAhead);
            // One more than the starts, kept for the late cursor.
            std::vector<CachedStreamReader> readers(test.starts.size() + 1);
            std::vector<uint32_t> positions = test.starts;
            std::vector<bool> open(readers.size(), true);
            for (size_t i = 0; i < test.starts.size(); ++i)
                readers[i].Init(cache, test.starts[i], 3 * size);
            // Advances the open cursors in turn by one value each, so their locks overlap the
            // whole time. It walks positions, not readers, so the spare cursor is left out until
            // it has a start. A failed ASSERT leaves only this lambda, not the test.
            const auto readEach = [&](size_t rounds) {
                for (size_t round = 0; round < rounds; ++round)
                {
                    for (size_t i = 0; i < positions.size(); ++i)
                    {
                        if (!open[i])
                            continue;
                        int32_t value = 0;
                        readers[i].ReadInt32(&value);
                        int32_t expected;
                        memcpy(&expected, contents.data() + positions[i], 4);
                        ASSERT_EQ(expected, value) << "cursor " << i << " at " << positions[i];
                        positions[i] += 4;
                    }
                }
            };
            readEach(8);
            for (size_t i : test.endedEarly)
            {
                EXPECT_EQ(positions[i], readers[i].End());
                open[i] = false;
            }
            if (!test.endedEarly.empty())
            {
                readers.back().Init(cache, test.lateStart, 3 * size);
                // Appended at the index of the last reader, so positions and readers stay in step.
                positions.push_back(test.lateStart);
            }
            else
                open.back() = false;
            // Sixteen values in all move a cursor 64 bytes. The one starting 200 bytes into block
            // 1 therefore crosses into block 2 here, while the other three still hold theirs; the
            // expected count stays at two.
            readEach(8);
            // Counted while cursors are still open.
            EXPECT_EQ(test.extraBuffers, cache.GetExtraSlotCount());
            for (size_t i = 0; i < positions.size(); ++i)
            {
                if (open[i])
                {
                    EXPECT_EQ(positions[i], readers[i].End());
                }
            }
            // Every lock a cursor took must be given back by its End, including those on a block
            // held twice.
            EXPECT_EQ(0, cache.GetSlotLocked(0));
            EXPECT_EQ(0, cache.GetSlotLocked(1));
            ExpectBlocksMatch(cache, contents, {0, 5, 39, 40, 11});
        }
    }
}

TEST_F(FileCacheReaderTest, FileCutShortWhileReadFailsFromTheFirstMissingBlock)
{
    const uint32_t block = 512;
    std::string contents = MakePatternFile("shrink.assets", 40 * block);
    FileCacheReader cache(kMemFile, Path("shrink.assets"), block, false);
    // Read before the cut, so that block 1 afterwards continues a run and the cache tries a span
    // reaching past the new end.
    ExpectBlocksMatch(cache, contents, {0});
    // Leaves ten whole blocks and half of block 10. The cache keeps the length it saw on opening,
    // so later blocks still count as inside the file.
    ASSERT_EQ(0, truncate(Full("shrink.assets").c_str(), off_t(10 * block + block / 2)));
    // The blocks the file still holds in full read as before; the cut one and those after it
    // failed and read as zeros of the block's size.
    std::string expected = contents.substr(0, 10 * block) + std::string(30 * block, '\0');
    std::vector<uint32_t> order;
    for (uint32_t index = 1; index < 40; ++index)
        order.push_back(index);
    ExpectBlocksMatch(cache, expected, order);
}

TEST_F(FileCacheReaderTest, LastBlockIsShortAndABlockPastTheEndIsEmpty)
{
    const std::string contents = MakePatternFile("short.assets", 300);
    FileCacheReader cache(kMemFile, Path("short.assets"), 256, false);
    uint8_t* start = nullptr;
    uint8_t* end = nullptr;
    cache.LockCacheBlock(1, &start, &end);
    // 300 - 256 = 44 bytes.
    EXPECT_EQ(44, end - start);
    EXPECT_EQ(contents.substr(256), std::string(reinterpret_cast<char*>(start), 44));
    cache.UnlockCacheBlock(1);
    // Block 5 would start at byte 1280. It comes back empty, and is still unlocked like any other.
    cache.LockCacheBlock(5, &start, &end);
    EXPECT_EQ(start, end);
    cache.UnlockCacheBlock(5);
}

TEST_F(FileCacheReaderTest, ReadPastTheEndNamesTheAbsolutePath)
{
    MakePatternFile("cut.assets", 10);
    FileCacheReader cache(kMemFile, Path("cut.assets"), kBlock, false);
    LogTestCapture capture;
    CachedStreamReader reader;
    // The cursor's range is larger than the 10-byte file, so the file's end is what stops it.
    reader.Init(cache, 0, 100);
    int64_t value = -1;
    reader.ReadValue(value);
    // The first value takes bytes 0 to 7; this one needs 8 to 15. Though two of its bytes exist,
    // the result is a whole zero, and only this read is reported.
    reader.ReadValue(value);
    EXPECT_EQ(0, value);
    ASSERT_EQ(1u, capture.listened.size());
    EXPECT_EQ("The file '" + Full("cut.assets") + "' is corrupted! Remove it and launch kavri again!\n[Position out of bounds!]", WithoutLogNewline(capture.listened[0].text));
    EXPECT_STREQ(Full("cut.assets").c_str(), cache.GetPathName().c_str());
    reader.End();
}

TEST_F(FileCacheReaderTest, DirectReadBeyondTheFileIsReported)
{
    MakePatternFile("direct.assets", 100);
    FileCacheReader cache(kMemFile, Path("direct.assets"), 64, false);
    LogTestCapture capture;
    char out[64];
    cache.DirectRead(out, 50, 40);
    EXPECT_TRUE(capture.listened.empty());
    // 50 + 51 is one byte more than the file holds.
    cache.DirectRead(out, 50, 51);
    // Here the position itself is past the end. In unsigned arithmetic 100 - 200 wraps to a huge
    // number, so the quoted condition alone would not catch it, yet the same report is expected.
    cache.DirectRead(out, 200, 1);
    ASSERT_EQ(2u, capture.listened.size());
    EXPECT_EQ("m_FileSize - position < size", WithoutLogNewline(capture.listened[0].text));
    EXPECT_EQ("m_FileSize - position < size", WithoutLogNewline(capture.listened[1].text));
}

TEST_F(FileCacheReaderTest, AddressOfMemoryIsUnsupported)
{
    MakePatternFile("mem.assets", 16);
    FileCacheReader cache(kMemFile, Path("mem.assets"), 64, false);
    LogTestCapture capture;
    EXPECT_EQ(nullptr, cache.GetAddressOfMemory());
    ASSERT_EQ(1u, capture.listened.size());
    EXPECT_EQ("GetAddressOfMemory called on CacheReaderBase which does not support it", WithoutLogNewline(capture.listened[0].text));
}

TEST_F(FileCacheReaderTest, FileOfFourGiBOrMoreIsRefused)
{
    const std::string path = Full("huge.assets");
    int fd = open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC | O_LARGEFILE, 0644);
    ASSERT_GE(fd, 0);
    // Sparse: only the size matters. Position 4 GiB + 16 would read as 16 after a 32-bit cut.
    ASSERT_EQ(0, ftruncate64(fd, (int64_t(1) << 32) + 16));
    close(fd);
    // Set up before the cache, because the refusal is reported while it is being constructed.
    LogTestCapture capture;
    FileCacheReader cache(kMemFile, Path("huge.assets"), kBlock, false);
    EXPECT_EQ(0u, cache.GetFileLength());
    ASSERT_EQ(1u, capture.listened.size());
    EXPECT_EQ("The file '" + path + "' is too large to be read (4 GiB or more)", WithoutLogNewline(capture.listened[0].text));
    CachedStreamReader reader;
    reader.Init(cache, 0, 16);
    int32_t value = -1;
    reader.ReadInt32(&value);
    EXPECT_EQ(0, value);
    // The zero alone proves little, since a sparse file reads as zeros too. This flag shows that
    // the length was not cut to 16, which would have let the read succeed.
    EXPECT_TRUE(reader.HasReadOutOfBounds());
    reader.End();
}

TEST_F(FileCacheReaderTest, OnlyResGAndResCompanionsAreLoaded)
{
    struct Case
    {
        const char* companions[3];
        bool loaded[3];
    };
    const Case cases[] = {
        {{"resS", nullptr, nullptr}, {false, false, false}},
        {{"res", "resS", nullptr}, {false, true, false}},
        {{"resG", "res", "resS"}, {true, true, false}},
    };
    int index = 0;
    for (const Case& c : cases)
    {
        // A new base name for each case, so companions made for an earlier one are not picked up.
        const std::string base = "level" + std::to_string(index++);
        MakeFile(base);
        for (const char* extension : c.companions)
        {
            if (extension != nullptr)
                MakeFile(base + "." + extension, std::string("data of ") + extension);
        }
        ResourceImageGroup group;
        LoadResourceImageGroup(Path(base), group);
        const char* const names[2] = {"resG", "res"};
        for (int kind = 0; kind < 3; ++kind)
        {
            // Being fatal, this also guards names[kind] below: every case expects kind 2 to be
            // null, so the two-entry table is never read beyond its end.
            ASSERT_EQ(c.loaded[kind], group.resourceImages[kind] != nullptr) << base << " kind " << kind;
            if (group.resourceImages[kind] != nullptr)
            {
                const std::string expected = std::string("data of ") + names[kind];
                // The contents name the extension they were written for, which shows that each
                // image sits under its own kind.
                EXPECT_EQ(expected, std::string(static_cast<char*>(group.resourceImages[kind]->GetData()), group.resourceImages[kind]->GetSize()));
            }
        }
        ReleaseResourceImageGroup(group);
        EXPECT_EQ(nullptr, group.resourceImages[1]);
    }
}

TEST_F(FileCacheReaderTest, ResourceImageDataPointsIntoTheLoadedImage)
{
    MakeFile("scene.assets", std::string(64, 'x'));
    MakeFile("scene.assets.res", "0123456789");
    ResourceImageGroup group;
    LoadResourceImageGroup(Path("scene.assets"), group);
    FileCacheReader cache(kMemFile, Path("scene.assets"), 64, false);
    LogTestCapture capture;
    CachedStreamReader reader;
    reader.SetResourceImageGroup(group);
    reader.Init(cache, 0, 64);
    // Offset 3 into "0123456789" must give a pointer to the '3'.
    const char* data = static_cast<const char*>(reader.GetResourceImageData(kResourceImageDefault, 3));
    ASSERT_NE(nullptr, data);
    EXPECT_EQ('3', *data);
    // The group has no image of this kind, so the result is null and one message names the cache's
    // file.
    EXPECT_EQ(nullptr, reader.GetResourceImageData(kResourceImageStreamed, 0));
    ASSERT_EQ(1u, capture.listened.size());
    EXPECT_EQ("Resource image for '" + Full("scene.assets") + "' couldn't be loaded!", WithoutLogNewline(capture.listened[0].text));
    reader.End();
    // Released last, because data points into the image.
    ReleaseResourceImageGroup(group);
}

// A direct read goes into the caller's storage (a mesh's vertex bytes, say), which may hold
// anything: a read that fails hands out zeros, and one inside the file that fails is reported.
TEST_F(FileCacheReaderTest, FailedDirectReadHandsOutZeros)
{
    const std::string contents = MakePatternFile("directcut.assets", 4096);
    FileCacheReader cache(kMemFile, Path("directcut.assets"), 512, false);
    // Filled with a non-zero byte, so storage left untouched cannot pass for zeros.
    std::vector<char> out(2048, char(0x5A));
    cache.DirectRead(out.data(), 1024, out.size());
    EXPECT_EQ(contents.substr(1024, 2048), std::string(out.begin(), out.end()));

    ASSERT_EQ(0, truncate(Full("directcut.assets").c_str(), off_t(1500)));
    struct Case
    {
        size_t position;
        size_t size;
        bool inFile;
    };
    // Inside the length the reader saw when it opened the file, and past it.
    for (const Case& c : {Case{1024, 2048, true}, Case{3000, 2000, false}})
    {
        SCOPED_TRACE(c.position);
        std::fill(out.begin(), out.end(), char(0x5A));
        LogTestCapture capture;
        cache.DirectRead(out.data(), c.position, c.size);
        EXPECT_EQ(std::string(c.size, '\0'), std::string(out.begin(), out.begin() + c.size));
        // Zeros must stop at the requested size: in the second case the last 48 bytes keep their
        // fill.
        EXPECT_EQ(std::string(out.size() - c.size, char(0x5A)), std::string(out.begin() + c.size, out.end()));
        ASSERT_EQ(1u, capture.listened.size());
        if (c.inFile)
            EXPECT_NE(std::string::npos, capture.listened[0].text.find("direct read of the file failed"));
        else
            EXPECT_EQ("m_FileSize - position < size", WithoutLogNewline(capture.listened[0].text));
    }
}
