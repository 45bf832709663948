// The Director module's place in the static module list: PlayableDirector, named for the module,
// and its internal calls at every start of the scripting domain.
#include "Modules/Director/Bindings/PlayableDirectorBindings.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Settings/ModuleStartup.h"

namespace
{
TypeRecord* const kDirectorTypes[] = {&kTypeRecordPlayableDirector};

void InitializeDirectorModule() {}
void CleanupDirectorModule() {}

void RegisterDirectorModule()
{
    SetModuleOfTypes("Director", kDirectorTypes, 1);
    RegisterModuleCallbacks(RegisterPlayableDirectorBindings, InitializeDirectorModule, CleanupDirectorModule);
}

StaticModuleRegistrar s_DirectorModule(kStaticModuleDirector, RegisterDirectorModule);
}
