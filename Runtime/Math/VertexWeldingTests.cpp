// Tests of WeldVertexPositions: merging, ordering, exact comparison and index checks.
#include "Runtime/Math/VertexWelding.h"

#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Math/Vector3.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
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

    bool SameBits(const Vector3f& a, const Vector3f& b)
    {
        return memcmp(&a, &b, sizeof(Vector3f)) == 0;
    }
}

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
    const float oneUlpAboveOne = std::nextafter(1.0f, 2.0f);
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
        int k = (i * 7919) % 1000;
        positions.push_back(Vector3f(static_cast<float>(k % 10), static_cast<float>(k / 10 % 10), static_cast<float>(k / 100)));
    }
    std::vector<uint32_t> indices;
    for (uint32_t i = 0; i < positions.size(); ++i)
        indices.push_back(static_cast<uint32_t>(positions.size()) - 1 - i);
    Mesh mesh = MakeMesh(positions, indices);
    EXPECT_TRUE(WeldVertexPositions(mesh.positions, mesh.indices, mesh.remap));

    std::vector<Vector3f> expected;
    std::vector<int32_t> expectedRemap;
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
    Mesh mesh = MakeMesh({a, a, a}, {0, 1, 3});
    LogTestCapture capture;
    EXPECT_FALSE(WeldVertexPositions(mesh.positions, mesh.indices, mesh.remap));
    EXPECT_EQ(3u, mesh.positions.size());
    EXPECT_EQ((std::vector<uint32_t>{0, 1, 3}), ToStd(mesh.indices));
    EXPECT_EQ((std::vector<int32_t>{0, 1, 2}), ToStd(mesh.remap));
    ASSERT_EQ(1u, capture.listened.size());
    EXPECT_EQ("WeldVertexPositions: triangle index out of range of the vertex count\n", capture.listened[0].text);
}
