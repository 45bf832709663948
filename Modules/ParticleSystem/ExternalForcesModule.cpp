// The ExternalForcesModule's defaults, stored form, wind-zone copy, the directional and spherical
// pushes and animated properties.
#include "Modules/ParticleSystem/ExternalForcesModule.h"

#include "Modules/ParticleSystem/ParticleModulePropertyBinding.h"
#include "Modules/ParticleSystem/ParticleSystem.h"
#include "Modules/ParticleSystem/ParticleSystemMainState.h"
#include "Modules/ParticleSystem/ParticleSystemModules.h"
#include "Modules/ParticleSystem/ParticleSystemParticles.h"
#include "Modules/ParticleSystem/ParticleSystemRuntimeState.h"
#include "Modules/ParticleSystem/ParticleSystemUpdateData.h"
#include "Runtime/Effects/WindZoneListProvider.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Intersection.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Serialization/PPtrRemapTransfer.h"
#include "Runtime/Serialization/StreamReadTransfer.h"
#include "Runtime/Serialization/StreamWriteTransfer.h"
#include "Runtime/Serialization/TypeTreeBuildTransfer.h"
#include "Runtime/Serialization/TypeTreeReadTransfer.h"

#include <xmmintrin.h>

#include <cfloat>
#include <cmath>

// Moves particles by the scene's wind zones in two stages that share the block at windZones in the
// update record. AllocateWindZones sizes the block, GatherWindZones fills it with strengths
// already worked out for the current wind time, and FreeWindZones gives it back once Update is
// done with it. Update brings each zone into the simulation space, picks a push by the zone's mode
// and adds to the velocities four particles at a time. The binding at the end lets animation reach
// the enabled flag and the multiplier by index.
ExternalForcesModule::ExternalForcesModule(MemLabel label)
{
    (void)label;
    Reset();
}

void ExternalForcesModule::Reset()
{
    enabled = 0;
    multiplier = 1.0f;
}

template<class TransferFunction>
void ExternalForcesModule::Transfer(TransferFunction& transfer)
{
    ParticleSystemModule::Transfer(transfer);
    transfer.Transfer(multiplier, "multiplier");
}

INSTANTIATE_PARTICLE_MODULE_TRANSFER(ExternalForcesModule)

float ComputeWindZonePulseStrength(float windMain, float pulseMagnitude, float pulseFrequency, float time)
{
    const float a = 3.1415927f * time * pulseFrequency;
    // The three cosines drift in and out of step, with periods of 2, 16/3 and 40 seconds divided
    // by pulseFrequency. At time 0 their sum is 3, so a windMain of 2 with magnitude 1 gives (3 *
    // 0.333 + 1) * 2 = 3.998. Magnitude 0 leaves windMain as it is, and a magnitude well above 1
    // can turn the sign.
    return ((std::cos(a) + std::cos(0.375f * a) + std::cos(0.05f * a)) * 0.333f * pulseMagnitude + 1.0f) * windMain;
}

void ExternalForcesModule::AllocateWindZones(ParticleSystemUpdateData& context)
{
    const WindZoneListProvider* provider = GetWindZoneListProvider();
    const size_t count = provider != nullptr ? provider->getZoneCount() : 0;
    context.windZones = KavriMalloc(count * sizeof(WindZoneSnapshot), 16, kMemTempJobAlloc, 0, __FILE__, __LINE__);
    // A failed allocation leaves a count of 0, which the later steps take as no wind. The old
    // pointer is overwritten, so each call needs its FreeWindZones before the next.
    context.windZoneCount = context.windZones != nullptr ? uint32_t(count) : 0;
}

void ExternalForcesModule::GatherWindZones(ParticleSystemUpdateData& context)
{
    const WindZoneListProvider* provider = GetWindZoneListProvider();
    context.windTime = provider != nullptr ? provider->getWindTime() : 0.0f;
    if (provider == nullptr || context.windZones == nullptr || context.windZoneCount == 0)
    {
        context.windZoneCount = 0;
        return;
    }
    dynamic_array<WindZoneListEntry> entries(kMemTempAlloc);
    // Sized by what the block was allocated for, not by a new count, and left uninitialised
    // because only the first copied entries are read.
    entries.resize_uninitialized(context.windZoneCount);
    // The list cannot change between the two walks (both on the main thread); fewer copied keeps
    // fewer.
    const size_t copied = provider->copyZones(entries.data(), entries.size());
    WindZoneSnapshot* zones = static_cast<WindZoneSnapshot*>(context.windZones);
    for (size_t i = 0; i < copied; ++i)
    {
        const WindZoneListEntry& e = entries[i];
        WindZoneSnapshot& z = zones[i];
        const Vector3f position = e.localToWorld.GetPosition();
        z.position[0] = position.x;
        z.position[1] = position.y;
        z.position[2] = position.z;
        for (int c = 0; c < 3; ++c)
            z.direction[c] = e.localToWorld.Get(c, 2);
        z.mode = e.mode;
        z.radius = e.radius;
        z.strength = ComputeWindZonePulseStrength(e.windMain, e.pulseMagnitude, e.pulseFrequency, context.windTime);
    }
    context.windZoneCount = uint32_t(copied);
}

void ExternalForcesModule::FreeWindZones(ParticleSystemUpdateData& context)
{
    // Freed by the pointer: an empty list still owns the one byte a zero-size allocation gives.
    if (context.windZones != nullptr)
        KavriFree(context.windZones, kMemTempJobAlloc);
    context.windZones = nullptr;
    context.windZoneCount = 0;
}

namespace
{
// The push does not depend on position, so it is computed once and added to whole groups of four.
// With end at 5 the second group also writes lanes 5 to 7, so the arrays must be 16-byte aligned
// and have storage up to the next multiple of four.
void ApplyDirectionalWind(ParticleSystemParticles& p, size_t first, size_t end, const Vector3f& d, __m128 s)
{
    const __m128 dx = _mm_mul_ps(_mm_set1_ps(d.x), s), dy = _mm_mul_ps(_mm_set1_ps(d.y), s), dz = _mm_mul_ps(_mm_set1_ps(d.z), s);
    for (size_t g = first; g < end; g += 4)
    {
        float* vx = p.velocity[0].data() + g;
        float* vy = p.velocity[1].data() + g;
        float* vz = p.velocity[2].data() + g;
        _mm_store_ps(vx, _mm_add_ps(_mm_load_ps(vx), dx));
        _mm_store_ps(vy, _mm_add_ps(_mm_load_ps(vy), dy));
        _mm_store_ps(vz, _mm_add_ps(_mm_load_ps(vz), dz));
    }
}

// Refined reciprocal square root: the estimate scaled just below 1 and held finite, one Newton step.
inline __m128 ReciprocalSqrt(__m128 q)
{
    __m128 r = _mm_mul_ps(_mm_rsqrt_ps(q), _mm_set1_ps(1.0f - 3.0f * 5.9604645e-8f));
    // For a q of 0 the estimate is infinite, and 0 times infinity in the step below would be NaN.
    // The cap avoids that, but the final product still overflows there, so the caller must mask
    // such lanes.
    r = _mm_min_ps(r, _mm_set1_ps(FLT_MAX));
    return _mm_mul_ps(_mm_mul_ps(r, _mm_set1_ps(0.5f)), _mm_sub_ps(_mm_set1_ps(3.0f + 2.3841858e-7f), _mm_mul_ps(_mm_mul_ps(q, r), r)));
}

void ApplySphericalWind(ParticleSystemParticles& p, size_t first, size_t end, const Vector3f& centre, float radius, __m128 s)
{
    const __m128 cx = _mm_set1_ps(centre.x), cy = _mm_set1_ps(centre.y), cz = _mm_set1_ps(centre.z);
    const __m128 invRadius = _mm_set1_ps(1.0f / radius);
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 tiny = _mm_set1_ps(1e-30f);
    for (size_t g = first; g < end; g += 4)
    {
        const __m128 dx = _mm_sub_ps(cx, _mm_load_ps(p.position[0].data() + g));
        const __m128 dy = _mm_sub_ps(cy, _mm_load_ps(p.position[1].data() + g));
        const __m128 dz = _mm_sub_ps(cz, _mm_load_ps(p.position[2].data() + g));
        const __m128 q = _mm_add_ps(_mm_add_ps(_mm_mul_ps(dx, dx), _mm_mul_ps(dy, dy)), _mm_mul_ps(dz, dz));
        const __m128 r = ReciprocalSqrt(q);
        // Without the upper clamp a particle at distance 7 from a zone of radius 4 would have u =
        // 1.75 and a negative falloff, which reverses the push.
        const __m128 u = _mm_min_ps(one, _mm_max_ps(_mm_setzero_ps(), _mm_mul_ps(_mm_sqrt_ps(q), invRadius)));
        // A particle at the zone's position is not pushed (its direction is undefined).
        const __m128 pushed = _mm_cmpgt_ps(q, tiny);
        // r turns the offset into a unit vector, so the push is s * (1 - u * u), towards the zone
        // for a positive strength. At distance 2 of radius 4, u is 0.5 and an s of 0.2 gives 0.15.
        // The AND also clears an infinity or NaN in a masked lane.
        const __m128 f = _mm_and_ps(pushed, _mm_mul_ps(_mm_mul_ps(s, _mm_sub_ps(one, _mm_mul_ps(u, u))), r));
        float* vx = p.velocity[0].data() + g;
        float* vy = p.velocity[1].data() + g;
        float* vz = p.velocity[2].data() + g;
        _mm_store_ps(vx, _mm_add_ps(_mm_load_ps(vx), _mm_mul_ps(dx, f)));
        _mm_store_ps(vy, _mm_add_ps(_mm_load_ps(vy), _mm_mul_ps(dy, f)));
        _mm_store_ps(vz, _mm_add_ps(_mm_load_ps(vz), _mm_mul_ps(dz, f)));
    }
}
} // namespace

void ExternalForcesModule::Update(const ParticleSystemUpdateData& context, ParticleSystemParticles& particles, size_t first, size_t end,
    const float deltaTimes[4]) const
{
    const size_t count = particles.GetParticleCount();
    end = end < count ? end : count;
    // The aligned loads need a group start, so a first of 6 becomes 4 and particles 4 and 5 are
    // pushed too. Callers that split the particles must meet on multiples of four, or the shared
    // group is pushed twice.
    first &= ~size_t(3);
    if (first >= end || context.windZones == nullptr || context.windZoneCount == 0)
        return;
    const ParticleSystemRuntimeState& state = *context.runtimeState;
    const AABB box((state.boundsMin + state.boundsMax) * 0.5f, (state.boundsMax - state.boundsMin) * 0.5f);
    const bool world = LoadMainSetting(context.mainState->moveWithTransform) == kParticleSimulationSpaceWorld;
    const __m128 steps = _mm_loadu_ps(deltaTimes);
    const WindZoneSnapshot* zones = static_cast<const WindZoneSnapshot*>(context.windZones);
    for (uint32_t i = 0; i < context.windZoneCount; ++i)
    {
        const WindZoneSnapshot& zone = zones[i];
        Vector3f position(zone.position[0], zone.position[1], zone.position[2]);
        Vector3f direction(zone.direction[0], zone.direction[1], zone.direction[2]);
        if (!world)
        {
            // The position moves as a point and the direction as a vector, without the
            // translation. The radius stays as given, so a scaled transform changes the zone's
            // reach in world terms.
            position = state.worldToLocal.MultiplyPoint3(position);
            direction = state.worldToLocal.MultiplyVector3(direction);
        }
        const __m128 s = _mm_mul_ps(_mm_set1_ps(zone.strength * multiplier), steps);
        if (zone.mode == 1)
        {
            // Zones that cannot reach the particles' last box are skipped before any particle.
            if (IntersectAABBSphere(box, Sphere(position, zone.radius)))
                ApplySphericalWind(particles, first, end, position, zone.radius, s);
        }
        else if (zone.mode == 0)
            ApplyDirectionalWind(particles, first, end, direction, s);
    }
}

namespace
{
// The index in GetFloatValue and SetFloatValue is the place in this list, so a new path needs the
// count in RegisterProperties and both methods changed with it.
const char* const kExternalForcesPaths[] = {
    "ExternalForcesModule.enabled",
    "ExternalForcesModule.multiplier",
};

class ExternalForcesModuleBinding : public ParticleModulePropertyBinding
{
public:
    void RegisterProperties(EntryList& entries) const override { RegisterPaths(entries, kExternalForcesPaths, 2, 1u); }

    float GetFloatValue(ParticleSystem& system, int index) const override
    {
        ExternalForcesModule& module = system.GetModules().externalForces;
        if (index == 0)
            return BoolToFloat(module.GetEnabled());
        return index == 1 ? module.multiplier : 0.0f;
    }

    void SetFloatValue(ParticleSystem& system, int index, float value) const override
    {
        ExternalForcesModule& module = system.GetModules().externalForces;
        if (index == 0)
            module.SetEnabled(FloatToBool(value));
        else if (index == 1)
            module.multiplier = value;
    }
};

const ExternalForcesModuleBinding s_ExternalForcesModuleBinding;
// Takes the address of the binding, which is defined first in this file and so is already
// constructed when the registrar is.
const ParticleModulePropertyBindingRegistrar s_ExternalForcesModuleBindingRegistrar(kParticleBindingExternalForcesModule, &s_ExternalForcesModuleBinding);
} // namespace
