// The internal calls of KavriEngine.Rendering.GraphicsSettings that carry plain values: the
// default transparency sort, the light flags, the built-in shader modes and the tier's shader
// defines, each on the graphics settings manager. The registrar of the GraphicsSettings group
// also registers the quality settings' calls.
#pragma once

#include "Runtime/Math/Vector3.h"

#include <cstdint>

void RegisterGraphicsSettingsBindings();

int32_t GraphicsSettings_get_transparencySortMode();
void GraphicsSettings_set_transparencySortMode(int32_t mode);
void GraphicsSettings_INTERNAL_get_transparencySortAxis(Vector3f* axis);
// Stores the axis only when a component differs (NaN always differs).
void GraphicsSettings_INTERNAL_set_transparencySortAxis(const Vector3f* axis);
bool GraphicsSettings_get_lightsUseLinearIntensity();
void GraphicsSettings_set_lightsUseLinearIntensity(bool value);
bool GraphicsSettings_get_lightsUseColorTemperature();
void GraphicsSettings_set_lightsUseColorTemperature(bool value);
// The mode is stored as given; a type outside 0..7 names the deferred record.
int32_t GraphicsSettings_GetShaderMode(int32_t type);
void GraphicsSettings_SetShaderMode(int32_t type, int32_t mode);
bool GraphicsSettings_HasShaderDefineImpl(int32_t tier, int32_t define);
