// The legacy particles' random generator: a scalar xorshift128 over four 32-bit words. The module
// holds four of them, one per user class, each seeded at start-up and reseeded whenever a scene load
// completes, so that every load of a scene draws the same sequence.
#pragma once

#include <cstdint>

struct LegacyRandom
{
    uint32_t x, y, z, w;

    explicit LegacyRandom(uint32_t seed = 0) { Seed(seed); }

    void Seed(uint32_t seed)
    {
        x = seed;
        y = x * 1812433253u + 1u;
        z = y * 1812433253u + 1u;
        w = z * 1812433253u + 1u;
    }

    uint32_t Next()
    {
        const uint32_t t = x ^ (x << 11);
        x = y;
        y = z;
        z = w;
        w = w ^ (w >> 19) ^ t ^ (t >> 8);
        return w;
    }

    // The low 23 bits times a factor a hair above 2^-23: [0, 1], exactly 1 when all 23 bits are set.
    float NextFloat() { return float(Next() & 0x007FFFFFu) * 1.1920930376e-07f; }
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
