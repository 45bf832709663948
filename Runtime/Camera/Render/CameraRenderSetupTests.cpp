// A camera's render setup on the recording device: the built-in camera values (perspective,
// orthographic, reversed depth, a script projection with near = far = 0), the HDR keyword, the
// clear by clear flags (skybox, tile-based GPU, colour only, linear colour space), the skybox
// projection and SetupCurrent.
#include "Runtime/Camera/Render/CameraRenderTestSupport.h"

#include "Runtime/Math/ColorConversions.h"
#include "Runtime/Math/ColorSpace.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Utilities/ElapsedRealtime.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
class CameraRenderSetupTest : public CameraRenderTestBase
{
protected:
    // Both accessors read what the device has stored, so the expectations check the values as they
    // arrived there.
    const Vector4f& Vector(BuiltinShaderVectorParam param) const { return device.GetBuiltinParams().vectors[param]; }
    const Matrix4x4f& Matrix(BuiltinShaderMatrixParam param) const { return device.GetBuiltinParams().matrices[param]; }
};

void ExpectVector(const Vector4f& expected, const Vector4f& actual, const char* what)
{
    EXPECT_NEAR(expected.x, actual.x, 1e-4f) << what;
    EXPECT_NEAR(expected.y, actual.y, 1e-4f) << what;
    EXPECT_NEAR(expected.z, actual.z, 1e-4f) << what;
    EXPECT_NEAR(expected.w, actual.w, 1e-4f) << what;
}

// Has two uses: its value says whether the provider offers a skybox, and its address is the fake
// material itself.
bool s_Skybox = false;
// A material pointer the provider hands out and nothing dereferences.
Material* FakeSkyboxMaterial() { return reinterpret_cast<Material*>(&s_Skybox); }
// Only the component source is filled in. With drawSkybox left null the clears can be observed
// without any drawing.
const CameraRenderProvider kSkyboxProvider = {.skyboxComponentMaterial = [](Camera&) { return s_Skybox ? FakeSkyboxMaterial() : nullptr; }};
}

TEST_F(CameraRenderSetupTest, BuiltInCameraValuesFollowTheTable)
{
    struct Case
    {
        const char* name;
        bool orthographic;
        bool reversedZ;
        float zNear;
        float zFar;
    };
    // The second row is the only one with reversed depth and the third the only orthographic one,
    // so a failure points to the branch at fault.
    const Case cases[] = {
        {"perspective", false, false, 0.3f, 1000.0f},
        {"perspective, reversed depth", false, true, 0.5f, 200.0f},
        {"orthographic", true, false, 1.0f, 50.0f},
    };
    for (const Case& c : cases)
    {
        device.EditCaps().usesReversedZBuffer = c.reversedZ;
        camera->SetOrthographic(c.orthographic);
        camera->SetOrthographicSize(5.0f);
        camera->SetNearClipPlane(c.zNear);
        camera->SetFarClipPlane(c.zFar);
        ShaderPassContext& context = GetDefaultPassContext();
        camera->SetupRender(context, kRenderFlagApplyViewport);

        const float n = c.zNear, f = c.zFar;
        // The camera stands at (0, 0, -5), a position that is recovered from its view matrix.
        ExpectVector(Vector4f(0, 0, -5, 0), Vector(kShaderVecWorldSpaceCameraPos), c.name);
        ExpectVector(Vector4f(1, n, f, 1 / f), Vector(kShaderVecProjectionParams), c.name);
        ExpectVector(Vector4f(640, 480, 1 + 1 / 640.0f, 1 + 1 / 480.0f), Vector(kShaderVecScreenParams), c.name);
        // The expected terms are written out from n and f. For near 1 and far 50 they are (-49,
        // 50, -0.98, 1).
        const Vector4f zBuffer = c.reversedZ ? Vector4f(f / n - 1, 1, (f / n - 1) / f, 1 / f) : Vector4f(1 - f / n, f / n, (1 - f / n) / f, (f / n) / f);
        ExpectVector(zBuffer, Vector(kShaderVecZBufferParams), c.name);
        const float aspect = camera->GetAspect();
        ExpectVector(Vector4f(5 * aspect, 5, 0, c.orthographic ? 1.0f : 0.0f), Vector(kShaderVecOrthoParams), c.name);

        const Matrix4x4f& projection = camera->GetProjectionMatrix();
        EXPECT_TRUE(Matrix4x4f::NearlyEqual(projection, Matrix(kShaderMatCameraProjection), 1e-6f)) << c.name;
        Matrix4x4f product;
        // The inverse is checked by multiplying it back to the identity, which needs no second way
        // of inverting a matrix.
        MultiplyMatrices4x4(Matrix(kShaderMatCameraInvProjection), projection, product);
        EXPECT_TRUE(product.IsIdentity(1e-4f)) << c.name;

        Matrix4x4f flip, worldToCamera;
        flip.SetScale(Vector3f(1, 1, -1));
        // The expected matrix is built from the camera's own view, so this also shows that the
        // shader's copy is the one with z negated while the device's view, checked below, is not.
        MultiplyMatrices4x4(flip, camera->GetWorldToCameraMatrix(), worldToCamera);
        EXPECT_TRUE(Matrix4x4f::NearlyEqual(worldToCamera, Matrix(kShaderMatWorldToCamera), 1e-6f)) << c.name;
        MultiplyMatrices4x4(Matrix(kShaderMatCameraToWorld), Matrix(kShaderMatWorldToCamera), product);
        EXPECT_TRUE(product.IsIdentity(1e-4f)) << c.name;
        // "_Reflection" is the flipped view with y mirrored, in the global sheet.
        static const FastPropertyName s_Reflection("_Reflection");
        // Only the presence of the entry is checked here, not its contents.
        EXPECT_GE(context.properties.FindEntry(s_Reflection.index, kPropertyKindMatrix), 0) << c.name;

        // The device holds the camera's matrices and the viewport over its pixel rect.
        EXPECT_TRUE(Matrix4x4f::NearlyEqual(camera->GetWorldToCameraMatrix(), device.GetViewMatrix(), 1e-6f)) << c.name;
        EXPECT_TRUE(Matrix4x4f::NearlyEqual(projection, device.GetProjectionMatrix(), 1e-6f)) << c.name;
        EXPECT_EQ(640, device.GetViewport().width) << c.name;
    }
}

TEST_F(CameraRenderSetupTest, AScriptProjectionWithNearAndFarZeroGivesFiniteValues)
{
    // With both planes at 0 the inverse of far counts as 1, which is the last component expected
    // below. The ratio becomes 0 times 1, so with the usual depth direction the depth-buffer
    // vector is (1, 0, 1, 0).
    camera->SetNearClipPlane(0.0f);
    camera->SetFarClipPlane(0.0f);
    Matrix4x4f zero;
    zero.SetZero();
    camera->SetProjectionMatrix(zero);
    // Called directly with no flags, so the viewport is left as it was.
    camera->ApplyRenderSetup(GetDefaultPassContext(), camera->GetRenderMatrices(), 0);
    ExpectVector(Vector4f(1, 0, 0, 1), Vector(kShaderVecProjectionParams), "near = far = 0");
    for (BuiltinShaderVectorParam param : {kShaderVecProjectionParams, kShaderVecZBufferParams, kShaderVecScreenParams})
    {
        const Vector4f& v = Vector(param);
        EXPECT_TRUE(std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z) && std::isfinite(v.w)) << param;
    }
}

TEST_F(CameraRenderSetupTest, AnHDRTargetTurnsTheHDRKeywordOn)
{
    // The last query reports HDR through its pointer, true for id 8 only, and returns false either
    // way. The table is static, so it is still valid while it is installed.
    static const CameraTargetQueries kTargets = {
        [](int32_t, bool, int32_t* w, int32_t* h) {
            *w = 64, *h = 64;
            return true;
        },
        [](int32_t) { return 0; },
        [](int32_t) { return false; },
        []() { return false; },
        [](int32_t) {},
        [](int32_t id, bool* hdr) {
            *hdr = id == 8;
            return false;
        },
    };
    SetCameraTargetQueries(&kTargets);
    ShaderPassContext& context = GetDefaultPassContext();
    // The HDR target comes first on purpose: 9 and then 0 have to turn off a keyword that is
    // already on, so a setup that only ever enabled it would fail.
    for (int32_t target : {8, 9, 0})
    {
        camera->SetCurrentTargetID(target);
        camera->SetupRender(context, 0);
        EXPECT_EQ(target == 8, camera->IsHDRActive()) << target;
        EXPECT_EQ(target == 8, context.keywords.IsEnabled(kKeywordHDROn)) << target;
    }
    // Removed again so that later tests do not see these answers.
    SetCameraTargetQueries(nullptr);
}

TEST_F(CameraRenderSetupTest, ClearFlagsTable)
{
    SetCameraRenderProvider(&kSkyboxProvider);
    struct Case
    {
        uint32_t clearFlags;
        bool skybox;
        bool tiled;
        bool colourOnly;
        // -1: no clear.
        int32_t expected;
    };
    // The expected number is the set of parts cleared: 1 is colour, 6 is depth with stencil, 7 is
    // all of them. Flags 1 give 6 with a skybox, but 7 without a material or on a tiled GPU. Flags
    // 3 with colour only leave 6 without 6, so no call is made at all. The last row takes 7 from
    // the tiled case and keeps only the 1.
    const Case cases[] = {
        {1, false, false, false, 7},
        {1, true, false, false, 6},
        {1, true, true, false, 7},
        {2, false, false, false, 7},
        {2, true, false, false, 7},
        {3, false, false, false, 6},
        {3, false, false, true, -1},
        {4, false, false, false, -1},
        {4, true, true, false, -1},
        {2, false, false, true, 1},
        {1, true, true, true, 1},
    };
    camera->SetBackgroundColor(ColorRGBAf(0.5f, 0.25f, 1.0f, 0.75f));
    for (const Case& c : cases)
    {
        s_Skybox = c.skybox;
        device.EditCaps().vulkanCaps.hasTiledGPU = c.tiled;
        camera->SetClearFlags(c.clearFlags);
        device.ClearLog();
        camera->Clear(c.colourOnly);
        // Filtered by prefix, so the scissor calls around a clear do not disturb the count.
        const std::vector<std::string> clears = device.CallsStartingWith("Clear(");
        const std::string label = std::to_string(c.clearFlags) + (c.skybox ? " skybox" : "") + (c.tiled ? " tiled" : "") + (c.colourOnly ? " colour only" : "");
        if (c.expected < 0)
        {
            EXPECT_TRUE(clears.empty()) << label;
            continue;
        }
        ASSERT_EQ(1u, clears.size()) << label;
        // The tiled rows with flags 1 expect black as well: the colour is cleared there, but still
        // not with the background, because the sky will cover it.
        const bool black = c.skybox && c.clearFlags == 1;
        const std::string colour = black ? "0 0 0 0" : "0.5 0.25 1 0.75";
        EXPECT_EQ("Clear(" + std::to_string(c.expected) + ", " + colour + ", 1, 0)", clears[0]) << label;
        // Scissored to the camera's rect, then released.
        EXPECT_FALSE(device.IsScissorEnabled()) << label;
    }
}

TEST_F(CameraRenderSetupTest, LinearColourSpaceClearsWithTheLinearisedColour)
{
    SetActiveColorSpaceProvider([] { return int(kLinearColorSpace); });
    camera->SetClearFlags(2);
    camera->SetBackgroundColor(ColorRGBAf(0.5f, 0.25f, 1.0f, 0.75f));
    device.ClearLog();
    camera->Clear(false);
    // Reset before the assertion, which would leave the function on failure and keep later tests
    // in linear space.
    SetActiveColorSpaceProvider(nullptr);
    const std::vector<std::string> clears = device.CallsStartingWith("Clear(");
    ASSERT_EQ(1u, clears.size());
    char expected[128];
    // Alpha is expected as 0.75, unconverted, next to three converted channels.
    std::snprintf(expected, sizeof(expected), "Clear(7, %g %g %g %g, 1, 0)", GammaToLinearSpace(0.5f), GammaToLinearSpace(0.25f),
        GammaToLinearSpace(1.0f), 0.75f);
    EXPECT_EQ(expected, clears[0]);
}

TEST_F(CameraRenderSetupTest, SkyboxProjectionRewritesTheDepthTermsForItsNearPlane)
{
    // The camera's own near plane is 0.3, deliberately different from the 2 passed below, so a
    // method that ignored its argument would be caught.
    camera->SetNearClipPlane(0.3f);
    camera->SetFarClipPlane(100.0f);
    for (bool orthographic : {false, true})
    {
        camera->SetOrthographic(orthographic);
        Matrix4x4f skybox, expected;
        camera->GetSkyboxProjectionMatrix(2.0f, skybox);
        // Built from scratch with the same near plane. The comparison covers the whole matrix, so
        // it also shows that the terms left alone do not depend on the near plane.
        camera->GetProjectionMatrixWithNear(2.0f, expected);
        EXPECT_TRUE(Matrix4x4f::NearlyEqual(expected, skybox, 1e-5f)) << orthographic;
        if (orthographic)
        {
            // Far less near is 98 and far plus near is 102. In the perspective case twice their
            // product is 400.
            EXPECT_NEAR(-2.0f / 98.0f, skybox.Get(2, 2), 1e-6f);
            EXPECT_NEAR(-102.0f / 98.0f, skybox.Get(2, 3), 1e-6f);
        }
        else
        {
            EXPECT_NEAR(-102.0f / 98.0f, skybox.Get(2, 2), 1e-6f);
            EXPECT_NEAR(-400.0f / 98.0f, skybox.Get(2, 3), 1e-5f);
        }
    }
}

TEST_F(CameraRenderSetupTest, SetupCurrentMakesTheCameraCurrentAndAppliesItsViewport)
{
    // On a target of 640 by 480 a quarter offset gives 160 and 120, and half the size gives 320
    // and 240.
    camera->SetNormalizedViewportRect(Rectf(0.25f, 0.25f, 0.5f, 0.5f));
    camera->SetupCurrent(GetDefaultPassContext());
    EXPECT_EQ(camera, GetCameraRegistry().GetCurrentCamera());
    const RectInt viewport = device.GetViewport();
    EXPECT_EQ(160, viewport.x);
    EXPECT_EQ(120, viewport.y);
    EXPECT_EQ(320, viewport.width);
    EXPECT_EQ(240, viewport.height);
}

// Each reading of the clock moves it on by a quarter of a millisecond.
TEST_F(CameraRenderSetupTest, AClearCountsItsTimeOnlyWhileStatisticsAreCaptured)
{
    // Static, so that the lambda can change it without a capture. The next line sets the start
    // value again for a repeated run.
    static double s_Now = 0.0;
    s_Now = 100.0;
    SetElapsedRealtimeClockForTesting([] { return s_Now += 0.00025; });
    ResetElapsedRealtimeForTesting();
    const float color[4] = {0, 0, 0, 1};
    GfxDeviceStats& stats = device.GetFrameStats();
    stats.clearMicroseconds = 0;
    stats.capturing = 0;
    device.ClearLog();
    // Not captured, so the counter must stay at 0, though the clear itself is still carried out
    // and counted at the end.
    ClearCameraRect(7, Rectf(0, 0, 64, 32), color);
    EXPECT_EQ(0, stats.clearMicroseconds);
    stats.capturing = 1;
    // Each captured clear reads the clock twice, a quarter of a millisecond apart, and adds 250
    // microseconds. The two together make the 500 expected below.
    ClearCameraRect(7, Rectf(0, 0, 64, 32), color);
    ClearCameraRect(7, Rectf(0, 0, 64, 32), color);
    stats.capturing = 0;
    // The real clock is put back before the last checks.
    SetElapsedRealtimeClockForTesting(nullptr);
    ResetElapsedRealtimeForTesting();
    EXPECT_EQ(500, stats.clearMicroseconds);
    EXPECT_EQ(3u, device.CallsStartingWith("Clear(").size());
}
