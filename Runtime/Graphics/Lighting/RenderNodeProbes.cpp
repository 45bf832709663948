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
enum : uint8_t
{
    kProbeUsageOff = 0,
    kProbeUsageBlend = 1,
    kProbeUsageVolume = 2,
    kProbeUsageUntouched = 3,
};

constexpr float kMinimumVolume = 0.00001f;

std::atomic<bool> s_ProxyVolumesEnabled{false};

uint32_t NoCube(int32_t)
{
    return 0;
}
std::atomic<ReflectionProbeCubeFunction> s_CubeFunction{NoCube};

const Transform* FindAnchor(int32_t instanceID)
{
    if (instanceID == 0)
        return nullptr;
    // Jobs fill nodes: look the anchor up, never load it.
    Object* object = FindObjectByInstanceID(instanceID, true);
    return object != nullptr && object->GetType()->IsDerivedFrom(&kTypeRecordTransform) ? static_cast<const Transform*>(object) : nullptr;
}

struct ProbeCandidate
{
    int32_t index;
    float volume;
    int32_t importance;
};

float SquaredDistance(const Vector3f& a, const Vector3f& b)
{
    const Vector3f d = a - b;
    return d.x * d.x + d.y * d.y + d.z * d.z;
}

// Higher importance first, then the larger overlap, then the probe whose centre is closer.
bool CompareProbeCandidates(const Vector3f& center, const ReflectionProbeData* const* probes, const ProbeCandidate& a, const ProbeCandidate& b)
{
    if (a.importance != b.importance)
        return a.importance > b.importance;
    const float difference = a.volume - b.volume;
    if (difference * difference > kMinimumVolume)
        return a.volume > b.volume;
    return SquaredDistance(center, probes[a.index]->boundsCenter) < SquaredDistance(center, probes[b.index]->boundsCenter);
}

// Box projection must never place the renderer outside the projection box.
void GrowToContain(ReflectionProbeBlendEntry& entry, const AABB& bounds)
{
    Vector3f low = entry.boxCenter - entry.boxExtents, high = entry.boxCenter + entry.boxExtents;
    const Vector3f otherLow = bounds.GetMin(), otherHigh = bounds.GetMax();
    low = Vector3f(std::min(low.x, otherLow.x), std::min(low.y, otherLow.y), std::min(low.z, otherLow.z));
    high = Vector3f(std::max(high.x, otherHigh.x), std::max(high.y, otherHigh.y), std::max(high.z, otherHigh.z));
    entry.boxCenter = (low + high) * 0.5f;
    entry.boxExtents = (high - low) * 0.5f;
}

void FillFromProbe(const ReflectionProbeData& probe, ReflectionProbeBlendEntry& entry)
{
    entry.boxCenter = probe.boundsCenter;
    entry.boxExtents = probe.boundsExtent;
    entry.cubeTexture = s_CubeFunction.load(std::memory_order_relaxed)(probe.textureInstanceID);
    entry.hdrDecode = probe.hdrDecode;
    entry.probePosition = Vector4f(probe.position.x, probe.position.y, probe.position.z, probe.boxProjection != 0 ? 1.0f : 0.0f);
}

void FillNodeLightProbes(RenderNode& node, RenderNodeProvider& provider, const SceneLightingData* sceneLighting)
{
    if (sceneLighting != nullptr)
    {
        FillRenderNodeLightProbes(provider, sceneLighting->lightProbes, node);
        return;
    }
    const LightmapSettings* settings = GetLightmapSettings();
    FillRenderNodeLightProbes(provider, settings != nullptr ? settings->m_LightProbeData : nullptr, node);
}

// Extraction gathers the lighting once before its jobs; its nodes are filled against that record.
void GatherActiveSceneLighting(SceneLightingData& out)
{
    FillSceneLightingData(out, GetLightmapSettings(), GetRenderSettings());
}

const bool s_FillInstalled = (SetRenderNodeLightProbeFill(FillNodeLightProbes), SetSceneLightingGatherFunction(GatherActiveSceneLighting), true);
}

void SetRenderNodeProxyVolumesEnabled(bool enabled)
{
    s_ProxyVolumesEnabled.store(enabled, std::memory_order_relaxed);
}

void FillRenderNodeLightProbes(RenderNodeProvider& provider, const LightProbeData* probes, RenderNode& node)
{
    const RendererTransformInfo& info = provider.PeekTransformInfo();
    const Transform* anchor = FindAnchor(provider.GetProbeAnchor());
    GetReflectionProbeAnchorBounds(anchor, info.worldAABB, node.reflectionProbeBounds, node.probeIndices[0], node.probeIndices[1]);

    node.lightProbeProxyVolumeIndex = -1;
    Renderer* renderer = IsRendererComponentType(provider.GetRendererType()) ? provider.GetRendererComponent() : nullptr;
    if (renderer != nullptr)
    {
        const FrameLightingState frame = {s_ProxyVolumesEnabled.load(std::memory_order_relaxed)};
        node.lightProbeProxyVolumeIndex = FindProbeVolumeIndex(frame, *renderer);
    }
    uint8_t usage = node.probeUsageByte & 3;
    if (usage == kProbeUsageVolume && node.lightProbeProxyVolumeIndex == -1)
    {
        usage = kProbeUsageBlend;
        node.probeUsageByte = static_cast<uint8_t>((node.probeUsageByte & ~3u) | usage);
    }

    RenderNodeProbeSample& sample = node.probeSample;
    sample = RenderNodeProbeSample{{0.0f, 0.0f, 0.0f, 0.0f}, 0.0f, -1};
    if (usage == kProbeUsageOff || usage == kProbeUsageUntouched)
        return;
    if ((node.flagByte & kProviderOwnProbeSampleBit) != 0)
    {
        sample.cell = provider.GetLightProbeHint();
        return;
    }
    const Vector3f position = anchor != nullptr ? anchor->GetPosition() : info.worldAABB.GetCenter();
    ProbeInterpolation interpolation(provider.GetLightProbeHint());
    GetObjectProbeInterpolation(probes, position, interpolation);
    for (int32_t i = 0; i < 4; ++i)
        sample.weights[i] = interpolation.weights[i];
    sample.searchValue = interpolation.searchValue;
    sample.cell = interpolation.tetrahedronIndex;
    provider.SetLightProbeHint(sample.cell);
}

int32_t GetLightProbeSourceFlags(const SceneLightingData& lighting, const RenderNode& node, bool realtimeLightmaps)
{
    const bool hasProbes = lighting.probeCount > 0;
    const bool hasCells = hasProbes && lighting.tetrahedra != nullptr;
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

void GetReflectionProbeAnchorBounds(const Transform* anchor, const AABB& rendererBounds, AABB& outBounds, int16_t& outForcedIndex,
    int16_t& outForcedImportance)
{
    outForcedIndex = -1;
    outForcedImportance = -1;
    if (anchor == nullptr)
    {
        outBounds = rendererBounds;
        return;
    }
    outBounds = AABB(anchor->GetPosition(), rendererBounds.GetExtent());
}

float IntersectionVolume(const AABB& a, const AABB& b)
{
    const Vector3f aLow = a.GetMin(), aHigh = a.GetMax(), bLow = b.GetMin(), bHigh = b.GetMax();
    const float dx = std::min(aHigh.x, bHigh.x) - std::max(aLow.x, bLow.x);
    const float dy = std::min(aHigh.y, bHigh.y) - std::max(aLow.y, bLow.y);
    const float dz = std::min(aHigh.z, bHigh.z) - std::max(aLow.z, bLow.z);
    if (dx < 0.0f || dy < 0.0f || dz < 0.0f)
        return -1.0f;
    return std::max(dx * dy * dz, kMinimumVolume);
}

float ComputeProbeBlendWeight(int32_t importanceA, const AABB& boundsA, int32_t importanceB, float volumeA, float volumeB, const AABB& boundsB,
    const AABB& renderer, int32_t usage)
{
    const Vector3f& e = renderer.GetExtent();
    const float rendererVolume = std::max(e.x * 2.0f * e.y * 2.0f * e.z * 2.0f, kMinimumVolume);
    if (volumeB <= 0.0f)
        return usage == 2 ? std::clamp(volumeA / rendererVolume, 0.0f, 1.0f) : 1.0f;
    if (importanceA > importanceB)
        return volumeA / rendererVolume;
    if (importanceA < importanceB)
        return 1.0f - volumeB / rendererVolume;
    if (boundsA.IsInside(boundsB))
        return volumeA / rendererVolume;
    if (boundsB.IsInside(boundsA))
        return 1.0f - volumeB / rendererVolume;
    return volumeA / (volumeA + volumeB);
}

void FillReflectionProbeBlend(const ReflectionProbeData* const* probes, int32_t probeCount, const AABB& bounds, int32_t forcedIndex,
    int32_t forcedImportance, int32_t usage, const ReflectionProbeBlend& defaults, ReflectionProbeBlend& out)
{
    out = defaults;
    if (probes == nullptr || probeCount <= 0)
        return;
    ProbeCandidate candidates[2];
    int32_t count = 0;
    if (forcedIndex != -1)
    {
        // An anchor's own probe that is no longer listed takes the defaults.
        if (forcedIndex < 0 || forcedIndex >= probeCount || probes[forcedIndex] == nullptr)
            return;
        candidates[0] = ProbeCandidate{forcedIndex, 1.0f, forcedImportance};
        count = 1;
        usage = 3;
    }
    else
    {
        // Only the best two are kept: a running insertion instead of sorting every overlap.
        const Vector3f& center = bounds.GetCenter();
        for (int32_t j = 0; j < probeCount; ++j)
        {
            if (probes[j] == nullptr)
                continue;
            const float volume = IntersectionVolume(bounds, AABB(probes[j]->boundsCenter, probes[j]->boundsExtent));
            if (volume <= 0.0f)
                continue;
            ProbeCandidate candidate{j, volume, probes[j]->importance};
            int32_t at = count < 2 ? count : 2;
            while (at > 0 && CompareProbeCandidates(center, probes, candidate, candidates[at - 1]))
            {
                if (at < 2)
                    candidates[at] = candidates[at - 1];
                --at;
            }
            if (at < 2)
                candidates[at] = candidate;
            count = std::min(count + 1, 2);
        }
    }
    if (count == 0)
        return;
    for (int32_t e = 0; e < count; ++e)
        FillFromProbe(*probes[candidates[e].index], out.probes[e]);
    if (usage == 3)
        out.blendFactor = 1.0f;
    else
    {
        const ReflectionProbeData& a = *probes[candidates[0].index];
        const AABB boundsA(a.boundsCenter, a.boundsExtent);
        if (count == 2)
        {
            const ReflectionProbeData& b = *probes[candidates[1].index];
            out.blendFactor = ComputeProbeBlendWeight(candidates[0].importance, boundsA, candidates[1].importance, candidates[0].volume,
                candidates[1].volume, AABB(b.boundsCenter, b.boundsExtent), bounds, usage);
        }
        else
            out.blendFactor = ComputeProbeBlendWeight(candidates[0].importance, boundsA, -1, candidates[0].volume, 0.0f, AABB::zero, bounds, usage);
    }
    for (ReflectionProbeBlendEntry& entry : out.probes)
        if (entry.probePosition.w > 0.0f)
            GrowToContain(entry, bounds);
}

void SetReflectionProbeCubeFunction(ReflectionProbeCubeFunction function)
{
    s_CubeFunction.store(function != nullptr ? function : NoCube, std::memory_order_relaxed);
}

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

bool GetRenderNodeReflectionProbeBlend(const RenderNode& node, const ReflectionProbeBlend& defaults, ReflectionProbeBlend& out)
{
    const int32_t usage = node.flagByte >> kProviderReflectionProbesShift;
    if (usage == 0)
        return false;
    const dynamic_array<const ReflectionProbeData*>& probes = GetReflectionProbeManager().GetActiveProbes();
    FillReflectionProbeBlend(probes.data(), int32_t(probes.size()), node.reflectionProbeBounds, node.probeIndices[0], node.probeIndices[1], usage,
        defaults, out);
    return true;
}
