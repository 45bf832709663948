// Versioned index pool: reuse order, version changes and wrap, handle validity, growth.
#include "Runtime/Containers/VersionedIndexPool.h"

#include "Runtime/Logging/LogTestCapture.h"

#include <gtest/gtest.h>

TEST(VersionedIndexPool, NewPoolHandsOutOneTwoThreeWithVersionOne)
{
    VersionedIndexPool pool(kMemGfxDevice);
    EXPECT_EQ(1u, pool.GetSlotCount());
    EXPECT_EQ(0x00FFFFFFu, pool.GetSlot(0));
    // The high byte is the version and the rest the index. A new slot starts at version 0 and
    // allocation adds 1, so index 1 gives 0x01000001.
    static const uint32_t kExpected[] = {0x01000001u, 0x01000002u, 0x01000003u};
    for (uint32_t handle : kExpected)
    {
        EXPECT_EQ(handle, pool.AllocateHandle());
        EXPECT_TRUE(pool.IsValidHandle(handle));
    }
    EXPECT_FALSE(pool.IsValidHandle(0));
    EXPECT_FALSE(pool.IsValidHandle(0x01000004u));
    // The capacity starts at 1 and doubles to 2 for index 1 and to 4 for index 2. Index 3 then
    // fits.
    EXPECT_EQ(4u, pool.GetCapacity());
}

TEST(VersionedIndexPool, LastFreedIsReusedFirstWithANewVersion)
{
    VersionedIndexPool pool(kMemGfxDevice);
    uint32_t one = pool.AllocateHandle();
    pool.Allocate();
    pool.Allocate();
    // The free list is last in, first out. Freeing 2 makes it point at 4, the next unused index,
    // and freeing 1 makes it point at 2, so the pool then gives 1, 2 and 4.
    pool.Free(2);
    pool.FreeHandle(one);
    EXPECT_FALSE(pool.IsValidHandle(one));
    // A freed slot holds the next free index, not its handle.
    EXPECT_EQ(0x01000002u, pool.GetSlot(1));
    EXPECT_EQ(0x02000001u, pool.AllocateHandle());
    EXPECT_EQ(2u, pool.Allocate());
    EXPECT_FALSE(pool.IsValidHandle(one));
    EXPECT_TRUE(pool.IsValidHandle(0x02000001u));
    EXPECT_TRUE(pool.IsValidHandle(0x02000002u));
    EXPECT_EQ(4u, pool.Allocate());
}

TEST(VersionedIndexPool, VersionWrapsToZeroAfter256Allocations)
{
    VersionedIndexPool pool(kMemGfxDevice);
    uint32_t handle = 0;
    for (int i = 0; i < 256; ++i)
    {
        handle = pool.AllocateHandle();
        ASSERT_EQ(1u, handle & 0xFFFFFFu);
        // Pass 254 gives version 255 and pass 255 wraps to 0.
        ASSERT_EQ(static_cast<uint32_t>((i + 1) & 0xFF), handle >> 24);
        // The last handle stays allocated so that its validity can be checked with version 0.
        if (i != 255)
            pool.Free(1);
    }
    EXPECT_EQ(0x00000001u, handle);
    EXPECT_TRUE(pool.IsValidHandle(handle));
}

TEST(VersionedIndexPool, FreeAllPutsTheHighestIndexFirstAndKeepsVersions)
{
    VersionedIndexPool pool(kMemGfxDevice);
    uint32_t handles[3];
    for (uint32_t& handle : handles)
        handle = pool.AllocateHandle();
    // Slots are freed from index 1 upwards and each becomes the new head, so 3 is handed out
    // first.
    pool.FreeAll();
    for (uint32_t handle : handles)
        EXPECT_FALSE(pool.IsValidHandle(handle));
    EXPECT_EQ(0x02000003u, pool.AllocateHandle());
    EXPECT_EQ(0x02000002u, pool.AllocateHandle());
    EXPECT_EQ(0x02000001u, pool.AllocateHandle());
}

TEST(VersionedIndexPool, ClearReleasesTheSlotsAndRefusesFurtherAllocation)
{
    VersionedIndexPool pool(kMemGfxDevice);
    pool.Allocate();
    pool.Clear();
    EXPECT_EQ(0u, pool.GetSlotCount());
    EXPECT_EQ(0u, pool.GetCapacity());
    EXPECT_EQ(0x00FFFFFFu, pool.GetFirstFree());
    LogTestCapture capture;
    // Clear leaves the first free index at the mask value, which allocation refuses with one
    // logged error and a result of 0.
    EXPECT_EQ(0u, pool.Allocate());
    ASSERT_EQ(1u, capture.listened.size());
    EXPECT_EQ("VersionedIndexPool has no free index left (24-bit indices exhausted or pool cleared)\n", capture.listened[0].text);
}

TEST(VersionedIndexPool, GrowthCopiesAForeignBufferIntoOneOfItsOwn)
{
    VersionedIndexPool pool(kMemGfxDevice);
    EXPECT_EQ(1u, pool.Allocate());
    // Slot 0 is the reserved one and slot 1 is in use. The earlier Allocate left 2 as the next
    // index, equal to the count here, so the next allocation must append and grow from 2 to 4.
    uint32_t foreign[2] = {0x00FFFFFFu, 0x01000001u};
    pool.AssignExternalForTests(foreign, 2, 2);
    EXPECT_EQ(0x01000002u, pool.AllocateHandle());
    EXPECT_EQ(4u, pool.GetCapacity());
    EXPECT_EQ(3u, pool.GetSlotCount());
    EXPECT_EQ(0x01000001u, pool.GetSlot(1));
    EXPECT_EQ(0x01000002u, pool.GetSlot(2));
    // The foreign buffer was only read.
    EXPECT_EQ(0x00FFFFFFu, foreign[0]);
    EXPECT_EQ(0x01000001u, foreign[1]);
}
