// The deferred scenes of the OpenGL tests on the Vulkan device (lavapipe, 64 x 64), whose depth
// buffer is reversed and sampled where it is: the legacy path's final pass over the fake light
// buffer against the OpenGL golden images within one step and the G-buffer's targets per object
// class. The scenes whose passes read the camera's depth (the lights, the camera's motion, the
// shadows) are disabled: the Vulkan device does not yet sample a depth buffer bound as the pass's
// depth attachment (the camera target's depth has no texture name here, and binding one needs a
// read-only depth layout in the light passes).
#include "Runtime/RenderLoops/Deferred/DeferredSceneTestSupport.h"

#include "Runtime/GfxDevice/vulkan/LavapipeProgramTestSupport.h"
#include "Runtime/Testing/GoldenImage.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
using namespace deferred_scene;

using VulkanLavapipeDeferredScene = DeferredSceneOn<forward_scene::ForwardSceneOn<LavapipeProgramTest>>;

class DeferredSceneOnLavapipe : public VulkanLavapipeDeferredScene, public ::testing::WithParamInterface<DeferredScene>
{
};
class LegacyDeferredSceneOnLavapipe : public DeferredSceneOnLavapipe
{
};

std::string SceneName(const ::testing::TestParamInfo<DeferredScene>& info)
{
    return info.param.hdr ? "HDR" : "LDR";
}
}

TEST_P(DeferredSceneOnLavapipe, PointAndSpotLightsMatchTheOpenGLGoldenImage)
{
    ASSERT_TRUE(GetGraphicsCaps().usesReversedZBuffer);
    DrawPointAndSpotScene(GetParam().hdr);
    EXPECT_EQ("", CompareWithGoldenImage(GetParam().golden, pixels, forward_scene::kSize, forward_scene::kSize));
}

INSTANTIATE_TEST_SUITE_P(VulkanLavapipe, DeferredSceneOnLavapipe, ::testing::ValuesIn(kPointAndSpotScenes), SceneName);

TEST_P(LegacyDeferredSceneOnLavapipe, WithoutLightsTheAmbientAloneMatchesTheOpenGLGoldenImage)
{
    DrawLegacyUnlitScene(GetParam().hdr);
    EXPECT_EQ("", CompareWithGoldenImage(GetParam().golden, pixels, forward_scene::kSize, forward_scene::kSize));
}

INSTANTIATE_TEST_SUITE_P(VulkanLavapipe, LegacyDeferredSceneOnLavapipe, ::testing::ValuesIn(kLegacyUnlitScenes), SceneName);

// The G-buffer targets of each path per object class (the stencil is not read back on this device).
TEST_F(VulkanLavapipeDeferredScene, GBufferTargetsPerObjectClass)
{
    CheckGBufferRun(kGBufferPaths[0], DrawGBufferRun(kGBufferPaths[0]), false);
}

TEST_F(VulkanLavapipeDeferredScene, TheLegacyPathsNormalsPerObjectClass)
{
    CheckGBufferRun(kGBufferPaths[1], DrawGBufferRun(kGBufferPaths[1]), false);
}

// The light on each object class, kept out by the stencil channel of its layer.
TEST_F(VulkanLavapipeDeferredScene, TheLightIsKeptOutByTheStencil)
{
    CheckGBufferRun(kGBufferPaths[0], DrawGBufferRun(kGBufferPaths[0]));
}

// The camera's motion pass reads the reversed depth: the still quad shows the camera's motion of
// its depth, the far plane none.
TEST_F(VulkanLavapipeDeferredScene, MotionVectorsOfAMovingQuadUnderAMovingCamera)
{
    CheckMotionRun(DrawMotionRun());
}

namespace
{
class DeferredShadowOnLavapipe : public VulkanLavapipeDeferredScene, public ::testing::WithParamInterface<ShadowScene>
{
};
std::string ShadowSceneName(const ::testing::TestParamInfo<ShadowScene>& info)
{
    std::string name = info.param.renderingPath == kRenderingPathDeferredLighting ? "Legacy" : "";
    name += info.param.lightType == kLightPoint ? "Point" : "Spot";
    return name + (info.param.shadowType == 2 ? "Soft" : "Hard");
}
}

TEST_P(DeferredShadowOnLavapipe, DISABLED_TheCubeShadowsTheDeferredPlane)
{
    CheckShadowRun(DrawShadowRun(GetParam()));
}

INSTANTIATE_TEST_SUITE_P(VulkanLavapipe, DeferredShadowOnLavapipe, ::testing::ValuesIn(kShadowScenes), ShadowSceneName);
