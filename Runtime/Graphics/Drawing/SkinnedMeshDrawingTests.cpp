// Tests of skinned output on a recording device: the vertex buffers, their rules and reuse, the
// nodes that skin before they are produced, the previous frame's buffer for motion vectors, the
// draws, GPU skinning by compute kernels and by transform feedback (an animator's palette only once
// its pose job is done), skinning handles, device resets and loads.
#include "Runtime/Graphics/Drawing/DrawingTestSupport.h"
#include "Runtime/Graphics/Drawing/SkinnedMeshDrawing.h"

#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/GfxDevice/GfxDeviceResourceCallbacks.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Meshes/BlendShapeEditing.h"
#include "Runtime/Meshes/Device/BoneMatrixBuffer.h"
#include "Runtime/Meshes/MeshDrawData.h"
#include "Runtime/Meshes/SkinMeshInfo.h"
#include "Runtime/Meshes/SkinnedMeshRenderer.h"
#include "Runtime/Meshes/SkinTestSupport.h"
#include "Runtime/Meshes/SkinnedMeshRendererManager.h"
#include "Runtime/Scene/SceneTestObjects.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/Utilities/CRC32.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

namespace
{
// Keeps the buffer each draw read its streams from, the declarations it was asked for, the
// properties it was given, and the GPU skinning it was asked to do.
class StreamRecordingDevice : public DrawRecordingDevice
{
public:
    // One compute dispatch, copied out of the record because SkinMeshOnGPU takes it by value. The
    // bones field holds the inner boneMatrices buffer, not the object around it, so tests can
    // compare it with what the renderer reports as its matrix buffer.
    struct ComputeSkin
    {
        GfxBuffer* source;
        GfxBuffer* skin;
        GfxBuffer* bones;
        GfxBuffer* destination;
        int32_t vertexCount;
        int32_t bonesPerVertex;
        uint32_t channels;
    };
    // The arguments of one SkinOnGPU call. The source is kept as a whole stream, since transform
    // feedback is given buffer and stride together, and boneBuffer is the opaque pointer that
    // CreateSkinBoneBuffer returned for the renderer.
    struct FeedbackSkin
    {
        VertexStreamSource source;
        GfxBuffer* skin;
        void* boneBuffer;
        GfxBuffer* destination;
        int32_t vertexCount;
        int32_t bonesPerVertex;
        uint32_t channels;
        bool flush;
    };

    // Lets the base class record the draw first, then adds exactly one entry to each of the
    // parallel lists. Entry i of drawStreams, drawStrides and drawDeclarations therefore describes
    // the same call, and a draw without streams still gets an empty entry, so the indices never
    // drift apart.
    void DrawBuffers(GfxBuffer* indexBuffer, int32_t indexSize, const VertexStreamSource* streams, int32_t streamCount,
        const DrawBuffersRange* ranges, int32_t rangeCount, VertexDeclaration* declaration, uint32_t channelMask) override
    {
        DrawRecordingDevice::DrawBuffers(indexBuffer, indexSize, streams, streamCount, ranges, rangeCount, declaration, channelMask);
        drawStreams.emplace_back();
        drawStrides.emplace_back();
        for (int32_t s = 0; s < streamCount; ++s)
        {
            drawStreams.back().push_back(streams[s].buffer);
            drawStrides.back().push_back(streams[s].stride);
        }
        drawDeclarations.push_back(declaration);
    }
    // Each layout asked for answers as a declaration pointing at its stored copy.
    VertexDeclaration* GetVertexDeclaration(const void* channelLayout) override
    {
        layouts.push_back(*static_cast<const VertexChannelLayout*>(channelLayout));
        // The returned pointer is no real declaration, only the address of the stored layout. A
        // test may cast it back to VertexChannelLayout to see what was asked for, but nothing may
        // use it as a VertexDeclaration.
        return reinterpret_cast<VertexDeclaration*>(&layouts.back());
    }
    // Stores the pointer without reading through it, which lets a test hand over an address that
    // holds no usable sheet.
    void SetShaderPropertiesShared(const PropertySheet* properties) override { sharedProperties.push_back(properties); }
    void SkinMeshOnGPU(ComputeSkinMeshInfo info) override
    {
        // A record without a bone buffer is kept with null bones instead of being dereferenced.
        computeSkins.push_back(ComputeSkin{info.sourceVertexBuffer, info.skinBuffer,
            info.boneBuffer != nullptr ? info.boneBuffer->boneMatrices : nullptr, info.destinationBuffer, info.vertexCount,
            info.bonesPerVertex, info.channelMask});
    }
    // Keeps a copy of the matrices before the base class handles the upload, since the caller's
    // array need not outlive the call. assign replaces the previous content, so after two uploads
    // only the second one's matrices can be read.
    bool UpdateSkinPoseBuffer(GfxBuffer* buffer, const SkinPoseUpload& pose) override
    {
        uploadedPoses.assign(pose.boneMatrices, pose.boneMatrices + pose.boneCount);
        return DrawRecordingDevice::UpdateSkinPoseBuffer(buffer, pose);
    }
    // Answers null unless the fixture offers transform feedback. Otherwise each call allocates its
    // own int, whose address serves as the handle. The device keeps the ints until it is
    // destroyed, so an address is not handed out twice and comparing handles stays unambiguous
    // even after a delete.
    void* CreateSkinBoneBuffer() override
    {
        if (!makesSkinBoneBuffers)
            return nullptr;
        boneBuffers.push_back(std::make_unique<int>(0));
        return boneBuffers.back().get();
    }
    // Records the request and frees nothing; boneBuffers still owns the int behind the handle.
    void DeleteSkinBoneBuffer(void* boneBuffer) override { deletedBoneBuffers.push_back(boneBuffer); }
    // Appends the target to bonePoseBuffers, which keeps the order of uploads, but replaces
    // uploadedPoses, which holds just the latest one. It shares uploadedPoses with the compute
    // path in UpdateSkinPoseBuffer.
    void UpdateSkinBonePoses(void* boneBuffer, const Matrix4x4f* matrices, uint32_t count) override
    {
        bonePoseBuffers.push_back(boneBuffer);
        uploadedPoses.assign(matrices, matrices + count);
    }
    void SkinOnGPU(const VertexStreamSource& source, GfxBuffer* skinBuffer, void* boneBuffer, GfxBuffer* destination,
        int32_t vertexCount, int32_t bonesPerVertex, uint32_t channelMask, bool flush) override
    {
        // Nothing is skinned here: the destination's contents stay as they were, so tests of this
        // path check the arguments and the flush flag, not vertices.
        feedbackSkins.push_back(FeedbackSkin{source, skinBuffer, boneBuffer, destination, vertexCount, bonesPerVertex, channelMask, flush});
    }

    std::vector<std::vector<GfxBuffer*>> drawStreams;
    std::vector<std::vector<uint32_t>> drawStrides;
    std::vector<VertexDeclaration*> drawDeclarations;
    // A deque, because push_back leaves references to its existing elements valid.
    // GetVertexDeclaration hands out addresses of these elements, and a growing vector would move
    // them and leave earlier declarations dangling.
    std::deque<VertexChannelLayout> layouts;
    std::vector<const PropertySheet*> sharedProperties;
    std::vector<ComputeSkin> computeSkins;
    std::vector<FeedbackSkin> feedbackSkins;
    // The matrices of the latest upload only, whichever of the two GPU paths sent them.
    std::vector<Matrix4x4f> uploadedPoses;
    // Off by default, so a renderer gets no transform-feedback skinning object until
    // OfferGpuSkinning asks for that path.
    bool makesSkinBoneBuffers = false;
    std::vector<std::unique_ptr<int>> boneBuffers;
    std::vector<void*> bonePoseBuffers;
    std::vector<void*> deletedBoneBuffers;
};

// Which GPU skinning the device offers.
enum class GpuSkinning
{
    kNone,
    kCompute,
    // GPU skinning on with compute skinning off; the recording device then also hands out bone
    // buffers.
    kTransformFeedback,
};

// Installs the recording device as both the thread's and the backend device and builds meshes and
// renderers on it. The device is declared before the scene objects, so it is destroyed after them.
// Buffers must still be released while it is installed, which is why TearDown frees the meshes'
// buffers before it restores the saved devices, and the tests release their renderers' resources
// themselves.
class SkinnedMeshDrawingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The manager is made once and left alive by TearDown, so later tests share it, together
        // with slots that earlier renderers used and gave back.
        if (GetSkinnedMeshRendererManager() == nullptr)
            InitializeSkinnedMeshRendererManager();
        m_SavedDevice = GetGfxDevice();
        m_SavedBackend = GetBackendGfxDevice();
        for (int32_t& mask : device.EditCaps().vertexFormatDimensionMask)
            mask = 0xF;
        // The baseline is CPU skinning; a test that wants the GPU says so through
        // OfferGpuSkinning.
        device.EditCaps().hasComputeSkinning = false;
        // The CPU-written vertices are checked through the device's mappedMemory, which
        // MappedPosition reads.
        device.mapBuffers = true;
        SetThreadGfxDevice(&device);
        SetBackendGfxDevice(&device);
    }
    void TearDown() override
    {
        // Has to come before the devices are restored: these buffers were made on the recording
        // device and must be given back to it.
        for (Mesh* mesh : meshes)
            mesh->ReleaseGpuBuffers();
        // The global instance points at an object this fixture owns, so it is cleared before the
        // unique_ptr destroys that object. A test that never touched the setting leaves the global
        // alone.
        if (m_PlayerSettings != nullptr)
            SetPlayerSettingsInstance(nullptr);
        SetThreadGfxDevice(m_SavedDevice);
        SetBackendGfxDevice(m_SavedBackend);
    }

    // The device's GPU skinning, with the "gpuSkinning" player setting on.
    void OfferGpuSkinning(GpuSkinning kind)
    {
        // Each kind sets both capabilities anew, so a test can switch kinds midway: compute gives
        // true and true, transform feedback true and false, none false and false. The compute
        // shader bit is only ever added, never taken away; that does no harm to a later switch,
        // because compute skinning needs hasComputeSkinning as well.
        GraphicsCaps& caps = device.EditCaps();
        caps.hasGPUSkinning = kind != GpuSkinning::kNone;
        caps.hasComputeSkinning = kind == GpuSkinning::kCompute;
        if (kind == GpuSkinning::kCompute)
            caps.shaderCaps |= kShaderRequireCompute;
        device.makesSkinBoneBuffers = kind == GpuSkinning::kTransformFeedback;
        // Turns the player setting on each time, so a test that wants it off must call
        // SetGpuSkinningSetting after this method, not before.
        SetGpuSkinningSetting(true);
    }
    void SetGpuSkinningSetting(bool on)
    {
        // The settings object is made and installed on the first call only; later calls change the
        // value in the same object.
        if (m_PlayerSettings == nullptr)
        {
            m_PlayerSettings = std::make_unique<PlayerSettings>(kMemManager);
            SetPlayerSettingsInstance(m_PlayerSettings.get());
        }
        m_PlayerSettings->gpuSkinning = on;
    }

    // n vertices at (v, 0, 0) with normals, all on bone 0 (identity bind pose), one sub-mesh of
    // the topology (a triangle list: every run of three; quads: every four; a strip: all).
    Mesh* MakeMesh(uint32_t n, int32_t topology = kPrimitiveTriangles, bool tangents = false)
    {
        Mesh* mesh = objects.Make<Mesh>();
        std::vector<Vector3f> positions, normals(n, Vector3f(0, 1, 0));
        std::vector<Vector4f> tangentValues(n, Vector4f(1, 0, 0, 1));
        // The first four values are weights and the last four bone indices: full weight on bone 0,
        // so a vertex follows that one bone exactly and the expected positions need no blending.
        std::vector<BoneWeights4> weights(n, BoneWeights4{{1, 0, 0, 0}, {0, 0, 0, 0}});
        std::vector<uint32_t> indices;
        for (uint32_t v = 0; v < n; ++v)
            positions.push_back(Vector3f(float(v), 0, 0));
        // The bounds drop an incomplete last primitive. With n = 8, quads start at 0 and 4 and
        // give 8 indices, and a strip takes the 8 vertices in order. Triangles overlap, starting
        // at each v with v + 2 < n, so n = 6 gives 4 triangles and 12 indices.
        if (topology == kPrimitiveQuads)
            for (uint32_t v = 0; v + 3 < n; v += 4)
                indices.insert(indices.end(), {v, v + 1, v + 2, v + 3});
        else if (topology == kPrimitiveTriangleStrip)
            for (uint32_t v = 0; v < n; ++v)
                indices.push_back(v);
        else
            for (uint32_t v = 0; v + 2 < n; ++v)
                indices.insert(indices.end(), {v, v + 1, v + 2});
        mesh->SetVertices(positions.data(), n);
        mesh->SetNormals(normals.data(), n);
        if (tangents)
            mesh->SetTangents(tangentValues.data(), n);
        mesh->SetIndices(indices.data(), uint32_t(indices.size()), 0, topology, true, 0);
        // With an identity bind pose the skinning matrix is just the bone's matrix relative to the
        // renderer, which lets tests state the expected vertices directly.
        Matrix4x4f pose;
        pose.SetIdentity();
        mesh->SetBindposes(&pose, 1);
        mesh->SetBoneWeights(weights.data(), n);
        mesh->CreateMesh();
        // Remembered so that TearDown can release the mesh's buffers while the recording device is
        // still installed.
        meshes.push_back(mesh);
        return mesh;
    }

    // Makes an owner with the renderer and a child bone at (0, 0, 5). Vertex v of a MakeMesh mesh
    // therefore skins to (v, 0, 5), which tells a skinned buffer from the bind pose. The renderer
    // comes back without GPU skinning objects, so it skins on the CPU until the test calls
    // CreateGPUSkinningResources.
    SkinnedMeshRenderer* MakeRenderer(Mesh* mesh)
    {
        GameObject* owner = objects.MakeGameObject("Skinned");
        SkinnedMeshRenderer* renderer = objects.Make<SkinnedMeshRenderer>();
        owner->AddComponentInternal(renderer);
        // The member is overwritten by each call, so with several renderers it names the bone of
        // the last one made.
        bone = objects.MakeGameObject("Bone", owner);
        bone->GetTransform()->SetLocalPosition(Vector3f(0, 0, 5));
        const int32_t boneID = bone->GetTransform()->GetInstanceID();
        renderer->SetBones(&boneID, 1);
        renderer->SetMesh(mesh);
        // Joining the active object loaded it, which made the GPU skinning objects the device
        // offers: each test makes its own.
        renderer->ReleaseGPUResources();
        return renderer;
    }

    // Reads a vertex out of the bytes the CPU path wrote to the mapped buffer. It relies on the
    // position being the first thing in a vertex: with vertex 3 the read starts at 3 * stride. It
    // says nothing about GPU-skinned buffers, which this device leaves unfilled.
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
    std::unique_ptr<PlayerSettings> m_PlayerSettings;
};
}

TEST_F(SkinnedMeshDrawingTest, NodesSkinIntoTheDeviceBufferOnceAFrameAndDrawIt)
{
    Mesh* mesh = MakeMesh(6);
    const uint32_t stride = mesh->GetSharedData().vertexData.GetStream(0).stride;
    SkinnedMeshRenderer* renderer = MakeRenderer(mesh);
    renderer->BecameVisible();
    ASSERT_TRUE(renderer->NeedsSkinning());
    // Counted after the mesh exists, so the difference at the end of the test is due to the
    // renderer's own buffers.
    const int32_t buffersBefore = device.GetBufferCount();

    RenderNodeQueue queue(kMemTempAlloc);
    // The renderer was not skinned by a manager pass, so making the node has to do it on the spot;
    // the buffer and the cleared NeedsSkinning below are the result.
    AddRenderNodeImmediate(renderer, queue);
    ASSERT_EQ(1, queue.GetRendererNodeCount());
    GfxBuffer* skinned = renderer->GetSkinnedVertexBuffer();
    ASSERT_NE(nullptr, skinned);
    EXPECT_EQ(6u * stride, skinned->GetBufferSize());
    EXPECT_EQ(stride, skinned->GetDesc().stride);
    EXPECT_FALSE(renderer->NeedsSkinning());
    // Vertex 3 starts at (3, 0, 0) and its bone adds (0, 0, 5).
    EXPECT_EQ(Vector3f(3, 0, 5), MappedPosition(skinned, 3, stride));
    const RenderNode& node = queue.GetNode(0);
    // The node reaches the skinned vertices through its draw data: stream0Override replaces the
    // mesh's own stream 0, while index data and the other streams still come from the mesh.
    EXPECT_EQ(skinned, static_cast<const MeshDrawData*>(node.userData)->stream0Override);
    // The node carries this bit while skinned motion vectors are on; the next test sees it go once
    // they are switched off.
    EXPECT_EQ(0x02, node.motionFlags & 0x02);
    EXPECT_EQ(nullptr, node.callbacks.drawBatched);

    // A second node in the same frame draws the same vertices: no skinning in between.
    bone->GetTransform()->SetLocalPosition(Vector3f(0, 0, 7));
    // The bone is now at z = 7, yet the vertices must still read z = 5. A second skinning in the
    // same frame would show up as (3, 0, 7).
    AddRenderNodeImmediate(renderer, queue);
    ASSERT_EQ(2, queue.GetRendererNodeCount());
    EXPECT_EQ(skinned, renderer->GetSkinnedVertexBuffer());
    EXPECT_EQ(Vector3f(3, 0, 5), MappedPosition(skinned, 3, stride));

    // The draw reads the skinned buffer as stream 0; a sub-mesh past the last draws the last.
    const RenderNode& drawn = queue.GetNode(1);
    // Asks for sub-mesh 9 of a mesh that has one, so the index is brought down to 0 and the
    // recorded index count must be that of sub-mesh 0.
    drawn.callbacks.draw(queue, 1, int32_t(mesh->GetSharedData().vertexData.GetChannelMask()), 9);
    ASSERT_EQ(1u, device.drawStreams.size());
    EXPECT_EQ(skinned, device.drawStreams[0][0]);
    EXPECT_EQ(mesh->GetSharedData().subMeshes[0].indexCount, uint32_t(device.draws.back().ranges[0].indexCount));
    ASSERT_FALSE(device.worldMatrices.empty());
    EXPECT_EQ(0, std::memcmp(&device.worldMatrices.back(), &drawn.worldMatrix, sizeof(Matrix4x4f)));

    // The nodes go first, since their draw data names the buffer that the renderer is about to
    // release.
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

    // Each rendering pass of the manager counts as one frame here. After the first there is
    // nothing older to keep, so the previous buffer is still null.
    GetSkinnedMeshRendererManager()->SkinRenderers(kSkinPassRendering, nullptr);
    GfxBuffer* first = renderer->GetSkinnedVertexBuffer();
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(nullptr, renderer->GetPreviousSkinnedVertexBuffer());
    EXPECT_EQ(Vector3f(2, 0, 5), MappedPosition(first, 2, stride));

    // Next frame: last frame's vertices are kept, this frame's go into another buffer.
    bone->GetTransform()->SetLocalPosition(Vector3f(0, 0, 7));
    // The bone moved from z = 5 to z = 7 between the passes. Seeing 7 in the new buffer and 5 in
    // the old one shows that the second pass did not write over the vertices the motion draw
    // needs.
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
    // The motion draw binds the same streams as the plain draw and appends the previous frame's
    // buffer as one more, at the end. Stream 0 stays this frame's output.
    EXPECT_EQ(device.drawStreams[0].size() + 1, device.drawStreams[1].size());
    EXPECT_EQ(second, device.drawStreams[1][0]);
    EXPECT_EQ(first, device.drawStreams[1].back());

    // Off: the previous buffer goes, nodes carry none and the motion draw is the plain draw.
    renderer->SetSkinnedMotionVectors(false);
    EXPECT_EQ(nullptr, renderer->GetPreviousSkinnedVertexBuffer());
    // Two passes had left two buffers, buffersBefore + 2. Dropping the previous one leaves only
    // the current one.
    EXPECT_EQ(buffersBefore + 1, device.GetBufferCount());
    renderer->BecameVisible();
    AddRenderNodeImmediate(renderer, queue);
    // The queue was not cleared, so the new node is the second one, at index 1.
    ASSERT_EQ(2, queue.GetRendererNodeCount());
    EXPECT_EQ(0, queue.GetNode(1).motionFlags & 0x02);
    queue.GetNode(1).callbacks.drawMotionVectors(queue, 1, int32_t(channels), 0);
    // Compared with the very first plain draw: the same number of streams and the same buffers.
    // That also shows the current buffer stayed in use when the renderer skinned again without
    // motion vectors.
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
    // The argument chooses the output: false asks for a CPU-written buffer, true for a GPU-written
    // one.
    renderer->UpdateSkinnedVertexBuffer(false);
    GfxBuffer* buffer = renderer->GetSkinnedVertexBuffer();
    ASSERT_NE(nullptr, buffer);

    struct Case
    {
        uint32_t vertices;
        bool reused;
    };
    // The cases build on each other, each starting from the buffer the one before left. The last
    // uses a second mesh of 9 vertices, so reuse must depend on size and stride, not on the mesh
    // being the same.
    for (const Case& c : {Case{6, true}, Case{9, false}, Case{9, true}})
    {
        SCOPED_TRACE(c.vertices);
        Mesh* next = c.vertices == 6 ? six : MakeMesh(c.vertices);
        // Counted after MakeMesh, whose uploads create buffers too, so only calls made for the
        // renderer are compared.
        const size_t created = device.CallsStartingWith("CreateBuffer").size();
        const size_t deleted = device.CallsStartingWith("DeleteBuffer").size();
        renderer->SetMesh(next);
        renderer->UpdateSkinnedVertexBuffer(false);
        // A change of size costs one creation and one deletion: the old buffer is given back, not
        // kept beside the new one. A reused buffer costs neither.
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
    // Overwrites the position of vertex 2 in the CPU copy. The bone would have put it at (2, 0,
    // 5), so finding (1, 2, 3) in the device buffer later shows that the upload took the cloth's
    // data and did not skin again.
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
    // The world centre (10, 2, 0) minus the root's position (4, 0, 0) gives (6, 2, 0). The root is
    // only translated, so the extent stays (1, 1, 1).
    EXPECT_EQ(Vector3f(6, 2, 0), renderer->GetSkinnedLocalAABB().m_Center);
    EXPECT_EQ(Vector3f(1, 1, 1), renderer->GetSkinnedLocalAABB().m_Extent);
    renderer->ReleaseGPUResources();
}

TEST(SkinnedBufferRules, DescriptionsPerDeviceAndOutput)
{
    struct Case
    {
        bool compute;
        bool streamed;
        bool gpuOutput;
        // The id word handed in. The cases that must drop it pass 7 as well, so a zero in the
        // result shows that it was ignored and not merely absent.
        uint32_t existingExtra;
        uint32_t target;
        uint32_t usage;
        uint32_t extra;
    };
    const Case cases[] = {
        // CPU output: a dynamic vertex buffer, streamed where the device streams uploads.
        {false, false, false, 7, 1, 1, 0},
        {false, true, false, 7, 1, 2, 0},
        {true, false, false, 7, 1, 1, 0},
        {true, true, false, 7, 1, 2, 0},
        // GPU output without compute skinning: transform feedback fills a vertex buffer.
        {false, false, true, 7, 1, 3, 0},
        {false, true, true, 7, 1, 3, 0},
        // With compute skinning: a GPU-writable buffer keeping the id word of the one in use.
        {true, false, true, 7, 5, 0, 7},
        {true, true, true, 0, 5, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.compute << c.streamed << c.gpuOutput << " extra " << c.existingExtra);
        // Size and stride are expected back unchanged in each case; the facts and the output kind
        // decide only target, usage and the id word, which ends up in flags.
        const GfxBufferDesc desc = MakeSkinnedVertexBufferDesc(SkinnedBufferDeviceFacts{c.compute, c.streamed}, 640, 32, c.gpuOutput, c.existingExtra);
        EXPECT_EQ(640u, desc.size);
        EXPECT_EQ(32u, desc.stride);
        EXPECT_EQ(c.target, desc.target);
        EXPECT_EQ(c.usage, desc.usage);
        EXPECT_EQ(0u, desc.mode);
        EXPECT_EQ(c.extra, desc.flags);
        // Ties the mask to the table: 5 & 0x7c is 4, so the compute target counts as GPU-accessed,
        // while 1 & 0x7c is 0 for the plain vertex buffer that the CPU or transform feedback
        // fills.
        EXPECT_EQ(c.target == 5, (desc.target & kSkinnedBufferGpuTargetBits) != 0);
    }
}

TEST(SkinnedBufferRules, DeviceFactsPerRendererAndCapabilities)
{
    // A copy, so changing the capabilities per case leaves the global ones untouched.
    GraphicsCaps caps = GetGraphicsCaps();
    struct Case
    {
        GfxDeviceRenderer renderer;
        bool computeCapability;
        bool computeShaders;
        bool mappedUploads;
        bool compute;
        bool streamed;
    };
    // Compute needs both the capability and compute shaders; the second and third rows each lack
    // one and expect false. Streaming needs an OpenGL renderer as well as mapped uploads: Null and
    // Vulkan with mapped uploads are not streamed, and neither is OpenGL core without them.
    const Case cases[] = {
        {kGfxRendererNull, true, true, true, true, false},
        {kGfxRendererNull, true, false, true, false, false},
        {kGfxRendererNull, false, true, true, false, false},
        {kGfxRendererOpenGLES20, false, false, true, false, true},
        {kGfxRendererOpenGLES3x, false, false, true, false, true},
        {kGfxRendererOpenGLCore, true, true, true, true, true},
        {kGfxRendererOpenGLCore, false, false, false, false, false},
        {kGfxRendererVulkan, true, true, true, true, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << int(c.renderer) << c.computeCapability << c.computeShaders << c.mappedUploads);
        caps.hasComputeSkinning = c.computeCapability;
        caps.shaderCaps = c.computeShaders ? kShaderRequireCompute : 0;
        caps.glCaps.hasMapBufferRangeForUpload = c.mappedUploads;
        const SkinnedBufferDeviceFacts facts = GetSkinnedBufferDeviceFacts(caps, c.renderer);
        EXPECT_EQ(c.compute, facts.computeSkinning);
        EXPECT_EQ(c.streamed, facts.streamedCpuWrites);
    }
}

TEST_F(SkinnedMeshDrawingTest, GpuOutputBuffersFollowTheDeviceAndKeepTheirIdWhileReused)
{
    OfferGpuSkinning(GpuSkinning::kCompute);
    Mesh* mesh = MakeMesh(6);
    SkinnedMeshRenderer* renderer = MakeRenderer(mesh);
    renderer->UpdateSkinnedVertexBuffer(true);
    GfxBuffer* gpu = renderer->GetSkinnedVertexBuffer();
    ASSERT_NE(nullptr, gpu);
    EXPECT_EQ(5u, gpu->GetDesc().target);
    EXPECT_EQ(0u, gpu->GetDesc().usage);
    // For a GPU-written buffer the flags word holds the id it got on creation. It must be nonzero
    // here, and the rules carry it over when the description is made again, so that the reuse
    // below finds a matching buffer.
    const uint32_t id = gpu->GetDesc().flags;
    EXPECT_NE(0u, id);
    const size_t created = device.CallsStartingWith("CreateBuffer").size();
    renderer->UpdateSkinnedVertexBuffer(true);
    EXPECT_EQ(gpu, renderer->GetSkinnedVertexBuffer());
    EXPECT_EQ(created, device.CallsStartingWith("CreateBuffer").size());

    // Back to CPU output: another buffer, a dynamic vertex buffer without an id.
    renderer->UpdateSkinnedVertexBuffer(false);
    GfxBuffer* cpu = renderer->GetSkinnedVertexBuffer();
    ASSERT_NE(nullptr, cpu);
    EXPECT_EQ(1u, cpu->GetDesc().target);
    EXPECT_EQ(1u, cpu->GetDesc().usage);
    EXPECT_EQ(0u, cpu->GetDesc().flags);

    // Without compute skinning the GPU output is a buffer for transform feedback.
    OfferGpuSkinning(GpuSkinning::kTransformFeedback);
    // The same request for GPU output now gives another kind of buffer, because the description
    // follows the capabilities at the time of the call.
    renderer->UpdateSkinnedVertexBuffer(true);
    EXPECT_EQ(1u, renderer->GetSkinnedVertexBuffer()->GetDesc().target);
    EXPECT_EQ(3u, renderer->GetSkinnedVertexBuffer()->GetDesc().usage);
    renderer->ReleaseGPUResources();
}

TEST_F(SkinnedMeshDrawingTest, WhoSkinsOnTheGpu)
{
    // The cases where the GPU skins, and then cases that each take away one condition: device
    // support, player setting, skinning objects, no active blend shape, and the caller's
    // permission.
    struct Case
    {
        const char* label;
        GpuSkinning device;
        bool setting;
        // Whether the test calls CreateGPUSkinningResources; MakeRenderer hands back a renderer
        // without them.
        bool objects;
        bool blendShape;
        bool allowGpu;
        bool gpu;
    };
    const Case cases[] = {
        {"compute", GpuSkinning::kCompute, true, true, false, true, true},
        {"transform feedback", GpuSkinning::kTransformFeedback, true, true, false, true, true},
        {"no GPU skinning", GpuSkinning::kNone, true, true, false, true, false},
        {"setting off", GpuSkinning::kCompute, false, true, false, true, false},
        {"no skinning objects", GpuSkinning::kCompute, true, false, false, true, false},
        {"active blend shape", GpuSkinning::kCompute, true, true, true, true, false},
        {"caller wants the CPU", GpuSkinning::kCompute, true, true, false, false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        OfferGpuSkinning(c.device);
        // Has to follow OfferGpuSkinning, which turns the setting on.
        SetGpuSkinningSetting(c.setting);
        Mesh* mesh = MakeMesh(4);
        if (c.blendShape)
        {
            const std::vector<Vector3f> deltas(4, Vector3f(0, 1, 0));
            // Null means the frame was accepted; a message would come back otherwise. The shape
            // alone does not rule out the GPU: the weight of 50 set further down makes it active.
            ASSERT_EQ(nullptr, mesh->AddBlendShapeFrame("up", 100, BlendShapeDeltaArray{deltas.data(), 4}, {}, {}));
        }
        SkinnedMeshRenderer* renderer = MakeRenderer(mesh);
        if (c.objects)
            renderer->CreateGPUSkinningResources();
        if (c.blendShape)
            renderer->SetBlendShapeWeight(0, 50);
        // The device alone decides which object is made: a bone matrix buffer for compute, a
        // skinning object for transform feedback, neither without GPU skinning. The player setting
        // has no part in it, so the "setting off" case still expects a matrix buffer, and
        // PrepareSkinning is what turns the GPU down.
        EXPECT_EQ(c.objects && c.device == GpuSkinning::kCompute, renderer->GetBoneMatrixBuffer() != nullptr);
        EXPECT_EQ(c.objects && c.device == GpuSkinning::kTransformFeedback, renderer->GetGpuSkinningObject() != nullptr);
        SkinMeshInfo* info = renderer->PrepareSkinning(c.allowGpu ? kSkinPrepareAllowGpu : 0, nullptr);
        ASSERT_NE(nullptr, info);
        EXPECT_EQ(c.gpu, info->skinOnGPU);
        EXPECT_EQ(c.gpu, info->gpuInfluenceBuffer != nullptr);
        if (c.gpu)
        {
            EXPECT_EQ(mesh->GetBoneWeightBuffer(info->bonesPerVertex), info->gpuInfluenceBuffer);
            // A GPU record carries no CPU pointer to write to; the output buffer is filled on the
            // device.
            EXPECT_EQ(nullptr, info->destination);
        }
        // PrepareSkinning hands the record to the caller, who must release it when no pass
        // consumes it.
        ReleaseSkinMeshInfo(info);
        renderer->ReleaseGPUResources();
        EXPECT_EQ(nullptr, renderer->GetBoneMatrixBuffer());
        EXPECT_EQ(nullptr, renderer->GetGpuSkinningObject());
    }
}

TEST_F(SkinnedMeshDrawingTest, ComputeSkinningDispatchesTheRecordWithTheRenderersBuffers)
{
    OfferGpuSkinning(GpuSkinning::kCompute);
    Mesh* mesh = MakeMesh(6, kPrimitiveTriangles, true);
    SkinnedMeshRenderer* renderer = MakeRenderer(mesh);
    // One bone per vertex. It selects the influence buffer, so the checks below ask the mesh for
    // GetBoneWeightBuffer(1).
    renderer->SetQuality(1);
    renderer->CreateGPUSkinningResources();
    ASSERT_NE(nullptr, renderer->GetBoneMatrixBuffer());
    renderer->AddedToScene();
    renderer->BecameVisible();

    // Set before the pass, because the skinned mesh and vertex counts checked below are read from
    // the captured frame statistics.
    device.GetFrameStats().capturing = 1;
    GetSkinnedMeshRendererManager()->SkinRenderers(kSkinPassRendering, nullptr);
    ASSERT_EQ(1u, device.computeSkins.size());
    EXPECT_EQ(1, device.GetFrameStats().skinnedMeshes);
    EXPECT_EQ(6, device.GetFrameStats().skinnedVertices);
    const StreamRecordingDevice::ComputeSkin& skin = device.computeSkins[0];
    MeshBuffers meshBuffers = {};
    ASSERT_TRUE(mesh->GetMeshBuffers(meshBuffers, mesh->GetSharedData().vertexData.GetChannelMask(), nullptr, false));
    EXPECT_EQ(meshBuffers.streams[0].buffer, skin.source);
    EXPECT_EQ(mesh->GetBoneWeightBuffer(1), skin.skin);
    ASSERT_NE(nullptr, renderer->GetBoneMatrixBuffer()->buffer);
    EXPECT_EQ(renderer->GetBoneMatrixBuffer()->buffer, skin.bones);
    // One bone takes one 4x4 float matrix: 16 * 4 = 64 bytes.
    EXPECT_EQ(64u, skin.bones->GetBufferSize());
    EXPECT_EQ(renderer->GetSkinnedVertexBuffer(), skin.destination);
    EXPECT_EQ(5u, skin.destination->GetDesc().target);
    EXPECT_EQ(6, skin.vertexCount);
    EXPECT_EQ(1, skin.bonesPerVertex);
    // Tangents are in the mask because MakeMesh was asked for them; the transform-feedback test
    // uses a mesh without them and expects only position and normal.
    EXPECT_EQ(uint32_t(kSkinChannelPosition | kSkinChannelNormal | kSkinChannelTangent), skin.channels);
    // The palette: the bone's world matrix relative to the renderer, times its identity bind pose.
    ASSERT_EQ(1u, device.uploadedPoses.size());
    EXPECT_EQ(Vector3f(0, 0, 5), device.uploadedPoses[0].GetPosition());
    // Nothing was mapped or skinned on the CPU, and no handle is held.
    EXPECT_TRUE(device.CallsStartingWith("BeginBufferWrite").empty());
    // Skinning handles belong to CPU dispatches, so a renderer that skinned on the GPU reports 0.
    EXPECT_EQ(0u, renderer->GetSkinningHandle());

    // The node draws the GPU's output; it was skinned this frame, so it is not skinned again.
    RenderNodeQueue queue(kMemTempAlloc);
    AddRenderNodeImmediate(renderer, queue);
    ASSERT_EQ(1, queue.GetRendererNodeCount());
    EXPECT_EQ(1u, device.computeSkins.size());
    queue.GetNode(0).callbacks.draw(queue, 0, int32_t(mesh->GetSharedData().vertexData.GetChannelMask()), 0);
    ASSERT_EQ(1u, device.drawStreams.size());
    EXPECT_EQ(skin.destination, device.drawStreams[0][0]);

    queue.Clear();
    renderer->RemovedFromScene();
    renderer->ReleaseGPUResources();
}

TEST_F(SkinnedMeshDrawingTest, TransformFeedbackSkinningRunsTheQueueWithTheLastGpuRecord)
{
    OfferGpuSkinning(GpuSkinning::kTransformFeedback);
    Mesh* mesh = MakeMesh(5);
    std::vector<SkinnedMeshRenderer*> renderers;
    for (int i = 0; i < 3; ++i)
    {
        renderers.push_back(MakeRenderer(mesh));
        renderers.back()->SetQuality(1);
        // The middle one skins on the CPU: it has no skinning object.
        if (i != 1)
            renderers.back()->CreateGPUSkinningResources();
        renderers.back()->AddedToScene();
        renderers.back()->BecameVisible();
    }
    // The pass mixes both kinds: two renderers go to the device and the middle one is deformed on
    // the CPU. The CPU one must neither appear among the GPU records nor take the flush from the
    // last of them.
    GetSkinnedMeshRendererManager()->SkinRenderers(kSkinPassRendering, nullptr);
    ASSERT_EQ(2u, device.feedbackSkins.size());
    // The pass goes through the manager's slots in order, and slots freed by earlier tests are
    // taken again in any order.
    const SkinnedMeshRenderer* gpuRenderers[2] = {renderers[0], renderers[2]};
    // Brings the expected order in line with the manager's slots. If the third renderer got a
    // lower slot than the first, its record comes first.
    if (gpuRenderers[1]->GetManagerIndex() < gpuRenderers[0]->GetManagerIndex())
        std::swap(gpuRenderers[0], gpuRenderers[1]);
    MeshBuffers meshBuffers = {};
    ASSERT_TRUE(mesh->GetMeshBuffers(meshBuffers, mesh->GetSharedData().vertexData.GetChannelMask(), nullptr, false));
    for (size_t i = 0; i < 2; ++i)
    {
        SCOPED_TRACE(i);
        const StreamRecordingDevice::FeedbackSkin& skin = device.feedbackSkins[i];
        EXPECT_EQ(meshBuffers.streams[0].buffer, skin.source.buffer);
        EXPECT_EQ(meshBuffers.streams[0].stride, skin.source.stride);
        EXPECT_EQ(mesh->GetBoneWeightBuffer(1), skin.skin);
        EXPECT_EQ(gpuRenderers[i]->GetGpuSkinningObject(), skin.boneBuffer);
        EXPECT_EQ(gpuRenderers[i]->GetSkinnedVertexBuffer(), skin.destination);
        EXPECT_EQ(3u, skin.destination->GetDesc().usage);
        EXPECT_EQ(5, skin.vertexCount);
        EXPECT_EQ(uint32_t(kSkinChannelPosition | kSkinChannelNormal), skin.channels);
        // Only the last GPU record runs the queued jobs.
        EXPECT_EQ(i == 1, skin.flush);
    }
    // Each job's poses went into its own bone buffer first.
    ASSERT_EQ(2u, device.bonePoseBuffers.size());
    EXPECT_EQ(gpuRenderers[0]->GetGpuSkinningObject(), device.bonePoseBuffers[0]);
    EXPECT_EQ(gpuRenderers[1]->GetGpuSkinningObject(), device.bonePoseBuffers[1]);
    // The CPU one was mapped and deformed.
    EXPECT_EQ(Vector3f(2, 0, 5), MappedPosition(renderers[1]->GetSkinnedVertexBuffer(), 2, mesh->GetSharedData().vertexData.GetStream(0).stride));

    // Taken here and not assumed to be zero: MakeRenderer already released the objects made on
    // loading, and those deletions are in the list too.
    const size_t deletedBefore = device.deletedBoneBuffers.size();
    for (SkinnedMeshRenderer* renderer : renderers)
    {
        // Read before the release, which resets the renderer's pointer.
        void* object = renderer->GetGpuSkinningObject();
        renderer->RemovedFromScene();
        renderer->ReleaseGPUResources();
        if (object != nullptr)
            EXPECT_EQ(object, device.deletedBoneBuffers.back());
    }
    // Two deletions for three renderers: the middle one had no object to give back.
    EXPECT_EQ(deletedBefore + 2, device.deletedBoneBuffers.size());
}

TEST_F(SkinnedMeshDrawingTest, CpuDispatchHoldsASkinningHandleUntilTheNextDispatchOrNode)
{
    Mesh* mesh = MakeMesh(4);
    SkinnedMeshRenderer* renderer = MakeRenderer(mesh);
    renderer->AddedToScene();
    renderer->BecameVisible();

    GetSkinnedMeshRendererManager()->SkinRenderers(kSkinPassRendering, nullptr);
    const uint32_t first = renderer->GetSkinningHandle();
    // Zero means no handle, so a CPU dispatch must leave something else here. The device can name
    // the output buffer from the handle, which links the running job to the buffer it fills.
    ASSERT_NE(0u, first);
    EXPECT_TRUE(device.IsValidSkinningHandle(first));
    EXPECT_EQ(renderer->GetSkinnedVertexBuffer(), device.GetSkinningOutput(first));

    // The next dispatch gives the old handle back before it takes one; the freed index returns.
    GetSkinnedMeshRendererManager()->SkinRenderers(kSkinPassRendering, nullptr);
    const uint32_t second = renderer->GetSkinningHandle();
    EXPECT_FALSE(device.IsValidSkinningHandle(first));
    EXPECT_TRUE(device.IsValidSkinningHandle(second));
    // Only the index part is equal. The old handle is invalid while the new one with the same
    // index is valid, so the rest of the value must differ; that is how a stale handle is told
    // from a live one. Taking the new handle before releasing the old one would have used another
    // index.
    EXPECT_EQ(first & VersionedIndexPool::kIndexMask, second & VersionedIndexPool::kIndexMask);

    // Making the node lets go of it.
    RenderNodeQueue queue(kMemTempAlloc);
    AddRenderNodeImmediate(renderer, queue);
    // From here on the node draws the buffer, and neither the renderer nor the pool keeps the
    // handle.
    EXPECT_EQ(0u, renderer->GetSkinningHandle());
    EXPECT_FALSE(device.IsValidSkinningHandle(second));

    // A pool with no index left: the renderer still skins, under no handle.
    GetSkinnedMeshRendererManager()->SkinRenderers(kSkinPassRendering, nullptr);
    // Gives back the handle of the pass just made, so the renderer does not hold one from a pool
    // that is about to be cleared.
    renderer->ReleaseSkinningHandle();
    device.GetSkinningHandlePool().Clear();
    // A new position, so that (1, 0, 9) further down can only come from the pass that ran without
    // a handle.
    bone->GetTransform()->SetLocalPosition(Vector3f(0, 0, 9));
    {
        // The capture lives only for this pass: the exhausted pool is reported in the log, and the
        // message is expected.
        LogTestCapture capture;
        GetSkinnedMeshRendererManager()->SkinRenderers(kSkinPassRendering, nullptr);
        EXPECT_NE(std::string::npos, capture.AllPrinted().find("no free index left"));
    }
    EXPECT_EQ(0u, renderer->GetSkinningHandle());
    EXPECT_EQ(Vector3f(1, 0, 9), MappedPosition(renderer->GetSkinnedVertexBuffer(), 1, mesh->GetSharedData().vertexData.GetStream(0).stride));

    queue.Clear();
    renderer->RemovedFromScene();
    renderer->ReleaseGPUResources();
}

TEST_F(SkinnedMeshDrawingTest, DeviceResetReleasesEverythingAndTheSkinningObjectsComeBack)
{
    OfferGpuSkinning(GpuSkinning::kCompute);
    Mesh* mesh = MakeMesh(4);
    SkinnedMeshRenderer* renderer = MakeRenderer(mesh);
    renderer->CreateGPUSkinningResources();
    renderer->AddedToScene();
    renderer->BecameVisible();
    // Two frames: a GPU-written buffer, the previous frame's and the bone matrices exist (and the
    // mesh's own buffers, which the meshes' part of the lists takes and brings back).
    GetSkinnedMeshRendererManager()->SkinRenderers(kSkinPassRendering, nullptr);
    GetSkinnedMeshRendererManager()->SkinRenderers(kSkinPassRendering, nullptr);
    ASSERT_NE(nullptr, renderer->GetSkinnedVertexBuffer());
    ASSERT_NE(nullptr, renderer->GetPreviousSkinnedVertexBuffer());
    ASSERT_NE(nullptr, renderer->GetBoneMatrixBuffer());
    ASSERT_NE(nullptr, renderer->GetBoneMatrixBuffer()->buffer);
    // The three subtracted are the renderer's own: the current output, the previous frame's output
    // and the bone matrices. What remains is the mesh's buffers, the count to return to at the
    // end.
    const int32_t buffersBefore = device.GetBufferCount() - 3;

    GetGfxDeviceReleaseResourceCallbacks().Invoke();
    EXPECT_EQ(nullptr, renderer->GetSkinnedVertexBuffer());
    EXPECT_EQ(nullptr, renderer->GetPreviousSkinnedVertexBuffer());
    EXPECT_EQ(nullptr, renderer->GetBoneMatrixBuffer());
    // Zero, not buffersBefore: the release callbacks take the mesh's buffers along with the
    // renderer's.
    EXPECT_EQ(0, device.GetBufferCount());

    GetGfxDeviceResourceCallbacks().Invoke();
    EXPECT_NE(nullptr, mesh->GetGpuBuffers().vertexBuffers[0].buffer);
    ASSERT_NE(nullptr, renderer->GetBoneMatrixBuffer());
    // The callbacks bring back the object that holds the bone matrices but not its device buffer;
    // the next skinning pass makes that when it has a palette to upload.
    EXPECT_EQ(nullptr, renderer->GetBoneMatrixBuffer()->buffer);
    // The next frame makes its buffers again and skins on the GPU as before.
    const size_t skinned = device.computeSkins.size();
    GetSkinnedMeshRendererManager()->SkinRenderers(kSkinPassRendering, nullptr);
    // One more dispatch than before the reset. Had the skinning object not come back, the renderer
    // would have fallen to the CPU path and the count would have stayed.
    EXPECT_EQ(skinned + 1, device.computeSkins.size());
    EXPECT_NE(nullptr, renderer->GetSkinnedVertexBuffer());
    EXPECT_NE(nullptr, renderer->GetBoneMatrixBuffer()->buffer);

    renderer->RemovedFromScene();
    renderer->ReleaseGPUResources();
    EXPECT_EQ(buffersBefore, device.GetBufferCount());
}

TEST_F(SkinnedMeshDrawingTest, LoadingDropsThePreviousFramesBufferAndMakesTheSkinningObjects)
{
    OfferGpuSkinning(GpuSkinning::kCompute);
    Mesh* mesh = MakeMesh(4);
    SkinnedMeshRenderer* renderer = MakeRenderer(mesh);
    renderer->AddedToScene();
    renderer->BecameVisible();
    GetSkinnedMeshRendererManager()->SkinRenderers(kSkinPassRendering, nullptr);
    GetSkinnedMeshRendererManager()->SkinRenderers(kSkinPassRendering, nullptr);
    ASSERT_NE(nullptr, renderer->GetPreviousSkinnedVertexBuffer());
    GfxBuffer* current = renderer->GetSkinnedVertexBuffer();
    const int32_t buffers = device.GetBufferCount();
    // MakeRenderer released the skinning objects and the test made none, so both passes above
    // skinned on the CPU even though the device offers compute.
    EXPECT_EQ(nullptr, renderer->GetBoneMatrixBuffer());

    renderer->OnLoaded();
    EXPECT_EQ(nullptr, renderer->GetPreviousSkinnedVertexBuffer());
    EXPECT_EQ(current, renderer->GetSkinnedVertexBuffer());
    // Only the previous buffer went. The matrix buffer object made by the load adds nothing to the
    // count, as its device buffer does not exist yet.
    EXPECT_EQ(buffers - 1, device.GetBufferCount());
    EXPECT_NE(nullptr, renderer->GetBoneMatrixBuffer());

    renderer->RemovedFromScene();
    renderer->ReleaseGPUResources();
}

TEST_F(SkinnedMeshDrawingTest, TheMotionDrawReadsThePreviousPositionsInTheExtraStreamsLayout)
{
    Mesh* mesh = MakeMesh(6, kPrimitiveTriangles, true);
    const uint32_t stride = mesh->GetSharedData().vertexData.GetStream(0).stride;
    const uint32_t channels = mesh->GetSharedData().vertexData.GetChannelMask();
    SkinnedMeshRenderer* renderer = MakeRenderer(mesh);
    renderer->AddedToScene();
    renderer->BecameVisible();
    // Two passes, because the first leaves no previous buffer and the motion draw would have no
    // extra stream to describe.
    GetSkinnedMeshRendererManager()->SkinRenderers(kSkinPassRendering, nullptr);
    GetSkinnedMeshRendererManager()->SkinRenderers(kSkinPassRendering, nullptr);
    GfxBuffer* previous = renderer->GetPreviousSkinnedVertexBuffer();
    ASSERT_NE(nullptr, previous);

    // The extra stream's format comes from the registry, as at start-up; declarations made
    // earlier on other devices must not answer here.
    StaticVertexFormat::InitializeAll();
    VertexFormat* format = mesh->GetGpuBuffers().vertexFormat;
    ASSERT_NE(nullptr, format);
    // Empties the format's store of declarations so that the draw has to ask this device for one,
    // which is what records the layout examined below.
    format->ClearDeclarations();
    RenderNodeQueue queue(kMemTempAlloc);
    AddRenderNodeImmediate(renderer, queue);
    queue.GetNode(0).callbacks.drawMotionVectors(queue, 0, int32_t(channels), 0);
    ASSERT_EQ(1u, device.drawStreams.size());
    // The previous frame's buffer is bound last, so its index is the stream count minus one.
    const size_t extra = device.drawStreams[0].size() - 1;
    EXPECT_EQ(previous, device.drawStreams[0][extra]);
    // The extra stream is a whole skinned buffer with tangents, so it steps by the full vertex
    // stride even though only the position is read from it.
    EXPECT_EQ(stride, device.drawStrides[0][extra]);
    // The declaration reads the previous position from the start of each vertex of that stream.
    ASSERT_NE(nullptr, device.drawDeclarations[0]);
    // Undoes the cast in GetVertexDeclaration: the pointer is the address of the recorded layout.
    const VertexChannelLayout& layout = *reinterpret_cast<const VertexChannelLayout*>(device.drawDeclarations[0]);
    // The previous position travels in the normal channel. The mesh has normals of its own in
    // stream 0, so the extra stream has to take this channel over while position and tangent stay
    // in stream 0.
    const ChannelInfo& previousPosition = layout.channels[kShaderChannelNormal];
    EXPECT_EQ(extra, size_t(previousPosition.stream));
    EXPECT_EQ(0, previousPosition.offset);
    EXPECT_EQ(kVertexFormatFloat, previousPosition.format);
    EXPECT_EQ(3, previousPosition.dimension);
    EXPECT_EQ(0, layout.channels[kShaderChannelVertex].stream);
    EXPECT_EQ(0, layout.channels[kShaderChannelTangent].stream);
    // The normal bit is added to the mask because that channel carries the previous position.
    // Comparing all bytes also covers the channels not checked one by one above.
    const VertexChannelLayout expected =
        format->BuildDeclarationLayout(channels | (1u << kShaderChannelNormal), GetMeshExtraStreamVertexFormat(), 0);
    EXPECT_EQ(0, std::memcmp(&layout, &expected, sizeof(layout)));

    queue.Clear();
    renderer->RemovedFromScene();
    renderer->ReleaseGPUResources();
}

TEST_F(SkinnedMeshDrawingTest, DrawsApplyTheNodesPropertiesAndPickQuadAndStripRangesByTheBoundStages)
{
    struct Case
    {
        int32_t topology;
        bool tessellating;
        // Whether the draw should use the sub-mesh's triangulated range and not its own indices.
        bool fromCopy;
    };
    // Quads need the triangle copy unless tessellation stages are bound, which can take them as
    // they are. Strips are the other way round: drawn directly, but taken from the copy for
    // tessellation. Triangle lists use their own range in both cases.
    const Case cases[] = {
        {kPrimitiveQuads, false, true},
        {kPrimitiveQuads, true, false},
        {kPrimitiveTriangleStrip, false, false},
        {kPrimitiveTriangleStrip, true, true},
        {kPrimitiveTriangles, false, false},
        {kPrimitiveTriangles, true, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.topology << " tessellating " << c.tessellating);
        // Eight vertices give two whole quads with 8 indices; as triangles they would need 12, so
        // the two ranges differ in count as well as topology.
        Mesh* mesh = MakeMesh(8, c.topology);
        const SubMesh& subMesh = mesh->GetSharedData().subMeshes[0];
        const uint32_t channels = mesh->GetSharedData().vertexData.GetChannelMask();
        SkinnedMeshRenderer* renderer = MakeRenderer(mesh);
        renderer->BecameVisible();
        RenderNodeQueue queue(kMemTempAlloc);
        AddRenderNodeImmediate(renderer, queue);
        ASSERT_EQ(1, queue.GetRendererNodeCount());
        RenderNode& node = queue.GetNode(0);
        // Any sheet the node carries is handed to the device before the draw.
        alignas(16) static uint8_t sheetStorage[16];
        node.customProperties = reinterpret_cast<PropertySheet*>(sheetStorage);
        // Switched on only around the two draws, so that whatever else the loop does runs without
        // bound stages.
        device.shaderActive = c.tessellating;
        const size_t draws = device.draws.size();
        const size_t sheets = device.sharedProperties.size();
        node.callbacks.draw(queue, 0, int32_t(channels), 0);
        // The renderer has skinned a single frame and has no previous buffer; the motion draw must
        // still set the properties and pick the same range as the plain draw.
        node.callbacks.drawMotionVectors(queue, 0, int32_t(channels), 0);
        device.shaderActive = false;
        // The storage holds no real sheet, so the node must let go of the pointer before the queue
        // is cleared.
        node.customProperties = nullptr;
        ASSERT_EQ(draws + 2, device.draws.size());
        ASSERT_EQ(sheets + 2, device.sharedProperties.size());
        EXPECT_EQ(reinterpret_cast<PropertySheet*>(sheetStorage), device.sharedProperties.back());
        for (size_t d = draws; d < draws + 2; ++d)
        {
            const DrawBuffersRange& range = device.draws[d].ranges[0];
            EXPECT_EQ(c.fromCopy ? int32_t(kPrimitiveTriangles) : c.topology, range.topology);
            EXPECT_EQ(c.fromCopy ? subMesh.triangulatedFirstByte : subMesh.firstByte, range.firstIndexByte);
            EXPECT_EQ(c.fromCopy ? subMesh.triangulatedIndexCount : subMesh.indexCount, range.indexCount);
        }
        queue.Clear();
        renderer->ReleaseGPUResources();
    }
}

TEST_F(SkinnedMeshDrawingTest, AnAnimatorsPaletteReachesTheGpuOnlyAfterItsPoseJob)
{
    OfferGpuSkinning(GpuSkinning::kCompute);
    // The pose job needs a worker to run on, so this test brings its own queue. The inner block
    // ends, and with it the installed animation module, before DestroyJobQueue is called.
    CreateJobQueue("Skin Pose Jobs", "Skin Pose Worker", 2);
    {
        RecordingAnimationModule module;
        ScopedAnimationModule installed(module);
        Mesh* mesh = MakeMesh(6);
        mesh->GetBoneNameHashesForWriting().clear();
        // Bones are matched by name hash here, not by SetBones. "Bone" is the second entry of the
        // animator's skeleton hashes, so the mesh's bone 0 takes skeletonPose[1].
        mesh->GetBoneNameHashesForWriting().push_back(ComputeCRC32("Bone", 4));
        GameObject* character = objects.MakeGameObject("Character");
        FakeAnimator* animator = objects.Make<FakeAnimator>();
        character->AddComponentInternal(animator);
        animator->skeletonHashes = {ComputeCRC32("Body", 4), ComputeCRC32("Bone", 4)};
        animator->skeletonPose.resize(2);
        animator->skeletonPose[0].SetTranslate(Vector3f(0, 1, 0));
        animator->skeletonPose[1].SetTranslate(Vector3f(3, 1, 4));
        GameObject* body = objects.MakeGameObject("Body", character);
        SkinnedMeshRenderer* renderer = objects.Make<SkinnedMeshRenderer>();
        body->AddComponentInternal(renderer);
        renderer->SetMesh(mesh);
        renderer->SetQuality(1);
        renderer->CreateGPUSkinningResources();
        renderer->BecameVisible();

        // The pose job is held until a second thread sees it run; the device must not read the
        // palette before.
        FakePoseState& state = FakePoseState::Get();
        state.hold = true;
        // The release has to come from another thread, since SkinRenderers may wait for the pose
        // job on this one. The loop lets go only after the job has been entered, so the job is
        // certain to be held while the pass is under way, and a palette read too early would be
        // caught.
        std::thread releaser([&] {
            while (!state.entered.load())
                std::this_thread::yield();
            state.hold = false;
        });
        GetSkinnedMeshRendererManager()->SkinRenderers(kSkinPassRendering, nullptr);
        // Joined before the checks, so the thread is done with the shared state when this block
        // ends.
        releaser.join();
        ASSERT_EQ(1u, device.computeSkins.size());
        ASSERT_EQ(1u, device.uploadedPoses.size());
        // Relative to the body, times the identity bind pose.
        EXPECT_EQ(Vector3f(3, 0, 4), device.uploadedPoses[0].GetPosition());
        // The bone at (3, 1, 4) less the body at (0, 1, 0) gave the (3, 0, 4) above, and one pass
        // must ask the animator for its pose just once.
        EXPECT_EQ(1, animator->poseCalls.load());
        renderer->ReleaseGPUResources();
    }
    DestroyJobQueue();
}
