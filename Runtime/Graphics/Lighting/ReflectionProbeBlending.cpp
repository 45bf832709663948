// Reflection probe selection and blend weights for render nodes and for the closest-probes query.
#include "Runtime/Graphics/Lighting/ReflectionProbeBlending.h"

#include "Runtime/Graphics/Lighting/ReflectionProbe.h"
#include "Runtime/Graphics/Lighting/ReflectionProbeManager.h"
#include "Runtime/Graphics/RenderNode.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/Objects/TerrainModuleInterface.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/Transform.h"

#include <algorithm>
#include <cstring>

namespace
{
// Finds the reflection probes that apply to a renderer and the weight of the first against the
// second. GetReflectionProbeAnchorBounds settles the box to test with, or names one forced probe.
// For render nodes, FillBlendData works from the scene's slot arrays and leaves the choice to
// SelectBlendProbes; GetClosestProbes instead walks the manager's live probes, measures overlap
// with IntersectionVolume, sorts with CompareProbeCandidates and weighs the first two with
// ComputeProbeBlendWeight.
float SquaredDistance(const Vector3f& a, const Vector3f& b)
{
    const Vector3f d = a - b;
    return d.x * d.x + d.y * d.y + d.z * d.z;
}

bool IsTerrainComponent(const Component* component)
{
    // Exact class: the terrain lives in a module this layer never includes.
    return component != nullptr && std::strcmp(component->GetType()->GetName(), "Terrain") == 0;
}
} // namespace

// Widens the box until it holds the whole renderer. Box projection assumes that the shaded point
// lies inside the box. A box from 0 to 10 on one axis and a renderer from 8 to 14 give 0 to 14, so
// center 7 and extent 7.
void GrowProjectionBox(Vector3f& center, Vector3f& extent, const AABB& bounds)
{
    Vector3f low = center - extent, high = center + extent;
    const Vector3f corners[2] = {bounds.GetMin(), bounds.GetMax()};
    for (const Vector3f& p : corners)
    {
        low = Vector3f(std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z));
        high = Vector3f(std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z));
    }
    center = (low + high) * 0.5f;
    extent = (high - low) * 0.5f;
}

// Tries the cases in order: no anchor, a probe on the anchor's object, a terrain on it, then the
// bare anchor position. Only the second returns a probe and sets the forced values; otherwise both
// stay -1.
ReflectionProbe* GetReflectionProbeAnchorBounds(const Transform* anchor, const AABB& rendererBounds, AABB& outBounds, int16_t& outForcedIndex,
    int16_t& outForcedImportance)
{
    outForcedIndex = -1;
    outForcedImportance = -1;
    if (anchor == nullptr)
    {
        outBounds = rendererBounds;
        return nullptr;
    }
    const GameObject* gameObject = anchor->GetGameObjectPtr();
    if (gameObject != nullptr)
    {
        Component* component = gameObject->GetComponentOfType(ReflectionProbe::GetTypeRecord());
        ReflectionProbe* probe = component != nullptr ? static_cast<ReflectionProbe*>(component) : nullptr;
        // Only a probe of type 0 that holds a slot can be forced, because the index handed out is
        // its place in the manager's arrays.
        if (probe != nullptr && probe->m_Type == 0 && probe->m_ProbeDataIndex != -1)
        {
            outBounds = rendererBounds;
            outForcedIndex = int16_t(probe->m_ProbeDataIndex);
            outForcedImportance = probe->m_Importance;
            return probe;
        }
        if (TerrainModuleInterface* terrain = GetTerrainModule())
            for (size_t i = 0; i < gameObject->GetComponentCount(); ++i)
            {
                Component* candidate = gameObject->GetComponentAtIndex(i);
                AABB terrainBounds;
                if (IsTerrainComponent(candidate) && terrain->GetTerrainWorldBounds(candidate, terrainBounds))
                {
                    outBounds = terrainBounds;
                    return nullptr;
                }
            }
    }
    // The renderer's size is kept but moved to the anchor, so renderers of equal size that share
    // an anchor are tested with the same box.
    outBounds = AABB(anchor->GetPosition(), rendererBounds.GetExtent());
    return nullptr;
}

float IntersectionVolume(const AABB& a, const AABB& b)
{
    const Vector3f aLow = a.GetMin(), aHigh = a.GetMax(), bLow = b.GetMin(), bHigh = b.GetMax();
    const float dx = std::min(aHigh.x, bHigh.x) - std::max(aLow.x, bLow.x);
    const float dy = std::min(aHigh.y, bHigh.y) - std::max(aLow.y, bLow.y);
    const float dz = std::min(aHigh.z, bHigh.z) - std::max(aLow.z, bLow.z);
    // A negative side means a gap on that axis. Testing each side matters: two negative sides
    // would multiply to a positive volume. Boxes that merely touch have a side of 0 and get the
    // minimum overlap instead.
    if (dx < 0.0f || dy < 0.0f || dz < 0.0f)
        return -1.0f;
    return std::max(dx * dy * dz, kMinimumProbeOverlap);
}

// Returns the share of probe A; the caller gives B the rest. With a renderer volume of 8, volumeA
// 6 and volumeB 4, a more important A gets 6/8 = 0.75, a less important one 1 - 4/8 = 0.5, and two
// equal boxes with neither inside the other give 6/10 = 0.6.
float ComputeProbeBlendWeight(int32_t importanceA, const AABB& boundsA, int32_t importanceB, float volumeA, float volumeB, const AABB& boundsB,
    const AABB& renderer, int32_t usage)
{
    const Vector3f& e = renderer.GetExtent();
    // A flat renderer has no volume, so the minimum stands in as divisor.
    const float rendererVolume = std::max(e.x * 2.0f * e.y * 2.0f * e.z * 2.0f, kMinimumProbeOverlap);
    // No second probe: A takes everything, except under usage 2, where its weight is the part of
    // the renderer it covers.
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

// Orders by higher importance, then larger overlap, then the nearer box center. Squared distances
// are enough, as only their order counts.
bool CompareProbeCandidates(const Vector3f& rendererCenter, const ProbeBlendCandidate& a, const ProbeBlendCandidate& b)
{
    if (a.importance != b.importance)
        return a.importance > b.importance;
    const float difference = a.volume - b.volume;
    if (difference * difference > kMinimumProbeOverlap)
        return a.volume > b.volume;
    return SquaredDistance(rendererCenter, a.center) < SquaredDistance(rendererCenter, b.center);
}

void FillBlendData(const ReflectionProbeSceneData& scene, const AABB& bounds, int32_t forcedIndex, int32_t forcedImportance, int32_t usage,
    ReflectionProbeBlendData& out)
{
    // Entries that no selected probe fills, and the weight when none is selected, keep these
    // defaults.
    out = scene.defaults;
    // Bounds and data are indexed by the same slot, so only slots present in both arrays are
    // considered.
    const int32_t slots = int32_t(std::min(scene.bounds.size(), scene.data.size()));
    const auto boundsOf = [&](int32_t j, AABB& box) {
        box = scene.bounds[size_t(j)];
        return true;
    };
    const auto importanceOf = [&](int32_t j) { return scene.data[size_t(j)].importance; };
    const ProbeBlendSelection selection = SelectBlendProbes(slots, boundsOf, importanceOf, bounds, forcedIndex, forcedImportance, usage);
    for (int32_t e = 0; e < selection.count; ++e)
    {
        const ReflectionProbeData& slot = scene.data[size_t(selection.candidates[e].index)];
        ProbeBlendEntry& entry = out.probes[e];
        entry.boundsCenter = selection.boxes[e].GetCenter();
        entry.boundsExtent = selection.boxes[e].GetExtent();
        // A device id, not a number: the plain copy keeps its bits.
        entry.textureID = slot.textureID;
        entry.hdrDecode = slot.hdrDecode;
        // Elements 12 to 14 are the translation of the column-major matrix, so this is the probe's
        // own position without the box offset.
        entry.probePosition = Vector3f(slot.localToWorld[12], slot.localToWorld[13], slot.localToWorld[14]);
        entry.boxProjection = slot.boxProjection != 0 ? 1.0f : 0.0f;
    }
    if (selection.count > 0)
        out.blendWeight = selection.weight;
    // Runs over all entries, default ones included, after they are filled; the boxes used for
    // selection are not changed by it.
    for (ProbeBlendEntry& entry : out.probes)
        if (entry.boxProjection > 0.0f)
            GrowProjectionBox(entry.boundsCenter, entry.boundsExtent, bounds);
}

void GetRenderNodeReflectionProbeData(const ReflectionProbeSceneData& scene, const RenderNode& node, const ReflectionProbeBlendData& defaults,
    ReflectionProbeBlendData& out)
{
    // Shifted without a mask, so the usage must occupy the topmost bits of the byte.
    const int32_t usage = node.flagByte >> kProviderReflectionProbesShift;
    if (usage == 0)
    {
        out = defaults;
        return;
    }
    // The node's two probe indices are not a pair of probes: the first is the forced slot, the
    // second its importance.
    FillBlendData(scene, node.reflectionProbeBounds, int32_t(node.probeIndices[0]), int32_t(node.probeIndices[1]), usage, out);
}

void ReflectionProbeManager::GetClosestProbes(const AABB& rendererBounds, const Transform* anchor, int32_t usage,
    dynamic_array<ReflectionProbeBlendInfo>& out) const
{
    if (usage == 0)
        return;
    out.clear_dealloc();
    AABB bounds;
    int16_t forcedIndex = -1, forcedImportance = -1;
    if (ReflectionProbe* forced = GetReflectionProbeAnchorBounds(anchor, rendererBounds, bounds, forcedIndex, forcedImportance))
    {
        out.push_back(ReflectionProbeBlendInfo{forced, 1.0f});
        return;
    }
    struct Entry
    {
        ProbeBlendCandidate candidate;
        AABB box;
        ReflectionProbe* probe;
    };
    dynamic_array<Entry> entries(kMemTempAlloc);
    for (ReflectionProbe* probe : m_Probes)
    {
        const AABB box = probe->GetBounds();
        const float volume = IntersectionVolume(bounds, box);
        // Drops separate boxes, for which the volume is -1. The candidate's index is its place
        // before sorting.
        if (volume > 0.0f)
            entries.push_back(Entry{ProbeBlendCandidate{int32_t(entries.size()), volume, probe->m_Importance, box.GetCenter()}, box, probe});
    }
    if (entries.empty())
        return;
    const Vector3f center = bounds.GetCenter();
    std::sort(entries.begin(), entries.end(), [&](const Entry& a, const Entry& b) { return CompareProbeCandidates(center, a.candidate, b.candidate); });
    out.resize_uninitialized(entries.size());
    // Every overlapping probe is listed, but only the first one or two get a weight below; the
    // rest stay at 0.
    for (size_t i = 0; i < entries.size(); ++i)
        out[i] = ReflectionProbeBlendInfo{entries[i].probe, 0.0f};
    // Usage 3 does not blend, so the best candidate takes the full weight.
    if (usage == 3)
    {
        out[0].weight = 1.0f;
        return;
    }
    const Entry& a = entries[0];
    if (entries.size() >= 2)
    {
        const Entry& b = entries[1];
        out[0].weight = ComputeProbeBlendWeight(a.candidate.importance, a.box, b.candidate.importance, a.candidate.volume, b.candidate.volume, b.box,
            bounds, usage);
        out[1].weight = 1.0f - out[0].weight;
    }
    else
        out[0].weight = ComputeProbeBlendWeight(a.candidate.importance, a.box, -1, a.candidate.volume, 0.0f, AABB::zero, bounds, usage);
}
