// Point containment of a capsule.
#include "Runtime/Math/Capsule.h"

bool Capsule::ContainsPoint(const Vector3f& p) const
{
    Vector3f axis = m_End - m_Start;
    float g = SqrMagnitude(axis);
    float t = 0.0f;
    // A segment shorter than about 0.003 is treated as a point: t stays 0 and the division by g is
    // skipped.
    if (g >= 1e-5f)
    {
        t = Dot(p - m_Start, axis) / g;
        t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
    }
    Vector3f closest = m_Start * (1.0f - t) + m_End * t;
    return m_Radius * m_Radius > SqrMagnitude(p - closest);
}
