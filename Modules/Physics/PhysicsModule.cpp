// The physics module's place in the static module list. Its classes start the kit themselves
// (PhysicsManager's class start-up); the scripting calls come with the physics bindings, the
// collision argument of script handlers and the module's interface object are installed here.
#include "Modules/Physics/PhysicsManagedCollision.h"
#include "Modules/Physics/PhysicsModuleInterface.h"
#include "Runtime/Settings/ModuleStartup.h"

namespace
{
void RegisterPhysicsBindings() {}
// Script handlers with a "Collision" argument get it built from the buffered record; audio
// sources read their bodies' velocities.
void InitializePhysicsModule()
{
    InstallManagedCollisionArgument();
    InstallPhysicsModuleInterface();
}
void CleanupPhysicsModule()
{
    RemovePhysicsModuleInterface();
    RemoveManagedCollisionArgument();
}

void RegisterPhysicsModule()
{
    RegisterModuleCallbacks(RegisterPhysicsBindings, InitializePhysicsModule, CleanupPhysicsModule);
}

StaticModuleRegistrar s_PhysicsModule(kStaticModulePhysics, RegisterPhysicsModule);
}
