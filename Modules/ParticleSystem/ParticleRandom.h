// The particle systems' random numbers: the xorshift128 generator (Runtime/Math's RandomState, its
// seeding and its step) and the two rules that turn one of its words into a float, for one value
// and for four particles at once.
#pragma once

#include "Runtime/Math/Random.h"

#include <emmintrin.h>

#include <cstdint>

// The float whose bits are 0x34000001: one step above 2^-23, so that 0x7FFFFF times it rounds to 1.
inline constexpr float kParticleRandomWordScale = 1.19209304e-7f;
// The largest float below 1.
inline constexpr float kParticleRandomBelowOne = 0.99999994f;
inline constexpr float kParticleRandom23BitScale = 1.0f / 8388608.0f;

// The low 23 bits of a word times the float 0x34000001. That product is exactly 1 for the top
// value, which would put a value drawn "in [0, 1)" on its upper end (a lerp would reach the
// maximum, an index one past the last): the top value alone maps to the float below 1.
inline float ParticleRandomWordToFloat(uint32_t word)
{
    const float value = float(word & 0x7FFFFFu) * kParticleRandomWordScale;
    return value < kParticleRandomBelowOne ? value : kParticleRandomBelowOne;
}

// The low 23 bits of a word times 2^-23: [0, 1) by construction (the start delay's draw and the
// texture flips use it).
inline float ParticleRandomWordTo23BitFloat(uint32_t word)
{
    return float(word & 0x7FFFFFu) * kParticleRandom23BitScale;
}

// The first output of a generator seeded from word.
inline uint32_t ParticleRandomFirstOutput(uint32_t word)
{
    RandomState state;
    state.InitState(word);
    return state.Get();
}

// A particle's value for one module value: the first output of a generator seeded from its
// randomSeed plus the value's constant, so it stays the same for the particle's whole life.
inline float ParticleRandom01(uint32_t word)
{
    return ParticleRandomWordToFloat(ParticleRandomFirstOutput(word));
}

namespace ParticleRandomDetail
{
// The low 32 bits of a * b per lane (SSE2 has no 32-bit multiply).
inline __m128i MultiplyLow32(__m128i a, __m128i b)
{
    const __m128i even = _mm_mul_epu32(a, b);
    const __m128i odd = _mm_mul_epu32(_mm_srli_si128(a, 4), _mm_srli_si128(b, 4));
    return _mm_unpacklo_epi32(_mm_shuffle_epi32(even, _MM_SHUFFLE(0, 0, 2, 0)), _mm_shuffle_epi32(odd, _MM_SHUFFLE(0, 0, 2, 0)));
}
} // namespace ParticleRandomDetail

// The first outputs of four generators seeded from seeds + offset (32-bit wrap-around).
inline __m128i ParticleRandomFirstOutput4(__m128i seeds, uint32_t offset)
{
    using namespace ParticleRandomDetail;
    const __m128i multiplier = _mm_set1_epi32(int32_t(1812433253u));
    const __m128i one = _mm_set1_epi32(1);
    const __m128i x = _mm_add_epi32(seeds, _mm_set1_epi32(int32_t(offset)));
    const __m128i y = _mm_add_epi32(MultiplyLow32(x, multiplier), one);
    const __m128i z = _mm_add_epi32(MultiplyLow32(y, multiplier), one);
    const __m128i w = _mm_add_epi32(MultiplyLow32(z, multiplier), one);
    const __m128i t = _mm_xor_si128(x, _mm_slli_epi32(x, 11));
    return _mm_xor_si128(_mm_xor_si128(w, _mm_srli_epi32(w, 19)), _mm_xor_si128(t, _mm_srli_epi32(t, 8)));
}

// Four words to floats by the rule of ParticleRandomWordToFloat.
inline __m128 ParticleRandomWordToFloat4(__m128i words)
{
    const __m128 value = _mm_mul_ps(_mm_cvtepi32_ps(_mm_and_si128(words, _mm_set1_epi32(0x7FFFFF))), _mm_set1_ps(kParticleRandomWordScale));
    return _mm_min_ps(value, _mm_set1_ps(kParticleRandomBelowOne));
}

// ParticleRandom01 of four particles' seeds plus one constant.
inline __m128 ParticleRandom01x4(const uint32_t* seeds, uint32_t offset)
{
    return ParticleRandomWordToFloat4(ParticleRandomFirstOutput4(_mm_loadu_si128(reinterpret_cast<const __m128i*>(seeds)), offset));
}

// The per-value constants the core adds to a particle's seed.
inline constexpr uint32_t kParticleRandomStartSpeed = 0x96AA4DE3u;
inline constexpr uint32_t kParticleRandomInheritVelocity = 0x0033E627u;
inline constexpr uint32_t kParticleRandomFlipU = 693089735u;
inline constexpr uint32_t kParticleRandomFlipV = 13945730u;
// The texture-sheet module's start frame, frame over time and random row; the sub-emitters'
// birth delay; the trails' point lifetime and the choice of particles that get one.
inline constexpr uint32_t kParticleRandomUVStart = 0x56B3DBB0u;
inline constexpr uint32_t kParticleRandomUVTime = 0x13740583u;
inline constexpr uint32_t kParticleRandomUVRow = 0xAF502044u;
inline constexpr uint32_t kParticleRandomSubEmitterBirth = 0x34BFA39Au;
inline constexpr uint32_t kParticleRandomTrailLifetime = 0x34BBAB1Bu;
inline constexpr uint32_t kParticleRandomTrailRatio = 0x8ABFF360u;
// The main module's per-particle values: the rotation direction sign and the gravity factor of
// the random gravity modes.
inline constexpr uint32_t kParticleRandomRotationSign = 4281053604u;
inline constexpr uint32_t kParticleRandomGravityModifier = 3803694019u;
// The colour, force and rotation modules' per-particle values: the colour pick of the two colour
// modules, the force's three random axes, and the random pick of the two rotation modules.
inline constexpr uint32_t kParticleRandomColor = 0x591BC05Cu;
inline constexpr uint32_t kParticleRandomColorBySpeed = 0x40EB95E4u;
inline constexpr uint32_t kParticleRandomForce = 306581307u;
inline constexpr uint32_t kParticleRandomRotation = 1793934638u;
inline constexpr uint32_t kParticleRandomRotationBySpeed = 3737431713u;
// The velocity and size modules' per-particle values: the velocity axes' stream (z, then y, then
// x), the speed modifier, and the pick of the two size modules.
inline constexpr uint32_t kParticleRandomVelocity = 0xE0FBD834u;
inline constexpr uint32_t kParticleRandomSpeedModifier = 0xBA821F34u;
inline constexpr uint32_t kParticleRandomSize = 0x8D2C8431u;
inline constexpr uint32_t kParticleRandomSizeBySpeed = 0xF3857F6Fu;
