// The ray family: ray and line casts over the layer's two-sided world ray cast, with the start
// check, one hit per collider and the unbounded distance, and the 3D-ray intersection that meets
// each collider on its own depth plane.
#include "Modules/Physics2D/Physics2DQueryRules.h"

#include "Modules/Physics2D/Collider2D.h"
#include "Modules/Physics2D/Physics2DSettings.h"
#include "Modules/Physics2D/PhysicsManager2D.h"
#include "Runtime/Math/Plane.h"
#include "Runtime/Math/Ray.h"

#include <cfloat>
#include <cmath>

namespace
{
    // Below this squared length a ray has no length: only its start point is tested.
    const float kRayLengthSquaredEpsilon = 1.4210855e-14f;

    // One cast over one world. Hits are appended after whatever the caller's list already holds,
    // and m_First marks where this cast began, so the duplicate search, the sort and the returned
    // count touch only its own hits.
    class RaycastQuery2D
    {
    public:
        RaycastQuery2D(const QueryFilter2D& filter, Collider2D* ignoredCollider, const Vector2f& start, const Vector2f& end,
            dynamic_array<RaycastHit2D>& results)
            : m_Rules(filter, ignoredCollider, nullptr), m_Start(start), m_End(end), m_Results(results), m_First(results.size())
        {
        }

        int Run(const Box2DWorld& world, bool forceStartCheck)
        {
            const Vector2f ray = m_End - m_Start;
            // Without a length there is no world cast and no normal to give: only colliders over
            // the start point can be reported, each with a zero normal.
            const bool hasLength = SqrMagnitude(ray) > kRayLengthSquaredEpsilon;
            const Physics2DSettings* settings = GetPhysics2DSettingsOrNull();
            if (forceStartCheck || (settings != nullptr && settings->m_QueriesStartInColliders))
            {
                // Start overlaps go in before the cast with fraction 0. When the cast then meets
                // the same collider, ReportFixture finds this entry and keeps it, because no later
                // fraction is below 0.
                dynamic_array<Collider2D*> inside(kMemTempAlloc);
                GatherPointOverlaps(m_Start, m_Rules, inside);
                const Vector2f normal = hasLength ? NormalizeDirection2D(m_Start - m_End) : Vector2f(0.0f, 0.0f);
                for (Collider2D* collider : inside)
                    m_Results.push_back(RaycastHit2D{m_Start, m_Start, normal, 0.0f, 0.0f, collider});
            }
            if (hasLength)
            {
                world.RayCast(b2Vec2(m_Start.x, m_Start.y), b2Vec2(m_End.x, m_End.y),
                    [this](b2Fixture* fixture, int32_t, const b2Vec2& point, const b2Vec2& normal, float fraction) {
                        return ReportFixture(fixture, point, normal, fraction);
                    });
                // The world reports fixtures in no useful order, so the nearest hit comes first
                // only after this sort. Starting at m_First leaves the caller's earlier hits in
                // place.
                SortHitsByFraction(m_Results.begin() + m_First, m_Results.end());
            }
            return int(m_Results.size() - m_First);
        }

    private:
        // Called for each fixture the ray meets. Every return value lets the cast go on at full
        // length: -1 skips the fixture and 1 leaves the ray unclipped. Returning the fraction
        // instead would shorten the ray and lose the colliders behind this one.
        float ReportFixture(b2Fixture* fixture, const b2Vec2& point, const b2Vec2& normal, float fraction)
        {
            Collider2D* collider;
            const QueryRejection rejection = m_Rules.Accept(fixture, collider);
            if (rejection == kQueryIgnoredCollider)
                return 1.0f;
            if (rejection != kQueryAccepted || !m_Rules.AcceptNormal(Vector2f(normal.x, normal.y)))
                return -1.0f;
            const Vector2f at(point.x, point.y);
            const float distance = fraction > 0.0f ? Magnitude(at - m_Start) : 0.0f;
            const RaycastHit2D hit{at, at, Vector2f(normal.x, normal.y), distance, fraction, collider};
            // A collider may own several fixtures but gets one hit, the nearest. Fractions 0.6 and
            // then 0.4 for the same collider leave a single entry at 0.4; in the other order the
            // second report changes nothing.
            for (size_t i = m_First; i < m_Results.size(); ++i)
                if (m_Results[i].collider == collider)
                {
                    if (fraction < m_Results[i].fraction)
                        m_Results[i] = hit;
                    return 1.0f;
                }
            m_Results.push_back(hit);
            return 1.0f;
        }

        QueryRules m_Rules;
        Vector2f m_Start;
        Vector2f m_End;
        // Held by reference, so the list must outlive the query.
        dynamic_array<RaycastHit2D>& m_Results;
        size_t m_First;
    };

    // The end of a ray; an end that overflows is taken at the unbounded length instead.
    Vector2f RayEnd(const Vector2f& origin, const Vector2f& direction, float distance)
    {
        const Vector2f end = origin + direction * (IsUnboundedDistance(distance) ? kUnboundedCastLength : distance);
        // The test also fails on NaN, so a result that is not a number falls back to the unbounded
        // length too.
        if (!std::isfinite(Magnitude(end - origin)))
            return origin + direction * kUnboundedCastLength;
        return end;
    }

    // Appends to results and returns how many were added, or 0 without a world. It neither syncs
    // transforms nor tests for an empty world; the callers do both first.
    int RunRay(const Vector2f& start, const Vector2f& end, const QueryFilter2D& filter, Collider2D* ignoredCollider, bool forceStartCheck,
        dynamic_array<RaycastHit2D>& results)
    {
        const Box2DWorld* world = GetLayerWorld2D();
        if (world == nullptr)
            return 0;
        RaycastQuery2D query(filter, ignoredCollider, start, end, results);
        return query.Run(*world, forceStartCheck);
    }

    // Must run before the cast, or pending transform changes would not be in the fixtures it
    // reads.
    void SyncBeforeQuery()
    {
        if (PhysicsManager2D* manager = GetPhysicsManager2D())
            manager->AutoSyncTransforms();
    }
}

int PhysicsQuery2D::Raycast2D(const Vector2f& origin, const Vector2f& direction, float distance, const QueryFilter2D& filter,
    Collider2D* ignoredCollider, bool forceStartCheck, RaycastHit2D* hits, int count)
{
    if (IsWorldEmpty2D() || count <= 0)
        return 0;
    SyncBeforeQuery();
    // A zero direction stays zero, so the end equals the origin and only the start check can find
    // anything.
    const Vector2f end = RayEnd(origin, NormalizeDirection2D(direction), distance);
    dynamic_array<RaycastHit2D> found(kMemTempAlloc);
    // All hits are gathered before count applies. Stopping the cast after count reports could keep
    // far colliders and miss nearer ones.
    RunRay(origin, end, filter, ignoredCollider, forceStartCheck, found);
    return CopyHits(found, hits, count, IsUnboundedDistance(distance));
}

int PhysicsQuery2D::RaycastAll2D(const Vector2f& origin, const Vector2f& direction, float distance, const QueryFilter2D& filter,
    Collider2D* ignoredCollider, bool forceStartCheck, dynamic_array<RaycastHit2D>& hits)
{
    if (IsWorldEmpty2D())
        return 0;
    SyncBeforeQuery();
    const Vector2f end = RayEnd(origin, NormalizeDirection2D(direction), distance);
    const size_t first = hits.size();
    const int found = RunRay(origin, end, filter, ignoredCollider, forceStartCheck, hits);
    // An unbounded cast has no meaningful end, so the fraction becomes a length along the ray:
    // 0.25 turns into a quarter of kUnboundedCastLength. The loop begins at first so that hits
    // from earlier calls are not scaled again.
    if (IsUnboundedDistance(distance))
        for (size_t i = first; i < hits.size(); ++i)
            hits[i].fraction *= kUnboundedCastLength;
    return found;
}

int PhysicsQuery2D::Linecast2D(const Vector2f& start, const Vector2f& end, const QueryFilter2D& filter, Collider2D* ignoredCollider,
    bool forceStartCheck, RaycastHit2D* hits, int count)
{
    if (IsWorldEmpty2D() || count <= 0)
        return 0;
    SyncBeforeQuery();
    dynamic_array<RaycastHit2D> found(kMemTempAlloc);
    RunRay(start, end, filter, ignoredCollider, forceStartCheck, found);
    // A line has two real ends, so its fractions are never scaled.
    return CopyHits(found, hits, count, false);
}

int PhysicsQuery2D::LinecastAll2D(const Vector2f& start, const Vector2f& end, const QueryFilter2D& filter, Collider2D* ignoredCollider,
    bool forceStartCheck, dynamic_array<RaycastHit2D>& hits)
{
    if (IsWorldEmpty2D())
        return 0;
    SyncBeforeQuery();
    return RunRay(start, end, filter, ignoredCollider, forceStartCheck, hits);
}

// Works in two passes: a flat cast along the ray's x and y collects candidates within the depth
// range, then each candidate is tested where the 3D ray crosses its depth. Unlike the other list
// queries, it clears hits first.
int PhysicsQuery2D::GetRayIntersectionAll2D(const Vector3f& rayOrigin, const Vector3f& rayDirection, float distance, int layerMask,
    Collider2D* ignoredCollider, dynamic_array<RaycastHit2D>& hits)
{
    hits.clear();
    if (IsWorldEmpty2D())
        return 0;
    Vector3f direction = rayDirection;
    const float lengthSquared = direction.x * direction.x + direction.y * direction.y + direction.z * direction.z;
    // A zero direction is left alone to avoid dividing by zero; its end depth then equals the
    // origin's and the query returns 0.
    if (lengthSquared != 0.0f)
        direction = direction * (1.0f / std::sqrt(lengthSquared));
    // Turns a distance into a fraction: with distance 20, a crossing at 5 gives 0.25. Unbounded
    // rays use 1, so their fraction equals the distance. A zero distance returns at the depth test
    // before this is used.
    float inverse;
    if (IsUnboundedDistance(distance))
    {
        inverse = 1.0f;
        distance = kUnboundedCastLength;
    }
    else
        inverse = 1.0f / distance;
    const float endZ = rayOrigin.z + direction.z * distance;
    // A ray that does not move in depth meets no collider.
    if (!(std::fabs(rayOrigin.z - endZ) > 1e-6f))
        return 0;
    SyncBeforeQuery();

    QueryFilter2D filter = GetDefaultQueryFilter2D();
    filter.layerMask = layerMask;
    filter.filterByDepth = true;
    // A ray towards lower z puts minDepth above maxDepth; PassesRange orders its two bounds
    // itself.
    filter.minDepth = rayOrigin.z;
    filter.maxDepth = endZ;
    dynamic_array<RaycastHit2D> line(kMemTempAlloc);
    // The start check is forced because a ray straight along z has no flat length, leaving the
    // start overlaps as its only candidates.
    RunRay(Vector2f(rayOrigin.x, rayOrigin.y), Vector2f(rayOrigin.x + direction.x * distance, rayOrigin.y + direction.y * distance), filter,
        ignoredCollider, true, line);

    // Depths read once each.
    struct Keyed
    {
        float depth;
        size_t index;
    };
    // The flat cast sorted by flat fraction. The results must follow the order in which the ray
    // reaches each depth, so indices are sorted by depth, ascending for a rising ray and
    // descending for a falling one.
    dynamic_array<Keyed> order(kMemTempAlloc);
    order.reserve(line.size());
    for (size_t i = 0; i < line.size(); ++i)
        order.push_back(Keyed{GetColliderDepth(*line[i].collider), i});
    const float side = endZ > rayOrigin.z ? 1.0f : -1.0f;
    if (side > 0.0f)
        std::sort(order.begin(), order.end(), [](const Keyed& a, const Keyed& b) { return a.depth < b.depth; });
    else
        std::sort(order.begin(), order.end(), [](const Keyed& a, const Keyed& b) { return a.depth > b.depth; });

    const Ray ray(rayOrigin, direction);
    for (const Keyed& entry : order)
    {
        // The plane faces along the ray's travel. Depth 3 on a falling ray gives normal z -1 and
        // constant 3, which is zero exactly at z = 3.
        const Plane plane(Vector3f(0.0f, 0.0f, side), -entry.depth * side);
        float t;
        if (!IntersectRayPlane(ray, plane, &t))
            continue;
        const Vector2f point(rayOrigin.x + direction.x * t, rayOrigin.y + direction.y * t);
        RaycastHit2D hit = line[entry.index];
        // Crossing the flat line is not enough. A ray from (0, 0, -10) to (10, 0, 10) reaches
        // depth 0 at x = 5, so a small collider at x = 2 on that depth is a candidate but is
        // dropped here.
        if (!ColliderContainsPoint(*hit.collider, point))
            continue;
        hit.point = point;
        // The direction has unit length, so t is already the distance along the 3D ray.
        hit.distance = t;
        hit.fraction = t * inverse;
        hits.push_back(hit);
    }
    return int(hits.size());
}

int PhysicsQuery2D::GetRayIntersection2D(const Vector3f& rayOrigin, const Vector3f& rayDirection, float distance, int layerMask,
    Collider2D* ignoredCollider, RaycastHit2D* hits, int count)
{
    if (count <= 0)
        return 0;
    dynamic_array<RaycastHit2D> found(kMemTempAlloc);
    GetRayIntersectionAll2D(rayOrigin, rayDirection, distance, layerMask, ignoredCollider, found);
    // The fractions were already converted above, so CopyHits must not scale them even for an
    // unbounded ray.
    return CopyHits(found, hits, count, false);
}
