// The random state that goes with one emission: the two carries of the rate emission and an
// xorshift128 generator.
#pragma once

#include "Runtime/Math/Random.h"

#include <cstdint>

struct SubEmitterRandom
{
    float carry0;
    float carry1;
    RandomState random;

    // Carries 0, words seeded from seed.
    void Init(uint32_t seed)
    {
        carry0 = 0.0f;
        carry1 = 0.0f;
        random.InitState(seed);
    }
};

static_assert(sizeof(SubEmitterRandom) == 24, "six 32-bit words");
