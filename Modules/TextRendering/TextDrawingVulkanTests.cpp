// Text drawn on the Vulkan device (lavapipe, 64 x 64) with the Vulkan form of the font shader: the
// same pictures as on OpenGL.
#include "Modules/TextRendering/TextDrawingTestSupport.h"

#include "Runtime/GfxDevice/vulkan/LavapipeProgramTestSupport.h"

#include <gtest/gtest.h>

namespace
{
using VulkanLavapipeTextDrawing = text_drawing::TextDrawingOn<LavapipeProgramTest>;
}

TEST_F(VulkanLavapipeTextDrawing, APixelCorrectGUITextLightsExactlyItsScreenRect) { CheckPixelCorrectGUIText(); }

TEST_F(VulkanLavapipeTextDrawing, AScaledGUITextInDejaVuSansStaysInsideItsScreenRect) { CheckScaledGUIText(); }

TEST_F(VulkanLavapipeTextDrawing, ATextMeshUnderAnOrthographicCameraCoversItsProjectedBounds) { CheckTextMeshUnderOrthographicCamera(); }
