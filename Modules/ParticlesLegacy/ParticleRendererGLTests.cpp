// Legacy particles drawn for real on the OpenGL core device (llvmpipe, 64 x 64), directly and
// through the threaded device: each particle's quad covers its computed pixel square in its colour.
#include "Modules/ParticlesLegacy/LegacyParticleDrawingTestSupport.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/LlvmpipeProgramTestSupport.h"
#include "Runtime/Shaders/SubProgram.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
const char* const kColorSource = "#ifdef VERTEX\n#version 150\nin vec4 in_POSITION0;\nin vec4 in_COLOR0;\nout vec4 vs_COLOR0;\n"
                                 "void main() { gl_Position = vec4(in_POSITION0.xy, 0.0, 1.0); vs_COLOR0 = in_COLOR0; }\n#endif\n"
                                 "#ifdef FRAGMENT\n#version 150\nin vec4 vs_COLOR0;\nout vec4 SV_Target0;\n"
                                 "void main() { SV_Target0 = vs_COLOR0; }\n#endif\n";

class LegacyParticleDrawingGL : public LlvmpipeProgramTest
{
protected:
    void SetUp() override
    {
        LlvmpipeProgramTest::SetUp();
        if (device == nullptr)
            return;
        InstallAsCurrentDevice();
        GLSLProgramCreateInfo info;
        program = Create(kColorSource, info);
    }
    void TearDown() override
    {
        variant.SetGpuProgram(nullptr);
        LlvmpipeProgramTest::TearDown();
    }
    void CheckPuff(GfxDevice& gfx)
    {
        gfx.BeginFrame();
        gfx.SetViewport(RectInt{0, 0, 64, 64});
        const float black[4] = {0, 0, 0, 1};
        gfx.Clear(kGfxClearAll, black, 1.0f, 0);
        variant.SetGpuProgram(program);
        MainThreadShaderSetup setup = {};
        setup.variants[1] = &variant;
        gfx.SetShadersMainThread(&setup);
        legacy_particle_drawing::DrawPuff();
        std::vector<uint8_t> pixels(64 * 64 * 4);
        EXPECT_TRUE(gfx.ReadPixels(RectInt{0, 0, 64, 64}, pixels.data(), int32_t(pixels.size())));
        gfx.EndFrame();
        gfx.FinishRendering();
        legacy_particle_drawing::ExpectPuffPixels(pixels);
    }

    GLSLProgramGLES* program = nullptr;
    SubProgram variant;
};
} // namespace

TEST_F(LegacyParticleDrawingGL, QuadsCoverTheirPixelSquaresInTheirColours)
{
    ASSERT_TRUE(program->IsSupported());
    CheckPuff(*device);
}

TEST_F(LegacyParticleDrawingGL, QuadsThroughTheThreadedDevice)
{
    ASSERT_TRUE(program->IsSupported());
    StartThreadedClient();
    ASSERT_NE(nullptr, client);
    CheckPuff(*client);
}
