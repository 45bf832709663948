// The batch sort: the depth rules on small scenes, the cell size, and random rectangle sets
// against a brute-force reference of the same rules.
#include "Modules/UI/UIBatchSorting.h"
#include "Modules/UI/UIBatchTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace
{
// Scenes go through the helper that runs both entry points of the sort, one returning (element
// index, depth) keys and the other copying elements, and checks that they agree on the order. A
// table of small scenes pins exact depths and orders, and further tests cover an empty list, the
// cell size arithmetic and rectangles that are not finite. Random scenes are then sorted at
// several cell sizes and compared with depths worked out without a grid, after which pairs of
// elements are checked for the order they must keep.
struct SortResult
{
    std::vector<int32_t> order;  // element indices in sorted order
    std::vector<int32_t> depths; // by element index
};

// Each element's index must equal its position in the vector, because the sorted keys carry that
// index and it is used here to file the depths back by element.
SortResult Sort(const std::vector<UIRenderElement>& elements, int32_t cellSize = 120)
{
    SortResult result;
    std::vector<UIElementDepth> keys(elements.size());
    ComputeRenderElementDepths(elements.data(), int32_t(elements.size()), cellSize, keys.data());
    // Depths start at 0, so an element missing from the sorted keys keeps -1 and fails the
    // caller's comparison.
    result.depths.assign(elements.size(), -1);
    for (const UIElementDepth& key : keys)
    {
        result.order.push_back(key.elementIndex);
        result.depths[size_t(key.elementIndex)] = key.depth;
    }
    // The element copies land in the same order.
    std::vector<UIRenderElement> out(elements.size());
    SortRenderElements(elements.data(), int32_t(elements.size()), out.data(), cellSize);
    for (size_t i = 0; i < out.size(); ++i)
        EXPECT_EQ(result.order[i], out[i].index);
    return result;
}

struct SortCase
{
    const char* name;
    std::vector<UIRenderElement> elements;
    std::vector<int32_t> depths;
    std::vector<int32_t> order;
};

// Takes the element by value, so a scene can wrap a freshly made element and leave its other
// fields alone.
UIRenderElement Clipped(UIRenderElement e, float x, float y, float w, float h)
{
    e.hasRectClipping = 1;
    e.clipRect[0] = x;
    e.clipRect[1] = y;
    e.clipRect[2] = w;
    e.clipRect[3] = h;
    return e;
}
}

TEST(UIBatchSorting, SmallScenesGetTheirDepthsAndOrder)
{
    // Depths are listed by element index, order by sorted position. In the text scene, element 2
    // matches element 0 but overlaps element 1 at depth 1 too; only the highest overlapped depth
    // decides, so it gets 2. In the rotated scene the barrier takes 1 and the next element starts
    // a segment at 2, though it overlaps nothing. Texture -1 reads as 4294967295 unsigned, so it
    // sorts after 3.
    const SortCase cases[] = {
        {"two identical overlapping images batch", {MakeUIElement(0, 0, 0, 10, 10, 1, 7), MakeUIElement(1, 0, 0, 10, 10, 1, 7)}, {0, 0}, {0, 1}},
        {"text over an image over which an image lies",
            {MakeUIElement(0, 0, 0, 100, 100, 1, 7), MakeUIElement(1, 10, 10, 90, 90, 1, 9), MakeUIElement(2, 20, 20, 80, 80, 1, 7)},
            {0, 1, 2}, {0, 1, 2}},
        {"side by side with unrelated text between them",
            {MakeUIElement(0, 0, 0, 10, 10, 2, 7), MakeUIElement(1, 100, 0, 110, 10, 1, 9), MakeUIElement(2, 20, 0, 30, 10, 2, 7)},
            {0, 0, 0}, {1, 0, 2}},
        {"rectangles sharing an edge do not overlap", {MakeUIElement(0, 0, 0, 10, 10, 1, 7), MakeUIElement(1, 10, 0, 20, 10, 2, 8)}, {0, 0}, {0, 1}},
        {"a rotated element keeps its place",
            {MakeUIElement(0, 0, 0, 10, 10, 3, 7), MakeUIBarrier(1, false), MakeUIElement(2, 50, 50, 60, 60, 1, 7)}, {0, 1, 2}, {0, 1, 2}},
        {"two placeholders in a row", {MakeUIElement(0, 0, 0, 10, 10, 3, 7), MakeUIBarrier(1, true), MakeUIBarrier(2, true), MakeUIElement(3, 0, 0, 10, 10, 1, 1)},
            {0, 1, 2, 3}, {0, 1, 2, 3}},
        {"clip rects within 1e-6 batch",
            {Clipped(MakeUIElement(0, 0, 0, 10, 10, 1, 7), 0, 0, 5, 5), Clipped(MakeUIElement(1, 0, 0, 10, 10, 1, 7), 0, 0, 5.0000005f, 5)}, {0, 0}, {0, 1}},
        {"clip rects farther apart do not",
            {Clipped(MakeUIElement(0, 0, 0, 10, 10, 1, 7), 0, 0, 5, 5), Clipped(MakeUIElement(1, 0, 0, 10, 10, 1, 7), 0, 0, 5.001f, 5)}, {0, 1}, {0, 1}},
        {"clipping against none does not batch",
            {Clipped(MakeUIElement(0, 0, 0, 10, 10, 1, 7), 0, 0, 5, 5), MakeUIElement(1, 0, 0, 10, 10, 1, 7)}, {0, 1}, {0, 1}},
        {"an alpha-only texture does not batch with a colour one", {MakeUIElement(0, 0, 0, 10, 10, 1, 7), [] {
             // Material, texture and an overlap from 5 to 10 on both axes are shared with element
             // 0, so the flag alone must force the second depth.
             UIRenderElement e = MakeUIElement(1, 5, 5, 15, 15, 1, 7);
             e.isAlphaOnlyTexture = 1;
             return e;
         }()},
            {0, 1}, {0, 1}},
        {"texture ids compare unsigned", {MakeUIElement(0, 0, 0, 10, 10, 1, -1), MakeUIElement(1, 50, 0, 60, 10, 1, 3)}, {0, 0}, {1, 0}},
    };
    for (const SortCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const SortResult result = Sort(c.elements);
        EXPECT_EQ(c.depths, result.depths);
        EXPECT_EQ(c.order, result.order);
    }
}

TEST(UIBatchSorting, AnEmptyListWritesNothing)
{
    UIRenderElement untouched = MakeUIElement(9, 0, 0, 1, 1, 1, 1);
    // A count of 0 returns before either pointer is used, which is why a null input is allowed
    // here.
    SortRenderElements(nullptr, 0, &untouched, 120);
    EXPECT_EQ(9, untouched.index);
}

TEST(UIBatchSorting, CellSizeFollowsTheContentExtentAndTheCanvasMinimum)
{
    const struct
    {
        const char* name;
        int32_t elements;
        UIBounds bounds;
        float normalized;
        int32_t minimum;
        int32_t expected;
    } cases[] = {
        {"full HD content", 3, {{0, 0, 0}, {1920, 1080, 0}}, 0.1f, 100, 192},
        {"the canvas minimum wins", 3, {{0, 0, 0}, {500, 100, 0}}, 0.1f, 100, 100},
        {"the taller side counts", 1, {{0, -4000, 0}, {10, 0, 0}}, 0.1f, 1, 400},
        {"degenerate bounds", 2, UIBounds::Empty(), 0.1f, 30, 120},
        {"degenerate bounds below a larger minimum", 2, UIBounds::Empty(), 0.1f, 300, 300},
        {"no elements", 0, {{0, 0, 0}, {1920, 1080, 0}}, 0.1f, 1, 120},
        {"an enormous extent is capped", 1, {{-3e38f, 0, 0}, {3e38f, 1, 0}}, 1.0f, 1, 2147483520},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        UIBatchBuildContext context = {};
        context.elementCount = c.elements;
        context.bounds = c.bounds;
        EXPECT_EQ(c.expected, ChooseSortingCellSize(context, c.normalized, c.minimum));
    }
    // NaN fails the range comparison as infinity does, but is told apart by not equalling itself
    // and becomes 0.
    EXPECT_EQ(0, SortingBucketIndex(std::numeric_limits<float>::quiet_NaN(), 1.0f));
    EXPECT_EQ(15, SortingBucketIndex(-150.0f, 0.1f));
}

TEST(UIBatchSorting, NonFiniteRectanglesAreSortedWithoutVisitingUnboundedCells)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<UIRenderElement> elements = {MakeUIElement(0, -inf, -inf, inf, inf, 1, 1), MakeUIElement(1, nan, 0, 10, nan, 2, 2),
        MakeUIElement(2, 0, 0, 10, 10, 3, 3), MakeUIElement(3, -1e30f, -1e30f, 1e30f, 1e30f, 4, 4)};
    // With cells of size 1, elements 0 and 3 both start at the lowest column and row and are cut
    // to 256 cells per axis, 65536 each. Element 1 has a NaN bottom that reads as row 0, so it
    // spans no rows and visits no cell.
    const SortResult result = Sort(elements, 1);
    EXPECT_EQ(4u, result.order.size());
}

namespace
{
// The depth rules with every pair compared (no grid).
std::vector<int32_t> ReferenceDepths(const std::vector<UIRenderElement>& elements)
{
    // Depths are stored with the segment base included, unlike the grid's entries, which hold them
    // relative to it.
    std::vector<int32_t> depths(elements.size(), 0);
    int32_t maxDepth = 0;
    int32_t segmentBase = 0;
    size_t segmentStart = 0;
    bool afterBarrier = false;
    for (size_t i = 0; i < elements.size(); ++i)
    {
        const UIRenderElement& e = elements[i];
        if (e.isNestedCanvas || !e.isCoplanar)
        {
            // Raising the running maximum first puts a barrier above everything before it, and
            // gives consecutive barriers different depths.
            depths[i] = ++maxDepth;
            afterBarrier = true;
            continue;
        }
        if (afterBarrier)
        {
            segmentBase = maxDepth + 1;
            maxDepth = segmentBase;
            // Plays the part of emptying the grid: elements before the barrier are no longer
            // compared, and the range from here to i holds no barriers.
            segmentStart = i;
            afterBarrier = false;
        }
        int32_t top = -1;
        bool incompatible = false;
        for (size_t j = segmentStart; j < i; ++j)
        {
            if (!UIRectsOverlap(e.rectMin, elements[j].rectMax))
                continue;
            const int32_t d = depths[j] - segmentBase;
            if (d > top)
            {
                // A higher depth discards the verdict gathered at lower ones; at an equal depth a
                // single incompatible element is enough to set it.
                top = d;
                incompatible = !UIElementsBatchCompatible(elements[j], e);
            }
            else if (d == top && !UIElementsBatchCompatible(elements[j], e))
                incompatible = true;
        }
        // With a highest overlapped depth of 2, the element joins depth 2 if it is compatible with
        // all it overlaps there, and otherwise gets 3.
        const int32_t relative = top < 0 ? 0 : (incompatible ? top + 1 : top);
        depths[i] = segmentBase + relative;
        maxDepth = std::max(maxDepth, depths[i]);
    }
    return depths;
}
}

TEST(UIBatchSorting, RandomRectangleSetsMatchTheReferenceAndKeepTheOrderingRules)
{
    // The fixed seed lets a failing round be repeated.
    std::mt19937 random(20240519u);
    for (int round = 0; round < 60; ++round)
    {
        const int count = 10 + int(random() % 120);
        std::vector<UIRenderElement> elements;
        for (int i = 0; i < count; ++i)
        {
            const float x = float(random() % 400);
            const float y = float(random() % 300);
            const float w = float(1 + random() % 120);
            const float h = float(1 + random() % 90);
            UIRenderElement e = MakeUIElement(i, x, y, x + w, y + h, 1 + int32_t(random() % 3), 10 + int32_t(random() % 2));
            // Two values in forty make a barrier, so about one element in twenty splits the scene.
            const uint32_t kind = random() % 40;
            if (kind == 0)
                e.isCoplanar = 0;
            else if (kind == 1)
                e.isNestedCanvas = 1;
            elements.push_back(e);
        }
        const std::vector<int32_t> reference = ReferenceDepths(elements);
        // Coordinates stay below 520, so 5000 puts a whole scene in one cell, while 1 spreads an
        // element over up to 120 by 90 cells. The same reference must hold for all of them.
        for (int32_t cellSize : {1, 7, 64, 120, 5000})
        {
            SCOPED_TRACE("round " + std::to_string(round) + ", cell " + std::to_string(cellSize));
            const SortResult result = Sort(elements, cellSize);
            ASSERT_EQ(reference, result.depths);
            // The inverse of the order: for order {1, 0, 2}, element 1 has position 0.
            std::vector<int32_t> position(static_cast<size_t>(count), 0);
            for (int32_t i = 0; i < count; ++i)
                position[size_t(result.order[size_t(i)])] = i;
            for (int32_t a = 0; a < count; ++a)
            {
                const UIRenderElement& ea = elements[size_t(a)];
                const bool barrierA = ea.isNestedCanvas || !ea.isCoplanar;
                for (int32_t b = a + 1; b < count; ++b)
                {
                    const UIRenderElement& eb = elements[size_t(b)];
                    const bool barrierB = eb.isNestedCanvas || !eb.isCoplanar;
                    if (barrierA || barrierB)
                    {
                        EXPECT_LT(position[size_t(a)], position[size_t(b)]) << "nothing crosses a barrier";
                        continue;
                    }
                    if (!UIRectsOverlap(ea.rectMin, eb.rectMax))
                        continue;
                    if (!UIElementsBatchCompatible(ea, eb))
                        EXPECT_LT(position[size_t(a)], position[size_t(b)]) << "incompatible overlapping pairs keep hierarchy order";
                    // The tie-break on material, texture and index could leave an incompatible
                    // pair in the right order by luck, so equal depths are checked separately.
                    if (result.depths[size_t(a)] == result.depths[size_t(b)])
                        EXPECT_TRUE(UIElementsBatchCompatible(ea, eb)) << "equal-depth overlapping pairs are compatible";
                }
            }
        }
    }
}
