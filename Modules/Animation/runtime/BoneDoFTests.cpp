// Tests of the degree-of-freedom conversions of a node's rotation (every axes type, the limit
// mapping, signs, the wrap and the guards on either side), the bone tip and the bone-axis
// alignment, including opposite axes.
#include "Modules/Animation/runtime/AnimationTestAllocator.h"
#include "Modules/Animation/runtime/BoneDoF.h"
#include "Modules/Animation/runtime/HumanVectorMath.h"
#include "Modules/Animation/runtime/Skeleton.h"
#include "Modules/Animation/runtime/SkeletonPose.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using namespace HumanMath;

namespace
{
    // Rounds pi to float, so angles built from it are only near exact half turns and the checks
    // using them need tolerances.
    constexpr float kPi = 3.14159265f;

    // Builds the quaternion from half the angle, since a quaternion acts twice in a rotation. The
    // axis must have unit length for the result to be a unit quaternion: (0, 0, 1) with kPi gives
    // about (0, 0, 1, 0).
    float4 AxisAngle(float x, float y, float z, float angle)
    {
        const float s = std::sin(0.5f * angle);
        return float4{x * s, y * s, z * s, std::cos(0.5f * angle)};
    }

    // Takes the absolute dot product because q and -q are the same rotation. For unit inputs the
    // dot is the cosine of half the angle between them, so the tolerance grows with the square of
    // the error: 1e-6 still accepts about 0.0028 rad.
    void ExpectSameRotation(const float4& a, const float4& b, float tolerance)
    {
        EXPECT_NEAR(1.0f, std::fabs(Dot4(a, b)), tolerance) << a.x << " " << a.y << " " << a.z << " " << a.w << " / " << b.x << " " << b.y << " " << b.z << " " << b.w;
    }

    // One node with axes 0 (or none) under a root.
    struct OneNode
    {
        OneNode(bool withAxes = true)
        {
            // Two nodes and two axes entries: node 1 refers to entry 0, and the second entry lets
            // the bone tip test tell a node index from an axes id.
            skeleton = CreateSkeleton(2, 2, allocator);
            skeleton->m_Node[1].m_ParentId = 0;
            skeleton->m_Node[1].m_AxesId = withAxes ? 0 : -1;
            pose = AllocateSkeletonPose(*skeleton, allocator);
            axes().m_Type = 1;
            // With limits of one radian either way a value equals its angle, which keeps the
            // expected numbers in the tests readable.
            axes().m_Limit.m_Min = float3{-1, -1, -1, 0};
            axes().m_Limit.m_Max = float3{1, 1, 1, 0};
        }
        // Gives entry 0 whatever m_AxesId says, so the constructor can fill it even for a node
        // created without axes.
        Axes& axes() { return skeleton->m_AxesArray[0]; }
        float4 ToDoF(const float4& q)
        {
            pose->m_X[1].q = q;
            return NodeRotationToDoF(*skeleton, *pose, 1);
        }
        float4 ToRotation(const float4& dof)
        {
            NodeDoFToRotation(*skeleton, *pose, dof, 1);
            return pose->m_X[1].q;
        }
        PoisoningAllocator allocator;
        Skeleton* skeleton;
        SkeletonPose* pose;
    };
}

TEST(BoneDoF, RotationsToValuesByLimitSignAndType)
{
    struct Case
    {
        const char* name;
        uint32_t type;
        float3 min, max, sign;
        float4 rotation;
        float4 expected;
    };
    const float3 unit{-1, -1, -1, 0}, unitMax{1, 1, 1, 0}, plus{1, 1, 1, 0};
    // A value is the angle divided by the limit on its own side of zero. Against an upper limit of
    // 0.5, 0.25 rad becomes 0.5, while -0.5 rad is measured against the lower limit of -1 and
    // stays -0.5. In the rows with minimum 1 and maximum -1 no scaling is expected, so 1.3 rad
    // stays 1.3.
    const Case cases[] = {
        {"type 1, limits 1: 0.5 rad about x", 1, unit, unitMax, plus, AxisAngle(1, 0, 0, 0.5f), {0.5f, 0, 0, 0}},
        {"upper limit 0.5: 0.25 rad", 1, unit, {0.5f, 0.5f, 0.5f, 0}, plus, AxisAngle(1, 0, 0, 0.25f), {0.5f, 0, 0, 0}},
        {"upper limit 0.5: -0.5 rad divides by the lower limit", 1, unit, {0.5f, 0.5f, 0.5f, 0}, plus, AxisAngle(1, 0, 0, -0.5f), {-0.5f, 0, 0, 0}},
        {"the default limit passes angles through", 1, {1, 1, 1, 0}, {-1, -1, -1, 0}, plus, AxisAngle(0, 0, 1, 1.3f), {0, 0, 1.3f, 0}},
        {"a zero limit gives 0", 1, {0, 0, 0, 0}, {0, 0, 0, 0}, plus, AxisAngle(0, 1, 0, 0.4f), {0, 0, 0, 0}},
        {"sign -1 in y flips the second value", 1, unit, unitMax, {1, -1, 1, 0}, AxisAngle(0, 1, 0, 0.3f), {0, -0.3f, 0, 0}},
        {"type 0 (any other): the plain tangents", 0, unit, unitMax, plus, AxisAngle(0, 1, 0, 0.7f), {0, 0.7f, 0, 0}},
        {"type 2: a swing then a twist", 2, unit, unitMax, plus, AxisAngle(0, 0, 1, -0.6f), {0, 0, -0.6f, 0}},
        {"type 3: 90 degrees about y takes the clamped branch", 3, {1, 1, 1, 0}, {-1, -1, -1, 0}, plus, AxisAngle(0, 1, 0, 0.5f * kPi), {0, 0.5f * kPi, 0, 0}},
        {"type 3: small Euler angles", 3, {1, 1, 1, 0}, {-1, -1, -1, 0}, plus, AxisAngle(1, 0, 0, 0.2f), {0.2f, 0, 0, 0}},
    };
    for (const Case& c : cases)
    {
        // A fresh fixture per row keeps the type, limits and signs of one case out of the next.
        OneNode node;
        node.axes().m_Type = c.type;
        node.axes().m_Limit.m_Min = c.min;
        node.axes().m_Limit.m_Max = c.max;
        node.axes().m_Sgn = c.sign;
        const float4 v = node.ToDoF(c.rotation);
        EXPECT_NEAR(c.expected.x, v.x, 2e-5f) << c.name;
        EXPECT_NEAR(c.expected.y, v.y, 2e-5f) << c.name;
        EXPECT_NEAR(c.expected.z, v.z, 2e-5f) << c.name;
    }
}

TEST(BoneDoF, ValuesToRotationsWrapClampAndSign)
{
    OneNode node;
    ExpectSameRotation(AxisAngle(1, 0, 0, 0.5f), node.ToRotation({0.5f, 0, 0, 0}), 1e-6f);
    // 4 radians wrap to 4 - 2 pi before halving.
    ExpectSameRotation(AxisAngle(0, 0, 1, 4.0f - 2.0f * kPi), node.ToRotation({0, 0, 4.0f, 0}), 1e-5f);
    // The wrap has to work from the negative side too: -4 rad comes back as about 2.283 rad.
    ExpectSameRotation(AxisAngle(0, 0, 1, -4.0f + 2.0f * kPi), node.ToRotation({0, 0, -4.0f, 0}), 1e-5f);
    // Just below and above pi: the half angle stays inside the clamp, the rotation finite.
    for (float angle : {3.1415f, 3.1417f, -3.1415f, -3.1417f})
    {
        const float4 q = node.ToRotation({angle, 0, 0, 0});
        EXPECT_TRUE(std::isfinite(q.x) && std::isfinite(q.w)) << angle;
        // 3.1417 wraps to about -3.1415, which gives the negated quaternion of the expected one,
        // so this passes only because the helper ignores the overall sign.
        ExpectSameRotation(AxisAngle(1, 0, 0, angle), q, 1e-5f);
    }
    // The sign flips the tangent in the inverse too.
    node.axes().m_Sgn = float3{1, -1, 1, 0};
    ExpectSameRotation(AxisAngle(0, 1, 0, -0.3f), node.ToRotation({0, 0.3f, 0, 0}), 1e-6f);
    // Type 3: the angles are taken as they are.
    node.axes().m_Type = 3;
    // m_Sgn still holds -1 for y from the step above, yet the expected turn is +90 degrees. This
    // step therefore also pins down that type 3 does not apply the signs when building a rotation.
    node.axes().m_Limit = Limit();
    ExpectSameRotation(AxisAngle(0, 1, 0, 0.5f * kPi), node.ToRotation({0, 0.5f * kPi, 0, 0}), 1e-6f);
}

TEST(BoneDoF, WithoutAxesTheTangentVectorIsTheValue)
{
    OneNode node(false);
    const float4 identity = node.ToDoF({0, 0, 0, 1});
    EXPECT_EQ(0.0f, identity.x);
    EXPECT_EQ(1.0f, identity.w);
    const float4 q = node.ToRotation({0, 0, 0, 0});
    EXPECT_EQ(0.0f, q.x);
    EXPECT_FLOAT_EQ(1.0f, q.w);
    // w just above and below the 1e-6 guard: the divisor is w itself, then 1e-6.
    const float4 above = node.ToDoF({1.0f, 0, 0, 2e-6f});
    const float4 below = node.ToDoF({1.0f, 0, 0, 5e-7f});
    // 1 / 2e-6 is 5e5, while the smaller w is replaced by the guard and gives 1 / 1e-6 = 1e6.
    EXPECT_FLOAT_EQ(5e5f, above.x);
    EXPECT_FLOAT_EQ(1e6f, below.x);
    // The division covers w as well: 5e-7 / 1e-6 = 0.5. Above the guard w is divided by itself,
    // which is why the identity reports 1.
    EXPECT_FLOAT_EQ(0.5f, below.w);
}

TEST(BoneDoF, RoundTripsWithinTheLimitsForTypesZeroToTwo)
{
    // The fixed seed repeats the same draws on every run with the same standard library, so a
    // failure can be reproduced.
    std::mt19937 random(128);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    // Stops before type 3, whose angles are not scaled by the limits in the same way.
    for (uint32_t type = 0; type < 3; ++type)
    {
        OneNode node;
        node.axes().m_Type = type;
        // Uneven limits make a mix-up of the two sides visible: x = -0.5 stands for -0.6 rad but x
        // = 0.5 for 0.45 rad. All of them stay below pi, so no drawn value reaches the wrap.
        node.axes().m_Limit.m_Min = float3{-1.2f, -0.6f, -1.5f, 0};
        node.axes().m_Limit.m_Max = float3{0.9f, 0.7f, 1.1f, 0};
        node.axes().m_Sgn = float3{1, -1, 1, 0};
        // Pre- and post-rotations other than the identity make the trip fail if one direction does
        // not undo what the other applied.
        node.axes().m_PreQ = Normalize(float4{0.2f, -0.1f, 0.3f, 1});
        node.axes().m_PostQ = Normalize(float4{-0.3f, 0.2f, 0.1f, 1});
        for (int i = 0; i < 200; ++i)
        {
            // Braces evaluate from left to right, so x, y and z receive the draws in that order.
            const float4 dof{unit(random), unit(random), unit(random), 0};
            const float4 back = node.ToDoF(node.ToRotation(dof));
            ASSERT_NEAR(dof.x, back.x, 1e-4f) << type;
            ASSERT_NEAR(dof.y, back.y, 1e-4f) << type;
            ASSERT_NEAR(dof.z, back.z, 1e-4f) << type;
        }
    }
}

TEST(BoneDoF, EulerGuardOnEitherSide)
{
    OneNode node;
    node.axes().m_Type = 3;
    node.axes().m_Limit = Limit();
    // s^2 just below and just above 0.99999595: both branches give the same middle angle.
    for (float angle : {0.5f * kPi - 0.003f, 0.5f * kPi - 0.001f, 0.5f * kPi + 0.001f})
    {
        // The squared sine is about 0.999991 at 0.003 from a right angle, below the guard, and
        // about 0.999999 at 0.001, above it.
        const float4 v = node.ToDoF(Normalize(AxisAngle(0, 1, 0, angle)));
        // A middle angle past 90 degrees folds back, so pi/2 + 0.001 is expected as pi/2 - 0.001.
        // The tolerance also admits a result of exactly pi/2 near the guard.
        EXPECT_NEAR(angle > 0.5f * kPi ? kPi - angle : angle, v.y, 2e-3f) << angle;
        EXPECT_TRUE(std::isfinite(v.x) && std::isfinite(v.z));
    }
}

TEST(BoneDoF, BoneTipIndexesTheAxesByNode)
{
    OneNode node;
    // Node 1 reads axes entry 1, not its m_AxesId 0.
    node.skeleton->m_AxesArray[1].m_Length = 2.0f;
    node.pose->m_X[1].t = float3{1, 0, 0, 0};
    // The bone runs along x from the node's position: 1 + 2 * 1 = 3.
    const float4 tip = NodeBoneTip(*node.skeleton, 1, *node.pose);
    EXPECT_FLOAT_EQ(3.0f, tip.x);
    EXPECT_FLOAT_EQ(0.0f, tip.y);
    // Past the axes array: the default axes (length 1), not a read beyond it.
    node.skeleton->m_AxesCount = 1;
    // Entry 1 still holds length 2 in memory, so reading it despite the reduced count would give 3
    // instead of 1 + 1 = 2.
    EXPECT_FLOAT_EQ(2.0f, NodeBoneTip(*node.skeleton, 1, *node.pose).x);
}

TEST(BoneDoF, AlignBoneAxisPutsTheAxisOnTheReferenceOnes)
{
    OneNode node;
    node.axes().m_PostQ = Normalize(float4{0.1f, 0.2f, -0.3f, 1});
    struct Case
    {
        const char* name;
        float4 reference, rotation;
    };
    const float4 turned = Normalize(float4{0.3f, -0.5f, 0.2f, 0.8f});
    // In the "opposite" row the rotation cancels m_PostQ, which leaves the bone axis at +x, and
    // the reference adds half a turn about z, which puts its axis at -x.
    const Case cases[] = {
        {"identical", turned, turned},
        {"apart", AxisAngle(0, 1, 0, 0.7f), AxisAngle(1, 0, 0, -0.4f)},
        // Opposite bone axes: the shortest arc is zero; half a revolution is taken instead.
        {"opposite", Mul(AxisAngle(0, 0, 1, kPi), Conj(node.axes().m_PostQ)), Conj(node.axes().m_PostQ)},
        {"opposite about y", Mul(AxisAngle(0, 1, 0, kPi), turned), turned},
    };
    for (const Case& c : cases)
    {
        float4 q = c.rotation;
        AlignBoneAxis(*node.skeleton, c.reference, q, 1);
        ASSERT_TRUE(std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w)) << c.name;
        const float4 want = QuaternionXAxis(Normalize(Mul(c.reference, node.axes().m_PostQ)));
        const float4 got = QuaternionXAxis(Normalize(Mul(q, node.axes().m_PostQ)));
        // Compares only the bone axes; the twist about the bone is left open here.
        EXPECT_NEAR(1.0f, Dot3(want, got), 1e-5f) << c.name;
    }
    float4 same = turned;
    AlignBoneAxis(*node.skeleton, turned, same, 1);
    // An already aligned rotation must come back whole, twist included, which the axis comparison
    // above could not detect.
    ExpectSameRotation(turned, same, 1e-6f);
    // Without axes nothing changes.
    node.skeleton->m_Node[1].m_AxesId = -1;
    float4 untouched = turned;
    AlignBoneAxis(*node.skeleton, AxisAngle(0, 1, 0, 1.0f), untouched, 1);
    // Exact equality, because a node without axes must not even pick up rounding from a
    // multiplication by the identity.
    EXPECT_EQ(turned.x, untouched.x);
}

TEST(BoneDoF, ApproximationsAgreeWithTheLibrary)
{
    // The steps fall on both sides of 1 (0.74 and 1.11), where the approximation switches to the
    // reciprocal argument.
    for (float x = 0.0f; x < 40.0f; x += 0.37f)
        EXPECT_NEAR(std::atan(x), BoneArcTanPositive(x), 2e-6f) << x;
    // Goes a little beyond a full turn each way, so the reduction to a fraction of a turn is
    // covered for both signs.
    for (float a = -7.0f; a < 7.0f; a += 0.13f)
    {
        float s, c;
        BoneSinCos(a, s, c);
        EXPECT_NEAR(std::sin(a), s, 2e-6f) << a;
        EXPECT_NEAR(std::cos(a), c, 2e-6f) << a;
    }
    // The step is a power of two, so the loop lands exactly on -1, 0 and 1, including the zero
    // that the ratio inside the arc cosine divides by.
    for (float c = -1.0f; c <= 1.0f; c += 0.0625f)
        EXPECT_NEAR(std::acos(c), BoneArcCos(c), 4e-6f) << c;
    EXPECT_NEAR(0.5f * kPi, BoneArcCos(0.0f), 1e-6f);
    // A zero numerator has to count as positive for this to be pi rather than 0.
    EXPECT_NEAR(kPi, BoneArcTan2(0.0f, -1.0f), 1e-6f);
    // The ratio is infinite here; its reciprocal is 0, which leaves pi/2 with the numerator's
    // sign.
    EXPECT_NEAR(-0.5f * kPi, BoneArcTan2(-1.0f, 0.0f), 1e-6f);
}
