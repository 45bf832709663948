// The internal calls of "KavriEngine.ParticleSystem/Particle": one particle's current size and
// colour through the system's size and colour modules.
#include "Modules/ParticleSystem/Bindings/ParticleBindingSupport.h"

#include "Modules/ParticleSystem/ColorBySpeedModule.h"
#include "Modules/ParticleSystem/ColorModule.h"
#include "Modules/ParticleSystem/ManagedParticle.h"
#include "Modules/ParticleSystem/ParticleSystemModules.h"
#include "Modules/ParticleSystem/ParticleSystemParticles.h"
#include "Modules/ParticleSystem/SizeBySpeedModule.h"
#include "Modules/ParticleSystem/SizeModule.h"

#include <cstring>

namespace
{
// Tells a script what size and colour one particle has at this moment. Each entry first turns the
// system reference into its native system, which raises when that fails, then works on a local
// copy of the managed record. The record's start size or own colour is the first value; the
// enabled size or colour module changes it, and the matching by-speed module then works on that
// result. The name and function tables below pair the entries by position and leave the file as
// one group record.
void CurrentSize(ParticleSystem& system, const ManagedParticle& particle, bool threeAxes, float size[3])
{
    size[0] = particle.startSize.x;
    size[1] = particle.startSize.y;
    size[2] = particle.startSize.z;
    const ParticleSystemModules& modules = system.GetModules();
    if (modules.size.GetEnabled())
        modules.size.GetCurrentSize(particle, threeAxes, size);
    if (modules.sizeBySpeed.GetEnabled())
        modules.sizeBySpeed.GetCurrentSize(particle, threeAxes, size);
}

// Copied as bytes, so the read asks no alignment of the managed address and the modules never hold
// a pointer into script memory.
ManagedParticle Copy(const ManagedParticle* particle)
{
    ManagedParticle record;
    std::memcpy(&record, particle, sizeof(record));
    return record;
}

KAVRI_PARTICLE_BINDING float Particle_GetCurrentSize(MonoObject* system, const ManagedParticle* particle)
{
    ParticleSystem* owner = GetModuleParticleSystem(&system);
    float size[3];
    // The flag asks for a single axis, so only x is meaningful to return.
    CurrentSize(*owner, Copy(particle), false, size);
    return size[0];
}

KAVRI_PARTICLE_BINDING void Particle_INTERNAL_CALL_GetCurrentSize3D(MonoObject* system, const ManagedParticle* particle, Vector3f* out)
{
    ParticleSystem* owner = GetModuleParticleSystem(&system);
    float size[3];
    CurrentSize(*owner, Copy(particle), true, size);
    // One size axis: the other two follow x.
    if (!owner->GetParticles().uses3DSize)
        size[1] = size[2] = size[0];
    const Vector3f value(size[0], size[1], size[2]);
    std::memcpy(out, &value, sizeof(value));
}

KAVRI_PARTICLE_BINDING void Particle_INTERNAL_CALL_GetCurrentColor(MonoObject* system, const ManagedParticle* particle, ColorRGBA32* out)
{
    ParticleSystem* owner = GetModuleParticleSystem(&system);
    const ManagedParticle record = Copy(particle);
    // With both colour modules off this value goes back unchanged.
    ColorRGBA32 color = record.color;
    const ParticleSystemModules& modules = owner->GetModules();
    if (modules.color.GetEnabled())
        modules.color.EvaluateParticleColor(record, color);
    if (modules.colorBySpeed.GetEnabled())
        modules.colorBySpeed.EvaluateParticleColor(record, color);
    std::memcpy(out, &color, sizeof(color));
}

// A name's index must be that of its function below; the closing null ends the walk.
const char* const kNames[] = {
    "KavriEngine.ParticleSystem/Particle::GetCurrentSize",
    "KavriEngine.ParticleSystem/Particle::INTERNAL_CALL_GetCurrentSize3D",
    "KavriEngine.ParticleSystem/Particle::INTERNAL_CALL_GetCurrentColor",
    nullptr,
};
const void* const kFunctions[] = {
    reinterpret_cast<const void*>(&Particle_GetCurrentSize),
    reinterpret_cast<const void*>(&Particle_INTERNAL_CALL_GetCurrentSize3D),
    reinterpret_cast<const void*>(&Particle_INTERNAL_CALL_GetCurrentColor),
    nullptr,
};
// Catches an entry added to one table only; two swapped entries would still pass.
static_assert(sizeof(kNames) == sizeof(kFunctions), "one function per name");
} // namespace

// Without extern a namespace-scope constant is local to its file, and the registration could not
// link to it.
extern const ParticleBindingGroup kParticleBindingsParticle = {"ParticleSystem/Particle", kNames, kFunctions};
