// The scenes of the OpenGL forward tests drawn end to end on the Vulkan device (lavapipe, 64 x 64)
// with the Vulkan forms of their shaders: the lit scene against the same golden image, the pixel
// light's scissor and a projector's receivers.
#include "Runtime/RenderLoops/Forward/ForwardSceneTestSupport.h"

#include "Runtime/GfxDevice/vulkan/LavapipeProgramTestSupport.h"
#include "Runtime/Testing/GoldenImage.h"

#include <gtest/gtest.h>

namespace
{
using namespace forward_scene;

using VulkanLavapipeForwardScene = ForwardSceneOn<LavapipeProgramTest>;
}

TEST_F(VulkanLavapipeForwardScene, TheLitSceneShowsEachFaceByTheMainLightAndMatchesTheGoldenImage)
{
    CheckLitScene();
    EXPECT_EQ("", CompareWithGoldenImage("forward-lit-scene", pixels, kSize, kSize, 2));
}

TEST_F(VulkanLavapipeForwardScene, APixelLightAddsItsColourInsideItsScissorRectangleOnly)
{
    CheckPixelLightScene();
}

TEST_F(VulkanLavapipeForwardScene, AProjectorDrawsItsCoordinatesOnItsReceiverAndNothingOnAnIgnoredLayer)
{
    CheckProjectorScene();
}
