// The particle record scripts read and write ("ParticleSystem/Particle"): 30 little-endian 32-bit
// words, a layout the managed assembly shares.
#pragma once

#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector3.h"

#include <cstddef>
#include <cstdint>

// Fixed 120-byte record whose field order and sizes are its contract: eight three-float vectors
// fill the first 96 bytes and six single words follow.
struct ManagedParticle
{
    Vector3f position;
    Vector3f velocity;
    Vector3f animatedVelocity;
    Vector3f initialVelocity;
    Vector3f axisOfRotation;
    Vector3f rotation;
    Vector3f angularVelocity;
    Vector3f startSize;
    ColorRGBA32 color;
    uint32_t randomSeed;
    float remainingLifetime;
    float startLifetime;
    float emitAccumulator[2];
};

// Moving or resizing a field here alone would make scripts read the wrong words, so the build
// stops instead; vectors padded to 16 bytes, for example, would give 152.
static_assert(sizeof(ManagedParticle) == 120, "30 words");
static_assert(offsetof(ManagedParticle, initialVelocity) == 36 && offsetof(ManagedParticle, startSize) == 84, "vector words");
static_assert(offsetof(ManagedParticle, color) == 96 && offsetof(ManagedParticle, randomSeed) == 100, "colour and seed");
static_assert(offsetof(ManagedParticle, remainingLifetime) == 104 && offsetof(ManagedParticle, emitAccumulator) == 112, "lifetimes and accumulators");
