// The overlap family: a world box query over the query shape's bounds, the acceptance rules, one
// result per collider and the exact test of each fixture against the point, circle, box, capsule
// or collider; results sorted by depth.
#include "Modules/Physics2D/Physics2DQueryRules.h"

#include "Modules/Physics2D/CapsuleCollider2D.h"
#include "Modules/Physics2D/Collider2D.h"
#include "Modules/Physics2D/PhysicsManager2D.h"
#include "Modules/Physics2D/Rigidbody2D.h"

#include <algorithm>
#include <cmath>

namespace
{
    const float kDegreesToRadians = 0.017453292f;
    // Below this radius a circle query is a point query.
    const float kPointCircleRadius = 1e-5f;
    // Floor for the half extents of a query box, so a zero size still gives a polygon with area.
    const float kSmallestQuerySize = 1e-4f;

    // The exact test of a query shape (at the identity) against every child a fixture's shape has.
    bool OverlapsShape(const b2Shape& query, const b2Fixture& fixture)
    {
        // The query shape must have one child, since only its child 0 is tested. Its coordinates
        // are already in world space, which is why it takes the identity while the fixture takes
        // its body's transform.
        const b2Shape* shape = fixture.GetShape();
        const b2Transform& transform = fixture.GetBody()->GetTransform();
        b2Transform identity;
        identity.SetIdentity();
        for (int32_t child = 0; child < shape->GetChildCount(); ++child)
            if (b2TestOverlap(&query, 0, shape, child, identity, transform))
                return true;
        return false;
    }

    // Adds the accepted colliders to the results and returns how many were added. Entries already
    // in the array stay, so a caller can gather several queries into one array. The bounds must
    // enclose the query shape, because a proxy outside them never reaches the exact test.
    template<typename TestFixture>
    int RunOverlap(const b2AABB& bounds, const QueryRules& rules, dynamic_array<Collider2D*>& results, TestFixture&& test)
    {
        const Box2DWorld* world = GetLayerWorld2D();
        if (world == nullptr)
            return 0;
        const size_t first = results.size();
        // Returning true from the callback keeps the query going, so a refused or duplicate proxy
        // is passed over without ending the search.
        world->QueryProxies(bounds, [&](const Box2DFixtureProxy& proxy) {
            Collider2D* collider;
            if (rules.Accept(proxy.fixture, collider) != kQueryAccepted)
                return true;
            // A collider may own several fixtures, and a chain has a proxy for each child. The
            // search covers the whole array, so a collider the caller already had is neither added
            // nor counted again. One whose earlier fixture failed the exact test is not in the
            // array yet and still gets its other fixtures tried.
            if (std::find(results.begin(), results.end(), collider) != results.end())
                return true;
            if (test(*proxy.fixture))
                results.push_back(collider);
            return true;
        });
        // Sorts just the new entries; those from before the call keep their places.
        SortCollidersByDepth(results.begin() + first, results.end());
        return int(results.size() - first);
    }

    // Has to run before a query reads any bounds or body transforms, as the sync may change them.
    // False means there is nothing to query and the caller returns 0.
    bool BeginQuery()
    {
        if (IsWorldEmpty2D())
            return false;
        if (PhysicsManager2D* manager = GetPhysicsManager2D())
            manager->AutoSyncTransforms();
        return true;
    }

    // The array is already sorted by depth here, so its first entry is the answer of the
    // single-result queries.
    Collider2D* FirstOf(const dynamic_array<Collider2D*>& results) { return results.empty() ? nullptr : results[0]; }

    // Takes full sizes and hands half extents to the polygon: a size of (4, 0) becomes 2 by
    // 0.0001. With the floor as the first argument of std::max, a negative or NaN size also falls
    // back to it.
    void MakeQueryBox(b2PolygonShape& box, const Vector2f& centre, const Vector2f& size, float angleDegrees)
    {
        box.SetAsBox(std::max(kSmallestQuerySize, size.x * 0.5f), std::max(kSmallestQuerySize, size.y * 0.5f), b2Vec2(centre.x, centre.y),
            angleDegrees * kDegreesToRadians);
        box.m_radius = b2_polygonRadius;
    }

    void MakeQueryCapsule(b2CapsuleShape& capsule, const Vector2f& centre, const Vector2f& size, int direction, float angleDegrees)
    {
        float radius;
        Vector2f c1, c2;
        GetQueryCapsuleGeometry(size, direction, radius, c1, c2);
        // The end centres are relative to the capsule's middle, so they are rotated first and
        // moved to the centre afterwards. At 90 degrees a local (0, 1) lands at centre + (-1, 0).
        const b2Rot rotation(angleDegrees * kDegreesToRadians);
        const b2Vec2 at(centre.x, centre.y);
        capsule.Set(radius, at + b2Mul(rotation, b2Vec2(c1.x, c1.y)), at + b2Mul(rotation, b2Vec2(c2.x, c2.y)));
    }

    // For query shapes built directly in world coordinates, so the identity gives world bounds. It
    // covers child 0, the same child the overlap test uses.
    b2AABB BoundsOf(const b2Shape& shape)
    {
        b2Transform identity;
        identity.SetIdentity();
        b2AABB bounds;
        ComputeShapeAABB(shape, bounds, identity, 0, true);
        return bounds;
    }
}

// Leaves the empty-world check and the transform sync to its caller, and returns no count; callers
// compare the array size before and after.
void GatherPointOverlaps(const Vector2f& point, const QueryRules& rules, dynamic_array<Collider2D*>& results)
{
    const b2Vec2 p(point.x, point.y);
    b2AABB bounds;
    // A box of zero size: the broad query finds proxies whose bounds hold the point, and the
    // shape's own point test decides.
    bounds.lowerBound = bounds.upperBound = p;
    RunOverlap(bounds, rules, results, [&p](const b2Fixture& fixture) { return fixture.GetShape()->TestPoint(fixture.GetBody()->GetTransform(), p); });
}

// Applies no filter and does no transform sync: it reads the body transforms as they stand. One
// fixture holding the point is enough, and a collider without fixtures contains nothing.
bool ColliderContainsPoint(const Collider2D& collider, const Vector2f& point)
{
    const b2Vec2 p(point.x, point.y);
    for (const b2Fixture* fixture : collider.GetFixtures())
        if (fixture->GetShape()->TestPoint(fixture->GetBody()->GetTransform(), p))
            return true;
    return false;
}

Collider2D* PhysicsQuery2D::OverlapPoint2D(const Vector2f& point, const QueryFilter2D& filter, Collider2D* ignoredCollider)
{
    // All hits are gathered even though one is returned, because the first by depth is known only
    // after the sort.
    dynamic_array<Collider2D*> results(kMemTempAlloc);
    OverlapPointAll2D(point, filter, ignoredCollider, results);
    return FirstOf(results);
}

int PhysicsQuery2D::OverlapPointAll2D(const Vector2f& point, const QueryFilter2D& filter, Collider2D* ignoredCollider, dynamic_array<Collider2D*>& results)
{
    if (!BeginQuery())
        return 0;
    const QueryRules rules(filter, ignoredCollider, nullptr);
    const size_t first = results.size();
    GatherPointOverlaps(point, rules, results);
    return int(results.size() - first);
}

Collider2D* PhysicsQuery2D::OverlapCircle2D(const Vector2f& centre, float radius, const QueryFilter2D& filter, Collider2D* ignoredCollider)
{
    dynamic_array<Collider2D*> results(kMemTempAlloc);
    OverlapCircleAll2D(centre, radius, filter, ignoredCollider, results);
    return FirstOf(results);
}

int PhysicsQuery2D::OverlapCircleAll2D(const Vector2f& centre, float radius, const QueryFilter2D& filter, Collider2D* ignoredCollider,
    dynamic_array<Collider2D*>& results)
{
    if (!BeginQuery())
        return 0;
    const QueryRules rules(filter, ignoredCollider, nullptr);
    // Also catches a NaN radius.
    if (!(radius >= kPointCircleRadius))
    {
        // Zero and negative radii come this way too, so the circle shape below always gets a
        // usable radius.
        const size_t first = results.size();
        GatherPointOverlaps(centre, rules, results);
        return int(results.size() - first);
    }
    b2CircleShape circle;
    circle.m_p.Set(centre.x, centre.y);
    circle.m_radius = radius;
    // The lambda refers to the local circle, which is fine because the query finishes before this
    // returns.
    return RunOverlap(BoundsOf(circle), rules, results, [&circle](const b2Fixture& fixture) { return OverlapsShape(circle, fixture); });
}

Collider2D* PhysicsQuery2D::OverlapBox2D(const Vector2f& centre, const Vector2f& size, float angle, const QueryFilter2D& filter, Collider2D* ignoredCollider)
{
    dynamic_array<Collider2D*> results(kMemTempAlloc);
    OverlapBoxAll2D(centre, size, angle, filter, ignoredCollider, results);
    return FirstOf(results);
}

int PhysicsQuery2D::OverlapBoxAll2D(const Vector2f& centre, const Vector2f& size, float angle, const QueryFilter2D& filter, Collider2D* ignoredCollider,
    dynamic_array<Collider2D*>& results)
{
    if (!BeginQuery())
        return 0;
    const QueryRules rules(filter, ignoredCollider, nullptr);
    b2PolygonShape box;
    MakeQueryBox(box, centre, size, angle);
    return RunOverlap(BoundsOf(box), rules, results, [&box](const b2Fixture& fixture) { return OverlapsShape(box, fixture); });
}

Collider2D* PhysicsQuery2D::OverlapArea2D(const Vector2f& pointA, const Vector2f& pointB, const QueryFilter2D& filter, Collider2D* ignoredCollider)
{
    // The corners may come in any order: (3, 1) and (-1, 4) give the centre (1, 2.5) and the size
    // (4, 3). Equal coordinates give a zero size, which the box floor widens.
    return OverlapBox2D((pointA + pointB) * 0.5f, Vector2f(std::fabs(pointA.x - pointB.x), std::fabs(pointA.y - pointB.y)), 0.0f, filter, ignoredCollider);
}

int PhysicsQuery2D::OverlapAreaAll2D(const Vector2f& pointA, const Vector2f& pointB, const QueryFilter2D& filter, Collider2D* ignoredCollider,
    dynamic_array<Collider2D*>& results)
{
    return OverlapBoxAll2D((pointA + pointB) * 0.5f, Vector2f(std::fabs(pointA.x - pointB.x), std::fabs(pointA.y - pointB.y)), 0.0f, filter,
        ignoredCollider, results);
}

Collider2D* PhysicsQuery2D::OverlapCapsule2D(const Vector2f& centre, const Vector2f& size, int capsuleDirection, float angle, const QueryFilter2D& filter,
    Collider2D* ignoredCollider)
{
    dynamic_array<Collider2D*> results(kMemTempAlloc);
    OverlapCapsuleAll2D(centre, size, capsuleDirection, angle, filter, ignoredCollider, results);
    return FirstOf(results);
}

int PhysicsQuery2D::OverlapCapsuleAll2D(const Vector2f& centre, const Vector2f& size, int capsuleDirection, float angle, const QueryFilter2D& filter,
    Collider2D* ignoredCollider, dynamic_array<Collider2D*>& results)
{
    if (!BeginQuery())
        return 0;
    const QueryRules rules(filter, ignoredCollider, nullptr);
    b2CapsuleShape capsule;
    MakeQueryCapsule(capsule, centre, size, capsuleDirection, angle);
    return RunOverlap(BoundsOf(capsule), rules, results, [&capsule](const b2Fixture& fixture) { return OverlapsShape(capsule, fixture); });
}

int PhysicsQuery2D::OverlapCollider2D(Collider2D* collider, Rigidbody2D* rigidbody, const QueryFilter2D& filter, dynamic_array<Collider2D*>& results)
{
    // The null test comes first, so a null collider returns without touching the world; the sync
    // in BeginQuery comes before the collider's bounds are read.
    if (collider == nullptr || !BeginQuery())
        return 0;
    b2AABB bounds;
    // A collider without bounds ends the query here, ahead of the access to its first fixture,
    // which needs at least one.
    if (!collider->GetShapeBounds(bounds))
        return 0;
    // The collider is passed as the ignored one, so that it does not report itself.
    const QueryRules rules(filter, collider, rigidbody != nullptr ? rigidbody->GetBody() : nullptr);
    // One transform serves all of the collider's fixtures, which relies on them sharing a body.
    const b2Transform queryTransform = collider->GetFixtures()[0]->GetBody()->GetTransform();
    return RunOverlap(bounds, rules, results, [collider, &queryTransform](const b2Fixture& fixture) {
        const b2Shape* shape = fixture.GetShape();
        const b2Transform& transform = fixture.GetBody()->GetTransform();
        // Tries every child of the collider against every child of the fixture until a pair
        // overlaps. A three-edge chain against a box takes at most three tests.
        for (const b2Fixture* own : collider->GetFixtures())
        {
            const b2Shape* ownShape = own->GetShape();
            for (int32_t ownChild = 0; ownChild < ownShape->GetChildCount(); ++ownChild)
                for (int32_t child = 0; child < shape->GetChildCount(); ++child)
                    if (b2TestOverlap(ownShape, ownChild, shape, child, queryTransform, transform))
                        return true;
        }
        return false;
    });
}
