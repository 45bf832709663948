// What the texture fuzzers share: the process set-up on the null device, and the binary read of
// an object from the input bytes (copied, so that reads past them are caught by the sanitizers).
#pragma once

#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/TypeRegistry.h"
#include "Runtime/Serialization/MemoryCacheReader.h"
#include "Runtime/Serialization/StreamReadTransfer.h"

#include <cstdint>
#include <cstring>

// The core classes and a null device, once per process; the caps to adjust on the first call,
// null afterwards.
inline GraphicsCaps* StartTextureFuzzing()
{
    if (FindTypeByName("GameObject") == nullptr)
    {
        RegisterCoreClasses();
        GetTypeRegistry()->AssignRuntimeTypeIndices();
    }
    static NullGfxDevice* s_Device = nullptr;
    if (s_Device != nullptr)
        return nullptr;
    s_Device = KAVRI_NEW(NullGfxDevice, kMemGfxDevice)(kMemGfxDevice);
    SetGfxDevice(s_Device);
    SetBackendGfxDevice(s_Device);
    return &GetGraphicsCaps();
}

inline void ReadFuzzedObject(Object& object, const uint8_t* data, size_t size)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    bytes.resize_uninitialized(size);
    if (size != 0)
        std::memcpy(bytes.data(), data, size);
    MemoryCacheReader cache(&bytes);
    StreamReadTransfer reader(0, kMemTexture);
    reader.GetCachedReader().Init(cache, 0, uint32_t(bytes.size()));
    object.VirtualTransfer(reader);
    reader.GetCachedReader().End();
}
