// Tests of the slot table: growth of every column with the capacity, default and freed values,
// counted bits, and slot reuse.
#include "Runtime/Meshes/SlotTable.h"

#include <gtest/gtest.h>

#include <vector>

// The 33 allocations take the capacity through each doubling up to 64. The last one also moves the
// bit columns from one word to two, so the final loop shows that earlier bits and values survive
// the moves.
TEST(SlotTable, ColumnsGrowWithTheCapacityAndNewSlotsTakeTheirDefaults)
{
    SlotTable table;
    CountedSlotBitColumn starts(table, true);
    CountedSlotBitColumn clear(table, false);
    SlotBitColumn uncounted(table, true);
    SlotArrayColumn<int32_t> values(table, 7, -1);

    const int32_t kExpectedCapacity[] = {1, 2, 4, 4, 8, 8, 8, 8, 16, 16, 16, 16, 16, 16, 16, 16, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 64};
    for (int32_t i = 0; i < int32_t(std::size(kExpectedCapacity)); ++i)
    {
        ASSERT_EQ(i, table.AllocateSlot());
        EXPECT_EQ(kExpectedCapacity[i], table.GetCapacity());
        clear.Set(i, (i & 1) != 0);
        // Adding to the element, not assigning it, makes the later check of 7 + i depend on the
        // default having been written.
        values[i] += i;
    }
    const int32_t n = int32_t(std::size(kExpectedCapacity));
    EXPECT_EQ(n, table.GetHighWater());
    EXPECT_EQ(n, starts.GetCount());
    // Of the indices 0 to 32, the 16 odd ones are set, which equals 33 / 2 rounded down.
    EXPECT_EQ(n / 2, clear.GetCount());
    for (int32_t i = 0; i < n; ++i)
    {
        EXPECT_TRUE(starts.Test(i));
        EXPECT_TRUE(uncounted.Test(i));
        EXPECT_EQ((i & 1) != 0, clear.Test(i));
        EXPECT_EQ(7 + i, values[i]);
    }
}

TEST(SlotTable, FreedSlotsClearTheirBitsAndComeBackLastFreedFirst)
{
    SlotTable table;
    CountedSlotBitColumn starts(table, true);
    CountedSlotBitColumn flags(table, false);
    // The freed value is only compared, never dereferenced, and differs from the null default.
    SlotArrayColumn<void*> owners(table, nullptr, reinterpret_cast<void*>(0x1));
    for (int i = 0; i < 5; ++i)
        table.AllocateSlot();
    flags.Set(3, true);
    // Setting a bit that is already set must not count it twice.
    flags.Set(3, true);
    EXPECT_EQ(1, flags.GetCount());
    table.FreeSlot(3);
    table.FreeSlot(1);
    EXPECT_EQ(3, starts.GetCount());
    EXPECT_EQ(0, flags.GetCount());
    EXPECT_FALSE(starts.Test(3));
    EXPECT_EQ(reinterpret_cast<void*>(0x1), owners[3]);

    EXPECT_EQ(1, table.AllocateSlot());
    EXPECT_EQ(3, table.AllocateSlot());
    // With the free list empty again, the next index comes from the high-water mark.
    EXPECT_EQ(5, table.AllocateSlot());
    EXPECT_EQ(6, table.GetHighWater());
    EXPECT_EQ(6, starts.GetCount());
    EXPECT_EQ(nullptr, owners[3]);
}

TEST(SlotTable, AColumnBuiltLaterGetsStorageForTheExistingCapacity)
{
    SlotTable table;
    for (int i = 0; i < 3; ++i)
        table.AllocateSlot();
    // Three allocations left a capacity of 4, so the column gets its one word at once, and slot 3
    // below is handed out without growth.
    CountedSlotBitColumn late(table, false);
    late.Set(2, true);
    EXPECT_EQ(1, late.GetCount());
    EXPECT_EQ(3, table.AllocateSlot());
    EXPECT_TRUE(late.Test(2));
    EXPECT_FALSE(late.Test(3));
}
