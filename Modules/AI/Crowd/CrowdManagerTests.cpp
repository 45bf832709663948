// The crowd's pools, handles, job split and agent operations on real tile meshes.
#include "Modules/AI/Crowd/CrowdManager.h"

#include "Modules/AI/Crowd/CrowdTestSupport.h"
#include "Modules/AI/Crowd/ProximityGrid.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace CrowdTest;

// A failed Init leaves both pools empty, and the same object can be initialised again. The single
// argument sizes both pools; 4 agents plus 4 obstacles at 8 grid entries each give the pool of 64.
TEST(CrowdManager, InitSizesBothPools)
{
    CrowdManager crowd;
    EXPECT_FALSE(crowd.Init(0));
    EXPECT_EQ(0, crowd.GetAgentCapacity());
    EXPECT_EQ(0, crowd.GetObstacleCapacity());
    EXPECT_TRUE(crowd.Init(4));
    EXPECT_EQ(4, crowd.GetAgentCapacity());
    EXPECT_EQ(4, crowd.GetObstacleCapacity());
    ASSERT_NE(nullptr, crowd.GetProximityGrid());
    EXPECT_EQ(64, crowd.GetProximityGrid()->GetPoolSize());
    EXPECT_EQ(0u, crowd.AddAgent(Vector3f(1, 0, 1), ~0u, 0, AgentParams())) << "no mesh attached yet";
}

// ComputeJobSlice gives a remainder to the last slices: 100 agents over 8 jobs is 12 each with 4
// left over, so jobs 4 to 7 take 13. Zero agents still give one job with an empty slice, and zero
// workers give one job that holds all agents.
TEST(CrowdManager, JobCountsAndSlices)
{
    const struct
    {
        int agents;
        int workers;
        int jobs;
        std::vector<int> slices;
    } cases[] = {
        {100, 1, 8, {12, 12, 12, 12, 13, 13, 13, 13}},
        {7, 1, 1, {7}},
        {7, 31, 1, {7}},
        {1000, 31, 16, {62, 62, 62, 62, 62, 62, 62, 62, 63, 63, 63, 63, 63, 63, 63, 63}},
        {500, 0, 1, {500}},
        {0, 4, 1, {0}},
        {25, 3, 3, {8, 8, 9}},
        {500, 3, 16, {31, 31, 31, 31, 31, 31, 31, 31, 31, 31, 31, 31, 32, 32, 32, 32}},
    };
    for (const auto& c : cases)
    {
        const int jobs = CrowdManager::ComputeJobCount(c.agents, c.workers);
        EXPECT_EQ(c.jobs, jobs) << c.agents << " agents, " << c.workers << " workers";
        std::vector<int> slices;
        int next = 0;
        for (int i = 0; i < jobs; ++i)
        {
            int start = -1, count = -1;
            CrowdManager::ComputeJobSlice(c.agents, jobs, i, start, count);
            EXPECT_EQ(next, start) << "slices are consecutive";
            next = start + count;
            slices.push_back(count);
        }
        EXPECT_EQ(c.slices, slices) << c.agents << " agents";
        // next has run over the slices end to end, so equality means that no agent is skipped and
        // none falls in two slices.
        EXPECT_EQ(c.agents, next);
    }
}

// Handles must survive a reallocation of the records, which pointers need not. The distinct
// positions show that a handle still leads to its own record.
TEST(CrowdManager, PoolsGrowWhileHandlesStayValid)
{
    CrowdWorld w(2, 2);
    std::vector<CrowdHandle> agents;
    for (int i = 0; i < 5; ++i)
        agents.push_back(w.crowd.AddAgent(Vector3f(1.0f + 2.0f * float(i), 0, 1.0f), ~0u, 0, AgentParams()));
    EXPECT_EQ(8, w.crowd.GetAgentCapacity());
    // Only the agent pool has grown so far: 8 agents and 4 obstacles at 8 entries each make 96.
    EXPECT_EQ((8 + 4) * 8, w.crowd.GetProximityGrid()->GetPoolSize());
    std::vector<CrowdHandle> obstacles;
    for (int i = 0; i < 6; ++i)
    {
        obstacles.push_back(w.crowd.AddObstacle());
        w.crowd.SetObstacleMotion(obstacles.back(), Vector3f(float(i), 0, 5), Vector3f::zero);
    }
    EXPECT_EQ(8, w.crowd.GetObstacleCapacity());
    // Every record is reached again through its handle after the pools moved.
    for (int i = 0; i < 5; ++i)
    {
        ASSERT_NE(0u, agents[size_t(i)]);
        const CrowdAgent* agent = w.crowd.GetAgent(agents[size_t(i)]);
        ASSERT_NE(nullptr, agent) << i;
        EXPECT_FLOAT_EQ(1.0f + 2.0f * float(i), agent->position.x);
        EXPECT_EQ(agents[size_t(i)], w.crowd.GetAgentHandle(agent));
        EXPECT_EQ(i, int(GetCrowdHandleSlot(agents[size_t(i)])));
    }
    for (int i = 0; i < 6; ++i)
    {
        const CrowdObstacle* obstacle = w.crowd.GetObstacle(obstacles[size_t(i)]);
        ASSERT_NE(nullptr, obstacle);
        EXPECT_EQ(float(i), obstacle->position.x);
    }
    EXPECT_EQ(nullptr, w.crowd.GetAgent(obstacles[0])) << "kinds do not mix";
    EXPECT_EQ(nullptr, w.crowd.GetObstacle(agents[0]));
    // Slot 100 lies outside the 8 records, so the lookup has to check the range before it reads a
    // salt.
    EXPECT_EQ(nullptr, w.crowd.GetAgent(MakeCrowdHandle(kCrowdHandleAgent, 100, 1))) << "slot past the capacity";
}

// Free slots behave as a stack, and a slot's salt changes when it is freed. A handle resolves only
// while its salt equals that of the slot, which is how a stale handle to a reused slot is
// recognised.
TEST(CrowdManager, FreedSlotsAreReusedLastFreedFirstAndTheirSaltsSkipZero)
{
    CrowdWorld w(1, 1);
    const CrowdHandle a = w.crowd.AddAgent(Vector3f(1, 0, 1), ~0u, 0, AgentParams());
    const CrowdHandle b = w.crowd.AddAgent(Vector3f(3, 0, 1), ~0u, 0, AgentParams());
    w.crowd.RemoveAgent(a);
    w.crowd.RemoveAgent(b);
    EXPECT_EQ(nullptr, w.crowd.GetAgent(a));
    const CrowdHandle c = w.crowd.AddAgent(Vector3f(5, 0, 1), ~0u, 0, AgentParams());
    EXPECT_EQ(GetCrowdHandleSlot(b), GetCrowdHandleSlot(c)) << "the most recently freed slot first";
    // The first occupant had salt 1 and one removal raises it to 2, so b no longer resolves
    // although its slot is in use again.
    EXPECT_EQ(2u, GetCrowdHandleSalt(c));
    EXPECT_EQ(nullptr, w.crowd.GetAgent(b));

    // An obstacle slot freed 65535 times wraps its salt from 65535 to 1.
    CrowdHandle first = w.crowd.AddObstacle();
    CrowdHandle h = first;
    // Each pass frees the slot once and gets the same one back. Starting from salt 1, 65534 passes
    // end at 65535.
    for (int i = 0; i < 65534; ++i)
    {
        w.crowd.RemoveObstacle(h);
        h = w.crowd.AddObstacle();
    }
    EXPECT_EQ(65535u, GetCrowdHandleSalt(h));
    EXPECT_EQ(nullptr, w.crowd.GetObstacle(first));
    w.crowd.RemoveObstacle(h);
    const CrowdHandle wrapped = w.crowd.AddObstacle();
    EXPECT_EQ(GetCrowdHandleSlot(first), GetCrowdHandleSlot(wrapped));
    EXPECT_EQ(1u, GetCrowdHandleSalt(wrapped));
    EXPECT_EQ(first, wrapped) << "a handle comes back only once the salt wraps";
    EXPECT_EQ(nullptr, w.crowd.GetObstacle(h));
}

// Placement searches a bounded region around the requested point and puts the agent on the polygon
// it finds. The pairs 7 and 8 above, and 9.5 and 11 beside, lie on either side of the limits.
TEST(CrowdManager, AgentsAreOnlyPlacedWithinReachOfTheirMesh)
{
    CrowdWorld w(1, 1);
    const struct
    {
        const char* name;
        Vector3f position;
        int agentType;
        bool placed;
    } cases[] = {
        {"on the mesh", Vector3f(3, 0.2f, 3), 0, true},
        {"7 above (reach 7.5)", Vector3f(3, 7.0f, 3), 0, true},
        {"8 above", Vector3f(3, 8.0f, 3), 0, false},
        {"9.5 beside (reach 10)", Vector3f(-9.5f, 0, 3), 0, true},
        {"11 beside", Vector3f(-11.0f, 0, 3), 0, false},
        {"another agent type", Vector3f(3, 0, 3), 1, false},
    };
    for (const auto& c : cases)
    {
        const CrowdHandle h = w.crowd.AddAgent(c.position, ~0u, c.agentType, AgentParams());
        EXPECT_EQ(c.placed, h != 0) << c.name;
        if (h == 0)
            continue;
        const CrowdAgent* agent = w.crowd.GetAgent(h);
        EXPECT_EQ(kAgentStateIdle, agent->state) << c.name;
        EXPECT_EQ(0.0f, agent->position.y) << c.name << ": on the polygon";
        EXPECT_EQ(-1.0f, agent->remainingDistance);
        // Placed agents are removed at the end of their pass, so slot 0 is free for the next one.
        // Had a refusal consumed a slot, a later case would get another number.
        EXPECT_EQ(0u, GetCrowdHandleSlot(h)) << c.name << ": a refused agent takes no slot";
        w.crowd.RemoveAgent(h);
    }
}

// Follows one corridor through filter changes: a new agent type drops the path and idles the
// agent, while a new area cost keeps the path but marks it stale.
TEST(CrowdManager, FilterChangesAndTheirInvalidation)
{
    CrowdWorld w(2, 1);
    const CrowdHandle h = w.crowd.AddAgent(Vector3f(1, 0, 1), ~0u, 0, AgentParams());
    ASSERT_TRUE(w.crowd.RequestMoveTarget(h, Vector3f(15, 0, 7)));
    w.crowd.Update(0.1f);
    CrowdAgent* agent = w.crowd.GetAgent(h);
    ASSERT_GT(agent->corridor.GetPathCount(), 1);
    ASSERT_FALSE(agent->corridor.IsStale());

    // Type and mask together: only the type changes (and the agent falls idle).
    w.crowd.UpdateAgentFilter(h, 0x1u, 1);
    EXPECT_EQ(1, w.crowd.GetAgentFilter(h)->agentTypeID);
    EXPECT_EQ(~0u, w.crowd.GetAgentFilter(h)->areaMask);
    EXPECT_EQ(kAgentStateIdle, agent->state);
    EXPECT_FALSE(agent->corridor.IsValid());
    // The type now matches, so the same arguments get through to the mask.
    w.crowd.UpdateAgentFilter(h, 0x1u, 1);
    EXPECT_EQ(0x1u, w.crowd.GetAgentFilter(h)->areaMask);

    // Back on type 0 with a path; an equal cost changes nothing, another cost makes it stale.
    w.crowd.UpdateAgentFilter(h, ~0u, 0);
    // Two calls again: the first switches the type, the second restores the full mask.
    w.crowd.UpdateAgentFilter(h, ~0u, 0);
    ASSERT_TRUE(w.crowd.RequestMoveTarget(h, Vector3f(15, 0, 7)));
    w.crowd.Update(0.1f);
    agent = w.crowd.GetAgent(h);
    ASSERT_GT(agent->corridor.GetPathCount(), 1);
    w.crowd.SetAgentAreaCost(h, 3, 1.0f);
    EXPECT_FALSE(agent->corridor.IsStale()) << "the cost already stored";
    w.crowd.SetAgentAreaCost(h, 3, 4.0f);
    EXPECT_TRUE(agent->corridor.IsStale());

    float costs[40];
    for (int i = 0; i < 40; ++i)
        costs[i] = float(i + 10);
    // Entry i holds i + 10, so area 31 reads 41 even though 40 values are passed. A count of 0
    // afterwards must leave the stored costs alone.
    w.crowd.SetAgentAreaCosts(h, costs, 40);
    EXPECT_EQ(41.0f, w.crowd.GetAgentFilter(h)->areaCost[31]);
    w.crowd.SetAgentAreaCosts(h, costs, 0);
    EXPECT_EQ(10.0f, w.crowd.GetAgentFilter(h)->areaCost[0]);
}

// Extents are the half sizes of the axis-aligned box around the rotated shape. The flat capsule
// has half height 0.5 but radius 1, so its vertical extent is 1. The box turned 45 degrees reaches
// 2 * sqrt(0.5), about 1.414, along x and z.
TEST(CrowdManager, ObstacleShapesAndTheirBounds)
{
    CrowdManager crowd;
    ASSERT_TRUE(crowd.Init(4));
    const Vector3f x(1, 0, 0), y(0, 1, 0), z(0, 0, 1);
    const float s = std::sqrt(0.5f);
    const struct
    {
        const char* name;
        bool box;
        Vector3f size, ax, ay, az, extents;
    } cases[] = {
        {"upright capsule", false, Vector3f(0.5f, 1, 0.4f), x, y, z, Vector3f(0.5f, 1.0f, 0.5f)},
        {"lying capsule", false, Vector3f(0.5f, 2, 0.5f), y, Vector3f(-1, 0, 0), z, Vector3f(2.0f, 0.5f, 0.5f)},
        {"flat capsule", false, Vector3f(1, 0.5f, 1), x, y, z, Vector3f(1, 1, 1)},
        {"box", true, Vector3f(1, 2, 3), x, y, z, Vector3f(1, 2, 3)},
        {"box turned 45 degrees", true, Vector3f(1, 1, 1), Vector3f(s, 0, s), y, Vector3f(-s, 0, s), Vector3f(2 * s, 1, 2 * s)},
    };
    for (const auto& c : cases)
    {
        const CrowdHandle h = crowd.AddObstacle();
        // The slot is reused from pass to pass, so after the first box this also shows that a
        // removed obstacle's shape is not inherited.
        EXPECT_EQ(kObstacleShapeCapsule, crowd.GetObstacle(h)->shape) << "a new obstacle is a capsule";
        if (c.box)
            crowd.SetObstacleBox(h, c.size, c.ax, c.ay, c.az);
        else
            crowd.SetObstacleCapsule(h, c.size, c.ax, c.ay, c.az);
        const CrowdObstacle* o = crowd.GetObstacle(h);
        EXPECT_EQ(c.box ? kObstacleShapeBox : kObstacleShapeCapsule, o->shape) << c.name;
        EXPECT_NEAR(c.extents.x, o->extents.x, 1e-6f) << c.name;
        EXPECT_NEAR(c.extents.y, o->extents.y, 1e-6f) << c.name;
        EXPECT_NEAR(c.extents.z, o->extents.z, 1e-6f) << c.name;
        crowd.RemoveObstacle(h);
        EXPECT_EQ(nullptr, crowd.GetObstacle(h));
    }
}

// The obstacle has a velocity, so comparing its bytes shows that an update without active agents
// does not move it along.
TEST(CrowdManager, AnUpdateWithoutActiveAgentsChangesNothing)
{
    CrowdWorld w(1, 1);
    const CrowdHandle o = w.crowd.AddObstacle();
    w.crowd.SetObstacleMotion(o, Vector3f(2, 0, 2), Vector3f(1, 0, 0));
    const CrowdObstacle before = *w.crowd.GetObstacle(o);
    w.crowd.Update(0.1f);
    EXPECT_EQ(0, w.crowd.GetActiveAgentCount());
    EXPECT_EQ(0, std::memcmp(&before, w.crowd.GetObstacle(o), sizeof(before)));
}

// Index 15 is the last one accepted; 16 and -1 are refused and leave the agent where it stands.
TEST(CrowdManager, MovesWithABadJobQueryIndexAreRefused)
{
    CrowdWorld w(1, 1);
    const CrowdHandle h = w.crowd.AddAgent(Vector3f(1, 0, 1), ~0u, 0, AgentParams());
    w.crowd.MoveAgent(h, Vector3f(3, 0, 1), 15);
    EXPECT_FLOAT_EQ(3.0f, w.crowd.GetAgent(h)->position.x) << "the last job query";
#ifdef NDEBUG
    w.crowd.MoveAgent(h, Vector3f(5, 0, 1), 16);
    w.crowd.MoveAgent(h, Vector3f(5, 0, 1), -1);
    EXPECT_FLOAT_EQ(3.0f, w.crowd.GetAgent(h)->position.x) << "no query is shared between jobs";
#endif
}

// The agent stands at x = 3, on polygon 1. A polygon list is accepted if it can be joined to that
// polygon; a refusal leaves the agent idle on a corridor of one polygon.
TEST(CrowdManager, PathsSetFromOutside)
{
    // A row of 8 quads (2 units each): polygon i spans x [2i, 2i + 2].
    GridOptions o;
    o.quadsX = 8;
    o.quadsZ = 1;
    CrowdWorld w(1, 1, o);
    const NavMeshPolyRef tile = w.tiles[0];
    auto poly = [tile](int i) { return tile | NavMeshPolyRef(i); };
    const CrowdHandle h = w.crowd.AddAgent(Vector3f(3, 0, 1), ~0u, 0, AgentParams());
    ASSERT_EQ(poly(1), w.crowd.GetAgent(h)->corridor.GetFirstPoly());

    // firstPoly and count describe the corridor afterwards: the list 0 to 4 loses polygon 0 and
    // keeps 4, while the list holding just 0 gains polygon 1 in front and becomes 2 long.
    const struct
    {
        const char* name;
        std::vector<int> path;
        bool accepted;
        int firstPoly, count;
    } cases[] = {
        {"contains the agent's polygon: cut to start there", {0, 1, 2, 3, 4}, true, 1, 4},
        {"from a neighbour without the agent's polygon: the move onto it keeps the path", {0}, true, 1, 2},
        {"far away and not reaching the agent", {5, 6, 7}, false, 1, 1},
        {"empty", {}, false, 1, 1},
    };
    for (const auto& c : cases)
    {
        std::vector<NavMeshPolyRef> refs;
        for (int i : c.path)
            refs.push_back(poly(i));
        // The target is the centre of the last polygon, for example 2 * 4 + 1 = 9. The empty list
        // uses polygon 1, because back() on an empty vector is undefined.
        const Vector3f target(2.0f * float(c.path.empty() ? 1 : c.path.back()) + 1.0f, 0, 1);
        const bool accepted = w.crowd.SetAgentPath(h, Vector3f(1, 0, 1), target, refs.data(), int(refs.size()), false);
        const CrowdAgent* agent = w.crowd.GetAgent(h);
        EXPECT_EQ(c.accepted, accepted) << c.name;
        EXPECT_EQ(poly(c.firstPoly), agent->corridor.GetFirstPoly()) << c.name;
        EXPECT_EQ(c.count, agent->corridor.GetPathCount()) << c.name;
        EXPECT_EQ(c.accepted ? kAgentStateWalking : kAgentStateIdle, agent->state) << c.name;
        EXPECT_EQ(c.accepted, agent->corridor.IsValid()) << c.name;
        if (c.accepted)
        {
            EXPECT_TRUE(w.crowd.HasPath(h));
            EXPECT_EQ(target, agent->destination);
            EXPECT_EQ(agent->cornerCount > 0 ? agent->cornerVerts[0] : agent->corridor.GetTarget(), w.crowd.GetSteeringTarget(h));
        }
        // Puts the agent back on a one-polygon corridor, which the refused cases rely on when they
        // expect a count of 1.
        w.crowd.ResetAgentPath(h);
        EXPECT_FALSE(w.crowd.HasPath(h)) << c.name;
    }
    // A path through an area the agent may not walk is refused.
    w.crowd.UpdateAgentFilter(h, 0x2u, 0);
    // Mask 0x2 excludes the area of these quads. The type stayed 0, so a single call was enough
    // for the mask to take effect.
    const NavMeshPolyRef blocked[3] = {poly(1), poly(2), poly(3)};
    EXPECT_FALSE(w.crowd.SetAgentPath(h, Vector3f(3, 0, 1), Vector3f(7, 0, 1), blocked, 3, false));
    EXPECT_EQ(Vector3f(0, 1, 0), w.crowd.GetAgentSurfaceUp(h));
    EXPECT_EQ(Vector3f(0, 1, 0), w.crowd.GetAgentSurfaceUp(0)) << "a bad handle answers up";
    EXPECT_EQ(0.0f, w.crowd.GetRemainingDistance(0));
}
