/*
 * Holds the one table of player shell functions the scripting runtime calls, filled with defaults
 * from the start so that callers need no null test before a call.
 */
#include "Runtime/Mono/Manager/ScriptingHostProvider.h"

#include "Runtime/Containers/EngineString.h"
#include "Runtime/Files/FileFunctions.h"
#include "Runtime/Utilities/PathNameUtility.h"

namespace
{
// Clears the handle so the caller never reads a leftover one, then gives the name back unchanged.
const char* NoPlugin(const char* name, void** outHandle)
{
    if (outHandle != nullptr)
        *outHandle = nullptr;
    return name;
}

void NoDebuggerWait() {}

EngineString DataFolderRuntimeFolder()
{
    return JoinPath(GetDataFolder(), EngineString("Mono"));
}

// constinit fills the table at compile time, so it works even during other static initialisation.
constinit ScriptingHostProvider s_ScriptingHostProvider = {NoPlugin, NoDebuggerWait, NoDebuggerWait, DataFolderRuntimeFolder};
}

void SetScriptingHostProvider(const ScriptingHostProvider& provider)
{
    // Each member falls back separately, so a provider may set just one.
    s_ScriptingHostProvider.loadPlugin = provider.loadPlugin != nullptr ? provider.loadPlugin : NoPlugin;
    s_ScriptingHostProvider.waitForNativeDebugger = provider.waitForNativeDebugger != nullptr ? provider.waitForNativeDebugger : NoDebuggerWait;
    s_ScriptingHostProvider.waitForManagedDebugger = provider.waitForManagedDebugger != nullptr ? provider.waitForManagedDebugger : NoDebuggerWait;
    s_ScriptingHostProvider.getManagedRuntimeFolder =
        provider.getManagedRuntimeFolder != nullptr ? provider.getManagedRuntimeFolder : DataFolderRuntimeFolder;
}

const ScriptingHostProvider& GetScriptingHostProvider()
{
    return s_ScriptingHostProvider;
}
