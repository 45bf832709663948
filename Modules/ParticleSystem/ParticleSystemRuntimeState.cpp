// The runtime state's initial values and the playback-time step.
#include "Modules/ParticleSystem/ParticleSystemRuntimeState.h"

#include "Modules/ParticleSystem/ParticleSystemMainState.h"

// Serves the constructor and a later reset alike, so it must set each field and may not rely on
// the lists being empty.
void ParticleSystemRuntimeState::Init(MemLabel label)
{
    timeAccumulator = 0.0f;
    delayRemaining = 0.0f;
    playbackState = 0;
    // A new system counts as one that has to be restarted before it plays on.
    needRestart = true;
    isSubEmitter = false;
    collisionQueryBudget = 0;
    collisionQueryCursor = 0;
    isSubEmitterOfCollision = false;
    supportsProcedural = true;
    isSubEmitterOfDeath = false;
    stopEmitting = false;
    proceduralInvalidated = false;
    transformChanged = false;
    culled = false;
    // Makes the next UpdateSystem take its last position from the current matrix and, with
    // playback and cull time at zero, draw the start delay.
    firstUpdate = true;
    cullTime = 0.0;
    stopTime = 0.0;
    loopCount = 0;
    localToWorld.SetIdentity();
    emitterRotation[0] = emitterRotation[1] = emitterRotation[2] = 0.0f;
    emitterRotation[3] = 1.0f;
    emitterToSimulation.SetIdentity();
    simulationLocalToWorld.SetIdentity();
    worldToLocal.SetIdentity();
    rotationMatrix.SetIdentity();
    lastUpdatePosition = Vector3f(0.0f, 0.0f, 0.0f);
    emitterVelocity = Vector3f(0.0f, 0.0f, 0.0f);
    // Scales start at one, since a zero would collapse what is multiplied by them.
    shapeScale = Vector3f(1.0f, 1.0f, 1.0f);
    emitterScale = Vector3f(1.0f, 1.0f, 1.0f);
    rigidbodyVelocityValid = false;
    previousPosition = Vector3f(0.0f, 0.0f, 0.0f);
    currentPosition = Vector3f(0.0f, 0.0f, 0.0f);
    rigidbodyVelocity = Vector3f(0.0f, 0.0f, 0.0f);
    boundsMin = Vector3f(0.0f, 0.0f, 0.0f);
    boundsMax = Vector3f(0.0f, 0.0f, 0.0f);
    maxScriptSize = 0.0f;
    playbackTime = 0.0f;
    // The storage goes back before the label changes, so that memory taken under the old label is
    // not released under the new one. The two force lists below follow the same order.
    emissionBatches.clear_dealloc();
    emissionBatches.set_memory_label(label);
    emission.Init(0);
    collisionForces.clear_dealloc();
    collisionForces.set_memory_label(label);
    collisionForces2D.clear_dealloc();
    collisionForces2D.set_memory_label(label);
    scriptSet3DRotation = false;
    scriptSet3DSize = false;
    preparedGravity = Vector3f(0.0f, 0.0f, 0.0f);
}

void ParticleSystemRuntimeState::AdvancePlaybackTime(const ParticleSystemMainState& mainState, float timeStep)
{
    playbackTime += timeStep;
    if (!LoadMainSetting(mainState.looping))
    {
        playbackTime = LoadMainSetting(mainState.lengthInSec) < playbackTime ? LoadMainSetting(mainState.lengthInSec) : playbackTime;
        return;
    }
    // The test is strict: a time exactly at the end stays there until the next step. With a length
    // of 5, 4.99 plus 0.02 becomes 0.01 and one more loop; the subtraction keeps the part beyond
    // the end.
    if (playbackTime > LoadMainSetting(mainState.lengthInSec))
    {
        playbackTime -= LoadMainSetting(mainState.lengthInSec);
        ++loopCount;
    }
}
