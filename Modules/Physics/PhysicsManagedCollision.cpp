// The values of the managed "Collision" for the receiving side of a collision record.
#include "Modules/Physics/PhysicsManagedCollision.h"

#include "Modules/Physics/Collider.h"
#include "Modules/Physics/PhysicsManager.h"
#include "Runtime/Mono/Manager/MonoBehaviour.h"

namespace
{
// While no provider is installed this is null, and ToManagedCollision returns null before it
// builds any value.
ManagedCollisionProvider s_Factory = nullptr;

int32_t InstanceIDOf(const Collider* collider)
{
    // ID 0 stands for a contact whose collider is absent.
    return collider != nullptr ? collider->GetInstanceID() : 0;
}
}

void BuildManagedCollisionValues(const CollisionRecord& record, ManagedCollisionValues& out)
{
    // Side 1 receives when receiverSide is 1; other values count as side 0. The body and collider
    // handed out are the opposite party's, so side 1 is given rigidbody0 and collider0.
    const bool sideOne = record.receiverSide == 1;
    out.rigidbody = sideOne ? record.rigidbody0 : record.rigidbody1;
    out.collider = sideOne ? record.collider0 : record.collider1;
    // Always the other party's velocity minus the receiver's.
    out.relativeVelocity = sideOne ? record.relativeVelocity : record.relativeVelocity * -1.0f;
    out.impulse = record.impulse;
    // Emptied first, so that a reused output does not keep the contacts of an earlier record.
    out.contacts.clear();
    out.contacts.reserve(record.contacts.size());
    for (const ContactPointRecord& contact : record.contacts)
    {
        ManagedContactPoint point;
        point.point = contact.point;
        point.separation = contact.separation;
        if (sideOne)
        {
            // Stored normals fit side 0 as receiver. Side 1 gets them reversed, a stored (0, 1, 0)
            // becoming (0, -1, 0), with the two collider IDs swapped.
            point.normal = contact.normal * -1.0f;
            point.thisColliderInstanceID = InstanceIDOf(contact.collider1);
            point.otherColliderInstanceID = InstanceIDOf(contact.collider0);
        }
        else
        {
            point.normal = contact.normal;
            point.thisColliderInstanceID = InstanceIDOf(contact.collider0);
            point.otherColliderInstanceID = InstanceIDOf(contact.collider1);
        }
        out.contacts.push_back(point);
    }
}

void SetManagedCollisionProvider(ManagedCollisionProvider factory)
{
    s_Factory = factory;
}

MonoObject* ToManagedCollision(intptr_t record)
{
    if (record == 0 || s_Factory == nullptr)
        return nullptr;
    ManagedCollisionValues values;
    // The contacts use temporary memory, so a provider must not keep a reference to them after it
    // returns.
    values.contacts = dynamic_array<ManagedContactPoint>(kMemTempAlloc);
    BuildManagedCollisionValues(*reinterpret_cast<const CollisionRecord*>(record), values);
    return s_Factory(values);
}

