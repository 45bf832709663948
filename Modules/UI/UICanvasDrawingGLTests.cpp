// Canvases drawn on the OpenGL core device (llvmpipe, 64 x 64) with the "UI/Default" shader: the
// overlay panel at exact pixel edges after a stencil-only clear, the panel through a camera
// canvas, a world canvas with nothing visible, and the clip-rect variant.
#include "Modules/UI/UICanvasDrawingTestSupport.h"

#include "Runtime/GfxDevice/opengles/LlvmpipeProgramTestSupport.h"

#include <gtest/gtest.h>

namespace
{
using UICanvasDrawingGL = ui_drawing::UICanvasDrawingOn<LlvmpipeProgramTest>;
}

TEST_F(UICanvasDrawingGL, AnOverlayPanelCoversExactlyItsPixelsOverTheCamerasPicture)
{
    CheckOverlayPanel();
}

TEST_F(UICanvasDrawingGL, ACameraCanvasIsDrawnThroughItsCamera)
{
    CheckCameraCanvasPanel();
}

TEST_F(UICanvasDrawingGL, AWorldCanvasWithNothingVisibleQueuesAndDrawsNothing)
{
    CheckEmptyWorldCanvas();
}

TEST_F(UICanvasDrawingGL, AClippedPanelIsDrawnInsideItsClipRectOnly)
{
    CheckClippedPanel();
}
