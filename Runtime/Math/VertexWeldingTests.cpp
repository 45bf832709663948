// Tests of WeldVertexPositions: merging, ordering, exact comparison and index checks.
#include "Runtime/Math/VertexWelding.h"

#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Math/Vector3.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
    // Bundles the three arrays that WeldVertexPositions works on, so that a test can compare them
    // before and after.
    struct Mesh
    {
        dynamic_array<Vector3f> positions;
        dynamic_array<uint32_t> indices;
        dynamic_array<int32_t> remap;
    };

    Mesh MakeMesh(const std::vector<Vector3f>& positions, const std::vector<uint32_t>& indices)
    {
        Mesh mesh;
        for (const Vector3f& p : positions)
            mesh.positions.push_back(p);
        for (uint32_t index : indices)
            mesh.indices.push_back(index);
        return mesh;
    }

    std::vector<int32_t> ToStd(const dynamic_array<int32_t>& values) { return std::vector<int32_t>(values.begin(), values.end()); }
    std::vector<uint32_t> ToStd(const dynamic_array<uint32_t>& values) { return std::vector<uint32_t>(values.begin(), values.end()); }

    // Stricter than the weld's own comparison: it tells the two zeros apart and accepts a NaN with
    // equal bits, so it can prove that an array was left untouched.
    bool SameBits(const Vector3f& a, const Vector3f& b)
    {
        return memcmp(&a, &b, sizeof(Vector3f)) == 0;
    }
}

// With nothing to merge the answer is false, and the hash must cope with a count of zero.
TEST(VertexWelding, NoVerticesReturnsFalseWithEmptyRemap)
{
    Mesh mesh;
    EXPECT_FALSE(WeldVertexPositions(mesh.positions, mesh.indices, mesh.remap));
    EXPECT_TRUE(mesh.remap.empty());
    EXPECT_TRUE(mesh.positions.empty());
}

TEST(VertexWelding, DuplicatesMergeInFirstOccurrenceOrder)
{
    const Vector3f a(1, 2, 3), b(-4, 5, 0.5f), c(0, 0, 7);
    // The third vertex repeats the first and the fifth the second, so three survive in the order
    // they first appear. Index 4 becomes 1, and both uses of index 2 become 0.
    Mesh mesh = MakeMesh({a, b, a, c, b}, {0, 1, 2, 3, 4, 2});
    EXPECT_TRUE(WeldVertexPositions(mesh.positions, mesh.indices, mesh.remap));
    ASSERT_EQ(3u, mesh.positions.size());
    EXPECT_TRUE(SameBits(a, mesh.positions[0]));
    EXPECT_TRUE(SameBits(b, mesh.positions[1]));
    EXPECT_TRUE(SameBits(c, mesh.positions[2]));
    EXPECT_EQ((std::vector<int32_t>{0, 1, 0, 2, 1}), ToStd(mesh.remap));
    EXPECT_EQ((std::vector<uint32_t>{0, 1, 0, 2, 1, 0}), ToStd(mesh.indices));
}

TEST(VertexWelding, DistinctPositionsLeaveArraysAndGiveIdentityRemap)
{
    struct Case { std::vector<Vector3f> positions; };
    // The closest float above 1: a change in the last bit must already keep positions apart.
    const float oneUlpAboveOne = std::nextafter(1.0f, 2.0f);
    // Covers permuted coordinates, neighbours one step apart on each axis, NaN positions with
    // equal bits, and a single vertex.
    const Case cases[] = {
        {{Vector3f(1, 2, 3), Vector3f(3, 2, 1), Vector3f(0, 0, 0)}},
        {{Vector3f(1, 1, 1), Vector3f(oneUlpAboveOne, 1, 1), Vector3f(1, oneUlpAboveOne, 1), Vector3f(1, 1, oneUlpAboveOne)}},
        {{Vector3f(NAN, 0, 0), Vector3f(NAN, 0, 0)}},
        {{Vector3f(5, 5, 5)}},
    };
    for (const Case& c : cases)
    {
        std::vector<uint32_t> indices;
        for (uint32_t i = 0; i < c.positions.size(); ++i)
            indices.push_back(i);
        Mesh mesh = MakeMesh(c.positions, indices);
        // False stands for "nothing merged" here, yet remap must still be filled.
        EXPECT_FALSE(WeldVertexPositions(mesh.positions, mesh.indices, mesh.remap));
        ASSERT_EQ(c.positions.size(), mesh.positions.size());
        std::vector<int32_t> identity;
        for (size_t i = 0; i < c.positions.size(); ++i)
        {
            EXPECT_TRUE(SameBits(c.positions[i], mesh.positions[i])) << i;
            identity.push_back(static_cast<int32_t>(i));
        }
        EXPECT_EQ(identity, ToStd(mesh.remap));
        EXPECT_EQ(indices, ToStd(mesh.indices));
    }
}

TEST(VertexWelding, ManyVerticesWithRepeatsMatchAPlainSearch)
{
    // Enough vertices to fill many buckets, with duplicates far apart.
    std::vector<Vector3f> positions;
    for (int i = 0; i < 3000; ++i)
    {
        // 7919 shares no factor with 1000, so 1000 consecutive values of i visit each k once. The
        // 3000 vertices therefore hold 1000 distinct positions, with the copies of each 1000
        // apart.
        int k = (i * 7919) % 1000;
        // The decimal digits of k become the coordinates, so distinct k give distinct positions:
        // 527 becomes (7, 2, 5).
        positions.push_back(Vector3f(static_cast<float>(k % 10), static_cast<float>(k / 10 % 10), static_cast<float>(k / 100)));
    }
    // Reversed, so that renumbering cannot pass by copying remap straight into the indices.
    std::vector<uint32_t> indices;
    for (uint32_t i = 0; i < positions.size(); ++i)
        indices.push_back(static_cast<uint32_t>(positions.size()) - 1 - i);
    Mesh mesh = MakeMesh(positions, indices);
    EXPECT_TRUE(WeldVertexPositions(mesh.positions, mesh.indices, mesh.remap));

    std::vector<Vector3f> expected;
    std::vector<int32_t> expectedRemap;
    // A linear search for the first occurrence is slow but plainly correct. Comparing bits suits
    // it because these positions contain neither NaN nor negative zero.
    for (const Vector3f& p : positions)
    {
        size_t j = 0;
        while (j < expected.size() && !SameBits(expected[j], p))
            ++j;
        if (j == expected.size())
            expected.push_back(p);
        expectedRemap.push_back(static_cast<int32_t>(j));
    }
    ASSERT_EQ(expected.size(), mesh.positions.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_TRUE(SameBits(expected[i], mesh.positions[i])) << i;
    EXPECT_EQ(expectedRemap, ToStd(mesh.remap));
    for (size_t i = 0; i < indices.size(); ++i)
        EXPECT_EQ(static_cast<uint32_t>(expectedRemap[indices[i]]), mesh.indices[i]);
}

TEST(VertexWelding, OutOfRangeIndexIsReportedAndNothingChanges)
{
    const Vector3f a(1, 2, 3);
    // Index 3 equals the vertex count and is thus the smallest invalid one. The vertices are all
    // equal, so an unwanted merge would show.
    Mesh mesh = MakeMesh({a, a, a}, {0, 1, 3});
    LogTestCapture capture;
    EXPECT_FALSE(WeldVertexPositions(mesh.positions, mesh.indices, mesh.remap));
    EXPECT_EQ(3u, mesh.positions.size());
    EXPECT_EQ((std::vector<uint32_t>{0, 1, 3}), ToStd(mesh.indices));
    // The identity, although the positions are equal, because the check fails before any merging.
    EXPECT_EQ((std::vector<int32_t>{0, 1, 2}), ToStd(mesh.remap));
    ASSERT_EQ(1u, capture.listened.size());
    EXPECT_EQ("WeldVertexPositions: triangle index out of range of the vertex count\n", capture.listened[0].text);
}

// Tolerance welding over channels.
namespace
{
    // Interleaves position and colour, so the channels need a stride larger than their own
    // element.
    struct WeldVertex
    {
        float position[3];
        uint8_t color[4];
    };

    // The channels point into vertices, so the vector must outlive them and must not grow while
    // they are in use.
    dynamic_array<WeldChannel> PositionAndColorChannels(const std::vector<WeldVertex>& vertices, float tolerance)
    {
        dynamic_array<WeldChannel> channels;
        channels.push_back(WeldChannel{0, 3, vertices.data()->position, int32_t(sizeof(WeldVertex)), tolerance});
        // The colour channel gets a tolerance as well, but byte formats are compared exactly, so
        // it has no influence.
        channels.push_back(WeldChannel{2, 4, vertices.data()->color, int32_t(sizeof(WeldVertex)), tolerance});
        return channels;
    }

    // Clusters far apart compared with the tolerance: each vertex joins the first vertex (by
    // input index) it matches, so kept is every vertex that matches no earlier one.
    void BruteForceWeld(const std::vector<WeldVertex>& vertices, float tolerance, std::vector<uint32_t>& kept, std::vector<uint32_t>& remap)
    {
        kept.clear();
        remap.assign(vertices.size(), 0);
        // Kept vertices are collected in input order, which yields the ascending list that
        // WeldVertices must also produce.
        for (size_t i = 0; i < vertices.size(); ++i)
        {
            bool merged = false;
            for (size_t j = 0; j < kept.size() && !merged; ++j)
            {
                const WeldVertex& a = vertices[i];
                const WeldVertex& b = vertices[kept[j]];
                float sum = 0;
                for (int d = 0; d < 3; ++d)
                    sum += (a.position[d] - b.position[d]) * (a.position[d] - b.position[d]);
                if (sum <= tolerance * tolerance && memcmp(a.color, b.color, 4) == 0)
                {
                    remap[i] = uint32_t(j);
                    merged = true;
                }
            }
            if (!merged)
            {
                remap[i] = uint32_t(kept.size());
                kept.push_back(uint32_t(i));
            }
        }
    }

    // The two methods pick their bases differently, by key order and by input order, so equal
    // output can be expected only where the clusters are well separated.
    void ExpectMatchesBruteForce(const std::vector<WeldVertex>& vertices, float tolerance)
    {
        WeldResult result;
        WeldVertices(PositionAndColorChannels(vertices, tolerance), uint32_t(vertices.size()), result);
        std::vector<uint32_t> kept, remap;
        BruteForceWeld(vertices, tolerance, kept, remap);
        EXPECT_EQ(ToStd(result.keptVertices), kept);
        EXPECT_EQ(ToStd(result.remap), remap);
    }

    // A linear congruential step with unsigned wraparound. The lowest bits of such a sequence
    // repeat quickly, so the shift drops eight of them and leaves 24.
    uint32_t NextRandom(uint32_t& state)
    {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    }
    // A float holds 24-bit integers exactly, so the result is at least 0 and stays below 1.
    float RandomUnit(uint32_t& state) { return float(NextRandom(state)) / float(1u << 24); }
}

TEST(VertexWelding, WeldVerticesMatchesBruteForceOnRandomVerticesWithNearCopies)
{
    // A fixed seed gives the same vertices on each run, so a failure can be repeated.
    uint32_t state = 12345;
    std::vector<WeldVertex> vertices;
    for (int i = 0; i < 600; ++i)
    {
        // Braced initialisers are evaluated left to right, so the three random draws always land
        // in the same coordinates.
        WeldVertex v = {{RandomUnit(state) * 10 - 5, RandomUnit(state) * 10 - 5, RandomUnit(state) * 10 - 5}, {1, 2, 3, 4}};
        vertices.push_back(v);
    }
    // Copies moved by less than the tolerance, some with another colour, in random places.
    for (int i = 0; i < 400; ++i)
    {
        WeldVertex v = vertices[NextRandom(state) % vertices.size()];
        // Shifts each axis by at most 0.0002, so a copy lies within about 0.00035 of its source,
        // well inside the tolerance of 0.001.
        for (int d = 0; d < 3; ++d)
            v.position[d] += (RandomUnit(state) - 0.5f) * 0.0004f;
        // About a quarter of the copies have their first colour byte set to 9; they fall into the
        // same key window as a differently coloured source but must not merge with it.
        if (NextRandom(state) % 4 == 0)
            v.color[0] = 9;
        // Inserting at a random place lets a copy come before its source, so the smallest index of
        // a group is not always the original vertex.
        vertices.insert(vertices.begin() + NextRandom(state) % vertices.size(), v);
    }
    ExpectMatchesBruteForce(vertices, 0.001f);
}

TEST(VertexWelding, WeldVerticesMatchesBruteForceOnGridWithExactDuplicates)
{
    std::vector<WeldVertex> vertices;
    // A 6 x 6 x 6 grid of unit spacing visited twice in two orders, with tolerance 0 and 0.4.
    for (int pass = 0; pass < 2; ++pass)
        for (int i = 0; i < 216; ++i)
        {
            // The second pass runs backwards, so vertex 216 repeats cell 215 and the last vertex
            // repeats cell 0.
            const int cell = pass == 0 ? i : 215 - i;
            vertices.push_back(WeldVertex{{float(cell % 6), float(cell / 6 % 6), float(cell / 36)}, {255, 255, 255, 255}});
        }
    ExpectMatchesBruteForce(vertices, 0.0f);
    // Tolerance 0.4 is below the grid spacing, so the result stays the same, yet the key window
    // now admits strangers: (1, 0, 0) and (0, 1, 0) differ by about 0.03 in key but by 1.41 in
    // distance.
    ExpectMatchesBruteForce(vertices, 0.4f);

    WeldResult result;
    WeldVertices(PositionAndColorChannels(vertices, 0.0f), uint32_t(vertices.size()), result);
    ASSERT_EQ(result.keptVertices.size(), 216u);
    // The first pass holds each cell once, so the kept vertices are exactly its indices.
    for (uint32_t j = 0; j < 216; ++j)
        EXPECT_EQ(result.keptVertices[j], j);
    EXPECT_EQ(result.remap[216], 215u);
}

TEST(VertexWelding, WeldVerticesKeepsDifferentColoursAndSingleVertices)
{
    // The three positions and hence the keys are equal. Vertex 0 comes first by index, rejects
    // vertex 1 for its last colour byte and takes vertex 2.
    std::vector<WeldVertex> vertices = {{{1, 2, 3}, {1, 1, 1, 1}}, {{1, 2, 3}, {1, 1, 1, 2}}, {{1, 2, 3}, {1, 1, 1, 1}}};
    WeldResult result;
    WeldVertices(PositionAndColorChannels(vertices, 0.0f), 3, result);
    EXPECT_EQ(ToStd(result.keptVertices), (std::vector<uint32_t>{0, 1}));
    EXPECT_EQ(ToStd(result.remap), (std::vector<uint32_t>{0, 1, 0}));

    // Limits the count to one vertex and reuses result, so output from the previous call must not
    // linger.
    WeldVertices(PositionAndColorChannels(vertices, 0.0f), 1, result);
    EXPECT_EQ(ToStd(result.keptVertices), (std::vector<uint32_t>{0}));
    EXPECT_EQ(ToStd(result.remap), (std::vector<uint32_t>{0}));
}

TEST(VertexWelding, WeldVerticesRefusesOtherFirstChannelsAndReportsUnknownFormats)
{
    // Eight zeros make two vertices at a stride of 16 bytes, with equal positions.
    const float data[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    WeldResult result;
    // A marker value that must survive both refused calls.
    result.remap.push_back(77);
    {
        LogTestCapture capture;
        dynamic_array<WeldChannel> channels;
        // The format is right but four components are refused: the first channel must have exactly
        // three.
        channels.push_back(WeldChannel{0, 4, data, 16, 0.0f});
        WeldVertices(channels, 2, result);
        EXPECT_NE(capture.AllPrinted().find("WeldVertices expects float3 positions as first channel"), std::string::npos);
        dynamic_array<WeldChannel> none;
        WeldVertices(none, 2, result);
    }
    EXPECT_EQ(ToStd(result.remap), (std::vector<uint32_t>{77}));
    {
        LogTestCapture capture;
        dynamic_array<WeldChannel> channels;
        channels.push_back(WeldChannel{0, 3, data, 16, 0.0f});
        // Format 1 is not among the compared ones, so it is reported when the pair is tested.
        channels.push_back(WeldChannel{1, 2, data, 16, 0.0f});
        WeldVertices(channels, 2, result);
        EXPECT_NE(capture.AllPrinted().find("Unsupported channel type in WeldVertices"), std::string::npos);
        // The unknown channel does not keep the equal positions apart.
        EXPECT_EQ(ToStd(result.remap), (std::vector<uint32_t>{0, 0}));
    }
}

TEST(VertexWelding, WeldVerticesSortsNotANumberPositionsWithoutMergingThem)
{
    const float nan = std::nanf("");
    // In sorted order the vertices come as 1, 3, 0, 2. The pair at (1, 1, 1) merges, while each
    // NaN vertex forms its own group because the key difference is NaN and ends the window at
    // once.
    std::vector<WeldVertex> vertices = {{{nan, 0, 0}, {}}, {{1, 1, 1}, {}}, {{nan, 0, 0}, {}}, {{1, 1, 1}, {}}};
    WeldResult result;
    WeldVertices(PositionAndColorChannels(vertices, 0.0f), 4, result);
    EXPECT_EQ(ToStd(result.keptVertices), (std::vector<uint32_t>{0, 1, 2}));
    EXPECT_EQ(ToStd(result.remap), (std::vector<uint32_t>{0, 1, 2, 1}));
}

TEST(VertexWelding, WeldSortKeyIsTheProjectionInSinglePrecision)
{
    EXPECT_EQ(WeldSortKey(1, 0, 0), 0.5546361f);
    // The volatile variables force each product and sum to be rounded to a float, which rules out
    // fused or wider arithmetic. The additions follow the order used in WeldSortKey, so the
    // comparison can be exact.
    volatile float x = 2.0f, y = -3.0f, z = 5.0f;
    volatile float px = x * 0.5546361f, py = y * 0.5866002f, pz = z * 0.5901517f;
    volatile float xy = px + py;
    volatile float key = xy + pz;
    EXPECT_EQ(WeldSortKey(2, -3, 5), key);
}
