// The image conversion module's place in the static module list: its scripting calls; it has no
// work at engine start or cleanup.
#include "Modules/ImageConversion/ImageConversionBindings.h"
#include "Runtime/Settings/ModuleStartup.h"

namespace
{
void InitializeImageConversionModule() {}
void CleanupImageConversionModule() {}

void RegisterImageConversionModule()
{
    RegisterModuleCallbacks(RegisterImageConversionBindings, InitializeImageConversionModule, CleanupImageConversionModule);
}

StaticModuleRegistrar s_ImageConversionModule(kStaticModuleImageConversion, RegisterImageConversionModule);
}
