// The internal calls of KavriEngine.RenderTexture (creation from scripts and the description's
// size, colour format, depth bits and sRGB flag) and of KavriEngine.CustomRenderTexture (its
// settings, requests and update zones). A managed texture without a native one raises the
// null-object exception; "GetUpdateZonesInternal" raises "updateZones is null" for a null list
// before that. Registered by the Texture group's registrar.
#pragma once

#include "Runtime/GfxDevice/RenderTextureDesc.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Mono/MonoFunctionNames.h"
#include "Runtime/Mono/ScriptingString.h"

#include <cstdint>

void RegisterRenderTextureBindings();

struct RenderSurfaceBase;
// A render texture's surface as scripts hold it.
struct ScriptRenderBuffer
{
    int32_t renderTextureInstanceID;
    RenderSurfaceBase* surface;
};

void RenderTexture_Internal_CreateRenderTexture(MonoObject* self);
int32_t RenderTexture_Internal_GetWidth(MonoObject* self);
void RenderTexture_Internal_SetWidth(MonoObject* self, int32_t width);
int32_t RenderTexture_Internal_GetHeight(MonoObject* self);
void RenderTexture_Internal_SetHeight(MonoObject* self, int32_t height);
int32_t RenderTexture_get_format(MonoObject* self);
void RenderTexture_set_format(MonoObject* self, int32_t format);
// Bits 0, 16 or 24; the setter takes 0 or less as none, up to 16 as 16 and more as 24.
int32_t RenderTexture_get_depth(MonoObject* self);
void RenderTexture_set_depth(MonoObject* self, int32_t bits);
bool RenderTexture_get_sRGB(MonoObject* self);
// The description's other values and flags; the setters refuse changes to a created texture.
void RenderTexture_Internal_SetSRGBReadWrite(MonoObject* self, bool sRGB);
int32_t RenderTexture_get_antiAliasing(MonoObject* self);
void RenderTexture_set_antiAliasing(MonoObject* self, int32_t samples);
int32_t RenderTexture_get_volumeDepth(MonoObject* self);
void RenderTexture_set_volumeDepth(MonoObject* self, int32_t depth);
int32_t RenderTexture_get_memorylessMode(MonoObject* self);
void RenderTexture_set_memorylessMode(MonoObject* self, int32_t mode);
bool RenderTexture_get_bindTextureMS(MonoObject* self);
void RenderTexture_set_bindTextureMS(MonoObject* self, bool bindMS);
bool RenderTexture_get_enableRandomWrite(MonoObject* self);
void RenderTexture_set_enableRandomWrite(MonoObject* self, bool enable);
bool RenderTexture_get_useMipMap(MonoObject* self);
void RenderTexture_set_useMipMap(MonoObject* self, bool mipMap);
bool RenderTexture_get_autoGenerateMips(MonoObject* self);
void RenderTexture_set_autoGenerateMips(MonoObject* self, bool generate);
// Only where the device scales render targets dynamically.
bool RenderTexture_get_useDynamicScale(MonoObject* self);
void RenderTexture_set_useDynamicScale(MonoObject* self, bool dynamicScale);
int32_t RenderTexture_Internal_GetVRUsage(MonoObject* self);
void RenderTexture_Internal_SetVRUsage(MonoObject* self, int32_t usage);
int32_t RenderTexture_Internal_GetDimension(MonoObject* self);
void RenderTexture_Internal_SetDimension(MonoObject* self, int32_t dimension);
bool RenderTexture_get_isCubemap(MonoObject* self);
void RenderTexture_set_isCubemap(MonoObject* self, bool cube);
bool RenderTexture_get_isVolume(MonoObject* self);
void RenderTexture_set_isVolume(MonoObject* self, bool volume);
// Both sizes 0 or powers of two; the setter, like set_enabled, does nothing (always enabled).
bool RenderTexture_get_isPowerOfTwo(MonoObject* self);
void RenderTexture_set_isPowerOfTwo(MonoObject* self, bool powerOfTwo);
bool RenderTexture_get_enabled(MonoObject* self);
void RenderTexture_set_enabled(MonoObject* self, bool enabled);
// The device surfaces.
bool RenderTexture_INTERNAL_CALL_IsCreated(MonoObject* self);
bool RenderTexture_INTERNAL_CALL_Create(MonoObject* self);
void RenderTexture_INTERNAL_CALL_Release(MonoObject* self);
void RenderTexture_INTERNAL_CALL_DiscardContents(MonoObject* self);
void RenderTexture_DiscardContents(MonoObject* self, bool discardColor, bool discardDepth);
void RenderTexture_INTERNAL_CALL_GenerateMips(MonoObject* self);
// The device hears that the contents are to be kept across the next rendering into the texture.
void RenderTexture_INTERNAL_CALL_MarkRestoreExpected(MonoObject* self);
// The texture as a global shader texture of that name (scale 1, offset 0); the name is taken
// before the texture is checked.
void RenderTexture_SetGlobalShaderProperty(MonoObject* self, ScriptingStringPtr propertyName);
// The temporary pool's current VR usage (its stereo set-up mode).
int32_t RenderTexture_GetActiveVRUsage();
// Null or a destroyed texture asks about the back buffer.
bool RenderTexture_SupportsStencil(MonoObject* texture);
// The twelve description values as they are stored.
void RenderTexture_INTERNAL_CALL_GetDescriptor(MonoObject* self, RenderTextureDesc* desc);
void RenderTexture_INTERNAL_CALL_SetRenderTextureDescriptor(MonoObject* self, const RenderTextureDesc* desc);
// The temporary pool: null when it gives none; releasing null, or a texture it did not hand out
// (reported by the pool), changes nothing.
MonoObject* RenderTexture_INTERNAL_CALL_GetTemporary_Internal(const RenderTextureDesc* desc);
void RenderTexture_ReleaseTemporary(MonoObject* temporary);
// The current colour target; null for the back buffer.
MonoObject* RenderTexture_get_active();
void RenderTexture_set_active(MonoObject* texture);
void RenderTexture_INTERNAL_CALL_GetNativeDepthBufferPtr(MonoObject* self, void** pointer);
// The surfaces, made first when missing; a destroyed texture gives {0, null} without raising.
void RenderTexture_GetColorBuffer(MonoObject* self, ScriptRenderBuffer* buffer);
void RenderTexture_GetDepthBuffer(MonoObject* self, ScriptRenderBuffer* buffer);
// Into the target when it has a native texture, else into this texture.
void RenderTexture_Internal_ResolveAntiAliasedSurface(MonoObject* self, MonoObject* target);

// readWrite 0 (default) reads and writes sRGB exactly when the active colour space is linear,
// otherwise exactly when it is 2.
void CustomRenderTexture_Internal_CreateCustomRenderTexture(MonoObject* self, int32_t readWrite);
MonoObject* CustomRenderTexture_get_material(MonoObject* self);
void CustomRenderTexture_set_material(MonoObject* self, MonoObject* material);
MonoObject* CustomRenderTexture_get_initializationMaterial(MonoObject* self);
void CustomRenderTexture_set_initializationMaterial(MonoObject* self, MonoObject* material);
MonoObject* CustomRenderTexture_get_initializationTexture(MonoObject* self);
void CustomRenderTexture_set_initializationTexture(MonoObject* self, MonoObject* texture);
int32_t CustomRenderTexture_get_initializationSource(MonoObject* self);
void CustomRenderTexture_set_initializationSource(MonoObject* self, int32_t source);
void CustomRenderTexture_INTERNAL_get_initializationColor(MonoObject* self, ColorRGBAf* color);
void CustomRenderTexture_INTERNAL_set_initializationColor(MonoObject* self, const ColorRGBAf* color);
int32_t CustomRenderTexture_get_updateMode(MonoObject* self);
void CustomRenderTexture_set_updateMode(MonoObject* self, int32_t mode);
int32_t CustomRenderTexture_get_initializationMode(MonoObject* self);
void CustomRenderTexture_set_initializationMode(MonoObject* self, int32_t mode);
int32_t CustomRenderTexture_get_updateZoneSpace(MonoObject* self);
void CustomRenderTexture_set_updateZoneSpace(MonoObject* self, int32_t space);
int32_t CustomRenderTexture_get_shaderPass(MonoObject* self);
void CustomRenderTexture_set_shaderPass(MonoObject* self, int32_t pass);
uint32_t CustomRenderTexture_get_cubemapFaceMask(MonoObject* self);
void CustomRenderTexture_set_cubemapFaceMask(MonoObject* self, uint32_t mask);
bool CustomRenderTexture_get_doubleBuffered(MonoObject* self);
void CustomRenderTexture_set_doubleBuffered(MonoObject* self, bool doubleBuffered);
bool CustomRenderTexture_get_wrapUpdateZones(MonoObject* self);
void CustomRenderTexture_set_wrapUpdateZones(MonoObject* self, bool wrap);
void CustomRenderTexture_Initialize(MonoObject* self);
void CustomRenderTexture_Update(MonoObject* self, int32_t count);
void CustomRenderTexture_ClearUpdateZones(MonoObject* self);
void CustomRenderTexture_GetUpdateZonesInternal(MonoObject* self, MonoObject* updateZones);
// A null array passes no zones.
void CustomRenderTexture_SetUpdateZonesInternal(MonoObject* self, MonoArray* zones);
