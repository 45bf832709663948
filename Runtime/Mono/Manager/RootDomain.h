// The root domain's set-up right after the runtime is bound, and the runtime's shut-down at the end
// of the player. Loading the game's assemblies is the script manager's business, later.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Containers/EngineString.h"

// Hooks the native-library resolution in, fixes the assembly search folders ("overrideMonoSearchPath"
// first when it names a folder), installs the crash handlers, creates "Kavri Root Domain" and runs
// every module's internal-call registration. False when the runtime creates no domain.
bool CreateRootDomain(const dynamic_array<EngineString>& assemblyFolders, const EngineString& configFolder,
    const EngineString& managedFolder, int argc, char** argv);
// Prints each folder and the configuration folder, and hands them to the runtime. At least one folder.
void SetAssemblySearchPaths(const dynamic_array<EngineString>& folders, const EngineString& configFolder);
// The runtime's form of a folder list: each folder and a NUL, then one more NUL ("A\0B\0\0"); an
// empty folder adds only its NUL.
dynamic_array<char> BuildAssemblySearchPathBuffer(const dynamic_array<EngineString>& folders);
// Shuts the runtime down: its JIT, the SIGSEGV and SIGABRT defaults back, the search paths and the
// set-up sentinel freed. Does nothing when no domain was set up.
void CleanupScriptingDomain();
