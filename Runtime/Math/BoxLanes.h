// Four boxes one a lane, and a plane spread over four lanes, for box tests four boxes at a time
// that must answer exactly as the one-box tests do.
#pragma once

#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Plane.h"

#include <cmath>
#include <cstddef>
#include <emmintrin.h>

struct BoxLanes
{
    BoxLanes(const AABB& b0, const AABB& b1, const AABB& b2, const AABB& b3)
        : cx(_mm_setr_ps(b0.m_Center.x, b1.m_Center.x, b2.m_Center.x, b3.m_Center.x)),
          cy(_mm_setr_ps(b0.m_Center.y, b1.m_Center.y, b2.m_Center.y, b3.m_Center.y)),
          cz(_mm_setr_ps(b0.m_Center.z, b1.m_Center.z, b2.m_Center.z, b3.m_Center.z)),
          ex(_mm_setr_ps(b0.m_Extent.x, b1.m_Extent.x, b2.m_Extent.x, b3.m_Extent.x)),
          ey(_mm_setr_ps(b0.m_Extent.y, b1.m_Extent.y, b2.m_Extent.y, b3.m_Extent.y)),
          ez(_mm_setr_ps(b0.m_Extent.z, b1.m_Extent.z, b2.m_Extent.z, b3.m_Extent.z))
    {
    }

    // Four adjacent boxes: six loads of the 24 floats and a transpose, where the one-box form
    // gathers each lane on its own. The same lanes, bit for bit.
    explicit BoxLanes(const AABB* four)
    {
        const float* f = &four[0].m_Center.x;
        // Boxes 0 and 2, then 1 and 3, come in alike: centre, extent.
        const __m128 r0 = _mm_loadu_ps(f), r1 = _mm_loadu_ps(f + 4), r2 = _mm_loadu_ps(f + 8);
        const __m128 r3 = _mm_loadu_ps(f + 12), r4 = _mm_loadu_ps(f + 16), r5 = _mm_loadu_ps(f + 20);
        // {cx0 cx2 cy0 cy2}, {cz0 cz2 ex0 ex2}, {ey0 ey2 ez0 ez2} and likewise for boxes 1 and 3.
        const __m128 t0 = _mm_unpacklo_ps(r0, r3), t1 = _mm_unpackhi_ps(r0, r3), t2 = _mm_unpacklo_ps(r1, r4);
        const __m128 t3 = _mm_unpackhi_ps(r1, r4), t4 = _mm_unpacklo_ps(r2, r5), t5 = _mm_unpackhi_ps(r2, r5);
        cx = _mm_unpacklo_ps(t0, t3);
        cy = _mm_unpackhi_ps(t0, t3);
        cz = _mm_unpacklo_ps(t1, t4);
        ex = _mm_unpackhi_ps(t1, t4);
        ey = _mm_unpacklo_ps(t2, t5);
        ez = _mm_unpackhi_ps(t2, t5);
    }

    __m128 cx, cy, cz, ex, ey, ez;
};

static_assert(sizeof(AABB) == 6 * sizeof(float) && offsetof(AABB, m_Extent) == 3 * sizeof(float),
    "four adjacent boxes are 24 floats, each centre then extent");

// A plane's normal, distance and absolute normal, each value in all four lanes.
struct alignas(16) PlaneLanes
{
    void Set(const Plane& plane)
    {
        const Vector3f& n = plane.m_Normal;
        const float values[7] = {n.x, n.y, n.z, plane.m_Distance, std::fabs(n.x), std::fabs(n.y), std::fabs(n.z)};
        for (int v = 0; v < 7; ++v)
            for (int lane = 0; lane < 4; ++lane)
                lanes[v][lane] = values[v];
    }

    // All bits set in the lanes whose box lies wholly behind the plane: n.c, then the distance,
    // then |n|.e term by term, the one-box sum's order, so that a box on the plane is judged alike.
    __m128 Behind(const BoxLanes& boxes) const
    {
        __m128 s = _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_load_ps(lanes[0]), boxes.cx), _mm_mul_ps(_mm_load_ps(lanes[1]), boxes.cy)),
            _mm_mul_ps(_mm_load_ps(lanes[2]), boxes.cz));
        s = _mm_add_ps(s, _mm_load_ps(lanes[3]));
        s = _mm_add_ps(s, _mm_mul_ps(_mm_load_ps(lanes[4]), boxes.ex));
        s = _mm_add_ps(s, _mm_mul_ps(_mm_load_ps(lanes[5]), boxes.ey));
        s = _mm_add_ps(s, _mm_mul_ps(_mm_load_ps(lanes[6]), boxes.ez));
        return _mm_cmplt_ps(s, _mm_setzero_ps());
    }

    float lanes[7][4];
};
