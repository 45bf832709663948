// The physics module's managed type cache.
#include "Modules/Physics/PhysicsScriptingClasses.h"

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ManagedClassLookup.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Utilities/Format.h"

#include <cstring>

namespace
{
// Fills one heap block with managed classes and methods of the physics assembly and hands out its
// address through s_Classes. The first GetPhysicsScriptingClasses call builds the block, then
// registers build and free as assembly reload callbacks. Each rebuild frees the old block, so
// callers should fetch the pointer again after a reload rather than keep it.
const char kPhysicsAssembly[] = "KavriEngine.PhysicsModule.dll";
PhysicsScriptingClasses* s_Classes = nullptr;
// Kept apart from s_Classes, which goes back to null on every free: testing the pointer alone
// would register the callbacks again on a later rebuild.
bool s_ReloadCallbacksRegistered = false;

MonoClass* Class(const char* name)
{
    return FindManagedClassOrLogError(kPhysicsAssembly, "KavriEngine", name);
}

// Physics's methods are overloaded: native code calls the form with its own parameter count,
// which the assembly declares first among the overloads of that count.
MonoMethod* PhysicsMethod(const char* name, int parameterCount)
{
    MonoClass* physics = FindManagedClass(kPhysicsAssembly, "KavriEngine", "Physics");
    MonoMethod* method = physics != nullptr ? FindManagedMethodByName(physics, name, parameterCount) : nullptr;
    // A missing class and a missing method both end here, with one error and a null entry.
    if (method == nullptr)
        ErrorString(Format("Unable to find method %s in [%s]%s.%s", name, kPhysicsAssembly, "KavriEngine", "Physics").c_str());
    return method;
}
}

PhysicsScriptingClasses* GetPhysicsScriptingClasses()
{
    if (s_Classes == nullptr)
    {
        BuildPhysicsScriptingClasses();
        if (!s_ReloadCallbacksRegistered)
        {
            RegisterAssemblyReloadCallbacks(BuildPhysicsScriptingClasses, FreePhysicsScriptingClasses);
            s_ReloadCallbacksRegistered = true;
        }
    }
    return s_Classes;
}

void BuildPhysicsScriptingClasses()
{
    FreePhysicsScriptingClasses();
    void* memory = KAVRI_MALLOC_ALIGNED(kMemScriptManager, sizeof(PhysicsScriptingClasses), 16);
    // s_Classes is already null at this point, so the next GetPhysicsScriptingClasses call tries
    // the build again.
    if (memory == nullptr)
        return;
    std::memset(memory, 0, sizeof(PhysicsScriptingClasses));
    PhysicsScriptingClasses& classes = *static_cast<PhysicsScriptingClasses*>(memory);
    classes.boxCollider = Class("BoxCollider");
    classes.capsuleCollider = Class("CapsuleCollider");
    classes.collider = Class("Collider");
    classes.collision = Class("Collision");
    // Bypasses Class and its logging lookup, as raycastHit does below.
    classes.contactPoint = FindManagedClass(kPhysicsAssembly, "KavriEngine", "ContactPoint");
    classes.controllerColliderHit = Class("ControllerColliderHit");
    classes.meshCollider = Class("MeshCollider");
    // (origin, direction, out hit, distance, mask) and (ray, distance, mask).
    classes.raycast = PhysicsMethod("Raycast", 5);
    classes.raycastAll = PhysicsMethod("RaycastAll", 3);
    classes.raycastHit = FindManagedClass(kPhysicsAssembly, "KavriEngine", "RaycastHit");
    classes.sphereCollider = Class("SphereCollider");
    // Published last, when every entry has been looked up.
    s_Classes = &classes;
}

void FreePhysicsScriptingClasses()
{
    if (s_Classes == nullptr)
        return;
    KAVRI_FREE(kMemScriptManager, s_Classes);
    // Null makes the next GetPhysicsScriptingClasses call rebuild, and a repeated free return
    // early.
    s_Classes = nullptr;
}
