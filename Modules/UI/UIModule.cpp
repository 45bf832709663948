// The UI module's place in the static module list: its classes' module name and its scripting
// calls; the classes' factories and callbacks are installed by their own files.
#include "Modules/UI/UIBindings.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Settings/ModuleStartup.h"

namespace
{
void InitializeUIModule() {}
void CleanupUIModule() {}

void RegisterUIModule()
{
    TypeRecord* const types[] = {&kTypeRecordCanvasRenderer, &kTypeRecordCanvasGroup, &kTypeRecordCanvas};
    SetModuleOfTypes("UI", types, 3);
    RegisterModuleCallbacks(RegisterUIModuleBindings, InitializeUIModule, CleanupUIModule);
}

StaticModuleRegistrar s_UIModule(kStaticModuleUI, RegisterUIModule);
}
