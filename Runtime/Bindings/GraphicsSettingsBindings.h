// The internal calls of KavriEngine.Rendering.GraphicsSettings, each on the graphics settings
// manager: the default transparency sort, the light flags, the built-in shader modes, custom
// shaders and the tier's shader defines, the render pipeline asset and the manager's own object.
// The registrar of the GraphicsSettings group also registers the quality settings' calls and gives
// the settings the managed pipeline's clean-up.
#pragma once

#include "Runtime/Math/Vector3.h"
#include "Runtime/Mono/MonoFunctionNames.h"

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
// Stores the shader's instance id (0 for null); the getter loads the stored shader on demand.
void GraphicsSettings_SetCustomShader(int32_t type, MonoObject* shader);
MonoObject* GraphicsSettings_GetCustomShader(int32_t type);
MonoObject* GraphicsSettings_get_INTERNAL_renderPipelineAsset();
// Through the settings' pipeline setter, which cleans up the managed pipeline of a live asset.
void GraphicsSettings_set_INTERNAL_renderPipelineAsset(MonoObject* asset);
MonoObject* GraphicsSettings_GetGraphicsSettings();
