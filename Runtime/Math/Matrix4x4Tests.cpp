// 4x4 matrix builders, products, inverses, classification, decompositions and transforms.
#include "Runtime/Math/Matrix4x4.h"

#include "Runtime/Math/MathTestUtilities.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Quaternion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
    // Checks Matrix4x4f and the free functions around it against hand-written matrices, against
    // one another and through round trips such as a matrix times its inverse. Two helpers supply
    // shared inputs: rotations computed from an index, and one matrix without special structure
    // for code that must not assume an affine last row. Each test builds its own matrices, so
    // tests can run in any order. A tolerance of zero demands an exact match, while the small ones
    // leave room for float rounding.
    const float kPi = 3.14159265358979f;

    // Turns an index into a repeatable unit quaternion; the differing sine and cosine frequencies
    // vary both axis and angle. Index 0 gives about (0, 1, 0.42, 1.8) before normalizing.
    Quaternionf SampleRotation(int i)
    {
        return Normalize(Quaternionf(std::sin(0.7f * i), std::cos(1.3f * i), 0.5f * std::sin(2.1f * i + 1), 0.8f + std::cos(0.4f * i)));
    }

    // The last row is (0.25, 0, 1, 2), so an algorithm that takes it for (0, 0, 0, 1) fails on
    // this matrix. The entries are all exact in binary, which lets the determinant test compare
    // without a tolerance.
    Matrix4x4f GeneralMatrix()
    {
        return Matrix4x4f(2, -1, 0.5f, 3, 1, 3, 4, -2, 0, 5, -2, 1, 0.25f, 0, 1, 2);
    }
}

TEST(Matrix4x4, IsSixteenPlainFloats)
{
    // At 64 and 36 bytes there is no room for padding or a virtual table pointer beside the 16 and
    // 9 floats.
    EXPECT_EQ(sizeof(Matrix4x4f), 64u);
    EXPECT_EQ(sizeof(Matrix3x3f), 36u);
}

TEST(Matrix4x4, RowMajorConstructorStoresColumnMajor)
{
    // Arguments are read row by row, but element (row, column) is stored at column * 4 + row. The
    // 5 opens row 1 and lands at index 1; the 4 closing row 0 lands at index 12.
    Matrix4x4f m(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
    EXPECT_EQ(m[1], 5.0f);
    EXPECT_EQ(m[4], 2.0f);
    EXPECT_EQ(m[12], 4.0f);
    EXPECT_EQ(m.Get(2, 3), 12.0f);
}

TEST(Matrix4x4, FromMatrix3x3FillsUpperLeftOnly)
{
    Matrix3x3f m3(1, 2, 3, 4, 5, 6, 7, 8, 9);
    // The added row and column must come from the identity, with 1 in the corner, so that the
    // result still works as an affine transform.
    Matrix4x4f m(m3);
    EXPECT_TRUE(MatricesNear(m, Matrix4x4f(1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0, 0, 0, 0, 1), 0.0f));
}

TEST(Matrix4x4, BuildersPlaceAxesAndTranslation)
{
    Matrix4x4f m;
    // The axes become columns 0 to 2 and the position column 3, so each row of the expected matrix
    // reads one component across all four vectors.
    m.SetPositionAndAxes(Vector3f(7, 8, 9), Vector3f(1, 2, 3), Vector3f(4, 5, 6), Vector3f(-1, -2, -3));
    EXPECT_TRUE(MatricesNear(m, Matrix4x4f(1, 4, -1, 7, 2, 5, -2, 8, 3, 6, -3, 9, 0, 0, 0, 1), 0.0f));
    // Now the axes become rows. The matrix is reused, so the 7, 8, 9 left in the last column must
    // be cleared by this call.
    m.SetBasisTransposed(Vector3f(1, 2, 3), Vector3f(4, 5, 6), Vector3f(-1, -2, -3));
    EXPECT_TRUE(MatricesNear(m, Matrix4x4f(1, 2, 3, 0, 4, 5, 6, 0, -1, -2, -3, 0, 0, 0, 0, 1), 0.0f));
    m.SetTranslate(Vector3f(1, 2, 3));
    EXPECT_EQ(m.MultiplyPoint3(Vector3f(1, 1, 1)), Vector3f(2, 3, 4));
    // A direction ignores the translation column, so it comes back unchanged where the point above
    // moved to (2, 3, 4).
    EXPECT_EQ(m.MultiplyVector3(Vector3f(1, 1, 1)), Vector3f(1, 1, 1));
    m.SetScale(Vector3f(2, 3, 4));
    EXPECT_EQ(m.MultiplyPoint3(Vector3f(1, 1, 1)), Vector3f(2, 3, 4));
    EXPECT_EQ(m[15], 1.0f);
}

TEST(Matrix4x4, TRSTransformsScaleThenRotationThenTranslation)
{
    Quaternionf q = SampleRotation(3);
    Matrix4x4f m;
    m.SetTRS(Vector3f(1, -2, 3), q, Vector3f(2, 3, 4));
    Vector3f p(0.5f, 1.5f, -2.0f);
    // The expected value spells the order out: scale in local axes, then rotate, then translate.
    // With a non-uniform scale, swapping the first two steps would give another point.
    EXPECT_TRUE(VectorsNear(m.MultiplyPoint3(p), RotateVectorByQuat(q, Scale(p, Vector3f(2, 3, 4))) + Vector3f(1, -2, 3), 1e-5f));

    Matrix4x4f forward, inverse, product;
    forward.SetTranslationRotation(Vector3f(1, -2, 3), q);
    // Takes the same position and rotation as the forward matrix and must build its inverse
    // directly, which the product with the forward matrix proves.
    inverse.SetInverseTranslationRotation(Vector3f(1, -2, 3), q);
    MultiplyMatrices4x4(inverse, forward, product);
    EXPECT_TRUE(product.IsIdentity(1e-5f));
}

TEST(Matrix4x4, ProjectionBuildersFollowOpenGLConventions)
{
    Matrix4x4f m;
    // At 90 degrees and aspect 1 both focal terms are 1 / tan(45) = 1. Index 11 is row 3, column
    // 2: its -1 makes clip w equal to -z, so visible points have negative z.
    m.SetPerspective(90.0f, 1.0f, 0.1f, 100.0f);
    EXPECT_NEAR(m[0], 1.0f, 1e-6f);
    EXPECT_NEAR(m[5], 1.0f, 1e-6f);
    EXPECT_EQ(m[11], -1.0f);
    EXPECT_EQ(m[15], 0.0f);
    // The near plane maps to depth -1, the far plane to +1.
    auto depth = [&m](float z) {
        // Evaluates clip rows 2 and 3 for a point on the view axis, where x and y are 0, and then
        // does the perspective divide. The matrix is captured by reference, so it must not be
        // rebuilt before the calls.
        float clipZ = m[2] * 0 + m[10] * z + m[14];
        float clipW = m[11] * z + m[15];
        return clipZ / clipW;
    };
    EXPECT_NEAR(depth(-0.1f), -1.0f, 1e-5f);
    EXPECT_NEAR(depth(-100.0f), 1.0f, 1e-4f);

    m.SetPerspective(60.0f, 2.0f, 1.0f, 10.0f);
    // The angle is vertical: 1 / tan(30) = 1.7320508 goes to y unchanged, while x is divided by
    // the aspect of 2.
    EXPECT_NEAR(m[5], 1.7320508f, 1e-5f);
    EXPECT_NEAR(m[0], 1.7320508f / 2.0f, 1e-5f);

    m.SetOrtho(-2, 2, -1, 1, 0.5f, 10);
    // Distances are positive but the view looks down negative z, so the far distance 10 is the
    // point z = -10 and maps to +1.
    EXPECT_TRUE(VectorsNear(m.MultiplyPoint3(Vector3f(2, 1, -10)), Vector3f(1, 1, 1), 1e-6f));
    EXPECT_TRUE(VectorsNear(m.MultiplyPoint3(Vector3f(-2, -1, -0.5f)), Vector3f(-1, -1, -1), 1e-6f));
}

TEST(Matrix4x4, DecomposeProjectionGivesBackFrustum)
{
    struct Case { float left, right, bottom, top, zNear, zFar; };
    // Covers a symmetric volume, off-centre ones and a range with a negative near distance.
    const Case cases[] = {
        {-1, 1, -1, 1, 0.3f, 1000},
        {-2, 3, -0.5f, 1.5f, 1, 50},
        {0.1f, 0.4f, -0.3f, -0.1f, 0.05f, 20},
        {-100, 100, -50, 50, -10, 10},
    };
    for (const Case& c : cases)
    {
        for (bool ortho : {true, false})
        {
            // A perspective frustum needs a positive near distance, so the -10 to 10 case runs as
            // orthographic only.
            if (!ortho && c.zNear <= 0)
                continue;
            Matrix4x4f m;
            if (ortho)
                m.SetOrtho(c.left, c.right, c.bottom, c.top, c.zNear, c.zFar);
            else
                m.SetFrustum(c.left, c.right, c.bottom, c.top, c.zNear, c.zFar);
            FrustumPlanes p = DecomposeProjection(m);
            // The allowed error grows with the far distance: 0.1 for a far plane at 1000, and ten
            // times that for the far plane itself. With near 0.3 and far 1000 the perspective
            // depth term is about -1.0006, so far depends on a tiny difference from -1 and
            // magnifies rounding.
            float tolerance = 1e-4f * std::max(1.0f, std::fabs(c.zFar));
            EXPECT_NEAR(p.left, c.left, tolerance) << ortho;
            EXPECT_NEAR(p.right, c.right, tolerance) << ortho;
            EXPECT_NEAR(p.bottom, c.bottom, tolerance) << ortho;
            EXPECT_NEAR(p.top, c.top, tolerance) << ortho;
            EXPECT_NEAR(p.zNear, c.zNear, tolerance) << ortho;
            EXPECT_NEAR(p.zFar, c.zFar, tolerance * 10) << ortho;
        }
    }
}

TEST(Matrix4x4, InvertGivesInverseAndSingularGivesZeros)
{
    Matrix4x4f m = GeneralMatrix(), inverse, product;
    ASSERT_TRUE(Matrix4x4f::Invert(m, inverse));
    MultiplyMatrices4x4(m, inverse, product);
    EXPECT_TRUE(product.IsIdentity(1e-5f));

    Matrix4x4f identityInverse;
    ASSERT_TRUE(Matrix4x4f::Invert(Matrix4x4f::identity, identityInverse));
    EXPECT_TRUE(MatricesNear(identityInverse, Matrix4x4f::identity, 0.0f));

    // Clearing row 2 makes the determinant exactly zero while the other rows stay ordinary.
    Matrix4x4f singular = m;
    for (int c = 0; c < 4; ++c)
        singular.Get(2, c) = 0.0f;
    // Starting from the identity shows that a failed inversion really writes zeros rather than
    // leaving the output untouched.
    Matrix4x4f out = Matrix4x4f::identity;
    EXPECT_FALSE(Matrix4x4f::Invert(singular, out));
    Matrix4x4f zero;
    zero.SetZero();
    EXPECT_TRUE(MatricesNear(out, zero, 0.0f));
}

TEST(Matrix4x4, InvertNeedsPivotingForZeroLeadingElement)
{
    // This permutation swaps rows 0 and 1 and rows 2 and 3, so it is its own inverse. The first
    // diagonal element is 0, and after the first swap the third is too, so elimination without row
    // exchanges would divide by zero.
    Matrix4x4f m(0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0);
    Matrix4x4f inverse;
    ASSERT_TRUE(Matrix4x4f::Invert(m, inverse));
    EXPECT_TRUE(MatricesNear(inverse, m, 0.0f));
}

TEST(Matrix4x4, InvertInPlaceIsAllowed)
{
    Matrix4x4f m = GeneralMatrix(), expected;
    Matrix4x4f::Invert(m, expected);
    // Source and destination are the same object, so the input must be fully read before results
    // overwrite it. The expected inverse comes from a separate output and must match exactly.
    ASSERT_TRUE(Matrix4x4f::Invert(m, m));
    EXPECT_TRUE(MatricesNear(m, expected, 0.0f));
}

TEST(Matrix4x4, InvertAffineRejectsNearlySingularPart)
{
    struct Case { float determinant; bool succeeds; };
    // The rejection limit lies between 1e-13 and 1e-12, with 1e-12 itself still accepted.
    const Case cases[] = {{1e-13f, false}, {1e-12f, true}, {0.0f, false}, {2.0f, true}};
    for (const Case& c : cases)
    {
        Matrix4x4f m;
        m.SetScale(Vector3f(c.determinant, 1, 1));
        // Translating after the scale puts non-zero values in the last column, so the zero check
        // on failure covers more than the 3x3 part.
        m.Translate(Vector3f(1, 2, 3));
        Matrix4x4f out = Matrix4x4f::identity;
        EXPECT_EQ(Matrix4x4f::InvertAffine(m, out), c.succeeds) << c.determinant;
        if (!c.succeeds)
        {
            for (int i = 0; i < 16; ++i)
                EXPECT_EQ(out[i], 0.0f);
        }
    }
}

TEST(Matrix4x4, InvertAffineMatchesGeneralInverse)
{
    Matrix4x4f m;
    // The scale mirrors z, giving a determinant of 0.5 * 2 * -3 = -3, so the affine path must also
    // cope with a negative determinant. The last row stays (0, 0, 0, 1), which that path relies
    // on.
    m.SetTRS(Vector3f(3, -1, 2), SampleRotation(5), Vector3f(0.5f, 2, -3));
    Matrix4x4f affine, general;
    ASSERT_TRUE(Matrix4x4f::InvertAffine(m, affine));
    ASSERT_TRUE(Matrix4x4f::Invert(m, general));
    EXPECT_TRUE(MatricesNear(affine, general, 1e-5f));
}

TEST(Matrix4x4, DeterminantOfKnownMatrices)
{
    Matrix4x4f m;
    m.SetScale(Vector3f(2, 3, 4));
    EXPECT_EQ(m.GetDeterminant(), 24.0f);
    // Rotation contributes 1 and translation nothing, so the scale product 1 * -2 * 1 is what
    // remains.
    m.SetTRS(Vector3f(5, 5, 5), SampleRotation(2), Vector3f(1, -2, 1));
    EXPECT_NEAR(m.GetDeterminant(), -2.0f, 1e-5f);
    EXPECT_EQ(GeneralMatrix().GetDeterminant(), -123.875f);
}

TEST(Matrix4x4, ProductsAgree)
{
    Matrix4x4f a, b;
    a.SetTRS(Vector3f(1, 2, 3), SampleRotation(1), Vector3f(2, 1, 0.5f));
    b.SetTRS(Vector3f(-3, 0, 1), SampleRotation(4), Vector3f(1, 3, 1));
    Matrix4x4f full, affine, scalar, operatorProduct = a;
    MultiplyMatrices4x4(a, b, full);
    // May be compared with the full product only because both inputs have an affine last row.
    MultiplyAffineMatrices(a, b, affine);
    MultiplyMatrices4x4Scalar(a, b, scalar);
    operatorProduct *= b;
    EXPECT_TRUE(MatricesNear(affine, full, 1e-5f));
    EXPECT_TRUE(MatricesNear(scalar, full, 1e-5f));
    EXPECT_TRUE(MatricesNear(operatorProduct, full, 0.0f));

    Matrix4x4f as[2] = {a, b}, bs[2] = {b, a}, outs[2], based[2];
    MultiplyMatrixArray4x4(as, bs, outs, 2);
    EXPECT_TRUE(MatricesNear(outs[0], full, 0.0f));
    // Each result is base * as[i] * bs[i], so element 0 is b * (a * b). The tolerance is looser
    // because grouping the products differently rounds differently.
    MultiplyMatrixArrayWithBase4x4(b, as, bs, based, 2);
    Matrix4x4f expected;
    MultiplyMatrices4x4(b, full, expected);
    EXPECT_TRUE(MatricesNear(based[0], expected, 1e-4f));
}

TEST(Matrix4x4, ScaleAndTranslatePostMultiply)
{
    Matrix4x4f base = GeneralMatrix(), scale, translate, expected;
    scale.SetScale(Vector3f(2, -1, 3));
    translate.SetTranslate(Vector3f(1, 2, -4));

    Matrix4x4f scaled = base;
    // Post-multiplying scales whole columns, last row included: column 0 goes from (2, 1, 0, 0.25)
    // to (4, 2, 0, 0.5).
    scaled.Scale(Vector3f(2, -1, 3));
    MultiplyMatrices4x4(base, scale, expected);
    EXPECT_TRUE(MatricesNear(scaled, expected, 1e-6f));

    Matrix4x4f translated = base;
    // The last column becomes itself plus the other columns weighted by the offset. In row 3 that
    // is 2 + 0.25 * 1 + 0 * 2 + 1 * -4 = -1.75, so the bottom right element may not be assumed to
    // stay fixed.
    translated.Translate(Vector3f(1, 2, -4));
    MultiplyMatrices4x4(base, translate, expected);
    EXPECT_TRUE(MatricesNear(translated, expected, 1e-5f));
}

TEST(Matrix4x4, TransposeSwapsRowsAndColumns)
{
    Matrix4x4f m = GeneralMatrix(), into;
    m.TransposeInto(into);
    m.Transpose();
    EXPECT_TRUE(MatricesNear(m, into, 0.0f));
    EXPECT_EQ(m.Get(0, 3), GeneralMatrix().Get(3, 0));
    Matrix4x4f self = GeneralMatrix();
    // Writing into itself must not read elements that were already overwritten.
    self.TransposeInto(self);
    EXPECT_TRUE(MatricesNear(self, into, 0.0f));
}

TEST(Matrix4x4, ComparisonsAreInclusive)
{
    Matrix4x4f m = Matrix4x4f::identity;
    // One entry is off by exactly 0.5, a value without rounding, so a tolerance equal to the
    // difference tests the boundary itself.
    m[7] = 0.5f;
    EXPECT_TRUE(m.IsIdentity(0.5f));
    EXPECT_FALSE(m.IsIdentity(0.25f));
    EXPECT_TRUE(Matrix4x4f::NearlyEqual(m, Matrix4x4f::identity, 0.5f));
    EXPECT_FALSE(Matrix4x4f::NearlyEqual(m, Matrix4x4f::identity, 0.49f));
}

TEST(Matrix4x4, IsValidTRSChecksLastRow)
{
    Matrix4x4f m;
    m.SetPerspective(60, 1, 0.1f, 10);
    EXPECT_FALSE(m.IsValidTRS());
    m.SetTRS(Vector3f(1, 2, 3), SampleRotation(0), Vector3f(1, 2, 3));
    EXPECT_TRUE(m.IsValidTRS());
    // A last element of -1 still counts as valid, while 0.999 below does not.
    m[15] = -1.0f;
    EXPECT_TRUE(m.IsValidTRS());
    m[15] = 0.999f;
    EXPECT_FALSE(m.IsValidTRS());
}

TEST(Matrix4x4, ClassifyScale)
{
    struct Case { Vector3f scale; TransformScaleClass expected; };
    // Mirroring one axis leaves the lengths equal, so (-2, 2, 2) stays uniform. Zero lengths count
    // as non-uniform even when all three agree.
    const Case cases[] = {
        {Vector3f(1, 1, 1), kNoScaleTransform},
        {Vector3f(2, 2, 2), kUniformScaleTransform},
        {Vector3f(-2, 2, 2), kUniformScaleTransform},
        {Vector3f(1, 2, 1), kNonUniformScaleTransform},
        {Vector3f(0, 0, 0), kNonUniformScaleTransform},
        {Vector3f(1, 0, 1), kNonUniformScaleTransform},
    };
    for (const Case& c : cases)
    {
        Matrix4x4f m;
        m.SetTRS(Vector3f(4, 5, 6), SampleRotation(7), c.scale);
        EXPECT_EQ(m.ClassifyScale(0.00001f), c.expected) << c.scale.x << " " << c.scale.y << " " << c.scale.z;
    }
}

TEST(Matrix4x4, LossyScaleNegatesXForMirroredMatrix)
{
    Matrix4x4f m;
    m.SetTRS(Vector3f(0, 0, 0), SampleRotation(2), Vector3f(2, 3, 4));
    EXPECT_TRUE(VectorsNear(m.GetLossyScale(), Vector3f(2, 3, 4), 1e-5f));
    EXPECT_NEAR(m.GetAxisXLength(), 2.0f, 1e-6f);
    // Once rotated, the matrix no longer tells which axis was mirrored; only the negative
    // determinant, 2 * -3 * 4 = -24, shows it. The sign is therefore reported on x, giving (-2, 3,
    // 4) for a y mirror.
    m.SetTRS(Vector3f(0, 0, 0), SampleRotation(2), Vector3f(2, -3, 4));
    EXPECT_TRUE(VectorsNear(m.GetLossyScale(), Vector3f(-2, 3, 4), 1e-5f));
}

TEST(Matrix4x4, AdjustDepthRangeRebuildsDepthTerms)
{
    Matrix4x4f perspective, expected;
    perspective.SetPerspective(70, 1.5f, 0.3f, 100);
    // Only the depth range is passed, so the field of view and the kind of projection must be kept
    // from the existing matrix.
    perspective.AdjustDepthRange(1, 20);
    expected.SetPerspective(70, 1.5f, 1, 20);
    EXPECT_TRUE(MatricesNear(perspective, expected, 1e-6f));

    Matrix4x4f ortho;
    ortho.SetOrtho(-3, 3, -2, 2, 0.1f, 5);
    ortho.AdjustDepthRange(-1, 30);
    expected.SetOrtho(-3, 3, -2, 2, -1, 30);
    EXPECT_TRUE(MatricesNear(ortho, expected, 1e-6f));
}

TEST(Matrix4x4, MatrixToRotationOfScaledMatrixGivesRotation)
{
    for (int i = 0; i < 20; ++i)
    {
        Quaternionf q = SampleRotation(i);
        Matrix4x4f m;
        m.SetTRS(Vector3f(1, 2, 3), q, Vector3f(2, 3, 4));
        EXPECT_TRUE(SameRotation(MatrixToRotation(m), q, 1e-5f)) << i;
        m.SetTRS(Vector3f(1, 2, 3), q, Vector3f(1, 1, 1));
        EXPECT_TRUE(SameRotation(MatrixToRotation(m), q, 1e-5f)) << i;
    }
}

TEST(Matrix4x4, MatrixToRotationOfMirroredMatrixGivesProperRotation)
{
    struct Case { Vector3f scale; };
    // With equal lengths, as in (-1, 1, 1), the axis to flip is not unique. The loop therefore
    // checks properties of the result instead of one expected rotation.
    const Case cases[] = {{Vector3f(-2, 3, 4)}, {Vector3f(-1, 1, 1)}, {Vector3f(5, -0.5f, 2)}, {Vector3f(-1, -1, -1)}};
    for (const Case& c : cases)
    {
        for (int i = 0; i < 10; ++i)
        {
            Quaternionf q = SampleRotation(i);
            Matrix4x4f m;
            m.SetTRS(Vector3f(0, 0, 0), q, c.scale);
            Quaternionf r = MatrixToRotation(m);
            EXPECT_NEAR(Magnitude(r), 1.0f, 1e-5f);
            // The rotation flips back the mirrored axis with the smallest scale, so that what
            // is left, r^-1 m, is a symmetric stretch.
            Matrix3x3f rm, mm(m);
            // For a unit quaternion the conjugate is the inverse, hence the magnitude check first.
            QuaternionToMatrix3x3(Conjugate(r), rm);
            Matrix3x3f stretch = rm * mm;
            for (int a = 0; a < 3; ++a)
                for (int b = a + 1; b < 3; ++b)
                    EXPECT_NEAR(stretch.Get(a, b), stretch.Get(b, a), 1e-4f);
        }
    }
}

TEST(Matrix4x4, MatrixToRotationOfMirroredAxisWithSmallestScaleIsTheUnmirroredRotation)
{
    for (int i = 0; i < 10; ++i)
    {
        Quaternionf q = SampleRotation(i);
        Matrix4x4f m;
        // The mirrored x axis is also the shortest, so flipping it back restores q itself.
        m.SetTRS(Vector3f(0, 0, 0), q, Vector3f(-2, 3, 4));
        EXPECT_TRUE(SameRotation(MatrixToRotation(m), q, 1e-4f)) << i;
    }
}

TEST(Matrix4x4, MatrixToRotationOfShearedMatrixIsPolarRotation)
{
    // A symmetric positive definite stretch after a rotation: the polar rotation is the rotation.
    Matrix3x3f stretch(2.0f, 0.3f, -0.2f, 0.3f, 1.5f, 0.4f, -0.2f, 0.4f, 3.0f);
    for (int i = 0; i < 10; ++i)
    {
        Quaternionf q = SampleRotation(i);
        Matrix3x3f rotation;
        QuaternionToMatrix3x3(q, rotation);
        // The leading minors of the stretch are 2, 2.91 and 8.302, all positive, so the split into
        // rotation and stretch is unique. Orthonormalizing the columns one by one would generally
        // give another rotation.
        Matrix4x4f m(rotation * stretch);
        EXPECT_TRUE(SameRotation(MatrixToRotation(m), q, 1e-4f)) << i;
    }
}

TEST(Matrix4x4, TransformPointsHonoursStrides)
{
    struct Vertex { Vector3f position; float extra; };
    Vertex input[3] = {{Vector3f(1, 0, 0), 7}, {Vector3f(0, 1, 0), 8}, {Vector3f(0, 0, 1), 9}};
    Vertex output[3] = {};
    Matrix4x4f m;
    m.SetTRS(Vector3f(10, 20, 30), Quaternionf(0, 0, 0, 1), Vector3f(2, 2, 2));
    // The stride steps over the extra float. Point 1 becomes (0, 2, 0) + (10, 20, 30), and its
    // extra stays 0 because only positions may be written.
    TransformPoints(m, &input[0].position, sizeof(Vertex), &output[0].position, sizeof(Vertex), 3);
    EXPECT_EQ(output[1].position, Vector3f(10, 22, 30));
    EXPECT_EQ(output[1].extra, 0.0f);
    TransformDirections(m, &input[0].position, sizeof(Vertex), &output[0].position, sizeof(Vertex), 3);
    EXPECT_EQ(output[2].position, Vector3f(0, 0, 2));

    Vector3f packed[2] = {Vector3f(1, 1, 1), Vector3f(-1, 0, 2)}, packedOut[2];
    TransformPointsPacked(m, packed, packedOut, 2);
    EXPECT_EQ(packedOut[1], Vector3f(8, 20, 34));
    // Same inputs without the translation: (-1, 0, 2) is only doubled.
    TransformDirectionsPacked(m, packed, packedOut, 2);
    EXPECT_EQ(packedOut[1], Vector3f(-2, 0, 4));
}
