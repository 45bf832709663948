// Fuzz entry for the compute shader's stored form: byte 0 says whether the shader is then loaded
// on the null device and driven (bit 1): every stored parameter written with more bytes than any
// type takes, every stored resource bound, every kernel dispatched. Damaged counts, lists past the
// tables and parameters outside their buffers must neither crash nor write outside the data.
#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/TypeRegistry.h"
#include "Runtime/Serialization/MemoryCacheReader.h"
#include "Runtime/Serialization/StreamReadTransfer.h"
#include "Runtime/Shaders/Compute/ComputeShader.h"

#include <cstdint>
#include <cstring>

namespace
{
    void ReadComputeShader(ComputeShader& shader, dynamic_array<uint8_t>& bytes)
    {
        MemoryCacheReader cache(&bytes);
        StreamReadTransfer reader(0, kMemTempAlloc);
        reader.GetCachedReader().Init(cache, 0, uint32_t(bytes.size()));
        shader.VirtualTransfer(reader);
        reader.GetCachedReader().End();
    }

    void DriveLoadedShader(ComputeShader& shader)
    {
        static uint8_t s_Values[1024];
        // The lists are copied first: binding and writing look the variant up again.
        const ComputeShaderVariant& variant = shader.GetCompatibleVariant();
        dynamic_array<FastPropertyName> names(kMemTempAlloc);
        for (const ComputeShaderCB& buffer : variant.constantBuffers)
            for (const ComputeShaderParam& param : buffer.params)
                names.push_back(param.name);
        const uint32_t kernelCount = uint32_t(variant.kernels.size());
        for (uint32_t k = 0; k < kernelCount; ++k)
        {
            const ComputeShaderKernel& kernel = shader.GetCompatibleVariant().kernels[k];
            for (const ComputeShaderResource& resource : kernel.textures)
                names.push_back(resource.name);
            for (const ComputeShaderResource& resource : kernel.outBuffers)
                names.push_back(resource.name);
        }
        for (const FastPropertyName& name : names)
            shader.WriteValueParameter(name, int32_t(sizeof(s_Values)), s_Values);
        for (uint32_t k = 0; k <= kernelCount; ++k)
        {
            for (const FastPropertyName& name : names)
            {
                shader.BindTextureParameter(k, name, 0, 2);
                shader.BindBufferParameter(k, name, nullptr);
            }
            uint32_t x, y, z;
            shader.GetKernelThreadGroupSizes(k, x, y, z);
            shader.Dispatch(k, 1, 1, 1);
        }
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    if (FindTypeByName("GameObject") == nullptr)
    {
        RegisterCoreClasses();
        GetTypeRegistry()->AssignRuntimeTypeIndices();
    }
    static NullGfxDevice* s_Device = nullptr;
    if (s_Device == nullptr)
    {
        s_Device = KAVRI_NEW(NullGfxDevice, kMemGfxDevice)(kMemGfxDevice);
        SetGfxDevice(s_Device);
        SetBackendGfxDevice(s_Device);
        GetGraphicsCaps().shaderCaps |= kShaderRequireCompute;
    }
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    bytes.resize_uninitialized(size - 1);
    memcpy(bytes.data(), data + 1, size - 1);
    ComputeShader* shader =
        static_cast<ComputeShader*>(ProduceObject(&kTypeRecordObject, &kTypeRecordComputeShader, 0, kMemShader, kCreateObjectDefault));
    if (shader == nullptr)
        return 0;
    ReadComputeShader(*shader, bytes);
    // Looking a kernel up may append a variant: the names are taken first.
    dynamic_array<FastPropertyName> kernelNames(kMemTempAlloc);
    for (const ComputeShaderVariant& variant : shader->GetVariants())
        for (const ComputeShaderKernel& kernel : variant.kernels)
            kernelNames.push_back(kernel.name);
    for (const FastPropertyName& name : kernelNames)
        shader->HasKernel(name);
    if ((data[0] & 2) != 0)
    {
        shader->OnLoaded();
        DriveLoadedShader(*shader);
        shader->OnLoaded();
    }
    shader->CleanupBeforeDestroy();
    DeleteObject(shader);
    return 0;
}
