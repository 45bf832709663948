// Canvases drawn on the Vulkan device (lavapipe, 64 x 64) with the Vulkan form of "UI/Default":
// the same pictures as on OpenGL, computed pixel by pixel.
#include "Modules/UI/UICanvasDrawingTestSupport.h"

#include "Runtime/GfxDevice/vulkan/LavapipeProgramTestSupport.h"

#include <gtest/gtest.h>

namespace
{
using VulkanLavapipeUICanvasDrawing = ui_drawing::UICanvasDrawingOn<LavapipeProgramTest>;
}

TEST_F(VulkanLavapipeUICanvasDrawing, AnOverlayPanelCoversExactlyItsPixelsOverTheCamerasPicture)
{
    CheckOverlayPanel();
}

TEST_F(VulkanLavapipeUICanvasDrawing, ACameraCanvasIsDrawnThroughItsCamera)
{
    CheckCameraCanvasPanel();
}

TEST_F(VulkanLavapipeUICanvasDrawing, AWorldCanvasWithNothingVisibleQueuesAndDrawsNothing)
{
    CheckEmptyWorldCanvas();
}

TEST_F(VulkanLavapipeUICanvasDrawing, AClippedPanelIsDrawnInsideItsClipRectOnly)
{
    CheckClippedPanel();
}
