// The scene culling driver over a real scene renderer table with 1, 3 and 7 workers (the queue
// has at least one): 2,000 visible renderers, became-visible through list 41,
// "OnWillRenderObject" in visible-list order under the lock (a script moving one renderer and
// disabling another), the second update, the per-type lists only for types with callbacks, and
// the render nodes extracted from the finished cull.
#include "Runtime/Graphics/Culling/SceneCullingDriver.h"

#include "Runtime/Graphics/RendererTestSupport.h"
#include "Runtime/Graphics/RendererUpdateRegistry.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Math/FrustumGeometry.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Objects/MessageHandlers.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Scene/TransformChangeDispatch.h"
#include "Runtime/Settings/CallbackLists.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace
{
    std::vector<Renderer*> s_WillRender;
    TestRenderer* s_Mover = nullptr;
    TestRenderer* s_Disabled = nullptr;
    std::vector<std::vector<RenderNodeProvider*>> s_TypeCalls;
    void* s_CameraParameters = nullptr;

    void HandleWillRender(Object* receiver, int, MessageData*)
    {
        TestRenderer* renderer = static_cast<TestRenderer*>(receiver);
        s_WillRender.push_back(renderer);
        if (renderer == s_Mover)
            renderer->GetGameObjectPtr()->GetTransform()->SetPosition(Vector3f(0, 7, 20));
        if (renderer == s_Disabled)
            renderer->SetEnabled(false);
    }

    void LineCallback(void* providers, void* count, void* cameraParameters, void*)
    {
        RenderNodeProvider** list = static_cast<RenderNodeProvider**>(providers);
        s_TypeCalls.emplace_back(list, list + reinterpret_cast<uintptr_t>(count));
        s_CameraParameters = cameraParameters;
    }

    class SceneCullingDriverTest : public RendererJobsTest
    {
    protected:
        void SetUp() override
        {
            RendererJobsTest::SetUp();
            for (int type : {int(kRendererTypeMesh), int(kRendererTypeLine)})
                m_Registry->RegisterRendererType(type, UpdateRendererTransforms, CreateRendererUpdateData, CreateRendererUpdateDataFor, DestroyRendererUpdateData);

            MessageHandlers* handlers = GetMessageHandlers();
            handlers->ClearMessageHandlers();
            InitializeEngineMessageHandlers();
            handlers->RegisterMessageHandler(&TestRendererType(), kWillRenderObjectMessage, HandleWillRender, nullptr);
            handlers->BuildMessageHandlerTable();

            s_WillRender.clear();
            s_TypeCalls.clear();
            s_Mover = s_Disabled = nullptr;

            Matrix4x4f projection, view, worldToClip;
            projection.SetPerspective(70, 1.3f, 0.3f, 80);
            view.SetScale(Vector3f(1, 1, -1));
            MultiplyMatrices4x4(projection, view, worldToClip);
            ExtractFrustumPlanes(worldToClip, m_Parameters.cullingPlanes);
            m_Parameters.cullingPlaneCount = 6;
            m_Parameters.sceneCullingMask = kSceneCullingMaskDefault;
            m_Parameters.layerCullMode = kLayerCullPlanar;
            m_Parameters.cullingMask = ~0u;
            for (float& d : m_Parameters.layerCullDistances)
                d = 100.0f;
            m_Parameters.forward = Vector3f(0, 0, 1);
        }
        void TearDown() override
        {
            GetEngineEventCallbacks().rendererCulling[kRendererTypeLine].Unregister(LineCallback);
            RendererJobsTest::TearDown();
            GetMessageHandlers()->ClearMessageHandlers();
            InitializeEngineMessageHandlers();
        }

        // count renderers in front of the camera, every behindEvery-th behind it; every lineEvery-th
        // is a line renderer; every willRenderEvery-th has a "OnWillRenderObject" receiver.
        void MakeScene(int count, int behindEvery, int lineEvery, int willRenderEvery)
        {
            for (int i = 0; i < count; ++i)
            {
                GameObject* gameObject = m_Objects->MakeGameObject("r", nullptr, false);
                TestRenderer* renderer = i % lineEvery == 0 ? m_Objects->Make<TestLineRenderer>() : m_Objects->Make<TestRenderer>();
                gameObject->AddComponentInternal(renderer);
                renderer->SetLocalAABB(AABB(Vector3f(0, 0, 0), Vector3f(0.1f, 0.1f, 0.1f)));
                const float z = i % behindEvery == 0 ? -20.0f : 5.0f + float(i % 40);
                gameObject->GetTransform()->SetPosition(Vector3f(float(i % 7) - 3.0f, 0, z));
                gameObject->Activate();
                if (i % willRenderEvery == 0)
                    Table().GetEntry(renderer->GetSceneHandle()).lodGroupWord |= kSceneRendererWillRenderObject;
                m_Renderers.push_back(renderer);
            }
            m_Registry->UpdateAllRenderers(Table());
            Table().ApplyPendingChangesAndRebuild();
            FillSceneRendererNodeLists(m_Parameters, Table());
        }
        // The occlusion data names count renderers, every stride-th one, static; the node lists
        // follow the rebuilt table.
        void MakeStatic(FakeSceneOcclusion& occlusion, int count, int stride)
        {
            occlusion.rendererCount = count;
            occlusion.scenes = {{0, {}}};
            for (int i = 0; i < count; ++i)
            {
                occlusion.scenes[0].ids.push_back(m_Renderers[static_cast<size_t>(i) * static_cast<size_t>(stride)]->GetInstanceID());
                occlusion.userValues.push_back(i);
            }
            Table().RebuildStaticData();
            FillSceneRendererNodeLists(m_Parameters, Table());
        }

        // The culling planes of a camera at the origin with the given field of view, turned by
        // angle radians about the up axis from looking down +z.
        void TurnCamera(float fieldOfView, float angle)
        {
            Matrix4x4f projection, turn, flip, view, worldToClip;
            projection.SetPerspective(fieldOfView, 1.3f, 0.3f, 80);
            turn.SetIdentity();
            Matrix3x3f rotation;
            rotation.SetAxisAngle(Vector3f(0, 1, 0), angle);
            for (int r = 0; r < 3; ++r)
                for (int c = 0; c < 3; ++c)
                    turn.Get(r, c) = rotation.Get(r, c);
            flip.SetScale(Vector3f(1, 1, -1));
            MultiplyMatrices4x4(flip, turn, view);
            MultiplyMatrices4x4(projection, view, worldToClip);
            ExtractFrustumPlanes(worldToClip, m_Parameters.cullingPlanes);
        }

        // The states a pass leaves, from those it began with: kVisibleThisFrame added for the
        // entries of the visible lists 0 and 1 (list 1 behind the static entries), and the sent
        // mark for those it makes newly visible; gives how many those are.
        static size_t MarkThePass(std::vector<uint8_t>& states, const SceneCullingResults& results, int32_t staticCount)
        {
            for (int list = 0; list < 2; ++list)
            {
                const VisibleList& visible = results.output.visible[list];
                for (int32_t k = 0; k < visible.count; ++k)
                    states[static_cast<size_t>((list == 0 ? 0 : staticCount) + visible.indices[k])] |= kVisibleThisFrame;
            }
            size_t becameVisible = 0;
            for (uint8_t& state : states)
            {
                if (state != kVisibleThisFrame)
                    continue;
                state |= kBecameVisibleSent;
                ++becameVisible;
            }
            return becameVisible;
        }

        SceneCullingParameters m_Parameters = {};
        std::vector<TestRenderer*> m_Renderers;
    };
}

TEST_P(SceneCullingDriverTest, DeliversEveryResultInEntryOrder)
{
    MakeScene(2500, 5, 4, 3);
    GetEngineEventCallbacks().rendererCulling[kRendererTypeLine].Register(LineCallback);
    s_Mover = m_Renderers[3];
    s_Disabled = m_Renderers[6];
    int cameraParameters = 0;

    LogTestCapture capture;
    SceneCullingResults results;
    CullScene(m_Parameters, &cameraParameters, nullptr, false, results);

    ASSERT_EQ(2000, results.output.visible[1].count);
    std::vector<Renderer*> expectedWillRender;
    std::vector<RenderNodeProvider*> expectedLines;
    size_t visibleEvents = 0;
    for (int i = 0; i < 2500; ++i)
    {
        if (i % 5 == 0)
            continue;
        if (i % 3 == 0)
            expectedWillRender.push_back(m_Renderers[i]);
        if (i % 4 == 0)
            expectedLines.push_back(m_Renderers[i]);
        ++visibleEvents;
    }
    EXPECT_EQ(visibleEvents, TestRendererEvents().size() - 1) << "became-visible once each, plus the disabled one's invisible";
    EXPECT_EQ(expectedWillRender, s_WillRender);
    ASSERT_EQ(1u, s_TypeCalls.size()) << "only type 7 has callbacks";
    EXPECT_EQ(expectedLines, s_TypeCalls[0]);
    EXPECT_EQ(&cameraParameters, s_CameraParameters);
    EXPECT_TRUE(results.perType[kRendererTypeMesh].empty());

    EXPECT_EQ(7.0f, Table().GetBounds()[s_Mover->GetSceneHandle()].m_Center.y) << "the second update sees the script's move";
    EXPECT_EQ(2500, Table().GetEntryCount()) << "the removal waits for the next application";
    EXPECT_EQ(-1, s_Disabled->GetSceneHandle());
    Table().ApplyPendingChanges();
    EXPECT_EQ(2499, Table().GetEntryCount());
    EXPECT_EQ(std::string::npos, capture.AllPrinted().find(kCullingTableChangedMessage));
}

TEST_P(SceneCullingDriverTest, WithoutReceiversOrCallbacksNothingIsCollected)
{
    MakeScene(300, 1000000, 1000000, 1000000);
    // Renderer 0 is the only one marked; unmark it.
    Table().GetEntry(m_Renderers[0]->GetSceneHandle()).lodGroupWord &= ~kSceneRendererWillRenderObject;
    SceneCullingResults results;
    CullScene(m_Parameters, nullptr, nullptr, true, results);
    EXPECT_EQ(299, results.output.visible[1].count) << "renderer 0 sits behind the camera";
    EXPECT_TRUE(results.willRender.empty());
    for (const auto& list : results.perType)
        EXPECT_TRUE(list.empty());
    EXPECT_TRUE(s_WillRender.empty());
    EXPECT_EQ(0, results.lightCullingFlags[0]);
}

TEST_P(SceneCullingDriverTest, IdentityListForTheCamerasIntermediateRenderers)
{
    SceneCullingResults results;
    m_Parameters.renderers[3].count = 4;
    FillIdentityVisibleListAndCullLights(m_Parameters, false, results);
    ASSERT_EQ(4, results.output.visible[3].count);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(i, results.output.visible[3].indices[i]);
}

// The visible renderers of a finished cull become render nodes through the cull-results entry
// points, each once; nothing visible schedules nothing and leaves the queue as it was.
TEST_P(SceneCullingDriverTest, ExtractionFromTheCullResultsMakesANodeForEveryVisibleRenderer)
{
    MakeScene(600, 4, 1000000, 1000000);
    std::multiset<int32_t> expected;
    for (size_t i = 0; i < m_Renderers.size(); ++i)
    {
        m_Renderers[i]->writesNode = true;
        if (i % 4 != 0)
            expected.insert(m_Renderers[i]->GetInstanceID());
    }
    SceneCullingResults results;
    CullScene(m_Parameters, nullptr, nullptr, false, results);
    ASSERT_EQ(450, results.output.visible[1].count);

    RenderNodeQueue queue(kMemTempJobAlloc);
    EXPECT_TRUE(ExtractRenderNodeQueue(m_Parameters, results, 0, queue));
    ASSERT_EQ(450, queue.GetRendererNodeCount());
    std::multiset<int32_t> extracted;
    for (int32_t i = 0; i < queue.GetRendererNodeCount(); ++i)
        extracted.insert(queue.GetNode(uint32_t(i)).rendererInstanceID);
    EXPECT_EQ(expected, extracted);

    SceneCullingParameters nothing = m_Parameters;
    for (RendererList& list : nothing.renderers)
        list = RendererList{nullptr, nullptr, 0};
    SceneCullingResults empty;
    CullScene(nothing, nullptr, nullptr, false, empty);
    RenderNodeQueue untouched(kMemTempJobAlloc);
    EXPECT_EQ(nullptr, ScheduleRenderNodeExtractionFromCullResults(untouched, nothing, empty, 0));
    EXPECT_FALSE(ExtractRenderNodeQueue(nothing, empty, 0, untouched));
    EXPECT_EQ(0, untouched.GetRendererNodeCount());
}

INSTANTIATE_TEST_SUITE_P(Workers, SceneCullingDriverTest, ::testing::Values(1, 3, 7));

namespace
{
    // A faulty light culler that unlocks the table and adds a renderer while the jobs read it.
    class UnlockingLightCuller : public SceneLightCuller
    {
    public:
        int GetLightCount() override { return 1; }
        void CullLights(const SceneCullingParameters&, SceneCullingResults& results) override
        {
            ++calls;
            results.lightCullingFlags[0] = 1;
            if (table == nullptr)
                return;
            table->Lock(false);
            table->AppendEntry(nullptr, 0);
            table->Lock(true);
        }
        SceneRendererTable* table = nullptr;
        int calls = 0;
    };
}

TEST_P(SceneCullingDriverTest, ATableChangedDuringThePassIsReported)
{
    MakeScene(50, 1000000, 1000000, 1000000);
    UnlockingLightCuller culler;
    SceneLightCuller* saved = GetSceneLightCuller();
    SetSceneLightCuller(&culler);
    {
        LogTestCapture capture;
        SceneCullingResults results;
        CullScene(m_Parameters, nullptr, nullptr, true, results);
        EXPECT_EQ(1, culler.calls);
        EXPECT_EQ(1, results.lightCullingFlags[0]);
        EXPECT_EQ(std::string::npos, capture.AllPrinted().find(kCullingTableChangedMessage)) << "a well-behaved culler changes nothing";
    }
    culler.table = &Table();
    {
        LogTestCapture capture;
        SceneCullingResults results;
        CullScene(m_Parameters, nullptr, nullptr, true, results);
        EXPECT_NE(std::string::npos, capture.AllPrinted().find(kCullingTableChangedMessage));
    }
    EXPECT_FALSE(Table().IsLocked()) << "the pass leaves the table unlocked";
    SetSceneLightCuller(saved);
}

// The culling jobs' visible marks end in the same states and notifications as the table's own
// marking of the visible lists: static and dynamic entries, cameras turning from pass to pass,
// the frame's roll-over between some of them.
TEST_P(SceneCullingDriverTest, JobMarksLeaveTheStatesTheVisibleListsGive)
{
    MakeScene(3000, 5, 1000000, 1000000);
    FakeSceneOcclusion occlusion;
    MakeStatic(occlusion, 900, 3);
    ASSERT_EQ(900, Table().GetStaticCount());
    const int32_t count = Table().GetEntryCount();
    SceneCullingResults results;
    for (int pass = 0; pass < 8; ++pass)
    {
        if (pass % 3 == 0)
            Table().UpdateVisibilityStates();
        TurnCamera(50.0f, 0.15f * float(pass - 4));

        std::vector<uint8_t> expected(Table().GetVisibilityStates(), Table().GetVisibilityStates() + count);
        TestRendererEvents().clear();
        CullScene(m_Parameters, nullptr, nullptr, false, results);
        ASSERT_GT(results.output.visible[0].count, 0);
        ASSERT_GT(results.output.visible[1].count, 0);
        const size_t becameVisible = MarkThePass(expected, results, 900);
        ASSERT_EQ(0, std::memcmp(expected.data(), Table().GetVisibilityStates(), expected.size())) << "pass " << pass;
        EXPECT_EQ(becameVisible, TestRendererEvents().size()) << "pass " << pass;
    }
}

namespace
{
    // A second listener of the scene-culling list that runs the table's after-cull step again.
    void RunTheAfterCullStepAgain(void* visibleLists, void*)
    {
        GetSceneRendererTable()->OnCullingFinished(static_cast<const VisibleList*>(visibleLists));
    }
}

// The after-cull step takes the jobs' states once: run again in the same pass (by a second
// listener) it keeps the states and sends "became visible" to nobody a second time.
TEST_P(SceneCullingDriverTest, ASecondAfterCullStepInOnePassSendsNothingAgain)
{
    MakeScene(1200, 5, 1000000, 1000000);
    const int32_t count = Table().GetEntryCount();
    SceneCullingResults results;
    GetEngineEventCallbacks().sceneCulling.Register(RunTheAfterCullStepAgain);
    for (int pass = 0; pass < 3; ++pass)
    {
        Table().UpdateVisibilityStates();
        TurnCamera(50.0f, 0.3f * float(pass - 1));
        std::vector<uint8_t> expected(Table().GetVisibilityStates(), Table().GetVisibilityStates() + count);
        TestRendererEvents().clear();
        CullScene(m_Parameters, nullptr, nullptr, false, results);
        ASSERT_GT(results.output.visible[1].count, 0);
        const size_t becameVisible = MarkThePass(expected, results, Table().GetStaticCount());
        EXPECT_EQ(0, std::memcmp(expected.data(), Table().GetVisibilityStates(), expected.size())) << "pass " << pass;
        EXPECT_EQ(becameVisible, TestRendererEvents().size()) << "pass " << pass;
    }
    GetEngineEventCallbacks().sceneCulling.Unregister(RunTheAfterCullStepAgain);
}

namespace
{
    // A filter that swaps the first survivor of a range for an entry far off in its list, as a
    // careless custom filter might: the marks then come from outside the range that culled them.
    struct StrayFilter
    {
        int32_t listCount[2];
        bool stray;
    };
    void SendFirstSurvivorAstray(const SceneRendererEntry* entries, const AABB*, VisibleList& list, void* userData)
    {
        const StrayFilter& filter = *static_cast<const StrayFilter*>(userData);
        const int which = entries == GetSceneRendererTable()->GetEntries() ? 0 : 1;
        if (filter.stray && list.count > 0 && filter.listCount[which] > 0)
            list.indices[0] = (list.indices[0] + filter.listCount[which] / 2) % filter.listCount[which];
    }
}

// Random passes (fixed seed) over static and dynamic entries: the after-cull states and the
// "became visible" calls, in table order, are those of the table's own walk of the visible
// lists, with the frame's roll-over between some passes and survivors a filter moved out of
// their range in others.
TEST_P(SceneCullingDriverTest, JobStatesSendBecameVisibleAsTheTablesOwnWalk)
{
    std::mt19937 random(611);
    MakeScene(2500, 4, 1000000, 1000000);
    for (size_t i = 0; i < m_Renderers.size(); ++i)
        m_Renderers[i]->name = std::to_string(i);
    FakeSceneOcclusion occlusion;
    MakeStatic(occlusion, 700, 3);
    const int32_t count = Table().GetEntryCount();
    const int32_t staticCount = Table().GetStaticCount();
    StrayFilter filter = {{staticCount, count - staticCount}, false};
    m_Parameters.customCull = SendFirstSurvivorAstray;
    m_Parameters.customCullUserData = &filter;
    SceneCullingResults results;
    std::uniform_real_distribution<float> angle(-0.8f, 0.8f);
    for (int pass = 0; pass < 24; ++pass)
    {
        if (random() % 3 == 0)
            Table().UpdateVisibilityStates();
        filter.stray = random() % 4 == 0;
        TurnCamera(40.0f, angle(random));

        std::vector<uint8_t> expected(Table().GetVisibilityStates(), Table().GetVisibilityStates() + count);
        TestRendererEvents().clear();
        CullScene(m_Parameters, nullptr, nullptr, false, results);
        for (int list = 0; list < 2; ++list)
        {
            const VisibleList& visible = results.output.visible[list];
            for (int32_t k = 0; k < visible.count; ++k)
                expected[static_cast<size_t>((list == 0 ? 0 : staticCount) + visible.indices[k])] |= kVisibleThisFrame;
        }
        std::vector<std::string> expectedEvents;
        for (int32_t i = 0; i < count; ++i)
        {
            if (expected[static_cast<size_t>(i)] != kVisibleThisFrame)
                continue;
            expected[static_cast<size_t>(i)] |= kBecameVisibleSent;
            expectedEvents.push_back("visible " + static_cast<TestRenderer*>(Table().GetEntries()[i].provider->GetRendererComponent())->name);
        }
        ASSERT_EQ(0, std::memcmp(expected.data(), Table().GetVisibilityStates(), expected.size())) << "pass " << pass;
        EXPECT_EQ(expectedEvents, TestRendererEvents()) << "pass " << pass;
    }
}

// Random scenes (fixed seed) over static and dynamic entries: the "OnWillRenderObject" receivers
// and the line renderers' list are the visible lists' flagged and line entries, in visible-list
// order, whichever ranges the workers culled, and stay so when the results are reused with other
// flags.
TEST_P(SceneCullingDriverTest, CollectedListsFollowTheVisibleListsInRandomScenes)
{
    std::mt19937 random(2027);
    std::uniform_int_distribution<int> percent(0, 99);
    constexpr int kCount = 3000;
    for (int i = 0; i < kCount; ++i)
    {
        GameObject* gameObject = m_Objects->MakeGameObject("r", nullptr, false);
        TestRenderer* renderer = percent(random) < 30 ? m_Objects->Make<TestLineRenderer>() : m_Objects->Make<TestRenderer>();
        gameObject->AddComponentInternal(renderer);
        renderer->SetLocalAABB(AABB(Vector3f(0, 0, 0), Vector3f(0.1f, 0.1f, 0.1f)));
        const float z = percent(random) < 25 ? -20.0f : 5.0f + float(percent(random) % 40);
        gameObject->GetTransform()->SetPosition(Vector3f(float(percent(random) % 7) - 3.0f, 0, z));
        gameObject->Activate();
        m_Renderers.push_back(renderer);
    }
    m_Registry->UpdateAllRenderers(Table());
    Table().ApplyPendingChangesAndRebuild();
    FakeSceneOcclusion occlusion;
    MakeStatic(occlusion, 700, 4);
    ASSERT_EQ(700, Table().GetStaticCount());
    GetEngineEventCallbacks().rendererCulling[kRendererTypeLine].Register(LineCallback);

    SceneCullingResults results;
    for (int pass = 0; pass < 3; ++pass)
    {
        const int flaggedPercent = pass == 2 ? 100 : 20 + 30 * pass;
        for (TestRenderer* renderer : m_Renderers)
        {
            uint32_t& word = Table().GetEntry(renderer->GetSceneHandle()).lodGroupWord;
            word = percent(random) < flaggedPercent ? word | kSceneRendererWillRenderObject : word & ~kSceneRendererWillRenderObject;
        }
        s_WillRender.clear();
        s_TypeCalls.clear();
        CullScene(m_Parameters, nullptr, nullptr, false, results);

        std::vector<RenderNodeProvider*> expectedWillRender;
        std::vector<RenderNodeProvider*> expectedLines;
        for (int list = 0; list < 2; ++list)
        {
            const VisibleList& visible = results.output.visible[list];
            ASSERT_GT(visible.count, 0) << "pass " << pass << " list " << list;
            for (int32_t k = 0; k < visible.count; ++k)
            {
                const SceneRendererEntry& entry = m_Parameters.renderers[list].entries[visible.indices[k]];
                if ((entry.lodGroupWord & kSceneRendererWillRenderObject) != 0)
                    expectedWillRender.push_back(entry.provider);
                if (entry.provider->GetRendererType() == kRendererTypeLine)
                    expectedLines.push_back(entry.provider);
            }
        }
        const std::vector<RenderNodeProvider*> receivers(s_WillRender.begin(), s_WillRender.end());
        EXPECT_EQ(expectedWillRender, receivers) << "pass " << pass;
        ASSERT_EQ(1u, s_TypeCalls.size()) << "pass " << pass;
        EXPECT_EQ(expectedLines, s_TypeCalls[0]) << "pass " << pass;
    }
}
