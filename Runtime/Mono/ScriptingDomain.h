// What the root domain set-up leaves for the rest of the engine: whether the runtime is set up,
// the folders assemblies are searched in, the runtime folder and the class user-data offset.
// Written by the set-up and shut-down (Runtime/Mono/Manager/RootDomain.h), read from anywhere.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Containers/EngineString.h"

// True from the moment the set-up creates its sentinel until the shut-down frees it; class
// lookups and native stack traces test it before touching the runtime.
bool IsScriptingDomainInitialized();
// The assembly search folders; null while the runtime is not set up.
const dynamic_array<EngineString>* GetAssemblySearchPaths();
// The runtime folder the fallback library loader works from; null while not set up.
const char* GetScriptingRuntimeFolder();
// The runtime's class user-data offset, as the runtime reported it at set-up (0 before).
int GetClassUserDataOffset();

// The set-up and shut-down steps (label Mono).
void CreateScriptingDomainState();
void ReplaceAssemblySearchPaths(const dynamic_array<EngineString>& folders);
void SetScriptingRuntimeFolder(const EngineString& folder);
void SetClassUserDataOffset(int offset);
// Frees the sentinel, the search paths and the runtime folder (the runtime has shut down by then).
void DestroyScriptingDomainState();
