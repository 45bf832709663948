// Space conversions of hierarchy slots: the order of scale, rotation and translation, the mirror
// rule, zero scales, the polynomial sine and arctangent, and Euler angles in every order.
#include "Runtime/Scene/TransformSpaceConversions.h"

#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Scene/TransformTestUtilities.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace
{
    // Local values of one level, stored by Chain as they are given; the rotation need not be of
    // unit length, which one test below relies on.
    struct Level
    {
        Vector3f position;
        Quaternionf rotation;
        Vector3f scale;
    };

    // A chain root -> ... -> leaf in one hierarchy, each level with the given local values.
    class Chain
    {
    public:
        // Links each transform under the one made before it, so the list reads from root to leaf.
        // At least one level is needed, because the first transform is taken as the root.
        explicit Chain(std::initializer_list<Level> levels)
        {
            Transform* parent = nullptr;
            for (const Level& level : levels)
            {
                Transform* t = m_Tree.Make(parent);
                t->SetStoredLocalValues(level.position, level.rotation, level.scale);
                m_Transforms.push_back(t);
                parent = t;
            }
            // Loaded only after every link and local value is set, so the hierarchy is built from
            // the complete chain.
            m_Transforms[0]->OnLoaded();
        }
        // Asked of the root on each call instead of being kept, so a test sees the hierarchy the
        // root refers to at that moment.
        const TransformHierarchy& H() const { return *m_Transforms[0]->GetHierarchy(); }
        TransformHierarchy& H() { return *m_Transforms[0]->GetHierarchy(); }
        int32_t Leaf() const { return m_Transforms.back()->GetSlot(); }
        Transform* operator[](size_t i) const { return m_Transforms[i]; }

    private:
        // Owns the transforms; the vector below only borrows them in root-to-leaf order.
        TransformTree m_Tree;
        std::vector<Transform*> m_Transforms;
    };

    const Quaternionf kIdentity(0, 0, 0, 1);
    const Vector3f kOne(1, 1, 1);

    void ExpectNear(const Vector3f& expected, const Vector3f& actual, float tolerance, const char* what)
    {
        EXPECT_NEAR(expected.x, actual.x, tolerance) << what;
        EXPECT_NEAR(expected.y, actual.y, tolerance) << what;
        EXPECT_NEAR(expected.z, actual.z, tolerance) << what;
    }

    // Compares components, not angles, after bringing the actual value to the expected side. For
    // (0, 0, 0, 1) against (0, 0, 0, -1) the dot product is -1, so the actual value is negated and
    // the two match.
    void ExpectSameRotation(const Quaternionf& expected, const Quaternionf& actual, float tolerance, const char* what)
    {
        // q and -q are the same rotation.
        float sign = Dot(expected, actual) < 0.0f ? -1.0f : 1.0f;
        EXPECT_NEAR(expected.x, sign * actual.x, tolerance) << what;
        EXPECT_NEAR(expected.y, sign * actual.y, tolerance) << what;
        EXPECT_NEAR(expected.z, sign * actual.z, tolerance) << what;
        EXPECT_NEAR(expected.w, sign * actual.w, tolerance) << what;
    }

    // Takes three numbers from the caller's generator, so an added call shifts the rotations that
    // later calls receive.
    Quaternionf RandomRotation(std::mt19937& random)
    {
        std::uniform_real_distribution<float> angle(-3.0f, 3.0f);
        return EulerToQuaternion(Vector3f(angle(random), angle(random), angle(random)), kOrderZXY);
    }
}

TEST(TransformSpaceConversions, IdentityAncestorsGiveWorldValuesEqualToLocalValues)
{
    const Quaternionf rotation = NormalizeQuaternionSafe(Quaternionf(0.1f, 0.2f, 0.3f, 0.9f));
    // The leaf scale (2, 3, 4) must leave no trace in the results: a slot's own scale acts on what
    // lies in its space, not on its own position or rotation.
    Chain chain({{Vector3f(0, 0, 0), kIdentity, kOne}, {Vector3f(0, 0, 0), kIdentity, kOne}, {Vector3f(4, 5, 6), rotation, Vector3f(2, 3, 4)}});
    EXPECT_EQ(Vector3f(4, 5, 6), CalculateGlobalPosition(chain.H(), chain.Leaf()));
    EXPECT_EQ(rotation, CalculateGlobalRotation(chain.H(), chain.Leaf()));
    Vector3f position;
    Quaternionf both;
    CalculateGlobalPositionAndRotation(chain.H(), chain.Leaf(), position, both);
    EXPECT_EQ(Vector3f(4, 5, 6), position);
    EXPECT_EQ(rotation, both);
}

TEST(TransformSpaceConversions, EachLevelScalesThenRotatesThenTranslates)
{
    // (0, 0, 1, 1) is not a unit quaternion; walks never renormalise, so its matrix columns
    // (-1, 2, 0), (-2, -1, 0), (0, 0, 1) are used as they are and every product is exact.
    Chain chain({{Vector3f(10, 0, 0), Quaternionf(0, 0, 1, 1), Vector3f(2, 3, 4)}, {Vector3f(1, 1, 1), kIdentity, kOne}});
    // The child position (1, 1, 1) is scaled to (2, 3, 4), then rotated to 2 * (-1, 2, 0) + 3 *
    // (-2, -1, 0) + 4 * (0, 0, 1) = (-8, 1, 4), then moved by (10, 0, 0) to (2, 1, 4). Another
    // order of the steps gives another point.
    EXPECT_EQ(Vector3f(2, 1, 4), CalculateGlobalPosition(chain.H(), chain.Leaf()));
    EXPECT_EQ(Vector3f(2, 1, 4), TransformPointToGlobal(chain.H(), 0, Vector3f(1, 1, 1)));
    // A vector takes the same scale and rotation but no translation, so it stops at (-8, 1, 4).
    EXPECT_EQ(Vector3f(-8, 1, 4), TransformVectorToGlobal(chain.H(), 0, Vector3f(1, 1, 1)));
    Matrix4x4f m;
    CalculateGlobalMatrix(chain.H(), chain.Leaf(), m);
    EXPECT_EQ(Vector3f(2, 1, 4), m.GetPosition());
    // Each axis is a rotation column times the scale of that axis, here 2 * (-1, 2, 0). The child
    // adds nothing, being unrotated and of scale one.
    EXPECT_EQ(Vector3f(-2, 4, 0), m.GetAxisX());
    EXPECT_EQ(Vector3f(-6, -3, 0), m.GetAxisY());
    EXPECT_EQ(Vector3f(0, 0, 4), m.GetAxisZ());
    EXPECT_EQ(0.0f, m.Get(3, 0));
    EXPECT_EQ(1.0f, m.Get(3, 3));
}

TEST(TransformSpaceConversions, MirroredParentFlipsChildRotationAndDirections)
{
    const Quaternionf local = NormalizeQuaternionSafe(Quaternionf(0.1f, 0.2f, 0.3f, 0.9f));
    Chain chain({{Vector3f(0, 0, 0), kIdentity, Vector3f(-1, 1, 1)}, {Vector3f(0, 0, 0), local, kOne}});
    // The parent mirrors X, which keeps the x component and turns y and z around. The parent's own
    // rotation is the identity, so the mirrored local rotation is the whole result and can be
    // compared exactly.
    EXPECT_EQ(Quaternionf(local.x, -local.y, -local.z, local.w), CalculateGlobalRotation(chain.H(), chain.Leaf()));

    // Without any rotation, only the mirror is left to act: X is reversed and Y passes through.
    Chain straight({{Vector3f(0, 0, 0), kIdentity, Vector3f(-1, 1, 1)}, {Vector3f(0, 0, 0), kIdentity, kOne}});
    EXPECT_EQ(Vector3f(-1, 0, 0), TransformDirectionToGlobal(straight.H(), straight.Leaf(), Vector3f(1, 0, 0)));
    EXPECT_EQ(Vector3f(0, 1, 0), TransformDirectionToGlobal(straight.H(), straight.Leaf(), Vector3f(0, 1, 0)));
}

TEST(TransformSpaceConversions, MirrorRuleUsesSignBits)
{
    struct Case { Vector4f scale; Quaternionf expected; };
    const Quaternionf q(1, 2, 3, 4);
    // Each negative axis negates the two other vector components and leaves w alone, so flips can
    // cancel. With X and Y negative, z is negated twice and stays 3 while x and y become -1 and
    // -2; with all three negative every component is negated twice. Negative zero counts as
    // negative because the sign bit decides, not a comparison with zero.
    const Case cases[] = {
        {Vector4f(1, 1, 1, 0), Quaternionf(1, 2, 3, 4)},
        {Vector4f(-1, 1, 1, 0), Quaternionf(1, -2, -3, 4)},
        {Vector4f(1, -1, 1, 0), Quaternionf(-1, 2, -3, 4)},
        {Vector4f(1, 1, -1, 0), Quaternionf(-1, -2, 3, 4)},
        {Vector4f(-1, -1, 1, 0), Quaternionf(-1, -2, 3, 4)},
        {Vector4f(-1, -1, -1, 0), Quaternionf(1, 2, 3, 4)},
        {Vector4f(-0.0f, 1, 1, 0), Quaternionf(1, -2, -3, 4)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, MirrorRotationByScale(q, c.scale)) << c.scale.x << " " << c.scale.y << " " << c.scale.z;
}

TEST(TransformSpaceConversions, DirectionsAreRotatedAndMirroredButNeverScaled)
{
    // Scales and positions differ from their neutral values on both levels, so a direction that
    // picked up either would no longer equal (0, 0, 1).
    Chain chain({{Vector3f(5, 5, 5), kIdentity, Vector3f(2, 2, 2)}, {Vector3f(1, 0, 0), kIdentity, Vector3f(3, 3, 3)}});
    EXPECT_EQ(Vector3f(0, 0, 1), TransformDirectionToGlobal(chain.H(), chain.Leaf(), Vector3f(0, 0, 1)));
    EXPECT_EQ(Vector3f(0, 0, 1), InverseTransformDirectionFromRoot(chain.H(), chain.Leaf(), Vector3f(0, 0, 1)));
}

TEST(TransformSpaceConversions, ZeroScaleCollapsesInsteadOfProducingInfinities)
{
    Chain chain({{Vector3f(1, 2, 3), kIdentity, Vector3f(2, 0, 4)}, {Vector3f(0, 0, 0), kIdentity, kOne}});
    Vector3f point(5, 6, 7);
    // Slot 0 is the root, so one level is undone: (5, 6, 7) - (1, 2, 3) = (4, 4, 4), times the
    // reciprocals (0.5, 0, 0.25) gives (2, 0, 1). The reciprocal of the zero scale is 0, which
    // flattens Y.
    InverseTransformPointFromRoot(chain.H(), 0, point);
    EXPECT_EQ(Vector3f(2, 0, 1), point);

    Matrix4x4f inverse;
    CalculateGlobalInverseMatrix(chain.H(), chain.Leaf(), inverse);
    for (int i = 0; i < 16; ++i)
        EXPECT_TRUE(std::isfinite(inverse.m_Data[i])) << i;
    EXPECT_EQ(Vector3f(0.5f, 0, 0), inverse.GetAxisX());
    EXPECT_EQ(Vector3f(0, 0, 0), inverse.GetAxisY());
    EXPECT_EQ(Vector3f(0, 0, 0.25f), inverse.GetAxisZ());
    // The inverse translation is the negated position times the same reciprocals: -1 * 0.5, -2 * 0
    // and -3 * 0.25.
    EXPECT_EQ(Vector3f(-0.5f, 0, -0.75f), inverse.GetPosition());
    EXPECT_EQ(Vector3f(0.5f, 0, 0.25f), InverseTransformVectorFromRoot(chain.H(), chain.Leaf(), Vector3f(1, 1, 1)));
}

TEST(TransformSpaceConversions, SafeReciprocalCollapsesTinyScalesAndRefinesTheEstimate)
{
    struct Case { float s, expected, tolerance; };
    // The rows at 9e-10 lie just under the 1e-9 limit and must give zero exactly, whatever their
    // sign. Near 1e8 neighbouring floats are 8 apart, so a tolerance of 20 is only a few steps.
    // For infinity the estimate is 0 and refining it multiplies infinity by zero, so the estimate
    // itself has to come back.
    const Case cases[] = {
        {0.0f, 0.0f, 0.0f}, {-0.0f, 0.0f, 0.0f}, {9e-10f, 0.0f, 0.0f}, {-9e-10f, 0.0f, 0.0f},
        {2.0f, 0.5f, 1e-7f}, {-4.0f, -0.25f, 1e-7f}, {3.0f, 1.0f / 3.0f, 1e-7f}, {1e-8f, 1e8f, 20.0f},
        {__builtin_inff(), 0.0f, 0.0f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(c.expected, SafeReciprocal(c.s), c.tolerance) << c.s;
}

TEST(TransformSpaceConversions, FastSineAndCosineFollowTheLibraryWithinPolynomialAccuracy)
{
    // The range covers about three full turns each way, so the reduction of large angles is tested
    // along with the polynomial.
    for (float angle = -20.0f; angle <= 20.0f; angle += 0.0137f)
    {
        float s, c;
        FastSinCos(angle, s, c);
        EXPECT_NEAR(std::sin(angle), s, 2e-5f) << angle;
        EXPECT_NEAR(std::cos(angle), c, 2e-5f) << angle;
    }
    float s, c;
    FastSinCos(0.0f, s, c);
    // Zero has to come out exactly, not merely within the tolerance used above.
    EXPECT_EQ(0.0f, s);
}

TEST(TransformSpaceConversions, FastArctangentAndArcsineFollowTheLibrary)
{
    // Both signs of n and d reach all four quadrants, and values on both sides of 1 make the ratio
    // small as well as large. With n = 0 and a negative d the expected angle is pi.
    const float values[] = {-1000.0f, -3.0f, -1.0f, -0.4f, 0.0f, 0.3f, 1.0f, 2.5f, 70.0f};
    for (float n : values)
        for (float d : values)
        {
            // A zero denominator is left out of the table, which would include 0 / 0; the last
            // check of this test covers 1 / 0.
            if (d == 0.0f)
                continue;
            EXPECT_NEAR(std::atan2(n, d), FastAtanRatio(n, d), 2e-6f) << n << " / " << d;
        }
    for (float s = -1.0f; s <= 1.0f; s += 0.01f)
        EXPECT_NEAR(std::asin(s), FastAsin(s), 2e-4f) << s;
    // The loop adds a rounded step and may not land on 1, so the end of the range is tested by
    // itself.
    EXPECT_NEAR(1.5707964f, FastAsin(1.0f), 1e-6f);
    // An argument beyond 1 gives the same quarter turn as 1 instead of NaN, so a sine pushed
    // slightly over by rounding still yields an angle.
    EXPECT_NEAR(1.5707964f, FastAsin(2.0f), 1e-6f);
    EXPECT_NEAR(1.5707964f, FastAtanRatio(1.0f, 0.0f), 1e-6f);
}

TEST(TransformSpaceConversions, FastEulerConstructionMatchesTheEulerConversionInEveryOrder)
{
    // A fixed seed repeats the same generator sequence on each run, so a failure can be
    // reproduced.
    std::mt19937 random(11);
    std::uniform_real_distribution<float> angle(-3.0f, 3.0f);
    for (int order = 0; order < 6; ++order)
    {
        for (int i = 0; i < 50; ++i)
        {
            Vector3f radians(angle(random), angle(random), angle(random));
            // The tolerance leaves room for the error of the polynomial sine and cosine, which the
            // sine test accepts up to 2e-5.
            ExpectSameRotation(EulerToQuaternion(radians, static_cast<RotationOrder>(order)), FastEulerToQuaternion(radians, order), 3e-5f, "order");
        }
    }
}

TEST(TransformSpaceConversions, EulerApproximationRoundTripsAwayFromGimbalLock)
{
    std::mt19937 random(12);
    // 1.2 radians is about 69 degrees, short of the quarter turn at which the middle angle locks,
    // so one set of angles in this range belongs to each rotation.
    std::uniform_real_distribution<float> angle(-1.2f, 1.2f);
    for (int order = 0; order < 6; ++order)
    {
        for (int i = 0; i < 50; ++i)
        {
            Vector3f radians(angle(random), angle(random), angle(random));
            Quaternionf q = EulerToQuaternion(radians, static_cast<RotationOrder>(order));
            Vector3f back = QuaternionToEulerApprox(q, order);
            ExpectSameRotation(q, EulerToQuaternion(back, static_cast<RotationOrder>(order)), 1e-4f, "round trip");
            // Comparing the angles themselves is stricter than comparing rotations and works only
            // because the range rules out a second solution.
            ExpectNear(radians, back, 2e-4f, "angles");
        }
    }
}

TEST(TransformSpaceConversions, EulerOfTheIdentityIsZeroInEveryOrderAndOutsideThem)
{
    // The loop runs on to 6, one past the last valid order.
    for (int order = 0; order <= 6; ++order)
        EXPECT_EQ(Vector3f(0, 0, 0), QuaternionToEulerApprox(kIdentity, order)) << order;
    // This rotation is not the identity, so the zeros come from the invalid order and not from the
    // input.
    EXPECT_EQ(Vector3f(0, 0, 0), QuaternionToEulerApprox(Quaternionf(0.5f, 0.5f, 0.5f, 0.5f), 6));
}

TEST(TransformSpaceConversions, QuarterTurnAboutYIsGimbalLockedOnlyWhereYIsTheMiddleAxis)
{
    Quaternionf q = EulerToQuaternion(Vector3f(0, 1.5707964f, 0), kOrderZXY);
    // The factor turns radians into degrees, so the tolerances below are in degrees too.
    Vector3f zxy = QuaternionToEulerApprox(q, kOrderZXY) * 57.29578f;
    EXPECT_NEAR(90.0f, std::fabs(zxy.y), 0.01f);
    Vector3f xyz = QuaternionToEulerApprox(q, kOrderXYZ) * 57.29578f;
    EXPECT_NEAR(90.0f, std::fabs(xyz.y), 0.05f);
    // With Y in the middle at a quarter turn, X and Z turn about the same line and only their
    // combination is determined. The conversion settles this by making Z exactly zero.
    EXPECT_EQ(0.0f, xyz.z);
}

TEST(TransformSpaceConversions, InverseConversionsUndoTheForwardOnesThroughMirrorsAndRotations)
{
    std::mt19937 random(3);
    // The scales hold no, one or two negative axes, so the sixteen parent and child pairs include
    // mirrors that add up and mirrors that cancel. Unequal scales under rotated levels also bring
    // shear into the matrices.
    const Vector3f scales[] = {Vector3f(1, 1, 1), Vector3f(-1, 2, 1), Vector3f(2, -3, -1), Vector3f(0.5f, 0.5f, -2)};
    for (const Vector3f& parentScale : scales)
    {
        for (const Vector3f& childScale : scales)
        {
            Chain chain({{Vector3f(1, -2, 3), RandomRotation(random), parentScale},
                {Vector3f(-1, 4, 0.5f), RandomRotation(random), childScale},
                {Vector3f(2, 0, 1), RandomRotation(random), kOne}});
            const int32_t leaf = chain.Leaf();
            const Vector3f point(0.3f, -0.7f, 1.1f);
            Vector3f world = TransformPointToGlobal(chain.H(), leaf, point);
            // The inverse works in place, so the world point is copied first.
            Vector3f back = world;
            InverseTransformPointFromRoot(chain.H(), leaf, back);
            ExpectNear(point, back, 1e-4f, "point");

            // (0, 0.6, 0.8) has unit length, and the round trip has to return it without any scale
            // from the chain.
            Vector3f direction = TransformDirectionToGlobal(chain.H(), leaf, Vector3f(0, 0.6f, 0.8f));
            ExpectNear(Vector3f(0, 0.6f, 0.8f), InverseTransformDirectionFromRoot(chain.H(), leaf, direction), 1e-5f, "direction");

            Vector3f vector = TransformVectorToGlobal(chain.H(), leaf, point);
            ExpectNear(point, InverseTransformVectorFromRoot(chain.H(), leaf, vector), 1e-4f, "vector");

            // The local rotation that produces a world rotation, brought back up, is that rotation.
            Quaternionf worldRotation = RandomRotation(random);
            Quaternionf local = worldRotation;
            // The walk ends at the parent of the leaf because a local rotation is expressed in the
            // parent's space; ending at the leaf would undo the leaf's own old rotation as well.
            InverseTransformRotationFromRoot(TransformHierarchyRef{&chain.H(), chain.H().m_ParentIndices[leaf]}, local);
            // Written straight into the storage. World values are computed on demand, so the next
            // call already uses it, as do the matrices further down.
            chain.H().m_LocalTransforms[leaf].rotation = local;
            ExpectSameRotation(worldRotation, CalculateGlobalRotation(chain.H(), leaf), 1e-5f, "rotation");

            Matrix4x4f forward, inverse, product;
            CalculateGlobalMatrix(chain.H(), leaf, forward);
            CalculateGlobalInverseMatrix(chain.H(), leaf, inverse);
            MultiplyMatrices4x4Scalar(forward, inverse, product);
            for (int r = 0; r < 4; ++r)
                for (int c = 0; c < 4; ++c)
                    EXPECT_NEAR(r == c ? 1.0f : 0.0f, product.Get(r, c), 1e-4f) << r << "," << c;

            Matrix3x3f rs = CalculateGlobalRotationScaleMatrix(chain.H(), leaf);
            Matrix3x3f rsInverse = CalculateInverseGlobalRotationScaleMatrix(chain.H(), leaf);
            Vector3f p = rs.MultiplyVector3(rsInverse.MultiplyVector3(point));
            ExpectNear(point, p, 1e-4f, "rotation-scale inverse");
            // The leaf has a world position, so the two agree only if MultiplyVector3 of the 4x4
            // matrix leaves the translation out.
            ExpectNear(forward.MultiplyVector3(point), rs.MultiplyVector3(point), 1e-4f, "matrix agrees");
        }
    }
}

TEST(TransformSpaceConversions, ScaleMatrixIsWhatTheWorldRotationDoesNotExplain)
{
    const Quaternionf turn = EulerToQuaternion(Vector3f(0.3f, 0.2f, 0.1f), kOrderZXY);
    Chain chain({{Vector3f(0, 0, 0), turn, Vector3f(2, 3, 4)}, {Vector3f(0, 0, 0), kIdentity, kOne}});
    // The root's rotation-scale matrix is the turn times a diagonal of 2, 3 and 4; taking the
    // world rotation off again leaves the diagonal, with nothing beside it.
    Matrix3x3f scale = CalculateGlobalScaleMatrix(chain.H(), chain.Leaf(), CalculateGlobalRotation(chain.H(), chain.Leaf()));
    EXPECT_NEAR(2.0f, scale.Get(0, 0), 1e-5f);
    EXPECT_NEAR(3.0f, scale.Get(1, 1), 1e-5f);
    EXPECT_NEAR(4.0f, scale.Get(2, 2), 1e-5f);
    EXPECT_NEAR(0.0f, scale.Get(0, 1), 1e-5f);
    ExpectNear(Vector3f(2, 3, 4), chain[1]->GetLossyScale(), 1e-5f, "lossy scale");
}

TEST(TransformSpaceConversions, RotatingAboutAWorldAxisUsesTheParentSpace)
{
    const Quaternionf quarterZ = EulerToQuaternion(Vector3f(0, 0, 1.5707964f), kOrderZXY);
    Chain chain({{Vector3f(0, 0, 0), quarterZ, kOne}, {Vector3f(0, 0, 0), kIdentity, kOne}});
    // The axis has length 2, yet the turn must stay a quarter: the length of the axis does not
    // count.
    EXPECT_TRUE(RotateAroundGlobalAxis(chain.H(), chain.Leaf(), Vector3f(0, 0, 2), 1.5707964f));
    // World: two quarter turns about Z.
    ExpectSameRotation(EulerToQuaternion(Vector3f(0, 0, 3.1415927f), kOrderZXY), CalculateGlobalRotation(chain.H(), chain.Leaf()), 1e-5f, "world");
    // The parent already supplies one quarter turn, so only the added one may be stored locally.
    // Storing the half turn would give three quarters in world space.
    ExpectSameRotation(quarterZ, chain.H().m_LocalTransforms[chain.Leaf()].rotation, 1e-5f, "local");
}
