// KavriEngine.Texture and KavriEngine.Texture2D. Every call raises the null-object exception first
// when the managed texture has no native one; the raises come before anything is owned.
#include "Runtime/Bindings/TextureBindings.h"

#include "Runtime/Bindings/BindingRegistration.h"
#include "Runtime/Bindings/GraphicsCopyBindings.h"
#include "Runtime/Bindings/RenderTextureBindings.h"
#include "Runtime/Bindings/TextureKindBindings.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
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
#include "Runtime/Images/SharedTextureData.h"
#include "Runtime/Textures/BuiltinTextures.h"
#include "Runtime/Textures/Formats/TextureFormatUtilities.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Textures/TextureAtlas.h"
#include "Runtime/Utilities/Format.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// The native object is looked up only for a non-null wrapper, so a null reference, an unbound
// wrapper and a wrapper of some other kind of object end in the same raise. The type test also
// makes the cast below valid. Callers dereference the result without a check, so they depend on
// the raise not returning.
Texture* TextureOrRaise(MonoObject* managed)
{
    Object* object = managed != nullptr ? GetNativeObjectOfWrapper(managed) : nullptr;
    if (object == nullptr || !object->Is<Texture>())
        RaiseNullObjectException(managed);
    return static_cast<Texture*>(object);
}

// Same lookup as TextureOrRaise, but narrowed to Texture2D: a wrapper whose native object is some
// other kind of texture raises as if it had none.
Texture2D* Texture2DOrRaise(MonoObject* managed)
{
    Object* object = managed != nullptr ? GetNativeObjectOfWrapper(managed) : nullptr;
    if (object == nullptr || !object->Is<Texture2D>())
        RaiseNullObjectException(managed);
    return static_cast<Texture2D*>(object);
}

// The null check has to come first, because the readability check takes a reference and names the
// texture in its message. Calls that must work on an unreadable texture use Texture2DOrRaise
// instead.
Texture2D* ReadableTexture2DOrRaise(MonoObject* managed)
{
    Texture2D* texture = Texture2DOrRaise(managed);
    RaiseUnlessReadable(*texture);
    return texture;
}

// Whether the level exists; otherwise the message (taking the mip count) is reported.
bool CheckMipLevel(const Texture2D& texture, int32_t mipLevel, const char* message)
{
    // Levels count from 0, so a texture with 4 levels accepts 0 to 3. A bad level is reported, not
    // raised, so the calling script carries on and the caller has to return by itself.
    const int32_t mipCount = texture.GetMipmapCount();
    if (mipLevel >= 0 && mipLevel < mipCount)
        return true;
    // The message is used as a format pattern, so it has to contain exactly one %d for the mip
    // count.
    ErrorStringObject(Format(message, mipCount).c_str(), texture.GetInstanceID());
    return false;
}

ScriptingClass* ClassOf(MonoClass* klass)
{
    return reinterpret_cast<ScriptingClass*>(klass);
}

// The template argument sets the element size and klass the managed element type. The two must
// describe the same colour layout, which is why the two public wrappers fix the pairs.
template<class Color>
MonoArray* NewColors(MonoClass* klass, int64_t count)
{
    // The range is checked before the cast to unsigned; a count of -1 would otherwise ask for
    // 4294967295 elements.
    if (count < 0 || count > INT32_MAX)
        return nullptr;
    return static_cast<MonoArray*>(NewManagedArray(ClassOf(klass), int(sizeof(Color)), uint32_t(count)));
}

// Returns a pointer straight into the managed array, not a copy, so writes through the script's
// array and reads here share the same storage.
template<class Color>
const Color* ElementsOf(MonoArray* colors, uint32_t& count)
{
    count = GetManagedArrayLength(colors);
    // An empty array has no element 0 to take the address of, so the address is only asked for
    // when there is at least one element.
    return count != 0 ? static_cast<const Color*>(GetManagedArrayElementAddress(colors, 0, int(sizeof(Color)))) : nullptr;
}
}

// Only readable textures keep pixels scripts may touch.
void RaiseUnlessReadable(const Texture& texture)
{
    // The raise does not return, so code after this call may rely on the texture being readable.
    if (!texture.IsReadable())
        RaiseKavriException("Texture '%s' is not readable, the texture memory can not be accessed from scripts. You can make the "
                            "texture readable in the Texture Import Settings.",
            texture.GetName());
}

MonoArray* NewManagedColorArray(int64_t count)
{
    return NewColors<ColorRGBAf>(GetCoreScriptingClasses().color, count);
}

MonoArray* NewManagedColor32Array(int64_t count)
{
    return NewColors<ColorRGBA32>(GetCoreScriptingClasses().color32, count);
}

const ColorRGBAf* ManagedColors(MonoArray* colors, uint32_t& count)
{
    return ElementsOf<ColorRGBAf>(colors, count);
}

const ColorRGBA32* ManagedColors32(MonoArray* colors, uint32_t& count)
{
    return ElementsOf<ColorRGBA32>(colors, count);
}

int32_t Texture_get_masterTextureLimit()
{
    return Texture::GetMasterTextureLimit();
}

void Texture_set_masterTextureLimit(int32_t limit)
{
    Texture::SetMasterTextureLimit(limit, true);
}

int32_t Texture_get_anisotropicFiltering()
{
    return Texture::GetAnisotropicFilteringMode();
}

void Texture_set_anisotropicFiltering(int32_t mode)
{
    Texture::SetAnisotropicFilteringMode(mode);
}

void Texture_SetGlobalAnisotropicFilteringLimits(int32_t forcedMin, int32_t globalMax)
{
    Texture::SetGlobalAnisotropicFilteringLimits(forcedMin, globalMax);
}

void Texture_INTERNAL_get_texelSize(MonoObject* self, Vector2f* size)
{
    TextureOrRaise(self)->GetTexelSize(size->x, size->y);
}

int32_t Texture_get_filterMode(MonoObject* self)
{
    return TextureOrRaise(self)->GetSettings().m_FilterMode;
}

void Texture_set_filterMode(MonoObject* self, int32_t mode)
{
    TextureOrRaise(self)->SetFilterMode(mode);
}

int32_t Texture_get_anisoLevel(MonoObject* self)
{
    return TextureOrRaise(self)->GetSettings().m_Aniso;
}

void Texture_set_anisoLevel(MonoObject* self, int32_t level)
{
    TextureOrRaise(self)->SetAnisoLevel(level);
}

float Texture_get_mipMapBias(MonoObject* self)
{
    return TextureOrRaise(self)->GetSettings().m_MipBias;
}

void Texture_set_mipMapBias(MonoObject* self, float bias)
{
    TextureOrRaise(self)->SetMipMapBias(bias);
}

int32_t Texture_get_wrapMode(MonoObject* self)
{
    return TextureOrRaise(self)->GetWrapMode();
}

void Texture_set_wrapMode(MonoObject* self, int32_t mode)
{
    TextureOrRaise(self)->SetWrapMode(mode);
}

int32_t Texture_get_wrapModeU(MonoObject* self)
{
    return TextureOrRaise(self)->GetSettings().m_WrapU;
}

void Texture_set_wrapModeU(MonoObject* self, int32_t mode)
{
    TextureOrRaise(self)->SetWrapModeU(mode);
}

int32_t Texture_get_wrapModeV(MonoObject* self)
{
    return TextureOrRaise(self)->GetSettings().m_WrapV;
}

void Texture_set_wrapModeV(MonoObject* self, int32_t mode)
{
    TextureOrRaise(self)->SetWrapModeV(mode);
}

int32_t Texture_get_wrapModeW(MonoObject* self)
{
    return TextureOrRaise(self)->GetSettings().m_WrapW;
}

void Texture_set_wrapModeW(MonoObject* self, int32_t mode)
{
    TextureOrRaise(self)->SetWrapModeW(mode);
}

int32_t Texture_GetNativeTextureID(MonoObject* self)
{
    return int32_t(reinterpret_cast<intptr_t>(TextureOrRaise(self)->GetNativeHandle()));
}

void Texture_INTERNAL_CALL_GetNativeTexturePtr(MonoObject* self, void** pointer)
{
    *pointer = TextureOrRaise(self)->GetNativeHandle();
}

int32_t Texture_Internal_GetDimension(MonoObject* texture)
{
    return TextureOrRaise(texture)->GetDimension();
}

int32_t Texture_Internal_GetWidth(MonoObject* texture)
{
    return TextureOrRaise(texture)->GetDataWidth();
}

int32_t Texture_Internal_GetHeight(MonoObject* texture)
{
    return TextureOrRaise(texture)->GetDataHeight();
}

// The steps mirror CreateOrRaise and Bind in TextureKindBindings.cpp, and a change to the creation
// order belongs in both. The wrapper is bound only once InitTexture has accepted the parameters,
// so after a refusal the managed object has no native texture and later calls on it raise the
// null-object exception.
void Texture2D_Internal_Create(MonoObject* self, int32_t width, int32_t height, int32_t format, bool mipmap, bool linear, void* nativeTexture)
{
    Texture2D* texture = KAVRI_NEW(Texture2D, kMemTexture)(kMemTexture, kCreateObjectDefault);
    Object::AssignInstanceID(texture);
    texture->Reset();
    if (!texture->InitTexture(width, height, TextureFormat(format), mipmap ? uint32_t(kTexture2DMipMaps) : 0u, 1, -1, nativeTexture, 2))
    {
        // The raise leaves the function, so the texture has to be deleted first; nothing else
        // holds it yet.
        DeleteObject(texture);
        RaiseKavriException("Failed to create texture because of invalid parameters.");
    }
    // The colour space is stored before OnLoaded runs, so the texture is complete by the time it
    // counts as loaded.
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

// A null or empty array is passed on as a null pointer with a count of 0, which leaves the texture
// to decide what to do with too few colours.
void Texture2D_SetAllPixels32(MonoObject* self, MonoArray* colors, int32_t mipLevel)
{
    Texture2D* texture = ReadableTexture2DOrRaise(self);
    if (!CheckMipLevel(*texture, mipLevel, "SetPixels32 failed: invalid miplevel, must be between 0 and %d"))
        return;
    uint32_t count = 0;
    const ColorRGBA32* pixels = ManagedColors32(colors, count);
    // The length is unsigned but the texture takes a signed count, so it is capped at INT32_MAX
    // rather than wrapping to a negative number.
    texture->SetPixels32(mipLevel, pixels, int32_t(std::min<uint32_t>(count, INT32_MAX)));
}

// Sizes the result for the whole level before the texture fills it. A bad level gives the script
// null and a logged message instead of an exception.
MonoArray* Texture2D_GetPixels32(MonoObject* self, int32_t mipLevel)
{
    Texture2D* texture = ReadableTexture2DOrRaise(self);
    if (!CheckMipLevel(*texture, mipLevel, "GetPixels32 failed: invalid miplevel, must be between 0 and %d"))
        return nullptr;
    // A level of a block format covers at least one whole block even when its nominal size is
    // smaller, so neither side may drop below the block size.
    const int32_t block = GetTextureFormatBlockSize(texture->GetTextureFormat());
    // With a block size of 4, level 2 of an 8x8 texture is nominally 2x2 but yields 4x4 = 16
    // colours. With a block size of 1, level 3 of a 64x4 texture gives 8 by max(0, 1), so 8
    // colours. The shifts are in range because CheckMipLevel has already bounded mipLevel, and the
    // 64-bit product cannot wrap before the array helper checks it.
    const int64_t count = int64_t(std::max(texture->GetWidth() >> mipLevel, block)) * std::max(texture->GetHeight() >> mipLevel, block);
    MonoArray* array = NewManagedColor32Array(count);
    // A non-null array means the count fitted 32 bits, so the narrowing in the call loses nothing.
    if (array != nullptr && count != 0)
        texture->GetPixels32(mipLevel, static_cast<ColorRGBA32*>(GetManagedArrayElementAddress(array, 0, int(sizeof(ColorRGBA32)))), int32_t(count));
    return array;
}

// The readability check applies even when only the upload is wanted: a texture without
// script-accessible pixels raises instead of uploading.
void Texture2D_Apply(MonoObject* self, bool updateMipmaps, bool makeNoLongerReadable)
{
    ReadableTexture2DOrRaise(self)->Apply(updateMipmaps, makeNoLongerReadable);
}

// The leading 0 selects the image, in the place where the cubemap binding passes its face. Neither
// x nor y is checked here; the texture handles coordinates outside its bounds.
void Texture2D_INTERNAL_CALL_SetPixel(MonoObject* self, int32_t x, int32_t y, const ColorRGBAf* color)
{
    ReadableTexture2DOrRaise(self)->SetPixel(0, x, y, *color);
}

void Texture2D_INTERNAL_CALL_GetPixel(MonoObject* self, int32_t x, int32_t y, ColorRGBAf* color)
{
    *color = ReadableTexture2DOrRaise(self)->GetPixel(0, x, y);
}

void Texture2D_INTERNAL_CALL_GetPixelBilinear(MonoObject* self, float u, float v, ColorRGBAf* color)
{
    *color = ReadableTexture2DOrRaise(self)->GetPixelBilinear(0, u, v);
}

// Neither the level nor the block is checked here. The texture receives the number of colours
// along with the block, so it can compare the two itself, unlike the rectangle call behind
// Texture2D_SetBlockOfPixels32.
void Texture2D_SetPixels(MonoObject* self, int32_t x, int32_t y, int32_t blockWidth, int32_t blockHeight, MonoArray* colors, int32_t mipLevel)
{
    Texture2D* texture = ReadableTexture2DOrRaise(self);
    uint32_t count = 0;
    const ColorRGBAf* pixels = ManagedColors(colors, count);
    texture->SetPixels(x, y, blockWidth, blockHeight, int32_t(std::min<uint32_t>(count, INT32_MAX)), pixels, mipLevel, 0);
}

MonoArray* Texture2D_GetPixels(MonoObject* self, int32_t x, int32_t y, int32_t blockWidth, int32_t blockHeight, int32_t mipLevel)
{
    Texture2D* texture = ReadableTexture2DOrRaise(self);
    // A block whose pixel count does not fit 32 bits gives no array, and no report.
    const int64_t count = int64_t(blockWidth) * blockHeight;
    // Both sides are tested as well as the product, because two negative sides multiply to a
    // positive count: -2 by -3 would pass as 6.
    if (blockWidth < 0 || blockHeight < 0 || count > INT32_MAX)
        return nullptr;
    MonoArray* array = NewManagedColorArray(count);
    // An empty block, such as 0x5, returns an empty array without asking the texture for pixels.
    // The position and the level go to the texture unchecked.
    if (array != nullptr && count != 0)
        texture->GetPixels(x, y, blockWidth, blockHeight, mipLevel, static_cast<ColorRGBAf*>(GetManagedArrayElementAddress(array, 0, int(sizeof(ColorRGBAf)))), 0);
    return array;
}

// SetPixels32Rect is given no colour count, so this is the place that has to prove the array
// covers the block before the pointer is handed over.
void Texture2D_SetBlockOfPixels32(MonoObject* self, int32_t x, int32_t y, int32_t blockWidth, int32_t blockHeight, MonoArray* colors, int32_t mipLevel)
{
    Texture2D* texture = ReadableTexture2DOrRaise(self);
    if (!CheckMipLevel(*texture, mipLevel, "SetPixels32 failed: invalid miplevel, must be between 0 and %d"))
        return;
    uint32_t length = 0;
    const ColorRGBA32* pixels = ManagedColors32(colors, length);
    const int64_t area = int64_t(blockWidth) * blockHeight;
    // The area is computed in 64 bits so that it cannot wrap to a small number and pass the length
    // test. A 4x4 block needs 16 colours: 15 are refused, while 20 are accepted and the last 4
    // ignored. Negative sides are refused separately, since two of them give a positive area.
    if (blockWidth < 0 || blockHeight < 0 || area > INT32_MAX || int64_t(length) < area)
    {
        ErrorStringObject(Format("SetPixels32 failed: array of size %d cannot contain %dx%d area", int32_t(length), blockWidth, blockHeight).c_str(),
            texture->GetInstanceID());
        return;
    }
    // Only the array has been matched to the block by now; whether the rectangle lies inside the
    // level is left to the texture.
    texture->SetPixels32Rect(x, y, blockWidth, blockHeight, mipLevel, pixels);
}

namespace
{
// A rectangle edge from a script as a pixel: rounded, NaN as 0, limited to the int range.
int32_t ToPixel(float value)
{
    // Only NaN differs from itself. It has to be caught here because clamp would let it through,
    // and converting NaN to an int is undefined.
    if (!(value == value))
        return 0;
    // The work is done in double because INT32_MAX has no exact float: it would round up to
    // 2147483648, one past the range, and the cast would be undefined. Halves round away from
    // zero, so 2.5 becomes 3 and -2.5 becomes -3; 1e10 and infinity end at 2147483647.
    return int32_t(std::clamp(std::round(double(value)), double(INT32_MIN), double(INT32_MAX)));
}
}

void Texture2D_INTERNAL_CALL_ReadPixels(MonoObject* self, const Rectf* source, int32_t destX, int32_t destY, bool recalculateMipMaps)
{
    Texture2D* texture = ReadableTexture2DOrRaise(self);
    // Rows come back flipped exactly when the target was rendered with a flipped projection.
    GfxDevice* device = GetCurrentOrMainGfxDevice();
    // Without a device there is no projection to ask about, and the rows are read unflipped.
    const bool flip = device != nullptr && device->GetInvertProjectionMatrix();
    // The four source values are rounded one by one, so the width is rounded by itself and not
    // derived from rounded edges: x 0.5 and width 10.4 become 1 and 10.
    texture->ReadPixels(0, ToPixel(source->x), ToPixel(source->y), ToPixel(source->width), ToPixel(source->height), destX, destY, flip,
        recalculateMipMaps);
}

// Keeps the current format, and keeps a mip chain only if there is more than one level now. The
// texture's result is not passed on to the script, unlike in Texture2D_Resize.
void Texture2D_Internal_ResizeWH(MonoObject* self, int32_t width, int32_t height)
{
    Texture2D* texture = ReadableTexture2DOrRaise(self);
    texture->Resize(width, height, texture->GetTextureFormat(), texture->GetMipmapCount() > 1);
}

bool Texture2D_Resize(MonoObject* self, int32_t width, int32_t height, int32_t format, bool hasMipMap)
{
    return Texture2DOrRaise(self)->Resize(width, height, TextureFormat(format), hasMipMap);
}

namespace
{
// Shared end of both LoadRawTextureData calls. Missing data is reported and ignored; a refusal by
// the texture becomes an exception only when the size explains it.
void LoadRawTextureDataOrRaise(Texture2D& texture, const uint8_t* data, int64_t size)
{
    if (data == nullptr || size == 0)
    {
        ErrorStringObject("No texture data provided to LoadRawTextureData", texture.GetInstanceID());
        return;
    }
    if (texture.LoadRawTextureData(data, size))
        return;
    // The cause is worked out after the refusal by comparing the bytes needed for all images with
    // those given. An image size of 4096 with one image and 1024 bytes supplied raises; a refusal
    // with enough bytes, or with no pixel block, returns without a raise.
    const SharedTextureData* block = texture.GetSharedTextureData();
    if (block != nullptr && int64_t(block->m_ImageSize) * block->m_ImageCount > size)
        RaiseKavriException("LoadRawTextureData: not enough data provided (will result in overread).");
}
}

void Texture2D_LoadRawTextureData_ImplArray(MonoObject* self, MonoArray* data)
{
    Texture2D* texture = ReadableTexture2DOrRaise(self);
    const uint32_t length = GetManagedArrayLength(data);
    // The element size is 1, so the array length is already the size in bytes. An empty array
    // becomes a null pointer, which takes the reported path.
    LoadRawTextureDataOrRaise(*texture, length != 0 ? static_cast<const uint8_t*>(GetManagedArrayElementAddress(data, 0, 1)) : nullptr, length);
}

void Texture2D_LoadRawTextureData_ImplPointer(MonoObject* self, const void* data, int32_t size)
{
    LoadRawTextureDataOrRaise(*ReadableTexture2DOrRaise(self), static_cast<const uint8_t*>(data), size);
}

// Does not raise for an unreadable texture: that case is logged, and the script still gets an
// array of the expected size. A texture without a pixel block gives an empty array.
MonoArray* Texture2D_GetRawTextureData(MonoObject* self)
{
    Texture2D* texture = Texture2DOrRaise(self);
    const SharedTextureData* block = texture->GetSharedTextureData();
    // The multiplication is widened first, because the total over all images can exceed 32 bits
    // even when one image does not.
    const int64_t size = block != nullptr ? int64_t(block->m_ImageSize) * block->m_ImageCount : 0;
    if (size > INT32_MAX)
        return nullptr;
    void* array = NewManagedArray(GetCommonManagedClasses().byteClass, 1, uint32_t(size));
    if (array == nullptr)
        return nullptr;
    // The block can state an image size while holding fewer bytes, so the stored size is compared
    // before copying to avoid reading past its end. When nothing is copied, the message is logged
    // only if the texture is unreadable; a readable one with no bytes returns silently.
    if (block != nullptr && int64_t(block->m_Data.size()) >= size && size != 0)
        std::memcpy(GetManagedArrayElementAddress(array, 0, 1), block->m_Data.data(), size_t(size));
    else if (!texture->IsReadable())
        ErrorStringObject("Texture needs to be marked as Read/Write to be able to GetRawTextureData in player", texture->GetInstanceID());
    return static_cast<MonoArray*>(array);
}

void Texture2D_INTERNAL_CALL_Compress(MonoObject* self, bool highQuality)
{
    Texture2DOrRaise(self)->Compress(highQuality);
}

// Works on the texture's existing id, so whatever refers to the texture by that id needs no
// change. Without a device the call does nothing.
void Texture2D_UpdateExternalTexture(MonoObject* self, void* nativeTexture)
{
    Texture2D* texture = Texture2DOrRaise(self);
    if (GfxDevice* device = GetGfxDevice())
        device->RegisterNativeTexture(texture->GetOwnTextureID(), nativeTexture, 2);
}

MonoObject* Texture2D_get_whiteTexture()
{
    return GetOrCreateScriptingWrapper(GetBuiltinWhiteTexture());
}

MonoObject* Texture2D_get_blackTexture()
{
    return GetOrCreateScriptingWrapper(GetBuiltinBlackTexture());
}

// Gathers the usable source textures, allocates one rectangle per input and lets PackTextures fill
// both the atlas and the rectangles. The atlas itself only has to exist; it is not checked for
// readability here.
MonoArray* Texture2D_PackTextures(MonoObject* self, MonoArray* textures, int32_t padding, int32_t maximumAtlasSize, bool makeNoLongerReadable)
{
    Texture2D* atlas = Texture2DOrRaise(self);
    const uint32_t count = GetManagedArrayLength(textures);
    dynamic_array<Texture2D*> natives(kMemTempAlloc);
    // Every slot starts as null, so entries skipped in the loop stay null instead of holding
    // garbage.
    natives.resize_initialized(count, nullptr);
    for (uint32_t i = 0; i < count; ++i)
    {
        MonoObject* element = nullptr;
        // The array elements are object references, so each is read as one pointer-sized value.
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
        // Stored under the input's own index, not appended, so that rectangle i still belongs to
        // texture i. With inputs A, null, B the slots are A, null, B and the script finds B's
        // rectangle at index 2.
        natives[i] = texture;
    }
    // The rectangles live in the managed array from the start and are written in place by the
    // packer, so no copy is needed afterwards. If packing fails, the array is simply dropped.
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
    // Both arguments are checked before the temporary arrays below exist, in keeping with the rule
    // that raises come before anything is owned.
    if (sizes == nullptr)
        RaiseArgumentNullException("sizes");
    if (results == nullptr)
        RaiseArgumentNullException("results");
    const uint32_t count = GetManagedArrayLength(sizes);
    dynamic_array<Vector2f> packed(kMemTempAlloc);
    packed.resize_uninitialized(count);
    // The sizes are copied into native memory, so packing does not work on the script's own array.
    if (count != 0)
        std::memcpy(packed.data(), GetManagedArrayElementAddress(sizes, 0, int(sizeof(Vector2f))), size_t(count) * sizeof(Vector2f));
    // Such a size fits nowhere and splits nothing: it is refused here rather than packed.
    for (uint32_t i = 0; i < count; ++i)
    {
        const Vector2f& size = packed[i];
        // Zero sizes pass this test; only negative, infinite and NaN values are refused. The first
        // bad entry ends the call, and its index is in the message.
        if (!std::isfinite(size.x) || !std::isfinite(size.y) || size.x < 0.0f || size.y < 0.0f)
        {
            ErrorString(Format("GenerateAtlas: size %u is negative or not finite", i).c_str());
            return false;
        }
    }
    dynamic_array<Vector2f> positions(kMemTempAlloc);
    dynamic_array<int32_t> atlasIndices(kMemTempAlloc);
    int32_t atlasCount = 0;
    // The packer may spread the sizes over several atlases, so its success alone is not enough: a
    // result of 2 atlases means they did not fit together and counts as false.
    if (!PackRectsIntoAtlases(packed, float(atlasSize), float(atlasSize), float(padding), positions, atlasIndices, atlasCount, nullptr) ||
        atlasCount != 1)
        return false;
    // The list is touched only now, after packing has succeeded, which is what keeps it unchanged
    // on the earlier false returns.
    void* items = PrepareManagedListItems(results, ClassOf(GetCoreScriptingClasses().rect), int(sizeof(Rectf)), count);
    if (items == nullptr)
        return false;
    for (uint32_t i = 0; i < count; ++i)
    {
        // Joins the packed position with the size as requested, so the padding is not part of the
        // rectangle. A 64x32 size placed at (10, 20) gives the rectangle 10, 20, 64, 32.
        const Rectf rect(positions[i].x, positions[i].y, packed[i].x, packed[i].y);
        std::memcpy(GetManagedArrayElementAddress(items, i, int(sizeof(Rectf))), &rect, sizeof(rect));
    }
    return true;
}

namespace
{
// Each entry is used twice, once for the script-side name and once for the C++ function, so the
// two tables cannot fall out of order. A new call needs its function and one entry here.
#define KAVRI_TEXTURE_CALLS(X) \
    X(get_masterTextureLimit) \
    X(set_masterTextureLimit) \
    X(get_anisotropicFiltering) \
    X(set_anisotropicFiltering) \
    X(SetGlobalAnisotropicFilteringLimits) \
    X(INTERNAL_get_texelSize) \
    X(get_filterMode) \
    X(set_filterMode) \
    X(get_anisoLevel) \
    X(set_anisoLevel) \
    X(get_mipMapBias) \
    X(set_mipMapBias) \
    X(get_wrapMode) \
    X(set_wrapMode) \
    X(get_wrapModeU) \
    X(set_wrapModeU) \
    X(get_wrapModeV) \
    X(set_wrapModeV) \
    X(get_wrapModeW) \
    X(set_wrapModeW) \
    X(GetNativeTextureID) \
    X(INTERNAL_CALL_GetNativeTexturePtr) \
    X(Internal_GetDimension) \
    X(Internal_GetWidth) \
    X(Internal_GetHeight)

// The same scheme for Texture2D: the entry Apply gives the name "KavriEngine.Texture2D::Apply" and
// the function Texture2D_Apply, so an entry must match both spellings exactly.
#define KAVRI_TEXTURE2D_CALLS(X) \
    X(Internal_Create) \
    X(get_format) \
    X(get_mipmapCount) \
    X(SetAllPixels32) \
    X(GetPixels32) \
    X(Apply) \
    X(INTERNAL_CALL_SetPixel) \
    X(INTERNAL_CALL_GetPixel) \
    X(INTERNAL_CALL_GetPixelBilinear) \
    X(SetPixels) \
    X(GetPixels) \
    X(SetBlockOfPixels32) \
    X(INTERNAL_CALL_ReadPixels) \
    X(Internal_ResizeWH) \
    X(Resize) \
    X(LoadRawTextureData_ImplArray) \
    X(LoadRawTextureData_ImplPointer) \
    X(GetRawTextureData) \
    X(INTERNAL_CALL_Compress) \
    X(UpdateExternalTexture) \
    X(get_whiteTexture) \
    X(get_blackTexture) \
    X(PackTextures) \
    X(GenerateAtlasInternal)

#define KAVRI_TEXTURE2D_CALL_NAME(call) "KavriEngine.Texture2D::" #call,
#define KAVRI_TEXTURE2D_CALL_FUNCTION(call) reinterpret_cast<const void*>(&Texture2D_##call),
#define KAVRI_TEXTURE_CALL_NAME(call) "KavriEngine.Texture::" #call,
#define KAVRI_TEXTURE_CALL_FUNCTION(call) reinterpret_cast<const void*>(&Texture_##call),
// The names end with a null entry; the functions have none and are matched to the names by
// position.
const char* const kTextureNames[] = {
    KAVRI_TEXTURE_CALLS(KAVRI_TEXTURE_CALL_NAME) KAVRI_TEXTURE2D_CALLS(KAVRI_TEXTURE2D_CALL_NAME) nullptr};
const void* const kTextureFunctions[] = {
    KAVRI_TEXTURE_CALLS(KAVRI_TEXTURE_CALL_FUNCTION) KAVRI_TEXTURE2D_CALLS(KAVRI_TEXTURE2D_CALL_FUNCTION)};
#undef KAVRI_TEXTURE_CALL_NAME
#undef KAVRI_TEXTURE_CALL_FUNCTION
#undef KAVRI_TEXTURE_CALLS
#undef KAVRI_TEXTURE2D_CALL_NAME
#undef KAVRI_TEXTURE2D_CALL_FUNCTION
#undef KAVRI_TEXTURE2D_CALLS
// The extra one is the null at the end of the names: 25 Texture and 24 Texture2D calls make 49
// functions and 50 names.
static_assert(sizeof(kTextureNames) / sizeof(kTextureNames[0]) == sizeof(kTextureFunctions) / sizeof(kTextureFunctions[0]) + 1);

// Runs during static initialization and only stores the registrar under the Texture group. The
// comma expression exists to give the call a value that can initialize a constant.
const bool s_TextureBindingsInstalled = (SetCoreInternalCallGroup(kCoreInternalCallsTexture, RegisterTextureBindings), true);
}

// One group covers several sets of bindings: after its own table this runs the render texture,
// texture kind and graphics copy registrars, which is how those get registered from here.
void RegisterTextureBindings()
{
    (void)s_TextureBindingsInstalled;
    RegisterBindingTable(kTextureNames, kTextureFunctions);
    RegisterRenderTextureBindings();
    RegisterTextureKindBindings();
    RegisterGraphicsCopyBindings();
}
