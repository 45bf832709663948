// RandomState: one xorshift128 generator, and the process-wide generator behind the scripting
// random functions, seeded from the calendar time at start-up.
#pragma once

#include <cstdint>

struct RandomState
{
    uint32_t x, y, z, w;

    // x = seed; each following word is the previous times 1812433253 plus 1 (32-bit wrap-around).
    void InitState(uint32_t seed)
    {
        x = seed;
        y = x * 1812433253u + 1u;
        z = y * 1812433253u + 1u;
        w = z * 1812433253u + 1u;
    }

    uint32_t Get()
    {
        uint32_t t = x ^ (x << 11);
        x = y;
        y = z;
        z = w;
        w = w ^ (w >> 19) ^ t ^ (t >> 8);
        return w;
    }

    // 0 to 1 inclusive: the factor is the float with bits 0x34000001, so 0x7FFFFF gives 1.0.
    float GetFloat() { return static_cast<float>(Get() & 0x7FFFFFu) * 1.19209304e-7f; }
};

RandomState* GetGlobalRandom();

// The start-up seeding: the global generator seeded with the given calendar time in seconds.
void SeedGlobalRandomFromTime(uint32_t secondsSinceEpoch);
