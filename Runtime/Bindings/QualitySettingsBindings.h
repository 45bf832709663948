// The internal calls of KavriEngine.QualitySettings: the level choice, the level names and the
// fields of the current level, each on the quality settings manager.
#pragma once

#include "Runtime/Math/Vector3.h"
#include "Runtime/Mono/MonoFunctionNames.h"

#include <cstdint>


// Registers the table; run by the GraphicsSettings group's registrar (GraphicsSettingsBindings.h).
void RegisterQualitySettingsBindings();

// These functions take no managed object, unlike the calls of an instance class, so there is no
// wrapper to check and every script acts on the same settings.
int32_t QualitySettings_GetQualityLevel();
// The level is a plain 32-bit index and the signature sets no range on it, so an index outside the
// list of names can arrive here and has to be expected.
void QualitySettings_SetQualityLevel(int32_t index, bool applyExpensiveChanges);
void QualitySettings_IncreaseLevel(bool applyExpensiveChanges);
void QualitySettings_DecreaseLevel(bool applyExpensiveChanges);
// A System.String[] of the level names in order (null without a bound runtime).
MonoArray* QualitySettings_get_names();

// An internal call is bound by name to a bare address, so the compiler cannot compare these
// signatures with the managed declarations. A changed parameter or return type has to be changed
// on both sides together. Settings that are choices rather than amounts, such as the shadow
// projection, also cross as int32_t.
int32_t QualitySettings_get_pixelLightCount();
void QualitySettings_set_pixelLightCount(int32_t value);
int32_t QualitySettings_get_shadows();
void QualitySettings_set_shadows(int32_t value);
int32_t QualitySettings_get_shadowProjection();
void QualitySettings_set_shadowProjection(int32_t value);
int32_t QualitySettings_get_shadowCascades();
void QualitySettings_set_shadowCascades(int32_t value);
float QualitySettings_get_shadowDistance();
void QualitySettings_set_shadowDistance(float value);
int32_t QualitySettings_get_shadowResolution();
void QualitySettings_set_shadowResolution(int32_t value);
int32_t QualitySettings_get_shadowmaskMode();
void QualitySettings_set_shadowmaskMode(int32_t value);
float QualitySettings_get_shadowNearPlaneOffset();
void QualitySettings_set_shadowNearPlaneOffset(float value);
float QualitySettings_get_shadowCascade2Split();
void QualitySettings_set_shadowCascade2Split(float value);
// The vector crosses by pointer instead of by value: the getter writes into storage the caller
// owns, and the setter only reads it. Four cascades have three inner boundaries, hence three
// floats here, where two cascades need the single float of shadowCascade2Split.
void QualitySettings_INTERNAL_get_shadowCascade4Split(Vector3f* value);
void QualitySettings_INTERNAL_set_shadowCascade4Split(const Vector3f* value);
float QualitySettings_get_lodBias();
void QualitySettings_set_lodBias(float value);
int32_t QualitySettings_get_masterTextureLimit();
void QualitySettings_set_masterTextureLimit(int32_t value);
int32_t QualitySettings_get_maximumLODLevel();
void QualitySettings_set_maximumLODLevel(int32_t value);
int32_t QualitySettings_get_particleRaycastBudget();
void QualitySettings_set_particleRaycastBudget(int32_t value);
// A managed bool is one byte in an internal call, which is why the switches use bool and not a
// 32-bit integer.
bool QualitySettings_get_softParticles();
void QualitySettings_set_softParticles(bool value);
bool QualitySettings_get_softVegetation();
void QualitySettings_set_softVegetation(bool value);
int32_t QualitySettings_get_vSyncCount();
void QualitySettings_set_vSyncCount(int32_t value);
int32_t QualitySettings_get_antiAliasing();
void QualitySettings_set_antiAliasing(int32_t value);
int32_t QualitySettings_get_asyncUploadTimeSlice();
void QualitySettings_set_asyncUploadTimeSlice(int32_t value);
int32_t QualitySettings_get_asyncUploadBufferSize();
void QualitySettings_set_asyncUploadBufferSize(int32_t value);
bool QualitySettings_get_realtimeReflectionProbes();
void QualitySettings_set_realtimeReflectionProbes(bool value);
bool QualitySettings_get_billboardsFaceCameraPosition();
void QualitySettings_set_billboardsFaceCameraPosition(bool value);
float QualitySettings_get_resolutionScalingFixedDPIFactor();
void QualitySettings_set_resolutionScalingFixedDPIFactor(float value);
int32_t QualitySettings_get_anisotropicFiltering();
void QualitySettings_set_anisotropicFiltering(int32_t value);
int32_t QualitySettings_get_blendWeights();
void QualitySettings_set_blendWeights(int32_t value);
