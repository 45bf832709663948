// Small four-particle helpers the module kernels share: per-particle generators seeded from the
// particles' seeds, the lanes of a first group before the range, the rotation direction sign and
// the refined reciprocal of the lifetime the closed forms scale by, and the add of a vector of four
// lanes to an attribute's three arrays, and a module-to-simulation matrix's columns splatted for
// four-lane vector transforms, and the curve times of the by-speed modules.
#pragma once

#include "Modules/ParticleSystem/ParticleRandom.h"
#include "Modules/ParticleSystem/ParticleSystemModule.h"
#include "Modules/ParticleSystem/ParticleSystemParticles.h"

#include <emmintrin.h>

#include <cstddef>
#include <cstdint>

// Four generators seeded from seeds[0..3] plus offset, as the scalar rule seeds one.
inline void SeedParticleRandom4(const uint32_t* seeds, uint32_t offset, RandomSimd4& random)
{
    using namespace ParticleRandomDetail;
    const __m128i multiplier = _mm_set1_epi32(int32_t(1812433253u));
    const __m128i one = _mm_set1_epi32(1);
    const __m128i x = _mm_add_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(seeds)), _mm_set1_epi32(int32_t(offset)));
    const __m128i y = _mm_add_epi32(MultiplyLow32(x, multiplier), one);
    const __m128i z = _mm_add_epi32(MultiplyLow32(y, multiplier), one);
    const __m128i w = _mm_add_epi32(MultiplyLow32(z, multiplier), one);
    __m128i* words = reinterpret_cast<__m128i*>(random.state);
    _mm_storeu_si128(words, x);
    _mm_storeu_si128(words + 1, y);
    _mm_storeu_si128(words + 2, z);
    _mm_storeu_si128(words + 3, w);
}

// The lanes of the group starting at group whose particles lie in [first, end): a range that
// starts or ends inside a group leaves the other particles of the group alone.
inline __m128 LanesIn(size_t group, size_t first, size_t end)
{
    if (group >= first && group + 4 <= end)
        return _mm_castsi128_ps(_mm_set1_epi32(-1));
    const __m128i lane = _mm_add_epi32(_mm_set1_epi32(int32_t(group)), _mm_setr_epi32(0, 1, 2, 3));
    // first <= lane < end, as lane > first - 1 and end > lane (all far below the signed limit).
    const __m128i from = _mm_cmpgt_epi32(lane, _mm_set1_epi32(int32_t(first) - 1));
    const __m128i below = _mm_cmpgt_epi32(_mm_set1_epi32(int32_t(end)), lane);
    return _mm_castsi128_ps(_mm_and_si128(from, below));
}

// +1 where threshold < ParticleRandom01(seed + the rotation sign constant), else -1: the rule of the
// start rotation, so a particle turns the same way under every rotation module.
inline __m128 RotationSign4(const uint32_t* seeds, __m128 threshold)
{
    const __m128 keep = _mm_cmplt_ps(threshold, ParticleRandom01x4(seeds, kParticleRandomRotationSign));
    return _mm_or_ps(_mm_and_ps(keep, _mm_set1_ps(1.0f)), _mm_andnot_ps(keep, _mm_set1_ps(-1.0f)));
}

// 1 / x from the hardware estimate refined twice by Newton's method; the estimate itself where
// the refinement is not a number (x = 0 gives infinity either way).
inline __m128 LifetimeFromInverse4(__m128 x)
{
    const __m128 e = _mm_rcp_ps(x);
    const __m128 e1 = _mm_mul_ps(e, _mm_sub_ps(_mm_set1_ps(2.0000005f), _mm_mul_ps(x, e)));
    const __m128 e2 = _mm_mul_ps(e1, _mm_sub_ps(_mm_set1_ps(2.0f), _mm_mul_ps(x, e1)));
    const __m128 valid = _mm_cmpord_ps(e2, e2);
    return _mm_or_ps(_mm_and_ps(valid, e2), _mm_andnot_ps(valid, e));
}

// Adds v[0], v[1] and v[2] to elements index .. index + 3 of the three component arrays of one
// attribute (unaligned, so an emitter's group may start anywhere).
template<class FloatArray>
inline void AddVector3x4ToArrays(FloatArray (&arrays)[3], size_t index, const __m128 v[3])
{
    for (int c = 0; c < 3; ++c)
    {
        float* out = arrays[c].data() + index;
        _mm_storeu_ps(out, _mm_add_ps(_mm_loadu_ps(out), v[c]));
    }
}

// The 3x3 part of a module-to-simulation matrix, each entry in all four lanes: Row(r, x, y, z) is
// component r of c0 * x + c1 * y + c2 * z for four vectors at once.
struct ModuleSpaceColumns
{
    __m128 c[3][3];

    explicit ModuleSpaceColumns(const ModuleToSimulationMatrix& m)
    {
        for (int col = 0; col < 3; ++col)
            for (int row = 0; row < 3; ++row)
                c[col][row] = _mm_set1_ps(m.columns[col][row]);
    }

    __m128 Row(int row, __m128 x, __m128 y, __m128 z) const
    {
        return _mm_add_ps(_mm_add_ps(_mm_mul_ps(c[0][row], x), _mm_mul_ps(c[1][row], y)), _mm_mul_ps(c[2][row], z));
    }
};

// Curve times from the speeds of four particles: clamp(|velocity + animated velocity| * scale +
// offset, 0, 1), the squares added x, y, then z.
struct ParticleSpeedTimes
{
    const ParticleSystemParticles* particles;
    __m128 scale;
    __m128 offset;

    __m128 operator()(size_t g) const
    {
        const ParticleSystemParticles& p = *particles;
        const __m128 vx = _mm_add_ps(_mm_load_ps(p.velocity[0].data() + g), _mm_load_ps(p.animatedVelocity[0].data() + g));
        const __m128 vy = _mm_add_ps(_mm_load_ps(p.velocity[1].data() + g), _mm_load_ps(p.animatedVelocity[1].data() + g));
        const __m128 vz = _mm_add_ps(_mm_load_ps(p.velocity[2].data() + g), _mm_load_ps(p.animatedVelocity[2].data() + g));
        const __m128 speed = _mm_sqrt_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(vx, vx), _mm_mul_ps(vy, vy)), _mm_mul_ps(vz, vz)));
        return _mm_min_ps(_mm_set1_ps(1.0f), _mm_max_ps(_mm_setzero_ps(), _mm_add_ps(_mm_mul_ps(speed, scale), offset)));
    }
};
