// Steering, integration and collision resolution as frame tables on agent records of a real
// crowd: braking near the path end, arrival, stopping distance, the acceleration limit and
// the push-out between agents and from obstacles.
#include "Modules/AI/Crowd/CrowdInternal.h"

#include "Modules/AI/Crowd/CrowdTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace CrowdTest;

namespace
{
    // A walking agent whose only corner is its path end, distance ahead along +x.
    CrowdAgent& WalkingTowardsEnd(CrowdWorld& w, CrowdHandle h, float distance, float speed)
    {
        // The reference lasts only until the next AddAgent, which may grow the pool and move the
        // records, so callers add their agents before calling this.
        CrowdAgent& agent = *w.crowd.GetAgent(h);
        agent.state = kAgentStateWalking;
        agent.cornerCount = 1;
        agent.cornerVerts[0] = agent.position + Vector3f(distance, 0, 0);
        agent.cornerFlags[0] = kStraightPathEnd;
        agent.velocity = Vector3f(speed, 0, 0);
        agent.remainingDistance = distance;
        agent.neighbourCount = 0;
        return agent;
    }
}

// Each row rewrites the same agent's record and calls Steer on it directly; no frame runs, so the
// expected values depend on Steer and the row alone.
TEST(CrowdSteering, BrakingAndArrivalNearThePathEnd)
{
    CrowdWorld w(1, 1);
    const CrowdHandle h = w.crowd.AddAgent(Vector3f(2, 0, 2), ~0u, 0, AgentParams(0.5f, 3.5f));
    // The second row just misses the braking test, since 3.5 * 0.3 = 1.05 is not below 1 * 1, and
    // full speed stays. In the last row a step of 2 * 0.1 = 0.2 passes the 0.05 that is left,
    // which counts as arrival, with the braking flag set as well.
    const struct
    {
        const char* name;
        float distance, speed, dt;
        bool braking;
        float desiredSpeed;
    } cases[] = {
        // R = 1, step = 0.04: 3.5 * 0.3 = 1.05 < 1 * 2, so it brakes to 2 - 4 * 0.02 / 0.6.
        {"brakes", 0.3f, 2.0f, 0.02f, true, 2.0f - 2.0f * 2.0f * 0.02f / (2.0f * 0.3f)},
        {"too slow to need braking", 0.3f, 1.0f, 0.02f, false, 3.5f},
        {"far from the end", 5.0f, 3.5f, 0.02f, false, 3.5f},
        {"arrives within this step", 0.05f, 2.0f, 0.1f, true, 0.0f},
    };
    for (const auto& c : cases)
    {
        CrowdAgent& agent = WalkingTowardsEnd(w, h, c.distance, c.speed);
        CrowdPipeline::Steer(agent, c.dt);
        EXPECT_EQ(c.braking, (agent.flags & kAgentBraking) != 0) << c.name;
        EXPECT_FLOAT_EQ(c.desiredSpeed, agent.desiredSpeed) << c.name;
        // The corner lies along +x, so the x component alone has to carry the whole desired speed.
        EXPECT_FLOAT_EQ(c.desiredSpeed, agent.desiredVelocity.x) << c.name;
        if (c.desiredSpeed == 0.0f)
        {
            EXPECT_EQ(Vector3f::zero, agent.velocity) << c.name << ": arrival stops at once";
            EXPECT_EQ(agent.corridor.GetTarget(), agent.position) << c.name << ": snapped to the target";
        }
        // Arrival moves the agent, and the next row places its corner relative to the agent's
        // position, so position and corridor both go back to the common start.
        agent.position = Vector3f(2, 0, 2);
        agent.corridor.Reset(agent.corridor.GetFirstPoly(), agent.position);
    }
}

TEST(CrowdSteering, StoppingDistanceAndStoppedAgents)
{
    CrowdWorld w(2, 1);
    CrowdAgentParams params = AgentParams();
    params.stoppingDistance = 2.0f;
    // The cast keeps the inverted mask in 8 bits: ~0x04 becomes 0xFB, which clears auto braking
    // and leaves the other bits. The 0 expected below then comes from the stopping distance, 1.5
    // being less than 2, and not from braking.
    params.updateFlags &= uint8_t(~kUpdateAutoBraking);
    const CrowdHandle h = w.crowd.AddAgent(Vector3f(2, 0, 2), ~0u, 0, params);
    CrowdAgent& agent = WalkingTowardsEnd(w, h, 1.5f, 0.0f);
    CrowdPipeline::Steer(agent, 0.1f);
    EXPECT_EQ(0.0f, agent.desiredSpeed) << "within the stopping distance with a corner";
    agent.cornerCount = 0;
    // The distance is set to 1.5 again so that the missing corner is what separates this call from
    // the one before.
    agent.remainingDistance = 1.5f;
    CrowdPipeline::Steer(agent, 0.1f);
    EXPECT_EQ(3.5f, agent.desiredSpeed) << "a single polygon and no corner keeps going";

    // Stopped: steering keeps the direction with speed 0, and without braking the velocity
    // decays by at most maxAcceleration * dt a frame, moving with the previous frame's velocity.
    w.crowd.Update(0.0f);
    // The update with dt 0 has filled the active agent list and returned before any step ran, so
    // the steps can now be driven by hand with a context for one agent.
    CrowdUpdateContext context{};
    context.crowd = &w.crowd;
    context.slice = CrowdJobSlice{nullptr, nullptr, 0, 1};
    context.dt = 0.1f;
    // The corner is 10 away, well outside the stopping distance of 2, so a desired speed of 0 in
    // the loop can only come from the stopped flag.
    CrowdAgent& stopped = WalkingTowardsEnd(w, h, 10.0f, 3.0f);
    context.slice.agents = &stopped;
    // Traversals are looked up by agent slot, so there is one per slot of capacity; the zeroed
    // linkRef means that no agent is crossing a link.
    std::vector<OffMeshLinkTraversal> traversals(size_t(w.crowd.GetAgentCapacity()), OffMeshLinkTraversal{});
    context.slice.traversals = traversals.data();
    w.crowd.SetAgentStopped(h, true);
    // The limit is 8 * 0.1 = 0.8 a frame. The first frame moves 3 * 0.1 to 2.3 and slows to 2.2;
    // the next moves 0.22 to 2.52 and slows to 1.4. In the last frame 0.6 is less than the limit,
    // so the speed ends at exactly 0 and does not turn negative.
    const struct
    {
        float x, speed;
    } frames[] = {{2.3f, 2.2f}, {2.52f, 1.4f}, {2.66f, 0.6f}, {2.72f, 0.0f}};
    for (const auto& f : frames)
    {
        CrowdPipeline::Steer(stopped, context.dt);
        EXPECT_EQ(0.0f, stopped.desiredSpeed);
        // No planning step runs in this loop, so the steered velocity is passed to Integrate as
        // the plan.
        stopped.plannedVelocity = stopped.desiredVelocity;
        CrowdPipeline::Integrate(context, 0);
        EXPECT_NEAR(f.x, stopped.position.x, 1e-5f);
        EXPECT_NEAR(f.speed, stopped.velocity.x, 1e-5f);
    }
    EXPECT_TRUE(w.crowd.IsAgentStopped(h));
}

TEST(CrowdSteering, SeparationWeighsByPriorityAndFadesWithDistance)
{
    CrowdWorld w(1, 1);
    CrowdAgentParams params = AgentParams();
    const CrowdHandle a = w.crowd.AddAgent(Vector3f(2, 0, 4), ~0u, 0, params);
    const CrowdHandle b = w.crowd.AddAgent(Vector3f(2, 0, 4.5f), ~0u, 0, params);
    // Fetched after both agents were added, because the second add could have moved the first
    // record.
    CrowdAgent& agent = *w.crowd.GetAgent(a);
    agent.state = kAgentStateWalking;
    agent.desiredSpeed = 3.5f;
    agent.desiredVelocity = Vector3f::zero;
    agent.neighbourCount = 1;
    agent.neighbours[0] = {b, 0.0f};
    CrowdPipeline::Separate(w.crowd, agent);
    // dist 0.5, D = 1.25, u = 0.4: 2 * 0.5 * (1 - 0.16) * 0.7 = 0.588 away from b.
    EXPECT_NEAR(-0.588f, agent.desiredVelocity.z, 1e-5f);
    EXPECT_EQ(0.0f, agent.desiredVelocity.x);
    w.crowd.GetAgent(b)->position = Vector3f(2, 0, 5.25f);
    // Cleared so that the push left by the first call cannot show up in the second result.
    agent.desiredVelocity = Vector3f::zero;
    CrowdPipeline::Separate(w.crowd, agent);
    EXPECT_NEAR(0.0f, agent.desiredVelocity.z, 1e-6f) << "nothing at 2.5 radii";
}

TEST(CrowdCollisions, OverlapsArePushedApartByPriority)
{
    CrowdWorld w(1, 1);
    CrowdAgentParams low = AgentParams();
    CrowdAgentParams high = AgentParams();
    high.priority = uint8_t(low.priority + 10);
    const CrowdHandle a = w.crowd.AddAgent(Vector3f(4, 0, 4), ~0u, 0, low);
    const CrowdHandle b = w.crowd.AddAgent(Vector3f(4.5f, 0, 4), ~0u, 0, high);
    w.crowd.Update(0.0f);
    CrowdAgent& ra = *w.crowd.GetAgent(a);
    CrowdAgent& rb = *w.crowd.GetAgent(b);
    ra.position = Vector3f(4, 0, 4);
    rb.position = Vector3f(4.5f, 0, 4);
    ra.neighbourCount = 1;
    ra.neighbours[0] = {b, 0.0f};
    // Only the less important agent lists the other one, and that is enough for the pair to be
    // separated.
    rb.neighbourCount = 0;
    w.crowd.ResolveCollisions();
    // Four passes, each removing 0.7 of what is left of the 0.5 overlap.
    const float left = 0.5f * std::pow(0.3f, 4.0f);
    EXPECT_NEAR(4.5f - (1.0f - left), ra.position.x, 1e-5f);
    EXPECT_EQ(Vector3f(4.5f, 0, 4), rb.position) << "the more important agent is not pushed";

    // On the same spot: no push without desired velocities; with them, sideways apart.
    ra.position = rb.position = Vector3f(4, 0, 4);
    ra.neighbours[0].handle = b;
    rb.neighbourCount = 1;
    rb.neighbours[0] = {a, 0.0f};
    // Equal priorities let both agents give way, which the symmetry check below depends on.
    rb.params.priority = ra.params.priority;
    ra.desiredVelocity = rb.desiredVelocity = Vector3f::zero;
    w.crowd.ResolveCollisions();
    EXPECT_EQ(ra.position, rb.position);
    // Both want to go along +x, so the sideways push is along z: x stays at 4 and the two z values
    // still add up to 8.
    ra.desiredVelocity = rb.desiredVelocity = Vector3f(1, 0, 0);
    w.crowd.ResolveCollisions();
    EXPECT_NE(ra.position.z, rb.position.z);
    EXPECT_NEAR(8.0f, ra.position.z + rb.position.z, 1e-5f) << "symmetric";
    EXPECT_EQ(4.0f, ra.position.x);
}

TEST(CrowdCollisions, ObstaclesPushAgentsOut)
{
    CrowdWorld w(1, 1);
    const CrowdHandle a = w.crowd.AddAgent(Vector3f(4, 0, 4), ~0u, 0, AgentParams());
    // The agent has radius 0.5 at x = 4. The near capsule is 0.8 away with radii summing to 1, and
    // the near box has its face at 5.2 - 1 = 4.2, so both overlap. The raised capsule overlaps in
    // plan, but its lowest point is at 5 - 1 = 4, above the agent's height of 2.
    const struct
    {
        const char* name;
        bool box;
        Vector3f centre, size;
        bool pushed;
    } cases[] = {
        {"capsule overlapping", false, Vector3f(4.8f, 1, 4), Vector3f(0.5f, 1, 0.5f), true},
        {"capsule clear", false, Vector3f(6.5f, 1, 4), Vector3f(0.5f, 1, 0.5f), false},
        {"capsule above the head", false, Vector3f(4.5f, 5, 4), Vector3f(0.5f, 1, 0.5f), false},
        {"box overlapping", true, Vector3f(5.2f, 1, 4), Vector3f(1, 1.5f, 1), true},
        {"box clear", true, Vector3f(7, 1, 4), Vector3f(1, 1.5f, 1), false},
    };
    // With dt 0 the update lists the active agents and returns before it lists obstacles, so the
    // agent knows each obstacle only through the handle written into its neighbour list.
    w.crowd.Update(0.0f);
    for (const auto& c : cases)
    {
        const CrowdHandle o = w.crowd.AddObstacle();
        if (c.box)
            w.crowd.SetObstacleBox(o, c.size, Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, 1));
        else
            w.crowd.SetObstacleCapsule(o, c.size, Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, 1));
        w.crowd.SetObstacleMotion(o, c.centre, Vector3f::zero);
        CrowdAgent& agent = *w.crowd.GetAgent(a);
        agent.position = Vector3f(4, 0, 4);
        agent.neighbourCount = 1;
        agent.neighbours[0] = {o, 0.0f};
        w.crowd.ResolveCollisions();
        if (c.pushed)
            EXPECT_LT(agent.position.x, 4.0f - 0.05f) << c.name << ": away from the obstacle";
        else
            EXPECT_EQ(4.0f, agent.position.x) << c.name;
        // Every centre shares z = 4 with the agent, so a push has no z part.
        EXPECT_EQ(4.0f, agent.position.z) << c.name;
        w.crowd.RemoveObstacle(o);
    }
}
