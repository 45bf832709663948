// Ribbons drawn for real on the Vulkan device (lavapipe, 64 x 64, under the validation layer when the
// run names it): the OpenGL core cases (RibbonDrawingTestSupport.h) with the Vulkan vertex-colour
// test program.
#include "Runtime/Effects/RibbonDrawingTestSupport.h"

#include "Runtime/GfxDevice/vulkan/LavapipeProgramTestSupport.h"

#include <gtest/gtest.h>

namespace
{
class RibbonDrawingVulkan : public ribbon_drawing::RibbonDrawingOn<LavapipeProgramTest>
{
protected:
    void SetUp() override
    {
        LavapipeProgramTest::SetUp();
        if (device == nullptr)
            return;
        InstallAsCurrentDevice();
        SetUpRibbons();
        program = Make("VertexColor_vert_plain", "Color_frag_plain", [](GpuProgramParameters&) {});
    }
    void BeginFrame() override
    {
        device->BeginFrame();
        const float black[4] = {0, 0, 0, 1};
        BeginScene(black);
        Set(program, nullptr);
    }
    std::vector<uint8_t> ReadBack() override
    {
        std::vector<uint8_t> pixels = ReadTarget();
        device->EndFrame();
        return pixels;
    }

    Program program;
};
} // namespace

TEST_F(RibbonDrawingVulkan, AHorizontalLineTwoPixelsWideCoversTwoRows)
{
    ASSERT_NE(nullptr, program.program);
    CheckHorizontalLine();
}

TEST_F(RibbonDrawingVulkan, ALineNotPreparedThisFrameGivesNoNode)
{
    ASSERT_NE(nullptr, program.program);
    CheckUnpreparedLine();
}

TEST_F(RibbonDrawingVulkan, ATrailFollowsATransformMovedNatively)
{
    ASSERT_NE(nullptr, program.program);
    CheckTrail();
}
