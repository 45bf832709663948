// Tests of mesh indices and sub-meshes: the checks of SetIndices, region packing, widths,
// sub-mesh counts, triangle lists of every topology, counts, and the bounds of the runs.
#include "Runtime/Meshes/Mesh.h"

#include "Runtime/Meshes/MeshTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace
{
// A mesh of n positions (v, 2v, -v).
void MakePositions(Mesh& mesh, uint32_t n)
{
    VertexData& vertices = mesh.GetWritableSharedData().vertexData;
    // A fatal assertion returns only from the function it stands in and needs that function to
    // return void, so the mesh is filled through a reference. If the resize fails, the calling
    // test still goes on.
    ASSERT_TRUE(vertices.Resize(n, 1u << kShaderChannelVertex, 0, kDefaultVertexStreamLayout, kDefaultVertexChannelFormats));
    for (uint32_t v = 0; v < n; ++v)
    {
        // Position is the only channel requested, so one vertex takes three 4-byte floats, 12
        // bytes. A further channel in the mask above could change this step.
        float* p = reinterpret_cast<float*>(vertices.GetDataPtr() + size_t(v) * 12);
        p[0] = float(v);
        p[1] = 2.0f * float(v);
        p[2] = -float(v);
    }
}

// Copies into a std::vector so that the expected lists can be compared and printed by the test
// macros.
std::vector<int32_t> ToVector(const dynamic_array<int32_t>& values)
{
    return std::vector<int32_t>(values.begin(), values.end());
}

// With base set, the run's base vertex is added to each index: stored {5, 1, 2} with base vertex 5
// reads as {10, 6, 7}. A sub-mesh out of bounds yields an empty list.
std::vector<int32_t> Indices(const Mesh& mesh, uint32_t subMesh, bool base = false)
{
    dynamic_array<int32_t> out(kMemTempAlloc);
    mesh.GetIndices(out, subMesh, base);
    return ToVector(out);
}
}

// Each failing case breaks one rule, must report exactly one message and must leave the index
// buffer empty. All cases share one mesh, so an early write by any of them would show in the next
// check too. Sub-mesh 1 is out of bounds because a new mesh starts with a single sub-mesh.
TEST(MeshIndices, SetIndicesChecksBeforeChangingAnything)
{
    Mesh mesh(kMemBaseObject);
    MakePositions(mesh, 10);
    const uint32_t seven[7] = {0, 1, 2, 3, 4, 5, 6};
    // Three indices, starting with the value 5. With base vertex 5 the first reaches 5 + 5 = 10,
    // one past the last of the 10 vertices; with base vertex 0 the run would fit.
    const uint32_t five[3] = {5, 1, 2};
    const struct
    {
        const uint32_t* indices;
        uint32_t count;
        uint32_t subMesh;
        int32_t topology;
        uint32_t flags;
        uint32_t baseVertex;
        const char* message;
    } cases[] = {
        {nullptr, 3, 0, kPrimitiveTriangles, 0, 0, "failed setting triangles. triangles is NULL"},
        {seven, 3, 1, kPrimitiveTriangles, 0, 0, "Failed setting triangles. Submesh index is out of bounds."},
        {seven, 7, 0, kPrimitiveTriangles, 0, 0, "Failed setting triangles. The number of supplied triangle indices must be a multiple of 3."},
        {five, 3, 0, kPrimitiveTriangles, 0, 5,
            "Failed setting triangles. Some indices are referencing out of bounds vertices. IndexCount: 3, VertexCount: 10"},
    };
    for (const auto& c : cases)
    {
        // A new capture for each case, so the comparison sees only the messages of this call.
        LogTestCapture capture;
        EXPECT_FALSE(mesh.SetIndicesWithFlags(c.indices, c.count, c.subMesh, c.topology, c.flags, c.baseVertex));
        EXPECT_EQ(std::vector<std::string>{c.message}, ReportedTexts(capture));
        EXPECT_TRUE(mesh.GetSharedData().indexBuffer.empty());
    }
    // Quads need no multiple of 3; the range check can be skipped.
    EXPECT_TRUE(mesh.SetIndices(seven, 4, 0, kPrimitiveQuads, 0, 0));
    // The same data that failed as the last case now passes, and it replaces the quads set just
    // before.
    EXPECT_TRUE(mesh.SetIndicesWithFlags(five, 3, 0, kPrimitiveTriangles, Mesh::kIndicesSkipRangeCheck, 5));
    // The 10 refers to no vertex. It comes back unchanged, so skipping the check neither clamps
    // nor drops indices.
    EXPECT_EQ((std::vector<int32_t>{10, 6, 7}), Indices(mesh, 0, true));
    // The mask leaves only the index bit, since other dirty bits may be set as well.
    EXPECT_EQ(Mesh::kDirtyIndexData, mesh.GetDirtyFlags() & Mesh::kDirtyIndexData);
}

// Both runs lie one after the other in a single buffer of 2-byte indices. Resizing the first must
// move the bytes of the second and correct its firstByte: 6 x 2 = 12, then 3 x 2 = 6 after the
// shrink.
TEST(MeshIndices, RegionsStayPackedWhenOneRunChanges)
{
    Mesh mesh(kMemBaseObject);
    MakePositions(mesh, 10);
    // A new mesh has one sub-mesh, and SetIndices rejects an index past the count, so the second
    // must exist first.
    mesh.SetSubMeshCount(2, false);
    const uint16_t first[6] = {0, 1, 2, 3, 4, 5};
    const uint16_t second[3] = {7, 8, 9};
    ASSERT_TRUE(mesh.SetIndices(first, 6, 0, kPrimitiveTriangles, true, 0));
    ASSERT_TRUE(mesh.SetIndices(second, 3, 1, kPrimitiveTriangles, true, 0));
    EXPECT_EQ(12u, mesh.GetSharedData().subMeshes[1].firstByte);
    ASSERT_TRUE(mesh.SetIndices(first + 3, 3, 0, kPrimitiveTriangles, true, 0));
    EXPECT_EQ(6u, mesh.GetSharedData().subMeshes[1].firstByte) << "moved down by 3 x 2 bytes";
    // Reading through the new offset proves that the bytes moved along with firstByte; a change of
    // the offset alone would return other indices.
    EXPECT_EQ((std::vector<int32_t>{7, 8, 9}), Indices(mesh, 1));
    EXPECT_EQ((std::vector<int32_t>{3, 4, 5}), Indices(mesh, 0));
    // The run is now {3, 4, 5}: its lowest index gives firstVertex 3 and its span 5 - 3 + 1 gives
    // vertexCount 3.
    EXPECT_EQ(3u, mesh.GetSharedData().subMeshes[0].firstVertex);
    EXPECT_EQ(3u, mesh.GetSharedData().subMeshes[0].vertexCount);
    // Growing moves the tail up again.
    ASSERT_TRUE(mesh.SetIndices(first, 6, 0, kPrimitiveTriangles, true, 0));
    EXPECT_EQ((std::vector<int32_t>{7, 8, 9}), Indices(mesh, 1));
    EXPECT_EQ(9u, mesh.GetTotalIndexCount());
    // The sub-mesh bounds cover the referenced vertices: 7..9 -> centre x 8, extent x 1.
    EXPECT_EQ(8.0f, mesh.GetSharedData().subMeshes[1].localAABB.m_Center.x);
    // y is 2v, so vertices 7..9 span 14..18 and half of that is 2.
    EXPECT_EQ(2.0f, mesh.GetSharedData().subMeshes[1].localAABB.m_Extent.y);
}

// Input of one width is converted to the width of the mesh, in both directions: 32-bit input into
// a new 16-bit mesh, then 16-bit input into a 32-bit mesh.
TEST(MeshIndices, WidthsAndFormatChanges)
{
    Mesh mesh(kMemBaseObject);
    MakePositions(mesh, 3);
    const uint32_t wide[3] = {0x10001u, 0x20002u, 0};
    // The range check has to be skipped here, because 0x10001 lies far above the 3 vertices. Cut
    // to 16 bits, 0x10001 becomes 1 and 0x20002 becomes 2.
    ASSERT_TRUE(mesh.SetIndicesWithFlags(wide, 3, 0, kPrimitiveTriangles, Mesh::kIndicesSkipRangeCheck, 0));
    EXPECT_EQ((std::vector<int32_t>{1, 2, 0}), Indices(mesh, 0)) << "a 16-bit mesh keeps the low 16 bits";
    // Changing the format discards the stored indices and leaves one sub-mesh, so indices must be
    // set again afterwards.
    mesh.SetIndexFormat(kMeshIndexFormat32);
    EXPECT_EQ(1u, mesh.GetSubMeshCount());
    EXPECT_TRUE(mesh.GetSharedData().indexBuffer.empty());
    const uint16_t narrow[3] = {2, 1, 0};
    ASSERT_TRUE(mesh.SetIndices(narrow, 3, 0, kPrimitiveTriangles, true, 0));
    // Three indices widened to 4 bytes each make 12 bytes.
    EXPECT_EQ(12u, mesh.GetSharedData().indexBuffer.size());
    EXPECT_EQ((std::vector<int32_t>{2, 1, 0}), Indices(mesh, 0));
    // Reverses the bytes within each index. The first index, 2, is stored as 02 00 00 00 on a
    // little-endian machine and becomes 00 00 00 02, so the 2 moves to byte 3.
    mesh.SwapIndexBytes();
    EXPECT_EQ(2, mesh.GetSharedData().indexBuffer[3]);
}

TEST(MeshIndices, SubMeshCount)
{
    Mesh mesh(kMemBaseObject);
    MakePositions(mesh, 4);
    const uint16_t indices[3] = {0, 1, 2};
    ASSERT_TRUE(mesh.SetIndices(indices, 3, 0, kPrimitiveTriangles, true, 0));
    // A count of 0 is legal and drops the index data with the last run.
    mesh.SetSubMeshCount(0, false);
    EXPECT_EQ(0u, mesh.GetSubMeshCount());
    EXPECT_TRUE(mesh.GetSharedData().indexBuffer.empty());
    mesh.SetSubMeshCount(1, false);
    ASSERT_TRUE(mesh.SetIndices(indices, 3, 0, kPrimitiveTriangles, true, 0));
    mesh.SetSubMeshCount(3, true);
    EXPECT_EQ(6u, mesh.GetSharedData().subMeshes[2].firstByte) << "new runs start at the buffer size";
    EXPECT_EQ(0u, mesh.GetSharedData().subMeshes[2].indexCount);
    // The two runs removed were empty, so the 3 x 2 bytes of sub-mesh 0 stay as they were.
    mesh.SetSubMeshCount(1, false);
    EXPECT_EQ(6u, mesh.GetSharedData().indexBuffer.size());
    LogTestCapture capture;
    // Sub-mesh 1 existed until the shrink and is now one past the end: the caller gets an empty
    // list and a message.
    EXPECT_TRUE(Indices(mesh, 1).empty());
    EXPECT_EQ(std::vector<std::string>{"Failed getting indices. Submesh index is out of bounds."}, ReportedTexts(capture));
}

TEST(MeshIndices, TrianglesOfEveryTopologyAndCounts)
{
    Mesh mesh(kMemBaseObject);
    MakePositions(mesh, 10);
    mesh.SetSubMeshCount(4, false);
    // Windows of three are (0, 1, 2), (1, 2, 2) and (2, 2, 3). The last two repeat an index, so
    // only one triangle is left.
    const uint16_t strip[5] = {0, 1, 2, 2, 3};
    const uint16_t quads[8] = {0, 1, 2, 3, 4, 5, 6, 7};
    const uint16_t lines[4] = {0, 1, 1, 2};
    const uint16_t triangles[3] = {4, 5, 6};
    ASSERT_TRUE(mesh.SetIndices(strip, 5, 0, kPrimitiveTriangleStrip, true, 0));
    ASSERT_TRUE(mesh.SetIndices(quads, 8, 1, kPrimitiveQuads, true, 2));
    ASSERT_TRUE(mesh.SetIndices(lines, 4, 2, kPrimitiveLines, true, 0));
    ASSERT_TRUE(mesh.SetIndices(triangles, 3, 3, kPrimitiveTriangles, true, 1));

    dynamic_array<int32_t> out(kMemTempAlloc);
    mesh.GetTriangles(out, 0, false);
    EXPECT_EQ((std::vector<int32_t>{0, 1, 2}), ToVector(out)) << "degenerate windows give nothing";
    // Each quad a, b, c, d splits into (a, b, c) and (a, c, d). The quad 0, 1, 2, 3 with base
    // vertex 2 therefore gives 2, 3, 4 and 2, 4, 5.
    mesh.GetTriangles(out, 1, true);
    EXPECT_EQ((std::vector<int32_t>{2, 3, 4, 2, 4, 5, 6, 7, 8, 6, 8, 9}), ToVector(out));
    {
        LogTestCapture capture;
        // The array still holds the twelve quad indices, so this also proves that a failed call
        // clears its output.
        mesh.GetTriangles(out, 2, false);
        EXPECT_TRUE(out.empty());
        mesh.GetTriangles(out, 9, false);
        EXPECT_EQ((std::vector<std::string>{"Failed getting triangles. Submesh topology is lines or points.",
                      "Failed getting triangles. Submesh index is out of bounds."}),
            ReportedTexts(capture));
    }
    // Taken from the index counts alone: the strip gives 5 - 2 = 3 with its degenerate windows
    // included, the quads count as two triangles each, and the lines give 4 / 2 = 2.
    EXPECT_EQ(3u + 4u + 2u + 1u, mesh.GetPrimitiveCount());
    // This sum of 2 leaves out the four triangles of the quad run, while GetTriangle below numbers
    // six. It is therefore no upper limit for the argument of GetTriangle.
    EXPECT_EQ(1u + 1u, mesh.CountTriangles());
    EXPECT_EQ((1u << kPrimitiveTriangleStrip) | (1u << kPrimitiveQuads) | (1u << kPrimitiveLines) | (1u << kPrimitiveTriangles),
        mesh.GetTopologyMask());
    EXPECT_FALSE(mesh.HasTopology(kPrimitivePoints));
    EXPECT_FALSE(mesh.HasSmallSubMeshes()) << "base vertex 2";

    uint32_t triangle[3];
    {
        LogTestCapture capture;
        // Numbering runs across the sub-meshes, skipping lines and degenerate windows: the strip
        // has triangle 0, the quads 1 to 4, the list 5. Its indices 4, 5, 6 come back with base
        // vertex 1 added.
        ASSERT_TRUE(mesh.GetTriangle(5, triangle));
        EXPECT_EQ((std::vector<uint32_t>{5, 6, 7}), std::vector<uint32_t>(triangle, triangle + 3));
        EXPECT_FALSE(mesh.GetTriangle(6, triangle)) << "one past the last triangle";
    }
    // Base vertices count here: the highest reference is quad index 7 + 2 = 9, which needs 10
    // vertices.
    EXPECT_TRUE(mesh.IndicesFitVertexCount(10));
    EXPECT_FALSE(mesh.IndicesFitVertexCount(9));
}

TEST(MeshIndices, ClearAndBounds)
{
    Mesh mesh(kMemBaseObject);
    MakePositions(mesh, 4);
    // The four positions span x 0..3 and y 0..6, hence centre x 1.5 and extent y 3.
    mesh.RecalculateBounds();
    EXPECT_EQ(1.5f, mesh.GetLocalAABB().m_Center.x);
    EXPECT_EQ(3.0f, mesh.GetLocalAABB().m_Extent.y);
    const uint16_t indices[3] = {0, 1, 2};
    // With the whole-mesh flag the run takes the vertex range and box of the entire mesh. Computed
    // from the indices 0..2 they would be 3 vertices and centre x 1 instead of 4 and 1.5.
    ASSERT_TRUE(mesh.SetIndicesWithFlags(indices, 3, 0, kPrimitiveTriangles, Mesh::kIndices16Bit | Mesh::kIndicesWholeMeshRange, 0));
    EXPECT_EQ(4u, mesh.GetSharedData().subMeshes[0].vertexCount);
    EXPECT_EQ(1.5f, mesh.GetSharedData().subMeshes[0].localAABB.m_Center.x);

    // True keeps the channel layout while the vertices and indices go; false, tested at the end,
    // drops the layout too.
    mesh.Clear(true);
    EXPECT_EQ(0u, mesh.GetVertexCount());
    EXPECT_EQ(1u << kShaderChannelVertex, mesh.GetSharedData().vertexData.GetChannelMask());
    EXPECT_TRUE(mesh.GetSharedData().indexBuffer.empty());
    mesh.RecalculateBounds();
    EXPECT_EQ(0.0f, mesh.GetLocalAABB().m_Extent.y) << "no vertices, zero bounds";
    MakePositions(mesh, 2);
    mesh.Clear(false);
    EXPECT_EQ(0u, mesh.GetSharedData().vertexData.GetChannelMask());
}

// Sub-mesh fields are written directly, as loaded data would arrive, which bypasses the checks of
// SetIndices. The buffer has 12 bytes and there are 10 vertices. The kept cases touch the limits
// exactly: 5 + 4 = 9 is the last vertex, and 2 + 5 x 2 = 12 is the buffer's end. In 32 bits
// 0xFFFFFFFE + 4 would wrap to 2 and 0x80000000 x 2 to 0, so sums must be wider.
TEST(MeshIndices, SubMeshesOutsideTheirDataAreEmptiedAfterLoad)
{
    const struct
    {
        uint32_t firstByte, indexCount, baseVertex;
        bool emptied;
    } cases[] = {
        {0, 6, 0, false},
        {0, 6, 4, false},
        {0, 6, 5, true},          // index 5 + 5 reaches vertex 10
        {2, 5, 0, false},
        {4, 5, 0, true},          // past the buffer's 12 bytes
        {1, 2, 0, true},          // not on an index boundary
        {0xFFFFFFFEu, 2, 0, true},
        {0, 0x80000000u, 0, true}, // a count whose byte size overflows 32 bits
    };
    for (const auto& c : cases)
    {
        // Validation alters the sub-mesh, so each case needs its own mesh.
        Mesh mesh(kMemBaseObject);
        VertexData& vertices = mesh.GetWritableSharedData().vertexData;
        ASSERT_TRUE(vertices.Resize(10, 1, 0, kDefaultVertexStreamLayout, kDefaultVertexChannelFormats));
        const uint16_t indices[6] = {0, 1, 2, 3, 4, 5};
        mesh.GetWritableSharedData().indexBuffer.assign(reinterpret_cast<const uint8_t*>(indices), reinterpret_cast<const uint8_t*>(indices) + 12);
        SubMesh& run = mesh.GetWritableSharedData().subMeshes[0];
        run.firstByte = c.firstByte;
        run.indexCount = c.indexCount;
        run.baseVertex = c.baseVertex;
        // Nonzero on purpose, so that the reset to 0 in the emptied cases can be seen.
        run.vertexCount = 6;
        LogTestCapture capture;
        EXPECT_EQ(c.emptied ? 1u : 0u, mesh.ValidateSubMeshesAfterLoad()) << c.firstByte << " " << c.indexCount;
        EXPECT_EQ(c.emptied ? 0u : c.indexCount, mesh.GetSharedData().subMeshes[0].indexCount);
        if (c.emptied)
        {
            EXPECT_EQ(std::vector<std::string>{"Mesh sub-mesh 0 lies outside the index or vertex data and was emptied"}, ReportedTexts(capture));
            EXPECT_EQ(0u, mesh.GetSharedData().subMeshes[0].vertexCount);
            // The offset must be brought back inside the buffer as well; 0xFFFFFFFE may not
            // survive in an emptied run.
            EXPECT_LE(mesh.GetSharedData().subMeshes[0].firstByte, 12u);
        }
    }
}

// Random index runs of both widths, lengths around the vector steps and values up to the top of
// each width, with the largest at a random place: the load check keeps a run exactly when its
// largest index plus the base vertex is below the vertex count.
TEST(MeshIndices, LoadCheckFindsTheLargestIndexOfRandomRuns)
{
    // The seed is fixed and the generator's sequence is set by the C++ standard, so a failing run
    // can be repeated.
    std::mt19937 random(41);
    for (uint32_t indexSize : {2u, 4u})
        for (int round = 0; round < 60; ++round)
        {
            const uint32_t count = 1 + uint32_t(random() % 200);
            // With 0xFFFFFFFF the 32-bit rounds need billions of vertices and can only test the
            // emptied result. The odd rounds use 5000 so that kept 32-bit runs are tested too.
            const uint32_t top = indexSize == 2 ? 0xFFFFu : (round % 2 == 0 ? 0xFFFFFFFFu : 5000u);
            std::vector<uint32_t> values(count);
            // Fill values stay at or below top / 2, so the planted value is strictly the largest:
            // for 5000 the fill is 0..2500 and the planted value 2501..2507 or 5000.
            for (uint32_t& v : values)
                v = uint32_t(random()) % (top / 2 + 1);
            // For the full-width tops this is at least 0x8000 or 0x80000000. The highest bit is
            // then set, so a signed comparison in the check would take the largest index for a
            // negative one and fail here.
            const uint32_t largest = round % 3 == 0 ? top : top / 2 + 1 + uint32_t(random() % 7);
            values[random() % count] = largest;
            std::vector<uint8_t> bytes(size_t(count) * indexSize);
            for (uint32_t i = 0; i < count; ++i)
            {
                const uint16_t narrow = uint16_t(values[i]);
                std::memcpy(bytes.data() + size_t(i) * indexSize, indexSize == 2 ? static_cast<const void*>(&narrow) : &values[i], indexSize);
            }
            // A largest index past what the test can allocate empties the run at any count it can.
            const uint64_t needed = uint64_t(largest) + 1;
            // The sum above is 64-bit because 0xFFFFFFFF + 1 would wrap to 0. Every 16-bit run is
            // affordable, needing at most 65536 vertices.
            const bool affordable = needed <= 200000;
            // Tries one vertex too few, then exactly enough: for a largest index of 5000, 5000
            // vertices empty the run and 5001 keep it. An unaffordable run is emptied at 200000
            // both times.
            for (const uint64_t vertexCount : {affordable ? needed - 1 : 200000, affordable ? needed : 200000})
            {
                Mesh mesh(kMemBaseObject);
                // The format comes before the bytes, since changing it empties the index buffer.
                mesh.SetIndexFormat(indexSize == 4 ? kMeshIndexFormat32 : kMeshIndexFormat16);
                VertexData& vertices = mesh.GetWritableSharedData().vertexData;
                ASSERT_TRUE(vertices.Resize(uint32_t(vertexCount), 1, 0, kDefaultVertexStreamLayout, kDefaultVertexChannelFormats));
                mesh.GetWritableSharedData().indexBuffer.assign(bytes.data(), bytes.data() + bytes.size());
                SubMesh& run = mesh.GetWritableSharedData().subMeshes[0];
                run.firstByte = 0;
                run.indexCount = count;
                run.baseVertex = 0;
                LogTestCapture capture;
                EXPECT_EQ(vertexCount < needed ? 1u : 0u, mesh.ValidateSubMeshesAfterLoad())
                    << indexSize << "-byte indices, " << count << " of them, largest " << largest << ", vertices " << vertexCount;
                mesh.CleanupBeforeDestroy();
            }
        }
}
