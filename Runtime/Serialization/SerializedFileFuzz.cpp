// Fuzz entry for opening a serialized file from memory through its header and reading every
// object of its table into one fixed test class.
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Serialization/CachedStreamReader.h"
#include "Runtime/Serialization/MemoryCacheReader.h"
#include "Runtime/Serialization/SerializedFile.h"
#include "Runtime/Serialization/SerializedFileRoundTripObject.h"

#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // One block kept per label the reader uses: a heap pool released and mapped again for every
    // input soon exhausts the emulated address space of the sanitizer builds.
    static bool s_PoolsKept = false;
    if (!s_PoolsKept)
    {
        const MemLabel kLabels[] = {kMemSerialization, kMemTypeTree, kMemString, kMemHashMap, kMemDynamicArray, kMemBaseObject, kMemTempAlloc};
        for (MemLabel label : kLabels)
            KAVRI_MALLOC(label, 4096);
        s_PoolsKept = true;
    }

    static dynamic_array<uint8_t> bytes(kMemSerialization);
    bytes.resize_uninitialized(size);
    if (size != 0)
        memcpy(bytes.data(), data, size);
    MemoryCacheReader reader(&bytes);
    SerializedFile file(kMemSerialization);
    if (file.InitializeReadFromReader(&reader, false, ResourceImageGroup(), 0, 0, kSerializedFileReadToEnd) != 0)
        return 0;
    for (const ObjectTableEntry& object : file.GetObjects())
    {
        RoundTripObject read(kMemTempAlloc);
        const TypeTree* tree = nullptr;
        bool safeRead = false;
        file.ReadObject(object.m_LocalIdentifier, kCreateObjectDefault, true, &tree, &safeRead, read);
    }
    return 0;
}
