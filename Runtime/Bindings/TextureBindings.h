// The internal calls of KavriEngine.Texture and KavriEngine.Texture2D: sizes, creation from
// scripts, the CPU pixels, raw data, resizing, compression, the upload, the built-in white and
// black textures, and atlases of textures and of sizes.
// A managed texture without a native one raises the null-object exception first; pixel calls on
// a texture that is not readable raise the engine exception before they touch it.
#pragma once

#include "Runtime/Math/Color.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Mono/MonoFunctionNames.h"

#include <cstdint>

class Texture;

// What every texture binding shares: the readability check in front of pixel calls, which raises
// the engine exception naming the texture, and new managed arrays of float or byte colours (null
// when the count is negative or does not fit 32 bits).
void RaiseUnlessReadable(const Texture& texture);
MonoArray* NewManagedColorArray(int64_t count);
MonoArray* NewManagedColor32Array(int64_t count);
// The elements of a managed colour array and their count; null and 0 for a null or empty array.
const ColorRGBAf* ManagedColors(MonoArray* colors, uint32_t& count);
const ColorRGBA32* ManagedColors32(MonoArray* colors, uint32_t& count);

// The registrar of the core table's Texture group; it runs the render texture calls too
// (installed by static registration).
void RegisterTextureBindings();

// The process-wide texture policies; the limit's setter reloads every texture.
int32_t Texture_get_masterTextureLimit();
void Texture_set_masterTextureLimit(int32_t limit);
int32_t Texture_get_anisotropicFiltering();
void Texture_set_anisotropicFiltering(int32_t mode);
void Texture_SetGlobalAnisotropicFilteringLimits(int32_t forcedMin, int32_t globalMax);
// A texture's sampler settings, through its setters, which apply only a real change.
void Texture_INTERNAL_get_texelSize(MonoObject* self, Vector2f* size);
int32_t Texture_get_filterMode(MonoObject* self);
void Texture_set_filterMode(MonoObject* self, int32_t mode);
int32_t Texture_get_anisoLevel(MonoObject* self);
void Texture_set_anisoLevel(MonoObject* self, int32_t level);
float Texture_get_mipMapBias(MonoObject* self);
void Texture_set_mipMapBias(MonoObject* self, float bias);
// The U mode; the setter sets all three.
int32_t Texture_get_wrapMode(MonoObject* self);
void Texture_set_wrapMode(MonoObject* self, int32_t mode);
int32_t Texture_get_wrapModeU(MonoObject* self);
void Texture_set_wrapModeU(MonoObject* self, int32_t mode);
int32_t Texture_get_wrapModeV(MonoObject* self);
void Texture_set_wrapModeV(MonoObject* self, int32_t mode);
int32_t Texture_get_wrapModeW(MonoObject* self);
void Texture_set_wrapModeW(MonoObject* self, int32_t mode);
// The device's native handle of the texture.
int32_t Texture_GetNativeTextureID(MonoObject* self);
void Texture_INTERNAL_CALL_GetNativeTexturePtr(MonoObject* self, void** pointer);
int32_t Texture_Internal_GetDimension(MonoObject* texture);
int32_t Texture_Internal_GetWidth(MonoObject* texture);
int32_t Texture_Internal_GetHeight(MonoObject* texture);

// A refused size or format is logged by the texture and raises "Failed to create texture because
// of invalid parameters." after the native texture is deleted.
void Texture2D_Internal_Create(MonoObject* self, int32_t width, int32_t height, int32_t format, bool mipmap, bool linear, void* nativeTexture);
int32_t Texture2D_get_format(MonoObject* self);
int32_t Texture2D_get_mipmapCount(MonoObject* self);
void Texture2D_SetAllPixels32(MonoObject* self, MonoArray* colors, int32_t mipLevel);
MonoArray* Texture2D_GetPixels32(MonoObject* self, int32_t mipLevel);
void Texture2D_Apply(MonoObject* self, bool updateMipmaps, bool makeNoLongerReadable);
void Texture2D_INTERNAL_CALL_SetPixel(MonoObject* self, int32_t x, int32_t y, const ColorRGBAf* color);
void Texture2D_INTERNAL_CALL_GetPixel(MonoObject* self, int32_t x, int32_t y, ColorRGBAf* color);
void Texture2D_INTERNAL_CALL_GetPixelBilinear(MonoObject* self, float u, float v, ColorRGBAf* color);
void Texture2D_SetPixels(MonoObject* self, int32_t x, int32_t y, int32_t blockWidth, int32_t blockHeight, MonoArray* colors, int32_t mipLevel);
// Null for a block whose pixel count is negative or does not fit 32 bits.
MonoArray* Texture2D_GetPixels(MonoObject* self, int32_t x, int32_t y, int32_t blockWidth, int32_t blockHeight, int32_t mipLevel);
// The level must exist and the array hold the whole block; either failure is reported.
void Texture2D_SetBlockOfPixels32(MonoObject* self, int32_t x, int32_t y, int32_t blockWidth, int32_t blockHeight, MonoArray* colors, int32_t mipLevel);
// A rectangle of the current render target into level 0 at the destination, clipped against the
// target and the texture; the rows are flipped when the device renders with a flipped projection.
void Texture2D_INTERNAL_CALL_ReadPixels(MonoObject* self, const Rectf* source, int32_t destX, int32_t destY, bool recalculateMipMaps);
void Texture2D_Internal_ResizeWH(MonoObject* self, int32_t width, int32_t height);
// No readability check.
bool Texture2D_Resize(MonoObject* self, int32_t width, int32_t height, int32_t format, bool hasMipMap);
// No data is reported; too little for the image raises "LoadRawTextureData: not enough data
// provided (will result in overread)."
void Texture2D_LoadRawTextureData_ImplArray(MonoObject* self, MonoArray* data);
void Texture2D_LoadRawTextureData_ImplPointer(MonoObject* self, const void* data, int32_t size);
MonoArray* Texture2D_GetRawTextureData(MonoObject* self);
void Texture2D_INTERNAL_CALL_Compress(MonoObject* self, bool highQuality);
// The device binds the texture's id to the native texture instead.
void Texture2D_UpdateExternalTexture(MonoObject* self, void* nativeTexture);
MonoObject* Texture2D_get_whiteTexture();
MonoObject* Texture2D_get_blackTexture();
// Null and unreadable textures (the latter reported) get empty rectangles; null on failure.
MonoArray* Texture2D_PackTextures(MonoObject* self, MonoArray* textures, int32_t padding, int32_t maximumAtlasSize, bool makeNoLongerReadable);
// True when every size fits one square atlas of atlasSize; the list then holds one rectangle per
// size in pixels. Sizes that are negative or not finite are refused (reported) before packing;
// on false the list is untouched.
bool Texture2D_GenerateAtlasInternal(MonoArray* sizes, int32_t padding, int32_t atlasSize, MonoObject* results);
