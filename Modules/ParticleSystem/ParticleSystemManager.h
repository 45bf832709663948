// The one record of all particle systems: the list of the systems the frame updates, the geometry
// jobs handed to the graphics device with their fences, the generator of automatic random seeds
// and the frame's delta times.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Jobs/JobFence.h"
#include "Runtime/Math/Random.h"

#include <cstdint>

class ParticleSystem;

struct ParticleSystemManager
{
    ParticleSystemManager();

    // Seeded from the wall-clock seconds by the xorshift128 seeding rule.
    void SeedFromTime(uint32_t seconds);
    uint32_t NextRandomSeed() { return seedState.Get(); }

    dynamic_array<ParticleSystem*> activeSystems;
    uint32_t geometryJobA;
    uint32_t geometryJobB;
    bool hasGeometryJobA;
    bool hasGeometryJobB;
    JobFence geometryFenceA;
    JobFence geometryFenceB;
    RandomState seedState;
    float deltaTime;
    float unscaledDeltaTime;
};

// Null before the class initialises and after it cleans up.
ParticleSystemManager* GetParticleSystemManager();
void SetParticleSystemManager(ParticleSystemManager* manager);

// The geometry jobs that read particle stores: their device handles and fences. A new fence waits
// for the one it replaces.
void SetPendingGeometryJobA(uint32_t jobHandle);
void SetPendingGeometryJobB(uint32_t jobHandle);
void SetPendingGeometryFenceA(const JobFence& fence);
void SetPendingGeometryFenceB(const JobFence& fence);
