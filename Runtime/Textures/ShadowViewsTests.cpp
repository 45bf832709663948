// Shadow views: exact matrices and planes for spot lights and each point-light face, refusals with
// identity outputs, and for directional cascades the fallbacks, the ten-texel margin of several
// splits and the snapping of the view to whole texels as the camera moves.
#include "Runtime/Textures/ShadowViews.h"

#include "Runtime/Camera/SharedLightData.h"
#include "Runtime/Math/CubeGeometryTables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
    // Gives each test its own light, created before it and released after it. Tests set the type
    // themselves, since each view function checks it or relies on it.
    class ShadowViewsTest : public testing::Test
    {
    protected:
        void SetUp() override
        {
            m_Light = SharedLightData::Create(kMemTempAlloc);
            m_Light->Reset();
        }
        void TearDown() override { m_Light->Release(); }

        // The light at position with the given axes, its two matrices kept consistent.
        void Place(const Vector3f& position, const Vector3f& x, const Vector3f& y, const Vector3f& z)
        {
            // Both matrices are needed: the spot view reads m_WorldToLight, while the point and
            // directional views read m_LightToWorld.
            m_Light->m_LightToWorld.SetPositionAndAxes(position, x, y, z);
            Matrix4x4f::Invert(m_Light->m_LightToWorld, m_Light->m_WorldToLight);
        }

        SharedLightData* m_Light = nullptr;
    };

    // Compares all sixteen elements and names the row and column of a mismatch. A tolerance of 0
    // asks for equal values.
    void ExpectMatrixNear(const Matrix4x4f& expected, const Matrix4x4f& actual, float tolerance)
    {
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                EXPECT_NEAR(expected.Get(r, c), actual.Get(r, c), tolerance) << r << "," << c;
    }

    // Fills the matrix through Get(row, column), so the literals below read as rows whatever the
    // storage order is.
    Matrix4x4f Rows(const float (&rows)[4][4])
    {
        Matrix4x4f m;
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                m.Get(r, c) = rows[r][c];
        return m;
    }

    // Goes through all ten planes, not only those below the count, so a leftover plane is caught.
    // For the sphere the radius decides, as -inf means there is none.
    void ExpectReset(const ShadowSplitData& split)
    {
        EXPECT_EQ(0, split.cullingPlaneCount);
        for (const Plane& plane : split.cullingPlanes)
            EXPECT_TRUE(plane.m_Normal.x == 0 && plane.m_Normal.y == 0 && plane.m_Normal.z == 0 && plane.m_Distance == 0);
        EXPECT_EQ(-std::numeric_limits<float>::infinity(), split.cullingSphere.w);
    }
}

// The light is unrotated at (1, 2, 3), so the expected matrices can be written out by hand.
TEST_F(ShadowViewsTest, SpotViewLooksDownTheLightAndItsNearPlaneFollowsTheRange)
{
    m_Light->m_Type = kLightSpot;
    m_Light->m_SpotCotangent = 1.5f;
    Place(Vector3f(1, 2, 3), Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, 1));
    // Each row lets another term of the near plane rule win: the light's own 0.2 over 0.1, one
    // percent of range 5 over 0.01, and the cap of 0.1 over both 0.02 and the 0.5 that range 50
    // would give.
    struct Row
    {
        float range, shadowNear, expectedNear;
    } rows[] = {{10, 0.2f, 0.2f}, {5, 0.01f, 0.05f}, {50, 0.02f, 0.1f}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.range);
        m_Light->m_Range = row.range;
        m_Light->m_Shadows.m_NearPlane = row.shadowNear;
        Matrix4x4f view, projection;
        ShadowSplitData split;
        // A nonzero count beforehand, so that the check at the end shows the call cleared it.
        split.cullingPlaneCount = 7;
        ASSERT_TRUE(ComputeSpotShadowView(*m_Light, view, projection, split));
        // A translation by minus the position with the z row negated: world z = 3 maps to 0 and z
        // = 5 to -2, in front of the view.
        ExpectMatrixNear(Rows({{1, 0, 0, -1}, {0, 1, 0, -2}, {0, 0, -1, 3}, {0, 0, 0, 1}}), view, 1e-6f);
        const float n = row.expectedNear, f = row.range;
        // The cotangent scales x and y alike. The z row maps the near plane to -1 and the far
        // plane to 1 after the divide by w.
        ExpectMatrixNear(Rows({{1.5f, 0, 0, 0}, {0, 1.5f, 0, 0}, {0, 0, -(f + n) / (f - n), -2 * f * n / (f - n)}, {0, 0, -1, 0}}),
            projection, 1e-5f);
        ExpectReset(split);
    }
}

// Runs all six faces with a bias of 2.5 degrees and checks the view, the four planes and the
// projection of each.
TEST_F(ShadowViewsTest, PointFaceViewsPlanesAndProjection)
{
    m_Light->m_Type = kLightPoint;
    m_Light->m_Range = 8;
    m_Light->m_Shadows.m_NearPlane = 0.05f;
    const Vector3f position(1, 2, 3);
    Place(position, Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, 1));
    // Indexed by face number, so the order has to match kCubemapFaceBases: +x, -x, +y, -y, +z, -z.
    const Vector3f faceDirections[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (int face = 0; face < 6; ++face)
    {
        SCOPED_TRACE(face);
        Matrix4x4f view, projection;
        ShadowSplitData split;
        ASSERT_TRUE(ComputePointShadowView(*m_Light, face, 2.5f, view, projection, split));
        // The light sits at the view's origin and the face's direction is straight ahead (-z).
        const Vector3f origin = view.MultiplyPoint3(position);
        EXPECT_NEAR(0, Magnitude(origin), 1e-6f);
        const Vector3f ahead = view.MultiplyPoint3(position + faceDirections[face] * 2.0f);
        EXPECT_NEAR(0, ahead.x, 1e-6f);
        EXPECT_NEAR(0, ahead.y, 1e-6f);
        EXPECT_NEAR(-2, ahead.z, 1e-6f);
        // Its rows are the face basis.
        const CubemapFaceBasis& basis = kCubemapFaceBases[face];
        for (int c = 0; c < 3; ++c)
        {
            // Exact comparison works here, because multiplying by a pure translation leaves the
            // upper 3x3 part as it was.
            EXPECT_EQ(basis.right[c], view.Get(0, c));
            EXPECT_EQ(basis.up[c], view.Get(1, c));
            EXPECT_EQ(basis.back[c], view.Get(2, c));
        }

        ASSERT_EQ(4, split.cullingPlaneCount);
        // Two units ahead and a quarter unit off along both other axes. That is well inside the 45
        // degree sides of the face, and off the axis, so the point is not equally far from all
        // four planes.
        const Vector3f inside = position + faceDirections[face] * 2.0f + (faceDirections[(face + 2) % 6] - faceDirections[(face + 4) % 6]) * 0.25f;
        // One unit behind the light, a point that each of the four planes must reject by itself.
        const Vector3f behind = position - faceDirections[face];
        for (int i = 0; i < 4; ++i)
        {
            const Plane& plane = split.cullingPlanes[i];
            EXPECT_EQ(kCubeEdgeDirections[kCubemapFacePlaneNormals[face][i]].x, plane.m_Normal.x);
            EXPECT_NEAR(-Dot(plane.m_Normal, position), plane.m_Distance, 1e-6f);
            EXPECT_GT(plane.GetDistanceToPoint(inside), 0) << i;
            EXPECT_LT(plane.GetDistanceToPoint(behind), 0) << i;
        }
        EXPECT_EQ(-std::numeric_limits<float>::infinity(), split.cullingSphere.w);

        Matrix4x4f expected;
        // 90 + 2.5 degrees. The near plane is one percent of range 8, as 0.08 exceeds the light's
        // own 0.05.
        expected.SetPerspective(92.5f, 1, 0.08f, 8 * 1.01f);
        ExpectMatrixNear(expected, projection, 1e-6f);
    }
}

TEST_F(ShadowViewsTest, RefusalsLeaveIdentityMatricesAndResetSplitData)
{
    Matrix4x4f view, projection;
    ShadowSplitData split;
    // A directional light suits neither function, so both must refuse it.
    m_Light->m_Type = kLightDirectional;
    EXPECT_FALSE(ComputeSpotShadowView(*m_Light, view, projection, split));
    EXPECT_TRUE(view.IsIdentity(0) && projection.IsIdentity(0));
    ExpectReset(split);
    EXPECT_FALSE(ComputePointShadowView(*m_Light, 0, 0, view, projection, split));
    // With the right type set, only the face number can cause the refusals that follow.
    m_Light->m_Type = kLightPoint;
    // Dirties the count again, since the earlier refusals left it at zero.
    split.cullingPlaneCount = 3;
    // 6 and -1 are the nearest values on either side of the valid faces 0 to 5.
    EXPECT_FALSE(ComputePointShadowView(*m_Light, 6, 0, view, projection, split));
    EXPECT_FALSE(ComputePointShadowView(*m_Light, -1, 0, view, projection, split));
    EXPECT_TRUE(view.IsIdentity(0) && projection.IsIdentity(0));
    ExpectReset(split);
}

namespace
{
    // Adds a camera at the origin looking down -z, and caster bounds that lie mostly in front of
    // it. Tests change the camera or the bounds before calling Cascade.
    class DirectionalShadowTest : public ShadowViewsTest
    {
    protected:
        void SetUp() override
        {
            // Has to run first, because it creates the light that the next lines change.
            ShadowViewsTest::SetUp();
            m_Light->m_Type = kLightDirectional;
            // Shining straight down.
            Place(Vector3f(0, 10, 0), Vector3f(1, 0, 0), Vector3f(0, 0, 1), Vector3f(0, -1, 0));
            m_Camera.cameraToWorld.SetIdentity();
            // The function reads the projection as well as the separate plane and angle fields, so
            // the values here and below must agree.
            m_Camera.projection.SetPerspective(60, 1, 0.3f, 100);
            Matrix4x4f::Invert(m_Camera.projection, m_Camera.clipToWorld);
            m_Camera.orthographic = false;
            m_Camera.shadowDistance = 40;
            m_Camera.nearPlane = 0.3f;
            m_Camera.farPlane = 100;
            m_Camera.fieldOfView = 60;
        }

        // Fixes the resolution at 512. TexelsAlong and the margin check use the same number, so
        // the three have to change together.
        bool Cascade(int32_t splitIndex, const ShadowCascadeSplits& splits, Matrix4x4f& view, Matrix4x4f& projection, Vector4f& sphere)
        {
            return ComputeDirectionalShadowCascade(m_CasterMin, m_CasterMax, m_Camera, *m_Light, splitIndex, 512, splits, view,
                projection, sphere);
        }

        CameraShadowCullingData m_Camera;
        Vector3f m_CasterMin = Vector3f(-30, -1, -80);
        Vector3f m_CasterMax = Vector3f(30, 6, 5);
    };

    // The shadow view's world position along an axis, in texels of a projection width.
    double TexelsAlong(const Matrix4x4f& view, const Matrix4x4f& projection, const Vector3f& axis, int row)
    {
        Matrix4x4f shadowToWorld;
        Matrix4x4f::Invert(view, shadowToWorld);
        const double extent = 2.0 / double(projection.Get(row, row));
        return double(Dot(axis, shadowToWorld.GetPosition())) / (extent / 512.0);
    }
}

TEST_F(DirectionalShadowTest, ViewSnapsToWholeTexelsAsTheCameraMoves)
{
    // A single split takes the fractions 0 to 1 and gets no margin, so the projection's width can
    // be compared with the sphere directly.
    const ShadowCascadeSplits one = MakeShadowCascadeSplits(1, Vector3f(0, 0, 0), 0);
    Matrix4x4f firstView, firstProjection;
    Vector4f firstSphere;
    ASSERT_TRUE(Cascade(0, one, firstView, firstProjection, firstSphere));
    EXPECT_GT(firstSphere.w, 0);
    EXPECT_LT(firstSphere.z, 0); // in front of the camera
    // The view's right vector is the light's x axis and it looks along the light.
    EXPECT_NEAR(1, firstView.Get(0, 0), 1e-5f);
    EXPECT_NEAR(-1, firstView.MultiplyVector3(Vector3f(0, -1, 0)).z, 1e-5f);
    // The sphere's width fills the projection exactly with one split.
    EXPECT_NEAR(2 * firstSphere.w, 2 / firstProjection.Get(0, 0), 1e-3f);

    // Steps of different sizes, none chosen as a multiple of the texel, with half of each step
    // along world z, so both snapped axes move.
    for (float shift : {0.013f, 0.031f, 0.27f, 1.9f})
    {
        SCOPED_TRACE(shift);
        m_Camera.cameraToWorld.SetTranslate(Vector3f(shift, 0, shift * 0.5f));
        Matrix4x4f view, projection;
        Vector4f sphere;
        ASSERT_TRUE(Cascade(0, one, view, projection, sphere));
        // Moving the camera must not change the box's size, or the texel counts of the two views
        // could not be compared.
        EXPECT_NEAR(firstProjection.Get(0, 0), projection.Get(0, 0), 1e-6f);
        // The light's y axis is world z, so that axis goes with row 1.
        for (const auto& [axis, row] : {std::pair{Vector3f(1, 0, 0), 0}, std::pair{Vector3f(0, 0, 1), 1}})
        {
            const double texels = TexelsAlong(view, projection, axis, row);
            // The tolerance is a fiftieth of a texel, room for float rounding in the inversions
            // but far less than an unsnapped position would usually be off.
            EXPECT_NEAR(std::round(texels), texels, 2e-2) << row;
            // The step between the two views must be whole texels as well, so a fixed point keeps
            // its place within a texel.
            const double moved = texels - TexelsAlong(firstView, firstProjection, axis, row);
            EXPECT_NEAR(std::round(moved), moved, 2e-2) << row;
        }
    }
}

// Checks the fractions, then that the three spheres follow one another away from the camera, each
// with a widened box.
TEST_F(DirectionalShadowTest, SplitsFollowTheFractionsWithATenTexelMargin)
{
    const ShadowCascadeSplits splits = MakeShadowCascadeSplits(3, Vector3f(0.1f, 0.4f, 0), 0);
    EXPECT_EQ(0, splits.splitFractions[0]);
    EXPECT_EQ(0.1f, splits.splitFractions[1]);
    EXPECT_EQ(0.4f, splits.splitFractions[2]);
    EXPECT_EQ(1, splits.splitFractions[3]);
    float previousZ = 0;
    for (int32_t i = 0; i < 3; ++i)
    {
        SCOPED_TRACE(i);
        Matrix4x4f view, projection;
        Vector4f sphere;
        ASSERT_TRUE(Cascade(i, splits, view, projection, sphere));
        // The camera looks down -z, so a later split has a smaller z. The start value 0 also
        // requires the first sphere to be in front of the camera.
        EXPECT_LT(sphere.z, previousZ);
        previousZ = sphere.z;
        // The box is the sphere's diameter plus 10 / 512 of it. The tolerance grows with the
        // radius, as the rounding error does.
        EXPECT_NEAR(2 * sphere.w * (1 + 10.0f / 512), 2 / projection.Get(0, 0), 1e-3f * sphere.w);
    }
    Matrix4x4f view, projection;
    Vector4f sphere;
    // Index 3 equals the count and is already one too many. Five splits are refused even though
    // index 0 would be in range.
    EXPECT_FALSE(Cascade(3, splits, view, projection, sphere));
    EXPECT_FALSE(Cascade(-1, splits, view, projection, sphere));
    EXPECT_FALSE(Cascade(0, MakeShadowCascadeSplits(5, Vector3f(0.1f, 0.2f, 0.3f), 0), view, projection, sphere));
    EXPECT_TRUE(view.IsIdentity(0) && projection.IsIdentity(0));
}

// Covers the two ways to end without a cascade: no casters gives the fallback projection, and no
// slice gives identity.
TEST_F(DirectionalShadowTest, NoCastersOrNoShadowDistanceFallBack)
{
    const ShadowCascadeSplits one = MakeShadowCascadeSplits(1, Vector3f(0, 0, 0), 0);
    const float inf = std::numeric_limits<float>::infinity();
    Matrix4x4f view, projection, fallback;
    fallback.SetOrtho(-1, 1, -1, 1, 0.1f, 10);
    // Starts with ordinary values, so the checks below show that the call itself writes the empty
    // sphere.
    Vector4f sphere(1, 2, 3, 4);
    // Only the minimum becomes infinite while the maximum stays finite, which shows that one
    // corner is enough. The next case does the same with the maximum.
    m_CasterMin = Vector3f(inf, inf, inf);
    EXPECT_FALSE(Cascade(0, one, view, projection, sphere));
    EXPECT_TRUE(view.IsIdentity(0));
    ExpectMatrixNear(fallback, projection, 0);
    EXPECT_EQ(-inf, sphere.w);
    EXPECT_EQ(0, sphere.x);

    m_CasterMin = Vector3f(-1, -1, -1);
    m_CasterMax = Vector3f(-inf, -inf, -inf);
    EXPECT_FALSE(Cascade(0, one, view, projection, sphere));
    ExpectMatrixNear(fallback, projection, 0);

    // Finite bounds again, so the call gets past the caster check. Distance 0 then gives -0.3 /
    // 99.7, about -0.003, which is below the 1e-5 limit.
    m_CasterMax = Vector3f(1, 1, 1);
    m_Camera.shadowDistance = 0;
    EXPECT_FALSE(Cascade(0, one, view, projection, sphere));
    EXPECT_TRUE(view.IsIdentity(0) && projection.IsIdentity(0));
}
