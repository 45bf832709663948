// The playables' evaluation output records: what each combination of flags creates, release of
// every part, the copies that skip parts a destination lacks, the resets, and an animator's value
// arrays bound into its avatar output and bound again.
#include "Modules/Animation/runtime/AnimationTestAllocator.h"
#include "Modules/Animation/runtime/Avatar.h"
#include "Modules/Animation/runtime/EvaluationOutput.h"
#include "Modules/Animation/runtime/HumanPose.h"
#include "Modules/Animation/runtime/MotionOutput.h"
#include "Modules/Animation/runtime/ValueArray.h"

#include <gtest/gtest.h>

// Three independent tests drive the output records through a counting allocator, so a leaked or
// doubly returned part shows up as a wrong live count or an unknown release. The first creates and
// destroys a record for five flag combinations, the second copies from a full record into poorer
// ones and then resets them, and the third binds, rebinds and unbinds value arrays on an avatar
// output. Each test owns its allocator and value constant, and releases the constant only after
// the records built from it. Live counts are compared with a baseline taken after the shared
// setup, or with zero at the very end.
TEST(PlayableEvaluationOutput, WhatEachOutputGetsAndReturns)
{
    PoisoningAllocator allocator;
    // One value of each of three types, so the float count checked below must be 1 and not the
    // total of 3.
    const uint32_t types[] = {kValueTypeFloat, kValueTypePosition, kValueTypeInt};
    ValueArrayConstant* values = CreateValueArrayConstant(types, 3, allocator);
    // Taken after the constant exists, so every pass of the loop must come back to this count and
    // not to zero.
    const size_t before = allocator.GetLiveCount();
    const struct
    {
        // The first three flags are the arguments of the creation call, the next three the parts
        // expected from it.
        bool root, humanoid, noSecondary;
        bool motion, pose, secondary;
    } cases[] = {
        {false, false, false, false, false, false},
        {true, false, false, true, false, false},
        // A humanoid output always has a motion output.
        {false, true, false, true, true, true},
        {false, true, true, true, true, false},
        {true, true, true, true, true, false},
    };
    for (const auto& c : cases)
    {
        PlayableEvaluationOutput* output = CreatePlayableEvaluationOutput(*values, c.root, c.humanoid, c.noSecondary, allocator);
        ASSERT_NE(output, nullptr);
        EXPECT_TRUE(output->m_Values != nullptr && output->m_ValuesMask != nullptr);
        EXPECT_EQ(output->m_Values->m_FloatCount, 1u);
        EXPECT_EQ(output->m_MotionOutput != nullptr, c.motion) << c.root << c.humanoid;
        EXPECT_EQ(output->m_HumanPose != nullptr, c.pose);
        EXPECT_EQ(output->m_HumanPoseSecondary != nullptr, c.secondary);
        // Both written flags start false even when the parts exist: presence of a part and having
        // been written are separate states.
        EXPECT_FALSE(output->m_MotionWritten || output->m_HumanPoseWritten);
        if (c.motion)
        {
            // A quaternion w of 1 belongs to the identity rotation, so this tells a reset motion
            // output from memory that was merely allocated or zeroed.
            EXPECT_EQ(output->m_MotionOutput->m_RootX.q.w, 1.0f) << "reset";
        }
        DestroyPlayableEvaluationOutput(output, allocator);
        EXPECT_EQ(allocator.GetLiveCount(), before);
    }
    // Destroying null must be harmless and must not reach the allocator as an unknown release.
    DestroyPlayableEvaluationOutput(nullptr, allocator);
    DestroyValueArrayConstant(values, allocator);
    EXPECT_EQ(allocator.GetUnknownReleases(), 0u);
}

// Uses three records of decreasing richness: the source has both poses, the second lacks the
// secondary pose, and the third has only values and mask. The same flags are passed to both
// copies, so any difference in the result comes from the parts present in the destination.
TEST(PlayableEvaluationOutput, CopiesAndResets)
{
    PoisoningAllocator allocator;
    const uint32_t types[] = {kValueTypeFloat, kValueTypeFloat};
    ValueArrayConstant* values = CreateValueArrayConstant(types, 2, allocator);
    PlayableEvaluationOutput* source = CreatePlayableEvaluationOutput(*values, true, true, false, allocator);
    PlayableEvaluationOutput* single = CreatePlayableEvaluationOutput(*values, true, true, true, allocator);
    PlayableEvaluationOutput* plain = CreatePlayableEvaluationOutput(*values, false, false, false, allocator);
    // The second float is used, so a copy that stopped after the first element would fail.
    source->m_Values->m_FloatValues[1] = 4.0f;
    source->m_ValuesMask->m_FloatValues[1] = 1;
    source->m_MotionOutput->m_RootX.t.x = 2.0f;
    source->m_HumanPose->m_DoFArray[3] = 0.5f;
    // Differs from the 0.5 in the first pose, so reading the wrong pose would be noticed in the
    // destination.
    source->m_HumanPoseSecondary->m_DoFArray[3] = 0.75f;

    CopyOutput(*source, *single, true, true, FullHumanPoseMask());
    EXPECT_EQ(single->m_Values->m_FloatValues[1], 4.0f);
    EXPECT_EQ(single->m_ValuesMask->m_FloatValues[1], 1);
    EXPECT_EQ(single->m_MotionOutput->m_RootX.t.x, 2.0f);
    EXPECT_EQ(single->m_HumanPose->m_DoFArray[3], 0.5f) << "only the first pose: the destination has no second";
    EXPECT_EQ(single->m_HumanPoseSecondary, nullptr);
    // Parts the flags select but a destination lacks are skipped, never written through null.
    CopyOutput(*source, *plain, true, true, FullHumanPoseMask());
    // The values still arrive although motion and poses were skipped, so a lacking part does not
    // end the copy early.
    EXPECT_EQ(plain->m_Values->m_FloatValues[1], 4.0f);

    // The flags are raised by hand so that the resets have something to clear.
    single->m_MotionWritten = single->m_HumanPoseWritten = true;
    ResetOutputMotion(*single);
    ResetOutputHumanPoses(*single);
    EXPECT_FALSE(single->m_MotionWritten || single->m_HumanPoseWritten);
    EXPECT_EQ(single->m_MotionOutput->m_RootX.t.x, 0.0f);
    EXPECT_EQ(single->m_HumanPose->m_DoFArray[3], 0.0f);
    // The pose goes back to an identity root rotation, which zero filling alone would not give.
    EXPECT_EQ(single->m_HumanPose->m_RootX.q.w, 1.0f);
    // A non-humanoid output only clears its flag.
    plain->m_HumanPoseWritten = plain->m_MotionWritten = true;
    ResetOutputHumanPoses(*plain);
    ResetOutputMotion(*plain);
    EXPECT_FALSE(plain->m_HumanPoseWritten || plain->m_MotionWritten);

    DestroyPlayableEvaluationOutput(source, allocator);
    DestroyPlayableEvaluationOutput(single, allocator);
    DestroyPlayableEvaluationOutput(plain, allocator);
    DestroyValueArrayConstant(values, allocator);
    EXPECT_EQ(allocator.GetLiveCount(), 0u);
}

// Follows one avatar output through bind, rebind without motion, unbind and bind again, ending
// with its destruction while parts are still bound.
TEST(PlayableEvaluationOutput, AvatarOutputBindingAndRebinding)
{
    PoisoningAllocator allocator;
    AvatarConstant* constant = CreateAvatarConstant(nullptr, nullptr, nullptr, nullptr, nullptr, -1, IdentityXform(), allocator);
    AvatarOutput* output = CreateAvatarOutput(*constant, true, allocator);
    const uint32_t types[] = {kValueTypeFloat, kValueTypeQuaternion};
    ValueArrayConstant* values = CreateValueArrayConstant(types, 2, allocator);
    // Counts the avatar constant, the avatar output and the value constant, which must all survive
    // unbinding.
    const size_t before = allocator.GetLiveCount();

    BindAvatarOutputValues(*output, true, *values, allocator);
    ASSERT_TRUE(output->m_Values != nullptr && output->m_ValuesMask != nullptr && output->m_MotionOutput != nullptr);
    EXPECT_EQ(output->m_Values->m_QuaternionValues[0].w, 1.0f);
    const size_t bound = allocator.GetLiveCount();
    // Binding again (a controller change) returns what the first binding took.
    BindAvatarOutputValues(*output, false, *values, allocator);
    EXPECT_EQ(output->m_MotionOutput, nullptr);
    // The values and mask are replaced one for one and the motion output is not recreated, which
    // leaves one allocation fewer than after the first bind.
    EXPECT_EQ(allocator.GetLiveCount(), bound - 1);
    UnbindAvatarOutputValues(*output, allocator);
    EXPECT_TRUE(output->m_Values == nullptr && output->m_ValuesMask == nullptr && output->m_MotionOutput == nullptr);
    EXPECT_EQ(allocator.GetLiveCount(), before);
    // Left bound on purpose, so that the final zero count depends on the avatar output releasing
    // these parts itself.
    BindAvatarOutputValues(*output, true, *values, allocator);
    // The avatar output's release returns the bound parts as well.
    DestroyAvatarOutput(output, allocator);
    DestroyAvatarConstant(constant, allocator);
    DestroyValueArrayConstant(values, allocator);
    EXPECT_EQ(allocator.GetLiveCount(), 0u);
    EXPECT_EQ(allocator.GetUnknownReleases(), 0u);
}
