// The JSON module's place in the static module list and its module callbacks.
#include "Runtime/Settings/ModuleStartup.h"

namespace
{
// The scripting calls (JsonUtility) and their command tables register here as they are added;
// until then the module has no native work at start-up or shutdown.
void RegisterJSONSerializeInternalCalls()
{
}

void InitializeJSONSerializeModule()
{
}

void CleanupJSONSerializeModule()
{
}

void RegisterJSONSerializeModule()
{
    RegisterModuleCallbacks(RegisterJSONSerializeInternalCalls, InitializeJSONSerializeModule, CleanupJSONSerializeModule);
}

StaticModuleRegistrar s_JSONSerializeModule(kStaticModuleJSONSerialize, RegisterJSONSerializeModule);
}
