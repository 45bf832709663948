// KavriEngine.Texture and KavriEngine.Texture2D. Every call raises the null-object exception first
// when the managed texture has no native one; the raises come before anything is owned.
#include "Runtime/Bindings/TextureBindings.h"

#include "Runtime/Bindings/BindingRegistration.h"
#include "Runtime/Bindings/RenderTextureBindings.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/RectanglePacking.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ManagedCall.h"
#include "Runtime/Mono/Manager/ScriptingWrappers.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Settings/ModuleStartup.h"
#include "Runtime/Textures/Formats/TextureFormatUtilities.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Textures/TextureAtlas.h"
#include "Runtime/Utilities/Format.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
Texture* TextureOrRaise(MonoObject* managed)
{
    Object* object = managed != nullptr ? GetNativeObjectOfWrapper(managed) : nullptr;
    if (object == nullptr || !object->Is<Texture>())
        RaiseNullObjectException(managed);
    return static_cast<Texture*>(object);
}

Texture2D* Texture2DOrRaise(MonoObject* managed)
{
    Object* object = managed != nullptr ? GetNativeObjectOfWrapper(managed) : nullptr;
    if (object == nullptr || !object->Is<Texture2D>())
        RaiseNullObjectException(managed);
    return static_cast<Texture2D*>(object);
}

// The check in front of every pixel call: only readable textures keep pixels scripts may touch.
Texture2D* ReadableTexture2DOrRaise(MonoObject* managed)
{
    Texture2D* texture = Texture2DOrRaise(managed);
    if (!texture->IsReadable())
        RaiseKavriException("Texture '%s' is not readable, the texture memory can not be accessed from scripts. You can make the "
                            "texture readable in the Texture Import Settings.",
            texture->GetName());
    return texture;
}

// Whether the level exists; otherwise the message (taking the mip count) is reported.
bool CheckMipLevel(const Texture2D& texture, int32_t mipLevel, const char* message)
{
    const int32_t mipCount = texture.GetMipmapCount();
    if (mipLevel >= 0 && mipLevel < mipCount)
        return true;
    ErrorStringObject(Format(message, mipCount).c_str(), texture.GetInstanceID());
    return false;
}

ScriptingClass* ClassOf(MonoClass* klass)
{
    return reinterpret_cast<ScriptingClass*>(klass);
}
}

int32_t Texture_Internal_GetWidth(MonoObject* texture)
{
    return TextureOrRaise(texture)->GetDataWidth();
}

int32_t Texture_Internal_GetHeight(MonoObject* texture)
{
    return TextureOrRaise(texture)->GetDataHeight();
}

void Texture2D_Internal_Create(MonoObject* self, int32_t width, int32_t height, int32_t format, bool mipmap, bool linear, void* nativeTexture)
{
    Texture2D* texture = KAVRI_NEW(Texture2D, kMemTexture)(kMemTexture, kCreateObjectDefault);
    Object::AssignInstanceID(texture);
    texture->Reset();
    if (!texture->InitTexture(width, height, TextureFormat(format), mipmap ? uint32_t(kTexture2DMipMaps) : 0u, 1, -1, nativeTexture, 2))
    {
        DeleteObject(texture);
        RaiseKavriException("Failed to create texture because of invalid parameters.");
    }
    texture->SetStoredColorSpace(int32_t(linear ? TextureColorSpace::kLinear : TextureColorSpace::kSRGB));
    BindScriptingWrapper(self, texture);
    texture->OnLoaded();
}

int32_t Texture2D_get_format(MonoObject* self)
{
    return ToInt(Texture2DOrRaise(self)->GetTextureFormat());
}

int32_t Texture2D_get_mipmapCount(MonoObject* self)
{
    return Texture2DOrRaise(self)->GetMipmapCount();
}

void Texture2D_SetAllPixels32(MonoObject* self, MonoArray* colors, int32_t mipLevel)
{
    Texture2D* texture = ReadableTexture2DOrRaise(self);
    if (!CheckMipLevel(*texture, mipLevel, "SetPixels32 failed: invalid miplevel, must be between 0 and %d"))
        return;
    const uint32_t count = GetManagedArrayLength(colors);
    const ColorRGBA32* pixels = count != 0 ? static_cast<const ColorRGBA32*>(GetManagedArrayElementAddress(colors, 0, int(sizeof(ColorRGBA32)))) : nullptr;
    texture->SetPixels32(mipLevel, pixels, int32_t(std::min<uint32_t>(count, INT32_MAX)));
}

MonoArray* Texture2D_GetPixels32(MonoObject* self, int32_t mipLevel)
{
    Texture2D* texture = ReadableTexture2DOrRaise(self);
    if (!CheckMipLevel(*texture, mipLevel, "GetPixels32 failed: invalid miplevel, must be between 0 and %d"))
        return nullptr;
    const int32_t block = GetTextureFormatBlockSize(texture->GetTextureFormat());
    const int64_t count = int64_t(std::max(texture->GetWidth() >> mipLevel, block)) * std::max(texture->GetHeight() >> mipLevel, block);
    if (count > INT32_MAX)
        return nullptr;
    void* array = NewManagedArray(ClassOf(GetCoreScriptingClasses().color32), int(sizeof(ColorRGBA32)), uint32_t(count));
    if (array != nullptr && count != 0)
        texture->GetPixels32(mipLevel, static_cast<ColorRGBA32*>(GetManagedArrayElementAddress(array, 0, int(sizeof(ColorRGBA32)))), int32_t(count));
    return static_cast<MonoArray*>(array);
}

void Texture2D_Apply(MonoObject* self, bool updateMipmaps, bool makeNoLongerReadable)
{
    ReadableTexture2DOrRaise(self)->Apply(updateMipmaps, makeNoLongerReadable);
}

MonoArray* Texture2D_PackTextures(MonoObject* self, MonoArray* textures, int32_t padding, int32_t maximumAtlasSize, bool makeNoLongerReadable)
{
    Texture2D* atlas = Texture2DOrRaise(self);
    const uint32_t count = GetManagedArrayLength(textures);
    dynamic_array<Texture2D*> natives(kMemTempAlloc);
    natives.resize_initialized(count, nullptr);
    for (uint32_t i = 0; i < count; ++i)
    {
        MonoObject* element = nullptr;
        std::memcpy(&element, GetManagedArrayElementAddress(textures, i, int(sizeof(void*))), sizeof(element));
        Object* object = element != nullptr ? GetNativeObjectOfWrapper(element) : nullptr;
        if (object == nullptr || !object->Is<Texture2D>())
            continue;
        Texture2D* texture = static_cast<Texture2D*>(object);
        if (!texture->IsReadable())
        {
            ErrorStringObject("Texture atlas needs textures to have Readable flag set!", texture->GetInstanceID());
            continue;
        }
        natives[i] = texture;
    }
    void* rects = NewManagedArray(ClassOf(GetCoreScriptingClasses().rect), int(sizeof(Rectf)), count);
    if (rects == nullptr)
        return nullptr;
    Rectf* out = count != 0 ? static_cast<Rectf*>(GetManagedArrayElementAddress(rects, 0, int(sizeof(Rectf)))) : nullptr;
    if (!PackTextures(atlas, maximumAtlasSize, int32_t(std::min<uint32_t>(count, INT32_MAX)), natives.data(), out, padding, true, makeNoLongerReadable))
        return nullptr;
    return static_cast<MonoArray*>(rects);
}

bool Texture2D_GenerateAtlasInternal(MonoArray* sizes, int32_t padding, int32_t atlasSize, MonoObject* results)
{
    if (sizes == nullptr)
        RaiseArgumentNullException("sizes");
    if (results == nullptr)
        RaiseArgumentNullException("results");
    const uint32_t count = GetManagedArrayLength(sizes);
    dynamic_array<Vector2f> packed(kMemTempAlloc);
    packed.resize_uninitialized(count);
    if (count != 0)
        std::memcpy(packed.data(), GetManagedArrayElementAddress(sizes, 0, int(sizeof(Vector2f))), size_t(count) * sizeof(Vector2f));
    // Such a size fits nowhere and splits nothing: it is refused here rather than packed.
    for (uint32_t i = 0; i < count; ++i)
    {
        const Vector2f& size = packed[i];
        if (!std::isfinite(size.x) || !std::isfinite(size.y) || size.x < 0.0f || size.y < 0.0f)
        {
            ErrorString(Format("GenerateAtlas: size %u is negative or not finite", i).c_str());
            return false;
        }
    }
    dynamic_array<Vector2f> positions(kMemTempAlloc);
    dynamic_array<int32_t> atlasIndices(kMemTempAlloc);
    int32_t atlasCount = 0;
    if (!PackRectsIntoAtlases(packed, float(atlasSize), float(atlasSize), float(padding), positions, atlasIndices, atlasCount, nullptr) ||
        atlasCount != 1)
        return false;
    void* items = PrepareManagedListItems(results, ClassOf(GetCoreScriptingClasses().rect), int(sizeof(Rectf)), count);
    if (items == nullptr)
        return false;
    for (uint32_t i = 0; i < count; ++i)
    {
        const Rectf rect(positions[i].x, positions[i].y, packed[i].x, packed[i].y);
        std::memcpy(GetManagedArrayElementAddress(items, i, int(sizeof(Rectf))), &rect, sizeof(rect));
    }
    return true;
}

namespace
{
#define KAVRI_TEXTURE2D_CALLS(X) \
    X(Internal_Create) \
    X(get_format) \
    X(get_mipmapCount) \
    X(SetAllPixels32) \
    X(GetPixels32) \
    X(Apply) \
    X(PackTextures) \
    X(GenerateAtlasInternal)

#define KAVRI_TEXTURE2D_CALL_NAME(call) "KavriEngine.Texture2D::" #call,
#define KAVRI_TEXTURE2D_CALL_FUNCTION(call) reinterpret_cast<const void*>(&Texture2D_##call),
const char* const kTextureNames[] = {"KavriEngine.Texture::Internal_GetWidth", "KavriEngine.Texture::Internal_GetHeight",
    KAVRI_TEXTURE2D_CALLS(KAVRI_TEXTURE2D_CALL_NAME) nullptr};
const void* const kTextureFunctions[] = {reinterpret_cast<const void*>(&Texture_Internal_GetWidth),
    reinterpret_cast<const void*>(&Texture_Internal_GetHeight), KAVRI_TEXTURE2D_CALLS(KAVRI_TEXTURE2D_CALL_FUNCTION)};
#undef KAVRI_TEXTURE2D_CALL_NAME
#undef KAVRI_TEXTURE2D_CALL_FUNCTION
#undef KAVRI_TEXTURE2D_CALLS
static_assert(sizeof(kTextureNames) / sizeof(kTextureNames[0]) == sizeof(kTextureFunctions) / sizeof(kTextureFunctions[0]) + 1);

const bool s_TextureBindingsInstalled = (SetCoreInternalCallGroup(kCoreInternalCallsTexture, RegisterTextureBindings), true);
}

void RegisterTextureBindings()
{
    (void)s_TextureBindingsInstalled;
    RegisterBindingTable(kTextureNames, kTextureFunctions);
    RegisterRenderTextureBindings();
}
