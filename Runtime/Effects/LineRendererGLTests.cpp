// Ribbons drawn for real on the OpenGL core device (llvmpipe, 64 x 64): a two-pixel line covers two
// rows and a point added after culling is not drawn, an unprepared line gives no node, a trail
// follows its transform (RibbonDrawingTestSupport.h).
#include "Runtime/Effects/RibbonDrawingTestSupport.h"

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/LlvmpipeProgramTestSupport.h"

#include <gtest/gtest.h>

namespace
{
// Positions pass straight through as clip coordinates with z at 0, so ribbon points must lie
// within -1 to 1. On a 64 pixel target one pixel is 2 / 64 = 0.03125 units, and a line two pixels
// wide is 0.0625.
const char* const kRibbonSource = "#ifdef VERTEX\n#version 150\nin vec4 in_POSITION0;\nin vec4 in_COLOR0;\nout vec4 vs_COLOR0;\n"
                                  "void main() { gl_Position = vec4(in_POSITION0.xy, 0.0, 1.0); vs_COLOR0 = in_COLOR0; }\n#endif\n"
                                  "#ifdef FRAGMENT\n#version 150\nin vec4 vs_COLOR0;\nout vec4 SV_Target0;\n"
                                  "void main() { SV_Target0 = vs_COLOR0; }\n#endif\n";

class RibbonDrawingGL : public ribbon_drawing::RibbonDrawingOn<LlvmpipeProgramTest>
{
protected:
    void SetUp() override
    {
        LlvmpipeProgramTest::SetUp();
        // Installing the device, setting up the ribbons and creating the program all need a
        // device, so nothing more is done without one.
        if (device == nullptr)
            return;
        InstallAsCurrentDevice();
        SetUpRibbons();
        GLSLProgramCreateInfo info;
        program = Create(kRibbonSource, info);
    }
    void BeginFrame() override
    {
        device->BeginFrame();
        device->SetViewport(RectInt{0, 0, 64, 64});
        // With a black target, a pixel of another colour in the read-back must come from the
        // ribbon.
        const float black[4] = {0, 0, 0, 1};
        device->Clear(kGfxClearAll, black, 1.0f, 0);
        SetProgram(program, nullptr, nullptr);
    }
    std::vector<uint8_t> ReadBack() override
    {
        // 64 * 64 pixels of four bytes make 16384 bytes, read before EndFrame closes the frame.
        std::vector<uint8_t> pixels(64 * 64 * 4);
        EXPECT_TRUE(device->ReadPixels(RectInt{0, 0, 64, 64}, pixels.data(), int32_t(pixels.size())));
        device->EndFrame();
        return pixels;
    }

    GLSLProgramGLES* program = nullptr;
};
} // namespace

TEST_F(RibbonDrawingGL, AHorizontalLineTwoPixelsWideCoversTwoRows)
{
    // Stops here when the program is not supported, before any pixel is judged.
    ASSERT_TRUE(program->IsSupported());
    CheckHorizontalLine();
}

TEST_F(RibbonDrawingGL, ALineNotPreparedThisFrameGivesNoNode)
{
    ASSERT_TRUE(program->IsSupported());
    CheckUnpreparedLine();
}

TEST_F(RibbonDrawingGL, ATrailFollowsATransformMovedNatively)
{
    ASSERT_TRUE(program->IsSupported());
    CheckTrail();
}
