// RandomState: one xorshift128 generator, and the process-wide generator behind the scripting
// random functions, seeded from the calendar time at start-up; RandomSimd4: four generators side
// by side for stepping four particles at a time.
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

// Four xorshift128 generators interleaved: word j (x, y, z, w) of lane k is at index 4j + k, so each
// group of four words loads as one SIMD register.
struct alignas(16) RandomSimd4
{
    uint32_t state[16];

    // Lane k is seeded by the RandomState rule with *seed + 367 * k.
    void InitState(const uint32_t* seed)
    {
        for (uint32_t k = 0; k < 4; ++k)
        {
            RandomState lane;
            lane.InitState(*seed + 367u * k);
            state[k] = lane.x;
            state[4 + k] = lane.y;
            state[8 + k] = lane.z;
            state[12 + k] = lane.w;
        }
    }

    RandomState GetLane(int k) const { return RandomState{state[k], state[4 + k], state[8 + k], state[12 + k]}; }
};

RandomState* GetGlobalRandom();

// The start-up seeding: the global generator seeded with the given calendar time in seconds.
void SeedGlobalRandomFromTime(uint32_t secondsSinceEpoch);
