// Quaternion products, slerp, angles, Euler conversions in six orders and matrix conversions.
#include "Runtime/Math/Quaternion.h"

#include "Runtime/Math/MathTestUtilities.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Matrix4x4.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
    // The tests check each conversion against a reference built another way: half-angle
    // quaternions from AxisRotation, products of single-axis matrices, or rotated vectors. Round
    // trips then run over a grid of angles or over SampleRotations, and the branch limits of Slerp
    // and QuaternionToEuler get cases on either side.
    const float kPi = 3.14159265358979f;

    // The axis must have unit length, or the result is not a unit quaternion. A quarter turn about
    // z gives about (0, 0, 0.7071, 0.7071).
    Quaternionf AxisRotation(const Vector3f& axis, float angle)
    {
        Vector3f a = axis * std::sin(angle * 0.5f);
        return Quaternionf(a.x, a.y, a.z, std::cos(angle * 0.5f));
    }

    // The axes of each order in the order they are applied.
    const int kAppliedAxes[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 2, 0}, {1, 0, 2}, {2, 0, 1}, {2, 1, 0}};

    // Indexed by the axis numbers stored in kAppliedAxes.
    const Vector3f kAxes[3] = {Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, 1)};

    // Unit quaternions spread over the sphere, some near the axes.
    std::vector<Quaternionf> SampleRotations()
    {
        std::vector<Quaternionf> rotations;
        for (int i = 0; i < 200; ++i)
        {
            // Three unequal step sizes keep the angles from repeating together, so the samples
            // spread out while staying the same on every run.
            float a = 0.37f * i, b = 0.91f * i + 0.2f, c = 1.73f * i + 0.5f;
            // The squares sum to sin²(a) + cos²(a) = 1, so the normalisation below just removes
            // rounding.
            Quaternionf q(std::sin(a) * std::cos(b), std::sin(a) * std::sin(b), std::cos(a) * std::sin(c), std::cos(a) * std::cos(c));
            rotations.push_back(Normalize(q));
        }
        // The identity and the three half turns about the axes, where w is 0 and the matrix
        // conversion cannot divide by it.
        rotations.push_back(Quaternionf(0, 0, 0, 1));
        rotations.push_back(Quaternionf(1, 0, 0, 0));
        rotations.push_back(Quaternionf(0, 1, 0, 0));
        rotations.push_back(Quaternionf(0, 0, 1, 0));
        return rotations;
    }
}

TEST(Quaternion, HamiltonProductRotatesByRightFactorFirst)
{
    Quaternionf aboutX = AxisRotation(Vector3f(1, 0, 0), kPi / 2);
    Quaternionf aboutZ = AxisRotation(Vector3f(0, 0, 1), kPi / 2);
    // x first: y -> z; then z about z stays z.
    EXPECT_TRUE(VectorsNear(RotateVectorByQuat(aboutZ * aboutX, Vector3f(0, 1, 0)), Vector3f(0, 0, 1), 1e-6f));
    // z first: y -> -x; then -x about x stays -x.
    EXPECT_TRUE(VectorsNear(RotateVectorByQuat(aboutX * aboutZ, Vector3f(0, 1, 0)), Vector3f(-1, 0, 0), 1e-6f));
}

TEST(Quaternion, EulerToQuaternionAppliesAxesInOrderOfEachRotationOrder)
{
    // Includes angles beyond a quarter turn for every axis position: building a quaternion from
    // angles has no range limit, unlike reading them back.
    const Vector3f angles[] = {Vector3f(0.3f, -0.7f, 1.1f), Vector3f(-2.5f, 0.4f, 0.9f), Vector3f(1.2f, 1.4f, -3.0f)};
    for (int order = 0; order < 6; ++order)
    {
        for (const Vector3f& euler : angles)
        {
            Matrix3x3f expected = Matrix3x3f::identity;
            for (int step = 0; step < 3; ++step)
            {
                int axis = kAppliedAxes[order][step];
                // Multiplying on the left puts each later axis after the earlier ones. The angle
                // is picked by axis, not by step, so for ZXY the z angle is used first and the
                // product ends as Y * X * Z.
                expected = AxisAngleMatrix(kAxes[axis], euler[axis]) * expected;
            }
            Matrix3x3f actual;
            QuaternionToMatrix3x3(EulerToQuaternion(euler, static_cast<RotationOrder>(order)), actual);
            EXPECT_TRUE(MatricesNear(actual, expected, 2e-6f)) << "order " << order;
        }
    }
}

TEST(Quaternion, DefaultOrderMatchesEulerToMatrix3x3)
{
    Vector3f euler(0.4f, -1.2f, 2.2f);
    Matrix3x3f expected, actual;
    EulerToMatrix3x3(euler, &expected);
    // Leaves out the order argument, so this also pins the default to the convention of
    // EulerToMatrix3x3.
    QuaternionToMatrix3x3(EulerToQuaternion(euler), actual);
    EXPECT_TRUE(MatricesNear(actual, expected, 2e-6f));
}

TEST(Quaternion, EulerAnglesRoundTripInEveryOrderAwayFromGimbalLock)
{
    for (int order = 0; order < 6; ++order)
    {
        const int middle = kAppliedAxes[order][1];
        for (float a = -3.0f; a <= 3.1f; a += 0.5f)
            for (float m = -1.5f; m <= 1.5f; m += 0.25f)
                for (float b = -3.0f; b <= 3.1f; b += 0.5f)
                {
                    Vector3f euler;
                    euler[kAppliedAxes[order][0]] = a;
                    euler[middle] = m;
                    euler[kAppliedAxes[order][2]] = b;
                    Vector3f back = QuaternionToEuler(EulerToQuaternion(euler, static_cast<RotationOrder>(order)), static_cast<RotationOrder>(order));
                    // The angles themselves can be compared because the outer ones stay within pi
                    // and the middle one within pi / 2, where each rotation away from gimbal lock
                    // has a single set of angles.
                    ASSERT_TRUE(VectorsNear(back, euler, 2e-3f)) << "order " << order;
                }
    }
}

TEST(Quaternion, QuaternionToEulerRoundTripsEveryRotationInEveryOrder)
{
    for (int order = 0; order < 6; ++order)
    {
        for (const Quaternionf& q : SampleRotations())
        {
            RotationOrder o = static_cast<RotationOrder>(order);
            // Compares rotations instead of angles, since different angle triples can describe the
            // same rotation.
            ASSERT_TRUE(SameRotation(EulerToQuaternion(QuaternionToEuler(q, o), o), q, 2e-3f)) << "order " << order;
        }
    }
}

TEST(Quaternion, GimbalLockRoundTripsWithFirstAppliedAngleZero)
{
    for (int order = 0; order < 6; ++order)
    {
        RotationOrder o = static_cast<RotationOrder>(order);
        const int first = kAppliedAxes[order][0], middle = kAppliedAxes[order][1];
        for (float sign : {1.0f, -1.0f})
        {
            for (float angle = -2.5f; angle <= 2.6f; angle += 0.7f)
            {
                // The first and middle entries are overwritten below, so what remains of these
                // values is the angle of the last-applied axis.
                Vector3f euler(0.9f, -0.4f, 1.3f);
                euler[first] = angle;
                // A quarter turn either way brings the gimbal term to a magnitude of 0.5, past the
                // limit.
                euler[middle] = sign * kPi / 2;
                Quaternionf q = EulerToQuaternion(euler, o);
                Vector3f back = QuaternionToEuler(q, o);
                // Exact, because the gimbal path returns a fixed zero for this axis and computes
                // nothing.
                EXPECT_EQ(back[first], 0.0f) << "order " << order;
                EXPECT_NEAR(back[middle], sign * kPi / 2, 2e-3f) << "order " << order;
                // The first angle is lost as a number but not as motion: the last-applied angle
                // must take it up for the rotation to match.
                EXPECT_TRUE(SameRotation(EulerToQuaternion(back, o), q, 2e-3f)) << "order " << order;
            }
        }
    }
}

TEST(Quaternion, ZXYAtGimbalLockFoldsZIntoY)
{
    // With x at a quarter turn, y and z turn about the same line in opposite senses, so only y - z
    // counts: 0.7 - 0.3 = 0.4.
    Vector3f back = QuaternionToEuler(EulerToQuaternion(Vector3f(kPi / 2, 0.7f, 0.3f), kOrderZXY), kOrderZXY);
    EXPECT_NEAR(back.x, kPi / 2, 1e-3f);
    EXPECT_EQ(back.z, 0.0f);
    EXPECT_NEAR(back.y, 0.4f, 1e-3f);

    // Here y - z is -3.9, outside the range of the arctangent, so the expected value is wrapped by
    // a full turn to about 2.383.
    Vector3f wrapped = QuaternionToEuler(EulerToQuaternion(Vector3f(kPi / 2, -2.9f, 1.0f), kOrderZXY), kOrderZXY);
    EXPECT_NEAR(wrapped.y, WrapAngle(-3.9f), 1e-3f);
}

TEST(Quaternion, GimbalTermOfExactlyThresholdTakesGimbalPath)
{
    // s = YZ - XW for order ZXY; 0.5 * 0.999998f is exactly 0.499999f.
    Quaternionf atThreshold(0.5f, 0.0f, 0.1f, -0.999998f);
    // Confirms the float arithmetic really lands on the limit. The code tests for strictly below,
    // so equality belongs to the gimbal path. The quaternion is not a unit one; the branch depends
    // on this term alone.
    ASSERT_EQ(atThreshold.y * atThreshold.z - atThreshold.x * atThreshold.w, 0.499999f);
    EXPECT_EQ(QuaternionToEuler(atThreshold, kOrderZXY).z, 0.0f);

    // The term is now 0.499998, so the normal formula runs and z comes from 2 * (XY + ZW), about
    // -0.2.
    Quaternionf belowThreshold(0.5f, 0.0f, 0.1f, -0.999996f);
    EXPECT_NE(QuaternionToEuler(belowThreshold, kOrderZXY).z, 0.0f);
}

TEST(Quaternion, NotANumberGimbalTermTakesGimbalPath)
{
    float nan = std::nanf("");
    // The NaN in x reaches the gimbal term through x * z. The normal path would give a NaN for the
    // x angle; the gimbal path gives the first-applied axis its fixed zero.
    Vector3f euler = QuaternionToEuler(Quaternionf(nan, 0, 0, 1), kOrderXYZ);
    EXPECT_EQ(euler.x, 0.0f);
}

TEST(Quaternion, SlerpEndpointsAndExtrapolation)
{
    // The rotations are 1.2 apart, so theta is 0.6 and the dot product about 0.825, which selects
    // the sine formula.
    Quaternionf a = AxisRotation(Vector3f(0, 0, 1), 0.2f);
    Quaternionf b = AxisRotation(Vector3f(0, 0, 1), 1.4f);
    EXPECT_TRUE(QuaternionsNear(Slerp(a, b, 0.0f), a, 1e-6f));
    EXPECT_TRUE(QuaternionsNear(Slerp(a, b, 1.0f), b, 1e-6f));
    EXPECT_TRUE(QuaternionsNear(Slerp(a, -b, 1.0f), b, 1e-6f)) << "the shorter arc ends at b";
    // t = 2 continues past b by the same 1.2 again: 0.2 + 2 * 1.2 = 2.6.
    EXPECT_TRUE(QuaternionsNear(Slerp(a, b, 2.0f), AxisRotation(Vector3f(0, 0, 1), 2.6f), 1e-5f));
    EXPECT_TRUE(QuaternionsNear(Slerp(a, b, 0.5f), AxisRotation(Vector3f(0, 0, 1), 0.8f), 1e-6f));
}

TEST(Quaternion, SlerpOfCloseRotationsIsNormalisedLinearBlend)
{
    struct Case { Quaternionf a, b; float t; };
    // The dot products have magnitudes of about 0.98, 0.989 and 0.989. The second case negates b
    // to exercise the sign flip, and the third extrapolates with t = 1.5.
    const Case cases[] = {
        {AxisRotation(Vector3f(0, 1, 0), 0.1f), AxisRotation(Vector3f(0, 1, 0), 0.5f), 0.3f},
        {AxisRotation(Vector3f(1, 0, 0), 0.1f), -AxisRotation(Vector3f(1, 0, 0), 0.4f), 0.7f},
        {AxisRotation(Vector3f(1, 0, 0), 0.0f), AxisRotation(Vector3f(0, 0, 1), 0.3f), 1.5f},
    };
    for (const Case& c : cases)
    {
        Quaternionf b = Dot(c.a, c.b) < 0.0f ? -c.b : c.b;
        // Makes sure the case really falls in the linear branch; otherwise the comparison below
        // would test the wrong formula.
        ASSERT_GE(Dot(c.a, b), 0.95f);
        Quaternionf blend = c.a + (b - c.a) * c.t;
        // Exact equality holds because the expected value repeats Slerp's operations in the same
        // order.
        EXPECT_EQ(Slerp(c.a, c.b, c.t), blend / Magnitude(blend));
    }
}

TEST(Quaternion, SlerpOfDistantRotationsIsNotRenormalised)
{
    Quaternionf a(0, 0, 0, 1);
    // Half of 2.0 gives a dot product of cos(1), about 0.54, well inside the sine branch.
    Quaternionf b = AxisRotation(Vector3f(1, 0, 0), 2.0f);
    float theta = std::acos(Dot(a, b));
    float t = 0.25f;
    Quaternionf expected = (a * std::sin((1 - t) * theta) + b * std::sin(t * theta)) * (1.0f / std::sin(theta));
    EXPECT_TRUE(QuaternionsNear(Slerp(a, b, t), expected, 1e-7f));
}

TEST(Quaternion, AngleBetweenRotations)
{
    Quaternionf q = AxisRotation(Normalize(Vector3f(1, 2, 3)), 0.8f);
    // Components of 0.5 are exact in float, so the dot product with the negated value is exactly
    // -1 and the angle exactly 0.
    Quaternionf exact(0.5f, -0.5f, 0.5f, 0.5f);
    EXPECT_EQ(QuaternionAngle(exact, -exact), 0.0f);
    // Rounding of |a . b| just below 1 is amplified by the arccosine's slope there.
    EXPECT_NEAR(QuaternionAngle(q, -q), 0.0f, 1e-3f);
    EXPECT_NEAR(QuaternionAngle(Quaternionf(0, 0, 0, 1), AxisRotation(Vector3f(0, 1, 0), kPi / 2)), kPi / 2, 1e-6f);
    // Multiplying by an extra turn on the right leaves q and the product exactly that turn apart,
    // whatever q is.
    EXPECT_NEAR(QuaternionAngle(q, q * AxisRotation(Vector3f(0, 0, 1), 1.0f)), 1.0f, 1e-5f);
}

TEST(Quaternion, MatrixConversionsAgreeWithVectorRotation)
{
    for (const Quaternionf& q : SampleRotations())
    {
        Matrix3x3f m;
        QuaternionToMatrix3x3(q, m);
        Vector3f v(0.3f, -1.2f, 2.0f);
        // Two separate routes to the rotated vector, so a sign or transpose slip in either one
        // shows up.
        ASSERT_TRUE(VectorsNear(m.MultiplyVector3(v), RotateVectorByQuat(q, v), 1e-5f));
        Quaternionf back;
        Matrix3x3ToQuaternion(m, back);
        ASSERT_TRUE(SameRotation(back, q, 1e-5f));

        Matrix4x4f m4;
        QuaternionToMatrix(q, m4);
        // Entries outside the rotation block: 3 and 12 must be zero, and the corner element 15
        // must be one.
        EXPECT_EQ(m4[3], 0.0f);
        EXPECT_EQ(m4[12], 0.0f);
        EXPECT_EQ(m4[15], 1.0f);
        MatrixToQuaternion(m4, back);
        ASSERT_TRUE(SameRotation(back, q, 1e-5f));
    }
}

TEST(Quaternion, MatrixToQuaternionOfIdentityAndHalfTurns)
{
    Quaternionf q;
    Matrix3x3ToQuaternion(Matrix3x3f::identity, q);
    EXPECT_EQ(q, Quaternionf(0, 0, 0, 1));

    // Trace -1: the largest diagonal element picks the component.
    struct Case { Matrix3x3f m; Quaternionf expected; };
    // Each matrix gives r = sqrt(1 + 1 + 1 + 1) = 2, so the chosen component is 1 and the others
    // are exactly 0, with a different diagonal element selected each time.
    const Case cases[] = {
        {Matrix3x3f(1, 0, 0, 0, -1, 0, 0, 0, -1), Quaternionf(1, 0, 0, 0)},
        {Matrix3x3f(-1, 0, 0, 0, 1, 0, 0, 0, -1), Quaternionf(0, 1, 0, 0)},
        {Matrix3x3f(-1, 0, 0, 0, -1, 0, 0, 0, 1), Quaternionf(0, 0, 1, 0)},
    };
    for (const Case& c : cases)
    {
        Matrix3x3ToQuaternion(c.m, q);
        EXPECT_EQ(q, c.expected);
    }
}

TEST(Quaternion, LookDirectionBuildsRotationOrLeavesOutputUntouched)
{
    // A marker no successful call would produce, used to detect a write on failure.
    Quaternionf out(9, 9, 9, 9);
    // Up is parallel to forward, so the two span no plane and fix no orientation; the next call
    // fails because forward has no length.
    EXPECT_FALSE(QuaternionFromLookDirection(Vector3f(0, 1, 0), Vector3f(0, 2, 0), out));
    EXPECT_EQ(out, Quaternionf(9, 9, 9, 9));
    EXPECT_FALSE(QuaternionFromLookDirection(Vector3f(0, 0, 0), Vector3f(0, 1, 0), out));
    EXPECT_EQ(out, Quaternionf(9, 9, 9, 9));

    ASSERT_TRUE(QuaternionFromLookDirection(Vector3f(1, 0, 0), Vector3f(0, 1, 0), out));
    // The rotation carries the z axis onto forward and the y axis onto up.
    EXPECT_TRUE(VectorsNear(RotateVectorByQuat(out, Vector3f(0, 0, 1)), Vector3f(1, 0, 0), 1e-6f));
    EXPECT_TRUE(VectorsNear(RotateVectorByQuat(out, Vector3f(0, 1, 0)), Vector3f(0, 1, 0), 1e-6f));
}

TEST(Quaternion, FromToRotationTurnsFromIntoTo)
{
    struct Case { Vector3f from, to; };
    // Besides ordinary pairs, two cases point in opposite directions, where the vectors alone do
    // not determine an axis, and one pair is equal, which needs no turn.
    const Case cases[] = {
        {Vector3f(1, 0, 0), Vector3f(0, 1, 0)},
        {Normalize(Vector3f(1, 2, 3)), Normalize(Vector3f(-2, 0.5f, 1))},
        {Vector3f(1, 0, 0), Vector3f(-1, 0, 0)},
        {Vector3f(0, 0, 1), Vector3f(0, 0, -1)},
        {Vector3f(0, 1, 0), Vector3f(0, 1, 0)},
    };
    for (const Case& c : cases)
    {
        Quaternionf q = FromToRotation(c.from, c.to);
        EXPECT_NEAR(Magnitude(q), 1.0f, 1e-6f);
        EXPECT_TRUE(VectorsNear(RotateVectorByQuat(q, c.from), c.to, 1e-5f));
        // Lengths 3 and 0.5 must drop out, leaving a rotation that still takes the unit from
        // vector to the unit to vector.
        Quaternionf scaled = FromToRotationNormalized(c.from * 3.0f, c.to * 0.5f);
        EXPECT_TRUE(VectorsNear(RotateVectorByQuat(scaled, c.from), c.to, 1e-5f));
    }
}

TEST(Quaternion, FromToRotationNormalizedOfShortVectorIsIdentity)
{
    EXPECT_EQ(FromToRotationNormalized(Vector3f(0, 0, 0), Vector3f(0, 1, 0)), Quaternionf(0, 0, 0, 1));
    // 0.000009 is just under the limit of 0.00001, and it is the second vector that is short here,
    // so both lengths are covered.
    EXPECT_EQ(FromToRotationNormalized(Vector3f(1, 0, 0), Vector3f(0, 0.000009f, 0)), Quaternionf(0, 0, 0, 1));
}
