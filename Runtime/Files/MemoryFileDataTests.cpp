// Tests of the chunked, contiguous and streaming byte stores and of the memory file accessor.
#include "Runtime/Files/FileAccessor.h"
#include "Runtime/Files/MemoryFileData.h"
#include "Runtime/Files/TestWatchdog.h"
#include "Runtime/Memory/Allocation.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace
{
ChunkedMemoryData* NewChunked()
{
    return KAVRI_NEW(ChunkedMemoryData, kMemFile)(kMemFile, ChunkedMemoryData::kDefaultChunkSize);
}

std::string ReadAll(MemoryFileData& data)
{
    std::string out(size_t(data.GetSize()), '?');
    uint64_t count = data.Read(0, out.size(), out.data());
    out.resize(size_t(count));
    return out;
}
}

TEST(ChunkedMemoryData, WriteFarFromTheStartLeavesZerosBefore)
{
    ChunkedMemoryData* data = NewChunked();
    EXPECT_EQ(10u, data->Write(20000, 10, "0123456789"));
    EXPECT_EQ(20010u, data->GetSize());
    std::vector<char> bytes(20010, 'x');
    EXPECT_EQ(20010u, data->Read(0, bytes.size(), bytes.data()));
    for (size_t i = 0; i < 20000; ++i)
        ASSERT_EQ(0, bytes[i]) << i;
    EXPECT_EQ(0, memcmp(bytes.data() + 20000, "0123456789", 10));
    data->Release();
}

TEST(ChunkedMemoryData, ReadAtOrBeyondTheSizeReturnsNothingAndReadsAreClamped)
{
    ChunkedMemoryData* data = NewChunked();
    data->Write(0, 5, "hello");
    char buffer[16];
    EXPECT_EQ(0u, data->Read(5, 4, buffer));
    EXPECT_EQ(0u, data->Read(100, 4, buffer));
    EXPECT_EQ(3u, data->Read(2, 10, buffer));
    EXPECT_EQ(0, memcmp(buffer, "llo", 3));
    data->Release();
}

TEST(ChunkedMemoryData, GrownBytesReadAsZeroEvenAfterShrinking)
{
    ChunkedMemoryData* data = NewChunked();
    data->Write(0, 8, "abcdefgh");
    data->SetLength(2);
    data->SetLength(30000);
    std::string all = ReadAll(*data);
    ASSERT_EQ(30000u, all.size());
    EXPECT_EQ("ab", all.substr(0, 2));
    EXPECT_EQ(std::string(29998, '\0'), all.substr(2));
    data->Release();
}

TEST(ChunkedMemoryData, LockGivesAContiguousViewOfSeveralChunks)
{
    ChunkedMemoryData* data = NewChunked();
    std::string text(20000, 'a');
    for (size_t i = 0; i < text.size(); ++i)
        text[i] = char('a' + i % 26);
    data->Write(0, text.size(), text.data());
    void* view = nullptr;
    ASSERT_TRUE(data->Lock(&view));
    ASSERT_NE(nullptr, view);
    EXPECT_EQ(0, memcmp(view, text.data(), text.size()));
    data->Unlock(view);

    ChunkedMemoryData* empty = NewChunked();
    void* none = reinterpret_cast<void*>(1);
    EXPECT_TRUE(empty->Lock(&none));
    EXPECT_EQ(nullptr, none);
    empty->Unlock(none);
    empty->Release();
    data->Release();
}

TEST(ChunkedMemoryData, CloneIsIndependentOfTheOriginal)
{
    ChunkedMemoryData* data = NewChunked();
    data->Write(0, 5, "hello");
    MemoryFileData* copy = data->Clone();
    ASSERT_NE(nullptr, copy);
    copy->Write(0, 1, "J");
    EXPECT_EQ("hello", ReadAll(*data));
    EXPECT_EQ("Jello", ReadAll(*copy));
    copy->Release();
    data->Release();
}

TEST(ContiguousMemoryData, BorrowedBufferIsNeverWrittenPastItsCapacity)
{
    char buffer[12] = "abcdefgh";
    buffer[8] = '#';
    buffer[9] = '#';
    ContiguousMemoryData* data = KAVRI_NEW(ContiguousMemoryData, kMemFile)(kMemFile, buffer, 8, false);
    EXPECT_EQ(2u, data->Write(6, 10, "XYZWVU"));
    EXPECT_EQ(0u, data->Write(8, 2, "QQ"));
    EXPECT_EQ(0, memcmp(buffer, "abcdefXY##", 10));
    EXPECT_EQ(8u, data->GetSize());
    data->Release();
}

TEST(ContiguousMemoryData, OwnedBufferGrowsAndIsFreedWithTheStore)
{
    char* owned = static_cast<char*>(KAVRI_MALLOC(kMemFile, 4));
    memcpy(owned, "abcd", 4);
    ContiguousMemoryData* data = KAVRI_NEW(ContiguousMemoryData, kMemFile)(kMemFile, owned, 4, true);
    EXPECT_EQ(3u, data->Write(4, 3, "efg"));
    EXPECT_EQ("abcdefg", ReadAll(*data));
    char buffer[4];
    EXPECT_EQ(0u, data->Read(uint64_t(1) << 33, 4, buffer));
    data->Release();
}

TEST(ContiguousMemoryData, CloneIsAnOwnedCopy)
{
    char buffer[] = "fixed";
    ContiguousMemoryData* data = KAVRI_NEW(ContiguousMemoryData, kMemFile)(kMemFile, buffer, 5, false);
    MemoryFileData* copy = data->Clone();
    EXPECT_EQ(6u, copy->Write(5, 6, " more!"));
    EXPECT_EQ("fixed more!", ReadAll(*copy));
    EXPECT_STREQ("fixed", buffer);
    copy->Release();
    data->Release();
}

TEST(StreamingMemoryData, ReaderWaitsForDataAndGetsWhatIsThereOnRelease)
{
    TestWatchdog watchdog("streaming reader");
    StreamingMemoryData* data = KAVRI_NEW(StreamingMemoryData, kMemFile)(kMemFile);
    std::vector<uint8_t> block(StreamingMemoryData::kDefaultBlockSize, 7);
    uint64_t got = 0;
    std::vector<uint8_t> out(block.size() * 3);
    std::thread reader([&]() { got = data->Read(0, out.size(), out.data()); });
    // One full block becomes readable; the reader still wants more and waits until released.
    EXPECT_EQ(block.size(), data->Write(0, block.size(), block.data()));
    while (data->GetSize() < block.size())
        std::this_thread::yield();
    data->Release();
    reader.join();
    EXPECT_EQ(block.size(), got);
    EXPECT_EQ(7, out[0]);
    data->Release();
}

TEST(StreamingMemoryData, FinishedStreamEndsTheReadInsteadOfWaitingForEver)
{
    TestWatchdog watchdog("finished stream");
    StreamingMemoryData* data = KAVRI_NEW(StreamingMemoryData, kMemFile)(kMemFile);
    data->Write(0, 5, "hello");
    data->FinishWriting();
    char buffer[64];
    EXPECT_EQ(5u, data->Read(0, sizeof(buffer), buffer));
    EXPECT_EQ(0, memcmp(buffer, "hello", 5));
    EXPECT_EQ(5u, data->GetSize());
    EXPECT_EQ(0u, data->Write(0, 3, "abc"));
    data->Release();
}

TEST(StreamingMemoryData, LimitedWriterWaitsUntilAReaderDiscardsABlock)
{
    TestWatchdog watchdog("limited writer");
    const uint32_t blockSize = StreamingMemoryData::kDefaultBlockSize;
    StreamingMemoryData* data = KAVRI_NEW(StreamingMemoryData, kMemFile)(kMemFile);
    data->SetUnlimited(false);
    std::vector<uint8_t> bytes(blockSize * 5);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = uint8_t(i / blockSize);
    std::atomic<uint64_t> written{0};
    std::thread writer([&]() {
        written = data->Write(0, bytes.size(), bytes.data());
        data->FinishWriting();
    });
    // Four blocks fill up; the fifth needs one of them back.
    std::vector<uint8_t> out(blockSize);
    ASSERT_EQ(blockSize, data->Read(0, blockSize, out.data()));
    EXPECT_EQ(0, out[0]);
    while (data->GetSize() < uint64_t(blockSize) * 4)
        std::this_thread::yield();
    EXPECT_EQ(0u, written.load());
    EXPECT_EQ(4u, data->GetAllocatedBlockCount());
    data->DiscardBefore(blockSize);
    writer.join();
    EXPECT_EQ(bytes.size(), written.load());
    EXPECT_EQ(4u, data->GetAllocatedBlockCount());
    ASSERT_EQ(blockSize, data->Read(uint64_t(blockSize) * 4, blockSize, out.data()));
    EXPECT_EQ(4, out[0]);
    EXPECT_EQ(0u, data->Read(0, 1, out.data()));
    data->Release();
}

TEST(MemoryFileAccessor, ReadModeRefusesWrites)
{
    MemoryFileAccessor accessor(kMemFile, nullptr, kFileOpenRead);
    uint64_t written = 99;
    EXPECT_FALSE(accessor.Write(3, "abc", &written));
    EXPECT_EQ(0u, written);
    EXPECT_FALSE(accessor.SetLength(4));
}

TEST(MemoryFileAccessor, SeekFromTheEndCountsBack)
{
    ChunkedMemoryData* data = NewChunked();
    data->Write(0, 10, "0123456789");
    MemoryFileAccessor accessor(kMemFile, data, kFileOpenReadWrite);
    data->Release();
    struct Case { int64_t offset; SeekOrigin origin; bool ok; uint64_t position; };
    const Case cases[] = {
        {0, kSeekEnd, true, 10},
        {5, kSeekEnd, true, 5},
        {11, kSeekEnd, false, 5},
        {2, kSeekCurrent, true, 7},
        {4, kSeekCurrent, false, 7},
        {3, kSeekBegin, true, 3},
        {11, kSeekBegin, false, 3},
        {4, static_cast<SeekOrigin>(0), true, 4},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.ok, accessor.Seek(c.offset, c.origin)) << c.offset << " " << c.origin;
        EXPECT_EQ(c.position, accessor.Tell()) << c.offset << " " << c.origin;
    }
}

TEST(MemoryFileAccessor, ReadAtTheEndIsTrueWithNothingAndBeyondIsFalse)
{
    ChunkedMemoryData* data = NewChunked();
    data->Write(0, 4, "abcd");
    MemoryFileAccessor accessor(kMemFile, data, kFileOpenRead);
    data->Release();
    char buffer[8];
    uint64_t count = 7;
    EXPECT_TRUE(accessor.ReadAt(4, 4, buffer, &count));
    EXPECT_EQ(0u, count);
    EXPECT_FALSE(accessor.ReadAt(5, 4, buffer, &count));
    EXPECT_TRUE(accessor.ReadAt(1, 8, buffer, &count));
    EXPECT_EQ(3u, count);
    EXPECT_EQ(4u, accessor.Tell());
}

TEST(MemoryFileAccessor, HoldsOneReferenceUntilClosed)
{
    ChunkedMemoryData* data = NewChunked();
    {
        MemoryFileAccessor accessor(kMemFile, data, kFileOpenRead);
        EXPECT_EQ(2, data->GetRefCount());
        EXPECT_TRUE(accessor.Close());
        EXPECT_FALSE(accessor.IsOpen());
        EXPECT_EQ(1, data->GetRefCount());
    }
    data->Release();
}
