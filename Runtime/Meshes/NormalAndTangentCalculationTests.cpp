// Tests of normal and tangent recalculation: face-weighted normals, cancelling windings, unused
// vertices, tangent handedness, the mesh operations around the kernels and the surface area.
#include "Runtime/Meshes/NormalAndTangentCalculation.h"

#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/SkinTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace
{
StridedView View(void* data, uint32_t stride)
{
    return StridedView{static_cast<uint8_t*>(data), stride};
}

// A unit quad in z = 0 with one spare vertex: (0,0), (1,0), (1,1), (0,1), spare.
std::vector<Vector3f> QuadPositions()
{
    return {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(1, 1, 0), Vector3f(0, 1, 0), Vector3f(5, 5, 5)};
}
}

TEST(NormalAndTangentCalculation, NormalsTable)
{
    const struct
    {
        std::vector<uint32_t> triangles;
        std::vector<Vector3f> expected;
    } cases[] = {
        {{0, 1, 2}, {Vector3f(0, 0, 1), Vector3f(0, 0, 1), Vector3f(0, 0, 1), Vector3f(0, 0, 0), Vector3f(0, 0, 0)}},
        {{0, 1, 2, 0, 2, 3}, {Vector3f(0, 0, 1), Vector3f(0, 0, 1), Vector3f(0, 0, 1), Vector3f(0, 0, 1), Vector3f(0, 0, 0)}},
        // The second triangle wound the other way cancels the shared-edge vertices.
        {{0, 1, 2, 0, 3, 2}, {Vector3f(0, 0, 0), Vector3f(0, 0, 1), Vector3f(0, 0, 0), Vector3f(0, 0, -1), Vector3f(0, 0, 0)}},
        // A triangle with an index past the vertices is skipped.
        {{0, 1, 9}, {Vector3f(0, 0, 0), Vector3f(0, 0, 0), Vector3f(0, 0, 0), Vector3f(0, 0, 0), Vector3f(0, 0, 0)}},
    };
    for (const auto& c : cases)
    {
        std::vector<Vector3f> positions = QuadPositions();
        // Interleaved normals: 12 bytes of normal and 4 of padding per vertex.
        std::vector<float> normals(5 * 4, 7.0f);
        CalculateVertexNormals(View(positions.data(), 12), c.triangles.data(), 5, uint32_t(c.triangles.size() / 3), View(normals.data(), 16));
        for (uint32_t v = 0; v < 5; ++v)
        {
            EXPECT_FLOAT_EQ(c.expected[v].x, normals[v * 4]) << v;
            EXPECT_FLOAT_EQ(c.expected[v].y, normals[v * 4 + 1]) << v;
            EXPECT_FLOAT_EQ(c.expected[v].z, normals[v * 4 + 2]) << v;
            EXPECT_EQ(7.0f, normals[v * 4 + 3]) << "only the normal's bytes are written";
        }
    }
}

TEST(NormalAndTangentCalculation, TangentHandednessFollowsTheMapping)
{
    std::vector<Vector3f> positions = QuadPositions();
    std::vector<Vector3f> normals(5, Vector3f(0, 0, 1));
    const uint32_t triangles[6] = {0, 1, 2, 0, 2, 3};
    for (float mirror : {1.0f, -1.0f})
    {
        std::vector<Vector2f> uvs = {Vector2f(0, 0), Vector2f(mirror, 0), Vector2f(mirror, 1), Vector2f(0, 1), Vector2f(0, 0)};
        std::vector<Vector4f> tangents(5);
        CalculateVertexTangents(View(positions.data(), 12), View(normals.data(), 12), View(uvs.data(), 8), triangles, 5, 6,
            View(tangents.data(), 16));
        EXPECT_NEAR(mirror, tangents[0].x, 1e-5f);
        EXPECT_NEAR(0.0f, tangents[0].z, 1e-5f);
        EXPECT_EQ(mirror, tangents[2].w) << "w is -1 where the mapping is mirrored";
    }
}

TEST(NormalAndTangentCalculation, MeshOperationsAndSurfaceArea)
{
    Mesh mesh(kMemBaseObject);
    std::vector<Vector3f> positions = QuadPositions();
    mesh.SetVertices(positions.data(), 5);
    const uint16_t triangles[6] = {0, 1, 2, 0, 2, 3};
    ASSERT_TRUE(mesh.SetIndices(triangles, 6, 0, kPrimitiveTriangles, true, 0));
    mesh.RecalculateNormals();
    std::vector<Vector3f> normals(5);
    mesh.GetNormals(normals.data());
    EXPECT_EQ(1.0f, normals[1].z);
    EXPECT_EQ(0.0f, normals[4].z);
    // Without texture coordinates every tangent is (1, 0, 0, 1).
    mesh.RecalculateTangents();
    std::vector<Vector4f> tangents(5);
    mesh.GetTangents(tangents.data());
    EXPECT_EQ(1.0f, tangents[3].x);
    EXPECT_EQ(1.0f, tangents[3].w);

    Matrix4x4f scale = Matrix4x4f::identity;
    scale.m_Data[0] = 2;
    scale.m_Data[5] = 2;
    EXPECT_FLOAT_EQ(4.0f, CalculateMeshSurfaceArea(scale, mesh));
    EXPECT_FLOAT_EQ(1.0f, CalculateMeshSurfaceArea(Matrix4x4f::identity, mesh));
}

// The vector path against the scalar loop, bit for bit: random positions (with huge, tiny and
// repeated values), indices out of range, degenerate and shared corners, interleaved and packed
// channels, and vertex counts around the four-vertex blocks.
TEST(NormalAndTangentCalculation, VectorNormalsMatchTheScalarLoopExactly)
{
    std::mt19937 random(17);
    std::uniform_real_distribution<float> coordinate(-100.0f, 100.0f);
    const uint32_t kVertexCounts[] = {1, 2, 3, 4, 5, 7, 64, 301};
    const uint32_t kStrides[] = {12, 16, 32};
    for (uint32_t vertexCount : kVertexCounts)
        for (uint32_t stride : kStrides)
        {
            std::vector<uint8_t> positions(size_t(vertexCount) * stride);
            for (uint32_t v = 0; v < vertexCount; ++v)
            {
                float p[3];
                for (float& c : p)
                {
                    const uint32_t kind = random() % 16;
                    c = kind == 0 ? 1e-30f : kind == 1 ? 3e18f : kind == 2 ? 0.0f : coordinate(random);
                }
                std::memcpy(positions.data() + size_t(v) * stride, p, sizeof(p));
            }
            std::vector<uint32_t> triangles(size_t(vertexCount) * 6);
            for (uint32_t& index : triangles)
                index = random() % 50 == 0 ? vertexCount + random() % 3 : random() % vertexCount;
            const uint32_t triangleCount = uint32_t(triangles.size() / 3);
            std::vector<uint8_t> expected(positions.size(), 0xAB), actual(positions.size(), 0xAB);
            CalculateVertexNormalsScalar(View(positions.data(), stride), triangles.data(), vertexCount, triangleCount, View(expected.data(), stride));
            CalculateVertexNormals(View(positions.data(), stride), triangles.data(), vertexCount, triangleCount, View(actual.data(), stride));
            EXPECT_EQ(actual, expected) << vertexCount << " vertices, stride " << stride;
        }
}

// The vector tangent path against the scalar loop, bit for bit: random positions and texture
// coordinates with repeated values (zero-area mappings, coincident corners, right angles), tiny
// and huge coordinates, indices out of range, an index count that is not a multiple of three,
// interleaved and packed channels.
TEST(NormalAndTangentCalculation, VectorTangentsMatchTheScalarLoopExactly)
{
    std::mt19937 random(29);
    std::uniform_real_distribution<float> coordinate(-100.0f, 100.0f), unit(-1.0f, 1.0f);
    auto pick = [&](float ordinary) {
        const uint32_t kind = random() % 16;
        return kind == 0 ? 1e-30f : kind == 1 ? 3e18f : kind == 2 ? 0.0f : kind == 3 ? 1.0f : ordinary;
    };
    const uint32_t kVertexCounts[] = {1, 2, 3, 5, 64, 301};
    const uint32_t kStrides[] = {0, 48}; // 0: each channel packed on its own
    for (uint32_t vertexCount : kVertexCounts)
        for (uint32_t stride : kStrides)
        {
            const uint32_t positionStride = stride ? stride : 12, normalStride = stride ? stride : 12;
            const uint32_t uvStride = stride ? stride : 8, tangentStride = stride ? stride : 16;
            std::vector<uint8_t> positions(size_t(vertexCount) * positionStride + 4), normals(size_t(vertexCount) * normalStride + 4);
            std::vector<uint8_t> uvs(size_t(vertexCount) * uvStride + 4);
            for (uint32_t v = 0; v < vertexCount; ++v)
            {
                const float p[3] = {pick(coordinate(random)), pick(coordinate(random)), pick(coordinate(random))};
                const float n[3] = {pick(unit(random)), pick(unit(random)), pick(unit(random))};
                const float uv[2] = {random() % 8 == 0 ? 0.5f : unit(random), random() % 8 == 0 ? 0.5f : unit(random)};
                std::memcpy(positions.data() + size_t(v) * positionStride, p, sizeof(p));
                std::memcpy(normals.data() + size_t(v) * normalStride, n, sizeof(n));
                std::memcpy(uvs.data() + size_t(v) * uvStride, uv, sizeof(uv));
            }
            std::vector<uint32_t> indices(size_t(vertexCount) * 6 + vertexCount % 3);
            for (uint32_t& index : indices)
                index = random() % 50 == 0 ? vertexCount + random() % 3 : random() % vertexCount;
            std::vector<uint8_t> expected(size_t(vertexCount) * tangentStride + 4, 0xAB), actual(expected.size(), 0xAB);
            CalculateVertexTangentsScalar(View(positions.data(), positionStride), View(normals.data(), normalStride),
                View(uvs.data(), uvStride), indices.data(), vertexCount, uint32_t(indices.size()), View(expected.data(), tangentStride));
            CalculateVertexTangents(View(positions.data(), positionStride), View(normals.data(), normalStride),
                View(uvs.data(), uvStride), indices.data(), vertexCount, uint32_t(indices.size()), View(actual.data(), tangentStride));
            EXPECT_EQ(actual, expected) << vertexCount << " vertices, stride " << stride;
            // The two-lane path too, which the processor's four lanes would otherwise hide.
            std::vector<uint8_t> twoLanes(expected.size(), 0xAB);
            CalculateVertexTangentsTwoLanes(View(positions.data(), positionStride), View(normals.data(), normalStride),
                View(uvs.data(), uvStride), indices.data(), vertexCount, uint32_t(indices.size()), View(twoLanes.data(), tangentStride));
            EXPECT_EQ(twoLanes, expected) << vertexCount << " vertices, stride " << stride << ", two lanes";
        }
}

// Large meshes with job workers: chunks of triangles computed in jobs and summed in chunk order
// must give the scalar bytes too. Random positions on a coarse lattice (repeated shapes and
// angles, coincident corners), zero-area mappings, indices out of range and a last chunk cut
// short, with one, three and seven workers and both register widths.
TEST(NormalAndTangentCalculation, TangentsInJobsMatchTheScalarLoopExactly)
{
    std::mt19937 random(41);
    const uint32_t vertexCount = 5000;
    std::vector<Vector3f> positions(vertexCount), normals(vertexCount);
    std::vector<Vector2f> uvs(vertexCount);
    for (uint32_t v = 0; v < vertexCount; ++v)
    {
        positions[v] = Vector3f(float(random() % 40) * 0.25f, float(random() % 7) * 0.1f, float(random() % 40) * 0.25f);
        normals[v] = Vector3f(float(int(random() % 5) - 2), 1.0f, float(int(random() % 5) - 2));
        uvs[v] = random() % 10 == 0 ? Vector2f(0.5f, 0.5f) : Vector2f(float(random() % 1000) / 999.0f, float(random() % 1000) / 999.0f);
    }
    // 9,001 triangles and one spare index: five chunks of triangles, the last one short.
    std::vector<uint32_t> indices(9001 * 3 + 1);
    for (uint32_t& index : indices)
        index = random() % 100 == 0 ? vertexCount + random() % 3 : random() % vertexCount;
    std::vector<Vector4f> expected(vertexCount);
    CalculateVertexTangentsScalar(View(positions.data(), 12), View(normals.data(), 12), View(uvs.data(), 8), indices.data(), vertexCount,
        uint32_t(indices.size()), View(expected.data(), 16));
    const auto calculations = {CalculateVertexTangents, CalculateVertexTangentsTwoLanes};
    for (int workers : {1, 3, 7})
    {
        CreateJobQueue("Tangent Jobs", "Tangent Worker", workers);
        for (auto calculate : calculations)
        {
            std::vector<Vector4f> actual(vertexCount, Vector4f(7, 7, 7, 7));
            calculate(View(positions.data(), 12), View(normals.data(), 12), View(uvs.data(), 8), indices.data(), vertexCount,
                uint32_t(indices.size()), View(actual.data(), 16));
            EXPECT_EQ(0, std::memcmp(actual.data(), expected.data(), expected.size() * sizeof(Vector4f))) << workers << " workers";
        }
        DestroyJobQueue();
    }
}

// Each channel ends its buffer, followed by an inaccessible page: the vector path reads some
// vertices' three floats as four, which must stop before the last vertex. Packed channels and
// channels at the end of a wider vertex, every triangle touching the last vertex, both widths.
TEST(NormalAndTangentCalculation, TangentsReadNothingPastTheLastVertex)
{
    const struct
    {
        uint32_t positionStride, normalStride, uvStride, tangentStride;
    } layouts[] = {{12, 12, 8, 16}, {20, 28, 24, 32}, {12, 16, 8, 16}};
    std::mt19937 random(53);
    std::uniform_real_distribution<float> coordinate(-10.0f, 10.0f);
    const auto calculations = {CalculateVertexTangents, CalculateVertexTangentsTwoLanes};
    for (const auto& layout : layouts)
        for (uint32_t vertexCount : {3u, 6u, 301u})
        {
            auto channelBytes = [vertexCount](uint32_t stride, uint32_t size) { return size_t(vertexCount - 1) * stride + size; };
            GuardedBytes positions(channelBytes(layout.positionStride, 12)), normals(channelBytes(layout.normalStride, 12));
            GuardedBytes uvs(channelBytes(layout.uvStride, 8));
            ASSERT_NE(nullptr, positions.data());
            ASSERT_NE(nullptr, normals.data());
            ASSERT_NE(nullptr, uvs.data());
            for (uint32_t v = 0; v < vertexCount; ++v)
            {
                const float p[3] = {coordinate(random), coordinate(random), coordinate(random)};
                const float n[3] = {coordinate(random), coordinate(random), 1.0f};
                const float uv[2] = {coordinate(random), coordinate(random)};
                std::memcpy(positions.data() + size_t(v) * layout.positionStride, p, sizeof(p));
                std::memcpy(normals.data() + size_t(v) * layout.normalStride, n, sizeof(n));
                std::memcpy(uvs.data() + size_t(v) * layout.uvStride, uv, sizeof(uv));
            }
            std::vector<uint32_t> indices;
            for (uint32_t t = 0; t < 3 * vertexCount; ++t)
            {
                const uint32_t corner = t % 3;
                for (uint32_t k = 0; k < 3; ++k)
                    indices.push_back(k == corner ? vertexCount - 1 : random() % (vertexCount - 1));
            }
            std::vector<uint8_t> expected(channelBytes(layout.tangentStride, 16), 0xAB);
            CalculateVertexTangentsScalar(View(positions.data(), layout.positionStride), View(normals.data(), layout.normalStride),
                View(uvs.data(), layout.uvStride), indices.data(), vertexCount, uint32_t(indices.size()), View(expected.data(), layout.tangentStride));
            for (auto calculate : calculations)
            {
                GuardedBytes tangents(expected.size());
                ASSERT_NE(nullptr, tangents.data());
                std::memset(tangents.data(), 0xAB, expected.size());
                calculate(View(positions.data(), layout.positionStride), View(normals.data(), layout.normalStride), View(uvs.data(), layout.uvStride),
                    indices.data(), vertexCount, uint32_t(indices.size()), View(tangents.data(), layout.tangentStride));
                EXPECT_EQ(0, std::memcmp(tangents.data(), expected.data(), expected.size()))
                    << vertexCount << " vertices, position stride " << layout.positionStride;
            }
        }
}

// Stretches of triangles with an index past the vertices, as long as or longer than the vector
// path's runs, between valid ones: the run before a stretch, still waiting to be added, must reach
// the sums intact.
TEST(NormalAndTangentCalculation, TangentsAcrossLongStretchesOfSkippedTriangles)
{
    std::mt19937 random(61);
    std::uniform_real_distribution<float> coordinate(-10.0f, 10.0f);
    const uint32_t vertexCount = 90;
    std::vector<Vector3f> positions(vertexCount), normals(vertexCount);
    std::vector<Vector2f> uvs(vertexCount);
    for (uint32_t v = 0; v < vertexCount; ++v)
    {
        positions[v] = Vector3f(coordinate(random), coordinate(random), coordinate(random));
        normals[v] = Vector3f(coordinate(random), coordinate(random), 1.0f);
        uvs[v] = Vector2f(coordinate(random), coordinate(random));
    }
    const uint32_t kSkippedStretches[] = {1, 63, 64, 65, 128, 200};
    const auto calculations = {CalculateVertexTangents, CalculateVertexTangentsTwoLanes};
    for (uint32_t skipped : kSkippedStretches)
    {
        std::vector<uint32_t> indices;
        for (int block = 0; block < 4; ++block)
        {
            for (uint32_t t = 0; t < 70; ++t)
                for (int k = 0; k < 3; ++k)
                    indices.push_back(random() % vertexCount);
            for (uint32_t t = 0; t < skipped; ++t)
                indices.insert(indices.end(), {uint32_t(random() % vertexCount), vertexCount, uint32_t(random() % vertexCount)});
        }
        std::vector<Vector4f> expected(vertexCount);
        CalculateVertexTangentsScalar(View(positions.data(), 12), View(normals.data(), 12), View(uvs.data(), 8), indices.data(), vertexCount,
            uint32_t(indices.size()), View(expected.data(), 16));
        for (auto calculate : calculations)
        {
            std::vector<Vector4f> actual(vertexCount, Vector4f(7, 7, 7, 7));
            calculate(View(positions.data(), 12), View(normals.data(), 12), View(uvs.data(), 8), indices.data(), vertexCount,
                uint32_t(indices.size()), View(actual.data(), 16));
            EXPECT_EQ(0, std::memcmp(actual.data(), expected.data(), expected.size() * sizeof(Vector4f))) << skipped << " skipped triangles";
        }
    }
}

// With job workers, blocks of vertices that no chunk still to be summed names are finalised while
// later chunks are summed, and the sums are cleared not up front but as a chunk first names each
// vertex (the rest by the finalisation). Strips that name their vertices in triangle order, as
// most meshes roughly do, with one, three and seven workers and both widths: plain; with
// triangles that reach back to earlier vertices now and then (their vertices must wait for those
// chunks); with the last triangle naming vertex 0 (nothing finishes early); and with vertices no
// triangle names and indices past the vertices, run after strips that name those vertices, whose
// sums may be left in the scratch memory (the scalar references all run first, as their own
// cleared sums would take that memory in between).
TEST(NormalAndTangentCalculation, TangentsInJobsFinaliseFinishedVerticesEarly)
{
    std::mt19937 random(71);
    std::uniform_real_distribution<float> coordinate(-10.0f, 10.0f);
    const uint32_t vertexCount = 40000;
    std::vector<Vector3f> positions(vertexCount), normals(vertexCount);
    std::vector<Vector2f> uvs(vertexCount);
    for (uint32_t v = 0; v < vertexCount; ++v)
    {
        positions[v] = Vector3f(float(v % 200) + coordinate(random) * 0.01f, coordinate(random), float(v / 200) + coordinate(random) * 0.01f);
        normals[v] = Vector3f(coordinate(random) * 0.1f, 1.0f, coordinate(random) * 0.1f);
        uvs[v] = Vector2f(float(v % 200) / 199.0f + coordinate(random) * 1e-4f, float(v / 200) / 199.0f);
    }
    enum Strip
    {
        kInOrder,
        kReachingBack,
        kLastNamesFirstVertex,
        kWithGapsAndSkips,
    };
    const Strip kStrips[] = {kInOrder, kReachingBack, kLastNamesFirstVertex, kWithGapsAndSkips};
    std::vector<uint32_t> stripIndices[4];
    std::vector<Vector4f> expected[4];
    for (Strip strip : kStrips)
    {
        std::vector<uint32_t>& indices = stripIndices[strip];
        for (uint32_t t = 0; t + 2 < vertexCount; ++t)
        {
            uint32_t corner[3] = {t, t + 1 + t % 2, t + 2 - t % 2};
            if (strip == kReachingBack && t % 3001 == 3000)
                corner[1] = uint32_t(random() % t);
            if (strip == kWithGapsAndSkips)
            {
                for (uint32_t& index : corner)
                    if (index % 11 == 5)
                        index = index > 0 ? index - 1 : index + 1;
                if (t % 97 == 0)
                    corner[2] = vertexCount + t % 3;
            }
            indices.insert(indices.end(), corner, corner + 3);
        }
        if (strip == kLastNamesFirstVertex)
            indices.insert(indices.end(), {vertexCount - 1, 0, vertexCount - 2});
        expected[strip].resize(vertexCount);
        CalculateVertexTangentsScalar(View(positions.data(), 12), View(normals.data(), 12), View(uvs.data(), 8), indices.data(), vertexCount,
            uint32_t(indices.size()), View(expected[strip].data(), 16));
    }
    for (int workers : {1, 3, 7})
    {
        CreateJobQueue("Tangent Jobs", "Tangent Worker", workers);
        for (auto calculate : {CalculateVertexTangents, CalculateVertexTangentsTwoLanes})
            for (Strip strip : kStrips)
            {
                std::vector<Vector4f> actual(vertexCount, Vector4f(7, 7, 7, 7));
                calculate(View(positions.data(), 12), View(normals.data(), 12), View(uvs.data(), 8), stripIndices[strip].data(), vertexCount,
                    uint32_t(stripIndices[strip].size()), View(actual.data(), 16));
                EXPECT_EQ(0, std::memcmp(actual.data(), expected[strip].data(), expected[strip].size() * sizeof(Vector4f)))
                    << "strip " << int(strip) << ", " << workers << " workers";
            }
        DestroyJobQueue();
    }
}

// Grids as meshes come: a regular one (corner angles repeat), one whose positions and texture
// coordinates are all moved a little (no two angles alike), one with every texture coordinate
// zero (no triangle has a mapping, so every vertex takes the axis frame) and one with degenerate
// triangles (a corner repeated, three corners on a line, two vertices at one position). The vector
// path on one thread and with job workers, both widths, against the scalar bytes.
TEST(NormalAndTangentCalculation, GridTangentsMatchTheScalarLoopExactly)
{
    enum Kind
    {
        kRegular,
        kIrregular,
        kZeroUvs,
        kDegenerate,
    };
    const uint32_t side = 70; // 9,522 triangles: enough chunks for the jobs
    const uint32_t vertexCount = side * side;
    std::mt19937 random(83);
    std::uniform_real_distribution<float> jitter(-0.1f, 0.1f);
    for (Kind kind : {kRegular, kIrregular, kZeroUvs, kDegenerate})
    {
        std::vector<Vector3f> positions(vertexCount), normals(vertexCount);
        std::vector<Vector2f> uvs(vertexCount);
        for (uint32_t y = 0; y < side; ++y)
            for (uint32_t x = 0; x < side; ++x)
            {
                const uint32_t v = y * side + x;
                positions[v] = Vector3f(float(x), float((x * 7 + y * 3) % 5) * 0.1f, float(y));
                uvs[v] = kind == kZeroUvs ? Vector2f(0, 0) : Vector2f(float(x) / side, float(y) / side);
                if (kind == kIrregular)
                {
                    positions[v] += Vector3f(jitter(random), jitter(random), jitter(random));
                    uvs[v] += Vector2f(jitter(random) * 0.001f, jitter(random) * 0.001f);
                }
            }
        std::vector<uint32_t> indices;
        for (uint32_t y = 0; y + 1 < side; ++y)
            for (uint32_t x = 0; x + 1 < side; ++x)
            {
                const uint32_t a = y * side + x, b = a + 1, c = a + side, d = c + 1;
                indices.insert(indices.end(), {a, c, b, b, c, d});
            }
        if (kind == kDegenerate)
            for (size_t t = 0; t < indices.size(); t += 3 * 5)
            {
                const uint32_t which = uint32_t(random() % 3);
                if (which == 0)
                    indices[t + 2] = indices[t]; // a repeated corner
                else if (which == 1)
                    positions[indices[t + 1]] = (positions[indices[t]] + positions[indices[t + 2]]) * 0.5f; // on a line
                else
                    positions[indices[t + 1]] = positions[indices[t]]; // one position twice
            }
        CalculateVertexNormals(View(positions.data(), 12), indices.data(), vertexCount, uint32_t(indices.size() / 3), View(normals.data(), 12));
        std::vector<Vector4f> expected(vertexCount);
        CalculateVertexTangentsScalar(View(positions.data(), 12), View(normals.data(), 12), View(uvs.data(), 8), indices.data(), vertexCount,
            uint32_t(indices.size()), View(expected.data(), 16));
        if (kind == kZeroUvs)
            EXPECT_EQ(1.0f, std::fabs(expected[vertexCount / 2].w)) << "the axis frame still has a handedness";
        for (int workers : {0, 3})
        {
            if (workers != 0)
                CreateJobQueue("Tangent Jobs", "Tangent Worker", workers);
            for (auto calculate : {CalculateVertexTangents, CalculateVertexTangentsTwoLanes})
            {
                std::vector<Vector4f> actual(vertexCount, Vector4f(7, 7, 7, 7));
                calculate(View(positions.data(), 12), View(normals.data(), 12), View(uvs.data(), 8), indices.data(), vertexCount,
                    uint32_t(indices.size()), View(actual.data(), 16));
                EXPECT_EQ(0, std::memcmp(actual.data(), expected.data(), expected.size() * sizeof(Vector4f)))
                    << "grid kind " << int(kind) << ", " << workers << " workers";
            }
            if (workers != 0)
                DestroyJobQueue();
        }
    }
}
