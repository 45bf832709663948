// Hinge and end-bone rotation transfers and the twist distribution.
#include "Modules/Animation/runtime/RotationTransfer.h"

#include "Modules/Animation/runtime/BoneDoF.h"
#include "Modules/Animation/runtime/Human.h"
#include "Modules/Animation/runtime/HumanVectorMath.h"

#include <cmath>

using namespace HumanMath;

namespace
{
    // 180 divided by pi, so that angles from atan in radians can be compared with thresholds given
    // in degrees.
    constexpr float kRadiansToDegrees = 57.29578f;

    // The two nodes of a parent bone and a bone below it, checked against the skeleton and both poses.
    struct BonePair
    {
        const Skeleton* skeleton = nullptr;
        int32_t parent = -1;
        int32_t child = -1;
        // ResolvePair succeeds without testing either axes pointer. The hinge transfer tests the
        // child's and the twist scaling the parent's before using them.
        const Axes* parentAxes = nullptr;
        const Axes* childAxes = nullptr;
    };

    bool ResolvePair(const Human& human, const SkeletonPose& local, const SkeletonPose& global, int32_t parentBone, int32_t childBone, BonePair& pair)
    {
        pair.skeleton = human.m_Skeleton.Get();
        if (pair.skeleton == nullptr || parentBone < 0 || parentBone >= int32_t(kHumanBoneCount) || childBone < 0 || childBone >= int32_t(kHumanBoneCount))
            return false;
        pair.parent = human.m_HumanBoneIndex[parentBone];
        pair.child = human.m_HumanBoneIndex[childBone];
        // Both poses are indexed with the same node numbers, so the shorter one sets the limit.
        const uint32_t count = local.m_Count < global.m_Count ? local.m_Count : global.m_Count;
        // An unmapped bone of a bad avatar would be node -1: the step is skipped instead.
        if (pair.parent < 0 || pair.child < 0 || uint32_t(pair.parent) >= count || uint32_t(pair.child) >= count || uint32_t(pair.child) >= pair.skeleton->m_Count)
            return false;
        pair.parentAxes = NodeAxes(*pair.skeleton, pair.parent);
        pair.childAxes = NodeAxes(*pair.skeleton, pair.child);
        return true;
    }

    // The parent bone's own parent at the identity, global rotations from the parent down to the child.
    void PrepareChain(const BonePair& pair, const SkeletonPose& local, SkeletonPose& global)
    {
        const int32_t above = pair.skeleton->m_Node[pair.parent].m_ParentId;
        // With the identity above it, the parent's global rotation equals its local one.
        // Compensate relies on this when it applies a global correction directly to the parent's
        // local rotation.
        if (above >= 0 && uint32_t(above) < global.m_Count)
            global.m_X[above].q = Identity();
        PoseLocalToGlobalRotationsChain(*pair.skeleton, local, global, pair.child, pair.parent);
    }

    // Takes a local rotation into the frame of the bone's axes, where x is the twist and y and z
    // are the swing. A rotation equal to m_PreQ times the conjugate of m_PostQ becomes the
    // identity.
    float4 AxesSpace(const Axes& axes, const float4& q)
    {
        return Normalize(Mul(Conj(axes.m_PreQ), Mul(q, axes.m_PostQ)));
    }

    // The inverse of AxesSpace: a rotation edited there has to come back through the same axes
    // before it is stored in the local pose.
    float4 FromAxesSpace(const Axes& axes, const float4& a)
    {
        return Normalize(Mul(axes.m_PreQ, Mul(a, Conj(axes.m_PostQ))));
    }

    float4 Tangents(const float4& a)
    {
        // At a half turn w is zero, so a tiny value stands in for it to keep the division finite.
        // Dividing by w also gives q and -q, which are the same rotation, the same tangents.
        const float d = std::fabs(a.w) < 1e-6f ? 1e-6f : a.w;
        return Make(a.x / d, a.y / d, a.z / d, 1.0f);
    }

    float AngleDegrees(float tangent)
    {
        // The argument is the tangent of half the angle, hence the doubling. A tangent of 1 gives
        // 2 * 45 = 90 degrees; the sign is dropped, so results lie between 0 and 180.
        return std::fabs(2.0f * std::atan(tangent)) * kRadiansToDegrees;
    }

    // The parent turns so that the child is back at its kept orientation, keeping the bone direction
    // it had on entry; the child then takes the rest.
    void Compensate(const BonePair& pair, SkeletonPose& local, SkeletonPose& global, const float4& parentKept, const float4& childKept)
    {
        const Skeleton& skeleton = *pair.skeleton;
        // Only the child's local rotation is newer than global at this point, so the refresh
        // covers that one node.
        PoseLocalToGlobalRotationsChain(skeleton, local, global, pair.child, pair.child);
        // The global turn that takes the child from where it is now to where it has to be.
        const float4 delta = Mul(childKept, Conj(global.m_X[pair.child].q));
        float4& parentLocal = local.m_X[pair.parent].q;
        parentLocal = Normalize(Mul(delta, parentLocal));
        // Restoring the bone direction takes back part of delta, so the child is not yet exactly
        // at childKept. The lines below recompute the chain and give the child that remainder.
        AlignBoneAxis(skeleton, parentKept, parentLocal, pair.parent);
        PoseLocalToGlobalRotationsChain(skeleton, local, global, pair.child, pair.parent);
        // The kept rotation is written as the child's global one and converted back to a local
        // one. The remainder may bring back some of the unwanted rotation, which is why the
        // callers measure again and repeat.
        global.m_X[pair.child].q = childKept;
        PoseGlobalToLocalRotationsChain(skeleton, global, local, pair.child, pair.child);
    }
}

namespace
{
    // The pair resolved, its chain prepared and what the transfer keeps: the parent's local
    // rotation and the child's global one.
    struct Transfer
    {
        BonePair pair;
        // Both rotations are held by value because every pass overwrites the poses they were read
        // from.
        float4 parentKept;
        float4 childKept;
    };

    bool BeginTransfer(const Human& human, SkeletonPose& local, SkeletonPose& global, int32_t parentBone, int32_t childBone, Transfer& transfer)
    {
        if (!ResolvePair(human, local, global, parentBone, childBone, transfer.pair))
            return false;
        // Has to run before childKept is read: until then global may hold rotations of another
        // chain or of an older pose.
        PrepareChain(transfer.pair, local, global);
        transfer.parentKept = local.m_X[transfer.pair.parent].q;
        transfer.childKept = global.m_X[transfer.pair.child].q;
        return true;
    }

    // The swing tangents about y and z once the twist is taken out.
    void SwingTangents(const float4& t, float& sy, float& sz)
    {
        // Solves t.y = sy + t.x * sz and t.z = sz - t.x * sy for the swing. With t = (1, 0.5, 0) n
        // is 2 and both sy and sz are 0.25. n is at least 1, so the division needs no guard.
        const float n = 1.0f + t.x * t.x;
        sy = (t.y - t.x * t.z) / n;
        sz = (t.z + t.x * t.y) / n;
    }
}

void TransferHingeRotation(const Human& human, SkeletonPose& local, SkeletonPose& global, int32_t parentBone, int32_t hingeBone, float thresholdDegrees, int32_t maxIterations)
{
    Transfer transfer;
    // A pair that fails here leaves local as it was, though global may already hold the prepared
    // chain.
    if (!BeginTransfer(human, local, global, parentBone, hingeBone, transfer) || transfer.pair.childAxes == nullptr)
        return;
    const BonePair& pair = transfer.pair;
    // Larger than any angle AngleDegrees returns, so the growth test cannot end the first pass.
    float previous = 360.0f;
    for (int32_t i = 0; i < maxIterations; ++i)
    {
        // Measured afresh on each pass, since Compensate has given the child a new local rotation.
        const float4 t = Tangents(AxesSpace(*pair.childAxes, local.m_X[pair.child].q));
        float sy, sz;
        SwingTangents(t, sy, sz);
        const float angle = AngleDegrees(sy);
        // Growth ends the loop only near the goal. With a threshold of 1, an angle of 4 after 3
        // stops, while 12 after 11 goes on because it is not below 10.
        if (angle < thresholdDegrees || (angle < 10.0f * thresholdDegrees && previous < angle))
            break;
        // The twist and the z swing only: the y bend is dropped from the hinge.
        local.m_X[pair.child].q = FromAxesSpace(*pair.childAxes, Normalize(Make(t.x, t.x * sz, sz, 1.0f)));
        Compensate(pair, local, global, transfer.parentKept, transfer.childKept);
        previous = angle;
    }
}

void TransferEndBoneTwist(const Human& human, SkeletonPose& local, SkeletonPose& global, int32_t parentBone, int32_t endBone, float thresholdDegrees, int32_t maxIterations)
{
    Transfer transfer;
    if (!BeginTransfer(human, local, global, parentBone, endBone, transfer) || transfer.pair.childAxes == nullptr)
        return;
    const BonePair& pair = transfer.pair;
    const float4 zero = Make(0.0f, 0.0f, 0.0f, 0.0f);
    // The rotation each bone has when all its muscle values are zero.
    const float4 parentNeutral = DoFToRotation(pair.parentAxes, zero);
    const float4 childNeutral = DoFToRotation(pair.childAxes, zero);
    float previous = 360.0f;
    for (int32_t i = 0; i < maxIterations; ++i)
    {
        const float4 t = Tangents(AxesSpace(*pair.childAxes, local.m_X[pair.child].q));
        const float angle = AngleDegrees(t.x);
        if (angle < thresholdDegrees)
            break;
        if (i == 0)
        {
            // Both bones at their muscle-space neutral: the parent then produces the whole
            // orientation of the end bone.
            local.m_X[pair.parent].q = parentNeutral;
            local.m_X[pair.child].q = childNeutral;
            // Both bones have changed, and Compensate starts by refreshing the child alone, so the
            // chain is rebuilt from the parent down here.
            PoseLocalToGlobalRotationsChain(*pair.skeleton, local, global, pair.child, pair.parent);
        }
        else if (i >= 2 && previous < angle)
            break;
        else
        {
            float sy, sz;
            SwingTangents(t, sy, sz);
            // A zero x with the swing unchanged removes the twist alone. Compensate then moves it
            // to the parent.
            local.m_X[pair.child].q = FromAxesSpace(*pair.childAxes, Normalize(Make(0.0f, sy, sz, 1.0f)));
        }
        // Each pass ends with the child's global rotation at childKept, so leaving the loop at a
        // later test keeps that orientation.
        Compensate(pair, local, global, transfer.parentKept, transfer.childKept);
        previous = angle;
    }
}

void ScaleBoneTwist(const Human& human, SkeletonPose& local, SkeletonPose& global, int32_t bone, int32_t childBone, const float4& factor)
{
    Transfer transfer;
    if (!BeginTransfer(human, local, global, bone, childBone, transfer) || transfer.pair.parentAxes == nullptr)
        return;
    const BonePair& pair = transfer.pair;
    const float4 parentKept = transfer.parentKept;
    const float4 childKept = transfer.childKept;
    float4 v = RotationToDoF(pair.parentAxes, parentKept);
    // Only the twist is scaled: a value of 0.4 with a factor of 0.5 becomes 0.2, and the y and z
    // values stay.
    v.x = v.x * factor.x;
    float4& parentLocal = local.m_X[pair.parent].q;
    parentLocal = DoFToRotation(pair.parentAxes, v);
    AlignBoneAxis(*pair.skeleton, parentKept, parentLocal, pair.parent);
    PoseLocalToGlobalRotationsChain(*pair.skeleton, local, global, pair.child, pair.parent);
    // The child keeps its global rotation, so the twist taken from the parent ends up in the
    // child's local rotation.
    global.m_X[pair.child].q = childKept;
    PoseGlobalToLocalRotationsChain(*pair.skeleton, global, local, pair.child, pair.child);
}

void HumanDistributeTwists(const Human& human, SkeletonPose& local, SkeletonPose& global)
{
    // ScaleBoneTwist reads only the x component; the other three are filled with the same value.
    auto all = [](float f) { return Make(f, f, f, f); };
    ScaleBoneTwist(human, local, global, kLeftLowerArm, kLeftHand, all(human.m_ForeArmTwist));
    // This changes the forearm's local rotation after the forearm was scaled, so the twist the
    // upper arm gives up is not scaled a second time. The forearm's global rotation stays, and the
    // hand needs no further correction.
    ScaleBoneTwist(human, local, global, kLeftUpperArm, kLeftLowerArm, all(human.m_ArmTwist));
    ScaleBoneTwist(human, local, global, kRightLowerArm, kRightHand, all(human.m_ForeArmTwist));
    ScaleBoneTwist(human, local, global, kRightUpperArm, kRightLowerArm, all(human.m_ArmTwist));
    ScaleBoneTwist(human, local, global, kLeftLowerLeg, kLeftFoot, all(human.m_LegTwist));
    ScaleBoneTwist(human, local, global, kLeftUpperLeg, kLeftLowerLeg, all(human.m_UpperLegTwist));
    ScaleBoneTwist(human, local, global, kRightLowerLeg, kRightFoot, all(human.m_LegTwist));
    ScaleBoneTwist(human, local, global, kRightUpperLeg, kRightLowerLeg, all(human.m_UpperLegTwist));
}
