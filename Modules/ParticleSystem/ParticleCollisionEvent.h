// One particle collision as scripts receive it (the first 40 bytes) with the receiver that orders
// and selects the events.
#pragma once

#include "Runtime/Math/Vector3.h"

#include <cstddef>
#include <cstdint>

struct ParticleCollisionEvent
{
    // World space.
    Vector3f intersection;
    Vector3f normal;
    // The particle's motion before the collision response.
    Vector3f velocity;
    int32_t colliderInstanceID;
    int32_t receiverInstanceID;

    void Set(const Vector3f& inIntersection, const Vector3f& inNormal, const Vector3f& inVelocity, int32_t colliderID, int32_t receiverID)
    {
        intersection = inIntersection;
        normal = inNormal;
        velocity = inVelocity;
        colliderInstanceID = colliderID;
        receiverInstanceID = receiverID;
    }
};

static_assert(sizeof(ParticleCollisionEvent) == 44, "eleven 32-bit words");
static_assert(offsetof(ParticleCollisionEvent, colliderInstanceID) == 36 && offsetof(ParticleCollisionEvent, receiverInstanceID) == 40,
    "scripts take the first 40 bytes");
