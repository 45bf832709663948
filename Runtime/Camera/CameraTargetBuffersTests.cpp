// A camera's target buffers: a target texture's surfaces or the back buffers, a repeated setting
// that changes nothing, a script's buffers with their refusals, and the pixel rect over a script's
// surface with dynamic-resolution scaling.
#include "Runtime/Camera/CameraTestSupport.h"

#include "Runtime/Logging/LogTestCapture.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
    struct FakeSurface
    {
        CameraSurfaceInfo info;
    };
    FakeSurface s_BackColor = {{640, 480, true, false}};
    FakeSurface s_BackDepth = {{640, 480, true, false}};
    FakeSurface s_Texture7Color = {{256, 128, false, false}};
    FakeSurface s_Texture7Depth = {{256, 128, false, false}};
    FakeSurface s_Texture8Color = {{256, 128, false, false}};
    FakeSurface s_Texture9Color = {{100, 100, false, false}};
    FakeSurface s_Scalable = {{101, 51, false, true}};

    RenderSurfaceBase* AsSurface(FakeSurface& surface) { return reinterpret_cast<RenderSurfaceBase*>(&surface); }

    const CameraSurfaceQueries kFakeSurfaces = {
        [](const RenderSurfaceBase* surface, CameraSurfaceInfo* out) {
            *out = reinterpret_cast<const FakeSurface*>(surface)->info;
            return true;
        },
        []() { return AsSurface(s_BackColor); },
        []() { return AsSurface(s_BackDepth); },
        [](int32_t id, RenderSurfaceBase** color, RenderSurfaceBase** depth) {
            if (id != 7)
                return false;
            *color = AsSurface(s_Texture7Color);
            *depth = AsSurface(s_Texture7Depth);
            return true;
        },
        [](float* w, float* h) { *w = 0.5f, *h = 0.5f; },
    };
    // Textures 7, 8 and 9 exist; 7 is 256 x 128.
    const CameraTargetQueries kTextures = {
        [](int32_t id, bool, int32_t* w, int32_t* h) {
            *w = 256, *h = 128;
            return id >= 7 && id <= 9;
        },
        [](int32_t) { return 0; },
        [](int32_t) { return false; },
        []() { return false; },
        [](int32_t) {},
    };

    class CameraTargetBuffersTest : public CameraTestBase
    {
    protected:
        void SetUp() override
        {
            CameraTestBase::SetUp();
            SetCameraSurfaceQueries(&kFakeSurfaces);
            SetCameraTargetQueries(&kTextures);
        }
        void TearDown() override
        {
            SetCameraSurfaceQueries(nullptr);
            CameraTestBase::TearDown();
        }
    };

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

TEST_F(CameraTargetBuffersTest, ScriptBuffersAreCheckedBeforeAnythingChanges)
{
    const CameraRenderBuffer screen = {0, nullptr};
    const CameraRenderBuffer color7 = {7, AsSurface(s_Texture7Color)};
    const CameraRenderBuffer depth7 = {7, AsSurface(s_Texture7Depth)};
    const CameraRenderBuffer color8 = {8, AsSurface(s_Texture8Color)};
    const CameraRenderBuffer color9 = {9, AsSurface(s_Texture9Color)};
    const struct Case
    {
        const char* name;
        int32_t count;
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
        camera->SetTargetTexture(7);
        LogTestCapture capture;
        // Counts outside the array are never read: only the first two entries exist.
        const bool accepted = camera->SetTargetBuffersFromScript(c.count, c.colour, c.depth);
        EXPECT_EQ(c.error == nullptr, accepted) << c.name;
        if (c.error != nullptr)
        {
            ASSERT_EQ(1u, capture.listened.size()) << c.name;
            EXPECT_EQ(std::string(c.error) + "\n", capture.listened[0].text) << c.name;
            EXPECT_EQ(camera->GetInstanceID(), capture.listened[0].instanceID);
            EXPECT_EQ(7, camera->GetTargetTextureID()) << c.name << ": the old target stays";
            EXPECT_EQ(AsSurface(s_Texture7Color), camera->GetTargetColorSurface(0)) << c.name;
            EXPECT_FALSE(camera->HasExplicitBuffers()) << c.name;
            continue;
        }
        EXPECT_TRUE(capture.listened.empty()) << c.name;
        EXPECT_TRUE(camera->HasExplicitBuffers()) << c.name;
        EXPECT_EQ(0, camera->GetTargetTextureID()) << c.name;
        EXPECT_EQ(c.count, camera->GetTargetColorCount()) << c.name;
        for (int32_t i = 0; i < c.count; ++i)
        {
            EXPECT_EQ(c.colour[i].textureID, camera->GetTargetColorOwner(i)) << c.name;
            EXPECT_EQ(c.colour[i].surface != nullptr ? c.colour[i].surface : AsSurface(s_BackColor), camera->GetTargetColorSurface(i))
                << c.name;
        }
        EXPECT_EQ(c.depth.surface != nullptr ? c.depth.surface : AsSurface(s_BackDepth), camera->GetTargetDepthSurface()) << c.name;
        camera->ResetTargetBuffers();
        EXPECT_FALSE(camera->HasExplicitBuffers());
        EXPECT_EQ(AsSurface(s_BackColor), camera->GetTargetColorSurface(0));
    }
}

TEST_F(CameraTargetBuffersTest, APixelRectOverAScriptsSurfaceScalesUpToWholePixels)
{
    Camera* camera = MakeCamera();
    const CameraRenderBuffer colour[1] = {{0, AsSurface(s_Scalable)}};
    FakeSurface scalableDepth = {{101, 51, false, true}};
    ASSERT_TRUE(camera->SetTargetBuffersFromScript(1, colour, CameraRenderBuffer{0, AsSurface(scalableDepth)}));
    EXPECT_TRUE(RectIs(camera->ComputePixelRect(false), 0, 0, 101, 51));
    EXPECT_TRUE(RectIs(camera->ComputePixelRect(true), 0, 0, 51, 26)) << "half of 101 x 51, rounded up";
    EXPECT_TRUE(camera->IsScaledByDynamicResolution()) << "the first surface scales";
    // The back buffer is the screen's.
    camera->ResetTargetBuffers();
    EXPECT_TRUE(RectIs(camera->ComputePixelRect(true), 0, 0, 640, 480));
    EXPECT_FALSE(camera->IsScaledByDynamicResolution());
}
