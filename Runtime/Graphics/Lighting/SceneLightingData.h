// SceneLightingData: where per-object lighting finds the scene's ambient probe and baked light
// probes, filled once before objects are prepared; and the probe sampling over it: an object's SH
// interpolated over the probe cell that holds it, a light's occlusion and the shadow-mask channels.
#pragma once

#include "Runtime/Graphics/SceneLightingRecord.h"
#include "Runtime/Math/SphericalHarmonics.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"

#include <cstdint>

struct ActiveLight;
struct LightProbeData;
struct LightProbeOcclusion;
struct Tetrahedron;
struct LightmapSettings;
class RenderSettings;

// Kept in an object's render data: barycentric weights in the cell that holds it.
struct ProbeInterpolation
{
    explicit ProbeInterpolation(int32_t tetrahedron = -1) : weights{0.0f, 0.0f, 0.0f, 0.0f}, searchValue(0.0f), tetrahedronIndex(tetrahedron) {}

    float weights[4];
    float searchValue;
    // Negative: none.
    int32_t tetrahedronIndex;
};

// The ambient is the render settings' probe in use (what their ambient mode makes of the stored
// probe or colours). Either settings may be null (no ambient, no probes). Creates the lightmap settings' shared
// lighting-data record with its defaults when it has none yet.
void FillSceneLightingData(SceneLightingData& out, LightmapSettings* lightmapSettings, const RenderSettings* renderSettings);
// Only the probe arrays of a record (left as they are for null or no probes).
void FillSceneLightingProbes(SceneLightingData& out, const LightProbeData* probes);

void InterpolateProbeSH(const SceneLightingData& data, const ProbeInterpolation& interpolation, int32_t probeMode, SphericalHarmonicsL2& out);
void GetProbeSH(const SceneLightingData& data, int32_t probeIndex, int32_t probeMode, SphericalHarmonicsL2& out);
void SampleProbeSHOrAmbient(const SceneLightingData& data, const ProbeInterpolation& interpolation, int32_t probeMode, SphericalHarmonicsL2& out);

float InterpolateProbeOcclusion(const SceneLightingData& data, const ProbeInterpolation& interpolation, int32_t lightOcclusionIndex);
float InterpolateProbeOcclusion(const SceneLightingData& data, const ProbeInterpolation& interpolation, const ActiveLight& light);
float GetProbeOcclusion(const SceneLightingData& data, int32_t probeIndex, int32_t lightOcclusionIndex);
float GetProbeOcclusion(const SceneLightingData& data, int32_t probeIndex, const ActiveLight& light);

void GetProbeShadowMaskOcclusion(const SceneLightingData& data, int32_t probeIndex, float out[4]);
// Overwrites only the channels some probe entry names; (1, 1, 1, 1) without data or cell.
void InterpolateProbeShadowMaskOcclusion(const SceneLightingData& data, const ProbeInterpolation& interpolation, float inOut[4]);

bool GetObjectProbeInterpolation(const LightProbeData* probes, const Vector3f& position, ProbeInterpolation& inOut);
