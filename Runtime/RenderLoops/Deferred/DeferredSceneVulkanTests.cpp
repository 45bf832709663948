// The deferred scenes of the OpenGL tests on the Vulkan device (lavapipe, 64 x 64), whose depth
// buffer is reversed and sampled where it is bound: the light passes of both paths (the point and
// spot light scene into the LDR lighting buffer and into HDR, the legacy path's ambient alone)
// against the OpenGL scenes' golden images within one step, the G-buffer's object classes lit or
// kept out by their stencil channels, the camera's motion vectors of a moving camera and quad, and
// spot and point lights' shadows on the deferred plane.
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

TEST_P(DeferredSceneOnLavapipe, PointAndSpotLightsMatchTheOpenGLImageWithinOneStep)
{
    ASSERT_TRUE(GetGraphicsCaps().usesReversedZBuffer);
    DrawPointAndSpotScene(GetParam().hdr);
    EXPECT_EQ("", CompareWithGoldenImage(GetParam().golden, pixels, forward_scene::kSize, forward_scene::kSize));
}

INSTANTIATE_TEST_SUITE_P(VulkanLavapipe, DeferredSceneOnLavapipe, ::testing::ValuesIn(kPointAndSpotScenes), SceneName);

TEST_P(LegacyDeferredSceneOnLavapipe, WithoutLightsTheAmbientAloneMatchesTheOpenGLImageWithinOneStep)
{
    DrawLegacyUnlitScene(GetParam().hdr);
    EXPECT_EQ("", CompareWithGoldenImage(GetParam().golden, pixels, forward_scene::kSize, forward_scene::kSize));
}

INSTANTIATE_TEST_SUITE_P(VulkanLavapipe, LegacyDeferredSceneOnLavapipe, ::testing::ValuesIn(kLegacyUnlitScenes), SceneName);

// The G-buffer of each path per object class (the stencil is not read back on this device) and the
// light on each, kept out by the stencil channel of its layer.
TEST_F(VulkanLavapipeDeferredScene, GBufferTargetsAndTheLightPerObjectClass)
{
    CheckGBufferRun(kGBufferPaths[0], DrawGBufferRun(kGBufferPaths[0]));
}

TEST_F(VulkanLavapipeDeferredScene, TheLegacyPathsNormalsAndTheLightPerObjectClass)
{
    CheckGBufferRun(kGBufferPaths[1], DrawGBufferRun(kGBufferPaths[1]));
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

// The cube keeps the light off the plane behind it, beside it the light shows: after the light's map
// is drawn, its pass draws over the camera's viewport again, not the map's.
TEST_P(DeferredShadowOnLavapipe, TheCubeShadowsTheDeferredPlane)
{
    CheckShadowRun(DrawShadowRun(GetParam()));
}

INSTANTIATE_TEST_SUITE_P(VulkanLavapipe, DeferredShadowOnLavapipe, ::testing::ValuesIn(kShadowScenes), ShadowSceneName);
