// Compute for real on a GL 4.5 context (llvmpipe): a kernel of our own writes a function of the
// thread index into a compute buffer, which is read back whole and in part.
#include "Runtime/Shaders/Compute/ComputeShader.h"

#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/GLErrorsGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Shaders/Compute/ComputeBuffer.h"
#include "Runtime/Shaders/Compute/ComputeTestSupport.h"
#include "Runtime/Testing/GLTestContext.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
    const char* const kSquaresKernel =
        "#version 430\n"
        "layout(local_size_x = 64) in;\n"
        "layout(std430, binding = 2) buffer Output { uint values[]; };\n"
        "void main() { uint i = gl_GlobalInvocationID.x; values[i] = i * i + 7u; }\n";

    // Its factor and offset come from a constant buffer the device reports.
    const char* const kScaledKernel =
        "#version 430\n"
        "layout(local_size_x = 16) in;\n"
        "layout(std140) uniform Params { uint scale; uint bias; };\n"
        "layout(std430, binding = 0) buffer Output { uint values[]; };\n"
        "void main() { uint i = gl_GlobalInvocationID.x; values[i] = i * scale + bias; }\n";

    class ComputeShaderGL : public testing::Test
    {
    protected:
        void SetUp() override
        {
            ASSERT_TRUE(gl.HasWindow()) << "no window from the window system";
            device = static_cast<GfxDeviceGLES*>(CreateGfxDeviceGLES(kGfxRendererOpenGLCore));
            ASSERT_NE(nullptr, device);
            SetGfxDevice(device);
            SetBackendGfxDevice(device);
        }
        void TearDown() override
        {
            if (device == nullptr)
                return;
            EXPECT_TRUE(CheckGLErrors(device->GetApi(), nullptr, __FILE__, __LINE__));
            SetBackendGfxDevice(nullptr);
            SetGfxDevice(nullptr);
            KAVRI_DELETE(device, kMemGfxDevice);
        }

        GLTestContext gl;
        GfxDeviceGLES* device = nullptr;
    };
}

TEST_F(ComputeShaderGL, AKernelWritesAFunctionOfTheThreadIndexThatGetDataReadsBack)
{
    if (!GetGraphicsCaps().HasShaderCaps(kShaderRequireCompute))
        GTEST_SKIP() << "no compute shaders on this context";
    ComputeShader* shader = NewComputeShader("Squares");
    ComputeShaderVariant variant;
    variant.targetRenderer = kGfxRendererOpenGLCore;
    variant.targetLevel = GetGraphicsCaps().glCaps.glLevel;
    variant.resourcesResolved = true;
    ComputeShaderKernel kernel = MakeComputeKernel("CSMain", kSquaresKernel, 64, 1, 1);
    kernel.outBuffers.push_back(MakeComputeResource("Output", 2));
    variant.kernels.push_back(kernel);
    shader->GetVariants().push_back(variant);
    shader->OnLoaded();

    {
        ComputeBuffer buffer(256, 4, 0);
        ASSERT_NE(nullptr, buffer.GetBufferHandle());
        const int32_t index = shader->FindKernel(FastPropertyName("CSMain"));
        ASSERT_EQ(0, index);
        uint32_t x = 0, y = 0, z = 0;
        ASSERT_TRUE(shader->GetKernelThreadGroupSizes(uint32_t(index), x, y, z));
        EXPECT_TRUE(shader->BindBufferParameter(uint32_t(index), FastPropertyName("Output"), buffer.GetBufferHandle()));
        EXPECT_TRUE(shader->Dispatch(uint32_t(index), 256 / x, 1, 1));

        std::vector<uint32_t> values(256, 0);
        buffer.GetData(values.data(), values.size() * 4, 0);
        for (uint32_t i = 0; i < 256; ++i)
            ASSERT_EQ(i * i + 7u, values[i]) << i;
        // A range from element 10, asked for 18 bytes: four whole elements.
        std::vector<uint32_t> part(5, 0xFFFFFFFFu);
        buffer.GetData(part.data(), 18, 40);
        EXPECT_EQ((std::vector<uint32_t>{107, 128, 151, 176, 0xFFFFFFFFu}), part);
        // SetData then a read of what was written.
        const uint32_t written[2] = {1, 2};
        buffer.SetData(written, 8, 0);
        buffer.GetData(values.data(), 8, 0);
        EXPECT_EQ(1u, values[0]);
        EXPECT_EQ(2u, values[1]);
    }
    shader->CleanupBeforeDestroy();
    DeleteObject(shader);
}

TEST_F(ComputeShaderGL, ParameterWritesReachTheKernelThroughTheConstantBufferItsProgramReports)
{
    if (!GetGraphicsCaps().HasShaderCaps(kShaderRequireCompute))
        GTEST_SKIP() << "no compute shaders on this context";
    ComputeShader* shader = NewComputeShader("Scaled");
    ComputeShaderVariant variant;
    variant.targetRenderer = kGfxRendererOpenGLCore;
    variant.targetLevel = GetGraphicsCaps().glCaps.glLevel;
    variant.resourcesResolved = true;
    ComputeShaderKernel kernel = MakeComputeKernel("CSMain", kScaledKernel, 16, 1, 1);
    kernel.outBuffers.push_back(MakeComputeResource("Output", 0));
    variant.kernels.push_back(kernel);
    shader->GetVariants().push_back(variant);
    shader->OnLoaded();
    {
        const ComputeShaderVariant& chosen = shader->GetCompatibleVariant();
        ASSERT_EQ(1u, chosen.constantBuffers.size());
        EXPECT_STREQ("Params", chosen.constantBuffers[0].name.GetName());
        EXPECT_EQ(2u, chosen.constantBuffers[0].params.size());
        ASSERT_EQ(1u, chosen.kernels[0].cbs.size());
    }
    ComputeBuffer buffer(16, 4, 0);
    const uint32_t scale = 3, bias = 5, laterBias = 100;
    EXPECT_TRUE(shader->WriteValueParameter(FastPropertyName("scale"), 4, &scale));
    EXPECT_TRUE(shader->WriteValueParameter(FastPropertyName("bias"), 4, &bias));
    EXPECT_TRUE(shader->BindBufferParameter(0, FastPropertyName("Output"), buffer.GetBufferHandle()));
    EXPECT_TRUE(shader->Dispatch(0, 1, 1, 1));
    std::vector<uint32_t> values(16, 0);
    buffer.GetData(values.data(), 64, 0);
    for (uint32_t i = 0; i < 16; ++i)
        ASSERT_EQ(i * 3u + 5u, values[i]) << i;
    // Only the changed value is written again; the factor stays.
    EXPECT_TRUE(shader->WriteValueParameter(FastPropertyName("bias"), 4, &laterBias));
    EXPECT_TRUE(shader->Dispatch(0, 1, 1, 1));
    buffer.GetData(values.data(), 64, 0);
    for (uint32_t i = 0; i < 16; ++i)
        ASSERT_EQ(i * 3u + 100u, values[i]) << i;
    shader->CleanupBeforeDestroy();
    DeleteObject(shader);
}

TEST_F(ComputeShaderGL, AKernelTheDriverRefusesIsInvalidAtDispatch)
{
    if (!GetGraphicsCaps().HasShaderCaps(kShaderRequireCompute))
        GTEST_SKIP() << "no compute shaders on this context";
    ComputeShader* shader = NewComputeShader("Broken");
    ComputeShaderVariant variant;
    variant.targetRenderer = kGfxRendererOpenGLCore;
    variant.targetLevel = GetGraphicsCaps().glCaps.glLevel;
    variant.kernels.push_back(MakeComputeKernel("CSMain", "#version 430\nlayout(local_size_x = 1) in;\nvoid main() { nothing(); }\n"));
    shader->GetVariants().push_back(variant);
    LogTestCapture capture;
    shader->OnLoaded();
    EXPECT_FALSE(shader->Dispatch(0, 1, 1, 1));
    const std::vector<std::string> texts = capture.ListenedTexts();
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ("Kernel at index (0) is invalid", texts.back());
    shader->CleanupBeforeDestroy();
    DeleteObject(shader);
}
