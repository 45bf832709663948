// The navigation module's place in the static module list. Its classes, player-loop slots and
// internal calls come with the navigation manager; for now it has no work at start or cleanup.
#include "Runtime/Settings/ModuleStartup.h"

namespace
{
void RegisterAIInternalCalls() {}
void InitializeAIModule() {}
void CleanupAIModule() {}

void RegisterAIModule()
{
    RegisterModuleCallbacks(RegisterAIInternalCalls, InitializeAIModule, CleanupAIModule);
}

StaticModuleRegistrar s_AIModule(kStaticModuleAI, RegisterAIModule);
}
