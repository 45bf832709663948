// A push that a particle collision gives a physics body, recorded by the physics query and applied
// after the update.
#pragma once

#include "Runtime/Math/Vector3.h"
#include "Runtime/Utilities/BuildInfo.h"

struct ParticleCollisionForce
{
    // World space.
    Vector3f force;
    Vector3f point;
    // The physics module's body object.
    void* body;
};

#if KAVRI_I386_LAYOUT
static_assert(sizeof(ParticleCollisionForce) == 28, "seven 32-bit words");
#endif
