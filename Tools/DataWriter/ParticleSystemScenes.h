// Particle systems written by their own transfer: a scene file of game objects with a transform and
// a particle system each (every module node present), from a small description; and the seeds of
// the particle system fuzzer (the component's stored form read by the stream and type-tree
// readers).
#pragma once

#include "Tools/DataWriter/SerializedFileWriter.h"

#include <cstdint>
#include <string>
#include <vector>

class ParticleSystem;

struct ParticleSceneSystem
{
    std::string name = "Particles";
    float position[3] = {0.0f, 0.0f, 0.0f};
    float duration = 5.0f;
    bool looping = true;
    bool playOnAwake = true;
    // Fixed, with the automatic seed off: two loads simulate alike.
    uint32_t randomSeed = 1234;
    float startLifetime = 1.0f;
    float startSpeed = 2.0f;
    float startSize = 0.5f;
    float gravityModifier = 0.0f;
    int32_t maxParticles = 1000;
    float rateOverTime = 20.0f;
    // One burst when the count is above 0.
    float burstTime = 0.0f;
    float burstCount = 0.0f;
    // Index of a system of the same scene that receives death sub-emissions; -1 for none.
    int32_t deathSubEmitter = -1;
};

// The engine's own objects, configured by the description and written through their transfers.
// Local ids: three per system (game object, transform, particle system) in order.
SerializedFileModel MakeParticleSystemScene(const std::vector<ParticleSceneSystem>& systems);

// Configures a system's settings and modules from a description (the scene writer's and the
// fuzzer seeds' common ground).
void ApplyParticleSceneSystem(const ParticleSceneSystem& description, ParticleSystem& system);

// Byte 0: bit 0 the type-tree read (the tree's blob follows), bit 1 the swapped byte order of the
// type-tree read; then the component's data.
enum ParticleSystemSeedFlags : uint8_t
{
    kParticleSystemSeedTypeTree = 1,
    kParticleSystemSeedSwapped = 2,
};

struct ParticleSystemSeed
{
    std::string name;
    std::vector<uint8_t> bytes;
};

std::vector<ParticleSystemSeed> MakeParticleSystemFuzzSeeds();
// The seeds with the main and emission modules in their older versions and a list of twelve
// bursts (ParticleSystemVersionSeeds.cpp).
void AppendParticleSystemVersionSeeds(std::vector<ParticleSystemSeed>& seeds);
