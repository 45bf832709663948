// The lighting part of the render-node fill: a node's light-probe sample, proxy volume and
// reflection-probe anchor; which probe coefficients a node takes; and the two reflection probes
// (with their weight) a node blends. The fill is installed into the renderers' node fill and the
// node answers into the render loops' probe queries.
#pragma once

#include "Runtime/Graphics/Lighting/ReflectionProbeBlending.h"

#include <cstdint>

struct AABB;
struct LightProbeData;
struct ProbeInterpolation;
struct ReflectionProbeBlend;
struct ReflectionProbeData;
struct RenderNode;
struct SceneLightingData;
class RenderNodeProvider;
class Transform;

// Whether renderers may take light probe proxy volumes; off until the volumes are refreshed per frame.
void SetRenderNodeProxyVolumesEnabled(bool enabled);

// Proxy volume, reflection-probe anchor and light-probe sample of a node already filled from its
// provider; the probes are the lightmap settings' (null: none). Never loads an object.
void FillLightProbesOfNode(RenderNodeProvider& provider, const LightProbeData* probes, RenderNode& node);

// Which probe coefficients a node takes (the probe mode bits of the scene lighting values).
enum LightProbeSourceFlags : int32_t
{
    kLightProbeSourceLightmapped = 0,
    kLightProbeSourceUnavailable = 1,
    kLightProbeSourceRealtime = 4,
    kLightProbeSourceBakedAndRealtime = 6,
};
int32_t GetLightProbeSourceFlags(const SceneLightingData& lighting, const RenderNode& node, bool realtimeLightmaps);

// The blend of the probes around the bounds for usage 1..3; entries and weight not found come from
// the defaults. A forced index (not -1) names the only candidate and means usage 3.
void FillReflectionProbeBlend(const ReflectionProbeData* const* probes, int32_t probeCount, const AABB& bounds, int32_t forcedIndex,
    int32_t forcedImportance, int32_t usage, const ReflectionProbeBlend& defaults, ReflectionProbeBlend& out);

// A probe's cube texture for drawing, from its texture's instance id; installed by the render
// loops, which know textures. Without it the cube is 0 (unbound).
typedef uint32_t (*ReflectionProbeCubeFunction)(int32_t textureInstanceID);
void SetReflectionProbeCubeFunction(ReflectionProbeCubeFunction function);

// What the render loops ask of a filled node: its place in the probe cells (false: none, or a
// provider that names its own probe), and its reflection blend (false: the scene default).
bool GetRenderNodeProbeInterpolation(const RenderNode& node, ProbeInterpolation& out);
bool GetRenderNodeReflectionProbeBlend(const RenderNode& node, const ReflectionProbeBlend& defaults, ReflectionProbeBlend& out);
