// The baked-lighting mode of a render node: how its baked lighting reaches it (lightmaps, probes,
// proxy volumes), read by the deferred paths to split their objects and write their stencil.
#pragma once

#include <cstdint>

struct ProbeInterpolation;
struct ReflectionProbeBlend;
struct RenderNode;
struct SceneLightingData;

enum RenderNodeLightingMode : int32_t
{
    kNodeLightingLightmapped = 0,
    kNodeLightingPlain = 1,
    kNodeLightingProxyVolumeLightmapped = 4,
    kNodeLightingProbes = 6,
};

// 0 with a realtime lightmap; with a proxy volume (and the scene's volume flag) 4 with a static
// lightmap, 6 without; else 0 with a static lightmap, 6 when the node uses probes and the scene has
// baked probe lighting, 1 otherwise.
int32_t GetRenderNodeLightingMode(const SceneLightingData& lighting, const RenderNode& node, bool probeVolumes);

// What a render node carries of its probes. The defaults read what the renderers' node fill
// stored in the node (RenderNodeProbes.h); tests install their own answers.
struct RenderNodeProbeQueries
{
    // The node's place in the probe cells; false without one.
    bool (*probeInterpolation)(const RenderNode& node, ProbeInterpolation& out);
    // The node's blend of its reflection probes, entries it finds no probe for taken from the
    // scene default; false: the scene default.
    bool (*reflectionProbes)(const RenderNode& node, const ReflectionProbeBlend& defaults, ReflectionProbeBlend& out);
};
// Members left null keep their defaults; null restores every default.
void SetRenderNodeProbeQueries(const RenderNodeProbeQueries* queries);
const RenderNodeProbeQueries& GetRenderNodeProbeQueries();
