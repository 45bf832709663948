// The managed class of the director in a cell of its own: made on first use, refilled after every
// assembly load and freed before the assemblies go, so no stale class outlives a domain reload.
#include "Modules/Director/Bindings/PlayableDirectorBindings.h"

#include "Runtime/Memory/Allocation.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ManagedClassLookup.h"

namespace
{
MonoClass** s_DirectorClassCell = nullptr;

MonoClass* LookUpDirectorClass()
{
    return FindManagedClassOrLogError("KavriEngine.DirectorModule.dll", "KavriEngine.Playables", "PlayableDirector");
}

void FreeDirectorClassCell()
{
    if (s_DirectorClassCell == nullptr)
        return;
    KAVRI_FREE(kMemScriptManager, s_DirectorClassCell);
    s_DirectorClassCell = nullptr;
}

void MakeDirectorClassCell()
{
    FreeDirectorClassCell();
    s_DirectorClassCell = static_cast<MonoClass**>(KAVRI_MALLOC_ALIGNED(kMemScriptManager, sizeof(MonoClass*), alignof(MonoClass*)));
    *s_DirectorClassCell = LookUpDirectorClass();
}
}

MonoClass* GetPlayableDirectorManagedClass()
{
    if (s_DirectorClassCell == nullptr)
    {
        MakeDirectorClassCell();
        RegisterAssemblyReloadCallbacks(MakeDirectorClassCell, FreeDirectorClassCell);
    }
    return *s_DirectorClassCell;
}
