/*
 * Opens the managed runtime's shared library, fills the global function table from its exports and
 * hands over to the root domain set-up. The library handle and the table go together: a failed
 * bind and an unload both clear the two, so after a load has returned a non-null handle means a
 * completely bound table. The version option only records a choice, and the caller passes the
 * library path in separately.
 */
#include "Runtime/Mono/Manager/ScriptingRuntime.h"

#include "Runtime/Logging/LogOutput.h"
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Mono/Manager/RootDomain.h"
#include "Runtime/Mono/MonoFunctionTable.h"
#include "Runtime/Mono/ScriptingRuntimeVersion.h"
#include "Runtime/Settings/BootConfig.h"
#include "Runtime/Settings/DynamicLibrary.h"
#include "Runtime/Utilities/StringUtility.h"

namespace
{
void* s_MonoLibrary = nullptr;

void* LookupRuntimeSymbol(void* library, const char* name)
{
    return LookupSymbol(library, EngineString(name));
}

void ReportMissingRuntimeFunction(const char* name, void*)
{
    PrintConsole("mono: function %s not found\n", name);
}
}

void ReadScriptingRuntimeVersionOption()
{
    const char* value = BootConfigGetValue("scripting-runtime-version", 0);
    // An absent key keeps whatever version was set before.
    if (value == nullptr)
        return;
    if (StrICmp(value, "legacy") == 0)
        SetScriptingRuntimeVersion(kScriptingRuntimeLegacy);
    else if (StrICmp(value, "latest") == 0)
        SetScriptingRuntimeVersion(kScriptingRuntimeLatest);
    else
        PrintConsole("Invalid argument '%s' specified for boot config option 'scripting-runtime-version'\n", value);
}

bool LoadMonoLibrary(const EngineString& libraryPath)
{
    s_MonoLibrary = LoadDynamicLibrary(libraryPath, true);
    if (s_MonoLibrary == nullptr)
    {
        PrintConsole("Unable to load mono library from %s\n", libraryPath.c_str());
        return false;
    }
    const int missing = BindMonoFunctionTable(g_MonoFunctions, s_MonoLibrary, LookupRuntimeSymbol, ReportMissingRuntimeFunction, nullptr);
    if (missing != 0)
    {
        PrintConsole("mono: function lookup failed\n");
        // A partly bound table must not be used by anyone.
        ClearMonoFunctionTable(g_MonoFunctions);
        // The table is cleared first because its entries point into the library being unloaded
        // here.
        UnloadDynamicLibrary(s_MonoLibrary);
        s_MonoLibrary = nullptr;
        return false;
    }
    return true;
}

void UnloadMonoLibrary()
{
    // Clearing stands outside the null check, so the table ends up empty even when no library was
    // loaded, and a repeated call unloads nothing.
    ClearMonoFunctionTable(g_MonoFunctions);
    if (s_MonoLibrary != nullptr)
    {
        UnloadDynamicLibrary(s_MonoLibrary);
        s_MonoLibrary = nullptr;
    }
}

bool IsMonoLibraryLoaded()
{
    return s_MonoLibrary != nullptr;
}

bool InitializeScriptingRuntime(const dynamic_array<EngineString>& assemblyFolders, const EngineString& configFolder,
    const EngineString& managedFolder, const EngineString& libraryPath, int argc, char** argv,
    ScriptingRuntimeAfterBindCallback afterBind)
{
    if (!LoadMonoLibrary(libraryPath))
        return false;
    // A refusal here prints nothing and comes before any domain exists. The library stays bound
    // until UnloadMonoLibrary is called.
    if (afterBind != nullptr && !afterBind())
        return false;
    const EngineString configCopy(configFolder, kMemMono);
    const EngineString managedCopy(managedFolder, kMemMono);
    const bool created = CreateRootDomain(assemblyFolders, configCopy, managedCopy, argc, argv);
    if (!created)
        PrintConsole("mono: initialization failed\n");
    return created;
}
