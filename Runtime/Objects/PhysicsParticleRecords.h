// The records of the 3D physics module's particle query (IRaycast::CollideParticles and
// ApplyCollisionForces): the caller's settings, one hit per particle lane, and the pushes onto the
// rigid bodies hit. Declared here, low, so that the particle module and the physics module share
// one set without including each other.
#pragma once

#include "Runtime/Math/Vector3.h"
#include "Runtime/Utilities/BuildInfo.h"

#include <cstddef>
#include <cstdint>

class Rigidbody;

struct CollisionQuerySettings
{
    uint32_t layerMask;
    int32_t maxCollisionShapes;
    float colliderForce;
    uint8_t collidesWithDynamic;
    uint8_t multiplyByVolume;
    uint8_t multiplyBySpeed;
    uint8_t multiplyByCollisionAngle;
};
static_assert(sizeof(CollisionQuerySettings) == 16, "three words and four flags");

struct ParticleCollision
{
    int32_t particleIndex;
    Vector3f startPosition;
    Vector3f direction;
    Vector3f normal;
    Vector3f point;
    int32_t colliderInstanceID;
    int32_t rigidbodyOrColliderInstanceID;
};
static_assert(sizeof(ParticleCollision) == 60, "fifteen 32-bit words");

struct CollisionForce
{
    Vector3f force;
    Vector3f point;
    Rigidbody* rigidbody;
};
#if KAVRI_I386_LAYOUT
static_assert(sizeof(CollisionForce) == 28, "seven 32-bit words");
#endif
