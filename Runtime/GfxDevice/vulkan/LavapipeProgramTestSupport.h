// Test support: the Vulkan device on lavapipe (natively and under the emulator), checked by the
// validation layer when the run names it, with an off-screen 64 x 64 colour target and its depth
// and stencil standing in for the back buffer; programs made by the device's factory from SPIR-V
// blobs of the test shaders (TestShaders/) with parameter descriptions built here, set for the
// draws that follow with the values of a property sheet, prepared by the shaders' own code. The counterpart of the OpenGL core fixture
// of LlvmpipeProgramTestSupport.h: what a test made goes with the device.
#pragma once

#include "Runtime/Files/UserCacheFolder.h"
#include "Runtime/GfxDevice/DeviceDrawTestSupport.h"
#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/GraphicsHelper.h"
#include "Runtime/GfxDevice/RenderTextureDesc.h"
#include "Runtime/GfxDevice/vulkan/VKBuffer.h"
#include "Runtime/GfxDevice/vulkan/VKContext.h"
#include "Runtime/GfxDevice/vulkan/VKGfxDevice.h"
#include "Runtime/GfxDevice/vulkan/VKGpuProgramTestSupport.h"
#include "Runtime/GfxDevice/vulkan/VKTestSupport.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/GpuProgram.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Testing/TestSupport.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// The Vulkan device of one test in one recording mode (0 direct, 1 through the secondary pool,
// 2 the native-jobs threading mode with its submission thread and job devices), with the process
// state it changes put back when it goes.
class LavapipeTestDevice
{
public:
    // Empty when the device was made; otherwise why the test skips.
    std::string Create(int32_t mode)
    {
        if (harness.validationRequested && LoadVulkanLibrary() && !harness.ValidationLayerPresent())
            return "the loader finds no validation layer here";
        m_SavedCaps.reset(new GraphicsCaps(GetGraphicsCaps()));
        m_SavedMode = GetGfxThreadingMode();
        if (mode == 2)
            SetGfxThreadingMode(kGfxThreadingModeNativeJobs);
        SetVulkanSubmissionThreadOverrideForTests(mode == 2 ? -1 : mode);
        SetUserCacheFolder(EngineString(m_Cache.Path().c_str()));
        device = static_cast<VulkanGfxDevice*>(CreateVulkanGfxDevice());
        if (device == nullptr)
            return "no Vulkan device could be made here";
        harness.AttachCallback(GetVKContext().instance);
        // Program creation asks the backend device for its renderer.
        SetGfxDevice(device);
        SetBackendGfxDevice(device);
        return std::string();
    }
    // Everything the test made on the device must be gone or named in surfaces.
    void Destroy()
    {
        if (device != nullptr)
        {
            for (RenderSurfaceHandle& surface : surfaces)
                device->DestroyRenderSurface(surface);
            surfaces.clear();
            device->FinishRendering();
            SetBackendGfxDevice(nullptr);
            SetGfxDevice(nullptr);
            KAVRI_DELETE(device, kMemGfxDevice);
            harness.DetachCallback();
            DestroyVulkanContext();
        }
        if (m_SavedCaps)
            GetGraphicsCaps() = *m_SavedCaps;
        m_SavedCaps.reset();
        SetUserCacheFolder(EngineString());
        SetVulkanSubmissionThreadOverrideForTests(-1);
        SetGfxThreadingMode(m_SavedMode);
    }

    LavapipeTestHarness harness;
    VulkanGfxDevice* device = nullptr;
    // Destroyed with the device, in order.
    std::vector<RenderSurfaceHandle> surfaces;

private:
    TemporaryFolder m_Cache{"kavri-lavapipe-"};
    std::unique_ptr<GraphicsCaps> m_SavedCaps;
    int32_t m_SavedMode = 0;
};

class LavapipeProgramTest : public ::testing::Test
{
public:
    static constexpr int32_t kSceneSize = 64;

protected:
    void SetUp() override
    {
        const std::string skip = m_Device.Create(0);
        if (!skip.empty())
            GTEST_SKIP() << skip;
        device = m_Device.device;
    }
    void TearDown() override
    {
        if (device != nullptr)
            DeleteTestObjects(*device, buffers, programs, textures);
        m_Device.Destroy();
        device = nullptr;
    }
    // The device is the thread's and the backend device from SetUp on, as code that reaches it
    // through the registry expects (GPU program creation, pass application); this makes it so
    // again after a fixture installed another.
    void InstallAsCurrentDevice()
    {
        SetGfxDevice(device);
        SetBackendGfxDevice(device);
    }

    // The 64 x 64 RGBA8 colour target with a depth and stencil surface, made on first use, set
    // with the viewport over it and cleared. Drawn without the projection's vertical flip, its
    // rows run top-down as the back buffer's do.
    void BeginScene(const float clearColor[4])
    {
        if (m_SceneColor == nullptr)
        {
            m_SceneColor = Surface(device->CreateRenderColorSurface(device->AllocateTextureID(), kSceneSize, kSceneSize, 1, 1, kTexDim2D, 0,
                kSurfaceFlippedRows));
            m_SceneDepth = Surface(device->CreateRenderDepthSurface(TextureID(0), kSceneSize, kSceneSize, 1, 1, kTexDim2D, 2, kSurfaceFlippedRows));
        }
        device->SetRenderTargets(SceneTargetSetup());
        device->SetViewport(RectInt{0, 0, kSceneSize, kSceneSize});
        device->Clear(kGfxClearAll, clearColor, 1.0f, 0);
    }
    RenderTargetSetup SceneTargetSetup() const
    {
        RenderTargetSetup setup = {};
        setup.color[0] = m_SceneColor;
        setup.depth = m_SceneDepth;
        setup.colorCount = 1;
        setup.cubemapFace = -1;
        return setup;
    }
    // A surface made for the test; it goes with the device.
    RenderSurfaceBase* Surface(RenderSurfaceHandle surface)
    {
        EXPECT_TRUE(surface.IsValid());
        m_Device.surfaces.push_back(surface);
        return surface.object;
    }
    // The bound target's pixels, bottom row first as the engine reads them.
    std::vector<uint8_t> ReadTarget(int32_t width = kSceneSize, int32_t height = kSceneSize)
    {
        std::vector<uint8_t> pixels(size_t(width) * size_t(height) * 4, 0);
        EXPECT_TRUE(device->ReadPixels(RectInt{0, 0, width, height}, pixels.data(), int32_t(pixels.size())));
        return pixels;
    }

    // The viewport's square (DrawViewportSquare); its buffer goes with the device.
    void DrawSquare(float lowUV, float highUV) { DrawViewportSquare(*device, lowUV, highUV, buffers); }
    // A buffer of the data for the target (kVKBufferVertex, kVKBufferIndex...); it goes with the device.
    GfxBuffer* CreateBuffer(const void* data, uint32_t size, uint32_t target, uint32_t stride)
    {
        return CreateTestBuffer(*device, data, size, target, stride, buffers);
    }
    // A program of the device's factory from a blob of SPIR-V stages and its parameter description
    // (kept in the creation data); it goes with the device.
    GpuProgram* Create(const dynamic_array<uint8_t>& blob, GpuProgramCreationData& data)
    {
        GpuProgram* program = device->CreateGpuProgram(kShaderGpuProgramSPIRV, blob, data);
        EXPECT_NE(nullptr, program);
        if (program != nullptr)
            programs.push_back(program);
        return program;
    }
    // Sets the program with one loose vec4 value (or none) for the draws that follow.
    void SetProgram(GpuProgram* program, const GpuProgramParameters& parameters, const char* valueName, const float* value)
    {
        PropertySheet sheet(kMemTest);
        if (valueName != nullptr)
            sheet.SetVector(PropertyNameToID(valueName), value);
        SetProgram(program, parameters, &sheet);
    }
    // Sets the program with the values the sheet holds, prepared as shader passes prepare them.
    void SetProgram(GpuProgram* program, const GpuProgramParameters& parameters, const PropertySheet* sheet)
    {
        const GpuProgramStageEntry entry = {program, &parameters};
        const GpuProgramStageEntry* stages[kShaderStageEntryCount] = {nullptr, &entry};
        SetShadersThreadableFromStages(*device, stages, sheet, nullptr);
    }

    // A program of two test modules with its parameter description, which the program keeps
    // alive; describe fills the description, channels are the inputs' locations.
    struct Program
    {
        GpuProgram* program = nullptr;
        std::unique_ptr<GpuProgramCreationData> data;
    };
    template <class Describe>
    Program Make(const char* vertexModule, const char* fragmentModule, Describe describe)
    {
        Program made;
        made.data = std::make_unique<GpuProgramCreationData>();
        // Input location n reads channel n.
        for (int channel = 0; channel <= kShaderChannelTexCoord0; ++channel)
            made.data->channelTargets[channel] = channel;
        describe(made.data->parameters);
        made.data->parameters.MakeReady();
        made.program = Create(MakeVulkanProgramBlob(0, {{0, vertexModule}, {1, fragmentModule}}), *made.data);
        EXPECT_TRUE(made.program != nullptr && made.program->IsSupported()) << vertexModule;
        return made;
    }
    void Set(const Program& program, const PropertySheet* sheet) { SetProgram(program.program, program.data->parameters, sheet); }
    void Set(const Program& program, const char* name, const float* value) { SetProgram(program.program, program.data->parameters, name, value); }

    // One uniform block at the binding of the stages given (1 vertex, 2 fragment) holding vectors
    // and 4 x 4 matrices at their offsets.
    static void AddBlock(GpuProgramParameters& parameters, const char* name, int32_t size, uint32_t binding, uint32_t stages,
        std::initializer_list<std::pair<const char*, int32_t>> vectors, std::initializer_list<std::pair<const char*, int32_t>> matrices = {})
    {
        const int32_t index = int32_t(parameters.GetConstantBuffers().size());
        parameters.GetConstantBuffers().emplace_back();
        GpuProgramParameters::ConstantBuffer& block = parameters.GetConstantBuffers().back();
        block.nameId = PropertyNameToID(name);
        block.size = size;
        block.bindIndex = BindingWord(0, binding, stages);
        for (const auto& [value, offset] : vectors)
            parameters.AddVectorParam(value, offset, 0, 0, 4, index, -1, nullptr);
        for (const auto& [value, offset] : matrices)
            parameters.AddMatrixParam(value, offset, 0, 0, 4, 4, index, -1, nullptr);
    }
    static void FlatColor(GpuProgramParameters& parameters) { AddBlock(parameters, "FragmentGlobals", 16, 1, 2, {{"_Color", 0}}); }

    VulkanGfxDevice* device = nullptr;
    std::vector<GpuProgram*> programs;
    std::vector<GfxBuffer*> buffers;
    std::vector<TextureID> textures;

private:
    LavapipeTestDevice m_Device;
    RenderSurfaceBase* m_SceneColor = nullptr;
    RenderSurfaceBase* m_SceneDepth = nullptr;
};
