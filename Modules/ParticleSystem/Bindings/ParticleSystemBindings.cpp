// The registration of the particle system's internal calls over the groups of this folder.
#include "Modules/ParticleSystem/Bindings/ParticleSystemBindings.h"

#include "Runtime/Mono/ScriptingInternalCalls.h"

// Hands the particle system's internal calls to the scripting runtime, group by group. The list
// file is included twice under different macro meanings, first to declare the group records
// defined in the other binding files, then to collect their addresses, so its order is the
// registration order. The class table is a separate, hand-written statement of the expected
// classes and call counts, which the registration itself does not read.
#define PARTICLE_BINDING_GROUP(Name) extern const ParticleBindingGroup kParticleBindings##Name;
#include "Modules/ParticleSystem/Bindings/ParticleSystemBindingGroups.def"
#undef PARTICLE_BINDING_GROUP

namespace
{
// Addresses of external objects are constants, so this array is ready before any dynamic
// initialisation runs.
const ParticleBindingGroup* const kGroups[] = {
#define PARTICLE_BINDING_GROUP(Name) &kParticleBindings##Name,
#include "Modules/ParticleSystem/Bindings/ParticleSystemBindingGroups.def"
#undef PARTICLE_BINDING_GROUP
};
} // namespace

// Rows stand in group order, and each number counts a group's names without the closing null.
// Adding a call means raising its row, or the table tests fail.
const ParticleBindingClass kParticleBindingClasses[] = {
    {"ParticleSystem/MainModule", 74},
    {"ParticleSystem/EmissionModule", 14},
    {"ParticleSystem/ShapeModule", 64},
    {"ParticleSystem/VelocityOverLifetimeModule", 20},
    {"ParticleSystem/LimitVelocityOverLifetimeModule", 32},
    {"ParticleSystem/InheritVelocityModule", 8},
    {"ParticleSystem/ForceOverLifetimeModule", 18},
    {"ParticleSystem/ColorOverLifetimeModule", 4},
    {"ParticleSystem/ColorBySpeedModule", 6},
    {"ParticleSystem/SizeOverLifetimeModule", 16},
    {"ParticleSystem/SizeBySpeedModule", 18},
    {"ParticleSystem/RotationOverLifetimeModule", 16},
    {"ParticleSystem/RotationBySpeedModule", 18},
    {"ParticleSystem/ExternalForcesModule", 4},
    {"ParticleSystem/NoiseModule", 52},
    {"ParticleSystem/CollisionModule", 49},
    {"ParticleSystem/TriggerModule", 15},
    {"ParticleSystem/SubEmittersModule", 17},
    {"ParticleSystem/TextureSheetAnimationModule", 35},
    {"ParticleSystem/LightsModule", 24},
    {"ParticleSystem/TrailModule", 36},
    {"ParticleSystem/CustomDataModule", 10},
    {"ParticleSystem/Particle", 3},
    {"ParticleSystem", 53},
    {"ParticleSystemRenderer", 34},
    {"ParticleCollisionEvent", 1},
    {"ParticleSystemExtensionsImpl", 6},
};
const uint32_t kParticleBindingClassCount = uint32_t(sizeof(kParticleBindingClasses) / sizeof(kParticleBindingClasses[0]));

uint32_t GetParticleBindingGroupCount() { return uint32_t(sizeof(kGroups) / sizeof(kGroups[0])); }
// The index is not checked and must be below the group count.
const ParticleBindingGroup& GetParticleBindingGroup(uint32_t index) { return *kGroups[index]; }

// Keeps no record of having run, so calling it again hands over the full set again. The tables
// travel without a length, which is why both need their closing null.
void RegisterParticleSystemBindings()
{
    for (const ParticleBindingGroup* group : kGroups)
        RegisterInternalCallTable(group->names, group->functions);
}
