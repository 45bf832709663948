// Bit sets: word counts, ranges (aligned fast path and bit by bit), moves over overlapping ranges.
#include "Runtime/Containers/BitSet.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
    // Checks the range functions against simple one-bit-at-a-time models. FillPattern makes
    // repeatable contents from a seed, the test applies the expected change to a second copy, and
    // ToBools unpacks both for comparison. Whole arrays are compared, not just the range, so a
    // stray write to a neighbouring bit fails too.
    std::vector<bool> ToBools(const uint32_t* bits, uint32_t count)
    {
        std::vector<bool> result(count);
        for (uint32_t i = 0; i < count; ++i)
            result[i] = BitSetTest(bits, i);
        return result;
    }

    void FillPattern(uint32_t* bits, uint32_t count, uint32_t seed)
    {
        for (uint32_t i = 0; i < count; ++i)
        {
            // Unsigned arithmetic wraps by definition, so a seed gives the same bits on every run.
            // Bit 16 is taken because the lowest bits of such a generator repeat after very few
            // steps.
            seed = seed * 1103515245u + 12345u;
            BitSetSet(bits, i, (seed >> 16) & 1u);
        }
    }
}

TEST(BitSet, WordCountRoundsUpToWholeWords)
{
    static const uint32_t kCases[][2] = {{0, 0}, {1, 1}, {32, 1}, {33, 2}, {64, 2}, {65, 3}};
    for (const auto& c : kCases)
        EXPECT_EQ(c[1], BitCountToWordCount(c[0])) << c[0];
}

TEST(BitSet, BitIIsBitIMod32OfWordIOver32)
{
    // 70 bits need three words, and the last one has 26 spare bits.
    uint32_t* bits = BitSetCreate(70, kMemCulling);
    ASSERT_NE(nullptr, bits);
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(bits) % 16);
    for (uint32_t w = 0; w < 3; ++w)
        EXPECT_EQ(0u, bits[w]);
    BitSetSet(bits, 0, true);
    BitSetSet(bits, 33, true);
    // Bit 69 is 2 * 32 + 5, so it lands in word 2 as 1 << 5.
    BitSetSet(bits, 69, true);
    EXPECT_EQ(1u, bits[0]);
    EXPECT_EQ(2u, bits[1]);
    EXPECT_EQ(1u << 5, bits[2]);
    BitSetClear(bits, 70);
    EXPECT_EQ(0u, bits[0] | bits[1] | bits[2]);
    BitSetDestroy(&bits, kMemCulling);
    EXPECT_EQ(nullptr, bits);
}

TEST(BitSet, SubtractClearsTargetBitsThatAreSet)
{
    uint32_t bits[2] = {0xF0F0F0F0u, 0x1u};
    uint32_t target[2] = {0xFFFF0000u, 0x3u};
    BitSetSubtract(bits, 64, target);
    EXPECT_EQ(0x0F0F0000u, target[0]);
    EXPECT_EQ(0x2u, target[1]);
    uint32_t copy[2] = {};
    // 40 bits round up to two words, so the whole second word is copied, not just its low 8 bits.
    BitSetCopy(copy, 40, target);
    EXPECT_EQ(target[0], copy[0]);
    EXPECT_EQ(target[1], copy[1]);
}

TEST(BitSet, SetRangeTouchesOnlyTheRange)
{
    struct Case
    {
        uint32_t first;
        uint32_t count;
        bool value;
    };
    static const Case kCases[] = {{0, 0, true}, {3, 5, true}, {30, 40, true}, {0, 96, true}, {10, 70, false}};
    for (const Case& c : kCases)
    {
        uint32_t bits[3];
        // Starting from the opposite value makes both a missed bit and a write outside the range
        // visible.
        for (uint32_t& word : bits)
            word = c.value ? 0u : ~0u;
        BitSetSetRange(bits, c.first, c.count, c.value);
        for (uint32_t i = 0; i < 96; ++i)
        {
            bool inside = i >= c.first && i < c.first + c.count;
            EXPECT_EQ(inside ? c.value : !c.value, BitSetTest(bits, i)) << c.first << " " << c.count << " " << i;
        }
    }
}

TEST(BitSet, CopyRangeMatchesBitByBitCopy)
{
    struct Case
    {
        uint32_t sourceFirst;
        uint32_t count;
        uint32_t destinationFirst;
    };
    // Same in-word position with 64 bits or more takes the block path; the rest go bit by bit.
    static const Case kCases[] = {
        {0, 64, 0}, {5, 100, 37}, {5, 100, 6}, {31, 130, 63}, {0, 63, 32}, {17, 1, 90}, {32, 96, 96},
    };
    // {31, 130, 63} exercises every stage of the block path: one leading bit, four words, one
    // trailing bit. {0, 63, 32} lines up too but is one bit short of that path.
    for (const Case& c : kCases)
    {
        uint32_t source[8], destination[8], expected[8];
        FillPattern(source, 256, c.sourceFirst + c.count);
        // The same seed as for the expected array, so any difference comes from the copy alone.
        FillPattern(destination, 256, 777);
        FillPattern(expected, 256, 777);
        for (uint32_t i = 0; i < c.count; ++i)
            BitSetSet(expected, c.destinationFirst + i, BitSetTest(source, c.sourceFirst + i));
        BitSetCopyRange(source, c.sourceFirst, c.count, destination, c.destinationFirst);
        EXPECT_EQ(ToBools(expected, 256), ToBools(destination, 256)) << c.sourceFirst << " " << c.count << " " << c.destinationFirst;
    }
}

TEST(BitSet, MoveRangeIsCorrectForOverlapsInBothDirections)
{
    struct Case
    {
        uint32_t from;
        uint32_t count;
        uint32_t to;
    };
    static const Case kCases[] = {{0, 100, 1}, {1, 100, 0}, {10, 50, 40}, {40, 50, 10}, {7, 20, 7}, {0, 0, 5}};
    for (const Case& c : kCases)
    {
        uint32_t bits[6];
        FillPattern(bits, 192, 42);
        std::vector<bool> before = ToBools(bits, 192);
        std::vector<bool> expected = before;
        // Reads from the snapshot taken before the move, so overlap cannot disturb the expected
        // result.
        for (uint32_t i = 0; i < c.count; ++i)
            expected[c.to + i] = before[c.from + i];
        BitSetMoveRange(bits, c.from, c.count, c.to);
        EXPECT_EQ(expected, ToBools(bits, 192)) << c.from << " " << c.count << " " << c.to;
    }
}
