// The hidden built-in shaders' scenes on the Vulkan device (lavapipe) with their SPIR-V forms: the
// blit copy (of colour and of depth sources), the depth-normals pass, the GUI texture blended,
// nine-sliced (plain and inside a smaller clip), drawn by the GUI layer and as a rounded
// rectangle, a lens flare, a halo, the motion-vector object pass and the deferred shading's final
// pass, against the values and golden images of the OpenGL tests (images within 2 per channel, flat
// colours within 1).
#include "Tools/DataWriter/HiddenShadersTestSupport.h"

#include "Runtime/GfxDevice/vulkan/LavapipeProgramTestSupport.h"

#include <gtest/gtest.h>

namespace
{
using VulkanLavapipeHiddenShaders = hidden_shaders_scene::HiddenShadersOn<EngineObjectsTestOn<LavapipeProgramTest>>;
}

TEST_F(VulkanLavapipeHiddenShaders, NineSliceKeepsTheTextureFrameAtTheBorderScale)
{
    CheckNineSlice(2);
}

TEST_F(VulkanLavapipeHiddenShaders, GUITextureWithAnInsetIsDrawnByTheGUILayer)
{
    CheckGUITextureInset(2);
}

TEST_F(VulkanLavapipeHiddenShaders, ClippedNineSliceKeepsOutsideTheClipUnchangedAndAZeroClipMasksAll)
{
    CheckClippedNineSlice(2);
}

TEST_F(VulkanLavapipeHiddenShaders, HaloGlowsAroundItsCentreThroughTheGraphicsSettingsRecord)
{
    CheckHalo(2);
}

TEST_F(VulkanLavapipeHiddenShaders, BlitCopyReadsBackItsSourceThroughScaleAndOffset)
{
    CheckBlitCopy();
}

TEST_F(VulkanLavapipeHiddenShaders, DepthNormalsPassWritesEncodedViewNormalsAndLinearDepth)
{
    CheckDepthNormals();
}

TEST_F(VulkanLavapipeHiddenShaders, GUITextureDrawsBlendByTheVertexAlpha)
{
    CheckGUITextureBlend();
}

TEST_F(VulkanLavapipeHiddenShaders, RoundedRectCutsItsCornersAndFramesByTheBorderWidths)
{
    CheckRoundedRect();
}

TEST_F(VulkanLavapipeHiddenShaders, FlareManagerDrawsAFlareQuadAroundItsSourceOnScreen)
{
    CheckFlare();
}

TEST_F(VulkanLavapipeHiddenShaders, MotionVectorsObjectPassWritesHalfTheClipSpaceMotion)
{
    CheckObjectMotionVectors();
}

TEST_F(VulkanLavapipeHiddenShaders, DeferredFinalPassDecodesTheLightBuffer)
{
    CheckDeferredFinal();
}

TEST_F(VulkanLavapipeHiddenShaders, DepthSourcesAreCopiedAsTheirDepth)
{
    CheckDepthSourceCopy();
}
