// The stored records of a compute shader: one variant per target back end with its kernels and
// constant buffers, one Transfer template each for every transfer kind. Names are property-name
// ids in memory and their text in files. The device layer reads and completes these records
// when it creates a kernel's program.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Containers/EngineString.h"
#include "Runtime/Serialization/SerializeTraits.h"
#include "Runtime/Shaders/FastPropertyName.h"

#include <cstdint>
#include <cstring>

// Every run-time binding table of a kernel has room for this many entries, and a variant for
// this many constant buffers; stored lists that do not fit are refused when the kernels are made.
inline constexpr int32_t kMaxComputeBindings = 16;

// The text of the id goes out; the text read comes back as its id ("<noninit>" is the unset id).
// A field the stored layout lacks keeps the id it had.
template<class TransferFunction>
void TransferPropertyNameAsText(TransferFunction& transfer, FastPropertyName& name, const char* field)
{
    EngineString text(name.GetName(), kMemString);
    transfer.Transfer(text, field, kHideInEditorMask);
    if constexpr (TransferFunction::IsReading())
    {
        if (std::strcmp(text.c_str(), "<noninit>") == 0)
            name.index = FastPropertyName::kUninitialized;
        else
            name.InitFromName(text.c_str());
    }
}

struct ComputeBufferCounter
{
    int32_t bindpoint = -1;
    int32_t offset = -1;

    static const char* GetTypeString() { return "ComputeBufferCounter"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(bindpoint, "bindpoint");
        transfer.Transfer(offset, "offset");
    }
};

struct ComputeShaderResource
{
    FastPropertyName name;
    FastPropertyName generatedName;
    int32_t bindPoint = 0;
    ComputeBufferCounter counter;

    static const char* GetTypeString() { return "ComputeShaderResource"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferPropertyNameAsText(transfer, name, "name");
        TransferPropertyNameAsText(transfer, generatedName, "generatedName");
        transfer.Transfer(bindPoint, "bindPoint");
        transfer.Transfer(counter, "counter");
    }
};

struct ComputeShaderBuiltinSampler
{
    uint32_t sampler = 0;
    int32_t bindPoint = 0;

    static const char* GetTypeString() { return "ComputeShaderBuiltinSampler"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(sampler, "sampler");
        transfer.Transfer(bindPoint, "bindPoint");
    }
};

// Threads per group in x, y and z: always three values, stored as a counted list without the
// alignment after it. A stored list of another length gives its first three values (missing
// ones 0); values beyond the third are skipped.
struct ComputeThreadGroupSize
{
    uint32_t values[3] = {0, 0, 0};
};

template<>
struct SerializeTraits<ComputeThreadGroupSize>
{
    static const char* GetTypeString() { return "staticvector"; }
    static constexpr bool kIsBasicType = false;
    static constexpr size_t kMinimumStreamSize = 4;
    template<class TransferFunction>
    static void Transfer(ComputeThreadGroupSize& data, TransferFunction& transfer)
    {
        dynamic_array<uint32_t> list(kMemTempAlloc);
        list.assign(data.values, data.values + 3);
        transfer.TransferSTLStyleArray(list);
        if constexpr (TransferFunction::IsReading())
        {
            for (size_t i = 0; i < 3; ++i)
                data.values[i] = i < list.size() ? list[i] : 0;
        }
    }
};

struct ComputeShaderParam
{
    FastPropertyName name;
    int32_t type = 0;
    int32_t offset = 0;
    int32_t arraySize = 0;
    int32_t rowCount = 0;
    int32_t colCount = 0;

    static const char* GetTypeString() { return "ComputeShaderParam"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferPropertyNameAsText(transfer, name, "name");
        transfer.Transfer(type, "type");
        transfer.Transfer(offset, "offset");
        transfer.Transfer(arraySize, "arraySize");
        transfer.Transfer(rowCount, "rowCount");
        transfer.Transfer(colCount, "colCount");
    }
};

struct ComputeShaderCB
{
    FastPropertyName name;
    int32_t byteSize = 0;
    dynamic_array<ComputeShaderParam> params{kMemDynamicArray};

    static const char* GetTypeString() { return "ComputeShaderCB"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferPropertyNameAsText(transfer, name, "name");
        transfer.Transfer(byteSize, "byteSize");
        transfer.Transfer(params, "params");
    }
};

struct ComputeShaderKernel
{
    FastPropertyName name;
    dynamic_array<ComputeShaderResource> cbs{kMemDynamicArray};
    dynamic_array<ComputeShaderResource> textures{kMemDynamicArray};
    dynamic_array<ComputeShaderBuiltinSampler> builtinSamplers{kMemDynamicArray};
    dynamic_array<ComputeShaderResource> inBuffers{kMemDynamicArray};
    dynamic_array<ComputeShaderResource> outBuffers{kMemDynamicArray};
    dynamic_array<uint8_t> code{kMemDynamicArray};
    ComputeThreadGroupSize threadGroupSize;

    static const char* GetTypeString() { return "ComputeShaderKernel"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferPropertyNameAsText(transfer, name, "name");
        transfer.Transfer(cbs, "cbs");
        transfer.Transfer(textures, "textures");
        transfer.Transfer(builtinSamplers, "builtinSamplers");
        transfer.Transfer(inBuffers, "inBuffers");
        transfer.Transfer(outBuffers, "outBuffers");
        transfer.Transfer(code, "code", kHideInEditorMask);
        transfer.Transfer(threadGroupSize, "threadGroupSize");
    }
};

struct ComputeShaderVariant
{
    int32_t targetRenderer = 0;
    int32_t targetLevel = 0;
    dynamic_array<ComputeShaderKernel> kernels{kMemDynamicArray};
    dynamic_array<ComputeShaderCB> constantBuffers{kMemDynamicArray};
    bool resourcesResolved = false;

    static const char* GetTypeString() { return "ComputeShaderVariant"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(targetRenderer, "targetRenderer");
        transfer.Transfer(targetLevel, "targetLevel");
        transfer.Transfer(kernels, "kernels");
        transfer.Transfer(constantBuffers, "constantBuffers");
        transfer.Transfer(resourcesResolved, "resourcesResolved");
        transfer.Align();
    }
};

// A program parameter outside the constant buffers, as the device's resolve step reports it:
// the first word is the parameter's name id, the rest is the device's.
struct ComputeLooseUniform
{
    int32_t nameID = -1;
    int32_t words[5] = {0, 0, 0, 0, 0};
};
static_assert(sizeof(ComputeLooseUniform) == 24, "a loose uniform is a 24-byte device record");
