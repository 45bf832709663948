// NavMeshAgent on meshes from our tile writer: placement and its warnings, property bounds, the
// messages and neutral answers of an agent that is not placed, destinations and paths on a
// two-tile mesh, the transform interplay (parents rotated and scaled, outside moves, write-back),
// and the write-back job split.
#include "Modules/AI/Components/NavMeshAgent.h"
#include "Modules/AI/Components/NavMeshObstacle.h"
#include "Modules/AI/Components/OffMeshLink.h"
#include "Modules/AI/Crowd/CrowdManager.h"
#include "Modules/AI/Manager/NavMeshManagerTestSupport.h"
#include "Modules/AI/NavMesh/NavMesh.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Objects/ExecutionOrderTable.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/SceneTestObjects.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Scene/TransformChangeDispatch.h"
#include "Runtime/Serialization/ObjectTransferTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

using namespace NavMeshTest;

namespace
{
    // The message is an opening quote, the operation's name and this suffix, so the name in a test
    // row has to match the reported one exactly.
    const char kNotPlacedSuffix[] = "\" can only be called on an active agent that has been placed on a NavMesh.";
    const char kNoMesh[] = "Failed to create agent because there is no valid NavMesh";
    const char kTooFar[] = "Failed to create agent because it is not close enough to the NavMesh";

    // The navigation runtime, the agent class's systems and a scene to put agents in.
    struct AgentWorld
    {
        // Registration is kept by the class and outlives a single world. A system index of -1
        // shows that it has not happened yet, so later worlds skip it.
        AgentWorld()
        {
            if (NavMeshAgent::GetTransformSystem() == -1)
                NavMeshAgent::InitializeClass();
        }
        // The observer is global; clearing it here keeps a test that ends early from leaving its
        // callback to the next one.
        ~AgentWorld() { SetNavMeshWriteBackJobObserver(nullptr); }

        // The object is created inactive, positioned, given its component and only then activated.
        // Activation tries to place the agent, so the transform must already be at its place;
        // otherwise the agent would be placed, or warned about, somewhere else.
        NavMeshAgent* AddAgent(const Vector3f& position, GameObject* parent = nullptr)
        {
            GameObject* gameObject = objects.MakeGameObject("agent", parent, false);
            gameObject->GetTransform()->SetPosition(position);
            NavMeshAgent* agent = objects.Make<NavMeshAgent>();
            gameObject->AddComponentInternal(agent);
            gameObject->Activate();
            return agent;
        }
        // Two 8 m tiles side by side: x 0 .. 16, z 0 .. 8, at y 0.
        int32_t AddTwoTiles() { return world.manager->AddNavMeshData(world.MakeGridData({{0, 0}, {1, 0}})); }
        CrowdManager& Crowd() { return *world.manager->GetCrowd(); }
        // Dereferences the crowd's answer, so it may be used only for an agent that is placed.
        const CrowdAgent& CrowdOf(const NavMeshAgent& agent) { return *Crowd().GetAgent(agent.GetAgentHandle()); }
        // Runs whole manager updates, crowd and write-back included: Step(0.05f, 10) simulates
        // half a second.
        void Step(float dt, int frames = 1)
        {
            for (int i = 0; i < frames; ++i)
                world.manager->UpdateAgents(dt);
        }

        // Declared before objects and therefore destroyed after them, so the agents and links go
        // away while the navigation manager still exists.
        NavigationWorld world;
        SceneObjects objects;
    };

    Transform& TransformOf(NavMeshAgent& agent) { return *agent.GetGameObjectPtr()->GetTransform(); }

    // Compares axis by axis, so the tolerance bounds each component and not the length of the
    // difference.
    void ExpectNear(const Vector3f& expected, const Vector3f& actual, float tolerance, const std::string& what)
    {
        EXPECT_NEAR(expected.x, actual.x, tolerance) << what;
        EXPECT_NEAR(expected.y, actual.y, tolerance) << what;
        EXPECT_NEAR(expected.z, actual.z, tolerance) << what;
    }
}

// Follows one agent from a world without a mesh through the arrival of data to being disabled,
// with a second agent that starts out of reach. Each stage has its own log capture, so a warning
// is tied to the step that caused it.
TEST(NavMeshAgentLife, PlacedWhenDataArrivesWarnsWhenFarAndLeavesOnDisable)
{
    AgentWorld w;
    NavMeshAgent* agent;
    {
        LogTestCapture capture;
        agent = w.AddAgent(Vector3f(2, 0, 2));
        EXPECT_EQ(std::vector<std::string>{kNoMesh}, capture.ListenedTexts());
        EXPECT_EQ(0, capture.listened[0].instanceID) << "the no-mesh warning carries no object";
    }
    EXPECT_FALSE(agent->IsOnNavMesh());
    // Manager handles count from 0, and -1 means not registered, as the check after disabling
    // shows. This differs from the crowd handle, where 0 means none.
    EXPECT_EQ(0, agent->GetManagerHandle()) << "registered but not placed";

    {
        LogTestCapture capture;
        w.AddTwoTiles();
        EXPECT_TRUE(capture.ListenedTexts().empty());
    }
    ASSERT_TRUE(agent->IsOnNavMesh()) << "placed without further calls when data arrives";
    ExpectNear(Vector3f(2, 0, 2), w.CrowdOf(*agent).position, 1e-4f, "at its foot position");

    {
        LogTestCapture capture;
        // The tiles end at z 8, so z 200 is out of reach although a mesh exists; that separates
        // this warning from the no-mesh one.
        NavMeshAgent* far = w.AddAgent(Vector3f(2, 0, 200));
        ASSERT_EQ(std::vector<std::string>{kTooFar}, capture.ListenedTexts());
        EXPECT_EQ(far->GetInstanceID(), capture.listened[0].instanceID);
        EXPECT_FALSE(far->IsOnNavMesh());
        // Enabling again retries, here at a reachable place.
        far->SetEnabled(false);
        // Moved while disabled, so the only attempt to place it is the one that enabling makes at
        // the new position.
        TransformOf(*far).SetPosition(Vector3f(3, 0, 3));
        far->SetEnabled(true);
        EXPECT_TRUE(far->IsOnNavMesh());
    }

    // Copied before disabling, because the agent is no longer on the mesh afterwards and the crowd
    // has to be asked about the old handle.
    const uint64_t handle = agent->GetAgentHandle();
    agent->SetEnabled(false);
    EXPECT_FALSE(agent->IsOnNavMesh());
    EXPECT_EQ(-1, agent->GetManagerHandle());
    EXPECT_EQ(nullptr, w.Crowd().GetAgent(handle)) << "the crowd agent is gone";
    // Disabling also ends the interest in transform and scale changes, so later moves of the
    // object are not collected for an agent that is not there.
    EXPECT_FALSE(TransformOf(*agent).GetChangeSystemInterested(NavMeshAgent::GetTransformSystem()));
    EXPECT_FALSE(TransformOf(*agent).GetChangeSystemInterested(NavMeshAgent::GetScaleSystem()));
}

TEST(NavMeshAgentLife, ExecutionOrderAndStoredFormRoundTrip)
{
    AgentWorld w;
    // The table may be absent in a test process; the order is checked only when it exists.
    if (ExecutionOrderTable* table = GetExecutionOrderTable())
    {
        EXPECT_EQ(17, table->GetGroup(&kTypeRecordNavMeshAgent));
        EXPECT_EQ(-100, table->GetTypeExecutionOrder(&kTypeRecordNavMeshAgent));
    }
    NavMeshAgent* source = w.world.Make<NavMeshAgent>();
    // Each value set here differs from the default, so a field that is not written or not read
    // back shows up as the default in the checks below.
    source->SetRadius(0.75f);
    source->SetSpeed(5.5f);
    source->SetAvoidancePriority(12);
    source->SetWalkableMask(0x5u);
    source->SetObstacleAvoidanceType(2);
    source->SetAutoBraking(false);
    source->SetBaseOffset(0.25f);
    const std::vector<uint8_t> bytes = WriteWithStreamTransfer(*source);
    // The behaviour's 16 bytes, then 48: three booleans aligned to 4 before the height.
    ASSERT_EQ(64u, bytes.size());
    // The first 16 skips the behaviour's part and the second number is the offset within the
    // agent's own 48 bytes. The booleans take bytes 28 to 30, one byte of padding brings the
    // height to 32, and the avoidance type at 44 fills the last four.
    EXPECT_EQ(12, ReadAt<int32_t>(bytes, 16 + 16));
    EXPECT_EQ(0, bytes[16 + 29]) << "auto braking";
    // The height was not set above, so this is the default value in the stream.
    EXPECT_EQ(2.0f, ReadAt<float>(bytes, 16 + 32));
    EXPECT_EQ(2, ReadAt<int32_t>(bytes, 16 + 44));
    NavMeshAgent* read = w.world.Make<NavMeshAgent>();
    EXPECT_EQ(64u, ReadWithStreamTransfer(*read, bytes));
    EXPECT_EQ(0.75f, read->GetRadius());
    EXPECT_EQ(5.5f, read->GetSpeed());
    EXPECT_EQ(12, read->GetAvoidancePriority());
    EXPECT_EQ(0x5u, read->GetWalkableMask());
    EXPECT_EQ(2, read->GetObstacleAvoidanceType());
    EXPECT_FALSE(read->GetAutoBraking());
    // Not changed in the source either, so it must come back true although the auto braking flag
    // was cleared.
    EXPECT_TRUE(read->GetAutoRepath());
    EXPECT_EQ(0.25f, read->GetBaseOffset());

    // A stored form cut short leaves every value as it was.
    NavMeshAgent* cut = w.world.Make<NavMeshAgent>();
    {
        LogTestCapture quiet;
        // 58 of the 64 bytes remain, so the avoidance type at byte 60 is missing while earlier
        // fields are still complete. The checks expect defaults all the same: a record is taken
        // whole or not at all.
        ReadWithStreamTransfer(*cut, std::vector<uint8_t>(bytes.begin(), bytes.end() - 6));
    }
    EXPECT_EQ(0.5f, cut->GetRadius());
    EXPECT_EQ(0xFFFFFFFFu, cut->GetWalkableMask());
}

// Calls the static ApplyBounds on plain values, so no world, mesh or crowd takes part and only the
// limits themselves are tested.
TEST(NavMeshAgentBounds, EveryBoundedPropertyAsATable)
{
    // NaN fails ordered comparisons, so what becomes of it depends on how each limit is written.
    // The rows pin this down: speed lets NaN through, while radius and height fall to 1e-5 and
    // acceleration and stopping distance to 0.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        const char* name;
        std::function<void(NavMeshAgentValues&)> set;
        std::function<bool(const NavMeshAgentValues&)> check;
    };
    const Case cases[] = {
        {"priority 150 -> 99", [](NavMeshAgentValues& v) { v.avoidancePriority = 150; }, [](const NavMeshAgentValues& v) { return v.avoidancePriority == 99; }},
        {"priority -3 -> 0", [](NavMeshAgentValues& v) { v.avoidancePriority = -3; }, [](const NavMeshAgentValues& v) { return v.avoidancePriority == 0; }},
        {"speed -1 -> 0", [](NavMeshAgentValues& v) { v.m_Speed = -1; }, [](const NavMeshAgentValues& v) { return v.m_Speed == 0; }},
        {"speed 1e20 -> 1e15", [](NavMeshAgentValues& v) { v.m_Speed = 1e20f; }, [](const NavMeshAgentValues& v) { return v.m_Speed == 1e15f; }},
        {"speed NaN stays NaN", [nan](NavMeshAgentValues& v) { v.m_Speed = nan; }, [](const NavMeshAgentValues& v) { return std::isnan(v.m_Speed); }},
        {"radius 0 -> 1e-5", [](NavMeshAgentValues& v) { v.m_Radius = 0; }, [](const NavMeshAgentValues& v) { return v.m_Radius == 1e-5f; }},
        {"radius NaN -> 1e-5", [nan](NavMeshAgentValues& v) { v.m_Radius = nan; }, [](const NavMeshAgentValues& v) { return v.m_Radius == 1e-5f; }},
        {"height -1 -> 1e-5", [](NavMeshAgentValues& v) { v.m_Height = -1; }, [](const NavMeshAgentValues& v) { return v.m_Height == 1e-5f; }},
        {"height NaN -> 1e-5", [nan](NavMeshAgentValues& v) { v.m_Height = nan; }, [](const NavMeshAgentValues& v) { return v.m_Height == 1e-5f; }},
        {"acceleration NaN -> 0", [nan](NavMeshAgentValues& v) { v.m_Acceleration = nan; }, [](const NavMeshAgentValues& v) { return v.m_Acceleration == 0; }},
        {"angular speed -5 -> 0", [](NavMeshAgentValues& v) { v.m_AngularSpeed = -5; }, [](const NavMeshAgentValues& v) { return v.m_AngularSpeed == 0; }},
        {"stopping distance NaN -> 0", [nan](NavMeshAgentValues& v) { v.m_StoppingDistance = nan; }, [](const NavMeshAgentValues& v) { return v.m_StoppingDistance == 0; }},
        {"base offset unbounded", [](NavMeshAgentValues& v) { v.m_BaseOffset = -7; }, [](const NavMeshAgentValues& v) { return v.m_BaseOffset == -7; }},
        {"area mask unbounded", [](NavMeshAgentValues& v) { v.m_WalkableMask = 0; }, [](const NavMeshAgentValues& v) { return v.m_WalkableMask == 0; }},
        {"avoidance type unbounded", [](NavMeshAgentValues& v) { v.m_ObstacleAvoidanceType = 77; }, [](const NavMeshAgentValues& v) { return v.m_ObstacleAvoidanceType == 77; }},
    };
    for (const Case& c : cases)
    {
        // Rebuilt for each row with values inside the limits, so a row sees only its own change.
        NavMeshAgentValues v{0, 0.5f, 2.0f, 0.0f, 3.5f, 120.0f, 8.0f, 0.0f, 4, 0xFFFFFFFFu, 50, true, true, true};
        c.set(v);
        NavMeshAgent::ApplyBounds(v);
        EXPECT_TRUE(c.check(v)) << c.name;
    }
}

// Checks the second half of the way a property takes: after bounding, it is scaled by the
// transform, converted to the crowd's terms and stored in the crowd agent's parameters.
TEST(NavMeshAgentBounds, ParametersReachTheCrowdScaledAndBounded)
{
    AgentWorld w;
    w.AddTwoTiles();
    NavMeshAgent* agent = w.AddAgent(Vector3f(4, 0, 4));
    ASSERT_TRUE(agent->IsOnNavMesh());
    // The rows share one agent and run in order, so what one sets is still there for the next. The
    // radius of 0.5 set in the row with scale -2 is the one that the zero scale works on.
    struct Case
    {
        const char* name;
        std::function<void()> apply;
        std::function<bool(const CrowdAgentParams&)> check;
    };
    // The crowd's priority runs the other way round. 150 is bounded to 99 and arrives as 99 - 99 =
    // 0; -3 is bounded to 0 and arrives as 99.
    const Case cases[] = {
        {"priority 150 reaches the crowd as 0", [&] { agent->SetAvoidancePriority(150); }, [](const CrowdAgentParams& p) { return p.priority == 0; }},
        {"priority -3 reaches the crowd as 99", [&] { agent->SetAvoidancePriority(-3); }, [](const CrowdAgentParams& p) { return p.priority == 99; }},
        {"radius -1 sends at least 1e-5", [&] { agent->SetRadius(-1); }, [](const CrowdAgentParams& p) { return p.radius >= 1e-5f; }},
        {"scale (-2, 1, 1) doubles the radius",
            [&] {
                // Set again because the row before left the radius at its lower bound. The scale
                // counts by its magnitude: 0.5 * |-2| = 1.
                agent->SetRadius(0.5f);
                TransformOf(*agent).SetLocalScale(Vector3f(-2, 1, 1));
                // No update runs in this test to notice the new scale, so the parameters are
                // pushed by hand.
                agent->UpdateCrowdParameters();
            },
            [](const CrowdAgentParams& p) { return std::fabs(p.radius - 1.0f) < 1e-5f; }},
        {"scale (0, 1, 0) gives 1e-5",
            [&] {
                // With x and z both 0 the scaled radius would be 0; the lower bound applies after
                // scaling too, so the crowd gets 1e-5.
                TransformOf(*agent).SetLocalScale(Vector3f(0, 1, 0));
                agent->UpdateCrowdParameters();
            },
            [](const CrowdAgentParams& p) { return p.radius == 1e-5f; }},
        {"avoidance off clears its flag", [&] { agent->SetObstacleAvoidanceType(0); },
            [](const CrowdAgentParams& p) { return (p.updateFlags & kUpdateObstacleAvoidance) == 0 && p.avoidanceType == 0; }},
        {"auto repath off clears its flag", [&] { agent->SetAutoRepath(false); }, [](const CrowdAgentParams& p) { return (p.updateFlags & kUpdateAutoRepath) == 0; }},
    };
    for (const Case& c : cases)
    {
        c.apply();
        EXPECT_TRUE(c.check(w.CrowdOf(*agent).params)) << c.name;
    }
    // Reset changes the properties, not the crowd, until the next parameter push.
    agent->Reset();
    // 0 comes from the avoidance row above and is still what the crowd holds, although the
    // property is already back at 4.
    EXPECT_EQ(0, w.CrowdOf(*agent).params.avoidanceType);
    agent->UpdateCrowdParameters();
    EXPECT_EQ(4, w.CrowdOf(*agent).params.avoidanceType);
}

// First goes through the operations that report, expecting exactly one message from each, and then
// through the silent ones, expecting none. The world has no mesh data, so the agent is enabled and
// registered but has no crowd agent.
TEST(NavMeshAgentOperations, AnAgentNotPlacedReportsAndAnswersNeutrally)
{
    AgentWorld w;
    NavMeshAgent* agent;
    {
        // Swallows the no-mesh warning that activation gives here; another test checks it.
        LogTestCapture quiet;
        agent = w.AddAgent(Vector3f(1, 2, 3));
    }
    // Filled with nines, so that a write by DistanceToEdge, Raycast or SamplePathPosition would
    // show in the check after the loop.
    NavMeshHit hit{Vector3f(9, 9, 9), Vector3f(9, 9, 9), 9, 9, 9};
    NavMeshPathRecord path;
    struct Case
    {
        const char* name;
        std::function<void()> call;
    };
    // The name serves as the label of the row and as the operation name expected inside the
    // message.
    const Case reporting[] = {
        {"SetDestination", [&] { EXPECT_FALSE(agent->SetDestination(Vector3f(0, 0, 0))); }},
        {"Move", [&] { agent->Move(Vector3f(1, 0, 0)); }},
        {"Stop", [&] { agent->Stop(); }},
        {"Resume", [&] { agent->Resume(); }},
        {"IsStopped", [&] { EXPECT_FALSE(agent->IsStopped()); }},
        {"DistanceToEdge", [&] { EXPECT_FALSE(agent->DistanceToEdge(hit)); }},
        {"Raycast", [&] { EXPECT_FALSE(agent->Raycast(Vector3f(0, 0, 0), hit)); }},
        {"SetAreaCost", [&] { agent->SetAreaCost(0, 2); }},
        {"GetAreaCost", [&] { EXPECT_EQ(0.0f, agent->GetAreaCost(0)); }},
        {"GetRemainingDistance", [&] { EXPECT_EQ(std::numeric_limits<float>::infinity(), agent->GetRemainingDistance()); }},
        {"CalculatePolygonPath", [&] { EXPECT_EQ(0, agent->CalculatePolygonPath(Vector3f(0, 0, 0), path)); }},
        {"SetPath", [&] { EXPECT_FALSE(agent->SetPath(path)); }},
        {"ResetPath", [&] { agent->ResetPath(); }},
        {"SamplePathPosition", [&] { EXPECT_FALSE(agent->SamplePathPosition(-1, 1, hit)); }},
        {"CompleteOffMeshLink", [&] { agent->CompleteOffMeshLink(); }},
        {"SynchronizeSimulationIfMoved", [&] { agent->SynchronizeSimulationIfMoved(); }},
    };
    for (const Case& c : reporting)
    {
        // A fresh capture for each row, so the count of one belongs to this call alone.
        LogTestCapture capture;
        c.call();
        // An ASSERT, because the lines below index the first entry and must not run on an empty
        // list.
        ASSERT_EQ(1u, capture.listened.size()) << c.name;
        EXPECT_EQ(std::string("\"") + c.name + kNotPlacedSuffix, capture.ListenedTexts()[0]);
        EXPECT_EQ(0, capture.listened[0].instanceID) << c.name;
    }
    EXPECT_EQ(9, hit.hit) << "the record is untouched";

    // Stays open to the end of the test and so covers the whole group of silent operations, up to
    // the check that nothing was logged.
    LogTestCapture capture;
    const float inf = std::numeric_limits<float>::infinity();
    const Vector3f destination = agent->GetDestination();
    // Compared with == because a tolerance check would subtract infinity from infinity, which
    // gives NaN.
    EXPECT_TRUE(destination.x == inf && destination.y == inf && destination.z == inf);
    ExpectNear(Vector3f(1, 2, 3), agent->GetNextPosition(), 1e-6f, "next position is the transform's");
    ExpectNear(Vector3f(1, 2, 3), agent->GetSteeringTarget(), 1e-6f, "steering target");
    ExpectNear(Vector3f(1, 2, 3), agent->GetPathEndPosition(), 1e-6f, "path end");
    ExpectNear(Vector3f(0, 0, 0), agent->GetVelocity(), 0, "velocity");
    ExpectNear(Vector3f(0, 0, 0), agent->GetDesiredVelocity(), 0, "desired velocity");
    EXPECT_EQ(2, agent->GetPathStatus());
    EXPECT_FALSE(agent->HasPath());
    EXPECT_FALSE(agent->IsPathPending());
    EXPECT_FALSE(agent->IsOnOffMeshLink());
    OffMeshLinkData link;
    EXPECT_FALSE(agent->GetNextOffMeshLinkData(link));
    // The struct was not initialised here, so a 0 shows that the call clears it before it gives
    // up.
    EXPECT_EQ(0, link.valid);
    // Has no crowd agent to look at, so it must return without acting and without a message.
    agent->ActivateCurrentOffMeshLink(true);
    agent->CopyPathTo(path);
    EXPECT_EQ(0u, path.polygons.size());
    EXPECT_EQ(2, path.status);
    agent->SetEnabled(false);
    // Disabled first, so that creating the crowd agent is not attempted and no missing-mesh
    // warning appears; the transform is moved regardless.
    EXPECT_FALSE(agent->Warp(Vector3f(5, 0, 5))) << "a disabled agent is moved but not placed";
    ExpectNear(Vector3f(5, 0, 5), TransformOf(*agent).GetPosition(), 1e-6f, "warped transform");
    EXPECT_TRUE(capture.ListenedTexts().empty()) << "the silent operations log nothing";
}

// Covers the normal life of a destination: request, pending, path, arrival and transform written.
// The agent then stands at the far end, and the path operations are tried from there.
TEST(NavMeshAgentOperations, WalksToADestinationAcrossTwoTilesAndWritesItsTransform)
{
    AgentWorld w;
    w.AddTwoTiles();
    NavMeshAgent* agent = w.AddAgent(Vector3f(1, 0, 4));
    ASSERT_TRUE(agent->IsOnNavMesh());
    // The tiles meet at x 8, so the way from x 1 to x 14 has to cross the seam between them.
    const Vector3f target(14, 0, 4);
    EXPECT_TRUE(agent->SetDestination(target));
    EXPECT_TRUE(agent->IsPathPending());
    // One update is enough to turn the request into a path, so pending has to be false and the
    // path complete right after it.
    w.Step(0.05f);
    EXPECT_FALSE(agent->IsPathPending());
    EXPECT_TRUE(agent->HasPath());
    EXPECT_EQ(0, agent->GetPathStatus());
    ExpectNear(target, agent->GetDestination(), 1e-4f, "destination");

    NavMeshPathRecord copy;
    agent->CopyPathTo(copy);
    EXPECT_GE(copy.polygons.size(), 2u) << "the corridor crosses into the second tile";
    EXPECT_EQ(0, copy.status);

    int frames = 0;
    // Pending is tested along with the distance, since the distance only counts once the path is
    // there. The limit of 400 frames is 20 simulated seconds, so an agent that gets stuck fails
    // the test instead of hanging it.
    while (frames < 400 && !(agent->GetRemainingDistance() < 0.05f && !agent->IsPathPending()))
    {
        w.Step(0.05f);
        ++frames;
    }
    EXPECT_LT(frames, 400) << "arrives";
    ExpectNear(target, TransformOf(*agent).GetPosition(), 0.1f, "the transform follows the crowd");
    // Heading turned towards +x, the way it walked.
    const Vector3f forward = RotateVectorByQuat(TransformOf(*agent).GetRotation(), Vector3f(0, 0, 1));
    EXPECT_GT(forward.x, 0.9f);

    // Path operations from the agent's position.
    NavMeshPathRecord back;
    EXPECT_EQ(1, agent->CalculatePolygonPath(Vector3f(1, 0, 4), back) > 0 ? 1 : 0);
    // The NaN target is refused before the record is touched, so back still holds the path from
    // the call above, and SetPath below depends on that.
    EXPECT_EQ(0, agent->CalculatePolygonPath(Vector3f(std::numeric_limits<float>::quiet_NaN(), 0, 0), back));
    EXPECT_TRUE(agent->SetPath(back));
    // Looks at the crowd's corridor directly and so confirms the result of SetPath independently.
    EXPECT_EQ(back.polygons.back(), w.CrowdOf(*agent).corridor.GetLastPoly());
    NavMeshHit hit;
    // A distance of 0 takes the early return, which still fills hit with the agent's position and
    // distance 0.
    EXPECT_FALSE(agent->SamplePathPosition(-1, 0, hit)) << "no distance to sample";
    EXPECT_EQ(0.0f, hit.distance);
    agent->Stop();
    EXPECT_TRUE(agent->IsStopped());
    NavMeshPathRecord empty;
    // A record without polygons makes SetPath drop the current path and answer false.
    EXPECT_FALSE(agent->SetPath(empty)) << "an empty path resets";
    EXPECT_FALSE(agent->IsStopped()) << "a reset ends the stopped state";

    LogTestCapture capture;
    // 32 and -1 are the nearest indices outside 0 to 31, one on each side; both must give the
    // message and change nothing.
    agent->SetAreaCost(32, 1);
    agent->SetAreaCost(-1, 1);
    EXPECT_EQ((std::vector<std::string>{"Area index out of bounds", "Area index out of bounds"}), capture.ListenedTexts());
    agent->SetAreaCost(3, 4.5f);
    EXPECT_EQ(4.5f, agent->GetAreaCost(3));
    // Area 31 was not set on this agent, so its cost must still be the one from the project
    // settings.
    EXPECT_EQ(w.world.projectSettings->GetAreaCost(31), agent->GetAreaCost(31));
}

// Covers the ways in which an agent changes place other than by walking: warp and type change,
// which replace the crowd agent, and outside moves, which keep it.
TEST(NavMeshAgentOperations, WarpTypeChangeAndOutsideMoves)
{
    AgentWorld w;
    w.AddTwoTiles();
    NavMeshAgent* agent = w.AddAgent(Vector3f(2, 0, 2));
    ASSERT_TRUE(agent->SetDestination(Vector3f(12, 0, 6)));
    // Kept because a warp that only moved the crowd agent would reach the same position; the
    // changed handle tells the two apart.
    const uint64_t before = agent->GetAgentHandle();
    EXPECT_TRUE(agent->Warp(Vector3f(6, 0, 6)));
    EXPECT_NE(before, agent->GetAgentHandle()) << "a new crowd agent";
    EXPECT_FALSE(agent->HasPath() || agent->IsPathPending()) << "it has no destination";
    ExpectNear(Vector3f(6, 0, 6), w.CrowdOf(*agent).position, 1e-4f, "at the warp position");

    // The same type changes nothing; another re-creates the crowd agent, which finds no mesh
    // of its type.
    const uint64_t placed = agent->GetAgentHandle();
    agent->SetAgentTypeID(0);
    EXPECT_EQ(placed, agent->GetAgentHandle());
    {
        LogTestCapture capture;
        // The agent loses its crowd agent even though no new one can be placed, so it is off the
        // mesh and not left on the mesh of its old type.
        agent->SetAgentTypeID(5);
        EXPECT_EQ(std::vector<std::string>{kTooFar}, capture.ListenedTexts());
        EXPECT_FALSE(agent->IsOnNavMesh());
    }
    // Changing back places the agent again from its transform, without disabling and enabling.
    agent->SetAgentTypeID(0);
    ASSERT_TRUE(agent->IsOnNavMesh());

    // An outside move reaches the crowd before an operation reads the position.
    w.Step(0.02f);
    TransformOf(*agent).SetPosition(Vector3f(10, 0, 3));
    // No update has run since the move; GetNextPosition itself pushes the change before it reads.
    // The base offset is 0 here, so the result equals the transform's position.
    ExpectNear(Vector3f(10, 0, 3), agent->GetNextPosition(), 1e-4f, "the moved check pushed it");
    // With updatePosition cleared the agent stops noticing.
    agent->SetUpdatePosition(false);
    TransformOf(*agent).SetPosition(Vector3f(4, 0, 3));
    ExpectNear(Vector3f(10, 0, 3), agent->GetNextPosition(), 1e-4f, "the old simulated position");
    w.Step(0.02f);
    // With the flag cleared the two go apart in both directions: the simulation stays at x 10 and
    // the transform stays at x 4.
    ExpectNear(Vector3f(4, 0, 3), TransformOf(*agent).GetPosition(), 1e-6f, "the transform is not written");
    agent->SetUpdatePosition(true);
    // Move places the transform at the simulated position plus the base offset.
    agent->SetBaseOffset(0.5f);
    // The transform still stands at x 4 while the simulation is at x 10. Ending at x 10 shows that
    // a move made with the flag cleared is not taken up once the flag is set again.
    agent->Move(Vector3f(0, 0, 0));
    ExpectNear(Vector3f(10, 0.5f, 3), TransformOf(*agent).GetPosition(), 1e-4f, "re-placed with the base offset");
}

// Parented, rotated and negatively scaled hierarchies: after the write-back each agent's world
// position is the simulated position plus the base offset scaled by the lossy y scale.
TEST(NavMeshAgentWriteBack, ChildrenOfRotatedAndScaledParentsLandOnTheSimulatedPosition)
{
    // The write-back has to turn a world position into a local one under each kind of parent; an
    // error in the rotation, the scale or its sign would move the child away from the simulated
    // position.
    AgentWorld w;
    w.AddTwoTiles();
    struct Case
    {
        const char* name;
        Vector3f parentPosition;
        Vector3f parentEuler;
        Vector3f parentScale;
    };
    const Case cases[] = {
        {"plain parent", Vector3f(1, 0, 1), Vector3f(0, 0, 0), Vector3f(1, 1, 1)},
        {"rotated parent", Vector3f(3, 1, 2), Vector3f(0, 90, 0), Vector3f(1, 1, 1)},
        {"scaled parent", Vector3f(2, 0, 2), Vector3f(0, 30, 0), Vector3f(2, 3, 2)},
        {"negative scale", Vector3f(6, 0, 6), Vector3f(0, -45, 0), Vector3f(-1, 2, 1)},
    };
    for (const Case& c : cases)
    {
        GameObject* parent = w.objects.MakeGameObject(c.name);
        parent->GetTransform()->SetPosition(c.parentPosition);
        // Euler angles go in as radians, so the degrees of the table are converted: 90 becomes
        // about 1.5708.
        parent->GetTransform()->SetRotation(EulerToQuaternion(c.parentEuler * (3.1415927f / 180.0f)));
        parent->GetTransform()->SetLocalScale(c.parentScale);
        NavMeshAgent* agent = w.AddAgent(Vector3f(5, 0.3f, 4), parent);
        ASSERT_TRUE(agent->IsOnNavMesh()) << c.name;
        agent->SetBaseOffset(0.4f);
        // Only turning towards the velocity is switched off. The up axis is still aligned, which
        // the last check of the loop looks at.
        agent->SetUpdateRotation(false);
        ASSERT_TRUE(agent->SetDestination(Vector3f(12, 0, 5))) << c.name;
        w.Step(0.1f, 5);
        const Transform& transform = TransformOf(*agent);
        // The mesh is flat, so the surface up is (0, 1, 0). Under the scaled parent, with a y
        // scale of 3, the transform has to lie 0.4 * 3 = 1.2 above the crowd's position.
        const Vector3f expected = w.CrowdOf(*agent).position + Vector3f(0, 1, 0) * (0.4f * transform.GetLossyScale().y);
        ExpectNear(expected, transform.GetPosition(), 2e-4f, c.name);
        const Vector3f up = RotateVectorByQuat(transform.GetRotation(), Vector3f(0, 1, 0));
        ExpectNear(Vector3f(0, 1, 0), up, 1e-4f, std::string(c.name) + ": up follows the flat surface");
        // Takes the agent out of the crowd, so the next row's agent starts from the same point
        // without a neighbour to avoid.
        agent->SetEnabled(false);
    }
}

// Calls UpdateTransform directly with a velocity and position written into the crowd agent by
// hand. No crowd update runs in between, so the input of each call is known exactly.
TEST(NavMeshAgentWriteBack, TurnRateFlagsAndRest)
{
    AgentWorld w;
    w.AddTwoTiles();
    NavMeshAgent* agent = w.AddAgent(Vector3f(4, 0, 4));
    ASSERT_TRUE(agent->IsOnNavMesh());
    // The write-back works on a hierarchy and a slot in it, not on the Transform, so both are
    // fetched once for the calls below.
    TransformHierarchy& h = *TransformOf(*agent).GetHierarchy();
    const int32_t slot = TransformOf(*agent).GetSlot();
    CrowdAgent& crowdAgent = *w.Crowd().GetAgent(agent->GetAgentHandle());

    // 120 degrees per second over 0.1 s: at most 0.2094 radians for a velocity along +x.
    crowdAgent.velocity = Vector3f(3, 0, 0);
    EXPECT_TRUE(agent->UpdateTransform(0.1f, h, slot));
    const Vector3f forward = RotateVectorByQuat(TransformOf(*agent).GetRotation(), Vector3f(0, 0, 1));
    // The agent faces +z at first and +x is 90 degrees away, but 120 * 0.1 allows 12 degrees,
    // which is 0.2094395 radians. atan2(x, z) measures the heading from +z towards +x.
    EXPECT_NEAR(0.2094395f, std::atan2(forward.x, forward.z), 1e-4f);

    // A tiny horizontal velocity leaves the heading; angular speed 0 never turns.
    const Quaternionf held = TransformOf(*agent).GetLocalRotation();
    // The upward 5 is there to show that only the horizontal part decides: 0.03 along x is too
    // slow to turn the agent, whatever the total speed.
    crowdAgent.velocity = Vector3f(0.03f, 5, 0.0f);
    agent->UpdateTransform(0.1f, h, slot);
    // An exact comparison, since the heading has to stay untouched and not merely close.
    EXPECT_EQ(held.y, TransformOf(*agent).GetLocalRotation().y);
    agent->SetAngularSpeed(0);
    // The opposite direction leaves a large angle to turn, so any turning at all would show.
    crowdAgent.velocity = Vector3f(-3, 0, 0);
    agent->UpdateTransform(0.1f, h, slot);
    EXPECT_EQ(held.y, TransformOf(*agent).GetLocalRotation().y);

    // With all three flags cleared nothing is written.
    agent->SetUpdatePosition(false);
    agent->SetUpdateRotation(false);
    agent->SetUpdateUpAxis(false);
    // Puts the simulated position away from the transform, so a write that ignored the flags would
    // have something to do.
    crowdAgent.position = Vector3f(7, 0, 7);
    EXPECT_FALSE(agent->UpdateTransform(0.1f, h, slot));

    // At rest, nothing moved it: no change and no flags.
    agent->SetUpdatePosition(true);
    agent->SetUpdateRotation(true);
    crowdAgent.velocity = Vector3f(0, 0, 0);
    // Takes up the position changed while the flags were off. The mask is then cleared, so that
    // only the second call, with nothing left to write, is judged.
    agent->UpdateTransform(0.1f, h, slot);
    h.m_ChangedMasks[slot] = 0;
    EXPECT_FALSE(agent->UpdateTransform(0.1f, h, slot));
    EXPECT_EQ(0u, h.m_ChangedMasks[slot]);
}

// The write-back is split by hierarchy: 25 agents in 25 hierarchies and 60 agents in 3, on 1
// and 4 workers. No hierarchy is written by two jobs, every agent lands where the crowd put it,
// and both runs leave every transform with the same bits.
namespace
{
    // What one run leaves for comparison: the final local transforms in the order in which the
    // agents were added, and which jobs wrote each hierarchy.
    struct WriteBackRun
    {
        std::vector<Vector3f> positions;
        std::vector<Quaternionf> rotations;
        std::map<int, std::set<int>> jobsPerHierarchy;
        // The highest job index seen plus one, as job indices start at 0.
        int jobsSeen = 0;
    };

    // The observer can be called from several worker threads at once, and they all insert into one
    // map.
    std::mutex s_JobMutex;
    // The observer captures nothing, so it reaches the map of the current run through this
    // pointer, which is valid only while that run records.
    std::map<const NavMeshAgent*, std::set<int>>* s_Jobs = nullptr;

    // Builds the same scene for any number of workers, so two runs differ in nothing else. The
    // queue is created before the world, and the inner block ends the world before the queue is
    // destroyed.
    WriteBackRun RunWriteBack(int hierarchies, int agentsPerHierarchy, int workers)
    {
        CreateJobQueue("Navigation Jobs", "Navigation Worker", workers);
        WriteBackRun run;
        {
            AgentWorld w;
            w.AddTwoTiles();
            std::vector<NavMeshAgent*> agents;
            std::vector<int> hierarchyOf;
            for (int hi = 0; hi < hierarchies; ++hi)
            {
                GameObject* root = w.objects.MakeGameObject("root");
                for (int a = 0; a < agentsPerHierarchy; ++a)
                {
                    // Lays the agents out in rows of 30, half a metre apart, with a metre between
                    // rows. The last of 60 has index 59: 59 % 30 = 29 gives x 15, and 59 / 30 = 1
                    // gives z 1.5, still on the tiles.
                    const float x = 0.5f + float((hi * agentsPerHierarchy + a) % 30) * 0.5f;
                    const float z = 0.5f + float((hi * agentsPerHierarchy + a) / 30) * 1.0f;
                    agents.push_back(w.AddAgent(Vector3f(x, 0, z), root));
                    // Sends each agent to the mirrored place, from (0.5, 0.5) to (15, 7) for the
                    // first, so that they walk different ways and many get in each other's way.
                    agents.back()->SetDestination(Vector3f(15.5f - x, 0, 7.5f - z));
                    hierarchyOf.push_back(hi);
                }
            }
            std::map<const NavMeshAgent*, std::set<int>> recorded;
            s_Jobs = &recorded;
            SetNavMeshWriteBackJobObserver([](const NavMeshAgent* agent, int job) {
                std::lock_guard<std::mutex> lock(s_JobMutex);
                (*s_Jobs)[agent].insert(job);
            });
            w.Step(0.05f, 10);
            // Taken off before the map is read without the lock and before it goes out of scope.
            SetNavMeshWriteBackJobObserver(nullptr);
            for (size_t i = 0; i < agents.size(); ++i)
            {
                // The set collects the jobs of all ten frames, so a size of 1 also means that an
                // agent stayed in the same job throughout.
                EXPECT_EQ(1u, recorded[agents[i]].size()) << "one job per agent in every frame";
                run.jobsPerHierarchy[hierarchyOf[i]].insert(*recorded[agents[i]].begin());
                run.jobsSeen = std::max(run.jobsSeen, *recorded[agents[i]].begin() + 1);
                ExpectNear(w.CrowdOf(*agents[i]).position, TransformOf(*agents[i]).GetPosition(), 2e-4f, "at the crowd's position");
                run.positions.push_back(TransformOf(*agents[i]).GetLocalPosition());
                run.rotations.push_back(TransformOf(*agents[i]).GetLocalRotation());
            }
        }
        DestroyJobQueue();
        return run;
    }
}

// The same layout is run on 1 and on 4 workers. Many small hierarchies and a few large ones test
// both sides of the split: jobs that gather hierarchies, and hierarchies that must not be cut.
TEST(NavMeshAgentWriteBack, JobsNeverSplitAHierarchyAndWorkersChangeNoBit)
{
    struct Layout
    {
        const char* name;
        int hierarchies;
        int agentsPerHierarchy;
    };
    for (const Layout& layout : {Layout{"25 in 25", 25, 1}, Layout{"60 in 3", 3, 20}})
    {
        const WriteBackRun one = RunWriteBack(layout.hierarchies, layout.agentsPerHierarchy, 1);
        const WriteBackRun four = RunWriteBack(layout.hierarchies, layout.agentsPerHierarchy, 4);
        // With a single job the other checks would pass without testing the split at all.
        EXPECT_GT(four.jobsSeen, 1) << layout.name << ": the write-back ran as several jobs";
        for (const WriteBackRun* run : {&one, &four})
            for (const auto& entry : run->jobsPerHierarchy)
                EXPECT_EQ(1u, entry.second.size()) << layout.name << ": hierarchy " << entry.first << " written by one job";
        // An ASSERT, because the loop below indexes both lists by the same number.
        ASSERT_EQ(one.positions.size(), four.positions.size());
        for (size_t i = 0; i < one.positions.size(); ++i)
        {
            // Compares bytes and not values, so even the smallest rounding difference or a zero of
            // the other sign fails.
            EXPECT_EQ(0, std::memcmp(&one.positions[i], &four.positions[i], sizeof(Vector3f))) << layout.name << ", agent " << i;
            EXPECT_EQ(0, std::memcmp(&one.rotations[i], &four.rotations[i], sizeof(Quaternionf))) << layout.name << ", agent " << i;
        }
    }
}

// Two tiles with a gap between them, joined by an OffMeshLink component: the agent crosses by
// itself with automatic traversal, and waits on the link for CompleteOffMeshLink without it.
TEST(NavMeshAgentLinks, TraversalWithAutomaticAndManualCompletion)
{
    // A fresh world for each mode, so the second pass starts with an unoccupied, activated link.
    for (bool automatic : {true, false})
    {
        AgentWorld w;
        // Columns 0 and 2 of 8 m tiles cover x 0 to 8 and 16 to 24. The 8 m gap has no mesh, so
        // the link from 7.5 to 16.5 is the only way across.
        w.world.manager->AddNavMeshData(w.world.MakeGridData({{0, 0}, {2, 0}}));
        GameObject* start = w.objects.MakeGameObject("start");
        GameObject* end = w.objects.MakeGameObject("end");
        start->GetTransform()->SetPosition(Vector3f(7.5f, 0, 4));
        end->GetTransform()->SetPosition(Vector3f(16.5f, 0, 4));
        // Inactive until both ends are set, so the link is complete when activation connects it.
        GameObject* holder = w.objects.MakeGameObject("link", nullptr, false);
        OffMeshLink* link = w.objects.Make<OffMeshLink>();
        holder->AddComponentInternal(link);
        link->SetStartTransform(start->GetTransform());
        link->SetEndTransform(end->GetTransform());
        holder->Activate();
        // A reference of 0 would mean that the link did not join the mesh, and everything after it
        // would fail for that reason.
        ASSERT_NE(0u, link->GetConnectionRef());

        NavMeshAgent* agent = w.AddAgent(Vector3f(2, 0, 4));
        agent->SetAutoTraverseOffMeshLink(automatic);
        ASSERT_TRUE(agent->SetDestination(Vector3f(22, 0, 4)));
        w.Step(0.05f);
        OffMeshLinkData next;
        // The agent is still on the first tile, so this finds the link further along the corridor;
        // GetCurrentOffMeshLinkData only answers during the crossing.
        ASSERT_TRUE(agent->GetNextOffMeshLinkData(next)) << "the path crosses the link";
        EXPECT_EQ(link->GetInstanceID(), next.ownerInstanceID);
        EXPECT_EQ(1, next.activated);
        int frames = 0;
        while (frames < 400 && !agent->IsOnOffMeshLink())
        {
            w.Step(0.05f);
            ++frames;
        }
        ASSERT_TRUE(agent->IsOnOffMeshLink()) << (automatic ? "automatic" : "manual");
        OffMeshLinkData current;
        ASSERT_TRUE(agent->GetCurrentOffMeshLinkData(current));
        EXPECT_EQ(link->GetInstanceID(), current.ownerInstanceID);
        EXPECT_TRUE(link->GetOccupied());
        // On a link the current polygon is the link's reference, and its owner is the component.
        EXPECT_EQ(link->GetInstanceID(), agent->GetOwnerInstanceID()) << "the link's owner";

        // Deactivating through the agent reaches the component, and activating again as well.
        agent->ActivateCurrentOffMeshLink(false);
        EXPECT_FALSE(link->GetActivated());
        agent->ActivateCurrentOffMeshLink(true);
        EXPECT_TRUE(link->GetActivated());

        if (!automatic)
        {
            // Two simulated seconds, in which an agent that did not wait would have left the link.
            w.Step(0.05f, 40);
            EXPECT_TRUE(agent->IsOnOffMeshLink()) << "waits on the link";
            // Takes effect at once, without an update in between.
            agent->CompleteOffMeshLink();
            EXPECT_FALSE(agent->IsOnOffMeshLink());
        }
        frames = 0;
        while (frames < 400 && !(agent->GetRemainingDistance() < 0.05f && !agent->IsPathPending()))
        {
            w.Step(0.05f);
            ++frames;
        }
        ExpectNear(Vector3f(22, 0, 4), TransformOf(*agent).GetPosition(), 0.1f, automatic ? "automatic" : "manual");
    }
}

// Without a renderer the reset fits radius 0.5, height 2 and no base offset, and picks the agent
// type whose radius and height come closest to the scaled ones.
TEST(NavMeshAgentLife, ScriptResetPicksTheClosestAgentType)
{
    AgentWorld w;
    // Two more types on either side of the default one, so picking the closest has both a smaller
    // and a larger candidate to reject.
    NavMeshBuildSettings* small = w.world.projectSettings->CreateSettings();
    small->agentRadius = 0.2f;
    small->agentHeight = 1.0f;
    NavMeshBuildSettings* large = w.world.projectSettings->CreateSettings();
    large->agentRadius = 1.0f;
    large->agentHeight = 4.0f;
    const int32_t largeID = large->agentTypeID;
    struct Case
    {
        const char* name;
        Vector3f scale;
        int32_t expected;
    };
    // Doubling gives 0.5 * 2 = 1 for the radius and 2 * 2 = 4 for the height, an exact match for
    // the large type.
    const Case cases[] = {
        {"unscaled: the default type", Vector3f(1, 1, 1), 0},
        {"doubled: the large type", Vector3f(2, 2, 2), largeID},
    };
    for (const Case& c : cases)
    {
        // The world has no mesh, so adding the agent warns; that is not what is tested here.
        LogTestCapture quiet;
        NavMeshAgent* agent = w.AddAgent(Vector3f(3, 0, 3));
        TransformOf(*agent).SetLocalScale(c.scale);
        // Gives the reset something to clear; the offset would be 0 anyway.
        agent->SetBaseOffset(0.7f);
        agent->ScriptReset();
        // The stored sizes stay unscaled for both rows. The scale only enters the comparison with
        // the types.
        EXPECT_EQ(0.5f, agent->GetRadius()) << c.name;
        EXPECT_EQ(2.0f, agent->GetHeight()) << c.name;
        EXPECT_EQ(0.0f, agent->GetBaseOffset()) << c.name;
        EXPECT_EQ(c.expected, agent->GetAgentTypeID()) << c.name;
    }
}

namespace
{
    // The real crowd with its test hook: every placing, moving or re-parameterising call in order.
    struct RecordingCrowd : CrowdAgentCallRecorder
    {
        // Guards the list, so that calls arriving on different threads are each stored whole.
        std::mutex lock;
        std::vector<CrowdAgentCall> calls;
        void Record(const CrowdAgentCall& call) override
        {
            std::lock_guard<std::mutex> guard(lock);
            calls.push_back(call);
        }
    };

    std::string CallKinds(const std::vector<CrowdAgentCall>& calls)
    {
        // Indexed by the call's kind, so the order has to match the kinds of CrowdAgentCall. A
        // remove followed by an add gives "remove add", and no calls give an empty string.
        static const char* const names[] = {"add", "remove", "move", "params"};
        std::string out;
        for (const CrowdAgentCall& call : calls)
            out += (out.empty() ? "" : " ") + std::string(names[call.kind]);
        return out;
    }
}

// Transform changes on parented, rotated and negatively scaled hierarchies against the calls the
// crowd sees in the next update: outside moves become one move to the foot below the transform,
// the agent's own write-back none, scale new parameters, disable, enable and warp re-placements.
TEST(NavMeshAgentTransform, OperationsReachTheCrowdAsTheseCalls)
{
    // Runs each operation under each parent with a new parent, sibling and agent, and compares the
    // kinds, order and values of the crowd calls up to the end of the next update.
    AgentWorld w;
    w.AddTwoTiles();
    RecordingCrowd recorder;
    w.Crowd().SetAgentCallRecorder(&recorder);
    const float baseOffset = 0.5f;
    struct Hierarchy
    {
        const char* name;
        Vector3f euler;
        Vector3f scale;
    } hierarchies[] = {
        {"plain parent", Vector3f(0, 0, 0), Vector3f(1, 1, 1)},
        {"parent turned about y", Vector3f(0, 90, 0), Vector3f(1, 1, 1)},
        {"parent turned and scaled", Vector3f(0, 30, 0), Vector3f(2, 3, 2)},
        {"parent negatively scaled", Vector3f(0, -45, 0), Vector3f(-1, 2, 1)},
    };
    using Op = std::function<void(NavMeshAgent&, Transform& parent, GameObject& sibling)>;
    // The expected calls are one string, so a missing, extra or reordered call fails the same
    // comparison.
    struct Operation
    {
        const char* name;
        Op op;
        const char* calls;
    } operations[] = {
        {"nothing moves", [](NavMeshAgent&, Transform&, GameObject&) {}, ""},
        {"a sibling moves", [](NavMeshAgent&, Transform&, GameObject& sibling) { sibling.GetTransform()->SetPosition(Vector3f(9, 0, 2)); }, ""},
        {"the agent walks", [&w](NavMeshAgent& a, Transform&, GameObject&) { a.SetDestination(Vector3f(12, 0, 5)); w.Step(0.1f, 5); }, ""},
        {"the agent is moved", [](NavMeshAgent& a, Transform&, GameObject&) { TransformOf(a).SetPosition(Vector3f(6, 0.2f, 5)); }, "move"},
        {"the parent is moved", [](NavMeshAgent&, Transform& parent, GameObject&) { parent.SetPosition(parent.GetPosition() + Vector3f(0.7f, 0, -0.4f)); }, "move"},
        {"the parent is turned", [](NavMeshAgent&, Transform& parent, GameObject&) {
             // The agent does not stand at the parent's origin, so turning the parent carries it
             // to another place and counts as an outside move.
             parent.SetRotation(parent.GetRotation() * EulerToQuaternion(Vector3f(0, 0.3f, 0)));
         }, "move"},
        {"the parent is scaled", [](NavMeshAgent&, Transform& parent, GameObject&) { parent.SetLocalScale(parent.GetLocalScale() * 1.5f); }, "move params"},
        {"disabled", [](NavMeshAgent& a, Transform&, GameObject&) { a.SetEnabled(false); }, "remove"},
        {"disabled, moved and enabled", [](NavMeshAgent& a, Transform&, GameObject&) {
             // The move happens while there is no crowd agent, so it must not show up as a move;
             // only the add carries the new place.
             a.SetEnabled(false);
             TransformOf(a).SetPosition(Vector3f(7, 0.2f, 3));
             a.SetEnabled(true);
         }, "remove add"},
        {"warped", [](NavMeshAgent& a, Transform&, GameObject&) { a.Warp(Vector3f(9, 0, 6)); }, "remove add"},
    };
    for (const Hierarchy& h : hierarchies)
        for (const Operation& o : operations)
        {
            const std::string name = std::string(h.name) + ", " + o.name;
            GameObject* parent = w.objects.MakeGameObject(h.name);
            parent->GetTransform()->SetPosition(Vector3f(4, 0, 4));
            parent->GetTransform()->SetRotation(EulerToQuaternion(h.euler * (3.1415927f / 180.0f)));
            parent->GetTransform()->SetLocalScale(h.scale);
            GameObject* sibling = w.objects.MakeGameObject("sibling", parent, false);
            sibling->Activate();
            NavMeshAgent* agent = w.AddAgent(Vector3f(5, 0.3f, 4), parent);
            ASSERT_TRUE(agent->IsOnNavMesh()) << name;
            agent->SetBaseOffset(baseOffset);
            agent->SetUpdateRotation(false);
            // Lets the base offset and the first write-back take effect. The list is cleared after
            // that, so the calls made by the setup are not counted.
            w.Step(0.02f);
            recorder.calls.clear();

            o.op(*agent, *parent->GetTransform(), *sibling);
            // The values, from the transform as the operation left it: moves go to the foot along
            // the surface up scaled by the lossy y scale, adds (enable, warp) to the transform's
            // own point below its origin; sizes follow the lossy scale.
            const Transform& transform = TransformOf(*agent);
            // Read before the update, as the write-back in it may change the transform that the
            // expected values are based on.
            const Vector3f scale = transform.GetLossyScale();
            const Vector3f moveFoot = transform.GetPosition() - Vector3f(0, 1, 0) * (baseOffset * scale.y);
            const Vector3f addFoot = transform.TransformPoint(Vector3f(0, -baseOffset, 0));
            // The sizes use magnitudes, with the larger of x and z for the radius. For a lossy
            // scale of (-1, 2, 1) the radius stays 0.5 and the height becomes 4.
            const float radius = 0.5f * std::max(std::fabs(scale.x), std::fabs(scale.z)), height = 2.0f * std::fabs(scale.y);
            w.Step(0.02f);
            // Copied before the agent is disabled at the end of the loop, which adds a remove of
            // its own to the recorder.
            const std::vector<CrowdAgentCall> calls = recorder.calls;
            EXPECT_EQ(std::string(o.calls), CallKinds(calls)) << name;
            for (const CrowdAgentCall& call : calls)
            {
                if (call.kind == CrowdAgentCall::kMove)
                    ExpectNear(moveFoot, call.position, 1e-4f, name + ": the move's foot");
                if (call.kind == CrowdAgentCall::kAdd)
                    ExpectNear(addFoot, call.position, 1e-4f, name + ": the add's foot");
                if (call.kind == CrowdAgentCall::kAdd || call.kind == CrowdAgentCall::kParams)
                {
                    EXPECT_NEAR(radius, call.radius, 1e-5f) << name;
                    EXPECT_NEAR(height, call.height, 1e-5f) << name;
                }
            }
            // The recorder hears of all agents in the crowd, so one left from an earlier row could
            // add its calls to the next row's list.
            agent->SetEnabled(false);
        }
    // The recorder is declared after the world and so destroyed before it; the crowd must let go
    // of it first.
    w.Crowd().SetAgentCallRecorder(nullptr);
}
