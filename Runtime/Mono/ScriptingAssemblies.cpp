// The installable view of the scripting manager's assembly list.
#include "Runtime/Mono/ScriptingAssemblies.h"

#include "Runtime/Objects/ManagedHandle.h"

// The pointer is kept, not a copy of the table, so an installed table has to stay alive until it
// is replaced or set to null.
static const ScriptingAssemblyProvider* s_AssemblyBackend = nullptr;

void SetScriptingAssemblyProvider(const ScriptingAssemblyProvider* backend)
{
    s_AssemblyBackend = backend;
}

void* GetMonoManager()
{
    return GetMonoManagerIfPresent();
}

int GetAssemblyCount(void* manager)
{
    return s_AssemblyBackend != nullptr ? s_AssemblyBackend->getAssemblyCount(manager) : 0;
}

EngineString GetAssemblyName(void* manager, int index)
{
    // The count is 0 without a table, so each index is turned away here and the call below doesn't
    // reach a null s_AssemblyBackend.
    if (index < 0 || index >= GetAssemblyCount(manager))
        return EngineString();
    return s_AssemblyBackend->getAssemblyName(manager, index);
}

int GetAssemblyKind(void* manager, int index)
{
    if (index < 0 || index >= GetAssemblyCount(manager))
        return kScriptingAssemblyOther;
    return s_AssemblyBackend->getAssemblyKind(manager, index);
}
