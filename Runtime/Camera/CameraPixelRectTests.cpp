// The camera's pixel rect over each kind of target with clipping, the aspect that follows it, the
// inverse setter, the render-target rect, and the world/screen/viewport conversions and rays.
#include "Runtime/Camera/CameraTestSupport.h"

#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Math/MathTestUtilities.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/VR/VRDeviceInterface.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace
{
    // Texture 7: 256 x 128, 128 x 64 scaled, used by VR eyes; texture 9: 100 x 100, 50 x 40
    // scaled, dynamically scalable. Display 1 is 1920 x 1080; no other display has a record.
    bool TestTextureSize(int32_t id, bool scaled, int32_t* w, int32_t* h)
    {
        // The scaled size of texture 9 has another shape than its full size (50 x 40 against 100 x
        // 100), so a mix-up of the two shows in the aspect as well as in the size.
        if (id == 7)
            *w = scaled ? 128 : 256, *h = scaled ? 64 : 128;
        else if (id == 9)
            *w = scaled ? 50 : 100, *h = scaled ? 40 : 100;
        else
            return false;
        return true;
    }
    // Read by the query table below at call time, so a test can switch device support on and off
    // without installing another table.
    bool s_DeviceScales = false;
    const CameraTargetQueries kTestTargets = {
        TestTextureSize,
        [](int32_t id) { return id == 7 ? 1 : 0; },
        [](int32_t id) { return id == 9; },
        []() { return s_DeviceScales; },
        [](int32_t) {},
        [](int32_t, bool*) { return false; },
    };

    class EyeTextureVRDevice : public VRDeviceInterface
    {
    public:
        void SendPluginEvent(int32_t, int32_t) override {}
        bool IsActive() const override { return true; }
        // A size that matches no texture, display or screen in these tests, so a rect derived from
        // it can have come from the eye texture alone.
        void GetEyeTextureSize(int32_t& width, int32_t& height) const override { width = 1000, height = 800; }
    };

    class CameraPixelRectTest : public CameraTestBase
    {
    protected:
        void SetUp() override
        {
            CameraTestBase::SetUp();
            // The flag is a file-level variable that SetPixelRectIsTheInverse changes, so each
            // test starts by clearing it.
            s_DeviceScales = false;
            SetCameraTargetQueries(&kTestTargets);
            SetCameraDisplaySizeQuery([](int32_t display, int32_t* w, int32_t* h) {
                if (display != 1)
                    return false;
                *w = 1920, *h = 1080;
                return true;
            });
        }
        void TearDown() override
        {
            // The query is kept in a static of the camera code and would otherwise stay installed
            // for tests that run afterwards.
            SetCameraDisplaySizeQuery(nullptr);
            CameraTestBase::TearDown();
        }
    };

    // Exact comparison works because the viewports checked this way are fractions such as 0.5 and
    // 0.25, which floats and their products with these sizes represent exactly.
    bool RectsEqual(const Rectf& a, const Rectf& b) { return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height; }
    std::string Describe(const Rectf& r)
    {
        return "{" + std::to_string(r.x) + ", " + std::to_string(r.y) + ", " + std::to_string(r.width) + ", " + std::to_string(r.height) + "}";
    }
}

// Each row sets a viewport, a target texture and a display, then compares the clipped rect. The
// rows with texture 8 and display 2 name targets the queries do not know, which exercises the
// fall-through in GetTargetArea.
TEST_F(CameraPixelRectTest, PixelRectOverEachTargetClippedToIt)
{
    const struct Case
    {
        Rectf viewport;
        int32_t texture;
        int32_t display;
        bool scaled;
        Rectf expected;
    } cases[] = {
        {Rectf(0, 0, 1, 1), 0, 0, false, Rectf(0, 0, 640, 480)},
        // The part outside the screen is clipped.
        {Rectf(0.5f, 0.5f, 1, 1), 0, 0, false, Rectf(320, 240, 320, 240)},
        {Rectf(-0.5f, -0.25f, 1, 1), 0, 0, false, Rectf(0, 0, 320, 360)},
        // Entirely outside: empty, never negative.
        {Rectf(1.5f, 0, 0.5f, 1), 0, 0, false, Rectf(960, 0, 0, 480)},
        {Rectf(0, -2, 1, 1), 0, 0, false, Rectf(0, 0, 640, 0)},
        // A target texture's size instead of the screen, and its dynamic-resolution size.
        {Rectf(0.25f, 0.5f, 0.5f, 0.5f), 7, 0, false, Rectf(64, 64, 128, 64)},
        {Rectf(0.25f, 0.5f, 0.5f, 0.5f), 7, 0, true, Rectf(32, 32, 64, 32)},
        // A target texture that does not resolve falls through to the display, then the screen.
        {Rectf(0, 0, 0.5f, 0.5f), 8, 1, false, Rectf(0, 0, 960, 540)},
        {Rectf(0, 0, 0.5f, 0.5f), 0, 2, false, Rectf(0, 0, 320, 240)},
        {Rectf(0, 0, 0.5f, 0.5f), 7, 1, false, Rectf(0, 0, 128, 64)},
    };
    for (const Case& c : cases)
    {
        // A new camera for each row keeps the viewport and targets of one case out of the next.
        Camera* camera = MakeCamera();
        camera->SetNormalizedViewportRect(c.viewport);
        camera->SetTargetTextureID(c.texture);
        camera->SetTargetDisplay(c.display);
        const Rectf rect = camera->ComputePixelRect(c.scaled);
        EXPECT_TRUE(RectsEqual(rect, c.expected)) << Describe(c.viewport) << " texture " << c.texture << " display " << c.display
                                                  << (c.scaled ? " scaled" : "") << ": " << Describe(rect);
        const RectInt rounded = camera->GetPixelRectInt(c.scaled);
        // Rounding the expected rect with the same function checks that the integer rect is the
        // clipped float rect rounded, not a separate calculation.
        EXPECT_EQ(rounded, RectfToRectIntRounded(c.expected));
    }
}

TEST_F(CameraPixelRectTest, AStereoCameraOnTheScreenUsesTheEyeTexture)
{
    EyeTextureVRDevice vr;
    SetVRDevice(&vr);
    Camera* camera = MakeCamera();
    camera->SetNormalizedViewportRect(Rectf(0, 0, 0.5f, 1));
    // Half of the 1000-pixel eye width and all of its height.
    EXPECT_TRUE(RectsEqual(camera->ComputePixelRect(true), Rectf(0, 0, 500, 800)));
    // A target texture comes first.
    camera->SetTargetTextureID(7);
    // Texture 7 is 256 x 128 unscaled, so the same half-width viewport now gives 128 x 128,
    // although the device is still active.
    EXPECT_TRUE(RectsEqual(camera->ComputePixelRect(false), Rectf(0, 0, 128, 128)));
    // The device is a local object, so it is taken out before it goes out of scope.
    SetVRDevice(nullptr);
}

// Walks one camera through implicit, explicit and implicit aspect again. The steps build on each
// other: display 1 stays selected from the second check to the last.
TEST_F(CameraPixelRectTest, TheAspectFollowsTheRectUntilSet)
{
    Camera* camera = MakeCamera();
    camera->SetNormalizedViewportRect(Rectf(0, 0, 0.5f, 1));
    // Half of the 640 x 480 screen is 320 x 480.
    EXPECT_FLOAT_EQ(camera->GetAspect(), 320.0f / 480.0f);
    EXPECT_TRUE(camera->IsProjectionDirty());
    camera->SetTargetDisplay(1);
    EXPECT_FLOAT_EQ(camera->GetAspect(), 960.0f / 1080.0f);

    // An empty rect gives 1, not a division by zero.
    camera->SetNormalizedViewportRect(Rectf(0, 2, 1, 1));
    // With y 2 the viewport starts at pixel 2160 of 1080, so the clipped height is 0 and
    // ResetAspect takes its fallback.
    EXPECT_EQ(camera->GetAspect(), 1.0f);

    camera->SetAspect(3.0f);
    camera->SetNormalizedViewportRect(Rectf(0, 0, 1, 1));
    // Called directly as well as through the viewport setter; neither route may touch an aspect
    // that was set explicitly.
    camera->UpdateImplicitAspect();
    EXPECT_EQ(camera->GetAspect(), 3.0f) << "a set aspect stays";
    camera->ResetAspect();
    EXPECT_TRUE(camera->IsImplicitAspect());
    // The reset reads the viewport and display in force now, the full 1920 x 1080, not those from
    // before the aspect was set.
    EXPECT_FLOAT_EQ(camera->GetAspect(), 1920.0f / 1080.0f);
}

// The pixel rects are turned into viewports and the aspect is checked after each. Rows three and
// four differ in device support alone: allowing dynamic resolution on the camera has no effect
// unless the device supports it too.
TEST_F(CameraPixelRectTest, SetPixelRectIsTheInverse)
{
    const struct Case
    {
        int32_t texture;
        bool allowDynamicResolution;
        bool deviceScales;
        Rectf pixels;
        Rectf viewport;
        float aspect;
    } cases[] = {
        {0, false, false, Rectf(160, 120, 320, 240), Rectf(0.25f, 0.25f, 0.5f, 0.5f), 320.0f / 240.0f},
        {7, false, false, Rectf(64, 32, 128, 64), Rectf(0.25f, 0.25f, 0.5f, 0.5f), 2.0f},
        // Scaled by dynamic resolution: the rect is read against the scaled size.
        {7, true, true, Rectf(64, 32, 128, 64), Rectf(0.5f, 0.5f, 1, 1), 2.0f},
        {7, true, false, Rectf(64, 32, 128, 64), Rectf(0.25f, 0.25f, 0.5f, 0.5f), 2.0f},
    };
    for (const Case& c : cases)
    {
        Camera* camera = MakeCamera();
        // Set before SetPixelRect, which asks the device while it picks the area to divide by.
        s_DeviceScales = c.deviceScales;
        camera->SetTargetTextureID(c.texture);
        camera->SetAllowDynamicResolution(c.allowDynamicResolution);
        camera->SetPixelRect(c.pixels);
        // In the scaled row the area is 128 x 64, so x 64 becomes 0.5 and width 128 becomes 1,
        // twice the values of the unscaled row.
        EXPECT_TRUE(RectsEqual(camera->GetNormalizedViewportRect(), c.viewport)) << Describe(camera->GetNormalizedViewportRect());
        EXPECT_FLOAT_EQ(camera->GetAspect(), c.aspect);
    }
    // Over an area of no size the viewport becomes empty.
    SetCameraScreenSizeQuery([](int32_t* w, int32_t* h) { *w = 0, *h = 0; });
    Camera* camera = MakeCamera();
    camera->SetPixelRect(Rectf(1, 2, 3, 4));
    // Dividing by the zero size would give infinities here, so the setter stores an empty viewport
    // instead.
    EXPECT_TRUE(RectsEqual(camera->GetNormalizedViewportRect(), Rectf(0, 0, 0, 0)));
    EXPECT_EQ(camera->GetAspect(), 1.0f);
}

// One camera is moved through the branches of GetRenderTargetRect by changing its current target,
// its own target and the stereo flag. The order matters, as each step starts from the state the
// last one left.
TEST_F(CameraPixelRectTest, RenderTargetRectIsThePixelRectUnlessIntermediate)
{
    Camera* camera = MakeCamera();
    camera->SetNormalizedViewportRect(Rectf(0.5f, 0, 0.5f, 0.5f));
    // The right half and the lower-valued half in y of 640 x 480.
    const Rectf screenRect(320, 0, 320, 240);
    EXPECT_TRUE(RectsEqual(camera->GetRenderTargetRect(), screenRect));
    // An intermediate texture is drawn whole, at its scaled size.
    camera->SetCurrentTargetID(9);
    // The camera's viewport of one half plays no part here; with it the result would be 25 x 20.
    EXPECT_TRUE(RectsEqual(camera->GetRenderTargetRect(), Rectf(0, 0, 50, 40)));
    EXPECT_TRUE(camera->IsScaledByDynamicResolution()) << "the current target scales";
    // The camera's own target texture is drawn at the pixel rect.
    camera->SetTargetTextureID(9);
    // Current target and own target are now the same texture, so the viewport applies to its
    // scaled 50 x 40.
    EXPECT_TRUE(RectsEqual(camera->GetRenderTargetRect(), Rectf(25, 0, 25, 20)));
    // An eye texture in a stereo render is drawn at the pixel rect too.
    camera->SetTargetTextureID(0);
    camera->SetCurrentTargetID(7);
    // Texture 7 reports a VR usage, but outside a stereo render that is not enough and it is drawn
    // whole.
    EXPECT_TRUE(RectsEqual(camera->GetRenderTargetRect(), Rectf(0, 0, 128, 64)));
    camera->SetInStereoRender(true);
    EXPECT_TRUE(RectsEqual(camera->GetRenderTargetRect(), screenRect));

    EXPECT_TRUE(RectsEqual(Camera::GetScreenRectForGUI(nullptr), Rectf(0, 0, 640, 480)));
    // The GUI rect follows the camera's pixel rect and takes no notice of texture 7, which is
    // still the current target.
    EXPECT_TRUE(RectsEqual(Camera::GetScreenRectForGUI(camera), screenRect));
}

namespace
{
    struct ConversionCase
    {
        const char* name;
        bool orthographic;
        Rectf viewport;
        int32_t texture;
    };
    // Both projections are run over the full screen, over a sub-rect and into a texture. A
    // sub-rect with an offset exposes a conversion that forgets to add or subtract the rect's
    // origin.
    const ConversionCase kConversionCases[] = {
        {"perspective", false, Rectf(0, 0, 1, 1), 0},
        {"orthographic", true, Rectf(0, 0, 1, 1), 0},
        {"perspective sub-rect", false, Rectf(0.25f, 0.1f, 0.5f, 0.7f), 0},
        {"orthographic sub-rect", true, Rectf(0.3f, 0.2f, 0.6f, 0.5f), 0},
        {"perspective into a texture", false, Rectf(0.5f, 0, 0.5f, 1), 7},
        {"orthographic into a texture", true, Rectf(0, 0, 1, 1), 9},
    };
}

// Projects known points to the screen and to the viewport and brings them back by each route, then
// checks that the rays through the same pixels hit them. Expected values come from the camera's
// axes and position, independent of the projection code.
TEST_F(CameraPixelRectTest, ConversionsRoundTrip)
{
    for (const ConversionCase& c : kConversionCases)
    {
        // An off-axis rotation and an offset position keep swapped axes or a missing translation
        // from cancelling out.
        Camera* camera = MakeCamera(Vector3f(3, -2, 10), AxisAngleToQuaternion(Normalize(Vector3f(1, 2, 0.5f)), 0.6f));
        camera->SetOrthographic(c.orthographic);
        camera->SetTargetTextureID(c.texture);
        camera->SetNormalizedViewportRect(c.viewport);
        const Matrix4x4f cameraToWorld = camera->GetCameraToWorldMatrix();
        // The camera looks down its negative z axis, hence the sign.
        const Vector3f forward = -cameraToWorld.GetAxisZ();
        const Vector3f right = cameraToWorld.GetAxisX();
        const Vector3f up = cameraToWorld.GetAxisY();
        const Vector3f position = camera->GetPosition();
        const Vector3f points[] = {position + forward * 5.0f, position + forward * 20.0f + right * 1.5f - up * 0.7f,
            position + forward * 300.0f + right * 30.0f + up * 12.0f};
        // The scaled rect, because that is what the conversions use: texture 9 counts as 50 x 40
        // here.
        const Rectf rect = camera->ComputePixelRect(true);
        for (const Vector3f& world : points)
        {
            // Float error grows with distance, so the tolerance does too: the farthest point,
            // about 302 units away, is allowed about 0.03.
            const float tolerance = 1e-4f * std::max(1.0f, Magnitude(world - position));
            bool ok = false;
            const Vector3f screen = camera->WorldToScreenPoint(world, &ok);
            ASSERT_TRUE(ok) << c.name;
            // Screen z is the distance along the view axis, not the straight-line distance to the
            // point.
            EXPECT_NEAR(screen.z, Dot(world - position, forward), 1e-3f) << c.name;
            EXPECT_TRUE(VectorsNear(camera->ScreenToWorldPoint(screen), world, tolerance)) << c.name;

            const Vector3f viewport = camera->WorldToViewportPoint(world);
            EXPECT_NEAR(viewport.x, (screen.x - rect.x) / rect.width, 1e-5f) << c.name;
            EXPECT_NEAR(viewport.y, (screen.y - rect.y) / rect.height, 1e-5f) << c.name;
            EXPECT_TRUE(VectorsNear(camera->ViewportToWorldPoint(viewport), world, tolerance)) << c.name;
            // Screen and viewport are exact inverses and keep z.
            const Vector3f back = camera->ViewportToScreenPoint(camera->ScreenToViewportPoint(screen));
            EXPECT_TRUE(VectorsNear(back, screen, 1e-3f)) << c.name;
            EXPECT_EQ(camera->ScreenToViewportPoint(screen).z, screen.z);

            // The ray through the point's pixel passes through the point.
            const Ray ray = camera->ScreenPointToRay(Vector2f(screen.x, screen.y));
            EXPECT_NEAR(Magnitude(ray.GetDirection()), 1.0f, 1e-5f);
            const Vector3f toPoint = world - ray.GetOrigin();
            // Projecting the point onto the ray gives the nearest place on it; if that place is
            // the point itself, the ray passes through it.
            const float along = Dot(toPoint, ray.GetDirection());
            EXPECT_TRUE(VectorsNear(ray.GetPoint(along), world, 1e-3f * std::max(1.0f, along))) << c.name;
            // Rays start on the near plane, not at the camera position.
            EXPECT_NEAR(Dot(ray.GetOrigin() - position, forward), camera->GetNearClipPlane(), 1e-4f) << c.name;
            const Ray viewportRay = camera->ViewportPointToRay(Vector2f(viewport.x, viewport.y));
            EXPECT_TRUE(VectorsNear(viewportRay.GetOrigin(), ray.GetOrigin(), 1e-3f)) << c.name;
            EXPECT_TRUE(VectorsNear(viewportRay.GetDirection(), ray.GetDirection(), 1e-4f)) << c.name;
        }
    }
}

TEST_F(CameraPixelRectTest, ConversionEdgeCases)
{
    // With no rotation given the camera looks along +z, so its plane is z = 3 and a point 7 units
    // ahead is at z = 10.
    Camera* camera = MakeCamera(Vector3f(1, 2, 3));
    // The centre of the viewport at distance d lies on the view axis.
    EXPECT_TRUE(VectorsNear(camera->ViewportToWorldPoint(Vector3f(0.5f, 0.5f, 7)), Vector3f(1, 2, 10), 1e-4f));
    // Behind the camera: negative z. On the camera plane: zero and not ok.
    EXPECT_LT(camera->WorldToScreenPoint(Vector3f(1, 2, -5)).z, 0.0f);
    // Starts as true so that the false below has to come from the call.
    bool ok = true;
    const Vector3f onPlane = camera->WorldToScreenPoint(Vector3f(1, 2, 3), &ok);
    EXPECT_FALSE(ok);
    EXPECT_TRUE(VectorsNear(onPlane, Vector3f(0, 0, 0), 0.0f));

    // Orthographic rays all share the viewing direction; their origins differ per pixel.
    camera->SetOrthographic(true);
    const Ray a = camera->ScreenPointToRay(Vector2f(10, 20));
    const Ray b = camera->ScreenPointToRay(Vector2f(600, 400));
    EXPECT_TRUE(VectorsNear(a.GetDirection(), Vector3f(0, 0, 1), 1e-5f));
    EXPECT_TRUE(VectorsNear(b.GetDirection(), Vector3f(0, 0, 1), 1e-5f));
    // A perspective pair would start close together on the near plane; parallel rays start as far
    // apart as their pixels are in the world.
    EXPECT_GT(Magnitude(a.GetOrigin() - b.GetOrigin()), 1.0f);
}

// Both conversions fail over an empty rect but report differently: ScreenToWorldPoint logs an
// error, while ScreenPointToRay returns its fallback silently.
TEST_F(CameraPixelRectTest, AWindowWithoutSizeFailsConversionsQuietlyForRays)
{
    SetCameraScreenSizeQuery([](int32_t* w, int32_t* h) { *w = 0, *h = 0; });
    Camera* camera = MakeCamera(Vector3f(4, 5, 6));
    LogTestCapture capture;
    bool ok = true;
    EXPECT_TRUE(VectorsNear(camera->ScreenToWorldPoint(Vector3f(1, 2, 3), &ok), Vector3f(0, 0, 0), 0.0f));
    EXPECT_FALSE(ok);
    // An assertion rather than an expectation, since the next check reads element 0.
    ASSERT_EQ(capture.listened.size(), 1u);
    EXPECT_EQ(capture.listened[0].text,
        "Screen position out of view frustum (screen pos 1.000000, 2.000000, 3.000000) (Camera rect 0 0 0 0)\n");

    const Ray ray = camera->ScreenPointToRay(Vector2f(1, 2));
    // The fallback ray starts at the camera position with a fixed +z direction.
    EXPECT_TRUE(VectorsNear(ray.GetOrigin(), Vector3f(4, 5, 6), 0.0f));
    EXPECT_TRUE(VectorsNear(ray.GetDirection(), Vector3f(0, 0, 1), 0.0f));
    EXPECT_EQ(capture.listened.size(), 1u) << "no report for rays while the rect is empty";
}
