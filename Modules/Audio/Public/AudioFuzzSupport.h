// What the audio module's fuzz targets and their seed tests share: the abort that reports a broken
// invariant, the class registration a bare fuzz program needs, and the two stored forms they read
// (an object's fields straight from bytes, and object 1 of a whole serialized file through its
// type tree).
#pragma once

#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/TypeRegistry.h"
#include "Runtime/Serialization/CachedStreamReader.h"
#include "Runtime/Serialization/MemoryCacheReader.h"
#include "Runtime/Serialization/SerializedFile.h"
#include "Runtime/Serialization/StreamReadTransfer.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace AudioFuzz
{
inline void Check(bool condition)
{
    if (!condition)
        abort();
}

inline void EnsureClasses()
{
    static const bool registered = [] {
        if (FindTypeByName("GameObject") == nullptr)
        {
            RegisterCoreClasses();
            GetTypeRegistry()->AssignRuntimeTypeIndices();
        }
        return true;
    }();
    (void)registered;
}

// The object's fields as its own transfer reads them from bytes (no serialized-file flags).
inline void ReadFields(Object& object, const uint8_t* data, size_t size)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    bytes.resize_uninitialized(size);
    if (size != 0)
        std::memcpy(bytes.data(), data, size);
    MemoryCacheReader cache(&bytes);
    StreamReadTransfer reader(0, kMemAudio);
    reader.GetCachedReader().Init(cache, 0, uint32_t(bytes.size()));
    object.VirtualTransfer(reader);
    reader.GetCachedReader().End();
}

// Object 1 of the serialized file in the bytes, read into object; nothing when the file is refused.
inline void ReadFile(Object& object, const uint8_t* data, size_t size)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    bytes.resize_uninitialized(size);
    if (size != 0)
        std::memcpy(bytes.data(), data, size);
    MemoryCacheReader reader(&bytes);
    SerializedFile file(kMemSerialization);
    if (file.InitializeReadFromReader(&reader, false, ResourceImageGroup(), 0, 0, kSerializedFileReadToEnd) != 0)
        return;
    bool safeRead = false;
    file.ReadObject(1, kCreateObjectDefault, true, nullptr, &safeRead, object);
}
}
