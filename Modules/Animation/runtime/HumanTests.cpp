// Tests of the humanoid body tables (checked through their inverse maps), human defaults and
// creation, mass folding and bone axes, human poses and masks, and the pose arithmetic: mirroring,
// accumulation and the masked blends.
#include "Modules/Animation/runtime/AnimationConstantTestData.h"
#include "Modules/Animation/runtime/AnimationTestAllocator.h"
#include "Modules/Animation/runtime/Human.h"
#include "Modules/Animation/runtime/HumanPose.h"
#include "Modules/Animation/runtime/RecordBytesTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <set>
#include <string>

using namespace AnimationTestData;

// Checks the humanoid code from its constant tables up to whole-pose blending. The table tests
// walk each relation in both directions and then pin single cells, since two inverse tables could
// agree and still be numbered differently. The human tests build humans through the allocator or
// directly on the stack and look at masses, ownership and axes. The pose tests fill poses from
// generators with constant seeds, run one operation and compare the result exactly where values
// are copied and within a tolerance where they are computed.
TEST(HumanTables, TheBoneTableNamesEveryMuscleOnceAndTheMuscleTablesPointBack)
{
    // Counts how often the bone table names each muscle; the empty braces start every count at 0.
    int seen[kMuscleCount] = {};
    for (uint32_t bone = 0; bone < kHumanBoneCount; ++bone)
    {
        for (uint32_t component = 0; component < 3; ++component)
        {
            const int32_t muscle = MuscleFromBoneDoF(bone, component);
            // Of the 75 cells, 20 have no muscle, among them all three of the hips.
            if (muscle < 0)
                continue;
            // An ASSERT and not an EXPECT, because the next line uses the value as an array index
            // and must not run if it is out of range.
            ASSERT_LT(uint32_t(muscle), kMuscleCount);
            ++seen[muscle];
            EXPECT_EQ(int32_t(bone), BoneFromMuscle(uint32_t(muscle))) << muscle;
            EXPECT_EQ(int32_t(component), MuscleComponent(uint32_t(muscle))) << muscle;
        }
    }
    for (uint32_t muscle = 0; muscle < kMuscleCount; ++muscle)
    {
        // A count of 0 would be a muscle that no bone drives, a count of 2 one that two cells
        // share. The message prints the muscle's name, not its number.
        EXPECT_EQ(1, seen[muscle]) << MuscleName(muscle);
        // muscle -> bone -> muscle is the identity.
        EXPECT_EQ(int32_t(muscle), MuscleFromBoneDoF(uint32_t(BoneFromMuscle(muscle)), uint32_t(MuscleComponent(muscle))));
    }
    EXPECT_EQ(-1, BoneFromMuscle(55));
    EXPECT_EQ(-1, MuscleComponent(55));
}

TEST(HumanTables, ParentsAndChildrenAgreeAndTDoFsMapBothWays)
{
    // A set drops duplicates, so its size at the end equals the bone count only if no two bones
    // share a name.
    std::set<std::string> names;
    for (uint32_t bone = 0; bone < kHumanBoneCount; ++bone)
    {
        names.insert(HumanBoneName(bone));
        const int32_t* children = kHumanBoneChildren[bone];
        // Stops at the count in cell 0, because the unused cells hold 0 and would be taken for the
        // hips.
        for (int32_t c = 1; c <= children[0]; ++c)
            EXPECT_EQ(int32_t(bone), HumanBoneParent(uint32_t(children[c]))) << HumanBoneName(bone);
        // Every bone but the hips is listed among its parent's children.
        const int32_t parent = HumanBoneParent(bone);
        // The hips are the only bone allowed to have no parent. The continue also keeps -1 from
        // being used as an index into the children table below.
        if (parent < 0)
        {
            EXPECT_EQ(uint32_t(kHips), bone);
            continue;
        }
        // Up to the right hand a parent must come before its child, as with the left shoulder, 12,
        // under the upper chest, 9. From the toes on, the check only asks for a body bone.
        EXPECT_LT(parent, int32_t(bone) < kLeftToes ? int32_t(bone) : int32_t(kHumanBoneCount));
        const int32_t* siblings = kHumanBoneChildren[parent];
        bool listed = false;
        for (int32_t c = 1; c <= siblings[0]; ++c)
            listed = listed || siblings[c] == int32_t(bone);
        EXPECT_TRUE(listed) << HumanBoneName(bone);
        // Skips the eyes and the jaw, whose entry is -1.
        if (kHumanBoneTDoF[bone] >= 0)
            EXPECT_EQ(int32_t(bone), TDoFBone(uint32_t(kHumanBoneTDoF[bone])));
    }
    EXPECT_EQ(kHumanBoneCount, names.size());
    // The loop above went from bone to TDoF and back; this one starts from the TDoF. Together they
    // show that the 21 TDoFs and the 21 bones that have one pair off without gaps or sharing.
    for (uint32_t t = 0; t < kTDoFCount; ++t)
        EXPECT_EQ(int32_t(t), kHumanBoneTDoF[TDoFBone(t)]);
    EXPECT_EQ(-1, TDoFBone(21));
    // Finger phalanges: the first of each finger hangs on the hand, the others on the one before.
    for (uint32_t finger = 0; finger < 10; ++finger)
    {
        // Three bones per finger starting at 25: finger 4 starts at 37 and is the last on the left
        // hand, finger 5 starts at 40 and is the first on the right.
        const uint32_t first = 25 + finger * 3;
        EXPECT_EQ(finger < 5 ? int32_t(kLeftHand) : int32_t(kRightHand), HumanBoneParent(first));
        EXPECT_EQ(int32_t(first), HumanBoneParent(first + 1));
        EXPECT_EQ(int32_t(first + 1), HumanBoneParent(first + 2));
    }
    EXPECT_EQ(-1, HumanBoneParent(55));
}

// Pins literal values, because the round trips above would still pass if a table and its inverse
// were renumbered together.
TEST(HumanTables, LookupsOfNamedCells)
{
    EXPECT_STREQ("UpperChest", HumanBoneName(kUpperChest));
    EXPECT_STREQ("Right Hand In-Out", MuscleName(54));
    EXPECT_EQ(nullptr, MuscleName(55));
    for (uint32_t component = 0; component < 3; ++component)
        EXPECT_EQ(-1, MuscleFromBoneDoF(kHips, component));
    // The row of this bone is {24, -1, 25}: component 1 reads the middle cell, which is empty.
    EXPECT_EQ(-1, MuscleFromBoneDoF(kLeftLowerLeg, 1));
    // Component 2 reads cell 2 - 2 = 0 of the row, so the spine's first muscle comes back. Without
    // the reversal the answer would be 2.
    EXPECT_EQ(0, MuscleFromBoneDoF(kSpine, 2));
    // Bone 25 is a finger bone: it has a parent but no row in the muscle table.
    EXPECT_EQ(-1, MuscleFromBoneDoF(25, 0));
    EXPECT_EQ(-1, MuscleFromBoneDoF(kSpine, 3));
    const int32_t upperChestChildren[4] = {3, kNeck, kLeftShoulder, kRightShoulder};
    // Compares the count and the order of the children as well, not just which bones are listed.
    EXPECT_EQ(0, memcmp(upperChestChildren, kHumanBoneChildren[kUpperChest], sizeof(upperChestChildren)));
    EXPECT_EQ(int32_t(kUpperChest), HumanBoneParent(kLeftShoulder));
    EXPECT_EQ(int32_t(kUpperChest), HumanBoneParent(kRightShoulder));
    EXPECT_EQ(-2, GetHumanBoneAxesDefault(kLeftFoot)->m_Direction);
    EXPECT_EQ(2, GetHumanBoneAxesDefault(kHead)->m_Direction);
    const uint32_t thirds[] = {kLeftToes, kRightToes, kLeftEye, kRightEye, kJaw};
    for (uint32_t bone : thirds)
        EXPECT_EQ(3, GetHumanBoneAxesDefault(bone)->m_Direction);
    // Exact equality works because both sides are the same literal rounded to float in the same
    // way.
    EXPECT_EQ(-0.268f, GetHumanBoneAxesDefault(kLeftUpperLeg)->m_PreQ[0]);
    EXPECT_EQ(nullptr, GetHumanBoneAxesDefault(25));
    EXPECT_TRUE(HumanBoneIsRequired(kHead));
    EXPECT_FALSE(HumanBoneIsRequired(kChest));
    EXPECT_FALSE(HumanBoneIsRequired(25));
    EXPECT_EQ(int32_t(kLeftLowerArm), GetGoalChain(kLeftHandGoal).m_Middle);
    float sum = 0.0f;
    for (float mass : kHumanBoneDefaultMass)
        sum += mass;
    // This sum is the divisor of the expected masses in the tests that follow, so changing a
    // default mass means changing those too.
    EXPECT_FLOAT_EQ(82.5f, sum);
}

TEST(Human, DefaultsAndCreation)
{
    PoisoningAllocator allocator;
    // Without a skeleton, a pose or handles, but with two colliders, so the optional parts can be
    // seen in both their absent and their present state.
    Human* human = CreateHuman(nullptr, nullptr, 0, 2, allocator);
    ASSERT_NE(nullptr, human);
    EXPECT_NEAR(0.145455f, human->m_HumanBoneMass[kHips], 1e-6f);
    // The masses in a human are shares of the whole, not the table's raw values: 12 / 82.5 for the
    // hips. The line above gives the same share as a rounded decimal.
    EXPECT_FLOAT_EQ(12.0f / 82.5f, human->m_HumanBoneMass[kHips]);
    EXPECT_EQ(0.0f, human->m_HumanBoneMass[kLeftEye]);
    EXPECT_EQ(0.0f, human->m_HumanBoneMass[kJaw]);
    float total = 0.0f;
    for (float mass : human->m_HumanBoneMass)
        total += mass;
    EXPECT_NEAR(1.0f, total, 1e-6f);
    EXPECT_TRUE(human->m_Handles.IsNull());
    EXPECT_EQ(0u, human->m_HandlesCount);
    ASSERT_EQ(2u, human->m_ColliderCount);
    // Reads the second collider, so that initialising only the first element of the array would
    // not be enough to pass.
    EXPECT_EQ(1u, human->m_ColliderArray[1].m_Type);
    EXPECT_EQ(1.0f, human->m_ColliderArray[1].m_X.q.w);
    EXPECT_EQ(0.0f, human->m_ColliderArray[1].m_MaxLimitZ);
    EXPECT_TRUE(human->m_Skeleton.IsNull() && human->m_LeftHand.IsNull());
    // A new human has no bone mapped: -1 stands for absent, here and in the folding test.
    EXPECT_EQ(-1, human->m_HumanBoneIndex[0]);
    EXPECT_EQ(-1, human->m_ColliderIndex[24]);
    EXPECT_EQ(0.5f, human->m_ForeArmTwist);
    EXPECT_EQ(0.05f, human->m_LegStretch);
    EXPECT_FALSE(human->m_HasTDoF);
    DestroyHuman(human, allocator);
    // Destroying a null human has to be accepted and must leave the allocator's count alone.
    DestroyHuman(nullptr, allocator);
    EXPECT_EQ(0u, allocator.GetLiveCount());

    std::mt19937 random(4);
    Skeleton* skeleton = MakeSkeleton(allocator, random, 3, 0);
    SkeletonPose* pose = MakePose(allocator, random, *skeleton);
    Human* withSkeleton = CreateHuman(skeleton, pose, 1, 0, allocator);
    // Compares addresses: the human refers to the objects it was given and makes no copies.
    EXPECT_EQ(skeleton, withSkeleton->m_Skeleton.Get());
    EXPECT_EQ(pose, withSkeleton->m_SkeletonPose.Get());
    // All bits set is -1 seen as unsigned, the value of a new handle that has no parent bone.
    EXPECT_EQ(0xFFFFFFFFu, withSkeleton->m_Handles[0].m_ParentHumanIndex);
    // Taken while everything is still alive. This human has one handle and no colliders, and
    // destroying it must lower the count by exactly two; a lower count would mean the skeleton or
    // the pose went with it.
    const size_t live = allocator.GetLiveCount();
    DestroyHuman(withSkeleton, allocator);
    // The skeleton and the pose are not the human's to release.
    EXPECT_EQ(live - 2, allocator.GetLiveCount());
}

TEST(Human, FoldingMovesTheMassesOfAbsentBonesDownTheirChains)
{
    // Lists the bones to remove and the masses to expect afterwards; bones that a case doesn't
    // list are not checked.
    struct Case
    {
        std::vector<int32_t> absent;
        std::vector<std::pair<int32_t, float>> expected;
    };
    // Expected values are built from the raw masses over their sum of 82.5, the same scale as the
    // masses in a human.
    const float chest = 12.0f / 82.5f;
    const float upperChest = 12.0f / 82.5f;
    const float spine = 2.5f / 82.5f;
    const float neck = 1.0f / 82.5f;
    const float shoulder = 0.5f / 82.5f;
    // With neck, upper chest and chest gone, the mass moves step by step: 1 joins 12, that joins
    // another 12, and the 25 end up on the spine's 2.5, giving 27.5 / 82.5, a third of the body. A
    // removed bone ends at 0, so nothing is counted twice.
    const Case cases[] = {
        // Only the chest missing: its mass goes to the spine, the upper chest keeps its own.
        {{kChest}, {{kChest, 0.0f}, {kSpine, spine + chest}, {kUpperChest, upperChest}}},
        {{kNeck, kUpperChest, kChest}, {{kNeck, 0.0f}, {kUpperChest, 0.0f}, {kChest, 0.0f}, {kSpine, ((upperChest + neck) + chest) + spine}}},
        {{kLeftShoulder, kRightToes}, {{kUpperChest, upperChest + shoulder}, {kRightFoot, (0.8f + 0.2f) / 82.5f}}},
        // Eyes and jaw keep theirs (zero) and nothing moves.
        {{kLeftEye, kJaw}, {{kSpine, spine}, {kChest, chest}}},
    };
    for (const Case& c : cases)
    {
        // A fresh human for each case, since folding changes the masses in place and a second case
        // would start from moved ones.
        Human human;
        // Marks every bone as present first, because the default index is -1; the next loop then
        // takes out the absent ones. Both have to run before the folding.
        for (uint32_t i = 0; i < kHumanBoneCount; ++i)
            human.m_HumanBoneIndex[i] = int32_t(i);
        for (int32_t bone : c.absent)
            human.m_HumanBoneIndex[bone] = -1;
        FoldMissingBoneMasses(human);
        for (const auto& expected : c.expected)
            EXPECT_NEAR(expected.second, human.m_HumanBoneMass[expected.first], 1e-7f) << HumanBoneName(uint32_t(expected.first));
    }
    // With every bone present nothing changes.
    Human complete;
    for (uint32_t i = 0; i < kHumanBoneCount; ++i)
        complete.m_HumanBoneIndex[i] = int32_t(i);
    // Never folded, so it still has the default masses. The byte comparison would catch even a
    // rounding difference in the other one.
    Human reference;
    FoldMissingBoneMasses(complete);
    EXPECT_EQ(0, memcmp(reference.m_HumanBoneMass, complete.m_HumanBoneMass, sizeof(reference.m_HumanBoneMass)));
}

TEST(Human, BoneAxesComeFromTheSkeletonOrTheDefaults)
{
    PoisoningAllocator allocator;
    std::mt19937 random(8);
    Skeleton* skeleton = MakeSkeleton(allocator, random, 3, 2);
    // The lookup goes from human bone to skeleton node to axes entry. Node 1 leads to an entry,
    // while node 2 exists but has none.
    skeleton->m_Node[1].m_AxesId = 1;
    skeleton->m_Node[2].m_AxesId = -1;
    Human* human = CreateHuman(skeleton, nullptr, 0, 0, allocator);
    // Only spine and chest are mapped; the neck keeps its -1 from creation. The loop below thus
    // reaches the defaults in two ways, through a node without axes and through a bone without a
    // node.
    human->m_HumanBoneIndex[kSpine] = 1;
    human->m_HumanBoneIndex[kChest] = 2;
    const Axes spine = GetHumanBoneAxes(*human, kSpine);
    EXPECT_EQ(skeleton->m_AxesArray[1].m_Length, spine.m_Length);
    EXPECT_EQ(skeleton->m_AxesArray[1].m_PostQ.y, spine.m_PostQ.y);
    for (uint32_t bone : {uint32_t(kChest), uint32_t(kNeck)})
    {
        const Axes axes = GetHumanBoneAxes(*human, bone);
        EXPECT_EQ(3u, axes.m_Type);
        EXPECT_EQ(1.0f, axes.m_Length);
        // The default limits have their minimum, 1, above their maximum, -1, so code that uses
        // these axes can't assume an ordered range.
        EXPECT_EQ(1.0f, axes.m_Limit.m_Min.x);
        EXPECT_EQ(-1.0f, axes.m_Limit.m_Max.x);
    }
}

namespace
{
    // Member by member: the padding inside the goals holds whatever was there.
    template<class T>
    void ExpectFloatsNear(const T& a, const T& b, float tolerance, const char* what)
    {
        // Makes sure the type divides evenly into floats, so that the loop reads no partial
        // element. It can't tell padding from data, which is why callers pass single members.
        static_assert(sizeof(T) % sizeof(float) == 0, "a run of floats");
        const float* first = reinterpret_cast<const float*>(&a);
        const float* second = reinterpret_cast<const float*>(&b);
        // A failed ASSERT leaves only this helper, so one bad member gives one message and the
        // caller goes on with the next member.
        for (size_t i = 0; i < sizeof(T) / sizeof(float); ++i)
            ASSERT_NEAR(first[i], second[i], tolerance) << what << " float " << i;
    }

    void ExpectPosesEqual(const HumanPose& a, const HumanPose& b, float tolerance)
    {
        ExpectFloatsNear(a.m_RootX, b.m_RootX, tolerance, "root");
        ExpectFloatsNear(a.m_LookAtPosition, b.m_LookAtPosition, tolerance, "look-at");
        ExpectFloatsNear(a.m_LookAtWeight, b.m_LookAtWeight, tolerance, "look-at weight");
        for (uint32_t g = 0; g < kGoalCount; ++g)
        {
            ExpectFloatsNear(a.m_GoalArray[g].m_X, b.m_GoalArray[g].m_X, tolerance, "goal");
            ExpectFloatsNear(a.m_GoalArray[g].m_HintT, b.m_GoalArray[g].m_HintT, tolerance, "hint");
            // These ASSERTs sit directly in this function: a wrong weight ends the whole
            // comparison, and the hands, muscles and TDoFs are not looked at.
            ASSERT_NEAR(a.m_GoalArray[g].m_WeightT, b.m_GoalArray[g].m_WeightT, tolerance);
            ASSERT_NEAR(a.m_GoalArray[g].m_WeightR, b.m_GoalArray[g].m_WeightR, tolerance);
            ASSERT_NEAR(a.m_GoalArray[g].m_HintWeightT, b.m_GoalArray[g].m_HintWeightT, tolerance);
        }
        ExpectFloatsNear(a.m_LeftHandPose, b.m_LeftHandPose, tolerance, "left hand");
        ExpectFloatsNear(a.m_RightHandPose, b.m_RightHandPose, tolerance, "right hand");
        ExpectFloatsNear(a.m_DoFArray, b.m_DoFArray, tolerance, "muscles");
        ExpectFloatsNear(a.m_TDoFArray, b.m_TDoFArray, tolerance, "TDoF");
    }

    // Compares bytes with a default transform, so even -0.0 in place of 0.0 counts as different.
    // It suits transforms that were set to identity, not ones computed to be near it.
    bool IsIdentity(const xform& x)
    {
        const xform identity;
        return memcmp(&x, &identity, sizeof(xform)) == 0;
    }
}

TEST(HumanPose, ConstructionResetAndMaskedCopies)
{
    std::mt19937 random(2);
    HumanPose source;
    FillHumanPose(source, random);
    HumanPose pose;
    EXPECT_TRUE(IsIdentity(pose.m_RootX) && IsIdentity(pose.m_GoalArray[3].m_X));
    EXPECT_EQ(0.0f, pose.m_DoFArray[54]);

    // An empty mask: identity transforms, zero values, look-at and goal weights untouched.
    HumanPose target;
    // Random content in the target shows both kinds of mistake: a part that should have been
    // reset, and one that should have been left alone.
    FillHumanPose(target, random);
    // Saved before the copy, because these two values must survive it.
    const float lookAt = target.m_LookAtPosition.y;
    const float weight = target.m_GoalArray[1].m_WeightR;
    HumanPoseMaskedCopy(target, source, HumanPoseMask());
    EXPECT_TRUE(IsIdentity(target.m_RootX) && IsIdentity(target.m_GoalArray[1].m_X));
    EXPECT_EQ(0.0f, target.m_DoFArray[17]);
    EXPECT_EQ(0.0f, target.m_RightHandPose.m_DoFArray[19]);
    EXPECT_EQ(0.0f, target.m_TDoFArray[20].x);
    EXPECT_EQ(lookAt, target.m_LookAtPosition.y);
    EXPECT_EQ(weight, target.m_GoalArray[1].m_WeightR);

    // The full mask and every bit set with an extra bit above 82 copy the same parts.
    HumanPoseMask everything = FullHumanPoseMask();
    // The three words hold 32 + 32 + 19 = 83 bits, numbered 0 to 82.
    EXPECT_EQ(0xFFFFFFFFu, everything.word0);
    EXPECT_EQ(0xFFFFFFFFu, everything.word1);
    EXPECT_EQ(0x7FFFFu, everything.word2);
    HumanPose full;
    HumanPose perBit;
    FillHumanPose(full, random);
    // Gives both targets the same bytes, padding included, so that the comparison of the whole
    // structs below can be exact.
    memcpy(static_cast<void*>(&perBit), &full, sizeof(HumanPose));
    HumanPoseMaskedCopy(full, source, everything);
    // Sets bit 64 + 25 = 89, which stands for no part and must have no effect.
    everything.word2 |= 1u << 25;
    HumanPoseMaskedCopy(perBit, source, everything);
    EXPECT_EQ(0, memcmp(&full, &perBit, sizeof(HumanPose)));
    EXPECT_EQ(source.m_DoFArray[3], full.m_DoFArray[3]);
    EXPECT_EQ(source.m_GoalArray[2].m_X.t.z, full.m_GoalArray[2].m_X.t.z);
    // Look-at values have no bit in the mask, so even the full mask leaves the target's own.
    EXPECT_NE(source.m_LookAtWeight.x, full.m_LookAtWeight.x);

    // Muscles only leave the transforms.
    HumanPose muscles;
    HumanPoseCopy(muscles, source, true);
    EXPECT_TRUE(IsIdentity(muscles.m_RootX));
    EXPECT_EQ(source.m_LeftHandPose.m_DoFArray[4], muscles.m_LeftHandPose.m_DoFArray[4]);
    EXPECT_TRUE(IsIdentity(muscles.m_LeftHandPose.m_GrabX));

    // Reset after use equals a fresh pose with zero look-at, weights, hints and reset hands.
    HumanPose used = source;
    used.Reset();
    HumanPose fresh;
    fresh.Reset();
    EXPECT_TRUE(RecordBytes::SameHumanPose(used, fresh));
    // Checked against literal zeros too, since two reset poses could agree and both be wrong.
    EXPECT_EQ(0.0f, used.m_GoalArray[0].m_HintT.y);
    EXPECT_EQ(0.0f, used.m_LeftHandPose.m_Grab);

    HumanPoseMask feet;
    EXPECT_FALSE(HumanPoseMaskHasLeftFootGoal(feet));
    // Goal 1 lands in bit 25 of the second word, which is bit 32 + 25 = 57 overall, so the goals
    // start at bit 56.
    feet.Set(kMaskGoalStartIndex + kRightFootGoal, true);
    EXPECT_EQ(1u << 25, feet.word1);
    EXPECT_TRUE(HumanPoseMaskHasRightFootGoal(feet));
    EXPECT_FALSE(HumanPoseMaskHasLeftFootGoal(feet));

    // Clearing outside a mask resets what it leaves out.
    HumanPose cleared = source;
    HumanPoseMask rootOnly;
    rootOnly.Set(kMaskRootIndex, true);
    HumanPoseClearOutsideMask(cleared, rootOnly);
    EXPECT_EQ(source.m_RootX.t.x, cleared.m_RootX.t.x);
    EXPECT_TRUE(IsIdentity(cleared.m_GoalArray[0].m_X));
    EXPECT_EQ(0.0f, cleared.m_DoFArray[0]);
    // Clearing isn't the same as resetting: the rotation becomes all zeros, with w 0 and not 1,
    // while the scale stays 1. That gives accumulation a zero to add weighted quaternions to.
    HumanPoseClear(cleared);
    EXPECT_EQ(0.0f, cleared.m_GoalArray[2].m_X.q.w);
    EXPECT_EQ(1.0f, cleared.m_GoalArray[2].m_X.s.z);
}

TEST(HumanPose, MirroringTwiceRestoresThePose)
{
    std::mt19937 random(6);
    for (int round = 0; round < 20; ++round)
    {
        HumanPose pose;
        FillHumanPose(pose, random);
        // The comparison at the end reads every float of these members, the fourth one included,
        // so it is set to a known 0 first.
        for (float3& tdof : pose.m_TDoFArray)
            tdof.w = 0.0f;
        pose.m_RootX.t.w = 0.0f;
        const HumanPose original = pose;
        HumanPoseMirror(pose);
        // A mirrored left-right muscle changes sign; the legs change sides.
        EXPECT_EQ(-original.m_DoFArray[1], pose.m_DoFArray[1]);
        // Muscle 15, Left Eye Down-Up, keeps its own value and doesn't take that of muscle 17, its
        // counterpart on the right.
        EXPECT_EQ(original.m_DoFArray[15], pose.m_DoFArray[15]);
        // Muscles 21 and 29 are the left and right upper leg front-back, 8 apart like all leg
        // pairs.
        EXPECT_EQ(original.m_DoFArray[29], pose.m_DoFArray[21]);
        EXPECT_EQ(original.m_LeftHandPose.m_DoFArray[0], pose.m_RightHandPose.m_DoFArray[0]);
        // The left foot goal takes the right foot's transform with x negated, but its weight,
        // checked next, stays with the goal's index.
        EXPECT_EQ(-original.m_GoalArray[1].m_X.t.x, pose.m_GoalArray[0].m_X.t.x);
        EXPECT_EQ(original.m_GoalArray[0].m_WeightT, pose.m_GoalArray[0].m_WeightT);
        HumanPoseMirror(pose);
        ExpectPosesEqual(original, pose, 1e-5f);
    }
}

TEST(HumanPose, ArithmeticAndAccumulation)
{
    std::mt19937 random(12);
    HumanPose a;
    HumanPose reference;
    FillHumanPose(a, random);
    FillHumanPose(reference, random);
    // The difference doesn't carry a's scale, so the round trip is only set up for a reference
    // whose scale is 1.
    for (HumanGoal& goal : reference.m_GoalArray)
        goal.m_X.s = float3{1.0f, 1.0f, 1.0f, 1.0f};
    reference.m_RootX.s = float3{1.0f, 1.0f, 1.0f, 1.0f};
    // Sub then Add with a reference of unit scale gives the pose back (scales become 1).
    HumanPose difference;
    HumanPoseSub(difference, a, reference);
    HumanPose back;
    // The reference goes first and the difference second, undoing the subtraction above. Rotations
    // don't commute, so the order matters.
    HumanPoseAdd(back, reference, difference);
    EXPECT_NEAR(a.m_GoalArray[2].m_X.t.y, back.m_GoalArray[2].m_X.t.y, 1e-4f);
    EXPECT_NEAR(a.m_RootX.q.z, back.m_RootX.q.z, 1e-5f);
    EXPECT_NEAR(a.m_DoFArray[30], back.m_DoFArray[30], 1e-5f);
    EXPECT_EQ(1.0f, difference.m_RootX.s.x);

    HumanPose half;
    HumanPoseWeight(half, a, 0.5f);
    // Exact equality is fine here, as both sides do the same single multiplication by 0.5.
    EXPECT_EQ(a.m_DoFArray[7] * 0.5f, half.m_DoFArray[7]);
    EXPECT_EQ(a.m_RootX.t.x * 0.5f, half.m_RootX.t.x);

    // q and -q with equal weights accumulate to 2 w q; the missing weight adds the identity.
    HumanPose first;
    HumanPose second;
    first.m_GoalArray[0].m_X.q = QuaternionNormalize(float4{0.1f, 0.2f, 0.3f, 0.9f});
    const float4 q = first.m_GoalArray[0].m_X.q;
    // The negated quaternion is the same rotation. A plain weighted sum would give 0.125 q - 0.125
    // q = 0, so the accumulation has to flip the second one to the side of the first.
    second.m_GoalArray[0].m_X.q = float4{-q.x, -q.y, -q.z, -q.w};
    HumanPose accumulator;
    HumanPoseClear(accumulator);
    HumanPoseAccumulate(accumulator, first, 0.125f);
    HumanPoseAccumulate(accumulator, second, 0.125f);
    EXPECT_FLOAT_EQ(0.25f * q.x, accumulator.m_GoalArray[0].m_X.q.x);
    EXPECT_FLOAT_EQ(0.25f * q.w, accumulator.m_GoalArray[0].m_X.q.w);
    const float total = 0.25f;
    // Finishing works in place, so it gets a copy; the accumulator is needed again for the second
    // total.
    HumanPose finished = accumulator;
    HumanPoseFinishAccumulation(finished, &total);
    // With a total of 0.25, the missing 0.75 goes to the identity, which only has a w part. Here
    // q.w is about 0.923, so w becomes about 0.231 + 0.75 = 0.981 before normalising.
    const float4 expected = QuaternionNormalize(float4{0.25f * q.x, 0.25f * q.y, 0.25f * q.z, 0.25f * q.w + 0.75f});
    EXPECT_NEAR(expected.x, finished.m_GoalArray[0].m_X.q.x, 1e-6f);
    EXPECT_NEAR(expected.w, finished.m_GoalArray[0].m_X.q.w, 1e-6f);
    // A total above 1 leaves nothing to fill. Taking 1 - 1.5 = -0.5 of the identity would bend the
    // result away from q, whereas normalising alone gives q back.
    const float over = 1.5f;
    finished = accumulator;
    HumanPoseFinishAccumulation(finished, &over);
    EXPECT_NEAR(q.w, finished.m_GoalArray[0].m_X.q.w, 1e-6f);
}

TEST(HumanPose, MaskedBlendsOfNoWeightOrNotANumberChangeNothing)
{
    std::mt19937 random(14);
    HumanPose source;
    HumanPose destination;
    FillHumanPose(source, random);
    FillHumanPose(destination, random);
    const HumanPose before = destination;
    // NaN is in the list because it fails every ordered comparison: an early return written as w
    // <= 0 would let it through and spread it over the whole pose.
    const float weights[] = {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN()};
    for (float w : weights)
    {
        HumanPoseBlendMasked(destination, source, w, FullHumanPoseMask());
        HumanPoseAddMasked(destination, source, w, FullHumanPoseMask());
        EXPECT_EQ(0, memcmp(&before, &destination, sizeof(HumanPose))) << w;
    }
    // Full weight copies the selected goal exactly; other parts stay.
    HumanPoseMask goalOne;
    goalOne.Set(kMaskGoalStartIndex + 1, true);
    // Deliberately not of unit length: any path that interpolates and normalises would change it,
    // so the byte comparison shows that weight 1 is a plain copy.
    source.m_GoalArray[1].m_X.q = float4{1.0f, 2.0f, 3.0f, 4.0f};
    HumanPoseBlendMasked(destination, source, 1.0f, goalOne);
    EXPECT_EQ(0, memcmp(&source.m_GoalArray[1].m_X, &destination.m_GoalArray[1].m_X, sizeof(xform)));
    EXPECT_EQ(before.m_GoalArray[0].m_X.t.x, destination.m_GoalArray[0].m_X.t.x);
    EXPECT_EQ(before.m_DoFArray[0], destination.m_DoFArray[0]);
    // Half weight interpolates a muscle and a TDoF.
    HumanPoseMask muscleAndTDoF;
    muscleAndTDoF.Set(kMaskDoFStartIndex + 5, true);
    muscleAndTDoF.Set(kMaskTDoFStartIndex + 3, true);
    // Muscle 5 and TDoF 3 were outside the goal mask, so they still hold the values saved in
    // before, which the expected results rely on.
    HumanPoseBlendMasked(destination, source, 0.5f, muscleAndTDoF);
    EXPECT_FLOAT_EQ(0.5f * before.m_DoFArray[5] + 0.5f * source.m_DoFArray[5], destination.m_DoFArray[5]);
    EXPECT_FLOAT_EQ(0.5f * before.m_TDoFArray[3].y + 0.5f * source.m_TDoFArray[3].y, destination.m_TDoFArray[3].y);
    // The additive blend adds weighted muscles.
    HumanPoseAddMasked(destination, source, 0.25f, muscleAndTDoF);
    // Adds to the blended value without scaling it down first, which makes 0.5 of the old muscle
    // plus 0.75 of the source.
    EXPECT_FLOAT_EQ(0.5f * before.m_DoFArray[5] + 0.5f * source.m_DoFArray[5] + 0.25f * source.m_DoFArray[5], destination.m_DoFArray[5]);
}

TEST(HumanPose, GoalOrientationOffsets)
{
    const float4 feet = GetGoalOrientationOffset(kLeftFootGoal);
    EXPECT_EQ(0.5f, feet.x);
    EXPECT_EQ(-0.5f, feet.y);
    // The offsets are literals of six decimals. The square root of one half, computed in float,
    // differs in the last bits and would fail this exact check.
    EXPECT_EQ(0.707107f, GetGoalOrientationOffset(kLeftHandGoal).x);
    EXPECT_EQ(0.707107f, GetGoalOrientationOffset(kRightHandGoal).w);
    // The two hands don't share an offset: the left one is checked on x, while the right one has 0
    // there and the same value on w.
    EXPECT_EQ(0.0f, GetGoalOrientationOffset(kRightHandGoal).x);
}
