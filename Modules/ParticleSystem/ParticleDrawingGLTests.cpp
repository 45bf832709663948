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
class ParticleDrawingGL : public LlvmpipeVertexColourTest
{
protected:
    // The spark and the ribbon drawn on gfx and read back.
    void CheckSpark(GfxDevice& gfx)
    {
        ParticleTest::World world;
        ParticleSystemRenderer* spark = particle_device_drawing::MakeSpark(world);
        ParticleSystemRenderer* ribbon = particle_device_drawing::MakeRibbon(world);
        particle_device_drawing::ExpectSparkAndRibbonPixels(
            DrawFrame(gfx, [&] { particle_device_drawing::ScheduleAndDraw(gfx, {spark, ribbon}); }));
    }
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
