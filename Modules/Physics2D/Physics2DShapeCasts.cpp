// Shape casts: a shape swept along a line against the fixtures its swept bounds meet, by time of
// impact, each hit's point and normal from the contact manifold at that time; the circle, box and
// capsule casts of scripts and the collider cast that sweeps a collider's own shapes.
#include "Modules/Physics2D/Physics2DQueryRules.h"

#include "Modules/Physics2D/Box2D/Box2DContacts.h"
#include "Modules/Physics2D/CapsuleCollider2D.h"
#include "Modules/Physics2D/Collider2D.h"
#include "Modules/Physics2D/Physics2DSettings.h"
#include "Modules/Physics2D/PhysicsManager2D.h"
#include "Modules/Physics2D/Rigidbody2D.h"

#include <algorithm>
#include <cmath>

namespace
{
    const float kDegreesToRadians = 0.017453292f;
    const float kSmallestCastSize = 1e-4f;
    // A touch this early counts as a start inside when casts may not start in colliders.
    const float kStartTouchTime = 1.1920929e-6f;
    const float kEqualSeparation = 2.5e-5f;

    // One proxy from the bounds query on its way to becoming a hit. Run fills in the proxy, Impact
    // sets the other fields when it returns true, and MakeHit reads them.
    struct CastCandidate
    {
        Box2DFixtureProxy proxy;
        // Time of impact along the swept line, from 0 at the start to 1 at the end; Run sorts by
        // it.
        float fraction;
        float distance;
        b2Transform castPose;
        b2Transform candidatePose;
    };

    // One cast of one shape. The constructor turns the line into a sweep and its bounds; Run
    // gathers the proxies in those bounds, Impact finds when each is touched, and MakeHit builds
    // the contacts in order of time. The shape and the result list are held by reference, so both
    // must outlive the query. The cast shape is used through its child 0 alone, so a chain has to
    // be passed one edge at a time.
    class ShapeCastQuery2D
    {
    public:
        ShapeCastQuery2D(const b2Shape& castShape, const Vector2f& start, const Vector2f& end, float angle, const QueryFilter2D& filter,
            Collider2D* ignoredCollider, bool ignoreOwnBody, dynamic_array<RaycastHit2D>& results)
            : m_CastShape(castShape)
            , m_Start(start)
            , m_Rules(filter, ignoredCollider, IgnoredBodyOf(ignoredCollider, ignoreOwnBody))
            , m_Results(results)
            , m_Candidates(kMemDynamicArray)
        {
            m_StartTransform.Set(b2Vec2(start.x, start.y), angle);
            b2Transform endTransform;
            endTransform.Set(b2Vec2(end.x, end.y), angle);
            b2AABB startBounds, endBounds;
            ComputeShapeAABB(castShape, startBounds, m_StartTransform, 0, true);
            ComputeShapeAABB(castShape, endBounds, endTransform, 0, true);
            // The shape moves without turning, so the box around its start and end bounds contains
            // the whole path. A diagonal cast therefore also gathers fixtures far off the line,
            // and Impact drops those.
            m_SweptBounds.Combine(startBounds, endBounds);
            // With a zero local centre the sweep's centre is the shape's origin, so at time t
            // castPose.p is start + t * (end - start).
            m_Sweep.localCenter.SetZero();
            m_Sweep.c0.Set(start.x, start.y);
            m_Sweep.c.Set(end.x, end.y);
            m_Sweep.a0 = m_Sweep.a = angle;
            m_Sweep.alpha0 = 0.0f;
        }

        // Appends at most one hit per collider, in order of impact time, and returns how many were
        // added. Hits already in the list stay and are not compared with the new ones.
        int Run(const Box2DWorld& world, bool forceStartCheck)
        {
            const size_t first = m_Results.size();
            m_Candidates.clear();
            world.QueryProxies(m_SweptBounds, [this](const Box2DFixtureProxy& proxy) {
                Collider2D* collider;
                // A fixture with several children, such as a chain, can appear once per child; the
                // loop over the sorted candidates reduces them to one hit per collider.
                if (m_Rules.Accept(proxy.fixture, collider) == kQueryAccepted)
                    m_Candidates.push_back(CastCandidate{proxy, 0.0f, 0.0f, b2Transform(), b2Transform()});
                return true;
            });
            if (m_Candidates.empty())
                return 0;
            const Physics2DSettings* settings = GetPhysics2DSettingsOrNull();
            const bool startAllowed = forceStartCheck || (settings != nullptr && settings->m_QueriesStartInColliders);
            size_t kept = 0;
            for (size_t i = 0; i < m_Candidates.size(); ++i)
            {
                // Works on a copy and packs the survivors towards the front; kept never passes i,
                // so no unread candidate is overwritten.
                CastCandidate candidate = m_Candidates[i];
                if (Impact(candidate, startAllowed))
                    m_Candidates[kept++] = candidate;
            }
            m_Candidates.resize_uninitialized(kept);
            if (kept == 0)
                return 0;
            // Sorting comes before the duplicate check so that a collider's earliest impact is
            // tried first. std::sort is not stable, so equal fractions have no fixed order.
            std::sort(m_Candidates.begin(), m_Candidates.end(), [](const CastCandidate& a, const CastCandidate& b) { return a.fraction < b.fraction; });
            for (const CastCandidate& candidate : m_Candidates)
            {
                Collider2D* collider = GetFixtureCollider(candidate.proxy.fixture);
                bool known = false;
                for (size_t i = first; i < m_Results.size() && !known; ++i)
                    known = m_Results[i].collider == collider;
                RaycastHit2D hit;
                // A collider becomes known when a hit is stored, not when a candidate is tried. If
                // its earliest fixture gives no contact or a refused normal, a later one can still
                // supply the hit.
                if (!known && MakeHit(candidate, collider, hit))
                    m_Results.push_back(hit);
            }
            return int(m_Results.size() - first);
        }

    private:
        // Finds the body to leave out of the query, or null when none is to be. A collider without
        // fixtures falls back to its rigidbody's body and, lacking that, to the ground body.
        static const b2Body* IgnoredBodyOf(Collider2D* collider, bool ignoreOwnBody)
        {
            if (!ignoreOwnBody || collider == nullptr)
                return nullptr;
            if (!collider->GetFixtures().empty())
                return collider->GetFixtures()[0]->GetBody();
            Rigidbody2D* rigidbody = collider->GetAttachedRigidbody(false);
            return rigidbody != nullptr && rigidbody->GetBody() != nullptr ? rigidbody->GetBody() : GetGroundBody2D();
        }

        // Finds when the moving cast shape first touches the candidate, which is held still.
        // Returns false when there is no touch along the line, when the solver gives no answer, or
        // when the cast starts inside and that is not allowed; fraction, distance and cast pose
        // are then not set.
        bool Impact(CastCandidate& candidate, bool startAllowed) const
        {
            const b2Fixture* fixture = candidate.proxy.fixture;
            const b2Body* body = fixture->GetBody();
            candidate.candidatePose = body->GetTransform();
            b2TOIInput input;
            input.proxyA.Set(&m_CastShape, 0);
            input.proxyB.Set(fixture->GetShape(), candidate.proxy.childIndex);
            input.sweepA = m_Sweep;
            // A sweep turns about the centre of mass, so local and world centres must be set
            // together. Equal start and end values keep the body at its current transform.
            input.sweepB.localCenter = body->GetLocalCenter();
            input.sweepB.c0 = input.sweepB.c = body->GetWorldCenter();
            input.sweepB.a0 = input.sweepB.a = body->GetAngle();
            input.sweepB.alpha0 = 0.0f;
            input.tMax = 1.0f;
            b2TOIOutput output;
            b2TimeOfImpact(&output, &input);
            float t;
            // An overlap at the start can come back as e_overlapped instead of e_touching. When
            // starts inside are allowed it is a hit at time 0, and so at distance 0.
            if (output.state == b2TOIOutput::e_touching)
            {
                t = output.t;
                if (!startAllowed && t <= kStartTouchTime &&
                    b2TestOverlap(&m_CastShape, 0, fixture->GetShape(), candidate.proxy.childIndex, m_StartTransform, candidate.candidatePose))
                    return false;
            }
            else if (output.state == b2TOIOutput::e_overlapped && startAllowed)
                t = 0.0f;
            else
                return false;
            m_Sweep.GetTransform(&candidate.castPose, t);
            candidate.fraction = t;
            // For a line from (0, 0) to (10, 0) and t = 0.25 the pose is at (2.5, 0), so the
            // distance is 2.5. Being a world distance, it needs no rescaling for unbounded casts.
            candidate.distance = b2Distance(candidate.castPose.p, b2Vec2(m_Start.x, m_Start.y));
            return true;
        }

        // Rebuilds the contact at the pose of impact. Returns false, leaving hit untouched, when
        // the shapes give no contact points there or the rules refuse the normal.
        bool MakeHit(const CastCandidate& candidate, Collider2D* collider, RaycastHit2D& hit) const
        {
            const b2Shape& shape = *candidate.proxy.fixture->GetShape();
            b2Manifold manifold;
            bool swapped;
            // When swapped is set, the manifold has the candidate as shape A. The world manifold
            // must be initialised in that same order, transforms and radii together, or its points
            // and normal would be wrong.
            if (!Box2DCollideShapes(manifold, m_CastShape, 0, candidate.castPose, shape, candidate.proxy.childIndex, candidate.candidatePose, swapped) ||
                manifold.pointCount == 0)
                return false;
            // Box2D's world normal points from shape A to shape B. Unswapped, that is from the
            // cast shape to the collider and has to be negated; swapped, it already points towards
            // the cast shape.
            b2WorldManifold world;
            if (swapped)
                world.Initialize(&manifold, candidate.candidatePose, shape.m_radius, candidate.castPose, m_CastShape.m_radius);
            else
                world.Initialize(&manifold, candidate.castPose, m_CastShape.m_radius, candidate.candidatePose, shape.m_radius);
            // From the hit collider towards the cast shape.
            const b2Vec2 normal = swapped ? world.normal : -world.normal;
            if (!m_Rules.AcceptNormal(Vector2f(normal.x, normal.y)))
                return false;
            b2Vec2 point = world.points[0];
            if (manifold.pointCount == 2)
            {
                // The deeper point, with the smaller separation, wins: 0.0 and -0.02 select
                // points[1]. Two separations of -0.01 select the midpoint, so a face lying flat on
                // another is not reported at one of its corners.
                if (std::fabs(world.separations[0] - world.separations[1]) <= kEqualSeparation)
                    point = 0.5f * (world.points[0] + world.points[1]);
                else if (world.separations[1] < world.separations[0])
                    point = world.points[1];
            }
            hit.centroid = Vector2f(candidate.castPose.p.x, candidate.castPose.p.y);
            hit.point = Vector2f(point.x, point.y);
            hit.normal = Vector2f(normal.x, normal.y);
            hit.distance = candidate.distance;
            hit.fraction = candidate.fraction;
            hit.collider = collider;
            return true;
        }

        const b2Shape& m_CastShape;
        Vector2f m_Start;
        QueryRules m_Rules;
        dynamic_array<RaycastHit2D>& m_Results;
        dynamic_array<CastCandidate> m_Candidates;
        b2Transform m_StartTransform;
        b2AABB m_SweptBounds;
        b2Sweep m_Sweep;
    };

    // Runs one cast of a free shape: the end from the direction and distance, then the query.
    int RunShapeCast(const b2Shape& shape, const Vector2f& origin, float angle, const Vector2f& direction, float distance, const QueryFilter2D& filter,
        Collider2D* ignoredCollider, bool ignoreOwnBody, dynamic_array<RaycastHit2D>& results)
    {
        const Box2DWorld* world = GetLayerWorld2D();
        if (world == nullptr)
            return 0;
        // The sweep needs a real end point, so an unbounded distance is replaced by a finite
        // length; ScaleUnbounded adjusts the fractions afterwards.
        const Vector2f end = origin + NormalizeDirection2D(direction) * (IsUnboundedDistance(distance) ? kUnboundedCastLength : distance);
        ShapeCastQuery2D query(shape, origin, end, angle, filter, ignoredCollider, ignoreOwnBody, results);
        return query.Run(*world, false);
    }

    // Shared start of the free-shape casts. The transform sync has to come before the world is
    // queried, or the query would work with old poses.
    bool BeginCast()
    {
        if (IsWorldEmpty2D())
            return false;
        if (PhysicsManager2D* manager = GetPhysicsManager2D())
            manager->AutoSyncTransforms();
        return true;
    }

    // Turns the fractions of an unbounded cast from parts of kUnboundedCastLength into lengths: t
    // becomes t * kUnboundedCastLength. Bounded casts are left alone. It must run once per hit, so
    // first skips those that were in the list before this cast.
    void ScaleUnbounded(dynamic_array<RaycastHit2D>& hits, size_t first, float distance)
    {
        if (IsUnboundedDistance(distance))
            for (size_t i = first; i < hits.size(); ++i)
                hits[i].fraction *= kUnboundedCastLength;
    }

    // SetAsBox takes half extents, so a size of (2, 1) passes 1 and 0.5.
    void MakeCastBox(b2PolygonShape& box, const Vector2f& size)
    {
        box.SetAsBox(size.x * 0.5f, size.y * 0.5f);
        box.m_radius = b2_polygonRadius;
    }

    void MakeCastCapsule(b2CapsuleShape& capsule, const Vector2f& size, int direction)
    {
        float radius;
        Vector2f c1, c2;
        GetQueryCapsuleGeometry(size, direction, radius, c1, c2);
        capsule.Set(radius, b2Vec2(c1.x, c1.y), b2Vec2(c2.x, c2.y));
    }

    // The negated comparisons make a NaN size count as too small as well. One axis at or below the
    // limit is enough to refuse the shape.
    bool TooSmall(const Vector2f& size) { return !(size.x > kSmallestCastSize) || !(size.y > kSmallestCastSize); }
}

// Collects the full result first and then copies it to the caller's array, so count has no
// influence on the search itself. A count of zero or less skips the query.
int PhysicsQuery2D::CircleCast2D(const Vector2f& origin, float radius, const Vector2f& direction, float distance, const QueryFilter2D& filter,
    Collider2D* ignoredCollider, bool ignoreOwnBody, RaycastHit2D* hits, int count)
{
    if (count <= 0)
        return 0;
    dynamic_array<RaycastHit2D> found(kMemTempAlloc);
    CircleCastAll2D(origin, radius, direction, distance, filter, ignoredCollider, ignoreOwnBody, found);
    return CopyHits(found, hits, count, false);
}

// Replaces the contents of hits, which stays empty when the radius is too small, NaN, or the world
// is empty.
int PhysicsQuery2D::CircleCastAll2D(const Vector2f& origin, float radius, const Vector2f& direction, float distance, const QueryFilter2D& filter,
    Collider2D* ignoredCollider, bool ignoreOwnBody, dynamic_array<RaycastHit2D>& hits)
{
    hits.clear();
    if (!(radius > kSmallestCastSize) || !BeginCast())
        return 0;
    b2CircleShape circle;
    circle.m_p.SetZero();
    circle.m_radius = radius;
    RunShapeCast(circle, origin, 0.0f, direction, distance, filter, ignoredCollider, ignoreOwnBody, hits);
    ScaleUnbounded(hits, 0, distance);
    return int(hits.size());
}

int PhysicsQuery2D::BoxCast2D(const Vector2f& origin, const Vector2f& size, float angle, const Vector2f& direction, float distance,
    const QueryFilter2D& filter, Collider2D* ignoredCollider, bool ignoreOwnBody, RaycastHit2D* hits, int count)
{
    if (count <= 0)
        return 0;
    dynamic_array<RaycastHit2D> found(kMemTempAlloc);
    BoxCastAll2D(origin, size, angle, direction, distance, filter, ignoredCollider, ignoreOwnBody, found);
    return CopyHits(found, hits, count, false);
}

// The angle arrives in degrees and is converted for Box2D: 90 becomes about 1.5708. A size that is
// too small is refused before BeginCast, so it costs no transform sync.
int PhysicsQuery2D::BoxCastAll2D(const Vector2f& origin, const Vector2f& size, float angle, const Vector2f& direction, float distance,
    const QueryFilter2D& filter, Collider2D* ignoredCollider, bool ignoreOwnBody, dynamic_array<RaycastHit2D>& hits)
{
    hits.clear();
    if (TooSmall(size) || !BeginCast())
        return 0;
    b2PolygonShape box;
    MakeCastBox(box, size);
    RunShapeCast(box, origin, angle * kDegreesToRadians, direction, distance, filter, ignoredCollider, ignoreOwnBody, hits);
    ScaleUnbounded(hits, 0, distance);
    return int(hits.size());
}

int PhysicsQuery2D::CapsuleCast2D(const Vector2f& origin, const Vector2f& size, int capsuleDirection, float angle, const Vector2f& direction,
    float distance, const QueryFilter2D& filter, Collider2D* ignoredCollider, bool ignoreOwnBody, RaycastHit2D* hits, int count)
{
    if (count <= 0)
        return 0;
    dynamic_array<RaycastHit2D> found(kMemTempAlloc);
    CapsuleCastAll2D(origin, size, capsuleDirection, angle, direction, distance, filter, ignoredCollider, ignoreOwnBody, found);
    return CopyHits(found, hits, count, false);
}

// Both axes of the size must pass the limit, whichever way the capsule runs. As with the box, hits
// is cleared even when the cast is refused.
int PhysicsQuery2D::CapsuleCastAll2D(const Vector2f& origin, const Vector2f& size, int capsuleDirection, float angle, const Vector2f& direction,
    float distance, const QueryFilter2D& filter, Collider2D* ignoredCollider, bool ignoreOwnBody, dynamic_array<RaycastHit2D>& hits)
{
    hits.clear();
    if (TooSmall(size) || !BeginCast())
        return 0;
    b2CapsuleShape capsule;
    MakeCastCapsule(capsule, size, capsuleDirection);
    RunShapeCast(capsule, origin, angle * kDegreesToRadians, direction, distance, filter, ignoredCollider, ignoreOwnBody, hits);
    ScaleUnbounded(hits, 0, distance);
    return int(hits.size());
}

int PhysicsQuery2D::ColliderCast2D(Collider2D* collider, const Vector2f& direction, float distance, const QueryFilter2D& filter, bool ignoreOwnBody,
    RaycastHit2D* hits, int count)
{
    if (collider == nullptr || IsWorldEmpty2D() || collider->GetFixtures().empty())
        return 0;
    dynamic_array<RaycastHit2D> found(kMemTempAlloc);
    ColliderCastAll2D(collider, direction, distance, filter, ignoreOwnBody, found);
    return CopyHits(found, hits, count, false);
}

// Sweeps the child shapes of the collider's fixtures along one line and keeps the nearest hit per
// collider met. Unlike the free-shape casts it appends to hits without clearing them, and it
// returns the number added.
int PhysicsQuery2D::ColliderCastAll2D(Collider2D* collider, const Vector2f& direction, float distance, const QueryFilter2D& filter, bool ignoreOwnBody,
    dynamic_array<RaycastHit2D>& hits)
{
    if (collider == nullptr || IsWorldEmpty2D() || collider->GetFixtures().empty())
        return 0;
    if (PhysicsManager2D* manager = GetPhysicsManager2D())
        manager->AutoSyncTransforms();
    const Box2DWorld* world = GetLayerWorld2D();
    // The fixtures are checked again because the sync may have changed them, and the next line
    // reads the first one.
    if (world == nullptr || collider->GetFixtures().empty())
        return 0;
    // Fixture shapes are stored in body space, so the sweep starts from the body's position and
    // angle.
    const b2Body* body = collider->GetFixtures()[0]->GetBody();
    const Vector2f start(body->GetPosition().x, body->GetPosition().y);
    const float angle = body->GetAngle();
    const Vector2f end = start + NormalizeDirection2D(direction) * (IsUnboundedDistance(distance) ? kUnboundedCastLength : distance);

    // A copy: a cast never changes the collider, but the list is walked while queries run.
    const dynamic_array<b2Fixture*> fixtures(collider->GetFixtures());
    dynamic_array<RaycastHit2D> merged(kMemTempAlloc);
    dynamic_array<RaycastHit2D> run(kMemTempAlloc);
    for (const b2Fixture* fixture : fixtures)
    {
        const b2Shape* shape = fixture->GetShape();
        for (int32_t child = 0; child < shape->GetChildCount(); ++child)
        {
            b2EdgeShape edge;
            const b2Shape* castShape = shape;
            if (shape->GetType() == b2Shape::e_chain)
            {
                // The query casts child 0, so each child of a chain is copied out as an edge of
                // its own. The edge is declared outside this block because castShape points to it
                // while the query runs.
                GetTwoSidedChildEdge(*static_cast<const b2ChainShape*>(shape), child, edge);
                edge.m_radius = b2_polygonRadius;
                castShape = &edge;
            }
            run.clear();
            ShapeCastQuery2D query(*castShape, start, end, angle, filter, collider, ignoreOwnBody, run);
            query.Run(*world, false);
            for (const RaycastHit2D& hit : run)
            {
                // The runs share one start point, so their distances compare directly: a collider
                // met at 3 by one child and at 2 by another keeps the hit at 2. On a tie the first
                // stays.
                RaycastHit2D* stored = nullptr;
                for (RaycastHit2D& existing : merged)
                    if (existing.collider == hit.collider)
                        stored = &existing;
                if (stored == nullptr)
                    merged.push_back(hit);
                else if (stored->distance > hit.distance)
                    *stored = hit;
            }
        }
    }
    SortHitsByFraction(merged.begin(), merged.end());
    const size_t first = hits.size();
    for (const RaycastHit2D& hit : merged)
        hits.push_back(hit);
    ScaleUnbounded(hits, first, distance);
    return int(merged.size());
}

// Goes through the pairs of child shapes of the two colliders. Cores farther apart than their
// radii are answered from the core points; closer pairs use the contact manifold, or the cores
// when there is no contact. An empty world, or a collider that is null or has no fixtures, gives a
// zeroed result with isValid 0.
ColliderDistanceInfo2D PhysicsQuery2D::ColliderDistance2D(Collider2D* colliderA, Collider2D* colliderB)
{
    ColliderDistanceInfo2D result{Vector2f(0.0f, 0.0f), Vector2f(0.0f, 0.0f), Vector2f(0.0f, 0.0f), 0.0f, 0};
    if (IsWorldEmpty2D())
        return result;
    if (PhysicsManager2D* manager = GetPhysicsManager2D())
        manager->AutoSyncTransforms();
    if (colliderA == nullptr || colliderB == nullptr || colliderA->GetFixtures().empty() || colliderB->GetFixtures().empty())
        return result;
    const b2Transform transformA = colliderA->GetFixtures()[0]->GetBody()->GetTransform();
    const b2Transform transformB = colliderB->GetFixtures()[0]->GetBody()->GetTransform();
    float best = b2_maxFloat;
    for (const b2Fixture* fixtureA : colliderA->GetFixtures())
        for (int32_t ia = 0; ia < fixtureA->GetShape()->GetChildCount(); ++ia)
            for (const b2Fixture* fixtureB : colliderB->GetFixtures())
                for (int32_t ib = 0; ib < fixtureB->GetShape()->GetChildCount(); ++ib)
                {
                    b2DistanceInput input;
                    input.proxyA.Set(fixtureA->GetShape(), ia);
                    input.proxyB.Set(fixtureB->GetShape(), ib);
                    input.transformA = transformA;
                    input.transformB = transformB;
                    // Radii are left out so that the distance is between the cores. With them,
                    // overlapping shapes would give distance 0 and two equal points, and so no
                    // direction.
                    input.useRadii = false;
                    b2SimplexCache cache;
                    // b2Distance starts from the cached simplex, so the count must be zero for a
                    // new pair.
                    cache.count = 0;
                    b2DistanceOutput output;
                    b2Distance(&output, &cache, &input);
                    const float rA = input.proxyA.m_radius, rB = input.proxyB.m_radius;
                    const float total = rA + rB;
                    const float d = output.distance;
                    // The answer from the cores: the normal from B's core towards A's.
                    auto fromCores = [&](ColliderDistanceInfo2D& out) {
                        // For circles at (0, 0) with radius 0.5 and (3, 0) with radius 1, n is
                        // (-1, 0), the surface points are (0.5, 0) and (2, 0), and the distance is
                        // 3 - 1.5 = 1.5.
                        b2Vec2 n = output.pointA - output.pointB;
                        const float length = n.Length();
                        if (length >= b2_epsilon)
                            n *= 1.0f / length;
                        const b2Vec2 a = output.pointA - rA * n, b = output.pointB + rB * n;
                        out = ColliderDistanceInfo2D{Vector2f(a.x, a.y), Vector2f(b.x, b.y), Vector2f(n.x, n.y), d - total, 1};
                    };
                    if (d > total && d > b2_epsilon)
                    {
                        if (d < best)
                        {
                            best = d;
                            fromCores(result);
                        }
                        continue;
                    }
                    ColliderDistanceInfo2D candidate;
                    b2Manifold manifold;
                    bool swapped;
                    if (Box2DCollideShapes(manifold, *fixtureA->GetShape(), ia, transformA, *fixtureB->GetShape(), ib, transformB, swapped) &&
                        manifold.pointCount > 0)
                    {
                        b2WorldManifold world;
                        if (swapped)
                            world.Initialize(&manifold, transformB, fixtureB->GetShape()->m_radius, transformA, fixtureA->GetShape()->m_radius);
                        else
                            world.Initialize(&manifold, transformA, fixtureA->GetShape()->m_radius, transformB, fixtureB->GetShape()->m_radius);
                        // From collider A towards collider B.
                        const b2Vec2 n = swapped ? -world.normal : world.normal;
                        float s = world.separations[0];
                        b2Vec2 p = world.points[0];
                        if (manifold.pointCount == 2)
                        {
                            s = 0.5f * (world.separations[0] + world.separations[1]);
                            p = 0.5f * (world.points[0] + world.points[1]);
                        }
                        // Box2D's world points lie midway between the two surfaces, so half the
                        // separation each way reaches them. With p = (1, 0), n = (1, 0) and s =
                        // -0.2, a is (1.1, 0) and b is (0.9, 0); a negative distance means
                        // overlap.
                        const b2Vec2 a = p - (0.5f * s) * n, b = p + (0.5f * s) * n;
                        candidate = ColliderDistanceInfo2D{Vector2f(a.x, a.y), Vector2f(b.x, b.y), Vector2f(n.x, n.y), s, 1};
                    }
                    else
                        fromCores(candidate);
                    if (candidate.distance < best)
                    {
                        best = candidate.distance;
                        result = candidate;
                    }
                }
    result.isValid = 1;
    return result;
}
