// Billboard cards drawn for real on the Vulkan device (lavapipe, 64 x 64, under the validation layer
// when the run names it): the OpenGL core cases (BillboardDrawingTestSupport.h) with the billboard
// vertex stage compiled for Vulkan (TestShaders/Billboard.vert).
#include "Runtime/Effects/BillboardDrawingTestSupport.h"

#include "Runtime/GfxDevice/vulkan/LavapipeProgramTestSupport.h"

#include <gtest/gtest.h>

namespace
{
class VulkanLavapipeBillboardDrawing : public billboard_drawing::BillboardDrawingOn<LavapipeProgramTest>
{
protected:
    void SetUp() override
    {
        LavapipeProgramTest::SetUp();
        if (device == nullptr)
            return;
        InstallAsCurrentDevice();
        SetUpBillboards();
        // Inputs at the channels' own locations: position 0, the card vertex 3, the instance values 4.
        program.data = std::make_unique<GpuProgramCreationData>();
        for (int channel = 0; channel <= kShaderChannelTexCoord1; ++channel)
            program.data->channelTargets[channel] = channel;
        GpuProgramParameters& parameters = program.data->parameters;
        AddBlock(parameters, "VertexGlobals", 192, 0, 1,
            {{"kavri_BillboardTangent", 64}, {"kavri_BillboardCameraParams", 80}, {"kavri_BillboardInfo", 96}, {"kavri_BillboardSize", 112}},
            {{"kavri_MatrixVP", 0}});
        parameters.AddVectorParam("kavri_BillboardImageTexCoords", 128, 4, 0, 4, 0, -1, nullptr);
        parameters.MakeReady();
        program.program = Create(MakeVulkanProgramBlob(0, {{0, "Billboard_vert_plain"}, {1, "CardCoordinates_frag_plain"}}), *program.data);
    }
    void TearDown() override
    {
        if (device != nullptr)
            device->DestroyDynamicGeometryBuffer();
        LavapipeProgramTest::TearDown();
    }
    void BeginFrame(const PropertySheet& sheet) override
    {
        device->BeginFrame();
        SetIdentityCamera();
        const float black[4] = {0, 0, 0, 1};
        BeginScene(black);
        Set(program, &sheet);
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

TEST_F(VulkanLavapipeBillboardDrawing, CardsCoverTheirScaledRectanglesAndAFlatOneNothing)
{
    ASSERT_TRUE(program.program != nullptr && program.program->IsSupported());
    CheckTwoCardsAndAFlatOne();
}

TEST_F(VulkanLavapipeBillboardDrawing, EachCardShowsTheAtlasImageFacingTheView)
{
    ASSERT_TRUE(program.program != nullptr && program.program->IsSupported());
    CheckTheImageFacingTheView();
}
