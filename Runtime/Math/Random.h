// RandomState: one xorshift128 generator, and the process-wide generator behind the scripting
// random functions, seeded from the calendar time at start-up; RandomSimd4: four generators side
// by side for stepping four particles at a time.
#pragma once

#include "Runtime/Math/SimdApproximations.h"

#include <emmintrin.h>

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

    // One step of all four generators; the new w words.
    __m128i Next4()
    {
        __m128i* words = reinterpret_cast<__m128i*>(state);
        const __m128i x = _mm_loadu_si128(words);
        const __m128i t = _mm_xor_si128(x, _mm_slli_epi32(x, 11));
        const __m128i w = _mm_loadu_si128(words + 3);
        _mm_storeu_si128(words, _mm_loadu_si128(words + 1));
        _mm_storeu_si128(words + 1, _mm_loadu_si128(words + 2));
        _mm_storeu_si128(words + 2, w);
        const __m128i next = _mm_xor_si128(_mm_xor_si128(w, _mm_srli_epi32(w, 19)), _mm_xor_si128(t, _mm_srli_epi32(t, 8)));
        _mm_storeu_si128(words + 3, next);
        return next;
    }

    // One step as floats in [0, 1]: the low 23 bits times the float 0x34000001 (the top word
    // gives exactly 1).
    __m128 NextFloat4()
    {
        return _mm_mul_ps(_mm_cvtepi32_ps(_mm_and_si128(Next4(), _mm_set1_epi32(0x7FFFFF))), _mm_set1_ps(1.19209304e-7f));
    }

    // Points on the unit sphere; two steps (z, then the angle).
    void UnitVector(__m128& x, __m128& y, __m128& z)
    {
        const __m128 u1 = NextFloat4();
        const __m128 u2 = NextFloat4();
        const __m128 one = _mm_set1_ps(1.0f);
        z = _mm_add_ps(_mm_mul_ps(u1, _mm_set1_ps(-1.0f)), _mm_sub_ps(one, u1));
        const __m128 rho = _mm_sqrt_ps(_mm_max_ps(_mm_sub_ps(one, _mm_mul_ps(z, z)), _mm_setzero_ps()));
        const __m128 turn = _mm_mul_ps(_mm_mul_ps(u2, _mm_set1_ps(6.2831855f)), _mm_set1_ps(0.15915494f));
        x = _mm_mul_ps(SimdApprox::CosTurns4(turn), rho);
        y = _mm_mul_ps(SimdApprox::SinTurns4(turn), rho);
    }

    // Points with uniform density between the inner and outer volume fractions of the unit
    // sphere; three steps.
    void PointInSphereShell(__m128 inner, __m128 outer, __m128& x, __m128& y, __m128& z)
    {
        UnitVector(x, y, z);
        const __m128 u3 = NextFloat4();
        const __m128 g = _mm_add_ps(_mm_mul_ps(u3, inner), _mm_mul_ps(_mm_sub_ps(_mm_set1_ps(1.0f), u3), outer));
        const __m128 radius = SimdApprox::Cbrt4(g);
        x = _mm_mul_ps(x, radius);
        y = _mm_mul_ps(y, radius);
        z = _mm_mul_ps(z, radius);
    }

    // Points in a disc or ring between the squared radii a and b; two steps (angle, then radius).
    void PointInDisc(__m128 a, __m128 b, __m128& x, __m128& y)
    {
        const __m128 u1 = NextFloat4();
        const __m128 u2 = NextFloat4();
        const __m128 r = _mm_sqrt_ps(_mm_add_ps(_mm_mul_ps(u2, a), _mm_mul_ps(_mm_sub_ps(_mm_set1_ps(1.0f), u2), b)));
        x = _mm_mul_ps(SimdApprox::CosTurns4(u1), r);
        y = _mm_mul_ps(SimdApprox::SinTurns4(u1), r);
    }

    // Integers in [minimum, maximum) by the range of the first lane; one step unless it is empty.
    void RangeInt(const int32_t minimum[4], const int32_t maximum[4], int32_t out[4])
    {
        const uint32_t lo = uint32_t(minimum[0]);
        const uint32_t hi = uint32_t(maximum[0]);
        if (minimum[0] == maximum[0])
        {
            for (int k = 0; k < 4; ++k)
                out[k] = minimum[k];
            return;
        }
        alignas(16) uint32_t words[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(words), Next4());
        for (int k = 0; k < 4; ++k)
            out[k] = minimum[0] < maximum[0] ? int32_t(lo + words[k] % (hi - lo)) : int32_t(lo - words[k] % (lo - hi));
    }
};

RandomState* GetGlobalRandom();

// The start-up seeding: the global generator seeded with the given calendar time in seconds.
void SeedGlobalRandomFromTime(uint32_t secondsSinceEpoch);
