// The clip constant's summaries from dense clips built in code: start and stop values and roots,
// the humanoid delta pose and feet, average speeds against their closed forms.
#include "Modules/Animation/runtime/AnimationTestAllocator.h"
#include "Modules/Animation/runtime/Clip.h"
#include "Modules/Animation/runtime/ClipMuscle.h"
#include "Modules/Animation/runtime/ClipMusclePrecompute.h"
#include "Modules/Animation/runtime/ClipTestStreams.h"
#include "Modules/Animation/runtime/HumanPose.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace ClipTestStreams;

namespace
{
    const double kPi = 3.14159265358979323846;

    // Seven dense curves over [0, 1] at 10 frames a second bound to the channels from base;
    // transform(t) gives their values at each frame.
    template<class Transform>
    ClipMuscleConstant* MakeConstant(int base, AnimationAllocator& allocator, Transform transform)
    {
        // Eleven frames at 10 per second span exactly 0 to 1, since the last frame has index 10.
        // The helper's own sample values are overwritten below.
        Clip* clip = MakeDenseClip(11, 7, 10.0f, 0.0f, allocator);
        float* samples = clip->m_DenseClip.m_SampleArray.Get();
        for (int f = 0; f < 11; ++f)
        {
            const xform x = transform(float(f) / 10.0f);
            // The order must match the seven channels of a transform, translation before rotation,
            // because curve c is bound to channel base + c.
            const float v[7] = {x.t.x, x.t.y, x.t.z, x.q.x, x.q.y, x.q.z, x.q.w};
            for (int c = 0; c < 7; ++c)
                samples[f * 7 + c] = v[c];
        }
        ClipMuscleConstant* constant = CreateClipMuscleConstant(clip, allocator);
        // Creation leaves every channel unbound, so only this group is bound: base 0 supplies
        // motion curves and base 7 supplies root curves.
        for (int c = 0; c < 7; ++c)
            constant->m_IndexArray[base + c] = c;
        return constant;
    }

    xform Forward(float t)
    {
        xform x;
        // Position is linear in time, so the expected speed is 2 for every step size, including
        // samples that fall between frames.
        x.t = float3{0.0f, 0.0f, 2.0f * t, 0.0f};
        return x;
    }

    xform Turning(float t)
    {
        xform x;
        x.t = float3{0.0f, 1.0f, 0.0f, 0.0f};
        // A quaternion holds half the angle: at t = 1 this is a quarter of pi, for a turn of half
        // pi. The position is constant, so only the turn contributes.
        const double half = 0.5 * (kPi / 2.0) * t;
        x.q = float4{0.0f, float(std::sin(half)), 0.0f, float(std::cos(half))};
        return x;
    }
}

TEST(ClipMusclePrecompute, AverageSpeeds)
{
    PoisoningAllocator allocator;
    // One step covers the whole range, ten steps land on the frames, and four steps also sample
    // between frames at 0.25 and 0.75.
    for (int n : {1, 4, 10})
    {
        ClipMuscleConstant* forward = MakeConstant(0, allocator, Forward);
        ComputeClipAverageSpeeds(*forward, n);
        EXPECT_NEAR(forward->m_AverageSpeed.z, 2.0, 1e-5) << n;
        EXPECT_NEAR(forward->m_AverageSpeed.x, 0.0, 1e-6);
        EXPECT_EQ(forward->m_AverageAngularSpeed, 0.0f);
        // The second pass checks that the flag clears z even though the curves still move at 2
        // units per second.
        forward->m_LoopBlendPositionXZ = true;
        ComputeClipAverageSpeeds(*forward, n);
        EXPECT_EQ(forward->m_AverageSpeed.z, 0.0f);

        // Binding at the root leaves the motion channels unbound, which sends the speed code down
        // its heading path.
        ClipMuscleConstant* turning = MakeConstant(7, allocator, Turning);
        ComputeClipAverageSpeeds(*turning, n);
        // The turns of the steps add up to the same quarter turn over one second, so the expected
        // value does not depend on n.
        EXPECT_NEAR(turning->m_AverageAngularSpeed, kPi / 2.0, 1e-4) << n;
    }
    // No samples: zero speeds, not 0/0.
    ClipMuscleConstant* forward = MakeConstant(0, allocator, Forward);
    // A non-zero starting value shows that the call writes the zero itself and does not just leave
    // the default in place.
    forward->m_AverageAngularSpeed = 7.0f;
    ComputeClipAverageSpeeds(*forward, 0);
    EXPECT_EQ(forward->m_AverageSpeed.z, 0.0f);
    EXPECT_EQ(forward->m_AverageAngularSpeed, 0.0f);
}

TEST(ClipMusclePrecompute, DeltaValuesRootsAndDeltaPose)
{
    PoisoningAllocator allocator;
    // Root curves; the left foot goal bound to the same curves for the humanoid part.
    ClipMuscleConstant* constant = MakeConstant(7, allocator, Forward);
    InitClipMuscleDeltaValues(*constant, false);
    // Curve 2 holds T.z, the one curve that changes over the clip, running from 0 to 2.
    EXPECT_EQ(constant->m_ValueArrayDelta[2].m_Start, 0.0f);
    EXPECT_FLOAT_EQ(constant->m_ValueArrayDelta[2].m_Stop, 2.0f);
    EXPECT_FLOAT_EQ(constant->m_StopX.t.z, 2.0f);
    EXPECT_EQ(constant->m_StartX.t.z, 0.0f);
    EXPECT_EQ(constant->m_LeftFootStartX.q.w, 1.0f) << "not humanoid: the feet keep their creation values";
    EXPECT_EQ(constant->m_DeltaPose.m_RootX.t.z, 0.0f);

    // Channel 14 is the first goal's first channel. Sharing the root's curves gives that foot the
    // same known path without building another clip.
    for (int c = 0; c < 7; ++c)
        constant->m_IndexArray[14 + c] = c;
    InitClipMuscleDeltaValues(*constant, true);
    EXPECT_EQ(constant->m_LeftFootStartX.t.z, 0.0f);
    EXPECT_FLOAT_EQ(constant->m_DeltaPose.m_GoalArray[0].m_X.t.z, -2.0f) << "start minus stop";

    HumanPose delta;
    delta.Reset();
    xform root0, root1, left0, right0;
    ComputeClipDeltaPose(*constant, 0.25f, 0.75f, delta, root0, root1, left0, right0, allocator);
    // The times 0.25 and 0.75 lie between frames, so the values 0.5 and 1.5 also depend on
    // interpolation.
    EXPECT_FLOAT_EQ(root0.t.z, 0.5f);
    EXPECT_FLOAT_EQ(root1.t.z, 1.5f);
    EXPECT_FLOAT_EQ(left0.t.z, 0.5f);
    // 0.5 minus 1.5: the difference subtracts the later pose from the earlier one.
    EXPECT_FLOAT_EQ(delta.m_RootX.t.z, -1.0f);
}
