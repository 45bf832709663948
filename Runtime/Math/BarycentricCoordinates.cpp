/*
 * Finds the weights as ratios of signed areas: the normal picks the coordinate plane where the
 * triangle covers most, the parts opposite V0 and V1 are measured there, and each is divided by
 * the whole.
 */
#include "Runtime/Math/BarycentricCoordinates.h"

#include <cmath>

Vector3f ComputeBarycentricCoordinates(const Vector3f* triangle, const Vector3f& point)
{
    const Vector3f& v0 = triangle[0];
    const Vector3f& v1 = triangle[1];
    const Vector3f& v2 = triangle[2];
    const float e1x = v1.x - v0.x, e1y = v1.y - v0.y, e1z = v1.z - v0.z;
    const float e2x = v2.x - v0.x, e2y = v2.y - v0.y, e2z = v2.z - v0.z;
    const float nx = e1y * e2z - e1z * e2y;
    const float ny = e1z * e2x - e1x * e2z;
    const float nz = e1x * e2y - e1y * e2x;
    const float ax = std::fabs(nx), ay = std::fabs(ny), az = std::fabs(nz);

    // The two coordinates kept once the dominant axis is dropped, and twice the signed area there.
    int u, v;
    float d;
    if (ax >= ay && ax >= az)
    {
        u = 1;
        v = 2;
        d = nx;
    }
    else if (ay >= ax && ay >= az)
    {
        u = 0;
        v = 2;
        // With x and z kept in that order, twice the signed area is e1x * e2z - e1z * e2x, which
        // is -ny; using ny would negate the first two weights.
        d = -ny;
    }
    else
    {
        u = 0;
        v = 1;
        d = nz;
    }
    const float s = 1.0f / d;
    const float pu = point[u], pv = point[v];
    const float a = (pu - v1[u]) * (v1[v] - v2[v]) - (v1[u] - v2[u]) * (pv - v1[v]);
    const float b = (pu - v2[u]) * (v2[v] - v0[v]) - (pv - v2[v]) * (v2[u] - v0[u]);
    const float w0 = a * s;
    const float w1 = b * s;
    return Vector3f(w0, w1, (1.0f - w0) - w1);
}
