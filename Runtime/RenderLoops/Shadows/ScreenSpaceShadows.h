// The screen-space shadow mask of a directional light: its shadow map (all cascades) resolved into
// a screen-sized "Screenspace ShadowMap" by one full-screen quad with the built-in screen-space
// shadow shader, which the light passes then sample ("SHADOWS_SCREEN").
#pragma once

#include "Runtime/Math/Rect.h"
#include "Runtime/RenderLoops/Shadows/ShadowMaps.h"

#include <cstdint>

class Camera;
class VRDeviceInterface;
class Object;
class Shader;
class SharedLightData;

inline constexpr char kScreenSpaceShadowsDisabledMessage[] = "Screenspace cascaded shadow map support is disabled in graphics settings";

// The "ShadowmapFilter" values the mask shader's sub-shaders are told apart by.
inline constexpr char kShadowmapFilterTag[] = "ShadowmapFilter";
inline constexpr char kShadowmapFilterSoft[] = "PCF_SOFT";
inline constexpr char kShadowmapFilterSoftInverseProjection[] = "PCF_SOFT_FORCE_INV_PROJECTION_IN_PS";
inline constexpr char kShadowmapFilterHardInverseProjection[] = "HardShadow_FORCE_INV_PROJECTION_IN_PS";

// The sub-shader the mask draws with: soft and forced "PCF_SOFT_FORCE_INV_PROJECTION_IN_PS" (else
// "PCF_SOFT"), soft "PCF_SOFT", forced "HardShadow_FORCE_INV_PROJECTION_IN_PS", otherwise, and
// whenever no sub-shader carries the value, sub-shader 0.
int32_t SelectShadowmapFilterSubShader(const Shader& shader, bool soft, bool forceInverseProjection);
// Soft: shadow type 2, soft shadows allowed and the device's soft filter.
bool IsScreenSpaceShadowSoft(int32_t shadowType, int32_t qualityShadows, float shadowDistance, const ShadowCapabilities& caps);
// An explicitly set projection whose bottom row is not (0, 0, 0, 1).
bool ForcesInverseProjection(bool implicitProjection, const Matrix4x4f& projection);

// The mask texture (the caller releases it to the temporary pool) or null. The shadow map goes back
// to the pool here unless it is kept (the camera's shadow map cache holds it).
Object* RenderScreenSpaceShadowMask(Camera& camera, const SharedLightData& light, Object* shadowMap, bool keepShadowMap, int32_t shadowType,
    int32_t shadowProjection, ShaderPassState& state, uint32_t textureFlags);
// The mask size of eyes sharing one culling: the VR eye texture scaled by the normalized viewport
// (rounded), two slices of a texture array when the eyes render into one.
void ComputeStereoMaskSize(const VRDeviceInterface& vr, const Rectf& viewport, int32_t& outWidth, int32_t& outHeight, uint32_t& inOutOptions,
    int32_t& outSlices);
// The switched-off mask is reported once per run; tests start the count again.
void ResetScreenSpaceShadowsReport();
