// The physics module's place in the static module list. Its classes start the kit themselves
// (PhysicsManager's class start-up); the scripting calls come with the physics bindings.
#include "Runtime/Settings/ModuleStartup.h"

namespace
{
void RegisterPhysicsBindings() {}
void InitializePhysicsModule() {}
void CleanupPhysicsModule() {}

void RegisterPhysicsModule()
{
    RegisterModuleCallbacks(RegisterPhysicsBindings, InitializePhysicsModule, CleanupPhysicsModule);
}

StaticModuleRegistrar s_PhysicsModule(kStaticModulePhysics, RegisterPhysicsModule);
}
