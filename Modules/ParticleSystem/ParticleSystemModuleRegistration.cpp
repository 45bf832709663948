// The particle system module's place in the static module list. It has no scripting calls and no
// work at engine start or cleanup yet: its class callbacks (ParticleSystem.cpp) make and free the
// property-binding table.
#include "Runtime/Settings/ModuleStartup.h"

namespace
{
void RegisterParticleSystemBindings() {}
void InitializeParticleSystemModule() {}
void CleanupParticleSystemModule() {}

void RegisterParticleSystemModule()
{
    RegisterModuleCallbacks(RegisterParticleSystemBindings, InitializeParticleSystemModule, CleanupParticleSystemModule);
}

StaticModuleRegistrar s_ParticleSystemModule(kStaticModuleParticleSystem, RegisterParticleSystemModule);
} // namespace
