// Sprite render data: the vertex layout table, resizing to position and texture coordinates, index
// capacity over a foreign buffer, writing a traced tight mesh, and copies made and dropped on two
// threads while the main thread unshares its own.
#include "Runtime/2D/Sprites/SpriteRenderData.h"

#include "Runtime/Graphics/SpriteOutlineMesh.h"
#include "Runtime/Meshes/VertexFormat.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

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
    SharedMeshData data(kMemSprites);
    ASSERT_TRUE(data.vertexData.Resize(4, 0x0F, 0, kDefaultVertexStreamLayout, kDefaultVertexChannelFormats));
    ASSERT_TRUE(data.ResizeVertices(7));
    EXPECT_EQ(data.vertexData.GetChannelMask(), 9u);
    EXPECT_EQ(data.vertexData.GetVertexCount(), 7u);
}

TEST(SpriteRenderData, ResizeIndicesIsExactAndCopiesAForeignBuffer)
{
    SharedMeshData data(kMemSprites);
    uint8_t foreign[4] = {1, 2, 3, 4};
    data.indexBuffer.assign_external(foreign, foreign + 4);
    data.ResizeIndices(6);
    EXPECT_TRUE(data.indexBuffer.owns_data());
    ASSERT_EQ(data.indexBuffer.size(), 12u);
    EXPECT_EQ(data.indexBuffer[3], 4);
    data.ResizeIndices(1);
    EXPECT_EQ(data.indexBuffer.size(), 2u);
}

TEST(SpriteRenderData, TracedMeshBecomesVerticesIndicesAndASubMesh)
{
    SpriteRenderData data;
    SpriteOutlineMesh mesh;
    for (const Vector3f& p : {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 2, 0)})
        mesh.positions.push_back(p);
    for (uint16_t i : {2, 1, 0})
        mesh.indices.push_back(i);
    WriteSpriteOutlineMesh(data, mesh);
    const SharedMeshData* mesh_ = data.GetMeshData();
    ASSERT_EQ(mesh_->vertexData.GetVertexCount(), 3u);
    EXPECT_EQ(mesh_->vertexData.GetChannelMask(), 9u);
    const uint8_t* positions = mesh_->vertexData.GetChannelPointer(kShaderChannelVertex);
    ASSERT_NE(positions, nullptr);
    Vector3f third;
    std::memcpy(&third, positions + 2 * mesh_->vertexData.GetChannelStride(kShaderChannelVertex), sizeof(third));
    EXPECT_EQ(third, Vector3f(0, 2, 0));
    ASSERT_EQ(mesh_->indexBuffer.size(), 6u);
    uint16_t first;
    std::memcpy(&first, mesh_->indexBuffer.data(), 2);
    EXPECT_EQ(first, 2);
    ASSERT_EQ(mesh_->subMeshes.size(), 1u);
    EXPECT_EQ(mesh_->subMeshes[0].indexCount, 3u);
    EXPECT_EQ(mesh_->subMeshes[0].vertexCount, 3u);
    EXPECT_EQ(mesh_->subMeshes[0].topology, kPrimitiveTriangles);

    // A shape without triangles keeps the old vertices and still appends a sub-mesh.
    WriteSpriteOutlineMesh(data, SpriteOutlineMesh());
    EXPECT_EQ(mesh_->vertexData.GetVertexCount(), 3u);
    EXPECT_EQ(mesh_->indexBuffer.size(), 6u);
    ASSERT_EQ(mesh_->subMeshes.size(), 2u);
    EXPECT_EQ(mesh_->subMeshes[1].indexCount, 0u);
    EXPECT_EQ(mesh_->subMeshes[1].vertexCount, 0u);
}

TEST(SpriteRenderDataThreads, CopiesAndReleasesOnTwoThreadsWhileTheMainThreadUnshares)
{
    // The counted blocks are shared by every copy: two threads copy and drop copies of the source
    // while the main thread makes its own copy private again and again.
    SpriteRenderData source;
    source.GenerateRectMesh(Rectf(0, 0, 32, 32), Vector2f(0.5f, 0.5f), 32.0f);
    const SharedMeshData* block = source.GetMeshData();
    ASSERT_NE(block, nullptr);
    const int32_t before = block->refCount.load();
    constexpr int kIterations = 20000;
    std::atomic<bool> go{false};
    auto copier = [&]() {
        while (!go.load())
        {
        }
        for (int i = 0; i < kIterations; ++i)
        {
            SpriteRenderData copy(source);
            if (copy.GetMeshData() != block)
                ADD_FAILURE() << "a copy shares the source's block";
        }
    };
    std::thread first(copier), second(copier);
    go.store(true);
    for (int i = 0; i < kIterations / 10; ++i)
    {
        SpriteRenderData own(source);
        own.UnshareMeshData();
        ASSERT_NE(own.GetMeshData(), block);
        ASSERT_EQ(own.GetMeshData()->vertexData.GetVertexCount(), 4u);
    }
    first.join();
    second.join();
    EXPECT_EQ(block->refCount.load(), before);
}
