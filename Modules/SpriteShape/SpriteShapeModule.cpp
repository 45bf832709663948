// The sprite-shape module's place in the static module list: its one internal call at every
// start of the scripting domain; nothing to do at engine start or cleanup.
#include "Modules/SpriteShape/SpriteShapeUtility.h"
#include "Runtime/Settings/ModuleStartup.h"

namespace
{
void InitializeSpriteShapeModule() {}
void CleanupSpriteShapeModule() {}

void RegisterSpriteShapeModule()
{
    RegisterModuleCallbacks(RegisterSpriteShapeInternalCalls, InitializeSpriteShapeModule, CleanupSpriteShapeModule);
}

StaticModuleRegistrar s_SpriteShapeModule(kStaticModuleSpriteShape, RegisterSpriteShapeModule);
}
