// The acceptance rules every 2D query family applies to a fixture, in order: triggers, the ignored
// collider, the ignored body, the layer and the depth; then the normal angle for rays and casts.
// A query keeps one of these on its stack: nothing here is shared between calls or threads.
#pragma once

#include "Modules/Physics2D/Box2D/Box2DWorld.h"
#include "Modules/Physics2D/Physics2DQuery.h"

#include <algorithm>

class Collider2D;

enum QueryRejection : int32_t
{
    kQueryAccepted = 0,
    kQueryRejected = 1,
    // Rays keep going past the ignored collider without counting it as rejected.
    kQueryIgnoredCollider = 2,
};

struct QueryRules
{
    QueryRules(const QueryFilter2D& source, Collider2D* ignored, const b2Body* ignoredBodyOrNull) : filter(source), ignoredCollider(ignored), ignoredBody(ignoredBodyOrNull)
    {
        NormalizeQueryFilter(filter);
    }

    // Rules 1 to 5 (the body rule only when a body is ignored); the collider through out.
    QueryRejection Accept(const b2Fixture* fixture, Collider2D*& out) const;
    // Rule 6 on a hit normal.
    bool AcceptNormal(const Vector2f& normal) const;

    QueryFilter2D filter;
    Collider2D* ignoredCollider;
    const b2Body* ignoredBody;
};

// Inside [min, max] of the two bounds (the bounds themselves inside), compared with the outside flag.
inline bool PassesRange(float value, float bound1, float bound2, bool outside)
{
    const float low = std::min(bound1, bound2), high = std::max(bound1, bound2);
    const bool isOutside = value < low || value > high;
    return isOutside == outside;
}

// The point overlap without the empty-world test and the transform sync: colliders containing the
// point, sorted by depth, appended to results (the ray family's start check).
void GatherPointOverlaps(const Vector2f& point, const QueryRules& rules, dynamic_array<Collider2D*>& results);
// A point test of one collider without the transform sync.
bool ColliderContainsPoint(const Collider2D& collider, const Vector2f& point);

// Copies at most count hits of the gathered list, the fractions scaled when the cast was unbounded.
int CopyHits(const dynamic_array<RaycastHit2D>& found, RaycastHit2D* hits, int count, bool unbounded);
void SortHitsByFraction(RaycastHit2D* first, RaycastHit2D* last);
void SortCollidersByDepth(Collider2D** first, Collider2D** last);
bool IsUnboundedDistance(float distance);
// The direction normalised; a zero direction stays zero.
Vector2f NormalizeDirection2D(const Vector2f& direction);
