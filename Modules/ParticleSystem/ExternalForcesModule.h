// External forces: the scene's wind zones push the particles. The update's preparation (main
// thread) copies every zone's position, direction, mode, radius and pulsing strength into the
// update record; the module's step in the update job reads only that copy.
#pragma once

#include "Modules/ParticleSystem/ParticleSystemModule.h"
#include "Runtime/Memory/MemoryLabels.h"

#include <cstddef>
#include <cstdint>

class ParticleSystemParticles;
struct ParticleSystemUpdateData;

// One wind zone as the update saw it: nine 32-bit words.
struct WindZoneSnapshot
{
    // World space: the zone transform's translation and its local z axis (not normalised, it
    // carries the transform's scale).
    float position[3];
    float direction[3];
    // 0 directional, 1 spherical; any other mode pushes nothing.
    int32_t mode;
    float radius;
    float strength;
};
static_assert(sizeof(WindZoneSnapshot) == 36, "nine words per zone");

class ExternalForcesModule : public ParticleSystemModule
{
public:
    explicit ExternalForcesModule(MemLabel label);
    static const char* GetTypeString() { return "ExternalForcesModule"; }

    // Off, every field at its default.
    void Reset();

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // Main thread, in the update's preparation: room for every listed zone (a zero-zone list still
    // owns its one-byte block), then the zones and their strengths at the time since level load.
    static void AllocateWindZones(ParticleSystemUpdateData& context);
    static void GatherWindZones(ParticleSystemUpdateData& context);
    // The update's clean-up: frees the copy by its pointer (whatever the count) and zeroes both.
    static void FreeWindZones(ParticleSystemUpdateData& context);

    // Adds every zone's push times deltaTimes[lane] to the velocity of particles [first, end).
    void Update(const ParticleSystemUpdateData& context, ParticleSystemParticles& particles, size_t first, size_t end, const float deltaTimes[4]) const;

    float multiplier;
};

// The pulsing strength of a zone at time seconds.
float ComputeWindZonePulseStrength(float windMain, float pulseMagnitude, float pulseFrequency, float time);
