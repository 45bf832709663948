// Agents walking over real tile meshes: arrival, repair after a tile unload, off-mesh links,
// an agent with a NaN speed among normal ones.
#include "Modules/AI/Crowd/CrowdManager.h"

#include "Modules/AI/Crowd/CrowdTestSupport.h"
#include "Modules/AI/Manager/HeightMeshQuery.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace CrowdTest;

namespace
{
    // Runs agents on small generated tile meshes and checks where they end up and which states
    // they pass through. Each test builds its own CrowdWorld, adds agents, requests targets and
    // advances the crowd with Run or single Update calls, then reads the results through the
    // agent's handle. Some tests change the mesh between frames by unloading a tile, loading it
    // again or adding an off-mesh link. Distances are compared in XZ, so a height offset neither
    // helps nor hurts an arrival check.
    float DistanceXZ(const Vector3f& a, const Vector3f& b) { return std::hypot(a.x - b.x, a.z - b.z); }
}

TEST(CrowdWalk, AgentsArriveAndStop)
{
    CrowdWorld w;
    const struct
    {
        Vector3f from, to;
    } cases[] = {
        {Vector3f(1, 0, 1), Vector3f(30, 0, 30)},
        {Vector3f(30, 0, 2), Vector3f(2, 0, 29)},
        {Vector3f(16, 0, 16), Vector3f(17, 0, 16.5f)},
    };
    // Handles are kept in the order of the cases, so index i pairs an agent with its target after
    // the run. The three cases cover both diagonals of the area and a very short walk of about one
    // unit.
    std::vector<CrowdHandle> handles;
    for (const auto& c : cases)
    {
        handles.push_back(w.crowd.AddAgent(c.from, ~0u, 0, AgentParams()));
        ASSERT_NE(0u, handles.back());
        ASSERT_TRUE(w.crowd.RequestMoveTarget(handles.back(), c.to));
        // Checked before the first Update: the request is only queued, yet the destination must
        // already be readable.
        EXPECT_EQ(kTargetRequesting, w.crowd.GetAgent(handles.back())->targetState);
        EXPECT_EQ(c.to, w.crowd.GetAgentDestination(handles.back())) << "the request's target while pending";
    }
    w.Run(300);
    for (size_t i = 0; i < handles.size(); ++i)
    {
        const CrowdAgent* agent = w.crowd.GetAgent(handles[i]);
        EXPECT_LT(DistanceXZ(agent->position, cases[i].to), 0.05f) << i;
        EXPECT_LT(Magnitude(agent->velocity), 0.01f) << i;
        // Arrival has to clear the target state as well as the speed, so a finished agent leaves
        // no request behind.
        EXPECT_EQ(kTargetNone, agent->targetState) << i;
        EXPECT_EQ(0, w.crowd.GetRequestCount());
        EXPECT_LT(w.crowd.GetRemainingDistance(handles[i]), 0.05f) << i;
    }
}

TEST(CrowdWalk, ADestinationInTheLastPolygonOnlyMovesTheTarget)
{
    CrowdWorld w(1, 1);
    const CrowdHandle h = w.crowd.AddAgent(Vector3f(1, 0, 1), ~0u, 0, AgentParams());
    ASSERT_TRUE(w.crowd.RequestMoveTarget(h, Vector3f(7, 0, 7)));
    // The first request needs these frames to be answered. Only with a finished path is there a
    // last polygon for the next target to fall into.
    w.Run(2);
    ASSERT_EQ(0, w.crowd.GetRequestCount());
    ASSERT_TRUE(w.crowd.RequestMoveTarget(h, Vector3f(7.5f, 0, 6.5f)));
    EXPECT_EQ(0, w.crowd.GetRequestCount()) << "no search";
    // The stored remaining distance must read -1 here, not a length that was measured to the old
    // target at (7, 7).
    EXPECT_EQ(-1.0f, w.crowd.GetAgent(h)->remainingDistance);
    EXPECT_EQ(Vector3f(7.5f, 0, 6.5f), w.crowd.GetAgentDestination(h));
    // A rejected request also drops the target that was set before it: targetRef is 0 afterwards,
    // not the polygon of (7.5, 6.5).
    EXPECT_FALSE(w.crowd.RequestMoveTarget(h, Vector3f(7, 0, 60))) << "off the mesh";
    EXPECT_EQ(0u, w.crowd.GetAgent(h)->targetRef);
}

TEST(CrowdWalk, AnUnloadedTileUnderAWalkingAgentIsLeftForANewPath)
{
    // Tiles 4 x 1 of 8 units; the agent walks along x and the second tile goes away under it.
    CrowdWorld w(4, 1);
    const CrowdHandle h = w.crowd.AddAgent(Vector3f(1, 0, 4), ~0u, 0, AgentParams());
    ASSERT_TRUE(w.crowd.RequestMoveTarget(h, Vector3f(30, 0, 4)));
    // Stops in the first frame with x at 10 or more, which is inside the second tile (x 8 to 16).
    // The cap of 100 frames keeps a stuck agent from hanging the test, and the assert after the
    // loop tells the two endings apart.
    for (int i = 0; i < 100 && w.crowd.GetAgent(h)->position.x < 10.0f; ++i)
        w.crowd.Update(0.1f);
    ASSERT_GE(w.crowd.GetAgent(h)->position.x, 10.0f);
    const void* data = nullptr;
    int32_t size = 0;
    ASSERT_TRUE(NavMeshStatusSucceeded(w.world.mesh.UnloadTile(w.tiles[1], w.surface, &data, &size)));
    w.crowd.Update(0.1f);
    const CrowdAgent* agent = w.crowd.GetAgent(h);
    EXPECT_TRUE(w.world.mesh.IsValidRef(agent->corridor.GetFirstPoly())) << "moved onto the nearest usable polygon";
    // The first tile ends at x 8, and from just past x 10 it is nearer than the third tile, which
    // starts at x 16. The agent must therefore be back at or before 8, with a small tolerance for
    // rounding on the border.
    EXPECT_LT(agent->position.x, 8.0f + 1e-4f);
    // The far side cannot be reached any more: the agent stays on what is left, without a fault.
    w.Run(100);
    agent = w.crowd.GetAgent(h);
    EXPECT_TRUE(w.world.mesh.IsValidRef(agent->corridor.GetFirstPoly()));
    EXPECT_LE(agent->position.x, 8.0f + 1e-4f);

    // Loaded again, the agent replans and arrives.
    w.tiles[1] = w.world.LoadOrZero(w.blobs[1], w.surface);
    ASSERT_NE(0u, w.tiles[1]);
    ASSERT_TRUE(w.crowd.RequestMoveTarget(h, Vector3f(30, 0, 4)));
    w.Run(150);
    EXPECT_LT(DistanceXZ(w.crowd.GetAgent(h)->position, Vector3f(30, 0, 4)), 0.05f);
}

// The grid is three tiles along x and two along z, 24 by 16 units. The straight way from x 1 to x
// 23 at z 4 crosses the middle tile of the bottom row, so losing it leaves only the upper row as a
// connection.
TEST(CrowdWalk, ATileUnloadedAheadIsRepairedAroundIt)
{
    // A 2 x 2 tile square; the agent walks along the bottom row and the tile ahead of it goes.
    CrowdWorld w(3, 2);
    const CrowdHandle h = w.crowd.AddAgent(Vector3f(1, 0, 4), ~0u, 0, AgentParams());
    ASSERT_TRUE(w.crowd.RequestMoveTarget(h, Vector3f(23, 0, 4)));
    // A few frames give the agent a path through the middle tile while it is still near its start.
    // The unload then breaks the path ahead of the agent, not the ground under it.
    w.Run(3);
    const void* data = nullptr;
    int32_t size = 0;
    ASSERT_TRUE(NavMeshStatusSucceeded(w.world.mesh.UnloadTile(w.tiles[1], w.surface, &data, &size)));
    w.Run(200);
    EXPECT_LT(DistanceXZ(w.crowd.GetAgent(h)->position, Vector3f(23, 0, 4)), 0.05f) << "around through the upper row";
}

TEST(CrowdWalk, AgentsCrossAnOffMeshLinkOneAtATime)
{
    // Two islands along x (quads 2 and 3 left out of each row) joined by a one-way link.
    GridOptions o;
    o.quadsX = 8;
    o.quadsZ = 2;
    // The callback picks columns 3 and 4 of every row, which leaves a gap between the link's ends
    // at x 5 and x 11. The link is then the only way across.
    CrowdWorld w(1, 1, o, [](int, int, int i, int) { return i == 3 || i == 4; });
    const NavMeshPolyRef link = w.world.mesh.AddOffMeshLink(LinkDesc(Vector3f(5, 0, 2), Vector3f(11, 0, 2)), 0.5f, 0.4f);
    ASSERT_NE(0u, link);
    // Both agents start at x 1 and want the same point, so they reach the link close together and
    // one has to wait for the other.
    const CrowdHandle a = w.crowd.AddAgent(Vector3f(1, 0, 1.5f), ~0u, 0, AgentParams());
    const CrowdHandle b = w.crowd.AddAgent(Vector3f(1, 0, 3), ~0u, 0, AgentParams());
    ASSERT_TRUE(w.crowd.RequestMoveTarget(a, Vector3f(15, 0, 2)));
    ASSERT_TRUE(w.crowd.RequestMoveTarget(b, Vector3f(15, 0, 2)));
    bool sawBothAtTheLink = false;
    bool sawOccupied = false;
    bool waitedBefore = false;
    for (int frame = 0; frame < 300; ++frame)
    {
        w.crowd.Update(0.05f);
        const CrowdAgent* ra = w.crowd.GetAgent(a);
        const CrowdAgent* rb = w.crowd.GetAgent(b);
        EXPECT_FALSE(ra->state == kAgentStateOffMeshLink && rb->state == kAgentStateOffMeshLink) << "one agent per link, frame " << frame;
        if ((ra->state == kAgentStateOffMeshLink && rb->state == kAgentStateWaitingForLink) || (rb->state == kAgentStateOffMeshLink && ra->state == kAgentStateWaitingForLink))
        {
            sawBothAtTheLink = true;
            const CrowdAgent* waiting = ra->state == kAgentStateWaitingForLink ? ra : rb;
            // Steering runs before the link step: from the second waiting frame on, no speed.
            if (waitedBefore)
                EXPECT_EQ(0.0f, waiting->desiredSpeed) << "frame " << frame;
            waitedBefore = true;
        }
        else
            waitedBefore = false;
        if (ra->state == kAgentStateOffMeshLink || rb->state == kAgentStateOffMeshLink)
        {
            sawOccupied = true;
            EXPECT_TRUE(w.crowd.IsOffMeshLinkOccupied(link));
            const CrowdHandle on = ra->state == kAgentStateOffMeshLink ? a : b;
            // No finite distance is reported during a crossing, and the steering target is the end
            // of the link, not a corner of the path behind it.
            EXPECT_TRUE(std::isinf(w.crowd.GetRemainingDistance(on)));
            EXPECT_EQ(w.crowd.GetOffMeshLinkTraversal(on)->linkEnd, w.crowd.GetSteeringTarget(on));
        }
    }
    // The checks in the loop run only when the states occur. Without these two flags the test
    // would pass even if no agent ever used the link.
    EXPECT_TRUE(sawOccupied);
    EXPECT_TRUE(sawBothAtTheLink);
    EXPECT_FALSE(w.crowd.IsOffMeshLinkOccupied(link));
    // Two agents cannot stand on one point, so the tolerance leaves room for one of them to stop
    // beside the other.
    EXPECT_LT(DistanceXZ(w.crowd.GetAgent(a)->position, Vector3f(15, 0, 2)), 1.2f);
    EXPECT_LT(DistanceXZ(w.crowd.GetAgent(b)->position, Vector3f(15, 0, 2)), 1.2f);
    EXPECT_GT(w.crowd.GetAgent(a)->position.x, 10.0f);
    EXPECT_GT(w.crowd.GetAgent(b)->position.x, 10.0f);
}

TEST(CrowdWalk, LinkProgressFrameByFrame)
{
    // A straight link of length 10 (radius 0.5, speed 3.5, dt 0.1): progress grows 0.7 a frame,
    // the link start is reached after 2 frames (b = 1.125), the end after 15 (progress 10.5).
    GridOptions o;
    o.quadsX = 10;
    o.quadsZ = 1;
    CrowdWorld w(1, 1, o, [](int, int, int i, int) { return i >= 2 && i <= 6; });
    const NavMeshPolyRef link = w.world.mesh.AddOffMeshLink(LinkDesc(Vector3f(3.5f, 0, 1), Vector3f(13.5f, 0, 1)), 0.5f, 0.4f);
    ASSERT_NE(0u, link);
    CrowdAgentParams params = AgentParams();
    const CrowdHandle h = w.crowd.AddAgent(Vector3f(1, 0, 1), ~0u, 0, params);
    ASSERT_TRUE(w.crowd.RequestMoveTarget(h, Vector3f(19, 0, 1)));
    int entered = -1;
    // The frame of entry depends on the approach, so it is searched for, and the table below
    // counts frames from that moment.
    for (int frame = 0; frame < 100 && entered < 0; ++frame)
    {
        w.crowd.Update(0.1f);
        if (w.crowd.GetAgent(h)->state == kAgentStateOffMeshLink)
            entered = frame;
    }
    ASSERT_GE(entered, 0);
    // The same pointer is read again after the agent has left the link, where linkRef is expected
    // to be 0. The entry position is copied because later checks compare against it.
    const OffMeshLinkTraversal* t = w.crowd.GetOffMeshLinkTraversal(h);
    EXPECT_EQ(link, t->linkRef);
    EXPECT_FLOAT_EQ(10.0f, t->length);
    const Vector3f entry = t->entryPosition;
    // The frame that entered the link also made its first step.
    const struct
    {
        int frame;
        float progress;
        bool onLink;
    } frames[] = {{0, 0.7f, true}, {1, 1.4f, true}, {13, 9.8f, true}, {14, 0.0f, false}};
    int frame = 0;
    for (const auto& f : frames)
    {
        while (frame < f.frame)
        {
            w.crowd.Update(0.1f);
            ++frame;
        }
        const CrowdAgent* agent = w.crowd.GetAgent(h);
        EXPECT_EQ(f.onLink, agent->state == kAgentStateOffMeshLink) << "frame " << f.frame;
        if (f.onLink)
        {
            EXPECT_NEAR(f.progress, t->progress, 1e-5f) << "frame " << f.frame;
            if (f.frame == 0)
            {
                // The first 1.125 of progress leads from the entry position to the link start.
                // After one step u is about 0.62, so the agent has covered 62 percent of that
                // stretch.
                const float u = 0.7f / 1.125f;
                EXPECT_NEAR(entry.x * (1 - u) + 3.5f * u, agent->position.x, 1e-5f) << "on the way to the link start";
            }
            if (f.frame == 1)
                EXPECT_NEAR(3.5f + (1.4f - 1.125f) / (10.0f - 1.125f) * 10.0f, agent->position.x, 1e-4f) << "along the link";
            // The reported velocity stays at the agent's speed of 3.5, although progress grows by
            // 0.7 a frame and not by 3.5 x 0.1 = 0.35.
            EXPECT_NEAR(3.5f, Magnitude(agent->velocity), 1e-4f);
        }
        else
        {
            EXPECT_EQ(0u, t->linkRef);
            EXPECT_GE(agent->position.x, 13.5f) << "placed on the mesh beyond the end";
        }
    }
    // A stopped agent on a link does not advance; CompleteOffMeshLink puts it at the end.
    w.crowd.ResetAgentPath(h);
}

TEST(CrowdWalk, AStoppedAgentOnALinkWaitsUntilCompleted)
{
    GridOptions o;
    o.quadsX = 10;
    o.quadsZ = 1;
    CrowdWorld w(1, 1, o, [](int, int, int i, int) { return i >= 2 && i <= 6; });
    ASSERT_NE(0u, w.world.mesh.AddOffMeshLink(LinkDesc(Vector3f(3.5f, 0, 1), Vector3f(13.5f, 0, 1)), 0.5f, 0.4f));
    CrowdAgentParams params = AgentParams();
    // With this flag cleared the crowd still puts the agent into the link state but does not carry
    // it across. The cast brings the complement, which is an int, back to the width of the flags.
    params.updateFlags &= uint8_t(~kUpdateAutoTraverseOffMeshLink);
    const CrowdHandle h = w.crowd.AddAgent(Vector3f(1, 0, 1), ~0u, 0, params);
    ASSERT_TRUE(w.crowd.RequestMoveTarget(h, Vector3f(19, 0, 1)));
    w.Run(40);
    ASSERT_EQ(kAgentStateOffMeshLink, w.crowd.GetAgent(h)->state);
    const Vector3f held = w.crowd.GetAgent(h)->position;
    w.Run(10);
    EXPECT_EQ(held, w.crowd.GetAgent(h)->position) << "left to the component";
    EXPECT_TRUE(w.crowd.HasPath(h));
    w.crowd.CompleteOffMeshLink(h);
    EXPECT_EQ(kAgentStateWalking, w.crowd.GetAgent(h)->state);
    // The move to the link's end happens inside CompleteOffMeshLink, without an Update, and the
    // traversal data can still be read afterwards. The following run shows that the rest of the
    // path survived the wait.
    EXPECT_EQ(w.crowd.GetOffMeshLinkTraversal(h)->linkEnd, w.crowd.GetAgent(h)->position);
    w.Run(60);
    EXPECT_LT(DistanceXZ(w.crowd.GetAgent(h)->position, Vector3f(19, 0, 1)), 0.05f);
}

TEST(CrowdWalk, ANaNSpeedAgentAmongNormalOnesStallsNothing)
{
    CrowdWorld w;
    std::vector<CrowdHandle> normal;
    for (int i = 0; i < 6; ++i)
    {
        normal.push_back(w.crowd.AddAgent(Vector3f(1.0f + float(i), 0, 1), ~0u, 0, AgentParams()));
        ASSERT_TRUE(w.crowd.RequestMoveTarget(normal.back(), Vector3f(25.0f + float(i), 0, 28)));
    }
    // The agent starts within two units of its nearest neighbours, so its NaN speed has a chance
    // to reach their avoidance and spread.
    const CrowdHandle odd = w.crowd.AddAgent(Vector3f(3.5f, 0, 2.5f), ~0u, 0, AgentParams(0.5f, NAN));
    ASSERT_NE(0u, odd);
    ASSERT_TRUE(w.crowd.RequestMoveTarget(odd, Vector3f(20, 0, 20)));
    w.Run(250);
    // Only the normal agents are checked. A NaN position would fail here too, because a comparison
    // with NaN is false.
    for (size_t i = 0; i < normal.size(); ++i)
        EXPECT_LT(DistanceXZ(w.crowd.GetAgent(normal[i])->position, Vector3f(25.0f + float(i), 0, 28)), 0.6f) << i;
}

TEST(CrowdWalk, AgentsStandOnTheHeightMesh)
{
    // A height mesh 0.3 above the polygons of an 8 x 8 tile lifts agents when placed and as they
    // walk; an agent on its way keeps the lifted height.
    CrowdWorld w(1, 1);
    HeightMeshData floor;
    for (const Vector3f& corner : {Vector3f(0, 0.3f, 0), Vector3f(0, 0.3f, 8), Vector3f(8, 0.3f, 8), Vector3f(8, 0.3f, 0)})
        floor.m_Vertices.push_back(corner);
    // Two triangles that share the diagonal from (0, 0) to (8, 8) cover the whole tile.
    for (int32_t index : {0, 1, 2, 0, 2, 3})
        floor.m_Indices.push_back(index);
    // Centre and half size: 4 plus or minus 4 spans 0 to 8 in x and z, and the flat floor has no
    // extent in y.
    floor.m_Bounds = AABB(Vector3f(4, 0.3f, 4), Vector3f(4, 0, 4));
    dynamic_array<HeightMeshData, 16> meshes(kMemTempAlloc);
    meshes.push_back(floor);
    HeightMeshQuery heights;
    heights.AddSurface(w.surface, 0.1f, 0.4f, meshes, dynamic_array<HeightmapData>(kMemTempAlloc));
    // The height query has to be in place before AddAgent, since the height is already checked
    // right after placement.
    ASSERT_TRUE(w.crowd.InitQueries(&w.world.mesh, &heights, 4096));
    const CrowdHandle h = w.crowd.AddAgent(Vector3f(1, 0, 1), ~0u, 0, AgentParams());
    EXPECT_FLOAT_EQ(0.3f, w.crowd.GetAgent(h)->position.y);
    ASSERT_TRUE(w.crowd.RequestMoveTarget(h, Vector3f(7, 0, 6)));
    for (int i = 0; i < 10; ++i)
    {
        w.crowd.Update(0.1f);
        EXPECT_FLOAT_EQ(0.3f, w.crowd.GetAgent(h)->position.y) << "frame " << i;
    }
    // Shows that the agent really walked during the ten height checks and did not just keep its
    // placed height.
    EXPECT_GT(w.crowd.GetAgent(h)->position.x, 2.0f);
    w.Run(40);
    EXPECT_LT(DistanceXZ(w.crowd.GetAgent(h)->position, Vector3f(7, 0, 6)), 0.05f);
    // The height query is declared after the world and is destroyed before it, so it is detached
    // here. Otherwise the crowd would be left holding a pointer to a destroyed object.
    w.crowd.InitQueries(&w.world.mesh, nullptr, 4096);
}
