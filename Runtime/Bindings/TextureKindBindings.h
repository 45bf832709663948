// The internal calls of the cube, volume and array textures: KavriEngine.Cubemap,
// KavriEngine.Texture3D, KavriEngine.Texture2DArray and KavriEngine.CubemapArray. Creation runs the
// class's own checks (which report why they refuse) and raises the class's creation message after
// deleting the refused native texture; every pixel call and Apply starts with the readability
// check; the texture classes report bad faces, elements, levels and short arrays themselves.
// Registered by the Texture group's registrar.
#pragma once

#include "Runtime/Math/Color.h"
#include "Runtime/Mono/MonoFunctionNames.h"

#include <cstdint>

void RegisterTextureKindBindings();

// Cube maps: six faces (0 +X, 1 -X, 2 +Y, 3 -Y, 4 +Z, 5 -Z) of one square size.
void Cubemap_Internal_Create(MonoObject* self, int32_t size, int32_t format, bool mipmap, void* nativeTexture);
int32_t Cubemap_get_format(MonoObject* self);
int32_t Cubemap_get_mipmapCount(MonoObject* self);
void Cubemap_SmoothEdges(MonoObject* self, int32_t smoothRegionWidthInPixels);
void Cubemap_INTERNAL_CALL_SetPixel(MonoObject* self, int32_t face, int32_t x, int32_t y, const ColorRGBAf* color);
void Cubemap_INTERNAL_CALL_GetPixel(MonoObject* self, int32_t face, int32_t x, int32_t y, ColorRGBAf* color);
// A whole face level (size >> mip on each side, at least 1).
MonoArray* Cubemap_GetPixels(MonoObject* self, int32_t face, int32_t mipLevel);
void Cubemap_SetPixels(MonoObject* self, MonoArray* colors, int32_t face, int32_t mipLevel);
void Cubemap_Apply(MonoObject* self, bool updateMipmaps, bool makeNoLongerReadable);

// Volume textures: whole levels of width x height x depth texels.
void Texture3D_Internal_Create(MonoObject* self, int32_t width, int32_t height, int32_t depth, int32_t format, bool mipmap);
int32_t Texture3D_get_format(MonoObject* self);
int32_t Texture3D_get_depth(MonoObject* self);
MonoArray* Texture3D_GetPixels(MonoObject* self, int32_t mipLevel);
MonoArray* Texture3D_GetPixels32(MonoObject* self, int32_t mipLevel);
void Texture3D_SetPixels(MonoObject* self, MonoArray* colors, int32_t mipLevel);
void Texture3D_SetPixels32(MonoObject* self, MonoArray* colors, int32_t mipLevel);
void Texture3D_Apply(MonoObject* self, bool updateMipmaps, bool makeNoLongerReadable);

// 2D arrays: whole levels of one slice.
void Texture2DArray_Internal_Create(MonoObject* self, int32_t width, int32_t height, int32_t depth, int32_t format, bool mipmap, bool linear);
int32_t Texture2DArray_get_format(MonoObject* self);
int32_t Texture2DArray_get_depth(MonoObject* self);
MonoArray* Texture2DArray_GetPixels(MonoObject* self, int32_t arrayElement, int32_t mipLevel);
MonoArray* Texture2DArray_GetPixels32(MonoObject* self, int32_t arrayElement, int32_t mipLevel);
void Texture2DArray_SetPixels(MonoObject* self, MonoArray* colors, int32_t arrayElement, int32_t mipLevel);
void Texture2DArray_SetPixels32(MonoObject* self, MonoArray* colors, int32_t arrayElement, int32_t mipLevel);
void Texture2DArray_Apply(MonoObject* self, bool updateMipmaps, bool makeNoLongerReadable);

// Cube map arrays: whole levels of one face of one cube map.
void CubemapArray_Internal_Create(MonoObject* self, int32_t faceSize, int32_t cubemapCount, int32_t format, bool mipmap, bool linear);
int32_t CubemapArray_get_format(MonoObject* self);
int32_t CubemapArray_get_cubemapCount(MonoObject* self);
MonoArray* CubemapArray_GetPixels(MonoObject* self, int32_t face, int32_t arrayElement, int32_t mipLevel);
MonoArray* CubemapArray_GetPixels32(MonoObject* self, int32_t face, int32_t arrayElement, int32_t mipLevel);
void CubemapArray_SetPixels(MonoObject* self, MonoArray* colors, int32_t face, int32_t arrayElement, int32_t mipLevel);
void CubemapArray_SetPixels32(MonoObject* self, MonoArray* colors, int32_t face, int32_t arrayElement, int32_t mipLevel);
void CubemapArray_Apply(MonoObject* self, bool updateMipmaps, bool makeNoLongerReadable);
