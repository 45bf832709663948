// Tests of offset pointers, the label-bound animation allocator and the blob transfer rules of
// counted and fixed arrays in the stream kinds (the forms the audio mixer's constant shares).
#include "Runtime/Serialization/AnimationAllocator.h"
#include "Runtime/Serialization/BlobTransfer.h"
#include "Runtime/Serialization/MemoryCacheReader.h"
#include "Runtime/Serialization/OffsetPtr.h"
#include "Runtime/Serialization/StreamReadTransfer.h"
#include "Runtime/Serialization/StreamWriteTransfer.h"

#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Memory/Allocation.h"

#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace
{
    // Holds the pointers and their targets in one object, so the distances between them survive a
    // copy of the whole block.
    struct Block
    {
        OffsetPtr<int32_t> single;
        uint32_t count = 0;
        OffsetPtr<int32_t> values;
        int32_t storage[4] = {};
    };
}

TEST(OffsetPtr, ACopiedBlockResolvesToTheCopy)
{
    alignas(16) uint8_t first[64];
    alignas(16) uint8_t second[64];
    Block* block = new (first) Block();
    block->storage[0] = 11;
    block->storage[2] = 33;
    ASSERT_TRUE(block->single.Set(&block->storage[2]));
    ASSERT_TRUE(block->values.Set(&block->storage[0]));
    block->count = 4;
    // The bytes are copied because OffsetPtr deletes its copy constructor, which leaves Block
    // without one too.
    memcpy(second, first, sizeof(Block));
    // Clearing the original exposes a pointer that still leads there: it would read 0 instead of
    // 33 or 11.
    memset(first, 0, sizeof(first));
    const Block* copy = reinterpret_cast<const Block*>(second);
    EXPECT_EQ(&copy->storage[2], copy->single.Get());
    EXPECT_EQ(33, *copy->single);
    EXPECT_EQ(11, copy->values[0]);
    // The 8 is two int32_t elements. With single at 0, count at 4, values at 8 and storage at 12,
    // the stored distance is 20.
    EXPECT_EQ(int32_t(offsetof(Block, storage) + 8 - offsetof(Block, single)), copy->single.GetOffset());
}

TEST(OffsetPtr, NullAndTheFieldItselfAreStoredAsZero)
{
    OffsetPtr<int32_t> pointer;
    EXPECT_TRUE(pointer.IsNull());
    EXPECT_EQ(nullptr, pointer.Get());
    int32_t value = 4;
    // A real target is set first, so that setting null has a nonzero offset to overwrite.
    pointer.Set(&value);
    pointer.Set(nullptr);
    EXPECT_TRUE(pointer.IsNull());
    // A target at the pointer's own address cannot be told from null.
    pointer.Set(reinterpret_cast<int32_t*>(&pointer));
    EXPECT_TRUE(pointer.IsNull());
    pointer.Set(&value);
    pointer.Reset();
    EXPECT_EQ(0, pointer.GetOffset());
}

TEST(OffsetPtr, TargetsBeyondA32BitDistanceAreRefusedNotCut)
{
    // With 4-byte addresses Distance leaves out its range check, so no case below could be
    // refused.
    if (sizeof(void*) == 4)
        GTEST_SKIP() << "every address is in reach of a 32-bit distance on a 32-bit build";
    LogTestCapture capture;
    alignas(16) uint8_t memory[16];
    OffsetPtr<uint8_t>* pointer = new (memory) OffsetPtr<uint8_t>();
    // Only the addresses are computed here; nothing is read through them.
    const uintptr_t base = reinterpret_cast<uintptr_t>(pointer);
    // The cases sit on both sides of the int32_t limits: 0x7FFFFFFF is the furthest forward and
    // 0x80000000 the furthest backward. A distance of 1 << 36 has 32 zero low bits, so cutting it
    // would look like null; there only the result of Set tells a refusal from a cut.
    const struct
    {
        uint64_t distance;
        bool negative;
        bool fits;
    } cases[] = {{0x7FFFFFFFull, false, true}, {0x80000000ull, false, false}, {0x80000000ull, true, true}, {0x80000001ull, true, false}, {1ull << 36, false, false}};
    for (const auto& c : cases)
    {
        // Starts each case from a stored offset of 4, so a refused Set must clear the old value to
        // pass the null check.
        pointer->Set(reinterpret_cast<uint8_t*>(base + 4));
        uint8_t* target = reinterpret_cast<uint8_t*>(c.negative ? base - uintptr_t(c.distance) : base + uintptr_t(c.distance));
        EXPECT_EQ(c.fits, pointer->Set(target)) << c.distance;
        if (c.fits)
            EXPECT_EQ(target, pointer->Get());
        else
            EXPECT_TRUE(pointer->IsNull());
    }
    // Three of the five cases do not fit, and each refusal is reported once.
    EXPECT_EQ(3u, capture.listened.size());
}

TEST(MemLabelAllocatorAdapter, AllocatesAlignedUnderItsLabelAndIgnoresNull)
{
    MemLabelAllocatorAdapter allocator(kMemAnimation);
    EXPECT_EQ(kMemAnimation, allocator.GetMemoryLabel());
    for (size_t alignment : {size_t(4), size_t(16), size_t(64)})
    {
        void* memory = allocator.Allocate(100, alignment);
        ASSERT_NE(nullptr, memory);
        EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(memory) % alignment);
        // Writes all 100 requested bytes, so the block has to be usable to its full size at each
        // alignment.
        memset(memory, 1, 100);
        allocator.Deallocate(memory);
    }
    // There is no result to check: the test passes if the call returns.
    allocator.Deallocate(nullptr);
}

namespace
{
    struct MixerLikeConstant
    {
        uint32_t groupCount = 0;
        OffsetPtr<uint32_t> groups;
        uint32_t nameCount = 0;
        OffsetPtr<char> names;
        int32_t fixed[3] = {7, 8, 9};
        static const char* GetTypeString() { return "MixerLikeConstant"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            TransferBlobOnly(groupCount, "groupCount", transfer);
            // The count goes to this call as well as to the one before, yet the stream bytes
            // expected below hold it once, directly before the elements.
            TransferBlobArray(groups, groupCount, "groups", transfer);
            TransferBlobOnly(nameCount, "nameCount", transfer);
            TransferBlobArray(names, nameCount, "names", transfer);
            // Three name bytes end at stream offset 19, so one padding byte is needed for the next
            // count to start at 20.
            transfer.Align();
            TransferStaticArray(fixed, "fixed", transfer);
        }
    };

    template<class Writer, class T>
    std::vector<uint8_t> Write(T& data, AnimationAllocator& allocator)
    {
        dynamic_array<uint8_t> buffer(kMemTempAlloc);
        {
            // The inner scope ends the writer and its cache before the buffer is copied into the
            // result.
            MemoryCacheWriter cache(&buffer);
            Writer writer;
            writer.SetUserData(&allocator);
            writer.GetCachedWriter().Init(cache);
            data.Transfer(writer);
            writer.GetCachedWriter().CompleteWriting();
        }
        return std::vector<uint8_t>(buffer.begin(), buffer.end());
    }

    template<class Reader, class T>
    void Read(T& data, const std::vector<uint8_t>& bytes, AnimationAllocator& allocator)
    {
        dynamic_array<uint8_t> buffer(kMemTempAlloc);
        // MemoryCacheReader works on a dynamic_array, so the bytes are first copied into one that
        // lives until the read has ended.
        buffer.assign(bytes.data(), bytes.data() + bytes.size());
        MemoryCacheReader cache(&buffer);
        Reader reader(0, kMemAnimation);
        reader.SetUserData(&allocator);
        reader.GetCachedReader().Init(cache, 0, uint32_t(buffer.size()));
        data.Transfer(reader);
        reader.GetCachedReader().End();
    }
}

TEST(BlobTransfer, CountedAndFixedArraysInBothByteOrders)
{
    MemLabelAllocatorAdapter allocator(kMemAnimation);
    // The constant comes from the same allocator as its arrays: from the stack, a heap target
    // could lie more than 2 GB away on a 64-bit build, and Set would store null.
    MixerLikeConstant* constant = new (allocator.Allocate(sizeof(MixerLikeConstant), 16)) MixerLikeConstant();
    uint32_t* groups = static_cast<uint32_t*>(allocator.Allocate(8, 4));
    groups[0] = 0x01020304;
    groups[1] = 5;
    constant->groups.Set(groups);
    constant->groupCount = 2;
    char* names = static_cast<char*>(allocator.Allocate(3, 1));
    // The third byte is the terminating zero, which the later string comparison of the names
    // relies on.
    memcpy(names, "ab", 3);
    constant->names.Set(names);
    constant->nameCount = 3;

    const std::vector<uint8_t> little = Write<StreamWriteTransfer>(*constant, allocator);
    // In order: group count 2, the two groups, name count 3, the names with their zero, one
    // padding byte, the fixed array's count 3 and its three values, 36 bytes together.
    const std::vector<uint8_t> expected = {2, 0, 0, 0, 4, 3, 2, 1, 5, 0, 0, 0, 3, 0, 0, 0, 'a', 'b', 0, 0, 3, 0, 0, 0, 7, 0, 0, 0, 8, 0, 0, 0, 9, 0, 0, 0};
    EXPECT_EQ(expected, little);
    const std::vector<uint8_t> big = Write<StreamWriteTransferSwapped>(*constant, allocator);
    // Swapped, the count 2 ends in byte 3 and 0x01020304 begins with 0x01 at byte 4, while
    // single-byte names keep their place at 16.
    EXPECT_EQ(0x02, big[3]);
    EXPECT_EQ(0x01, big[4]);
    EXPECT_EQ('a', big[16]);

    MixerLikeConstant* read = new (allocator.Allocate(sizeof(MixerLikeConstant), 16)) MixerLikeConstant();
    // The constructor already sets 7, so it is cleared to prove that the value comes from the
    // stream.
    read->fixed[0] = 0;
    Read<StreamReadTransferSwapped>(*read, big, allocator);
    ASSERT_EQ(2u, read->groupCount);
    EXPECT_EQ(0x01020304u, read->groups[0]);
    EXPECT_STREQ("ab", read->names.Get());
    EXPECT_EQ(7, read->fixed[0]);
    EXPECT_EQ(9, read->fixed[2]);
    // Without an allocator nothing can be read into memory: the bytes still pass.
    MixerLikeConstant* unread = new (allocator.Allocate(sizeof(MixerLikeConstant), 16)) MixerLikeConstant();
    dynamic_array<uint8_t> buffer(kMemTempAlloc);
    buffer.assign(little.data(), little.data() + little.size());
    MemoryCacheReader cache(&buffer);
    StreamReadTransfer reader(0, kMemAnimation);
    reader.GetCachedReader().Init(cache, 0, uint32_t(buffer.size()));
    unread->Transfer(reader);
    // The end position equals the stream's size only if the arrays that could not be stored were
    // still stepped over.
    EXPECT_EQ(little.size(), reader.GetCachedReader().End());
    // The count has to be 0 along with the null pointer, or a user of the constant would index
    // through null.
    EXPECT_EQ(0u, unread->groupCount);
    EXPECT_TRUE(unread->groups.IsNull());
    EXPECT_EQ(9, unread->fixed[2]);
}

TEST(BlobTransfer, ElementBytesBeyond32BitsAreRefused)
{
    LogTestCapture capture;
    // 0x0FFFFFFF * 16 is 0xFFFFFFF0 and still fits. One element more gives 0x100000000, which
    // would wrap to 0 in 32 bits.
    EXPECT_TRUE(BlobTransferDetail::CheckArrayBytes(0x0FFFFFFFu, 16, "m_X"));
    EXPECT_TRUE(capture.listened.empty());
    EXPECT_FALSE(BlobTransferDetail::CheckArrayBytes(0x10000000u, 16, "m_X"));
    EXPECT_FALSE(BlobTransferDetail::CheckArrayBytes(0xFFFFFFFFu, 2, "m_ID"));
    // Stops the test on a wrong count, before the first message is indexed.
    ASSERT_EQ(2u, capture.listened.size());
    EXPECT_NE(std::string::npos, capture.listened[0].text.find("'m_X' is corrupted"));
}
