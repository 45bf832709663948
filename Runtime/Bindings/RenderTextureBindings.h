// The internal calls of KavriEngine.RenderTexture (creation from scripts and the description's
// size, colour format, depth bits and sRGB flag) and of KavriEngine.CustomRenderTexture (its
// settings, requests and update zones). A managed texture without a native one raises the
// null-object exception; "GetUpdateZonesInternal" raises "updateZones is null" for a null list
// before that. Registered by the Texture group's registrar.
#pragma once

#include "Runtime/Math/Color.h"
#include "Runtime/Mono/MonoFunctionNames.h"

#include <cstdint>

void RegisterRenderTextureBindings();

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
