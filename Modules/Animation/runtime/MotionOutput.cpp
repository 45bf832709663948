/*
 * Combines root motion records group by group. Each masked operation first turns its flags and
 * mask into a Groups value; copying, accumulating and blending then hand small functions to one
 * shared visitor, so they agree on which members belong to a group. A weighted sum needs its steps
 * in order: ClearMotionOutput, AccumulateMotionOutput for each source, then
 * FinishMotionOutputAccumulation with the total weight and the same flags and mask. The remaining
 * functions convert between velocities and one step's delta using the record's own delta time,
 * which therefore has to be set first.
 */
#include "Modules/Animation/runtime/MotionOutput.h"

#include "Modules/Animation/runtime/AnimationMath.h"
#include "Modules/Animation/runtime/HumanPose.h"

#include <algorithm>
#include <cmath>

namespace
{
    constexpr uint32_t kRootBit = 0;
    constexpr uint32_t kLeftFootBit = 56;
    constexpr uint32_t kRightFootBit = 57;

    struct Groups
    {
        bool root = false;
        bool left = false;
        bool right = false;
        // Governs the horizontal motion weight, which has no mask bit of its own.
        bool humanoid = false;
    };

    Groups SelectGroups(bool root, bool humanoid, const HumanPoseMask& mask)
    {
        Groups groups;
        if (!root && !humanoid)
            return groups;
        // The mask counts only with humanoid: root selects this group even with an empty mask,
        // while humanoid alone needs bit 0 for it.
        groups.root = root || (humanoid && mask.Test(kRootBit));
        groups.humanoid = humanoid;
        groups.left = humanoid && mask.Test(kLeftFootBit);
        groups.right = humanoid && mask.Test(kRightFootBit);
        return groups;
    }

    // Every member of a group, visited with its destination and source.
    template<class Vector, class Transform, class Scalar, class Speed>
    void VisitGroups(MotionOutput& d, const MotionOutput& s, const Groups& groups, Vector vector, Transform transform, Scalar scalar, Speed speed)
    {
        // The callbacks split the members by how they combine: velocities, transforms, weights and
        // foot speeds. A member added to the record has to be listed here, or copy, sum and blend
        // all skip it; FinishMotionOutputAccumulation lists its rotations separately.
        if (groups.root)
        {
            vector(d.m_Velocity, s.m_Velocity);
            vector(d.m_AngularVelocity, s.m_AngularVelocity);
            scalar(d.m_GravityWeight, s.m_GravityWeight);
            transform(d.m_RootX, s.m_RootX);
            transform(d.m_MotionX, s.m_MotionX);
            transform(d.m_MotionStartX, s.m_MotionStartX);
            transform(d.m_MotionStopX, s.m_MotionStopX);
            transform(d.m_TargetX, s.m_TargetX);
        }
        if (!groups.humanoid)
            return;
        if (groups.left)
        {
            transform(d.m_LeftFootMotionX, s.m_LeftFootMotionX);
            transform(d.m_LeftFootDeltaX, s.m_LeftFootDeltaX);
            speed(d.m_LeftFootSpeedT, s.m_LeftFootSpeedT);
            speed(d.m_LeftFootSpeedQ, s.m_LeftFootSpeedQ);
        }
        if (groups.right)
        {
            transform(d.m_RightFootMotionX, s.m_RightFootMotionX);
            transform(d.m_RightFootDeltaX, s.m_RightFootDeltaX);
            speed(d.m_RightFootSpeedT, s.m_RightFootSpeedT);
            speed(d.m_RightFootSpeedQ, s.m_RightFootSpeedQ);
        }
        scalar(d.m_XZMotionWeight, s.m_XZMotionWeight);
    }

    // Gives -1 for quaternions in opposite hemispheres, so that q and -q, the same rotation, add
    // up instead of cancelling. A zero dot gives 1, so the first source added to a cleared,
    // all-zero rotation goes in unflipped.
    float SignOfDot(const float4& a, const float4& b)
    {
        return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w < 0.0f ? -1.0f : 1.0f;
    }

    // Leaves w alone, unlike Lerp4, which blends all four components.
    void Add3(float3& d, const float3& s, float w)
    {
        d.x += w * s.x;
        d.y += w * s.y;
        d.z += w * s.z;
    }

    void Add3(float4& d, const float4& s, float w)
    {
        d.x += w * s.x;
        d.y += w * s.y;
        d.z += w * s.z;
    }

    template<class V>
    V Lerp4(const V& a, const V& b, float w)
    {
        return V{a.x + (b.x - a.x) * w, a.y + (b.y - a.y) * w, a.z + (b.z - a.z) * w, a.w + (b.w - a.w) * w};
    }

    // Adds the missing weight as identity before normalizing. With nothing accumulated q is zero
    // and fill is 1, which gives exactly the identity.
    void FinishRotation(float4& q, float fill)
    {
        q = QuaternionNormalize(float4{q.x, q.y, q.z, q.w + fill});
    }

    // The zero quaternion is the start of a sum, not a valid rotation; FinishRotation makes it
    // one. Scale starts at 1 because accumulation does not touch it.
    void ClearTransform(xform& x)
    {
        x.t = float3{0.0f, 0.0f, 0.0f, 0.0f};
        x.q = float4{0.0f, 0.0f, 0.0f, 0.0f};
        x.s = float3{1.0f, 1.0f, 1.0f, 1.0f};
    }

    void ZeroScalars(MotionOutput& output)
    {
        output.m_LeftFootSpeedT = output.m_LeftFootSpeedQ = 0.0f;
        output.m_RightFootSpeedT = output.m_RightFootSpeedQ = 0.0f;
        output.m_GravityWeight = output.m_XZMotionWeight = 0.0f;
    }
}

void ResetMotionOutput(MotionOutput& output)
{
    output = MotionOutput();
}

void ResetMotionOutputKeepMotion(MotionOutput& output)
{
    // Saved before the default record overwrites everything. The delta time is not among the saved
    // values and returns to 0.
    const xform rootX = output.m_RootX;
    const xform motionX = output.m_MotionX;
    const float gravity = output.m_GravityWeight;
    const float xzWeight = output.m_XZMotionWeight;
    output = MotionOutput();
    output.m_RootX = rootX;
    output.m_MotionX = motionX;
    output.m_GravityWeight = gravity;
    output.m_XZMotionWeight = xzWeight;
}

void ClearMotionOutput(MotionOutput& output)
{
    output.m_Velocity = float4{};
    output.m_AngularVelocity = float4{};
    for (xform* x : {&output.m_RootX, &output.m_MotionX, &output.m_MotionStartX, &output.m_MotionStopX, &output.m_LeftFootMotionX, &output.m_RightFootMotionX,
             &output.m_LeftFootDeltaX, &output.m_RightFootDeltaX, &output.m_TargetX})
        ClearTransform(*x);
    ZeroScalars(output);
}

void CopyMotionOutput(MotionOutput& destination, const MotionOutput& source, bool root, bool humanoid, const HumanPoseMask& mask)
{
    // Being generic, one lambda serves vectors, transforms and floats; transforms are copied with
    // their scale.
    auto copy = [](auto& d, const auto& s) { d = s; };
    VisitGroups(destination, source, SelectGroups(root, humanoid, mask), copy, copy, copy, copy);
}

// The weight does not scale the foot speeds: after a clear, speeds of 8 and 9 added at 0.3 each
// leave 9.
void AccumulateMotionOutput(MotionOutput& destination, const MotionOutput& source, float weight, bool root, bool humanoid, const HumanPoseMask& mask)
{
    VisitGroups(destination, source, SelectGroups(root, humanoid, mask),
        [weight](float4& d, const float4& s) { Add3(d, s, weight); },
        [weight](xform& d, const xform& s) {
            Add3(d.t, s.t, weight);
            const float k = SignOfDot(d.q, s.q) * weight;
            d.q = float4{d.q.x + k * s.q.x, d.q.y + k * s.q.y, d.q.z + k * s.q.z, d.q.w + k * s.q.w};
        },
        [weight](float& d, float s) { d += weight * s; },
        [](float& d, float s) { d = std::max(d, s); });
}

void FinishMotionOutputAccumulation(MotionOutput& output, bool root, bool humanoid, const HumanPoseMask& mask, float totalWeight)
{
    const Groups groups = SelectGroups(root, humanoid, mask);
    // Gravity weights 12 and 13 added at 0.3 each make 7.5, and 7.5 / 0.6 gives the average 12.5.
    // A total of 0 skips the division.
    if (groups.root && totalWeight > 0.0f)
        output.m_GravityWeight /= totalWeight;
    // A total of 0.6 leaves 0.4 for the identity; a total above 1 adds none.
    const float fill = std::clamp(1.0f - totalWeight, 0.0f, 1.0f);
    if (groups.root)
    {
        for (xform* x : {&output.m_RootX, &output.m_MotionX, &output.m_MotionStartX, &output.m_MotionStopX, &output.m_TargetX})
            FinishRotation(x->q, fill);
    }
    if (!groups.humanoid)
        return;
    if (groups.left)
    {
        FinishRotation(output.m_LeftFootMotionX.q, fill);
        FinishRotation(output.m_LeftFootDeltaX.q, fill);
    }
    if (groups.right)
    {
        FinishRotation(output.m_RightFootMotionX.q, fill);
        FinishRotation(output.m_RightFootDeltaX.q, fill);
    }
    if (totalWeight > 0.0f)
        output.m_XZMotionWeight /= totalWeight;
}

void BlendMotionOutput(MotionOutput& destination, const MotionOutput& source, float weight, bool root, bool humanoid, const HumanPoseMask& mask)
{
    // Negated so that NaN, for which weight < 1 is false, takes the copy as well.
    if (!(weight < 1.0f))
    {
        CopyMotionOutput(destination, source, root, humanoid, mask);
        return;
    }
    // Unlike the sum, this blends scale too and leaves rotations normalized, so no finishing call
    // follows. Foot speeds take the larger value even at weight 0.
    VisitGroups(destination, source, SelectGroups(root, humanoid, mask),
        [weight](float4& d, const float4& s) { d = Lerp4(d, s, weight); },
        [weight](xform& d, const xform& s) {
            d.t = Lerp4(d.t, s.t, weight);
            d.s = Lerp4(d.s, s.s, weight);
            const float sign = SignOfDot(d.q, s.q);
            const float4 target{sign * s.q.x, sign * s.q.y, sign * s.q.z, sign * s.q.w};
            d.q = QuaternionNormalize(Lerp4(d.q, target, weight));
        },
        [weight](float& d, float s) { d += (s - d) * weight; },
        [](float& d, float s) { d = std::max(d, s); });
}

float4 GetDeltaPosition(const MotionOutput& output)
{
    const float dt = output.m_DeltaTime;
    return float4{dt * output.m_Velocity.x, dt * output.m_Velocity.y, dt * output.m_Velocity.z, dt * output.m_Velocity.w};
}

float4 GetDeltaRotation(const MotionOutput& output)
{
    const float dt = output.m_DeltaTime;
    const float ax = dt * output.m_AngularVelocity.x;
    const float ay = dt * output.m_AngularVelocity.y;
    const float az = dt * output.m_AngularVelocity.z;
    const float angle = std::sqrt(ax * ax + ay * ay + az * az);
    // Avoids 0 / 0 below when the delta time or the velocity is zero.
    if (angle == 0.0f)
        return float4{0.0f, 0.0f, 0.0f, 1.0f};
    // Turns the rotation vector into axis times sin(angle / 2): 0.698 rad/s over 0.5 s is 0.349
    // rad, giving a vector part of 0.174 and a w of 0.985.
    const float k = std::sin(0.5f * angle) / angle;
    return float4{k * ax, k * ay, k * az, std::cos(0.5f * angle)};
}

xform GetDeltaX(const MotionOutput& output)
{
    xform delta;
    const float4 t = GetDeltaPosition(output);
    delta.t = float3{t.x, t.y, t.z, t.w};
    delta.q = GetDeltaRotation(output);
    return delta;
}

void SetVelocity(MotionOutput& output, const float4& deltaPosition)
{
    const float dt = output.m_DeltaTime;
    if (dt == 0.0f)
    {
        output.m_Velocity = float4{};
        return;
    }
    output.m_Velocity = float4{deltaPosition.x / dt, deltaPosition.y / dt, deltaPosition.z / dt, deltaPosition.w / dt};
}

void SetAngularVelocity(MotionOutput& output, const float4& deltaRotation)
{
    const float4 q = QuaternionNormalize(deltaRotation);
    // For a unit quaternion this is the sine of half the angle. Rounding can bring it slightly
    // above 1, hence the clamp under the root below.
    const float e = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z);
    const float dt = output.m_DeltaTime;
    if (dt == 0.0f || e == 0.0f)
    {
        output.m_AngularVelocity = float4{};
        return;
    }
    // The half angle of the shorter rotation, whatever the sign of w; e at 1 (a half turn) gives pi/2.
    const float c = std::sqrt(std::max(0.0f, 1.0f - e * e));
    const float half = std::atan2(e, c);
    // Dividing by e leaves the unit axis, and 2 * half is the full angle. A half turn over 0.5 s
    // has e = 1 and half = pi/2, so k is 2 pi.
    const float k = 2.0f * half / e / dt;
    output.m_AngularVelocity = float4{k * q.x, k * q.y, k * q.z, k * q.w};
}

void SetVelocities(MotionOutput& output, const xform& delta)
{
    SetVelocity(output, float4{delta.t.x, delta.t.y, delta.t.z, delta.t.w});
    SetAngularVelocity(output, delta.q);
}
