// Eight boxes one a lane on 256-bit lanes, and a plane's box test over them, for the eight-wide
// box tests that x86-64 builds take where the processor has AVX (the callers check at run time).
#pragma once

#if defined(__x86_64__)
#include "Runtime/Math/BoxLanes.h"

#include <immintrin.h>

#define KAVRI_AVX_BOX_LANES 1
// Only AVX: with multiply-add enabled the compiler could contract the sums and change their bits.
#define KAVRI_AVX __attribute__((target("avx")))

struct BoxLanes8
{
    // Boxes 0..3 from low, 4..7 from high.
    KAVRI_AVX BoxLanes8(const BoxLanes& low, const BoxLanes& high)
        : cx(Join(low.cx, high.cx)), cy(Join(low.cy, high.cy)), cz(Join(low.cz, high.cz)), ex(Join(low.ex, high.ex)), ey(Join(low.ey, high.ey)),
          ez(Join(low.ez, high.ez))
    {
    }

    static KAVRI_AVX __m256 Join(__m128 low, __m128 high) { return _mm256_insertf128_ps(_mm256_castps128_ps256(low), high, 1); }

    __m256 cx, cy, cz, ex, ey, ez;
};

// PlaneLanes::Behind for eight boxes: the same sums in the same order.
KAVRI_AVX inline __m256 BehindPlaneOfEight(const PlaneLanes& plane, const BoxLanes8& boxes)
{
    const float(*lanes)[4] = plane.lanes;
    __m256 s = _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(_mm256_broadcast_ss(&lanes[0][0]), boxes.cx), _mm256_mul_ps(_mm256_broadcast_ss(&lanes[1][0]), boxes.cy)),
        _mm256_mul_ps(_mm256_broadcast_ss(&lanes[2][0]), boxes.cz));
    s = _mm256_add_ps(s, _mm256_broadcast_ss(&lanes[3][0]));
    s = _mm256_add_ps(s, _mm256_mul_ps(_mm256_broadcast_ss(&lanes[4][0]), boxes.ex));
    s = _mm256_add_ps(s, _mm256_mul_ps(_mm256_broadcast_ss(&lanes[5][0]), boxes.ey));
    s = _mm256_add_ps(s, _mm256_mul_ps(_mm256_broadcast_ss(&lanes[6][0]), boxes.ez));
    return _mm256_cmp_ps(s, _mm256_setzero_ps(), _CMP_LT_OS);
}
#endif
