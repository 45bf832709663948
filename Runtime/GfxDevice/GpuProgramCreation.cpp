/*
 * Decides from a program kind and a renderer whether a GPU program can be made, and makes it
 * through the factory that the OpenGL or Vulkan device has installed. Shader variants come in
 * through the provider table at the end, which forwards to the current or main device; that
 * device's default creation leads to CreateGpuProgramOfType. Creation goes by the backend device
 * but the support query by the calling thread's device, so their answers can differ when those
 * devices do.
 */
#include "Runtime/GfxDevice/GpuProgramCreation.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/GpuProgram.h"
#include "Runtime/Shaders/SubProgram.h"

#include <atomic>

namespace
{
    // Both pointers are constant-initialised, so a factory set from another file's static
    // initialiser is not overwritten later.
    std::atomic<GpuProgramFactory> s_OpenGLFactory{nullptr};
    std::atomic<GpuProgramFactory> s_VulkanFactory{nullptr};

    // Code of this size or less holds no program: such stages get a placeholder.
    constexpr size_t kVulkanPlaceholderCodeSize = 43;

    bool IsOpenGLRenderer(int32_t renderer)
    {
        return renderer == kGfxRendererOpenGLES20 || renderer == kGfxRendererOpenGLES3x || renderer == kGfxRendererOpenGLCore;
    }

    bool IsOpenGLKind(int32_t type)
    {
        return type >= kShaderGpuProgramGLES31AEP && type <= kShaderGpuProgramGLCore43;
    }

    // Reads ten entries at most, even if the count says more; a count of zero lists nothing.
    bool CapsListKind(int32_t type)
    {
        const GraphicsCapsGL& gl = GetGraphicsCaps().glCaps;
        const int32_t count = gl.gpuProgramKindCount < 10 ? gl.gpuProgramKindCount : 10;
        for (int32_t i = 0; i < count; ++i)
            if (gl.gpuProgramKinds[i] == type)
                return true;
        return false;
    }

    // -1 stands for no device and equals no renderer value, so the renderer checks below fail
    // without a null test of their own.
    int32_t RendererOf(const GfxDevice* device)
    {
        return device != nullptr ? int32_t(device->GetRenderer()) : -1;
    }
}

void SetOpenGLGpuProgramProvider(GpuProgramFactory factory)
{
    s_OpenGLFactory.store(factory, std::memory_order_release);
}

void SetVulkanGpuProgramProvider(GpuProgramFactory factory)
{
    s_VulkanFactory.store(factory, std::memory_order_release);
}

GpuProgram* CreateGpuProgramOfType(int32_t type, const dynamic_array<uint8_t>& code, GpuProgramCreationData& data, MemLabel label)
{
    // With a threaded client the backend is the device that compiles, not the caller's.
    const int32_t renderer = RendererOf(GetBackendGfxDevice());
    if (IsOpenGLKind(type))
    {
        if (!IsOpenGLRenderer(renderer) || !CapsListKind(type))
            return nullptr;
        GpuProgramFactory factory = s_OpenGLFactory.load(std::memory_order_acquire);
        return factory != nullptr ? factory(code, data, label) : nullptr;
    }
    if (type == kShaderGpuProgramSPIRV)
    {
        if (renderer != kGfxRendererVulkan)
            return nullptr;
        // Tested before the factory is loaded: 43 bytes give a placeholder even with no factory
        // installed, while 44 bytes need one.
        if (code.size() <= kVulkanPlaceholderCodeSize)
            return KAVRI_NEW(PlaceholderGpuProgram, label)();
        GpuProgramFactory factory = s_VulkanFactory.load(std::memory_order_acquire);
        return factory != nullptr ? factory(code, data, label) : nullptr;
    }
    // Known kinds that no branch above handles fail quietly; 0, negative numbers and those from
    // the type count upward fall through to the warning.
    if (type > 0 && type < kShaderGpuProgramTypeCount)
        return nullptr;
    WarningString("GpuProgram creation error: shader program type is unrecognised. You might have a precompiled shader asset from an old Kavri version.");
    return nullptr;
}

int32_t QueryGpuProgramTypeSupport(int32_t type)
{
    const int32_t renderer = RendererOf(GetGfxDevice());
    // Has to come first: the null device accepts every kind, including those the checks below
    // would answer with 1.
    if (renderer == kGfxRendererNull)
        return 0;
    if (IsOpenGLKind(type))
        return IsOpenGLRenderer(renderer) && CapsListKind(type) ? 0 : 1;
    if (type == kShaderGpuProgramSPIRV)
        return renderer == kGfxRendererVulkan ? 0 : 1;
    if (type > 0 && type < kShaderGpuProgramTypeCount)
        return 1;
    return 0;
}

// What the shaders' variants ask of the device.
namespace
{
    GpuProgram* CreateOnDevice(int32_t type, const dynamic_array<uint8_t>& code, GpuProgramCreationData& data)
    {
        GfxDevice* device = GetCurrentOrMainGfxDevice();
        return device != nullptr ? device->CreateGpuProgram(type, code, data) : nullptr;
    }
    // No device of this player keeps the names of new programs.
    void RegisterOnDevice(GpuProgram*, const EngineString&) {}
    void ReleaseOnDevice(GpuProgram* program)
    {
        if (GfxDevice* device = GetCurrentOrMainGfxDevice())
            device->DestroyGpuProgram(program);
        else
            KAVRI_DELETE(program, kMemGfxDevice);
    }
    void DestroyOnDevice(SubProgram* subProgram)
    {
        if (GfxDevice* device = GetCurrentOrMainGfxDevice())
            device->DestroySubProgram(subProgram);
        else
            KAVRI_DELETE(subProgram, kSubProgramLabel);
    }
    bool IsNullDevice()
    {
        const GfxDevice* device = GetCurrentOrMainGfxDevice();
        return device == nullptr || device->GetRenderer() == kGfxRendererNull;
    }
    const ShaderProgramDeviceProvider kDeviceProvider = {CreateOnDevice, RegisterOnDevice, ReleaseOnDevice, DestroyOnDevice, IsNullDevice};
}
// The comma expression installs the table during static initialisation; the bool exists only to
// carry that call.
static const bool s_ShaderProgramDeviceInstalled = (SetShaderProgramDeviceProvider(&kDeviceProvider), true);
