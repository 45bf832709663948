// The particle system module's place in the static module list: its two classes named for the
// module, the module interface object made at engine start and freed at cleanup, and its internal
// calls at every start of the scripting domain.
#include "Modules/ParticleSystem/Bindings/ParticleSystemBindings.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Settings/ModuleStartup.h"

void CreateParticleSystemModuleInterface();
void ReleaseParticleSystemModuleInterface();

namespace
{
TypeRecord* const kParticleSystemTypes[] = {&kTypeRecordParticleSystem, &kTypeRecordParticleSystemRenderer};

void RegisterParticleSystemModule()
{
    // The classes' records and functions are in place from their files' static registration.
    SetModuleOfTypes("ParticleSystem", kParticleSystemTypes, int(sizeof(kParticleSystemTypes) / sizeof(kParticleSystemTypes[0])));
    RegisterModuleCallbacks(RegisterParticleSystemBindings, CreateParticleSystemModuleInterface, ReleaseParticleSystemModuleInterface);
}

StaticModuleRegistrar s_ParticleSystemModule(kStaticModuleParticleSystem, RegisterParticleSystemModule);
} // namespace
