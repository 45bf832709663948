// Oriented frustum corners, edges, point distance and separating-axis overlap.
#include "Runtime/Math/OrientedFrustum.h"

#include "Runtime/Math/AABB.h"

#include <cmath>

namespace
{
    // Describes a truncated pyramid by its corners and edges, measures the squared distance from a
    // point to it, and tests it against spheres and other volumes. Corners and edges feed the
    // overlap test, which looks for a plane with the two volumes on opposite sides, first among
    // the faces and then among the cross products of edge pairs. The sphere test rests on the
    // distance alone. Both tests count mere contact as no overlap.
    const float kLateralSigns[4][2] = {{-1.0f, -1.0f}, {1.0f, -1.0f}, {1.0f, 1.0f}, {-1.0f, 1.0f}};
    // Entry k points from corner k of the sign table above to corner k + 1, wrapping at the end,
    // so the two tables must keep the same order.
    const float kCapDirections[4][2] = {{1.0f, 0.0f}, {0.0f, 1.0f}, {-1.0f, 0.0f}, {0.0f, -1.0f}};
    // GetVertices walks the sign pairs in this order.
    const float kVertexSigns[4][2] = {{-1.0f, -1.0f}, {-1.0f, 1.0f}, {1.0f, -1.0f}, {1.0f, 1.0f}};

    enum PointSetSide
    {
        kSideNonNegative = 1,
        kSideNegative = -1,
        kSideMixed = 0,
    };

    // Stops as soon as points on both strict sides have been seen.
    PointSetSide ClassifyPoints(const dynamic_array<Vector3f>& points, const Vector3f& q, const Vector3f& n)
    {
        bool anyPositive = false, anyNegative = false;
        for (const Vector3f& v : points)
        {
            // Only the sign is used, so the normal need not have unit length.
            float s = Dot(v - q, n);
            anyPositive |= s > 0.0f;
            anyNegative |= s < 0.0f;
            if (anyPositive && anyNegative)
                return kSideMixed;
        }
        // Points on the plane fit either side. A set lying wholly in the plane, or an empty one,
        // counts as non-negative.
        return anyNegative ? kSideNegative : kSideNonNegative;
    }

    // True when a face of volume separates it from the other volume's vertices.
    bool FaceSeparates(const OrientedFrustum& volume, const dynamic_array<Vector3f>& otherVertices)
    {
        const Vector3f right = volume.m_Axes.GetColumn(0);
        const Vector3f up = volume.m_Axes.GetColumn(1);
        const Vector3f forward = volume.m_Axes.GetColumn(2);
        const Vector3f farCenter = volume.m_Origin + forward * volume.m_Far;

        // Normals point out of the volume, so non-negative means the other volume lies entirely on
        // or beyond this face; a shared plane already separates.
        if (ClassifyPoints(otherVertices, farCenter, forward) == kSideNonNegative)
            return true;
        if (volume.m_Near > 0.0f && ClassifyPoints(otherVertices, volume.m_Origin + forward * volume.m_Near, -forward) == kSideNonNegative)
            return true;

        const Vector3f sideAxes[2] = {right, up};
        const float sideExtents[2] = {volume.m_RightExtent, volume.m_UpExtent};
        for (int a = 0; a < 2; ++a)
        {
            for (int sign = -1; sign <= 1; sign += 2)
            {
                float m = float(sign);
                Vector3f q = farCenter + sideAxes[a] * (m * sideExtents[a]);
                // This outward normal makes the side plane pass through the apex. With extent 1
                // and far 2 the right face has q = (1, 0, 2) and n = (2, 0, -1), whose dot product
                // is 0.
                Vector3f n = sideAxes[a] * (volume.m_Far * m) - forward * sideExtents[a];
                if (ClassifyPoints(otherVertices, q, n) == kSideNonNegative)
                    return true;
            }
        }
        return false;
    }
}

// Values are stored unchecked. The extents are half sizes at the far distance, which must not be
// zero because near / far is used as a ratio.
OrientedFrustum::OrientedFrustum(const Vector3f& origin, const Matrix3x3f& axes, float rightExtent, float upExtent, float nearDistance, float farDistance)
    : m_Origin(origin), m_Axes(axes), m_RightExtent(rightExtent), m_UpExtent(upExtent), m_Near(nearDistance), m_Far(farDistance)
{
}

void OrientedFrustum::GetVertices(dynamic_array<Vector3f>& out) const
{
    const bool hasNearCap = m_Near > 0.0f;
    // Corners are appended, so room is added to what the array already holds.
    out.reserve(out.size() + (hasNearCap ? 8 : 5));
    const Vector3f right = m_Axes.GetColumn(0);
    const Vector3f up = m_Axes.GetColumn(1);
    const Vector3f forward = m_Axes.GetColumn(2);
    for (int k = 0; k < 4; ++k)
    {
        Vector3f farCorner = m_Origin + right * (kVertexSigns[k][0] * m_RightExtent) + up * (kVertexSigns[k][1] * m_UpExtent) + forward * m_Far;
        out.push_back(farCorner);
        // Shrinks the far corner toward the apex by near / far: (-1, -1, 2) with near 1 and far 2
        // gives (-0.5, -0.5, 1).
        if (hasNearCap)
            out.push_back(m_Origin + (farCorner - m_Origin) * m_Near / m_Far);
    }
    if (!hasNearCap)
        out.push_back(m_Origin);
}

void OrientedFrustum::GetEdge(int index, Vector3f* point, Vector3f* direction) const
{
    // The remainder of a negative index would be negative: keep it on the four-entry tables.
    int k = index % 4;
    if (k < 0)
        k += 4;
    const Vector3f lateral(kLateralSigns[k][0] * m_RightExtent, kLateralSigns[k][1] * m_UpExtent, m_Far);
    const Vector3f toFarCorner = m_Axes.MultiplyVector3(lateral);
    // Indices up to 3 are the slanted edges, 4 to 7 the far cap and from 8 the near cap. Near
    // edges run parallel to the far ones, so their direction needs no extents. Index 9 gives k =
    // 1: the right, lower near corner, heading up.
    if (index <= 3)
    {
        *point = m_Origin + toFarCorner;
        *direction = toFarCorner;
    }
    else if (index <= 7)
    {
        *point = m_Origin + toFarCorner;
        *direction = m_Axes.MultiplyVector3(Vector3f(kCapDirections[k][0] * m_RightExtent, kCapDirections[k][1] * m_UpExtent, 0.0f));
    }
    else
    {
        *point = m_Origin + toFarCorner * (m_Near / m_Far);
        *direction = m_Axes.MultiplyVector3(Vector3f(kCapDirections[k][0], kCapDirections[k][1], 0.0f));
    }
}

// The case analysis is the engine's own measure: exact beyond the far cap and inside, an
// approximation near the near cap (the projections there are scaled, not clamped).
float OrientedFrustum::SqrDistanceToPoint(const Vector3f& p) const
{
    const Vector3f local = p - m_Origin;
    // The volume is symmetric in right and up, so absolute values fold the point into one
    // quadrant, leaving one right face, one top face and one corner edge to consider.
    const float x = std::fabs(Dot(local, m_Axes.GetColumn(0)));
    const float y = std::fabs(Dot(local, m_Axes.GetColumn(1)));
    const float z = Dot(local, m_Axes.GetColumn(2));
    const float rF = m_RightExtent;
    const float uF = m_UpExtent;
    const float dN = m_Near;
    const float dF = m_Far;

    const float k = dN / dF;
    const float rN = k * rF;
    const float uN = k * uF;
    const float E = y * dF - uF * z;
    const float F = dF * dF + uF * uF;
    const float G = E / F;
    const float I = x * dF - rF * z;
    const float J = dF * dF + rF * rF;
    // K / L is how far along the line from apex to far corner the point projects, with 1 at the
    // far corner; (Q, P, O) is that projection.
    const float K = x * rF + y * uF + z * dF;
    const float L = rF * rF + uF * uF + dF * dF;
    const float M = x * rF + z * dF;
    const float N = y * uF + z * dF;
    const float O = dF * K / L;
    const float P = uF * K / L;
    const float Q = rF * K / L;
    // True when the corner edge projection is at least as high as the point, so the right face is
    // nearer than the edge. conditionR decides likewise for the top face.
    const bool conditionU = uF * K - L * y >= 0.0f;
    const bool conditionR = K * rF - L * x >= 0.0f;

    // The far corner is the default and remains for branches that assign nothing, as when K
    // reaches L.
    Vector3f c(rF, uF, dF);
    if (z >= dF)
    {
        c = Vector3f(x < rF ? x : rF, y < uF ? y : uF, dF);
    }
    else if (z <= dN)
    {
        if (rN >= x && uN >= y)
            c = Vector3f(x, y, dN);
        else if (rN >= x)
        {
            // S equals k * N, so the limits here differ from those between the caps. For (0, 3, 1)
            // with extents 1, near 1 and far 2, S and k * F are both 2.5, s is 1, c is (0, 2, 1.5)
            // and the result is 1.25.
            const float S = uN * y + dN * z;
            if (F <= S)
                c = Vector3f(x, uF, dF);
            else if (k * F <= S)
            {
                const float s = (dN * y - uN * z) / (k * F);
                c = Vector3f(x, y - s * dN, z + s * uN);
            }
            else
                c = Vector3f(x, uN, dN);
        }
        else if (uN >= y)
        {
            const float S = x * rN + dN * z;
            if (J <= S)
                c = Vector3f(rF, y, dF);
            else if (k * J <= S)
            {
                const float s = (dN * x - rN * z) / (k * J);
                c = Vector3f(x - s * dN, y, z + s * rN);
            }
            else
                c = Vector3f(rN, y, dN);
        }
        else if (conditionU)
        {
            if (J <= M)
                c = Vector3f(rF, y, dF);
            else if (k * J <= M)
                c = Vector3f(x - (I / J) * dF, y, z + rF * I / J);
            else
                c = Vector3f(rN, y, dN);
        }
        else if (conditionR)
        {
            if (F <= N)
                c = Vector3f(x, uF, dF);
            else if (k * F <= N)
                c = Vector3f(x, y - G * dF, z + uF * G);
            else
                c = Vector3f(x, uN, dN);
        }
        else if (K < L)
        {
            // Below k * L the projection falls short of the near cap, so the near corner is taken
            // instead.
            if (k * L <= K)
                c = Vector3f(Q, P, O);
            else
                c = Vector3f(rN, uN, dN);
        }
    }
    else
    {
        if (I <= 0.0f)
        {
            // Within both side planes and between the caps the point is its own nearest point,
            // giving distance 0.
            if (E <= 0.0f)
                c = Vector3f(x, y, z);
            else if (F <= N)
                c = Vector3f(x, uF, dF);
            else
                c = Vector3f(x, y - G * dF, z + uF * G);
        }
        else if (E <= 0.0f || conditionU)
        {
            if (J <= M)
                c = Vector3f(rF, y, dF);
            else
                c = Vector3f(x - (I / J) * dF, y, z + rF * I / J);
        }
        else if (!conditionR)
        {
            if (K < L)
                c = Vector3f(Q, P, O);
        }
        else
        {
            if (F <= N)
                c = Vector3f(x, uF, dF);
            else
                c = Vector3f(x, y - G * dF, z + uF * G);
        }
    }
    return SqrMagnitude(Vector3f(x, y, z) - c);
}

bool OrientedFrustum::IntersectsSphere(const Sphere& sphere) const
{
    // Comparing squares avoids a root. The strict test rejects contact, and a zero radius fails
    // even inside.
    return sphere.m_Radius * sphere.m_Radius > SqrDistanceToPoint(sphere.m_Center);
}

bool OrientedFrustum::Intersects(const OrientedFrustum& other) const
{
    dynamic_array<Vector3f> vertices(kMemTempAlloc);
    dynamic_array<Vector3f> otherVertices(kMemTempAlloc);
    GetVertices(vertices);
    other.GetVertices(otherVertices);

    if (FaceSeparates(*this, otherVertices) || FaceSeparates(other, vertices))
        return false;

    const int edgeCount = GetEdgeCount();
    const int otherEdgeCount = other.GetEdgeCount();
    for (int i = 0; i < edgeCount; ++i)
    {
        Vector3f point, direction;
        GetEdge(i, &point, &direction);
        for (int j = 0; j < otherEdgeCount; ++j)
        {
            Vector3f otherPoint, otherDirection;
            other.GetEdge(j, &otherPoint, &otherDirection);
            Vector3f axis = Cross(direction, otherDirection);
            // Parallel edges span no plane; with a zero normal both sets would classify as
            // non-negative and could never separate.
            if (axis == Vector3f::zero)
                continue;
            PointSetSide side = ClassifyPoints(vertices, point, axis);
            PointSetSide otherSide = ClassifyPoints(otherVertices, point, axis);
            // The sign of a cross product depends on edge direction, so both arrangements count. A
            // mixed set rules the plane out.
            if ((side == kSideNonNegative && otherSide == kSideNegative) || (side == kSideNegative && otherSide == kSideNonNegative))
                return false;
        }
    }
    // Both volumes are convex, so with no separating face or edge pair plane they overlap.
    return true;
}
