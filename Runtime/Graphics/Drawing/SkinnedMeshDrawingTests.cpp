// Tests of skinned output on a recording device: the vertex buffers and their reuse, the nodes that
// skin before they are produced, the previous frame's buffer for motion vectors, and the draws.
#include "Runtime/Graphics/Drawing/DrawingTestSupport.h"

#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Meshes/MeshDrawData.h"
#include "Runtime/Meshes/SkinnedMeshRenderer.h"
#include "Runtime/Meshes/SkinTestSupport.h"
#include "Runtime/Meshes/SkinnedMeshRendererManager.h"
#include "Runtime/Scene/SceneTestObjects.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
// Keeps the buffer each draw read its streams from.
class StreamRecordingDevice : public DrawRecordingDevice
{
public:
    void DrawBuffers(GfxBuffer* indexBuffer, int32_t indexSize, const VertexStreamSource* streams, int32_t streamCount,
        const DrawBuffersRange* ranges, int32_t rangeCount, VertexDeclaration* declaration, uint32_t channelMask) override
    {
        DrawRecordingDevice::DrawBuffers(indexBuffer, indexSize, streams, streamCount, ranges, rangeCount, declaration, channelMask);
        drawStreams.emplace_back();
        for (int32_t s = 0; s < streamCount; ++s)
            drawStreams.back().push_back(streams[s].buffer);
    }
    std::vector<std::vector<GfxBuffer*>> drawStreams;
};

class SkinnedMeshDrawingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (GetSkinnedMeshRendererManager() == nullptr)
            InitializeSkinnedMeshRendererManager();
        m_SavedDevice = GetGfxDevice();
        m_SavedBackend = GetBackendGfxDevice();
        for (int32_t& mask : device.EditCaps().vertexFormatDimensionMask)
            mask = 0xF;
        device.EditCaps().hasComputeSkinning = false;
        device.mapBuffers = true;
        SetThreadGfxDevice(&device);
        SetBackendGfxDevice(&device);
    }
    void TearDown() override
    {
        for (Mesh* mesh : meshes)
            mesh->ReleaseGpuBuffers();
        SetThreadGfxDevice(m_SavedDevice);
        SetBackendGfxDevice(m_SavedBackend);
    }

    // n vertices at (v, 0, 0) with normals, all on bone 0 (identity bind pose), one triangle list.
    Mesh* MakeMesh(uint32_t n)
    {
        Mesh* mesh = objects.Make<Mesh>();
        std::vector<Vector3f> positions, normals(n, Vector3f(0, 1, 0));
        std::vector<BoneWeights4> weights(n, BoneWeights4{{1, 0, 0, 0}, {0, 0, 0, 0}});
        std::vector<uint32_t> indices;
        for (uint32_t v = 0; v < n; ++v)
            positions.push_back(Vector3f(float(v), 0, 0));
        for (uint32_t v = 0; v + 2 < n; ++v)
            indices.insert(indices.end(), {v, v + 1, v + 2});
        mesh->SetVertices(positions.data(), n);
        mesh->SetNormals(normals.data(), n);
        mesh->SetIndices(indices.data(), uint32_t(indices.size()), 0, kPrimitiveTriangles, true, 0);
        Matrix4x4f pose;
        pose.SetIdentity();
        mesh->SetBindposes(&pose, 1);
        mesh->SetBoneWeights(weights.data(), n);
        mesh->CreateMesh();
        meshes.push_back(mesh);
        return mesh;
    }

    SkinnedMeshRenderer* MakeRenderer(Mesh* mesh)
    {
        GameObject* owner = objects.MakeGameObject("Skinned");
        SkinnedMeshRenderer* renderer = objects.Make<SkinnedMeshRenderer>();
        owner->AddComponentInternal(renderer);
        bone = objects.MakeGameObject("Bone", owner);
        bone->GetTransform()->SetLocalPosition(Vector3f(0, 0, 5));
        const int32_t boneID = bone->GetTransform()->GetInstanceID();
        renderer->SetBones(&boneID, 1);
        renderer->SetMesh(mesh);
        return renderer;
    }

    Vector3f MappedPosition(GfxBuffer* buffer, uint32_t vertex, uint32_t stride)
    {
        Vector3f p;
        std::memcpy(&p, device.mappedMemory[buffer].data() + vertex * stride, sizeof(p));
        return p;
    }

    StreamRecordingDevice device;
    SceneObjects objects;
    std::vector<Mesh*> meshes;
    GameObject* bone = nullptr;

private:
    GfxDevice* m_SavedDevice = nullptr;
    GfxDevice* m_SavedBackend = nullptr;
};
}

TEST_F(SkinnedMeshDrawingTest, NodesSkinIntoTheDeviceBufferOnceAFrameAndDrawIt)
{
    Mesh* mesh = MakeMesh(6);
    const uint32_t stride = mesh->GetSharedData().vertexData.GetStream(0).stride;
    SkinnedMeshRenderer* renderer = MakeRenderer(mesh);
    renderer->BecameVisible();
    ASSERT_TRUE(renderer->NeedsSkinning());
    const int32_t buffersBefore = device.GetBufferCount();

    RenderNodeQueue queue(kMemTempAlloc);
    AddRenderNodeImmediate(renderer, queue);
    ASSERT_EQ(1, queue.GetRendererNodeCount());
    GfxBuffer* skinned = renderer->GetSkinnedVertexBuffer();
    ASSERT_NE(nullptr, skinned);
    EXPECT_EQ(6u * stride, skinned->GetBufferSize());
    EXPECT_EQ(stride, skinned->GetDesc().stride);
    EXPECT_FALSE(renderer->NeedsSkinning());
    EXPECT_EQ(Vector3f(3, 0, 5), MappedPosition(skinned, 3, stride));
    const RenderNode& node = queue.GetNode(0);
    EXPECT_EQ(skinned, static_cast<const MeshDrawData*>(node.userData)->stream0Override);
    EXPECT_EQ(0x02, node.motionFlags & 0x02);
    EXPECT_EQ(nullptr, node.callbacks.drawBatched);

    // A second node in the same frame draws the same vertices: no skinning in between.
    bone->GetTransform()->SetLocalPosition(Vector3f(0, 0, 7));
    AddRenderNodeImmediate(renderer, queue);
    ASSERT_EQ(2, queue.GetRendererNodeCount());
    EXPECT_EQ(skinned, renderer->GetSkinnedVertexBuffer());
    EXPECT_EQ(Vector3f(3, 0, 5), MappedPosition(skinned, 3, stride));

    // The draw reads the skinned buffer as stream 0; a sub-mesh past the last draws the last.
    const RenderNode& drawn = queue.GetNode(1);
    drawn.callbacks.draw(queue, 1, int32_t(mesh->GetSharedData().vertexData.GetChannelMask()), 9);
    ASSERT_EQ(1u, device.drawStreams.size());
    EXPECT_EQ(skinned, device.drawStreams[0][0]);
    EXPECT_EQ(mesh->GetSharedData().subMeshes[0].indexCount, uint32_t(device.draws.back().ranges[0].indexCount));
    ASSERT_FALSE(device.worldMatrices.empty());
    EXPECT_EQ(0, std::memcmp(&device.worldMatrices.back(), &drawn.worldMatrix, sizeof(Matrix4x4f)));

    queue.Clear();
    renderer->ReleaseGPUResources();
    EXPECT_EQ(nullptr, renderer->GetSkinnedVertexBuffer());
    EXPECT_EQ(buffersBefore, device.GetBufferCount());
}

TEST_F(SkinnedMeshDrawingTest, ThePreviousFramesBufferFeedsTheMotionDrawUntilMotionVectorsGoOff)
{
    Mesh* mesh = MakeMesh(6);
    const uint32_t stride = mesh->GetSharedData().vertexData.GetStream(0).stride;
    const uint32_t channels = mesh->GetSharedData().vertexData.GetChannelMask();
    SkinnedMeshRenderer* renderer = MakeRenderer(mesh);
    renderer->AddedToScene();
    renderer->BecameVisible();
    const int32_t buffersBefore = device.GetBufferCount();

    GetSkinnedMeshRendererManager()->SkinRenderers(kSkinPassRendering, nullptr);
    GfxBuffer* first = renderer->GetSkinnedVertexBuffer();
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(nullptr, renderer->GetPreviousSkinnedVertexBuffer());
    EXPECT_EQ(Vector3f(2, 0, 5), MappedPosition(first, 2, stride));

    // Next frame: last frame's vertices are kept, this frame's go into another buffer.
    bone->GetTransform()->SetLocalPosition(Vector3f(0, 0, 7));
    GetSkinnedMeshRendererManager()->SkinRenderers(kSkinPassRendering, nullptr);
    GfxBuffer* second = renderer->GetSkinnedVertexBuffer();
    ASSERT_NE(nullptr, second);
    EXPECT_NE(first, second);
    EXPECT_EQ(first, renderer->GetPreviousSkinnedVertexBuffer());
    EXPECT_EQ(Vector3f(2, 0, 7), MappedPosition(second, 2, stride));
    EXPECT_EQ(Vector3f(2, 0, 5), MappedPosition(first, 2, stride));

    RenderNodeQueue queue(kMemTempAlloc);
    AddRenderNodeImmediate(renderer, queue);
    ASSERT_EQ(1, queue.GetRendererNodeCount());
    queue.GetNode(0).callbacks.draw(queue, 0, int32_t(channels), 0);
    queue.GetNode(0).callbacks.drawMotionVectors(queue, 0, int32_t(channels), 0);
    ASSERT_EQ(2u, device.drawStreams.size());
    EXPECT_EQ(device.drawStreams[0].size() + 1, device.drawStreams[1].size());
    EXPECT_EQ(second, device.drawStreams[1][0]);
    EXPECT_EQ(first, device.drawStreams[1].back());

    // Off: the previous buffer goes, nodes carry none and the motion draw is the plain draw.
    renderer->SetSkinnedMotionVectors(false);
    EXPECT_EQ(nullptr, renderer->GetPreviousSkinnedVertexBuffer());
    EXPECT_EQ(buffersBefore + 1, device.GetBufferCount());
    renderer->BecameVisible();
    AddRenderNodeImmediate(renderer, queue);
    ASSERT_EQ(2, queue.GetRendererNodeCount());
    EXPECT_EQ(0, queue.GetNode(1).motionFlags & 0x02);
    queue.GetNode(1).callbacks.drawMotionVectors(queue, 1, int32_t(channels), 0);
    EXPECT_EQ(device.drawStreams[0], device.drawStreams.back());

    queue.Clear();
    renderer->RemovedFromScene();
    renderer->ReleaseGPUResources();
    EXPECT_EQ(buffersBefore, device.GetBufferCount());
}

TEST_F(SkinnedMeshDrawingTest, TheBufferIsReusedForTheSameSizeAndStrideOnly)
{
    Mesh* six = MakeMesh(6);
    SkinnedMeshRenderer* renderer = MakeRenderer(six);
    renderer->UpdateSkinnedVertexBuffer(false);
    GfxBuffer* buffer = renderer->GetSkinnedVertexBuffer();
    ASSERT_NE(nullptr, buffer);

    struct Case
    {
        uint32_t vertices;
        bool reused;
    };
    for (const Case& c : {Case{6, true}, Case{9, false}, Case{9, true}})
    {
        SCOPED_TRACE(c.vertices);
        Mesh* next = c.vertices == 6 ? six : MakeMesh(c.vertices);
        const size_t created = device.CallsStartingWith("CreateBuffer").size();
        const size_t deleted = device.CallsStartingWith("DeleteBuffer").size();
        renderer->SetMesh(next);
        renderer->UpdateSkinnedVertexBuffer(false);
        EXPECT_EQ(c.reused ? created : created + 1, device.CallsStartingWith("CreateBuffer").size());
        EXPECT_EQ(c.reused ? deleted : deleted + 1, device.CallsStartingWith("DeleteBuffer").size());
        EXPECT_EQ(c.vertices * six->GetSharedData().vertexData.GetStream(0).stride, renderer->GetSkinnedVertexBuffer()->GetBufferSize());
    }
    renderer->ReleaseGPUResources();
}

TEST_F(SkinnedMeshDrawingTest, SimulatedClothVerticesAreUploadedWithTheClothsBoundsInTheRootsSpace)
{
    RecordingClothModule clothModule;
    // Centre (10, 2, 0), extent (1, 1, 1) in world space.
    const float bounds[6] = {10, 2, 0, 1, 1, 1};
    std::copy(bounds, bounds + 6, clothModule.worldBounds);
    ScopedClothModule installed(clothModule);
    Mesh* mesh = MakeMesh(4);
    const uint32_t stride = mesh->GetSharedData().vertexData.GetStream(0).stride;
    SkinnedMeshRenderer* renderer = MakeRenderer(mesh);
    int clothObject = 0;
    renderer->SetCloth(&clothObject);
    renderer->UpdateCachedMesh();
    // The first pose filled the CPU copy; the cloth then writes its simulated vertices over it.
    dynamic_array<uint8_t>& simulated = renderer->GetWritableCpuSkinnedVertices();
    ASSERT_EQ(size_t(4 * stride), simulated.size());
    const Vector3f moved(1, 2, 3);
    std::memcpy(simulated.data() + 2 * stride, &moved, sizeof(moved));
    GameObject* root = objects.MakeGameObject("Root");
    root->GetTransform()->SetLocalPosition(Vector3f(4, 0, 0));
    renderer->SetRootBone(root->GetTransform());

    dynamic_array<SkinnedMeshRenderer*> list(kMemTempAlloc);
    list.push_back(renderer);
    UploadClothVertices(list);
    GfxBuffer* buffer = renderer->GetSkinnedVertexBuffer();
    ASSERT_NE(nullptr, buffer);
    EXPECT_EQ(moved, MappedPosition(buffer, 2, stride));
    EXPECT_EQ(Vector3f(6, 2, 0), renderer->GetSkinnedLocalAABB().m_Center);
    EXPECT_EQ(Vector3f(1, 1, 1), renderer->GetSkinnedLocalAABB().m_Extent);
    renderer->ReleaseGPUResources();
}
