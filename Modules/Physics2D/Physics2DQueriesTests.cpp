// The 2D queries on the stock library: filter normalisation, the acceptance rules, rays and lines
// with the start rule and the unbounded distance, the 3D-ray intersection through depths, overlaps
// by depth with their result forms, shape casts by time of impact, collider casts and distance.
#include "Modules/Physics2D/CapsuleCollider2D.h"
#include "Modules/Physics2D/EdgeCollider2D.h"
#include "Modules/Physics2D/Physics2DTestSupport.h"
#include "Runtime/Math/Ray.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <vector>

namespace
{
    // Passed as a distance it asks for the unbounded form: IsUnboundedDistance accepts only values
    // above FLT_MAX, which no finite float reaches.
    const float kInfinity = __builtin_inff();

    // Gravity is zero so that a body stays where a test put it even when the world is stepped.
    // Every test builds its own world, so colliders and changed settings do not carry over to the
    // next one.
    struct QueryWorld : Physics2DWorld
    {
        QueryWorld() { settings->SetGravity(Vector2f(0, 0)); }
        PhysicsQuery2D& Queries() { return manager->GetQueries(); }
        // The box is centred on the position, so a width of 1 at x 5.5 gives faces at x 5 and x 6,
        // the numbers many tests below rest on. The z of the position plays no part in the 2D
        // shape: it is the depth that filters and result order use.
        BoxCollider2D* MakeBox(const Vector3f& position, const Vector2f& size, const char* name = "Box")
        {
            GameObject* gameObject = MakeObject(name, position);
            BoxCollider2D* box = Add<BoxCollider2D>(gameObject);
            box->SetSize(size);
            return box;
        }
        // As with the box, the z of the position becomes the collider's depth.
        CircleCollider2D* MakeCircle(const Vector3f& position, float radius)
        {
            GameObject* gameObject = MakeObject("Circle", position);
            CircleCollider2D* circle = Add<CircleCollider2D>(gameObject);
            circle->SetRadius(radius);
            return circle;
        }
    };

    // The default takes its includeTriggers from the settings at the moment of the call, so a test
    // that changes the setting later still holds the old value in its filter. Each call returns a
    // fresh record that the test may alter freely.
    QueryFilter2D Filter() { return GetDefaultQueryFilter2D(); }
}

TEST(QueryFilter2D, NormalisationOrdersAndClampsBounds)
{
    // Each row gives the four bounds as set, then the four expected. Row one shows that an
    // infinite depth opens its own side whatever its sign. In row three the NaN and the -3 both
    // become angle 0. In row five 400 is first cut to 359.9999 and then changes places with 10.
    struct Case
    {
        float minDepth, maxDepth, minAngle, maxAngle;
        float expectMinDepth, expectMaxDepth, expectMinAngle, expectMaxAngle;
    } cases[] = {
        {kInfinity, -kInfinity, 0, 360, -FLT_MAX, FLT_MAX, 0, 359.9999f},
        {-1, 2, 270, 90, -1, 2, 90, 270},
        {5, -5, std::nanf(""), -3, -5, 5, 0, 0},
        {0, 0, -10, kInfinity, 0, 0, 0, 359.9999f},
        {3, 1, 400, 10, 1, 3, 10, 359.9999f},
    };
    for (const Case& c : cases)
    {
        QueryFilter2D filter = Filter();
        filter.minDepth = c.minDepth;
        filter.maxDepth = c.maxDepth;
        filter.minNormalAngle = c.minAngle;
        filter.maxNormalAngle = c.maxAngle;
        NormalizeQueryFilter(filter);
        // Exact comparison is right here: normalising only replaces, clamps or swaps values, so no
        // rounding comes in.
        EXPECT_EQ(c.expectMinDepth, filter.minDepth);
        EXPECT_EQ(c.expectMaxDepth, filter.maxDepth);
        EXPECT_EQ(c.expectMinAngle, filter.minNormalAngle);
        EXPECT_EQ(c.expectMaxAngle, filter.maxNormalAngle);
    }
    EXPECT_EQ(0.0f, GetNormalAngle2D(Vector2f(1, 0)));
    EXPECT_NEAR(90.0f, GetNormalAngle2D(Vector2f(0, 1)), 1e-4f);
    // atan2 gives -90 here, and the wrap adds 359.9999 rather than 360, so the result is about
    // 269.9999. That is why the tolerance is wider than for the 90 degree case.
    EXPECT_NEAR(270.0f, GetNormalAngle2D(Vector2f(0, -1)), 1e-3f);
    EXPECT_LE(GetNormalAngle2D(Vector2f(1, -1e-7f)), 359.9999f) << "wrapped to the ceiling at most";
}

TEST(RaycastQuery2D, UnboundedRaysMeasureInDistanceAndOnlyAcceptedCollidersAreHit)
{
    QueryWorld world;
    // The near face is at x 5, and every distance and fraction in this test is measured to it from
    // the origin.
    world.MakeBox(Vector3f(5.5f, 0, 0), Vector2f(1, 1));
    RaycastHit2D hit;
    // The direction has length 2 but is normalised, so the hit lies at distance 5 and not 2.5.
    // Inside the query the fraction is 5 / 100000, and CopyHits multiplies it by 100000 on the way
    // out.
    ASSERT_EQ(1, world.Queries().Raycast2D(Vector2f(0, 0), Vector2f(2, 0), kInfinity, Filter(), nullptr, false, &hit, 1));
    EXPECT_NEAR(5.0f, hit.fraction, 1e-3f) << "unbounded: the fraction is the distance";
    EXPECT_NEAR(5.0f, hit.distance, 1e-3f);
    EXPECT_EQ(Vector2f(-1, 0), hit.normal);
    // A bounded cast keeps its fraction relative to the length asked for: 5 of 10 is 0.5.
    ASSERT_EQ(1, world.Queries().Raycast2D(Vector2f(0, 0), Vector2f(1, 0), 10.0f, Filter(), nullptr, false, &hit, 1));
    EXPECT_NEAR(0.5f, hit.fraction, 1e-4f);
    // The ray ends at x 4, one unit short of the face.
    EXPECT_EQ(0, world.Queries().Raycast2D(Vector2f(0, 0), Vector2f(1, 0), 4.0f, Filter(), nullptr, false, &hit, 1));
    EXPECT_EQ(0, world.Queries().Raycast2D(Vector2f(0, 0), Vector2f(1, 0), 10.0f, Filter(), nullptr, false, &hit, 0)) << "no room";
    // A NaN distance goes the unbounded length through the overflow rule, fractions unscaled.
    ASSERT_EQ(1, world.Queries().Raycast2D(Vector2f(0, 0), Vector2f(1, 0), std::nanf(""), Filter(), nullptr, false, &hit, 1));
    // A NaN is not greater than FLT_MAX, so IsUnboundedDistance is false for it and CopyHits
    // leaves the fraction as 5 / 100000.
    EXPECT_NEAR(5.0f / 100000.0f, hit.fraction, 1e-7f);

    // The layer and depth rules, and the normal-angle rule on the reported normal.
    QueryFilter2D layers = Filter();
    // The default filter already filters by layer with every bit set, so narrowing the mask is
    // enough to leave the box out.
    layers.layerMask = 1 << 3;
    EXPECT_EQ(0, world.Queries().Raycast2D(Vector2f(0, 0), Vector2f(1, 0), 10.0f, layers, nullptr, false, &hit, 1));
    QueryFilter2D depths = Filter();
    depths.filterByDepth = true;
    depths.minDepth = 0.0f;
    depths.maxDepth = 1.0f;
    EXPECT_EQ(1, world.Queries().Raycast2D(Vector2f(0, 0), Vector2f(1, 0), 10.0f, depths, nullptr, false, &hit, 1)) << "a depth at the bound is inside";
    // The same bounds now accept only what lies outside them, so the box at depth 0 drops out.
    depths.outsideDepth = true;
    EXPECT_EQ(0, world.Queries().Raycast2D(Vector2f(0, 0), Vector2f(1, 0), 10.0f, depths, nullptr, false, &hit, 1));
    QueryFilter2D angles = Filter();
    angles.filterByNormalAngle = true;
    // The face hit has the normal (-1, 0), which is 180 degrees and so in the middle of this
    // range.
    angles.minNormalAngle = 170;
    angles.maxNormalAngle = 190;
    EXPECT_EQ(1, world.Queries().Raycast2D(Vector2f(0, 0), Vector2f(1, 0), 10.0f, angles, nullptr, false, &hit, 1));
    angles.outsideNormalAngle = true;
    EXPECT_EQ(0, world.Queries().Raycast2D(Vector2f(0, 0), Vector2f(1, 0), 10.0f, angles, nullptr, false, &hit, 1));
}

TEST(RaycastQuery2D, TriggersAreHitOnlyWhileTheSettingAllowsIt)
{
    QueryWorld world;
    world.MakeBox(Vector3f(5.5f, 0, 0), Vector2f(1, 1))->SetIsTrigger(true);
    RaycastHit2D hit;
    // A trigger is hit only when the filter and the setting both allow it. The test turns off one
    // of the two at a time.
    QueryFilter2D filter = Filter();
    // Set by hand so that the test does not depend on the value the setting has at the start.
    filter.includeTriggers = true;
    EXPECT_EQ(1, world.Queries().Raycast2D(Vector2f(0, 0), Vector2f(1, 0), 10.0f, filter, nullptr, false, &hit, 1));
    // The filter record is unchanged, yet the trigger disappears, because the acceptance rule
    // reads the setting again for each sensor fixture it meets.
    world.settings->m_QueriesHitTriggers = false;
    EXPECT_EQ(0, world.Queries().Raycast2D(Vector2f(0, 0), Vector2f(1, 0), 10.0f, filter, nullptr, false, &hit, 1))
        << "the setting off: no trigger, whatever the filter says";
    dynamic_array<Collider2D*> colliders(kMemTempAlloc);
    // Overlaps go by the same rule as rays, here with a point at the centre of the trigger.
    EXPECT_EQ(0, world.Queries().OverlapPointAll2D(Vector2f(5.5f, 0), filter, nullptr, colliders));
    world.settings->m_QueriesHitTriggers = true;
    filter.includeTriggers = false;
    EXPECT_EQ(0, world.Queries().Raycast2D(Vector2f(0, 0), Vector2f(1, 0), 10.0f, filter, nullptr, false, &hit, 1));
}

TEST(RaycastQuery2D, RaysStartingInsideFollowTheStartRule)
{
    QueryWorld world;
    // This box spans -1 to 1 on both axes, so it holds the origin from which the rays start.
    BoxCollider2D* inside = world.MakeBox(Vector3f(0, 0, 0), Vector2f(2, 2), "Inside");
    BoxCollider2D* beyond = world.MakeBox(Vector3f(5.5f, 0, 0), Vector2f(1, 1), "Beyond");
    dynamic_array<RaycastHit2D> hits(kMemTempAlloc);
    // The box around the start has fraction 0, so sorting by fraction puts it before the far box
    // at fraction 0.5.
    ASSERT_EQ(2, world.Queries().RaycastAll2D(Vector2f(0, 0), Vector2f(1, 0), 10.0f, Filter(), nullptr, false, hits));
    EXPECT_EQ(inside, hits[0].collider);
    EXPECT_EQ(0.0f, hits[0].fraction);
    EXPECT_EQ(0.0f, hits[0].distance);
    EXPECT_EQ(Vector2f(0, 0), hits[0].point);
    EXPECT_EQ(Vector2f(-1, 0), hits[0].normal) << "opposite to the ray";
    EXPECT_EQ(beyond, hits[1].collider);

    // With the setting off, a collider around the start is left out altogether. It is not reported
    // at the face where the ray leaves it either.
    world.settings->m_QueriesStartInColliders = false;
    hits.clear();
    ASSERT_EQ(1, world.Queries().RaycastAll2D(Vector2f(0, 0), Vector2f(1, 0), 10.0f, Filter(), nullptr, false, hits));
    EXPECT_EQ(beyond, hits[0].collider);

    // A collider's own ray starts at its offset point, skips itself and checks the start anyway.
    BoxCollider2D* around = world.MakeBox(Vector3f(0, 0, 0), Vector2f(4, 4), "Around");
    // There is room for four hits although two are expected, so a third one, such as the collider
    // hitting itself, would show in the count.
    RaycastHit2D mine[4];
    // Three boxes lie on this ray. The casting one is skipped, the one around the start comes
    // first with fraction 0, and the far one follows.
    const int count = around->Raycast(Vector2f(1, 0), 10.0f, Filter(), mine, 4);
    ASSERT_EQ(2, count);
    EXPECT_EQ(inside, mine[0].collider) << "the start check runs whatever the setting";
    EXPECT_EQ(beyond, mine[1].collider);

    // A ray without length reports only the colliders around its start, with a zero normal.
    world.settings->m_QueriesStartInColliders = true;
    // The setting must be on again for this part, since the plain query does not force the start
    // check as the collider's own ray does.
    hits.clear();
    // The 2 by 2 and the 4 by 4 box both hold the origin. The far box is not reported, because a
    // ray of no direction never reaches it.
    ASSERT_EQ(2, world.Queries().RaycastAll2D(Vector2f(0, 0), Vector2f(0, 0), 10.0f, Filter(), nullptr, false, hits));
    EXPECT_EQ(Vector2f(0, 0), hits[0].normal);
}

TEST(RaycastQuery2D, AChainCrossedTwiceGivesOneHitAtTheNearerEdge)
{
    QueryWorld world;
    GameObject* gameObject = world.MakeObject("Cup", Vector3f(0, 0, 0));
    EdgeCollider2D* edge = world.Add<EdgeCollider2D>(gameObject);
    // The points form a cup open at the top: a wall at x 2, a floor at y -2 and a wall at x 6. A
    // ray along y 0 crosses both walls, which are two edges of one collider.
    const Vector2f cup[] = {{2, 2}, {2, -2}, {6, -2}, {6, 2}};
    edge->SetPoints(cup, 4);
    dynamic_array<RaycastHit2D> hits(kMemTempAlloc);
    // Both walls lie within the length of 10, but a collider gives one hit at most, and it has to
    // be the one with the smaller fraction.
    ASSERT_EQ(1, world.Queries().RaycastAll2D(Vector2f(0, 0), Vector2f(1, 0), 10.0f, Filter(), nullptr, false, hits));
    EXPECT_NEAR(2.0f, hits[0].point.x, 1e-4f);
    hits.clear();
    ASSERT_EQ(1, world.Queries().RaycastAll2D(Vector2f(4, 0), Vector2f(1, 0), 10.0f, Filter(), nullptr, false, hits))
        << "from inside the cup, hit from the back";
    // The start at x 4 is between the walls and the ray runs to the right, so only the wall at x 6
    // lies ahead.
    EXPECT_NEAR(6.0f, hits[0].point.x, 1e-4f);
    // A point query never reports an edge.
    dynamic_array<Collider2D*> colliders(kMemTempAlloc);
    // The point lies exactly on the wall at x 2, but an edge has no area that could contain it.
    // The circle of radius 0 below is treated as a point and finds nothing for the same reason.
    EXPECT_EQ(0, world.Queries().OverlapPointAll2D(Vector2f(2, 0), Filter(), nullptr, colliders));
    EXPECT_EQ(0, world.Queries().OverlapCircleAll2D(Vector2f(2, 0), 0.0f, Filter(), nullptr, colliders));
}

TEST(RaycastQuery2D, ThreeDimensionalRaysMeetCollidersOnTheirDepthPlanesInOrder)
{
    QueryWorld world;
    BoxCollider2D* near = world.MakeBox(Vector3f(0, 0, 0), Vector2f(1, 1), "Zero");
    BoxCollider2D* far = world.MakeBox(Vector3f(0, 0, 5), Vector2f(1, 1), "Five");
    world.MakeBox(Vector3f(0, 0, 20), Vector2f(1, 1), "Beyond");
    dynamic_array<RaycastHit2D> hits(kMemTempAlloc);
    // Starting at z -10 with length 19, the ray ends at z 9. It passes the planes at 0 and 5 and
    // stops before the one at 20.
    ASSERT_EQ(2, world.Queries().GetRayIntersectionAll2D(Vector3f(0, 0, -10), Vector3f(0, 0, 1), 19.0f, -1, nullptr, hits));
    EXPECT_EQ(near, hits[0].collider);
    EXPECT_EQ(far, hits[1].collider);
    EXPECT_NEAR(10.0f, hits[0].distance, 1e-5f);
    // The plane at z 5 is 15 units along a ray of 19.
    EXPECT_NEAR(15.0f / 19.0f, hits[1].fraction, 1e-5f);
    // The array still holds the earlier hits, which is fine here because the intersection query
    // empties it first. From z 10 down to z -20 the ray meets depth 5 before depth 0, and depth 20
    // lies behind it.
    ASSERT_EQ(2, world.Queries().GetRayIntersectionAll2D(Vector3f(0, 0, 10), Vector3f(0, 0, -1), 30.0f, -1, nullptr, hits));
    EXPECT_EQ(far, hits[0].collider) << "the reverse ray meets them in the reverse order";
    EXPECT_EQ(near, hits[1].collider);

    // A slanted ray whose projection crosses a box but meets its plane outside it.
    ASSERT_EQ(0, world.Queries().GetRayIntersectionAll2D(Vector3f(-3, 0, -1), Vector3f(1, 0, 0.1f), 40.0f, -1, nullptr, hits));
    // No depth travel, no hit, even inside a collider.
    EXPECT_EQ(0, world.Queries().GetRayIntersectionAll2D(Vector3f(0, 0, 0), Vector3f(1, 0, 0), 10.0f, -1, nullptr, hits));
    // The module's service for other modules.
    RaycastHit2D hit;
    EXPECT_TRUE(world.manager->GetRayIntersection(Ray(Vector3f(0, 0, -10), Vector3f(0, 0, 1)), 100.0f, -1, &hit));
    // This ray is long enough to reach all three boxes, and the single form gives the first one
    // along it.
    EXPECT_EQ(near, hit.collider);
    // The hit pointer may be null when the caller only wants to know whether anything was met.
    EXPECT_TRUE(world.manager->GetRayIntersection(Ray(Vector3f(0, 0, -10), Vector3f(0, 0, 1)), 100.0f, -1, nullptr));
    EXPECT_FALSE(world.manager->GetRayIntersection(Ray(Vector3f(0, 0, -10), Vector3f(0, 0, 1)), 100.0f, 1 << 4, nullptr));
}

TEST(OverlapQuery2D, ResultsComeByDepthInEveryForm)
{
    QueryWorld world;
    // The circles are created with depths 2, -1 and 0, so neither creation order nor its reverse
    // would give the sorted result expected below.
    CircleCollider2D* two = world.MakeCircle(Vector3f(0, 0, 2), 1.0f);
    CircleCollider2D* minusOne = world.MakeCircle(Vector3f(0.1f, 0, -1), 1.0f);
    CircleCollider2D* zero = world.MakeCircle(Vector3f(0, 0.1f, 0), 1.0f);
    // All three circles contain the origin, and the single form picks the one with the lowest
    // depth.
    EXPECT_EQ(minusOne, world.Queries().OverlapPoint2D(Vector2f(0, 0), Filter(), nullptr));
    dynamic_array<Collider2D*> all(kMemTempAlloc);
    ASSERT_EQ(3, world.Queries().OverlapCircleAll2D(Vector2f(0, 0), 0.5f, Filter(), nullptr, all));
    EXPECT_EQ(minusOne, all[0]);
    EXPECT_EQ(zero, all[1]);
    EXPECT_EQ(two, all[2]);
    world.MakeCircle(Vector3f(0, 0, 7), 1.0f);
    world.MakeCircle(Vector3f(0, 0, -4), 1.0f);
    // Emptied so that the indices used below refer to the new results alone.
    all.clear();
    // The depths found are now -4, -1, 0, 2 and 7, in that order.
    ASSERT_EQ(5, world.Queries().OverlapBoxAll2D(Vector2f(0, 0), Vector2f(1, 1), 0.0f, Filter(), nullptr, all));
    Collider2D* room[2] = {nullptr, nullptr};
    // Copying takes from the front of the sorted results, so an array that is too short keeps the
    // lowest depths, here -4 and -1.
    EXPECT_EQ(2, CopyFirstColliders(all, room, 2)) << "NonAlloc: at most the array";
    EXPECT_EQ(-4.0f, GetColliderDepth(*room[0]));
    EXPECT_EQ(minusOne, room[1]);
    EXPECT_EQ(nullptr, world.Queries().OverlapPoint2D(Vector2f(5, 5), Filter(), nullptr));
}

TEST(OverlapQuery2D, ShapesAreTestedExactly)
{
    QueryWorld world;
    BoxCollider2D* box = world.MakeBox(Vector3f(0, 0, 0), Vector2f(2, 2));
    // The area between (2, 3) and (-2, 1) is the box at (0, 2) of size (4, 2).
    CircleCollider2D* corner = world.MakeCircle(Vector3f(1.9f, 2.9f, 0), 0.05f);
    // The leftmost point of this circle is at x 2.1, just beyond the area's right side at x 2.
    CircleCollider2D* outside = world.MakeCircle(Vector3f(2.2f, 2.0f, 0), 0.1f);
    dynamic_array<Collider2D*> found(kMemTempAlloc);
    // The first corner is the upper right one, so the corners need not be given as minimum and
    // maximum.
    world.Queries().OverlapAreaAll2D(Vector2f(2, 3), Vector2f(-2, 1), Filter(), nullptr, found);
    EXPECT_NE(found.end(), std::find(found.begin(), found.end(), corner));
    // The area begins at y 1, exactly where the box ends, so touching counts as overlapping.
    EXPECT_NE(found.end(), std::find(found.begin(), found.end(), box)) << "the box reaches y 1";
    EXPECT_EQ(found.end(), std::find(found.begin(), found.end(), outside));

    // A box turned 45 degrees near the corner of another's bounds touches only the bounds.
    EXPECT_EQ(nullptr, world.Queries().OverlapBox2D(Vector2f(1.75f, -1.75f), Vector2f(0.6f, 0.6f), 45.0f, Filter(), nullptr));
    // The turned box has a face 0.3 from its centre towards the other's corner at (1, -1). That
    // corner is about 0.283 away, so the two just overlap.
    EXPECT_EQ(box, world.Queries().OverlapBox2D(Vector2f(1.2f, -1.2f), Vector2f(0.6f, 0.6f), 45.0f, Filter(), nullptr));
    // A horizontal capsule of size (4, 1) reaches 2 either side and 0.5 up and down.
    EXPECT_EQ(box, world.Queries().OverlapCapsule2D(Vector2f(2.95f, 0), Vector2f(4, 1), kCapsuleDirectionHorizontal, 0.0f, Filter(), nullptr));
    // The left end of the capsule is at 3.1 - 2 = 1.1, which leaves a gap of 0.1 to the box's side
    // at x 1.
    EXPECT_EQ(nullptr, world.Queries().OverlapCapsule2D(Vector2f(3.1f, 0), Vector2f(4, 1), kCapsuleDirectionHorizontal, 0.0f, Filter(), nullptr));
    // The underside is at 1.6 - 0.5 = 1.1, again 0.1 clear of the box. Had the direction been
    // taken as vertical, the capsule would have reached it.
    EXPECT_EQ(nullptr, world.Queries().OverlapCapsule2D(Vector2f(0, 1.6f), Vector2f(4, 1), kCapsuleDirectionHorizontal, 0.0f, Filter(), nullptr));
    EXPECT_EQ(box, world.Queries().OverlapCircle2D(Vector2f(0.5f, 0.5f), 0.0f, Filter(), nullptr)) << "radius 0 is a point";
}

TEST(OverlapQuery2D, ACollidersOverlapNeverReportsItselfNorItsBody)
{
    QueryWorld world;
    GameObject* body = world.MakeObject("Body", Vector3f(0, 0, 0));
    Rigidbody2D* rigidbody = world.Add<Rigidbody2D>(body);
    BoxCollider2D* own = world.Add<BoxCollider2D>(body);
    // The child has no rigid body of its own, so its collider belongs to the parent's body. The
    // second query below depends on this.
    GameObject* child = world.MakeObject("Child", Vector3f(0.5f, 0, 0), body);
    BoxCollider2D* sibling = world.Add<BoxCollider2D>(child);
    BoxCollider2D* other = world.MakeBox(Vector3f(0.8f, 0, 0), Vector2f(1, 1), "Other");
    dynamic_array<Collider2D*> found(kMemTempAlloc);
    // With no rigid body given, only the collider itself is left out, so its sibling on the same
    // body is found along with the other box.
    ASSERT_EQ(2, world.Queries().OverlapCollider2D(own, nullptr, Filter(), found));
    EXPECT_EQ(found.end(), std::find(found.begin(), found.end(), own));
    found.clear();
    // Once the rigid body is given, everything attached to it is left out too and only the
    // separate box remains.
    ASSERT_EQ(1, world.Queries().OverlapCollider2D(own, rigidbody, Filter(), found));
    EXPECT_EQ(other, found[0]);
    EXPECT_NE(sibling, found[0]);

    // An outline chain's last edge alone touches a box.
    GameObject* line = world.MakeObject("Line", Vector3f(5, 0, 0));
    EdgeCollider2D* edge = world.Add<EdgeCollider2D>(line);
    // In world space the last edge runs from (5, 3) down to (5, -0.2). The box beneath has its top
    // at y 0, so this edge goes 0.2 into it while the other two stay at y 3 or higher. A query
    // that tested just the first edge would miss it.
    const Vector2f points[] = {{-2, 5}, {-2, 3}, {0, 3}, {0, -0.2f}};
    edge->SetPoints(points, 4);
    world.MakeBox(Vector3f(5, -0.5f, 0), Vector2f(1, 1), "Under");
    found.clear();
    EXPECT_EQ(1, world.Queries().OverlapCollider2D(edge, nullptr, Filter(), found));
}

TEST(ShapeCastQuery2D, ACircleCastStopsAtTheFaceByTimeOfImpact)
{
    QueryWorld world;
    BoxCollider2D* wall = world.MakeBox(Vector3f(5.5f, 0, 0), Vector2f(1, 1));
    RaycastHit2D hit;
    ASSERT_EQ(1, world.Queries().CircleCast2D(Vector2f(0, 0), 0.5f, Vector2f(1, 0), 10.0f, Filter(), nullptr, false, &hit, 1));
    EXPECT_EQ(wall, hit.collider);
    // The circle's centre stops one radius before the face, at 5 - 0.5 = 4.5. The tolerance leaves
    // room for the small gap at which a time of impact search stops.
    EXPECT_NEAR(4.5f, hit.centroid.x, 0.02f);
    EXPECT_NEAR(0.0f, hit.centroid.y, 1e-4f);
    // The point is on the wall's face, while the centroid is where the circle's centre was on
    // contact.
    EXPECT_NEAR(5.0f, hit.point.x, 0.02f);
    EXPECT_NEAR(-1.0f, hit.normal.x, 1e-4f);
    EXPECT_NEAR(4.5f, hit.distance, 0.02f);
    // The travel of 4.5 out of a length of 10.
    EXPECT_NEAR(0.45f, hit.fraction, 0.002f);
    ASSERT_EQ(1, world.Queries().CircleCast2D(Vector2f(0, 0), 0.5f, Vector2f(1, 0), kInfinity, Filter(), nullptr, false, &hit, 1));
    EXPECT_NEAR(4.5f, hit.fraction, 0.02f) << "unbounded: the fraction is the distance";
    // A radius this small makes the cast find nothing although the path crosses the wall. It
    // differs from the circle overlap, where radius 0 still works as a point.
    EXPECT_EQ(0, world.Queries().CircleCast2D(Vector2f(0, 0), 0.00005f, Vector2f(1, 0), 10.0f, Filter(), nullptr, false, &hit, 1));

    // A box cast starting in the wall: at the start with the setting on, left out with it off.
    ASSERT_EQ(1, world.Queries().BoxCast2D(Vector2f(5.5f, 0), Vector2f(0.5f, 0.5f), 0.0f, Vector2f(0, 1), 3.0f, Filter(), nullptr, false, &hit, 1));
    // The box begins within the wall, so the hit is at the start and no travel is reported.
    EXPECT_EQ(0.0f, hit.fraction);
    world.settings->m_QueriesStartInColliders = false;
    EXPECT_EQ(0, world.Queries().BoxCast2D(Vector2f(5.5f, 0), Vector2f(0.5f, 0.5f), 0.0f, Vector2f(0, 1), 3.0f, Filter(), nullptr, false, &hit, 1));
    world.settings->m_QueriesStartInColliders = true;

    // A capsule cast from above onto the wall's top, kept by a normal-angle filter pointing up.
    QueryFilter2D up = Filter();
    up.filterByNormalAngle = true;
    // An upward normal is at 90 degrees, so this range keeps hits on top faces.
    up.minNormalAngle = 80;
    up.maxNormalAngle = 100;
    ASSERT_EQ(1, world.Queries().CapsuleCast2D(Vector2f(5.5f, 3), Vector2f(4, 1), kCapsuleDirectionHorizontal, 0.0f, Vector2f(0, -1), 5.0f, up, nullptr,
                     false, &hit, 1));
    EXPECT_NEAR(1.0f, hit.normal.y, 1e-4f);
    // The wall's top at 0.5, plus the 0.01 skin around a polygon, plus half the capsule's height.
    EXPECT_NEAR(0.5f + 0.01f + 0.5f, hit.centroid.y, 0.02f);
    // The cast still meets the top face at 90 degrees, but that normal is now outside the range,
    // so the hit is dropped.
    up.minNormalAngle = 170;
    up.maxNormalAngle = 190;
    EXPECT_EQ(0, world.Queries().CapsuleCast2D(Vector2f(5.5f, 3), Vector2f(4, 1), kCapsuleDirectionHorizontal, 0.0f, Vector2f(0, -1), 5.0f, up, nullptr,
                     false, &hit, 1));
}

TEST(ShapeCastQuery2D, ACastAlongAChainTouchingTwoEdgesGivesOneHit)
{
    QueryWorld world;
    GameObject* gameObject = world.MakeObject("Floor", Vector3f(0, 0, 0));
    EdgeCollider2D* edge = world.Add<EdgeCollider2D>(gameObject);
    // Two edges in one line, joined at the origin.
    const Vector2f floor[] = {{-5, 0}, {0, 0}, {5, 0}};
    edge->SetPoints(floor, 3);
    dynamic_array<RaycastHit2D> hits(kMemTempAlloc);
    // The circle moves down to the right and first touches the left edge with its centre near
    // (-0.5, 0.5). Further along the path it would reach the right edge as well, and both contacts
    // belong to the same collider.
    ASSERT_EQ(1, world.Queries().CircleCastAll2D(Vector2f(-1, 1), 0.5f, Vector2f(1, -1), 3.0f, Filter(), nullptr, false, hits));
    EXPECT_EQ(edge, hits[0].collider);
}

TEST(ColliderCastQuery2D, ACollidersCastSweepsItsOwnShapesAndSkipsItself)
{
    QueryWorld world;
    GameObject* mover = world.MakeObject("Mover", Vector3f(0, 0, 0));
    world.Add<Rigidbody2D>(mover)->SetBodyType(kRigidbodyKinematic, false);
    BoxCollider2D* box = world.Add<BoxCollider2D>(mover);
    // The part hangs under the mover and so belongs to the same rigid body.
    GameObject* part = world.MakeObject("Part", Vector3f(0, 2, 0), mover);
    world.Add<CircleCollider2D>(part);
    BoxCollider2D* wall = world.MakeBox(Vector3f(5.5f, 0, 0), Vector2f(1, 1), "Wall");
    RaycastHit2D hits[4];
    QueryFilter2D filter = Filter();
    const int count = box->Cast(Vector2f(1, 0), 10.0f, filter, true, hits, 4);
    ASSERT_EQ(1, count) << "the cast collider and its body's other colliders are left out";
    EXPECT_EQ(wall, hits[0].collider);
    // The box's front starts at x 0.5 and the wall's face is at x 5, which leaves 4.5 of travel
    // for its centre.
    EXPECT_NEAR(4.5f, hits[0].centroid.x, 0.03f);
    EXPECT_EQ(0, box->Cast(Vector2f(1, 0), 10.0f, filter, true, hits, 0));
    // Disabling the collider takes its fixtures away, so the cast has no shape to sweep and
    // answers nothing.
    box->SetEnabled(false);
    EXPECT_EQ(0, world.Queries().ColliderCast2D(box, Vector2f(1, 0), 10.0f, filter, true, hits, 4)) << "no fixtures";
}

TEST(ColliderDistanceQuery2D, SeparatedAndOverlappingCircles)
{
    QueryWorld world;
    CircleCollider2D* a = world.MakeCircle(Vector3f(0, 0, 0), 0.5f);
    CircleCollider2D* b = world.MakeCircle(Vector3f(3, 0, 0), 0.5f);
    ColliderDistanceInfo2D apart = world.Queries().ColliderDistance2D(a, b);
    EXPECT_EQ(1, apart.isValid);
    // The centres are 3 apart and each radius takes 0.5, which leaves 2. The closest points are at
    // x 0.5 and x 2.5.
    EXPECT_NEAR(2.0f, apart.distance, 1e-5f);
    EXPECT_NEAR(0.5f, apart.pointA.x, 1e-5f);
    EXPECT_NEAR(2.5f, apart.pointB.x, 1e-5f);
    EXPECT_NEAR(-1.0f, apart.normal.x, 1e-5f) << "separated: from B towards A";

    // The centres are now 0.8 apart while the radii add up to 1, so the distance becomes -0.2.
    b->GetGameObjectPtr()->GetTransform()->SetPosition(Vector3f(0.8f, 0, 0));
    ColliderDistanceInfo2D overlapping = world.Queries().ColliderDistance2D(a, b);
    EXPECT_EQ(1, overlapping.isValid);
    EXPECT_NEAR(-0.2f, overlapping.distance, 1e-4f);
    // The normal turns round when the distance goes below zero, so code that moves colliders by
    // this result must look at the sign of the distance first.
    EXPECT_NEAR(1.0f, overlapping.normal.x, 1e-5f) << "overlapping: from A towards B";
    EXPECT_NEAR(0.5f, overlapping.pointA.x, 1e-4f);
    // The point of B is its own leftmost point, 0.8 - 0.5 = 0.3. It lies to the left of A's point
    // at 0.5 because the circles have passed into each other.
    EXPECT_NEAR(0.3f, overlapping.pointB.x, 1e-4f);

    // A disabled collider has no shape to measure, and isValid tells the caller so.
    b->SetEnabled(false);
    EXPECT_EQ(0, world.Queries().ColliderDistance2D(a, b).isValid);
}

TEST(PhysicsQuery2D, AnEmptyWorldAnswersNothing)
{
    QueryWorld world;
    RaycastHit2D hit;
    EXPECT_EQ(0, world.Queries().Raycast2D(Vector2f(0, 0), Vector2f(1, 0), 10.0f, Filter(), nullptr, true, &hit, 1));
    EXPECT_EQ(nullptr, world.Queries().OverlapPoint2D(Vector2f(0, 0), Filter(), nullptr));
    dynamic_array<RaycastHit2D> hits(kMemTempAlloc);
    // An old entry is put in so that the check below can tell an emptied array from one that was
    // never filled.
    hits.push_back(hit);
    EXPECT_EQ(0, world.Queries().GetRayIntersectionAll2D(Vector3f(0, 0, -1), Vector3f(0, 0, 1), 10.0f, -1, nullptr, hits));
    EXPECT_TRUE(hits.empty()) << "the intersection query empties its array first";
}

// A query syncs moved transforms first while auto-sync is on (a body moves, a collider without a
// body is rebuilt where it now is), and sees the old places while it is off until a sync.
TEST(PhysicsQuery2D, QueriesSeeMovedTransformsOnlyWhileAutoSyncIsOn)
{
    // The two flags are combined in all four ways, since a body and a collider without one take
    // their new place by different routes.
    struct Case
    {
        const char* name;
        bool withBody;
        bool autoSync;
    };
    const Case cases[] = {
        {"a body, auto-sync on", true, true},
        {"a body, auto-sync off", true, false},
        {"a collider without a body, auto-sync on", false, true},
        {"a collider without a body, auto-sync off", false, false},
    };
    for (const Case& c : cases)
    {
        QueryWorld world;
        CircleCollider2D* circle = c.withBody ? Physics2DWorld::CircleOf(world.MakeBall("Ball", Vector3f(0, 0, 0), 0.5f))
                                              : world.MakeCircle(Vector3f(0, 0, 0), 0.5f);
        // The step lets the world settle at the first position before the transform moves, so
        // there is an old place to be found at.
        world.Steps(1);
        world.manager->SetAutoSyncTransforms(c.autoSync);
        // This moves only the transform. The physics world learns of it when a query or an
        // explicit call syncs it.
        circle->GetGameObjectPtr()->GetTransform()->SetPosition(Vector3f(5, 0, 0));
        // This check and the next are opposites: the collider must be found at exactly one of the
        // two places, never at both or at neither.
        EXPECT_EQ(c.autoSync ? circle : nullptr, world.Queries().OverlapPoint2D(Vector2f(5, 0), Filter(), nullptr)) << c.name;
        EXPECT_EQ(c.autoSync ? nullptr : circle, world.Queries().OverlapPoint2D(Vector2f(0, 0), Filter(), nullptr)) << c.name;
        // With auto-sync off this is what brings the move in. With it on, the queries above have
        // already done so and the answer stays the same.
        world.manager->SyncTransforms();
        EXPECT_EQ(circle, world.Queries().OverlapPoint2D(Vector2f(5, 0), Filter(), nullptr)) << c.name << ", after a sync";
    }
}
