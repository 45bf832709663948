// The grid module's place in the static module list: Grid, then GridLayout, named for the module,
// and their internal calls at every start of the scripting domain.
#include "Modules/Grid/Bindings/GridBindings.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Settings/ModuleStartup.h"

namespace
{
TypeRecord* const kGridTypes[] = {&kTypeRecordGrid, &kTypeRecordGridLayout};

void InitializeGridModule() {}
void CleanupGridModule() {}
void RegisterGridInternalCalls()
{
    RegisterGridBindings();
    RegisterGridLayoutBindings();
}

void RegisterGridModule()
{
    SetModuleOfTypes("Grid", kGridTypes, 2);
    RegisterModuleCallbacks(RegisterGridInternalCalls, InitializeGridModule, CleanupGridModule);
}

StaticModuleRegistrar s_GridModule(kStaticModuleGrid, RegisterGridModule);
}
