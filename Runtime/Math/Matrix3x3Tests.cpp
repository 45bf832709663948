// 3x3 matrix arithmetic and the rotation builders.
#include "Runtime/Math/Matrix3x3.h"

#include "Runtime/Math/MathTestUtilities.h"
#include "Runtime/Math/Matrix4x4.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
    // Checks 3x3 matrix arithmetic, the rotation builders, the 4x4 product and the robust inverse
    // against hand-worked values or an independent route to the same result. Tolerance 0 is used
    // where both sides come from the same arithmetic or from exact small numbers, and a small
    // epsilon where rounding may differ. Rotations are mostly judged by where they send a vector,
    // which also fixes handedness and order.
    const float kPi = 3.14159265358979f;
}

TEST(Matrix3x3, ElementLayoutIsColumnMajor)
{
    Matrix3x3f m;
    m.SetAxes(Vector3f(1, 2, 3), Vector3f(4, 5, 6), Vector3f(7, 8, 9));
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(m[i], float(i + 1));
    // Row 1 of column 2 is stored at 1 + 2 * 3 = 7, which holds 8.
    EXPECT_EQ(m.Get(1, 2), 8.0f);
    Matrix3x3f rows;
    rows.SetRows(Vector3f(1, 4, 7), Vector3f(2, 5, 8), Vector3f(3, 6, 9));
    EXPECT_TRUE(MatricesNear(rows, m, 0.0f));
}

TEST(Matrix3x3, SetFromMatrix4x4CopiesUpperLeftPart)
{
    float data[16];
    for (int i = 0; i < 16; ++i)
        data[i] = float(i);
    Matrix3x3f m{Matrix4x4f(data)};
    // Indices 3 and 7 are the bottom elements of the first two 4x4 columns, so they are skipped.
    const float expected[9] = {0, 1, 2, 4, 5, 6, 8, 9, 10};
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(m[i], expected[i]);
}

TEST(Matrix3x3, ScaleMultipliesColumns)
{
    Matrix3x3f m;
    m.SetAxes(Vector3f(1, 1, 1), Vector3f(1, 1, 1), Vector3f(1, 1, 1));
    m.Scale(Vector3f(2, 3, 4));
    EXPECT_EQ(m.GetColumn(0), Vector3f(2, 2, 2));
    EXPECT_EQ(m.GetColumn(2), Vector3f(4, 4, 4));
    Matrix3x3f s;
    s.SetScale(Vector3f(2, 3, 4));
    EXPECT_EQ(s.GetDeterminant(), 24.0f);
    s.MultiplyScalar(0.5f);
    // Halving all three columns divides the determinant by 8: 24 becomes 3.
    EXPECT_EQ(s.GetDeterminant(), 3.0f);
    EXPECT_EQ(s[4], 1.5f);
}

TEST(Matrix3x3, IsIdentityThresholdIsInclusive)
{
    Matrix3x3f m = Matrix3x3f::identity;
    // 0.25 is exact in binary, so the inclusive bound is tested without rounding noise.
    m[5] = 0.25f;
    EXPECT_TRUE(m.IsIdentity(0.25f));
    EXPECT_FALSE(m.IsIdentity(0.2f));
}

TEST(Matrix3x3, DeterminantFollowsTheSixProducts)
{
    Matrix3x3f m(2, -1, 0, 1, 3, 4, 0, 5, -2);
    // Row-wise: 2(3*-2 - 4*5) - (-1)(1*-2 - 0) + 0 = -52 - 2 = -54.
    EXPECT_EQ(m.GetDeterminant(), -54.0f);
}

TEST(Matrix3x3, InvertGivesInverseAndSingularGivesZeros)
{
    Matrix3x3f m(2, -1, 0, 1, 3, 4, 0, 5, -2);
    Matrix3x3f inverse = m;
    ASSERT_TRUE(inverse.Invert());
    EXPECT_TRUE(MatricesNear(m * inverse, Matrix3x3f::identity, 1e-6f));

    Matrix3x3f normal = m;
    ASSERT_TRUE(normal.InvertTranspose());
    Matrix3x3f transposed = inverse;
    transposed.Transpose();
    // Exact equality holds because InvertTranspose runs the same inversion and then the same
    // transpose.
    EXPECT_TRUE(MatricesNear(normal, transposed, 0.0f));

    // The second row is twice the first, so the determinant is 0.
    Matrix3x3f singular(1, 2, 3, 2, 4, 6, 0, 1, 1);
    EXPECT_FALSE(singular.Invert());
    EXPECT_TRUE(MatricesNear(singular, Matrix3x3f::zero, 0.0f));
}

TEST(Matrix3x3, ProductsComposeRightFactorFirst)
{
    Matrix3x3f a = AxisAngleMatrix(Vector3f(0, 0, 1), kPi / 2);
    Matrix3x3f b = AxisAngleMatrix(Vector3f(1, 0, 0), kPi / 2);
    Matrix3x3f ab = a;
    ab *= b;
    // b takes y to z and a leaves z alone, so the result is z; the opposite order would give -x,
    // which tells the two apart.
    EXPECT_TRUE(VectorsNear(ab.MultiplyVector3(Vector3f(0, 1, 0)), a.MultiplyVector3(b.MultiplyVector3(Vector3f(0, 1, 0))), 1e-6f));

    Matrix3x3f upper = a;
    upper.MultiplyUpper3x3(Matrix4x4f(b));
    EXPECT_TRUE(MatricesNear(upper, ab, 0.0f));
}

TEST(Matrix3x3, AxisAngleRotatesCounterClockwise)
{
    EXPECT_TRUE(VectorsNear(AxisAngleMatrix(Vector3f(0, 0, 1), kPi / 2).MultiplyVector3(Vector3f(1, 0, 0)), Vector3f(0, 1, 0), 1e-6f));
    EXPECT_TRUE(VectorsNear(AxisAngleMatrix(Vector3f(1, 0, 0), kPi / 2).MultiplyVector3(Vector3f(0, 1, 0)), Vector3f(0, 0, 1), 1e-6f));
    Vector3f axis = Normalize(Vector3f(1, 1, 1));
    // A third of a turn about the diagonal cycles the axes.
    EXPECT_TRUE(VectorsNear(AxisAngleMatrix(axis, 2 * kPi / 3).MultiplyVector3(Vector3f(1, 0, 0)), Vector3f(0, 1, 0), 1e-6f));
}

TEST(Matrix3x3, EulerToMatrixAppliesZThenXThenY)
{
    Matrix3x3f m;
    EulerToMatrix3x3(Vector3f(kPi / 2, 0, 0), &m);
    EXPECT_TRUE(VectorsNear(m.MultiplyVector3(Vector3f(0, 1, 0)), Vector3f(0, 0, 1), 1e-6f));

    Vector3f euler(0.3f, -1.1f, 2.0f);
    EulerToMatrix3x3(euler, &m);
    // The rightmost factor acts first, so this spells out z, then x, then y. Three unequal angles
    // make a swapped order or sign show up.
    Matrix3x3f expected = AxisAngleMatrix(Vector3f(0, 1, 0), euler.y) * AxisAngleMatrix(Vector3f(1, 0, 0), euler.x) * AxisAngleMatrix(Vector3f(0, 0, 1), euler.z);
    EXPECT_TRUE(MatricesNear(m, expected, 1e-6f));
}

TEST(Matrix3x3, FromToRotationMapsFromOntoTo)
{
    struct Case { Vector3f from, to; };
    // The first two pairs use the general formula. The other three are opposite directions: one on
    // the x axis, which needs the alternative perpendicular, and two away from it.
    const Case cases[] = {
        {Vector3f(1, 0, 0), Vector3f(0, 1, 0)},
        {Normalize(Vector3f(1, 2, 3)), Normalize(Vector3f(3, -1, 0.5f))},
        {Vector3f(1, 0, 0), Vector3f(-1, 0, 0)},
        {Normalize(Vector3f(0, 1, 1)), Normalize(Vector3f(0, -1, -1))},
        {Normalize(Vector3f(0.2f, 0.3f, -0.9f)), Normalize(Vector3f(-0.2f, -0.3f, 0.9f))},
    };
    for (const Case& c : cases)
    {
        Matrix3x3f m;
        m.SetFromToRotation(c.from, c.to);
        EXPECT_TRUE(VectorsNear(m.MultiplyVector3(c.from), c.to, 1e-5f));
        // A determinant of 1 rules out a reflection, which could also map from onto to.
        EXPECT_NEAR(m.GetDeterminant(), 1.0f, 1e-5f);
    }
    Matrix3x3f same;
    same.SetFromToRotation(Vector3f(0, 1, 0), Vector3f(0, 1, 0));
    // Parallel inputs take the branch that assigns the identity, so no tolerance is needed.
    EXPECT_TRUE(MatricesNear(same, Matrix3x3f::identity, 0.0f));
}

TEST(Matrix3x3, LookDirectionFailsForParallelUpAndZeroForward)
{
    struct Case { Vector3f forward, up; };
    // In order: up parallel to forward, a zero forward, and a forward of length 1e-6, below the
    // 1e-5 limit.
    const Case cases[] = {{Vector3f(0, 1, 0), Vector3f(0, 3, 0)}, {Vector3f(0, 0, 0), Vector3f(0, 1, 0)}, {Vector3f(0, 0, 0.000001f), Vector3f(0, 1, 0)}};
    for (const Case& c : cases)
    {
        // Starting from zeros proves that the failing call itself writes the identity.
        Matrix3x3f m = Matrix3x3f::zero;
        EXPECT_FALSE(MatrixFromLookDirection(c.forward, c.up, m));
        EXPECT_TRUE(MatricesNear(m, Matrix3x3f::identity, 0.0f));
    }
}

TEST(Matrix3x3, LookDirectionColumnsAreRightUpForward)
{
    Matrix3x3f m;
    ASSERT_TRUE(MatrixFromLookDirection(Vector3f(0, 0, 5), Vector3f(0, 2, 0), m));
    EXPECT_TRUE(MatricesNear(m, Matrix3x3f::identity, 1e-6f));
    // up leans towards forward here; the y column must still come out as (0, 1, 0), with that lean
    // removed.
    ASSERT_TRUE(MatrixFromLookDirection(Vector3f(1, 0, 0), Vector3f(0.5f, 1, 0), m));
    EXPECT_TRUE(VectorsNear(m.GetColumn(2), Vector3f(1, 0, 0), 1e-6f));
    EXPECT_TRUE(VectorsNear(m.GetColumn(0), Vector3f(0, 0, -1), 1e-6f));
    EXPECT_TRUE(VectorsNear(m.GetColumn(1), Vector3f(0, 1, 0), 1e-6f));
}

TEST(Matrix3x3, OrthoNormalizeMakesColumnsOrthonormal)
{
    Matrix3x3f m;
    m.SetAxes(Vector3f(2, 0.1f, 0), Vector3f(0.3f, 3, 0), Vector3f(0.2f, 0.1f, 0.5f));
    m.OrthoNormalize();
    Matrix3x3f transposed = m;
    transposed.Transpose();
    // The entries of M^T M are the dot products of the columns, so the identity means unit length
    // and mutual right angles.
    EXPECT_TRUE(MatricesNear(transposed * m, Matrix3x3f::identity, 1e-6f));
    // The first column keeps its direction and is only normalized; the others are adjusted to it.
    EXPECT_TRUE(VectorsNear(m.GetColumn(0), Normalize(Vector3f(2, 0.1f, 0)), 1e-6f));
}

TEST(Matrix3x3, MultiplyMatrices4x4AllowsOutputToAliasInputs)
{
    float lhsData[16], rhsData[16];
    for (int i = 0; i < 16; ++i)
    {
        lhsData[i] = float(i) * 0.5f - 3.0f;
        rhsData[i] = float((i * 7) % 11) - 4.0f;
    }
    const Matrix4x4f lhs(lhsData), rhs(rhsData);
    Matrix4x4f separate;
    MultiplyMatrices4x4(lhs, rhs, separate);
    Matrix4x4f scalar;
    MultiplyMatrices4x4Scalar(lhs, rhs, scalar);
    // The SIMD and scalar versions may round differently, hence the tolerance; the aliasing checks
    // below repeat one routine on equal inputs and must match exactly.
    EXPECT_TRUE(MatricesNear(separate, scalar, 1e-5f));

    Matrix4x4f intoLhs = lhs;
    MultiplyMatrices4x4(intoLhs, rhs, intoLhs);
    EXPECT_TRUE(MatricesNear(intoLhs, separate, 0.0f));
    Matrix4x4f intoRhs = rhs;
    MultiplyMatrices4x4(lhs, intoRhs, intoRhs);
    EXPECT_TRUE(MatricesNear(intoRhs, separate, 0.0f));
}

TEST(Matrix3x3, ZeroAngleIsAlwaysZero)
{
    EXPECT_EQ(ZeroAngle(1.5f), 0.0f);
    EXPECT_EQ(ZeroAngle(-7.0f), 0.0f);
}

TEST(Matrix3x3, RobustInverseInvertsRegularMatricesAndPseudoInvertsSingularOnes)
{
    Matrix3x3f rotation;
    EulerToMatrix3x3(Vector3f(0.3f, -0.7f, 1.1f), &rotation);
    struct Case
    {
        const char* name;
        Vector3f scale;
        // The expected inverse's scale (the rotation's transpose follows it); 0 for a lost axis.
        Vector3f inverseScale;
    };
    // The tiny case has a mean squared column length of 2e-24, above the 1e-30 cutoff, and a
    // scaled determinant near 0.7, so it takes the cofactor path. The lost axes have determinant 0
    // and reach the pseudo-inverse, while the all-zero matrix returns early.
    const Case cases[] = {
        {"regular", Vector3f(2, 0.5f, 3), Vector3f(0.5f, 2, 1.0f / 3.0f)},
        {"tiny but regular: the scaling keeps it exact", Vector3f(1e-12f, 2e-12f, 1e-12f), Vector3f(1e12f, 5e11f, 1e12f)},
        {"one lost axis", Vector3f(2, 0, 4), Vector3f(0.5f, 0, 0.25f)},
        {"two lost axes", Vector3f(0, 5, 0), Vector3f(0, 0.2f, 0)},
        {"nothing left", Vector3f(0, 0, 0), Vector3f(0, 0, 0)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // m = R S, so its (pseudo-)inverse is S+ R^T.
        Matrix3x3f m = rotation;
        m.Scale(c.scale);
        Matrix3x3f expected = rotation;
        expected.Transpose();
        Matrix3x3f inverseScale;
        inverseScale.SetScale(c.inverseScale);
        // With S+ on the left, row i of the transposed rotation is multiplied by inverseScale[i],
        // so a lost axis leaves a row of zeros.
        inverseScale *= expected;
        const Matrix3x3f inverse = InvertMatrix3x3Robust(m);
        // The allowed error grows with the largest expected scale: entries near 1e12 may differ by
        // 1e8, while results of size 1 or less keep 1e-4.
        const float largest = std::fmax(std::fabs(c.inverseScale.x), std::fmax(std::fabs(c.inverseScale.y), std::fabs(c.inverseScale.z)));
        for (int i = 0; i < 9; ++i)
            EXPECT_NEAR(inverseScale.m_Data[i], inverse.m_Data[i], 1e-4f * (largest > 1 ? largest : 1)) << "element " << i;
    }
}
