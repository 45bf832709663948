/*
 * Checks the per-object light selection against hand-made lights and nodes: first the job split,
 * the reach rules, the importance order, the off-screen mark and the deferred-path filter with
 * fixed numbers, then random scenes against a serial reference. A test adds lights group by group,
 * declares the group sizes, builds nodes with an identity world matrix, schedules the selection
 * and waits on the output's fence before reading any run. The reference is CollectObjectLights
 * called node by node on the test thread. The selection queries are global to the process, so the
 * fixture puts the defaults back after each test.
 */
#include "Runtime/Camera/Culling/PerObjectLightCulling.h"

#include "Runtime/Camera/Culling/LightCullingTestSupport.h"
#include "Runtime/Camera/Culling/VisibleLights.h"
#include "Runtime/Graphics/RenderNode.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Jobs/JobTestWatchdog.h"
#include "Runtime/Math/FrustumGeometry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace
{
// Visible lights made by hand: each entry holds a reference of its own, the fixture one more.
class TestLights
{
public:
    // The destructor body runs before the members are destroyed, so the list drops its entries
    // while the fixture's own references still keep the light data alive.
    ~TestLights()
    {
        // Must come before the releases below: the entries point at the same light data.
        list.Clear();
        for (SharedLightData* data : m_Data)
            data->Release();
    }

    // Spot lights shine along +Z from position.
    VisibleLightEntry& Add(int32_t type, const Vector3f& position, float range, float importance, bool offScreen = false)
    {
        // The reference from Create belongs to the fixture through m_Data; the AddRef below is the
        // entry's own.
        SharedLightData* data = SharedLightData::Create(kMemTempAlloc);
        data->Reset();
        data->m_Type = type;
        data->m_Range = range;
        data->m_LightToWorld.SetTranslate(position);
        // The light is neither rotated nor scaled, so the inverse of its matrix is just the
        // opposite translation. Both must be set together, or the cone test and the bounds would
        // disagree about where the light is.
        data->m_WorldToLight.SetTranslate(-position);
        m_Data.push_back(data);
        data->AddRef();
        VisibleLightEntry& entry = list.Grow();
        // Fields not set below stay 0, which the tests rely on: lightmapUsage 0 is a realtime
        // light and renderMode 0 adds no bonus. It has to precede the assignments, since it would
        // wipe the lightData pointer too.
        std::memset(static_cast<void*>(&entry), 0, sizeof(entry));
        entry.lightData = data;
        entry.lightType = type;
        entry.cullingMask = ~0u;
        entry.position = position;
        entry.range = range;
        entry.importance = importance;
        entry.offScreen = offScreen ? 1 : 0;
        entry.onScreen = offScreen ? 0 : 1;
        if (type == kLightSpot)
        {
            // A spot light's box is the smallest one around the five pyramid points, stored as
            // centre and half size. It still holds space beside the cone, so a node can overlap
            // the box and yet be missed by the light. Other types take a cube of half size range
            // around the position.
            Vector3f points[5];
            GetSpotLightPyramid(range, data->m_SpotCotangent, data->m_LightToWorld, points);
            Vector3f low = points[0], high = points[0];
            for (const Vector3f& p : points)
            {
                low = Vector3f(std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z));
                high = Vector3f(std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z));
            }
            entry.bounds = AABB((low + high) * 0.5f, (high - low) * 0.5f);
        }
        else
            entry.bounds = AABB(position, Vector3f(range, range, range));
        // Callers adjust further fields through this reference straight away, before another Add
        // grows the list.
        return entry;
    }
    // Group counts in the order the entries were added: directional, on-screen spot and point, off-screen.
    void SetGroups(int32_t directional, int32_t spot, int32_t point, int32_t offSpot, int32_t offPoint)
    {
        // Nothing derives these counts from the entries. They must add up to the number of Add
        // calls and follow their order, because they alone say where one group ends and the next
        // begins.
        list.directionalCount = directional;
        list.onScreenSpotCount = spot;
        list.onScreenPointCount = point;
        list.offScreenSpotCount = offSpot;
        list.offScreenPointCount = offPoint;
    }

    VisibleLightList list;

private:
    std::vector<SharedLightData*> m_Data;
};

// The identity world matrix makes local and world bounds the same box, which is why the tests can
// pass worldAABB where local bounds are asked for.
RenderNode MakeNode(const Vector3f& center, const Vector3f& extent)
{
    RenderNode node;
    std::memset(static_cast<void*>(&node), 0, sizeof(node));
    node.worldMatrix = Matrix4x4f::identity;
    node.worldAABB = AABB(center, extent);
    // The zeroed value would not do here: 0 is below kStaticLightmapLimit and would make the node
    // a lightmapped one, which loses its mixed and baked lights.
    node.lightmapIndex = kNoStaticLightmap;
    return node;
}

// Copies the run out, so that a test can sort it or keep it without touching the lists. A node
// without lights gives an empty vector.
std::vector<ObjectLightPair> RunOf(const PerObjectLightLists& lists, uint32_t node, bool* offScreen = nullptr)
{
    int32_t count = 0;
    const ObjectLightPair* pairs = lists.GetRun(node, &count, offScreen);
    return std::vector<ObjectLightPair>(pairs, pairs + count);
}

std::vector<int32_t> IndicesOf(const std::vector<ObjectLightPair>& pairs)
{
    std::vector<int32_t> indices;
    for (const ObjectLightPair& pair : pairs)
        indices.push_back(pair.lightIndex);
    return indices;
}

// Holds one set of lights and one output for the whole test. Tests that call Select several times
// reuse the same lists, so a later selection has to replace what the earlier one left.
class PerObjectLightsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Created before the job queue and reset after its destruction, so the watchdog also
        // covers a hang while the queue starts or shuts down.
        m_Watchdog = std::make_unique<JobTestWatchdog>("per-object lights", 120);
        CreateJobQueue("Object Light Jobs", "Object Light Worker", 1);
    }
    void TearDown() override
    {
        // Jobs read the lights and nodes and call the installed queries, so they must be finished
        // before the queries are swapped and the queue goes away.
        lists.Wait();
        SetObjectLightSelectionQueries(nullptr);
        DestroyJobQueue();
        m_Watchdog.reset();
    }
    void Select(int32_t path, const std::vector<RenderNode>& nodes)
    {
        ScheduleObjectLightSelection(path, nodes.data(), static_cast<int32_t>(nodes.size()), lights.list, lists);
        // Waiting here lets callers change or destroy their nodes, lights and query results as
        // soon as Select returns.
        lists.Wait();
    }

    std::unique_ptr<JobTestWatchdog> m_Watchdog;
    TestLights lights;
    PerObjectLightLists lists;
};
}

// For 10,000 nodes and 16 lights the divisor is (160,000 + 499) / 500 = 320, and 10,000 / 320
// gives 31 nodes per job. With 499 pairs the divisor is 1 and one job takes all nodes. Zero lights
// make the divisor 499 / 500 = 0, so that case has to yield the minimum of 1 without dividing.
TEST(PerObjectLightJobSplit, NodesPerJobTakeTheProductIn64Bits)
{
    struct Case
    {
        int32_t nodes;
        int32_t lights;
        int32_t expected;
    } cases[] = {
        {1, 1, 1},
        {1000, 1, 500},
        {10000, 16, 31},
        {499, 1, 499},
        // 65,536 x 65,536 wraps to 0 in 32 bits: a zero divisor.
        {65536, 65536, 1},
        {100000, 50000, 1},
        {0x7FFFFFFF, 3, 166},
        {5, 0, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, ComputeObjectLightJobMinimum(c.nodes, c.lights)) << c.nodes << " x " << c.lights;
}

TEST_F(PerObjectLightsTest, NothingIsScheduledWithoutNodesOrLights)
{
    // A marker value. The size alone would prove little, because offsets written for zero nodes
    // would also have one element, the total.
    lists.offsets.push_back(77u);
    std::vector<RenderNode> nodes;
    lights.Add(kLightDirectional, Vector3f(0, 0, 0), 10.0f, 1.0f);
    lights.SetGroups(1, 0, 0, 0, 0);
    Select(0, nodes);
    EXPECT_EQ(1u, lists.offsets.size());
    EXPECT_EQ(77u, lists.offsets[0]) << "the output stays as it was";

    TestLights none;
    nodes.push_back(MakeNode(Vector3f(0, 0, 0), Vector3f(1, 1, 1)));
    ScheduleObjectLightSelection(0, nodes.data(), 1, none.list, lists);
    // A fence equal to a default one shows that no job was scheduled, not merely that one ran and
    // wrote nothing.
    EXPECT_EQ(JobFence(), lists.fence);
    EXPECT_EQ(77u, lists.offsets[0]);
}

// By list index: 0 is a realtime directional light, 1 and 2 are directional with usage 1 and 2, 3
// is directional with layer 5 masked out, 4 is the spot, 5 the near point and 6 the far point.
// Light 5 sits at x = 3 with range 2.5; node 0's box ends at x = 1.5, so the gap of 1.5 is within
// reach, while node 1's box ends at x = -2.2, a gap of 5.2.
TEST_F(PerObjectLightsTest, WhichLightsReachANode)
{
    // 0 directional realtime, 1 directional mixed (usage 1), 2 directional baked-only usage,
    // 3 spot whose bounds hold the far node but whose cone misses it, 4 point in reach of node 0,
    // 5 point out of reach, 6 directional outside node 2's layer.
    lights.Add(kLightDirectional, Vector3f(0, 0, 0), 10.0f, 1.0f);
    lights.Add(kLightDirectional, Vector3f(0, 0, 0), 10.0f, 1.0f).lightmapUsage = 1;
    lights.Add(kLightDirectional, Vector3f(0, 0, 0), 10.0f, 1.0f).lightmapUsage = 2;
    lights.Add(kLightDirectional, Vector3f(0, 0, 0), 10.0f, 1.0f).cullingMask = ~(1u << 5);
    lights.Add(kLightSpot, Vector3f(0, 0, 0), 10.0f, 1.0f);
    lights.Add(kLightPoint, Vector3f(3, 0, 0), 2.5f, 1.0f);
    lights.Add(kLightPoint, Vector3f(30, 0, 0), 2.0f, 1.0f);
    lights.SetGroups(4, 1, 2, 0, 0);

    std::vector<RenderNode> nodes;
    nodes.push_back(MakeNode(Vector3f(1, 0, 0), Vector3f(0.5f, 0.5f, 0.5f)));
    // Inside the spot's bounds near its apex, outside its cone.
    nodes.push_back(MakeNode(Vector3f(-2.4f, 2.4f, 1.0f), Vector3f(0.2f, 0.2f, 0.2f)));
    nodes.back().lightmapIndex = 3;
    nodes.push_back(MakeNode(Vector3f(0, 0, 5), Vector3f(0.5f, 0.5f, 0.5f)));
    nodes.back().layer = 5;
    nodes.push_back(MakeNode(Vector3f(0, 0, 5), Vector3f(0.5f, 0.5f, 0.5f)));
    nodes.back().lightmapIndex = kStaticLightmapLimit;
    Select(0, nodes);

    // The run comes sorted by importance and several lights tie here, so indices are sorted before
    // the comparison.
    auto sorted = [](std::vector<int32_t> v) {
        std::sort(v.begin(), v.end());
        return v;
    };
    EXPECT_EQ((std::vector<int32_t>{0, 1, 2, 3, 5}), sorted(IndicesOf(RunOf(lists, 0))));
    EXPECT_EQ((std::vector<int32_t>{0, 3}), sorted(IndicesOf(RunOf(lists, 1)))) << "a lightmapped node keeps only realtime lights; the cone misses";
    EXPECT_EQ((std::vector<int32_t>{0, 1, 2, 4}), sorted(IndicesOf(RunOf(lists, 2)))) << "layer 5 is outside light 3's mask; the cone holds the node";
    EXPECT_EQ((std::vector<int32_t>{0, 1, 2, 3, 4}), sorted(IndicesOf(RunOf(lists, 3)))) << "0xFFFE counts as no static lightmap";
    // The element after the last node's offset is the total pair count, with no flag bit mixed in.
    EXPECT_EQ(lists.pairs.size(), lists.offsets[nodes.size()]);
}

// Light 0 scores 0.1 x 16 = 1.6 and light 3, at the node's centre, keeps its 2.0. Light 4 is 2
// units from the centre but only 1 from the box; its expected score uses 2, so the distance is
// taken to the centre: 0.01 / (1 + 25 x 4 / 100) = 0.005. The render mode's 1000 is added after
// the attenuation, not scaled by it.
TEST_F(PerObjectLightsTest, ImportanceOrdersTheRun)
{
    // Directional with shadows x16; points attenuated by 1 / (1 + 25 d^2 / r^2); render mode 1 +1000, 2 -1000.
    lights.Add(kLightDirectional, Vector3f(0, 0, 0), 10.0f, 0.1f).lightData->m_Shadows.m_Type = 1;
    lights.Add(kLightDirectional, Vector3f(0, 0, 0), 10.0f, 1.0f);
    lights.Add(kLightDirectional, Vector3f(0, 0, 0), 10.0f, 900.0f).renderMode = 2;
    lights.Add(kLightPoint, Vector3f(0, 0, 0), 10.0f, 2.0f);
    lights.Add(kLightPoint, Vector3f(2, 0, 0), 10.0f, 0.01f).renderMode = 1;
    lights.SetGroups(3, 0, 2, 0, 0);
    std::vector<RenderNode> nodes{MakeNode(Vector3f(0, 0, 0), Vector3f(1, 1, 1))};
    Select(1, nodes);
    const std::vector<ObjectLightPair> run = RunOf(lists, 0);
    ASSERT_EQ(5u, run.size());
    EXPECT_EQ((std::vector<int32_t>{4, 3, 0, 1, 2}), IndicesOf(run));
    EXPECT_FLOAT_EQ(0.01f / (1.0f + 25.0f * 4.0f / 100.0f) + 1000.0f, run[0].importance);
    EXPECT_FLOAT_EQ(2.0f, run[1].importance);
    EXPECT_FLOAT_EQ(1.6f, run[2].importance);
    EXPECT_FLOAT_EQ(900.0f - 1000.0f, run[4].importance);
}

// Each light spans 5 units around its position: light 0 ends at x = 5, short of node 1's box from
// 8 to 10, and light 1 starts at x = 5, past node 0's box ending at 1. The runs therefore hold one
// light each.
TEST_F(PerObjectLightsTest, OffScreenLightsMarkTheRun)
{
    lights.Add(kLightPoint, Vector3f(0, 0, 0), 5.0f, 1.0f);
    lights.Add(kLightPoint, Vector3f(10, 0, 0), 5.0f, 1.0f, true);
    lights.SetGroups(0, 0, 1, 0, 1);
    std::vector<RenderNode> nodes{MakeNode(Vector3f(0, 0, 0), Vector3f(1, 1, 1)), MakeNode(Vector3f(9, 0, 0), Vector3f(1, 1, 1))};
    Select(0, nodes);
    // Starts as true so that the first check shows GetRun writes false rather than leaving the
    // value alone.
    bool offScreen = true;
    EXPECT_EQ((std::vector<int32_t>{0}), IndicesOf(RunOf(lists, 0, &offScreen)));
    EXPECT_FALSE(offScreen);
    EXPECT_EQ((std::vector<int32_t>{1}), IndicesOf(RunOf(lists, 1, &offScreen)));
    EXPECT_TRUE(offScreen);
    // Node 0 contributed one pair, so node 1's run starts at pair 1; the top bit marks only the
    // node whose run holds the off-screen light.
    EXPECT_EQ(1u | kObjectLightsOffScreenBit, lists.offsets[1]);
}

namespace
{
bool s_NeedsForward = false;
int32_t s_CapsLevel = 5;
// The lambdas have to convert to plain function pointers and so cannot capture, hence the two
// globals. Jobs read them, so a test may change them only while no selection is running.
const ObjectLightSelectionQueries kTestQueries{[]() { return s_CapsLevel; }, [](const RenderNode&, int32_t) { return s_NeedsForward; }};
}

TEST_F(PerObjectLightsTest, DeferredPathsLightOnlyNodesThatDrawForward)
{
    SetObjectLightSelectionQueries(&kTestQueries);
    // The main light, whose usage the cases set, and a realtime one.
    lights.Add(kLightDirectional, Vector3f(0, 0, 0), 10.0f, 1.0f);
    lights.Add(kLightDirectional, Vector3f(0, 0, 0), 10.0f, 0.5f);
    lights.SetGroups(2, 0, 0, 0, 0);
    lights.list.mainLightPresent = 1;
    // The two lightmap rules treat 0xFFFE differently: at capabilities level 4 such a node is lit,
    // but with a mixed main light it is not, whereas index 7 is lit in both.
    struct Case
    {
        const char* name;
        int32_t path;
        bool needsForward;
        int32_t capsLevel;
        uint16_t lightmapIndex;
        uint8_t flagByte;
        int32_t mainUsage;
        bool lit;
    } cases[] = {
        {"forward path lights everything", 1, false, 5, kNoStaticLightmap, 0, 0, true},
        {"deferred opaque node with a deferred pass", 2, false, 5, kNoStaticLightmap, 0, 0, false},
        {"deferred node drawn forward (transparent or no deferred pass)", 3, true, 5, kNoStaticLightmap, 0, 0, true},
        {"low capabilities and a lightmap", 2, false, 4, 7, 0, 0, true},
        {"low capabilities and 0xFFFE", 2, false, 4, kStaticLightmapLimit, 0, 0, true},
        {"higher capabilities and a lightmap", 2, false, 5, 7, 0, 0, false},
        {"forced by the flags byte", 3, false, 5, kNoStaticLightmap, 2, 0, true},
        {"mixed main light (usage 1) and a lightmap", 2, false, 5, 7, 0, 1, true},
        {"mixed main light without a lightmap", 2, false, 5, kStaticLightmapLimit, 0, 1, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        s_NeedsForward = c.needsForward;
        s_CapsLevel = c.capsLevel;
        // Entry 0 is the main light; the second light keeps usage 0 and so reaches the node in
        // each lit case.
        lights.list.entries[0].lightmapUsage = c.mainUsage;
        std::vector<RenderNode> nodes{MakeNode(Vector3f(0, 0, 0), Vector3f(1, 1, 1))};
        nodes[0].lightmapIndex = c.lightmapIndex;
        nodes[0].flagByte = c.flagByte;
        Select(c.path, nodes);
        // A lightmapped node leaves out the mixed main light.
        const size_t expected = !c.lit ? 0u : c.lightmapIndex >= kStaticLightmapLimit || c.mainUsage == 0 ? 2u : 1u;
        // An unlit node has 0 lights. A lit one has both, unless it is lightmapped and the main
        // light is mixed: index 7 with usage 1 leaves only the second light.
        EXPECT_EQ(expected, RunOf(lists, 0).size());
    }
}

// The light sits at the origin, shines along +Z and ends at z = 10; each box extends 0.2 from its
// centre. At z = 12 the box starts at 11.8, past the end, while at 10.1 it spans 9.9 to 10.3 and
// still counts as inside because it straddles the end. The box at (2.4, 2.4, 1) is beside the cone
// and the one at z = -2 behind the apex.
TEST(PerObjectLightSpotFrustum, ConeTest)
{
    SharedLightData* light = SharedLightData::Create(kMemTempAlloc);
    light->Reset();
    light->m_Type = kLightSpot;
    light->m_Range = 10.0f;
    light->m_LightToWorld = light->m_WorldToLight = Matrix4x4f::identity;
    struct Case
    {
        Vector3f center;
        bool outside;
    } cases[] = {
        {Vector3f(0, 0, 5), false},
        {Vector3f(2.4f, 2.4f, 1.0f), true},
        {Vector3f(0, 0, -2), true},
        {Vector3f(0, 0, 12), true},
        {Vector3f(0, 0, 10.1f), false},
    };
    for (const Case& c : cases)
    {
        const RenderNode node = MakeNode(c.center, Vector3f(0.2f, 0.2f, 0.2f));
        EXPECT_EQ(c.outside, IsOutsideSpotFrustum(*light, node.worldAABB, node)) << c.center.x << " " << c.center.y << " " << c.center.z;
    }
    light->Release();
}

// Selection jobs against a serial pass for several worker counts: each node's run as a set, and
// the merged offsets exactly.
class PerObjectLightsJobsTest : public LightCullingTest::JobWorkersTest
{
};

TEST_P(PerObjectLightsJobsTest, RandomScenesEqualSerialReference_RaceCheck)
{
    // The worker count goes into the seed, so each instantiation draws scenes of its own.
    std::mt19937 random(99u + unsigned(GetParam()));
    std::uniform_real_distribution<float> coordinate(-40.0f, 40.0f);
    std::uniform_real_distribution<float> size(0.2f, 4.0f);
    std::uniform_real_distribution<float> importance(0.0f, 3.0f);
    // Paired with lightCounts by round, from one pair up to many jobs: 600 nodes with 12 lights
    // make 7,200 pairs, a divisor of 15 and so at least 40 nodes per job. 3000 nodes with 9 lights
    // would split 54 ways, past the limit of 16 jobs.
    const int nodeCounts[] = {1, 7, 600, 3000};
    const int lightCounts[] = {1, 3, 12, 9};
    for (int round = 0; round < 4; ++round)
    {
        SCOPED_TRACE(round);
        TestLights lights;
        const int32_t l = lightCounts[round];
        // The last group takes the remainder so that the five always add up to l: 12 gives 1, 3,
        // 3, 3, 2 and 3 gives 1, 0, 0, 0, 2, which also covers empty groups.
        const int32_t groups[5] = {1, l / 4, l / 4, l / 4, l - 1 - 3 * (l / 4)};
        const int32_t types[5] = {kLightDirectional, kLightSpot, kLightPoint, kLightSpot, kLightPoint};
        for (int g = 0; g < 5; ++g)
            for (int i = 0; i < groups[g]; ++i)
            {
                // C++ leaves the order in which arguments are evaluated open, so a scene may
                // differ between toolchains. The checks compare with the reference and hold for
                // any scene.
                VisibleLightEntry& entry = lights.Add(types[g], Vector3f(coordinate(random), coordinate(random), coordinate(random)),
                    4.0f * size(random), importance(random), g >= 3);
                entry.renderMode = int32_t(random() % 3);
                entry.lightmapUsage = int32_t(random() % 5 == 0);
                // 0xF0 reaches layers 4 to 7 only, half of the layers that the nodes below draw
                // from.
                entry.cullingMask = random() % 6 == 0 ? 0xF0u : ~0u;
            }
        lights.SetGroups(groups[0], groups[1], groups[2], groups[3], groups[4]);
        std::vector<RenderNode> nodes;
        for (int n = 0; n < nodeCounts[round]; ++n)
        {
            nodes.push_back(MakeNode(Vector3f(coordinate(random), coordinate(random), coordinate(random)), Vector3f(size(random), size(random), size(random))));
            nodes.back().layer = int32_t(random() % 8);
            nodes.back().lightmapIndex = random() % 4 == 0 ? uint16_t(2) : kNoStaticLightmap;
        }
        PerObjectLightLists lists;
        ScheduleObjectLightSelection(0, nodes.data(), static_cast<int32_t>(nodes.size()), lights.list, lists);
        lists.Wait();

        // Stops the test on a wrong size, since the loop below indexes offsets by node.
        ASSERT_EQ(nodes.size() + 1, lists.offsets.size());
        // Running sum of the reference's counts. Runs of 2, 0 and 3 pairs must give the offsets 0,
        // 2, 2 and the total 5, whichever job produced each run; a gap, an overlap or jobs merged
        // out of order would shift it.
        uint32_t expectedOffset = 0;
        size_t totalPairs = 0;
        for (size_t n = 0; n < nodes.size(); ++n)
        {
            dynamic_array<ObjectLightPair> reference(kMemTempAlloc);
            CollectObjectLights(nodes[n], nodes[n].worldAABB, lights.list, reference);
            EXPECT_EQ(expectedOffset, lists.offsets[n] & ~kObjectLightsOffScreenBit) << n;
            // Rebuilt from the reference's pairs rather than taken from CollectObjectLights'
            // return value, so the flag is checked against the lights themselves.
            bool offScreen = false;
            for (const ObjectLightPair& pair : reference)
                offScreen |= lights.list.entries[pair.lightIndex].offScreen != 0;
            EXPECT_EQ(offScreen, (lists.offsets[n] & kObjectLightsOffScreenBit) != 0) << n;
            expectedOffset += static_cast<uint32_t>(reference.size());
            std::vector<ObjectLightPair> got = RunOf(lists, uint32_t(n));
            ASSERT_EQ(reference.size(), got.size()) << n;
            // Has to run before got is sorted by index below. Equal neighbours pass, because ties
            // have no defined order; for the same reason the two runs cannot be compared position
            // by position.
            for (size_t k = 1; k < got.size(); ++k)
                EXPECT_GE(got[k - 1].importance, got[k].importance) << n;
            std::vector<ObjectLightPair> want(reference.begin(), reference.end());
            auto byIndex = [](const ObjectLightPair& a, const ObjectLightPair& b) { return a.lightIndex < b.lightIndex; };
            std::sort(want.begin(), want.end(), byIndex);
            std::sort(got.begin(), got.end(), byIndex);
            for (size_t k = 0; k < got.size(); ++k)
            {
                EXPECT_EQ(want[k].lightIndex, got[k].lightIndex) << n;
                // Exact equality on purpose of the comparison: the jobs score from packed
                // candidates, and their arithmetic must give the very same float as the serial
                // path.
                EXPECT_EQ(want[k].importance, got[k].importance) << n;
            }
            totalPairs += got.size();
        }
        EXPECT_EQ(totalPairs, lists.pairs.size());
        // Compared without masking, so a flag bit in the final total would fail here.
        EXPECT_EQ(expectedOffset, lists.offsets[nodes.size()]);
    }
}

// Lists past 32 lights (the selection tests lights in words of 32, four at a time) and of counts
// that leave part of a group of four, with many lights just touching or just missing a node's box:
// every run holds exactly the lights and importances of the serial reference.
TEST_P(PerObjectLightsJobsTest, LongLightListsEqualSerialReference_RaceCheck)
{
    std::mt19937 random(707u + unsigned(GetParam()));
    std::uniform_real_distribution<float> coordinate(-30.0f, 30.0f);
    std::uniform_real_distribution<float> size(0.2f, 4.0f);
    // 31 lights fit in one word of 32, 33 and 37 need two and 70 needs three. None is a multiple
    // of four: 31 leaves three lights in the last group, 33 and 37 one, and 70 two, with padding
    // in the other places.
    for (const int32_t l : {31, 33, 37, 70})
    {
        SCOPED_TRACE(l);
        TestLights lights;
        // The last group again takes the remainder: 33 gives 2, 6, 11, 1 and 13.
        const int32_t groups[5] = {2, l / 5, l / 3, 1, l - 3 - l / 5 - l / 3};
        const int32_t types[5] = {kLightDirectional, kLightSpot, kLightPoint, kLightSpot, kLightPoint};
        for (int g = 0; g < 5; ++g)
            for (int i = 0; i < groups[g]; ++i)
            {
                VisibleLightEntry& entry = lights.Add(types[g], Vector3f(coordinate(random), coordinate(random), coordinate(random)), 3.0f * size(random),
                    size(random), g >= 3);
                // 0x0F leaves out layers 4 and 5 of the six that the nodes use.
                entry.cullingMask = random() % 7 == 0 ? 0x0Fu : ~0u;
            }
        lights.SetGroups(groups[0], groups[1], groups[2], groups[3], groups[4]);
        std::vector<RenderNode> nodes;
        for (int n = 0; n < 900; ++n)
        {
            // Every third node sits with a face on the sphere box of some light: the apart test's
            // strict comparison decides it.
            Vector3f extent(size(random), size(random), size(random));
            Vector3f center(coordinate(random), coordinate(random), coordinate(random));
            const VisibleLightEntry& near = lights.list.entries[random() % uint32_t(l)];
            // The box's near face lands at position.x + range: a light at x = 5 with range 3 and
            // an extent of 2 puts the centre at 10 and the face at 8. Rounding can tip the gap to
            // either side of the range, and both paths must then decide alike. When the drawn
            // light is no point light, the node keeps its random centre.
            if (n % 3 == 0 && near.lightType == kLightPoint)
                center = Vector3f(near.position.x + near.range + extent.x, near.position.y, near.position.z);
            nodes.push_back(MakeNode(center, extent));
            nodes.back().layer = int32_t(random() % 6);
        }
        PerObjectLightLists lists;
        ScheduleObjectLightSelection(0, nodes.data(), static_cast<int32_t>(nodes.size()), lights.list, lists);
        lists.Wait();
        ASSERT_EQ(nodes.size() + 1, lists.offsets.size());
        for (size_t n = 0; n < nodes.size(); ++n)
        {
            dynamic_array<ObjectLightPair> reference(kMemTempAlloc);
            CollectObjectLights(nodes[n], nodes[n].worldAABB, lights.list, reference);
            std::vector<ObjectLightPair> want(reference.begin(), reference.end());
            std::vector<ObjectLightPair> got = RunOf(lists, uint32_t(n));
            auto byIndex = [](const ObjectLightPair& a, const ObjectLightPair& b) { return a.lightIndex < b.lightIndex; };
            std::sort(want.begin(), want.end(), byIndex);
            std::sort(got.begin(), got.end(), byIndex);
            // Stops on different counts, because the loop below indexes both runs with the same k.
            ASSERT_EQ(want.size(), got.size()) << n;
            for (size_t k = 0; k < got.size(); ++k)
            {
                EXPECT_EQ(want[k].lightIndex, got[k].lightIndex) << n;
                EXPECT_EQ(want[k].importance, got[k].importance) << n;
            }
        }
    }
}

// The seeds become 99, 100 and 106 for the first test and 707, 708 and 714 for the second.
INSTANTIATE_TEST_SUITE_P(Workers, PerObjectLightsJobsTest, ::testing::Values(0, 1, 7));
