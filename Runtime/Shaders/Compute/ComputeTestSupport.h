// Test helpers of the compute tests: a recording device that also records the compute program,
// constant-buffer and resource calls, installed as the thread's and the backend device for the
// fixture's lifetime, and builders of shader variants.
#pragma once

#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/RecordingGfxDeviceTestSupport.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/TypeRegistry.h"
#include "Runtime/Shaders/Compute/ComputeShader.h"
#include "Runtime/Shaders/ComputeShaderRecords.h"

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

// Stands in for a graphics device in compute tests: the compute calls it logs become text lines in
// one list, in call order, and the latest upload and resource bindings are copied so that a test
// can inspect them after the call has returned. A scope object puts such a device in both device
// slots and restores the former ones at its end, so it must exist before the tested code asks for
// a device. The free functions build the shader objects, kernels, resources and parameters that
// tests feed to that code.
class ComputeRecordingDevice : public RecordingGfxDevice
{
public:
    // Programs are made for code that does not start with "bad".
    ComputeProgramHandle CreateComputeProgram(const uint8_t* code, int32_t size) override
    {
        compute.push_back("CreateComputeProgram(" + std::to_string(size) + ")");
        ComputeProgramHandle handle;
        // The size test comes first so that a code shorter than three bytes is not read past its
        // end. "bad!" with size 4 gets an empty handle, as does size 0, while "ok" with size 2
        // gets a program. The counter is raised before use, so the first handle is 1 and not null;
        // it is a number in pointer form and must not be dereferenced.
        if (size > 0 && !(size >= 3 && std::memcmp(code, "bad", 3) == 0))
            handle.object = reinterpret_cast<void*>(uintptr_t(++m_NextProgram));
        return handle;
    }
    void DestroyComputeProgram(ComputeProgramHandle& handle) override
    {
        // The text is built before the reset below, because the program number is read from the
        // handle.
        compute.push_back(handle.IsValid() ? "DestroyComputeProgram(" + std::to_string(uintptr_t(handle.object)) + ")" : "DestroyComputeProgram(null)");
        handle = ComputeProgramHandle();
    }
    void SetComputeProgramName(ComputeProgramHandle, const char* label) override { compute.push_back(std::string("SetComputeProgramName(") + label + ")"); }
    void ResolveComputeProgramResources(ComputeProgramHandle handle, ComputeShaderKernel& kernel, dynamic_array<ComputeShaderCB, 0>& buffers,
        dynamic_array<ComputeLooseUniform, 0>& uniforms, bool resolved) override
    {
        // Calling an empty std::function would throw, so without a hook the kernel and both arrays
        // stay as the caller passed them. This call leaves no line in the log.
        if (resolve)
            resolve(kernel, buffers, uniforms);
    }
    void SetComputeUniform(ComputeProgramHandle, const ComputeLooseUniform& uniform, int32_t byteCount, const void*) override
    {
        compute.push_back("SetComputeUniform(" + std::to_string(uniform.nameID) + ", " + std::to_string(byteCount) + ")");
    }
    void CreateComputeConstantBuffers(int32_t count, const int32_t* sizes, int32_t* outIDs) override
    {
        std::string text = "CreateComputeConstantBuffers(" + std::to_string(count);
        for (int32_t i = 0; i < count; ++i)
        {
            text += ", " + std::to_string(sizes[i]);
            // Three buffers get the IDs 100, 101 and 102. Numbering starts at 100 again on each
            // call, so IDs from separate calls can coincide.
            outIDs[i] = 100 + i;
        }
        compute.push_back(text + ")");
    }
    void DestroyComputeConstantBuffers(int32_t count, const int32_t*) override
    {
        compute.push_back("DestroyComputeConstantBuffers(" + std::to_string(count) + ")");
    }
    void SetActiveComputeProgram(ComputeProgramHandle) override { compute.push_back("SetActiveComputeProgram"); }
    void UpdateComputeConstantBuffers(int32_t count, const int32_t*, uint32_t dirtyMask, int32_t dataSize, const uint8_t* data,
        const int32_t*, const int32_t*, const int32_t* bindPoints) override
    {
        char text[96];
        // Two buffers, mask 10, 16 bytes and a first bind point of 3 give
        // "UpdateComputeConstantBuffers(2, dirty a, 16 bytes, slot0 3)"; the mask is in
        // hexadecimal. With no buffers the bind points are not read and the slot shows as -1.
        std::snprintf(text, sizeof(text), "UpdateComputeConstantBuffers(%d, dirty %x, %d bytes, slot0 %d)", count, dirtyMask, dataSize,
            count > 0 ? bindPoints[0] : -1);
        compute.push_back(text);
        // Each upload replaces the one before, so only the latest bytes can be checked.
        uploaded.assign(data, data + dataSize);
    }
    void UpdateComputeResources(int32_t textureCount, const TextureID* textures, const int32_t*, const int32_t*, int32_t samplerCount,
        const uint32_t*, int32_t inputCount, GfxBuffer* const* inputs, const int32_t*, const ComputeBufferCounter*, int32_t outputCount,
        GfxBuffer* const* outputs, const TextureID*, const int32_t*, const int32_t* outputBindPoints, const ComputeBufferCounter*) override
    {
        compute.push_back("UpdateComputeResources(" + std::to_string(textureCount) + ", " + std::to_string(samplerCount) + ", " +
            std::to_string(inputCount) + ", " + std::to_string(outputCount) + ")");
        // The arrays are copied because the caller's need only last for the call. The buffers
        // themselves are held as plain pointers and are not kept alive.
        lastTextures.assign(textures, textures + textureCount);
        lastInputs.assign(inputs, inputs + inputCount);
        lastOutputs.assign(outputs, outputs + outputCount);
        lastOutputBindPoints.assign(outputBindPoints, outputBindPoints + outputCount);
    }
    void DispatchComputeProgram(ComputeProgramHandle, uint32_t x, uint32_t y, uint32_t z) override
    {
        compute.push_back("DispatchComputeProgram(" + std::to_string(x) + ", " + std::to_string(y) + ", " + std::to_string(z) + ")");
    }
    void DispatchComputeProgramIndirect(ComputeProgramHandle, GfxBuffer*, uint32_t offset) override
    {
        compute.push_back("DispatchComputeProgramIndirect(" + std::to_string(offset) + ")");
    }

    // Nothing here empties the list, so a test that checks one phase alone has to clear it first.
    std::vector<std::string> compute;
    std::vector<uint8_t> uploaded;
    std::vector<TextureID> lastTextures;
    std::vector<GfxBuffer*> lastInputs;
    std::vector<GfxBuffer*> lastOutputs;
    std::vector<int32_t> lastOutputBindPoints;
    // Set by a test to fill in what a real device would find out about the kernel's buffers and
    // uniforms.
    std::function<void(ComputeShaderKernel&, dynamic_array<ComputeShaderCB, 0>&, dynamic_array<ComputeLooseUniform, 0>&)> resolve;

private:
    uintptr_t m_NextProgram = 0;
};

// The device as the thread's and the backend device, with compute support switched as asked; all
// comes back when the scope ends.
class ScopedComputeDevice
{
public:
    explicit ScopedComputeDevice(bool supportsCompute = true, GfxDeviceRenderer renderer = kGfxRendererVulkan, int32_t glLevel = 0)
    {
        // Both slots are read before either is changed, since they may hold different devices.
        m_PreviousDevice = GetGfxDevice();
        m_PreviousBackend = GetBackendGfxDevice();
        device.SetRendererKind(renderer);
        GraphicsCaps& caps = device.EditCaps();
        // Only the compute bit changes; the device's other capability bits stay as they were.
        caps.shaderCaps = supportsCompute ? (caps.shaderCaps | kShaderRequireCompute) : (caps.shaderCaps & ~uint32_t(kShaderRequireCompute));
        caps.glCaps.glLevel = glLevel;
        // The device is installed last, when its renderer and capabilities are already set.
        SetGfxDevice(&device);
        SetBackendGfxDevice(&device);
    }
    ~ScopedComputeDevice()
    {
        // The destructor body runs before the device member is destroyed, so neither slot is left
        // pointing at a dead device.
        SetBackendGfxDevice(m_PreviousBackend);
        SetGfxDevice(m_PreviousDevice);
    }
    ComputeRecordingDevice device;

private:
    GfxDevice* m_PreviousDevice;
    GfxDevice* m_PreviousBackend;
};

inline void EnsureComputeClassesRegistered()
{
    // Can be called before every object: the core classes are registered only when a known one is
    // missing. When they are there but one of the two shader types has no index yet, only the
    // indices are assigned again.
    if (FindTypeByName("GameObject") == nullptr)
    {
        RegisterCoreClasses();
        GetTypeRegistry()->AssignRuntimeTypeIndices();
    }
    else if (!kTypeRecordComputeShader.HasValidRuntimeTypeIndex() || !kTypeRecordShaderVariantCollection.HasValidRuntimeTypeIndex())
        GetTypeRegistry()->AssignRuntimeTypeIndices();
}

inline ComputeShader* NewComputeShader(const char* name = "Kernels")
{
    EnsureComputeClassesRegistered();
    // Reset and OnLoaded are not called here, so a test that depends on them must do so itself. A
    // failed creation comes back as null.
    ComputeShader* shader = static_cast<ComputeShader*>(ProduceObject(&kTypeRecordObject, &kTypeRecordComputeShader, 0, kMemShader, kCreateObjectDefault));
    if (shader != nullptr)
        shader->SetName(name);
    return shader;
}

// Fields other than the name and bind point keep their defaults.
inline ComputeShaderResource MakeComputeResource(const char* name, int32_t bindPoint)
{
    ComputeShaderResource resource;
    resource.name.InitFromName(name);
    resource.bindPoint = bindPoint;
    return resource;
}

inline ComputeShaderKernel MakeComputeKernel(const char* name, const char* code, uint32_t x = 64, uint32_t y = 1, uint32_t z = 1)
{
    ComputeShaderKernel kernel;
    kernel.name.InitFromName(name);
    // The length comes from strlen, so the terminator is left out and the code ends at the first
    // zero byte: "bad" becomes three bytes, just enough for the recording device to refuse it.
    kernel.code.assign(reinterpret_cast<const uint8_t*>(code), reinterpret_cast<const uint8_t*>(code) + std::strlen(code));
    kernel.threadGroupSize.values[0] = x;
    kernel.threadGroupSize.values[1] = y;
    kernel.threadGroupSize.values[2] = z;
    return kernel;
}

// The numbers are stored unchecked, which also lets a test describe a parameter that does not fit
// its buffer.
inline ComputeShaderParam MakeComputeParam(const char* name, int32_t offset, int32_t rowCount, int32_t colCount, int32_t arraySize = 0)
{
    ComputeShaderParam param;
    param.name.InitFromName(name);
    param.offset = offset;
    param.rowCount = rowCount;
    param.colCount = colCount;
    param.arraySize = arraySize;
    return param;
}
