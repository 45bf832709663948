// The physics module's internal calls: one table of {managed name, native function} pairs walked
// in order by one registrar at every start of the scripting domain.
#pragma once

#include "Runtime/Mono/MonoFunctionNames.h"

struct ManagedCollisionValues;
class CharacterController;
struct ControllerHitRecord;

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
