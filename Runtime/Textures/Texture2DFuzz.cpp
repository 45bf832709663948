// Fuzz entry for the stored Texture2D: the bytes are read by the binary reader into a texture on
// the null device, which is then uploaded (bit 0 of byte 0) and has its pixels extracted and its
// mips rebuilt (bit 1). Damaged sizes, counts and formats must neither crash nor reach past the
// pixel storage.
#include "Runtime/Images/ImageBuffer.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Textures/TextureFuzzSupport.h"

#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    // Restricted sizes, so that the conversion to the device size runs too.
    if (GraphicsCaps* caps = StartTextureFuzzing())
        caps->npotSupport = 1;
    Texture2D* texture =
        static_cast<Texture2D*>(ProduceObject(&kTypeRecordObject, &kTypeRecordTexture2D, 0, kMemTexture, kCreateObjectDefault));
    if (texture == nullptr)
        return 0;
    ReadFuzzedObject(*texture, data + 1, size - 1);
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
