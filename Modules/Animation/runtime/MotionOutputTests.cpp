// Motion outputs: the groups a mask selects, weighted sums and their finish, blends, and the
// velocity conversions against closed forms in double precision.
#include "Modules/Animation/runtime/HumanPose.h"
#include "Modules/Animation/runtime/MotionOutput.h"
#include "Modules/Animation/runtime/RecordBytesTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace
{
    const double kPi = 3.14159265358979323846;

    // Expects a unit axis. Degrees times pi / 360 is half the angle in radians, so 20 degrees
    // gives 0.1745.
    float4 AxisAngle(double x, double y, double z, double degrees)
    {
        const double half = degrees * kPi / 360.0;
        return float4{float(x * std::sin(half)), float(y * std::sin(half)), float(z * std::sin(half)), float(std::cos(half))};
    }

    // Every member a distinct value.
    MotionOutput Filled(float base)
    {
        MotionOutput m;
        m.m_DeltaTime = base;
        m.m_Velocity = float4{base + 1, base + 2, base + 3, 0};
        m.m_AngularVelocity = float4{base + 4, base + 5, base + 6, 0};
        xform* transforms[] = {&m.m_RootX, &m.m_MotionX, &m.m_MotionStartX, &m.m_MotionStopX, &m.m_LeftFootMotionX, &m.m_RightFootMotionX, &m.m_LeftFootDeltaX, &m.m_RightFootDeltaX, &m.m_TargetX};
        // Transforms are numbered in array order: m_RootX gets k = base + 1, m_MotionX base + 2,
        // and so on to m_TargetX at base + 9. Each is turned 10 * k degrees about y, so Filled(1)
        // has its root at 20 degrees and its motion at 30.
        float k = base;
        for (xform* x : transforms)
        {
            k += 1.0f;
            x->t = float3{k, -k, 2 * k, 0};
            x->q = AxisAngle(0, 1, 0, 10.0 * k);
        }
        m.m_LeftFootSpeedT = base + 7;
        m.m_LeftFootSpeedQ = base + 8;
        m.m_RightFootSpeedT = base + 9;
        m.m_RightFootSpeedQ = base + 10;
        m.m_GravityWeight = base + 11;
        m.m_XZMotionWeight = base + 12;
        return m;
    }

    HumanPoseMask MaskOf(std::initializer_list<uint32_t> bits)
    {
        HumanPoseMask mask;
        for (uint32_t bit : bits)
            mask.Set(bit, true);
        return mask;
    }
}

// Source and destination are filled from bases 100 apart, so a compared member that is equal in
// both must have been copied.
TEST(MotionOutput, CopySelectsTheMaskedGroups)
{
    const MotionOutput source = Filled(100.0f);
    // Row by row: mask bits without humanoid select nothing; humanoid with an empty mask still
    // takes the horizontal weight; the root flag needs no bit; bits 0 and 56 each select their own
    // group; the last row takes the root by flag and only the right foot by bit.
    const struct
    {
        bool root, humanoid;
        HumanPoseMask mask;
        bool rootCopied, leftCopied, rightCopied, xzCopied;
    } cases[] = {
        {false, false, MaskOf({0, 56, 57}), false, false, false, false},
        {false, true, MaskOf({}), false, false, false, true},
        {true, false, MaskOf({}), true, false, false, false},
        {false, true, MaskOf({0}), true, false, false, true},
        {false, true, MaskOf({56}), false, true, false, true},
        {true, true, MaskOf({57}), true, false, true, true},
    };
    for (const auto& c : cases)
    {
        MotionOutput destination = Filled(0.0f);
        CopyMotionOutput(destination, source, c.root, c.humanoid, c.mask);
        EXPECT_EQ(destination.m_DeltaTime, 0.0f) << "the delta time is never copied";
        EXPECT_EQ(destination.m_Velocity.x == source.m_Velocity.x, c.rootCopied);
        EXPECT_EQ(destination.m_TargetX.t.x == source.m_TargetX.t.x, c.rootCopied);
        EXPECT_EQ(destination.m_GravityWeight == source.m_GravityWeight, c.rootCopied);
        EXPECT_EQ(destination.m_LeftFootDeltaX.t.x == source.m_LeftFootDeltaX.t.x, c.leftCopied);
        EXPECT_EQ(destination.m_LeftFootSpeedQ == source.m_LeftFootSpeedQ, c.leftCopied);
        EXPECT_EQ(destination.m_RightFootMotionX.t.x == source.m_RightFootMotionX.t.x, c.rightCopied);
        EXPECT_EQ(destination.m_XZMotionWeight == source.m_XZMotionWeight, c.xzCopied);
    }
}

TEST(MotionOutput, WeightedSumAndFinish)
{
    MotionOutput a = Filled(1.0f);
    MotionOutput b = Filled(2.0f);
    // Makes b's root the negative of a's, the same 20 degree rotation in the other hemisphere, to
    // exercise the sign flip.
    b.m_RootX.q = float4{-a.m_RootX.q.x, -a.m_RootX.q.y, -a.m_RootX.q.z, -a.m_RootX.q.w};
    MotionOutput sum = Filled(0.0f);
    // Without this the values from Filled(0), such as a gravity weight of 11, would stay in the
    // sum.
    ClearMotionOutput(sum);
    EXPECT_EQ(sum.m_DeltaTime, 0.0f) << "clear keeps the delta time";
    const HumanPoseMask all = MaskOf({0, 56, 57});
    AccumulateMotionOutput(sum, a, 0.3f, true, true, all);
    AccumulateMotionOutput(sum, b, 0.3f, true, true, all);
    FinishMotionOutputAccumulation(sum, true, true, all, 0.6f);
    // a and b hold 3 and 4 here, so the sum stays at 0.3 * 7 = 2.1, while the gravity weights 12
    // and 13 are divided and average to 12.5.
    EXPECT_FLOAT_EQ(sum.m_MotionX.t.x, 0.3f * a.m_MotionX.t.x + 0.3f * b.m_MotionX.t.x) << "translations are not divided";
    EXPECT_FLOAT_EQ(sum.m_Velocity.y, 0.3f * a.m_Velocity.y + 0.3f * b.m_Velocity.y);
    EXPECT_FLOAT_EQ(sum.m_GravityWeight, (0.3f * a.m_GravityWeight + 0.3f * b.m_GravityWeight) / 0.6f);
    EXPECT_FLOAT_EQ(sum.m_XZMotionWeight, (0.3f * a.m_XZMotionWeight + 0.3f * b.m_XZMotionWeight) / 0.6f);
    EXPECT_EQ(sum.m_LeftFootSpeedT, b.m_LeftFootSpeedT) << "the larger speed";
    // q and -q do not cancel: the second is flipped first, then the missing 0.4 is the identity.
    const float4 q = a.m_RootX.q;
    // 20 degrees at weight 0.6, filled up with 0.4 of identity, comes to about 12 degrees.
    const double x = 0.6 * q.x, y = 0.6 * q.y, z = 0.6 * q.z, w = 0.6 * q.w + 0.4;
    const double length = std::sqrt(x * x + y * y + z * z + w * w);
    EXPECT_NEAR(sum.m_RootX.q.y, y / length, 1e-6);
    EXPECT_NEAR(sum.m_RootX.q.w, w / length, 1e-6);
    // The motions are turned 30 and 40 degrees, in the same hemisphere, so no flip enters this
    // expectation.
    const double mx = 0.3 * (a.m_MotionX.q.y + b.m_MotionX.q.y), mw = 0.3 * (a.m_MotionX.q.w + b.m_MotionX.q.w) + 0.4;
    EXPECT_NEAR(sum.m_MotionX.q.y, mx / std::sqrt(mx * mx + mw * mw), 1e-6);
}

TEST(MotionOutput, BlendCopiesAtOneAndKeepsTheLargerSpeed)
{
    const MotionOutput source = Filled(10.0f);
    const HumanPoseMask all = MaskOf({0, 56, 57});
    // None of these satisfies weight < 1, so each takes the copy path.
    for (float weight : {1.0f, 2.0f, std::numeric_limits<float>::quiet_NaN()})
    {
        MotionOutput destination = Filled(0.0f);
        BlendMotionOutput(destination, source, weight, true, true, all);
        // The delta times remain 0 and 10, so the comparison, called with false, has to leave that
        // member out.
        EXPECT_TRUE(RecordBytes::SameMotionOutput(destination, source, false)) << weight;
        EXPECT_EQ(destination.m_DeltaTime, 0.0f);
    }
    MotionOutput destination = Filled(0.0f);
    // 100 exceeds the source's 17, while the right speed of 9 is below the source's 19, so the
    // maximum is seen to pick either side.
    destination.m_LeftFootSpeedT = 100.0f;
    BlendMotionOutput(destination, source, 0.5f, true, true, all);
    // Halfway between 2 and 12, which is 7.
    EXPECT_FLOAT_EQ(destination.m_MotionX.t.x, 0.5f * (Filled(0.0f).m_MotionX.t.x + source.m_MotionX.t.x));
    EXPECT_EQ(destination.m_LeftFootSpeedT, 100.0f);
    EXPECT_EQ(destination.m_RightFootSpeedT, source.m_RightFootSpeedT);
    EXPECT_FLOAT_EQ(destination.m_GravityWeight, 0.5f * (11.0f + 21.0f));
}

TEST(MotionOutput, ResetsAndKeepMotion)
{
    // From base 3 the gravity weight is 14 and the horizontal weight 15, the values expected to
    // survive; the delta time of 3 is not kept.
    MotionOutput m = Filled(3.0f);
    ResetMotionOutputKeepMotion(m);
    EXPECT_EQ(m.m_RootX.t.x, Filled(3.0f).m_RootX.t.x);
    EXPECT_EQ(m.m_MotionX.t.x, Filled(3.0f).m_MotionX.t.x);
    EXPECT_EQ(m.m_GravityWeight, 14.0f);
    EXPECT_EQ(m.m_XZMotionWeight, 15.0f);
    EXPECT_EQ(m.m_DeltaTime, 0.0f);
    // A reset leaves identity rotations, unlike ClearMotionOutput, which leaves zero quaternions
    // for a sum.
    EXPECT_EQ(m.m_TargetX.q.w, 1.0f);
    EXPECT_EQ(m.m_LeftFootSpeedT, 0.0f);
    ResetMotionOutput(m);
    EXPECT_EQ(m.m_RootX.t.x, 0.0f);
    EXPECT_EQ(m.m_GravityWeight, 0.0f);
}

TEST(MotionVelocity, ConversionsAgainstClosedForms)
{
    MotionOutput m;
    // Set before any conversion, since both directions read it. 20 degrees in 0.5 s is 40 degrees
    // per second, or 0.698 rad/s.
    m.m_DeltaTime = 0.5f;
    SetAngularVelocity(m, AxisAngle(0, 1, 0, 20.0));
    EXPECT_NEAR(m.m_AngularVelocity.x, 0.0, 1e-7);
    EXPECT_NEAR(m.m_AngularVelocity.y, 20.0 * kPi / 180.0 / 0.5, 1e-5);
    EXPECT_NEAR(m.m_AngularVelocity.y, 0.69813, 1e-5);
    // Over 0.5 s the velocity makes 20 degrees again, whose quaternion holds the sine and cosine
    // of 10.
    const float4 back = GetDeltaRotation(m);
    EXPECT_NEAR(back.y, std::sin(10.0 * kPi / 180.0), 1e-6);
    EXPECT_NEAR(back.w, std::cos(10.0 * kPi / 180.0), 1e-6);
    // A rotation with negative w is the same rotation: the shorter angle either way.
    SetAngularVelocity(m, float4{-0.0f, -back.y, -0.0f, -back.w});
    EXPECT_NEAR(m.m_AngularVelocity.y, -0.69813, 1e-5);

    // The vector part has length 0, so the function returns before dividing by it.
    SetAngularVelocity(m, float4{0.0f, 0.0f, 0.0f, 1.0f});
    EXPECT_EQ(m.m_AngularVelocity.y, 0.0f) << "identity: zeros, not NaN";
    SetAngularVelocity(m, float4{0.0f, 0.0f, 1.0f, 0.0f});
    EXPECT_NEAR(m.m_AngularVelocity.z, kPi / 0.5, 1e-5) << "a half turn is pi";

    // -3 over 0.5 s is -6 per second, and GetDeltaX multiplies by the same 0.5 to return -3.
    SetVelocity(m, float4{1.0f, 2.0f, -3.0f, 0.0f});
    EXPECT_FLOAT_EQ(m.m_Velocity.z, -6.0f);
    const xform delta = GetDeltaX(m);
    EXPECT_FLOAT_EQ(delta.t.z, -3.0f);
    EXPECT_EQ(delta.s.x, 1.0f);

    // With no time in the step the setters store zeros instead of dividing; the getters then give
    // no translation and the identity rotation.
    m.m_DeltaTime = 0.0f;
    SetVelocities(m, xform{float3{1, 2, 3, 0}, AxisAngle(1, 0, 0, 45.0), float3{1, 1, 1, 1}});
    EXPECT_EQ(m.m_Velocity.x, 0.0f);
    EXPECT_EQ(m.m_AngularVelocity.x, 0.0f);
    EXPECT_EQ(GetDeltaPosition(m).x, 0.0f);
    EXPECT_EQ(GetDeltaRotation(m).w, 1.0f);
}
