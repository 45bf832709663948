// The physics module's internal calls: one table of {managed name, native function} pairs walked
// in order by one registrar at every start of the scripting domain.
#pragma once

#include "Runtime/Mono/MonoFunctionNames.h"

#include <cstdint>

struct ManagedCollisionValues;
class CharacterController;
struct ControllerHitRecord;
struct Ray;
struct RaycastHit;
struct Vector3f;

struct PhysicsBindingEntry
{
    const char* name;
    const void* function;
    // Instance calls take the managed object first and check it before anything else.
    bool instance;
};

const PhysicsBindingEntry* GetPhysicsBindingTable(int& count);
void RegisterPhysicsBindings();

// The managed "Collision" and "ControllerColliderHit" of the engine's records; null without the
// physics assembly's classes.
MonoObject* NewManagedCollision(const ManagedCollisionValues& values);
MonoObject* NewManagedControllerColliderHit(CharacterController& controller, const ControllerHitRecord& record);

// Physics.Raycast (origin, direction, out hit, distance, mask) and Physics.RaycastAll (ray,
// distance, mask) of the physics assembly, called from native code. The hit comes back in the
// managed form: its collider slot holds the managed collider. With an exception slot a thrown
// exception is left there and not logged; without one it is logged. False or null when the call
// throws or the assembly lacks the method.
bool CallManagedRaycast(const Vector3f& origin, const Vector3f& direction, RaycastHit& hit, float maxDistance, int32_t layerMask,
    MonoObject** exception = nullptr);
MonoArray* CallManagedRaycastAll(const Ray& ray, float maxDistance, int32_t layerMask, MonoObject** exception = nullptr);
