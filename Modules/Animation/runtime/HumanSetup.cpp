// Human set-up from a reference pose, mass points, body frame, colliders and handles.
#include "Modules/Animation/runtime/HumanSetup.h"

#include "Modules/Animation/runtime/BoneDoF.h"
#include "Modules/Animation/runtime/Human.h"
#include "Modules/Animation/runtime/HumanVectorMath.h"

#include <cmath>

using namespace HumanMath;

namespace
{
    constexpr float kDegreesToRadians = 0.017453292f;
    // Smallest vector length still divided by in SetupBoneAxes; anything shorter keeps the frame
    // and length already chosen there.
    constexpr float kTiny = 1e-15f;

    // Tells a missing bone from one that really sits at the origin. HumanBonePosition gives zero
    // in both cases, so callers that pick between bones have to ask here first.
    bool Mapped(const Human& human, int32_t bone)
    {
        return HumanBoneNode(human, bone) >= 0;
    }

    float4 NodePosition(const SkeletonPose& pose, int32_t node)
    {
        // The negative test has to come before the cast: -1 as unsigned is a huge number. A
        // missing node reads as the origin, so an average that includes one is pulled towards zero
        // instead of failing.
        if (node < 0 || uint32_t(node) >= pose.m_Count)
            return Make(0.0f, 0.0f, 0.0f, 0.0f);
        const float3& t = pose.m_X[node].t;
        return Make(t.x, t.y, t.z, t.w);
    }

    float4 NodeRotation(const SkeletonPose& pose, int32_t node)
    {
        // A missing node has no turn, so multiplying by its conjugate in SetupBoneAxes changes
        // nothing.
        if (node < 0 || uint32_t(node) >= pose.m_Count)
            return Identity();
        return pose.m_X[node].q;
    }

    // Point halfway between two bones. Neither end is checked: with one of them unmapped the
    // result is half of the other bone's position.
    float4 Mid(const Human& human, const SkeletonPose& pose, int32_t a, int32_t b)
    {
        return Scale(Add(HumanBonePosition(human, pose, a), HumanBonePosition(human, pose, b)), 0.5f);
    }

    float4 Average3(const Human& human, const SkeletonPose& pose, int32_t a, int32_t b, int32_t c)
    {
        return Scale(Add(Add(HumanBonePosition(human, pose, a), HumanBonePosition(human, pose, b)), HumanBonePosition(human, pose, c)), 1.0f / 3.0f);
    }

    float4 Average4(const Human& human, const SkeletonPose& pose, int32_t a, int32_t b, int32_t c, int32_t d)
    {
        const float4 sum = Add(Add(HumanBonePosition(human, pose, a), HumanBonePosition(human, pose, b)), Add(HumanBonePosition(human, pose, c), HumanBonePosition(human, pose, d)));
        return Scale(sum, 0.25f);
    }

    // The upper chest's mass point, also the chest's without an upper chest.
    float4 TopOfTorso(const Human& human, const SkeletonPose& pose, int32_t bone)
    {
        // The neck and shoulders count only when all three are mapped, because one missing bone
        // would enter the average as the origin. Otherwise the upper arms stand in for them.
        if (Mapped(human, kNeck) && Mapped(human, kLeftShoulder) && Mapped(human, kRightShoulder))
            return Average4(human, pose, bone, kNeck, kLeftShoulder, kRightShoulder);
        return Average3(human, pose, bone, kLeftUpperArm, kRightUpperArm);
    }

    // Returns the earliest mapped bone, so the order of the list is the order of preference. The
    // -1 for no match is replaced by the head in HumanSetup.
    int32_t FirstMapped(const Human& human, std::initializer_list<int32_t> bones)
    {
        for (int32_t bone : bones)
        {
            if (Mapped(human, bone))
                return bone;
        }
        return -1;
    }

    // One row of the table below, which HumanSetupColliders indexes by body bone number. The rows
    // must therefore stay in the order of the bone enumeration, including rows for bones that
    // change little.
    struct ColliderSettings
    {
        uint32_t type;
        // Scale y and z as factors of the bone length L, the hip width H or the shoulder width S.
        char base;
        // Only y and z come from here. The x scale is the bone's axes length, except for the head,
        // which takes 0.6 times the shoulder width.
        float sy, sz;
        // Position change: component (0 none, 'x' to 0, 'y' set to factor * base).
        char position;
        // Read only when position is 'y'. It is multiplied by the same base as the scale: the feet
        // use -0.25 * 0.85, a quarter of their y scale downwards along y.
        float positionFactor;
        uint32_t motion[3];
        // When false, the four limits that follow are ignored and the collider record keeps the
        // limits it had.
        bool limits;
        // Written to the collider as they stand, whereas the axes limits in SetupBoneAxes are
        // converted to radians.
        float minX, maxX, maxY, maxZ;
    };

    // Per body bone; 'U' leaves the scale as it was, 'N' is the head's own rule.
    const ColliderSettings kColliderSettings[kHumanBoneCount] = {
        {1, 'H', 1.0f, 1.5f, 'x', 0.0f, {0, 0, 0}, false, 0, 0, 0, 0}, // Hips
        {4, 'L', 0.175f, 0.175f, 0, 0.0f, {2, 2, 2}, true, -70, 10, 45, 60}, // LeftUpperLeg
        {4, 'L', 0.175f, 0.175f, 0, 0.0f, {2, 2, 2}, true, -70, 10, 45, 60}, // RightUpperLeg
        {4, 'L', 0.175f, 0.175f, 0, 0.0f, {2, 1, 2}, true, 0, 130, 0, 10}, // LeftLowerLeg
        {4, 'L', 0.175f, 0.175f, 0, 0.0f, {2, 1, 2}, true, 0, 130, 0, 10}, // RightLowerLeg
        {1, 'S', 0.85f, 0.4f, 'y', -0.25f * 0.85f, {2, 2, 2}, true, -45, 20, 30, 50}, // LeftFoot
        {1, 'S', 0.85f, 0.4f, 'y', -0.25f * 0.85f, {2, 2, 2}, true, -45, 20, 30, 50}, // RightFoot
        {2, 'H', 0.8f, 1.2f, 0, 0.0f, {2, 2, 2}, true, -7, 7, 7, 7}, // Spine
        {1, 'S', 0.6f, 1.0f, 0, 0.0f, {2, 2, 2}, true, -11, 11, 11, 11}, // Chest
        {0, 'U', 0, 0, 0, 0.0f, {0, 0, 0}, false, 0, 0, 0, 0}, // UpperChest
        {2, 'L', 0.33f, 0.33f, 'y', 0.1f, {2, 2, 2}, true, -10, 10, 20, 5}, // Neck
        {2, 'N', 0.45f, 0.4f, 'y', 0.2f * 0.6f, {2, 2, 2}, true, -5, 8, 20, 10}, // Head
        {0, 'S', 0.2f, 0.1f, 0, 0.0f, {0, 0, 0}, false, 0, 0, 0, 0}, // LeftShoulder
        {0, 'S', 0.2f, 0.1f, 0, 0.0f, {0, 0, 0}, false, 0, 0, 0, 0}, // RightShoulder
        {4, 'L', 0.25f, 0.25f, 0, 0.0f, {2, 2, 2}, true, -100, 100, 20, 45}, // LeftUpperArm
        {4, 'L', 0.25f, 0.25f, 0, 0.0f, {2, 2, 2}, true, -100, 100, 20, 45}, // RightUpperArm
        {4, 'L', 0.25f, 0.25f, 0, 0.0f, {2, 1, 2}, true, -130, 0, 5, 20}, // LeftLowerArm
        {4, 'L', 0.25f, 0.25f, 0, 0.0f, {2, 1, 2}, true, 0, 130, 5, 20}, // RightLowerArm
        {1, 'L', 0.2f, 0.5f, 0, 0.0f, {2, 2, 2}, true, -30, 30, 40, 25}, // LeftHand
        {1, 'L', 0.2f, 0.5f, 0, 0.0f, {2, 2, 2}, true, -30, 30, 40, 25}, // RightHand
        {0, 'S', 0.2f, 0.4f, 'y', -0.5f * 0.2f, {0, 0, 0}, false, 0, 0, 0, 0}, // LeftToes
        {0, 'S', 0.2f, 0.4f, 'y', -0.5f * 0.2f, {0, 0, 0}, false, 0, 0, 0, 0}, // RightToes
        {0, 'U', 0, 0, 0, 0.0f, {0, 0, 0}, false, 0, 0, 0, 0}, // LeftEye
        {0, 'U', 0, 0, 0, 0.0f, {0, 0, 0}, false, 0, 0, 0, 0}, // RightEye
        {0, 'U', 0, 0, 0, 0.0f, {0, 0, 0}, false, 0, 0, 0, 0}, // Jaw
    };
}

int32_t HumanBoneNode(const Human& human, int32_t bone)
{
    return bone >= 0 && bone < int32_t(kHumanBoneCount) ? human.m_HumanBoneIndex[bone] : -1;
}

float4 HumanBonePosition(const Human& human, const SkeletonPose& globalPose, int32_t bone)
{
    return NodePosition(globalPose, HumanBoneNode(human, bone));
}

// Picks the point where a bone's mass is taken to act, for the centre of mass and the inertia.
// Limb segments use the midpoint to the next joint, the torso averages its neighbours, and the
// feet, toes, hands, head, eyes and jaw fall to the default and use their own node.
float4 HumanGetBoneMassPosition(const Human& human, const SkeletonPose& pose, int32_t bone)
{
    switch (bone)
    {
        case kHips: return Average3(human, pose, kLeftUpperLeg, kRightUpperLeg, kSpine);
        case kLeftUpperLeg: return Mid(human, pose, kLeftUpperLeg, kLeftLowerLeg);
        case kRightUpperLeg: return Mid(human, pose, kRightUpperLeg, kRightLowerLeg);
        case kLeftLowerLeg: return Mid(human, pose, kLeftLowerLeg, kLeftFoot);
        case kRightLowerLeg: return Mid(human, pose, kRightLowerLeg, kRightFoot);
        case kSpine:
            if (Mapped(human, kChest))
                return Mid(human, pose, kSpine, kChest);
            // Without a chest the spine's mass covers the trunk up to the arms. The weights 0.1 +
            // 0.45 + 0.45 add up to 1, so this is still an average: a spine at height 1.0 and
            // upper arms at 1.4 give 0.1 + 1.26 = 1.36.
            return Add(Scale(HumanBonePosition(human, pose, kSpine), 0.1f),
                Scale(Add(HumanBonePosition(human, pose, kLeftUpperArm), HumanBonePosition(human, pose, kRightUpperArm)), 0.45f));
        case kChest:
            if (Mapped(human, kUpperChest))
                return Mid(human, pose, kChest, kUpperChest);
            return TopOfTorso(human, pose, kChest);
        case kUpperChest: return TopOfTorso(human, pose, kUpperChest);
        case kNeck: return Mid(human, pose, kNeck, kHead);
        case kLeftShoulder: return Mid(human, pose, kLeftShoulder, kLeftUpperArm);
        case kRightShoulder: return Mid(human, pose, kRightShoulder, kRightUpperArm);
        case kLeftUpperArm: return Mid(human, pose, kLeftUpperArm, kLeftLowerArm);
        case kRightUpperArm: return Mid(human, pose, kRightUpperArm, kRightLowerArm);
        // The left side takes the upper arm, not the lower arm: kept as the stored masses expect.
        case kLeftLowerArm: return Mid(human, pose, kLeftUpperArm, kLeftHand);
        case kRightLowerArm: return Mid(human, pose, kRightLowerArm, kRightHand);
        default: return HumanBonePosition(human, pose, bone);
    }
}

// Sums position times mass and divides by the total. Masses of 1 at height 1 and 3 at height 2
// give 7 / 4 = 1.75. The masses need not add up to 1.
float4 HumanComputeMassCenter(const Human& human, const SkeletonPose& globalPose)
{
    float4 sum = Make(0.0f, 0.0f, 0.0f, 0.0f);
    float mass = 0.0f;
    for (int32_t bone = 0; bone < int32_t(kHumanBoneCount); ++bone)
    {
        // A bone that is not mapped must stay out of both sums. Its mass in the total alone would
        // draw the centre towards the origin.
        if (!Mapped(human, bone))
            continue;
        sum = Add(sum, Scale(HumanGetBoneMassPosition(human, globalPose, bone), human.m_HumanBoneMass[bone]));
        mass += human.m_HumanBoneMass[bone];
    }
    // Nothing to weigh: the root stays where the human's reference root is.
    if (!(mass > 0.0f))
        return Make(human.m_RootX.t.x, human.m_RootX.t.y, human.m_RootX.t.z, 0.0f);
    const float4 center = Scale(sum, 1.0f / mass);
    // The w parts of the node translations went through the sum as well; they are dropped here so
    // that the result always has w at zero.
    return Make(center.x, center.y, center.z, 0.0f);
}

// Sum of mass times squared distance to the centre of mass, as one scalar about a point and not
// about an axis. Two masses of 2, each 0.5 from the centre, give 2 * 0.25 + 2 * 0.25 = 1.
float HumanComputeInertia(const Human& human, const SkeletonPose& globalPose)
{
    const float4 center = HumanComputeMassCenter(human, globalPose);
    float inertia = 0.0f;
    for (int32_t bone = 0; bone < int32_t(kHumanBoneCount); ++bone)
    {
        if (!Mapped(human, bone))
            continue;
        const float4 d = Sub(HumanGetBoneMassPosition(human, globalPose, bone), center);
        inertia += human.m_HumanBoneMass[bone] * Dot3(d, d);
    }
    return inertia;
}

// Builds the quaternion from sums and differences of matrix elements, scaled by four times one of
// its components. The branches choose that component so that its entry is at least 1, which keeps
// the final normalisation away from a division by nearly zero. The identity gives (0, 0, 0, 4),
// hence (0, 0, 0, 1); a half turn about x takes the second branch and gives (4, 0, 0, 0), hence
// (1, 0, 0, 0).
float4 RotationFromColumns(const float4& X, const float4& Y, const float4& Z)
{
    float4 q;
    if (X.x >= 0.0f)
    {
        if (Y.y + Z.z >= 0.0f)
            q = Make(Y.z - Z.y, Z.x - X.z, X.y - Y.x, 1.0f + X.x + Y.y + Z.z);
        else
            q = Make(1.0f + X.x - Y.y - Z.z, X.y + Y.x, Z.x + X.z, Y.z - Z.y);
    }
    else
    {
        if (Y.y - Z.z >= 0.0f)
            q = Make(X.y + Y.x, 1.0f - X.x + Y.y - Z.z, Y.z + Z.y, Z.x - X.z);
        else
            q = Make(Z.x + X.z, Y.z + Z.y, 1.0f - X.x - Y.y + Z.z, X.y - Y.x);
    }
    return Normalize(q);
}

// Finds how the body is turned from four joints only: up runs from the middle of the hips to the
// middle of the upper arms, and right adds the left-to-right lines of both pairs. Bending the
// head, knees or elbows therefore does not turn the body.
float4 HumanComputeBodyRotation(const Human& human, const SkeletonPose& pose)
{
    const float4 leftLeg = HumanBonePosition(human, pose, kLeftUpperLeg);
    const float4 rightLeg = HumanBonePosition(human, pose, kRightUpperLeg);
    const float4 leftArm = HumanBonePosition(human, pose, kLeftUpperArm);
    const float4 rightArm = HumanBonePosition(human, pose, kRightUpperArm);
    const float4 up = Normalize(Vector(Sub(Scale(Add(leftArm, rightArm), 0.5f), Scale(Add(leftLeg, rightLeg), 0.5f))));
    const float4 right = Normalize(Vector(Add(Sub(rightLeg, leftLeg), Sub(rightArm, leftArm))));
    // The order of the factors sets the handedness: with right on +x and up on +y, forward comes
    // out on +z, and up crossed with forward gives +x again.
    const float4 forward = Cross(right, up);
    const float4 side = Cross(up, forward);
    // Legs and arms on one point or one line (an avatar without its required bones) give no
    // frame: the identity stands in rather than NaNs.
    const bool degenerate = !(Dot3(forward, forward) > 1e-12f) || !(Dot3(side, side) > 1e-12f);
    const float4 frame = degenerate ? Identity() : RotationFromColumns(side, up, forward);
    // The result is relative to the reference root. Once HumanSetup has stored that root, the
    // reference pose itself gives the identity, and while the root is still the identity the bare
    // body frame comes out.
    return Normalize(Mul(frame, Conj(human.m_RootX.q)));
}

// Reads the stored root through both calls: its rotation is divided out of the body rotation, and
// its translation is the fallback for a human without mass. The scale is set to one and does not
// come from the pose.
xform HumanComputeRootX(const Human& human, const SkeletonPose& globalPose)
{
    xform root;
    root.t = ToFloat3(HumanComputeMassCenter(human, globalPose));
    root.q = HumanComputeBodyRotation(human, globalPose);
    root.s = float3{1.0f, 1.0f, 1.0f, 1.0f};
    return root;
}

// Builds an orthonormal frame whose X runs along the bone, then stores it relative to the node
// (m_PostQ) and to its parent (m_PreQ). The frame starts as the world axes, may be replaced by the
// direction to the reference node, and after that by the row's fixed direction. A node without
// valid axes is left untouched.
void SetupBoneAxes(Skeleton& skeleton, const SkeletonPose& globalPose, const HumanBoneAxesDefault& row, int32_t node, int32_t referenceNode, bool useRowAsIs, float lengthFactor)
{
    if (node < 0 || uint32_t(node) >= skeleton.m_Count)
        return;
    const int32_t axesId = skeleton.m_Node[node].m_AxesId;
    if (axesId < 0 || uint32_t(axesId) >= skeleton.m_AxesCount)
        return;
    Axes& axes = skeleton.m_AxesArray[axesId];
    axes.m_Limit.m_Min = float3{row.m_Min[0] * kDegreesToRadians, row.m_Min[1] * kDegreesToRadians, row.m_Min[2] * kDegreesToRadians, 0.0f};
    axes.m_Limit.m_Max = float3{row.m_Max[0] * kDegreesToRadians, row.m_Max[1] * kDegreesToRadians, row.m_Max[2] * kDegreesToRadians, 0.0f};
    float4 correction;
    if (useRowAsIs)
    {
        axes.m_Sgn = float3{row.m_Sgn[0], row.m_Sgn[1], row.m_Sgn[2], 0.0f};
        correction = Make(row.m_PreQ[0], row.m_PreQ[1], row.m_PreQ[2], row.m_PreQ[3]);
    }
    else
    {
        // The mirrored form. Negating w of a unit quaternion gives the inverse rotation, so the
        // correction turns by the same angle the other way.
        axes.m_Sgn = float3{-row.m_Sgn[0], row.m_Sgn[1], -row.m_Sgn[2], 0.0f};
        correction = Make(row.m_PreQ[0], row.m_PreQ[1], row.m_PreQ[2], -row.m_PreQ[3]);
    }
    axes.m_Type = uint32_t(row.m_Type);
    // Stays at 1 when there is no usable reference node, so that the final length is then just the
    // absolute value of the factor.
    axes.m_Length = 1.0f;

    const float4 mainAxis = Make(row.m_MainAxis[0], row.m_MainAxis[1], row.m_MainAxis[2], 0.0f);
    float4 X = Make(1.0f, 0.0f, 0.0f, 0.0f), Y = Make(0.0f, 1.0f, 0.0f, 0.0f), Z = Make(0.0f, 0.0f, 1.0f, 0.0f);
    if (referenceNode != -1)
    {
        // A negative factor turns the direction round. The head and hands use this: their
        // reference is the joint before them, yet X has to point away from it.
        const float4 d = Scale(Vector(Sub(NodePosition(globalPose, referenceNode), NodePosition(globalPose, node))), lengthFactor);
        const float L = Length3(d);
        const float4 c = Cross(mainAxis, d);
        const float cl = Length3(c);
        // Both lengths are needed: the first is zero when the two nodes coincide, the second also
        // when the bone is parallel to the main axis. In either case the world axes and the length
        // of 1 remain.
        if (L > kTiny && cl > kTiny)
        {
            axes.m_Length = L;
            X = Scale(d, 1.0f / L);
            Y = Scale(c, 1.0f / cl);
            Z = Cross(X, Y);
        }
    }
    // A fixed direction replaces the frame found above but not the length measured with it. The
    // sign and number select a world axis, for example -2 for -y.
    if (row.m_Direction != 0)
    {
        float4 D;
        switch (row.m_Direction)
        {
            case 1: D = Make(1.0f, 0.0f, 0.0f, 0.0f); break;
            case -1: D = Make(-1.0f, 0.0f, 0.0f, 0.0f); break;
            case 2: D = Make(0.0f, 1.0f, 0.0f, 0.0f); break;
            case -2: D = Make(0.0f, -1.0f, 0.0f, 0.0f); break;
            case 3: D = Make(0.0f, 0.0f, 1.0f, 0.0f); break;
            default: D = Make(0.0f, 0.0f, -1.0f, 0.0f); break;
        }
        const float4 c = Cross(mainAxis, D);
        const float cl = Length3(c);
        // With the direction parallel to the main axis there is no Y to be had, and the earlier
        // frame is kept.
        if (cl > kTiny)
        {
            X = D;
            Y = Scale(c, 1.0f / cl);
            Z = Cross(X, Y);
        }
    }
    // With a reference node the factor enters twice, because the vector measured above was already
    // scaled by it. A factor of -0.25 over a distance of 0.8 measures 0.2 and stores 0.05, that is
    // 0.0625 of the distance. Without a reference node it enters once.
    axes.m_Length = std::fabs(lengthFactor) * axes.m_Length;
    const float4 frame = RotationFromColumns(X, Y, Z);
    // Chosen so that the node's global rotation times m_PostQ is the bone frame. The collider and
    // handle functions rely on this to get from a node to its axes.
    axes.m_PostQ = Normalize(Mul(Conj(NodeRotation(globalPose, node)), frame));
    const int32_t parent = skeleton.m_Node[node].m_ParentId;
    const float4 parentRotation = parent >= 0 ? NodeRotation(globalPose, parent) : Identity();
    // The parent's rotation times m_PreQ is the corrected frame. When the correction is the
    // identity, both sides agree in the reference pose, so the bone's rotation between m_PreQ and
    // m_PostQ is zero there.
    axes.m_PreQ = Normalize(Mul(Conj(parentRotation), Mul(correction, frame)));
}

// Derives the root first and the bone axes after it. Colliders are not touched:
// HumanSetupColliders is a separate call and has to come later, since it reads the axes lengths
// written here.
void HumanSetup(Human& human, const SkeletonPose& globalPose)
{
    Skeleton* skeleton = human.m_Skeleton.Get();
    // Both calls below read m_RootX, one for its rotation and one as the fallback position.
    // Without this reset a second set-up would be measured against the root of the first.
    human.m_RootX = IdentityXform();
    const float4 bodyRotation = HumanComputeBodyRotation(human, globalPose);
    const float4 center = HumanComputeMassCenter(human, globalPose);
    human.m_RootX.t = ToFloat3(center);
    human.m_RootX.q = bodyRotation;
    // The scale is the height of the centre of mass above y = 0, so the reference pose has to
    // stand on the ground plane.
    human.m_Scale = center.y;
    SkeletonPose* reference = human.m_SkeletonPose.Get();
    // Without a skeleton the root and the scale are still set; only the reference pose and the
    // axes are left out.
    if (skeleton == nullptr)
        return;
    if (reference != nullptr)
        PoseGlobalToLocal(*skeleton, globalPose, *reference);

    for (int32_t bone = 0; bone < int32_t(kHumanBoneCount); ++bone)
    {
        const int32_t node = human.m_HumanBoneIndex[bone];
        if (node < 0)
            continue;
        // Stays -1 for the feet, eyes and jaw. HumanBoneNode turns that into node -1, and
        // SetupBoneAxes then measures no direction, just as for a reference bone that is not
        // mapped.
        int32_t referenceBone = -1;
        float factor = 1.0f;
        switch (bone)
        {
            case kHips: referenceBone = kSpine; break;
            case kLeftUpperLeg: referenceBone = kLeftLowerLeg; break;
            case kRightUpperLeg: referenceBone = kRightLowerLeg; break;
            case kLeftLowerLeg: referenceBone = kLeftFoot; break;
            case kRightLowerLeg: referenceBone = kRightFoot; break;
            case kLeftFoot:
            // The node's height becomes the length: at y = 0.08 the factor is -0.08 and the stored
            // length 0.08. With no reference node the sign has no effect.
            case kRightFoot: factor = -HumanBonePosition(human, globalPose, bone).y; break;
            case kSpine:
                // Chest, upper chest and neck are optional, so the spine aims at the nearest one
                // present, and at the head when there is none.
                referenceBone = FirstMapped(human, {kChest, kUpperChest, kNeck});
                referenceBone = referenceBone < 0 ? int32_t(kHead) : referenceBone;
                break;
            case kChest:
                referenceBone = FirstMapped(human, {kUpperChest, kNeck});
                referenceBone = referenceBone < 0 ? int32_t(kHead) : referenceBone;
                break;
            case kUpperChest: referenceBone = Mapped(human, kNeck) ? int32_t(kNeck) : int32_t(kHead); break;
            case kNeck: referenceBone = kHead; break;
            case kHead:
                if (Mapped(human, kNeck))
                    referenceBone = kNeck, factor = -1.0f;
                else if (Mapped(human, kChest))
                    referenceBone = kChest, factor = -0.5f;
                else
                    referenceBone = kSpine, factor = -0.25f;
                break;
            case kLeftShoulder: referenceBone = kLeftUpperArm; break;
            case kRightShoulder: referenceBone = kRightUpperArm; break;
            case kLeftUpperArm: referenceBone = kLeftLowerArm; break;
            case kRightUpperArm: referenceBone = kRightLowerArm; break;
            case kLeftLowerArm: referenceBone = kLeftHand; break;
            case kRightLowerArm: referenceBone = kRightHand; break;
            case kLeftHand: referenceBone = kLeftLowerArm, factor = -0.5f; break;
            case kRightHand: referenceBone = kRightLowerArm, factor = -0.5f; break;
            case kLeftToes: referenceBone = kLeftFoot, factor = 0.5f; break;
            case kRightToes: referenceBone = kRightFoot, factor = 0.5f; break;
            // Eyes and jaw: a fixed length of 0.1 whatever the character's size, as stored avatars have it.
            default: factor = 0.1f; break;
        }
        SetupBoneAxes(*skeleton, globalPose, kHumanBoneAxesDefaults[bone], node, HumanBoneNode(human, referenceBone), true, factor);
    }
}

// Sizes each collider from three measures: the bone's axes length, the hip width and the shoulder
// width. The widths come from the given pose but the lengths from the stored axes, so both must
// belong to the same reference pose.
void HumanSetupColliders(Human& human, const SkeletonPose& globalPose)
{
    const Skeleton* skeleton = human.m_Skeleton.Get();
    HumanCollider* colliders = human.m_ColliderArray.Get();
    if (skeleton == nullptr || colliders == nullptr || skeleton->m_AxesCount != human.m_ColliderCount)
        return;
    const float H = Length3(Vector(Sub(HumanBonePosition(human, globalPose, kLeftUpperLeg), HumanBonePosition(human, globalPose, kRightUpperLeg))));
    const float S = Length3(Vector(Sub(HumanBonePosition(human, globalPose, kLeftUpperArm), HumanBonePosition(human, globalPose, kRightUpperArm))));
    uint32_t k = 0;
    for (int32_t bone = 0; bone < int32_t(kHumanBoneCount) && k < human.m_ColliderCount; ++bone)
    {
        const int32_t node = human.m_HumanBoneIndex[bone];
        if (node < 0)
            continue;
        // Written for mapped bones only. An unmapped bone keeps whatever index it had, so that
        // entry must not be taken as a valid collider number.
        human.m_ColliderIndex[bone] = int32_t(k);
        const Axes* axes = NodeAxes(*skeleton, node);
        const float L = axes != nullptr ? axes->m_Length : 1.0f;
        HumanCollider& collider = colliders[k];
        collider.m_X.s.x = L;
        // Places the centre halfway along the bone's X axis: a length of 0.4 gives an x scale of
        // 0.4 and an offset of 0.2. The hips row sets the offset back to zero further down.
        collider.m_X.t.x = 0.5f * L;
        const ColliderSettings& settings = kColliderSettings[bone];
        // 'N' shares the shoulder width with 'S'. 'U' ends up with the bone length here, but
        // nothing uses it, as those rows skip the scale and have no position change.
        const float base = settings.base == 'H' ? H : (settings.base == 'S' || settings.base == 'N' ? S : L);
        if (settings.base != 'U')
        {
            collider.m_X.s.y = settings.sy * base;
            collider.m_X.s.z = settings.sz * base;
        }
        // Has to follow the general x scale, which it replaces. The offset along x still comes
        // from the head's axes length.
        if (settings.base == 'N')
            collider.m_X.s.x = 0.6f * S;
        if (settings.position == 'x')
            collider.m_X.t.x = 0.0f;
        else if (settings.position == 'y')
            collider.m_X.t.y = settings.positionFactor * base;
        collider.m_Type = settings.type;
        collider.m_XMotionType = settings.motion[0];
        collider.m_YMotionType = settings.motion[1];
        collider.m_ZMotionType = settings.motion[2];
        if (settings.limits)
        {
            collider.m_MinLimitX = settings.minX;
            collider.m_MaxLimitX = settings.maxX;
            collider.m_MaxLimitY = settings.maxY;
            collider.m_MaxLimitZ = settings.maxZ;
        }
        ++k;
    }
}

// Overwrites whole axes records: limits, signs, rotations and length. The destination therefore
// takes on the source's bone lengths even if its own skeleton has another size.
void HumanCopyAxes(const Human& source, Human& destination)
{
    const Skeleton* from = source.m_Skeleton.Get();
    Skeleton* to = destination.m_Skeleton.Get();
    if (from == nullptr || to == nullptr)
        return;
    for (uint32_t bone = 0; bone < kHumanBoneCount; ++bone)
    {
        const Axes* a = NodeAxes(*from, source.m_HumanBoneIndex[bone]);
        const Axes* b = NodeAxes(*to, destination.m_HumanBoneIndex[bone]);
        // NodeAxes hands out a read-only pointer, so its distance from the start of the array
        // gives the index for writing. This needs b to point into that same array.
        if (a != nullptr && b != nullptr)
            to->m_AxesArray[b - to->m_AxesArray.Get()] = *a;
    }
}

// Meaningful only after HumanSetup, which stores the foot node's height as its axes length.
float HumanGetFootBottomHeight(const Human& human, bool left)
{
    return GetHumanBoneAxes(human, left ? kLeftFoot : kRightFoot).m_Length;
}

float4 HumanGetFootBottomHeightVector(const Human& human, bool left)
{
    // The height lies on x because the vector is in the foot's axes frame, whose X is the bone
    // direction.
    return Make(HumanGetFootBottomHeight(human, left), 0.0f, 0.0f, 0.0f);
}

namespace
{
    // The collider record and the node's axes of a bone that has a collider.
    bool ColliderOf(const Human& human, int32_t bone, const HumanCollider*& collider, const Axes*& axes)
    {
        const Skeleton* skeleton = human.m_Skeleton.Get();
        if (skeleton == nullptr || bone < 0 || bone >= int32_t(kHumanBoneCount))
            return false;
        axes = NodeAxes(*skeleton, human.m_HumanBoneIndex[bone]);
        const int32_t index = human.m_ColliderIndex[bone];
        if (axes == nullptr || index < 0 || uint32_t(index) >= human.m_ColliderCount)
            return false;
        collider = &human.m_ColliderArray[index];
        return true;
    }
}

xform HumanGetColliderX(const Human& human, const xform& boneX, int32_t bone)
{
    const HumanCollider* collider;
    const Axes* axes;
    if (!ColliderOf(human, bone, collider, axes))
        return IdentityXform();
    // The collider is stored relative to the axes frame, not the node, so m_PostQ has to be
    // applied before its offset and rotation.
    const float4 q = Normalize(Mul(boneX.q, axes->m_PostQ));
    const xform& C = collider->m_X;
    xform result;
    // The bone's scale stretches the offset before it is rotated: an offset of 0.2 along X on a
    // bone scaled by 1.5 lands 0.3 from the joint.
    result.t = ToFloat3(Add(Point(boneX.t), Rotate(q, MulComponents(Point(boneX.s), Point(C.t)))));
    result.q = Mul(q, C.q);
    result.s = ToFloat3(MulComponents(Point(C.s), Point(boneX.s)));
    result.t.w = boneX.t.w;
    result.s.w = C.s.w * boneX.s.w;
    return result;
}

// Undoes HumanGetColliderX in reverse: first the scale, then the offset, then the collider's own
// rotation and m_PostQ.
xform HumanGetBoneXFromColliderX(const Human& human, const xform& colliderX, int32_t bone)
{
    const HumanCollider* collider;
    const Axes* axes;
    if (!ColliderOf(human, bone, collider, axes))
        return IdentityXform();
    const xform& C = collider->m_X;
    const float4 k = Reciprocal(Point(C.s));
    // The collider's scale was multiplied into the bone's, so dividing it out leaves the bone's
    // scale, which the offset below needs.
    const float4 s = MulComponents(Point(colliderX.s), k);
    // The offset was rotated by the axes frame alone, while colliderX.q also contains the
    // collider's rotation. Taking that rotation out here lets colliderX.q be applied directly in
    // the next step.
    const float4 offset = Rotate(Conj(C.q), Scale(Point(C.t), -1.0f));
    xform result;
    result.t = ToFloat3(Add(Point(colliderX.t), Rotate(colliderX.q, MulComponents(s, offset))));
    result.q = Normalize(Mul(Mul(colliderX.q, Conj(C.q)), Conj(axes->m_PostQ)));
    result.s = ToFloat3(s);
    result.t.w = colliderX.t.w;
    result.s.w = colliderX.s.w;
    return result;
}

xform HumanGetHandleX(const Human& human, int32_t handle)
{
    const Skeleton* skeleton = human.m_Skeleton.Get();
    const SkeletonPose* reference = human.m_SkeletonPose.Get();
    if (skeleton == nullptr || reference == nullptr || handle < 0 || uint32_t(handle) >= human.m_HandlesCount)
        return IdentityXform();
    const Handle& h = human.m_Handles[handle];
    const uint32_t bone = h.m_ParentHumanIndex;
    // The bone number is unsigned, so a single upper bound also rejects a negative value that was
    // stored in it.
    const int32_t node = bone < kHumanBoneCount ? human.m_HumanBoneIndex[bone] : -1;
    if (node < 0 || uint32_t(node) >= reference->m_Count)
        return IdentityXform();
    // The reference pose holds local transforms. That is enough here, because the parent's
    // position and rotation cancel out below and only the handle's place relative to its bone
    // remains.
    const xform& P = reference->m_X[node];
    const xform W = Compose(P, h.m_X);
    const Axes* axes = NodeAxes(*skeleton, node);
    // A bone without axes gives the handle in the node's own frame.
    const float4 postQ = axes != nullptr ? axes->m_PostQ : Identity();
    const float4 aq = Normalize(Mul(P.q, postQ));
    xform result;
    // Subtracting the bone's position leaves the offset from the joint, with any scale of the bone
    // applied; the conjugate then expresses it in the axes frame.
    result.t = ToFloat3(Rotate(Conj(aq), Vector(Sub(Point(W.t), Point(P.t)))));
    result.q = Mul(Conj(aq), W.q);
    result.s = W.s;
    return result;
}
