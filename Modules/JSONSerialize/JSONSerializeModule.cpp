// The JSON module's place in the static module list and its module callbacks: the JsonUtility
// scripting calls, and the JSON command tables rebuilt after every script assembly load.
#include "Modules/JSONSerialize/ControllerMappingJson.h"
#include "Modules/JSONSerialize/JsonUtility.h"
#include "Runtime/Input/ControllerMapping.h"
#include "Runtime/Input/InputDeviceDescriptor.h"
#include "Runtime/Mono/Serialization/SerializationCommandCache.h"
#include "Runtime/Settings/CallbackLists.h"
#include "Runtime/Settings/ModuleStartup.h"

namespace
{
void RegisterJSONSerializeInternalCalls()
{
    RegisterJsonUtilityBindings();
}

void InitializeJSONSerializeModule()
{
    GetEngineEventCallbacks().scriptAssembliesLoaded.Register(BuildJsonCommandTables);
    RegisterSerializationCacheExtension(PrebuildJsonCommandLists);
    InstallControllerMappingJson();
}

void CleanupJSONSerializeModule()
{
    GetEngineEventCallbacks().scriptAssembliesLoaded.Unregister(BuildJsonCommandTables);
    UnregisterSerializationCacheExtension(PrebuildJsonCommandLists);
    SetControllerMappingJsonFunction(nullptr);
    SetInputDeviceDescriptorWriter(nullptr);
}

void RegisterJSONSerializeModule()
{
    RegisterModuleCallbacks(RegisterJSONSerializeInternalCalls, InitializeJSONSerializeModule, CleanupJSONSerializeModule);
}

StaticModuleRegistrar s_JSONSerializeModule(kStaticModuleJSONSerialize, RegisterJSONSerializeModule);
}
