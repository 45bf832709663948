// Loading the managed runtime library, binding its 217 functions into the process's table and
// handing over to the root domain set-up.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Containers/EngineString.h"

// Sets the scripting runtime version from the boot key "scripting-runtime-version": "legacy" or
// "latest" in any ASCII case; any other value prints the invalid-argument line and changes nothing.
void ReadScriptingRuntimeVersionOption();

// Loads the library (globally: the runtime's native helper binds to its exports) and binds every
// name, reporting each missing one; on any miss the library is unloaded again and false returned.
bool LoadMonoLibrary(const EngineString& libraryPath);
// Every entry back to null, the library unloaded.
void UnloadMonoLibrary();
// Whether a bound runtime library is loaded.
bool IsMonoLibraryLoaded();

typedef bool (*ScriptingRuntimeAfterBindCallback)();
// Binds the runtime, runs the after-bind callback (may be null) and creates the root domain;
// "mono: initialization failed\n" when the domain is not created.
bool InitializeScriptingRuntime(const dynamic_array<EngineString>& assemblyFolders, const EngineString& configFolder,
    const EngineString& managedFolder, const EngineString& libraryPath, int argc, char** argv,
    ScriptingRuntimeAfterBindCallback afterBind);
