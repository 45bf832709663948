// Quaternionf {x, y, z, w} (w the scalar part) and the rotation functions over it: slerp, angles,
// Euler conversions in six orders, matrix conversions and direction-based builders.
#pragma once

#include "Runtime/Math/Vector3.h"

#include <cmath>
#include <cstdint>

// Holds a rotation as four floats and supplies the cheap arithmetic inline, while the longer
// conversions are declared here and defined in the source file. Operators with a scalar, and sums
// and differences, work per component; the product of two quaternions composes rotations. Angles
// are in radians. Functions that treat the value as a rotation expect unit length, and callers
// restore it with Normalize or NormalizeSafe.
class Matrix3x3f;
class Matrix4x4f;

struct Quaternionf
{
    // The order and adjacency matter: indexing and GetPtr step from x through w, and the matrix
    // conversion writes components by axis index.
    float x, y, z, w;

    // Leaves the components uninitialised; use identity() for no rotation.
    Quaternionf() = default;
    constexpr Quaternionf(float inX, float inY, float inZ, float inW) : x(inX), y(inY), z(inZ), w(inW) {}

    // i must be 0 to 3; there is no range check.
    float& operator[](int i) { return (&x)[i]; }
    const float& operator[](int i) const { return (&x)[i]; }
    float* GetPtr() { return &x; }
    const float* GetPtr() const { return &x; }

    // Exact comparison, so q and -q differ although they describe the same rotation.
    constexpr bool operator==(const Quaternionf& q) const { return x == q.x && y == q.y && z == q.z && w == q.w; }
    constexpr bool operator!=(const Quaternionf& q) const { return !(*this == q); }
    constexpr Quaternionf operator+(const Quaternionf& q) const { return Quaternionf(x + q.x, y + q.y, z + q.z, w + q.w); }
    constexpr Quaternionf operator-(const Quaternionf& q) const { return Quaternionf(x - q.x, y - q.y, z - q.z, w - q.w); }
    // Negates w too, which keeps the rotation; Conjugate keeps w and so reverses it.
    constexpr Quaternionf operator-() const { return Quaternionf(-x, -y, -z, -w); }
    constexpr Quaternionf operator*(float s) const { return Quaternionf(x * s, y * s, z * s, w * s); }
    constexpr Quaternionf operator/(float s) const { return Quaternionf(x / s, y / s, z / s, w / s); }
    Quaternionf& operator+=(const Quaternionf& q) { x += q.x; y += q.y; z += q.z; w += q.w; return *this; }
    Quaternionf& operator-=(const Quaternionf& q) { x -= q.x; y -= q.y; z -= q.z; w -= q.w; return *this; }
    Quaternionf& operator*=(float s) { x *= s; y *= s; z *= s; w *= s; return *this; }

    static constexpr Quaternionf identity() { return Quaternionf(0.0f, 0.0f, 0.0f, 1.0f); }
};

// The order in which the three single-axis rotations are applied; the first letter first.
enum RotationOrder : int32_t
{
    // The values index the angle function table in the source file, so renumbering means
    // reordering its rows.
    kOrderXYZ = 0,
    kOrderXZY = 1,
    kOrderYZX = 2,
    kOrderYXZ = 3,
    kOrderZXY = 4,
    kOrderZYX = 5,
    // Table size and range limit, not an order.
    kRotationOrderCount = 6,
    kRotationOrderDefault = kOrderZXY,
};

// Hamilton product: (p * q) rotates by q first, then by p.
inline constexpr Quaternionf operator*(const Quaternionf& p, const Quaternionf& q)
{
    return Quaternionf(
        p.w * q.x + p.x * q.w + p.y * q.z - p.z * q.y,
        p.w * q.y + p.y * q.w + p.z * q.x - p.x * q.z,
        p.w * q.z + p.z * q.w + p.x * q.y - p.y * q.x,
        p.w * q.w - p.x * q.x - p.y * q.y - p.z * q.z);
}

inline constexpr float Dot(const Quaternionf& a, const Quaternionf& b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }
inline constexpr float SqrMagnitude(const Quaternionf& q) { return Dot(q, q); }
inline float Magnitude(const Quaternionf& q) { return std::sqrt(Dot(q, q)); }
// A zero quaternion yields NaNs here; NormalizeSafe returns the identity instead.
inline Quaternionf Normalize(const Quaternionf& q) { return q / Magnitude(q); }
inline constexpr Quaternionf Conjugate(const Quaternionf& q) { return Quaternionf(-q.x, -q.y, -q.z, q.w); }
// Normalised, or the identity when the length is below 0.00001.
inline Quaternionf NormalizeSafe(const Quaternionf& q)
{
    float length = Magnitude(q);
    return length < 0.00001f ? Quaternionf::identity() : q / length;
}
// Compares per component with an inclusive epsilon, so q and -q do not match.
bool CompareApproximately(const Quaternionf& a, const Quaternionf& b, float epsilon);

// Rotates v by the unit quaternion q.
Vector3f RotateVectorByQuat(const Quaternionf& q, const Vector3f& v);

// Takes the shorter arc; t may lie outside 0 to 1.
Quaternionf Slerp(const Quaternionf& a, const Quaternionf& b, float t);
float QuaternionAngle(const Quaternionf& a, const Quaternionf& b);

Quaternionf EulerToQuaternion(const Vector3f& euler, RotationOrder order = kRotationOrderDefault);
// Near gimbal lock the first-applied angle comes back as 0 and the last-applied one carries the
// combined turn.
Vector3f QuaternionToEuler(const Quaternionf& q, RotationOrder order = kRotationOrderDefault);

Matrix3x3f& QuaternionToMatrix3x3(const Quaternionf& q, Matrix3x3f& out);
void QuaternionToMatrix(const Quaternionf& q, Matrix4x4f& out);
void Matrix3x3ToQuaternion(const Matrix3x3f& m, Quaternionf& out);
void MatrixToQuaternion(const Matrix4x4f& m, Quaternionf& out);

// On false, out is left unchanged.
bool QuaternionFromLookDirection(const Vector3f& forward, const Vector3f& up, Quaternionf& out);
Quaternionf FromToRotation(const Vector3f& from, const Vector3f& to);
Quaternionf FromToRotationNormalized(const Vector3f& from, const Vector3f& to);
