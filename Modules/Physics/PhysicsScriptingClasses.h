// The managed classes and methods of the physics assembly the module looks up by name: built on
// first use, dropped before every domain unload and built again after every load.
#pragma once

#include "Runtime/Mono/MonoFunctionNames.h"

struct PhysicsScriptingClasses
{
    MonoClass* boxCollider;
    MonoClass* capsuleCollider;
    MonoClass* collider;
    MonoClass* collision;
    MonoClass* contactPoint;
    MonoClass* controllerColliderHit;
    MonoClass* meshCollider;
    MonoMethod* raycast;
    MonoMethod* raycastAll;
    MonoClass* raycastHit;
    MonoClass* sphereCollider;
};
static_assert(sizeof(PhysicsScriptingClasses) == 11 * sizeof(void*), "eleven entries");

// Null only when the block cannot be allocated.
PhysicsScriptingClasses* GetPhysicsScriptingClasses();
void BuildPhysicsScriptingClasses();
void FreePhysicsScriptingClasses();
