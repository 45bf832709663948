// The legacy particles' random generator: a scalar xorshift128 over four 32-bit words. The module
// holds four of them, one per user class, each seeded at start-up and reseeded whenever a scene load
// completes, so that every load of a scene draws the same sequence.
#pragma once

#include "Runtime/Math/Random.h"

#include <cstdint>

// The engine's xorshift128 (`RandomState`) under the names the module's code uses.
struct LegacyRandom : RandomState
{
    explicit LegacyRandom(uint32_t seed = 0) { InitState(seed); }

    void Seed(uint32_t seed) { InitState(seed); }
    uint32_t Next() { return Get(); }
    // [0, 1], exactly 1 when all 23 low bits are set.
    float NextFloat() { return GetFloat(); }
};

inline constexpr uint32_t kParticleAnimatorRandomSeed = 2;
inline constexpr uint32_t kEllipsoidEmitterRandomSeed = 3;
inline constexpr uint32_t kMeshEmitterRandomSeed = 4;
inline constexpr uint32_t kParticleEmitterRandomSeed = 5;

// The four module generators (plain globals: only the main thread draws from them).
LegacyRandom& GetParticleAnimatorRandom();
LegacyRandom& GetEllipsoidEmitterRandom();
LegacyRandom& GetMeshEmitterRandom();
LegacyRandom& GetParticleEmitterRandom();
