/*
 * Checks which depth textures a camera gets and what drawing them leaves behind. A table test
 * feeds hand-made inputs straight to the choice function, and the fixture tests run the whole path
 * on a real camera, from the gathered inputs to the published textures. The fixture attaches one
 * command buffer to every camera event and installs a provider that writes down event numbers, so
 * the order of the work can be read from a vector. Tests change shared state such as the managers,
 * the VR device and the pass context, so that state has to be put back afterwards.
 */
#include "Runtime/Camera/Blit/BlitTestSupport.h"
#include "Runtime/Camera/Blit/CameraDepthTextures.h"
#include "Runtime/Camera/CameraRegistry.h"
#include "Runtime/Camera/CameraTestSupport.h"
#include "Runtime/Effects/RenderEventCommandBuffers.h"
#include "Runtime/GfxDevice/TempBufferManager.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/GfxDevice/TempRenderTexture.h"
#include "Runtime/Camera/SharedLightData.h"
#include "Runtime/Graphics/CommandBuffers/RenderingCommandBuffer.h"
#include "Runtime/Graphics/GraphicsSettings.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/RenderLoops/Common/RenderLoop.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Textures/RenderTexturePool.h"
#include "Runtime/VR/VRDeviceInterface.h"
#include "Runtime/Objects/ModuleInterfaces.h"

#include <string>
#include <vector>

// Needs no camera or device, since the choice depends on its inputs alone. Each row states the
// expected texture bits (1 depth, 2 depth-normals) and the soft particles result.
TEST(CameraDepthTextures, TheChoiceFollowsThePathTheShadowsAndTheSoftParticles)
{
    CameraDepthTextureInputs forward;
    // The one default that has to change: with the depth format unsupported, every row would
    // expect 0. The rest describes a forward, perspective camera that asks for nothing.
    forward.depthFormatSupported = true;
    struct Case
    {
        const char* name;
        CameraDepthTextureInputs inputs;
        uint32_t render;
        bool softParticles;
    };
    // Copies the baseline for each row, so a change made for one case cannot leak into the next.
    auto with = [&](auto change) {
        CameraDepthTextureInputs in = forward;
        change(in);
        return in;
    };
    const Case cases[] = {
        {"nothing asked", forward, 0, false},
        {"depth-normals alone", with([](auto& in) { in.depthTextureMode = 2; }), 2, false},
        {"deferred with native depth renders neither", with([](auto& in) { in.renderingPath = 3; in.nativeDepthTexture = true; in.depthTextureMode = 3; }), 0, false},
        {"legacy deferred without native depth renders the depth", with([](auto& in) { in.renderingPath = 2; in.depthTextureMode = 2; }), 1, false},
        {"screen-space shadows need the depth",
            with([](auto& in) { in.cascadedShadowMaps = in.screenSpaceShadowShader = in.mainLightCastsShadows = in.shadowsEnabled = true; }), 1, false},
        {"shadows off need nothing", with([](auto& in) { in.cascadedShadowMaps = in.screenSpaceShadowShader = in.mainLightCastsShadows = true; }), 0, false},
        {"a replacement shader keeps the shadow depth out",
            with([](auto& in) {
                // All the shadow conditions hold here, as in the row that expects 1, so the next
                // line alone accounts for the expected 0.
                in.cascadedShadowMaps = in.screenSpaceShadowShader = in.mainLightCastsShadows = in.shadowsEnabled = true;
                in.replacementAllowsShadowDepth = false;
            }),
            0, false},
        {"soft particles with the depth", with([](auto& in) { in.depthTextureMode = 1; in.qualitySoftParticles = true; }), 1, true},
        {"soft particles of an orthographic camera",
            with([](auto& in) { in.depthTextureMode = 1; in.qualitySoftParticles = true; in.orthographic = true; }), 1, false},
        {"soft particles without the depth", with([](auto& in) { in.depthTextureMode = 2; in.qualitySoftParticles = true; }), 2, false},
        {"deferred soft particles without any texture",
            with([](auto& in) { in.renderingPath = 3; in.nativeDepthTexture = true; in.qualitySoftParticles = true; }), 0, true},
        {"not valid to render", with([](auto& in) { in.depthTextureMode = 3; in.validToRender = false; }), 0, false},
        {"no depth format", with([](auto& in) { in.depthTextureMode = 1; in.depthFormatSupported = false; }), 0, false},
        {"other bits are not textures", with([](auto& in) { in.depthTextureMode = 4; }), 0, false},
    };
    for (const Case& c : cases)
    {
        // Names the row in a failure message, as all rows share the same two expectations.
        SCOPED_TRACE(c.name);
        const CameraDepthTextureChoice choice = ChooseCameraDepthTextures(c.inputs);
        EXPECT_EQ(c.render, choice.render);
        EXPECT_EQ(c.softParticles, choice.softParticles);
    }
}

namespace
{
// The provider is a plain function with no room for a context argument, so it reaches the running
// test's vector through this pointer. SetUp has to set it before any event runs.
std::vector<int32_t>* s_Events = nullptr;
void RecordEvent(RenderingCommandBuffer*, int32_t event, ShaderPassState&, RenderNodeQueue*, int32_t)
{
    s_Events->push_back(event);
}

// Returns 0 when the sheet has no texture under the name. The cast relies on FindEntry having been
// asked for texture entries only.
uint32_t TextureIDOf(const PropertySheet& sheet, const char* name)
{
    const int entry = sheet.FindEntry(FastPropertyName(name).index, kPropertyKindTexture);
    return entry < 0 ? 0u : reinterpret_cast<const TexturePropertyValue*>(sheet.GetValueAt(entry))->slot.textureID;
}

// Gives each test a forward camera and a record of the events run. With exactly one buffer on each
// event, every executed event adds one number to the vector.
class CameraDepthTexturesTest : public CameraBlitTest
{
protected:
    void SetUp() override
    {
        CameraBlitTest::SetUp();
        // Path 1 keeps the deferred rules out, so the depth texture mode reaches the choice
        // without bits forced on or off by the path.
        camera->SetRenderingPath(1);
        SetCommandBufferExecuteProvider(RecordEvent);
        s_Events = &events;
        m_Buffer = RenderingCommandBuffer::Create(kMemRenderer);
        for (int32_t event = 0; event < kCameraEventCount; ++event)
            buffers.AddCommandBuffer(event, m_Buffer, 1);
    }
    void TearDown() override
    {
        // The textures go back while the base fixture is still set up. The event lists are then
        // emptied before the fixture gives up its own reference to the buffer.
        ReleaseCameraDepthTextures(*camera);
        buffers.ClearAll();
        m_Buffer->Release();
        s_Events = nullptr;
        SetCommandBufferExecuteProvider(nullptr);
        CameraBlitTest::TearDown();
    }

    std::vector<int32_t> events;
    RenderEventCommandBuffers buffers{kMemTempAlloc};

private:
    RenderingCommandBuffer* m_Buffer = nullptr;
};
}

// Asks for both textures with mode 3 and follows them through events, clears, formats, global
// names and release.
TEST_F(CameraDepthTexturesTest, BothTexturesAreDrawnBetweenTheirEventsAndPublished)
{
    GraphicsSettings settings(kMemDefault);
    ScopedManager scoped(kManagerGraphicsSettings, &settings);
    Shader* depthNormals = AddShader("Hidden/Internal-DepthNormalsTexture");
    // The depth-normals texture is skipped without this shader, so it is registered in the
    // settings the code reads.
    settings.GetBuiltinShaderSettings(kBuiltinShaderDepthNormals).m_Shader = PPtr<Shader>(depthNormals->GetInstanceID());
    camera->SetDepthTextureMode(3);
    CullResults cull;
    // An empty scene: the depth pass and the replacement pass find nothing to draw.
    CreateJobQueue("Render Jobs", "Render Job Worker", 0);
    // Created after the job queue and released before that queue is destroyed, so the scene data
    // exists only while there is a queue for its work.
    SharedSceneRenderData* scene = CreateSharedSceneRenderData(kMemTempJobAlloc);
    device->ClearLog();
    camera->RenderDepthTextures(cull, scene, 0, &buffers);
    ReleaseSharedSceneRenderData(scene);
    DestroyJobQueue();

    // 0 and 1 enclose the depth texture, 2 and 3 the depth-normals texture. Any overlap or swap of
    // the two would change this sequence.
    EXPECT_EQ(std::vector<int32_t>({0, 1, 2, 3}), events);
    // Filtering the log to clears shows one per texture: white for the depth, then the flat normal
    // colour, both with depth 1 and stencil 0.
    EXPECT_EQ(std::vector<std::string>({"Clear(7, 1 1 1 1, 1, 0)", "Clear(7, 0.5 0.5 1 1, 1, 0)"}), Calls({"Clear("}));
    RenderTexture* depth = camera->GetDepthTexture();
    RenderTexture* normals = camera->GetDepthNormalsTexture();
    ASSERT_NE(nullptr, depth);
    ASSERT_NE(nullptr, normals);
    EXPECT_STREQ(kCameraDepthTextureName, depth->GetName());
    EXPECT_STREQ(kCameraDepthNormalsTextureName, normals->GetName());
    EXPECT_EQ(1, depth->GetColorFormat());
    EXPECT_EQ(2, depth->GetDepthFormat());
    EXPECT_EQ(0, normals->GetColorFormat());
    EXPECT_EQ(64, depth->GetWidth());
    const PropertySheet& globals = GetDefaultPassContext().properties;
    // The current and the "_Last" name must both lead to the texture the camera holds.
    EXPECT_EQ(depth->GetTextureID(), TextureIDOf(globals, "_CameraDepthTexture"));
    EXPECT_EQ(depth->GetTextureID(), TextureIDOf(globals, "_LastCameraDepthTexture"));
    EXPECT_EQ(normals->GetTextureID(), TextureIDOf(globals, "_CameraDepthNormalsTexture"));
    EXPECT_EQ(normals->GetTextureID(), TextureIDOf(globals, "_LastCameraDepthNormalsTexture"));
    EXPECT_FALSE(GetDefaultPassContext().keywords.IsEnabled(kKeywordSoftParticlesOn));

    // The next request gives the previous textures back first; the clean-up returns them all.
    camera->RenderDepthTextures(cull, nullptr, 0, &buffers);
    // Two rather than four: the second call returned the first pair before taking its own. It also
    // ran without scene data, which does not prevent the textures from being made.
    EXPECT_EQ(2u, GetTempBufferManager().GetInUseCount());
    ReleaseCameraDepthTextures(*camera);
    EXPECT_EQ(0u, GetTempBufferManager().GetInUseCount());
    EXPECT_EQ(nullptr, camera->GetDepthTexture());
}

// No graphics settings are installed in this test, so the depth-normals shader cannot be found
// although mode 3 asks for both textures. The depth texture needs no such shader and is still
// drawn, hence events 0 and 1 alone.
TEST_F(CameraDepthTexturesTest, AMissingDepthNormalsShaderSkipsThatTextureAlone)
{
    camera->SetDepthTextureMode(3);
    CullResults cull;
    camera->RenderDepthTextures(cull, nullptr, 0, &buffers);
    EXPECT_EQ(std::vector<int32_t>({0, 1}), events);
    EXPECT_NE(nullptr, camera->GetDepthTexture());
    EXPECT_EQ(nullptr, camera->GetDepthNormalsTexture());

    // A camera that is not valid to render renders neither.
    ReleaseCameraDepthTextures(*camera);
    // Emptied so that the check below sees only the events of the second render.
    events.clear();
    // An empty viewport makes the camera not valid to render, which turns the choice to 0 before
    // any event or pool request.
    camera->SetNormalizedViewportRect(Rectf(0.0f, 0.0f, 0.0f, 0.0f));
    camera->RenderDepthTextures(cull, nullptr, 0, &buffers);
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(nullptr, camera->GetDepthTexture());
}

// The camera's own depth texture mode is never set here, so the texture can come only from the
// shadow rule: 0 with the depth bit added is 1.
TEST_F(CameraDepthTexturesTest, AShadowedMainLightGivesAForwardCameraItsDepthTexture)
{
    GraphicsSettings settings(kMemDefault);
    ScopedManager graphicsInstalled(kManagerGraphicsSettings, &settings);
    QualitySettings quality(kMemDefault);
    ScopedManager qualityInstalled(kManagerQualitySettings, &quality);
    quality.GetCurrent().shadows = 2;
    quality.GetCurrent().softParticles = true;
    quality.SetShadowDistance(50.0f);
    GraphicsCaps& caps = device->EditCaps();
    // Native depth removes the depth bit on deferred paths only, so it does not stop this forward
    // camera from getting its texture.
    caps.hasNativeDepthTexture = caps.hasNativeShadowMap = true;
    settings.GetTierSettings(caps.activeTier).useCascadedShadowMaps = true;
    Shader* screenShadows = AddShader("Hidden/Internal-ScreenSpaceShadows");
    settings.GetBuiltinShaderSettings(kBuiltinShaderScreenSpaceShadows).m_Shader = PPtr<Shader>(screenShadows->GetInstanceID());

    CullResults cull;
    SharedLightData* light = SharedLightData::Create(kMemDefault);
    light->m_Shadows.m_Type = 1;
    // The first entry grown is entry 0, the one the gathering treats as the main light once
    // mainLightPresent is set. It needs light type 1 and a shadow type other than 0 to count as
    // casting.
    VisibleLightEntry& entry = cull.lightCulling.visibleLights.Grow();
    entry = VisibleLightEntry{};
    entry.lightData = light;
    entry.lightType = 1;
    cull.lightCulling.visibleLights.mainLightPresent = 1;

    // The inputs are checked before the render, so a failure shows whether the gathering or the
    // drawing went wrong.
    CameraDepthTextureInputs inputs = GatherCameraDepthTextureInputs(*camera, cull);
    EXPECT_TRUE(inputs.mainLightCastsShadows);
    EXPECT_TRUE(inputs.shadowsEnabled);
    EXPECT_TRUE(inputs.qualitySoftParticles);
    camera->RenderDepthTextures(cull, nullptr, 0, &buffers);
    EXPECT_NE(nullptr, camera->GetDepthTexture());
    EXPECT_EQ(std::vector<int32_t>({0, 1}), events);
    // Soft particles of a perspective camera that renders the depth texture.
    EXPECT_TRUE(GetDefaultPassContext().keywords.IsEnabled(kKeywordSoftParticlesOn));

    // Without a shadow distance shadows count as off: no texture.
    ReleaseCameraDepthTextures(*camera);
    // Everything else stays as it was, so the distance of 0 alone turns shadowsEnabled off and
    // leaves the mode at 0.
    quality.SetShadowDistance(0.0f);
    EXPECT_FALSE(GatherCameraDepthTextureInputs(*camera, cull).shadowsEnabled);
    camera->RenderDepthTextures(cull, nullptr, 0, &buffers);
    EXPECT_EQ(nullptr, camera->GetDepthTexture());
    GetDefaultPassContext().keywords.Disable(kKeywordSoftParticlesOn);
}

// Compares the depth surface left bound after the call on two renderers. The null renderer keeps
// the camera's depth texture bound, while OpenGL Core goes back to the current target, here the
// back buffer.
TEST_F(CameraDepthTexturesTest, OnOpenGLTheCurrentTargetIsBoundAgainAfterTheTextures)
{
    camera->SetDepthTextureMode(1);
    CullResults cull;
    const GfxDeviceRenderer saved = device->GetRenderer();
    struct Case
    {
        GfxDeviceRenderer renderer;
        bool backBufferBound;
    };
    for (const Case& c : {Case{kGfxRendererNull, false}, Case{kGfxRendererOpenGLCore, true}})
    {
        SCOPED_TRACE(int(c.renderer));
        device->SetRendererKind(c.renderer);
        camera->RenderDepthTextures(cull, nullptr, 0, nullptr);
        ASSERT_NE(nullptr, camera->GetDepthTexture());
        // Worked out after the render and before the release, because one of the two answers is
        // the surface of the texture just made.
        RenderSurfaceBase* expected = c.backBufferBound ? device->GetBackBufferDepthSurface().object : camera->GetDepthTexture()->GetDepthSurface();
        EXPECT_EQ(expected, device->GetBoundSetup().depth);
        ReleaseCameraDepthTextures(*camera);
    }
    // The renderer kind belongs to the device and not to this test's cases, so the saved value is
    // put back for what runs next.
    device->SetRendererKind(saved);
}

namespace
{
// Stands in for a headset with 128 by 96 eye textures and records each viewport it is told about.
// Its depth buffer code is 1, not the 2 used without a device, so a test can tell where a
// texture's depth format came from.
class EyeArrayVRDevice : public VRDeviceInterface
{
public:
    void SendPluginEvent(int32_t, int32_t) override {}
    bool IsActive() const override { return true; }
    void GetEyeTextureSize(int32_t& width, int32_t& height) const override { width = 128, height = 96; }
    int32_t GetEyeTextureDimension() const override { return dimension; }
    int32_t GetEyeTextureDepthBufferCode() const override { return 1; }
    void NotifyCameraViewport(const Rectf& viewport) override { viewports.push_back(viewport); }

    // Open to change, so that one device can serve both the plain and the array case.
    int32_t dimension = kTexDim2DArray;
    std::vector<Rectf> viewports;
};
}

// The viewport covers half the width and the full height of an eye: 128 times 0.5 gives 64, and 96
// times 1 gives 96. Both textures must have that size, with two slices only when the eyes share an
// array.
TEST_F(CameraDepthTexturesTest, AStereoCameraTakesItsShareOfTheEyeTextures)
{
    GraphicsSettings settings(kMemDefault);
    ScopedManager scoped(kManagerGraphicsSettings, &settings);
    Shader* depthNormals = AddShader("Hidden/Internal-DepthNormalsTexture");
    settings.GetBuiltinShaderSettings(kBuiltinShaderDepthNormals).m_Shader = PPtr<Shader>(depthNormals->GetInstanceID());
    EyeArrayVRDevice vr;
    SetVRDevice(&vr);
    camera->SetStereoTargetEye(3);
    camera->SetNormalizedViewportRect(Rectf(0.0f, 0.0f, 0.5f, 1.0f));
    camera->SetDepthTextureMode(3);
    // Stops here if the camera is not stereo, since the sizes below would then come from the
    // camera and not from the eye textures.
    ASSERT_TRUE(camera->GetStereoEnabled());
    CullResults cull;
    struct Case
    {
        int32_t eyeDimension;
        int32_t dimension;
        int32_t slices;
    };
    for (const Case& c : {Case{kTexDim2D, kTexDim2D, 1}, Case{kTexDim2DArray, kTexDim2DArray, 2}})
    {
        SCOPED_TRACE(c.eyeDimension);
        vr.dimension = c.eyeDimension;
        // Cleared for each case, so the count below covers one render only.
        vr.viewports.clear();
        camera->RenderDepthTextures(cull, nullptr, 0, nullptr);
        for (RenderTexture* texture : {camera->GetDepthTexture(), camera->GetDepthNormalsTexture()})
        {
            ASSERT_NE(nullptr, texture);
            EXPECT_EQ(64, texture->GetWidth());
            EXPECT_EQ(96, texture->GetHeight());
            EXPECT_EQ(c.dimension, texture->GetDimension());
            EXPECT_EQ(c.slices, texture->GetDesc().volumeDepth);
        }
        // The depth-normals texture carries the eye textures' depth buffer.
        EXPECT_EQ(2, camera->GetDepthTexture()->GetDepthFormat());
        EXPECT_EQ(1, camera->GetDepthNormalsTexture()->GetDepthFormat());
        // Only the depth texture's set-up tells the device of the viewport.
        ASSERT_EQ(1u, vr.viewports.size());
        // The device gets the normalized viewport, 0.5 wide, and not the 64 pixels worked out from
        // it.
        EXPECT_EQ(0.5f, vr.viewports[0].width);
        ReleaseCameraDepthTextures(*camera);
    }
    // The device is a local of this test, so the global pointer has to be reset before it goes out
    // of scope.
    SetVRDevice(nullptr);
}
