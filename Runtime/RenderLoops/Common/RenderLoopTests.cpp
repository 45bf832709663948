// The dispatcher: the object lists (queue split, shadows-only nodes, replacement tags, static-batch
// sub-meshes), sort values per mode, the stage order with its camera events, the deferred paths'
// transparent depth, the wireframe state, and contexts outliving the render for their jobs.
#include "Runtime/RenderLoops/Common/RenderLoop.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraRegistry.h"
#include "Runtime/Camera/Halo.h"
#include "Runtime/Camera/Culling/LightCullingTestSupport.h"
#include "Runtime/Effects/RenderEventCommandBuffers.h"
#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/Graphics/Lighting/ReflectionProbeTestSupport.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/RenderLoops/Common/RenderLoopTestSupport.h"
#include "Runtime/Scene/SceneTestObjects.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <thread>

namespace
{
// The log that the event callback and the stage recorders below share. They are installed as plain
// functions and get no pointer to the fixture, hence a static. SetUp empties it.
std::vector<std::string>& StageLog()
{
    static std::vector<std::string> s_Log;
    return s_Log;
}

// Logs the event's number and leaves the buffer pointer alone, which matters because SetUp
// registers null buffers.
void RecordCameraEvent(RenderingCommandBuffer*, int32_t event, ShaderPassState&, RenderNodeQueue*, int32_t)
{
    StageLog().push_back("event " + std::to_string(event));
}

class RenderLoopTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        StageLog().clear();
        CreateJobQueue("Render Loop", "Render Loop Worker", 2);
        GameObject* gameObject = objects.MakeGameObject("Camera");
        camera = objects.Make<Camera>();
        gameObject->AddComponentInternal(camera);
        camera->Reset();
        loop = RenderLoop::Create(*camera);
        cull.sharedSceneData = CreateSharedSceneRenderData(kMemTempJobAlloc);
        for (int32_t event = 0; event < kCameraEventCount; ++event)
            buffers.AddCommandBuffer(event, nullptr, ~0u);
        SetCommandBufferExecuteProvider(RecordCameraEvent);
    }
    // The provider and the stage functions are set globally, so they are reset first. The state
    // blocks are released while the fixture's members still exist, since those are destroyed after
    // this body.
    void TearDown() override
    {
        SetCommandBufferExecuteProvider(nullptr);
        SetRenderLoopStageFunctions(nullptr);
        RenderLoop::Destroy(loop);
        for (MaterialStateBlock* block : blocks)
            block->Release();
        DestroyJobQueue();
    }

    // The shader name takes the number of blocks held so far; as each call adds one block, the
    // names run Test/Loop0, Test/Loop1 and do not collide.
    Material* MakeMaterial(int32_t queue, std::vector<std::pair<std::string, std::string>> tags = {{"RenderType", "Opaque"}})
    {
        Shader* shader = MakeRenderLoopTestShader(shaders, ("Test/Loop" + std::to_string(blocks.size())).c_str(), tags);
        Material* material = shaders.MakeMaterial(shader);
        material->SetCustomRenderQueue(queue);
        blocks.push_back(material->AcquireStateBlock());
        return material;
    }
    void AddNode(const RenderNode& node, const std::vector<Material*>& materials)
    {
        std::vector<RenderNodeMaterial> entries;
        // Entries start with blocks[0] and the next loop gives each its own material's block, so a
        // non-empty list needs an earlier MakeMaterial call.
        for (Material* material : materials)
            entries.push_back(RenderNodeMaterial{blocks[0], material->GetInstanceID()});
        for (size_t i = 0; i < materials.size(); ++i)
            entries[i].state = materials[i]->AcquireStateBlock();
        providers.push_back(std::make_unique<TemplateNodeProvider>(node, entries));
        // The provider copied the entries without adding references. Its pointers now rest on the
        // references in blocks, so these can be given back before the queue is written, where
        // AddAsRenderNode takes one for each entry.
        for (RenderNodeMaterial& entry : entries)
            entry.state->Release();
        AddRenderNodeImmediate(providers.back().get(), *cull.sharedSceneData->queue);
    }
    // The tests pass 1 for the forward path and 3 for the deferred one. The loop holds the
    // context, so the returned reference is good until the next Render or ReleaseContext, unless
    // the caller adds a reference.
    RenderLoopContext& Render(int32_t path)
    {
        loop->SetCommandBuffers(&buffers);
        // As the camera does after each render.
        loop->ReleaseContext();
        RenderLoopContext* context = CreateRenderLoopContext(*camera, cull.sharedSceneData, *loop);
        DoRenderLoop(*loop, path, cull, nullptr, 0);
        return *context;
    }

    TestShaders shaders;
    SceneObjects objects;
    Camera* camera = nullptr;
    RenderLoop* loop = nullptr;
    CullResults cull;
    RenderEventCommandBuffers buffers{kMemTempAlloc};
    std::vector<MaterialStateBlock*> blocks;
    // Held by unique_ptr so that a provider keeps its address when the vector grows: the queue's
    // node stores that address.
    std::vector<std::unique_ptr<TemplateNodeProvider>> providers;
};

std::vector<int32_t> SubMeshes(const dynamic_array<RenderObjectData>& objects)
{
    std::vector<int32_t> indices;
    for (const RenderObjectData& object : objects)
        indices.push_back(object.subMeshIndex);
    return indices;
}
}

TEST_F(RenderLoopTest, ForwardRenderRunsItsCameraEventsInStageOrder)
{
    Render(1);
    // The camera has no skybox, so it runs no skybox events.
    EXPECT_EQ((std::vector<std::string>{"event 10", "event 11", "event 12", "event 13", "event 16", "event 17"}), StageLog());
}

TEST_F(RenderLoopTest, ObjectListsSplitAtQueue2500AndLeaveOutShadowsOnlyNodes)
{
    Material* opaque = MakeMaterial(2500);
    Material* transparent = MakeMaterial(2501);
    RenderNode shadowsOnly = MakeLoggedNode();
    // The low bits stay 1 as in MakeLoggedNode; the top two bits hold 3, which marks the node as
    // shadows-only: 1 | 192 = 193.
    shadowsOnly.typeByte = uint8_t(1 | (3 << 6));
    // One node with two materials gives one object in each list: 2500 is the last opaque queue,
    // 2501 the first transparent one. If the shadows-only node were listed, the opaque list would
    // hold two.
    AddNode(MakeLoggedNode(), {opaque, transparent});
    AddNode(shadowsOnly, {opaque});
    RenderLoopContext& context = Render(1);
    ASSERT_EQ(1u, context.opaqueObjects.size());
    ASSERT_EQ(1u, context.transparentObjects.size());
    EXPECT_EQ(2500, context.opaqueObjects[0].renderQueue);
    EXPECT_EQ(2501, context.transparentObjects[0].renderQueue);
    EXPECT_EQ(0, context.transparentObjects[0].nodeIndex);
    EXPECT_EQ(-1, context.opaqueObjects[0].subShaderIndex);
}

TEST_F(RenderLoopTest, StaticBatchSubMeshesAreClampedToTheBatchedCount)
{
    Material* material = MakeMaterial(2000);
    const std::vector<Material*> five(5, material);
    RenderNode batched = MakeLoggedNode();
    // Material i of the batched node draws sub-mesh 7 + min(i, 2), so the last two materials
    // repeat sub-mesh 9. The second node has a sub-mesh count of 0 and draws sub-mesh i for
    // material i.
    batched.firstSubMesh = 7;
    batched.subMeshCount = 3;
    AddNode(batched, five);
    AddNode(MakeLoggedNode(), five);
    RenderLoopContext& context = Render(1);
    EXPECT_EQ((std::vector<int32_t>{7, 8, 9, 9, 9, 0, 1, 2, 3, 4}), SubMeshes(context.opaqueObjects));
}

TEST_F(RenderLoopTest, ReplacementShaderKeepsOnlyMaterialsWhoseTagMatches)
{
    Material* opaque = MakeMaterial(-1, {{"RenderType", "Opaque"}});
    Material* cutout = MakeMaterial(-1, {{"RenderType", "Cutout"}});
    // Materials 0 and 2 have the replacement subshader's RenderType value and stay; material 1 is
    // Cutout and is dropped.
    AddNode(MakeLoggedNode(), {opaque, cutout, opaque});
    cull.replacementShader = MakeRenderLoopTestShader(shaders, "Test/Replace", {{"RenderType", "Opaque"}, {"Queue", "Transparent"}});
    // The tag whose values are compared. The subshader's Queue tag takes no part in the match but
    // sends both kept objects to the transparent list.
    cull.replacementTag = TagID("RenderType");
    RenderLoopContext& context = Render(1);
    EXPECT_TRUE(context.opaqueObjects.empty()) << "the replacement subshader's queue decides";
    ASSERT_EQ(2u, context.transparentObjects.size());
    // materialIndex is the position in the node's own material list, so the dropped entry leaves a
    // gap.
    EXPECT_EQ(0, context.transparentObjects[0].materialIndex);
    EXPECT_EQ(2, context.transparentObjects[1].materialIndex);
    EXPECT_EQ(cull.replacementShader, context.transparentObjects[1].shader);
    EXPECT_EQ(0, context.transparentObjects[1].subShaderIndex);
}

TEST(RenderObjectSortValues, EachModeGivesItsDistance)
{
    RenderLoopContext context;
    context.worldToCamera = Matrix4x4f::identity;
    // Element 14 is the z translation, so a center at z has camera depth z - 1, whatever the mode
    // and the fudge.
    context.worldToCamera.m_Data[14] = -1.0f;
    context.cameraPosition = Vector3f(0, 0, 0);
    context.transparencySortAxis = Vector3f(0, 1, 0);
    struct Case
    {
        int32_t mode;
        Vector3f center;
        float fudge;
        float distance;
    };
    // Mode 1 adds the fudge to the length, squares the sum with its sign kept and negates it: 5
    // gives -25, 5 + 1 gives -36, 5 - 7 = -2 gives +4. Mode 2 is the camera depth less the fudge,
    // 4 - 0.5 = 3.5. Mode 3 projects on the sort axis, adds the fudge and negates: -(2 + 1) = -3.
    const Case kCases[] = {
        {1, Vector3f(0, 3, 4), 0.0f, -25.0f},
        {1, Vector3f(0, 3, 4), 1.0f, -36.0f},
        {1, Vector3f(0, 3, 4), -7.0f, 4.0f},
        {2, Vector3f(0, 0, 5), 0.5f, 3.5f},
        {3, Vector3f(0, 2, 5), 1.0f, -3.0f},
    };
    for (const Case& c : kCases)
    {
        context.transparencySortMode = c.mode;
        float distance = 0, depth = 0;
        ComputeRenderObjectSortValues(context, c.center, c.fudge, distance, depth);
        EXPECT_FLOAT_EQ(c.distance, distance) << "mode " << c.mode << " fudge " << c.fudge;
        EXPECT_FLOAT_EQ(c.center.z - 1.0f, depth);
    }
}

TEST_F(RenderLoopTest, DefaultSortModeFollowsTheProjection)
{
    camera->SetOrthographic(true);
    RenderLoopContext& context = Render(1);
    // Read before the second Render, which releases this context.
    EXPECT_EQ(2, context.transparencySortMode);
    camera->SetOrthographic(false);
    EXPECT_EQ(1, Render(1).transparencySortMode);
}

namespace
{
RenderTexture* const kTextureA = reinterpret_cast<RenderTexture*>(uintptr_t(16));

// Leaves wireframe off, so the test can tell whether the loop puts the device state back. The
// marker texture in the output lets RecordTransparentDepth check that this output reaches it.
DeferredPathOutput RecordDeferred(RenderLoopContext&, dynamic_array<RenderObjectData>&, dynamic_array<RenderObjectData>& forward, CullResults&)
{
    StageLog().push_back("deferred");
    GetGfxDevice()->SetWireframe(false);
    DeferredPathOutput output;
    output.textureA = kTextureA;
    return output;
}
void RecordForward(RenderLoopContext&, dynamic_array<RenderObjectData>& objects, CullResults&, bool opaque, bool, bool clear, uint8_t)
{
    StageLog().push_back(std::string(opaque ? "opaque" : "transparent") + " " + std::to_string(objects.size()) + (clear ? " clear" : ""));
}
void RecordSkybox(RenderLoopContext&) { StageLog().push_back("skybox"); }
void RecordMotionVectors(RenderLoopContext&) { StageLog().push_back("motion vectors"); }
void RecordHalos(RenderLoopContext&) { StageLog().push_back("halos"); }
RenderTexture* RecordFilters(RenderLoop&, bool afterOpaque)
{
    StageLog().push_back(afterOpaque ? "filters after opaque" : "final filters");
    return nullptr;
}
void RecordTransparentDepth(RenderLoopContext&, const DeferredPathOutput& output, CullResults&)
{
    StageLog().push_back(output.textureA == kTextureA ? "transparent depth into A" : "transparent depth");
}
}

TEST_F(RenderLoopTest, DeferredPathDrawsTransparentDepthAndTheWireframeStateIsRestored)
{
    RenderLoopStageFunctions stages = {};
    stages.doDeferredShading = RecordDeferred;
    stages.renderForwardObjects = RecordForward;
    stages.renderSkybox = RecordSkybox;
    stages.renderMotionVectors = RecordMotionVectors;
    stages.renderHalos = RecordHalos;
    stages.renderImageFilters = RecordFilters;
    stages.renderTransparentDepth = RecordTransparentDepth;
    SetRenderLoopStageFunctions(&stages);
    GetGfxDevice()->SetWireframe(true);
    AddNode(MakeLoggedNode(), {MakeMaterial(3000)});
    Render(3);
    // Events 12 and 13 come from the loop itself, around the image filters. Events 10, 11, 16 and
    // 17 of the default render are absent because the stages that raise them are replaced here.
    EXPECT_EQ((std::vector<std::string>{"deferred", "skybox", "motion vectors", "halos", "event 12", "filters after opaque", "event 13",
                  "transparent 1", "transparent depth into A"}),
        StageLog());
    EXPECT_TRUE(GetGfxDevice()->GetWireframe());

    StageLog().clear();
    // Same scene and recorders, another path: the opaque stage now runs even with an empty list,
    // and it is told to clear.
    Render(1);
    EXPECT_EQ((std::vector<std::string>{"opaque 0 clear", "skybox", "motion vectors", "halos", "event 12", "filters after opaque", "event 13",
                  "transparent 1"}),
        StageLog())
        << "a forward camera draws no transparent depth here";
}

namespace
{
void RecordHaloDraw(HaloManager& manager, ShaderPassContext* state, const Matrix4x4f& worldToCamera)
{
    StageLog().push_back("halos " + std::to_string(manager.GetEntryCount()) + (state != nullptr ? " with a pass state" : ""));
}
}

TEST_F(RenderLoopTest, DefaultHaloStageDrawsTheManagersHalosOnlyWhenThereAreAny)
{
    CreateCameraRegistry();
    // Kept to be put back at the end, as TearDown does not reset this function. The checks in
    // between are EXPECTs, which do not leave the test early.
    const HaloRenderFunction installed = GetHaloRenderFunction();
    SetHaloRenderFunction(RecordHaloDraw);
    Render(1);
    EXPECT_EQ((std::vector<std::string>{"event 10", "event 11", "event 12", "event 13", "event 16", "event 17"}), StageLog())
        << "an empty list draws nothing";

    // With one entry the halo draw lands between events 11 and 12, and the events themselves stay
    // the same.
    const int32_t handle = GetHaloManager()->AddHalo();
    StageLog().clear();
    Render(1);
    EXPECT_EQ((std::vector<std::string>{"event 10", "event 11", "halos 1 with a pass state", "event 12", "event 13", "event 16", "event 17"}),
        StageLog());
    GetHaloManager()->RemoveEntry(handle);
    SetHaloRenderFunction(installed);
}

TEST_F(RenderLoopTest, ContextOutlivesTheRenderWhileAJobHoldsIt)
{
    AddNode(MakeLoggedNode(), {MakeMaterial(2000)});
    RenderLoopContext& context = Render(1);
    // One reference is cull's own, the other the context's.
    ASSERT_EQ(2, cull.sharedSceneData->refCount.load()) << "the context holds the scene data";
    context.AddRef();
    // Drops the loop's reference and forgets the context; the object and its lists live on through
    // the reference added above, which stands for a job's.
    loop->ReleaseContext();
    EXPECT_EQ(nullptr, loop->GetContext());
    EXPECT_EQ(1u, context.opaqueObjects.size()) << "a job still reads the lists";
    // The last reference: the context goes and lets go of the scene data, so that count falls from
    // 2 to 1.
    ReleaseRenderLoopContext(&context);
    EXPECT_EQ(1, cull.sharedSceneData->refCount.load());
}

TEST_F(RenderLoopTest, SharedSceneDataRequestSelectsObjectLightsOnce)
{
    LightCullingTest::LightScene scene;
    scene.Add(kLightDirectional, Vector3f(0, 0, 0));
    ShadowCullingContext context;
    LightCullingTest::MakeCameraContext(context);
    SceneCullingParameters parameters;
    LightCullingTest::MakeFrustumParameters(context, parameters);
    cull.lightCulling.context = &context;
    CullVisibleLights(parameters, cull.lightCulling);
    AddNode(MakeLoggedNode(), {MakeMaterial(2000)});
    AddNode(MakeLoggedNode(Vector3f(5, 0, 0)), {MakeMaterial(2000)});

    SharedSceneRenderData* data = cull.GetSharedSceneRenderData();
    EXPECT_EQ(cull.sharedSceneData, data);
    EXPECT_EQ(1, cull.visibleLightCount);
    // The first request started the selection as a job, so its offsets and runs must not be read
    // before this wait.
    cull.perObjectLights.Wait();
    // One offset more than there are nodes. A directional light reaches any position, so both
    // nodes get a run of one pair.
    ASSERT_EQ(3u, cull.perObjectLights.offsets.size());
    for (uint32_t node = 0; node < 2; ++node)
    {
        int32_t count = 0;
        const ObjectLightPair* run = cull.perObjectLights.GetRun(node, &count);
        ASSERT_EQ(1, count) << node;
        EXPECT_EQ(0, run[0].lightIndex);
    }
    // Empties the result before asking again. The fence still equals a default one afterwards,
    // which shows that no second selection was started.
    cull.perObjectLights.offsets.clear();
    EXPECT_EQ(data, cull.GetSharedSceneRenderData());
    EXPECT_EQ(JobFence(), cull.perObjectLights.fence) << "selected once per culling result";
    // cull is a fixture member and outlives the local scene and context, so its light culling is
    // emptied while they exist.
    cull.lightCulling.Clear();
}

// The record holds ten planes: a larger count is clamped, a negative one keeps none.
TEST(CullResults, CullingPlanesAreClampedToTheTenTheRecordHolds)
{
    Plane planes[16];
    // Plane i has distance i, which tells the kept planes apart: for a count of 11 the distances
    // must be 0 to 9, the first ten in order.
    for (int i = 0; i < 16; ++i)
        planes[i] = Plane(Vector3f(1, 0, 0), float(i));
    struct Case
    {
        int32_t count;
        int32_t kept;
    };
    for (const Case& c : {Case{-1, 0}, Case{0, 0}, Case{6, 6}, Case{10, 10}, Case{11, 10}, Case{16, 10}})
    {
        SCOPED_TRACE(c.count);
        CullResults results;
        results.SetCullingPlanes(planes, c.count);
        EXPECT_EQ(c.kept, results.sceneCullingParameters.cullingPlaneCount);
        for (int32_t i = 0; i < c.kept; ++i)
            EXPECT_FLOAT_EQ(float(i), results.sceneCullingParameters.cullingPlanes[i].GetDistance());
    }
}

// The snapshot's reflection probes: visible when their bounds meet the camera's planes and their
// scene mask shares a bit with the camera's (a probe in view but outside the mask is not), copied
// once per culling result, and kept by a holder after the results and the probes change.
TEST(CullResults, SnapshotProbesByPlanesAndSceneMaskOutliveTheScene)
{
    CreateJobQueue("Render Loop", "Render Loop Worker", 2);
    {
        RecordingProbeRender render;
        SceneObjects objects;
        ReflectionProbeManager& manager = GetReflectionProbeManager();
        ReflectionProbe* near = MakeActiveProbe(objects, "Near");
        // This box spans z from -1 to 1 and the other one -51 to -49, so neither straddles the
        // plane at z = -10 used below.
        near->m_BoxSize = Vector3f(2, 2, 2);
        ReflectionProbe* behind = MakeActiveProbe(objects, "Behind");
        behind->m_BoxSize = Vector3f(2, 2, 2);
        behind->GetGameObjectPtr()->GetTransform()->SetPosition(Vector3f(0, 0, -50));
        manager.RebuildSceneData();
        ASSERT_EQ(2u, manager.GetSceneData().data.size());

        // Keeps z > -10.
        const Plane front(Vector3f(0, 0, 1), 10.0f);
        struct Case
        {
            uint64_t mask;
            int32_t planeCount;
            uint8_t nearVisible, behindVisible;
        };
        // With the default mask the planes decide, and without planes both probes are visible.
        // With mask 0 no scene bit is shared, so both are hidden either way.
        const Case cases[] = {
            {GameObject::kDefaultSceneCullingMask, 1, 1, 0},
            {GameObject::kDefaultSceneCullingMask, 0, 1, 1},
            {0, 1, 0, 0},
            {0, 0, 0, 0},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(testing::Message() << c.mask << " " << c.planeCount);
            CullResults results;
            results.sceneCullingParameters.sceneCullingMask = c.mask;
            results.SetCullingPlanes(&front, c.planeCount);
            SharedSceneRenderData* snapshot = results.GetSharedSceneRenderData();
            ASSERT_NE(nullptr, snapshot->reflectionProbes);
            ASSERT_EQ(2u, snapshot->reflectionProbeVisible.size());
            const ReflectionProbeSceneData* copied = snapshot->reflectionProbes;
            for (size_t i = 0; i < 2; ++i)
            {
                // The instance id tells which probe entry i is, so the test does not depend on
                // their order.
                const bool isNear = copied->data[i].probeInstanceID == near->GetInstanceID();
                EXPECT_EQ(isNear ? c.nearVisible : c.behindVisible, snapshot->reflectionProbeVisible[i]) << i;
            }
            EXPECT_EQ(snapshot, results.GetSharedSceneRenderData());
            EXPECT_EQ(copied, snapshot->reflectionProbes) << "asked twice, copied once";
        }

        // A holder keeps the copy after the culling results are gone and a probe moved.
        SharedSceneRenderData* held = nullptr;
        {
            CullResults results;
            results.sceneCullingParameters.sceneCullingMask = GameObject::kDefaultSceneCullingMask;
            held = results.GetSharedSceneRenderData();
            // Taken while the results still hold their reference; once the block ends, this one is
            // left and the count is 1.
            RetainSharedSceneRenderData(held);
        }
        EXPECT_EQ(1, held->refCount.load());
        const AABB before = held->reflectionProbes->bounds[0];
        // Both probes are moved because bounds[0] may belong to either.
        near->GetGameObjectPtr()->GetTransform()->SetPosition(Vector3f(100, 0, 0));
        behind->GetGameObjectPtr()->GetTransform()->SetPosition(Vector3f(100, 0, 0));
        manager.RebuildSceneData();
        EXPECT_NE(before, manager.GetSceneData().bounds[0]);
        EXPECT_EQ(before, held->reflectionProbes->bounds[0]);
        // The last release comes from another thread, as it would if a job were the last holder.
        std::thread last([held] { ReleaseSharedSceneRenderData(held); });
        last.join();
    }
    DestroyJobQueue();
}
