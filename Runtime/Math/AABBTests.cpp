// Box queries, overlaps, transforms, point-set boxes and rectangle rounding.
#include "Runtime/Math/AABB.h"

#include "Runtime/Math/FloatToInteger.h"
#include "Runtime/Math/MathTestUtilities.h"
#include "Runtime/Math/Rect.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace
{
    const float kInf = __builtin_inff();

    // Compares bytes, so even a last-bit difference or 0 against -0 counts as unequal.
    bool BitEqual(const Vector3f& a, const Vector3f& b) { return std::memcmp(&a, &b, sizeof(a)) == 0; }
}

TEST(AABB, GetVerticesFollowsBitOrderOfCorners)
{
    // Each axis has its own center and extent, so a swapped axis or bit would show. Corner 5 has
    // bits 0 and 2 set and is (11, 18, 33).
    AABB box(Vector3f(10, 20, 30), Vector3f(1, 2, 3));
    Vector3f v[8];
    box.GetVertices(v);
    for (int k = 0; k < 8; ++k)
    {
        Vector3f expected((k & 1) ? 11.0f : 9.0f, (k & 2) ? 22.0f : 18.0f, (k & 4) ? 33.0f : 27.0f);
        EXPECT_EQ(v[k], expected) << k;
    }
}

TEST(AABB, BoundsMinMaxVerticesAreInRingOrder)
{
    // The minimum is the origin and the sizes differ, so each nonzero coordinate tells which axis
    // it came from.
    BoundsMinMax b(Vector3f(0, 0, 0), Vector3f(1, 2, 3));
    Vector3f v[8];
    b.GetVertices(v);
    const Vector3f expected[8] = {{0, 0, 0}, {1, 0, 0}, {1, 2, 0}, {0, 2, 0}, {0, 0, 3}, {1, 0, 3}, {1, 2, 3}, {0, 2, 3}};
    for (int k = 0; k < 8; ++k)
        EXPECT_EQ(v[k], expected[k]) << k;
}

TEST(AABB, BoundsIntCornersAddSizeAndZeroFourthComponent)
{
    BoundsInt b = {{1, 2, 3}, {10, 20, 30}};
    int4_storage c[8];
    b.GetCorners(c);
    // Corner 6 has bits 1 and 2 set, so y and z gain their size while x stays: (1, 22, 33).
    const int4_storage expected[8] = {{1, 2, 3, 0}, {11, 2, 3, 0}, {1, 22, 3, 0}, {11, 22, 3, 0}, {1, 2, 33, 0}, {11, 2, 33, 0}, {1, 22, 33, 0}, {11, 22, 33, 0}};
    for (int k = 0; k < 8; ++k)
        EXPECT_EQ(c[k], expected[k]) << k;
}

TEST(AABB, PointOnFaceIsContainedAndClosestIsThePointItself)
{
    // 0.1 and 1.1 have no exact float form, so this checks that rounding does not push a point on
    // the face outside.
    AABB box(Vector3f(0.1f, 0.2f, 0.3f), Vector3f(1, 1, 1));
    Vector3f onFace(1.1f, 0.25f, -0.5f);
    EXPECT_TRUE(box.Contains(onFace));
    Vector3f closest;
    // A negative start value proves that the function writes the zero distance.
    float sqr = -1.0f;
    ClosestPointOnAABB(onFace, box, &closest, &sqr);
    // Needs the exact bits of the input, which a point rebuilt from the center would not
    // guarantee.
    EXPECT_TRUE(BitEqual(closest, onFace));
    EXPECT_EQ(sqr, 0.0f);
    EXPECT_EQ(SqrDistancePointAABB(onFace, box), 0.0f);
}

TEST(AABB, ClosestPointOutsideClampsPerAxis)
{
    AABB box(Vector3f(0, 0, 0), Vector3f(1, 2, 3));
    Vector3f closest;
    float sqr;
    // Past the box by 3 on x and on y and within it on z, so the squared distance is 9 + 9.
    ClosestPointOnAABB(Vector3f(4, -5, 1), box, &closest, &sqr);
    EXPECT_EQ(closest, Vector3f(1, -2, 1));
    EXPECT_EQ(sqr, 9.0f + 9.0f);
    EXPECT_EQ(SqrDistancePointAABB(Vector3f(4, -5, 1), box), 18.0f);
    EXPECT_FALSE(box.Contains(Vector3f(4, -5, 1)));
}

TEST(AABB, OverlapsIsStrictAndInclusiveVariantsAcceptSharedFace)
{
    AABB a(Vector3f(0, 0, 0), Vector3f(1, 1, 1));
    // Centers 2 apart with extents 1 and 1: exactly the limit where the strict and the inclusive
    // test part. The next box is 1.5 away on x and overlaps, the last is 2.5 away on z and does
    // not.
    AABB touching(Vector3f(2, 0, 0), Vector3f(1, 1, 1));
    AABB overlapping(Vector3f(1.5f, 0.5f, 0), Vector3f(1, 1, 1));
    AABB apart(Vector3f(0, 0, 2.5f), Vector3f(1, 1, 1));
    EXPECT_FALSE(AABB::Overlaps(a, touching));
    EXPECT_TRUE(AABB::OverlapsInclusive(a, touching));
    EXPECT_TRUE(AABB::Overlaps(a, overlapping));
    EXPECT_FALSE(AABB::OverlapsInclusive(a, apart));

    BoundsMinMax ma(a.GetMin(), a.GetMax());
    BoundsMinMax mt(touching.GetMin(), touching.GetMax());
    EXPECT_TRUE(ma.Intersects(mt));
    // Filled with values no correct result contains, so a missing write would be noticed.
    BoundsMinMax out(Vector3f(9, 9, 9), Vector3f(9, 9, 9));
    EXPECT_TRUE(IntersectBoundsMinMax(ma, mt, &out));
    // The shared face comes out as a flat box, with minimum and maximum x both 1.
    EXPECT_EQ(out.m_Min, Vector3f(1, -1, -1));
    EXPECT_EQ(out.m_Max, Vector3f(1, 1, 1));
}

TEST(AABB, IntersectBoundsMinMaxLeavesOutputUntouchedWhenSeparated)
{
    BoundsMinMax a(Vector3f(0, 0, 0), Vector3f(1, 1, 1));
    // Separated on z only, from 1 to 1.5. The first two axes overlap, so a version that wrote axis
    // by axis would already have changed out.
    BoundsMinMax b(Vector3f(0, 0, 1.5f), Vector3f(1, 1, 2));
    BoundsMinMax out(Vector3f(7, 7, 7), Vector3f(8, 8, 8));
    EXPECT_FALSE(a.Intersects(b));
    EXPECT_FALSE(IntersectBoundsMinMax(a, b, &out));
    EXPECT_EQ(out.m_Min, Vector3f(7, 7, 7));
    EXPECT_EQ(out.m_Max, Vector3f(8, 8, 8));
}

TEST(AABB, IsInsideAllowsTouchingFaces)
{
    AABB container(Vector3f(0, 0, 0), Vector3f(2, 2, 2));
    // Its maximum is 1 + 1 = 2, exactly the container's. The next box reaches 2.5 on x and fails.
    EXPECT_TRUE(AABB(Vector3f(1, 1, 1), Vector3f(1, 1, 1)).IsInside(container));
    EXPECT_FALSE(AABB(Vector3f(1.5f, 0, 0), Vector3f(1, 1, 1)).IsInside(container));
    EXPECT_TRUE(container.IsInside(container));
}

TEST(AABB, SpheresOverlapStrictAndInclusive)
{
    Sphere a(Vector3f(0, 0, 0), 1.0f);
    // Distance 3 equals the radii 1 + 2, so 9 is compared with 9. The closer sphere gives 6.25
    // against 9.
    Sphere touching(Vector3f(3, 0, 0), 2.0f);
    Sphere closer(Vector3f(2.5f, 0, 0), 2.0f);
    EXPECT_FALSE(SpheresOverlap(a, touching));
    EXPECT_TRUE(SpheresOverlapInclusive(a, touching));
    EXPECT_TRUE(SpheresOverlap(a, closer));
}

TEST(AABB, BoundsIntContainsBothEnds)
{
    BoundsInt b = {{0, 0, 0}, {2, 3, 4}};
    EXPECT_TRUE(b.Contains({2, 3, 4}));
    EXPECT_TRUE(b.Contains({0, 0, 0}));
    EXPECT_FALSE(b.Contains({3, 0, 0}));
    EXPECT_FALSE(b.Contains({0, -1, 0}));
    // Ends at (2, 3, 4), exactly the end of b. The box below ends at 3 on x, one past it.
    BoundsInt inner = {{1, 1, 1}, {1, 2, 3}};
    EXPECT_TRUE(inner.IsInside(b));
    BoundsInt outer = {{1, 1, 1}, {2, 2, 3}};
    EXPECT_FALSE(outer.IsInside(b));
}

TEST(AABB, RotationAboutZGivesSameBoxByEveryTransform)
{
    // 45 degrees in radians. The quaternion takes the sine and cosine of half the angle.
    const float angle = 0.785398163f;
    Quaternionf q(0.0f, 0.0f, std::sin(angle * 0.5f), std::cos(angle * 0.5f));
    Matrix4x4f m;
    m.SetTranslationRotation(Vector3f(1, 2, 3), q);
    AABB in(Vector3f(0, 0, 0), Vector3f(1, 1, 1));
    // At 45 degrees a corner of the unit square points along an axis, and its distance from the
    // center is the square root of 2. The z extent lies on the rotation axis and stays 1.
    const Vector3f expectedExtent(std::sqrt(2.0f), std::sqrt(2.0f), 1.0f);

    AABB byMatrix, byCorners, byTR;
    TransformAABB(in, m, byMatrix);
    TransformAABBByCorners(in, m, byCorners);
    TransformAABBByTranslationRotation(in, Vector3f(1, 2, 3), q, byTR);
    EXPECT_TRUE(VectorsNear(byMatrix.m_Extent, expectedExtent, 1e-5f));
    EXPECT_TRUE(VectorsNear(byCorners.m_Extent, expectedExtent, 1e-5f));
    EXPECT_TRUE(VectorsNear(byTR.m_Extent, expectedExtent, 1e-5f));
    EXPECT_TRUE(VectorsNear(byMatrix.m_Center, Vector3f(1, 2, 3), 1e-6f));
    EXPECT_TRUE(VectorsNear(byCorners.m_Center, Vector3f(1, 2, 3), 1e-5f));
    EXPECT_TRUE(VectorsNear(byTR.m_Center, Vector3f(1, 2, 3), 1e-6f));

    // With its center off the origin, the box also shows whether rotation and translation are
    // undone in the right order.
    AABB offCenter(Vector3f(1, 0, 0), Vector3f(1, 1, 1));
    AABB moved, back;
    TransformAABBByTranslationRotation(offCenter, Vector3f(1, 2, 3), q, moved);
    InverseTransformAABBByTranslationRotation(moved, Vector3f(1, 2, 3), q, back);
    // Only the center is compared, because the extent grows on each turn: from (1, 1, 1) to about
    // (1.414, 1.414, 1), then to (2, 2, 1).
    EXPECT_TRUE(VectorsNear(back.m_Center, offCenter.m_Center, 1e-5f));
}

TEST(AABB, EveryTransformWorksInPlace)
{
    Quaternionf q(0.0f, 0.38268343f, 0.0f, 0.92387953f);
    Matrix4x4f m;
    // Rotation, uneven scale and an off-center box make the output differ from the input, so a
    // result written too early would spoil the values still to be read.
    m.SetTRS(Vector3f(1, -2, 3), q, Vector3f(2, 1, 0.5f));
    const AABB in(Vector3f(0.5f, 1, -1), Vector3f(1, 2, 3));
    const BoundsMinMax inMinMax(in.GetMin(), in.GetMax());

    // Gives the four AABB transforms one signature. The lambdas capture nothing, so they convert
    // to plain function pointers, and each ignores the arguments it has no use for.
    struct Case { void (*apply)(const AABB&, const Matrix4x4f&, const Quaternionf&, AABB&); };
    const Case cases[] = {
        {[](const AABB& a, const Matrix4x4f& mm, const Quaternionf&, AABB& o) { TransformAABB(a, mm, o); }},
        {[](const AABB& a, const Matrix4x4f& mm, const Quaternionf&, AABB& o) { TransformAABBByCorners(a, mm, o); }},
        {[](const AABB& a, const Matrix4x4f&, const Quaternionf& r, AABB& o) { TransformAABBByTranslationRotation(a, Vector3f(1, -2, 3), r, o); }},
        {[](const AABB& a, const Matrix4x4f&, const Quaternionf& r, AABB& o) { InverseTransformAABBByTranslationRotation(a, Vector3f(1, -2, 3), r, o); }},
    };
    for (const Case& c : cases)
    {
        AABB separate;
        c.apply(in, m, q, separate);
        AABB inPlace = in;
        c.apply(inPlace, m, q, inPlace);
        // Exact equality is right here: both calls do the same arithmetic, and only an overwritten
        // input could make them differ.
        EXPECT_EQ(inPlace, separate);
    }
    // Checked outside the table because this transform takes another box type.
    BoundsMinMax separate;
    TransformBoundsMinMax(inMinMax, m, separate);
    BoundsMinMax inPlace = inMinMax;
    TransformBoundsMinMax(inPlace, m, inPlace);
    EXPECT_EQ(inPlace, separate);
}

TEST(AABB, ComputePointsAABBWithoutPointsHasInfiniteExtent)
{
    // A null pointer has to win over a nonzero count; the second call below covers a valid pointer
    // with count 0.
    AABB box = ComputePointsAABB(Matrix4x4f::identity, nullptr, 5);
    EXPECT_EQ(box.m_Center, Vector3f(0, 0, 0));
    EXPECT_EQ(box.m_Extent, Vector3f(kInf, kInf, kInf));
    Vector3f p(1, 1, 1);
    EXPECT_EQ(ComputePointsAABB(Matrix4x4f::identity, &p, 0).m_Extent, Vector3f(kInf, kInf, kInf));
}

TEST(AABB, ComputePointsAABBTransformsUnlessIdentity)
{
    // The limits are (-1, 0, 3) and (1, 4, 5), which gives center (0, 2, 4) and extent (1, 2, 1).
    // No single point holds all the minimums or maximums.
    const Vector3f points[3] = {{1, 2, 3}, {-1, 0, 5}, {0, 4, 4}};
    AABB plain = ComputePointsAABB(Matrix4x4f::identity, points, 3);
    EXPECT_EQ(plain.m_Center, Vector3f(0, 2, 4));
    EXPECT_EQ(plain.m_Extent, Vector3f(1, 2, 1));
    Matrix4x4f translate;
    translate.SetTranslate(Vector3f(10, 0, 0));
    AABB moved = ComputePointsAABB(translate, points, 3);
    // Translation moves the center by 10 and leaves the extent alone.
    EXPECT_EQ(moved.m_Center, Vector3f(10, 2, 4));
    EXPECT_EQ(moved.m_Extent, Vector3f(1, 2, 1));
}

TEST(AABB, RectfToRectIntRoundedRoundsEdges)
{
    struct Case { Rectf rect; RectInt expected; };
    // Worked for the first row: 0.4 + 0.5 floors to 0 and 0.6 + 0.5 to 1, while the far edges 11.1
    // and 6.1 truncate to 11 and 6, so the size is 11 by 5. In the third row -0.5 rounds up to 0
    // and -1.5 to -1, as halves go towards plus infinity.
    const Case cases[] = {
        {Rectf(0.4f, 0.6f, 10.2f, 5.0f), {0, 1, 11, 5}},
        {Rectf(-3.2f, 0.0f, 1.0f, 1.0f), {-3, 0, 2, 1}},
        {Rectf(-0.5f, -1.5f, 0.0f, 0.0f), {0, -1, 0, 0}},
        {Rectf(2.5f, 3.49f, 1.0f, 1.0f), {3, 3, 1, 1}},
        // Near edges are true floors, also at negative integers and just below zero.
        {Rectf(-1.5f, -0.50000006f, 0.0f, 0.0f), {-1, -1, 0, 1}},
        {Rectf(-2.5f, -0.5f, 0.0f, 0.0f), {-2, 0, 0, 0}},
        // Far edges between 2^31 and 2^32 wrap through the unsigned conversion.
        {Rectf(0.0f, 0.0f, 3000000000.0f, 1.0f), {0, 0, static_cast<int32_t>(3000000000u), 1}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RectfToRectIntRounded(c.rect), c.expected) << c.rect.x << " " << c.rect.y << " " << c.rect.width;
}

TEST(AABB, FloatToIntegerConversionsGiveX86ResultsOutOfRange)
{
    const float nan = std::nanf("");
    struct Case { float value; int32_t truncated; int32_t throughUnsigned; };
    // The conversions agree within the int32 range. Above it the signed one gives INT32_MIN, while
    // the unsigned one keeps the low 32 bits: 3000000000 becomes -1294967296 and 2^32 becomes 0.
    // NaN and plus infinity also split, into INT32_MIN and 0.
    const Case cases[] = {
        {1.9f, 1, 1},
        {-1.9f, -1, -1},
        {2147483648.0f, INT32_MIN, INT32_MIN},
        {3000000000.0f, INT32_MIN, static_cast<int32_t>(3000000000u)},
        {4294967296.0f, INT32_MIN, 0},
        {-3000000000.0f, INT32_MIN, INT32_MIN},
        {kInf, INT32_MIN, 0},
        {-kInf, INT32_MIN, INT32_MIN},
        {nan, INT32_MIN, 0},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(TruncateToInt32(c.value), c.truncated) << c.value;
        EXPECT_EQ(TruncateThroughUInt32(c.value), c.throughUnsigned) << c.value;
    }
}
