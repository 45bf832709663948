// Sprite render data: the vertex layout table, resizing to position and texture coordinates, index
// capacity over a foreign buffer, and writing a traced tight mesh.
#include "Runtime/Meshes/SpriteRenderData.h"

#include "Runtime/Graphics/SpriteOutlineMesh.h"
#include "Runtime/Meshes/VertexFormat.h"

#include <gtest/gtest.h>

#include <cstring>

// The last two rows show that only bits 1 and 7 matter: 0x7D sets the other low bits but neither
// of these and gives 13, while 0xFF sets both and gives 143. Only the registered mask is read, so
// no format has to be resolved first.
TEST(SpriteRenderData, VertexFormatFollowsTheNormalAndTangentFlags)
{
    const struct
    {
        uint32_t flags;
        uint32_t mask;
    } rows[] = {{0x00, 13}, {0x02, 15}, {0x80, 141}, {0x82, 143}, {0x7D, 13}, {0xFF, 143}};
    for (const auto& row : rows)
        EXPECT_EQ(GetSpriteVertexFormat(row.flags).channelMask, row.mask) << row.flags;
}

TEST(SpriteRenderData, ResizeKeepsExactlyPositionAndFirstTextureCoordinate)
{
    SpriteRenderData data;
    // Starts from mask 15, so the resize has to drop two channels as well as change the vertex
    // count from 4 to 7.
    ASSERT_TRUE(data.m_VertexData.Resize(4, 0x0F, 0, kDefaultVertexStreamLayout, kDefaultVertexChannelFormats));
    ASSERT_TRUE(ResizeSpriteVertexData(data, 7));
    EXPECT_EQ(data.m_VertexData.GetChannelMask(), 9u);
    EXPECT_EQ(data.m_VertexData.GetVertexCount(), 7u);
}

TEST(SpriteRenderData, ReserveIndexBytesCopiesAForeignBuffer)
{
    SpriteRenderData data;
    uint8_t foreign[4] = {1, 2, 3, 4};
    // The array now refers to the local buffer without owning it. Reserving more than its 4 bytes
    // must move the contents into owned memory and keep the size at 4.
    data.m_IndexBuffer.assign_external(foreign, foreign + 4);
    ReserveSpriteIndexBytes(data, 12);
    EXPECT_GE(data.m_IndexBuffer.capacity(), 12u);
    EXPECT_TRUE(data.m_IndexBuffer.owns_data());
    ASSERT_EQ(data.m_IndexBuffer.size(), 4u);
    EXPECT_EQ(data.m_IndexBuffer[3], 4);
    // A smaller request must not shrink the capacity.
    ReserveSpriteIndexBytes(data, 2);
    EXPECT_GE(data.m_IndexBuffer.capacity(), 12u);
}

TEST(SpriteRenderData, TracedMeshBecomesVerticesIndicesAndASubMesh)
{
    SpriteRenderData data;
    SpriteOutlineMesh mesh;
    for (const Vector3f& p : {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 2, 0)})
        mesh.positions.push_back(p);
    // The descending order makes the first stored index 2, which a zero-filled buffer could not
    // match by chance.
    for (uint16_t i : {2, 1, 0})
        mesh.indices.push_back(i);
    WriteSpriteOutlineMesh(data, mesh);
    ASSERT_EQ(data.m_VertexData.GetVertexCount(), 3u);
    EXPECT_EQ(data.m_VertexData.GetChannelMask(), 9u);
    const uint8_t* positions = data.m_VertexData.GetChannelPointer(kShaderChannelVertex);
    ASSERT_NE(positions, nullptr);
    Vector3f third;
    // The third position lies two strides into the channel. Copying it out avoids reading a vector
    // through a byte pointer.
    std::memcpy(&third, positions + 2 * data.m_VertexData.GetChannelStride(kShaderChannelVertex), sizeof(third));
    EXPECT_EQ(third, Vector3f(0, 2, 0));
    ASSERT_EQ(data.m_IndexBuffer.size(), 6u);
    uint16_t first;
    std::memcpy(&first, data.m_IndexBuffer.data(), 2);
    EXPECT_EQ(first, 2);
    ASSERT_EQ(data.m_SubMeshes.size(), 1u);
    EXPECT_EQ(data.m_SubMeshes[0].indexCount, 3u);
    EXPECT_EQ(data.m_SubMeshes[0].vertexCount, 3u);
    EXPECT_EQ(data.m_SubMeshes[0].topology, kPrimitiveTriangles);

    // A shape without triangles keeps the old vertices and still appends a sub-mesh.
    WriteSpriteOutlineMesh(data, SpriteOutlineMesh());
    EXPECT_EQ(data.m_VertexData.GetVertexCount(), 3u);
    EXPECT_EQ(data.m_IndexBuffer.size(), 6u);
    ASSERT_EQ(data.m_SubMeshes.size(), 2u);
    // The counts come from the empty mesh, not from the 3 vertices and 6 index bytes still held.
    EXPECT_EQ(data.m_SubMeshes[1].indexCount, 0u);
    EXPECT_EQ(data.m_SubMeshes[1].vertexCount, 0u);
}
