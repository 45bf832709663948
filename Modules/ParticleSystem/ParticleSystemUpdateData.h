// The record of one update of one particle system: the system and its records, the sub-emitters
// it feeds grouped by trigger kind, the lists the modules gather on the main thread, and the
// frame's time values taken on the main thread so that the job reads nothing the main thread may
// change meanwhile. And the request with which a parent particle emits into a sub-emitter.
#pragma once

#include "Modules/ParticleSystem/SubEmitterRandom.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector3.h"

#include <cstdint>

class ParticleSystem;
class ParticleSystemMainState;
class ParticleSystemRuntimeState;

struct SubEmitterEntry
{
    // The SubEmitterProperties bits the sub-emitter inherits.
    int32_t properties;
    ParticleSystem* emitter;
};

struct SubEmitterEmitRequest
{
    SubEmitterRandom* random;
    // World space.
    Vector3f position;
    Vector3f velocity;
    ColorRGBA32 color;
    Vector3f size;
    Vector3f rotation;
    Vector3f axisOfRotation;
    float lifetime;
    int32_t emitCount;
    int32_t secondaryCount;
    int32_t subEmitterIndex;
    float deltaTime;
    float ageFraction;
    uint32_t parentRandomSeed;
    // The time since the triggering event: the emission simulates the new particles this far.
    float parentTime;
};

struct ParticleSystemUpdateData
{
    // Stores the system and its records; every other field zero.
    void Init(ParticleSystem& owner);
    // The sub-emitters of the system's sub-emitter module, grouped birth, collision, death, each
    // readied for the update (arrays, flags, shape).
    void BuildSubEmitterLists();
    // Frees the lists; the record can be used again after Init.
    void Release();

    ParticleSystem* system;
    ParticleSystemMainState* mainState;
    ParticleSystemRuntimeState* runtimeState;
    SubEmitterEntry* subEmitterEntries;
    int32_t subEmitterCount;
    SubEmitterEntry* birthSubEmitters;
    int32_t birthSubEmitterCount;
    SubEmitterEntry* collisionSubEmitters;
    int32_t collisionSubEmitterCount;
    SubEmitterEntry* deathSubEmitters;
    int32_t deathSubEmitterCount;
    // Filled and released by the external forces module.
    void* windZones;
    uint32_t windZoneCount;
    float windTime;
    // Filled and released by the collision module.
    void* collisionPlanes;
    int32_t collisionPlaneCount;

    // The frame, as the main thread saw it when the record was prepared.
    bool inPlayMode;
    float fixedDeltaTime;
    float fixedUnscaledDeltaTime;
    float maximumParticleDeltaTime;
    double time;
    // The gravity of the simulation space (zero when the gravity modifier's scalar is 0).
    Vector3f gravity;
    // The optional particle arrays were made on the main thread (the job reads no renderer).
    bool streamsPrepared;
};

typedef ParticleSystemUpdateData ParticleSystemUpdateContext;
