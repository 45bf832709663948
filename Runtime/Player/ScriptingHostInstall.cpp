// The player's services the scripting runtime calls, and what an assembly load asks of script
// serialization: installed by static registration, so the linked player always has them.
#include "Runtime/Containers/EngineString.h"
#include "Runtime/Mono/ManagedCall.h"
#include "Runtime/Mono/Manager/ScriptReloadHooks.h"
#include "Runtime/Mono/Manager/ScriptingHostProvider.h"
#include "Runtime/Mono/Serialization/SerializationHandlerSets.h"
#include "Runtime/Player/AdvertisingIdentifierService.h"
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

// The script's delegate gets (identifier, tracking enabled, error); its exception goes back to the
// service, which reports it.
void InvokeAdvertisingDelegate(void* managedDelegate, const EngineString& identifier, bool trackingEnabled,
    const EngineString& errorMessage, void** exception)
{
    ManagedCall call = ManagedCall::PrepareByName(static_cast<MonoObject*>(managedDelegate), "Invoke");
    call.AddString(identifier.c_str());
    call.AddBool(trackingEnabled);
    call.AddString(errorMessage.c_str());
    call.logException = false;
    call.Invoke(reinterpret_cast<MonoObject**>(exception));
}

bool InstallAdvertisingDelegateInvoker()
{
    SetAdvertisingDelegateInvoker(InvokeAdvertisingDelegate);
    return true;
}

const bool s_AdvertisingDelegateInvokerInstalled = InstallAdvertisingDelegateInvoker();

// After every load of the script assemblies the handler sets are made again for the classes just
// loaded (they also install the script components' field transfers), so that scenes read and
// write their scripts' fields.
const ScriptReloadProvider kScriptSerializationReload = {
    nullptr,
    DestroySerializationHandlerSets,
    CreateSerializationHandlerSets,
    nullptr,
    nullptr,
};

bool InstallScriptSerializationReload()
{
    SetScriptReloadProvider(&kScriptSerializationReload);
    return true;
}

const bool s_ScriptSerializationReloadInstalled = InstallScriptSerializationReload();
}
