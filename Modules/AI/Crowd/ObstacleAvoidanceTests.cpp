// Local avoidance: the sampling structure exactly (candidates per ring and level), the
// desired velocity kept when nothing is in reach, the obstacle shapes gathered in the agent's
// frame and planned velocities within a small tolerance.
#include "Modules/AI/Crowd/ObstacleAvoidance.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
    constexpr float kTolerance = 1e-4f;

    ObstacleAvoidanceParams Params(uint8_t divisions, uint8_t rings, uint8_t depth)
    {
        ObstacleAvoidanceParams p = GetDefaultObstacleAvoidanceParams();
        p.adaptiveDivisions = divisions;
        p.adaptiveRings = rings;
        p.adaptiveDepth = depth;
        return p;
    }
}

TEST(ObstacleAvoidance, CandidatesPerRingAndLevel)
{
    // Desired (1, 0) under a speed limit of 10: every pattern point stays inside the limit, so
    // each level scores 1 + rings * divisions candidates (divisions clamped to 1..7, rings to 1..3).
    const struct
    {
        uint8_t divisions, rings, depth;
        int scored;
    } cases[] = {
        {7, 3, 3, 66}, {5, 2, 1, 11}, {5, 2, 2, 22}, {7, 2, 3, 45}, {0, 1, 1, 2}, {9, 5, 1, 22}, {7, 3, 0, 0},
    };
    for (const auto& c : cases)
    {
        ObstacleAvoidanceQuery query;
        query.BeginAgent(Vector3f::zero, Quaternionf::identity(), 0.5f, 2.0f);
        query.AddCircle(Vector3f(0, 0, 100), 0.5f, 0.5f, Vector3f::zero);
        Vector3f planned;
        EXPECT_EQ(c.scored, query.SampleVelocityAdaptive(planned, Vector3f::zero, Vector3f(1, 0, 0), 0.5f, 2.0f, 10.0f, 2.0f, Params(c.divisions, c.rings, c.depth)))
            << int(c.divisions) << "/" << int(c.rings) << "/" << int(c.depth);
        if (c.depth == 0)
        {
            EXPECT_NEAR(0.7f, planned.x, kTolerance) << "depth 0: the biased centre";
            EXPECT_NEAR(-0.04f, planned.z, kTolerance);
        }
    }
}

TEST(ObstacleAvoidance, TheFirstLevelScoresEveryPatternPointInReach)
{
    // velBias 0.7, max speed 1, desired (1, 0): centre (0.7, -0.04), ring radius 0.3. With one
    // ring of 4 divisions the points lie at (0.7 +- 0.3, -0.04) and (0.7, -0.04 +- 0.3); only
    // (1.0, -0.04) is past the limit of 1.001.
    ObstacleAvoidanceQuery query;
    query.BeginAgent(Vector3f::zero, Quaternionf::identity(), 0.5f, 2.0f);
    query.AddCircle(Vector3f(0, 0, 100), 0.5f, 0.5f, Vector3f::zero);
    Vector3f planned;
    EXPECT_EQ(1 + 4, query.SampleVelocityAdaptive(planned, Vector3f::zero, Vector3f(1, 0, 0), 0.5f, 2.0f, 1.0f, 2.0f, Params(4, 1, 1)))
        << "the desired velocity, the centre and three of four ring points";
}

TEST(ObstacleAvoidance, NothingInReachKeepsTheDesiredVelocity)
{
    ObstacleAvoidanceQuery query;
    query.BeginAgent(Vector3f(3, 0, 3), Quaternionf::identity(), 0.5f, 2.0f);
    Vector3f planned;
    EXPECT_EQ(0, query.SampleVelocityAdaptive(planned, Vector3f::zero, Vector3f(1.25f, 0, 0.5f), 0.5f, 2.0f, 3.5f, 2.0f, Params(7, 3, 3)));
    EXPECT_EQ(Vector3f(1.25f, 0, 0.5f), planned) << "no neighbour and no wall: no sampling";

    // Something far behind: the desired velocity scores best at every level.
    query.AddCircle(Vector3f(3, 0, -40), 0.5f, 0.5f, Vector3f::zero);
    EXPECT_EQ(66, query.SampleVelocityAdaptive(planned, Vector3f(1, 0, 0), Vector3f(1, 0, 0), 0.5f, 2.0f, 3.5f, 2.0f, Params(7, 3, 3)));
    EXPECT_NEAR(1.0f, planned.x, kTolerance);
    EXPECT_NEAR(0.0f, planned.z, kTolerance);

    // A desired speed braked below 0.00001: zero.
    EXPECT_EQ(0, query.SampleVelocityAdaptive(planned, Vector3f(1, 0, 0), Vector3f(1, 0, 0), 0.5f, 2.0f, 0.000001f, 2.0f, Params(7, 3, 3)));
    EXPECT_EQ(Vector3f::zero, planned);
    EXPECT_EQ(0, query.SampleVelocityAdaptive(planned, Vector3f(1, 0, 0), Vector3f(1, 0, 0), 0.5f, 2.0f, NAN, 2.0f, Params(7, 3, 3)));
    EXPECT_EQ(Vector3f::zero, planned) << "a NaN speed plans nothing";
}

TEST(ObstacleAvoidance, AHeadOnNeighbourIsPassed)
{
    ObstacleAvoidanceQuery query;
    query.BeginAgent(Vector3f::zero, Quaternionf::identity(), 0.5f, 2.0f);
    // Met after one second, well within the two-second horizon.
    query.AddCircle(Vector3f(2, 0, 0), 0.5f, 0.5f, Vector3f(-1, 0, 0));
    Vector3f planned;
    query.SampleVelocityAdaptive(planned, Vector3f(1, 0, 0), Vector3f(1, 0, 0), 0.5f, 2.0f, 1.0f, 2.0f, Params(7, 3, 3));
    EXPECT_GT(Magnitude(planned - Vector3f(1, 0, 0)), 0.1f) << "gives way: turns aside or slows down";
    EXPECT_LE(Magnitude(planned), 1.0f + 0.001f + kTolerance);
    const float penaltyAhead = query.ProcessSample(Vector2f(1, 0), Vector2f(1, 0), Vector2f(1, 0));
    const float penaltyPlanned = query.ProcessSample(Vector2f(planned.x, planned.z), Vector2f(1, 0), Vector2f(1, 0));
    EXPECT_LT(penaltyPlanned, penaltyAhead);
}

TEST(ObstacleAvoidance, WallsCloseByArePushedAndWallsBehindIgnored)
{
    const struct
    {
        const char* name;
        Vector3f a, b;
        bool kept;
        float z;
    } cases[] = {
        // Left-hand normal of a -> b is (-(b.z - a.z), b.x - a.x); z is where the wall ends up.
        {"touching, already 0.03 off along its normal", Vector3f(-1, 0, 0.03f), Vector3f(1, 0, 0.03f), true, 0.03f},
        {"touching with the agent on its left: moved across", Vector3f(1, 0, 0.03f), Vector3f(-1, 0, 0.03f), true, -0.025f},
        {"touching through the agent", Vector3f(-1, 0, 0), Vector3f(1, 0, 0), true, 0.025f},
        {"far with the agent on its right", Vector3f(-1, 0, 1), Vector3f(1, 0, 1), true, 1.0f},
        {"far with the agent on its left", Vector3f(1, 0, 1), Vector3f(-1, 0, 1), false, 0.0f},
    };
    for (const auto& c : cases)
    {
        ObstacleAvoidanceQuery query;
        query.BeginAgent(Vector3f::zero, Quaternionf::identity(), 0.5f, 2.0f);
        query.AddSegment(c.a, c.b);
        ASSERT_EQ(c.kept ? 1 : 0, query.GetSegmentCount()) << c.name;
        if (!c.kept)
            continue;
        const ObstacleAvoidanceQuery::Segment& s = query.GetSegment(0);
        EXPECT_NEAR(c.z, s.p0.y, kTolerance) << c.name;
        EXPECT_NEAR(c.z, s.p1.y, kTolerance) << c.name;
        const Vector2f d = s.p1 - s.p0;
        EXPECT_GT((0 - s.p0.x) * d.y - (0 - s.p0.y) * d.x, 0.0f) << c.name << ": the agent on the wall's right-hand side";
        EXPECT_EQ(0.5f, s.weight);
    }
}

TEST(ObstacleAvoidance, CapsulesAndBoxesInTheBand)
{
    ObstacleAvoidanceQuery query;
    query.BeginAgent(Vector3f(0, 0, 0), Quaternionf::identity(), 0.5f, 2.0f);
    // An upright capsule crossing the band: a swept circle between two points.
    query.AddCapsule(Vector3f(3, 1, 0), Vector3f(0.5f, 1.5f, 0.5f), Vector3f(0, 1, 0), Vector3f::zero);
    EXPECT_EQ(2, query.GetCircleCount());
    EXPECT_EQ(1, query.GetRectangleCount());
    EXPECT_NEAR(1.0f, query.GetCircle(0).radius, kTolerance) << "footprint plus the agent's radius";
    // A capsule above the agent's head adds nothing.
    query.AddCapsule(Vector3f(3, 10, 0), Vector3f(0.5f, 1, 0.5f), Vector3f(0, 1, 0), Vector3f::zero);
    EXPECT_EQ(2, query.GetCircleCount());
    // A box taller than the agent in front: the edges facing the agent and their end points.
    query.AddBox(Vector3f(0, 1.5f, 4), Vector3f(1, 1.5f, 1), Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, 1), Vector3f::zero);
    EXPECT_GE(query.GetRectangleCount(), 2);
    EXPECT_GE(query.GetCircleCount(), 4);
    // In a frame turned by 90 degrees about y, world x lies along the frame's z.
    ObstacleAvoidanceQuery turned;
    const float s = std::sqrt(0.5f);
    turned.BeginAgent(Vector3f(1, 0, 1), Quaternionf(0, s, 0, s), 0.5f, 2.0f);
    turned.AddCircle(Vector3f(4, 0, 1), 0.5f, 1.0f, Vector3f(1, 0, 0));
    EXPECT_NEAR(0.0f, turned.GetCircle(0).position.x, kTolerance);
    EXPECT_NEAR(3.0f, std::fabs(turned.GetCircle(0).position.y), kTolerance);
    EXPECT_NEAR(1.0f, std::fabs(turned.GetCircle(0).velocity.y), kTolerance);
}

TEST(ObstacleAvoidance, AddsBeyondTheTablesAreIgnored)
{
    ObstacleAvoidanceQuery query;
    query.BeginAgent(Vector3f::zero, Quaternionf::identity(), 0.5f, 2.0f);
    for (int i = 0; i < 200; ++i)
    {
        query.AddCircle(Vector3f(float(i), 0, 5), 0.5f, 0.5f, Vector3f::zero);
        query.AddSegment(Vector3f(-1, 0, 2.0f + float(i)), Vector3f(1, 0, 2.0f + float(i)));
    }
    EXPECT_EQ(ObstacleAvoidanceQuery::kMaxItems, query.GetCircleCount());
    EXPECT_EQ(ObstacleAvoidanceQuery::kMaxItems, query.GetSegmentCount());
}
