// Pattern fill and the allocation total.
#include "Runtime/Utilities/MemoryFill.h"

#include "Runtime/Memory/Allocation.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

// Compares the pattern fill with literal byte tables at four start offsets, and watches the
// allocation total rise and fall around one live block.
TEST(MemoryFill, PatternBytesRepeatInMemoryOrderAndStopAtTheSize)
{
    struct Case
    {
        uint64_t size;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        {0, {}},
        {3, {0x11, 0x22, 0x33}},
        {4, {0x11, 0x22, 0x33, 0x44}},
        {6, {0x11, 0x22, 0x33, 0x44, 0x11, 0x22}},
        {9, {0x11, 0x22, 0x33, 0x44, 0x11, 0x22, 0x33, 0x44, 0x11}},
    };
    for (const Case& c : cases)
    {
        for (size_t shift = 0; shift < 4; ++shift)
        {
            // The furthest write is shift 3 plus 9 bytes, so at least 8 bytes of 0xEE stay behind
            // the range to reveal an overrun.
            uint8_t buffer[20];
            memset(buffer, 0xEE, sizeof(buffer));
            // The expected tables rely on little-endian storage, where 0x44332211 lies in memory
            // as 11 22 33 44.
            FillMemoryWithPattern32(buffer + shift, 0x44332211u, c.size);
            for (size_t i = 0; i < shift; ++i)
                EXPECT_EQ(0xEE, buffer[i]);
            for (size_t i = 0; i < c.bytes.size(); ++i)
                EXPECT_EQ(c.bytes[i], buffer[shift + i]) << "size " << c.size << " byte " << i;
            for (size_t i = shift + c.size; i < sizeof(buffer); ++i)
                EXPECT_EQ(0xEE, buffer[i]) << "size " << c.size << " touched byte " << i;
        }
    }
}

TEST(MemoryFill, TotalAllocatedMemoryGrowsWithAnAllocation)
{
    size_t before = GetTotalAllocatedMemory();
    void* block = KAVRI_MALLOC(kMemDefault, 1 << 20);
    ASSERT_NE(nullptr, block);
    size_t during = GetTotalAllocatedMemory();
    // The block goes back before the checks, so a failed one leaks nothing, and the last check
    // reads a total without it.
    KAVRI_FREE(kMemDefault, block);
    EXPECT_GE(during, before + (1 << 20));
    EXPECT_LT(GetTotalAllocatedMemory(), during);
}
