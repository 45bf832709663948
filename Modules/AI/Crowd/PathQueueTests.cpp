// The path queue and move requests on a row of quads where a search from the first quad to
// quad n - 1 costs n iterations: budgets, first in first out, the keep-alive drop and stale
// results after a filter change.
#include "Modules/AI/Crowd/PathQueue.h"

#include "Modules/AI/Crowd/CrowdTestSupport.h"

#include <gtest/gtest.h>

using namespace CrowdTest;

namespace
{
    // QuadCentre relies on these sizes: one tile row whose quads are one unit wide, so quad i has
    // its centre at x i + 0.5.
    GridOptions RowOf(int quads)
    {
        GridOptions o;
        o.quadsX = quads;
        o.quadsZ = 1;
        o.quadCells = 2;
        return o;
    }

    // Quad i spans x [i, i + 1].
    Vector3f QuadCentre(int i) { return Vector3f(float(i) + 0.5f, 0, 0.5f); }
}

TEST(PathQueue, ASearchOfNPolygonsCostsNIterations)
{
    CrowdWorld w(1, 1, RowOf(30));
    PathQueue queue;
    ASSERT_TRUE(queue.Init(32, 4096, &w.world.mesh));
    const NavMeshQueryFilter filter;
    const uint32_t id = queue.Request(w.tiles[0] | 0, w.tiles[0] | 29, QuadCentre(0), QuadCentre(29), filter);
    ASSERT_NE(0u, id);
    // The refusal returns 0 and changes nothing, as the first request's search below shows.
    EXPECT_EQ(0u, queue.Request(w.tiles[0] | 0, w.tiles[0] | 5, QuadCentre(0), QuadCentre(5), filter)) << "busy";
    int used = 0;
    queue.Update(20, &used);
    EXPECT_EQ(20, used);
    EXPECT_TRUE(NavMeshStatusInProgress(queue.GetRequestStatus(id)));
    queue.Update(20, &used);
    // The search needs 30 iterations and had 20, so this slice spends 10 and reports just that.
    // The caller can give the other 10 to another request.
    EXPECT_EQ(10, used);
    // Compared with the bare success value, so a detail bit such as one for a partial path would
    // fail here too.
    EXPECT_EQ(kNavMeshSuccess, queue.GetRequestStatus(id));
    EXPECT_EQ(30, queue.GetPathSize(id));
    // An id that is not the current one reads as an empty path and a failed search, the same as
    // one that was dropped.
    EXPECT_EQ(0, queue.GetPathSize(id + 1));
    EXPECT_EQ(kNavMeshFailure, queue.GetRequestStatus(id + 1));

    // A finished result nobody takes is dropped on the third update after it finished.
    for (int i = 0; i < 2; ++i)
    {
        queue.Update(20, &used);
        EXPECT_EQ(kNavMeshSuccess, queue.GetRequestStatus(id)) << i;
    }
    // The loop brought the keep-alive count to 2. This call makes it 3, which is past the limit.
    queue.Update(20, &used);
    EXPECT_EQ(kNavMeshFailure, queue.GetRequestStatus(id));
    EXPECT_EQ(0u, queue.GetRequestId());
    const uint32_t next = queue.Request(w.tiles[0] | 0, w.tiles[0] | 4, QuadCentre(0), QuadCentre(4), filter);
    // Neither the refused request nor the dropped result used up an id.
    EXPECT_EQ(id + 1, next) << "ids keep counting";
    queue.Update(100, &used);
    NavMeshPolyRef path[8];
    int count = 0;
    Vector3f end;
    uint32_t stamp = 0;
    // The path has 5 polygons and the buffer room for 8, but the limit passed is 3, so it is the
    // limit that cuts the copy.
    EXPECT_EQ(kNavMeshSuccess, queue.GetPathResult(next, path, &count, &end, &stamp, 3));
    EXPECT_EQ(3, count) << "cut to the caller's room";
    // The mesh has not changed since the search began, so the stamps agree and a corridor built
    // from this result would not be stale.
    EXPECT_EQ(w.world.mesh.GetChangeStamp(), stamp);
    EXPECT_EQ(0u, queue.GetRequestId()) << "taking the result frees the queue";
}

TEST(PathQueue, RequestsAreServedFirstInFirstOutWithinTheBudget)
{
    CrowdWorld w(1, 1, RowOf(31));
    const struct
    {
        const char* name;
        int budget;
        // For each agent, the frame in which its path arrived, or -1 for never. With 45 a frame,
        // the first takes 30 and the second 15 in frame 1. Frame 2 spends 15 to finish the second
        // and 30 on the third. With 100, all three need 90.
        std::vector<int> servedAfterFrame;
    } cases[] = {
        // Each agent's search from quad 0 to quad 29 costs 30 iterations.
        {"30 a frame: one a frame", 30, {1, 2, 3}},
        {"100 a frame: three in the first", 100, {1, 1, 1}},
        {"45 a frame: the second finishes on the next frame's first 15, the third with the rest", 45, {1, 2, 2}},
        {"0 a frame: the front search starts and never advances", 0, {-1, -1, -1}},
    };
    for (const auto& c : cases)
    {
        CrowdManager& crowd = w.crowd;
        crowd.SetPathfindingIterationsPerFrame(c.budget);
        std::vector<CrowdHandle> agents;
        for (int i = 0; i < 3; ++i)
        {
            agents.push_back(crowd.AddAgent(QuadCentre(0), ~0u, 0, AgentParams(0.1f)));
            // All three ask before the first update, so the order in which they are served comes
            // from the queue alone.
            ASSERT_TRUE(crowd.RequestMoveTarget(agents.back(), QuadCentre(29)));
        }
        EXPECT_EQ(3, crowd.GetRequestCount()) << c.name;
        std::vector<int> served(3, -1);
        // One frame more than the slowest case needs, so that -1 really means no progress.
        for (int frame = 1; frame <= 4; ++frame)
        {
            crowd.UpdateMoveRequests();
            for (int i = 0; i < 3; ++i)
                if (served[size_t(i)] < 0 && crowd.GetAgent(agents[size_t(i)])->corridor.GetPathCount() == 30)
                    served[size_t(i)] = frame;
        }
        EXPECT_EQ(c.servedAfterFrame, served) << c.name;
        if (c.budget == 0)
        {
            // Even without iterations the front request is handed to the search, which then blocks
            // the queue for those behind it.
            EXPECT_EQ(kTargetWaitingForPath, crowd.GetAgent(agents[0])->targetState);
            EXPECT_EQ(kTargetRequesting, crowd.GetAgent(agents[1])->targetState) << "only the front agent is ever searched";
        }
        // The cases share one crowd. With a budget of 0 a search is still running here, so removal
        // has to drop both the waiting entries and the current search, or the next case would
        // start with leftovers.
        for (CrowdHandle h : agents)
            crowd.RemoveAgent(h);
        EXPECT_EQ(0, crowd.GetRequestCount()) << c.name;
        EXPECT_EQ(0u, crowd.GetCurrentRequest()) << c.name;
    }
}

TEST(PathQueue, RequestingAgainWhileSearching)
{
    CrowdWorld w(1, 1, RowOf(31));
    // 5 of the 30 iterations a frame, so the search is still running when the target changes.
    w.crowd.SetPathfindingIterationsPerFrame(5);
    const CrowdHandle h = w.crowd.AddAgent(QuadCentre(0), ~0u, 0, AgentParams(0.1f));
    ASSERT_TRUE(w.crowd.RequestMoveTarget(h, QuadCentre(29)));
    w.crowd.UpdateMoveRequests();
    const uint32_t searching = w.crowd.GetCurrentRequest();
    ASSERT_NE(0u, searching);
    // The shift of 0.2 stays inside quad 29, whose x runs from 29 to 30, so the polygons searched
    // for are still the right ones.
    ASSERT_TRUE(w.crowd.RequestMoveTarget(h, QuadCentre(29) + Vector3f(0.2f, 0, 0.2f)));
    EXPECT_EQ(searching, w.crowd.GetCurrentRequest()) << "the same polygon keeps the search";
    ASSERT_TRUE(w.crowd.RequestMoveTarget(h, QuadCentre(20)));
    EXPECT_EQ(0u, w.crowd.GetCurrentRequest()) << "another polygon restarts it";
    EXPECT_EQ(kTargetRequesting, w.crowd.GetAgent(h)->targetState);
    // The restart must not leave a second entry for the same agent.
    EXPECT_EQ(1, w.crowd.GetRequestCount());
    w.crowd.SetPathfindingIterationsPerFrame(100);
    w.crowd.UpdateMoveRequests();
    // Quads 0 to 20 make 21 polygons. The first target would have given 30, so this path belongs
    // to the new one.
    EXPECT_EQ(21, w.crowd.GetAgent(h)->corridor.GetPathCount());
}

TEST(PathQueue, AFilterChangeDuringTheSearchMakesItsResultStale)
{
    CrowdWorld w(1, 1, RowOf(31));
    w.crowd.SetPathfindingIterationsPerFrame(10);
    const CrowdHandle h = w.crowd.AddAgent(QuadCentre(0), ~0u, 0, AgentParams(0.1f));
    ASSERT_TRUE(w.crowd.RequestMoveTarget(h, QuadCentre(29)));
    w.crowd.UpdateMoveRequests();
    ASSERT_EQ(kTargetWaitingForPath, w.crowd.GetAgent(h)->targetState);
    // Comes after the first slice of 10, while 20 iterations are still to go.
    w.crowd.SetAgentAreaCost(h, 0, 2.0f);
    // Two of these updates finish the 30 iterations, and the third is spare.
    for (int i = 0; i < 3; ++i)
        w.crowd.UpdateMoveRequests();
    const CrowdAgent* agent = w.crowd.GetAgent(h);
    ASSERT_EQ(kTargetNone, agent->targetState);
    EXPECT_EQ(30, agent->corridor.GetPathCount()) << "the search was not cancelled";
    EXPECT_TRUE(agent->corridor.IsStale()) << "so that the next validity check repairs it";
}

TEST(PathQueue, TheResultScratchGrowsInSteps)
{
    CrowdWorld w(1, 1, RowOf(71));
    const CrowdHandle h = w.crowd.AddAgent(QuadCentre(0), ~0u, 0, AgentParams(0.1f));
    w.crowd.SetPathfindingIterationsPerFrame(1000);
    ASSERT_TRUE(w.crowd.RequestMoveTarget(h, QuadCentre(69)));
    w.crowd.UpdateMoveRequests();
    EXPECT_EQ(70, w.crowd.GetAgent(h)->corridor.GetPathCount());
    // The smallest multiple of 32 that holds 70 entries.
    EXPECT_EQ(96u, w.crowd.GetPathResultSize());
}

TEST(PathQueue, ARequestAfterAResetInTheSameFrameIsServed)
{
    CrowdWorld w(1, 1, RowOf(31));
    // With no iterations the front agent's search starts but can't finish, which keeps the second
    // agent waiting in the queue.
    w.crowd.SetPathfindingIterationsPerFrame(0);
    const CrowdHandle front = w.crowd.AddAgent(QuadCentre(0), ~0u, 0, AgentParams(0.1f));
    const CrowdHandle h = w.crowd.AddAgent(QuadCentre(1), ~0u, 0, AgentParams(0.1f));
    ASSERT_TRUE(w.crowd.RequestMoveTarget(front, QuadCentre(29)));
    ASSERT_TRUE(w.crowd.RequestMoveTarget(h, QuadCentre(20)));
    w.crowd.UpdateMoveRequests();
    ASSERT_EQ(kTargetRequesting, w.crowd.GetAgent(h)->targetState);
    // The component resets the path and asks again before the queue's next pass.
    w.crowd.ResetAgentPath(h);
    // Quad 25 differs from the first target on purpose: from quad 1 the old request would give 20
    // polygons and this one gives 25.
    ASSERT_TRUE(w.crowd.RequestMoveTarget(h, QuadCentre(25)));
    EXPECT_EQ(2, w.crowd.GetRequestCount()) << "the given-up entry left, the new one queued";
    // Enough for both agents in one pass: 30 iterations for the front one and 25 for the other.
    w.crowd.SetPathfindingIterationsPerFrame(1000);
    w.crowd.UpdateMoveRequests();
    EXPECT_EQ(25, w.crowd.GetAgent(h)->corridor.GetPathCount()) << "the new request is searched";
    EXPECT_EQ(0, w.crowd.GetRequestCount());
}
