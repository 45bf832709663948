/*
 * Keeps the process-wide state of the scripting domain in file-level variables. A sentinel object
 * carries no data; its mere existence means that the domain is set up. Creation makes the sentinel
 * and an empty folder list, the setters then fill in folders, runtime folder and offset, and
 * destruction frees what was allocated. Readers receive pointers into this state, valid until it
 * is replaced or destroyed.
 */
#include "Runtime/Mono/ScriptingDomain.h"

#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/MemoryLabels.h"

#include <string.h>

namespace
{
struct ScriptingDomainSentinel
{
    int unused;
};

ScriptingDomainSentinel* s_Sentinel = nullptr;
dynamic_array<EngineString>* s_AssemblySearchPaths = nullptr;
char* s_ScriptingRuntimeFolder = nullptr;
int s_ClassUserDataOffset = 0;
}

bool IsScriptingDomainInitialized()
{
    return s_Sentinel != nullptr;
}

const dynamic_array<EngineString>* GetAssemblySearchPaths()
{
    return s_AssemblySearchPaths;
}

const char* GetScriptingRuntimeFolder()
{
    return s_ScriptingRuntimeFolder;
}

int GetClassUserDataOffset()
{
    return s_ClassUserDataOffset;
}

void CreateScriptingDomainState()
{
    // Each object is made only if absent, so a repeated call keeps the existing sentinel and
    // folders.
    if (s_Sentinel == nullptr)
        s_Sentinel = KAVRI_NEW(ScriptingDomainSentinel, kMemMono)();
    if (s_AssemblySearchPaths == nullptr)
        s_AssemblySearchPaths = KAVRI_NEW(dynamic_array<EngineString>, kMemMono)(kMemMono);
}

void ReplaceAssemblySearchPaths(const dynamic_array<EngineString>& folders)
{
    if (s_AssemblySearchPaths == nullptr)
        s_AssemblySearchPaths = KAVRI_NEW(dynamic_array<EngineString>, kMemMono)(kMemMono);
    if (s_AssemblySearchPaths == nullptr)
        return;
    s_AssemblySearchPaths->clear();
    for (const EngineString& folder : folders)
        s_AssemblySearchPaths->push_back(EngineString(folder, kMemMono));
}

void SetScriptingRuntimeFolder(const EngineString& folder)
{
    if (s_ScriptingRuntimeFolder != nullptr)
        KAVRI_FREE(kMemMono, s_ScriptingRuntimeFolder);
    // The extra byte takes the terminator. If the allocation fails, the folder reads as null.
    s_ScriptingRuntimeFolder = static_cast<char*>(KAVRI_MALLOC(kMemMono, folder.size() + 1));
    if (s_ScriptingRuntimeFolder != nullptr)
        memcpy(s_ScriptingRuntimeFolder, folder.c_str(), folder.size() + 1);
}

void SetClassUserDataOffset(int offset)
{
    s_ClassUserDataOffset = offset;
}

void DestroyScriptingDomainState()
{
    if (s_AssemblySearchPaths != nullptr)
        KAVRI_DELETE(s_AssemblySearchPaths, kMemMono);
    // Null pointers let a repeated shut-down pass through and a later set-up start afresh.
    s_AssemblySearchPaths = nullptr;
    if (s_Sentinel != nullptr)
        KAVRI_DELETE(s_Sentinel, kMemMono);
    s_Sentinel = nullptr;
    if (s_ScriptingRuntimeFolder != nullptr)
        KAVRI_FREE(kMemMono, s_ScriptingRuntimeFolder);
    s_ScriptingRuntimeFolder = nullptr;
}
