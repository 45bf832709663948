// Strips of small meshes, failure cases, and strip/list round trips on random meshes.
#include "Runtime/Math/TriangleStripper.h"

#include "Runtime/Math/BlockList.h"
#include "Runtime/Math/RadixSorter.h"
#include "Runtime/Math/Random.h"
#include "Runtime/Math/StripConversion.h"
#include "Runtime/Math/TriangleAdjacency.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

namespace
{
    // Checks strips from the outside, then the adjacency, the radix sorter and the block list on
    // their own. StripOf runs Stripify on a triangle list and copies the result into a
    // std::vector, so that it can be compared with expected values. Small meshes are compared
    // index by index. Larger ones are decoded back into triangles and compared as sorted lists of
    // canonical triangles, because the strip may reorder triangles and change their first corner
    // but must keep each winding.
    std::vector<uint32_t> StripOf(const std::vector<uint32_t>& indices, bool* ok = nullptr)
    {
        dynamic_array<uint32_t> strip(kMemTempAlloc);
        bool result = Stripify(indices.data(), static_cast<int32_t>(indices.size()), strip);
        if (ok != nullptr)
            *ok = result;
        return std::vector<uint32_t>(strip.begin(), strip.end());
    }

    // A triangle in a canonical rotation (smallest index first) keeps its winding.
    std::array<uint32_t, 3> Canonical(uint32_t a, uint32_t b, uint32_t c)
    {
        // Rotating instead of sorting is what preserves winding: (2, 0, 1) becomes (0, 1, 2), but
        // (2, 1, 0) becomes (0, 2, 1) and so still differs from it.
        if (b < a && b < c)
            return {b, c, a};
        if (c < a && c < b)
            return {c, a, b};
        return {a, b, c};
    }

    std::vector<std::array<uint32_t, 3>> CanonicalList(const uint32_t* indices, size_t count)
    {
        std::vector<std::array<uint32_t, 3>> list;
        // Writing the bound as i + 2 < count avoids the unsigned wrap that count - 2 would have
        // for an empty list.
        for (size_t i = 0; i + 2 < count; i += 3)
            list.push_back(Canonical(indices[i], indices[i + 1], indices[i + 2]));
        // Sorting makes the comparison independent of triangle order. Duplicates stay in the list,
        // so a triangle emitted twice still shows up as a difference.
        std::sort(list.begin(), list.end());
        return list;
    }

    // A grid of quads, two triangles each, with consistent counter-clockwise winding.
    std::vector<uint32_t> Grid(uint32_t width, uint32_t height)
    {
        std::vector<uint32_t> indices;
        for (uint32_t y = 0; y < height; ++y)
            for (uint32_t x = 0; x < width; ++x)
            {
                // A row has width + 1 vertices. With width 5 the first quad has v 0, right 1, up 6
                // and upRight 7, giving (0, 1, 7) and (0, 7, 6), which run along their shared
                // diagonal in opposite directions.
                const uint32_t v = y * (width + 1) + x;
                const uint32_t right = v + 1, up = v + width + 1, upRight = up + 1;
                indices.insert(indices.end(), {v, right, upRight, v, upRight, up});
            }
        return indices;
    }
}

TEST(Stripify, SmallMeshesGiveTheDocumentedStrips)
{
    struct Case { std::vector<uint32_t> triangles; std::vector<uint32_t> strip; };
    // Every second window of a strip is read flipped: {3, 2, 1, 0} holds (3, 2, 1) and then (1, 2,
    // 0), which are the two input triangles rotated. In the last two cases separate strips are
    // joined by repeated indices. In 2, 0, 1, 1, 5, 5, 5, 3, 4 the triangle (5, 3, 4) is window 6,
    // an even one, so it keeps its winding; one 5 fewer would flip it.
    const Case cases[] = {
        {{0, 1, 2}, {2, 0, 1}},
        {{0, 1, 2, 2, 1, 3}, {3, 2, 1, 0}},
        {{0, 1, 2, 2, 1, 3, 2, 3, 4}, {0, 1, 2, 3, 4}},
        {{0, 1, 2, 1, 2, 3}, {2, 0, 1, 1, 3, 3, 3, 1, 2}},
        {{0, 1, 2, 3, 4, 5}, {2, 0, 1, 1, 5, 5, 5, 3, 4}},
    };
    for (const Case& c : cases)
    {
        bool ok = false;
        EXPECT_EQ(StripOf(c.triangles, &ok), c.strip) << c.triangles.size();
        // Has to follow the comparison above, whose StripOf call is what sets ok.
        EXPECT_TRUE(ok);
    }
}

TEST(Stripify, NonManifoldOrEmptyInputFailsWithEmptyVector)
{
    // In order: no indices, edge 0-1 shared by three triangles, a degenerate triangle that already
    // uses edge 0-1 twice before its neighbour does, and too few indices for one triangle.
    const std::vector<uint32_t> cases[] = {
        {},
        {0, 1, 2, 0, 1, 3, 0, 1, 4},
        {0, 0, 1, 0, 1, 2},
        {0, 1},
    };
    for (const std::vector<uint32_t>& c : cases)
    {
        dynamic_array<uint32_t> strip(kMemTempAlloc);
        // The leftover element shows that a failing call empties the vector and does not merely
        // leave it untouched.
        strip.push_back(99);
        EXPECT_FALSE(Stripify(c.data(), static_cast<int32_t>(c.size()), strip)) << c.size();
        EXPECT_EQ(strip.size(), 0u);
    }
}

TEST(Stripify, IndicesBeyondTheLastWholeTriangleAreIgnored)
{
    // Five indices hold one whole triangle, so 7 and 8 are dropped and the strip equals that of
    // {0, 1, 2} alone.
    EXPECT_EQ(StripOf({0, 1, 2, 7, 8}), (std::vector<uint32_t>{2, 0, 1}));
}

TEST(Stripify, GridStripDecodesToItsTrianglesWithTheirWinding)
{
    // 5 by 4 quads make 40 triangles.
    const std::vector<uint32_t> grid = Grid(5, 4);
    const std::vector<uint32_t> strip = StripOf(grid);
    ASSERT_FALSE(strip.empty());
    // The count sizes the buffer that StripToTriangles32 fills, so both calls must be given the
    // same strip.
    std::vector<uint32_t> triangles(3 * CountTrianglesInStrip32(strip.data(), static_cast<uint32_t>(strip.size())));
    StripToTriangles32(strip.data(), static_cast<uint32_t>(strip.size()), triangles.data());
    EXPECT_EQ(CanonicalList(triangles.data(), triangles.size()), CanonicalList(grid.data(), grid.size()));
}

TEST(Stripify, RandomMeshesRoundTripExactly)
{
    RandomState random;
    // A fixed seed makes each run see the same meshes, so a failing iteration number can be
    // reproduced.
    random.InitState(2024);
    for (int iteration = 0; iteration < 60; ++iteration)
    {
        // A random subset of a grid's triangles, shuffled and with rotated vertex order: a
        // manifold mesh of several pieces with consistent winding.
        const uint32_t width = 2 + random.Get() % 9, height = 1 + random.Get() % 7;
        const std::vector<uint32_t> grid = Grid(width, height);
        std::vector<std::array<uint32_t, 3>> chosen;
        for (size_t t = 0; t < grid.size(); t += 3)
        {
            // Drops about one triangle in four, which opens holes and can split the grid into
            // pieces.
            if (random.Get() % 4 == 0)
                continue;
            std::array<uint32_t, 3> tri = {grid[t], grid[t + 1], grid[t + 2]};
            // Changes which corner comes first without changing the winding.
            std::rotate(tri.begin(), tri.begin() + random.Get() % 3, tri.end());
            chosen.push_back(tri);
        }
        // Fisher-Yates shuffle: the index drawn is below i, so it can also pick the element
        // itself.
        for (size_t i = chosen.size(); i > 1; --i)
            std::swap(chosen[i - 1], chosen[random.Get() % i]);
        std::vector<uint32_t> indices;
        for (const auto& tri : chosen)
            indices.insert(indices.end(), tri.begin(), tri.end());
        // A small grid can lose all its triangles, and Stripify reports failure for an empty list.
        if (indices.empty())
            continue;

        const std::vector<uint32_t> strip = StripOf(indices);
        ASSERT_FALSE(strip.empty()) << iteration;
        const uint32_t count = CountTrianglesInStrip32(strip.data(), static_cast<uint32_t>(strip.size()));
        // Holds only if the degenerate triangles that join strips are left out of the count.
        EXPECT_EQ(count, chosen.size()) << iteration;
        std::vector<uint32_t> triangles(3 * count);
        StripToTriangles32(strip.data(), static_cast<uint32_t>(strip.size()), triangles.data());
        EXPECT_EQ(CanonicalList(triangles.data(), triangles.size()), CanonicalList(indices.data(), indices.size())) << iteration;
    }
}

TEST(Stripify, ClosedMeshRoundTripsInEveryVertexRotation)
{
    // An octahedron: every triangle has three neighbours.
    const uint32_t faces[8][3] = {{0, 2, 4}, {2, 1, 4}, {1, 3, 4}, {3, 0, 4}, {2, 0, 5}, {1, 2, 5}, {3, 1, 5}, {0, 3, 5}};
    // The starting corner also shifts with the face number, so neighbouring faces begin at
    // different corners. Over the three passes each face starts at each of its corners.
    for (int rotation = 0; rotation < 3; ++rotation)
    {
        std::vector<uint32_t> indices;
        for (int f = 0; f < 8; ++f)
        {
            const int r = (rotation + f) % 3;
            indices.insert(indices.end(), {faces[f][r], faces[f][(r + 1) % 3], faces[f][(r + 2) % 3]});
        }
        const std::vector<uint32_t> strip = StripOf(indices);
        ASSERT_FALSE(strip.empty()) << rotation;
        std::vector<uint32_t> triangles(3 * CountTrianglesInStrip32(strip.data(), static_cast<uint32_t>(strip.size())));
        StripToTriangles32(strip.data(), static_cast<uint32_t>(strip.size()), triangles.data());
        EXPECT_EQ(CanonicalList(triangles.data(), triangles.size()), CanonicalList(indices.data(), indices.size())) << rotation;
    }
}

TEST(TriangleAdjacency, LinksCarryNeighbourAndItsEdgeNumber)
{
    const uint32_t indices[] = {0, 1, 2, 2, 1, 3};
    TriangleAdjacency adjacency;
    // Build takes the 16-bit indices first, the reverse of the order in TriangleStripper::Init.
    ASSERT_TRUE(adjacency.Build(nullptr, indices, 2));
    const StripTriangle* t = adjacency.GetTriangles();
    // Edge {1, 2} is edge 2 (B, C) of triangle 0 and edge 0 (A, B) of triangle 1.
    EXPECT_EQ(t[0].link[2], 1u | (0u << 30));
    // The low 30 bits hold the neighbour and the top two its edge number, so this link means
    // triangle 0 through its edge 2.
    EXPECT_EQ(t[1].link[0], 0u | (2u << 30));
    EXPECT_EQ(t[0].link[0], kStripBoundaryLink);
    EXPECT_EQ(t[1].link[1], kStripBoundaryLink);

    const uint16_t indices16[] = {0, 1, 2, 2, 1, 3};
    TriangleAdjacency adjacency16;
    ASSERT_TRUE(adjacency16.Build(indices16, indices, 2));
    EXPECT_EQ(adjacency16.GetTriangles()[0].link[2], t[0].link[2]);
}

TEST(TriangleStripper, SixteenBitIndicesAreUsedWhenGiven)
{
    const uint16_t indices16[] = {0, 1, 2, 2, 1, 3};
    // These would form two unconnected triangles and a longer strip, so the four indices expected
    // below can only come from the 16-bit array.
    const uint32_t other[] = {5, 6, 7, 8, 9, 10};
    TriangleStripper stripper;
    ASSERT_TRUE(stripper.Init(2, other, indices16));
    StripResult result;
    ASSERT_TRUE(stripper.Compute(result));
    // The count and length are asserted before the loop reads four indices through the result's
    // pointers.
    ASSERT_EQ(result.stripCount, 1u);
    ASSERT_EQ(result.stripLengths[0], 4u);
    const uint32_t expected[] = {3, 2, 1, 0};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(result.stripIndices[i], expected[i]);
}

TEST(TriangleStripper, ComputeWithoutAdjacencyFails)
{
    // Without Init the adjacency pointer is still null. Only the return value is checked, as
    // result was never initialised.
    TriangleStripper stripper;
    StripResult result;
    EXPECT_FALSE(stripper.Compute(result));
}

TEST(RadixSorter, SortsStablyAndRefinesPreviousOrder)
{
    RadixSorter sorter;
    const uint32_t secondary[] = {3, 1, 2, 1, 3, 0};
    const uint32_t primary[] = {1, 0, 1, 0, 0, 1};
    // Sorting by the less important key first works because the second sort keeps the order of
    // ties. This call ranks 5, 1, 3, 2, 0, 4; the next puts primary 0 (1, 3, 4) before primary 1
    // (5, 2, 0).
    sorter.Sort(secondary, 6, false);
    sorter.Sort(primary, 6, false);
    const uint32_t expected[] = {1, 3, 4, 5, 2, 0};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(sorter.GetRanks()[i], expected[i]) << i;
}

TEST(RadixSorter, SignedModePutsNegativeKeysFirst)
{
    RadixSorter sorter;
    const int32_t keys[] = {5, -1, 300, -70000, 0, 65536};
    sorter.Sort(reinterpret_cast<const uint32_t*>(keys), 6, true);
    const uint32_t expected[] = {3, 1, 4, 0, 2, 5};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(sorter.GetRanks()[i], expected[i]) << i;

    RadixSorter unsignedSorter;
    // Read as unsigned, -70000 is 4294897296 and -1 is 4294967295, so both move behind 65536.
    unsignedSorter.Sort(reinterpret_cast<const uint32_t*>(keys), 6, false);
    const uint32_t expectedUnsigned[] = {4, 0, 2, 5, 3, 1};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(unsignedSorter.GetRanks()[i], expectedUnsigned[i]) << i;
}

TEST(RadixSorter, SortFloatsOrdersNegativeValuesFirst)
{
    RadixSorter sorter;
    // The bit patterns of negative floats grow with magnitude, so a plain integer sort would put
    // -0.5 before -3.5.
    const float keys[] = {2.5f, -1.0f, 0.0f, -3.5f, 1.0f, -0.5f};
    sorter.SortFloats(keys, 6);
    const uint32_t expected[] = {3, 1, 5, 2, 4, 0};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(sorter.GetRanks()[i], expected[i]) << i;
}

TEST(BlockList, AppendsAcrossDoublingBlocksAndCollapsesInOrder)
{
    BlockList list;
    // An empty list collapses to null, not to an empty array.
    EXPECT_EQ(list.Collapse(), nullptr);
    const uint32_t count = 1024 + 2048 + 10; // fills the first two blocks and opens a third
    for (uint32_t i = 0; i < count; ++i)
        list.Append(i * 7u);
    // The total is in bytes: 3082 values of four bytes each.
    EXPECT_EQ(list.GetTotalSize(), count * 4u);
    const uint32_t* values = list.Collapse();
    ASSERT_NE(values, nullptr);
    for (uint32_t i = 0; i < count; ++i)
        ASSERT_EQ(values[i], i * 7u) << i;
    // Appending after a collapse must still work, and the next collapse must place the new value
    // behind the old ones.
    list.Append(1);
    EXPECT_EQ(list.Collapse()[count], 1u);
}
