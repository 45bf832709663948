// Tests of the archive accessor and of stand-alone entries read through the file handle calls.
#include "Runtime/Files/ArchiveStorage.h"
#include "Runtime/Files/File.h"
#include "Runtime/Files/FileAccessor.h"
#include "Runtime/Files/FileAccessorIOBackend.h"
#include "Runtime/Files/MemoryFileData.h"
#include "Runtime/Memory/Allocation.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{
// Checks that an archive accessor stays inside its node and that memory-backed entries work
// through the ordinary file calls, with references given back at the end. StringStorage serves
// archive reads from a string and counts first uses, last uses and destructions. The destruction
// count is static because it is read after the object is gone. Inner blocks end the accessors' and
// entries' lives, so the counts can be checked afterwards.
class StringStorage : public ArchiveStorage
{
public:
    static inline int destroyed = 0;
    explicit StringStorage(const char* text) : ArchiveStorage(kMemFile), m_Text(text) {}
    ~StringStorage() override { ++destroyed; }
    bool Read(uint64_t position, uint64_t size, void* buffer, uint64_t* bytesRead) override
    {
        ++reads;
        if (position > m_Text.size())
            return false;
        uint64_t count = std::min<uint64_t>(size, m_Text.size() - position);
        memcpy(buffer, m_Text.data() + position, size_t(count));
        *bytesRead = count;
        return true;
    }
    void OnFirstUse() override { ++opened; }
    void OnLastUse() override { ++closed; }
    std::string m_Text;
    int reads = 0, opened = 0, closed = 0;
};
}

TEST(ArchiveFileAccessor, ReadsItsNodesRangeOfTheStorage)
{
    StringStorage* storage = KAVRI_NEW(StringStorage, kMemFile)("headerFILE-CONTENTStrailer");
    {
        // "header" takes 6 bytes and "FILE-CONTENTS" 13, so the node covers exactly the middle
        // part.
        ArchiveFileAccessor accessor(storage, ArchiveNode{6, 13});
        EXPECT_EQ(1, storage->opened);
        // One reference is the test's own, the other the accessor's.
        EXPECT_EQ(2, storage->GetRefCount());
        char buffer[32] = {};
        uint64_t count = 0;
        // Asks for more than the node holds: only 13 bytes may come back, and none of "trailer".
        EXPECT_TRUE(accessor.Read(100, buffer, &count));
        EXPECT_EQ(13u, count);
        EXPECT_STREQ("FILE-CONTENTS", buffer);
        EXPECT_EQ(13u, accessor.Tell());
        // 13 would still be allowed as the end position; 14 lies beyond it.
        EXPECT_FALSE(accessor.ReadAt(14, 1, buffer, &count));
        // Offsets from the end count backwards: 13 - 4 = 9.
        EXPECT_TRUE(accessor.Seek(4, kSeekEnd));
        EXPECT_EQ(9u, accessor.Tell());
        EXPECT_FALSE(accessor.Seek(14, kSeekBegin));
        EXPECT_FALSE(accessor.Write(1, "x", &count));
        EXPECT_TRUE(accessor.IsDirectlyReadable());
        EXPECT_EQ(13u, accessor.GetSize());
    }
    EXPECT_EQ(1, storage->closed);
    EXPECT_EQ(1, storage->GetRefCount());
    // Compared with an earlier value, since the static count carries over between tests.
    int before = StringStorage::destroyed;
    storage->Release();
    EXPECT_EQ(before + 1, StringStorage::destroyed);
}

TEST(AccessorFileEntry, MemoryBufferReadsThroughAFileHandle)
{
    static char bytes[] = "bytes of a memory buffer";
    FileEntry entry;
    // 24 is the text without its terminator. The array is static, so the store must not take
    // ownership of it.
    ASSERT_TRUE(MakeMemoryBufferFileEntry(entry, kMemFile, bytes, 24, false));
    EXPECT_NE(0u, entry.handle);
    FileHandle handle;
    ASSERT_TRUE(handle.OpenEntry(entry, kFileOpenRead, 0));
    char buffer[32] = {};
    uint64_t count = 0;
    // Byte 9 is the "a" after "bytes of "; the zeroed buffer supplies the terminator for the
    // comparison.
    EXPECT_TRUE(handle.ReadAt(9, 6, buffer, &count));
    EXPECT_STREQ("a memo", buffer);
    EXPECT_EQ(24u, handle.GetSize());
    EXPECT_TRUE(handle.Close());
}

TEST(AccessorFileEntry, OwnedBufferAndSharedDataLiveAsLongAsTheEntries)
{
    char* owned = static_cast<char*>(KAVRI_MALLOC(kMemFile, 6));
    memcpy(owned, "owned!", 6);
    {
        FileEntry entry;
        // Ownership passes to the store, so the test does not free the buffer itself.
        ASSERT_TRUE(MakeMemoryBufferFileEntry(entry, kMemFile, owned, 6, true));
        FileEntry copy(entry);
        EXPECT_EQ(6u, copy.ioBackend->GetSize(copy));
    }
    ChunkedMemoryData* data = KAVRI_NEW(ChunkedMemoryData, kMemFile)(kMemFile, ChunkedMemoryData::kDefaultChunkSize);
    data->Write(0, 3, "abc");
    {
        FileEntry entry;
        ASSERT_TRUE(MakeMemoryDataFileEntry(entry, kMemFile, data));
        // The test's reference plus the accessor's.
        EXPECT_EQ(2, data->GetRefCount());
        char buffer[4] = {};
        uint64_t count = 0;
        // Works without an Open call, because the entry's handle holds the accessor from the
        // moment it is made.
        EXPECT_TRUE(entry.ioBackend->Read(entry, 3, buffer, &count));
        EXPECT_STREQ("abc", buffer);
    }
    // Destroying the entry has destroyed adapter and accessor, which returned its reference; the
    // last one is the test's.
    EXPECT_EQ(1, data->GetRefCount());
    data->Release();
}
