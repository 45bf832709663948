// Fuzz entry for the Shader's stored form: byte 0 says whether the shader is then loaded (bit 1);
// the rest is read as a Shader object, its program blob entries are
// fetched and, when asked, it is built. Damaged counts, platform tables and blobs must neither
// crash nor read outside the data.
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/TypeRegistry.h"
#include "Runtime/Serialization/MemoryCacheReader.h"
#include "Runtime/Serialization/StreamReadTransfer.h"
#include "Runtime/Shaders/Asset/Shader.h"

#include <cstdint>
#include <cstring>

namespace
{
    void ReadShader(Shader& shader, dynamic_array<uint8_t>& bytes)
    {
        MemoryCacheReader cache(&bytes);
        StreamReadTransfer reader(0, kMemTempAlloc);
        reader.GetCachedReader().Init(cache, 0, uint32_t(bytes.size()));
        shader.VirtualTransfer(reader);
        reader.GetCachedReader().End();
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
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    bytes.resize_uninitialized(size - 1);
    memcpy(bytes.data(), data + 1, size - 1);
    Shader* shader = static_cast<Shader*>(ProduceObject(&kTypeRecordObject, &kTypeRecordShader, 0, kMemShader, kCreateObjectDefault));
    if (shader == nullptr)
        return 0;
    ReadShader(*shader, bytes);
    for (uint32_t index = 0; index < 4; ++index)
    {
        const uint8_t* entry = nullptr;
        uint32_t entrySize = 0;
        if (shader->GetProgramBlobEntry(index, &entry, &entrySize) && entrySize != 0)
        {
            // Touch the first and last byte: both must lie inside the blob.
            volatile uint8_t first = entry[0];
            volatile uint8_t last = entry[entrySize - 1];
            (void)first;
            (void)last;
        }
    }
    if ((data[0] & 2) != 0)
        shader->OnLoaded();
    shader->CleanupBeforeDestroy();
    DeleteObject(shader);
    return 0;
}
