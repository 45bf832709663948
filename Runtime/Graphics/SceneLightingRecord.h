// SceneLightingData: the scene-wide lighting a rendering pass gathers once on the main thread
// (ambient probe, the light probes' arrays) and render jobs then only read. The record sits with the
// render nodes, whose extraction carries it; the lighting code fills it and samples probes over it.
#pragma once

#include "Runtime/Math/SphericalHarmonics.h"

#include <cstdint>

struct LightProbeData;
struct LightProbeOcclusion;
struct Tetrahedron;

enum SceneLightingDataFlags : uint8_t
{
    kSceneLightingBakedLighting = 1 << 0,
    // Only together with the first bit.
    kSceneLightingRealtimeLighting = 1 << 1,
};

// Probe mode bits: below 2 the ambient probe lights the object.
enum ProbeModeBits : int32_t
{
    kProbeModeBaked = 1 << 1,
    kProbeModeRealtime = 1 << 2,
};

struct SceneLightingData
{
    SphericalHarmonicsL2 ambient;
    float realtimeIntensity;
    // Null without probes; indices read from the cells are checked against probeCount and the
    // array counts before use.
    const Tetrahedron* tetrahedra;
    int32_t tetrahedronCount;
    int32_t probeCount;
    const SphericalHarmonicsL2* bakedCoefficients;
    int32_t bakedCoefficientCount;
    const LightProbeOcclusion* occlusion;
    int32_t occlusionCount;
    const SphericalHarmonicsL2* realtimeCoefficients;
    int32_t realtimeCoefficientCount;
    // The probes the arrays above belong to, for finding an object's cell; null without probes.
    const LightProbeData* lightProbes;
    uint8_t flags;
};
