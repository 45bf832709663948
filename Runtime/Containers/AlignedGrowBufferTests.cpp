// Aligned grow buffer: growth by at least the increment, 64-byte alignment, copies of the used bytes.
#include "Runtime/Containers/AlignedGrowBuffer.h"

#include "Runtime/Memory/MallocAllocator.h"
#include "Runtime/Memory/MemoryManager.h"

#include <gtest/gtest.h>

#include <cstring>

// Runs the buffer on real allocations and checks sizes, offsets and contents after each kind of
// growth. The tables hold results worked out by hand, so a change to the growth or rounding rules
// shows up as a wrong number rather than a crash. The copy test installs its own allocator to
// count blocks and read their sizes.
TEST(AlignedGrowBuffer, GrowAddsTheLargerOfNeedAndIncrement)
{
    struct Case
    {
        size_t capacity;
        size_t offset;
        size_t requiredEnd;
        size_t increment;
        size_t expected;
    };
    // In the first row the need is 200 - 96 = 104, above the increment, so 100 becomes 204. In the
    // second the need is only 8, so the increment of 64 wins and gives 164.
    static const Case kCases[] = {
        {100, 96, 200, 64, 204},
        {100, 96, 104, 64, 164},
        {0, 0, 10, 0, 10},
        // Padding past the capacity: the end is still covered.
        {100, 128, 136, 0, 136},
    };
    for (const Case& c : kCases)
    {
        AlignedGrowBuffer buffer;
        buffer.Init(kMemRenderer, c.capacity, c.increment);
        memset(buffer.data, 0x5A, c.capacity);
        ASSERT_TRUE(buffer.Grow(c.offset, c.requiredEnd));
        EXPECT_EQ(c.expected, buffer.capacity) << c.offset << " " << c.requiredEnd;
        EXPECT_GE(buffer.capacity, c.requiredEnd);
        EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(buffer.data) % 64);
        // Growth may move the block, so the old bytes must have come along.
        for (size_t i = 0; i < c.capacity; ++i)
            ASSERT_EQ(0x5A, buffer.data[i]);
        buffer.Free();
    }
}

TEST(AlignedGrowBuffer, CopyFromTakesTheCapacityAndCopiesOnlyUsedBytes)
{
    MallocAllocator counting("ALLOC_GROWBUFFER_TEST");
    MemLabel label = GetMemoryManager().AddCustomAllocator(&counting);
    AlignedGrowBuffer source;
    source.Init(label, 256, 32);
    memset(source.data, 0x11, 256);
    source.usedSize = 10;
    AlignedGrowBuffer copy;
    copy.CopyFrom(source);
    EXPECT_EQ(2u, counting.GetNumberOfAllocations());
    EXPECT_EQ(256u, counting.GetPtrSize(copy.data));
    EXPECT_EQ(256u, copy.capacity);
    EXPECT_EQ(10u, copy.usedSize);
    EXPECT_EQ(32u, copy.growthIncrement);
    EXPECT_EQ(label, copy.label);
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(copy.data) % 64);
    // Only the 10 used bytes are compared, because CopyFrom leaves the rest of the new block
    // unwritten.
    EXPECT_EQ(0, memcmp(source.data, copy.data, 10));
    source.Free();
    copy.Free();
    EXPECT_EQ(nullptr, copy.data);
    EXPECT_EQ(0u, counting.GetNumberOfAllocations());
    // The allocator lives on this stack frame, so it is unregistered only after both buffers have
    // returned their blocks to it.
    GetMemoryManager().RemoveCustomAllocator(label);
}

TEST(AlignedGrowBuffer, AppendAlignsEachItemAndGrows)
{
    AlignedGrowBuffer buffer;
    buffer.Init(kMemRenderer, 16, 16);
    uint8_t* a = static_cast<uint8_t*>(buffer.Append(3, 1));
    memcpy(a, "abc", 3);
    uint32_t* b = static_cast<uint32_t*>(buffer.Append(4, 4));
    *b = 0xDEADBEEF;
    // The used size is 8, so alignment 16 puts the item at 16 and its end at 56. That is 40 past
    // the capacity of 16, more than the increment, so the capacity becomes 56.
    void* c = buffer.Append(40, 16);
    memset(c, 0, 40);
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(b) % 4);
    EXPECT_EQ(buffer.data + 4, reinterpret_cast<uint8_t*>(b));
    EXPECT_EQ(buffer.data + 16, c);
    EXPECT_EQ(56u, buffer.usedSize);
    EXPECT_GE(buffer.capacity, 56u);
    EXPECT_EQ(0, memcmp(buffer.data, "abc", 3));
    EXPECT_EQ(0xDEADBEEF, *reinterpret_cast<uint32_t*>(buffer.data + 4));
    buffer.Free();
}

TEST(AlignedGrowBuffer, AllocateKeepsFourByteStepsAndRefusesWrappingSizes)
{
    AlignedGrowBuffer buffer;
    buffer.Init(kMemRenderer, 8, 16);
    // Size 0 at used size 8 succeeds without growing. Size 9 then ends at 17, rounded to 20, and
    // the increment takes the capacity from 8 to 24, which the last row fills exactly.
    const struct
    {
        size_t size;
        size_t start, usedAfter;
    } steps[] = {{3, 0, 4}, {1, 4, 8}, {0, 8, 8}, {9, 8, 20}, {4, 20, 24}};
    for (const auto& s : steps)
    {
        uint8_t* p = static_cast<uint8_t*>(buffer.Allocate(s.size));
        ASSERT_NE(nullptr, p);
        EXPECT_EQ(buffer.data + s.start, p) << s.size;
        EXPECT_EQ(s.usedAfter, buffer.usedSize);
        memset(p, 0x5A, s.size);
    }
    const size_t capacity = buffer.capacity;
    // Sizes whose end would wrap past the top of the address range are refused, nothing changed.
    for (size_t size : {SIZE_MAX, SIZE_MAX - 3, SIZE_MAX - 24})
    {
        // At used size 24 even SIZE_MAX - 24 is too large: Allocate accepts at most SIZE_MAX - 27,
        // and Append, starting at offset 32, at most SIZE_MAX - 32.
        EXPECT_EQ(nullptr, buffer.Allocate(size)) << size;
        EXPECT_EQ(nullptr, buffer.Append(size, 16)) << size;
        EXPECT_EQ(24u, buffer.usedSize);
        EXPECT_EQ(capacity, buffer.capacity);
    }
    buffer.Free();
}
