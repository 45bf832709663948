// The hidden built-in shaders' golden scenes on the Vulkan device (lavapipe) with their Vulkan
// forms: the nine-sliced GUI texture (plain and inside a smaller clip), a GUI texture drawn by the
// GUI layer and a halo, against the
// OpenGL tests' golden images within 2 per channel (flat colours within 1).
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
