// Text drawn on the OpenGL core device (llvmpipe, 64 x 64) with the font shader: GUIText by the
// camera's GUI layer, pixel-correct and scaled, and a TextMesh under an orthographic camera.
#include "Modules/TextRendering/TextDrawingTestSupport.h"

#include "Runtime/GfxDevice/opengles/LlvmpipeProgramTestSupport.h"

#include <gtest/gtest.h>

namespace
{
using TextDrawingGL = text_drawing::TextDrawingOn<LlvmpipeProgramTest>;
}

TEST_F(TextDrawingGL, APixelCorrectGUITextLightsExactlyItsScreenRect) { CheckPixelCorrectGUIText(); }

TEST_F(TextDrawingGL, AScaledGUITextInDejaVuSansStaysInsideItsScreenRect) { CheckScaledGUIText(); }

TEST_F(TextDrawingGL, ATextMeshUnderAnOrthographicCameraCoversItsProjectedBounds) { CheckTextMeshUnderOrthographicCamera(); }
