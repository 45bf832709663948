// Four-wide polynomial approximations of the transcendental functions the particle kernels use:
// sine and cosine of an angle in turns, cube root, atan2 and refined reciprocal square roots. They
// trade a few ulps for a fixed instruction count without branches or tables.
#pragma once

#include <emmintrin.h>
#include <xmmintrin.h>

namespace SimdApprox
{
// Rounds to nearest (the current rounding mode, which the engine leaves at its default).
inline __m128 Round4(__m128 x)
{
    return _mm_cvtepi32_ps(_mm_cvtps_epi32(x));
}

// cos(2 pi a) for a in turns: P(0.25 - |a - round(a)|) with an odd polynomial of degree 9.
inline __m128 CosTurns4(__m128 a)
{
    const __m128 absMask = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
    const __m128 f = _mm_sub_ps(_mm_set1_ps(0.25f), _mm_and_ps(_mm_sub_ps(a, Round4(a)), absMask));
    const __m128 f2 = _mm_mul_ps(f, f);
    __m128 p = _mm_set1_ps(39.657032f);
    p = _mm_add_ps(_mm_mul_ps(p, f2), _mm_set1_ps(-76.568619f));
    p = _mm_add_ps(_mm_mul_ps(p, f2), _mm_set1_ps(81.601822f));
    p = _mm_add_ps(_mm_mul_ps(p, f2), _mm_set1_ps(-41.341660f));
    p = _mm_add_ps(_mm_mul_ps(p, f2), _mm_set1_ps(6.283185f));
    return _mm_mul_ps(p, f);
}

inline __m128 SinTurns4(__m128 a)
{
    return CosTurns4(_mm_sub_ps(a, _mm_set1_ps(0.25f)));
}

// 1 / sqrt(x): the estimate times 0.9999998, capped at the largest float, and one Newton step.
inline __m128 Rsqrt4(__m128 x)
{
    const __m128 estimate = _mm_min_ps(_mm_mul_ps(_mm_rsqrt_ps(x), _mm_set1_ps(0.9999998f)), _mm_set1_ps(3.40282347e+38f));
    const __m128 e2 = _mm_mul_ps(_mm_mul_ps(estimate, estimate), x);
    return _mm_mul_ps(_mm_mul_ps(estimate, _mm_set1_ps(0.5f)), _mm_sub_ps(_mm_set1_ps(3.0000002f), e2));
}

// Cube root from a log2 and an exp2 polynomial; g is expected in (0, 1], where it is used.
inline __m128 Cbrt4(__m128 g)
{
    const __m128i bits = _mm_castps_si128(g);
    const __m128 e = _mm_cvtepi32_ps(_mm_sub_epi32(_mm_srli_epi32(bits, 23), _mm_set1_epi32(127)));
    const __m128 mantissa = _mm_castsi128_ps(_mm_or_si128(_mm_and_si128(bits, _mm_set1_epi32(0x007FFFFF)), _mm_set1_epi32(0x3F800000)));
    const __m128 f = _mm_sub_ps(mantissa, _mm_set1_ps(1.0f));
    const __m128 f2 = _mm_mul_ps(f, f);
    const __m128 L = _mm_add_ps(_mm_add_ps(_mm_mul_ps(f2, _mm_sub_ps(_mm_mul_ps(_mm_set1_ps(0.19438113f), f), _mm_set1_ps(0.6322882f))),
                                    _mm_mul_ps(_mm_set1_ps(1.4379071f), f)),
        e);
    const __m128 y = _mm_max_ps(_mm_mul_ps(L, _mm_set1_ps(0.33333334f)), _mm_set1_ps(-127.0f));
    // floor(y): truncation moved down by one where it rounded up.
    __m128 n = _mm_cvtepi32_ps(_mm_cvttps_epi32(y));
    n = _mm_sub_ps(n, _mm_and_ps(_mm_cmpgt_ps(n, y), _mm_set1_ps(1.0f)));
    const __m128 t = _mm_sub_ps(y, n);
    const __m128 poly = _mm_add_ps(_mm_mul_ps(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(0.31772992f), t), _mm_set1_ps(0.6822701f)), t), _mm_set1_ps(1.0f));
    const __m128 scale = _mm_castsi128_ps(_mm_slli_epi32(_mm_add_epi32(_mm_cvtps_epi32(n), _mm_set1_epi32(127)), 23));
    return _mm_mul_ps(poly, scale);
}

// atan2(y, x) through an odd polynomial of degree 13 on [0, 1] and the octant rules; the sign of
// y (its sign bit) is copied onto the result, and a negative x (sign bit set) reflects it.
inline __m128 Atan2_4(__m128 y, __m128 x)
{
    const __m128 signMask = _mm_castsi128_ps(_mm_set1_epi32(int(0x80000000u)));
    const __m128 t = _mm_andnot_ps(signMask, _mm_div_ps(y, x));
    const __m128 small = _mm_cmple_ps(t, _mm_set1_ps(1.0f));
    // 1 / t refined twice; where refining gives NaN (t infinite or 0) the estimate stays.
    const __m128 estimate = _mm_rcp_ps(t);
    __m128 r = _mm_mul_ps(estimate, _mm_sub_ps(_mm_set1_ps(2.0000002f), _mm_mul_ps(t, estimate)));
    r = _mm_mul_ps(r, _mm_sub_ps(_mm_set1_ps(2.0f), _mm_mul_ps(t, r)));
    r = _mm_or_ps(_mm_and_ps(_mm_cmpord_ps(r, r), r), _mm_andnot_ps(_mm_cmpord_ps(r, r), estimate));
    const __m128 u = _mm_or_ps(_mm_and_ps(small, t), _mm_andnot_ps(small, r));
    const __m128 u2 = _mm_mul_ps(u, u);
    __m128 p = _mm_set1_ps(0.0078625083f);
    p = _mm_add_ps(_mm_mul_ps(p, u2), _mm_set1_ps(-0.037013143f));
    p = _mm_add_ps(_mm_mul_ps(p, u2), _mm_set1_ps(0.083871357f));
    p = _mm_add_ps(_mm_mul_ps(p, u2), _mm_set1_ps(-0.13487266f));
    p = _mm_add_ps(_mm_mul_ps(p, u2), _mm_set1_ps(0.19881524f));
    p = _mm_add_ps(_mm_mul_ps(p, u2), _mm_set1_ps(-0.33326459f));
    p = _mm_add_ps(_mm_mul_ps(p, u2), _mm_set1_ps(0.99999946f));
    const __m128 A = _mm_mul_ps(p, u);
    const __m128 halfPi = _mm_set1_ps(1.57079637f);
    __m128 angle = _mm_or_ps(_mm_and_ps(small, A), _mm_andnot_ps(small, _mm_sub_ps(halfPi, A)));
    const __m128 xNegative = _mm_castsi128_ps(_mm_srai_epi32(_mm_castps_si128(x), 31));
    angle = _mm_or_ps(_mm_and_ps(xNegative, _mm_sub_ps(_mm_set1_ps(3.14159274f), angle)), _mm_andnot_ps(xNegative, angle));
    return _mm_or_ps(_mm_andnot_ps(signMask, angle), _mm_and_ps(signMask, y));
}
} // namespace SimdApprox
