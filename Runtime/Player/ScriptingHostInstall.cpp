// The player's services the scripting runtime calls: installed by static registration, so the
// linked player always has them.
#include "Runtime/Containers/EngineString.h"
#include "Runtime/Mono/Manager/ScriptingHostProvider.h"
#include "Runtime/Player/DataFolder.h"
#include "Runtime/Player/DebuggerWait.h"
#include "Runtime/Player/NativePlugins.h"

namespace
{
const char* LoadPluginForScripting(const char* name, void** outHandle)
{
    return LoadPlugin(name, outHandle);
}

bool InstallScriptingHost()
{
    SetScriptingHostProvider(ScriptingHostProvider{LoadPluginForScripting, WaitForNativeDebugger, WaitForManagedDebugger, GetManagedRuntimeFolder});
    return true;
}

const bool s_ScriptingHostInstalled = InstallScriptingHost();
}
