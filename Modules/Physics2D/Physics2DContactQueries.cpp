// Contact queries: whether colliders touch and which contacts they have, read from the table of
// colliding pairs as the last step left it (the library is not asked).
#include "Modules/Physics2D/PhysicsManager2D.h"

#include "Modules/Physics2D/Collider2D.h"
#include "Modules/Physics2D/Physics2DQueryRules.h"
#include "Modules/Physics2D/Rigidbody2D.h"
#include "Runtime/Scene/GameObject.h"

#include <algorithm>

namespace
{
    // A record can stay in the table when its pair is no longer touching, so finding one isn't
    // enough: it must be enabled and in the entered or staying state.
    bool IsLive(const ContactRecord& record) { return record.enabled != 0 && (record.state == kContactEntered || record.state == kContactStaying); }

    // The layer and depth tests on the other collider.
    bool PassesLayerAndDepth(const QueryFilter2D& filter, const Collider2D* other)
    {
        // A missing collider fails even when the filter tests neither layer nor depth.
        if (other == nullptr)
            return false;
        if (filter.filterByLayer)
        {
            const GameObject* gameObject = other->GetGameObjectPtr();
            const uint32_t layer = gameObject != nullptr ? gameObject->GetLayer() : 0;
            // The mask with 31 keeps the shift within 32 bits. Layer 3 gives 1 << 3 = 8, so a
            // layer mask of 8 lets it through and a mask of 4 doesn't. A collider without a game
            // object counts as layer 0.
            if ((uint32_t(filter.layerMask) & (1u << (layer & 31u))) == 0)
                return false;
        }
        return !filter.filterByDepth || PassesRange(GetColliderDepth(*other), filter.minDepth, filter.maxDepth, filter.outsideDepth);
    }

    // The stored normal goes from the pair's second collider towards its first; the test turns it
    // to point from the other collider towards the queried one.
    bool PassesNormalAngle(const QueryFilter2D& filter, const ContactPoint2DRecord& point, bool queriedIsSecond)
    {
        if (!filter.filterByNormalAngle)
            return true;
        // With a stored normal of (0, 1) and the queried collider second, the other collider is
        // the first, so the direction from it to the queried one is (0, -1). With the queried
        // collider first, the stored normal already points the right way.
        const Vector2f n = queriedIsSecond ? -point.normal : point.normal;
        return PassesRange(GetNormalAngle2D(n), filter.minNormalAngle, filter.maxNormalAngle, filter.outsideNormalAngle);
    }

    // One passing point is enough for the pair. With the angle test on, a record without points
    // fails; with it off, the points aren't looked at.
    bool AnyPointPasses(const QueryFilter2D& filter, const ContactRecord& record, bool queriedIsSecond)
    {
        if (!filter.filterByNormalAngle)
            return true;
        for (const ContactPoint2DRecord& point : record.points)
            if (PassesNormalAngle(filter, point, queriedIsSecond))
                return true;
        return false;
    }

    // Works on a copy, so the caller's filter stays as it was. The queries that take a filter pass
    // it through here once before any range is compared.
    QueryFilter2D Normalized(const QueryFilter2D& filter)
    {
        QueryFilter2D copy = filter;
        NormalizeQueryFilter(copy);
        return copy;
    }

    // Id 0 stands for no object, so a missing collider or rigidbody can be written into an element
    // without a special case.
    int32_t IdOf(const Object* object) { return object != nullptr ? object->GetInstanceID() : 0; }

    // The point records that pass, turned so that the queried side is the second, as elements.
    int WritePoints(const QueryFilter2D& filter, const ContactRecord& record, bool queriedIsSecond, ContactPoint2D* out, int written, int count)
    {
        dynamic_array<ContactPoint2DRecord> copies(kMemTempAlloc);
        for (const ContactPoint2DRecord& point : record.points)
        {
            // Tested on the record as stored, before the turning below, because PassesNormalAngle
            // does its own turning from the same flag.
            if (!PassesNormalAngle(filter, point, queriedIsSecond))
                continue;
            ContactPoint2DRecord copy = point;
            // Swapping the sides exchanges fixtures and children and reverses what has a direction
            // between them, the normal and the relative velocities. Points, separations and
            // impulses are copied as they are. From here on the second side is the queried one.
            if (!queriedIsSecond)
            {
                std::swap(copy.fixtureFirst, copy.fixtureSecond);
                std::swap(copy.childFirst, copy.childSecond);
                copy.normal = -copy.normal;
                copy.relativeVelocity0 = -copy.relativeVelocity0;
                copy.relativeVelocity1 = -copy.relativeVelocity1;
            }
            copies.push_back(copy);
        }
        for (const ContactPoint2DRecord& copy : copies)
        {
            const Vector2f points[2] = {copy.point0, copy.point1};
            const Vector2f velocities[2] = {copy.relativeVelocity0, copy.relativeVelocity1};
            const float separations[2] = {copy.separation0, copy.separation1};
            const float normalImpulses[2] = {copy.normalImpulse0, copy.normalImpulse1};
            const float tangentImpulses[2] = {copy.tangentImpulse0, copy.tangentImpulse1};
            // The bound of 2 matches the arrays above, so a larger pointCount can't read past
            // them.
            for (int i = 0; i < copy.pointCount && i < 2; ++i)
            {
                // Checked before each write, so out never gets more than count elements. With
                // written at 2, count at 3 and two points to go, one is written and 3 is returned.
                if (written >= count)
                    return written;
                ContactPoint2D& element = out[written++];
                element.point = points[i];
                element.normal = copy.normal;
                element.relativeVelocity = velocities[i];
                element.separation = separations[i];
                element.normalImpulse = normalImpulses[i];
                element.tangentImpulse = tangentImpulses[i];
                // After the turning, collider and rigidbody belong to the queried side, and the
                // two other fields to the opposite one, whichever way round the table stored the
                // pair.
                element.collider = IdOf(GetFixtureCollider(copy.fixtureSecond));
                element.otherCollider = IdOf(GetFixtureCollider(copy.fixtureFirst));
                element.rigidbody = IdOf(copy.fixtureSecond != nullptr ? GetBodyRigidbody(copy.fixtureSecond->GetBody()) : nullptr);
                element.otherRigidbody = IdOf(copy.fixtureFirst != nullptr ? GetBodyRigidbody(copy.fixtureFirst->GetBody()) : nullptr);
                element.enabled = copy.enabled;
            }
        }
        return written;
    }

    // The touching, non-trigger pairs one side of which is the queried collider or body (a side's
    // field named by first and second), their points written while the array has room.
    template <typename Owner>
    int WriteContactsOf(const ContactTable& contacts, const Owner* queried, Owner* ContactRecord::*first, Owner* ContactRecord::*second,
                        const QueryFilter2D& filter, ContactPoint2D* out, int count)
    {
        int written = 0;
        for (auto it = contacts.begin(); it != contacts.end() && written < count; ++it)
        {
            const ContactRecord& record = it->value;
            // The member pointers choose between the collider and the rigidbody fields, so one
            // loop serves both kinds of query. Triggers are left out here whatever the filter
            // says.
            if ((record.*first != queried && record.*second != queried) || record.touchCount == 0 || record.isTrigger != 0)
                continue;
            const bool queriedIsSecond = record.*second == queried;
            // The filter looks at the other side's collider even when the query is for a
            // rigidbody.
            if (!PassesLayerAndDepth(filter, queriedIsSecond ? record.firstCollider : record.secondCollider))
                continue;
            // The running total goes in and comes back, so the points of the next pair continue
            // where these end.
            written = WritePoints(filter, record, queriedIsSecond, out, written, count);
        }
        return written;
    }

    // A linear search that keeps the order of first appearance. It covers the whole list, so
    // colliders the caller already had in it aren't added again.
    void AppendOnce(dynamic_array<Collider2D*>& out, Collider2D* collider)
    {
        if (std::find(out.begin(), out.end(), collider) == out.end())
            out.push_back(collider);
    }

    // The other colliders of the pairs one side of which is the queried collider or body, each
    // once; triggers while the filter includes them.
    template <typename Owner>
    int AppendContactCollidersOf(const ContactTable& contacts, const Owner* queried, Owner* ContactRecord::*first, Owner* ContactRecord::*second,
                                 const QueryFilter2D& filter, dynamic_array<Collider2D*>& out)
    {
        // The list may arrive with entries, and the result counts only those added here: with 2 on
        // entry and 5 at the end it is 3.
        const size_t firstIndex = out.size();
        for (auto it = contacts.begin(); it != contacts.end(); ++it)
        {
            const ContactRecord& record = it->value;
            if ((record.*first != queried && record.*second != queried) || (record.isTrigger != 0 && !filter.includeTriggers))
                continue;
            const bool queriedIsSecond = record.*second == queried;
            Collider2D* other = queriedIsSecond ? record.firstCollider : record.secondCollider;
            if (!PassesLayerAndDepth(filter, other))
                continue;
            // Trigger pairs skip the angle test; for them the filter's includeTriggers has already
            // decided.
            if (record.isTrigger == 0 && !AnyPointPasses(filter, record, queriedIsSecond))
                continue;
            // Several pairs can lead to the same collider, such as two colliders of one body on
            // the same floor, which then appears once.
            AppendOnce(out, other);
        }
        return int(out.size() - firstIndex);
    }
}

// Looks up the single record of the pair and doesn't walk the table. Null colliders and a collider
// paired with itself answer false before a key is made.
bool PhysicsManager2D::IsTouching(Collider2D* colliderA, Collider2D* colliderB) const
{
    if (colliderA == nullptr || colliderB == nullptr || colliderA == colliderB)
        return false;
    const auto* slot = m_Contacts.Find(MakeColliderPair(colliderA, colliderB));
    return slot != nullptr && IsLive(slot->value);
}

// The layer and depth tests apply to colliderB, with colliderA as the queried side, so swapping
// the arguments can change the answer.
bool PhysicsManager2D::IsTouching(Collider2D* colliderA, Collider2D* colliderB, const QueryFilter2D& source) const
{
    if (colliderA == nullptr || colliderB == nullptr || colliderA == colliderB)
        return false;
    const auto* slot = m_Contacts.Find(MakeColliderPair(colliderA, colliderB));
    if (slot == nullptr || !IsLive(slot->value))
        return false;
    const QueryFilter2D filter = Normalized(source);
    if (!PassesLayerAndDepth(filter, colliderB))
        return false;
    if (slot->value.isTrigger != 0)
        return filter.includeTriggers;
    // The table's order of a pair need not follow the arguments, so the side of colliderA is read
    // from the record.
    return AnyPointPasses(filter, slot->value, slot->value.secondCollider == colliderA);
}

// Walks the whole table until one pair passes, as the other collider isn't known. The order of the
// tests only saves work: ownership and state first, the points last.
bool PhysicsManager2D::IsTouching(Collider2D* collider, const QueryFilter2D& source) const
{
    if (collider == nullptr)
        return false;
    const QueryFilter2D filter = Normalized(source);
    for (auto it = m_Contacts.begin(); it != m_Contacts.end(); ++it)
    {
        const ContactRecord& record = it->value;
        if (record.firstCollider != collider && record.secondCollider != collider)
            continue;
        if ((record.isTrigger != 0 && !filter.includeTriggers) || !IsLive(record))
            continue;
        const bool queriedIsSecond = record.secondCollider == collider;
        if (!PassesLayerAndDepth(filter, queriedIsSecond ? record.firstCollider : record.secondCollider))
            continue;
        if (record.isTrigger != 0 || AnyPointPasses(filter, record, queriedIsSecond))
            return true;
    }
    return false;
}

// Takes a bare layer mask and no filter, so trigger pairs count as well, and depth and normal
// angle play no part. A mask of 0 matches nothing.
bool PhysicsManager2D::IsTouchingLayers(Collider2D* collider, int layerMask) const
{
    if (collider == nullptr)
        return false;
    for (auto it = m_Contacts.begin(); it != m_Contacts.end(); ++it)
    {
        const ContactRecord& record = it->value;
        if ((record.firstCollider != collider && record.secondCollider != collider) || !IsLive(record))
            continue;
        const Collider2D* other = record.secondCollider == collider ? record.firstCollider : record.secondCollider;
        const GameObject* gameObject = other != nullptr ? other->GetGameObjectPtr() : nullptr;
        const uint32_t layer = gameObject != nullptr ? gameObject->GetLayer() : 0;
        if ((uint32_t(layerMask) & (1u << (layer & 31u))) != 0)
            return true;
    }
    return false;
}

int PhysicsManager2D::GetColliderColliderContacts(Collider2D* colliderA, Collider2D* colliderB, const QueryFilter2D& source, ContactPoint2D* out,
    int count) const
{
    if (colliderA == nullptr || colliderB == nullptr || colliderA == colliderB)
        return 0;
    const auto* slot = m_Contacts.Find(MakeColliderPair(colliderA, colliderB));
    // A trigger pair gives no points even when the filter includes triggers, whereas IsTouching
    // can answer true for it.
    if (slot == nullptr || !IsLive(slot->value) || slot->value.isTrigger != 0)
        return 0;
    const QueryFilter2D filter = Normalized(source);
    if (!PassesLayerAndDepth(filter, colliderB))
        return 0;
    return WritePoints(filter, slot->value, slot->value.secondCollider == colliderA, out, 0, count);
}

int PhysicsManager2D::GetColliderContacts(Collider2D* collider, const QueryFilter2D& source, ContactPoint2D* out, int count) const
{
    if (collider == nullptr)
        return 0;
    // Points at the two collider fields of the record; GetRigidbodyContacts passes the rigidbody
    // fields to the same template.
    return WriteContactsOf(m_Contacts, collider, &ContactRecord::firstCollider, &ContactRecord::secondCollider, Normalized(source), out, count);
}

int PhysicsManager2D::GetRigidbodyContacts(Rigidbody2D* rigidbody, const QueryFilter2D& source, ContactPoint2D* out, int count) const
{
    if (rigidbody == nullptr)
        return 0;
    return WriteContactsOf(m_Contacts, rigidbody, &ContactRecord::firstRigidbody, &ContactRecord::secondRigidbody, Normalized(source), out, count);
}

int PhysicsManager2D::GetColliderContactsCollidersOnly(Collider2D* collider, const QueryFilter2D& source, dynamic_array<Collider2D*>& out) const
{
    // Leaves the caller's list untouched and returns 0 when there is no world or nothing in it.
    if (collider == nullptr || m_World == nullptr || IsWorldEmpty2D())
        return 0;
    return AppendContactCollidersOf(m_Contacts, collider, &ContactRecord::firstCollider, &ContactRecord::secondCollider, Normalized(source), out);
}

int PhysicsManager2D::GetRigidbodyContactsCollidersOnly(Rigidbody2D* rigidbody, const QueryFilter2D& source, dynamic_array<Collider2D*>& out) const
{
    if (rigidbody == nullptr)
        return 0;
    // A contact of any collider on the body counts, and the list gets the colliders on the other
    // side, not their bodies.
    return AppendContactCollidersOf(m_Contacts, rigidbody, &ContactRecord::firstRigidbody, &ContactRecord::secondRigidbody, Normalized(source), out);
}
