// The camera's render hooks: the skybox pass with its events only for a skybox camera that has a
// material (its own Skybox first, else the scene's), the pre-cull hook's answer and the current
// camera it keeps, and the default format of a camera's intermediate targets.
#include "Runtime/Camera/Blit/ImageEffects.h"
#include "Runtime/Camera/Render/CameraRenderTestSupport.h"

#include "Runtime/Graphics/GraphicsSettings.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/VR/VRDeviceInterface.h"

#include <gtest/gtest.h>

namespace
{
int s_ComponentMaterial = 0;
int s_SceneMaterial = 0;
Material* s_Component = nullptr;
Material* s_Scene = nullptr;
Material* ComponentMaterialTag() { return reinterpret_cast<Material*>(&s_ComponentMaterial); }
Material* SceneMaterialTag() { return reinterpret_cast<Material*>(&s_SceneMaterial); }

const CameraRenderProvider kSkyboxes = {
    .skyboxComponentMaterial = [](Camera&) { return s_Component; },
    .sceneSkyboxMaterial = []() { return s_Scene; },
    .drawSkybox = [](Camera&, Material* material) {
        CameraRenderLog().push_back(material == ComponentMaterialTag() ? "own skybox" : "scene skybox");
    },
};

class CameraRenderHooksTest : public CameraRenderTestBase
{
};

class EyeFormatVRDevice : public VRDeviceInterface
{
public:
    void SendPluginEvent(int32_t, int32_t) override {}
    bool GetEyeTextureFormat(int32_t& format) const override
    {
        if (eyeFormat < 0)
            return false;
        format = eyeFormat;
        return true;
    }
    int32_t eyeFormat = -1;
};
}

TEST_F(CameraRenderHooksTest, SkyboxPassRunsOnlyForASkyboxCameraWithAMaterial)
{
    SetCameraRenderProvider(&kSkyboxes);
    struct Case
    {
        uint32_t clearFlags;
        bool component;
        bool scene;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {1, true, true, {"14", "own skybox", "15"}},
        {1, false, true, {"14", "scene skybox", "15"}},
        {1, false, false, {}},
        {2, true, true, {}},
        {3, false, true, {}},
    };
    for (const Case& c : cases)
    {
        s_Component = c.component ? ComponentMaterialTag() : nullptr;
        s_Scene = c.scene ? SceneMaterialTag() : nullptr;
        camera->SetClearFlags(c.clearFlags);
        CameraRenderLog().clear();
        camera->RenderSkybox();
        EXPECT_EQ(c.expected, CameraRenderLog()) << c.clearFlags << c.component << c.scene;
    }
}

TEST_F(CameraRenderHooksTest, PreCullAnswersWhetherTheCameraGoesOnAndKeepsTheCurrentCamera)
{
    Camera* other = MakeTestCamera(objects);
    CameraRegistry& registry = GetCameraRegistry();
    struct Case
    {
        bool disable;
        uint32_t cullFlags;
        bool expected;
    };
    for (const Case& c : {Case{false, 0, true}, Case{true, 0, false}, Case{true, kCullFlagExplicit, true}})
    {
        camera->SetEnabled(true);
        registry.SetCurrentCamera(camera);
        CameraRenderScriptActions().onPreCull = [&c, other](Camera& target) {
            // A script that renders another camera leaves that one current.
            GetCameraRegistry().SetCurrentCamera(other);
            if (c.disable)
                target.SetEnabled(false);
        };
        const CameraCullingSource source = {camera, nullptr, 0, c.cullFlags, 0, 0};
        EXPECT_EQ(c.expected, camera->FireOnPreCull(source)) << c.disable << c.cullFlags;
        if (c.expected)
        {
            EXPECT_EQ(camera, registry.GetCurrentCamera());
        }
    }
    other->CleanupBeforeDestroy();
}

TEST_F(CameraRenderHooksTest, DefaultCameraTextureFormatFollowsTheTierAndTheDevice)
{
    GraphicsSettings settings{kMemDefault};
    ScopedManager manager(kManagerGraphicsSettings, &settings);
    GraphicsCaps& caps = device.EditCaps();
    struct Case
    {
        const char* name;
        bool useHDR;
        int32_t hdrMode;
        bool allowHDR;
        bool noDefault;
        bool format2;
        bool format22;
        bool format8;
        int32_t expected;
    };
    const Case cases[] = {
        {"HDR mode 1", true, 1, true, false, true, true, true, 2},
        {"HDR mode 2", true, 2, true, false, true, true, true, 22},
        {"HDR mode 2 without format 22", true, 2, true, false, true, false, true, 2},
        {"HDR not allowed", true, 1, false, false, true, true, true, 8},
        {"tier without HDR", false, 1, true, false, true, true, true, 8},
        {"no default, no VR device", false, 0, false, true, true, true, true, 7},
        {"no HDR format, no default format", true, 1, true, false, false, false, false, 7},
    };
    for (const Case& c : cases)
    {
        TierGraphicsSettings& tier = settings.GetTierSettings(caps.activeTier);
        tier.useHDR = c.useHDR;
        tier.hdrMode = c.hdrMode;
        caps.supportsRenderTextureFormat[2] = c.format2;
        caps.supportsRenderTextureFormat[22] = c.format22;
        caps.supportsRenderTextureFormat[8] = c.format8;
        EXPECT_EQ(c.expected, GetDefaultCameraTextureFormat(c.allowHDR, false, c.noDefault)) << c.name;
    }
}

TEST_F(CameraRenderHooksTest, DefaultCameraTextureFormatFallsBackToTheVRDevicesEyeFormat)
{
    GraphicsSettings settings{kMemDefault};
    ScopedManager manager(kManagerGraphicsSettings, &settings);
    GraphicsCaps& caps = device.EditCaps();
    settings.GetTierSettings(caps.activeTier).useHDR = false;
    caps.supportsRenderTextureFormat[8] = true;
    EyeFormatVRDevice vr;
    SetVRDevice(&vr);
    EXPECT_EQ(7, GetDefaultCameraTextureFormat(true, false, true)) << "a device without an eye format";
    vr.eyeFormat = 16;
    EXPECT_EQ(16, GetDefaultCameraTextureFormat(true, false, true)) << "no default asked: the eye format";
    EXPECT_EQ(8, GetDefaultCameraTextureFormat(true, false, false)) << "the default format comes first";
    SetVRDevice(nullptr);
    EXPECT_EQ(7, GetDefaultCameraTextureFormat(true, false, true)) << "no VR device";
}
