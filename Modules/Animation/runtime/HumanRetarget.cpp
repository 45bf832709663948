// Human pose to skeleton pose and back.
#include "Modules/Animation/runtime/HumanRetarget.h"

#include "Modules/Animation/runtime/BoneDoF.h"
#include "Modules/Animation/runtime/Human.h"
#include "Modules/Animation/runtime/HumanMuscles.h"
#include "Modules/Animation/runtime/HumanPose.h"
#include "Modules/Animation/runtime/HumanSetup.h"
#include "Modules/Animation/runtime/HumanVectorMath.h"
#include "Modules/Animation/runtime/RotationTransfer.h"

using namespace HumanMath;

namespace
{
    bool InPose(const SkeletonPose& pose, int32_t node)
    {
        // A bone the human lacks has a negative node, so this one test covers both a missing bone
        // and a pose too short for the node.
        return node >= 0 && uint32_t(node) < pose.m_Count;
    }

    // The poses cover the skeleton: every node index the human names is valid in all of them.
    bool PosesFit(const Skeleton& skeleton, std::initializer_list<const SkeletonPose*> poses)
    {
        for (const SkeletonPose* pose : poses)
        {
            if (pose->m_Count < skeleton.m_Count)
                return false;
        }
        return true;
    }

    float4 ScaleXYZ(const float4& v, float k)
    {
        return Make(v.x * k, v.y * k, v.z * k, v.w);
    }

    // A foot goal sits at the sole; the ankle lies the foot's height above it along the goal's x.
    void MoveFootGoal(xform& goal, float height)
    {
        // A positive height moves from the ankle to the sole along the goal's own x, a negative
        // one moves back. Height 0.1 with s.x 2 gives a shift of 0.2 before the rotation.
        const float4 offset = Rotate(goal.q, Make(height * goal.s.x, 0.0f, 0.0f, 0.0f));
        goal.t.x += offset.x;
        goal.t.y += offset.y;
        goal.t.z += offset.z;
    }

    // Root and goals are left alone, so a second muscle set can be loaded into work after its
    // goals have been placed.
    void CopyMuscles(const HumanPose& from, HumanPose& to)
    {
        for (uint32_t i = 0; i < kMuscleCount; ++i)
            to.m_DoFArray[i] = from.m_DoFArray[i];
        HandPoseCopy(from.m_LeftHandPose, to.m_LeftHandPose);
        HandPoseCopy(from.m_RightHandPose, to.m_RightHandPose);
        for (uint32_t i = 0; i < kTDoFCount; ++i)
            to.m_TDoFArray[i] = from.m_TDoFArray[i];
    }

    // The translations come last because ApplyTDoF derives its global transforms from the local
    // rotations that the muscles have set.
    void ApplyBody(const Human& human, HumanPose& work, SkeletonPose& local, SkeletonPose& global)
    {
        HumanFoldMissingBoneMuscles(human, work);
        HumanApplyMuscles(human, work, local);
        if (human.m_HasTDoF)
            ApplyTDoF(human, work, local, global);
    }

    float InverseScale(const Human& human)
    {
        // A human of scale 0 is bad data: positions then collapse to 0 rather than to infinities.
        return SafeReciprocal(human.m_Scale);
    }
}

// Moves each bone in global space by its stored translation, turned into the axes of its human
// parent bone and multiplied by that bone's scale and the human's. The result goes back into
// local; global serves as work space and has to be rebuilt before anyone reads it as a whole. A
// translation whose bone or parent bone is missing is skipped.
void ApplyTDoF(const Human& human, const HumanPose& pose, SkeletonPose& local, SkeletonPose& global)
{
    const Skeleton* skeleton = human.m_Skeleton.Get();
    if (skeleton == nullptr)
        return;
    for (uint32_t t = 0; t < kTDoFCount; ++t)
    {
        const int32_t bone = TDoFBone(t);
        const int32_t n = HumanBoneNode(human, bone);
        const int32_t p = HumanBoneNode(human, HumanBoneParent(uint32_t(bone)));
        if (!InPose(local, n) || !InPose(local, p) || !InPose(global, n) || !InPose(global, p))
            continue;
        // Only the placement of n relative to p matters here, so the chain starts from identity
        // above p instead of being computed from the root.
        const int32_t above = skeleton->m_Node[p].m_ParentId;
        if (InPose(global, above))
            global.m_X[above] = IdentityXform();
        PoseLocalToGlobalChain(*skeleton, local, global, n, p);
        const float4 L = HumanGetAxesRotation(human, p, global.m_X[p].q);
        const float4 offset = Rotate(L, Vector(Scale(MulComponents(Point(pose.m_TDoFArray[t]), Point(global.m_X[p].s)), human.m_Scale)));
        float3& position = global.m_X[n].t;
        position.x += offset.x;
        position.y += offset.y;
        position.z += offset.z;
        // Only n gets a new local transform; the bones below keep theirs and so move along with
        // it.
        PoseGlobalToLocalChain(*skeleton, global, local, n, n);
    }
}

// Writes where each bone sits in the reference pose, in its human parent's axes and divided by
// that parent's scale. ReadTDoF measures the same quantity and subtracts this one, so both
// formulas must stay alike. The human's scale is left out here because ReadTDoF divides by it
// after the subtraction. Skipped bones give zero.
void ComputeTDoFReference(const Human& human, SkeletonPose& global, float4* out)
{
    const Skeleton* skeleton = human.m_Skeleton.Get();
    const SkeletonPose* reference = human.m_SkeletonPose.Get();
    for (uint32_t t = 0; t < kTDoFCount; ++t)
        out[t] = Make(0.0f, 0.0f, 0.0f, 0.0f);
    if (skeleton == nullptr || reference == nullptr)
        return;
    PoseLocalToGlobal(*skeleton, *reference, global);
    for (uint32_t t = 0; t < kTDoFCount; ++t)
    {
        const int32_t bone = TDoFBone(t);
        const int32_t n = HumanBoneNode(human, bone);
        const int32_t p = HumanBoneNode(human, HumanBoneParent(uint32_t(bone)));
        if (!InPose(global, n) || !InPose(global, p))
            continue;
        const xform& P = global.m_X[p];
        const float4 L = HumanGetAxesRotation(human, p, P.q);
        out[t] = MulComponents(Rotate(Conj(L), Vector(Sub(Point(global.m_X[n].t), Point(P.t)))), Reciprocal(Point(P.s)));
    }
}

// Builds local from the reference pose plus muscles, with node 0 carrying the body root and the
// hips placed relative to it. With a musclePose, the root and the hips offset still come from
// pose, while the goals and the final muscles come from musclePose. The result is local and the
// goals in work; global no longer matches local on return. Without a skeleton or reference, or
// with poses too short, nothing is written.
void SkeletonPoseFromHumanPose(const Human& human, const HumanPose& pose, const HumanPose* musclePose, const xform& rootX, HumanPose& work, SkeletonPose& local, SkeletonPose& global)
{
    const Skeleton* skeleton = human.m_Skeleton.Get();
    const SkeletonPose* reference = human.m_SkeletonPose.Get();
    if (skeleton == nullptr || reference == nullptr || !PosesFit(*skeleton, {&local, &global}))
        return;
    const float s = human.m_Scale;

    work.m_RootX = pose.m_RootX;
    // Only transforms are copied; goal weights, hints and look-at in work keep the caller's
    // values.
    for (uint32_t g = 0; g < kGoalCount; ++g)
        work.m_GoalArray[g].m_X = pose.m_GoalArray[g].m_X;
    CopyMuscles(pose, work);

    // Stored positions are in units of the human's scale, so they are scaled before rootX is
    // applied, which itself stays unscaled. With scale 2, a stored height of 1 becomes 2 and is
    // then moved by rootX.
    work.m_RootX.t = ToFloat3(ScaleXYZ(Point(work.m_RootX.t), s));
    work.m_RootX.t.w = pose.m_RootX.t.w;
    work.m_RootX = Compose(rootX, work.m_RootX);

    const HumanPose& goalSource = musclePose != nullptr ? *musclePose : pose;
    for (uint32_t g = 0; g < kGoalCount; ++g)
    {
        xform goal = goalSource.m_GoalArray[g].m_X;
        const float w = goal.t.w;
        goal.t = ToFloat3(ScaleXYZ(Point(goal.t), s));
        goal.t.w = w;
        goal = Compose(rootX, goal);
        // Foot goals are stored at the sole; the negative height brings them back to the ankle.
        if (g == kLeftFootGoal || g == kRightFootGoal)
            MoveFootGoal(goal, -HumanGetFootBottomHeight(human, g == kLeftFootGoal));
        work.m_GoalArray[g].m_X = goal;
    }

    PoseCopy(*reference, local);
    ApplyBody(human, work, local, global);
    PoseLocalToGlobal(*skeleton, local, global);

    const int32_t hips = HumanBoneNode(human, kHips);
    if (InPose(local, hips))
    {
        // The body root is measured on the posed skeleton and the hips are expressed in its frame,
        // so that the body root lands on whatever node 0 receives at the end. With R at height 1
        // and the hips at 0.9, both unrotated, the hips' local height becomes -0.1.
        const xform R = HumanComputeRootX(human, global);
        const xform& H = global.m_X[hips];
        const float4 inverse = Conj(R.q);
        xform& hipsLocal = local.m_X[hips];
        const float tw = H.t.w;
        hipsLocal.t = ToFloat3(Rotate(inverse, Vector(Sub(Point(H.t), Point(R.t)))));
        hipsLocal.t.w = tw;
        hipsLocal.q = Mul(inverse, H.q);
        hipsLocal.s = H.s;
    }

    if (musclePose != nullptr)
    {
        // The hips offset above was measured with pose's own muscles; only now may the other
        // muscles replace them.
        CopyMuscles(*musclePose, work);
        ApplyBody(human, work, local, global);
    }
    local.m_X[0] = work.m_RootX;
}

// Reads one bone's muscles from its local rotation, rebuilds the bone from them and realigns it
// with the source pose. Both work poses are updated, so bones further down are read against the
// corrected parent; callers therefore go from the body outwards.
void RetargetBoneMuscles(const Human& human, const SkeletonPose& global, HumanPose& out, SkeletonPose& globalWork, SkeletonPose& localWork, int32_t bone, int32_t chainTop)
{
    const Skeleton* skeleton = human.m_Skeleton.Get();
    const int32_t n = HumanBoneNode(human, bone);
    if (skeleton == nullptr || !InPose(localWork, n))
        return;
    int32_t top = HumanBoneNode(human, chainTop);
    // Without the requested top bone the chain shrinks to the bone itself.
    top = top < 0 ? n : top;
    const float4 v = NodeRotationToDoF(*skeleton, localWork, n);
    const float values[3] = {v.x, v.y, v.z};
    float kept[3];
    for (uint32_t axis = 0; axis < 3; ++axis)
    {
        const int32_t muscle = MuscleFromBoneDoF(uint32_t(bone), axis);
        // An axis without a muscle counts as 0 in the rebuilt rotation, and no value is written to
        // out for it.
        kept[axis] = muscle >= 0 ? values[axis] : 0.0f;
        if (muscle >= 0)
            out.m_DoFArray[muscle] = values[axis];
    }
    // The bone rebuilt from its muscles alone: rotation components without a muscle are dropped.
    NodeDoFToRotation(*skeleton, localWork, Make(kept[0], kept[1], kept[2], 0.0f), n);
    PoseLocalToGlobalRotationsChain(*skeleton, localWork, globalWork, n, top);
    AlignPoseBoneAxis(*skeleton, global, globalWork, n);
    // The way back covers the whole chain, so a rotation changed anywhere between top and n
    // reaches localWork.
    PoseGlobalToLocalRotationsChain(*skeleton, globalWork, localWork, n, top);
}

// Swings the whole limb from its top bone until the end bone lies in the direction of its source
// position. The bend and length of the limb stay, so the end may still be nearer or farther than
// in the source.
void AlignLimbDirection(const Human& human, const SkeletonPose& global, SkeletonPose& globalWork, SkeletonPose& localWork, int32_t endBone, int32_t topBone)
{
    const Skeleton* skeleton = human.m_Skeleton.Get();
    const int32_t a = HumanBoneNode(human, endBone);
    const int32_t p = HumanBoneNode(human, topBone);
    if (skeleton == nullptr || !InPose(globalWork, a) || !InPose(globalWork, p) || !InPose(global, a))
        return;
    const float4 top = Point(globalWork.m_X[p].t);
    // Both directions start from the work pose's top bone, so a top bone that sits elsewhere than
    // in the source still aims at the source's end position.
    const float4 b = Vector(Sub(Point(global.m_X[a].t), top));
    const float4 c = Vector(Sub(Point(globalWork.m_X[a].t), top));
    // The squared length of r grows with both limb lengths, so the test below compares it with
    // their product and works at any size of skeleton. Its negated form also returns on NaN.
    const float4 r = FromToUnnormalized(c, b);
    // A limb of no length, or one turned exactly around, has no shortest arc: it stays as it is.
    if (!(Dot4(r, r) > 1e-12f * Dot3(b, b) * Dot3(c, c)))
        return;
    globalWork.m_X[p].q = Normalize(Mul(r, globalWork.m_X[p].q));
    PoseGlobalToLocalChain(*skeleton, globalWork, localWork, p, p);
    // The end bone's global transform must follow the new rotation at the top, since later steps
    // read it.
    PoseLocalToGlobalChain(*skeleton, localWork, globalWork, a, p);
}

// Puts the bone at its source position under its actual parent node, and stores its offset from
// the human parent bone as the translation. The two parents differ when other nodes lie between
// the bones.
void ReadTDoF(int32_t tdof, const Human& human, const SkeletonPose& global, const float4* tdofReference, HumanPose& out, SkeletonPose& localWork, SkeletonPose& globalWork)
{
    if (tdof < 0 || tdof >= int32_t(kTDoFCount))
        return;
    // Cleared first, so a missing bone reads as no translation.
    out.m_TDoFArray[tdof] = float3{0.0f, 0.0f, 0.0f, 0.0f};
    const Skeleton* skeleton = human.m_Skeleton.Get();
    const int32_t bone = TDoFBone(uint32_t(tdof));
    const int32_t n = HumanBoneNode(human, bone);
    const int32_t f = HumanBoneNode(human, HumanBoneParent(uint32_t(bone)));
    if (skeleton == nullptr || !InPose(localWork, n) || !InPose(localWork, f))
        return;
    const int32_t pn = skeleton->m_Node[n].m_ParentId;
    if (!InPose(localWork, pn))
        return;
    // Earlier steps changed local rotations, so the parent's global transform is recomputed from
    // the root before use.
    PoseLocalToGlobalChain(*skeleton, localWork, globalWork, pn, -1);
    const xform& parent = globalWork.m_X[pn];
    const float4 position = Point(global.m_X[n].t);
    const float tw = localWork.m_X[n].t.w;
    localWork.m_X[n].t = ToFloat3(MulComponents(Rotate(Conj(parent.q), Vector(Sub(position, Point(parent.t)))), Reciprocal(Point(parent.s))));
    localWork.m_X[n].t.w = tw;
    const xform& F = globalWork.m_X[f];
    const float4 L = HumanGetAxesRotation(human, f, F.q);
    const float4 offset = MulComponents(Rotate(Conj(L), Vector(Sub(position, Point(F.t)))), Reciprocal(Point(F.s)));
    // Taking off the reference makes the reference pose itself read as 0. An offset of 0.3 against
    // a reference of 0.1 at scale 2 gives (0.3 - 0.1) / 2 = 0.1.
    const float4 d = tdofReference != nullptr ? Sub(offset, tdofReference[tdof]) : offset;
    const float k = InverseScale(human);
    out.m_TDoFArray[tdof] = float3{d.x * k, d.y * k, d.z * k, d.w};
}

void RestoreBoneGlobalRotation(const Human& human, const SkeletonPose& global, SkeletonPose& globalWork, SkeletonPose& localWork, int32_t bone)
{
    const Skeleton* skeleton = human.m_Skeleton.Get();
    const int32_t n = HumanBoneNode(human, bone);
    if (skeleton == nullptr || !InPose(globalWork, n) || !InPose(global, n))
        return;
    // The parent's rotation in globalWork must be current here, because the new local rotation is
    // derived from it.
    globalWork.m_X[n].q = global.m_X[n].q;
    PoseGlobalToLocalRotationsChain(*skeleton, globalWork, localWork, n, n);
}

// Extracts muscles, translations, goals and root in stages. global keeps the source pose as the
// target throughout, while localWork and globalWork are corrected towards it from the body
// outwards; the root is then measured on a pose rebuilt from the muscles. Returns out in every
// case, unchanged when the skeleton or reference is missing or a pose is too short.
HumanPose* HumanPoseFromSkeletonPose(const Human& human, const SkeletonPose& pose, HumanPose& out, SkeletonPose& global, SkeletonPose& globalWork, SkeletonPose& localWork, SkeletonPose& scratch, const float4* tdofReference)
{
    const Skeleton* skeleton = human.m_Skeleton.Get();
    const SkeletonPose* reference = human.m_SkeletonPose.Get();
    if (skeleton == nullptr || reference == nullptr || !PosesFit(*skeleton, {&pose, &global, &globalWork, &localWork, &scratch, reference}))
        return &out;
    // Without a reference the translations in out keep the caller's values, which are still
    // applied further down if the human has TDoF.
    const bool readTDoF = tdofReference != nullptr && human.m_HasTDoF;
    auto read = [&](std::initializer_list<int32_t> list) {
        if (!readTDoF)
            return;
        // The groups passed in cover each of the 21 translations once, placed between the rotation
        // steps because ReadTDoF depends on the rotations above its bone being up to date.
        for (int32_t t : list)
            ReadTDoF(t, human, global, tdofReference, out, localWork, globalWork);
    };
    auto mapped = [&](int32_t bone) { return human.m_HumanBoneIndex[bone] >= 0; };

    PoseLocalToGlobal(*skeleton, pose, global);
    PoseCopy(global, globalWork);
    PoseCopy(pose, localWork);
    // Nodes that are not human bones keep their reference local rotation.
    for (uint32_t i = 1; i < skeleton->m_Count; ++i)
    {
        const Node& node = skeleton->m_Node[i];
        // Human bones keep their source global rotation, so what a node in between loses passes to
        // the human bone below it. If such a node turned 30 degrees over a reference of 0 and the
        // bone 10 about the same axis, the bone's local rotation becomes 40.
        if (node.m_AxesId != -1)
            continue;
        const float4& referenceRotation = reference->m_X[i].q;
        // A parent with a lower index already has its final rotation at this point.
        globalWork.m_X[i].q = node.m_ParentId >= 0 && uint32_t(node.m_ParentId) < i ? Mul(globalWork.m_X[node.m_ParentId].q, referenceRotation) : referenceRotation;
    }
    PoseGlobalToLocalRotations(*skeleton, globalWork, localWork);

    const int32_t hips = HumanBoneNode(human, kHips);
    if (readTDoF && InPose(localWork, hips))
    {
        // ReadTDoF walks down from the root and compares with source global positions, so the hips
        // have to start at their source global transform.
        localWork.m_X[0] = IdentityXform();
        localWork.m_X[hips] = global.m_X[hips];
    }
    read({5, 9, 0, 1, 2, 13, 17});
    if (mapped(kLeftShoulder))
        RetargetBoneMuscles(human, global, out, globalWork, localWork, kLeftShoulder, kLeftShoulder);
    if (mapped(kRightShoulder))
        RetargetBoneMuscles(human, global, out, globalWork, localWork, kRightShoulder, kRightShoulder);
    read({14, 18});
    RetargetBoneMuscles(human, global, out, globalWork, localWork, kLeftUpperArm, mapped(kLeftShoulder) ? kLeftShoulder : kLeftUpperArm);
    RetargetBoneMuscles(human, global, out, globalWork, localWork, kRightUpperArm, mapped(kRightShoulder) ? kRightShoulder : kRightUpperArm);
    RetargetBoneMuscles(human, global, out, globalWork, localWork, kLeftUpperLeg, kLeftUpperLeg);
    RetargetBoneMuscles(human, global, out, globalWork, localWork, kRightUpperLeg, kRightUpperLeg);
    read({6, 10, 15, 19});
    RetargetBoneMuscles(human, global, out, globalWork, localWork, kLeftLowerArm, kLeftUpperArm);
    RetargetBoneMuscles(human, global, out, globalWork, localWork, kRightLowerArm, kRightUpperArm);
    RetargetBoneMuscles(human, global, out, globalWork, localWork, kLeftLowerLeg, kLeftUpperLeg);
    RetargetBoneMuscles(human, global, out, globalWork, localWork, kRightLowerLeg, kRightUpperLeg);

    // The hinge limits: at most 10 passes down to a tenth of a degree.
    TransferHingeRotation(human, localWork, scratch, kLeftUpperArm, kLeftLowerArm, 0.1f, 10);
    TransferHingeRotation(human, localWork, scratch, kRightUpperArm, kRightLowerArm, 0.1f, 10);
    TransferHingeRotation(human, localWork, scratch, kLeftUpperLeg, kLeftLowerLeg, 0.1f, 10);
    TransferHingeRotation(human, localWork, scratch, kRightUpperLeg, kRightLowerLeg, 0.1f, 10);

    HumanReadMuscles(human, localWork, out);
    // Writing the muscles back leaves only what they can express, so the corrections below work on
    // the error that remains.
    HumanApplyMuscles(human, out, localWork);
    read({7, 11, 16, 20});
    // The steps since the last full conversion changed local rotations, so every global transform
    // is rebuilt before limbs are compared.
    PoseLocalToGlobal(*skeleton, localWork, globalWork);
    AlignLimbDirection(human, global, globalWork, localWork, kLeftFoot, kLeftUpperLeg);
    AlignLimbDirection(human, global, globalWork, localWork, kRightFoot, kRightUpperLeg);
    AlignLimbDirection(human, global, globalWork, localWork, kLeftHand, kLeftUpperArm);
    AlignLimbDirection(human, global, globalWork, localWork, kRightHand, kRightUpperArm);
    // This follows the limb swings, which turn hands and feet along with the limb, and precedes
    // the twist transfer, which works on the restored rotations.
    for (int32_t bone : {kLeftHand, kRightHand, kLeftFoot, kRightFoot, kHead})
        RestoreBoneGlobalRotation(human, global, globalWork, localWork, bone);
    TransferEndBoneTwist(human, localWork, scratch, kLeftLowerArm, kLeftHand, 0.1f, 5);
    TransferEndBoneTwist(human, localWork, scratch, kRightLowerArm, kRightHand, 0.1f, 5);
    TransferEndBoneTwist(human, localWork, scratch, kLeftLowerLeg, kLeftFoot, 0.1f, 5);
    TransferEndBoneTwist(human, localWork, scratch, kRightLowerLeg, kRightFoot, 0.1f, 5);
    read({3, 4, 8, 12});
    // The second read picks up the swing, restored rotations and twist added since the first.
    HumanReadMuscles(human, localWork, out);

    // The clean pose of the muscles alone, from which the root is measured.
    PoseCopy(*reference, localWork);
    HumanApplyMuscles(human, out, localWork);
    if (human.m_HasTDoF)
        ApplyTDoF(human, out, localWork, scratch);
    PoseLocalToGlobal(*skeleton, localWork, globalWork);

    const float k = InverseScale(human);
    xform root = IdentityXform();
    if (InPose(globalWork, hips))
    {
        const xform R = HumanComputeRootX(human, globalWork);
        const xform& Hw = globalWork.m_X[hips];
        const xform& Hg = global.m_X[hips];
        const float4 inverse = Conj(Hw.q);
        // The body root is taken relative to the hips of the rebuilt pose and then attached to the
        // source hips. If it lies 0.1 above the rebuilt hips and the source hips are at (3, 1, 0),
        // with no rotation and scale 1, the root is (3, 1.1, 0). Without hips it stays identity.
        const float4 offset = MulComponents(Rotate(inverse, Vector(Sub(Point(R.t), Point(Hw.t)))), Reciprocal(Vector(Point(Hw.s))));
        root.t = ToFloat3(Add(Vector(Point(Hg.t)), Vector(Rotate(Hg.q, MulComponents(Point(Hg.s), offset)))));
        root.q = Mul(Hg.q, Mul(inverse, R.q));
    }
    out.m_RootX = root;
    for (uint32_t g = 0; g < kGoalCount; ++g)
    {
        const int32_t n = HumanBoneNode(human, GetGoalChain(g).m_GoalBone);
        // A goal whose bone is missing keeps its previous transform in out.
        if (!InPose(global, n))
            continue;
        xform x;
        // Goals come from the source pose, not the rebuilt one, so they hold the true hand and
        // foot positions even where the muscles miss them.
        x.t = global.m_X[n].t;
        x.q = HumanGetAxesRotation(human, n, global.m_X[n].q);
        if (g == kLeftFootGoal || g == kRightFootGoal)
            MoveFootGoal(x, HumanGetFootBottomHeight(human, g == kLeftFootGoal));
        const float4 inverse = Conj(root.q);
        x.q = Mul(inverse, x.q);
        // root is still in skeleton units, so the difference is taken first and then divided by
        // the human's scale: 1 below the root at scale 2 is stored as -0.5.
        x.t = ToFloat3(Scale(Rotate(inverse, Vector(Sub(Point(x.t), Point(root.t)))), k));
        x.s = float3{1.0f, 1.0f, 1.0f, 1.0f};
        out.m_GoalArray[g].m_X = x;
    }
    // Puts the root in the same scale-free units as the goals, matching the multiplication in
    // SkeletonPoseFromHumanPose.
    out.m_RootX.t.x *= k;
    out.m_RootX.t.y *= k;
    out.m_RootX.t.z *= k;
    return &out;
}
