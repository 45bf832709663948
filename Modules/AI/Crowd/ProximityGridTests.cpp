// The proximity grid (sizes, cells per item, pool exhaustion, query order, far coordinates),
// the local boundary's sorted segments and the neighbour rules on a real mesh.
#include "Modules/AI/Crowd/ProximityGrid.h"

#include "Modules/AI/Crowd/CrowdInternal.h"
#include "Modules/AI/Crowd/CrowdTestSupport.h"
#include "Modules/AI/Crowd/LocalBoundary.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace CrowdTest;

TEST(ProximityGrid, BucketCounts)
{
    const struct
    {
        int pool, buckets;
    } cases[] = {{100, 64}, {4, 4}, {1000, 512}, {0, 4}, {96, 64}, {128, 64}};
    for (const auto& c : cases)
    {
        ProximityGrid grid;
        ASSERT_TRUE(grid.Init(c.pool));
        EXPECT_EQ(c.buckets, grid.GetBucketCount()) << c.pool;
        EXPECT_EQ(1.0f, grid.GetCellSizeX());
    }
}

TEST(ProximityGrid, ItemsTakeOnePoolEntryPerCell)
{
    ProximityGrid grid;
    grid.Init(8);
    grid.Clear(1.0f, 1.0f);
    grid.AddItem(1, 0.5f, 0.5f, 2.5f, 1.5f);
    EXPECT_EQ(6, grid.GetItemsUsed()) << "3 x 2 cells";
    const int bounds[4] = {0, 0, 2, 1};
    EXPECT_EQ(0, std::memcmp(bounds, grid.GetBounds(), sizeof(bounds)));
    grid.AddItem(2, 4.5f, 0.5f, 6.5f, 1.5f);
    EXPECT_EQ(8, grid.GetItemsUsed()) << "the pool runs out after two more cells";
    EXPECT_EQ(1, grid.GetItemCountAt(4, 0));
    EXPECT_EQ(1, grid.GetItemCountAt(5, 0));
    EXPECT_EQ(0, grid.GetItemCountAt(6, 0)) << "later cells are not entered";
    uint64_t ids[8];
    EXPECT_EQ(2, grid.QueryItems(0, 0, 10, 2, ids, 8)) << "every id once";
}

TEST(ProximityGrid, QueriesVisitNearerCellsFirst)
{
    ProximityGrid grid;
    grid.Init(64);
    grid.Clear(1.0f, 1.0f);
    // One item per cell of a 3 x 3 block around (1, 1), id 10 * x + z + 1.
    for (int z = 0; z < 3; ++z)
        for (int x = 0; x < 3; ++x)
            grid.AddItem(uint64_t(10 * x + z + 1), float(x) + 0.5f, float(z) + 0.5f, float(x) + 0.5f, float(z) + 0.5f);
    uint64_t ids[9];
    ASSERT_EQ(9, grid.QueryItems(0.2f, 0.2f, 2.8f, 2.8f, ids, 9));
    // The spiral: (0,0), (1,0), (1,1), (0,1), (-1,1), (-1,0), (-1,-1), (0,-1), (1,-1) around the centre.
    const uint64_t spiral[9] = {12, 22, 23, 13, 3, 2, 1, 11, 21};
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(spiral[i], ids[i]) << i;
    EXPECT_EQ(3, grid.QueryItems(0.2f, 0.2f, 2.8f, 2.8f, ids, 3));
    EXPECT_EQ(12u, ids[0]) << "a full output keeps the nearest";
    // One cell: its bucket's items.
    grid.AddItem(99, 1.5f, 1.5f, 1.5f, 1.5f);
    ASSERT_EQ(2, grid.QueryItems(1.1f, 1.1f, 1.9f, 1.9f, ids, 9));
    EXPECT_EQ(99u, ids[0]);
    EXPECT_EQ(12u, ids[1]);
}

TEST(ProximityGrid, FarAndUnboundedCoordinatesStayWithinTheCellRange)
{
    ProximityGrid grid;
    grid.Init(64);
    grid.Clear(0.5f, 0.5f);
    // 16,000 units at half-unit cells is cell 32,000 (the hash multiplies it without overflow).
    grid.AddItem(7, 16000.0f, -16000.0f, 16000.2f, -15999.9f);
    uint64_t ids[4];
    ASSERT_EQ(1, grid.QueryItems(15999.9f, -16000.1f, 16000.1f, -15999.9f, ids, 4));
    EXPECT_EQ(7u, ids[0]);
    // Beyond the int16 cells and non-finite extents land on the edge cells or cell 0.
    grid.AddItem(8, -1e30f, 0, 1e30f, 0.1f);
    grid.AddItem(9, NAN, NAN, NAN, NAN);
    EXPECT_LE(grid.GetItemsUsed(), 64);
    EXPECT_GE(grid.QueryItems(-1e30f, -1e30f, 1e30f, 1e30f, ids, 4), 1) << "a huge query ends";
}

TEST(LocalBoundary, SegmentsStaySortedAndAtMostEight)
{
    LocalBoundary boundary;
    const float order[] = {5, 3, 9, 1, 3, 7, 2, 8, 4, 0.5f, 10};
    for (float d : order)
        boundary.AddSegment(d, Vector3f(d, 0, 0), Vector3f(d, 0, 1));
    ASSERT_EQ(8, boundary.GetSegmentCount());
    const float expected[8] = {0.5f, 1, 2, 3, 3, 4, 5, 7};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(expected[i], boundary.GetSegment(i).distSq) << i;
    boundary.Reset();
    EXPECT_EQ(0, boundary.GetSegmentCount());
    EXPECT_EQ(3.4028235e38f, boundary.GetCentre().x);
}

TEST(LocalBoundary, WallsOfTheNeighbourhoodOnARealMesh)
{
    // One 8 x 8 tile of quads, the agent near its -x wall: the wall segments within range only.
    CrowdWorld w(1, 1);
    NavMeshQueryFilter filter;
    LocalBoundary boundary;
    const NavMeshPolyRef under = w.tiles[0] | 4;
    boundary.Update(under, Vector3f(0.5f, 0, 1.0f), 1.5f, w.crowd.GetQuery(), &filter);
    ASSERT_GT(boundary.GetSegmentCount(), 0);
    EXPECT_NEAR(0.25f, boundary.GetSegment(0).distSq, 1e-5f) << "the -x wall is nearest";
    for (int i = 0; i < boundary.GetSegmentCount(); ++i)
        EXPECT_LE(boundary.GetSegment(i).distSq, 1.5f * 1.5f);
    boundary.Update(0, Vector3f::zero, 1.0f, w.crowd.GetQuery(), &filter);
    EXPECT_EQ(0, boundary.GetSegmentCount());
}

TEST(CrowdNeighbours, PriorityDirectionAndTime)
{
    CrowdWorld w(2, 2);
    CrowdManager& crowd = w.crowd;
    CrowdAgentParams base = AgentParams();
    const CrowdHandle self = crowd.AddAgent(Vector3f(4, 0, 4), ~0u, 0, base);
    CrowdAgentParams lower = base;
    lower.priority = uint8_t(base.priority - 1);
    CrowdAgentParams higher = base;
    higher.priority = uint8_t(base.priority + 1);
    const CrowdHandle equal = crowd.AddAgent(Vector3f(5, 0, 4), ~0u, 0, base);
    const CrowdHandle less = crowd.AddAgent(Vector3f(4, 0, 5), ~0u, 0, lower);
    const CrowdHandle more = crowd.AddAgent(Vector3f(3, 0, 4), ~0u, 0, higher);
    CrowdAgentParams still = base;
    still.maxSpeed = 0.0f;
    const CrowdHandle farStill = crowd.AddAgent(Vector3f(14, 0, 4), ~0u, 0, still);
    crowd.GetAgent(self)->desiredVelocity = Vector3f(1, 0, 0);
    crowd.Update(0.02f);
    const CrowdAgent* agent = crowd.GetAgent(self);
    std::vector<CrowdHandle> seen;
    for (int i = 0; i < agent->neighbourCount; ++i)
        seen.push_back(agent->neighbours[i].handle);
    auto has = [&](CrowdHandle h) { return std::find(seen.begin(), seen.end(), h) != seen.end(); };
    EXPECT_TRUE(has(equal)) << "equal priority is kept";
    EXPECT_FALSE(has(less)) << "the other one avoids this agent";
    EXPECT_TRUE(has(more));
    EXPECT_FALSE(has(farStill));
    const CrowdAgent* stillAgent = crowd.GetAgent(farStill);
    EXPECT_EQ(0, stillAgent->neighbourCount) << "speed 0 at distance: the time is infinite";
    for (int i = 1; i < agent->neighbourCount; ++i)
        EXPECT_LE(agent->neighbours[i - 1].time, agent->neighbours[i].time);
}
