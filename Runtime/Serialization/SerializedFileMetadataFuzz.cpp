// Fuzz entry for the serialized file metadata reader: the first byte picks the format version,
// the second the byte order (bit 0) and whether the rest is a whole file read through its header
// (bit 1); the rest is the metadata block or the file.
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Serialization/MemoryCacheReader.h"
#include "Runtime/Serialization/SerializedFile.h"

#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    uint32_t version = data[0] >= kMinimumSerializedFileVersion && data[0] <= kCurrentSerializedFileVersion ? data[0] : kMinimumSerializedFileVersion + data[0] % 16;
    bool big = (data[1] & 1) != 0;
    bool wholeFile = (data[1] & 2) != 0;

    // One block kept per label the reader uses: a heap pool released and mapped again for every
    // input soon exhausts the emulated address space of the sanitizer builds.
    static bool s_PoolsKept = false;
    if (!s_PoolsKept)
    {
        const MemLabel kLabels[] = {kMemSerialization, kMemTypeTree, kMemString, kMemHashMap, kMemDynamicArray, kMemBaseObject};
        for (MemLabel label : kLabels)
            KAVRI_MALLOC(label, 4096);
        s_PoolsKept = true;
    }

    // The same bytes serve as the stream that old script components' references are read from.
    static dynamic_array<uint8_t> stream(kMemSerialization);
    stream.resize_uninitialized(size - 2);
    if (size > 2)
        memcpy(stream.data(), data + 2, size - 2);
    MemoryCacheReader reader(&stream);
    SerializedFile file(&reader, 0, 0);
    if (wholeFile)
        file.ReadHeader();
    else if (big)
        file.ReadMetadataSwapped(version, 0, stream.data(), stream.size(), 0xFFFFFFFFu);
    else
        file.ReadMetadata(version, 0, stream.data(), stream.size(), 0xFFFFFFFFu);
    return 0;
}
