// A camera's target buffers: a target texture's surfaces or the back buffers, a repeated setting
// that changes nothing, a script's buffers with their refusals, and the pixel rect over a script's
// surface with dynamic-resolution scaling.
#include "Runtime/Camera/CameraTestSupport.h"

#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/VR/VRDeviceInterface.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
    // Runs cameras against fake surfaces and textures and checks what they store, bind, refuse and
    // warn about. The fixture installs kFakeSurfaces and kTextures before each test; their
    // callbacks hand out the static FakeSurface objects and record binding and viewport in
    // s_Bound, which the viewport test reads back. Being plain functions without captures, the
    // callbacks take their variable answers from shared statics such as s_HDRTargets and
    // s_TierPath, which a test sets before it calls the camera. Larger tests loop over a table of
    // cases and make a new camera for each.
    struct FakeSurface
    {
        CameraSurfaceInfo info;
    };
    // The same size as the 640 x 480 screen set up by the base fixture, so rects taken from either
    // agree.
    FakeSurface s_BackColor = {{640, 480, true, false}};
    FakeSurface s_BackDepth = {{640, 480, true, false}};
    FakeSurface s_Texture7Color = {{256, 128, false, false}};
    // Serves as the depth of texture 8 too, which is why the viewport test expects it for every
    // case that is not a back buffer.
    FakeSurface s_Texture7Depth = {{256, 128, false, false}};
    // Equal in size to texture 7's colour, so the two can pass the size check together.
    FakeSurface s_Texture8Color = {{256, 128, false, false}};
    // Deliberately a different size from the other textures, to fail the size check.
    FakeSurface s_Texture9Color = {{100, 100, false, false}};
    // Odd numbers, so that halving leaves a fraction and the rounding shows.
    FakeSurface s_Scalable = {{101, 51, false, true}};
    bool s_HDRTargets = true;
    // What the last ApplyViewport bound and the viewport it set.
    struct Bound
    {
        int32_t count;
        RenderSurfaceBase* colour0;
        RenderSurfaceBase* depth;
        int32_t owner0;
        RectInt viewport;
    } s_Bound;

    // The result is only a handle: the describe callback casts it back to read info, so it must
    // come from a FakeSurface.
    RenderSurfaceBase* AsSurface(FakeSurface& surface) { return reinterpret_cast<RenderSurfaceBase*>(&surface); }

    // Entries are matched by position, in the same order as kDefaultSurfaceQueries. Scaling is
    // fixed at one half, and the projection callback adds 1 to element (2, 3), a mark the
    // view-projection test looks for.
    const CameraSurfaceQueries kFakeSurfaces = {
        [](const RenderSurfaceBase* surface, CameraSurfaceInfo* out) {
            *out = reinterpret_cast<const FakeSurface*>(surface)->info;
            return true;
        },
        []() { return AsSurface(s_BackColor); },
        []() { return AsSurface(s_BackDepth); },
        [](int32_t id, RenderSurfaceBase** color, RenderSurfaceBase** depth) {
            // Texture 9 exists in kTextures but gets no surfaces here, so making it a target would
            // fall back to the back buffers.
            if (id != 7 && id != 8)
                return false;
            *color = AsSurface(id == 7 ? s_Texture7Color : s_Texture8Color);
            *depth = AsSurface(s_Texture7Depth);
            return true;
        },
        [](float* w, float* h) { *w = 0.5f, *h = 0.5f; },
        []() { return s_HDRTargets; },
        [](Matrix4x4f& projection) { projection.Get(2, 3) += 1.0f; },
        [](int32_t count, RenderSurfaceBase* const* colors, RenderSurfaceBase* depth, const int32_t* owners) {
            s_Bound.count = count;
            // Reads the first colour and owner without looking at the count, so a camera must bind
            // at least one colour buffer in these tests.
            s_Bound.colour0 = colors[0];
            s_Bound.depth = depth;
            s_Bound.owner0 = owners[0];
        },
        [](const RectInt& rect) { s_Bound.viewport = rect; },
    };
    // Textures 7, 8 and 9 exist; 7 is 256 x 128. 7 and 8 bind their multisampled surfaces, 8 in
    // an HDR format.
    const CameraTargetQueries kTextures = {
        [](int32_t id, bool, int32_t* w, int32_t* h) {
            *w = 256, *h = 128;
            // The size is written for any id; only the result tells whether the texture exists,
            // and OwnerOf goes by that result. Texture 9 is given as 256 x 128 here although its
            // surface is 100 x 100, since the size check for script buffers reads surfaces.
            return id >= 7 && id <= 9;
        },
        [](int32_t) { return 0; },
        [](int32_t) { return false; },
        []() { return false; },
        [](int32_t) {},
        [](int32_t id, bool* hdr) {
            *hdr = id == 8;
            return id == 7 || id == 8;
        },
    };

    class CameraTargetBuffersTest : public CameraTestBase
    {
    protected:
        void SetUp() override
        {
            CameraTestBase::SetUp();
            // The warnings test ends on a case with this off, so it is put back for whichever test
            // runs next.
            s_HDRTargets = true;
            SetCameraSurfaceQueries(&kFakeSurfaces);
            SetCameraTargetQueries(&kTextures);
        }
        void TearDown() override
        {
            // The base class removes the target, graphics and screen size queries but not this
            // table. The cameras in m_Objects are destroyed after TearDown and by then meet the
            // default surface queries.
            SetCameraSurfaceQueries(nullptr);
            CameraTestBase::TearDown();
        }
    };

    // Exact comparison is fine for these rects, whose values are whole numbers.
    bool RectIs(const Rectf& r, float x, float y, float w, float h) { return r.x == x && r.y == y && r.width == w && r.height == h; }
}

TEST_F(CameraTargetBuffersTest, ATargetTextureUsesItsSurfacesAndRepeatingItChangesNothing)
{
    Camera* camera = MakeCamera();
    camera->SetTargetTexture(7);
    EXPECT_EQ(7, camera->GetTargetTextureID());
    EXPECT_EQ(7, camera->GetCurrentTargetID());
    EXPECT_EQ(1, camera->GetTargetColorCount());
    EXPECT_EQ(AsSurface(s_Texture7Color), camera->GetTargetColorSurface(0));
    EXPECT_EQ(AsSurface(s_Texture7Depth), camera->GetTargetDepthSurface());
    EXPECT_EQ(7, camera->GetTargetColorOwner(0));
    EXPECT_FALSE(camera->HasExplicitBuffers());
    // The aspect follows the texture: 256 / 128 is 2.
    EXPECT_FLOAT_EQ(2.0f, camera->GetAspect());

    // The same texture again does nothing, not even reset what is being rendered into.
    camera->SetCurrentTargetID(9);
    camera->SetTargetTexture(7);
    EXPECT_EQ(9, camera->GetCurrentTargetID());

    camera->SetTargetTexture(0);
    EXPECT_EQ(0, camera->GetTargetTextureID());
    EXPECT_EQ(AsSurface(s_BackColor), camera->GetTargetColorSurface(0));
    EXPECT_EQ(AsSurface(s_BackDepth), camera->GetTargetDepthSurface());
    EXPECT_EQ(0, camera->GetTargetColorOwner(0));
    EXPECT_FLOAT_EQ(640.0f / 480.0f, camera->GetAspect());
    // Null on the back buffers with the same surfaces: nothing.
    camera->SetCurrentTargetID(9);
    camera->SetTargetTexture(0);
    EXPECT_EQ(9, camera->GetCurrentTargetID());
}

TEST_F(CameraTargetBuffersTest, TheViewportCoversThePixelRectOrAnIntermediateTextureWhole)
{
    // Names texture 7 as owner, so the depth buffer passed with it must come from a texture too.
    const CameraRenderBuffer colour7[1] = {{7, AsSurface(s_Texture7Color)}};
    // Each row separates what is bound from what sizes the viewport. In the last one the script's
    // surface of texture 7 is bound, but the current target 8 gives the viewport its whole 256 x
    // 128.
    const struct Case
    {
        const char* name;
        int32_t targetTexture;
        bool scriptBuffers;
        int32_t currentTarget;
        FakeSurface* colour;
        int32_t owner;
        bool backBuffer;
        RectInt viewport;
    } cases[] = {
        // Half the width of the area: of the screen, texture 7 (256 x 128) or the script's surface.
        {"the screen", 0, false, 0, &s_BackColor, 0, true, {0, 0, 320, 480}},
        {"the target texture", 7, false, 7, &s_Texture7Color, 7, false, {0, 0, 128, 128}},
        {"an intermediate texture", 7, false, 8, &s_Texture8Color, 8, false, {0, 0, 256, 128}},
        {"a script's buffers", 0, true, 0, &s_Texture7Color, 7, false, {0, 0, 128, 128}},
        {"an intermediate under a script's buffers", 0, true, 8, &s_Texture7Color, 7, false, {0, 0, 256, 128}},
    };
    for (const Case& c : cases)
    {
        Camera* camera = MakeCamera();
        // Half the width makes a partial rect distinguishable from a whole one: 320 of 640 on the
        // screen, 128 of 256 on texture 7.
        camera->SetNormalizedViewportRect(Rectf(0, 0, 0.5f, 1));
        camera->SetTargetTexture(c.targetTexture);
        if (c.scriptBuffers)
            ASSERT_TRUE(camera->SetTargetBuffersFromScript(1, colour7, CameraRenderBuffer{7, AsSurface(s_Texture7Depth)})) << c.name;
        // Has to follow the two setters above, since storing a new target also overwrites the
        // current one.
        camera->SetCurrentTargetID(c.currentTarget);
        // Emptied first, so a bind or viewport call that never happens cannot pass on the previous
        // case's values.
        s_Bound = Bound{};
        camera->ApplyViewport();
        EXPECT_EQ(1, s_Bound.count) << c.name;
        EXPECT_EQ(AsSurface(*c.colour), s_Bound.colour0) << c.name;
        EXPECT_EQ(c.owner, s_Bound.owner0) << c.name;
        EXPECT_EQ(c.backBuffer ? AsSurface(s_BackDepth) : AsSurface(s_Texture7Depth), s_Bound.depth) << c.name;
        EXPECT_EQ(c.viewport.x, s_Bound.viewport.x) << c.name;
        EXPECT_EQ(c.viewport.y, s_Bound.viewport.y) << c.name;
        EXPECT_EQ(c.viewport.width, s_Bound.viewport.width) << c.name;
        EXPECT_EQ(c.viewport.height, s_Bound.viewport.height) << c.name;
        // Calls the binding directly to see its result, which ApplyViewport does not return. It
        // binds again, so it comes after the checks on s_Bound.
        EXPECT_EQ(c.backBuffer, camera->ActivateTargetBuffers()) << c.name;
    }
}

TEST_F(CameraTargetBuffersTest, ScriptBuffersAreCheckedBeforeAnythingChanges)
{
    // Id 0 with a null surface is how a script asks for the screen; the camera puts in the back
    // buffer.
    const CameraRenderBuffer screen = {0, nullptr};
    const CameraRenderBuffer color7 = {7, AsSurface(s_Texture7Color)};
    const CameraRenderBuffer depth7 = {7, AsSurface(s_Texture7Depth)};
    const CameraRenderBuffer color8 = {8, AsSurface(s_Texture8Color)};
    const CameraRenderBuffer color9 = {9, AsSurface(s_Texture9Color)};
    const struct Case
    {
        const char* name;
        int32_t count;
        // Two entries are enough because refused counts are never used as an index. Where the
        // count is 1, the second entry is filler.
        CameraRenderBuffer colour[2];
        CameraRenderBuffer depth;
        const char* error;
    } cases[] = {
        {"no buffers", 0, {color7, color8}, depth7, "Camera.SetTargetBuffers takes 1 to 8 color buffers, not 0."},
        {"nine buffers", 9, {color7, color8}, depth7, "Camera.SetTargetBuffers takes 1 to 8 color buffers, not 9."},
        {"texture and screen colours", 2, {color7, screen}, depth7, "You're trying to mix color buffers from RenderTexture and from screen."},
        {"texture colour, screen depth", 1, {color7, screen}, screen,
            "You're trying to mix color and depth buffers from RenderTexture and from screen."},
        {"screen colour, texture depth", 1, {screen, screen}, depth7,
            "You're trying to mix color and depth buffers from RenderTexture and from screen."},
        {"different sizes", 2, {color7, color9}, depth7, "Camera.SetTargetBuffers can only accept RenderBuffers with same size."},
        {"two textures", 2, {color7, color8}, depth7, nullptr},
        {"the screen", 1, {screen, screen}, screen, nullptr},
    };
    for (const Case& c : cases)
    {
        Camera* camera = MakeCamera();
        // Starts from a known texture, so a refused call can be shown to have left it in place.
        camera->SetTargetTexture(7);
        // Made anew for each case, so the count of one message belongs to this call alone.
        LogTestCapture capture;
        // Counts outside the array are never read: only the first two entries exist.
        const bool accepted = camera->SetTargetBuffersFromScript(c.count, c.colour, c.depth);
        EXPECT_EQ(c.error == nullptr, accepted) << c.name;
        if (c.error != nullptr)
        {
            ASSERT_EQ(1u, capture.listened.size()) << c.name;
            // The logged text ends in a newline that the table leaves out.
            EXPECT_EQ(std::string(c.error) + "\n", capture.listened[0].text) << c.name;
            EXPECT_EQ(camera->GetInstanceID(), capture.listened[0].instanceID);
            EXPECT_EQ(7, camera->GetTargetTextureID()) << c.name << ": the old target stays";
            EXPECT_EQ(AsSurface(s_Texture7Color), camera->GetTargetColorSurface(0)) << c.name;
            EXPECT_FALSE(camera->HasExplicitBuffers()) << c.name;
            continue;
        }
        EXPECT_TRUE(capture.listened.empty()) << c.name;
        EXPECT_TRUE(camera->HasExplicitBuffers()) << c.name;
        // Accepted buffers leave no target texture, even when both colours come from textures; the
        // owners below keep the ids.
        EXPECT_EQ(0, camera->GetTargetTextureID()) << c.name;
        EXPECT_EQ(c.count, camera->GetTargetColorCount()) << c.name;
        for (int32_t i = 0; i < c.count; ++i)
        {
            EXPECT_EQ(c.colour[i].textureID, camera->GetTargetColorOwner(i)) << c.name;
            // A null in the table is expected to have become the back buffer, for colour here and
            // for depth below.
            EXPECT_EQ(c.colour[i].surface != nullptr ? c.colour[i].surface : AsSurface(s_BackColor), camera->GetTargetColorSurface(i))
                << c.name;
        }
        EXPECT_EQ(c.depth.surface != nullptr ? c.depth.surface : AsSurface(s_BackDepth), camera->GetTargetDepthSurface()) << c.name;
        // Going back to the screen must also clear the flag that the accepted call set.
        camera->ResetTargetBuffers();
        EXPECT_FALSE(camera->HasExplicitBuffers());
        EXPECT_EQ(AsSurface(s_BackColor), camera->GetTargetColorSurface(0));
    }
}

TEST_F(CameraTargetBuffersTest, APixelRectOverAScriptsSurfaceScalesUpToWholePixels)
{
    Camera* camera = MakeCamera();
    // Id 0 with a surface of its own: the owner is 0, so the depth buffer has to have owner 0 as
    // well to pass the mixing check.
    const CameraRenderBuffer colour[1] = {{0, AsSurface(s_Scalable)}};
    // Matches the colour surface in size, as the size check demands. It is a local, so the camera
    // must not use it after this test; the reset further down replaces it.
    FakeSurface scalableDepth = {{101, 51, false, true}};
    ASSERT_TRUE(camera->SetTargetBuffersFromScript(1, colour, CameraRenderBuffer{0, AsSurface(scalableDepth)}));
    EXPECT_TRUE(RectIs(camera->ComputePixelRect(false), 0, 0, 101, 51));
    // 101 x 0.5 is 50.5 and 51 x 0.5 is 25.5, which GetSurfaceArea raises to 51 and 26.
    EXPECT_TRUE(RectIs(camera->ComputePixelRect(true), 0, 0, 51, 26)) << "half of 101 x 51, rounded up";
    EXPECT_TRUE(camera->IsScaledByDynamicResolution()) << "the first surface scales";
    // The back buffer is the screen's.
    camera->ResetTargetBuffers();
    // Scaling is requested here too, but the back buffer is not marked scalable, so the factor of
    // one half is not applied.
    EXPECT_TRUE(RectIs(camera->ComputePixelRect(true), 0, 0, 640, 480));
    EXPECT_FALSE(camera->IsScaledByDynamicResolution());
}

namespace
{
    // Holds the rendering path of the running case for the callback below, which cannot capture
    // it.
    int32_t s_TierPath = kRenderingPathForward;
    const CameraGraphicsQueries kDeferredCapable = {[]() { return s_TierPath; }, [](int32_t) { return true; }};
}

TEST_F(CameraTargetBuffersTest, BufferWarningsInTheirOrder)
{
    // The texts are written out again rather than shared with the camera, so a change of wording
    // there fails here.
    const char* const kNoQualityMSAA = "MSAA is requested by the camera but not enabled in quality settings. This camera will render "
                                       "without MSAA buffers. If you want MSAA enable it in the quality settings.";
    const char* const kDeferredMSAA = "Deferred and MultisampleAntiAliasing is not supported. This camera will render without MSAA "
                                      "buffers. Disable Deferred if you want to use MSAA.";
    const char* const kNoHDR = "HDR RenderTexture format is not supported on this platform. This camera will render without HDR buffers.";
    const char* const kBindMSNotHDR = "HDR is requested on a render texture with the 'bind multisampled' flag set, but the render texture "
                                      "format is not an HDR format. The results will be undefined.";
    const char* const kBindMSWithoutMSAA = "The camera's render texture was created with the 'bind multisampled' flag, but MSAA is "
                                           "disabled by either the camera or the quality settings. The results will be undefined.";
    // Most rows change one or two settings from the quiet first row. Texture 7 brings a warning
    // about its format, 8 is HDR and brings none, and 9 does not bind multisampled. The last row
    // breaks everything at once and fixes the order of the four messages.
    const struct Case
    {
        int32_t qualityAntiAliasing;
        bool allowMSAA;
        bool hdr;
        int32_t path;
        bool hdrTargets;
        int32_t texture;
        std::vector<const char*> expected;
    } cases[] = {
        {4, true, true, kRenderingPathForward, true, 0, {}},
        {0, true, true, kRenderingPathForward, true, 0, {kNoQualityMSAA}},
        {0, false, true, kRenderingPathForward, true, 0, {}},
        {4, true, true, kRenderingPathDeferredShading, true, 0, {kDeferredMSAA}},
        {4, true, true, kRenderingPathDeferredLighting, true, 0, {kDeferredMSAA}},
        {4, false, true, kRenderingPathDeferredShading, true, 0, {}},
        {4, true, true, kRenderingPathForward, false, 0, {kNoHDR}},
        {4, true, true, kRenderingPathForward, true, 7, {kBindMSNotHDR}},
        {4, true, true, kRenderingPathForward, true, 8, {}},
        {4, true, false, kRenderingPathForward, true, 7, {}},
        {4, false, true, kRenderingPathForward, true, 7, {kBindMSWithoutMSAA}},
        {4, true, true, kRenderingPathForward, true, 9, {}},
        {0, true, true, kRenderingPathDeferredShading, false, 7, {kNoQualityMSAA, kDeferredMSAA, kNoHDR, kBindMSNotHDR}},
    };
    QualitySettings quality(kMemDefault);
    // Declared after quality, so it is destroyed first and the slot is restored while quality
    // still exists.
    ScopedManager installed(kManagerQualitySettings, &quality);
    // Removed again by the base class in TearDown.
    SetCameraGraphicsQueries(&kDeferredCapable);
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i)
    {
        const Case& c = cases[i];
        quality.GetCurrent().antiAliasing = c.qualityAntiAliasing;
        s_TierPath = c.path;
        s_HDRTargets = c.hdrTargets;
        Camera* camera = MakeCamera();
        camera->SetAllowMSAA(c.allowMSAA);
        camera->SetHDR(c.hdr);
        // Only the id is needed, since the warnings ask the target queries about it and do not
        // look at surfaces.
        camera->SetTargetTextureID(c.texture);
        dynamic_array<const char*> warnings(kMemTempAlloc);
        camera->GetCameraBufferWarnings(warnings);
        // Must stop the test on a mismatch, because the loop below indexes expected by the number
        // of warnings found.
        ASSERT_EQ(c.expected.size(), warnings.size()) << "case " << i;
        for (size_t w = 0; w < warnings.size(); ++w)
            EXPECT_STREQ(c.expected[w], warnings[w]) << "case " << i;
    }
}

namespace
{
    // A device that is active at all times, which together with stereo on the camera is what makes
    // ApplyPendingFieldOfView refuse.
    class DrivingVRDevice : public VRDeviceInterface
    {
    public:
        void SendPluginEvent(int32_t, int32_t) override {}
        bool IsActive() const override { return true; }
    };
}

TEST_F(CameraTargetBuffersTest, APendingFieldOfViewIsAppliedUnlessTheVRDeviceDrivesTheCamera)
{
    Camera* camera = MakeCamera();
    // Below the 1e-6 threshold, so it counts as nothing pending and the field of view stays at 60.
    camera->SetPendingFieldOfView(1e-7f);
    camera->ApplyPendingFieldOfView();
    EXPECT_EQ(60.0f, camera->GetFieldOfView()) << "no value pending";
    camera->SetPendingFieldOfView(45.0f);
    // Has the projection computed first, so that the dirty state checked below comes from the new
    // field of view.
    camera->GetProjectionMatrix();
    camera->ApplyPendingFieldOfView();
    EXPECT_EQ(45.0f, camera->GetFieldOfView());
    EXPECT_TRUE(camera->IsProjectionDirty());
    EXPECT_EQ(0.0f, camera->GetPendingFieldOfView());

    DrivingVRDevice vr;
    SetVRDevice(&vr);
    LogTestCapture capture;
    // Type 2 is neither the game nor the VR type, so the value is accepted although the device is
    // active.
    for (int32_t type : {int32_t(kCameraTypeGame), int32_t(kCameraTypeVR), int32_t(2)})
    {
        // Emptied for each type, so the count below covers one call: one warning when refused,
        // none when accepted.
        capture.listened.clear();
        camera->SetCameraType(type);
        camera->SetPendingFieldOfView(30.0f);
        camera->ApplyPendingFieldOfView();
        const bool refused = type != 2;
        EXPECT_EQ(refused ? 45.0f : 30.0f, camera->GetFieldOfView()) << "type " << type;
        EXPECT_EQ(0.0f, camera->GetPendingFieldOfView()) << "dropped either way";
        ASSERT_EQ(refused ? 1u : 0u, capture.listened.size()) << "type " << type;
        if (refused)
        {
            EXPECT_EQ("Cannot set field of view on this camera while VR is enabled.\n", capture.listened[0].text);
            EXPECT_EQ(camera->GetInstanceID(), capture.listened[0].instanceID);
        }
        // Puts back the starting value, so each type is tested from 45 whatever the one before it
        // did.
        camera->SetFieldOfView(45.0f);
    }
    // The device is a local of this test, so the global pointer must be cleared before it goes
    // away.
    SetVRDevice(nullptr);
}

TEST_F(CameraTargetBuffersTest, JoiningTheManagersStartsMotionFromTheDevicesViewProjection)
{
    Camera* camera = MakeCamera(Vector3f(1, 2, 3));
    // These two settings are stale on purpose: joining the managers has to replace the
    // view-projection and drop the non-jittered matrix.
    camera->SetNonJitteredProjectionMatrix(Matrix4x4f::identity);
    camera->SetCurrentViewProjection(Matrix4x4f::identity);
    camera->AddToManager();
    Matrix4x4f adjusted = camera->GetProjectionMatrix();
    // Repeats by hand what the fake device adjustment does, so the expected product is built from
    // the adjusted projection.
    adjusted.Get(2, 3) += 1.0f;
    Matrix4x4f expected;
    MultiplyMatrices4x4(adjusted, camera->GetWorldToCameraMatrix(), expected);
    for (int i = 0; i < 16; ++i)
    {
        EXPECT_FLOAT_EQ(expected.m_Data[i], camera->GetCurrentViewProjection().m_Data[i]) << i;
        // Previous must equal current, so the first frame after joining shows no motion.
        EXPECT_FLOAT_EQ(expected.m_Data[i], camera->GetPreviousViewProjection().m_Data[i]) << i;
    }
    EXPECT_FALSE(camera->HasNonJitteredProjection());

    // A stereo camera: each eye's from the device's eye matrices (identity here).
    DrivingVRDevice vr;
    SetVRDevice(&vr);
    // Joining a second time runs the reset again, now with stereo on, so the per-eye matrices are
    // filled.
    camera->AddToManager();
    for (int eye = 0; eye < 2; ++eye)
    {
        // An identity projection with 1 added at (2, 3), times an identity view, keeps exactly
        // that 1; without the adjustment it would be 0.
        EXPECT_FLOAT_EQ(1.0f, camera->GetCurrentStereoViewProjection(eye).Get(2, 3)) << eye;
        EXPECT_FLOAT_EQ(1.0f, camera->GetPreviousStereoViewProjection(eye).Get(2, 3)) << eye;
    }
    SetVRDevice(nullptr);
}
