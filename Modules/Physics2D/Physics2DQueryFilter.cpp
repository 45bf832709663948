// The query filter: its default, its normalisation, the acceptance rules and the result helpers
// the query families share.
#include "Modules/Physics2D/Physics2DQueryRules.h"

#include "Modules/Physics2D/Collider2D.h"
#include "Modules/Physics2D/Physics2DContacts.h"
#include "Modules/Physics2D/Physics2DSettings.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/Transform.h"

#include <cfloat>
#include <cmath>

namespace
{
    // Without a settings object triggers count as hittable. The default filter copies this answer
    // once, while Accept asks again for each sensor, so turning the setting off also affects
    // filters made earlier.
    bool QueriesHitTriggers()
    {
        const Physics2DSettings* settings = GetPhysics2DSettingsOrNull();
        return settings == nullptr || settings->m_QueriesHitTriggers;
    }
}

QueryFilter2D GetDefaultQueryFilter2D()
{
    // The empty braces leave the depth filter, the angle filter and both outside flags off.
    QueryFilter2D filter{};
    filter.includeTriggers = QueriesHitTriggers();
    filter.filterByLayer = true;
    // All 32 bits are set, so every layer passes.
    filter.layerMask = -1;
    filter.minDepth = -__builtin_inff();
    filter.maxDepth = __builtin_inff();
    filter.minNormalAngle = 0.0f;
    filter.maxNormalAngle = 360.0f;
    return filter;
}

void NormalizeQueryFilter(QueryFilter2D& filter)
{
    // An infinite bound opens its own side whatever its sign. This has to come before the swap: a
    // minimum of +infinity with a maximum of 2 becomes everything up to 2, while swapping first
    // would give everything from 2 up.
    if (std::isinf(filter.minDepth))
        filter.minDepth = -FLT_MAX;
    if (std::isinf(filter.maxDepth))
        filter.maxDepth = FLT_MAX;
    if (filter.minDepth > filter.maxDepth)
        std::swap(filter.minDepth, filter.maxDepth);
    if (!std::isfinite(filter.minNormalAngle) || filter.minNormalAngle < 0.0f)
        filter.minNormalAngle = 0.0f;
    else
        filter.minNormalAngle = std::min(filter.minNormalAngle, kMaxNormalAngle);
    // A maximum that is not finite opens the range to the top, just as such a minimum opens it to
    // 0.
    if (!std::isfinite(filter.maxNormalAngle))
        filter.maxNormalAngle = kMaxNormalAngle;
    else if (filter.maxNormalAngle < 0.0f)
        filter.maxNormalAngle = 0.0f;
    else
        filter.maxNormalAngle = std::min(filter.maxNormalAngle, kMaxNormalAngle);
    // Done after clamping, so both values are already in range: 270 and 90 become 90 and 270.
    if (filter.minNormalAngle > filter.maxNormalAngle)
        std::swap(filter.minNormalAngle, filter.maxNormalAngle);
}

float GetNormalAngle2D(const Vector2f& normal)
{
    const float angle = std::atan2(normal.y, normal.x) * 57.29578f;
    // For -90 the quotient's floor is -1, so 359.9999 is added and the result is 269.9999. Angles
    // from 0 to 180 have a floor of 0 and stay as they are.
    return angle - std::floor(angle / kMaxNormalAngle) * kMaxNormalAngle;
}

float GetColliderDepth(const Collider2D& collider)
{
    GameObject* gameObject = collider.GetGameObjectPtr();
    Transform* transform = gameObject != nullptr ? gameObject->GetTransform() : nullptr;
    // A collider without a game object or transform counts as depth 0.
    return transform != nullptr ? transform->GetPosition().z : 0.0f;
}

// The collider is written to out even when the answer is a rejection. The ignored collider has an
// answer of its own, so a caller can tell it from one the filter turned down.
QueryRejection QueryRules::Accept(const b2Fixture* fixture, Collider2D*& out) const
{
    out = GetFixtureCollider(fixture);
    if (out == nullptr)
        return kQueryRejected;
    if (fixture->IsSensor() && !(filter.includeTriggers && QueriesHitTriggers()))
        return kQueryRejected;
    if (out == ignoredCollider)
        return kQueryIgnoredCollider;
    if (ignoredBody != nullptr && fixture->GetBody() == ignoredBody)
        return kQueryRejected;
    GameObject* gameObject = out->GetGameObjectPtr();
    if (filter.filterByLayer)
    {
        const uint32_t layer = gameObject != nullptr ? gameObject->GetLayer() : 0;
        // The mask on the layer keeps the shift below 32, as a larger shift would be undefined.
        if ((uint32_t(filter.layerMask) & (1u << (layer & 31u))) == 0)
            return kQueryRejected;
    }
    // The depth is read only when the filter needs it, because it means walking the transform
    // hierarchy.
    if (filter.filterByDepth && !PassesRange(GetColliderDepth(*out), filter.minDepth, filter.maxDepth, filter.outsideDepth))
        return kQueryRejected;
    return kQueryAccepted;
}

// Kept apart from Accept because the normal is known only once the shape itself has been hit.
bool QueryRules::AcceptNormal(const Vector2f& normal) const
{
    if (!filter.filterByNormalAngle)
        return true;
    return PassesRange(GetNormalAngle2D(normal), filter.minNormalAngle, filter.maxNormalAngle, filter.outsideNormalAngle);
}

int CopyHits(const dynamic_array<RaycastHit2D>& found, RaycastHit2D* hits, int count, bool unbounded)
{
    const int copied = std::min(int(found.size()), count);
    for (int i = 0; i < copied; ++i)
    {
        hits[i] = found[size_t(i)];
        // Only the copy is scaled, so the found hits keep their raw fractions: 0.00005 comes out
        // as 5.
        if (unbounded)
            hits[i].fraction *= kUnboundedCastLength;
    }
    return copied;
}

void SortHitsByFraction(RaycastHit2D* first, RaycastHit2D* last)
{
    // The sort is not stable, so hits with equal fractions may come in either order.
    std::sort(first, last, [](const RaycastHit2D& a, const RaycastHit2D& b) { return a.fraction < b.fraction; });
}

void SortCollidersByDepth(Collider2D** first, Collider2D** last)
{
    if (last - first < 2)
        return;
    // Each depth is read once: it walks the collider's transform hierarchy.
    struct Keyed
    {
        float depth;
        Collider2D* collider;
    };
    dynamic_array<Keyed> keyed(kMemTempAlloc);
    keyed.reserve(size_t(last - first));
    // Every pointer is dereferenced here, so the range must hold no nulls.
    for (Collider2D** it = first; it != last; ++it)
        keyed.push_back(Keyed{GetColliderDepth(**it), *it});
    std::sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) { return a.depth < b.depth; });
    for (size_t i = 0; i < keyed.size(); ++i)
        first[i] = keyed[i].collider;
}

// True for positive infinity alone. A NaN fails the comparison and counts as bounded.
bool IsUnboundedDistance(float distance) { return distance > FLT_MAX; }

Vector2f NormalizeDirection2D(const Vector2f& direction)
{
    const float length = Magnitude(direction);
    // A zero vector stays zero instead of being divided by its length, and callers see a cast
    // without direction.
    return length > 0.0f ? direction * (1.0f / length) : Vector2f(0.0f, 0.0f);
}

int CopyFirstColliders(const dynamic_array<Collider2D*>& found, Collider2D** results, int count)
{
    // The order is kept, so from results sorted by depth the lowest ones are copied.
    const int copied = std::min(int(found.size()), count);
    for (int i = 0; i < copied; ++i)
        results[i] = found[size_t(i)];
    return copied;
}
