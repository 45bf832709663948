// Culling groups: sphere counts, distance refusals, bands and visibility per mode against a serial
// reference for several worker counts, the two event calls, erase and query bounds, and groups
// whose finaliser ran on another thread being freed by the main thread only, and the occlusion
// module's sphere query standing in for the planes.
#include "Runtime/Camera/Culling/CullingGroup.h"

#include "Runtime/Camera/OcclusionCullingModuleInterface.h"
#include "Runtime/Camera/SceneCulling.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Jobs/JobTestWatchdog.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Math/Plane.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/ModuleInterfaces.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace
{
    // One call of the event hook. The events are copied out of the caller's buffer so that a test
    // can still read them once the call has returned.
    struct SentEvents
    {
        uint32_t handle;
        std::vector<CullingGroupEvent> events;
    };
    // The hooks are plain functions with no user pointer, so what they record lands in file-wide
    // lists. SetUp empties both, or a test would see the calls of the one before it.
    std::vector<SentEvents> s_Sent;
    std::vector<uint32_t> s_Released;

    void RecordEvents(uint32_t handle, CullingGroupEvent* events, int32_t count)
    {
        // A call with no events is recorded too, as an entry with an empty vector, which lets a
        // test tell an empty call from one that never came.
        s_Sent.push_back({handle, std::vector<CullingGroupEvent>(events, events + count)});
    }
    void RecordRelease(uint32_t handle) { s_Released.push_back(handle); }
    const CullingGroupScriptingHooks kRecordingHooks = {RecordEvents, RecordRelease};

    const int32_t kCamera = 4242;
    const int32_t kOtherCamera = 77;

    // The box |x|, |y|, |z| <= 10 as six inward planes.
    SceneCullingParameters BoxParameters()
    {
        SceneCullingParameters parameters{};
        // Each plane keeps the points where dot(normal, p) + 10 is not negative. For normal (1, 0,
        // 0) a centre at x = -12 gives -2, so a sphere there needs a radius of at least 2 to count
        // as inside.
        const Vector3f normals[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
        for (int i = 0; i < 6; ++i)
            parameters.cullingPlanes[i] = Plane(normals[i], 10);
        parameters.cameraInstanceID = kCamera;
        return parameters;
    }

    // What one sphere's state must be after culling by the box from a given reference.
    uint8_t ReferenceState(const Vector4f& s, uint8_t mode, const std::vector<float>& distances, const Vector3f& reference)
    {
        uint8_t state = 0;
        if (mode & kCullingGroupModeDistance)
        {
            // The radius is taken off as a square, not off the length. At 6 from the reference
            // with radius 2, q is 36 - 4 = 32 and a distance of 5 is passed, while (6 - 2) squared
            // = 16 would not pass it.
            const float q = (s.x - reference.x) * (s.x - reference.x) + (s.y - reference.y) * (s.y - reference.y) +
                (s.z - reference.z) * (s.z - reference.z) - s.w * s.w;
            for (float d : distances)
                state += d * d < q;
        }
        // Each axis is tested alone, as six plane tests would do, so a sphere near an edge can
        // pass without touching the box: (12, 12, 0) with radius 2 gives 2 <= 2 twice, although
        // the edge is about 2.83 away.
        const bool inside = std::fabs(s.x) - 10 <= s.w && std::fabs(s.y) - 10 <= s.w && std::fabs(s.z) - 10 <= s.w;
        bool visible = (mode & kCullingGroupModeVisibility) && inside;
        // A sphere past the last finite distance is hidden even inside the box: with {5, 10} a
        // state of 2 equals the list's size. The mode is tested first because back() must not be
        // called on an empty list.
        if ((mode & kCullingGroupModeDistance) && !std::isinf(distances.back()) && state >= distances.size())
            visible = false;
        return state | (visible ? kCullingGroupVisibleBit : 0);
    }

    // Runs each test once per worker count, with a job queue, the recording hooks and a watchdog
    // around it. Groups made by a test are owned by m_Groups and deleted in TearDown, so a test
    // may dispose a listed group but must not delete it.
    class CullingGroupTest : public ::testing::TestWithParam<int>
    {
    protected:
        void SetUp() override
        {
            m_Watchdog = std::make_unique<JobTestWatchdog>("culling group test", 120);
            CreateJobQueue("Culling Group Jobs", "Culling Group Worker", GetParam());
            SetCullingGroupScriptingHooks(&kRecordingHooks);
            s_Sent.clear();
            s_Released.clear();
        }
        void TearDown() override
        {
            // The groups go while the hooks and the job queue are still in place, so that releases
            // made on deletion reach the recorder.
            for (CullingGroup* group : m_Groups)
                KAVRI_DELETE(group, kMemCulling);
            // Frees what a test handed to the finaliser path but no later cull picked up; without
            // it the registry count below could not reach zero.
            DisposePendingCullingGroups();
            SetCullingGroupScriptingHooks(nullptr);
            DestroyJobQueue();
            EXPECT_EQ(0u, GetCullingGroupRegistry().GetCount());
        }
        // Uses two handles, the given one for the group and the next for its sphere array, which
        // is why callers number their groups in steps of two or more. The group works on the
        // vector's own storage, so the vector must be filled before this call and must not
        // reallocate while the group is in use.
        CullingGroup* Make(uint32_t handle, std::vector<Vector4f>& spheres)
        {
            CullingGroup* group = KAVRI_NEW(CullingGroup, kMemCulling)(handle);
            group->SetTargetCamera(kCamera);
            group->SetBoundingSpheres(spheres.data(), static_cast<int32_t>(spheres.size()), handle + 1);
            m_Groups.push_back(group);
            return group;
        }
        // The box parameters name kCamera whatever the argument is; the camera passed on its own
        // picks the mode of each group. The first null stands where the occlusion test passes its
        // flag, so here the planes decide visibility.
        void Cull(int32_t camera = kCamera)
        {
            SceneCullingParameters parameters = BoxParameters();
            UpdateCullingGroupsForCamera(GetCullingGroupRegistry(), parameters, camera, nullptr, nullptr);
        }

        // Kept in the order of creation, which the many-groups test relies on when it pairs
        // m_Groups[g] with spheres[g].
        std::vector<CullingGroup*> m_Groups;
        std::unique_ptr<JobTestWatchdog> m_Watchdog;
        LogTestCapture m_Log;
    };
}

TEST_P(CullingGroupTest, NewGroupIsEnabledAndTheSphereCountFollowsTheArray)
{
    std::vector<Vector4f> spheres(10, Vector4f(0, 0, 0, 1));
    // Made by hand rather than with Make, so that the group can be looked at before it has an
    // array; adding it to m_Groups still hands its deletion to TearDown.
    CullingGroup* group = KAVRI_NEW(CullingGroup, kMemCulling)(5);
    m_Groups.push_back(group);
    EXPECT_TRUE(group->IsEnabled());
    EXPECT_EQ(0, group->GetSphereCount());
    group->SetBoundingSpheres(spheres.data(), 10, 6);
    EXPECT_EQ(10, group->GetSphereCount());
    // One past the array's ten spheres, and a negative count. Each refusal keeps the count at 10
    // and prints one message, hence the two messages expected below.
    for (int32_t refused : {11, -1})
    {
        group->SetBoundingSphereCount(refused);
        EXPECT_EQ(10, group->GetSphereCount()) << refused;
    }
    EXPECT_EQ(2u, m_Log.printed.size());
    EXPECT_NE(std::string::npos, m_Log.AllPrinted().find(kCullingGroupSphereCountMessage));

    // Disabling twice must be harmless: the second call finds the group already off the list and
    // must not remove anything else.
    group->SetEnabled(false);
    group->SetEnabled(false);
    EXPECT_FALSE(group->IsEnabled());
    EXPECT_EQ(0u, GetCullingGroupRegistry().GetCount());
    group->SetEnabled(true);
    EXPECT_EQ(1u, GetCullingGroupRegistry().GetCount());

    // A new array releases the old one's handle; null leaves no spheres.
    group->SetBoundingSpheres(nullptr, 0, 0);
    EXPECT_EQ(0, group->GetSphereCount());
    // Handle 6 belonged to the array and is released once. The group's own handle 5 is not in the
    // list, because the group is still alive.
    EXPECT_EQ(std::vector<uint32_t>{6}, s_Released);
}

TEST_P(CullingGroupTest, BoundingDistancesAreRefusedWhenUnsortedOrTooMany)
{
    std::vector<Vector4f> spheres(1, Vector4f(0, 0, 0, 0));
    CullingGroup* group = Make(10, spheres);
    // The largest count accepted. A state is one byte whose top bit marks visibility, so the band
    // has seven bits and 127 is its highest value.
    std::vector<float> accepted(127);
    for (size_t i = 0; i < accepted.size(); ++i)
        accepted[i] = float(i);
    std::vector<float> tooMany(128, 1.0f);
    const float unsorted[] = {10, 5};
    const struct
    {
        const float* distances;
        int32_t count;
        bool accepted;
        int32_t countAfter;
        const char* message;
    } cases[] = {
        {accepted.data(), 127, true, 127, nullptr},
        {tooMany.data(), 128, false, 127, "CullingGroup only supports a maximum of 127 bounding distances."},
        {unsorted, 2, false, 127, kCullingGroupUnsortedMessage},
        {nullptr, 5, true, 0, nullptr},
    };
    // The cases share one group and depend on their order: both refusals must leave the 127
    // distances of the first case standing, and the last case, null with a count of 5, is accepted
    // and clears them.
    for (const auto& c : cases)
    {
        m_Log.printed.clear();
        EXPECT_EQ(c.accepted, group->SetBoundingDistances(c.distances, c.count)) << c.count;
        EXPECT_EQ(c.countAfter, group->GetDistanceCount()) << c.count;
        if (c.message != nullptr)
            EXPECT_NE(std::string::npos, m_Log.AllPrinted().find(c.message)) << m_Log.AllPrinted();
        else
            EXPECT_TRUE(m_Log.printed.empty());
    }
    const float squared[] = {3};
    group->SetBoundingDistances(squared, 1);
    // 3 is stored as 9, and reading the fourth component shows that the value fills the whole
    // vector.
    EXPECT_EQ(9.0f, group->GetSquaredDistances()[0].w) << "stored squared, four times";
    // With distances set, the target camera gets bands and visibility, while a different camera
    // still gets the bands.
    EXPECT_EQ(kCullingGroupModeBoth, group->GetCullingMode(kCamera));
    EXPECT_EQ(kCullingGroupModeDistance, group->GetCullingMode(kOtherCamera));
}

TEST_P(CullingGroupTest, BandsAndVisibilityPerDistanceSet)
{
    const float inf = std::numeric_limits<float>::infinity();
    // The band is the number of distances passed. For {5, 10} and a point at 7, 49 is above 25 but
    // not above 100, so the band is 1. For the sphere at y = 30, the centre lies 20 beyond the
    // box, so radius 25 reaches it and radius 5 does not.
    const struct
    {
        std::vector<float> distances;
        Vector4f sphere;
        int32_t camera;
        int32_t band;
        bool visible;
    } cases[] = {
        {{5, 10}, {7, 0, 0, 0}, kCamera, 1, true},
        {{5, 10}, {20, 0, 0, 0}, kCamera, 2, false}, // beyond the last finite distance
        {{5, inf}, {20, 0, 0, 0}, kCamera, 1, false}, // outside the box, not by distance
        {{5, inf}, {9, 0, 0, 0}, kCamera, 1, true},
        {{5, 10}, {6, 0, 0, 2}, kCamera, 1, true},   // 36 - 4 is past 25 only
        {{}, {0, 30, 0, 25}, kCamera, 0, true},      // touching the box through its radius
        {{}, {0, 30, 0, 5}, kCamera, 0, false},
        {{5, 10}, {7, 0, 0, 0}, kOtherCamera, 1, false}, // another camera: bands only
        {{}, {0, 0, 0, 1}, kOtherCamera, 0, false},
    };
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i)
    {
        const auto& c = cases[i];
        std::vector<Vector4f> spheres(1, c.sphere);
        CullingGroup* group = Make(100 + 2 * uint32_t(i), spheres);
        group->SetDistanceReferencePoint(Vector3f(0, 0, 0));
        group->SetBoundingDistances(c.distances.empty() ? nullptr : c.distances.data(), int32_t(c.distances.size()));
        Cull(c.camera);
        EXPECT_EQ(c.band, group->GetDistance(0)) << i;
        EXPECT_EQ(c.visible, group->IsVisible(0)) << i;
        // Takes the group out of the following cases' culls. The object stays in m_Groups, so it
        // must stand being deleted after it was disposed.
        group->Dispose();
    }
}

TEST_P(CullingGroupTest, StatesOfManyGroupsEqualTheSerialReference)
{
    // The seed depends on the worker count, so the two runs cull different spheres, yet each run
    // repeats exactly.
    std::mt19937 random(GetParam() + 11);
    // Centres spread over three times the box's width put about one in 27 inside it before radii
    // count, so both answers turn up in the larger groups.
    std::uniform_real_distribution<float> position(-30, 30), radius(0, 4);
    // Mixes an empty group and a tiny one with large ones, so that the results must hold however
    // the spheres are divided among the jobs.
    const size_t sizes[] = {1000, 7, 0, 300, 2600};
    std::vector<std::vector<Vector4f>> spheres(sizeof(sizes) / sizeof(sizes[0]));
    const std::vector<float> distances[] = {{}, {10, 20}, {5}, {3, 8, std::numeric_limits<float>::infinity()}, {15, 40}};
    const Vector3f reference(2, -1, 3);
    for (size_t g = 0; g < spheres.size(); ++g)
    {
        for (size_t i = 0; i < sizes[g]; ++i)
            spheres[g].push_back(Vector4f(position(random), position(random), position(random), radius(random)));
        CullingGroup* group = Make(200 + 2 * uint32_t(g), spheres[g]);
        group->SetDistanceReferencePoint(reference);
        group->SetBoundingDistances(distances[g].empty() ? nullptr : distances[g].data(), int32_t(distances[g].size()));
        // Group 3 targets another camera, so this cull gives it bands only. The comparison below
        // asks each group for its mode and hands that to the reference.
        if (g == 3)
            group->SetTargetCamera(kOtherCamera);
    }
    Cull();
    for (size_t g = 0; g < spheres.size(); ++g)
    {
        const uint8_t mode = m_Groups[g]->GetCullingMode(kCamera);
        for (size_t i = 0; i < sizes[g]; ++i)
            ASSERT_EQ(ReferenceState(spheres[g][i], mode, distances[g], reference), m_Groups[g]->GetStates()[i]) << g << " " << i;
    }
}

// One cull makes two hook calls for a group with changes: the first carries the spheres that
// became visible, the second the remaining changes.
TEST_P(CullingGroupTest, BecomingVisibleIsReportedFirstAndEveryOtherChangeSecond)
{
    std::vector<Vector4f> spheres = {{0, 0, 0, 1}, {50, 0, 0, 1}, {0, 0, 0, 1}};
    CullingGroup* group = Make(300, spheres);
    CullingGroup* other = Make(400, spheres);
    other->SetTargetCamera(kOtherCamera);
    Cull();
    // Only the target group is told; both calls happen, the second one empty.
    ASSERT_EQ(2u, s_Sent.size());
    EXPECT_EQ(300u, s_Sent[0].handle);
    ASSERT_EQ(2u, s_Sent[0].events.size());
    EXPECT_EQ(0, s_Sent[0].events[0].index);
    // Sphere 1 starts hidden and stays hidden, so it causes no event and the list goes from index
    // 0 to 2.
    EXPECT_EQ(2, s_Sent[0].events[1].index);
    EXPECT_EQ(0, s_Sent[0].events[1].previousState);
    EXPECT_EQ(kCullingGroupVisibleBit, s_Sent[0].events[1].currentState);
    EXPECT_TRUE(s_Sent[1].events.empty());

    // Sphere 0 leaves the box, sphere 1 enters it.
    spheres[0] = Vector4f(0, 50, 0, 1);
    // The array is changed in place, and the next cull picks it up without another
    // SetBoundingSpheres. Sphere 2 stays visible, which is why each call below holds a single
    // event.
    spheres[1] = Vector4f(1, 0, 0, 1);
    s_Sent.clear();
    Cull();
    ASSERT_EQ(2u, s_Sent.size());
    ASSERT_EQ(1u, s_Sent[0].events.size());
    EXPECT_EQ(1, s_Sent[0].events[0].index);
    ASSERT_EQ(1u, s_Sent[1].events.size());
    EXPECT_EQ(0, s_Sent[1].events[0].index);
    EXPECT_EQ(kCullingGroupVisibleBit, s_Sent[1].events[0].previousState);
    EXPECT_EQ(0, s_Sent[1].events[0].currentState);
    // Once the events are sent, the previous states match the current ones; otherwise the next
    // cull would report the same changes again.
    EXPECT_EQ(group->GetStates()[0], group->GetPreviousStates()[0]);
}

TEST_P(CullingGroupTest, EraseSwapBackRefusesIndicesOutsideTheCount)
{
    std::vector<Vector4f> spheres = {{0, 0, 0, 1}, {1, 0, 0, 1}, {2, 0, 0, 1}};
    CullingGroup* group = Make(500, spheres);
    // Just below the range, exactly the count, and the lowest integer; each must leave all three
    // spheres and print the index message.
    for (int32_t refused : {-1, 3, INT32_MIN})
    {
        m_Log.printed.clear();
        group->EraseSwapBack(refused);
        EXPECT_EQ(3, group->GetSphereCount()) << refused;
        EXPECT_NE(std::string::npos, m_Log.AllPrinted().find(kCullingGroupIndexMessage)) << refused;
    }
    // A hand-written state, the visible bit with band 5, to show that the state byte moves along
    // with its sphere.
    group->GetStates()[2] = 0x85;
    group->EraseSwapBack(0);
    EXPECT_EQ(2, group->GetSphereCount());
    EXPECT_EQ(2.0f, spheres[0].x) << "the last sphere moves into the slot";
    EXPECT_EQ(0x85, group->GetStates()[0]);
    group->EraseSwapBack(1);
    EXPECT_EQ(1, group->GetSphereCount());
    EXPECT_EQ(2.0f, spheres[0].x) << "erasing the last only shrinks";
}

TEST_P(CullingGroupTest, QueryIndicesScansFromFirstWithoutOverflow)
{
    std::vector<Vector4f> spheres(8, Vector4f(0, 0, 0, 1));
    CullingGroup* group = Make(600, spheres);
    // The top bit is visibility and the rest the band, so 0x81 is visible in band 1. Asking for
    // visible and band 1 finds indices 1, 3 and 6.
    const uint8_t states[8] = {0x80, 0x81, 0x00, 0x81, 0x01, 0x80, 0x81, 0x02};
    for (int i = 0; i < 8; ++i)
        group->GetStates()[i] = states[i];
    const struct
    {
        bool visible;
        int32_t distance;
        int32_t options;
        bool withResult;
        // The range limits the indices scanned, not the matches found: from 2 with length 2 only
        // states 2 and 3 are looked at, so index 6 is not reported although there would be room
        // for it.
        int32_t first;
        int32_t length;
        std::vector<int32_t> expected;
    } cases[] = {
        {true, 1, 0, true, 0, 8, {1, 3, 6}},
        {true, 1, 0, true, 2, 2, {3}},
        {false, 0, kCullingGroupQueryIgnoreDistance, true, 0, 8, {2, 4, 7}},
        {true, 0, kCullingGroupQueryIgnoreVisibility, true, 0, 8, {0, 2, 5}},
        {false, 0, 3, true, 5, 100, {5, 6, 7}},
        {false, 0, 3, true, 3, INT32_MAX, {3, 4, 5, 6, 7}}, // first + length past 2^31
        {true, 1, 0, false, 2, 0, {3, 6}},                  // no result array: counted to the end
        {false, 0, 3, true, -1, 8, {}},
        {false, 0, 3, true, 8, 8, {}},
        {false, 0, 3, true, 2, -5, {}},
    };
    for (const auto& c : cases)
    {
        // -7 can never be a returned index, so the slot just after the results shows whether the
        // query wrote too far. Without a result array, slot 0 must still hold it.
        std::vector<int32_t> result(16, -7);
        const int32_t count = group->QueryIndices(c.visible, c.distance, c.options, c.withResult ? result.data() : nullptr, c.first, c.length);
        ASSERT_EQ(int32_t(c.expected.size()), count) << c.first << " " << c.length;
        if (c.withResult)
            EXPECT_EQ(c.expected, std::vector<int32_t>(result.begin(), result.begin() + count));
        EXPECT_EQ(-7, result[c.withResult ? count : 0]);
    }
}

TEST_P(CullingGroupTest, FinalizedGroupIsFreedByTheMainThreadBeforeTheNextCull)
{
    std::vector<Vector4f> spheres(600, Vector4f(0, 0, 0, 1));
    CullingGroup* kept = Make(700, spheres);
    // Left out of m_Groups on purpose: the cull below frees this group, and TearDown would
    // otherwise delete it a second time.
    CullingGroup* finalized = KAVRI_NEW(CullingGroup, kMemCulling)(800);
    finalized->SetBoundingSpheres(spheres.data(), 600, 801);
    std::thread finalizer([finalized] { CullingGroupFinalizerFailure(finalized); });
    // Joining first means that the log and the pending count are read only after the other thread
    // has finished with them.
    finalizer.join();
    EXPECT_NE(std::string::npos, m_Log.AllPrinted().find(kCullingGroupNotDisposedMessage));
    // Still listed and holding its spheres: nothing of it changed on the finaliser's thread.
    EXPECT_EQ(1u, GetPendingCullingGroupCount());
    EXPECT_EQ(2u, GetCullingGroupRegistry().GetCount());
    EXPECT_TRUE(s_Released.empty());
    // Pending groups are freed at the start of the update, so only the kept group remains to be
    // culled.
    Cull();
    EXPECT_EQ(0u, GetPendingCullingGroupCount());
    ASSERT_EQ(1u, GetCullingGroupRegistry().GetCount());
    EXPECT_EQ(kept, GetCullingGroupRegistry().GetGroup(0));
    // The order matters here: the group's own handle comes first, then that of its sphere array.
    EXPECT_EQ((std::vector<uint32_t>{800, 801}), s_Released);
    EXPECT_TRUE(kept->IsVisible(599));
}

INSTANTIATE_TEST_SUITE_P(Workers, CullingGroupTest, ::testing::Values(1, 7));

TEST(CullingGroupRegistry, RemovalMovesTheLastGroupIntoTheSlot)
{
    // Construction lists the groups in slots 0, 1 and 2. They live on the stack and need neither
    // hooks nor jobs, since nothing is culled here.
    CullingGroup a(1), b(2), c(3);
    CullingGroupRegistry& list = GetCullingGroupRegistry();
    ASSERT_EQ(3u, list.GetCount());
    a.SetEnabled(false);
    EXPECT_EQ(-1, a.GetListIndex());
    // c was last and fills a's slot 0, while b keeps slot 1. Both the list and the index stored in
    // the moved group must change, or a later removal would hit the wrong slot.
    EXPECT_EQ(&c, list.GetGroup(0));
    EXPECT_EQ(0, c.GetListIndex());
    EXPECT_EQ(1, b.GetListIndex());
    b.Dispose();
    EXPECT_EQ(1u, list.GetCount());
    a.SetEnabled(true);
    // Enabling appends: c is alone in slot 0 by now, so a gets slot 1 and not its old place.
    EXPECT_EQ(1, a.GetListIndex());
}

TEST(CullingGroupRegistry, SwapRemovalTableAndALifetimeThatUnlistsWhatIsLeft)
{
    struct Case
    {
        const char* what;
        int removed;
        // Listed groups afterwards, by slot, and the removed group's index.
        std::vector<int> slots;
    };
    const Case cases[] = {
        {"the last listed group only shrinks the list", 2, {0, 1}},
        {"the middle of three takes the third", 1, {0, 2}},
        {"the first of three takes the third", 0, {2, 1}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // A fresh registry for each case, so that the slots count from 0 whatever ran before.
        CullingGroupRegistry::Destroy();
        CullingGroupRegistry::Create();
        // The elements are built in place, without a copy, so the addresses listed by the
        // constructors are those of the array.
        CullingGroup groups[3] = {CullingGroup(1), CullingGroup(2), CullingGroup(3)};
        CullingGroupRegistry& list = GetCullingGroupRegistry();
        ASSERT_EQ(3u, list.GetCount());
        groups[c.removed].SetEnabled(false);
        EXPECT_EQ(-1, groups[c.removed].GetListIndex());
        ASSERT_EQ(c.slots.size(), list.GetCount());
        for (size_t slot = 0; slot < c.slots.size(); ++slot)
        {
            EXPECT_EQ(&groups[c.slots[slot]], list.GetGroup(slot));
            EXPECT_EQ(int32_t(slot), groups[c.slots[slot]].GetListIndex());
        }
        // The clean-up leaves every group unlisted; a new registry starts empty and takes them again.
        CullingGroupRegistry::Destroy();
        for (const CullingGroup& group : groups)
            EXPECT_EQ(-1, group.GetListIndex());
        EXPECT_EQ(0u, GetCullingGroupRegistry().GetCount());
        // Only this group was disabled. The others are still enabled but unlisted, so the list is
        // empty and this one takes slot 0.
        groups[c.removed].SetEnabled(true);
        EXPECT_EQ(0, groups[c.removed].GetListIndex());
        for (CullingGroup& group : groups)
            group.Dispose();
    }
}

namespace
{
    // Answers the sphere query from a per-sphere table (true: seen), counting queries made and
    // released; the camera's own queries are never asked here.
    class SphereQueryModule : public OcclusionCullingModuleInterface
    {
    public:
        bool QueryPortalVisibility(OcclusionVisibility*, const SceneCullingParameters&, uintptr_t, int, int) override { return true; }
        void MergeVisibilities(OcclusionVisibility**, int, uintptr_t) override {}
        OcclusionVisibility* CreateVisibility(uintptr_t, MemLabel) override { return nullptr; }
        void DestroyVisibility(OcclusionVisibility*, MemLabel) override {}
        const OcclusionBuffer* GetVisibilityOcclusionBuffer(const OcclusionVisibility*) override { return nullptr; }
        void CullIndexedBoxes(const AABB*, const OcclusionBuffer*, VisibleList&) override {}
        // Hands out the module itself as the query, which lets the release check that it gets the
        // same pointer back.
        const void* CreateCullingGroupQuery(const SceneCullingParameters& parameters) override
        {
            ++created;
            askedData = parameters.occlusionData;
            return this;
        }
        void ReleaseCullingGroupQuery(const void* query) override
        {
            EXPECT_EQ(this, query);
            ++released;
        }
        void CullSpheres(const Vector4f*, const void*, int start, int end, uint8_t* states, uint8_t bit, bool clear) override
        {
            // The indices are absolute within the group and the end is exclusive. Only the given
            // bit changes, so a band in the other bits survives; an unseen sphere loses the bit
            // only when the caller asks for clearing.
            for (int i = start; i < end; ++i)
            {
                if (seen[size_t(i)])
                    states[i] = uint8_t(states[i] | bit);
                else if (clear)
                    states[i] = uint8_t(states[i] & ~bit);
            }
        }
        std::vector<bool> seen;
        std::atomic<int> created{0};
        std::atomic<int> released{0};
        uintptr_t askedData = 0;
    };
}

TEST_P(CullingGroupTest, WithOcclusionTheModulesSphereQueryDecidesAndASphereGoneHiddenLosesItsBit)
{
    SphereQueryModule module;
    // The test module lives on the stack, so the previous one is saved here and put back before
    // this scope ends.
    OcclusionCullingModuleInterface* saved = GetOcclusionCullingModule();
    SetOcclusionCullingModule(&module);
    // Inside the box, outside it: the query alone decides.
    std::vector<Vector4f> spheres = {{0, 0, 0, 1}, {50, 0, 0, 1}};
    CullingGroup* group = Make(500, spheres);
    SceneCullingParameters parameters = BoxParameters();
    parameters.occlusionData = 0x1230;
    const uint8_t occlusionOn = 1;
    const struct
    {
        // Each sphere goes from seen to hidden and from hidden to seen along the steps, so a
        // visible bit left over from an earlier cull would show up.
        bool first, second;
    } steps[] = {{true, true}, {false, false}, {true, false}, {false, true}};
    for (const auto& step : steps)
    {
        // The table is replaced only between culls, while no job is reading it.
        module.seen = {step.first, step.second};
        UpdateCullingGroupsForCamera(GetCullingGroupRegistry(), parameters, kCamera, &occlusionOn, nullptr);
        EXPECT_EQ(step.first, group->IsVisible(0)) << step.first << step.second;
        EXPECT_EQ(step.second, group->IsVisible(1)) << step.first << step.second;
    }
    EXPECT_EQ(4, module.created.load());
    EXPECT_EQ(4, module.released.load()) << "each query is released once its jobs are done";
    EXPECT_EQ(0x1230u, module.askedData);
    // Occlusion off: the planes again, and no query.
    const uint8_t occlusionOff = 0;
    // The occlusion data is still set; the flag alone switches back to the planes. Sphere 0 was
    // hidden by the last step and must be visible again.
    UpdateCullingGroupsForCamera(GetCullingGroupRegistry(), parameters, kCamera, &occlusionOff, nullptr);
    EXPECT_TRUE(group->IsVisible(0));
    EXPECT_FALSE(group->IsVisible(1));
    EXPECT_EQ(4, module.created.load());
    SetOcclusionCullingModule(saved);
    group->Dispose();
}
