// Instanced draws on the Vulkan device (lavapipe, 64 x 64): the 300 instances of the OpenGL test
// with the Vulkan forms of its two programs, against the same golden image.
#include "Runtime/GfxDevice/vulkan/LavapipeProgramTestSupport.h"
#include "Runtime/GfxDevice/vulkan/VKGpuProgramTestSupport.h"
#include "Runtime/RenderLoops/Instancing/InstancedDraw.h"
#include "Runtime/RenderLoops/Instancing/InstancedSceneTestSupport.h"
#include "Runtime/RenderLoops/Instancing/InstancingTestSupport.h"
#include "Runtime/Scene/DestroyObject.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{
using namespace instanced_scene;

class VulkanLavapipeInstancedDraw : public LavapipeProgramTest
{
protected:
    void TearDown() override
    {
        scene.Release();
        LavapipeProgramTest::TearDown();
        UpdateInstancingSupport();
        DestroyDeferredObjectsAtFrameEnd();
    }

    Scene scene;
};

// The per-instance block of InstancedArrays.vert: two arrays of 128 (64-byte matrices, then colours).
void DescribeArrays(TestProgram& program)
{
    GpuProgramParameters::ConstantBuffer& cb = program.AddBuffer("KavriInstancingData", 128 * 64 + 128 * 16);
    cb.bindIndex = BindingWord(0, 0, 1);
    TestProgram::AddValue(cb, "kavri_ObjectToWorldArray", 0, 128, 0, 4, 4);
    TestProgram::AddValue(cb, "_Color", 128 * 64, 128, 0, 1, 4);
}

// The block of InstancedRecords.vert: one array of two 80-byte records (matrix, colour at 64).
void DescribeRecords(TestProgram& program)
{
    GpuProgramParameters::ConstantBuffer& cb = program.AddBuffer("KavriInstancingData", 2 * 80);
    cb.bindIndex = BindingWord(0, 0, 1);
    GpuProgramParameters::StructParameter& record = TestProgram::AddStruct(cb, "KavriInstances", 0, 80, 2);
    TestProgram::AddMember(record, "kavri_ObjectToWorldArray", 0, 0, 4, 4);
    TestProgram::AddMember(record, "_Color", 64, 0, 1, 4);
}
}

// Fixed arrays draw in batches of 128; records are sized exactly (80 bytes each, counted from the
// colour at 64 within the 64 KiB buffer limit: 818 a draw), so the program's record array is made
// that long and one draw holds all 300.
TEST_F(VulkanLavapipeInstancedDraw, ThreeHundredInstancesGiveTheGoldenImage)
{
    UpdateInstancingSupport();
    ASSERT_NE(0u, GetInstancingSupportFlags() & kInstancingSupported);
    ASSERT_NO_FATAL_FAILURE(scene.Prepare());

    struct Case
    {
        const char* vertexModule;
        void (*describe)(TestProgram&);
        bool perDrawSizing;
        uint32_t maxInstances;
        int drawCalls;
    };
    const Case cases[] = {
        {"InstancedArrays_vert_plain", DescribeArrays, false, 128, 3},
        {"InstancedRecords_vert_plain", DescribeRecords, true, 818, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.vertexModule);
        TestProgram description;
        c.describe(description);
        description.parameters.MakeReady();
        GpuProgramCreationData data;
        data.parameters = description.parameters;
        data.channelTargets[kShaderChannelVertex] = 0;
        GpuProgram* program = Create(MakeVulkanProgramBlob(0, {{0, c.vertexModule}, {1, "Color_frag_plain"}}), data);
        ASSERT_NE(nullptr, program);
        ASSERT_TRUE(program->IsSupported());
        InstancingLayout layout;
        ASSERT_NO_FATAL_FAILURE(instanced_scene::BuildLayout(layout, data.parameters, c.perDrawSizing, c.maxInstances));

        device->BeginFrame();
        BeginScene(kBackground);
        SetProgram(program, data.parameters, nullptr, nullptr);
        device->ResetFrameStats();
        device->BeginFrameStats();
        DrawMeshInstancedWithLayout(*device, layout, scene.block, scene.buffers, scene.range, 1u << kShaderChannelVertex);
        const int drawCalls = device->GetFrameStats().drawCalls;
        device->EndFrameStats();
        const std::vector<uint8_t> pixels = ReadTarget();
        device->EndFrame();

        EXPECT_EQ(c.drawCalls, drawCalls);
        CheckPixels(pixels, 2);
    }
}
