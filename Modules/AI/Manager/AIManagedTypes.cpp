// The module's managed type cache (label ScriptManager).
#include "Modules/AI/Manager/AIManagedTypes.h"

#include "Runtime/Memory/Allocation.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ManagedClassLookup.h"

#include <cstring>

namespace
{
    const char kAIAssembly[] = "KavriEngine.AIModule.dll";
    const char kAINamespace[] = "KavriEngine.AI";
    // The one table, owned here; null before the first lookup, after a release or when its
    // allocation failed.
    AIManagedTypes* s_Types = nullptr;
}

// A reload frees the table and builds another, so fetch the pointer again instead of keeping it.
AIManagedTypes* GetAIManagedTypes()
{
    if (s_Types == nullptr)
    {
        LookupAIManagedTypes();
        RegisterAssemblyReloadCallbacks(LookupAIManagedTypes, ReleaseAIManagedTypes);
    }
    return s_Types;
}

// Releases the old table first, so a repeated call does not leak it. If the allocation fails, the
// pointer stays null.
void LookupAIManagedTypes()
{
    ReleaseAIManagedTypes();
    void* memory = KAVRI_MALLOC_ALIGNED(kMemScriptManager, sizeof(AIManagedTypes), 16);
    if (memory == nullptr)
        return;
    std::memset(memory, 0, sizeof(AIManagedTypes));
    s_Types = static_cast<AIManagedTypes*>(memory);
    // Silent when missing: a game that ships without the module's assembly runs without the callback.
    s_Types->callOnNavMeshPreUpdate = FindManagedMethod(kAIAssembly, kAINamespace, "NavMesh", "Internal_CallOnNavMeshPreUpdate");
    s_Types->navMeshBuildSource = FindManagedClass(kAIAssembly, kAINamespace, "NavMeshBuildSource");
    s_Types->navMeshTriangulation = FindManagedClass(kAIAssembly, kAINamespace, "NavMeshTriangulation");
}

// Frees only the table, not the Mono classes and methods it points to. Calling it twice in a row
// does no harm.
void ReleaseAIManagedTypes()
{
    if (s_Types == nullptr)
        return;
    KAVRI_FREE(kMemScriptManager, s_Types);
    s_Types = nullptr;
}
