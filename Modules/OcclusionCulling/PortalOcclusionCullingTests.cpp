// The occlusion culling module over our portal kit: data from our writer loaded or refused, the
// flood through open portals inside the frustum, the gate-state cap, the culling groups' sphere
// query, and the one- and six-job query through the engine's culling jobs against a serial
// reference.
#include "Modules/OcclusionCulling/Kit/PortalKit.h"
#include "Modules/OcclusionCulling/PortalOcclusionCulling.h"

#include "Runtime/Camera/Culling/VisibleLights.h"
#include "Runtime/Camera/Occlusion/OcclusionCullingData.h"
#include "Runtime/Camera/SceneCulling.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Jobs/JobTestWatchdog.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Math/FrustumGeometry.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/Scene/SceneTestObjects.h"
#include "Tools/DataWriter/PortalOcclusionData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace
{
    // Culling admits only entries with a provider; none of these is ever drawn.
    class SilentProvider : public RenderNodeProvider
    {
    public:
        // Every entry points at the one instance below, which has static storage, so the pointers
        // outlive each cull that holds them.
        SilentProvider() : RenderNodeProvider(1) {}
        int32_t AddAsRenderNode(RenderNodeQueue&, const RenderNodeRequest&) override { return -1; }
    };
    SilentProvider s_Provider;

    // A camera at the position looking along +z (or -z), 90 degrees, far plane 100.
    void LookAlongZ(SceneCullingParameters& parameters, const Vector3f& position, float direction)
    {
        // The planes come from a full projection, translation and view chain. The 90 degree view
        // with aspect 1 makes the view's half-width equal to the depth: at depth 4 it reaches 4
        // units to each side, which is how the cases decide what lies beside the view.
        Matrix4x4f projection, view, worldToClip;
        projection.SetPerspective(90, 1.0f, 0.1f, 100);
        view.SetIdentity();
        // View space looks down its own -z, so the scale turns the chosen world direction into -z.
        // With direction 1 and the camera at z = 1, a point at z = 5 becomes 4 after the
        // translation and -4 here, in front of the camera. With direction -1 the x axis flips
        // instead and z keeps its sign.
        view.SetScale(Vector3f(direction, 1, -direction));
        Matrix4x4f translate;
        translate.SetTranslate(-position);
        Matrix4x4f worldToView;
        // The translation has to act before the scale, since the position is given in world space.
        // The other way round, the point at z = 5 above would land at -6 instead of -4.
        MultiplyMatrices4x4(view, translate, worldToView);
        MultiplyMatrices4x4(projection, worldToView, worldToClip);
        ExtractFrustumPlanes(worldToClip, parameters.cullingPlanes);
        // The count must match the six planes written just above; the parameters start zeroed, so
        // leaving it out would leave the planes unused.
        parameters.cullingPlaneCount = 6;
        parameters.position = position;
        parameters.forward = Vector3f(0, 0, direction);
    }

    // A cull of staticCount enabled static renderers with occlusion on, its buffer from the module.
    struct StaticCull
    {
        // The arrays hold at least one element, so their data pointers are valid even for a
        // staticCount of 0. Each box has centre (0, 0, 5) and half-size 1, which lies ahead of the
        // cameras these tests build, so the frustum does not decide the result and only occlusion
        // does. The storage starts at -1 so that an unwritten slot cannot pass for object 0.
        StaticCull(PortalOcclusionCullingModule& module, OcclusionCullingData* data, const OcclusionPortalStates* gates, const Vector3f& position,
            float direction, int staticCount)
            : m_Module(module), entries(size_t(std::max(staticCount, 1))), bounds(entries.size(), AABB(Vector3f(0, 0, 5), Vector3f(1, 1, 1))),
              storage(entries.size(), -1)
        {
            for (SceneRendererEntry& entry : entries)
            {
                entry = SceneRendererEntry();
                entry.sceneCullingMask = kDefaultSceneCullingMask;
                entry.flags = kSceneRendererEnabled;
                entry.provider = &s_Provider;
            }
            parameters = SceneCullingParameters();
            parameters.cullingMask = ~0u;
            parameters.sceneCullingMask = kSceneCullingMaskDefault;
            LookAlongZ(parameters, position, direction);
            // This is the OcclusionCullingData object passed as an integer, not the baked block it
            // holds. It must be set before CreateVisibility below, which reads it from the
            // parameters.
            parameters.occlusionData = reinterpret_cast<uintptr_t>(data);
            parameters.portalState = gates;
            // The renderer list and the visible list keep raw pointers into the vectors, so these
            // must not grow after the constructor. For the same reason the struct must not be
            // copied: a copy would still point at the first one's arrays, and both destructors
            // would destroy the same buffer.
            parameters.renderers[0] = RendererList{bounds.data(), entries.data(), staticCount};
            output = SceneCullingOutput();
            output.visible[0] = VisibleList{storage.data(), 0, 0};
            // Occlusion starts on, and a failed query switches it off. The tests read this flag
            // afterwards to tell a failed query from one that saw nothing.
            output.occlusionEnabled = 1;
            output.occlusionBuffer = module.CreateVisibility(parameters.occlusionData, kMemTempJobAlloc);
        }
        // The label must be the one the constructor passed to CreateVisibility. The jobs that use
        // the buffer have to be finished by now, so callers wait on their fence before the cull
        // leaves scope.
        ~StaticCull() { m_Module.DestroyVisibility(output.occlusionBuffer, kMemTempJobAlloc); }
        // Only the first count slots are results; the rest of the storage still holds its -1 fill.
        std::vector<int32_t> Visible() const { return std::vector<int32_t>(storage.begin(), storage.begin() + output.visible[0].count); }

        PortalOcclusionCullingModule& m_Module;
        // Members initialise in declaration order, and bounds and storage take their size from
        // entries.size(), so entries has to stay ahead of both.
        std::vector<SceneRendererEntry> entries;
        std::vector<AABB> bounds;
        std::vector<int32_t> storage;
        SceneCullingParameters parameters;
        SceneCullingOutput output;
    };

    // Counts the captured lines that contain the text, not the occurrences within a line.
    // Comparing with exactly 1 catches a missing message as well as a repeated one.
    int WarningsWith(const LogTestCapture& capture, const char* text)
    {
        int count = 0;
        for (const std::string& line : capture.ListenedTexts())
            count += line.find(text) != std::string::npos ? 1 : 0;
        return count;
    }

    class PortalOcclusionTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // The scheduling functions take no module argument, so the module under test has to be
            // the published one. The previous one is kept and put back in TearDown, so that later
            // tests do not find a pointer to a destroyed fixture member.
            m_Saved = GetOcclusionCullingModule();
            SetOcclusionCullingModule(&m_Module);
        }
        void TearDown() override
        {
            // Assigning a new holder destroys the old one, with the data objects it made, while
            // m_Module is still published. In the opposite order, data loaded through m_Module
            // would be torn down with another module in place.
            m_Objects = std::make_unique<SceneObjects>();
            SetOcclusionCullingModule(m_Saved);
        }
        // The bytes go through the engine object's own loading path, and m_Objects owns the
        // result, so tests never free it. Refused bytes still return an object, which is why
        // callers check GetBakedData for null first.
        OcclusionCullingData* MakeData(const std::vector<uint8_t>& bytes)
        {
            OcclusionCullingData* data = m_Objects->Make<OcclusionCullingData>();
            data->SetPVSData(bytes.data(), bytes.size());
            return data;
        }
        // Runs the query for the camera in one job; returns the static visible list.
        std::vector<int32_t> Query(OcclusionCullingData* data, const OcclusionPortalStates* gates, const Vector3f& position, float direction,
            int staticCount, bool* occlusionKept = nullptr)
        {
            StaticCull cull(m_Module, data, gates, position, direction, staticCount);
            // Without this flag the query is split over several jobs, as the job tests below do
            // it; one job keeps these small cases independent of the merge.
            cull.parameters.singleQueryJob = 1;
            CreateJobQueue("Occlusion Jobs", "Occlusion Worker", 1);
            JobFence fence;
            ScheduleOcclusionQueryJobs(fence, cull.parameters, cull.output);
            // The wait must come before the flag and the list are read and before the queue is
            // destroyed, since the job writes into cull, a local of this function.
            WaitForJobFence(fence);
            DestroyJobQueue();
            if (occlusionKept != nullptr)
                *occlusionKept = cull.output.occlusionEnabled != 0;
            return cull.Visible();
        }

        // The two rooms' query from the near room looking at the closed portal; null when it failed.
        OcclusionVisibility* QueryFromTheNearRoomWithThePortalClosed(OcclusionPortalStates*& gates)
        {
            // The module is called directly on the test's thread, so no job queue is needed. The
            // gates are handed out even when the query fails; on success the caller owns both the
            // buffer and the gates and has to free both.
            OcclusionCullingData* data = MakeData(WritePortalOcclusionData(MakeTwoRoomPortalScene(0)));
            m_LastData = reinterpret_cast<uintptr_t>(data);
            gates = m_Module.CreatePortalStates(data->GetBakedData(), 1);
            m_Module.SetPortalState(gates, data->GetBakedData(), 0, false);
            // occlusionData stays 0 in these parameters: the query gets its data through the
            // buffer, which was created with it.
            SceneCullingParameters parameters = SceneCullingParameters();
            LookAlongZ(parameters, Vector3f(0, 0, 1), 1);
            parameters.portalState = gates;
            OcclusionVisibility* buffer = m_Module.CreateVisibility(reinterpret_cast<uintptr_t>(data), kMemTempJobAlloc);
            // True means failure here, so this branch is the error path. The last two arguments
            // are job 0 of 1, which makes this call cover the whole object range.
            if (m_Module.QueryPortalVisibility(buffer, parameters, 0, 0, 1))
            {
                m_Module.DestroyVisibility(buffer, kMemTempJobAlloc);
                return nullptr;
            }
            return buffer;
        }

        PortalOcclusionCullingModule m_Module;
        // The occlusion data of the last two-room query.
        uintptr_t m_LastData = 0;
        OcclusionCullingModuleInterface* m_Saved = nullptr;
        std::unique_ptr<SceneObjects> m_Objects = std::make_unique<SceneObjects>();
    };
}

TEST_F(PortalOcclusionTest, DataTheKitCannotReadIsRefusedWithTheWarning)
{
    // Each bad input starts from this valid scene and has one thing wrong, so a refusal can be
    // traced to the check the case names.
    const std::vector<uint8_t> good = WritePortalOcclusionData(MakeTwoRoomPortalScene(3));
    std::vector<uint8_t> badMagic = good;
    badMagic[0] ^= 0x55;
    std::vector<uint8_t> cut(good.begin(), good.end() - 1);
    PortalBakeScene badCell = MakeTwoRoomPortalScene(3);
    // The scene has cells 0 and 1, so 2 is the first index that does not exist.
    badCell.portals[0].cellB = 2;
    PortalBakeScene badRef = MakeTwoRoomPortalScene(3);
    badRef.objects[1].cells = {-1};
    // Gate ids start at 0, so an id equal to the limit is the first one refused. The next-to-last
    // id, limit minus 1, is shown to load in the gate-state test.
    PortalBakeScene farGate = MakeTwoRoomPortalScene(kPortalKitMaxGates);
    PortalBakeScene badBox = MakeTwoRoomPortalScene(3);
    // The minimum x now lies past the cell's maximum x, while the cell count and all indices stay
    // valid.
    badBox.cells[0].min[0] = 9;
    std::vector<uint8_t> hugeCount = good;
    // These are the three low bytes of the little-endian cell count, which becomes at least
    // 16,777,215. A loader that multiplied or allocated from it before comparing it with the size
    // would read far past these few bytes.
    hugeCount[8] = hugeCount[9] = hugeCount[10] = 0xFF;
    struct Case
    {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    // The last writer argument is the version: 0 and 2 are refused on either side of the accepted
    // 1. The newer one is also written big endian, so the version check is exercised in both byte
    // orders.
    const Case cases[] = {
        {"unknown magic", badMagic},
        {"older version", WritePortalOcclusionData(MakeTwoRoomPortalScene(3), false, 0)},
        {"newer version", WritePortalOcclusionData(MakeTwoRoomPortalScene(3), true, 2)},
        {"truncated", cut},
        {"header only", std::vector<uint8_t>(good.begin(), good.begin() + 12)},
        {"portal to a missing cell", WritePortalOcclusionData(badCell)},
        {"object in a negative cell", WritePortalOcclusionData(badRef)},
        {"inverted cell box", WritePortalOcclusionData(badBox)},
        {"gate past the largest scene", WritePortalOcclusionData(farGate)},
        {"cell count beyond the size", hugeCount},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A fresh capture for each case keeps the warnings of earlier cases out of its count.
        LogTestCapture capture;
        EXPECT_EQ(nullptr, m_Module.LoadOcclusionData(c.bytes.data(), c.bytes.size()));
        EXPECT_EQ(1, WarningsWith(capture, kDeprecatedOcclusionDataMessage));
    }
    LogTestCapture capture;
    EXPECT_EQ(nullptr, m_Module.LoadOcclusionData(nullptr, 10));
    EXPECT_EQ(nullptr, m_Module.LoadOcclusionData(good.data(), 0));
    EXPECT_TRUE(capture.ListenedTexts().empty());
}

TEST_F(PortalOcclusionTest, EitherByteOrderLoadsTheSameDataAndKeepsTheStoredBytes)
{
    PortalBakeScene scene = MakeTwoRoomPortalScene(7);
    // Object 1 gets an id that differs from its index, so a getter that returned the index would
    // fail below.
    scene.objects[1].userID = 12;
    for (bool bigEndian : {false, true})
    {
        SCOPED_TRACE(bigEndian ? "big endian" : "little endian");
        const std::vector<uint8_t> bytes = WritePortalOcclusionData(scene, bigEndian);
        BakedOcclusionData* baked = m_Module.LoadOcclusionData(bytes.data(), bytes.size());
        ASSERT_NE(nullptr, baked);
        // The block must start on a 16-byte boundary, whatever the alignment of the source vector.
        EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(baked) % 16);
        EXPECT_EQ(bytes.size(), m_Module.GetOcclusionDataSize(baked));
        // The loaded pointer can be read as the original file bytes, in either byte order.
        // Swapping the fields in place while loading would break this for one of the two cases, so
        // values have to be converted when they are read.
        EXPECT_EQ(bytes, std::vector<uint8_t>(reinterpret_cast<const uint8_t*>(baked), reinterpret_cast<const uint8_t*>(baked) + bytes.size()));
        EXPECT_EQ(2, m_Module.GetObjectCount(baked));
        EXPECT_EQ(0, m_Module.GetObjectUserID(baked, 0));
        EXPECT_EQ(12, m_Module.GetObjectUserID(baked, 1));
        // Index 2 is one past the last object, and it is answered with -1 instead of a read
        // outside the table.
        EXPECT_EQ(-1, m_Module.GetObjectUserID(baked, 2));
        // This block was loaded directly and belongs to no data object, so the test has to unload
        // it itself.
        m_Module.UnloadOcclusionData(baked);
    }
}

TEST_F(PortalOcclusionTest, GateStatesAreCappedAtTheDataGatesAndAnIndexPastThemIsRefused)
{
    // The largest gate id the data may name still loads.
    const std::vector<uint8_t> far = WritePortalOcclusionData(MakeTwoRoomPortalScene(kPortalKitMaxGates - 1));
    BakedOcclusionData* farBaked = m_Module.LoadOcclusionData(far.data(), far.size());
    ASSERT_NE(nullptr, farBaked);
    m_Module.UnloadOcclusionData(farBaked);

    const std::vector<uint8_t> bytes = WritePortalOcclusionData(MakeTwoRoomPortalScene(4));
    BakedOcclusionData* baked = m_Module.LoadOcclusionData(bytes.data(), bytes.size());
    ASSERT_NE(nullptr, baked);
    // A scene slice claiming a billion gates must not allocate them.
    OcclusionPortalStates* states = m_Module.CreatePortalStates(baked, 1 << 30);
    ASSERT_NE(nullptr, states);
    // The portal uses gate 4, so the data has gates 0 to 4, which is 5. The request for
    // 1,073,741,824 is cut down to that.
    EXPECT_EQ(5, EngineOcclusionCullingModule::GetGateCount(states));
    // Gates start open, before any SetPortalState call.
    EXPECT_TRUE(EngineOcclusionCullingModule::IsGateOpen(states, 4));
    {
        LogTestCapture capture;
        // Index 5 is the first one past the five states; it must give one warning and leave the
        // states alone.
        m_Module.SetPortalState(states, baked, 5, false);
        EXPECT_EQ(1, WarningsWith(capture, kInvalidPortalIndexMessage));
    }
    m_Module.ReleasePortalStates(states);
    m_Module.UnloadOcclusionData(baked);
}

TEST_F(PortalOcclusionTest, TheFloodPassesOpenPortalsInsideTheFrustumOnly)
{
    OcclusionCullingData* data = MakeData(WritePortalOcclusionData(MakeTwoRoomPortalScene(0)));
    ASSERT_NE(nullptr, data->GetBakedData());
    OcclusionPortalStates* gates = m_Module.CreatePortalStates(data->GetBakedData(), 1);
    ASSERT_NE(nullptr, gates);
    struct Case
    {
        const char* name;
        bool open;
        Vector3f position;
        float direction;
        std::vector<int32_t> visible;
    };
    // The near room spans z 0 to 10 and the far room z 10 to 20, with object 0 and object 1 in
    // them and the portal where they meet. In the third case the camera at z = 8 looks along -z:
    // the gate is open, but the portal at z = 10 lies behind it, so the flood stays in the near
    // room.
    const Case cases[] = {
        {"open portal ahead", true, Vector3f(0, 0, 1), 1, {0, 1}},
        {"closed portal ahead", false, Vector3f(0, 0, 1), 1, {0}},
        {"open portal behind the camera", true, Vector3f(0, 0, 8), -1, {0}},
        {"from the far room, open", true, Vector3f(0, 0, 19), -1, {0, 1}},
        {"from the far room, closed", false, Vector3f(0, 0, 19), -1, {1}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // One gate array serves all the cases, so each case sets its own state and does not depend
        // on the one before.
        m_Module.SetPortalState(gates, data->GetBakedData(), 0, c.open);
        bool kept = false;
        std::vector<int32_t> visible = Query(data, gates, c.position, c.direction, 2, &kept);
        // The flood starts in the camera's cell, so the order of the objects depends on the room
        // it starts from. Sorting leaves only the set to compare.
        std::sort(visible.begin(), visible.end());
        EXPECT_TRUE(kept);
        EXPECT_EQ(c.visible, visible);
    }
    // Outside every cell the query fails and the camera culls without occlusion.
    bool kept = true;
    // z = -3 lies in front of the near room, which starts at 0. kept starts true here, so the
    // check proves that the query cleared it.
    Query(data, gates, Vector3f(0, 0, -3), 1, 2, &kept);
    EXPECT_FALSE(kept);
    // Objects the static list has no place for are dropped.
    EXPECT_EQ((std::vector<int32_t>{0}), Query(data, nullptr, Vector3f(0, 0, 1), 1, 1));
    m_Module.ReleasePortalStates(gates);
}

TEST_F(PortalOcclusionTest, BoxesAreVisibleWhereTheyMeetAVisibleCell)
{
    OcclusionPortalStates* gates = nullptr;
    OcclusionVisibility* buffer = QueryFromTheNearRoomWithThePortalClosed(gates);
    ASSERT_NE(nullptr, buffer);
    EXPECT_TRUE(PortalOcclusionCullingModule::IsCellVisible(buffer, 0));
    EXPECT_FALSE(PortalOcclusionCullingModule::IsCellVisible(buffer, 1));
    // Along z, box 0 spans 14 to 16 in the hidden room, box 1 spans 4 to 6, and box 2 spans 9 to
    // 11 and so reaches into both rooms. Box 3 is at x = 40, outside both.
    const AABB boxes[] = {AABB(Vector3f(0, 0, 15), Vector3f(1, 1, 1)), AABB(Vector3f(0, 0, 5), Vector3f(1, 1, 1)),
        AABB(Vector3f(0, 0, 10), Vector3f(1, 1, 1)), AABB(Vector3f(40, 0, 5), Vector3f(1, 1, 1))};
    // The indices run downwards so that the expected {2, 1} proves the input order is kept; a
    // result sorted by index would read {1, 2}.
    int32_t indices[] = {3, 2, 1, 0};
    VisibleList list = {indices, 4, 0};
    m_Module.CullIndexedBoxes(boxes, m_Module.GetVisibilityOcclusionBuffer(buffer), list);
    EXPECT_EQ((std::vector<int32_t>{2, 1}), std::vector<int32_t>(indices, indices + list.count));
    m_Module.DestroyVisibility(buffer, kMemTempJobAlloc);
    m_Module.ReleasePortalStates(gates);
}

// Each query takes one scratch block under the job temp label: with one allocation allowed the
// answer is the unrestricted one; with none the query reports failure instead of an empty view.
TEST_F(PortalOcclusionTest, EachQueryTakesOneScratchBlockAndFailsWithoutIt)
{
    OcclusionCullingData* data = MakeData(WritePortalOcclusionData(MakeTwoRoomPortalScene(0)));
    ASSERT_NE(nullptr, data->GetBakedData());
    OcclusionPortalStates* gates = m_Module.CreatePortalStates(data->GetBakedData(), 1);
    m_Module.SetPortalState(gates, data->GetBakedData(), 0, true);
    SceneCullingParameters parameters = SceneCullingParameters();
    LookAlongZ(parameters, Vector3f(0, 0, 1), 1);
    parameters.portalState = gates;
    const uintptr_t occlusionData = reinterpret_cast<uintptr_t>(data);
    struct Case
    {
        const char* name;
        int allowed;
        bool failed;
    };
    // A limit of -1 means no limit. The case with one allowed allocation would fail if the query
    // took a second block under this label.
    const Case cases[] = {{"unrestricted", -1, false}, {"one allocation", 1, false}, {"none", 0, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The buffer comes from the same label, so it has to be created before the limit is set;
        // otherwise the case with none allowed would fail here and never reach the query.
        OcclusionVisibility* buffer = m_Module.CreateVisibility(occlusionData, kMemTempJobAlloc);
        ASSERT_NE(nullptr, buffer);
        MemoryManager::FailAllocationsForTests(kMemTempJobAlloc, c.allowed);
        const bool failed = m_Module.QueryPortalVisibility(buffer, parameters, 0, 0, 1);
        // The limit is lifted right after the query, ahead of the checks, so that it cannot affect
        // later allocations under this label.
        MemoryManager::FailAllocationsForTests(kMemTempJobAlloc, -1);
        EXPECT_EQ(c.failed, failed);
        if (!c.failed)
        {
            EXPECT_TRUE(PortalOcclusionCullingModule::IsCellVisible(buffer, 0));
            EXPECT_TRUE(PortalOcclusionCullingModule::IsCellVisible(buffer, 1));
        }
        m_Module.DestroyVisibility(buffer, kMemTempJobAlloc);
    }
    m_Module.ReleasePortalStates(gates);
}

TEST_F(PortalOcclusionTest, LightsBehindAClosedPortalLeaveTheRangeAndTheRestKeepTheirOrder)
{
    OcclusionPortalStates* gates = nullptr;
    SceneCullingOutput camera = SceneCullingOutput();
    camera.occlusionEnabled = 1;
    camera.occlusionBuffer = QueryFromTheNearRoomWithThePortalClosed(gates);
    ASSERT_NE(nullptr, camera.occlusionBuffer);
    // Lights 0 and 2 in the far room (light 2 reaches into the near one), 1 and 3 in the near one.
    const LightBoundingSphere spheres[] = {{Vector3f(0, 0, 15), 1}, {Vector3f(0, 0, 5), 1}, {Vector3f(0, 0, 14), 6}, {Vector3f(2, 0, 3), 1}};
    // Slot 0 holds a 7 that lies outside the range under test. The range starts at slot 1, so
    // compacting from the front of the array instead of the front of the range would overwrite it.
    int32_t indices[] = {7, 0, 1, 2, 3};
    LightCullingRangeJob job = {};
    job.spheres = spheres;
    job.visibleIndices = indices;
    job.cameraOcclusion = &camera;
    struct Case
    {
        const char* name;
        uint8_t enabled;
        std::vector<int32_t> kept;
    };
    // With occlusion on, light 0 spans z 14 to 16 and goes. Light 2 at z = 14 with radius 6 spans
    // 8 to 20, meets the near room and stays.
    const Case cases[] = {{"occlusion on", 1, {1, 2, 3}}, {"occlusion off", 0, {0, 1, 2, 3}}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        int32_t list[] = {7, 0, 1, 2, 3};
        // CullLights compacts the indices in place, so each case needs the full list again. It is
        // copied into the same array because job holds a pointer to it.
        std::copy(std::begin(list), std::end(list), indices);
        camera.occlusionEnabled = c.enabled;
        BlockRange range = {1, 4, 1};
        m_Module.CullLights(job, range);
        EXPECT_EQ(c.kept, std::vector<int32_t>(indices + 1, indices + 1 + range.rangeSize));
        EXPECT_EQ(7, indices[0]);
    }
    m_Module.DestroyVisibility(camera.occlusionBuffer, kMemTempJobAlloc);
    m_Module.ReleasePortalStates(gates);
}

TEST_F(PortalOcclusionTest, CullingGroupSpheresAreSeenInsideTheFrustumInAVisibleCellAndClearedOnlyWhenAsked)
{
    OcclusionCullingData* data = MakeData(WritePortalOcclusionData(MakeTwoRoomPortalScene(0)));
    ASSERT_NE(nullptr, data->GetBakedData());
    OcclusionPortalStates* gates = m_Module.CreatePortalStates(data->GetBakedData(), 1);
    // From z = 1 along +z: ahead in the near room, ahead in the far room, behind the camera and
    // beside the view in the near room, and outside every cell.
    const Vector4f spheres[] = {{0, 0, 5, 1}, {0, 0, 15, 1}, {0, 0, 0.2f, 0.1f}, {4, 0, 2, 0.1f}, {0, 0, 30, 1}};
    // The 0x01 in the states stands for a bit owned by someone else: the call may change only
    // 0x80, so 0x01 has to survive each case.
    const uint8_t bit = 0x80;
    // Sphere 3 at x = 4 has depth 1, where the view is only 1 unit wide to each side, so the
    // planes reject it although its cell is visible. In the last row nothing is cleared: spheres
    // 1, 2 and 4 are not seen but keep their old 0x81, while sphere 3 keeps 0x01.
    const struct
    {
        bool open;
        bool clear;
        std::vector<uint8_t> initial, expected;
    } cases[] = {
        {true, true, {0x01, 0x81, 0x81, 0x81, 0x81}, {0x81, 0x81, 0x01, 0x01, 0x01}},
        {false, true, {0x01, 0x81, 0x81, 0x81, 0x81}, {0x81, 0x01, 0x01, 0x01, 0x01}},
        {false, false, {0x01, 0x81, 0x81, 0x01, 0x81}, {0x81, 0x81, 0x81, 0x01, 0x81}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.open ? "open" : "closed") + (c.clear ? ", clearing" : ", keeping"));
        // The gate has to be set before the query is created: CullSpheres takes no gate states and
        // works from the flood the query already holds.
        m_Module.SetPortalState(gates, data->GetBakedData(), 0, c.open);
        SceneCullingParameters parameters = SceneCullingParameters();
        LookAlongZ(parameters, Vector3f(0, 0, 1), 1);
        parameters.occlusionData = reinterpret_cast<uintptr_t>(data);
        parameters.portalState = gates;
        const void* query = m_Module.CreateCullingGroupQuery(parameters);
        ASSERT_NE(nullptr, query);
        std::vector<uint8_t> states = c.initial;
        m_Module.CullSpheres(spheres, query, 0, 5, states.data(), bit, c.clear);
        EXPECT_EQ(c.expected, states);
        // Only [start, end) is touched.
        std::vector<uint8_t> slice(5, 0x01);
        // The slice covers sphere 1 alone, the one in the far room, so its result follows the
        // gate. Spheres 0 and 2 to 4 must keep 0x01, although sphere 0 would be seen.
        m_Module.CullSpheres(spheres, query, 1, 2, slice.data(), bit, true);
        EXPECT_EQ((std::vector<uint8_t>{0x01, uint8_t(c.open ? 0x81 : 0x01), 0x01, 0x01, 0x01}), slice);
        m_Module.ReleaseCullingGroupQuery(query);
    }
    // A camera in no cell gives no query: the groups fall back to their planes.
    SceneCullingParameters outside = SceneCullingParameters();
    // x = 40 lies beside both rooms, while z = 1 would be inside the near one, so the cell lookup
    // has to test more than the depth.
    LookAlongZ(outside, Vector3f(40, 0, 1), 1);
    outside.occlusionData = reinterpret_cast<uintptr_t>(data);
    outside.portalState = gates;
    EXPECT_EQ(nullptr, m_Module.CreateCullingGroupQuery(outside));
    m_Module.ReleasePortalStates(gates);
}

// A row of cells along z with a portal between neighbours, objects spanning one to three cells; the
// six-job query, merged, lists each visible object once, in job order.
class PortalOcclusionJobsTest : public PortalOcclusionTest, public ::testing::WithParamInterface<int>
{
};

TEST_P(PortalOcclusionJobsTest, SixJobsMergeToTheSerialQuery)
{
    JobTestWatchdog watchdog("occlusion jobs test", 120);
    // A fixed seed gives the same scene on each run, so a failure can be repeated.
    std::mt19937 random(5);
    PortalBakeScene scene;
    const int cells = 40;
    for (int c = 0; c < cells; ++c)
        scene.cells.push_back({{-5, -5, float(c * 10)}, {5, 5, float(c * 10 + 10)}});
    // Portal c is a thin slab around the wall between cells c and c + 1 and uses gate c. Portal 0
    // spans z 9.9 to 10.1; 40 cells give 39 portals with gates 0 to 38.
    for (int c = 0; c + 1 < cells; ++c)
        scene.portals.push_back({{{-2, -2, c * 10 + 9.9f}, {2, 2, c * 10 + 10.1f}}, c, c + 1, c});
    const int objectCount = 3000;
    for (int i = 0; i < objectCount; ++i)
    {
        const int first = int(random() % cells);
        // The span is cut at the end of the row: an object that starts in cell 38 and draws a span
        // of 3 gets 2 cells. Its box stays one unit inside them, here z 381 to 399, so it does not
        // touch a cell it does not list.
        const int span = std::min(cells - first, 1 + int(random() % 3));
        // The user id equals the object's index in the scene, so the ids collected as the
        // reference can be compared directly with the visible indices.
        PortalBakeObject object{{{-1, -1, float(first * 10 + 1)}, {1, 1, float((first + span) * 10 - 1)}}, i, {}};
        for (int c = first; c < first + span; ++c)
            object.cells.push_back(c);
        scene.objects.push_back(object);
    }
    OcclusionCullingData* data = MakeData(WritePortalOcclusionData(scene));
    ASSERT_NE(nullptr, data->GetBakedData());
    OcclusionPortalStates* gates = m_Module.CreatePortalStates(data->GetBakedData(), cells - 1);
    // The view reaches cell 9 (far plane 100); the portal after cell 6 is closed.
    m_Module.SetPortalState(gates, data->GetBakedData(), 6, false);

    // Gate 6 joins cells 6 and 7, so the camera in cell 0 sees cells 0 to 6. The cells of an
    // object are listed in ascending order, so testing the first is enough: an object in cells 6
    // to 8 counts as visible, one in 7 to 9 does not.
    std::vector<int32_t> expected;
    for (const PortalBakeObject& object : scene.objects)
        if (object.cells.front() <= 6)
            expected.push_back(object.userID);

    CreateJobQueue("Occlusion Jobs", "Occlusion Worker", GetParam());
    // The scene and the result are the same each time; repeating gives the workers a chance to
    // finish in different orders.
    for (int iteration = 0; iteration < 50; ++iteration)
    {
        // The list has a place for each of the 3000 objects, so nothing is dropped for lack of
        // room. singleQueryJob stays 0, which lets the query split.
        StaticCull cull(m_Module, data, gates, Vector3f(0, 0, 1), 1, objectCount);
        JobFence fence;
        ScheduleOcclusionQueryJobs(fence, cull.parameters, cull.output);
        JobFenceList culling;
        // The culling jobs take the query's fence as their dependency, so they start after the
        // query has finished and waiting on the culling fence covers both.
        ScheduleSceneCullingJobs(culling, fence, cull.parameters, cull.output);
        WaitForJobFence(culling.GetFence());
        ASSERT_EQ(1, cull.output.occlusionEnabled);
        // Job ranges are contiguous and ascending, so the merge gives ascending object indices.
        ASSERT_EQ(expected, cull.Visible()) << "iteration " << iteration;
    }
    DestroyJobQueue();
    m_Module.ReleasePortalStates(gates);
}

// One worker runs the jobs without overlap, four let them run side by side; both must give the
// same list.
INSTANTIATE_TEST_SUITE_P(Workers, PortalOcclusionJobsTest, ::testing::Values(1, 4));

TEST_F(PortalOcclusionTest, ShadowCastersStayWhereTheirBoxSweptAlongTheLightMeetsAReceiverTheCameraSees)
{
    OcclusionPortalStates* gates = nullptr;
    OcclusionVisibility* camera = QueryFromTheNearRoomWithThePortalClosed(gates);
    ASSERT_NE(nullptr, camera);
    // Renderers in the near room (seen: a receiver) and behind the closed portal (not one).
    const Vector3f receivers[] = {Vector3f(-1, -1, 4), Vector3f(1, 1, 6), Vector3f(-1, -1, 14), Vector3f(1, 1, 16)};
    // Receiver boxes come as minimum and maximum pairs, so index i refers to entries 2i and 2i +
    // 1: index 1 is the box from z 14 to 16 behind the closed portal.
    const int32_t receiverIndices[] = {0, 1};
    // Casters use centre and half-size instead. Caster 0 is above the seen receiver and caster 1
    // above the hidden one; caster 2 is below, and casters 3 and 4 are above but 3 units to the +x
    // and -x side.
    const AABB casters[] = {AABB(Vector3f(0, 3, 5), Vector3f(0.5f, 0.5f, 0.5f)), AABB(Vector3f(0, 3, 15), Vector3f(0.5f, 0.5f, 0.5f)),
        AABB(Vector3f(0, -4, 5), Vector3f(0.5f, 0.5f, 0.5f)), AABB(Vector3f(3, 3, 5), Vector3f(0.5f, 0.5f, 0.5f)),
        AABB(Vector3f(-3, 3, 5), Vector3f(0.5f, 0.5f, 0.5f))};
    // One over the square root of two, so the slanted directions have length 1.
    const float s = 0.70710678f;
    // Going down and along +x, caster 4 slides over the receiver and caster 3 moves away from it.
    // Caster 0 only just touches: after 1.5 units on both axes its lower edge is at y = 1 and its
    // near side at x = 1, the receiver's corner, and it is still expected to stay. The range 1 to
    // 4 leaves out both 0 and 4, so its answer is an empty list, not a failure.
    const struct
    {
        const char* name;
        Vector3f direction;
        int32_t start;
        int32_t end;
        std::vector<int32_t> kept;
    } cases[] = {
        {"straight down", Vector3f(0, -1, 0), 0, 5, {0}},
        {"down and along +x", Vector3f(s, -s, 0), 0, 5, {0, 4}},
        {"down and along -x", Vector3f(-s, -s, 0), 0, 5, {0, 3}},
        {"up: every caster lies below or beside", Vector3f(0, 1, 0), 0, 5, {2}},
        {"a range of the list", Vector3f(s, -s, 0), 1, 4, {}},
    };
    for (const auto& c : cases)
    {
        const uintptr_t shadow = m_Module.CreateShadowCullingData(m_LastData);
        ASSERT_NE(0u, shadow);
        // This has to run before CullShadowCasters, since it stores the receivers and the light
        // direction in the block the casters are tested against.
        m_Module.PrepareShadowCulling(shadow, camera, receivers, receiverIndices, 2, c.direction);
        EXPECT_EQ(1, PortalOcclusionCullingModule::GetShadowReceiverCount(shadow)) << c.name;
        int32_t storage[5] = {};
        VisibleList out = {storage, 0, 0};
        ASSERT_TRUE(m_Module.CullShadowCasters(shadow, casters, 5, c.start, c.end, out)) << c.name;
        EXPECT_EQ(c.kept, std::vector<int32_t>(storage, storage + out.count)) << c.name;
        // The range ends at 5 while the list is declared to hold 4, so the call must refuse it,
        // even though the array behind it really has five boxes.
        VisibleList past = {storage, 0, 0};
        EXPECT_FALSE(m_Module.CullShadowCasters(shadow, casters, 4, 0, 5, past)) << "a range past the list's size: " << c.name;
        m_Module.DestroyShadowCullingData(shadow);
    }
    m_Module.DestroyVisibility(camera, kMemTempJobAlloc);
    m_Module.ReleasePortalStates(gates);
}

TEST_F(PortalOcclusionTest, ShadowCullingGivesNoAnswerWithoutTheCamerasVisibilityOrWhenItsReceiversDoNotFit)
{
    OcclusionPortalStates* gates = nullptr;
    OcclusionVisibility* camera = QueryFromTheNearRoomWithThePortalClosed(gates);
    ASSERT_NE(nullptr, camera);
    EXPECT_EQ(0u, m_Module.CreateShadowCullingData(0)) << "no occlusion data";
    // More near-room receivers than the 53,248-byte block holds.
    std::vector<Vector3f> boxes;
    std::vector<int32_t> indices;
    // The boxes are identical and lie in the visible near room, so each one counts as a receiver
    // and only the block's capacity limits them.
    for (int32_t i = 0; i < 3000; ++i)
    {
        boxes.push_back(Vector3f(-1, -1, 4));
        boxes.push_back(Vector3f(1, 1, 6));
        indices.push_back(i);
    }
    const AABB caster(Vector3f(0, 3, 5), Vector3f(0.5f, 0.5f, 0.5f));
    // A receiver count of -1 means there is no answer, which is different from 0 receivers. One
    // box is two Vector3f, 24 bytes, so 2217 boxes come to 53,208 bytes, just under the block's
    // 53,248.
    const struct
    {
        const char* name;
        const OcclusionVisibility* camera;
        int32_t count;
        int32_t receivers;
    } cases[] = {{"no camera visibility", nullptr, 2, -1}, {"too many receivers", camera, 3000, -1}, {"as many as fit", camera, 2217, 2217}};
    for (const auto& c : cases)
    {
        const uintptr_t shadow = m_Module.CreateShadowCullingData(m_LastData);
        ASSERT_NE(0u, shadow);
        m_Module.PrepareShadowCulling(shadow, c.camera, boxes.data(), indices.data(), c.count, Vector3f(0, -1, 0));
        EXPECT_EQ(c.receivers, PortalOcclusionCullingModule::GetShadowReceiverCount(shadow)) << c.name;
        int32_t storage[1] = {};
        VisibleList out = {storage, 0, 0};
        // False tells the caller to fall back on the light's planes and not to read the list; true
        // makes the list the answer, even if it is empty.
        EXPECT_EQ(c.receivers >= 0, m_Module.CullShadowCasters(shadow, &caster, 1, 0, 1, out)) << c.name;
        m_Module.DestroyShadowCullingData(shadow);
    }
    m_Module.DestroyVisibility(camera, kMemTempJobAlloc);
    m_Module.ReleasePortalStates(gates);
}
