// What the particle system's own files share and no one else needs: the frame's time values, the
// dispatch systems the class registered, the lights hook and the test seams of the update.
#pragma once

#include <cstdint>

class ParticleSystem;
struct ParticleSystemUpdateData;
struct Vector3f;

// The time manager's values (neutral ones while there is no time manager: time 0, no delta, the
// default fixed and maximum particle steps).
struct ParticleFrameTime
{
    double time;
    float deltaTime;
    float unscaledDeltaTime;
    float fixedDeltaTime;
    float fixedUnscaledDeltaTime;
    float maximumParticleDeltaTime;
};
ParticleFrameTime GetParticleFrameTime();

// The two transform-change systems and the hierarchy-change system of the class; -1 while the
// class is not initialised.
struct ParticleSystemDispatchSystems
{
    int transformSystems[2];
    int hierarchySystem;
};
const ParticleSystemDispatchSystems& GetParticleSystemDispatchSystems();

// The gravity the system's particles fall by, in its simulation space: the physics gravity
// ((0, -9.81, 0) without the physics module), zero when the gravity modifier's scalar is 0; its
// users apply the modifier.
Vector3f ComputeParticleGravity(const ParticleSystem& system);
// The update record's frame values of now: play mode, the fixed and maximum steps, the time and
// the system's gravity.
void FillParticleFrameValues(ParticleSystemUpdateData& data, const ParticleSystem& system);
// The system's own module generators restarted from its seed (sub-emitters untouched).
void ReseedOwnParticleModules(ParticleSystem& system);

// Engine event list 57 (light culling) gets the particle lights callback, at most once.
void RegisterParticleLightsCallback();

// Told at the start of every update of a system, on the thread that runs it (test seam).
typedef void (*ParticleSystemUpdateObserverFunction)(ParticleSystem& system);
void SetParticleSystemUpdateObserverFunctionForTests(ParticleSystemUpdateObserverFunction function);
ParticleSystemUpdateObserverFunction GetParticleSystemUpdateObserverFunction();
// How many times WaitForPendingUpdate has been entered since the process started (test seam).
uint32_t GetParticleSystemWaitCountForTests();
// Told at the start of every main-thread finish of an update (test seam).
void SetParticleSystemFinishObserverFunctionForTests(ParticleSystemUpdateObserverFunction function);
ParticleSystemUpdateObserverFunction GetParticleSystemFinishObserverFunction();
