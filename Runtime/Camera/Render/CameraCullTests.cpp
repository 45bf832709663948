// Camera::Cull over a real scene renderer table with 1 and 7 workers: the culling results carry
// the camera's header (rendering path, scene culling parameters, culled flag) and a render-node
// queue holding exactly the renderers in front of the camera; a replacement shader set on the
// camera is taken when the cull gives none.
#include "Runtime/Camera/Render/CameraRender.h"

#include "Runtime/Camera/CameraTestSupport.h"
#include "Runtime/Camera/Culling/CullingGroup.h"
#include "Runtime/Camera/Culling/LightCullingTestSupport.h"
#include "Runtime/Camera/Culling/VisibleLights.h"
#include "Runtime/Camera/Render/ReflectionProbeRenderData.h"
#include "Runtime/Camera/CullingParameters.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Graphics/RendererTestSupport.h"
#include "Runtime/Graphics/Culling/SceneCullingDriver.h"
#include "Runtime/Graphics/RendererUpdateRegistry.h"
#include "Runtime/Graphics/SceneRendererTable.h"
#include "Runtime/RenderLoops/Common/RenderLoop.h"
#include "Runtime/RenderLoops/Common/RenderLoopTestSupport.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Settings/CallbackLists.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{
// Runs whole culls over line renderers and checks what arrives in CullResults. The fixture
// registers the line type with the registry and gives it an extraction function that writes one
// node for each visible entry, so the queue's size and ids mirror the visible list. Tests with
// renderers place and activate them, then update the registry and rebuild the table before
// culling, and wait for the jobs before reading what they wrote. Callbacks are plain functions, so
// they pass their findings to the tests through file-level statics.
void ExtractLineNodes(RenderNodeExtractionJob* job)
{
    // Takes the unbroken run of line entries and leaves position at the first entry of another
    // type, or at end.
    while (job->position < job->end && job->CurrentEntry().provider->GetRendererType() == kRendererTypeLine)
    {
        const Renderer* renderer = static_cast<const Renderer*>(job->CurrentEntry().provider);
        RenderNode& node = job->nodes[job->outputIndex++];
        // Resets the slot first, so that fields not set here hold defaults and not what the slot
        // held before.
        node = RenderNode();
        node.rendererInstanceID = renderer->GetInstanceID();
        node.rendererType = kRendererTypeLine;
        ++job->position;
    }
}

class CameraCullTest : public RendererJobsTest
{
protected:
    void SetUp() override
    {
        // The base comes first because the next line needs its m_Registry.
        RendererJobsTest::SetUp();
        m_Registry->RegisterRendererType(kRendererTypeLine, UpdateRendererTransforms, CreateRendererUpdateData, CreateRendererUpdateDataFor,
            DestroyRendererUpdateData);
        RegisterRenderNodeExtraction(kRendererTypeLine, ExtractLineNodes, ExtractLineNodes, nullptr, nullptr);
        // A fixed 640 by 480 screen, 4:3, keeps the tests independent of a real display.
        SetCameraScreenSizeQuery([](int32_t* w, int32_t* h) { *w = 640, *h = 480; });
    }
    void TearDown() override
    {
        // These registrations outlive the fixture object, so they are cleared here for the tests
        // that follow.
        RegisterRenderNodeExtraction(kRendererTypeLine, nullptr, nullptr, nullptr, nullptr);
        SetCameraScreenSizeQuery(nullptr);
        RendererJobsTest::TearDown();
    }
};
}

TEST_P(CameraCullTest, CullsTheSceneIntoTheResultsQueue)
{
    Camera* camera = MakeTestCamera(*m_Objects, Vector3f(0, 0, -10));
    camera->SetFarClipPlane(200.0f);
    std::vector<int32_t> expected;
    // Gives 750 renderers behind the camera and 2250 in front. For example, i = 4 lands at (0, 2,
    // -30), 20 units behind the camera, and i = 13 at (0, 1, 18), 28 units ahead of it. The
    // farthest in front have z = 54, 64 units away and well inside the far plane of 200.
    for (int i = 0; i < 3000; ++i)
    {
        GameObject* gameObject = m_Objects->MakeGameObject("r", nullptr, false);
        TestRenderer* renderer = m_Objects->Make<TestLineRenderer>();
        gameObject->AddComponentInternal(renderer);
        renderer->SetLocalAABB(AABB(Vector3f(0, 0, 0), Vector3f(0.1f, 0.1f, 0.1f)));
        // Every fourth behind the camera, the others in front of it.
        const bool behind = i % 4 == 0;
        gameObject->GetTransform()->SetPosition(Vector3f(float(i % 9) - 4.0f, float(i % 5) - 2.0f, behind ? -30.0f : 5.0f + float(i % 50)));
        // Activated last, once the renderer, its bounds and its position are all set.
        gameObject->Activate();
        if (!behind)
            expected.push_back(renderer->GetInstanceID());
    }
    // The renderers' updates go to the table first, then the pending changes are applied; the cull
    // sees the scene through this table.
    m_Registry->UpdateAllRenderers(Table());
    Table().ApplyPendingChangesAndRebuild();

    TestShaders shaders;
    Shader* replacement = MakeRenderLoopTestShader(shaders, "Test/CameraReplacement");
    camera->SetReplacementShader(replacement->GetInstanceID(), "RenderType");

    CullResults results;
    camera->Cull(results, 0);
    ASSERT_TRUE(results.culled);
    EXPECT_FALSE(camera->IsCulling());
    EXPECT_EQ(camera->CalculateRenderingPath(), results.renderingPath);
    EXPECT_EQ(camera->GetInstanceID(), results.sceneCullingParameters.cameraInstanceID);
    EXPECT_TRUE(results.cullShadowCasters);
    EXPECT_EQ(replacement, results.replacementShader);
    EXPECT_NE(0, results.replacementTag);
    // The context pointer leads into the same results object, so a memberwise copy of CullResults
    // would still point at the one it was copied from.
    EXPECT_EQ(&results.shadowCullingContext, results.lightCulling.context);

    ASSERT_NE(nullptr, results.sharedSceneData);
    RenderNodeQueue& queue = *results.sharedSceneData->queue;
    // Neither the size nor the nodes may be read until the jobs that fill the queue are done.
    queue.WaitForJobs();
    std::vector<int32_t> produced;
    for (uint32_t i = 0; i < queue.GetSize(); ++i)
        produced.push_back(queue.GetNode(i).rendererInstanceID);
    // Sorting both sides makes the order of the nodes irrelevant, while comparing whole vectors
    // still catches a renderer that is missing, extra or listed twice.
    std::sort(produced.begin(), produced.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(expected, produced);

    // The camera was given only the shader's instance id, and the getter finds the object from it.
    EXPECT_EQ(replacement, camera->GetReplacementShader());
    // An id that names something other than a shader resolves to nothing.
    camera->SetReplacementShader(camera->GetInstanceID(), "RenderType");
    EXPECT_EQ(nullptr, camera->GetReplacementShader());
    camera->ResetReplacementShader();
    EXPECT_EQ(nullptr, camera->GetReplacementShader());
    camera->CleanupBeforeDestroy();
}

TEST_P(CameraCullTest, AShadowedLightsCastersAreCulledWhenTheCullAsksForThem)
{
    Camera* camera = MakeTestCamera(*m_Objects, Vector3f(0, 0, -10));
    for (int i = 0; i < 40; ++i)
    {
        GameObject* gameObject = m_Objects->MakeGameObject("r", nullptr, false);
        TestRenderer* renderer = m_Objects->Make<TestLineRenderer>();
        gameObject->AddComponentInternal(renderer);
        renderer->SetLocalAABB(AABB(Vector3f(0, 0, 0), Vector3f(0.5f, 0.5f, 0.5f)));
        renderer->SetShadowCastingMode(1);
        // Puts x between -2 and 2 and z between 2 and 41, so the casters lie 12 to 51 units ahead
        // of the camera.
        gameObject->GetTransform()->SetPosition(Vector3f(float(i % 5) - 2.0f, 0.0f, 2.0f + float(i)));
        gameObject->Activate();
    }
    m_Registry->UpdateAllRenderers(Table());
    Table().ApplyPendingChangesAndRebuild();
    LightCullingTest::LightScene lights;
    // The one light in the scene, with its shadow type set through the reference that Add returns.
    // This is why exactly one entry is expected in shadowCasters below.
    lights.Add(kLightDirectional, Vector3f(0, 0, 0), 10.0f, Quaternionf(0.5f, 0.0f, 0.0f, 0.8660254f)).m_Shadows.m_Type = 1;
    // Saved before the next line installs another culler, and put back at the end of the test.
    SceneLightCuller* savedCuller = GetSceneLightCuller();
    InstallVisibleLightCulling(true);

    for (const bool casters : {true, false})
    {
        CameraCullingSource source = {};
        source.camera = camera;
        source.cullFlags = casters ? uint32_t(kCullFlagShadowCasters) : 0u;
        CullResults results;
        camera->CullFromSource(&source, results, false);
        ASSERT_TRUE(results.culled);
        // Both waits are needed before the caster lists are read: first the light cull's own
        // fence, then the shadow caster culling.
        WaitForJobFence(results.lightCulling.fence);
        WaitForShadowCasterCulling(results.lightCulling);
        // The light keeps its entry even when casters are not asked for; only the lists inside are
        // then empty.
        ASSERT_EQ(1u, results.lightCulling.shadowCasters.size()) << casters;
        int32_t culled = 0;
        // The casters may be spread over several lists, so the sizes are summed and how they were
        // split does not matter.
        for (const ShadowCasterIndexList& list : results.lightCulling.shadowCasters[0].casterLists)
            culled += list.size;
        if (casters)
            EXPECT_EQ(40, culled) << "every caster lies in the camera's view";
        else
            EXPECT_EQ(0, culled);
    }
    SetSceneLightCuller(savedCuller);
    camera->CleanupBeforeDestroy();
}

namespace
{
// Baked occlusion data of no renderers: enough for the table to bind it.
class EmptyOcclusionData : public SceneOcclusionProvider
{
public:
    // The address of data stands for the occlusion data; the test compares pointers and does not
    // look at the value.
    const void* GetActiveOcclusionData() override { return &data; }
    int GetRendererCount(const void*) override { return 0; }
    int GetLoadedSceneCount(const void*) override { return 0; }
    bool GetLoadedSceneRenderers(const void*, int, int32_t&, const int32_t*&, int32_t&) override { return false; }
    int GetObjectCount(const void*) override { return 0; }
    int32_t GetObjectUserValue(const void*, int) override { return 0; }
    // No portal state is ever made, which is why freeing one does nothing.
    void* CreatePortalState(const void*) override { return nullptr; }
    void FreePortalState(void*) override {}
    void SetPortalOpen(const void*, void*, int, bool) override {}
    int data = 0;
};
}

TEST_P(CameraCullTest, TheScenesOcclusionDataIsAttachedOnlyForACameraThatCullsWithIt)
{
    Camera* camera = MakeTestCamera(*m_Objects, Vector3f(0, 0, -10));
    EmptyOcclusionData occlusion;
    SceneOcclusionProvider* saved = GetSceneOcclusionProvider();
    SetSceneOcclusionProvider(&occlusion);
    // The provider has to be set before this rebuild, which is where the table picks up the data.
    Table().RebuildStaticData();
    // Without data in the table, the pass with occlusion culling off would succeed for the wrong
    // reason.
    ASSERT_EQ(&occlusion.data, Table().GetOcclusionData());
    for (const bool occlusionCulling : {true, false})
    {
        camera->SetOcclusionCulling(occlusionCulling);
        CullResults results;
        camera->Cull(results, 0);
        ASSERT_TRUE(results.culled);
        EXPECT_EQ(occlusionCulling, results.hasOcclusionData);
        // The parameters carry the data's address as an integer, and 0 when the camera does not
        // use it.
        EXPECT_EQ(occlusionCulling ? reinterpret_cast<uintptr_t>(&occlusion.data) : 0u, results.sceneCullingParameters.occlusionData);
    }
    // The provider is a local of this test, so the table's static data is invalidated before the
    // provider is replaced and goes out of scope.
    Table().InvalidateStaticData(false);
    SetSceneOcclusionProvider(saved);
    camera->CleanupBeforeDestroy();
}

// Rendering into a cubemap stores its filter in the results before it culls each face; the sky-only
// probe capture's filter leaves nothing to draw.
TEST_P(CameraCullTest, AFilterStoredInTheResultsBeforeTheCullShortensTheVisibleLists)
{
    Camera* camera = MakeTestCamera(*m_Objects, Vector3f(0, 0, -10));
    for (int i = 0; i < 20; ++i)
    {
        GameObject* gameObject = m_Objects->MakeGameObject("r", nullptr, false);
        TestRenderer* renderer = m_Objects->Make<TestLineRenderer>();
        gameObject->AddComponentInternal(renderer);
        renderer->SetLocalAABB(AABB(Vector3f(0, 0, 0), Vector3f(0.1f, 0.1f, 0.1f)));
        gameObject->GetTransform()->SetPosition(Vector3f(float(i % 5) - 2.0f, 0.0f, 5.0f + float(i)));
        gameObject->Activate();
    }
    m_Registry->UpdateAllRenderers(Table());
    Table().ApplyPendingChangesAndRebuild();
    // The unfiltered pass runs first and shows that all 20 renderers are visible, so the 0 in the
    // second pass can only come from the filter.
    for (const bool filtered : {false, true})
    {
        CullResults results;
        // Set on fresh results ahead of the call; the cull has to keep this field when it fills in
        // the rest of the parameters.
        results.sceneCullingParameters.customCull = filtered ? ReflectionProbeRenderData::CullNothing : nullptr;
        camera->CullWithReplacement(nullptr, EngineString(), results);
        ASSERT_TRUE(results.culled);
        ASSERT_NE(nullptr, results.sharedSceneData);
        RenderNodeQueue& queue = *results.sharedSceneData->queue;
        queue.WaitForJobs();
        EXPECT_EQ(filtered ? 0u : 20u, queue.GetSize()) << filtered;
    }
    camera->CleanupBeforeDestroy();
}

namespace
{
// What the per-type list of line renderers was handed as the camera's record, and the camera a
// culling group's event widens.
CullingParameters s_HandedRecord;
int s_HandedRecords = 0;
// Must point at a live camera before a cull can raise a group event, as WidenCamera uses it
// unchecked.
Camera* s_WidenedCamera = nullptr;

void RecordHandedRecord(void*, void*, void* cameraParameters, void*)
{
    // Copies the record's bytes during the call, so the test can compare them after the cull
    // without relying on the pointer.
    std::memcpy(static_cast<void*>(&s_HandedRecord), cameraParameters, sizeof(CullingParameters));
    ++s_HandedRecords;
}

// Changes the camera from inside the event, whatever the event says. A record taken after it would
// hold 100 degrees and not 60.
void WidenCamera(uint32_t, CullingGroupEvent*, int32_t) { s_WidenedCamera->SetFieldOfView(100.0f); }
const CullingGroupScriptingHooks kWideningHooks = {WidenCamera, nullptr};
}

// The per-type lists get the camera's culling record as it stood before the culling groups'
// events, whether it is taken ahead of them (a group may change the camera) or while the culling
// jobs run (no group).
TEST_P(CameraCullTest, TheTypeListsGetTheCamerasRecordAsBeforeTheCullingGroups)
{
    Camera* camera = MakeTestCamera(*m_Objects, Vector3f(0, 0, -10));
    GameObject* gameObject = m_Objects->MakeGameObject("r", nullptr, false);
    TestRenderer* renderer = m_Objects->Make<TestLineRenderer>();
    gameObject->AddComponentInternal(renderer);
    renderer->SetLocalAABB(AABB(Vector3f(0, 0, 0), Vector3f(0.1f, 0.1f, 0.1f)));
    gameObject->GetTransform()->SetPosition(Vector3f(0, 0, 5));
    gameObject->Activate();
    m_Registry->UpdateAllRenderers(Table());
    Table().ApplyPendingChangesAndRebuild();
    GetEngineEventCallbacks().rendererCulling[kRendererTypeLine].Register(RecordHandedRecord);
    SetCullingGroupScriptingHooks(&kWideningHooks);
    s_WidenedCamera = camera;
    for (const bool withGroup : {false, true})
    {
        // Set again in each pass, so that both start from 60 degrees whatever an earlier event did
        // to the camera.
        camera->SetFieldOfView(60.0f);
        CullingParameters expected = {};
        ASSERT_TRUE(camera->GetCullingParameters(false, expected));
        // The lists are expected to get a record with an empty pixel rectangle, and the byte
        // comparison below covers that field too.
        expected.pixelRect = Rectf();
        CullingGroup* group = nullptr;
        // A sphere 15 units straight ahead of the camera, so that it comes into view and the group
        // has an event to raise. It is declared outside the block below and so outlives the group.
        const Vector4f sphere(0, 0, 5, 1);
        if (withGroup)
        {
            group = KAVRI_NEW(CullingGroup, kMemCulling)(1);
            group->SetTargetCamera(camera->GetInstanceID());
            group->SetBoundingSpheres(&sphere, 1, 2);
        }
        s_HandedRecords = 0;
        CullResults results;
        camera->Cull(results, 0);
        ASSERT_TRUE(results.culled);
        // Without a group the record may be handed over while the jobs run, so the call count is
        // only reliable after this wait.
        results.sharedSceneData->queue->WaitForJobs();
        ASSERT_EQ(1, s_HandedRecords) << withGroup;
        EXPECT_EQ(0, std::memcmp(&expected, &s_HandedRecord, sizeof(CullingParameters))) << withGroup;
        // Finding 100 degrees proves that the group's event really fired, without which the
        // comparison above would show nothing about order.
        EXPECT_EQ(withGroup ? 100.0f : 60.0f, camera->GetFieldOfView()) << withGroup;
        if (group != nullptr)
            KAVRI_DELETE(group, kMemCulling);
    }
    // Pending groups are disposed of while the hooks are still set; then the hooks and the
    // callback are removed, so that later culls do not call into this test's functions.
    DisposePendingCullingGroups();
    SetCullingGroupScriptingHooks(nullptr);
    GetEngineEventCallbacks().rendererCulling[kRendererTypeLine].Unregister(RecordHandedRecord);
    camera->CleanupBeforeDestroy();
}

// Each of the five tests runs twice, once with a single worker and once with seven, so a result
// that depends on how the jobs are split shows up as a difference between the two.
INSTANTIATE_TEST_SUITE_P(Workers, CameraCullTest, ::testing::Values(1, 7));
