// Cube blending and convolution with the built-in cube shaders' SPIR-V forms on the Vulkan device
// (lavapipe): the same cubes, filters and expected values as on the OpenGL device.
#include "Runtime/Graphics/Drawing/CubemapFilteringTestSupport.h"

#include "Runtime/GfxDevice/vulkan/LavapipeProgramTestSupport.h"

#include <gtest/gtest.h>

namespace
{
using VulkanLavapipeCubemapFiltering = cubemap_filtering::CubemapFilteringOn<EngineObjectsTestOn<LavapipeProgramTest>>;
}

TEST_F(VulkanLavapipeCubemapFiltering, BlendOfTwoConstantCubesIsTheExactMixOnEveryFaceAndMip)
{
    CheckBlendOfTwoConstantCubes();
}

TEST_F(VulkanLavapipeCubemapFiltering, EachFaceQuadSamplesItsOwnFace)
{
    CheckEachFaceQuadSamplesItsOwnFace();
}

TEST_F(VulkanLavapipeCubemapFiltering, BlurredFaceCentresKeepTheirFaceColour)
{
    CheckBlurredFaceCentres();
}

TEST_F(VulkanLavapipeCubemapFiltering, ConvolutionOfAConstantCubeStaysConstantOnEveryMip)
{
    CheckConvolutionOfAConstantCube();
}
