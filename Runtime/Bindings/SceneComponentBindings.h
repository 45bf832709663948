// The property calls of two scene components: KavriEngine.Projector (the projection values, each
// store followed by the projector's consistency check, the ignored layers and the material, which
// re-keys a registered projector) and KavriEngine.LensFlare (brightness, fade speed, colour and
// flare, each pushed to the flare manager's entry of a registered source). A managed object without
// a native one raises the null-object exception.
#pragma once

#include "Runtime/Math/Color.h"
#include "Runtime/Mono/MonoFunctionNames.h"

// Run by the OcclusionPortal group's registrar, which carries the scene components' calls.
void RegisterProjectorBindings();
void RegisterLensFlareBindings();

float Projector_get_nearClipPlane(MonoObject* self);
void Projector_set_nearClipPlane(MonoObject* self, float value);
float Projector_get_farClipPlane(MonoObject* self);
void Projector_set_farClipPlane(MonoObject* self, float value);
float Projector_get_fieldOfView(MonoObject* self);
void Projector_set_fieldOfView(MonoObject* self, float value);
float Projector_get_aspectRatio(MonoObject* self);
void Projector_set_aspectRatio(MonoObject* self, float value);
bool Projector_get_orthographic(MonoObject* self);
void Projector_set_orthographic(MonoObject* self, bool value);
float Projector_get_orthographicSize(MonoObject* self);
void Projector_set_orthographicSize(MonoObject* self, float value);
int32_t Projector_get_ignoreLayers(MonoObject* self);
void Projector_set_ignoreLayers(MonoObject* self, int32_t value);
MonoObject* Projector_get_material(MonoObject* self);
void Projector_set_material(MonoObject* self, MonoObject* material);

float LensFlare_get_brightness(MonoObject* self);
void LensFlare_set_brightness(MonoObject* self, float value);
float LensFlare_get_fadeSpeed(MonoObject* self);
void LensFlare_set_fadeSpeed(MonoObject* self, float value);
void LensFlare_get_color_Injected(MonoObject* self, ColorRGBAf* result);
void LensFlare_set_color_Injected(MonoObject* self, const ColorRGBAf* value);
MonoObject* LensFlare_get_flare(MonoObject* self);
void LensFlare_set_flare(MonoObject* self, MonoObject* flare);
