// Avatar: the human bones' skeleton nodes and the queries and edits of their axes (rotations into
// the muscle frame, signs, limits, lengths), as the scripting API offers them.
//
// GetZYPostQ rebuilds the rotation from unprojected angles for every axes type, type 3 (Euler
// angles) included, so that all types compose from the same quantity.
#include "Modules/Animation/avatars/Avatar.h"

#include "Modules/Animation/avatars/HumanTrait.h"
#include "Modules/Animation/runtime/Avatar.h"
#include "Modules/Animation/runtime/Human.h"
#include "Modules/Animation/runtime/Skeleton.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace
{
    const float4 kIdentity{0.0f, 0.0f, 0.0f, 1.0f};
    constexpr float kPi = 3.14159265f;

    // Hamilton product: the result turns by b first and then by a, so the order of the arguments
    // matters in each chain below.
    float4 Multiply(const float4& a, const float4& b)
    {
        return float4{a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y + a.y * b.w + a.z * b.x - a.x * b.z, a.w * b.z + a.z * b.w + a.x * b.y - a.y * b.x,
            a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
    }

    // This is the inverse only for a unit quaternion; for other lengths the direction is right but
    // the scale is not, which is why products using it are renormalized.
    float4 Conjugate(const float4& q) { return float4{-q.x, -q.y, -q.z, q.w}; }

    float4 Normalize(const float4& q)
    {
        const float s = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
        // The negated test also catches NaN, which would pass a plain s <= 1e-30f check, so a
        // degenerate or NaN input ends as identity.
        if (!(s > 1e-30f))
            return kIdentity;
        const float r = std::sqrt(s);
        return float4{q.x / r, q.y / r, q.z / r, q.w / r};
    }

    // The reciprocal square root refined by one Newton step.
    float4 Renormalize(const float4& q)
    {
        const float s = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
        // The FLT_MAX cap keeps the first estimate finite when s is tiny. With s = 4 the estimate
        // is 0.5, and the step gives 0.5 * 0.5 * (3 - 4 * 0.25) = 0.5 again.
        float r = std::min((1.0f / std::sqrt(s)) * 0.9999998f, FLT_MAX);
        r = 0.5f * r * (3.0000002f - s * r * r);
        return float4{q.x * r, q.y * r, q.z * r, q.w * r};
    }

    // Zero counts as positive, so an unset sign leaves an angle as it is instead of wiping it out.
    float Sign(float v) { return v < 0.0f ? -1.0f : 1.0f; }

    // sin(2 pi h) for |h| <= 0.25.
    float SinTurn(float h)
    {
        const float h2 = h * h;
        return h * (6.283185f + h2 * (-41.34166f + h2 * (81.60182f + h2 * (-76.56862f + h2 * 39.657032f))));
    }

    float AngleToTangent(float a, float sign)
    {
        const float twoPi = 2.0f * kPi;
        const float reduced = std::fmod(std::fabs(a) + kPi, twoPi) - kPi;
        float half = std::copysign(reduced, a) * 0.5f;
        // The bound lies just under a quarter turn, which keeps the divisor in the return above
        // zero when the angle is a half turn.
        half = std::clamp(half, -1.5707954f, 1.5707954f);
        const float x = half / twoPi;
        // The cosine is taken as the sine of the remaining quarter turn, so one polynomial serves
        // both. For a = pi / 2, x is 0.125 and both sines are equal, giving tan(45 degrees) = 1.
        return sign * SinTurn(x) / SinTurn(0.25f - std::fabs(x));
    }

    // Maps an angle to a muscle value, scaling each side of zero by its own limit. With limits -40
    // and 80, -20 becomes -0.5 and 40 becomes 0.5. Nothing is clamped, so 160 gives 2. A zero
    // limit drops the angle to 0, and a limit on the wrong side of zero passes it through
    // unscaled.
    float Project(float a, float minimum, float maximum)
    {
        if (a < 0.0f)
            return minimum < 0.0f ? -a / minimum : (minimum > 0.0f ? a : 0.0f);
        return maximum > 0.0f ? a / maximum : (maximum < 0.0f ? a : 0.0f);
    }

    // Inverse of Project, with the same cases: -0.5 with a minimum of -40 gives -20. An angle that
    // Project dropped for a zero limit stays 0.
    float Unproject(float m, float minimum, float maximum)
    {
        if (m < 0.0f)
            return minimum < 0.0f ? -m * minimum : (minimum > 0.0f ? m : 0.0f);
        return maximum > 0.0f ? m * maximum : (maximum < 0.0f ? m : 0.0f);
    }

    float4 ComposeTangent(uint32_t type, float tx, float ty, float tz)
    {
        // Type 1 is the product of a Y/Z swing and an X twist with the twist applied first; type 2
        // applies the swing first, which flips the sign of the cross terms.
        if (type == 1)
            return Normalize(float4{tx, ty + tx * tz, tz - tx * ty, 1.0f});
        if (type == 2)
            return Normalize(float4{tx, ty - tx * tz, tz + tx * ty, 1.0f});
        return Normalize(float4{tx, ty, tz, 1.0f});
    }

    // Euler angles X, Y, Z back to the rotation whose decomposition gives them.
    float4 ComposeEuler(float x, float y, float z)
    {
        const float4 qx{std::sin(0.5f * x), 0.0f, 0.0f, std::cos(0.5f * x)};
        const float4 qy{0.0f, std::sin(0.5f * y), 0.0f, std::cos(0.5f * y)};
        const float4 qz{0.0f, 0.0f, std::sin(0.5f * z), std::cos(0.5f * z)};
        return Multiply(qz, Multiply(qy, qx));
    }

    void DecomposeAngles(const Axes& axes, const float4& q, float angles[3])
    {
        if (axes.m_Type == 3)
        {
            const float x = q.x, y = q.y, z = q.z, w = q.w;
            float u = 2.0f * (x * z - w * y);
            // u is minus the sine of the Y angle. Beyond about 89.88 degrees X and Z turn about
            // nearly the same axis, so the other branch puts the whole turn into X and sets Z to
            // 0.
            if (u * u < 0.999995947f)
            {
                angles[0] = std::atan2(2.0f * (y * z + w * x), w * w + z * z - x * x - y * y);
                angles[1] = std::asin(-u);
                angles[2] = std::atan2(2.0f * (x * y + w * z), w * w + x * x - y * y - z * z);
            }
            else
            {
                // Rounding can push u slightly past 1 in magnitude, where asin would return NaN.
                u = std::clamp(u, -1.0f, 1.0f);
                angles[1] = std::asin(-u);
                angles[0] = std::atan2(8.0f * w * x * (y * y + z * z), 4.0f * (w * w * y * y + w * w * z * z - x * x * z * z - x * x * y * y));
                angles[2] = 0.0f;
            }
            return;
        }
        // Dividing by w gives half-angle tangents and makes q and -q read alike. The substitute
        // keeps the division finite near a half turn.
        const float w = std::fabs(q.w) < 1e-6f ? 1e-6f : q.w;
        const float vx = q.x / w, vy = q.y / w, vz = q.z / w;
        float t[3] = {vx, vy, vz};
        if (axes.m_Type == 1)
        {
            // Solves the type 1 cross terms of ComposeTangent for the original tangents. Tangents
            // 1, 0.5, 0.25 compose to vy = 0.75 and vz = -0.25, and these lines give back 1 / 2 =
            // 0.5 and 0.5 / 2 = 0.25.
            t[1] = (vy - vx * vz) / (1.0f + vx * vx);
            t[2] = (vz + vx * vy) / (1.0f + vx * vx);
        }
        else if (axes.m_Type == 2)
        {
            t[1] = (vy + vx * vz) / (1.0f + vx * vx);
            t[2] = (vz - vx * vy) / (1.0f + vx * vx);
        }
        const float signs[3] = {axes.m_Sgn.x, axes.m_Sgn.y, axes.m_Sgn.z};
        for (int i = 0; i < 3; ++i)
            angles[i] = 2.0f * std::atan(Sign(signs[i]) * t[i]);
    }

    // Counterpart of DecomposeAngles: the signs are applied again, which undoes them because each
    // is 1 or -1. Type 3 ignores m_Sgn in both directions.
    float4 ComposeAngles(const Axes& axes, const float angles[3])
    {
        if (axes.m_Type == 3)
            return ComposeEuler(angles[0], angles[1], angles[2]);
        const float t0 = AngleToTangent(angles[0], Sign(axes.m_Sgn.x));
        const float t1 = AngleToTangent(angles[1], Sign(axes.m_Sgn.y));
        const float t2 = AngleToTangent(angles[2], Sign(axes.m_Sgn.z));
        return ComposeTangent(axes.m_Type, t0, t1, t2);
    }
}

// Returns -1 for a non-human avatar, a bone out of range or a missing hand. Otherwise the table
// entry is returned as stored, so callers must check it before indexing, as FindAxes does.
int32_t Avatar::HumanBoneToSkeletonNode(int32_t bone) const
{
    if (!IsHuman() || bone < 0 || bone >= HumanTrait::kBoneCount)
        return -1;
    const Human& human = *m_Avatar->m_Human;
    if (bone < HumanTrait::kLeftHandBoneStart)
        return human.m_HumanBoneIndex[bone];
    const bool left = bone < HumanTrait::kRightHandBoneStart;
    const Hand* hand = left ? human.m_LeftHand.Get() : human.m_RightHand.Get();
    if (hand == nullptr)
        return -1;
    // Both hand tables start at 0, so the first bone of either hand reads entry 0.
    return hand->m_HandBoneIndex[bone - (left ? HumanTrait::kLeftHandBoneStart : HumanTrait::kRightHandBoneStart)];
}

// Follows bone to node to axes id to axes, checking each index against its array, and returns null
// where the chain breaks. The pointer refers into the avatar's own data.
const Axes* Avatar::FindAxes(int32_t bone) const
{
    const int32_t node = HumanBoneToSkeletonNode(bone);
    if (node < 0)
        return nullptr;
    const Skeleton& skeleton = *m_Avatar->m_Human->m_Skeleton;
    if (uint32_t(node) >= skeleton.m_Count || skeleton.m_Node.IsNull())
        return nullptr;
    const int32_t axesId = skeleton.m_Node[uint32_t(node)].m_AxesId;
    if (axesId < 0 || uint32_t(axesId) >= skeleton.m_AxesCount || skeleton.m_AxesArray.IsNull())
        return nullptr;
    return &skeleton.m_AxesArray[uint32_t(axesId)];
}

float Avatar::GetAxisLength(int32_t bone) const
{
    const Axes* axes = FindAxes(bone);
    return axes != nullptr ? axes->m_Length : 0.0f;
}

float4 Avatar::GetPreRotation(int32_t bone) const
{
    const Axes* axes = FindAxes(bone);
    return axes != nullptr ? Normalize(axes->m_PreQ) : kIdentity;
}

float4 Avatar::GetPostRotation(int32_t bone) const
{
    const Axes* axes = FindAxes(bone);
    return axes != nullptr ? Normalize(axes->m_PostQ) : kIdentity;
}

// The stored values are returned raw, so a zero stays 0 here although the rotation code treats it
// as positive.
float4 Avatar::GetLimitSign(int32_t bone) const
{
    const Axes* axes = FindAxes(bone);
    return axes != nullptr ? float4{axes->m_Sgn.x, axes->m_Sgn.y, axes->m_Sgn.z, 0.0f} : float4{1.0f, 1.0f, 1.0f, 0.0f};
}

// Takes muscle values in u, turns them into angles through the limits, and always composes them in
// the type 1 order, whatever the type of the axes. The pre and post rotations are not applied.
float4 Avatar::GetZYRoll(int32_t bone, const float4& u) const
{
    const Axes* axes = FindAxes(bone);
    if (axes == nullptr)
        return kIdentity;
    const Limit& limit = axes->m_Limit;
    const float a[3] = {Unproject(u.x, limit.m_Min.x, limit.m_Max.x), Unproject(u.y, limit.m_Min.y, limit.m_Max.y), Unproject(u.z, limit.m_Min.z, limit.m_Max.z)};
    const float tx = AngleToTangent(a[0], Sign(axes->m_Sgn.x));
    const float ty = AngleToTangent(a[1], Sign(axes->m_Sgn.y));
    const float tz = AngleToTangent(a[2], Sign(axes->m_Sgn.z));
    return Normalize(Renormalize(float4{tx, ty + tx * tz, tz - tx * ty, 1.0f}));
}

float4 Avatar::GetZYPostQ(int32_t bone, const float4& parent, const float4& rotation) const
{
    const Axes* axes = FindAxes(bone);
    if (axes == nullptr)
        return kIdentity;
    const float4 local = Renormalize(Multiply(Conjugate(parent), rotation));
    // Moves the parent-relative rotation into the muscle frame, where its angles can be compared
    // with the limits.
    const float4 muscleFrame = Renormalize(Multiply(Multiply(Conjugate(axes->m_PreQ), local), axes->m_PostQ));
    float angles[3];
    DecomposeAngles(*axes, muscleFrame, angles);
    const Limit& limit = axes->m_Limit;
    const float minimum[3] = {limit.m_Min.x, limit.m_Min.y, limit.m_Min.z};
    const float maximum[3] = {limit.m_Max.x, limit.m_Max.y, limit.m_Max.z};
    float muscles[3];
    for (int i = 0; i < 3; ++i)
        muscles[i] = Project(angles[i], minimum[i], maximum[i]);
    // Clearing the X muscle removes the twist, so only the Y and Z swing is rebuilt.
    muscles[0] = 0.0f;
    for (int i = 0; i < 3; ++i)
        angles[i] = Unproject(muscles[i], minimum[i], maximum[i]);
    const float4 composed = Renormalize(ComposeAngles(*axes, angles));
    const float4 frame = Renormalize(Multiply(Multiply(axes->m_PreQ, composed), Conjugate(axes->m_PostQ)));
    // The post rotation cancels its conjugate from the line above, leaving parent * m_PreQ *
    // composed: the axes frame without twist, in the space of the parent argument.
    return Normalize(Renormalize(Multiply(Multiply(parent, frame), axes->m_PostQ)));
}

void Avatar::SetMuscleMinMax(int32_t muscle, float minimumDegrees, float maximumDegrees)
{
    const int32_t bone = HumanTrait::BoneFromMuscle(muscle);
    // FindAxes is const, but this edit is meant to change the avatar's own axes, so later queries
    // see the new limits.
    Axes* axes = const_cast<Axes*>(FindAxes(bone));
    if (axes == nullptr)
        return;
    // Limits are kept in radians, the unit DecomposeAngles produces; 90 degrees becomes about
    // 1.5708.
    const float minimum = minimumDegrees * 0.0174532924f;
    const float maximum = maximumDegrees * 0.0174532924f;
    Limit& limit = axes->m_Limit;
    if (muscle == HumanTrait::MuscleFromBone(bone, 0))
    {
        limit.m_Min.x = minimum;
        limit.m_Max.x = maximum;
    }
    else if (muscle == HumanTrait::MuscleFromBone(bone, 1))
    {
        limit.m_Min.y = minimum;
        limit.m_Max.y = maximum;
    }
    else if (muscle == HumanTrait::MuscleFromBone(bone, 2))
    {
        limit.m_Min.z = minimum;
        limit.m_Max.z = maximum;
    }
}

void Avatar::SetParameter(int32_t parameter, float value)
{
    Human* human = m_Avatar != nullptr ? m_Avatar->m_Human.Get() : nullptr;
    if (human == nullptr)
        return;
    // The order of this array is the parameter numbering, from 0 for arm twist to 6 for feet
    // spacing, so reordering it would redirect callers' values.
    float* const fields[] = {&human->m_ArmTwist, &human->m_ForeArmTwist, &human->m_UpperLegTwist, &human->m_LegTwist, &human->m_ArmStretch, &human->m_LegStretch, &human->m_FeetSpacing};
    if (parameter >= 0 && parameter < 7)
        *fields[parameter] = value;
}

bool Avatar::HasCollider(int32_t bone) const
{
    // The order of the tests matters: the human data is read only after IsHuman and the range
    // check pass. Hand bones always give false.
    return IsHuman() && bone >= 0 && bone < HumanTrait::kLeftHandBoneStart && m_Avatar->m_Human->m_ColliderIndex[bone] != -1;
}
