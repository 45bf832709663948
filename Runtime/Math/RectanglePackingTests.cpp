// Rectangle packing: single insertions with padding, tolerance, edge relief, alignment and
// shrinking; sizes that would never settle; the multi-atlas packer's results checked for overlaps
// and bounds over several input orders.
#include "Runtime/Math/RectanglePacking.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace
{
    // The comparisons are strict, so rectangles that only share an edge do not overlap: spans
    // 0..32 and 32..64 give 32 < 32, which is false.
    bool Overlap(const Rectf& a, const Rectf& b)
    {
        return a.x < b.GetXMax() && b.x < a.GetXMax() && a.y < b.GetYMax() && b.y < a.GetYMax();
    }
}

// Each row inserts one size into its own root and checks three things: whether it fits, the size
// that comes back through the reference parameters, and the leaf rectangle.
TEST(RectanglePacking, SingleInsertionsIntoAnEmptyRoot)
{
    struct Case
    {
        const char* name;
        float width, height, padding;
        bool alignTo4, allowShrink;
        // Replaces the flags the constructor sets, so a row can present the root as lying away
        // from the atlas edges.
        uint32_t rootFlags;
        bool fits;
        // Compared only when a leaf comes back; rows that must not fit leave it empty.
        Rectf leaf;
        // Checked in rows that fail as well: a refused insertion has to leave the caller's size as
        // it was.
        float finalWidth, finalHeight;
    };
    // Size plus padding is held against the side of 64. 63.4 + 1 is 0.4 over and passes, 63.6 + 1
    // is 0.6 over and passes only with the edge flags set. Aligned, 30 + 1 becomes 32 and 10 + 1
    // becomes 12. Shrinking scales 200 x 100 by 128 / 200 = 0.64 to 128 x 64.
    const Case cases[] = {
        {"exact fill without a split", 64, 64, 0, false, false, kPackNodeTouchesAll, true, {0, 0, 64, 64}, 64, 64},
        {"padding leftover counts as exact", 62, 62, 2, false, false, kPackNodeTouchesAll, true, {0, 0, 64, 64}, 62, 62},
        {"half a pixel of tolerance", 63.4f, 63, 1, false, false, 0, true, {0, 0, 64, 64}, 63.4f, 63},
        {"beyond the tolerance away from the right side", 63.6f, 63, 1, false, false, 0, false, {}, 63.6f, 63},
        {"beyond the tolerance at the right side", 63.6f, 63, 1, false, false, kPackNodeTouchesAll, true, {0, 0, 64, 64}, 63.6f, 63},
        {"two cuts, height first", 32, 16, 0, false, false, kPackNodeTouchesAll, true, {0, 0, 32, 16}, 32, 16},
        {"aligned cut rounds up to 4", 30, 10, 1, true, false, kPackNodeTouchesAll, true, {0, 0, 32, 12}, 30, 10},
        {"too large without shrinking", 200, 100, 0, false, false, kPackNodeTouchesAll, false, {}, 200, 100},
        {"shrinking keeps the aspect", 200, 100, 0, false, true, kPackNodeTouchesAll, true, {0, 0, 128, 64}, 128, 64},
        {"shrinking needs both sides of the atlas", 200, 100, 0, false, true, 0, false, {}, 200, 100},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The width also selects the root: rows 200 wide get a 128 atlas, all others 64. A new row
        // with a width of 200 therefore needs its numbers worked out for 128.
        const float side = (c.width == 200) ? 128.0f : 64.0f;
        PackNode root(side, side);
        root.edgeFlags = c.rootFlags;
        // Insert takes the size by reference and may write a reduced one back, so it gets copies
        // and the table stays constant.
        float width = c.width;
        float height = c.height;
        PackNode* leaf = root.Insert(width, height, c.padding, c.padding, c.alignTo4, c.allowShrink);
        ASSERT_EQ(c.fits, leaf != nullptr);
        EXPECT_FLOAT_EQ(c.finalWidth, width);
        EXPECT_FLOAT_EQ(c.finalHeight, height);
        if (leaf == nullptr)
            continue;
        EXPECT_TRUE(leaf->used);
        EXPECT_TRUE(leaf->IsLeaf());
        // The leaf rectangle includes the padding: 62 x 62 with a padding of 2 owns the full 64 x
        // 64.
        EXPECT_EQ(c.leaf, leaf->rect);
    }
}

// 32 x 16 in 64 x 64 leaves 32 in width and 48 in height. The larger leftover is cut first, giving
// a full-width strip 16 high, and a second cut at x = 32 then yields the leaf.
TEST(RectanglePacking, FirstCutOfASmallRectangleIsAcrossTheLargerLeftover)
{
    PackNode root(64, 64);
    float width = 32;
    float height = 16;
    PackNode* leaf = root.Insert(width, height, 0, 0, false, false);
    ASSERT_NE(nullptr, leaf);
    ASSERT_FALSE(root.IsLeaf());
    EXPECT_EQ(Rectf(0, 0, 64, 16), root.child[0]->rect);
    EXPECT_EQ(Rectf(0, 16, 64, 48), root.child[1]->rect);
    // A cut takes from each half only the edge on the far side of the cut: the lower strip loses
    // top, the upper one loses bottom, and both still span the full width.
    EXPECT_EQ(uint32_t(kPackNodeTouchesLeft | kPackNodeTouchesRight | kPackNodeTouchesBottom), root.child[0]->edgeFlags);
    EXPECT_EQ(uint32_t(kPackNodeTouchesLeft | kPackNodeTouchesRight | kPackNodeTouchesTop), root.child[1]->edgeFlags);
    EXPECT_EQ(Rectf(0, 0, 32, 16), root.child[0]->child[0]->rect);
    EXPECT_EQ(Rectf(32, 0, 32, 16), root.child[0]->child[1]->rect);
    EXPECT_EQ(root.child[0]->child[0], leaf);
    // The vertical cut also takes away the right edge, leaving left and bottom.
    EXPECT_EQ(uint32_t(kPackNodeTouchesLeft | kPackNodeTouchesBottom), leaf->edgeFlags);

    // A used leaf refuses, a second rectangle goes beside the first.
    width = 32;
    height = 16;
    // The sibling left by the second cut is exactly 32 x 16, so it is taken whole and the upper
    // strip stays uncut.
    PackNode* second = root.Insert(width, height, 0, 0, false, false);
    ASSERT_NE(nullptr, second);
    EXPECT_EQ(Rectf(32, 0, 32, 16), second->rect);

    // Reset destroys the children, so leaf and second point to freed nodes from here on.
    root.Reset();
    EXPECT_TRUE(root.IsLeaf());
    EXPECT_FALSE(root.used);
    // The flags end at 0, not at the constructor's kPackNodeTouchesAll; a caller who reuses the
    // root as a whole atlas has to set them again.
    EXPECT_EQ(0u, root.edgeFlags);
    EXPECT_EQ(Rectf(0, 0, 64, 64), root.rect);
}

// Cuts that reach the leaf's side would split the same leaf for ever: an aligned cut rounded up to
// the whole leaf, and a padding larger than the leftover.
TEST(RectanglePacking, CutsThatMakeNoProgressDoNotRecurseForEver)
{
    struct Case
    {
        const char* name;
        // Padding is separate per axis here because the second row needs it on x alone.
        float width, height, paddingX, paddingY;
        bool alignTo4;
    };
    // In the first row 60 + 1 rounds up to 64, the whole height. In the second 44 + 20 = 64 puts
    // the cut on the right side, while a height of 63 leaves one pixel, more than the half pixel
    // that counts as exact.
    const Case cases[] = {
        {"aligned cut reaches the leaf side", 30, 60, 1, 1, true},
        {"padding as large as the leftover", 44, 63, 20, 0, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        PackNode root(64, 64);
        float width = c.width;
        float height = c.height;
        PackNode* leaf = root.Insert(width, height, c.paddingX, c.paddingY, c.alignTo4, false);
        // Getting here is the main check, since endless recursion would never return from Insert.
        ASSERT_NE(nullptr, leaf);
        // Where the cuts fall is left open: the leaf only has to stay inside the root and be at
        // least as large as the request.
        EXPECT_LE(leaf->rect.GetXMax(), 64.0f);
        EXPECT_LE(leaf->rect.GetYMax(), 64.0f);
        EXPECT_GE(leaf->rect.width, c.width);
        EXPECT_GE(leaf->rect.height, c.height);
    }
}

TEST(RectanglePacking, SizesThatAreNotSizesFitNowhere)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Each kind of bad value is tried as a width and as a height.
    const float sizes[][2] = {{nan, 8}, {8, nan}, {inf, 8}, {8, -inf}, {-1, 8}, {8, -0.5f}};
    for (const auto& size : sizes)
    {
        PackNode root(64, 64);
        float width = size[0];
        float height = size[1];
        // Shrinking is on because an infinite side is larger than the atlas and must be refused,
        // not scaled down to it.
        EXPECT_EQ(nullptr, root.Insert(width, height, 0, 0, false, true)) << size[0] << " x " << size[1];
        // A refused size must not leave cuts behind in the tree.
        EXPECT_TRUE(root.IsLeaf());

        dynamic_array<Vector2f> all(kMemTempAlloc);
        // A valid size goes first, so one bad entry has to fail the whole call.
        all.push_back(Vector2f(4, 4));
        all.push_back(Vector2f(size[0], size[1]));
        dynamic_array<Vector2f> positions(kMemTempAlloc);
        dynamic_array<int32_t> atlases(kMemTempAlloc);
        int32_t count = -1;
        EXPECT_FALSE(PackRectsIntoAtlases(all, 64, 64, 0, positions, atlases, count, nullptr));
    }
}

TEST(RectanglePacking, AtlasPackerArgumentsAndResults)
{
    dynamic_array<Vector2f> positions(kMemTempAlloc);
    dynamic_array<int32_t> atlases(kMemTempAlloc);
    // Starts at -1 so that the 0 expected for an empty input proves the packer wrote it.
    int32_t count = -1;

    dynamic_array<Vector2f> none(kMemTempAlloc);
    EXPECT_TRUE(PackRectsIntoAtlases(none, 64, 64, 0, positions, atlases, count, nullptr));
    EXPECT_EQ(0, count);

    dynamic_array<Vector2f> sizes(kMemTempAlloc);
    sizes.push_back(Vector2f(64, 64));
    sizes.push_back(Vector2f(200, 100));
    sizes.push_back(Vector2f(32, 32));
    // Each refused call differs in one argument from the successful call below, so that argument
    // alone causes the refusal.
    EXPECT_FALSE(PackRectsIntoAtlases(sizes, 64, 64, -1, positions, atlases, count, nullptr));
    EXPECT_FALSE(PackRectsIntoAtlases(sizes, -64, 64, 0, positions, atlases, count, nullptr));
    EXPECT_FALSE(PackRectsIntoAtlases(sizes, 64, -64, 0, positions, atlases, count, nullptr));
    const uint8_t cancelled = 1;
    EXPECT_FALSE(PackRectsIntoAtlases(sizes, 64, 64, 0, positions, atlases, count, &cancelled));

    const uint8_t running = 0;
    // A non-null cancel pointer to zero must not stop the packing.
    ASSERT_TRUE(PackRectsIntoAtlases(sizes, 64, 64, 0, positions, atlases, count, &running));
    // The first size fills atlas 0, the second only fits a fresh atlas shrunk to 64 x 32, and the
    // third goes below it.
    EXPECT_EQ(2, count);
    ASSERT_EQ(3u, positions.size());
    EXPECT_EQ((std::vector<int32_t>{0, 1, 1}), std::vector<int32_t>(atlases.begin(), atlases.end()));
    // The scale is 64 / 200 = 0.32, and 100 * 0.32 = 32. The reduced size is written back into the
    // input array.
    EXPECT_EQ(Vector2f(64, 32), sizes[1]);
    EXPECT_EQ(Vector2f(0, 0), positions[0]);
    EXPECT_EQ(Vector2f(0, 0), positions[1]);
    EXPECT_EQ(Vector2f(0, 32), positions[2]);
}

// Whatever the order of the sizes, every placed rectangle lies inside its atlas and overlaps no
// other one of that atlas, padding included.
TEST(RectanglePacking, EveryOrderGivesRectanglesInsideTheirAtlasWithoutOverlaps)
{
    // The fixed seed repeats the same sizes on each run with one standard library; distributions
    // and shuffles may differ between implementations.
    std::mt19937 random(12345);
    // The largest side plus padding is 70 + 2, well below 128, so each size fits an empty atlas
    // unshrunk.
    std::uniform_int_distribution<int> side(1, 70);
    std::vector<Vector2f> original;
    for (int i = 0; i < 60; ++i)
        original.push_back(Vector2f(float(side(random)), float(side(random))));

    const float padding = 2;
    // Order 0 keeps the generated order, 1 reverses it, 2 sorts by falling area and 3 shuffles.
    for (int order = 0; order < 4; ++order)
    {
        SCOPED_TRACE(order);
        std::vector<Vector2f> input = original;
        if (order == 1)
            std::reverse(input.begin(), input.end());
        else if (order == 2)
            std::sort(input.begin(), input.end(), [](const Vector2f& a, const Vector2f& b) { return a.x * a.y > b.x * b.y; });
        else if (order == 3)
            std::shuffle(input.begin(), input.end(), random);

        dynamic_array<Vector2f> sizes(kMemTempAlloc);
        for (const Vector2f& s : input)
            sizes.push_back(s);
        dynamic_array<Vector2f> positions(kMemTempAlloc);
        dynamic_array<int32_t> atlases(kMemTempAlloc);
        int32_t count = 0;
        ASSERT_TRUE(PackRectsIntoAtlases(sizes, 128, 128, padding, positions, atlases, count, nullptr));
        ASSERT_GE(count, 1);
        // One list per atlas, because rectangles in different atlases may share coordinates.
        std::vector<std::vector<Rectf>> placed(count);
        for (size_t i = 0; i < sizes.size(); ++i)
        {
            // Nothing here is larger than an atlas, so nothing is shrunk.
            EXPECT_EQ(input[i], sizes[i]);
            // The index is used to address placed below, so a value out of range has to end the
            // test here.
            ASSERT_GE(atlases[i], 0);
            ASSERT_LT(atlases[i], count);
            // Built from the bare size; the padding is not part of this rectangle.
            const Rectf rect(positions[i].x, positions[i].y, sizes[i].x, sizes[i].y);
            EXPECT_GE(rect.x, 0.0f);
            EXPECT_GE(rect.y, 0.0f);
            EXPECT_LE(rect.GetXMax(), 128.0f);
            EXPECT_LE(rect.GetYMax(), 128.0f);
            for (const Rectf& other : placed[atlases[i]])
                EXPECT_FALSE(Overlap(rect, other)) << i;
            // Added only after the loop above, so a rectangle is never compared with itself and
            // each pair is tested once.
            placed[atlases[i]].push_back(rect);
        }
    }
}
