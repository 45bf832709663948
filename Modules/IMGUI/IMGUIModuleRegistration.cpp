// The GUI module's place in the static module list: its scripting calls, and the module object
// with its frame and repaint hooks started and stopped with the engine.
#include "Modules/IMGUI/IMGUIBindings.h"
#include "Modules/IMGUI/IMGUIModule.h"
#include "Runtime/Settings/ModuleStartup.h"

namespace
{
void RegisterIMGUIModule()
{
    RegisterModuleCallbacks(RegisterIMGUIBindings, InitializeIMGUIModule, CleanupIMGUIModule);
}

StaticModuleRegistrar s_IMGUIModule(kStaticModuleIMGUI, RegisterIMGUIModule);
}
