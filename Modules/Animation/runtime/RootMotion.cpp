/*
 * Turns a clip's sampled curves at two times into the body's motion, its change over the step, and
 * the root and feet relative to it. The motion comes from its own curves (channels 0-6) when any
 * is bound, otherwise from the root (channels 7-13) reduced to its heading and shifted by the
 * clip's offsets. Loop correction, whole cycles and mirroring follow in that order, and the
 * results land in a MotionOutput. GetClipHumanPose then needs the MotionOutput of the same step,
 * because it places the pose's root and goals with it.
 */
#include "Modules/Animation/runtime/RootMotion.h"

#include "Modules/Animation/runtime/AnimationMath.h"
#include "Modules/Animation/runtime/ClipMuscle.h"
#include "Modules/Animation/runtime/HumanPose.h"
#include "Modules/Animation/runtime/HumanVectorMath.h"
#include "Modules/Animation/runtime/HumanoidChannels.h"
#include "Modules/Animation/runtime/MotionOutput.h"

#include <algorithm>
#include <cmath>

namespace
{
    xform Inverse(const xform& x)
    {
        return Relative(x, IdentityXform());
    }

    // inv(a)·b
    xform InvMul(const xform& a, const xform& b)
    {
        return Relative(a, b);
    }

    // A part of x between the identity (w = 0) and x itself (w = 1). The rotation scales the
    // tangent of the half angle, not the angle: half of a 90 degree turn is about 53 degrees. The
    // scale of x is kept whole.
    xform Weighted(const xform& x, float w)
    {
        xform r = x;
        r.t = float3{w * x.t.x, w * x.t.y, w * x.t.z, w * x.t.w};
        r.q = QuaternionNormalize(float4{w * x.q.x, w * x.q.y, w * x.q.z, x.q.w});
        return r;
    }

    // Reflection in the plane x = 0: a turn of 30 degrees about y becomes -30, while a turn about
    // x stays as it is.
    xform Mirrored(const xform& x)
    {
        xform r = x;
        r.t.x = -r.t.x;
        r.q = float4{x.q.x, -x.q.y, -x.q.z, x.q.w};
        return r;
    }

    // An index of -1 marks a channel without a curve; one bound channel in the range is enough.
    bool AnyBound(const ClipMuscleConstant& constant, int first, int count)
    {
        for (int i = first; i < first + count; ++i)
        {
            if (constant.m_IndexArray[i] != -1)
                return true;
        }
        return false;
    }

}

float4 HeadingOffsetRotation(float degrees)
{
    const float a = degrees * 0.017453292f;
    float w = std::fabs(a) + 3.1415927f;
    // Adding pi before the modulo and taking it off afterwards folds the magnitude into -pi..pi.
    // For -270 degrees: 4.712 + 3.142 = 7.854, less one turn is 1.571, less pi is -1.571.
    w = w - std::trunc(w / 6.2831855f) * 6.2831855f - 3.1415927f;
    // The wrapped magnitude turned to the side of the given angle: -270 becomes +90.
    const float angle = a < 0.0f ? -w : w;
    // The limit lies just short of a quarter turn, so the tangent of a 180 degree offset stays
    // finite. Normalizing (0, tan, 0, 1) gives (0, sin, 0, cos) of the half angle.
    const float half = std::clamp(angle * 0.5f, -1.5707954f, 1.5707954f);
    return QuaternionNormalize(float4{0.0f, std::tan(half), 0.0f, 1.0f});
}

namespace
{
    // A foot mirrored with the extra half turn about y that the swapped side needs.
    xform MirroredFoot(const xform& x)
    {
        xform r = x;
        r.t.x = -x.t.x;
        const float4 m{x.q.x, -x.q.y, -x.q.z, x.q.w};
        // m times a half turn about y, written out: an unrotated foot becomes (0, 1, 0, 0).
        r.q = float4{-m.z, m.w, m.x, -m.y};
        return r;
    }

    // Takes an angle per axis and combines them as a vector length, which is exact for a turn
    // about one axis: 58 degrees in 0.5 s gives about 2.02 rad/s. dt must not be zero;
    // EvaluateRootMotion returns before calling this when it is.
    float AngularSpeed(const float4& q, float dt)
    {
        const float divisor = std::fabs(q.w) < 1e-6f ? 1e-6f : q.w;
        const float ax = 2.0f * std::atan(q.x / divisor);
        const float ay = 2.0f * std::atan(q.y / divisor);
        const float az = 2.0f * std::atan(q.z / divisor);
        return std::sqrt(ax * ax + ay * ay + az * az) / dt;
    }

    float Length3(const float3& t)
    {
        return std::sqrt(t.x * t.x + t.y * t.y + t.z * t.z);
    }

    // The feet are given relative to the root, so they are placed with it before the heights are
    // compared. A root at 1 with feet at -0.9 and -0.95 gives min(height, 0.1, 0.05).
    float LowestFootHeight(float height, const xform& root, const xform& left, const xform& right)
    {
        return std::min({height, Compose(root, left).t.y, Compose(root, right).t.y});
    }

    // A cycle count difference of two floats; a NaN (corrupt time) counts no cycle rather than
    // the conversion's INT32_MIN.
    int32_t CycleCount(float cycles)
    {
        const int32_t n = TruncateToInt(cycles);
        return n == INT32_MIN ? 0 : n;
    }
}

xform RepeatX(const xform& d, int32_t n)
{
    xform r;
    xform step = d;
    // A scale in the step would otherwise be multiplied in again with every cycle.
    step.s = float3{1.0f, 1.0f, 1.0f, 1.0f};
    for (int32_t i = 0; i < n; ++i)
        r = Compose(r, step);
    return r;
}

xform ApplyLoopCycles(const xform& x, const xform& start, const xform& stop, int32_t n, float speed)
{
    if (n == 0)
        return x;
    const bool backwards = (speed < 0.0f) != (n < 0);
    // The forward cycle carries the start onto the stop and is applied from the left. With start x
    // = 0 and stop x = 1, n = 1 at positive speed adds 1 to x, and n = -1 subtracts 1.
    const xform cycle = backwards ? Compose(start, Inverse(stop)) : Compose(stop, Inverse(start));
    // INT32_MIN has no positive counterpart, so negating it would overflow.
    const int32_t count = n < 0 ? (n == INT32_MIN ? INT32_MAX : -n) : n;
    return Compose(RepeatX(cycle, count), x);
}

// The offset shifts the position and turns only the rotation; the position is not swung around the
// origin. The kept parts are overwritten last, so the reference must already carry the same
// offset.
void ApplyRootMotionOffset(xform& x, const float3& offsetT, const float4& offsetQ, const xform& reference, bool keepRotation, bool keepY, bool keepXZ)
{
    x.t = float3{x.t.x + offsetT.x, x.t.y + offsetT.y, x.t.z + offsetT.z, x.t.w};
    x.q = QuaternionNormalize(QuaternionMultiply(offsetQ, x.q));
    if (keepRotation)
        x.q = reference.q;
    if (keepY)
        x.t.y = reference.t.y;
    if (keepXZ)
    {
        x.t.x = reference.t.x;
        x.t.z = reference.t.z;
    }
}

float4 HeadingRotation(const float4& q)
{
    using namespace HumanMath;
    const float4 up{0.0f, 1.0f, 0.0f, 0.0f};
    const float4 v = Rotate(q, up);
    const float4 c = Cross(v, up);
    // The unnormalized shortest rotation from the tilted up axis v back to up. Applied after q it
    // takes out the tilt and leaves the turn about y.
    const float4 r{c.x, c.y, c.z, Dot3(v, up) + std::sqrt(Dot3(v, v) * Dot3(up, up))};
    const float4 p = QuaternionMultiply(r, q);
    const float lengthSquared = Dot4(p, p);
    // Upside down, v is the opposite of up, so r and p vanish and no heading can be read. The
    // negated test also sends NaN to the identity.
    if (!(lengthSquared > 1e-30f))
        return float4{0.0f, 0.0f, 0.0f, 1.0f};
    const float inverse = 1.0f / std::sqrt(lengthSquared);
    return float4{p.x * inverse, p.y * inverse, p.z * inverse, p.w * inverse};
}

void EvaluateRootMotion(const ClipMuscleConstant& K, const ClipMuscleInput& I, const float* previousValues, const float* currentValues, MotionOutput& O, bool humanoid)
{
    const bool hasMotion = AnyBound(K, 0, 7);
    const bool rootDriven = AnyBound(K, 7, 7) || humanoid;
    // Reset before the early return, so a clip without motion or root curves leaves no values from
    // an earlier step.
    ResetMotionOutput(O);
    if (!hasMotion && !rootDriven)
        return;
    const bool mirror = humanoid && I.m_Mirror != K.m_Mirror;

    const float offset = K.m_CycleOffset + I.m_CycleOffset;
    // The current time's sign decides for both calls, so the two cycle counts subtracted below are
    // counted the same way.
    const bool wrap = I.m_Time < 0.0f;
    float uCur = 0.0f, nCur = 0.0f, uPrev = 0.0f, nPrev = 0.0f;
    ComputeClipTime(I.m_Time, K.m_StartTime, K.m_StopTime, offset, K.m_LoopTime, I.m_Speed, &uCur, &nCur, wrap);
    ComputeClipTime(I.m_PreviousTime, K.m_StartTime, K.m_StopTime, offset, K.m_LoopTime, I.m_Speed, &uPrev, &nPrev, wrap);

    const xform RP = GetRootX(K, previousValues);
    const xform RC = GetRootX(K, currentValues);
    // The feet relative to the root, goals 0 and 1.
    xform LP, FP, LC, FC;
    if (humanoid)
    {
        LP = GetXAt(K, previousValues, 14);
        FP = GetXAt(K, previousValues, 21);
        LC = GetXAt(K, currentValues, 14);
        FC = GetXAt(K, currentValues, 21);
    }
    const xform& G0 = K.m_DeltaPose.m_GoalArray[0].m_X;
    const xform& G1 = K.m_DeltaPose.m_GoalArray[1].m_X;
    xform S, E, P, C;
    if (hasMotion)
    {
        S = GetStartXAt(K, 0);
        E = GetStopXAt(K, 0);
        P = GetXAt(K, previousValues, 0);
        C = GetXAt(K, currentValues, 0);
    }
    else
    {
        S = GetStartXAt(K, 7);
        E = GetStopXAt(K, 7);
        P = RP;
        C = RC;
        for (xform* x : {&S, &E, &P, &C})
            x->q = HeadingRotation(x->q);
        // Must come before the offsets, which read S.t.y. No stop placement of the feet is read
        // here: it is rebuilt from the start, since G0 is inv(stop) * start.
        if (humanoid && K.m_HeightFromFeet)
        {
            S.t.y = LowestFootHeight(S.t.y, K.m_StartX, K.m_LeftFootStartX, K.m_RightFootStartX);
            E.t.y = LowestFootHeight(E.t.y, K.m_StopX, Compose(K.m_LeftFootStartX, Inverse(G0)), Compose(K.m_RightFootStartX, Inverse(G1)));
            C.t.y = LowestFootHeight(C.t.y, RC, LC, FC);
            P.t.y = LowestFootHeight(P.t.y, RP, LP, FP);
        }
        float3 offsetT{0.0f, K.m_Level, 0.0f, 0.0f};
        float4 offsetQ = HeadingOffsetRotation(K.m_OrientationOffsetY);
        // Each of these flags takes the start's own part out, so the shifted start lands at height
        // m_Level, at x = z = 0, or on the orientation offset alone.
        if (K.m_KeepOriginalPositionY)
            offsetT.y = K.m_Level - S.t.y;
        if (K.m_KeepOriginalPositionXZ)
        {
            offsetT.x = -S.t.x;
            offsetT.z = -S.t.z;
        }
        if (K.m_KeepOriginalOrientation)
            offsetQ = QuaternionNormalize(QuaternionMultiply(offsetQ, HumanMath::Conj(S.q)));
        // S goes first, because the other three copy their kept parts from the shifted S. A part
        // held at the start's value leaves the motion and stays in the root relative to it.
        ApplyRootMotionOffset(S, offsetT, offsetQ, S, false, false, false);
        for (xform* x : {&E, &C, &P})
            ApplyRootMotionOffset(*x, offsetT, offsetQ, S, K.m_LoopBlendOrientation, K.m_LoopBlendPositionY, K.m_LoopBlendPositionXZ);
        O.m_XZMotionWeight = K.m_LoopBlendPositionXZ ? 0.0f : 1.0f;
    }

    xform XRc = InvMul(C, RC);
    xform XRp = InvMul(P, RP);
    if (K.m_LoopTime && K.m_LoopBlend)
    {
        // L is what the root, seen from the motion, lacks at the stop to match the start. Nothing
        // is added at u = 0 and all of it at u = 1, so the loop closes without a jump; the feet do
        // the same with G0 and G1.
        const xform L = Compose(Inverse(InvMul(E, K.m_StopX)), InvMul(S, K.m_StartX));
        XRc = Compose(XRc, Weighted(L, uCur));
        XRp = Compose(XRp, Weighted(L, uPrev));
        if (humanoid)
        {
            LC = Compose(LC, Weighted(G0, uCur));
            FC = Compose(FC, Weighted(G1, uCur));
            LP = Compose(LP, Weighted(G0, uPrev));
            FP = Compose(FP, Weighted(G1, uPrev));
        }
    }
    // The feet in motion space.
    xform LFc = Compose(XRc, LC);
    xform RFc = Compose(XRc, FC);
    xform LFp = Compose(XRp, LP);
    xform RFp = Compose(XRp, FP);

    xform delta;
    if (K.m_LoopTime)
        delta = InvMul(P, ApplyLoopCycles(C, S, E, CycleCount(nCur - nPrev), I.m_Speed));
    else if (!(I.m_PreviousTime == I.m_Time))
        delta = InvMul(P, C);

    float4 r = delta.q;
    const float divisor = std::fabs(r.w) < 1e-6f ? 1e-6f : r.w;
    // Dividing by w makes q and -q, which are the same rotation, give the same result. Components
    // can then be zeroed and the rotation rebuilt with w = 1.
    r = float4{r.x / divisor, r.y / divisor, r.z / divisor, r.w / divisor};
    if (!hasMotion)
    {
        r.x = 0.0f;
        r.z = 0.0f;
        if (K.m_LoopBlendPositionY)
            delta.t.y = 0.0f;
        if (K.m_LoopBlendPositionXZ)
        {
            delta.t.x = 0.0f;
            delta.t.z = 0.0f;
        }
        if (K.m_LoopBlendOrientation)
            r.y = 0.0f;
    }
    delta.q = QuaternionNormalize(float4{r.x, r.y, r.z, 1.0f});

    // Has to follow the delta, which adds its own cycles to the unaccumulated C. The speed of 0
    // leaves the direction to the sign of the count.
    if (K.m_LoopTime && I.m_AccumulateCycles)
        C = ApplyLoopCycles(C, S, E, CycleCount(nCur), 0.0f);

    if (mirror)
    {
        delta = Mirrored(delta);
        C = Mirrored(C);
        S = Mirrored(S);
        E = Mirrored(E);
        XRc = Mirrored(XRc);
        // The left foot is saved first because its slot is overwritten by the right one.
        const xform left = LFc, previousLeft = LFp;
        LFc = MirroredFoot(RFc);
        RFc = MirroredFoot(left);
        LFp = MirroredFoot(RFp);
        RFp = MirroredFoot(previousLeft);
    }

    // Clip-relative time to seconds: a step of 0.5 in a clip of length 1 at speed 2 or -2 lasts
    // 0.25. A stopped clip gets 0.
    const float dt = I.m_Speed != 0.0f || std::isnan(I.m_Speed) ? (I.m_Time - I.m_PreviousTime) * (K.m_StopTime - K.m_StartTime) / std::fabs(I.m_Speed) : 0.0f;
    O.m_DeltaTime = dt;
    SetVelocity(O, float4{delta.t.x, delta.t.y, delta.t.z, delta.t.w});
    SetAngularVelocity(O, delta.q);

    O.m_RootX = XRc;
    if (I.m_RemoveStartOffset)
    {
        O.m_MotionX = InvMul(S, C);
        O.m_MotionStartX = IdentityXform();
        O.m_MotionStopX = InvMul(S, E);
    }
    else
    {
        O.m_MotionX = C;
        O.m_MotionStartX = S;
        O.m_MotionStopX = E;
    }
    if (!humanoid)
        return;
    O.m_LeftFootMotionX = LFc;
    O.m_RightFootMotionX = RFc;
    // Avoids dividing by zero: the feet are already placed, while their deltas and speeds stay
    // reset.
    if (!(dt != 0.0f))
        return;
    // Each foot's motion over the step seen from where it was, the body's motion carried by the delta.
    O.m_LeftFootDeltaX = InvMul(LFp, Compose(delta, LFc));
    O.m_RightFootDeltaX = InvMul(RFp, Compose(delta, RFc));
    O.m_LeftFootSpeedT = Length3(O.m_LeftFootDeltaX.t) / dt;
    O.m_RightFootSpeedT = Length3(O.m_RightFootDeltaX.t) / dt;
    O.m_LeftFootSpeedQ = AngularSpeed(O.m_LeftFootDeltaX.q, dt);
    O.m_RightFootSpeedQ = AngularSpeed(O.m_RightFootDeltaX.q, dt);
}

void ClipMuscleValuesToHumanPose(const ClipMuscleConstant& constant, const float* values, HumanPose& pose)
{
    HumanPoseFromChannelValues(constant, values, pose);
}

void ClipMuscleStartValuesToHumanPose(const ClipMuscleConstant& constant, const ValueDelta* deltas, HumanPose& pose)
{
    HumanPoseFromChannelValueDeltas(constant, deltas, pose);
}

void GetClipHumanPose(const ClipMuscleConstant& K, const ClipMuscleInput& I, const float* values, const MotionOutput& motion, HumanPose& pose)
{
    float u = 0.0f, cycles = 0.0f;
    ComputeClipTime(I.m_Time, K.m_StartTime, K.m_StopTime, K.m_CycleOffset + I.m_CycleOffset, K.m_LoopTime, I.m_Speed, &u, &cycles, I.m_Time < 0.0f);
    HumanPoseFromChannelValues(K, values, pose);
    if (K.m_LoopTime && K.m_LoopBlend)
    {
        // The start-to-stop mismatch spread linearly over the cycle.
        HumanPose d;
        d.Reset();
        HumanPoseWeight(d, K.m_DeltaPose, u);
        HumanPoseAdd(pose, pose, d);
    }
    // After the loop correction, which is stored unmirrored, and before the root is replaced,
    // since a humanoid's motion output is already mirrored and would be flipped back.
    if (I.m_Mirror != K.m_Mirror)
        HumanPoseMirror(pose);
    pose.m_RootX = motion.m_RootX;
    for (HumanGoal& goal : pose.m_GoalArray)
        goal.m_X = Compose(pose.m_RootX, goal.m_X);
}
