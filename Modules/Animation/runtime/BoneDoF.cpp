// Degree-of-freedom conversions of a node's rotation, bone tips and bone-axis alignment.
#include "Modules/Animation/runtime/BoneDoF.h"

#include "Modules/Animation/runtime/HumanVectorMath.h"
#include "Modules/Animation/runtime/Skeleton.h"
#include "Modules/Animation/runtime/SkeletonPose.h"

#include <cmath>

using namespace HumanMath;

namespace
{
    constexpr float kHalfPi = 1.5707964f;
    constexpr float kPi = 3.1415927f;
    constexpr float kTwoPi = 6.2831855f;
    // The divisor of a tangent vector whose w is next to zero.
    constexpr float kSmallW = 1e-6f;
    // Above this square of the Euler test value the middle angle is taken as +-90 degrees.
    constexpr float kEulerGimbalTest = 0.99999595f;
    // Half angles stay just inside +-pi/2, so that their tangent stays finite.
    constexpr float kHalfAngleClamp = 1.5707954f;

    float Negated(float value, bool negate) { return negate ? -value : value; }
    // Gives -1 or 1 and never 0, so multiplying by it keeps the magnitude of the other factor.
    float SignOf(float value) { return SignBitSet(value) ? -1.0f : 1.0f; }

    // The reciprocal estimate refined twice; the estimate where the refinement is not a number.
    float RefinedReciprocal(float x)
    {
        const __m128 v = _mm_set_ss(x);
        const __m128 r0 = _mm_rcp_ss(v);
        // Newton steps for 1 / x: with x = 2 an estimate of 0.49 becomes (2 - 0.98) * 0.49 =
        // 0.4998.
        const __m128 r1 = _mm_mul_ss(_mm_sub_ss(_mm_set_ss(kSafeReciprocalFirstTwo), _mm_mul_ss(v, r0)), r0);
        const __m128 r2 = _mm_mul_ss(_mm_sub_ss(_mm_set_ss(2.0f), _mm_mul_ss(v, r1)), r1);
        const float refined = _mm_cvtss_f32(r2);
        // Only a NaN differs from itself. For an infinite x the estimate is 0 and infinity times 0
        // is NaN, so the estimate of 0 is returned and BoneArcTanPositive yields pi / 2.
        return refined != refined ? _mm_cvtss_f32(r0) : refined;
    }

    // 1 / sqrt(x) by the estimate and Newton step of QuaternionNormalize.
    float ReciprocalSqrt(float x)
    {
        __m128 r0 = _mm_rsqrt_ss(_mm_set_ss(x));
        r0 = _mm_mul_ss(r0, _mm_set_ss(kQuaternionNormalizeEstimateScale));
        // _mm_min_ss returns its second operand when either is NaN, so the order of operands turns
        // a NaN estimate into the cap.
        r0 = _mm_min_ss(r0, _mm_set_ss(kQuaternionNormalizeEstimateCap));
        const __m128 correction = _mm_sub_ss(_mm_set_ss(kQuaternionNormalizeThree), _mm_mul_ss(_mm_set_ss(x), _mm_mul_ss(r0, r0)));
        return _mm_cvtss_f32(_mm_mul_ss(_mm_mul_ss(_mm_set_ss(0.5f), r0), correction));
    }

    // An odd polynomial for arguments up to 1 in magnitude. At 1 the coefficients add up to
    // 0.785398, pi / 4, so the two branches of BoneArcTanPositive meet there.
    float ArcTanPolynomial(float x)
    {
        const float x2 = x * x;
        return x * (0.99999946f + x2 * (-0.3332646f + x2 * (0.19881524f + x2 * (-0.13487266f + x2 * (0.08387136f + x2 * (-0.037013143f + x2 * 0.007862508f))))));
    }

    // Round to nearest even, as the SSE conversion does in the default rounding mode.
    float RoundEven(float x)
    {
        // From 2^23 on a float has no fraction left, and large values would overflow the integer
        // conversion. The negated test also returns a NaN unchanged.
        if (!(std::fabs(x) < 8388608.0f))
            return x;
        return float(_mm_cvtss_si32(_mm_set_ss(x)));
    }

    // The sine of an angle given in turns, meant for -0.25 to 0.25. At 0.25 the bracket comes to
    // 4, giving 1.
    float TurnPolynomial(float f)
    {
        const float f2 = f * f;
        return f * (6.283185f + f2 * (-41.34166f + f2 * (81.60182f + f2 * (-76.56862f + f2 * 39.657032f))));
    }

    // The limit mapping of one angle: at its limit +-1; a limit of the wrong sign passes it.
    float AngleToValue(float angle, float lower, float upper)
    {
        if (angle < 0.0f)
        {
            // Dividing the magnitude by the negative limit keeps the sign: -0.25 with a lower
            // limit of -0.5 gives -0.5. A limit of 0 locks that side to 0. Nothing is clamped, so
            // an angle past its limit gives a value past 1 in magnitude.
            if (lower < 0.0f)
                return -angle / lower;
            return lower > 0.0f ? angle : 0.0f;
        }
        if (upper > 0.0f)
            return angle / upper;
        return upper < 0.0f ? angle : 0.0f;
    }

    // Inverse of AngleToValue, taking the limit from the side of the value's sign: -0.5 with a
    // lower limit of -0.5 gives -0.25. A side locked by a zero limit comes back as 0.
    float ValueToAngle(float value, float lower, float upper)
    {
        if (value < 0.0f)
        {
            if (lower < 0.0f)
                return -value * lower;
            return lower > 0.0f ? value : 0.0f;
        }
        if (upper > 0.0f)
            return value * upper;
        return upper < 0.0f ? value : 0.0f;
    }

    // Into (-pi, pi]: the magnitude wrapped, then given the angle's sign.
    float WrapAngle(float angle)
    {
        // Adding pi first makes whole turns count from -pi. For an angle of 4, g is 7.14 and holds
        // one turn, leaving 4 - 2 pi = -2.28.
        const float g = std::fabs(angle) + kPi;
        const float turns = TruncateToWhole(g / kTwoPi);
        return (g - kTwoPi * turns - kPi) * SignOf(angle);
    }

    // Joins half-angle tangents into an unnormalised quaternion. Type 1 is the product (0, b, c,
    // 1) * (a, 0, 0, 1), type 2 the same factors swapped, and other types take the tangents as
    // they are. RotationToDoF solves these same equations, so the two must change together.
    float4 CombineTangents(uint32_t type, float a, float b, float c)
    {
        if (type == 1)
            return Make(a, b + a * c, c - a * b, 1.0f);
        if (type == 2)
            return Make(a, b - a * c, c + a * b, 1.0f);
        return Make(a, b, c, 1.0f);
    }

    // Dividing by w turns the vector part into half-angle tangents and makes q and -q give the
    // same result.
    float4 DivideByW(const float4& q)
    {
        const float d = std::fabs(q.w) < kSmallW ? kSmallW : q.w;
        return Make(q.x / d, q.y / d, q.z / d, q.w / d);
    }

    // Splits a unit quaternion into X, Y and Z angles and maps them to the limits. s is minus the
    // sine of Y, so Y comes from an arcsine and the other two from arctangents.
    float4 EulerToDoF(const Axes& axes, const float4& q)
    {
        const float x = q.x, y = q.y, z = q.z, w = q.w;
        float s = 2.0f * (x * z - w * y);
        float X, Z;
        if (s * s < kEulerGimbalTest)
        {
            X = BoneArcTan2(2.0f * (y * z + w * x), w * w - x * x - y * y + z * z);
            Z = BoneArcTan2(2.0f * (x * y + w * z), w * w + x * x - y * y - z * z);
        }
        else
        {
            // Near +-90 degrees X and Z turn about the same axis, so X takes the whole turn and Z
            // is 0. The clamp stops rounding from making 1 - s * s negative. The positive factor 4
            // * yz cancels in the arctangent, leaving twice the angle of x / w.
            s = s < -1.0f ? -1.0f : (s > 1.0f ? 1.0f : s);
            const float yz = y * y + z * z;
            X = BoneArcTan2(8.0f * w * x * yz, 4.0f * (w * w - x * x) * yz);
            Z = 0.0f;
        }
        // asin(-s) as the arctangent of |s| / sqrt(1 - s^2) with the sign of -s.
        // |s| = 1 is +-90 degrees: the estimate of 1 / sqrt(0) would turn into a NaN.
        const float rest = 1.0f - s * s;
        const float Y = (rest > 0.0f ? BoneArcTanPositive(std::fabs(s) * ReciprocalSqrt(rest)) : kHalfPi) * SignOf(-s);
        const Limit& limit = axes.m_Limit;
        return Make(AngleToValue(X, limit.m_Min.x, limit.m_Max.x), AngleToValue(Y, limit.m_Min.y, limit.m_Max.y),
            AngleToValue(Z, limit.m_Min.z, limit.m_Max.z), 0.0f);
    }
}

// For x >= 0. Above 1 it uses atan(x) = pi / 2 - atan(1 / x): for 2 that is 1.5708 - 0.4636 =
// 1.1071.
float BoneArcTanPositive(float x)
{
    if (x <= 1.0f)
        return ArcTanPolynomial(x);
    return kHalfPi - ArcTanPolynomial(RefinedReciprocal(x));
}

// Finds the angle from the magnitude of the ratio, then places it by the signs: n = 1, d = -1
// gives pi / 4, then 3 pi / 4. A zero d with nonzero n makes the ratio infinite and the result
// +-pi / 2.
float BoneArcTan2(float n, float d)
{
    const float ratio = n / d;
    // 0 / 0 has no direction: taken as 0.
    const float A = ratio != ratio ? 0.0f : BoneArcTanPositive(std::fabs(ratio));
    return SignOf(n) * (SignBitSet(d) ? kPi - A : A);
}

// Works in turns: 0.25 minus the distance to the nearest whole turn folds any angle into the
// polynomial's range. For pi, u is 0.5 and the cosine's argument -0.25, giving -1. The sine is the
// same fold shifted by a quarter turn.
void BoneSinCos(float angle, float& sine, float& cosine)
{
    const float u = angle * 0.15915494f;
    const float su = u - 0.25f;
    sine = TurnPolynomial(0.25f - std::fabs(su - RoundEven(su)));
    cosine = TurnPolynomial(0.25f - std::fabs(u - RoundEven(u)));
}

// Needs c within -1 to 1, as the square root is NaN beyond. For -0.5 the ratio is 1.732, so a is
// pi / 3 and the result 2 pi / 3.
float BoneArcCos(float c)
{
    const float a = BoneArcTanPositive(std::fabs(std::sqrt(1.0f - c * c) / c));
    return SignBitSet(c) ? kPi - a : a;
}

// The X axis turned by q, which must have unit length for the first component to hold. A half turn
// about Z, (0, 0, 1, 0), gives (-1, 0, 0).
float4 QuaternionXAxis(const float4& q)
{
    return Make(2.0f * (q.x * q.x + q.w * q.w) - 1.0f, 2.0f * (q.x * q.y + q.w * q.z), 2.0f * (q.x * q.z - q.w * q.y), 0.0f);
}

// Null means the node has no axes, and callers handle it. The negative tests come before the
// casts, since -1 would become a huge unsigned index. The pointer refers into the skeleton's own
// array.
const Axes* NodeAxes(const Skeleton& skeleton, int32_t node)
{
    if (node < 0 || uint32_t(node) >= skeleton.m_Count)
        return nullptr;
    const int32_t id = skeleton.m_Node[node].m_AxesId;
    if (id < 0 || uint32_t(id) >= skeleton.m_AxesCount)
        return nullptr;
    return &skeleton.m_AxesArray[id];
}

float4 RotationToDoF(const Axes* axes, const float4& rotation)
{
    if (axes == nullptr)
        return DivideByW(rotation);
    // Moves the rotation into the frame of the axes; DoFToRotation undoes this with PreQ * n *
    // conj(PostQ).
    const float4 q = Normalize(Mul(Conj(axes->m_PreQ), Mul(rotation, axes->m_PostQ)));
    if (axes->m_Type == 3)
        return EulerToDoF(*axes, q);
    const float4 r = DivideByW(q);
    const float n = 1.0f + r.x * r.x;
    float a = r.x, b = r.y, c = r.z;
    if (axes->m_Type == 1)
    {
        // Solves the type 1 equations of CombineTangents for b and c; n is at least 1, so the
        // division is sound. With a = 1, b = 0.5, c = 0 the vector is (1, 0.5, -0.5), and (0.5 +
        // 0.5) / 2 returns 0.5.
        b = (r.y - r.x * r.z) / n;
        c = (r.z + r.x * r.y) / n;
    }
    else if (axes->m_Type == 2)
    {
        b = (r.y + r.x * r.z) / n;
        c = (r.z - r.x * r.y) / n;
    }
    const float3& sign = axes->m_Sgn;
    // Signs are removed before the limits are applied, the reverse of DoFToRotation, which applies
    // limits first and signs last.
    a = Negated(a, SignBitSet(sign.x));
    b = Negated(b, SignBitSet(sign.y));
    c = Negated(c, SignBitSet(sign.z));
    const Limit& limit = axes->m_Limit;
    return Make(AngleToValue(2.0f * std::atan(a), limit.m_Min.x, limit.m_Max.x), AngleToValue(2.0f * std::atan(b), limit.m_Min.y, limit.m_Max.y),
        AngleToValue(2.0f * std::atan(c), limit.m_Min.z, limit.m_Max.z), 0.0f);
}

float4 NodeRotationToDoF(const Skeleton& skeleton, const SkeletonPose& pose, int32_t node)
{
    if (node < 0 || uint32_t(node) >= pose.m_Count)
        return Make(0.0f, 0.0f, 0.0f, 0.0f);
    return RotationToDoF(NodeAxes(skeleton, node), pose.m_X[node].q);
}

float4 DoFToRotation(const Axes* axes, const float4& dof)
{
    if (axes == nullptr)
        return Normalize(Make(dof.x, dof.y, dof.z, 1.0f));
    float4 n;
    if (axes->m_Type == 3)
    {
        float sx, cx, sy, cy, sz, cz;
        BoneSinCos(0.5f * dof.x, sx, cx);
        BoneSinCos(0.5f * dof.y, sy, cy);
        BoneSinCos(0.5f * dof.z, sz, cz);
        // The product of the half-angle quaternions Z * Y * X, the order EulerToDoF takes apart.
        n = Make(sx * cy * cz - cx * sy * sz, cx * sy * cz + sx * cy * sz, cx * cy * sz - sx * sy * cz, cx * cy * cz + sx * sy * sz);
    }
    else
    {
        const float values[3] = {dof.x, dof.y, dof.z};
        const float lower[3] = {axes->m_Limit.m_Min.x, axes->m_Limit.m_Min.y, axes->m_Limit.m_Min.z};
        const float upper[3] = {axes->m_Limit.m_Max.x, axes->m_Limit.m_Max.y, axes->m_Limit.m_Max.z};
        const float signs[3] = {axes->m_Sgn.x, axes->m_Sgn.y, axes->m_Sgn.z};
        float tangents[3];
        for (int i = 0; i < 3; ++i)
        {
            float half = 0.5f * WrapAngle(ValueToAngle(values[i], lower[i], upper[i]));
            // Values beyond +-1 can pass the limits and wrap to near half a turn, where the cosine
            // of the half angle reaches 0 and the division below would blow up.
            half = half < -kHalfAngleClamp ? -kHalfAngleClamp : (half > kHalfAngleClamp ? kHalfAngleClamp : half);
            float sine, cosine;
            BoneSinCos(half, sine, cosine);
            tangents[i] = Negated(sine / cosine, SignBitSet(signs[i]));
        }
        n = Normalize(CombineTangents(axes->m_Type, tangents[0], tangents[1], tangents[2]));
    }
    return Normalize(Mul(axes->m_PreQ, Mul(n, Conj(axes->m_PostQ))));
}

void NodeDoFToRotation(const Skeleton& skeleton, SkeletonPose& pose, const float4& dof, int32_t node)
{
    if (node < 0 || uint32_t(node) >= pose.m_Count)
        return;
    // Only the rotation is replaced; the node's translation and scale stay.
    pose.m_X[node].q = DoFToRotation(NodeAxes(skeleton, node), dof);
}

float4 NodeBoneTip(const Skeleton& skeleton, int32_t node, const SkeletonPose& pose)
{
    if (node < 0 || uint32_t(node) >= pose.m_Count)
        return Make(0.0f, 0.0f, 0.0f, 0.0f);
    // Indexed by the node itself; past the axes array the default axes (length 1, no post-rotation).
    const Axes fallback;
    const Axes& axes = uint32_t(node) < skeleton.m_AxesCount ? skeleton.m_AxesArray[node] : fallback;
    const xform& x = pose.m_X[node];
    // The bone runs along the X axis of the post-rotation. Scale acts on it before the node's
    // rotation: with default axes, unit scale, no rotation and a translation of (0, 1, 0), the tip
    // is (1, 1, 0).
    const float4 v = Scale(QuaternionXAxis(axes.m_PostQ), axes.m_Length);
    return Add(Point(x.t), Rotate(x.q, MulComponents(Point(x.s), v)));
}

// Turns the rotation by the shortest arc that brings its bone axis onto that of the reference.
// Without axes the rotation is left as it was.
void AlignBoneAxis(const Skeleton& skeleton, const float4& reference, float4& rotation, int32_t node)
{
    const Axes* axes = NodeAxes(skeleton, node);
    if (axes == nullptr)
        return;
    const float4 va = QuaternionXAxis(Normalize(Mul(reference, axes->m_PostQ)));
    const float4 vb = QuaternionXAxis(Normalize(Mul(rotation, axes->m_PostQ)));
    float4 r = FromToUnnormalized(vb, va);
    const float lengths = Dot3(va, va) * Dot3(vb, vb);
    // Measured relative to the axes' lengths, and negated so that a NaN also takes the fallback.
    if (!(Dot4(r, r) > 1e-12f * lengths))
    {
        // Opposite axes: the shortest arc vanishes. Half a revolution about an axis perpendicular
        // to both puts vb onto va without a NaN spreading into the pose.
        const float4 pick = std::fabs(vb.x) < 0.57f ? Make(1.0f, 0.0f, 0.0f, 0.0f) : Make(0.0f, 1.0f, 0.0f, 0.0f);
        const float4 axis = Cross(vb, pick);
        // A zero w makes this half a revolution whatever the axis length; the normalisation below
        // fixes the scale.
        r = Make(axis.x, axis.y, axis.z, 0.0f);
    }
    rotation = Normalize(Mul(r, rotation));
}

void AlignPoseBoneAxis(const Skeleton& skeleton, const SkeletonPose& reference, SkeletonPose& pose, int32_t node)
{
    // The node must exist in both poses, which may differ in size; otherwise the pose is left
    // unchanged.
    if (node < 0 || uint32_t(node) >= pose.m_Count || uint32_t(node) >= reference.m_Count)
        return;
    AlignBoneAxis(skeleton, reference.m_X[node].q, pose.m_X[node].q, node);
}
