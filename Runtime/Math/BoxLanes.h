// Four boxes one a lane, and a plane spread over four lanes, for box tests four boxes at a time
// that must answer exactly as the one-box tests do.
#pragma once

#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Plane.h"

#include <cmath>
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

    __m128 cx, cy, cz, ex, ey, ez;
};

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
