// The sprite mask module's place in the static module list: its class named for the module and
// its internal calls at every start of the scripting domain; no work at engine start or cleanup.
#include "Modules/SpriteMask/SpriteMaskBindings.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Settings/ModuleStartup.h"

namespace
{
TypeRecord* const kSpriteMaskTypes[] = {&kTypeRecordSpriteMask};

void InitializeSpriteMaskModule() {}
void CleanupSpriteMaskModule() {}

void RegisterSpriteMaskModule()
{
    SetModuleOfTypes("SpriteMask", kSpriteMaskTypes, 1);
    RegisterModuleCallbacks(RegisterSpriteMaskInternalCalls, InitializeSpriteMaskModule, CleanupSpriteMaskModule);
}

StaticModuleRegistrar s_SpriteMaskModule(kStaticModuleSpriteMask, RegisterSpriteMaskModule);
}
