// Cube blending and convolution with the built-in cube shaders on the OpenGL core device
// (llvmpipe): cube render textures of 16 x 16 faces cleared per face and mip, filtered, and read
// back per face and mip.
#include "Runtime/Graphics/Drawing/CubemapFilteringTestSupport.h"

#include "Runtime/Shaders/Asset/ShaderGLTestSupport.h"

#include <gtest/gtest.h>

namespace
{
using CubemapFilteringGL = cubemap_filtering::CubemapFilteringOn<LlvmpipeShaderTest>;
}

TEST_F(CubemapFilteringGL, BlendOfTwoConstantCubesIsTheExactMixOnEveryFaceAndMip)
{
    CheckBlendOfTwoConstantCubes();
}

TEST_F(CubemapFilteringGL, EachFaceQuadSamplesItsOwnFace)
{
    CheckEachFaceQuadSamplesItsOwnFace();
}

TEST_F(CubemapFilteringGL, BlurredFaceCentresKeepTheirFaceColour)
{
    CheckBlurredFaceCentres();
}

TEST_F(CubemapFilteringGL, ConvolutionOfAConstantCubeStaysConstantOnEveryMip)
{
    CheckConvolutionOfAConstantCube();
}
