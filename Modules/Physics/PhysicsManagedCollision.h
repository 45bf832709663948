// The managed "Collision" a script handler receives, built from a buffered collision record for
// the side that receives it (through the module interface's ToManagedCollision). The managed
// classes come with the physics assembly; until its bindings install a provider, the values are
// built and no managed object is made.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Utilities/BuildInfo.h"

#include <cstdint>

class Collider;
class Rigidbody;
struct CollisionRecord;
typedef struct _MonoObject MonoObject;

// One element of the managed "ContactPoint" array.
struct ManagedContactPoint
{
    Vector3f point;
    Vector3f normal;
    int32_t thisColliderInstanceID;
    int32_t otherColliderInstanceID;
    float separation;
};
static_assert(sizeof(ManagedContactPoint) == 36, "managed contact points are 36 bytes");

struct ManagedCollisionValues
{
    Vector3f impulse;
    Vector3f relativeVelocity;
    // The other party, as seen from the receiving side.
    Rigidbody* rigidbody;
    Collider* collider;
    dynamic_array<ManagedContactPoint> contacts;
};

void BuildManagedCollisionValues(const CollisionRecord& record, ManagedCollisionValues& out);

typedef MonoObject* (*ManagedCollisionProvider)(const ManagedCollisionValues& values);
void SetManagedCollisionProvider(ManagedCollisionProvider provider);
// The script-argument function of collision messages (the message value is the record).
MonoObject* ToManagedCollision(intptr_t record);
