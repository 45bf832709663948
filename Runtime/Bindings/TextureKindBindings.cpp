// KavriEngine.Cubemap, KavriEngine.Texture3D, KavriEngine.Texture2DArray and
// KavriEngine.CubemapArray. The bindings add the creation sequence, the readability check and the
// sizing of the arrays they return; the texture classes do the work and report refusals.
#include "Runtime/Bindings/TextureKindBindings.h"

#include "Runtime/Bindings/BindingRegistration.h"
#include "Runtime/Bindings/TextureBindings.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Mono/ManagedCall.h"
#include "Runtime/Textures/Cubemap.h"
#include "Runtime/Textures/CubemapArray.h"
#include "Runtime/Textures/Formats/TextureFormat.h"
#include "Runtime/Textures/Texture2DArray.h"
#include "Runtime/Textures/Texture3D.h"

#include <algorithm>
#include <cstdint>

namespace
{
// Used by Cubemap and Texture3D, with the same wording as the Texture2D binding; the two array
// kinds pass their own messages.
constexpr const char* kTextureCreationFailed = "Failed to create texture because of invalid parameters.";

// The common creation: a new native texture with an instance id, reset, then the class's own
// checks; a refused one is deleted before the raise, so nothing is left unbound.
template<class T, class Init>
T* CreateOrRaise(Init init, const char* failure)
{
    // Until Bind runs, the returned pointer is the only handle to the new texture, so a caller
    // must not raise or return in between.
    T* texture = KAVRI_NEW(T, kMemTexture)(kMemTexture, kCreateObjectDefault);
    Object::AssignInstanceID(texture);
    texture->Reset();
    // The init callable wraps the class's own InitTexture, whose parameters differ from kind to
    // kind; a false result means refused.
    if (!init(*texture))
    {
        DeleteObject(texture);
        // The message goes through "%s" so that it is printed as it is and never read as a format
        // pattern.
        RaiseKavriException("%s", failure);
    }
    return texture;
}

// Last step of every creation in this file. Settings that belong to the finished texture, such as
// the colour space of the array kinds, are stored before this call because OnLoaded runs here.
template<class T>
void Bind(MonoObject* self, T* texture)
{
    BindScriptingWrapper(self, texture);
    texture->OnLoaded();
}

int32_t ColorSpaceFor(bool linear)
{
    return int32_t(linear ? TextureColorSpace::kLinear : TextureColorSpace::kSRGB);
}

// Resolves the wrapper before testing readability, so a missing native texture raises the
// null-object exception and not the readability one. Pixel calls go through here; format, size and
// similar queries use NativeOrRaise directly and so work on unreadable textures.
template<class T>
T* ReadableOrRaise(MonoObject* self)
{
    T* texture = NativeOrRaise<T>(self);
    RaiseUnlessReadable(*texture);
    return texture;
}

// A level's side; a level outside 0..30 sizes the array as the smallest level (the texture then
// reports the level itself).
int64_t LevelSide(int32_t side, int32_t mipLevel)
{
    // Side 256 at level 3 gives 32, and side 4 at level 5 gives max(1, 0) = 1. The bounds also
    // keep the shift defined, as shifting a 32-bit value by a negative amount or by 32 and more is
    // not. The result is at least 1, so the arrays sized from it are never empty.
    return mipLevel >= 0 && mipLevel < 31 ? std::max(1, side >> mipLevel) : 1;
}

// Needs a non-null array with at least one element. Callers test for null, and LevelSide
// guarantees the element, which is why there is no count test as in the Texture2D calls.
ColorRGBAf* ColorsOf(MonoArray* array)
{
    return static_cast<ColorRGBAf*>(GetManagedArrayElementAddress(array, 0, int(sizeof(ColorRGBAf))));
}

ColorRGBA32* Colors32Of(MonoArray* array)
{
    return static_cast<ColorRGBA32*>(GetManagedArrayElementAddress(array, 0, int(sizeof(ColorRGBA32))));
}

// Caps an unsigned array length to the signed range the texture classes take, so a huge length
// cannot turn negative.
int32_t CountOf(uint32_t length)
{
    return int32_t(std::min<uint32_t>(length, INT32_MAX));
}

// The array textures' Apply: with makeNoLongerReadable the CPU copy goes after the upload.
template<class T>
void ApplyReadable(MonoObject* self, bool updateMipmaps, bool makeNoLongerReadable)
{
    // Checked once, before the flag below is changed; checking after MakeNoLongerReadable could
    // refuse the very Apply that was asked for.
    T* texture = ReadableOrRaise<T>(self);
    // Has to come before Apply, so that the upload already knows the CPU copy is not to be kept.
    if (makeNoLongerReadable)
        texture->MakeNoLongerReadable();
    texture->Apply(updateMipmaps);
}
}

// ---- Cubemap ----

void Cubemap_Internal_Create(MonoObject* self, int32_t size, int32_t format, bool mipmap, void* nativeTexture)
{
    // The lambda captures the parameters by reference, which is fine because CreateOrRaise calls
    // it before returning. The faces are square, so size is passed as both width and height. There
    // is no linear flag here, so the stored colour space is left as the initialization set it.
    Cubemap* cubemap = CreateOrRaise<Cubemap>(
        [&](Cubemap& texture) {
            return texture.InitTexture(size, size, TextureFormat(format), mipmap ? uint32_t(kTexture2DMipMaps) : 0u, 6, -1, nativeTexture, 4);
        },
        kTextureCreationFailed);
    Bind(self, cubemap);
}

int32_t Cubemap_get_format(MonoObject* self)
{
    return ToInt(NativeOrRaise<Cubemap>(self)->GetTextureFormat());
}

int32_t Cubemap_get_mipmapCount(MonoObject* self)
{
    return NativeOrRaise<Cubemap>(self)->GetMipmapCount();
}

// Has no readability check in the binding, unlike the pixel calls around it; the cubemap itself
// deals with a texture it cannot smooth.
void Cubemap_SmoothEdges(MonoObject* self, int32_t smoothRegionWidthInPixels)
{
    NativeOrRaise<Cubemap>(self)->SmoothEdges(smoothRegionWidthInPixels);
}

// The face and the coordinates are passed on unchecked, so only a missing or unreadable cubemap
// raises here.
void Cubemap_INTERNAL_CALL_SetPixel(MonoObject* self, int32_t face, int32_t x, int32_t y, const ColorRGBAf* color)
{
    ReadableOrRaise<Cubemap>(self)->SetPixel(face, x, y, *color);
}

void Cubemap_INTERNAL_CALL_GetPixel(MonoObject* self, int32_t face, int32_t x, int32_t y, ColorRGBAf* color)
{
    *color = ReadableOrRaise<Cubemap>(self)->GetPixel(face, x, y);
}

// Returns one face of one level. A cubemap 128 wide gives 32x32 = 1024 colours at level 2. For an
// invalid level the script still gets an array, sized for one colour, and the report comes from
// the cubemap.
MonoArray* Cubemap_GetPixels(MonoObject* self, int32_t face, int32_t mipLevel)
{
    Cubemap* cubemap = ReadableOrRaise<Cubemap>(self);
    const int64_t side = LevelSide(cubemap->GetDataWidth(), mipLevel);
    MonoArray* array = NewManagedColorArray(side * side);
    // An array exists only if side times side fitted 32 bits, so narrowing the side in the call is
    // lossless.
    if (array != nullptr)
        cubemap->GetPixels(0, 0, int32_t(side), int32_t(side), mipLevel, ColorsOf(array), face);
    return array;
}

// Always writes the whole face of the level. The number of colours travels with the rectangle, so
// the cubemap can compare it with side times side; a null array arrives as a null pointer and 0.
void Cubemap_SetPixels(MonoObject* self, MonoArray* colors, int32_t face, int32_t mipLevel)
{
    Cubemap* cubemap = ReadableOrRaise<Cubemap>(self);
    const int32_t side = int32_t(LevelSide(cubemap->GetDataWidth(), mipLevel));
    uint32_t count = 0;
    const ColorRGBAf* pixels = ManagedColors(colors, count);
    cubemap->SetPixels(0, 0, side, side, CountOf(count), pixels, mipLevel, face);
}

void Cubemap_Apply(MonoObject* self, bool updateMipmaps, bool makeNoLongerReadable)
{
    // The cube's own mip rebuild and upload run under Texture2D's Apply.
    ReadableOrRaise<Cubemap>(self)->Apply(updateMipmaps, makeNoLongerReadable);
}

// ---- Texture3D ----

void Texture3D_Internal_Create(MonoObject* self, int32_t width, int32_t height, int32_t depth, int32_t format, bool mipmap)
{
    Texture3D* volume = CreateOrRaise<Texture3D>(
        [&](Texture3D& texture) { return texture.InitTexture(width, height, depth, TextureFormat(format), mipmap); },
        kTextureCreationFailed);
    Bind(self, volume);
}

int32_t Texture3D_get_format(MonoObject* self)
{
    return ToInt(NativeOrRaise<Texture3D>(self)->GetTextureFormat());
}

int32_t Texture3D_get_depth(MonoObject* self)
{
    return NativeOrRaise<Texture3D>(self)->GetDepth();
}

namespace
{
// Each axis is halved and held at 1 by itself, so a flat volume keeps a valid size at small
// levels: 64x32x16 gives 4 * 2 * 1 = 8 colours at level 4 and 2 * 1 * 1 = 2 at level 5.
int64_t VolumeLevelCount(const Texture3D& volume, int32_t mipLevel)
{
    // LevelSide returns 64-bit values, so the product of three sides is not cut to 32 bits before
    // the array helper checks its range.
    return LevelSide(volume.GetWidth(), mipLevel) * LevelSide(volume.GetHeight(), mipLevel) * LevelSide(volume.GetDepth(), mipLevel);
}
}

// The volume's GetPixels is given no count, so the array must be sized by VolumeLevelCount to
// match what the volume writes for that level.
MonoArray* Texture3D_GetPixels(MonoObject* self, int32_t mipLevel)
{
    Texture3D* volume = ReadableOrRaise<Texture3D>(self);
    MonoArray* array = NewManagedColorArray(VolumeLevelCount(*volume, mipLevel));
    if (array != nullptr)
        volume->GetPixels(ColorsOf(array), mipLevel);
    return array;
}

// Same sizing as the float version, with byte colours; the element class and the pointer type have
// to change together.
MonoArray* Texture3D_GetPixels32(MonoObject* self, int32_t mipLevel)
{
    Texture3D* volume = ReadableOrRaise<Texture3D>(self);
    MonoArray* array = NewManagedColor32Array(VolumeLevelCount(*volume, mipLevel));
    if (array != nullptr)
        volume->GetPixels32(Colors32Of(array), mipLevel);
    return array;
}

// The size check belongs to the volume, which gets the count before the pixels. The array textures
// take these two in the opposite order.
void Texture3D_SetPixels(MonoObject* self, MonoArray* colors, int32_t mipLevel)
{
    Texture3D* volume = ReadableOrRaise<Texture3D>(self);
    uint32_t count = 0;
    const ColorRGBAf* pixels = ManagedColors(colors, count);
    volume->SetPixels(CountOf(count), pixels, mipLevel);
}

void Texture3D_SetPixels32(MonoObject* self, MonoArray* colors, int32_t mipLevel)
{
    Texture3D* volume = ReadableOrRaise<Texture3D>(self);
    uint32_t count = 0;
    const ColorRGBA32* pixels = ManagedColors32(colors, count);
    volume->SetPixels32(CountOf(count), pixels, mipLevel);
}

void Texture3D_Apply(MonoObject* self, bool updateMipmaps, bool makeNoLongerReadable)
{
    ApplyReadable<Texture3D>(self, updateMipmaps, makeNoLongerReadable);
}

// ---- Texture2DArray ----

void Texture2DArray_Internal_Create(MonoObject* self, int32_t width, int32_t height, int32_t depth, int32_t format, bool mipmap, bool linear)
{
    // The format is handed over as the plain integer from the script, without the cast to
    // TextureFormat used for cubemaps and volumes.
    Texture2DArray* array = CreateOrRaise<Texture2DArray>(
        [&](Texture2DArray& texture) { return texture.InitTexture(width, height, depth, format, mipmap); },
        "Failed to create 2D array texture because of invalid parameters.");
    // Stored between creation and Bind, so it is in place when OnLoaded runs.
    array->SetStoredColorSpace(ColorSpaceFor(linear));
    Bind(self, array);
}

int32_t Texture2DArray_get_format(MonoObject* self)
{
    return NativeOrRaise<Texture2DArray>(self)->GetFormat();
}

int32_t Texture2DArray_get_depth(MonoObject* self)
{
    return NativeOrRaise<Texture2DArray>(self)->GetDepth();
}

namespace
{
// Counts one slice only; the depth is left out because the pixel calls address a single array
// element. A 256x128 array gives 128 * 64 = 8192 colours at level 1, whatever its depth.
int64_t SliceLevelCount(const Texture2DArray& array, int32_t mipLevel)
{
    return LevelSide(array.GetWidth(), mipLevel) * LevelSide(array.GetHeight(), mipLevel);
}
}

// The element index is not checked here: an array is allocated for any index, and the texture
// receives the index with the count to judge it.
MonoArray* Texture2DArray_GetPixels(MonoObject* self, int32_t arrayElement, int32_t mipLevel)
{
    Texture2DArray* texture = ReadableOrRaise<Texture2DArray>(self);
    const int64_t count = SliceLevelCount(*texture, mipLevel);
    MonoArray* array = NewManagedColorArray(count);
    // When the array is null the texture is not called at all, and the script receives null.
    if (array != nullptr)
        texture->GetPixels(int32_t(count), ColorsOf(array), arrayElement, mipLevel);
    return array;
}

MonoArray* Texture2DArray_GetPixels32(MonoObject* self, int32_t arrayElement, int32_t mipLevel)
{
    Texture2DArray* texture = ReadableOrRaise<Texture2DArray>(self);
    const int64_t count = SliceLevelCount(*texture, mipLevel);
    MonoArray* array = NewManagedColor32Array(count);
    if (array != nullptr)
        texture->GetPixels32(int32_t(count), Colors32Of(array), arrayElement, mipLevel);
    return array;
}

// The length is passed on as it is, not compared with SliceLevelCount here, so refusing a wrong
// number of colours is the texture's task.
void Texture2DArray_SetPixels(MonoObject* self, MonoArray* colors, int32_t arrayElement, int32_t mipLevel)
{
    Texture2DArray* texture = ReadableOrRaise<Texture2DArray>(self);
    uint32_t count = 0;
    const ColorRGBAf* pixels = ManagedColors(colors, count);
    texture->SetPixels(pixels, CountOf(count), arrayElement, mipLevel);
}

void Texture2DArray_SetPixels32(MonoObject* self, MonoArray* colors, int32_t arrayElement, int32_t mipLevel)
{
    Texture2DArray* texture = ReadableOrRaise<Texture2DArray>(self);
    uint32_t count = 0;
    const ColorRGBA32* pixels = ManagedColors32(colors, count);
    texture->SetPixels32(pixels, CountOf(count), arrayElement, mipLevel);
}

void Texture2DArray_Apply(MonoObject* self, bool updateMipmaps, bool makeNoLongerReadable)
{
    ApplyReadable<Texture2DArray>(self, updateMipmaps, makeNoLongerReadable);
}

// ---- CubemapArray ----

void CubemapArray_Internal_Create(MonoObject* self, int32_t faceSize, int32_t cubemapCount, int32_t format, bool mipmap, bool linear)
{
    // A cubemap array has square faces, so faceSize serves as width and height, and the third
    // argument counts whole cubemaps and not single faces.
    CubemapArray* array = CreateOrRaise<CubemapArray>(
        [&](CubemapArray& texture) { return texture.InitTexture(faceSize, faceSize, cubemapCount, format, mipmap); },
        "Failed to create cubemap array texture because of invalid parameters.");
    array->SetStoredColorSpace(ColorSpaceFor(linear));
    Bind(self, array);
}

int32_t CubemapArray_get_format(MonoObject* self)
{
    return NativeOrRaise<CubemapArray>(self)->GetFormat();
}

int32_t CubemapArray_get_cubemapCount(MonoObject* self)
{
    return NativeOrRaise<CubemapArray>(self)->GetCubemapCount();
}

// One face of one cubemap at one level: face size 64 at level 1 gives 32 * 32 = 1024 colours. The
// face and the array element together choose the image, and neither is checked here.
MonoArray* CubemapArray_GetPixels(MonoObject* self, int32_t face, int32_t arrayElement, int32_t mipLevel)
{
    CubemapArray* texture = ReadableOrRaise<CubemapArray>(self);
    const int64_t side = LevelSide(texture->GetWidth(), mipLevel);
    MonoArray* array = NewManagedColorArray(side * side);
    if (array != nullptr)
        texture->GetPixels(int32_t(side * side), ColorsOf(array), face, arrayElement, mipLevel);
    return array;
}

// Allocates and fills as the float version does, with byte colours; the count passed on equals the
// array's length.
MonoArray* CubemapArray_GetPixels32(MonoObject* self, int32_t face, int32_t arrayElement, int32_t mipLevel)
{
    CubemapArray* texture = ReadableOrRaise<CubemapArray>(self);
    const int64_t side = LevelSide(texture->GetWidth(), mipLevel);
    MonoArray* array = NewManagedColor32Array(side * side);
    if (array != nullptr)
        texture->GetPixels32(int32_t(side * side), Colors32Of(array), face, arrayElement, mipLevel);
    return array;
}

// The face comes before the array element, as in the getters; both are plain integers, so swapping
// them would compile without a warning.
void CubemapArray_SetPixels(MonoObject* self, MonoArray* colors, int32_t face, int32_t arrayElement, int32_t mipLevel)
{
    CubemapArray* texture = ReadableOrRaise<CubemapArray>(self);
    uint32_t count = 0;
    const ColorRGBAf* pixels = ManagedColors(colors, count);
    texture->SetPixels(pixels, CountOf(count), face, arrayElement, mipLevel);
}

void CubemapArray_SetPixels32(MonoObject* self, MonoArray* colors, int32_t face, int32_t arrayElement, int32_t mipLevel)
{
    CubemapArray* texture = ReadableOrRaise<CubemapArray>(self);
    uint32_t count = 0;
    const ColorRGBA32* pixels = ManagedColors32(colors, count);
    texture->SetPixels32(pixels, CountOf(count), face, arrayElement, mipLevel);
}

void CubemapArray_Apply(MonoObject* self, bool updateMipmaps, bool makeNoLongerReadable)
{
    ApplyReadable<CubemapArray>(self, updateMipmaps, makeNoLongerReadable);
}

namespace
{
// Entries carry the class as well as the call, because one pair of tables serves all four classes.
// Cubemap has its own list since its calls differ: it has no byte-colour pixel calls but adds the
// mip count and edge smoothing.
#define KAVRI_CUBEMAP_CALLS(X) \
    X(Cubemap, Internal_Create) \
    X(Cubemap, get_format) \
    X(Cubemap, get_mipmapCount) \
    X(Cubemap, SmoothEdges) \
    X(Cubemap, INTERNAL_CALL_SetPixel) \
    X(Cubemap, INTERNAL_CALL_GetPixel) \
    X(Cubemap, GetPixels) \
    X(Cubemap, SetPixels) \
    X(Cubemap, Apply)

// Texture3D, Texture2DArray and CubemapArray answer the same eight names, the size query aside.
#define KAVRI_LEVEL_TEXTURE_CALLS(X, Class, sizeQuery) \
    X(Class, Internal_Create) \
    X(Class, get_format) \
    X(Class, sizeQuery) \
    X(Class, GetPixels) \
    X(Class, GetPixels32) \
    X(Class, SetPixels) \
    X(Class, SetPixels32) \
    X(Class, Apply)

// Fixes the order of both tables. A new class needs its list added here, and functions named
// Class_call for each entry.
#define KAVRI_TEXTURE_KIND_CALLS(X) \
    KAVRI_CUBEMAP_CALLS(X) \
    KAVRI_LEVEL_TEXTURE_CALLS(X, Texture3D, get_depth) \
    KAVRI_LEVEL_TEXTURE_CALLS(X, Texture2DArray, get_depth) \
    KAVRI_LEVEL_TEXTURE_CALLS(X, CubemapArray, get_cubemapCount)

// Builds the script-side name, for example "KavriEngine.Texture3D::get_depth" from Texture3D and
// get_depth; the next macro pastes the same pair into Texture3D_get_depth.
#define KAVRI_TEXTURE_KIND_CALL_NAME(Class, call) "KavriEngine." #Class "::" #call,
#define KAVRI_TEXTURE_KIND_CALL_FUNCTION(Class, call) reinterpret_cast<const void*>(&Class##_##call),
// The trailing null belongs to the names only and marks where the table ends.
const char* const kTextureKindNames[] = {KAVRI_TEXTURE_KIND_CALLS(KAVRI_TEXTURE_KIND_CALL_NAME) nullptr};
const void* const kTextureKindFunctions[] = {KAVRI_TEXTURE_KIND_CALLS(KAVRI_TEXTURE_KIND_CALL_FUNCTION)};
#undef KAVRI_TEXTURE_KIND_CALL_NAME
#undef KAVRI_TEXTURE_KIND_CALL_FUNCTION
#undef KAVRI_TEXTURE_KIND_CALLS
#undef KAVRI_LEVEL_TEXTURE_CALLS
#undef KAVRI_CUBEMAP_CALLS
// 9 cubemap calls and 3 times 8 for the other kinds make 33 functions, against 34 names with the
// null at the end.
static_assert(sizeof(kTextureKindNames) / sizeof(kTextureKindNames[0]) == sizeof(kTextureKindFunctions) / sizeof(kTextureKindFunctions[0]) + 1);
}

// Installs nothing by itself at startup: RegisterTextureBindings calls it as part of the Texture
// group.
void RegisterTextureKindBindings()
{
    RegisterBindingTable(kTextureKindNames, kTextureKindFunctions);
}
