// What playback and simulation change from frame to frame in one particle system: times, loop
// count, the simulation frame's matrices, the system's own emission random state and the pending
// collision work. Never stored: its transfer does nothing in every kind.
#pragma once

#include "Modules/ParticleSystem/ParticleCollisionForce.h"
#include "Modules/ParticleSystem/SubEmitterRandom.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Memory/MemoryLabels.h"

#include <cstdint>

class ParticleSystemMainState;

// One emission of the closed-form simulation: its particles follow from the time they were emitted
// and the time elapsed since (24 bytes).
struct ParticleEmissionBatch
{
    // Seconds in the cycle.
    float emissionTime;
    // Grows by every step.
    float elapsedTime;
    // The emission's carried fraction when it was recorded.
    float accumulatorFraction;
    // The continuous particles' spacing times the step.
    float spacingTimesStep;
    uint32_t particleCount;
    // The continuous particles among them (the rest are burst particles).
    uint32_t rateCount;
};
static_assert(sizeof(ParticleEmissionBatch) == 24, "six 32-bit words");

class ParticleSystemRuntimeState
{
public:
    explicit ParticleSystemRuntimeState(MemLabel label) { Init(label); }

    // The initial values; label is that of the two lists.
    void Init(MemLabel label);
    // One step of the playback time: stops at the cycle's end unless looping, else wraps once (a
    // step longer than a cycle leaves the time past the end).
    void AdvancePlaybackTime(const ParticleSystemMainState& mainState, float timeStep);

    template<class TransferFunction>
    void Transfer(TransferFunction&)
    {
    }

    float timeAccumulator;
    float delayRemaining;
    int32_t playbackState;
    bool needRestart;
    bool isSubEmitter;
    uint32_t collisionQueryBudget;
    uint32_t collisionQueryCursor;
    bool isSubEmitterOfCollision;
    bool supportsProcedural;
    bool isSubEmitterOfDeath;
    bool stopEmitting;
    bool proceduralInvalidated;
    bool transformChanged;
    bool culled;
    bool firstUpdate;
    double cullTime;
    double stopTime;
    int32_t loopCount;
    Matrix4x4f localToWorld;
    float emitterRotation[4];
    Matrix4x4f emitterToSimulation;
    Matrix4x4f simulationLocalToWorld;
    Matrix4x4f worldToLocal;
    Matrix3x3f rotationMatrix;
    Vector3f lastUpdatePosition;
    Vector3f emitterVelocity;
    Vector3f shapeScale;
    Vector3f emitterScale;
    bool rigidbodyVelocityValid;
    Vector3f previousPosition;
    Vector3f currentPosition;
    Vector3f rigidbodyVelocity;
    Vector3f boundsMin;
    Vector3f boundsMax;
    float maxScriptSize;
    float playbackTime;
    // The emission history of the closed-form simulation.
    dynamic_array<ParticleEmissionBatch> emissionBatches;
    // The system's own emission state: carry0 the continuous particles' spacing of the last count,
    // carry1 the fraction carried to the next count, and the generator the counts draw from.
    SubEmitterRandom emission;
    // The 2D world collisions' pushes for physics bodies, handed to the 2D physics module after
    // the updates (the 3D ones stay in the physics module's own records).
    dynamic_array<ParticleCollisionForce> collisionForces;
    // Set through SetParticles: rotations about x or y, sizes that differ per axis, so that the 3D
    // arrays stay in use.
    bool scriptSet3DRotation;
    bool scriptSet3DSize;
    // The gravity of the simulation space as the main thread prepared it for this frame's update
    // (a sub-emitter spawned into from a parent's job reads it there).
    Vector3f preparedGravity;
};
