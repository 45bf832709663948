// Degenerate-safe vector operations.
#include "Runtime/Math/VectorUtility.h"

#include "Runtime/Math/MathTestUtilities.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

namespace
{
    const float kPi = 3.14159265358979f;
}

TEST(VectorUtility, OrthoNormalVectorFastIsPerpendicularUnit)
{
    // The x and y axes take the branch that leaves z at zero; the other four have |z| above 0.7071
    // and take the one that leaves x at zero.
    const Vector3f normals[] = {Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, 1), Vector3f(0, 0, -1), Normalize(Vector3f(1, 2, 3)), Normalize(Vector3f(0.1f, -0.2f, 0.97f))};
    for (const Vector3f& n : normals)
    {
        Vector3f p = OrthoNormalVectorFast(n);
        EXPECT_NEAR(Dot(p, n), 0.0f, 1e-6f);
        EXPECT_NEAR(Magnitude(p), 1.0f, 1e-6f);
    }
    // Pins the sign as well as the axis, since callers see which of the two perpendiculars they
    // get.
    EXPECT_EQ(OrthoNormalVectorFast(Vector3f(0, 0, 1)), Vector3f(0, -1, 0));
    EXPECT_EQ(OrthoNormalVectorFast(Vector3f(1, 0, 0)), Vector3f(0, 1, 0));
}

TEST(VectorUtility, OrthoNormalizeTwoVectors)
{
    // A zero normal becomes the x axis, to which this tangent is already perpendicular.
    Vector3f normal(0, 0, 0), tangent(0, 1, 0);
    OrthoNormalize(normal, tangent);
    EXPECT_EQ(normal, Vector3f(1, 0, 0));
    EXPECT_EQ(tangent, Vector3f(0, 1, 0));

    // Nothing of a parallel tangent is left after the projection, so the fallback perpendicular
    // must appear.
    normal = Vector3f(0, 0, 2);
    tangent = Vector3f(0, 0, 5);
    OrthoNormalize(normal, tangent);
    EXPECT_EQ(normal, Vector3f(0, 0, 1));
    EXPECT_EQ(tangent, OrthoNormalVectorFast(normal));

    // Removing the x part of (1, 1, 0) leaves (0, 1, 0).
    normal = Vector3f(3, 0, 0);
    tangent = Vector3f(1, 1, 0);
    OrthoNormalize(normal, tangent);
    EXPECT_TRUE(VectorsNear(tangent, Vector3f(0, 1, 0), 1e-6f));
}

TEST(VectorUtility, OrthoNormalizeThreeVectors)
{
    // The tangent loses its y part and becomes the x axis; the binormal then loses 5 along x and 1
    // along y, leaving zero.
    Vector3f normal(0, 2, 0), tangent(1, 1, 0), binormal(5, 1, 0);
    OrthoNormalize3(normal, tangent, binormal);
    EXPECT_TRUE(VectorsNear(normal, Vector3f(0, 1, 0), 1e-6f));
    EXPECT_TRUE(VectorsNear(tangent, Vector3f(1, 0, 0), 1e-6f));
    // The binormal lay in the plane of the other two.
    EXPECT_EQ(binormal, Cross(normal, tangent));

    // Independent but skewed inputs need no fallback, so the checked and unchecked versions must
    // agree.
    normal = Vector3f(1, 0.2f, 0);
    tangent = Vector3f(0.3f, 1, 0.1f);
    binormal = Vector3f(0.2f, 0.1f, 1);
    Vector3f n2 = normal, t2 = tangent, b2 = binormal;
    OrthoNormalize3(normal, tangent, binormal);
    EXPECT_NEAR(Dot(normal, tangent), 0.0f, 1e-6f);
    EXPECT_NEAR(Dot(normal, binormal), 0.0f, 1e-6f);
    EXPECT_NEAR(Dot(tangent, binormal), 0.0f, 1e-6f);
    EXPECT_NEAR(Magnitude(binormal), 1.0f, 1e-6f);
    OrthoNormalize3Unchecked(n2, t2, b2);
    EXPECT_TRUE(VectorsNear(b2, binormal, 1e-6f));
}

TEST(VectorUtility, OrthoNormalize3UncheckedGivesNonFiniteForZeroInput)
{
    Vector3f normal(0, 0, 0), tangent(0, 1, 0), binormal(0, 0, 1);
    OrthoNormalize3Unchecked(normal, tangent, binormal);
    EXPECT_FALSE(IsFinite(normal));
}

TEST(VectorUtility, MoveTowards)
{
    // The distance equals the step exactly, which must return the target because the comparison is
    // inclusive.
    EXPECT_EQ(MoveTowards(Vector3f(1, 1, 1), Vector3f(1.5f, 1, 1), 0.5f), Vector3f(1.5f, 1, 1));
    EXPECT_EQ(MoveTowards(Vector3f(0, 0, 0), Vector3f(0.1f, 0.2f, 0.3f), 10.0f), Vector3f(0.1f, 0.2f, 0.3f));
    EXPECT_TRUE(VectorsNear(MoveTowards(Vector3f(0, 0, 0), Vector3f(0, 4, 0), 1.0f), Vector3f(0, 1, 0), 1e-6f));
    // A negative step moves away from the target: distance 2 with step -1 scales the difference by
    // -0.5 and gives (3, 0, 0).
    EXPECT_EQ(MoveTowards(Vector3f(2, 0, 0), Vector3f(0, 0, 0), -1.0f), Vector3f(2, 0, 0) + Vector3f(-2, 0, 0) * (-1.0f / 2.0f));
}

TEST(VectorUtility, RotateTowardsStepsAngleAndLength)
{
    // The right angle between the inputs is cut to 45 degrees, and the length grows from 1 to 1.5
    // independently of it.
    Vector3f result = RotateTowards(Vector3f(1, 0, 0), Vector3f(0, 2, 0), kPi / 4, 0.5f);
    EXPECT_NEAR(Magnitude(result), 1.5f, 1e-5f);
    EXPECT_TRUE(VectorsNear(result / 1.5f, Normalize(Vector3f(1, 1, 0)), 1e-5f));

    // Both limits exceed what is needed, so the angle stops at 90 degrees and the length at 2.
    Vector3f reached = RotateTowards(Vector3f(1, 0, 0), Vector3f(0, 2, 0), kPi, 5.0f);
    EXPECT_TRUE(VectorsNear(reached, Vector3f(0, 2, 0), 1e-5f));

    Vector3f shrinking = RotateTowards(Vector3f(0, 0, 4), Vector3f(0, 1, 0), 0.1f, 1.0f);
    EXPECT_NEAR(Magnitude(shrinking), 3.0f, 1e-5f);

    // Opposite vectors leave the plane of rotation open, so the test asks only for a perpendicular
    // result of unchanged length.
    Vector3f opposite = RotateTowards(Vector3f(1, 0, 0), Vector3f(-1, 0, 0), kPi / 2, 0.0f);
    EXPECT_NEAR(Dot(opposite, Vector3f(1, 0, 0)), 0.0f, 1e-5f);
    EXPECT_NEAR(Magnitude(opposite), 1.0f, 1e-5f);

    // A zero vector has no direction to rotate, so the step is the linear one.
    EXPECT_EQ(RotateTowards(Vector3f(0, 0, 0), Vector3f(0, 3, 0), 1.0f, 1.0f), Vector3f(0, 1, 0));
}

TEST(VectorUtility, SlerpVector3)
{
    Vector3f half = SlerpVector3(Vector3f(1, 0, 0), Vector3f(-1, 0, 0), 0.5f);
    EXPECT_NEAR(Magnitude(half), 1.0f, 1e-6f);
    EXPECT_NEAR(half.x, 0.0f, 1e-6f);

    // Halfway between lengths 2 and 4 is 3, at 45 degrees.
    Vector3f quarter = SlerpVector3(Vector3f(2, 0, 0), Vector3f(0, 4, 0), 0.5f);
    EXPECT_TRUE(VectorsNear(quarter, Normalize(Vector3f(1, 1, 0)) * 3.0f, 1e-5f));
    // Twice the right angle ends on the negative x axis, which shows that t may pass 1.
    Vector3f beyond = SlerpVector3(Vector3f(1, 0, 0), Vector3f(0, 1, 0), 2.0f);
    EXPECT_TRUE(VectorsNear(beyond, Vector3f(-1, 0, 0), 1e-5f));

    // A zero or parallel input takes the linear path, which is exact for these values.
    EXPECT_EQ(SlerpVector3(Vector3f(0, 0, 0), Vector3f(0, 2, 0), 0.25f), Vector3f(0, 0.5f, 0));
    EXPECT_EQ(SlerpVector3(Vector3f(1, 0, 0), Vector3f(3, 0, 0), 0.5f), Vector3f(2, 0, 0));
}

TEST(VectorUtility, NormalizeByLargestComponentAvoidsUnderflowAndOverflow)
{
    float inverseLength = -1;
    // The square of 1e-30 is too small for a float; dividing by the largest component first leaves
    // 1 and no squares of tiny numbers.
    EXPECT_EQ(NormalizeByLargestComponent(Vector3f(1e-30f, 0, 0), inverseLength, 0.0f), Vector3f(1, 0, 0));
    EXPECT_FLOAT_EQ(inverseLength, 1e30f);

    // Squaring FLT_MAX would overflow, but the scaled components are 1 and -1.
    Vector3f huge = NormalizeByLargestComponent(Vector3f(FLT_MAX, -FLT_MAX, 0), inverseLength, 0.0f);
    EXPECT_TRUE(VectorsNear(huge, Vector3f(0.70710677f, -0.70710677f, 0), 1e-6f));

    // The sole component lies below epsilon, so the substitute axis and a zero inverse length come
    // back.
    EXPECT_EQ(NormalizeByLargestComponent(Vector3f(0.000001f, 0, 0), inverseLength, 0.00001f), Vector3f(0, 1, 0));
    EXPECT_EQ(inverseLength, 0.0f);

    Vector3f v = NormalizeByLargestComponent(Vector3f(3, -4, 0), inverseLength, 0.00001f);
    EXPECT_TRUE(VectorsNear(v, Vector3f(0.6f, -0.8f, 0), 1e-6f));
    EXPECT_FLOAT_EQ(inverseLength, 0.2f);
    EXPECT_TRUE(VectorsNear(NormalizeByLargestComponentDefault(Vector3f(0, 0, -7)), Vector3f(0, 0, -1), 0.0f));
}

TEST(VectorUtility, NormalizeByLargestComponentTiesPreferEarlierAxis)
{
    float inverseLength;
    // All magnitudes are 2, so x is chosen as the largest; its negative sign must survive the
    // division by a magnitude.
    Vector3f v = NormalizeByLargestComponent(Vector3f(-2, 2, 2), inverseLength, 0.0f);
    EXPECT_FLOAT_EQ(v.x, -0.57735026f);
    EXPECT_FLOAT_EQ(v.y, 0.57735026f);
    EXPECT_FLOAT_EQ(inverseLength, 0.57735026f / 2.0f);
}

TEST(VectorUtility, CompareApproximately4IsInclusive)
{
    // The largest difference is exactly 0.5, so equality with epsilon passes and 0.49 fails.
    const float a[4] = {1, 2, 3, 4}, b[4] = {1.5f, 2, 3, 3.5f};
    EXPECT_TRUE(CompareApproximately4(a, b, 0.5f));
    EXPECT_FALSE(CompareApproximately4(a, b, 0.49f));
}
