// The layer's shapes and contacts on the stock library: the capsule kind's own geometry, capsule
// manifolds against the exact rounded-segment distance, chains from both sides, smooth sliding
// over chain joints and rounded open ends.
#include "Modules/Physics2D/Box2D/Box2DContacts.h"
#include "Modules/Physics2D/Box2D/Box2DWorld.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
    const float kPi = 3.14159265f;

    float PointSegmentDistance(const b2Vec2& p, const b2Vec2& a, const b2Vec2& b) { return b2Distance(p, ClosestPointOnSegment(a, b, p)); }

    // Positive when b points to the left of a, zero when they are parallel.
    float Cross(const b2Vec2& a, const b2Vec2& b) { return a.x * b.y - a.y * b.x; }

    // The segments cross when the ends of each lie on opposite sides of the other's line. A
    // touching end may come out as no crossing, which does no harm: its point distance is zero
    // anyway.
    bool SegmentsCross(const b2Vec2& a1, const b2Vec2& a2, const b2Vec2& b1, const b2Vec2& b2)
    {
        const float d1 = Cross(a2 - a1, b1 - a1), d2 = Cross(a2 - a1, b2 - a1);
        const float d3 = Cross(b2 - b1, a1 - b1), d4 = Cross(b2 - b1, a2 - b1);
        return ((d1 > 0) != (d2 > 0)) && ((d3 > 0) != (d4 > 0));
    }

    float SegmentSegmentDistance(const b2Vec2& a1, const b2Vec2& a2, const b2Vec2& b1, const b2Vec2& b2)
    {
        // Must come first, as the four ends of an X are all away from the other segment and would
        // give a positive distance.
        if (SegmentsCross(a1, a2, b1, b2))
            return 0.0f;
        // Between segments that don't cross, the shortest distance is reached at one of the four
        // ends, so four point distances cover every case.
        return std::min(std::min(PointSegmentDistance(a1, b1, b2), PointSegmentDistance(a2, b1, b2)),
            std::min(PointSegmentDistance(b1, a1, a2), PointSegmentDistance(b2, a1, a2)));
    }

    // A core in world space: a closed convex polygon (3+ points) or an open polyline (2+ points).
    struct Core
    {
        // In order along the outline; closed decides whether the last point is joined to the
        // first.
        std::vector<b2Vec2> points;
        bool closed;
        // Not part of what SegmentCoreDistance returns; the caller subtracts it.
        float radius;
    };

    // Measures to the outline, so a segment wholly inside a closed core would get a positive
    // distance. The poses below keep the capsule's own segment outside the core.
    float SegmentCoreDistance(const b2Vec2& s1, const b2Vec2& s2, const Core& core)
    {
        float best = b2_maxFloat;
        // An open polyline has one edge fewer than points. The modulo in the loop wraps just on a
        // closed core's last edge.
        const size_t edges = core.closed ? core.points.size() : core.points.size() - 1;
        for (size_t i = 0; i < edges; ++i)
            best = std::min(best, SegmentSegmentDistance(s1, s2, core.points[i], core.points[(i + 1) % core.points.size()]));
        return best;
    }

    b2Body* MakeBody(Box2DWorld& world, b2BodyType type, const b2Vec2& position, float angle = 0.0f)
    {
        b2BodyDef def;
        def.type = type;
        def.position = position;
        def.angle = angle;
        // A body put to sleep would no longer be moved by the steps that the tests count on.
        def.allowSleep = false;
        return world.CreateBody(def, nullptr, nullptr);
    }

    b2Fixture* AddShape(Box2DWorld& world, b2Body* body, const b2Shape& shape, float friction = 0.4f)
    {
        Box2DFixtureDef def;
        def.shape = &shape;
        def.friction = friction;
        return world.CreateFixture(body, def, true);
    }

    // The smallest separation of the touching contacts between two bodies, or +max when none touches.
    float TouchingSeparation(Box2DWorld& world, const b2Body* a, const b2Body* b)
    {
        // Stays at the maximum unless a touching contact has a point, which the callers use as the
        // sign for no touch.
        float best = b2_maxFloat;
        for (b2Contact* contact = world.GetWorld().GetContactList(); contact != nullptr; contact = contact->GetNext())
        {
            const b2Body* bodyA = contact->GetFixtureA()->GetBody();
            const b2Body* bodyB = contact->GetFixtureB()->GetBody();
            // Either body may be side A of the contact, so both orders are accepted. A contact
            // exists as soon as the broad phase boxes overlap, hence the touching test.
            if (!contact->IsTouching() || !((bodyA == a && bodyB == b) || (bodyA == b && bodyB == a)))
                continue;
            b2WorldManifold manifold;
            // The world manifold takes both shapes' radii into account, so its separations are
            // from surface to surface and negative in overlap.
            contact->GetWorldManifold(&manifold);
            // Entries from pointCount on are not filled in and must not be read.
            for (int i = 0; i < contact->GetManifold()->pointCount; ++i)
                best = std::min(best, manifold.separations[i]);
        }
        return best;
    }

    class Box2DShapesTest : public ::testing::Test
    {
    protected:
        // The tunables belong to no single world, so they are reset on both sides of a test: the
        // expected numbers rest on the defaults, and nothing leaks into the next test.
        void SetUp() override { ResetBox2DTunables(); }
        void TearDown() override { ResetBox2DTunables(); }
    };
}

TEST_F(Box2DShapesTest, TheCapsuleIsARoundedSegmentOfKindFourWithTheMassOfARectangleAndADisc)
{
    b2CapsuleShape capsule;
    // Centres 1 apart and radius 0.5: a 1 by 1 rectangle with a half disc at each end.
    capsule.Set(0.5f, b2Vec2(0.0f, -0.5f), b2Vec2(0.0f, 0.5f));
    EXPECT_EQ(kShapeKindCapsule, GetShapeKind(capsule));
    EXPECT_EQ(b2Shape::e_polygon, capsule.GetType()) << "a polygon to the library";
    EXPECT_EQ(1, capsule.GetChildCount());

    b2MassData mass;
    capsule.ComputeMass(&mass, 1.0f);
    EXPECT_NEAR(1.0f + kPi / 4.0f, mass.mass, 1e-5f);
    // Rectangle 1 x 1 and a disc of radius 0.5, both about the origin.
    const float rectangle = 1.0f, disc = kPi * 0.25f;
    EXPECT_NEAR(rectangle * (1.0f + 0.25f) / 12.0f + disc * (0.125f + 0.25f), mass.I, 1e-5f);
    EXPECT_NEAR(0.0f, mass.center.y, 1e-7f);

    b2Transform at;
    // The quarter turn takes the local centres (0, -0.5) and (0, 0.5) to (3.5, 0) and (2.5, 0);
    // the radius then gives bounds of 2 to 4 in x and -0.5 to 0.5 in y.
    at.Set(b2Vec2(3.0f, 0.0f), 0.5f * kPi);
    b2AABB box;
    capsule.ComputeAABB(&box, at, 0);
    EXPECT_NEAR(2.0f, box.lowerBound.x, 1e-5f);
    EXPECT_NEAR(4.0f, box.upperBound.x, 1e-5f);
    EXPECT_NEAR(-0.5f, box.lowerBound.y, 1e-5f);
    EXPECT_NEAR(0.5f, box.upperBound.y, 1e-5f);
    b2AABB skinned;
    ComputeShapeAABB(capsule, skinned, at, 0, true);
    EXPECT_FLOAT_EQ(box.upperBound.x, skinned.upperBound.x) << "the skin makes no difference for a capsule";
    EXPECT_EQ(0.5f, GetShapeUserRadius(capsule));

    // Turned a quarter, the capsule lies along x from 2 to 4.
    EXPECT_TRUE(capsule.TestPoint(at, b2Vec2(2.05f, 0.0f)));
    EXPECT_TRUE(capsule.TestPoint(at, b2Vec2(3.0f, 0.49f)));
    // Inside the bounds, yet sqrt(0.4² + 0.45²), about 0.60, from the nearest centre (2.5, 0),
    // more than the radius.
    EXPECT_FALSE(capsule.TestPoint(at, b2Vec2(2.1f, 0.45f))) << "the rounded corner is outside";
    EXPECT_FALSE(capsule.TestPoint(at, b2Vec2(3.0f, 0.51f)));

    b2BlockAllocator allocator;
    b2Shape* clone = capsule.Clone(&allocator);
    EXPECT_EQ(kShapeKindCapsule, GetShapeKind(*clone));
    EXPECT_TRUE(clone->TestPoint(at, b2Vec2(2.05f, 0.0f))) << "the clone keeps the capsule's own point test";
    // Destroyed as a polygon, the way the library does it. The block allocator finds its free list
    // by the size given, so this must be the size Clone allocated.
    static_cast<b2PolygonShape*>(clone)->~b2PolygonShape();
    allocator.Free(clone, sizeof(b2PolygonShape));
}

TEST_F(Box2DShapesTest, CapsuleRayCastsMeetTheSidesAndTheRoundedEnds)
{
    b2CapsuleShape capsule;
    // Lies along x from -1.5 to 1.5, with its flat sides at y = 0.5 and y = -0.5.
    capsule.Set(0.5f, b2Vec2(-1.0f, 0.0f), b2Vec2(1.0f, 0.0f));
    b2Transform identity;
    identity.SetIdentity();
    // Fractions are worked out by hand: from y = 5 to -5 the side at 0.5 is 4.5 of 10 along, and
    // from x = 5 to -5 the cap at 1.5 is 3.5 of 10. The 45 degree row starts 4 before the cap on a
    // ray of length 10. The last row starts about 0.64 from the centre (1, 0) and leads away.
    struct Case
    {
        b2Vec2 from, to;
        bool hit;
        float fraction;
        b2Vec2 normal;
    } cases[] = {
        {{0, 5}, {0, -5}, true, 0.45f, {0, 1}},            // down onto the flat side
        {{5, 0}, {-5, 0}, true, 0.35f, {1, 0}},            // along the axis onto the right cap
        {{-1.0f - 0.5f / std::sqrt(2.0f) - 4, 0.5f / std::sqrt(2.0f)}, {-1.0f - 0.5f / std::sqrt(2.0f) + 6, 0.5f / std::sqrt(2.0f)}, true, 0.4f,
            {-1.0f / std::sqrt(2.0f), 1.0f / std::sqrt(2.0f)}}, // grazing the left cap at 45 degrees
        {{0, 5}, {0, 1}, false, 0, {0, 0}},                 // stops short
        {{0, 0.2f}, {0, 5}, false, 0, {0, 0}},              // starts inside
        {{1.45f, 0.45f}, {1.45f, 5}, false, 0, {0, 0}},     // beside the corner region, outside
    };
    for (const Case& c : cases)
    {
        // A maximum fraction of 1 lets the ray reach exactly to its end point.
        b2RayCastInput input{c.from, c.to, 1.0f};
        b2RayCastOutput output;
        const bool hit = capsule.RayCast(&output, input, identity, 0);
        // Stops the test on a mismatch, because RayCast writes its output just when it hits.
        ASSERT_EQ(c.hit, hit) << c.from.x << "," << c.from.y;
        if (!hit)
            continue;
        EXPECT_NEAR(c.fraction, output.fraction, 1e-4f) << c.from.x << "," << c.from.y;
        EXPECT_NEAR(c.normal.x, output.normal.x, 1e-4f);
        EXPECT_NEAR(c.normal.y, output.normal.y, 1e-4f);
    }
}

// A capsule of radius 0.25 and half length 0.25 posed against each other kind, just touching or
// overlapping a little: the manifold's separation is the exact distance of the rounded shapes.
TEST_F(Box2DShapesTest, CapsuleManifoldsMatchTheExactRoundedSegmentDistance)
{
    struct Other
    {
        // Also chooses which shape the loop builds, so it must match the strings compared there;
        // anything else becomes the capsule.
        const char* name;
        Core core;
    };
    // These cores are the reference for the exact distance and must describe the same geometry and
    // radii as the shapes built in the loop.
    const std::vector<Other> others = {
        {"box", {{{-1, -0.5f}, {1, -0.5f}, {1, 0.5f}, {-1, 0.5f}}, true, 0.01f}},
        {"edge", {{{-1, 0}, {1, 0}}, false, 0.01f}},
        {"chain", {{{-2, 0}, {0, 0}, {2, 0.2f}}, false, 0.01f}},
        {"capsule", {{{-0.75f, 0}, {0.75f, 0}}, false, 0.25f}},
    };
    struct Pose
    {
        // Supplies the x; the height is worked out in the loop from the surface found at that x.
        b2Vec2 position;
        float angle;
        const char* what;
    };
    // Poses relative to the other shape's top (y of its top core + radii) at x.
    const Pose poses[] = {
        {{0.2f, 0}, 0.0f, "upright on its cap"},
        {{0.3f, 0}, 0.5f * kPi, "lying on its side"},
        {{0.4f, 0}, 0.25f * kPi, "tilted"},
        {{0.2f, 0}, kPi, "upside down"},
    };
    for (const Other& other : others)
        for (const Pose& pose : poses)
            for (float side : {1.0f, -1.0f})
                for (float overlap : {0.004f, 0.02f})
                {
                    // A fresh world for each combination, without gravity, so no other body or
                    // contact can take part.
                    Box2DWorld world(b2Vec2(0, 0));
                    // At the origin without rotation, so the core's points are world points as
                    // they stand.
                    b2Body* fixed = MakeBody(world, b2_staticBody, b2Vec2(0, 0));
                    b2PolygonShape box;
                    b2EdgeShape edge;
                    b2ChainShape chain;
                    b2CapsuleShape otherCapsule;
                    const b2Shape* shape = nullptr;
                    // Comparing through std::string compares the characters, not the two pointers.
                    if (other.name == std::string("box"))
                    {
                        box.SetAsBox(1.0f, 0.5f);
                        // Set by hand after SetAsBox to agree with the core's radius.
                        box.m_radius = 0.01f;
                        shape = &box;
                    }
                    else if (other.name == std::string("edge"))
                    {
                        edge.SetTwoSided(b2Vec2(-1, 0), b2Vec2(1, 0));
                        edge.m_radius = 0.01f;
                        shape = &edge;
                    }
                    else if (other.name == std::string("chain"))
                    {
                        // Built from the core's own points, so the two cannot drift apart.
                        CreateOpenChain(chain, other.core.points.data(), int32_t(other.core.points.size()));
                        chain.m_radius = 0.01f;
                        shape = &chain;
                    }
                    else
                    {
                        otherCapsule.Set(0.25f, b2Vec2(-0.75f, 0), b2Vec2(0.75f, 0));
                        shape = &otherCapsule;
                    }
                    AddShape(world, fixed, *shape);

                    // Place the capsule's lowest (or highest, below) point just into the other.
                    const b2Rot rotation(pose.angle);
                    // The same local centres as the capsule gets below, turned to the pose; the
                    // two places must be changed together.
                    const b2Vec2 c1 = b2Mul(rotation, b2Vec2(0, -0.25f)), c2 = b2Mul(rotation, b2Vec2(0, 0.25f));
                    // Height of the capsule's segment end that is nearest to the other shape,
                    // relative to the body's position and without the radius.
                    const float reach = side > 0 ? std::min(c1.y, c2.y) : std::max(c1.y, c2.y);
                    // Starts at the far extreme, so the first edge found under x replaces it.
                    float surface = side > 0 ? -b2_maxFloat : b2_maxFloat;
                    // The other core's height under x, from its points.
                    for (size_t i = 0; i + 1 < other.core.points.size() + (other.core.closed ? 1 : 0); ++i)
                    {
                        const b2Vec2 a = other.core.points[i], b = other.core.points[(i + 1) % other.core.points.size()];
                        // A vertical edge has no single height at x and would divide by almost
                        // zero. The box's horizontal edges already give the heights needed.
                        if (std::fabs(b.x - a.x) < 1e-6f)
                            continue;
                        const float t = (pose.position.x - a.x) / (b.x - a.x);
                        if (t < 0 || t > 1)
                            continue;
                        const float y = a.y + t * (b.y - a.y);
                        // A closed core has two heights at x, for the box 0.5 and -0.5; side picks
                        // the top or the bottom.
                        surface = side > 0 ? std::max(surface, y) : std::min(surface, y);
                    }
                    // For the box, upright, side 1 and overlap 0.02: 0.5 + (0.25 + 0.01 - 0.02) +
                    // 0.25 = 0.99. The lower centre is then at 0.74, 0.24 above the top, and less
                    // the radii of 0.26 that leaves -0.02.
                    const float y = surface + side * (0.25f + other.core.radius - overlap) - reach;
                    b2Body* moving = MakeBody(world, b2_dynamicBody, b2Vec2(pose.position.x, y), pose.angle);
                    b2CapsuleShape capsule;
                    capsule.Set(0.25f, b2Vec2(0, -0.25f), b2Vec2(0, 0.25f));
                    AddShape(world, moving, capsule);
                    // A step of zero time finds and updates the contacts but leaves the bodies
                    // where they were placed.
                    ASSERT_TRUE(world.Step(0.0f, 8, 3));

                    const b2Vec2 w1 = b2Mul(moving->GetTransform(), capsule.GetCenter1());
                    const b2Vec2 w2 = b2Mul(moving->GetTransform(), capsule.GetCenter2());
                    // Calculated from the real geometry instead of taken as -overlap: the overlap
                    // is measured vertically, which on the chain's sloped segment is not quite the
                    // shortest distance.
                    const float exact = SegmentCoreDistance(w1, w2, other.core) - 0.25f - other.core.radius;
                    const float separation = TouchingSeparation(world, fixed, moving);
                    // Without a touching contact the separation is b2_maxFloat and comparing it
                    // would say nothing, so the test stops here.
                    ASSERT_LT(separation, b2_maxFloat) << other.name << " " << pose.what << " side " << side << " overlap " << overlap;
                    EXPECT_NEAR(exact, separation, 0.005f) << other.name << " " << pose.what << " side " << side << " overlap " << overlap;
                }
}

TEST_F(Box2DShapesTest, ACapsuleJustApartFromABoxDoesNotTouchIt)
{
    Box2DWorld world(b2Vec2(0, 0));
    b2Body* fixed = MakeBody(world, b2_staticBody, b2Vec2(0, 0));
    b2PolygonShape box;
    box.SetAsBox(1.0f, 0.5f);
    AddShape(world, fixed, box);
    // From the ground up: the box's half height, its skin, the capsule's half length plus radius,
    // and a gap of 0.02.
    b2Body* moving = MakeBody(world, b2_dynamicBody, b2Vec2(0.3f, 0.5f + 0.01f + 0.5f + 0.02f));
    b2CapsuleShape capsule;
    capsule.Set(0.25f, b2Vec2(0, -0.25f), b2Vec2(0, 0.25f));
    AddShape(world, moving, capsule);
    ASSERT_TRUE(world.Step(0.0f, 8, 3));
    // With so small a gap the broad phase may still make a contact; it must not be a touching one.
    EXPECT_EQ(b2_maxFloat, TouchingSeparation(world, fixed, moving));
}

// A box and a circle dropped onto an open chain from above come to rest on it; with gravity
// reversed, from below, they rest under it: the chain collides from both sides.
TEST_F(Box2DShapesTest, ChainsHoldBoxesAndCirclesFromBothSides)
{
    for (float side : {1.0f, -1.0f})
        for (bool circle : {false, true})
        {
            // Gravity points from the body's starting side towards the chain, so both runs are
            // mirror images.
            Box2DWorld world(b2Vec2(0, -10.0f * side));
            b2Body* ground = MakeBody(world, b2_staticBody, b2Vec2(0, 0));
            // At x = 0.3 the box covers -0.2 to 0.8, well within the middle segment, so no joint
            // or open end takes part.
            const b2Vec2 points[] = {{-3, 0}, {-1, 0}, {1, 0}, {3, 0}};
            b2ChainShape chain;
            CreateOpenChain(chain, points, 4);
            AddShape(world, ground, chain);
            b2Body* body = MakeBody(world, b2_dynamicBody, b2Vec2(0.3f, 2.0f * side));
            b2PolygonShape box;
            box.SetAsBox(0.5f, 0.5f);
            b2CircleShape ball;
            ball.m_radius = 0.5f;
            // The casts give both branches the common base type that the conditional needs.
            AddShape(world, body, circle ? static_cast<const b2Shape&>(ball) : static_cast<const b2Shape&>(box));
            // Three seconds in all; falling about 1.5 at gravity 10 takes some 0.55 seconds, which
            // leaves the rest for settling.
            for (int i = 0; i < 150; ++i)
                world.Step(0.02f, 8, 3);
            // The circle rests on the chain's skin of 0.01 alone, while the box adds its own skin
            // of the same size.
            const float rest = circle ? 0.5f + 0.01f : 0.5f + 0.02f;
            EXPECT_NEAR(side * rest, body->GetPosition().y, 0.02f) << (circle ? "circle" : "box") << " side " << side;
        }
}

// Frictionless, a box pushed along a straight chain of ten segments crosses every joint without
// catching on it.
TEST_F(Box2DShapesTest, ABoxSlidingAlongAStraightChainKeepsItsSpeed)
{
    Box2DWorld world(b2Vec2(0, -10.0f));
    b2Body* ground = MakeBody(world, b2_staticBody, b2Vec2(0, 0));
    std::vector<b2Vec2> points;
    // Eleven points 2 apart, from x = -10 to 10, with joints at -8, -6 and so on.
    for (int i = 0; i <= 10; ++i)
        points.push_back(b2Vec2(-10.0f + 2.0f * float(i), 0.0f));
    b2ChainShape chain;
    CreateOpenChain(chain, points.data(), int32_t(points.size()));
    // With no friction on either shape, any speed lost must come from catching on a joint.
    AddShape(world, ground, chain, 0.0f);
    // 0.52 is the box's half height plus both skins, so it starts at rest height and doesn't drop
    // onto the chain.
    b2Body* body = MakeBody(world, b2_dynamicBody, b2Vec2(-9.0f, 0.52f));
    b2PolygonShape box;
    box.SetAsBox(0.5f, 0.5f);
    AddShape(world, body, box, 0.0f);
    body->SetLinearVelocity(b2Vec2(5.0f, 0.0f));
    for (int i = 0; i < 150; ++i)
        world.Step(0.02f, 8, 3);
    // Three seconds at speed 5 would take it from -9 to 6.
    EXPECT_GT(body->GetPosition().x, 4.0f) << "it crossed at least six joints";
    EXPECT_NEAR(5.0f, body->GetLinearVelocity().x, 0.05f);
    EXPECT_NEAR(0.52f, body->GetPosition().y, 0.02f);
    // A corner catching on a joint would tip the box as well as slow it.
    EXPECT_NEAR(0.0f, body->GetAngle(), 0.01f);
}

// A circle falling just past the open end of a chain meets the end point itself.
TEST_F(Box2DShapesTest, ACircleFallingPastAnOpenEndTouchesTheEndPoint)
{
    Box2DWorld world(b2Vec2(0, -10.0f));
    b2Body* ground = MakeBody(world, b2_staticBody, b2Vec2(0, 0));
    // The open end is at the origin. The ball's centre falls along x = 0.3, past the end, but its
    // radius of 0.5 still reaches back over it.
    const b2Vec2 points[] = {{-4, 0}, {-2, 0}, {0, 0}};
    b2ChainShape chain;
    CreateOpenChain(chain, points, 3);
    AddShape(world, ground, chain);
    b2Body* ball = MakeBody(world, b2_dynamicBody, b2Vec2(0.3f, 2.0f));
    b2CircleShape circle;
    circle.m_radius = 0.5f;
    AddShape(world, ball, circle);
    bool touched = false;
    // Ends at the first touch, since later steps would already have moved the ball away from the
    // place being checked.
    for (int i = 0; i < 200 && !touched; ++i)
    {
        world.Step(0.01f, 8, 3);
        for (b2Contact* contact = world.GetWorld().GetContactList(); contact != nullptr; contact = contact->GetNext())
            if (contact->IsTouching())
            {
                b2WorldManifold manifold;
                contact->GetWorldManifold(&manifold);
                // Must hold before points[0] is read; a round shape against a point can give one
                // contact point at most.
                ASSERT_EQ(1, contact->GetManifold()->pointCount);
                // With radii 0.5 and 0.01 the touch comes at a centre height of about sqrt(0.51² -
                // 0.3²) = 0.41, and the contact point lies within the skin of the end.
                EXPECT_NEAR(0.0f, manifold.points[0].x, 0.02f);
                EXPECT_NEAR(0.0f, manifold.points[0].y, 0.02f);
                touched = true;
            }
    }
    EXPECT_TRUE(touched);
    for (int i = 0; i < 100; ++i)
        world.Step(0.01f, 8, 3);
    // The normal runs from the end point to the ball's centre, up and towards positive x, so the
    // push has an outward part.
    EXPECT_GT(ball->GetPosition().x, 0.3f) << "the rounded end pushes the ball off outwards";
}

// Each chain child hit from either side by the layer's ray cast: one report per child crossed.
TEST_F(Box2DShapesTest, TheWorldRayCastHitsChainsFromBothSides)
{
    Box2DWorld world(b2Vec2(0, 0));
    b2Body* ground = MakeBody(world, b2_staticBody, b2Vec2(0, 0));
    // A square around the origin. A ray along y = 0 enters through one upright edge from outside
    // and leaves through the other from inside, so both sides of an edge are tried in a single
    // cast.
    const b2Vec2 points[] = {{-1, 1}, {1, 1}, {1, -1}, {-1, -1}};
    b2ChainShape chain;
    CreateClosedChain(chain, points, 4);
    AddShape(world, ground, chain);
    for (float direction : {1.0f, -1.0f})
    {
        std::vector<float> fractions;
        world.RayCast(b2Vec2(-3.0f * direction, 0), b2Vec2(3.0f * direction, 0), [&](b2Fixture*, int32_t, const b2Vec2&, const b2Vec2&, float fraction) {
            fractions.push_back(fraction);
            // In Box2D's convention, returning 1 leaves the ray unclipped, so the farther edge is
            // reported too.
            return 1.0f;
        });
        // Reports follow the broad phase tree, not the distance, so they are sorted before being
        // compared.
        std::sort(fractions.begin(), fractions.end());
        ASSERT_EQ(2u, fractions.size()) << "direction " << direction;
        // The ray is 6 long and meets the edges after 2 and 4, whichever way it runs.
        EXPECT_NEAR(2.0f / 6.0f, fractions[0], 1e-5f);
        EXPECT_NEAR(4.0f / 6.0f, fractions[1], 1e-5f);
    }
}
