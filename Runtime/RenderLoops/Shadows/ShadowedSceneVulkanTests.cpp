// The plane shadowed by a cube of the OpenGL shadow tests on the Vulkan device (lavapipe, 64 x 64),
// whose depth buffer is reversed: the map cleared to depth 0 and drawn with the reversed compare,
// the casters pushed back by a bias of the opposite sign, the receivers' world-to-shadow matrix
// with the depth row negated. Hard and soft shadows of one cascade read from the map, and of four
// cascades (a 2 x 2 atlas) through the screen-space mask, with the light's default bias, against
// the OpenGL scenes' golden images within one step; the map's copy (far cleared to 0, casters
// above it, so it keeps images of its own) read back as distances; the same images into a
// camera target drawn without the vertical flip (as the back buffer is). The deferred paths' depth
// copy does nothing on this device.
#include "Runtime/RenderLoops/Shadows/ShadowedSceneTestSupport.h"

#include "Runtime/GfxDevice/vulkan/LavapipeProgramTestSupport.h"
#include "Runtime/RenderLoops/Deferred/DeferredShading.h"
#include "Runtime/RenderLoops/Deferred/DeferredShared.h"
#include "Runtime/Testing/GoldenImage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using namespace shadowed_scene;

class ShadowedSceneOnLavapipe : public ShadowedSceneOn<forward_scene::ForwardSceneOn<LavapipeProgramTest>>,
                                    public ::testing::WithParamInterface<ShadowedScene>
{
protected:
    // The scene's shadow and map: the image against the OpenGL golden within one step, the map
    // (reversed depth) against its own.
    void DrawAndMatchTheGoldens()
    {
        const ShadowedScene& scene = GetParam();
        DrawScene(scene);
        CheckShadow();
        CheckShadowMapCopy();
        EXPECT_EQ("", CompareWithGoldenImage(scene.golden, pixels, forward_scene::kSize, forward_scene::kSize));
        EXPECT_EQ("", CompareWithGoldenImage(scene.mapGolden, mapPixels, kMapSize, kMapSize));
    }
};

// One cascade, read from the map directly by one compare or four (both draw the same map); four
// cascades through the mask, whose soft filter widens the casters' normal bias.
const ShadowedScene kVulkanScenes[] = {
    {"shadowed-plane-hard-1-cascade", 1, 1, "vulkan-shadow-map-depth-copy"},
    {"shadowed-plane-soft-1-cascade", 2, 1, "vulkan-shadow-map-depth-copy"},
    {"shadowed-plane-hard-4-cascades", 1, 4, "vulkan-shadow-map-depth-copy-4-cascades"},
    {"shadowed-plane-soft-4-cascades", 2, 4, "vulkan-shadow-map-depth-copy-4-cascades-soft"},
};

std::string SceneName(const ::testing::TestParamInfo<ShadowedScene>& info)
{
    return std::string(info.param.shadowType == 1 ? "Hard" : "Soft") + (info.param.cascades > 1 ? "FourCascades" : "");
}
}

TEST_P(ShadowedSceneOnLavapipe, APlaneShadowedByACubeMatchesItsGoldenImageOnTheReversedDepthBuffer)
{
    ASSERT_TRUE(GetGraphicsCaps().usesReversedZBuffer);
    DrawAndMatchTheGoldens();
}

INSTANTIATE_TEST_SUITE_P(VulkanLavapipe, ShadowedSceneOnLavapipe, ::testing::ValuesIn(kVulkanScenes), SceneName);

namespace
{
using VulkanLavapipeDeferredDepth = ShadowedSceneOn<forward_scene::ForwardSceneOn<LavapipeProgramTest>>;

int s_BuiltinTexturesAsked = 0;
Object* CountBuiltinTexture(int32_t, int32_t, int32_t, int32_t, int32_t, uint32_t, int32_t, int32_t)
{
    ++s_BuiltinTexturesAsked;
    return nullptr;
}
}

// The deferred paths copy the depth into a texture only on the OpenGL devices; the Vulkan device
// samples its depth where it is, so after the shadowed scene the copy asks for no texture, leaves
// its outputs as they were and the camera's target as drawn.
TEST_F(VulkanLavapipeDeferredDepth, TheDeferredDepthCopyDoesNothing)
{
    DrawScene(kVulkanScenes[0]);
    const std::vector<uint8_t> drawn = pixels;
    ASSERT_EQ(kGfxRendererVulkan, GetGfxDevice()->GetRenderer());
    DeferredShadingFunctions counting = {};
    counting.acquireBuiltinTexture = CountBuiltinTexture;
    SetDeferredShadingFunctions(&counting);
    s_BuiltinTexturesAsked = 0;
    GfxDevice& gfx = *GetGfxDevice();
    gfx.BeginFrame();
    RenderTexture::SetActive(target, 0, -1, 0, 0);
    DeferredDepthCopy copy;
    ResolveDeferredDepth(gfx, 2, copy);
    gfx.EndFrame();
    SetDeferredShadingFunctions(nullptr);
    EXPECT_EQ(0, s_BuiltinTexturesAsked);
    EXPECT_FALSE(copy.made);
    EXPECT_EQ(nullptr, copy.texture);
    EXPECT_EQ(TextureID(0), copy.textureID);
    ReadTarget();
    EXPECT_TRUE(pixels == drawn) << "the camera's target changed";
}


namespace
{
// The camera's target drawn without the vertical flip, as the back buffer is: the clip space runs
// the other way up while the map and the mask are drawn flipped as before.
class ShadowedSceneOnUnflippedTarget : public ShadowedSceneOnLavapipe
{
protected:
    void SetUp() override
    {
        ShadowedSceneOnLavapipe::SetUp();
        if (device == nullptr || HasFatalFailure() || IsSkipped())
            return;
        target->Release();
        target->SetFlagBits(kRTFlagAllowVerticalFlip, false);
        ASSERT_TRUE(target->Create());
        ASSERT_FALSE(target->IsRenderedFlipped());
    }
};
}

// Each scene into a target the camera's projection does not flip gives the same image and map as
// into a flipped one: neither the map nor the mask takes its flip or viewport from the camera's target.
TEST_P(ShadowedSceneOnUnflippedTarget, MatchesTheFlippedTargetsGoldenImages)
{
    DrawAndMatchTheGoldens();
}

INSTANTIATE_TEST_SUITE_P(VulkanLavapipeUnflippedTarget, ShadowedSceneOnUnflippedTarget, ::testing::ValuesIn(kVulkanScenes), SceneName);

namespace
{
using VulkanLavapipePointLight = ShadowedSceneOn<forward_scene::ForwardSceneOn<LavapipeProgramTest>>;
}

// A point light's map on this device: six faces of a cube, each cleared and drawn along its own
// basis and read back as drawn; the plane keeps its ambient where the cube hides the light, and the
// image matches the OpenGL device's golden within one step.
TEST_F(VulkanLavapipePointLight, TheSixFacesAreDrawnAlongTheirBasesAndTheCubeShadowsThePlane)
{
    const Vector3f light(-1.5f, 3.0f, 0);
    DrawUnderPointLight(light, 10.0f);
    CheckPointLightShadow(light);
    CheckPointLightFaces(facePixels, s_FaceSize, light);
    EXPECT_EQ("", CompareWithGoldenImage("shadowed-plane-point-light", pixels, forward_scene::kSize, forward_scene::kSize));
}

// The shadowed point light through a cube cookie on this device: the cookie variant of the
// additive pass, against the OpenGL device's golden within one step.
TEST_F(VulkanLavapipePointLight, ACubeCookieLightsThePlaneOnlyThroughItsDownwardFace)
{
    const Vector3f light(-1.5f, 3.0f, 0);
    DrawUnderPointLight(light, 10.0f, MakeDownwardCubeCookie());
    CheckCookiePointLightShadow(light);
    EXPECT_EQ("", CompareWithGoldenImage("shadowed-plane-point-light-cookie", pixels, forward_scene::kSize, forward_scene::kSize));
}
