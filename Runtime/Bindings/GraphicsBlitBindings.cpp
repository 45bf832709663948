// KavriEngine.Graphics blits over Runtime/Camera/Blit.
#include "Runtime/Bindings/GraphicsBlitBindings.h"

#include "Runtime/Bindings/BindingRegistration.h"
#include "Runtime/Camera/Blit/Blit.h"
#include "Runtime/Mono/ManagedCall.h"
#include "Runtime/Mono/Manager/ScriptingWrappers.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Shaders/Materials/Material.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/Texture.h"

namespace
{
// A null or destroyed texture is no texture: the blits take null sources and destinations.
Texture* SourceOf(MonoObject* managed)
{
    return NativeOrNull<Texture>(managed);
}

RenderTexture* DestinationOf(MonoObject* managed)
{
    return NativeOrNull<RenderTexture>(managed);
}

Material* MaterialOrRaise(MonoObject* managed)
{
    // A destroyed material comes back as null too, so it raises the same message as a null one.
    // Unlike the textures, the material is required.
    Material* material = NativeOrNull<Material>(managed);
    if (material == nullptr)
        RaiseArgumentException("material is null");
    return material;
}

int32_t SliceFor(const Texture* source)
{
    // The source is tested for null first because a blit may have none; it then gets 0, like every
    // source that is not a 2D array.
    return source != nullptr && source->GetDimension() == kTexDim2DArray ? -1 : 0;
}
}

void Graphics_Blit(MonoObject* source, MonoObject* destination)
{
    // Scale 1 and offset 0 leave the source coordinates unchanged, so this is the scaled blit
    // below with neutral values.
    BlitCopy(&GetDefaultPassContext(), SourceOf(source), DestinationOf(destination), 0, Vector2f(1.0f, 1.0f), Vector2f(0.0f, 0.0f), false);
}

void Graphics_INTERNAL_CALL_Blit(MonoObject* source, MonoObject* destination, const Vector2f* scale, const Vector2f* offset)
{
    BlitCopy(&GetDefaultPassContext(), SourceOf(source), DestinationOf(destination), 0, *scale, *offset, false);
}

void Graphics_INTERNAL_CALL_Internal_BlitMaterial(MonoObject* source, MonoObject* destination, MonoObject* material, int32_t pass,
    bool setRenderTarget, const Vector2f* scale, const Vector2f* offset)
{
    // The material is resolved before the textures and before any drawing, so a missing one raises
    // with nothing drawn.
    Material* native = MaterialOrRaise(material);
    // The native texture is kept because it is used twice, as the source and to choose the slice.
    Texture* texture = SourceOf(source);
    // The script's bool becomes a flag word: kBlitSetRenderTarget when true, no flags when false.
    BlitMaterialPass(&GetDefaultPassContext(), texture, DestinationOf(destination), SliceFor(texture), native, pass,
        setRenderTarget ? kBlitSetRenderTarget : 0u, -1, *scale, *offset);
}

void Graphics_Internal_BlitMultiTap(MonoObject* source, MonoObject* destination, MonoObject* material, MonoArray* offsets)
{
    Material* native = MaterialOrRaise(material);
    // This test follows the material's, so with both missing the script hears about the material.
    // Only a null array is refused; an empty one goes on.
    if (offsets == nullptr)
        RaiseArgumentException("offsets is null");
    const uint32_t count = GetManagedArrayLength(offsets);
    // The address of element 0 is taken only when it exists, so an empty array passes count 0 with
    // null taps. Each element is read as one Vector2f, giving one tap per offset.
    const Vector2f* taps = count != 0 ? static_cast<const Vector2f*>(GetManagedArrayElementAddress(offsets, 0, int(sizeof(Vector2f)))) : nullptr;
    Texture* texture = SourceOf(source);
    BlitMultiTap(&GetDefaultPassContext(), texture, DestinationOf(destination), SliceFor(texture), native, int32_t(count), taps, -1);
}

namespace
{
const char* const kGraphicsBlitNames[] = {
    "KavriEngine.Graphics::Blit",
    "KavriEngine.Graphics::INTERNAL_CALL_Blit",
    "KavriEngine.Graphics::INTERNAL_CALL_Internal_BlitMaterial",
    "KavriEngine.Graphics::Internal_BlitMultiTap",
    nullptr,
};
// The plain and the scaled blit are separate entries because the managed side declares them under
// different names.
const void* const kGraphicsBlitFunctions[] = {
    reinterpret_cast<const void*>(&Graphics_Blit),
    reinterpret_cast<const void*>(&Graphics_INTERNAL_CALL_Blit),
    reinterpret_cast<const void*>(&Graphics_INTERNAL_CALL_Internal_BlitMaterial),
    reinterpret_cast<const void*>(&Graphics_Internal_BlitMultiTap),
};
// 5 names with the closing null stand against 4 functions.
static_assert(sizeof(kGraphicsBlitNames) / sizeof(kGraphicsBlitNames[0]) == sizeof(kGraphicsBlitFunctions) / sizeof(kGraphicsBlitFunctions[0]) + 1);
}

void RegisterGraphicsBlitBindings()
{
    RegisterBindingTable(kGraphicsBlitNames, kGraphicsBlitFunctions);
}
