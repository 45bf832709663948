// The engine's occlusion module and the renderer table's binding: the data block, gate states and
// their refusals, two scenes baked together binding disjoint gates, an unknown scene binding
// nothing, portal states pushed at once, the binding dropped with the data, everything again
// without a module, and cameras falling back to frustum culling.
#include "Runtime/Camera/Occlusion/OcclusionArea.h"
#include "Runtime/Camera/Occlusion/OcclusionCullingData.h"
#include "Runtime/Camera/Occlusion/OcclusionCullingModule.h"
#include "Runtime/Camera/Occlusion/OcclusionCullingSettings.h"
#include "Runtime/Camera/Occlusion/OcclusionPortal.h"

#include "Runtime/Camera/SceneCulling.h"
#include "Runtime/Graphics/RendererTestSupport.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Jobs/JobScheduler.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Objects/ManagerTable.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/Scene/SceneManager.h"
#include "Runtime/Scene/Transform.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace
{
    // Kept as an array so that sizeof gives the byte count; the tests need a block that is not
    // empty, whatever its contents.
    const uint8_t kBakedBytes[] = {1, 2, 3, 4};

    // Every override forwards to the engine's module, so tests observe its real behaviour while
    // seeing which buffer is current and which states are pushed.
    class RecordingModule : public EngineOcclusionCullingModule
    {
    public:
        OcclusionPortalStates* CreatePortalStates(const BakedOcclusionData* baked, int32_t gateCount) override
        {
            lastStates = EngineOcclusionCullingModule::CreatePortalStates(baked, gateCount);
            return lastStates;
        }
        void ReleasePortalStates(OcclusionPortalStates* states) override
        {
            // Compared first, so that releasing an older buffer does not lose the pointer to a
            // newer one.
            if (states == lastStates)
                lastStates = nullptr;
            EngineOcclusionCullingModule::ReleasePortalStates(states);
        }
        void SetPortalState(OcclusionPortalStates* states, const BakedOcclusionData* baked, int index, bool open) override
        {
            calls.push_back(open ? index : -index - 1);
            EngineOcclusionCullingModule::SetPortalState(states, baked, index, open);
        }
        bool Open(int gate) const { return IsGateOpen(lastStates, gate); }

        // Null until a buffer is created and again once that buffer is released, which tests read
        // as the end of a binding.
        OcclusionPortalStates* lastStates = nullptr;
        std::vector<int> calls;
    };

    // Installed before the test's objects and removed after them, so their data goes back to the module.
    struct ScopedRecordingModule
    {
        explicit ScopedRecordingModule(OcclusionCullingModuleInterface& module)
        {
            // The recording module is set after the install, so it is the one in place when the
            // test's objects are made.
            InstallOcclusionCullingModule();
            SetOcclusionCullingModule(&module);
        }
        ~ScopedRecordingModule()
        {
            UninstallOcclusionCullingModule();
            SetOcclusionCullingModule(nullptr);
        }
    };

    // Shared set-up for binding tests: helpers build portals, baked data and settings, LoadScenes
    // places the settings in scenes, and Bind makes the renderer table connect portals to gates.
    class OcclusionBindingTest : public ::testing::Test
    {
    protected:
        void TearDown() override
        {
            // TearDown runs before the members are destroyed, so the table lets go of its static
            // data while the portals, settings and module still exist.
            m_Table.table.InvalidateStaticData(false);
            SetManagerByIndex(kManagerOcclusionCullingSettings, nullptr);
            for (Scene* scene : m_Scenes)
            {
                // The slots are emptied before the scene is removed because the settings in them
                // were made by m_Objects, not by the scene.
                for (int slot = Scene::kFirstLevelManagerSlot; slot < Scene::kFirstLevelManagerSlot + Scene::kLevelManagerCount; ++slot)
                    scene->SetLevelManagerID(slot, 0);
                GetSceneManager()->RemoveScene(scene);
            }
        }

        OcclusionPortal* MakePortal(const char* name, bool active = true)
        {
            GameObject* gameObject = m_Objects.MakeGameObject(name, nullptr, active);
            OcclusionPortal* portal = m_Objects.Make<OcclusionPortal>();
            // The component is attached before it is loaded, so the portal can already see whether
            // its game object is active.
            gameObject->AddComponentInternal(portal);
            portal->OnLoaded();
            return portal;
        }
        OcclusionCullingData* MakeData(std::vector<OcclusionScene> scenes)
        {
            OcclusionCullingData* data = m_Objects.Make<OcclusionCullingData>();
            data->SetPVSData(kBakedBytes, sizeof(kBakedBytes));
            for (const OcclusionScene& scene : scenes)
                data->GetScenes().push_back(scene);
            return data;
        }
        // The order of the portals matters: the n-th one takes the n-th gate of its scene's portal
        // slice. Null data is stored as instance ID 0.
        OcclusionCullingSettings* MakeSettings(const GUID& guid, const OcclusionCullingData* data, std::vector<OcclusionPortal*> portals)
        {
            OcclusionCullingSettings* settings = m_Objects.Make<OcclusionCullingSettings>();
            settings->SetSceneGUID(guid);
            settings->SetOcclusionCullingData(data != nullptr ? data->GetInstanceID() : 0);
            for (OcclusionPortal* portal : portals)
                settings->GetPortals().push_back(PPtr<OcclusionPortal>(portal->GetInstanceID()));
            return settings;
        }
        // The first settings belong to the active scene, the others to further loaded scenes.
        void LoadScenes(std::vector<OcclusionCullingSettings*> settings)
        {
            // Reads the first element unconditionally, so the list must hold at least one settings
            // object.
            SetManagerByIndex(kManagerOcclusionCullingSettings, settings[0]);
            for (size_t i = 1; i < settings.size(); ++i)
            {
                Scene* scene = GetSceneManager()->CreateScene();
                // A failed ASSERT returns from this helper only; the calling test carries on.
                ASSERT_NE(nullptr, scene);
                scene->SetLevelManagerID(kManagerOcclusionCullingSettings, settings[i]->GetInstanceID());
                m_Scenes.push_back(scene);
            }
        }
        void Bind()
        {
            // Invalidating first makes the rebuild bind anew, and rebuilding at once lets a test
            // check portal indices on the next line.
            m_Table.table.InvalidateStaticData(true);
            m_Table.table.ApplyPendingChangesAndRebuild();
        }

        // Renderers and portals are each counted from 0 in the bake. Gates put all renderers
        // first, so a portal's gate is the total renderer count plus firstPortal plus its place in
        // the scene.
        static OcclusionScene Slice(int32_t firstRenderer, int32_t renderers, int32_t firstPortal, int32_t portals, const GUID& guid)
        {
            OcclusionScene scene;
            scene.indexRenderers = firstRenderer, scene.sizeRenderers = renderers;
            scene.indexPortals = firstPortal, scene.sizePortals = portals;
            scene.scene = guid;
            return scene;
        }

        // Declaration order matters, since members are destroyed in reverse: the table goes before
        // the objects, the objects before the module is uninstalled, and the module itself last.
        RecordingModule m_Module;
        ScopedRecordingModule m_Installed{m_Module};
        SceneObjects m_Objects;
        ScopedSceneRendererTable m_Table;
        LogTestCapture m_Log;
        std::vector<Scene*> m_Scenes;
    };

    // kUnknown is unknown only where a test gives it no slice; the renderer slice test does give
    // it one.
    const GUID kSceneA(1, 0, 0, 1), kSceneB(2, 0, 0, 2), kUnknown(3, 0, 0, 3);
}

TEST_F(OcclusionBindingTest, TheDataIsOneAlignedCopyOfTheBytes)
{
    uint8_t bytes[37];
    // The largest value is 36 * 7 = 252, which still fits a byte, so all 37 bytes differ.
    for (int i = 0; i < 37; ++i)
        bytes[i] = uint8_t(i * 7);
    BakedOcclusionData* baked = m_Module.LoadOcclusionData(bytes, sizeof(bytes));
    ASSERT_NE(nullptr, baked);
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(baked) % 16);
    EXPECT_EQ(sizeof(bytes), m_Module.GetOcclusionDataSize(baked));
    // The source is changed after loading; a module that kept the pointer would now show 0 instead
    // of 3 * 7 = 21.
    bytes[3] = 0;
    EXPECT_EQ(21, reinterpret_cast<const uint8_t*>(baked)[3]) << "the module keeps its own copy";
    EXPECT_EQ(0, m_Module.GetObjectCount(baked));
    m_Module.UnloadOcclusionData(baked);
    // Empty input yields no block at all, and a null block has size 0.
    EXPECT_EQ(nullptr, m_Module.LoadOcclusionData(bytes, 0));
    EXPECT_EQ(0u, m_Module.GetOcclusionDataSize(nullptr));
}

TEST_F(OcclusionBindingTest, GateIndicesOutsideTheBufferAreRefused)
{
    BakedOcclusionData* baked = m_Module.LoadOcclusionData(kBakedBytes, sizeof(kBakedBytes));
    OcclusionPortalStates* states = m_Module.CreatePortalStates(baked, 8);
    // With 8 gates the valid range is 0 to 7; the cases cover both edges, the first index beyond
    // each, and the extremes of the type.
    const struct
    {
        int index;
        bool accepted;
    } cases[] = {{0, true}, {7, true}, {8, false}, {-1, false}, {INT32_MIN, false}, {INT32_MAX, false}};
    for (const auto& c : cases)
    {
        // Cleared each round, so an empty log means that this very call was accepted.
        m_Log.printed.clear();
        m_Module.SetPortalState(states, baked, c.index, false);
        EXPECT_EQ(c.accepted, m_Log.printed.empty()) << c.index;
        if (!c.accepted)
            EXPECT_NE(std::string::npos, m_Log.AllPrinted().find(kInvalidPortalIndexMessage));
    }
    // The loop closed gates 0 and 7. Gate 6 was not touched, so it shows that gates start open and
    // that refused indices changed nothing beside them.
    EXPECT_FALSE(EngineOcclusionCullingModule::IsGateOpen(states, 7));
    EXPECT_TRUE(EngineOcclusionCullingModule::IsGateOpen(states, 6));
    m_Log.printed.clear();
    m_Module.SetPortalState(nullptr, baked, 0, true);
    EXPECT_NE(std::string::npos, m_Log.AllPrinted().find(kInvalidPortalIndexMessage)) << "no buffer holds no gate";
    // The states were created from the baked block, so they are released before it.
    m_Module.ReleasePortalStates(states);
    m_Module.UnloadOcclusionData(baked);
}

TEST_F(OcclusionBindingTest, ScenesBakedTogetherBindDisjointGatesAndAnUnknownSceneBindsNothing)
{
    // Scene A has renderers 0-1 and portals 0-1, scene B renderer 2 and portals 2-4: 3 renderers
    // and 5 portals in all.
    OcclusionCullingData* data = MakeData({Slice(0, 2, 0, 2, kSceneA), Slice(2, 1, 2, 3, kSceneB)});
    OcclusionPortal* a0 = MakePortal("a0");
    OcclusionPortal* a1 = MakePortal("a1");
    OcclusionPortal* b[3] = {MakePortal("b0"), MakePortal("b1"), MakePortal("b2", false)};
    OcclusionPortal* c0 = MakePortal("c0");
    // Both are closed before any binding, so the gate checks below prove that binding pushes the
    // stored state.
    a1->SetOpen(false);
    b[2]->SetOpen(false);
    EXPECT_TRUE(m_Module.calls.empty()) << "an unbound portal only stores its state";
    LoadScenes({MakeSettings(kSceneA, data, {a0, a1}), MakeSettings(kSceneB, data, {b[0], b[1], b[2]}), MakeSettings(kUnknown, data, {c0})});
    Bind();

    EXPECT_EQ(data, m_Table.table.GetOcclusionData());
    // Each gate is 3 renderers plus the portal's baked index: a0 is 3 + 0, b0 is 3 + 2 = 5, b2 is
    // 3 + 4 = 7. c0's scene has no slice and stays at -1.
    const int32_t expected[] = {3, 4, 5, 6, 7, -1};
    const OcclusionPortal* portals[] = {a0, a1, b[0], b[1], b[2], c0};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(expected[i], portals[i]->GetPortalIndex()) << i;
    EXPECT_EQ(8, EngineOcclusionCullingModule::GetGateCount(m_Module.lastStates)) << "3 renderers, then the portal gates";
    EXPECT_TRUE(m_Module.Open(3));
    EXPECT_FALSE(m_Module.Open(4));
    EXPECT_TRUE(m_Module.Open(7)) << "an inactive portal never blocks, whatever it stores";

    // Changes reach the gate at once.
    b[0]->SetOpen(false);
    EXPECT_FALSE(m_Module.Open(5));
    // The portal still stores "closed" here; only its gate changes, which the reload below depends
    // on.
    b[0]->Deactivate(0);
    EXPECT_TRUE(m_Module.Open(5)) << "a deactivated portal opens its gate";
    EXPECT_FALSE(b[0]->IsInPortalList());
    b[0]->OnLoaded();
    b[0]->OnLoaded();
    int listed = 0;
    // The list is circular and its head owns no portal, so the walk ends on coming back to the
    // head.
    for (const OcclusionPortalListNode* node = GetOcclusionPortalList().next; node != &GetOcclusionPortalList(); node = node->next)
        listed += node->owner == b[0];
    EXPECT_EQ(1, listed) << "loading twice links once";
    EXPECT_FALSE(m_Module.Open(5)) << "back in the list, its stored state is pushed again";
}

TEST_F(OcclusionBindingTest, SettingsLoadsAndTheDataGoingAwayDropTheBinding)
{
    OcclusionCullingData* data = MakeData({Slice(0, 1, 0, 1, kSceneA)});
    OcclusionPortal* portal = MakePortal("p");
    OcclusionCullingSettings* settings = MakeSettings(kSceneA, data, {portal});
    LoadScenes({settings});
    Bind();
    // One renderer comes before the single portal, so its gate is 1 + 0 = 1.
    ASSERT_EQ(1, portal->GetPortalIndex());
    // Loading settings drops the binding and asks for a rebuild, but does not bind again by
    // itself.
    settings->OnLoaded();
    EXPECT_EQ(-1, portal->GetPortalIndex());
    EXPECT_EQ(nullptr, m_Table.table.GetOcclusionData());
    EXPECT_TRUE(m_Table.table.IsRebuildNeeded());

    // No invalidation is needed here, because the load has already left the rebuild pending.
    m_Table.table.ApplyPendingChangesAndRebuild();
    ASSERT_EQ(1, portal->GetPortalIndex());
    // Unloading frees the block that the gate states were made from, so the binding has to go at
    // the same time.
    data->UnloadOcclusionData();
    EXPECT_EQ(-1, portal->GetPortalIndex());
    EXPECT_EQ(nullptr, m_Module.lastStates) << "the gate states went with the binding";
    m_Table.table.ApplyPendingChangesAndRebuild();
    EXPECT_EQ(-1, portal->GetPortalIndex()) << "data without a baked binds nothing";

    // Destroying the settings drops a binding made from them, and they leave their manager slot.
    data->SetPVSData(kBakedBytes, sizeof(kBakedBytes));
    Bind();
    ASSERT_EQ(1, portal->GetPortalIndex());
    settings->CleanupBeforeDestroy();
    EXPECT_EQ(-1, portal->GetPortalIndex());
    EXPECT_TRUE(m_Table.table.IsRebuildNeeded());
    EXPECT_EQ(nullptr, GetOcclusionCullingSettingsIfExists());
}

TEST_F(OcclusionBindingTest, SlicesWithNegativeOrOverflowingBoundsBindNothing)
{
    // A slice is valid when index and size are not negative and the end fits 32 bits: INT32_MAX -
    // 1 plus 1 just fits, INT32_MAX plus 1 does not.
    const struct
    {
        int32_t index;
        int32_t size;
        bool valid;
    } slices[] = {{0, 0, true}, {5, 3, true}, {-1, 2, false}, {2, -1, false}, {INT32_MAX, 1, false}, {INT32_MAX - 1, 1, true},
        {INT32_MIN, INT32_MAX, false}};
    for (const auto& c : slices)
    {
        int64_t first = 0, end = 0;
        EXPECT_EQ(c.valid, GetOcclusionSlice(c.index, c.size, first, end)) << c.index << " " << c.size;
        // The end is computed in 64 bits and written even for a refused slice, so INT32_MIN plus
        // INT32_MAX gives -1 without wrapping.
        EXPECT_EQ(int64_t(c.index) + c.size, end);
    }

    // The second scene's portal slice would pass the 32-bit range once the renderers come first.
    OcclusionCullingData* data = MakeData({Slice(0, 2, 0, 1, kSceneA), Slice(-4, 0, INT32_MAX - 2, 1, kSceneB)});
    OcclusionPortal* good = MakePortal("good");
    OcclusionPortal* bad = MakePortal("bad");
    LoadScenes({MakeSettings(kSceneA, data, {good}), MakeSettings(kSceneB, data, {bad})});
    Bind();
    EXPECT_EQ(2, good->GetPortalIndex());
    EXPECT_EQ(-1, bad->GetPortalIndex());
    // 2 renderers and the one good portal; the refused slice does not enlarge the buffer.
    EXPECT_EQ(3, EngineOcclusionCullingModule::GetGateCount(m_Module.lastStates));
}

TEST_F(OcclusionBindingTest, WithoutAModuleNothingBindsAndEveryCallStillWorks)
{
    // Removed before the data is made, so SetPVSData has no module to load the bytes with. The
    // scene provider stays installed until further down.
    SetOcclusionCullingModule(nullptr);
    OcclusionCullingData* data = MakeData({Slice(0, 1, 0, 1, kSceneA)});
    EXPECT_EQ(nullptr, data->GetBakedData());
    OcclusionPortal* portal = MakePortal("p");
    LoadScenes({MakeSettings(kSceneA, data, {portal})});
    Bind();
    EXPECT_EQ(nullptr, m_Table.table.GetOcclusionData());
    EXPECT_EQ(-1, portal->GetPortalIndex());
    portal->SetOpen(false);
    portal->Deactivate(0);
    data->SetPVSData(kBakedBytes, sizeof(kBakedBytes));
    data->UnloadOcclusionData();
    // Having no module is a normal state, so none of the calls above may print a message.
    EXPECT_TRUE(m_Log.printed.empty()) << m_Log.AllPrinted();

    // No provider either: the table has no static part.
    UninstallOcclusionCullingModule();
    Bind();
    EXPECT_EQ(0, m_Table.table.GetStaticCount());
}

TEST_F(OcclusionBindingTest, TheModulesQueryFailsSoCamerasCullByFrustum)
{
    // The queue must exist before the query is scheduled and stay until the fence has been waited
    // for.
    CreateJobQueue("Occlusion Jobs", "Occlusion Worker", 3);
    SceneCullingParameters parameters{};
    SceneCullingOutput output{};
    // Set to 1 beforehand, so reading 0 afterwards proves that the query cleared it.
    output.occlusionEnabled = 1;
    JobFence fence;
    ScheduleOcclusionQueryJobs(fence, parameters, output);
    // The jobs work on locals of this test, so they must finish before the output is read or
    // leaves scope.
    WaitForJobFence(fence);
    EXPECT_EQ(0, output.occlusionEnabled);
    DestroyJobQueue();
}

// Needs no module or table, hence a plain test outside the fixture.
TEST(OcclusionArea, ExtentsAreNonNegativeThroughAMirroringScale)
{
    SceneObjects objects;
    GameObject* gameObject = objects.MakeGameObject("area");
    OcclusionArea* area = objects.Make<OcclusionArea>();
    gameObject->AddComponentInternal(area);
    area->Reset();
    EXPECT_TRUE(area->IsViewVolume());
    area->SetSize(Vector3f(2, 4, 6));
    area->SetCenter(Vector3f(1, 0, 0));
    gameObject->GetTransform()->SetLocalScale(Vector3f(-2, 1, 0.5f));
    gameObject->GetTransform()->SetLocalPosition(Vector3f(10, 0, 0));
    const Vector3f extents = area->GetGlobalExtents();
    // Per axis: |-2 * 2 * 0.5| = 2, |1 * 4 * 0.5| = 2 and |0.5 * 6 * 0.5| = 1.5.
    EXPECT_EQ(2.0f, extents.x);
    EXPECT_EQ(2.0f, extents.y);
    EXPECT_EQ(1.5f, extents.z);
    // The local centre 1 is scaled by -2 and then moved by 10, which gives 8; unlike the extents,
    // the centre keeps the sign.
    EXPECT_EQ(8.0f, area->GetGlobalCenter().x);
}

TEST_F(OcclusionBindingTest, RendererSlicesAreCutToTheSceneListAndRefusedWhenOutOfRange)
{
    // One slice longer than its scene's list, one whose end overflows and one with a negative
    // index; none has portals.
    OcclusionCullingData* data = MakeData({Slice(1, 3, 0, 0, kSceneA), Slice(INT32_MAX, 5, 0, 0, kSceneB), Slice(-2, 1, 0, 0, kUnknown)});
    std::vector<OcclusionCullingSettings*> settings = {MakeSettings(kSceneA, data, {}), MakeSettings(kSceneB, data, {}), MakeSettings(kUnknown, data, {})};
    for (OcclusionCullingSettings* scene : settings)
    {
        // Only the IDs are compared, so no renderers are created for them.
        scene->GetStaticRenderers().push_back(PPtr<Renderer>(71));
        scene->GetStaticRenderers().push_back(PPtr<Renderer>(72));
    }
    LoadScenes(settings);
    // The provider is asked directly, without Bind, so the results do not depend on a table
    // rebuild.
    SceneOcclusionProvider* provider = GetSceneOcclusionProvider();
    ASSERT_NE(nullptr, provider);
    ASSERT_EQ(data, provider->GetActiveOcclusionData());
    // 3 + 5 + 1 = 9: the sizes of the two slices refused below count as well.
    EXPECT_EQ(9, provider->GetRendererCount(data)) << "positive sizes only";
    // Loaded scenes are counted whether or not their slices are usable; the refusal comes when
    // their renderers are requested.
    ASSERT_EQ(3, provider->GetLoadedSceneCount(data));
    // -7 matches no expected result, so the checks below can pass only if the call wrote both
    // values.
    int32_t first = -7, count = -7;
    const int32_t* ids = nullptr;
    ASSERT_TRUE(provider->GetLoadedSceneRenderers(data, 0, first, ids, count));
    EXPECT_EQ(1, first);
    ASSERT_EQ(2, count) << "the bake's 3 cut to the scene's 2 renderers";
    EXPECT_EQ(72, ids[1]);
    EXPECT_FALSE(provider->GetLoadedSceneRenderers(data, 1, first, ids, count)) << "index + size past the 32-bit range";
    EXPECT_FALSE(provider->GetLoadedSceneRenderers(data, 2, first, ids, count)) << "a negative index";
    // Valid scene positions are 0 to 2, so 3 is the first one past the end.
    EXPECT_FALSE(provider->GetLoadedSceneRenderers(data, 3, first, ids, count));
    EXPECT_EQ(0, provider->GetObjectCount(data)) << "the engine's module knows no objects";
}
