// Strip to triangle-list conversion and counting across the index widths.
#include "Runtime/Math/StripConversion.h"

#include <gtest/gtest.h>

#include <vector>

TEST(StripConversion, ConvertsAndCountsTheDocumentedStrips)
{
    // The returned field holds the strip positions visited, or the input length for strips under
    // three indices. That is why 5 5 5 expects 1 with no triangles, and 0 1 expects 2.
    struct Case { std::vector<uint32_t> strip; std::vector<uint32_t> triangles; uint32_t returned; };
    const Case cases[] = {
        {{0, 1, 2, 3}, {0, 1, 2, 2, 1, 3}, 2},
        {{0, 1, 2, 2, 3, 4}, {0, 1, 2, 3, 2, 4}, 4},
        {{0, 1}, {}, 2},
        {{}, {}, 0},
        {{5, 5, 5}, {}, 1},
        {{0, 1, 2, 3, 4}, {0, 1, 2, 2, 1, 3, 2, 3, 4}, 3},
    };
    for (const Case& c : cases)
    {
        const uint32_t n = static_cast<uint32_t>(c.strip.size());
        // Each index is small enough for 16 bits, so the narrowed strip describes the same
        // triangles.
        std::vector<uint16_t> strip16(c.strip.begin(), c.strip.end());
        EXPECT_EQ(CountTrianglesInStrip32(c.strip.data(), n) * 3, c.triangles.size());
        EXPECT_EQ(CountTrianglesInStrip(strip16.data(), n) * 3, c.triangles.size());

        // The extra element past the expected output acts as a guard: one index too many would
        // overwrite its marker value.
        std::vector<uint32_t> out32(c.triangles.size() + 1, 0xABCDu);
        EXPECT_EQ(StripToTriangles32(c.strip.data(), n, out32.data()), c.returned);
        EXPECT_EQ(std::vector<uint32_t>(out32.begin(), out32.end() - 1), c.triangles);
        EXPECT_EQ(out32.back(), 0xABCDu); // nothing written past the counted triangles

        std::vector<uint32_t> out16To32(c.triangles.size() + 1);
        EXPECT_EQ(StripToTriangles16(strip16.data(), n, out16To32.data()), c.returned);
        EXPECT_EQ(std::vector<uint32_t>(out16To32.begin(), out16To32.end() - 1), c.triangles);

        std::vector<uint16_t> out16(c.triangles.size() + 1);
        EXPECT_EQ(StripToTriangles16To16(strip16.data(), n, out16.data()), c.returned);
        // Widened back to 32 bits so that it can be compared with the shared expected list.
        EXPECT_EQ(std::vector<uint32_t>(out16.begin(), out16.end() - 1), c.triangles);
    }
}

TEST(StripConversion, AppendGrowsBehindOldContents)
{
    const uint16_t strip16[] = {0, 1, 2, 2, 3, 4};
    const uint32_t strip32[] = {0, 1, 2, 2, 3, 4};
    // The leading 77 stands for the old contents. The second triangle sits at strip position 3, an
    // odd one, so 2 3 4 appears as 3 2 4.
    const uint32_t expected[] = {77, 0, 1, 2, 3, 2, 4};

    dynamic_array<uint16_t> a(kMemTempAlloc);
    a.push_back(77);
    // Four is the number of positions in a six-index strip, not the two triangles appended.
    EXPECT_EQ(AppendStripAsTriangles16(strip16, 6, a), 4u);
    dynamic_array<uint32_t> b(kMemTempAlloc);
    b.push_back(77);
    EXPECT_EQ(AppendStripAsTriangles16To32(strip16, 6, b), 4u);
    dynamic_array<uint32_t> c(kMemTempAlloc);
    c.push_back(77);
    EXPECT_EQ(AppendStripAsTriangles32(strip32, 6, c), 4u);
    // These are assertions, not expectations, so a wrong size ends the test before the loop below
    // can read past the end.
    ASSERT_EQ(a.size(), 7u);
    ASSERT_EQ(b.size(), 7u);
    ASSERT_EQ(c.size(), 7u);
    for (int i = 0; i < 7; ++i)
    {
        EXPECT_EQ(a[i], expected[i]);
        EXPECT_EQ(b[i], expected[i]);
        EXPECT_EQ(c[i], expected[i]);
    }
}
