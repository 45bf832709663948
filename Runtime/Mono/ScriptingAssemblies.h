// The scripting manager's list of assemblies as the core sees it: count, name and kind per index,
// through a table the scripting runtime installs when it loads (tests install doubles).
#pragma once

#include "Runtime/Containers/EngineString.h"

enum ScriptingAssemblyKind : int
{
    kScriptingAssemblyEngine = 0,
    kScriptingAssemblyUser = 1,
    // Also the kind of an index past the end.
    kScriptingAssemblyOther = 2,
};

struct ScriptingAssemblyProvider
{
    int (*getAssemblyCount)(void* manager);
    // Empty when the assembly at the index is not loaded.
    EngineString (*getAssemblyName)(void* manager, int index);
    int (*getAssemblyKind)(void* manager, int index);
};

// Null: no assemblies (the state without a runtime).
void SetScriptingAssemblyProvider(const ScriptingAssemblyProvider* backend);

// The scripting manager (GetMonoManagerIfPresent), null while no runtime is loaded.
void* GetMonoManager();
int GetAssemblyCount(void* manager);
// Empty past the end or for an assembly that is not loaded.
EngineString GetAssemblyName(void* manager, int index);
// kScriptingAssemblyOther past the end.
int GetAssemblyKind(void* manager, int index);
