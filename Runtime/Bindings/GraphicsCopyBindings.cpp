// KavriEngine.Graphics texture copies and conversions over Runtime/Textures/TextureCopy.
#include "Runtime/Bindings/GraphicsCopyBindings.h"

#include "Runtime/Bindings/BindingRegistration.h"
#include "Runtime/Textures/Texture.h"
#include "Runtime/Textures/TextureCopy.h"

namespace
{
// A null or destroyed texture is null: the copies report it with their own messages.
Texture* TextureOf(MonoObject* managed)
{
    return NativeOrNull<Texture>(managed);
}
}

// The widest form, with no element or mip to choose; the forms below narrow the copy step by step.
void Graphics_CopyTexture_Full(MonoObject* source, MonoObject* destination)
{
    CopyTexture(TextureOf(source), TextureOf(destination));
}

// Picks one element on each side but no mip, as the whole mip chain of the element is meant.
void Graphics_CopyTexture_Slice_AllMips(MonoObject* source, int32_t sourceElement, MonoObject* destination, int32_t destinationElement)
{
    CopyTextureSliceAllMips(TextureOf(source), sourceElement, TextureOf(destination), destinationElement);
}

// Source and destination mips are separate arguments, so the two levels need not have the same
// number.
void Graphics_CopyTexture_Slice(MonoObject* source, int32_t sourceElement, int32_t sourceMip, MonoObject* destination,
    int32_t destinationElement, int32_t destinationMip)
{
    CopyTextureSlice(TextureOf(source), sourceElement, sourceMip, TextureOf(destination), destinationElement, destinationMip);
}

// The size is given once, for the source. A 64 by 32 region has only destinationX and destinationY
// to say where it lands.
void Graphics_CopyTexture_Region(MonoObject* source, int32_t sourceElement, int32_t sourceMip, int32_t sourceX, int32_t sourceY,
    int32_t sourceWidth, int32_t sourceHeight, MonoObject* destination, int32_t destinationElement, int32_t destinationMip,
    int32_t destinationX, int32_t destinationY)
{
    CopyTextureRegion(TextureOf(source), sourceElement, sourceMip, sourceX, sourceY, sourceWidth, sourceHeight, TextureOf(destination),
        destinationElement, destinationMip, destinationX, destinationY);
}

// Unlike the copies, the conversions return a result, which goes to the script unchanged.
bool Graphics_ConvertTexture_Full(MonoObject* source, MonoObject* destination)
{
    return ConvertTexture(TextureOf(source), TextureOf(destination));
}

bool Graphics_ConvertTexture_Slice(MonoObject* source, int32_t sourceElement, MonoObject* destination, int32_t destinationElement)
{
    return ConvertTextureSlice(TextureOf(source), sourceElement, TextureOf(destination), destinationElement);
}

namespace
{
// Matched with the function table by position: entry 3 is CopyTexture_Region in both. Add, remove
// or move a row in the two tables together.
const char* const kGraphicsCopyNames[] = {
    "KavriEngine.Graphics::CopyTexture_Full",
    "KavriEngine.Graphics::CopyTexture_Slice_AllMips",
    "KavriEngine.Graphics::CopyTexture_Slice",
    "KavriEngine.Graphics::CopyTexture_Region",
    "KavriEngine.Graphics::ConvertTexture_Full",
    "KavriEngine.Graphics::ConvertTexture_Slice",
    nullptr,
};
// The casts drop the signatures, so the compiler cannot notice a function whose parameters differ
// from its managed declaration.
const void* const kGraphicsCopyFunctions[] = {
    reinterpret_cast<const void*>(&Graphics_CopyTexture_Full),
    reinterpret_cast<const void*>(&Graphics_CopyTexture_Slice_AllMips),
    reinterpret_cast<const void*>(&Graphics_CopyTexture_Slice),
    reinterpret_cast<const void*>(&Graphics_CopyTexture_Region),
    reinterpret_cast<const void*>(&Graphics_ConvertTexture_Full),
    reinterpret_cast<const void*>(&Graphics_ConvertTexture_Slice),
};
// 7 names with the closing null against 6 functions. It catches a missing row but not two swapped
// ones.
static_assert(sizeof(kGraphicsCopyNames) / sizeof(kGraphicsCopyNames[0]) == sizeof(kGraphicsCopyFunctions) / sizeof(kGraphicsCopyFunctions[0]) + 1);
}

void RegisterGraphicsCopyBindings()
{
    RegisterBindingTable(kGraphicsCopyNames, kGraphicsCopyFunctions);
}
