// Capsule: the segment start-end swept by a radius.
#pragma once

#include "Runtime/Math/Vector3.h"

struct Capsule
{
    Vector3f m_Start;
    Vector3f m_End;
    float m_Radius;

    Capsule() = default;
    constexpr Capsule(const Vector3f& start, const Vector3f& end, float radius) : m_Start(start), m_End(end), m_Radius(radius) {}

    // Strict: a point exactly on the surface is outside.
    bool ContainsPoint(const Vector3f& p) const;
};

static_assert(sizeof(Capsule) == 28, "Capsule is start, end, radius");
