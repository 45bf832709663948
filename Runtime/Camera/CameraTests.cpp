// Camera state and matrices: defaults and reset, hand-derived projections, the implicit and dirty
// flags, culling planes, project/unproject round trips and the validity and path rules.
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraTestSupport.h"
#include "Runtime/Camera/CullingParameters.h"

#include "Runtime/Graphics/GraphicsSettings.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/Math/FrustumGeometry.h"
#include "Runtime/Math/MathTestUtilities.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Objects/ManagerTable.h"
#include "Runtime/Scene/SceneTestObjects.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
    class CameraTest : public CameraTestBase
    {
    };

    // Takes the values as a matrix is written on paper, row by row, and hides that storage runs
    // down the columns: the value with i = 6 goes to row 1, column 2. The list must hold 16
    // values; a seventeenth would ask for row 4, and a shorter list leaves elements as the
    // constructor made them.
    Matrix4x4f FromRows(std::initializer_list<float> rows)
    {
        Matrix4x4f m;
        int i = 0;
        for (float v : rows)
        {
            m.Get(i / 4, i % 4) = v;
            ++i;
        }
        return m;
    }
}

TEST_F(CameraTest, DefaultsAndResetGiveTheDocumentedState)
{
    Camera* camera = MakeCamera();
    EXPECT_EQ(camera->GetNormalizedViewportRect().width, 1.0f);
    // The three channels are 49, 77 and 121 out of 255: 49 / 255 = 0.19215687.
    EXPECT_FLOAT_EQ(camera->GetBackgroundColor().r, 0.19215687f);
    EXPECT_FLOAT_EQ(camera->GetBackgroundColor().g, 0.3019608f);
    EXPECT_FLOAT_EQ(camera->GetBackgroundColor().b, 0.4745098f);
    EXPECT_EQ(camera->GetBackgroundColor().a, 0.0f);
    EXPECT_EQ(camera->GetNearClipPlane(), 0.3f);
    EXPECT_EQ(camera->GetFarClipPlane(), 1000.0f);
    EXPECT_EQ(camera->GetFieldOfView(), 60.0f);
    EXPECT_EQ(camera->GetOrthographicSize(), 5.0f);
    EXPECT_EQ(camera->GetRenderingPath(), kRenderingPathUseGraphicsSettings);
    EXPECT_EQ(camera->GetClearFlags(), 1u);
    EXPECT_EQ(camera->GetTargetEye(), 3);
    EXPECT_EQ(camera->GetCullingMask(), 0xFFFFFFFFu);
    EXPECT_EQ(camera->GetEventMask(), 0xFFFFFFFFu);
    EXPECT_EQ(camera->GetCameraType(), kCameraTypeGame);
    EXPECT_TRUE(camera->GetOcclusionCulling());
    EXPECT_TRUE(camera->GetHDR());
    EXPECT_FLOAT_EQ(camera->GetStereoSeparation(), 0.022f);
    EXPECT_EQ(camera->GetStereoConvergence(), 10.0f);
    // The flags are read before any matrix is asked for, because a getter recomputes and clears
    // dirty state; a projection read placed above would make the dirty check fail.
    EXPECT_TRUE(camera->IsImplicitWorldToCamera());
    EXPECT_TRUE(camera->IsImplicitProjection());
    EXPECT_TRUE(camera->IsImplicitStandardProjection());
    EXPECT_TRUE(camera->IsProjectionDirty());
    EXPECT_TRUE(camera->IsDerivedDirty());
}

TEST_F(CameraTest, MatricesMatchHandDerivedOnes)
{
    Camera* camera = MakeCamera();
    // cot(30 deg) = 1.7320508; (f + n) / (n - f) and 2fn / (n - f) for 0.3 and 1000.
    const Matrix4x4f perspective = FromRows({1.7320508f, 0, 0, 0, 0, 1.7320508f, 0, 0, 0, 0, -1.00060018f, -0.60018005f, 0, 0, -1, 0});
    // Equal x and y scales mean that the aspect in force is 1. This read recomputes the
    // projection, which is why the dirty flag is down on the next line.
    EXPECT_TRUE(MatricesNear(camera->GetProjectionMatrix(), perspective, 1e-5f));
    EXPECT_FALSE(camera->IsProjectionDirty());
    // Even at the origin and unturned the view is not the identity: the transform faces +z while
    // camera space looks along -z, hence the -1 in the third row.
    EXPECT_TRUE(MatricesNear(camera->GetWorldToCameraMatrix(), FromRows({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1}), 1e-6f));

    camera->SetOrthographic(true);
    camera->SetAspect(2.0f);
    EXPECT_TRUE(camera->IsProjectionDirty());
    EXPECT_FALSE(camera->IsImplicitAspect());
    // The orthographic size 5 is half the height, so y scales by 1 / 5 = 0.2. With aspect 2 the
    // half width is 5 * 2 = 10, so x scales by 0.1. Depth uses f - n = 999.7 and f + n = 1000.3.
    const Matrix4x4f ortho = FromRows({0.1f, 0, 0, 0, 0, 0.2f, 0, 0, 0, 0, -2.0f / 999.7f, -1000.3f / 999.7f, 0, 0, 0, 1});
    EXPECT_TRUE(MatricesNear(camera->GetProjectionMatrix(), ortho, 1e-6f));
    EXPECT_TRUE(MatricesNear(camera->GetStandardProjectionMatrix(), ortho, 1e-6f));
    EXPECT_FALSE(camera->IsDerivedDirty());

    // Placed at (1, 2, 3) and turned 90 degrees about y: camera space is the transform's inverse, z flipped.
    Camera* turned = MakeCamera(Vector3f(1, 2, 3), AxisAngleToQuaternion(Vector3f(0, 1, 0), 1.5707963f));
    // The turn takes forward to (1, 0, 0) and right to (0, 0, -1). The rows are right, up and
    // minus forward, and the last column is minus the row's dot product with the position: for
    // right, -(-1 * 3) = 3.
    const Matrix4x4f view = FromRows({0, 0, -1, 3, 0, 1, 0, -2, -1, 0, 0, 1, 0, 0, 0, 1});
    EXPECT_TRUE(MatricesNear(turned->GetWorldToCameraMatrix(), view, 1e-5f));
    Matrix4x4f cameraToWorld = turned->GetCameraToWorldMatrix();
    EXPECT_TRUE(VectorsNear(cameraToWorld.GetPosition(), Vector3f(1, 2, 3), 1e-5f));
}

TEST_F(CameraTest, ExplicitMatricesStayUntilReset)
{
    Camera* camera = MakeCamera();
    Matrix4x4f custom;
    custom.SetOrtho(-1, 1, -1, 1, 0.1f, 10);
    camera->SetProjectionMatrix(custom);
    // The new angle is stored while the explicit matrix is in force and does not alter it. It
    // shows once ResetProjectionMatrix goes back to the settings, as the check against
    // perspective90 proves.
    camera->SetFieldOfView(90);
    EXPECT_TRUE(MatricesNear(camera->GetProjectionMatrix(), custom, 0));
    EXPECT_FALSE(camera->IsImplicitStandardProjection());
    camera->ResetProjectionMatrix();
    Matrix4x4f perspective90;
    perspective90.SetPerspective(90, 1, 0.3f, 1000);
    EXPECT_TRUE(MatricesNear(camera->GetProjectionMatrix(), perspective90, 1e-6f));

    // Off-centre (element 8) still counts as standard; skew in element 2 does not.
    Camera* offCentre = MakeCamera();
    Matrix4x4f frustum;
    // Left -1 and right 3 are uneven, so element 8 (row 0, column 2) becomes (3 - 1) / (3 + 1) =
    // 0.5.
    frustum.SetFrustum(-1, 3, -1, 1, 1, 100);
    ASSERT_NE(frustum[8], 0.0f);
    offCentre->SetProjectionMatrix(frustum);
    EXPECT_TRUE(MatricesNear(offCentre->GetStandardProjectionMatrix(), frustum, 0));
    Camera* skewed = MakeCamera();
    Matrix4x4f skew = frustum;
    // Element 2 is row 2, column 0, which lets x change the clip depth. Such a matrix is not taken
    // as the standard projection, so that one stays implicit.
    skew[2] = 0.5f;
    skewed->SetProjectionMatrix(skew);
    EXPECT_TRUE(skewed->IsImplicitStandardProjection());

    Matrix4x4f view;
    view.SetTranslate(Vector3f(0, 0, -7));
    camera->SetWorldToCameraMatrix(view);
    EXPECT_TRUE(MatricesNear(camera->GetWorldToCameraMatrix(), view, 0));
    camera->ResetWorldToCameraMatrix();
    EXPECT_TRUE(!camera->GetWorldToCameraMatrix().IsIdentity());

    CameraMatrixState state = camera->GetMatrixState();
    EXPECT_TRUE(state.implicitWorldToCamera);
    // This edits a copy, which reaches the camera through SetMatrixState. The projection must
    // count as dirty afterwards, so that nothing kept from before is used for the new state.
    state.implicitProjection = false;
    camera->SetMatrixState(state);
    EXPECT_FALSE(camera->IsImplicitProjection());
    EXPECT_TRUE(camera->IsProjectionDirty());
}

TEST_F(CameraTest, ConsistencyClampsClipPlanesAndPath)
{
    // The first row shows the order of the clamps: near 0.001 rises to 0.01, and far 0.005 is then
    // held to near + 0.01 = 0.02. Against the raw near it would come out as 0.011. In the third
    // row an orthographic near plane may be negative, yet far must still lie 0.01 beyond it, at
    // -4.99.
    struct Case
    {
        bool orthographic;
        float nearIn, farIn;
        // Numbers outside the known paths go to the nearest end of the range: 7 to deferred
        // shading, -4 to the graphics settings' choice.
        int32_t pathIn;
        float nearOut, farOut;
        int32_t pathOut;
    } cases[] = {
        {false, 0.001f, 0.005f, 7, 0.01f, 0.02f, kRenderingPathDeferredShading},
        {false, 0.5f, 100.0f, -4, 0.5f, 100.0f, kRenderingPathUseGraphicsSettings},
        {true, -5.0f, -5.0f, 2, -5.0f, -4.99f, kRenderingPathDeferredLighting},
    };
    for (const Case& c : cases)
    {
        Camera* camera = MakeCamera();
        camera->SetOrthographic(c.orthographic);
        camera->SetNearClipPlane(c.nearIn);
        camera->SetFarClipPlane(c.farIn);
        camera->SetRenderingPath(c.pathIn);
        camera->CheckConsistency();
        EXPECT_FLOAT_EQ(camera->GetNearClipPlane(), c.nearOut);
        EXPECT_FLOAT_EQ(camera->GetFarClipPlane(), c.farOut);
        EXPECT_EQ(camera->GetRenderingPath(), c.pathOut);
    }
}

TEST_F(CameraTest, ValidityToRenderTable)
{
    struct Case
    {
        // What counts is the part of the viewport inside the unit square. Starting at -0.5, a
        // width of 0.6 leaves a strip of 0.1 and is valid, while 0.5 ends exactly at 0 and leaves
        // nothing. A width of 0.000001 is above zero but still too thin.
        Rectf viewport;
        bool orthographic;
        // A field of view of 0 fails in perspective and passes in orthographic, where a size of 0
        // fails instead. A near plane of 0 is refused in perspective, while -1 is fine in
        // orthographic. Equal near and far planes leave no depth.
        float nearClip, farClip, fieldOfView, size;
        bool valid;
    } cases[] = {
        {Rectf(0, 0, 1, 1), false, 0.3f, 1000, 60, 5, true},
        {Rectf(1.2f, 0, 0.5f, 1), false, 0.3f, 1000, 60, 5, false},
        {Rectf(-0.5f, 0, 0.6f, 1), false, 0.3f, 1000, 60, 5, true},
        {Rectf(-0.5f, 0, 0.5f, 1), false, 0.3f, 1000, 60, 5, false},
        {Rectf(0, 0.99f, 1, 1), false, 0.3f, 1000, 60, 5, true},
        {Rectf(0, 0, 0.000001f, 1), false, 0.3f, 1000, 60, 5, false},
        {Rectf(0, 0, 1, 0), false, 0.3f, 1000, 60, 5, false},
        {Rectf(0, 0, 1, 1), false, 10, 10, 60, 5, false},
        {Rectf(0, 0, 1, 1), false, 0, 10, 60, 5, false},
        {Rectf(0, 0, 1, 1), true, -1, 10, 60, 5, true},
        {Rectf(0, 0, 1, 1), false, 0.3f, 1000, 0, 5, false},
        {Rectf(0, 0, 1, 1), true, 0.3f, 1000, 0, 5, true},
        {Rectf(0, 0, 1, 1), true, 0.3f, 1000, 60, 0, false},
    };
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i)
    {
        const Case& c = cases[i];
        Camera* camera = MakeCamera();
        camera->SetNormalizedViewportRect(c.viewport);
        camera->SetOrthographic(c.orthographic);
        camera->SetNearClipPlane(c.nearClip);
        camera->SetFarClipPlane(c.farClip);
        camera->SetFieldOfView(c.fieldOfView);
        camera->SetOrthographicSize(c.size);
        EXPECT_EQ(camera->IsValidToRender(), c.valid) << "case " << i;
    }
}

TEST_F(CameraTest, ProjectAndUnprojectRoundTrip)
{
    for (bool orthographic : {false, true})
    {
        Camera* camera = MakeCamera(Vector3f(3, -2, 10), AxisAngleToQuaternion(Normalize(Vector3f(1, 2, 0.5f)), 0.6f));
        camera->SetOrthographic(orthographic);
        camera->SetNormalizedViewportRect(Rectf(0.25f, 0, 0.5f, 1));
        const RectInt pixels = camera->GetPixelRectInt(false);
        // The target is 640 by 480: 0.25 * 640 = 160 and 0.5 * 640 = 320.
        EXPECT_EQ(pixels, (RectInt{160, 0, 320, 480}));
        const Matrix4x4f cameraToWorld = camera->GetCameraToWorldMatrix();
        const Vector3f forward = -cameraToWorld.GetAxisZ();
        const Vector3f right = cameraToWorld.GetAxisX();
        const Vector3f up = cameraToWorld.GetAxisY();
        const Vector3f points[] = {
            camera->GetPosition() + forward * 5.0f,
            camera->GetPosition() + forward * 20.0f + right * 1.5f - up * 0.7f,
            camera->GetPosition() + forward * 400.0f + right * 30.0f + up * 12.0f,
        };
        for (const Vector3f& world : points)
        {
            bool ok = false;
            const Vector3f screen = camera->WorldToScreenPoint(world, &ok);
            ASSERT_TRUE(ok);
            // Screen z is the distance along the viewing direction in world units, for both
            // projections. The second point gives 20, not its straight-line distance of about
            // 20.07.
            EXPECT_NEAR(screen.z, Dot(world - camera->GetPosition(), forward), 1e-3f);
            const Vector3f back = camera->ScreenToWorldPoint(screen, &ok);
            ASSERT_TRUE(ok);
            // The allowed error grows with the distance, as float error does: 0.0005 at 5 units,
            // about 0.04 for the point 400 ahead.
            const float tolerance = 1e-4f * std::max(1.0f, Magnitude(world - camera->GetPosition()));
            EXPECT_TRUE(VectorsNear(back, world, tolerance)) << (orthographic ? "orthographic" : "perspective");
        }
    }
    // The centre of the screen at distance 5 is straight ahead, along the transform's forward axis.
    Camera* camera = MakeCamera();
    const Vector3f ahead = camera->ScreenToWorldPoint(Vector3f(320, 240, 5));
    EXPECT_TRUE(VectorsNear(ahead, Vector3f(0, 0, 5), 1e-4f));
}

// The inverses are kept from one call to the next: each must follow whatever the camera's
// matrices were changed by, and equal a fresh inversion to the bit.
TEST_F(CameraTest, InversesFollowEveryChangeOfTheirMatrices)
{
    Camera* camera = MakeCamera(Vector3f(1, 2, 3));
    Transform* transform = camera->GetGameObjectPtr()->GetTransform();
    Matrix4x4f customView;
    customView.SetTranslate(Vector3f(4, -1, -7));
    Matrix4x4f customProjection;
    customProjection.SetOrtho(-2, 2, -1, 1, 0.5f, 50);
    // The changes pile up on one camera, so the order of the rows matters. The view reset must
    // bring back the moved and turned pose, the field of view has to come before the explicit
    // projection that would hide it, and the last move changes the view while the projection stays
    // explicit.
    const struct
    {
        const char* change;
        void (*apply)(Camera&, Transform&, const Matrix4x4f&, const Matrix4x4f&);
    } cases[] = {
        {"none", [](Camera&, Transform&, const Matrix4x4f&, const Matrix4x4f&) {}},
        {"moved", [](Camera&, Transform& t, const Matrix4x4f&, const Matrix4x4f&) { t.SetPosition(Vector3f(-5, 0, 9)); }},
        {"turned", [](Camera&, Transform& t, const Matrix4x4f&, const Matrix4x4f&) { t.SetRotation(AxisAngleToQuaternion(Vector3f(0, 1, 0), 0.7f)); }},
        {"explicit view", [](Camera& c, Transform&, const Matrix4x4f& view, const Matrix4x4f&) { c.SetWorldToCameraMatrix(view); }},
        {"view reset", [](Camera& c, Transform&, const Matrix4x4f&, const Matrix4x4f&) { c.ResetWorldToCameraMatrix(); }},
        {"field of view", [](Camera& c, Transform&, const Matrix4x4f&, const Matrix4x4f&) { c.SetFieldOfView(35); }},
        {"explicit projection", [](Camera& c, Transform&, const Matrix4x4f&, const Matrix4x4f& projection) { c.SetProjectionMatrix(projection); }},
        {"moved again", [](Camera&, Transform& t, const Matrix4x4f&, const Matrix4x4f&) { t.SetPosition(Vector3f(0, 8, -2)); }},
    };
    for (const auto& c : cases)
    {
        c.apply(*camera, *transform, customView, customProjection);
        Matrix4x4f cameraToWorld, clipToWorld, fromMemo;
        // The expected inverses are computed afresh after the change. The tolerance of 0 below
        // holds because the same inversion of the same matrix gives the same bits.
        Matrix4x4f::Invert(camera->GetWorldToCameraMatrix(), cameraToWorld);
        Matrix4x4f::Invert(camera->GetWorldToClipMatrix(), clipToWorld);
        // Asked twice: the second answer comes from what the first kept.
        for (int ask = 0; ask < 2; ++ask)
        {
            EXPECT_TRUE(MatricesNear(camera->GetCameraToWorldMatrix(), cameraToWorld, 0)) << c.change;
            camera->GetClipToWorldMatrix(fromMemo);
            EXPECT_TRUE(MatricesNear(fromMemo, clipToWorld, 0)) << c.change;
        }
        CullingParameters parameters = {};
        ASSERT_TRUE(camera->GetCullingParameters(false, parameters));
        EXPECT_TRUE(MatricesNear(parameters.cameraToWorld, cameraToWorld, 0)) << c.change;
    }
}

TEST_F(CameraTest, PointsOnTheCameraPlaneDoNotProject)
{
    Camera* camera = MakeCamera();
    bool ok = true;
    // The point lies 0 ahead of the camera, and the perspective's last row (0, 0, -1, 0) turns
    // that into w = 0, by which x and y cannot be divided. The call then reports failure and gives
    // the zero vector.
    const Vector3f screen = camera->WorldToScreenPoint(Vector3f(2, 1, 0), &ok);
    EXPECT_FALSE(ok);
    EXPECT_TRUE(VectorsNear(screen, Vector3f(0, 0, 0), 0));
    Vector3f out;
    // A rectangle without width or height cannot map a pixel to clip space, so this fails even
    // though both matrices are the identity and can be inverted.
    EXPECT_FALSE(UnprojectPoint(Vector3f(10, 10, 1), Matrix4x4f::identity, Matrix4x4f::identity, RectInt{0, 0, 0, 0}, &out));
}

TEST_F(CameraTest, CullingPlanesFromTheTransformUnlessTheViewIsExplicit)
{
    Camera* camera = MakeCamera(Vector3f(0, 0, 10));
    Plane planes[6];
    float base = 0;
    // With an implicit view the distance 50 replaces the camera's far plane of 1000, and base
    // receives the camera's position measured along its forward axis.
    camera->CalculateCullingPlanes(planes, camera->GetWorldToClipMatrix(), 50.0f, &base, false);
    // From z = 10 along the transform's forward (0, 0, 1): base 10, near at 10.3, far at 60.
    EXPECT_FLOAT_EQ(base, 10.0f);
    EXPECT_TRUE(VectorsNear(planes[kFrustumPlaneNear].m_Normal, Vector3f(0, 0, 1), 1e-6f));
    EXPECT_NEAR(planes[kFrustumPlaneNear].GetDistanceToPoint(Vector3f(0, 0, 10.3f)), 0.0f, 1e-5f);
    EXPECT_NEAR(planes[kFrustumPlaneFar].GetDistanceToPoint(Vector3f(0, 0, 60)), 0.0f, 1e-4f);
    EXPECT_GT(planes[kFrustumPlaneFar].GetDistanceToPoint(Vector3f(0, 0, 59)), 0.0f);

    Matrix4x4f view = camera->GetWorldToCameraMatrix();
    // The matrix is the one the camera already had; what changes is that the view now counts as
    // explicit. That alone switches the source of the planes from the transform to the matrix.
    camera->SetWorldToCameraMatrix(view);
    const Matrix4x4f worldToClip = camera->GetWorldToClipMatrix();
    Plane extracted[6];
    ExtractFrustumPlanes(worldToClip, extracted);
    camera->CalculateCullingPlanes(planes, worldToClip, 50.0f, &base, false);
    EXPECT_FLOAT_EQ(planes[kFrustumPlaneFar].m_Distance, extracted[kFrustumPlaneFar].m_Distance);
    // The matrix holds the camera's own far plane of 1000, not the 50 passed in, so base is worked
    // back from that plane by taking off 50.
    EXPECT_FLOAT_EQ(base, extracted[kFrustumPlaneFar].m_Distance - 50.0f);
}

TEST_F(CameraTest, RenderingPathFollowsSupportAndProjection)
{
    // Static, because the lambdas in queries become plain function pointers and cannot capture
    // locals. queries is static too, which keeps the address handed over good after the test
    // returns.
    static int32_t s_TierPath = kRenderingPathDeferredShading;
    static bool s_Supports[4] = {true, true, true, false};
    // The mask keeps the index within the four entries. Deferred shading is 3 and so reads the one
    // that is false.
    static const CameraGraphicsQueries queries = {[]() { return s_TierPath; }, [](int32_t path) { return s_Supports[path & 3]; }};
    SetCameraGraphicsQueries(&queries);
    // The first row goes from the graphics settings to the tier's path, deferred shading, which is
    // unsupported, and ends at forward. Deferred lighting is supported, yet an orthographic or
    // skewed projection also sends it to forward. Vertex lit keeps its path when orthographic.
    struct Case
    {
        int32_t path;
        bool orthographic;
        bool skewed;
        int32_t expected;
    } cases[] = {
        {kRenderingPathUseGraphicsSettings, false, false, kRenderingPathForward},
        {kRenderingPathDeferredLighting, false, false, kRenderingPathDeferredLighting},
        {kRenderingPathDeferredLighting, true, false, kRenderingPathForward},
        {kRenderingPathDeferredLighting, false, true, kRenderingPathForward},
        {kRenderingPathVertexLit, true, false, kRenderingPathVertexLit},
    };
    for (const Case& c : cases)
    {
        Camera* camera = MakeCamera();
        camera->SetRenderingPath(c.path);
        camera->SetOrthographic(c.orthographic);
        if (c.skewed)
        {
            Matrix4x4f m = camera->GetProjectionMatrix();
            m[6] = 0.25f;
            camera->SetProjectionMatrix(m);
        }
        EXPECT_EQ(camera->CalculateRenderingPath(), c.expected);
    }
}

TEST_F(CameraTest, LayerCullDistancesFallBackToTheFarPlane)
{
    Camera* camera = MakeCamera();
    float distances[kCameraLayerCount] = {};
    distances[3] = 25.0f;
    camera->SetLayerCullDistances(distances);
    float out[kCameraLayerCount];
    camera->GetLayerCullDistances(out, 2.0f);
    // A stored distance of 0 stands for the far plane, and the second argument is added in both
    // cases: 1000 + 2 for layer 0, 25 + 2 for layer 3.
    EXPECT_EQ(out[0], 1002.0f);
    EXPECT_EQ(out[3], 27.0f);

    // The viewport point at the near plane's depth maps to camera-space z of the given value.
    const Vector3f p = camera->ViewportToCameraPoint(0.5f, 0.5f, 4.0f);
    EXPECT_NEAR(p.x, 0.0f, 1e-5f);
    EXPECT_NEAR(p.y, 0.0f, 1e-5f);
    EXPECT_EQ(p.z, 4.0f);
}

TEST_F(CameraTest, TransparencySortFollowsTheGraphicsSettingsWhileImplicit)
{
    // Made before any settings are installed, this camera later shows that the settings are looked
    // up when read and not copied at creation.
    Camera* unset = MakeCamera();
    EXPECT_EQ(0, unset->GetTransparencySortMode()) << "without graphics settings, the defaults";
    EXPECT_TRUE(VectorsNear(Vector3f(0, 0, 1), unset->GetTransparencySortAxis(), 0));

    GraphicsSettings graphics(kMemDefault);
    graphics.m_TransparencySortMode = 3;
    graphics.m_TransparencySortAxis = Vector3f(0, 1, 0);
    ScopedManager installed(kManagerGraphicsSettings, &graphics);
    Camera* camera = MakeCamera();
    EXPECT_TRUE(camera->IsTransparencySortImplicit());
    EXPECT_EQ(3, camera->GetTransparencySortMode());
    EXPECT_TRUE(VectorsNear(Vector3f(0, 1, 0), camera->GetTransparencySortAxis(), 0));
    // A later change of the settings reaches the cameras made before it.
    graphics.m_TransparencySortMode = 2;
    graphics.m_TransparencySortAxis = Vector3f(1, 0, 0);
    EXPECT_EQ(2, camera->GetTransparencySortMode());
    EXPECT_EQ(2, unset->GetTransparencySortMode());
    EXPECT_TRUE(VectorsNear(Vector3f(1, 0, 0), camera->GetTransparencySortAxis(), 0));
}

TEST_F(CameraTest, ShadowDistanceIsTheQualityLevelsNoFurtherThanTheFarPlane)
{
    Camera* camera = MakeCamera();
    camera->SetFarClipPlane(100.0f);
    EXPECT_FLOAT_EQ(100.0f, camera->GetShadowDistance()) << "without quality settings, the far plane";

    QualitySettings quality(kMemDefault);
    ScopedManager installed(kManagerQualitySettings, &quality);
    const struct
    {
        // The result is the smaller of the two. A shadow distance of 0 stays 0 and is not taken as
        // unset.
        float shadowDistance;
        float farPlane;
        float expected;
    } cases[] = {{40.0f, 100.0f, 40.0f}, {150.0f, 100.0f, 100.0f}, {100.0f, 100.0f, 100.0f}, {0.0f, 100.0f, 0.0f}};
    for (const auto& c : cases)
    {
        quality.SetShadowDistance(c.shadowDistance);
        camera->SetFarClipPlane(c.farPlane);
        EXPECT_FLOAT_EQ(c.expected, camera->GetShadowDistance()) << c.shadowDistance << " against " << c.farPlane;
    }
}

TEST_F(CameraTest, VelocityIsTheMovementSinceTheLastUpdateOverTheFrameTime)
{
    Camera* camera = MakeCamera(Vector3f(1, 2, 3));
    camera->UpdateVelocity();
    EXPECT_TRUE(VectorsNear(Vector3f(0, 0, 0), camera->GetVelocity(), 0)) << "no frame time known: no velocity";

    // Frames of 1/50 s.
    SetCameraInverseFrameTimeQuery([] { return 50.0f; });
    camera->GetGameObjectPtr()->GetTransform()->SetPosition(Vector3f(1.5f, 2, 2));
    camera->UpdateVelocity();
    // The camera moved by (0.5, 0, -1). The query gives the inverse of the frame time, so the
    // movement is multiplied by 50.
    EXPECT_TRUE(VectorsNear(Vector3f(25, 0, -50), camera->GetVelocity(), 1e-3f));
    // Standing still: the last position moved on with the previous update.
    camera->UpdateVelocity();
    EXPECT_TRUE(VectorsNear(Vector3f(0, 0, 0), camera->GetVelocity(), 0));
    // The query is not tied to this camera, so it is taken out again to keep its 50 frames a
    // second from reaching later tests.
    SetCameraInverseFrameTimeQuery(nullptr);
}
