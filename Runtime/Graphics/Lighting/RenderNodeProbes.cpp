// The lighting part of the render-node fill and the probe answers read from a filled node.
#include "Runtime/Graphics/Lighting/RenderNodeProbes.h"

#include "Runtime/Camera/RenderNodeQueue.h"

#include "Runtime/Graphics/Lighting/LightingSettings.h"
#include "Runtime/Graphics/Lighting/PerObjectLightingValues.h"
#include "Runtime/Graphics/Lighting/ProbeVolumeLookup.h"
#include "Runtime/Graphics/Lighting/ReflectionProbeManager.h"
#include "Runtime/Graphics/Lighting/SceneLightingData.h"
#include "Runtime/Graphics/RenderNode.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Scene/Transform.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace
{
// Values of the low two bits of probeUsageByte. Mask with 3 before comparing and keep the upper
// bits when rewriting, since they are not part of the usage.
enum : uint8_t
{
    kProbeUsageOff = 0,
    kProbeUsageBlend = 1,
    kProbeUsageVolume = 2,
    kProbeUsageUntouched = 3,
};

// Relaxed order is enough here because no other data is published through the flag; a fill just
// sees the old or the new value.
std::atomic<bool> s_ProxyVolumesEnabled{false};

// Stands in until a function is installed, so s_CubeFunction is never null and can be called
// without a check.
uint32_t NoCube(int32_t)
{
    return 0;
}
std::atomic<ReflectionProbeCubeFunction> s_CubeFunction{NoCube};

// Gives null for id 0, for an object that is not in memory and for one that is not a Transform.
// Callers then fall back to the renderer's bounds.
const Transform* FindAnchor(int32_t instanceID)
{
    if (instanceID == 0)
        return nullptr;
    // Jobs fill nodes: look the anchor up, never load it.
    Object* object = FindObjectByInstanceID(instanceID, true);
    return object != nullptr && object->GetType()->IsDerivedFrom(&kTypeRecordTransform) ? static_cast<const Transform*>(object) : nullptr;
}

// Copies one probe into a blend entry. The w of probePosition carries the box-projection switch, 1
// or 0, which FillReflectionProbeBlend reads afterwards to decide whether the box must grow.
void FillFromProbe(const ReflectionProbeData& probe, ReflectionProbeBlendEntry& entry)
{
    entry.boxCenter = probe.boundsCenter;
    entry.boxExtents = probe.boundsExtent;
    entry.cubeTexture = s_CubeFunction.load(std::memory_order_relaxed)(probe.textureInstanceID);
    entry.hdrDecode = probe.hdrDecode;
    entry.probePosition = Vector4f(probe.position.x, probe.position.y, probe.position.z, probe.boxProjection != 0 ? 1.0f : 0.0f);
}

// A lighting record, when given, wins over the current settings. Nodes extracted after the
// settings were switched thus still sample the probes gathered at scheduling.
void FillNodeLightProbes(RenderNode& node, RenderNodeProvider& provider, const SceneLightingData* sceneLighting)
{
    if (sceneLighting != nullptr)
    {
        FillLightProbesOfNode(provider, sceneLighting->lightProbes, node);
        return;
    }
    const LightmapSettings* settings = GetLightmapSettings();
    FillLightProbesOfNode(provider, settings != nullptr ? settings->m_LightProbeData : nullptr, node);
}

// Extraction gathers the lighting once before its jobs; its nodes are filled against that record.
void GatherActiveSceneLighting(SceneLightingData& out)
{
    FillSceneLightingData(out, GetLightmapSettings(), GetRenderSettings());
}

// The comma expression runs both installs during static initialization; the variable only exists
// to give them a place to run.
const bool s_FillInstalled = (SetRenderNodeLightProbeFill(FillNodeLightProbes), SetSceneLightingGatherFunction(GatherActiveSceneLighting), true);
}

void SetRenderNodeProxyVolumesEnabled(bool enabled)
{
    s_ProxyVolumesEnabled.store(enabled, std::memory_order_relaxed);
}

// The node's probeUsageByte and flagByte must be filled beforehand, as they choose the path here.
// The anchor bounds and the volume index are written for every usage, the sample weights only for
// a usage that interpolates.
void FillLightProbesOfNode(RenderNodeProvider& provider, const LightProbeData* probes, RenderNode& node)
{
    const RendererTransformInfo& info = provider.PeekTransformInfo();
    const Transform* anchor = FindAnchor(provider.GetProbeAnchor());
    GetReflectionProbeAnchorBounds(anchor, info.worldAABB, node.reflectionProbeBounds, node.probeIndices[0], node.probeIndices[1]);

    // The index stays -1 for providers that are not renderer components, since the lookup needs a
    // Renderer.
    node.lightProbeProxyVolumeIndex = -1;
    Renderer* renderer = IsRendererComponentType(provider.GetRendererType()) ? provider.GetRendererComponent() : nullptr;
    if (renderer != nullptr)
    {
        const FrameLightingState frame = {s_ProxyVolumesEnabled.load(std::memory_order_relaxed)};
        node.lightProbeProxyVolumeIndex = FindProbeVolumeIndex(frame, *renderer);
    }
    uint8_t usage = node.probeUsageByte & 3;
    // Without a volume the node falls back to blending, and the node's own byte is changed so that
    // later readers agree. Only the low two bits change: a byte of 6 (usage 2) becomes 5 (usage
    // 1).
    if (usage == kProbeUsageVolume && node.lightProbeProxyVolumeIndex == -1)
    {
        usage = kProbeUsageBlend;
        node.probeUsageByte = static_cast<uint8_t>((node.probeUsageByte & ~3u) | usage);
    }

    RenderNodeProbeSample& sample = node.probeSample;
    // Reset before the early returns, so a node that takes no sample reads as cell -1 with zero
    // weights and not as leftovers.
    sample = RenderNodeProbeSample{{0.0f, 0.0f, 0.0f, 0.0f}, 0.0f, -1};
    if (usage == kProbeUsageOff || usage == kProbeUsageUntouched)
        return;
    // Here the hint is the provider's own choice of probe and not a search start. It is passed on
    // as the cell, the weights stay 0 and the hint is not written back.
    if ((node.flagByte & kProviderOwnProbeSampleBit) != 0)
    {
        sample.cell = provider.GetLightProbeHint();
        return;
    }
    // The anchor moves the sampling point, so renderers sharing an anchor are lit from the same
    // place whatever their bounds.
    const Vector3f position = anchor != nullptr ? anchor->GetPosition() : info.worldAABB.GetCenter();
    ProbeInterpolation interpolation(provider.GetLightProbeHint());
    GetObjectProbeInterpolation(probes, position, interpolation);
    for (int32_t i = 0; i < 4; ++i)
        sample.weights[i] = interpolation.weights[i];
    sample.searchValue = interpolation.searchValue;
    sample.cell = interpolation.tetrahedronIndex;
    // Stored so that the next fill starts its search in the cell found now. The fill therefore
    // changes the provider as well as the node.
    provider.SetLightProbeHint(sample.cell);
}

// Lightmaps are tested before probes, apart from the LOD case. With lodMask 2, a baked index of 2
// and usable probes, realtime lightmaps on give the realtime flag and off give the lightmapped
// one.
int32_t GetLightProbeSourceFlags(const SceneLightingData& lighting, const RenderNode& node, bool realtimeLightmaps)
{
    const bool hasProbes = lighting.probeCount > 0;
    const bool hasCells = hasProbes && lighting.tetrahedra != nullptr;
    // Interpolating needs both probes and cells. A provider's own sample needs no cells, so probes
    // alone are enough for it.
    bool probesUsable = false;
    if ((node.probeUsageByte & 3) != kProbeUsageOff && hasCells)
        probesUsable = true;
    else if ((node.flagByte & kProviderOwnProbeSampleBit) != 0)
        probesUsable = hasProbes;
    // 0xFFFE and 0xFFFF both mean no lightmap.
    if (node.lightmapIndexDynamic < 0xFFFE)
        return kLightProbeSourceLightmapped;
    const bool bakedLightmapped = node.lightmapIndex < 0xFFFE;
    // Renderers of the further LOD levels only take realtime probes over their baked lightmaps.
    if (node.lodMask >= 2 && probesUsable && realtimeLightmaps)
        return bakedLightmapped ? kLightProbeSourceRealtime : kLightProbeSourceBakedAndRealtime;
    if (bakedLightmapped)
        return kLightProbeSourceLightmapped;
    return probesUsable ? kLightProbeSourceBakedAndRealtime : kLightProbeSourceUnavailable;
}

void FillReflectionProbeBlend(const ReflectionProbeData* const* probes, int32_t probeCount, const AABB& bounds, int32_t forcedIndex,
    int32_t forcedImportance, int32_t usage, const ReflectionProbeBlend& defaults, ReflectionProbeBlend& out)
{
    // Starting from the defaults keeps the output complete on every early return and for an entry
    // that finds no probe.
    out = defaults;
    if (probes == nullptr)
        return;
    // Returning false for a null slot tells the selection that this index has no box; the slot
    // itself stays, so indices keep their meaning.
    const auto boundsOf = [&](int32_t j, AABB& box) {
        if (probes[j] == nullptr)
            return false;
        box = AABB(probes[j]->boundsCenter, probes[j]->boundsExtent);
        return true;
    };
    const auto importanceOf = [&](int32_t j) { return probes[j]->importance; };
    const ProbeBlendSelection selection = SelectBlendProbes(probeCount, boundsOf, importanceOf, bounds, forcedIndex, forcedImportance, usage);
    if (selection.count == 0)
        return;
    // With one candidate only the first entry is overwritten and the second remains the default.
    for (int32_t e = 0; e < selection.count; ++e)
        FillFromProbe(*probes[selection.candidates[e].index], out.probes[e]);
    out.blendFactor = selection.weight;
    // Runs after the copies and over the default entries too: any entry whose w is above 0 has its
    // box grown around the bounds.
    for (ReflectionProbeBlendEntry& entry : out.probes)
        if (entry.probePosition.w > 0.0f)
            GrowProjectionBox(entry.boxCenter, entry.boxExtents, bounds);
}

void SetReflectionProbeCubeFunction(ReflectionProbeCubeFunction function)
{
    // Null puts NoCube back, which keeps the stored pointer callable.
    s_CubeFunction.store(function != nullptr ? function : NoCube, std::memory_order_relaxed);
}

// Rebuilds the interpolation from the sample stored by the fill, without a new search. It returns
// false and leaves the output untouched when the node has no place in the cells.
bool GetRenderNodeProbeInterpolation(const RenderNode& node, ProbeInterpolation& out)
{
    const uint8_t usage = node.probeUsageByte & 3;
    if (usage != kProbeUsageBlend && usage != kProbeUsageVolume)
        return false;
    // A provider's own probe is one probe, not a place in the cells.
    if ((node.flagByte & kProviderOwnProbeSampleBit) != 0 || node.probeSample.cell < 0)
        return false;
    out = ProbeInterpolation(node.probeSample.cell);
    for (int32_t i = 0; i < 4; ++i)
        out.weights[i] = node.probeSample.weights[i];
    out.searchValue = node.probeSample.searchValue;
    return true;
}

// The reflection usage sits in the top bits of flagByte; 0 leaves the output untouched, and the
// caller uses its defaults.
bool GetRenderNodeReflectionProbeBlend(const RenderNode& node, const ReflectionProbeBlend& defaults, ReflectionProbeBlend& out)
{
    const int32_t usage = node.flagByte >> kProviderReflectionProbesShift;
    if (usage == 0)
        return false;
    // This is the manager's current list, not one captured when the node was filled, so a forced
    // index may by now lie past its end.
    const dynamic_array<const ReflectionProbeData*>& probes = GetReflectionProbeManager().GetActiveProbes();
    // probeIndices[0] is the forced index, or -1 for none, and probeIndices[1] the forced
    // importance, both written by the fill.
    FillReflectionProbeBlend(probes.data(), int32_t(probes.size()), node.reflectionProbeBounds, node.probeIndices[0], node.probeIndices[1], usage,
        defaults, out);
    return true;
}
