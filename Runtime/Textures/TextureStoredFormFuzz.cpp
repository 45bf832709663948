// Fuzz entry for the stored volume, cube and array textures: bits 0-1 of byte 0 choose the class
// (Texture3D, Cubemap, CubemapArray, Texture2DArray), the rest is read by the binary reader into
// one on the null device; with bit 2 the texture is then uploaded, its level 0 read back as
// colours, its mips rebuilt and uploaded again. Damaged sizes, counts and formats must neither
// crash nor reach past the pixel storage.
#include "Runtime/Textures/Cubemap.h"
#include "Runtime/Textures/CubemapArray.h"
#include "Runtime/Textures/Texture2DArray.h"
#include "Runtime/Textures/Texture3D.h"
#include "Runtime/Textures/TextureFuzzSupport.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace
{
    // Level 0 is read back only up to this many texels, to keep each run small.
    const int64_t kMaxReadTexels = 1 << 16;

    void Exercise(Object& object, const TypeRecord* type)
    {
        if (type == &kTypeRecordTexture3D)
        {
            Texture3D& volume = static_cast<Texture3D&>(object);
            volume.UploadTexture();
            const int64_t texels = int64_t(volume.GetWidth()) * volume.GetHeight() * volume.GetDepth();
            if (texels > 0 && texels <= kMaxReadTexels)
            {
                std::vector<ColorRGBA32> pixels(static_cast<size_t>(texels));
                volume.GetPixels32(pixels.data(), 0);
            }
            volume.RebuildMipMaps();
            volume.UploadTexture();
        }
        else if (type == &kTypeRecordCubemap)
        {
            Cubemap& cube = static_cast<Cubemap&>(object);
            cube.UploadTexture(false);
            ColorRGBA32 pixels[64 * 64];
            cube.GetPixels32(0, pixels, 64 * 64);
            cube.RebuildMipMaps();
            cube.SmoothEdges(1);
            cube.UploadTexture(false);
        }
        else
        {
            ArrayTexture& array = static_cast<ArrayTexture&>(object);
            array.UploadTexture();
            const int64_t texels = int64_t(array.GetWidth()) * array.GetHeight();
            if (texels > 0 && texels <= kMaxReadTexels)
            {
                std::vector<ColorRGBA32> pixels(static_cast<size_t>(texels));
                array.GetImagePixels32(int32_t(texels), pixels.data(), 0, 0, 0);
            }
            array.RebuildMipMaps();
            array.UploadTexture();
        }
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    if (GraphicsCaps* caps = StartTextureFuzzing())
    {
        caps->has3DTextures = true;
        caps->shaderCaps |= kShaderRequire2DArray | kShaderRequireCubeArray;
    }
    const TypeRecord* const kTypes[4] = {&kTypeRecordTexture3D, &kTypeRecordCubemap, &kTypeRecordCubemapArray, &kTypeRecordTexture2DArray};
    const TypeRecord* type = kTypes[data[0] & 3];
    Object* object = ProduceObject(&kTypeRecordObject, type, 0, kMemTexture, kCreateObjectDefault);
    if (object == nullptr)
        return 0;
    ReadFuzzedObject(*object, data + 1, size - 1);
    if ((data[0] & 4) != 0)
        Exercise(*object, type);
    object->CleanupBeforeDestroy();
    DeleteObject(object);
    return 0;
}
