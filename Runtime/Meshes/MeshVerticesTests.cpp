// Tests of mesh vertex channels: setters with their length checks, removal by a null array,
// growth through SetVertices, the skinned stream layout, readers and raw stream access.
#include "Runtime/Meshes/Mesh.h"

#include "Runtime/Meshes/MeshTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Vertex v sits at x = v, so a value read back tells which vertex it came from, and the bounds of
// n vertices are centred at x = (n - 1) / 2.
std::vector<Vector3f> Positions(uint32_t n)
{
    std::vector<Vector3f> p;
    for (uint32_t v = 0; v < n; ++v)
        p.push_back(Vector3f(float(v), 1, 2));
    return p;
}
}

TEST(MeshVertices, SettersCheckLengthAndNullRemoves)
{
    Mesh mesh(kMemBaseObject);
    const std::vector<Vector3f> positions = Positions(12);
    mesh.SetVertices(positions.data(), 12);
    std::vector<ColorRGBA32> colors(12, ColorRGBA32(1, 2, 3, 4));
    mesh.SetColors32(colors.data(), 12);
    // Drops the marks left by the setup above, so the zero check further down sees only what the
    // refused calls do.
    mesh.ClearDirtyFlags(0xFF);
    {
        LogTestCapture capture;
        // Ten entries against twelve vertices. The value 9 differs from the stored colours, so a
        // partial copy would be visible in the read-back.
        std::vector<ColorRGBA32> short_(10, ColorRGBA32(9, 9, 9, 9));
        mesh.SetColors32(short_.data(), 10);
        EXPECT_EQ(std::vector<std::string>{
                      "Mesh.colors is out of bounds. The supplied array needs to be the same size as the Mesh.vertices array."},
            ReportedTexts(capture));
        std::vector<float> uvs(10 * 2);
        mesh.SetUVs(2, uvs.data(), 2, 10);
        // The capture still holds the colour message, hence back(). Channel index 2 is reported as
        // uv3 because the message counts from one.
        EXPECT_EQ("Mesh.uv3 is out of bounds. The supplied array needs to be the same size as the Mesh.vertices array.",
            ReportedTexts(capture).back());
    }
    EXPECT_EQ(0, mesh.GetDirtyFlags()) << "a refused array leaves the mesh unmarked";
    std::vector<ColorRGBA32> read(12);
    mesh.GetColors32(read.data());
    EXPECT_EQ(4, read[11].a);

    std::vector<Vector3f> normals(12, Vector3f(0, 1, 0));
    mesh.SetNormals(normals.data(), 12);
    EXPECT_TRUE(mesh.GetSharedData().vertexData.HasChannel(kShaderChannelNormal));
    mesh.SetNormals(nullptr, 0);
    EXPECT_FALSE(mesh.GetSharedData().vertexData.HasChannel(kShaderChannelNormal));
    // The flags were zero before the normals were added, so adding and removing a channel together
    // mark the vertex data and nothing else.
    EXPECT_EQ(Mesh::kDirtyVertexData, mesh.GetDirtyFlags());

    // Float colours convert the channel; reading them as bytes converts back.
    std::vector<ColorRGBAf> floatColors(12, ColorRGBAf(1, 0.5f, 0, 1));
    mesh.SetColors(floatColors.data(), 12);
    EXPECT_EQ(kVertexFormatFloat, mesh.GetSharedData().vertexData.GetChannel(kShaderChannelColor).format);
    mesh.GetColors32(read.data());
    // 0.5 * 255 is 127.5, so 128 shows that the conversion to bytes rounds instead of truncating.
    EXPECT_EQ(128, read[0].g);
    std::vector<ColorRGBAf> readFloat(12);
    mesh.GetColors(readFloat.data());
    // The exact 0.5 shows that the byte read before it left the stored channel as floats.
    EXPECT_EQ(0.5f, readFloat[3].g);
}

TEST(MeshVertices, SetVerticesGrowsWithWhiteColoursAndChecksIndices)
{
    Mesh mesh(kMemBaseObject);
    std::vector<Vector3f> positions = Positions(4);
    mesh.SetVertices(positions.data(), 4);
    std::vector<ColorRGBA32> colors(4, ColorRGBA32(1, 2, 3, 4));
    mesh.SetColors32(colors.data(), 4);
    std::vector<Vector3f> normals(4, Vector3f(0, 1, 0));
    mesh.SetNormals(normals.data(), 4);
    const AABB before = mesh.GetLocalAABB();
    EXPECT_EQ(1.5f, before.m_Center.x);
    // Recomputed bounds would run from x = -10 to 3 and be centred at -3.5, so the old 1.5 below
    // can only come from bounds that were left alone.
    positions[0] = Vector3f(-10, 0, 0);
    mesh.SetVertices(positions.data(), 4);
    EXPECT_EQ(1.5f, mesh.GetLocalAABB().m_Center.x) << "the same count keeps the bounds";

    positions = Positions(10);
    mesh.SetVertices(positions.data(), 10);
    // The changed count recomputes the bounds: x now runs from 0 to 9.
    EXPECT_EQ(4.5f, mesh.GetLocalAABB().m_Center.x);
    std::vector<ColorRGBA32> read(10);
    mesh.GetColors32(read.data());
    // Vertices 0 to 3 keep their colours through the growth; only 4 to 9 are filled in.
    EXPECT_EQ(4, read[3].a);
    EXPECT_EQ(255, read[9].r) << "new vertices are white";
    std::vector<Vector3f> readNormals(10);
    mesh.GetNormals(readNormals.data());
    // Only colours are filled with white; the normals of added vertices start at zero.
    EXPECT_EQ(0.0f, readNormals[9].y);
    EXPECT_EQ(1.0f, readNormals[3].y);

    // Index 9 names the last of the ten vertices, so shrinking to 8 would leave a triangle
    // pointing past the end.
    const uint16_t indices[3] = {0, 1, 9};
    ASSERT_TRUE(mesh.SetIndices(indices, 3, 0, kPrimitiveTriangles, true, 0));
    LogTestCapture capture;
    mesh.SetVertices(positions.data(), 8);
    EXPECT_EQ(std::vector<std::string>{
                  "Mesh.vertices is too small. The supplied vertex array has less vertices than are referenced by the triangles array."},
        ReportedTexts(capture));
    // The refusal is complete: the count stays at ten instead of dropping to eight.
    EXPECT_EQ(10u, mesh.GetVertexCount());
}

TEST(MeshVertices, SkinnedMeshKeepsTwoStreams)
{
    Mesh mesh(kMemBaseObject);
    std::vector<Vector3f> positions = Positions(3);
    mesh.SetVertices(positions.data(), 3);
    // The weights go in before the uv and normal channels are added, so those setters lay out
    // their streams for a mesh that is already skinned.
    mesh.GetWritableSharedData().skin.resize_initialized(3, BoneWeights4{});
    std::vector<Vector2f> uvs(3, Vector2f(0.25f, 0.75f));
    mesh.SetUV2D(0, uvs.data(), 3);
    std::vector<Vector3f> normals(3, Vector3f(0, 0, 1));
    mesh.SetNormals(normals.data(), 3);
    const VertexData& vertices = mesh.GetSharedData().vertexData;
    // Positions and normals share stream 0, while the texture coordinates go to stream 1, although
    // they were set before the normals.
    EXPECT_EQ(0, vertices.GetStreamIndex(kShaderChannelNormal));
    EXPECT_EQ(1, vertices.GetStreamIndex(kShaderChannelTexCoord0));
    EXPECT_EQ(0, vertices.GetStreamIndex(kShaderChannelVertex));
    std::vector<float> readUV(3 * 2);
    mesh.GetUVs(0, readUV.data(), 2);
    // Two floats a vertex put the second component of vertex 2 at 2 * 2 + 1 = 5.
    EXPECT_EQ(0.75f, readUV[5]);
    // The mesh has no TexCoord3, so the query falls back to the one set it has. A channel that is
    // not a texture coordinate gives -1.
    EXPECT_EQ(kShaderChannelTexCoord0, mesh.GetBestTexCoordChannel(kShaderChannelTexCoord3));
    EXPECT_EQ(-1, mesh.GetBestTexCoordChannel(kShaderChannelColor));
}

TEST(MeshVertices, RawStreamAccess)
{
    Mesh mesh(kMemBaseObject);
    std::vector<Vector3f> positions = Positions(10);
    mesh.SetVertices(positions.data(), 10);
    const Vector3f replacement[3] = {Vector3f(50, 0, 0), Vector3f(60, 0, 0), Vector3f(70, 0, 0)};
    const struct
    {
        size_t elementSize;
        uint32_t count, destOffset, stream;
        const char* message;
    } cases[] = {
        {12, 3, 5, 4, "Invalid stream index in SetVertexData"},
        {16, 3, 5, 0, "Array in SetVertexData() has wrong element size. Got 16 but expected 12."},
        {12, 0, 11, 0, "Invalid destOffset in SetVertexDataRange()"},
        {12, 6, 5, 0, "Invalid count in SetVertexDataRange()"},
    };
    // Each row spoils one argument of a valid write to the ten vertices. Offset 11 lies past the
    // end even with a count of 0, and offset 5 with count 6 would end at 11.
    for (const auto& c : cases)
    {
        LogTestCapture capture;
        EXPECT_FALSE(mesh.SetVertexData(replacement, c.elementSize, c.count, c.destOffset, c.stream));
        EXPECT_EQ(std::vector<std::string>{c.message}, ReportedTexts(capture));
    }
    // Vertices 5, 6 and 7 are overwritten; the reads of 4 and 8 below check that both neighbours
    // keep their old values.
    ASSERT_TRUE(mesh.SetVertexData(replacement, 12, 3, 5, 0));
    std::vector<Vector3f> read(10);
    mesh.GetVertices(read.data());
    EXPECT_EQ(4.0f, read[4].x);
    EXPECT_EQ(60.0f, read[6].x);
    EXPECT_EQ(8.0f, read[8].x);
    LogTestCapture capture;
    // Unlike the ranged write, a read has to ask for the whole stream, so 9 of 10 elements is
    // refused.
    EXPECT_FALSE(mesh.GetVertexData(read.data(), 12, 9, 0));
    EXPECT_EQ(std::vector<std::string>{"Array in GetVertexData() has wrong size. Got 9 but expected 10."}, ReportedTexts(capture));
    std::vector<Vector3f> raw(10);
    EXPECT_TRUE(mesh.GetVertexData(raw.data(), 12, 10, 0));
    EXPECT_EQ(70.0f, raw[7].x);
}
