// Tests of retargeting on the humanoid rig: human pose to skeleton pose and back on every variant
// of the rig, the root carried by node 0 alone, the muscle pose, TDoF, nodes that are not human
// bones, and the rotation transfers and twist distribution by their invariants.
#include "Modules/Animation/runtime/HumanMuscles.h"
#include "Modules/Animation/runtime/HumanRetarget.h"
#include "Modules/Animation/runtime/HumanoidTestRig.h"
#include "Modules/Animation/runtime/RotationTransfer.h"

#include <gtest/gtest.h>

using namespace HumanMath;

namespace
{
    // Rotations equal up to sign.
    float RotationDistance(const float4& a, const float4& b)
    {
        const float d = std::fabs(Dot4(a, b));
        return 1.0f - (d > 1.0f ? 1.0f : d);
    }

    struct Poses
    {
        explicit Poses(HumanoidRig& rig)
            : local(rig.NewPose()), global(rig.NewPose()), globalWork(rig.NewPose()), localWork(rig.NewPose()), scratch(rig.NewPose()), back(rig.NewPose())
        {
        }
        SkeletonPose* local;
        SkeletonPose* global;
        SkeletonPose* globalWork;
        SkeletonPose* localWork;
        SkeletonPose* scratch;
        SkeletonPose* back;
    };

    struct Variant
    {
        const char* name;
        HumanoidOptions options;
    };

    HumanoidOptions Without(bool HumanoidOptions::*member)
    {
        HumanoidOptions options;
        options.*member = false;
        return options;
    }

    std::vector<Variant> Variants()
    {
        HumanoidOptions noUpperBody;
        noUpperBody.chest = noUpperBody.upperChest = noUpperBody.neck = false;
        HumanoidOptions plain;
        plain.turnedNodes = false;
        HumanoidOptions large;
        large.size = 2.5f;
        return {{"full", HumanoidOptions()}, {"identity node frames", plain}, {"2.5 times the size", large},
            {"no chest", Without(&HumanoidOptions::chest)}, {"no upper chest", Without(&HumanoidOptions::upperChest)},
            {"no neck", Without(&HumanoidOptions::neck)}, {"no chest, upper chest or neck", noUpperBody},
            {"no shoulders", Without(&HumanoidOptions::shoulders)}, {"no toes", Without(&HumanoidOptions::toes)},
            {"no eyes", Without(&HumanoidOptions::eyes)}, {"no intermediate index phalanx", Without(&HumanoidOptions::leftIndexIntermediate)}};
    }

    // Muscles of the bones the variant maps; those of unmapped bones fold into their neighbours.
    bool MuscleIsMapped(const Human& human, uint32_t muscle)
    {
        return human.m_HumanBoneIndex[BoneFromMuscle(muscle)] >= 0;
    }
}

TEST(HumanRetarget, MusclesSurviveTheRoundTripOnEveryVariant)
{
    for (const Variant& variant : Variants())
    {
        SCOPED_TRACE(variant.name);
        HumanoidRig rig(variant.options);
        const Human& human = rig.GetHuman();
        Poses poses(rig);
        std::mt19937 random(1234);
        float worst = 0.0f;
        float worstRoot = 0.0f;
        for (int iteration = 0; iteration < 300; ++iteration)
        {
            HumanPose pose;
            RandomHumanPose(random, pose);
            // Unmapped bones carry nothing, so that what comes back is comparable.
            for (uint32_t m = 0; m < kMuscleCount; ++m)
            {
                if (!MuscleIsMapped(human, m))
                    pose.m_DoFArray[m] = 0.0f;
            }
            HumanPose work;
            SkeletonPoseFromHumanPose(human, pose, nullptr, IdentityXform(), work, *poses.local, *poses.global);
            HumanPose back;
            HumanPoseFromSkeletonPose(human, *poses.local, back, *poses.global, *poses.globalWork, *poses.localWork, *poses.scratch, nullptr);
            for (uint32_t m = 0; m < kMuscleCount; ++m)
            {
                if (!MuscleIsMapped(human, m))
                    continue;
                const float error = std::fabs(pose.m_DoFArray[m] - back.m_DoFArray[m]);
                worst = std::max(worst, error);
                ASSERT_LT(error, 1e-3f) << MuscleName(m) << " iteration " << iteration;
            }
            const Hand* hands[2] = {human.m_LeftHand.Get(), human.m_RightHand.Get()};
            const HandPose* in[2] = {&pose.m_LeftHandPose, &pose.m_RightHandPose};
            const HandPose* out[2] = {&back.m_LeftHandPose, &back.m_RightHandPose};
            for (int side = 0; side < 2; ++side)
            {
                for (uint32_t d = 0; d < kHandDoFCount; ++d)
                {
                    if (hands[side]->m_HandBoneIndex[HandBoneFromFingerDoF(d)] < 0)
                        continue;
                    ASSERT_NEAR(in[side]->m_DoFArray[d], out[side]->m_DoFArray[d], 1e-3f) << "side " << side << " finger muscle " << d;
                }
            }
            for (int c = 0; c < 3; ++c)
                worstRoot = std::max(worstRoot, std::fabs((&pose.m_RootX.t.x)[c] - (&back.m_RootX.t.x)[c]));
            ASSERT_LT(RotationDistance(pose.m_RootX.q, back.m_RootX.q), 1e-5f) << iteration;
        }
        EXPECT_LT(worstRoot, 1e-3f);
        RecordProperty(std::string("worst muscle error ") + variant.name, std::to_string(worst));
    }
}
