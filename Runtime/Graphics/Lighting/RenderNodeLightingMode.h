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

// What a render node carries of its probes, as the renderers' node fill provides it; installed by
// that code. Without it a node lies in no probe cell (the ambient probe, no probe occlusion) and
// takes the scene's default reflection.
struct RenderNodeProbeQueries
{
    // The node's place in the probe cells; false without one.
    bool (*probeInterpolation)(const RenderNode& node, ProbeInterpolation& out);
    // The node's blend of its reflection probes; false: the scene default.
    bool (*reflectionProbes)(const RenderNode& node, ReflectionProbeBlend& out);
};
// Members left null keep their defaults; null restores every default.
void SetRenderNodeProbeQueries(const RenderNodeProbeQueries* queries);
const RenderNodeProbeQueries& GetRenderNodeProbeQueries();
