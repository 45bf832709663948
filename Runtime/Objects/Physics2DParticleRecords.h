// The records of the 2D physics module's particle services (Physics2DModuleInterface's
// CollideParticles and TestParticlesInColliders take a request below as their argument): four
// particles at a time in structure-of-arrays form, the caller's settings, and what comes back.
// Forces come back as Physics2DForceRecord, the record ApplyForces takes.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Objects/ModuleInterfaces.h"

#include <cstdint>

class Component;

struct ParticleBlock4
{
    int32_t index[4];
    float startX[4];
    float startY[4];
    float startZ[4];
    float endX[4];
    float endY[4];
    float endZ[4];
    float radius[4];
};

// A block of the trigger test: its results are set to 1 for a lane found in a collider and left
// as they were otherwise.
struct ParticleTriggerBlock4
{
    ParticleBlock4 particles;
    int32_t result[4];
};

struct ParticleCollisionSettings2D
{
    int32_t layerMask = -1;
    // At most this many collider shapes are gathered per call; 0 or less does nothing.
    int32_t maxShapes = 0;
    // 0 or less: no force records.
    float colliderForce = 0.0f;
    uint8_t collideWithDynamic = 0;
    uint8_t multiplyByArea = 0;
    uint8_t multiplyBySpeed = 0;
    uint8_t multiplyByAngle = 0;
};

struct ParticleCollision2D
{
    int32_t particleIndex;
    float start[3];
    // Unit direction of travel; zero for a particle that moved 1e-5 or less.
    float direction[3];
    // From the collider towards the particle.
    float normal[3];
    // The centre at contact, pushed out of the collider.
    float position[3];
    int32_t colliderInstanceID;
    // The collider's attached Rigidbody2D, or the collider itself without one.
    int32_t rigidbodyInstanceID;
};

struct ParticleCollisionRequest2D
{
    // Four step lengths; the first one turns the particles' moves into velocities.
    const float* deltaTime = nullptr;
    const ParticleBlock4* blocks = nullptr;
    int blockCount = 0;
    int indexLimit = 0;
    ParticleCollisionSettings2D settings;
    dynamic_array<ParticleCollision2D>* collisions = nullptr;
    dynamic_array<Physics2DForceRecord>* forces = nullptr;
};

struct ParticleTriggerRequest2D
{
    ParticleTriggerBlock4* blocks = nullptr;
    int blockCount = 0;
    // Collider2D components.
    Component* const* colliders = nullptr;
    int colliderCount = 0;
};
