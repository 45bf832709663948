// What playback and simulation change from frame to frame in one particle system: times, loop
// count, the simulation frame's matrices, the system's own emission random state and the pending
// collision work. Never stored: its transfer does nothing in every kind.
#pragma once

#include "Modules/ParticleSystem/SubEmitterRandom.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/Objects/PhysicsParticleRecords.h"

#include <cstdint>

class ParticleSystemMainState;

// One step's emission over time and bursts, recorded for the closed-form simulation and spawned
// from the record each update: particle i with i < recordedCount is (i + indexOffset) * spacing
// seconds older than baseAge, the rest (burst particles) are baseAge old.
struct ParticleQueuedEmission
{
    // Seconds in the cycle.
    float time;
    // Grows by every step.
    float baseAge;
    // The emission's carried fraction when it was recorded.
    float indexOffset;
    // The continuous particles' spacing times the step.
    float spacing;
    uint32_t count;
    // The continuous particles among them.
    uint32_t recordedCount;
};
static_assert(sizeof(ParticleQueuedEmission) == 24, "a queued emission is six words");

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
    // Set by scripts' main-settings setters, which do not wait: stored and read relaxed where an
    // update job may read it (LoadMainSetting, StoreMainSetting).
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
    dynamic_array<ParticleQueuedEmission> emissionBatches;
    // The system's own emission state: carry0 the continuous particles' spacing of the last count,
    // carry1 the fraction carried to the next count, and the generator the counts draw from.
    SubEmitterRandom emission;
    // The world collisions' pushes onto physics bodies, recorded by the physics query during the
    // update and handed to the physics module after the updates: the 3D module's records, and the
    // 2D module's own.
    dynamic_array<CollisionForce> collisionForces;
    dynamic_array<Physics2DForceRecord> collisionForces2D;
    // Set through SetParticles: rotations about x or y, sizes that differ per axis, so that the 3D
    // arrays stay in use.
    bool scriptSet3DRotation;
    bool scriptSet3DSize;
    // The gravity of the simulation space as the main thread prepared it for this frame's update
    // (a sub-emitter spawned into from a parent's job reads it there).
    Vector3f preparedGravity;
};
