// Legacy particles drawn for real on the Vulkan device (lavapipe, 64 x 64, under the validation
// layer when the run names it): the same pixel squares as on OpenGL core.
#include "Modules/ParticlesLegacy/LegacyParticleDrawingTestSupport.h"
#include "Runtime/GfxDevice/vulkan/LavapipeProgramTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
class VulkanLavapipeLegacyParticleDrawing : public LavapipeProgramTest
{
protected:
    void TearDown() override
    {
        if (device != nullptr)
            device->DestroyDynamicGeometryBuffer();
        LavapipeProgramTest::TearDown();
    }
};
} // namespace

TEST_F(VulkanLavapipeLegacyParticleDrawing, QuadsCoverTheirPixelSquaresInTheirColours)
{
    const Program program = Make("VertexColor_vert_plain", "Color_frag_plain", [](GpuProgramParameters&) {});
    ASSERT_NE(nullptr, program.program);
    InstallAsCurrentDevice();
    device->BeginFrame();
    const float black[4] = {0, 0, 0, 1};
    BeginScene(black);
    Set(program, nullptr);
    legacy_particle_drawing::DrawPuff();
    const std::vector<uint8_t> pixels = ReadTarget();
    device->EndFrame();
    device->FinishRendering();
    legacy_particle_drawing::ExpectPuffPixels(pixels);
}
