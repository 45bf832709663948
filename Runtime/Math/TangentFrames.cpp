// Tangent contributions in double precision, vertex finalisation and single-precision frames.
#include "Runtime/Math/TangentFrames.h"

#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"

#include <cmath>

namespace
{
    struct Double3
    {
        double x, y, z;
    };

    inline Double3 operator+(const Double3& a, const Double3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
    inline Double3 operator-(const Double3& a, const Double3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
    inline Double3 operator*(const Double3& a, double s) { return {a.x * s, a.y * s, a.z * s}; }
    inline double Dot(const Double3& a, const Double3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
    inline double Length(const Double3& a) { return std::sqrt(Dot(a, a)); }
    inline Double3 Cross(const Double3& a, const Double3& b)
    {
        return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
    }
    // Division by a given length; 1e-10 or less gives the zero vector.
    inline Double3 DivideByLength(const Double3& a, double length)
    {
        if (length <= 1e-10)
            return {0.0, 0.0, 0.0};
        return {a.x / length, a.y / length, a.z / length};
    }
    // Vectors of length 1e-10 or less become zero, so degenerate edges yield zero and not NaN.
    inline Double3 NormalizeOrZero(const Double3& a) { return DivideByLength(a, Length(a)); }
    inline Double3 ToDouble(const Vector3f& v) { return {v.x, v.y, v.z}; }
    inline Double3 FromArray(const double* v) { return {v[0], v[1], v[2]}; }
    inline void ToArray(const Double3& a, double* out) { out[0] = a.x; out[1] = a.y; out[2] = a.z; }

    // Rounding can push the dot product of two unit vectors slightly past 1, where acos returns
    // NaN, so the input is clamped first.
    double AngleOfCosine(double d)
    {
        if (d < -1.0)
            d = -1.0;
        else if (d > 1.0)
            d = 1.0;
        return std::acos(d);
    }

    // Normalised, or the zero vector at 1e-5 or less.
    inline Double3 NormalizeSeed(const Double3& a)
    {
        double length = Length(a);
        if (length <= 1e-5)
            return {0.0, 0.0, 0.0};
        return {a.x / length, a.y / length, a.z / length};
    }
}

// Solves for the directions in which u and v grow across the triangle and weights them by UV area
// and by corner angle. The three outputs are overwritten, not added to, so the caller has to sum
// them per vertex before calling FinalizeVertexTangent.
void ComputeTriangleTangentContributions(const Vector3f p[3], const Vector2f uv[3], TangentAccumulator out[3])
{
    const Double3 p0 = ToDouble(p[0]), p1 = ToDouble(p[1]), p2 = ToDouble(p[2]);
    const Double3 e1 = p1 - p0;
    const Double3 e2 = p2 - p0;
    // Widening before the subtraction keeps small UV differences exact to double precision.
    const double du1 = static_cast<double>(uv[1].x) - uv[0].x;
    const double du2 = static_cast<double>(uv[2].x) - uv[0].x;
    const double dv1 = static_cast<double>(uv[1].y) - uv[0].y;
    const double dv2 = static_cast<double>(uv[2].y) - uv[0].y;
    const double det = du1 * dv2 - du2 * dv1;
    const double area = std::fabs(det);

    Double3 T = {0.0, 0.0, 0.0};
    Double3 B = {0.0, 0.0, 0.0};
    // Triangles whose UVs are collapsed have no usable direction. They contribute zero and do not
    // disturb their neighbours' sums.
    if (area >= 1e-8)
    {
        const double r = 1.0 / det;
        // The sign of r is kept, so mirrored UVs turn the axes round. The length is normalised
        // away and replaced by area, the absolute determinant, which is twice the triangle's UV
        // area.
        T = NormalizeOrZero((e1 * dv2 - e2 * dv1) * r) * area;
        B = NormalizeOrZero((e2 * du1 - e1 * du2) * r) * area;
    }

    // Each edge normalised once: a reversed edge is the exact negation, so the three corner
    // cosines come out as the per-corner normalisations give them.
    const Double3 u01 = NormalizeOrZero(e1), u02 = NormalizeOrZero(e2), u12 = NormalizeOrZero(p2 - p1);
    // The edges leaving p1 are -u01 and u12, hence the minus sign; at p2 both edges are reversed
    // and the signs cancel. An edge of zero length makes its cosines 0, so those corners get a
    // quarter turn.
    const double angles[3] = {AngleOfCosine(Dot(u01, u02)), AngleOfCosine(-Dot(u12, u01)), AngleOfCosine(Dot(u02, u12))};
    for (int i = 0; i < 3; ++i)
    {
        ToArray(T * angles[i], out[i].tangent);
        ToArray(B * angles[i], out[i].bitangent);
    }
}

// Turns the summed contributions into a unit tangent perpendicular to the normal, plus a sign in
// w. The projections assume that the normal has unit length.
void FinalizeVertexTangent(const TangentAccumulator& sum, const Vector3f& normal, Vector4f* tangent)
{
    const Double3 n = ToDouble(normal);
    Double3 T = FromArray(sum.tangent);
    Double3 B = FromArray(sum.bitangent);

    T = T - n * Dot(n, T);
    const double H = Length(T);
    T = DivideByLength(T, H);

    B = B - n * Dot(n, B) - T * (Dot(T, B) * H);
    const double K = Length(B);

    Double3 t, b;
    // H and K are the lengths left after the projections. Either being tiny means that the sums
    // were empty, cancelled out or lay along the normal.
    if (H <= 1e-6 || K <= 1e-6)
    {
        // Degenerate sums: build the frame from the coordinate axes least aligned with the normal.
        const Double3 axes[3] = {{1.0, 0.0, 0.0}, {0.0, 1.0, 0.0}, {0.0, 0.0, 1.0}};
        const double alignment[3] = {std::fabs(n.x), std::fabs(n.y), std::fabs(n.z)};
        int order[3] = {0, 1, 2};
        // Stable ordering by alignment, so ties prefer x, then y, then z.
        for (int i = 1; i < 3; ++i)
            for (int j = i; j > 0 && alignment[order[j]] < alignment[order[j - 1]]; --j)
            {
                int s = order[j];
                order[j] = order[j - 1];
                order[j - 1] = s;
            }
        // The axis least aligned with the normal leaves the longest remainder after projection.
        // For the normal (0, 0, 1) the seeds are x and y, which gives the tangent (1, 0, 0) and a
        // w of 1.
        const Double3 seedT = axes[order[0]];
        const Double3 seedB = axes[order[1]];
        const Double3 tPrime = seedT - n * Dot(n, seedT);
        t = NormalizeSeed(tPrime);
        const Double3 bPrime = seedB - n * Dot(n, seedB) - t * Dot(tPrime, seedB);
        b = NormalizeSeed(bPrime);
    }
    else
    {
        t = T;
        b = DivideByLength(B, K);
    }

    // The sign tells whether the bitangent lies along Cross(n, t) or against it, so it can be
    // rebuilt from normal, tangent and w. A dot product of exactly zero counts as -1.
    const double handedness = Dot(Cross(n, t), b) > 0.0 ? 1.0 : -1.0;
    *tangent = Vector4f(static_cast<float>(t.x), static_cast<float>(t.y), static_cast<float>(t.z), static_cast<float>(handedness));
}

// Drops components of 1e-5 or less and divides by the largest remaining one, so that very large
// inputs square without overflow. If nothing remains the result is (0, 1, 0): (0, 0, -2) gives (0,
// 0, -1), but (3e-6, 0, 0) gives (0, 1, 0).
Vector3f NormalizeRobust(const Vector3f& v)
{
    float c[3] = {v.x, v.y, v.z};
    float largest = 0.0f;
    for (int i = 0; i < 3; ++i)
    {
        if (std::fabs(c[i]) <= 1e-5f)
            c[i] = 0.0f;
        if (std::fabs(c[i]) > largest)
            largest = std::fabs(c[i]);
    }
    if (largest == 0.0f)
        return Vector3f(0.0f, 1.0f, 0.0f);
    for (int i = 0; i < 3; ++i)
        c[i] /= largest;
    const double length = std::sqrt(static_cast<double>(c[0]) * c[0] + static_cast<double>(c[1]) * c[1] + static_cast<double>(c[2]) * c[2]);
    return Vector3f(static_cast<float>(c[0] / length), static_cast<float>(c[1] / length), static_cast<float>(c[2] / length));
}

// Each triangle adds unit axes to its three vertices with equal weight, unlike
// ComputeTriangleTangentContributions, which weights by area and angle. Each entry in triangles
// must be a valid index below vertexCount, as none is checked.
void ComputeTangentFrames(const Vector3f* positions, const Vector2f* uvs, const Vector3f* normals, Matrix3x3f* out,
    int vertexCount, const int* triangles, int triangleCount)
{
    // The sums live in the output frames' first two columns until each vertex is finalised,
    // so the routine needs no scratch memory.
    for (int v = 0; v < vertexCount; ++v)
        out[v].SetZero();

    for (int tri = 0; tri < triangleCount; ++tri)
    {
        const int i0 = triangles[tri * 3 + 0];
        const int i1 = triangles[tri * 3 + 1];
        const int i2 = triangles[tri * 3 + 2];
        const float du1 = uvs[i1].x - uvs[i0].x;
        const float dv1 = uvs[i1].y - uvs[i0].y;
        const float du2 = uvs[i2].x - uvs[i0].x;
        const float dv2 = uvs[i2].y - uvs[i0].y;
        const float F = du1 * dv2 - dv1 * du2;
        // Skipped before the division by F. A vertex touched only by such triangles keeps zero
        // sums and gets its axes from the fallbacks in the last loop.
        if (std::fabs(F) < 1e-6f)
            continue;

        const Vector3f e1 = positions[i1] - positions[i0];
        const Vector3f e2 = positions[i2] - positions[i0];
        // The plane points at UV u0 + (du, dv) are p0 + s e1 + t e2 with (s, t) solving the UV
        // system; the UV origin and the two unit steps give the texture axes in space.
        const float inverseF = 1.0f / F;
        const Vector2f base = uvs[i0];
        // For UVs (0, 0), (1, 0) and (0, 1), F is 1, s equals du and t equals dv, so one step in u
        // moves by e1 and one in v by e2.
        auto pointAt = [&](float u, float v) {
            const float du = u - base.x;
            const float dv = v - base.y;
            const float s = (du * dv2 - dv * du2) * inverseF;
            const float t = (dv * du1 - du * dv1) * inverseF;
            return positions[i0] + e1 * s + e2 * t;
        };
        const Vector3f origin = pointAt(0.0f, 0.0f);
        const Vector3f tangent = Normalize(pointAt(1.0f, 0.0f) - origin);
        const Vector3f bitangent = Normalize(pointAt(0.0f, 1.0f) - origin);
        const int corners[3] = {i0, i1, i2};
        for (int k = 0; k < 3; ++k)
        {
            Matrix3x3f& frame = out[corners[k]];
            for (int r = 0; r < 3; ++r)
            {
                frame.Get(r, 0) += tangent[r];
                frame.Get(r, 1) += bitangent[r];
            }
        }
    }

    for (int v = 0; v < vertexCount; ++v)
    {
        const Vector3f n = normals[v];
        // Both columns are read before SetAxes overwrites them. The bitangent comes first because
        // the tangent's fallback is derived from it.
        const Vector3f b = NormalizeRobust(out[v].GetColumn(1));
        Vector3f t = out[v].GetColumn(0);
        // Opposing tangents, as on a mirrored seam, can cancel to almost nothing. The cross
        // product then supplies a direction perpendicular to b and n; if those two are parallel,
        // NormalizeRobust falls back to (0, 1, 0).
        if (SqrMagnitude(t) < 1e-4f)
            t = Cross(b, n);
        t = NormalizeRobust(t);
        // The normal is stored as given, and the three axes are not made perpendicular to one
        // another.
        out[v].SetAxes(t, b, n);
    }
}
