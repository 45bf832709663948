// The 2D physics managed class cache.
#include "Modules/Physics2D/Physics2DScriptingClasses.h"

#include "Runtime/Memory/Allocation.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ManagedClassLookup.h"

#include <cstring>

namespace
{
    const char kPhysics2DAssembly[] = "KavriEngine.Physics2DModule.dll";
    Physics2DScriptingClasses* s_Classes = nullptr;
}

Physics2DScriptingClasses* GetPhysics2DScriptingClasses()
{
    if (s_Classes == nullptr)
    {
        BuildPhysics2DScriptingClasses();
        // Class pointers belong to the loaded assembly, so the record is dropped and looked up
        // again around each reload.
        RegisterAssemblyReloadCallbacks(BuildPhysics2DScriptingClasses, FreePhysics2DScriptingClasses);
    }
    return s_Classes;
}

void BuildPhysics2DScriptingClasses()
{
    // Frees the previous record so that a rebuild does not leak it; on the first build this does
    // nothing.
    FreePhysics2DScriptingClasses();
    void* memory = KAVRI_MALLOC_ALIGNED(kMemScriptManager, sizeof(Physics2DScriptingClasses), 16);
    std::memset(memory, 0, sizeof(Physics2DScriptingClasses));
    s_Classes = static_cast<Physics2DScriptingClasses*>(memory);
    // Only this lookup reports a missing class; the other two leave null quietly, so their users
    // must check.
    s_Classes->collision2DClass = FindManagedClassOrLogError(kPhysics2DAssembly, "KavriEngine", "Collision2D");
    s_Classes->contactPoint2DClass = FindManagedClass(kPhysics2DAssembly, "KavriEngine", "ContactPoint2D");
    s_Classes->raycastHit2DClass = FindManagedClass(kPhysics2DAssembly, "KavriEngine", "RaycastHit2D");
}

void FreePhysics2DScriptingClasses()
{
    if (s_Classes == nullptr)
        return;
    KAVRI_FREE(kMemScriptManager, s_Classes);
    // Clearing the pointer makes a second free harmless and lets the next Get build a new record.
    s_Classes = nullptr;
}
