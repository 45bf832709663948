// Particle drawing for real on the Vulkan device (lavapipe, 64 x 64, under the validation layer
// when the run names it): the spark billboard and the ribbon trail built by the draw path's jobs
// into the device's dynamic chunks land on the same computed pixels as on OpenGL core.
#include "Modules/ParticleSystem/ParticleDrawingDeviceTestSupport.h"
#include "Runtime/GfxDevice/vulkan/LavapipeProgramTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
class ParticleDrawingVulkan : public LavapipeProgramTest
{
};
} // namespace

TEST_F(ParticleDrawingVulkan, BillboardCornersLandOnTheComputedPixels)
{
    const Program program = Make("VertexColor_vert_plain", "Color_frag_plain", [](GpuProgramParameters&) {});
    ASSERT_NE(nullptr, program.program);
    ParticleTest::World world;
    ParticleSystemRenderer* spark = particle_device_drawing::MakeSpark(world);
    ParticleSystemRenderer* ribbon = particle_device_drawing::MakeRibbon(world);
    device->BeginFrame();
    const float black[4] = {0, 0, 0, 1};
    BeginScene(black);
    Set(program, nullptr);
    particle_device_drawing::ScheduleAndDraw(*device, {spark, ribbon});
    const std::vector<uint8_t> pixels = ReadTarget();
    device->EndFrame();
    device->FinishRendering();
    particle_device_drawing::ExpectSparkAndRibbonPixels(pixels);
}
