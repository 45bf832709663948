// Test helper: a humanoid built in code. A T-pose of all 25 body bones and two fingers (thumb and
// index) on each hand, plus one node that is no human bone (a prop under the right hand); every
// node's global rotation is an arbitrary seeded turn, as rigs from modelling tools have them, so
// that nothing passes only because bone frames happen to be the identity. Options leave Chest,
// UpperChest, Neck, the shoulders, toes, eyes, jaw or the left index finger's intermediate
// phalanx out of the skeleton (their children hang on the next bone up).
#pragma once

#include "Modules/Animation/runtime/AnimationTestAllocator.h"
#include "Modules/Animation/runtime/BoneDoF.h"
#include "Modules/Animation/runtime/Human.h"
#include "Modules/Animation/runtime/HumanHands.h"
#include "Modules/Animation/runtime/HumanPose.h"
#include "Modules/Animation/runtime/HumanSetup.h"
#include "Modules/Animation/runtime/HumanVectorMath.h"
#include "Modules/Animation/runtime/Skeleton.h"
#include "Modules/Animation/runtime/SkeletonPose.h"

#include <cmath>
#include <random>
#include <string>
#include <vector>

// Build reads the rig's own copy of these, once, in the constructor, so changing an options object
// later changes no rig. A false bone flag skips its nodes altogether, which gives the nodes after
// them lower indices.
struct HumanoidOptions
{
    bool chest = true;
    bool upperChest = true;
    bool neck = true;
    bool shoulders = true;
    bool toes = true;
    bool eyes = true;
    bool jaw = true;
    // Left hand only: with false, Index3 hangs on Index1 and hand bone 4 gets no node, while the
    // right hand keeps its full chain, so one rig covers both cases.
    bool leftIndexIntermediate = true;
    // Arbitrary global node rotations; false keeps every node at the identity.
    bool turnedNodes = true;
    // Factor on every node position, applied before the setup calls see the pose: 2 puts the hips
    // at height 2.0 instead of 1.0. Rotations do not depend on it.
    float size = 1.0f;
};

// The skeleton, poses, human and hands come from the member allocator and are held by plain
// pointer, so treat whatever the getters return as tied to the rig's lifetime. The constructor
// does all the building; no further call is needed before use.
class HumanoidRig
{
public:
    explicit HumanoidRig(const HumanoidOptions& options = HumanoidOptions()) : m_Options(options)
    {
        Build();
    }

    // A copy would hold pointers to objects from the other rig's allocator.
    HumanoidRig(const HumanoidRig&) = delete;
    HumanoidRig& operator=(const HumanoidRig&) = delete;

    Human& GetHuman() { return *m_Human; }
    const Human& GetHuman() const { return *m_Human; }
    Skeleton& GetSkeleton() { return *m_Skeleton; }
    const SkeletonPose& GetGlobalReference() const { return *m_Global; }
    uint32_t GetNodeCount() const { return m_Skeleton->m_Count; }
    // Build writes an entry only for a bone whose node exists; one left out by the options keeps
    // the value CreateHuman gave it. The bone index is not range checked.
    int32_t Node(int32_t bone) const { return m_Human->m_HumanBoneIndex[bone]; }
    int32_t PropNode() const { return m_Prop; }
    // Indexed like the nodes. Finger names carry no side, so Thumb1 or Index1 occurs twice, the
    // left hand's first.
    const std::vector<std::string>& GetNames() const { return m_Names; }
    PoisoningAllocator& GetAllocator() { return m_Allocator; }

    // A pose for this skeleton: the reference local pose.
    SkeletonPose* NewPose()
    {
        // Each call allocates another pose, so a test can change one without touching the
        // reference or poses taken earlier.
        SkeletonPose* pose = AllocateSkeletonPose(*m_Skeleton, m_Allocator);
        PoseCopy(*m_Human->m_SkeletonPose, *pose);
        return pose;
    }

private:
    struct RigNode
    {
        const char* name;
        int32_t parent;
        // Global position at size 1, not an offset from the parent: the left hand stands at x -0.7
        // under a lower arm at -0.44.
        float x, y, z;
        int32_t bone;
        int32_t handBone; // 0-14 on the hand of side `right`
        bool right;
    };

    // Returns the node's index, which is also its final index in the skeleton because Build copies
    // the list in order. The parent has to be added first, which keeps parents ahead of their
    // children.
    int32_t Add(std::vector<RigNode>& nodes, const char* name, int32_t parent, float x, float y, float z, int32_t bone, int32_t handBone = -1, bool right = false)
    {
        nodes.push_back(RigNode{name, parent, x, y, z, bone, handBone, right});
        return int32_t(nodes.size() - 1);
    }

    // Lists the nodes first, since the skeleton can only be sized once the options have settled
    // the count, then fills the skeleton, global pose and bone maps from the list, and runs the
    // setup calls last.
    void Build()
    {
        const HumanoidOptions& o = m_Options;
        std::vector<RigNode> nodes;
        const int32_t root = Add(nodes, "Root", -1, 0, 0, 0, -1);
        const int32_t hips = Add(nodes, "Hips", root, 0, 1.0f, 0, kHips);
        for (int side = 0; side < 2; ++side)
        {
            const float sx = side == 0 ? -1.0f : 1.0f;
            const int32_t upper = Add(nodes, side ? "RightUpperLeg" : "LeftUpperLeg", hips, 0.1f * sx, 0.95f, 0.0f, side ? kRightUpperLeg : kLeftUpperLeg);
            const int32_t lower = Add(nodes, side ? "RightLowerLeg" : "LeftLowerLeg", upper, 0.1f * sx, 0.52f, 0.02f, side ? kRightLowerLeg : kLeftLowerLeg);
            const int32_t foot = Add(nodes, side ? "RightFoot" : "LeftFoot", lower, 0.1f * sx, 0.08f, -0.01f, side ? kRightFoot : kLeftFoot);
            if (o.toes)
                Add(nodes, side ? "RightToes" : "LeftToes", foot, 0.1f * sx, 0.02f, 0.12f, side ? kRightToes : kLeftToes);
        }
        // The last torso bone so far. Without Chest the UpperChest hangs on the Spine, and without
        // both the Spine itself carries the neck and arms.
        int32_t top = Add(nodes, "Spine", hips, 0, 1.1f, -0.01f, kSpine);
        if (o.chest)
            top = Add(nodes, "Chest", top, 0, 1.25f, -0.02f, kChest);
        if (o.upperChest)
            top = Add(nodes, "UpperChest", top, 0, 1.38f, -0.02f, kUpperChest);
        const int32_t torso = top;
        int32_t neckParent = torso;
        if (o.neck)
            neckParent = Add(nodes, "Neck", torso, 0, 1.53f, -0.01f, kNeck);
        const int32_t head = Add(nodes, "Head", neckParent, 0, 1.62f, 0.0f, kHead);
        if (o.eyes)
        {
            Add(nodes, "LeftEye", head, -0.03f, 1.7f, 0.08f, kLeftEye);
            Add(nodes, "RightEye", head, 0.03f, 1.7f, 0.08f, kRightEye);
        }
        if (o.jaw)
            Add(nodes, "Jaw", head, 0, 1.6f, 0.05f, kJaw);
        for (int side = 0; side < 2; ++side)
        {
            const float sx = side == 0 ? -1.0f : 1.0f;
            int32_t armParent = torso;
            if (o.shoulders)
                armParent = Add(nodes, side ? "RightShoulder" : "LeftShoulder", torso, 0.05f * sx, 1.47f, -0.02f, side ? kRightShoulder : kLeftShoulder);
            const int32_t upper = Add(nodes, side ? "RightUpperArm" : "LeftUpperArm", armParent, 0.17f * sx, 1.47f, -0.02f, side ? kRightUpperArm : kLeftUpperArm);
            const int32_t lower = Add(nodes, side ? "RightLowerArm" : "LeftLowerArm", upper, 0.44f * sx, 1.47f, -0.04f, side ? kRightLowerArm : kLeftLowerArm);
            const int32_t hand = Add(nodes, side ? "RightHand" : "LeftHand", lower, 0.7f * sx, 1.47f, -0.02f, side ? kRightHand : kLeftHand);
            const bool right = side == 1;
            // Thumb: hand bones 0-2; index: 3-5.
            int32_t previous = hand;
            previous = Add(nodes, "Thumb1", previous, 0.73f * sx, 1.46f, 0.01f, -1, 0, right);
            previous = Add(nodes, "Thumb2", previous, 0.755f * sx, 1.45f, 0.03f, -1, 1, right);
            Add(nodes, "Thumb3", previous, 0.775f * sx, 1.445f, 0.045f, -1, 2, right);
            previous = Add(nodes, "Index1", hand, 0.78f * sx, 1.47f, -0.0f, -1, 3, right);
            if (right || o.leftIndexIntermediate)
                previous = Add(nodes, "Index2", previous, 0.82f * sx, 1.468f, 0.0f, -1, 4, right);
            Add(nodes, "Index3", previous, 0.85f * sx, 1.466f, 0.0f, -1, 5, right);
            if (right)
                m_Prop = Add(nodes, "Prop", hand, 0.72f, 1.4f, 0.05f, -1);
        }

        // Passed for nodes and axes alike, since the axes ids below are node indices. With all
        // options on it is 39: the root, 25 body bones, 12 finger nodes and the prop.
        const uint32_t count = uint32_t(nodes.size());
        m_Skeleton = CreateSkeleton(count, count, m_Allocator);
        m_Global = AllocateSkeletonPose(*m_Skeleton, m_Allocator);
        SkeletonPose* reference = AllocateSkeletonPose(*m_Skeleton, m_Allocator);
        m_Human = CreateHuman(m_Skeleton, reference, 0, count, m_Allocator);
        Hand* hands[2] = {CreateHand(m_Allocator), CreateHand(m_Allocator)};
        // The fixed seed makes the turns repeatable, but they are drawn in node order, so leaving
        // a bone out changes the turns of the nodes after it.
        std::mt19937 random(94);
        std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
        const float k = o.size;
        for (uint32_t i = 0; i < count; ++i)
        {
            const RigNode& node = nodes[i];
            m_Names.push_back(node.name);
            m_Skeleton->m_Node[i].m_ParentId = node.parent;
            m_Skeleton->m_ID[i] = 7000 + i;
            const bool humanNode = node.bone >= 0 || node.handBone >= 0;
            // Axes by node index, as the avatar builder lays them out; the root and the prop have none.
            m_Skeleton->m_Node[i].m_AxesId = humanNode ? int32_t(i) : -1;
            xform& x = m_Global->m_X[i];
            x.t = float3{node.x * k, node.y * k, node.z * k, 0.0f};
            // w is drawn from 0.5 to 2.5, so the length is at least 0.5 and normalizing cannot
            // divide by zero. The root, node 0, is not turned and draws no numbers.
            if (o.turnedNodes && i != 0)
                x.q = HumanMath::Normalize(float4{unit(random), unit(random), unit(random), unit(random) + 1.5f});
            if (node.bone >= 0)
                m_Human->m_HumanBoneIndex[node.bone] = int32_t(i);
            if (node.handBone >= 0)
                hands[node.right ? 1 : 0]->m_HandBoneIndex[node.handBone] = int32_t(i);
        }
        m_Human->m_LeftHand.Set(hands[0]);
        m_Human->m_RightHand.Set(hands[1]);
        m_Human->m_HasLeftHand = true;
        m_Human->m_HasRightHand = true;
        // The calls from here on take the human, global pose and skeleton as input, so bone
        // indices, parents, axes ids and both hands must be in place first.
        FoldMissingBoneMasses(*m_Human);
        HumanSetup(*m_Human, *m_Global);
        SetupHandAxes(hands[0]->m_HandBoneIndex, *m_Global, *m_Skeleton, true);
        SetupHandAxes(hands[1]->m_HandBoneIndex, *m_Global, *m_Skeleton, false);
        HumanSetupColliders(*m_Human, *m_Global);
    }

    HumanoidOptions m_Options;
    PoisoningAllocator m_Allocator;
    Skeleton* m_Skeleton = nullptr;
    SkeletonPose* m_Global = nullptr;
    Human* m_Human = nullptr;
    int32_t m_Prop = -1;
    std::vector<std::string> m_Names;
};

// Seeded random muscles in [-1, 1] (body and fingers) and a random root.
inline void RandomHumanPose(std::mt19937& random, HumanPose& pose, float muscleRange = 1.0f)
{
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    // Resetting first keeps values from an earlier use of the pose out of whatever is not drawn
    // below.
    pose.Reset();
    for (uint32_t i = 0; i < kMuscleCount; ++i)
        pose.m_DoFArray[i] = muscleRange * unit(random);
    for (uint32_t i = 0; i < kHandDoFCount; ++i)
    {
        // Left and right draw in turn; another order would give other poses for the same seed.
        pose.m_LeftHandPose.m_DoFArray[i] = muscleRange * unit(random);
        pose.m_RightHandPose.m_DoFArray[i] = muscleRange * unit(random);
    }
    // The height stays within 0.8 to 1.2; muscleRange does not scale the root.
    pose.m_RootX.t = float3{unit(random), 1.0f + 0.2f * unit(random), unit(random), 0.0f};
    // w is at least 0.5, which keeps the length away from zero; the 0.3 factors hold the tilt
    // about x and z small.
    pose.m_RootX.q = HumanMath::Normalize(float4{0.3f * unit(random), unit(random), 0.3f * unit(random), 1.0f + unit(random) * 0.5f});
}
