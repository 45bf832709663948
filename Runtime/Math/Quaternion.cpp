// Rotation arithmetic over Quaternionf: slerp, angle, Euler conversions in six orders (with the
// gimbal-lock rule), conversions to and from rotation matrices and direction-based builders.
#include "Runtime/Math/Quaternion.h"

#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Matrix4x4.h"

#include <algorithm>
#include <cmath>

// Blends rotations and converts them between quaternions, Euler angles in radians and matrices.
// QuaternionToEuler is the most involved path: it forms the component products once, derives
// arguments for three angle functions, picks the functions from a table by order, and switches to
// a second set near gimbal lock. Both matrix sizes share one reader that differs only in column
// stride, and the direction-based builders make a matrix first and convert it. Most formulas
// assume unit quaternions and do not check for it.
bool CompareApproximately(const Quaternionf& a, const Quaternionf& b, float epsilon)
{
    return std::fabs(a.x - b.x) <= epsilon && std::fabs(a.y - b.y) <= epsilon && std::fabs(a.z - b.z) <= epsilon && std::fabs(a.w - b.w) <= epsilon;
}

// Applies the nine entries that QuaternionToMatrix3x3 would write, without building the matrix.
// For a quarter turn about z, zz and wz are both 1, so (1, 0, 0) becomes (0, 1, 0). The diagonal
// uses 1 - 2(...), which is a rotation only for a unit q.
Vector3f RotateVectorByQuat(const Quaternionf& q, const Vector3f& v)
{
    float x2 = q.x * 2.0f, y2 = q.y * 2.0f, z2 = q.z * 2.0f;
    float xx = q.x * x2, yy = q.y * y2, zz = q.z * z2;
    float xy = q.x * y2, xz = q.x * z2, yz = q.y * z2;
    float wx = q.w * x2, wy = q.w * y2, wz = q.w * z2;
    return Vector3f((1.0f - (yy + zz)) * v.x + (xy - wz) * v.y + (xz + wy) * v.z,
        (xy + wz) * v.x + (1.0f - (xx + zz)) * v.y + (yz - wx) * v.z,
        (xz - wy) * v.x + (yz + wx) * v.y + (1.0f - (xx + yy)) * v.z);
}

// Interpolates along the shorter arc. t is not clamped, so values outside 0 to 1 extrapolate along
// the same arc.
Quaternionf Slerp(const Quaternionf& a, const Quaternionf& b, float t)
{
    float d = Dot(a, b);
    Quaternionf target = b;
    if (d < 0.0f)
    {
        // b and -b are the same rotation; taking the one with a non-negative dot product gives the
        // shorter way round and keeps theta at or below a quarter turn.
        target = -b;
        d = -d;
    }
    // theta is half the angle between the two rotations, so 0.95 corresponds to a theta of about
    // 0.318, or rotations about 36 degrees apart.
    if (d < 0.95f)
    {
        // Far enough apart for the division by sin(theta) to be well conditioned.
        float theta = std::acos(d);
        float inverseSin = 1.0f / std::sin(theta);
        float wa = std::sin((1.0f - t) * theta);
        float wb = std::sin(t * theta);
        // At t = 0 the weights are sin(theta) and 0, which gives a back; at t = 1 they swap and
        // give the target. Unit inputs yield a unit result up to rounding, so no normalisation
        // follows.
        return (a * wa + target * wb) * inverseSin;
    }
    // A straight blend between two unit quaternions cuts inside the unit sphere, so the length has
    // to be restored by the division below.
    Quaternionf blend = a + (target - a) * t;
    return blend / Magnitude(blend);
}

float QuaternionAngle(const Quaternionf& a, const Quaternionf& b)
{
    // The absolute value makes q and -q zero apart and limits the result to 0 to pi. The minimum
    // guards against a dot product rounded just above 1, for which the arccosine would be a NaN.
    return 2.0f * std::acos(std::min(std::fabs(Dot(a, b)), 1.0f));
}

Quaternionf EulerToQuaternion(const Vector3f& euler, RotationOrder order)
{
    float sx, cx, sy, cy, sz, cz;
    // Quaternions hold the sine and cosine of half the rotation angle.
    sincosf(euler.x * 0.5f, &sx, &cx);
    sincosf(euler.y * 0.5f, &sy, &cy);
    sincosf(euler.z * 0.5f, &sz, &cz);
    Quaternionf qx(sx, 0.0f, 0.0f, cx);
    Quaternionf qy(0.0f, sy, 0.0f, cy);
    Quaternionf qz(0.0f, 0.0f, sz, cz);
    switch (order)
    {
        // The product applies its right factor first, so the letters of the order read from right
        // to left: XYZ becomes qz * qy * qx.
        case kOrderXYZ: return qz * qy * qx;
        case kOrderXZY: return qy * qz * qx;
        case kOrderYZX: return qx * qz * qy;
        case kOrderYXZ: return qz * qx * qy;
        case kOrderZXY: return qy * qx * qz;
        case kOrderZYX: return qx * qy * qz;
        // An unknown order behaves as ZXY, the same choice QuaternionToEuler makes through
        // kRotationOrderDefault.
        default: return qy * qx * qz;
    }
}

namespace
{
    // The ten products of a unit quaternion's components that every angle formula is built from.
    struct QuaternionProducts
    {
        float XX, XY, XZ, XW, YY, YZ, YW, ZZ, ZW, WW;
    };

    // One angle of the conversion: a function applied to two arguments (the arcsine ignores the second).
    typedef float (*AngleFunction)(float a, float b);

    float AsinClamped(float a, float)
    {
        // Rounding can push a doubled product slightly past 1 near the poles, where the arcsine
        // would give a NaN.
        double clamped = std::clamp(static_cast<double>(a), -1.0, 1.0);
        return static_cast<float>(std::asin(clamped));
    }

    float Atan2Angle(float a, float b)
    {
        return std::atan2(a, b);
    }

    float ZeroAngleOf(float, float)
    {
        // Ignores both arguments, so a fixed zero angle can sit in the same table slots as the
        // real formulas.
        return ZeroAngle(0.0f);
    }

    struct AngleArguments
    {
        float a, b;
    };

    // Arguments of the normal formula for each axis of each order, and of the gimbal formula for
    // the axis applied last.
    void NormalArguments(const QuaternionProducts& p, RotationOrder order, AngleArguments args[3])
    {
        // In each order the middle axis receives its sine, with an unused 0 beside it, and the two
        // outer axes receive a sine and cosine pair, both scaled by the cosine of the middle
        // angle. That shared scale cancels in the arctangent but shrinks to 0 at gimbal lock.
        switch (order)
        {
            case kOrderXYZ:
                args[0] = {2.0f * (p.XW + p.YZ), p.WW - p.XX - p.YY + p.ZZ};
                args[1] = {2.0f * (p.YW - p.XZ), 0.0f};
                args[2] = {2.0f * (p.XY + p.ZW), p.WW + p.XX - p.YY - p.ZZ};
                break;
            case kOrderXZY:
                args[0] = {2.0f * (p.XW - p.YZ), p.WW - p.XX + p.YY - p.ZZ};
                args[1] = {2.0f * (p.YW - p.XZ), p.WW + p.XX - p.YY - p.ZZ};
                args[2] = {2.0f * (p.XY + p.ZW), 0.0f};
                break;
            case kOrderYZX:
                args[0] = {2.0f * (p.XW + p.YZ), p.WW - p.XX + p.YY - p.ZZ};
                args[1] = {2.0f * (p.XZ + p.YW), p.WW + p.XX - p.YY - p.ZZ};
                args[2] = {2.0f * (p.ZW - p.XY), 0.0f};
                break;
            case kOrderYXZ:
                args[0] = {2.0f * (p.XW + p.YZ), 0.0f};
                args[1] = {2.0f * (p.YW - p.XZ), p.WW - p.XX - p.YY + p.ZZ};
                args[2] = {2.0f * (p.ZW - p.XY), p.WW - p.XX + p.YY - p.ZZ};
                break;
            case kOrderZXY:
                // For a 30 degree turn about x alone, XW is 0.25, so the argument is 0.5 and its
                // arcsine is 30 degrees again.
                args[0] = {2.0f * (p.XW - p.YZ), 0.0f};
                args[1] = {2.0f * (p.XZ + p.YW), p.WW - p.XX - p.YY + p.ZZ};
                args[2] = {2.0f * (p.XY + p.ZW), p.WW - p.XX + p.YY - p.ZZ};
                break;
            case kOrderZYX:
            default:
                args[0] = {2.0f * (p.XW - p.YZ), p.WW - p.XX - p.YY + p.ZZ};
                args[1] = {2.0f * (p.XZ + p.YW), 0.0f};
                args[2] = {2.0f * (p.ZW - p.XY), p.WW + p.XX - p.YY - p.ZZ};
                break;
        }
    }

    AngleArguments GimbalArguments(const QuaternionProducts& p, RotationOrder order)
    {
        switch (order)
        {
            case kOrderXYZ:
                return {(p.XZ - p.YW) * (p.XW - p.YZ) + (p.XW + p.YZ) * (p.XZ + p.YW), (p.XW - p.YZ) * (p.XW + p.YZ) - (p.XZ - p.YW) * (p.XZ + p.YW)};
            case kOrderXZY:
                return {(p.XW - p.YZ) * (p.XY - p.ZW) + (p.XY + p.ZW) * (p.XW + p.YZ), (p.XW + p.YZ) * (p.XW - p.YZ) - (p.XY + p.ZW) * (p.XY - p.ZW)};
            case kOrderYZX:
                return {(p.XZ + p.YW) * (p.XY + p.ZW) + (p.XY - p.ZW) * (p.YW - p.XZ), (p.XZ + p.YW) * (p.YW - p.XZ) - (p.XY - p.ZW) * (p.XY + p.ZW)};
            case kOrderYXZ:
                return {(p.XW + p.YZ) * (p.XZ + p.YW) + (p.YW - p.XZ) * (p.YZ - p.XW), (p.XZ + p.YW) * (p.YW - p.XZ) - (p.XW + p.YZ) * (p.YZ - p.XW)};
            case kOrderZXY:
                // At x = 90 degrees and z = 0 this pair comes to 0.25 sin(y) and 0.25 cos(y), so
                // the arctangent returns y where the normal pair would be 0 and 0.
                return {(p.XW - p.YZ) * (p.XY - p.ZW) + (p.XY + p.ZW) * (p.XW + p.YZ), (p.XW + p.YZ) * (p.XW - p.YZ) - (p.XY - p.ZW) * (p.XY + p.ZW)};
            case kOrderZYX:
            default:
                return {(p.ZW - p.XY) * (p.XZ - p.YW) + (p.XZ + p.YW) * (p.XY + p.ZW), (p.ZW - p.XY) * (p.XY + p.ZW) - (p.XZ + p.YW) * (p.XZ - p.YW)};
        }
    }

    float GimbalTerm(const QuaternionProducts& p, RotationOrder order)
    {
        // Half the sine of the middle angle, up to a sign that varies by order; the caller uses
        // only the magnitude, which reaches 0.5 at plus or minus 90 degrees.
        switch (order)
        {
            case kOrderXYZ: return p.XZ - p.YW;
            case kOrderXZY: return p.XY + p.ZW;
            case kOrderYZX: return p.XY - p.ZW;
            case kOrderYXZ: return p.XW + p.YZ;
            case kOrderZXY: return p.YZ - p.XW;
            case kOrderZYX:
            default: return p.XZ + p.YW;
        }
    }

    // Per order: the function of the x, y and z angle away from gimbal lock, then at gimbal lock
    // (middle axis keeps its arcsine, the first-applied axis is zero, the last-applied axis uses
    // the gimbal arguments).
    struct OrderAngleFunctions
    {
        AngleFunction normal[3];
        AngleFunction gimbal[3];
        // The axis index, 0 for x to 2 for z, whose arguments QuaternionToEuler replaces at gimbal
        // lock.
        int lastApplied;
    };

    // Indexed directly by the enum value, so the rows must stay in the numeric order of
    // RotationOrder. Inside a row the entries go by axis x, y, z, not by order of application.
    const OrderAngleFunctions kOrderAngleFunctions[kRotationOrderCount] = {
        {{Atan2Angle, AsinClamped, Atan2Angle}, {ZeroAngleOf, AsinClamped, Atan2Angle}, 2}, // XYZ
        {{Atan2Angle, Atan2Angle, AsinClamped}, {ZeroAngleOf, Atan2Angle, AsinClamped}, 1}, // XZY
        {{Atan2Angle, Atan2Angle, AsinClamped}, {Atan2Angle, ZeroAngleOf, AsinClamped}, 0}, // YZX
        {{AsinClamped, Atan2Angle, Atan2Angle}, {AsinClamped, ZeroAngleOf, Atan2Angle}, 2}, // YXZ
        {{AsinClamped, Atan2Angle, Atan2Angle}, {AsinClamped, Atan2Angle, ZeroAngleOf}, 1}, // ZXY
        {{Atan2Angle, AsinClamped, Atan2Angle}, {Atan2Angle, AsinClamped, ZeroAngleOf}, 0}, // ZYX
    };
}

Vector3f QuaternionToEuler(const Quaternionf& q, RotationOrder order)
{
    // Must come before the table lookup, since a cast can put any 32-bit value into the enum.
    if (order < 0 || order >= kRotationOrderCount)
        order = kRotationOrderDefault;

    QuaternionProducts p;
    p.XX = q.x * q.x; p.XY = q.x * q.y; p.XZ = q.x * q.z; p.XW = q.x * q.w;
    p.YY = q.y * q.y; p.YZ = q.y * q.z; p.YW = q.y * q.w;
    p.ZZ = q.z * q.z; p.ZW = q.z * q.w;
    p.WW = q.w * q.w;

    AngleArguments args[3];
    NormalArguments(p, order, args);
    const OrderAngleFunctions& functions = kOrderAngleFunctions[order];
    const AngleFunction* selected = functions.normal;

    float s = GimbalTerm(p, order);
    // The limit lies about 0.11 degrees from the pole. The negated comparison matters: a NaN fails
    // every comparison, so it lands in this branch too.
    if (!(std::fabs(s) < 0.499999f))
    {
        // Gimbal lock (or a non-number): the first-applied angle carries no information.
        selected = functions.gimbal;
        // The middle axis keeps its normal arguments for the arcsine, and the first-applied axis
        // ignores its own, so one replacement is enough.
        args[functions.lastApplied] = GimbalArguments(p, order);
    }

    Vector3f euler;
    for (int axis = 0; axis < 3; ++axis)
        euler[axis] = selected[axis](args[axis].a, args[axis].b);
    return euler;
}

// Each column is the image of one coordinate axis under the rotation. A non-unit q gives a matrix
// that is not a pure rotation.
Matrix3x3f& QuaternionToMatrix3x3(const Quaternionf& q, Matrix3x3f& out)
{
    float XX = q.x * q.x, YY = q.y * q.y, ZZ = q.z * q.z;
    float XY = q.x * q.y, XZ = q.x * q.z, YZ = q.y * q.z;
    float XW = q.x * q.w, YW = q.y * q.w, ZW = q.z * q.w;
    out.Get(0, 0) = 1.0f - 2.0f * (YY + ZZ);
    out.Get(1, 0) = 2.0f * (XY + ZW);
    out.Get(2, 0) = 2.0f * (XZ - YW);
    out.Get(0, 1) = 2.0f * (XY - ZW);
    out.Get(1, 1) = 1.0f - 2.0f * (XX + ZZ);
    out.Get(2, 1) = 2.0f * (YZ + XW);
    out.Get(0, 2) = 2.0f * (XZ + YW);
    out.Get(1, 2) = 2.0f * (YZ - XW);
    out.Get(2, 2) = 1.0f - 2.0f * (XX + YY);
    return out;
}

void QuaternionToMatrix(const Quaternionf& q, Matrix4x4f& out)
{
    Matrix3x3f m;
    QuaternionToMatrix3x3(q, m);
    out = Matrix4x4f(m);
}

namespace
{
    // m(r, c) reads row r, column c of a 3x3 block stored with the given column stride.
    void RotationBlockToQuaternion(const float* data, int columnStride, Quaternionf& out)
    {
        // Columns are contiguous, so m(2, 1) is element 5 with a stride of 3 and element 6 with a
        // stride of 4.
        auto m = [data, columnStride](int r, int c) { return data[r + c * columnStride]; };
        Quaternionf q;
        float trace = m(0, 0) + m(1, 1) + m(2, 2);
        // For a rotation matrix the trace is 4w² - 1, so a positive one means |w| is above 0.5 and
        // dividing by r = 2|w| is well conditioned. The identity has trace 3, giving r = 2 and w =
        // 1.
        if (trace > 0.0f)
        {
            float r = std::sqrt(trace + 1.0f);
            q.w = r * 0.5f;
            float f = 0.5f / r;
            q.x = (m(2, 1) - m(1, 2)) * f;
            q.y = (m(0, 2) - m(2, 0)) * f;
            q.z = (m(1, 0) - m(0, 1)) * f;
        }
        else
        {
            // Here w may be 0, so the division uses the largest vector component instead, found
            // from the largest diagonal element. For a rotation matrix that component is at least
            // 0.5, which keeps r at 1 or more.
            int i = 0;
            if (m(1, 1) > m(0, 0))
                i = 1;
            if (m(2, 2) > m(i, i))
                i = 2;
            // j and k follow i cyclically, for example 2 and 0 after 1. The cyclic order gives the
            // difference used for w its correct sign.
            int j = (i + 1) % 3;
            int k = (j + 1) % 3;
            float r = std::sqrt(m(i, i) - m(j, j) - m(k, k) + 1.0f);
            q[i] = r * 0.5f;
            float f = 0.5f / r;
            q.w = (m(k, j) - m(j, k)) * f;
            q[j] = (m(j, i) + m(i, j)) * f;
            q[k] = (m(k, i) + m(i, k)) * f;
        }
        // Takes out length errors from rounding or a slightly drifted matrix.
        out = Normalize(q);
    }
}

void Matrix3x3ToQuaternion(const Matrix3x3f& m, Quaternionf& out)
{
    RotationBlockToQuaternion(m.m_Data, 3, out);
}

void MatrixToQuaternion(const Matrix4x4f& m, Quaternionf& out)
{
    // Reads just the upper-left 3x3 block; translation and the bottom row have no effect.
    RotationBlockToQuaternion(m.m_Data, 4, out);
}

bool QuaternionFromLookDirection(const Vector3f& forward, const Vector3f& up, Quaternionf& out)
{
    Matrix3x3f m;
    // Returns before out is written, so a failed call leaves the caller's rotation as it was.
    if (!MatrixFromLookDirection(forward, up, m))
        return false;
    Matrix3x3ToQuaternion(m, out);
    return true;
}

Quaternionf FromToRotation(const Vector3f& from, const Vector3f& to)
{
    Matrix3x3f m;
    m.SetFromToRotation(from, to);
    Quaternionf q;
    Matrix3x3ToQuaternion(m, q);
    return q;
}

Quaternionf FromToRotationNormalized(const Vector3f& from, const Vector3f& to)
{
    float fromLength = Magnitude(from);
    float toLength = Magnitude(to);
    // Tested before dividing, because a zero length would turn the directions into NaNs. Either
    // vector being too short is enough to fall back to no rotation.
    if (fromLength < 0.00001f || toLength < 0.00001f)
        return Quaternionf::identity();
    return FromToRotation(from / fromLength, to / toLength);
}
