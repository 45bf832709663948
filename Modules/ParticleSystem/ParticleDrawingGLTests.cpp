// Particle drawing for real on the OpenGL core device (llvmpipe, 64x64), directly and through the
// threaded device: the spark billboard and the ribbon trail land on the computed pixels.
#include "Modules/ParticleSystem/ParticleDrawingDeviceTestSupport.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/LlvmpipeProgramTestSupport.h"
#include "Runtime/Meshes/VertexFormat.h"
#include "Runtime/Shaders/SubProgram.h"

#include <gtest/gtest.h>

#include <vector>

using namespace ParticleTest;

namespace
{
// World positions are clip positions: the test's camera is the identity with z turned round.
const char* const kParticleSource = "#ifdef VERTEX\n#version 150\nin vec4 in_POSITION0;\nin vec4 in_COLOR0;\nout vec4 vs_COLOR0;\n"
                                    "void main() { gl_Position = vec4(in_POSITION0.xy, 0.0, 1.0); vs_COLOR0 = in_COLOR0; }\n#endif\n"
                                    "#ifdef FRAGMENT\n#version 150\nin vec4 vs_COLOR0;\nout vec4 SV_Target0;\n"
                                    "void main() { SV_Target0 = vs_COLOR0; }\n#endif\n";

class ParticleDrawingGL : public LlvmpipeProgramTest
{
protected:
    void SetUp() override
    {
        LlvmpipeProgramTest::SetUp();
        if (device == nullptr)
            return;
        InstallAsCurrentDevice();
        GLSLProgramCreateInfo info;
        program = Create(kParticleSource, info);
    }

    void TearDown() override
    {
        // The program goes with the fixture's list, not with the variant.
        variant.SetGpuProgram(nullptr);
        LlvmpipeProgramTest::TearDown();
    }

    // The program set on gfx (the device itself, or the threaded client in front of it, which
    // records the variant's parameter record for its render thread).
    void SetProgramOn(GfxDevice& gfx)
    {
        variant.SetGpuProgram(program);
        MainThreadShaderSetup setup = {};
        setup.variants[1] = &variant;
        gfx.SetShadersMainThread(&setup);
    }

    // The spark drawn on gfx and read back.
    void CheckSpark(GfxDevice& gfx)
    {
        ParticleTest::World world;
        ParticleSystemRenderer* spark = particle_device_drawing::MakeSpark(world);
        ParticleSystemRenderer* ribbon = particle_device_drawing::MakeRibbon(world);
        gfx.BeginFrame();
        gfx.SetViewport(RectInt{0, 0, 64, 64});
        const float black[4] = {0, 0, 0, 1};
        gfx.Clear(kGfxClearAll, black, 1.0f, 0);
        SetProgramOn(gfx);
        particle_device_drawing::ScheduleAndDraw(gfx, {spark, ribbon});
        std::vector<uint8_t> pixels(64 * 64 * 4);
        EXPECT_TRUE(gfx.ReadPixels(RectInt{0, 0, 64, 64}, pixels.data(), int32_t(pixels.size())));
        gfx.EndFrame();
        gfx.FinishRendering();
        particle_device_drawing::ExpectSparkAndRibbonPixels(pixels);
    }

    GLSLProgramGLES* program = nullptr;
    SubProgram variant;
};

} // namespace

TEST_F(ParticleDrawingGL, BillboardCornersLandOnTheComputedPixels)
{
    ASSERT_TRUE(program->IsSupported());
    CheckSpark(*device);
}

// The same through the threaded device: the client queues the jobs' scheduling to the render
// thread and its CPU fence orders the wait after it.
TEST_F(ParticleDrawingGL, BillboardCornersThroughTheThreadedDevice)
{
    ASSERT_TRUE(program->IsSupported());
    StartThreadedClient();
    ASSERT_NE(nullptr, client);
    CheckSpark(*client);
}
