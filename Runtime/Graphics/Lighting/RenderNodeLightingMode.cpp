/*
 * Decides how baked lighting reaches a render node and holds the replaceable functions that answer
 * for its probes. The mode depends on the node, the scene's flags and the caller's volume flag
 * alone, and the first matching test wins. The functions sit in one static table, so a replacement
 * stays in force until the setter runs again.
 */
#include "Runtime/Graphics/Lighting/RenderNodeLightingMode.h"

#include "Runtime/Graphics/Lighting/RenderNodeProbes.h"
#include "Runtime/Graphics/Lighting/SceneLightingData.h"
#include "Runtime/Graphics/RenderNode.h"

namespace
{
// 0xFFFE and 0xFFFF mean no lightmap.
bool HasLightmap(uint16_t index)
{
    return index < 0xFFFE;
}

const RenderNodeProbeQueries kDefaultProbeQueries = {GetRenderNodeProbeInterpolation, GetRenderNodeReflectionProbeBlend};
RenderNodeProbeQueries s_ProbeQueries = kDefaultProbeQueries;
}

int32_t GetRenderNodeLightingMode(const SceneLightingData& lighting, const RenderNode& node, bool probeVolumes)
{
    if (HasLightmap(node.lightmapIndexDynamic))
        return kNodeLightingLightmapped;
    const bool staticLightmap = HasLightmap(node.lightmapIndex);
    const int32_t probeUsage = node.probeUsageByte & 3;
    // Usage 2: the node samples a light probe proxy volume.
    if (probeUsage == 2 && probeVolumes)
        return staticLightmap ? kNodeLightingProxyVolumeLightmapped : kNodeLightingProbes;
    if (staticLightmap)
        return kNodeLightingLightmapped;
    // Usage 2 with volumes off also arrives here: 6 if the scene has baked lighting, otherwise 1.
    if (probeUsage != 0 && (lighting.flags & kSceneLightingBakedLighting) != 0)
        return kNodeLightingProbes;
    return kNodeLightingPlain;
}

void SetRenderNodeProbeQueries(const RenderNodeProbeQueries* queries)
{
    // Starting from the defaults means that replacements from an earlier call do not linger in
    // members left null.
    s_ProbeQueries = kDefaultProbeQueries;
    if (queries == nullptr)
        return;
    if (queries->probeInterpolation != nullptr)
        s_ProbeQueries.probeInterpolation = queries->probeInterpolation;
    if (queries->reflectionProbes != nullptr)
        s_ProbeQueries.reflectionProbes = queries->reflectionProbes;
}

const RenderNodeProbeQueries& GetRenderNodeProbeQueries()
{
    return s_ProbeQueries;
}
