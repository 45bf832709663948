// Fuzz entry for the stored Texture2D: the bytes are read by the binary reader into a texture on
// the null device, which is then uploaded (bit 0 of byte 0) and has its pixels extracted and its
// mips rebuilt (bit 1). Damaged sizes, counts and formats must neither crash nor reach past the
// pixel storage.
#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Images/ImageBuffer.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/TypeRegistry.h"
#include "Runtime/Serialization/MemoryCacheReader.h"
#include "Runtime/Serialization/StreamReadTransfer.h"
#include "Runtime/Textures/Texture2D.h"

#include <cstdint>
#include <cstring>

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
        // Restricted sizes, so that the conversion to the device size runs too.
        GetGraphicsCaps().npotSupport = 1;
    }
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    bytes.resize_uninitialized(size - 1);
    memcpy(bytes.data(), data + 1, size - 1);
    Texture2D* texture =
        static_cast<Texture2D*>(ProduceObject(&kTypeRecordObject, &kTypeRecordTexture2D, 0, kMemTexture, kCreateObjectDefault));
    if (texture == nullptr)
        return 0;
    {
        MemoryCacheReader cache(&bytes);
        StreamReadTransfer reader(0, kMemTexture);
        reader.GetCachedReader().Init(cache, 0, uint32_t(bytes.size()));
        texture->VirtualTransfer(reader);
        reader.GetCachedReader().End();
    }
    if ((data[0] & 1) != 0)
        texture->UploadTexture(false);
    if ((data[0] & 2) != 0)
    {
        uint8_t pixels[8 * 8 * 16];
        ImageBuffer destination;
        destination.m_Format = TextureFormat::kRGBA32;
        destination.m_Width = destination.m_Height = 8;
        destination.m_RowBytes = 8 * 4;
        destination.m_Data = pixels;
        texture->ExtractImage(destination, 2, true, 0);
        texture->RebuildMipMaps();
        texture->UploadTexture(false);
    }
    texture->CleanupBeforeDestroy();
    DeleteObject(texture);
    return 0;
}
