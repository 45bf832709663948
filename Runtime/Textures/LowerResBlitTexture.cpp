// The lower-resolution back buffer's texture: its class registration and its clean-up.
#include "Runtime/Textures/LowerResBlitTexture.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/EngineClassRecords.h"

namespace
{
    // Registers how the engine makes this texture class and, on clean-up, takes the texture's id
    // off the device before the base class finishes.
    Object* ProduceLowerResBlitTexture(MemLabel label, ObjectCreationMode mode)
    {
        return KAVRI_NEW(LowerResBlitTexture, label)(label, mode);
    }

    const bool s_LowerResBlitTextureFunctions =
        SetEngineClassFunctions(kTypeRecordLowerResBlitTexture, ProduceLowerResBlitTexture, sizeof(LowerResBlitTexture));
}

const TypeRecord* LowerResBlitTexture::GetTypeRecord()
{
    return &kTypeRecordLowerResBlitTexture;
}

LowerResBlitTexture::LowerResBlitTexture(MemLabel label, ObjectCreationMode mode) : Texture(label, mode) {}

void LowerResBlitTexture::CleanupBeforeDestroy()
{
    // The entry has to go while the id still belongs to this texture; it is given back later in
    // the destruction. Without a device there is nothing to forget.
    if (GfxDevice* device = GetGfxDevice())
        device->UnregisterNativeTexture(GetTextureID());
    Texture::CleanupBeforeDestroy();
}
