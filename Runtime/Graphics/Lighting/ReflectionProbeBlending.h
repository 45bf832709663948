// Which two reflection probes a renderer blends, and with which weight: over the manager's flat
// per-probe arrays for render nodes (no component is touched, so node jobs may call it), and over
// the live probe components for the scripting query of a renderer's closest probes.
#pragma once

#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Vector3.h"

#include <cstdint>

class ReflectionProbe;
class Transform;
struct RenderNode;
struct ReflectionProbeBlendData;
struct ReflectionProbeSceneData;

inline constexpr float kMinimumProbeOverlap = 0.00001f;

// The bounds the probes are chosen for: no anchor keeps the renderer's bounds; an anchor carrying
// an indexed cube probe forces that probe (returned, with its slot and importance); an anchor
// carrying a terrain takes the terrain's world bounds; any other anchor takes the renderer's
// extent around its position. The forced index and importance are -1 without a forced probe.
ReflectionProbe* GetReflectionProbeAnchorBounds(const Transform* anchor, const AABB& rendererBounds, AABB& outBounds, int16_t& outForcedIndex,
    int16_t& outForcedImportance);

// Volume of the boxes' overlap, at least 0.00001 when they touch; -1 when disjoint.
float IntersectionVolume(const AABB& a, const AABB& b);
// The weight of the first of two probes (the second absent when its volume is not above 0).
float ComputeProbeBlendWeight(int32_t importanceA, const AABB& boundsA, int32_t importanceB, float volumeA, float volumeB, const AABB& boundsB,
    const AABB& renderer, int32_t usage);

// Grows a probe's projection box to hold the bounds (min corner, then max corner), so box
// projection never places the renderer outside it.
void GrowProjectionBox(Vector3f& center, Vector3f& extent, const AABB& bounds);

struct ProbeBlendCandidate
{
    int32_t index;
    float volume;
    int32_t importance;
    Vector3f center;
};
// Higher importance first, then the clearly larger overlap, then the probe whose centre is closer
// to the renderer's.
bool CompareProbeCandidates(const Vector3f& rendererCenter, const ProbeBlendCandidate& a, const ProbeBlendCandidate& b);

// The best two probes around the bounds and the weight of the first (count 0: none; the weight is
// then unset). boundsOf(j, out) answers probe j's box, false for a slot that holds no probe;
// importanceOf(j) its importance. A forced index (not -1) is the only candidate and means usage 3;
// a forced index that names no probe gives none.
struct ProbeBlendSelection
{
    ProbeBlendCandidate candidates[2];
    AABB boxes[2];
    int32_t count;
    float weight;
};
template<typename BoundsOf, typename ImportanceOf>
ProbeBlendSelection SelectBlendProbes(int32_t probeCount, BoundsOf boundsOf, ImportanceOf importanceOf, const AABB& bounds, int32_t forcedIndex,
    int32_t forcedImportance, int32_t usage);

// A render node's blend (usage 1..3) from the scene's slots; entries not found come from the
// scene's defaults. Texture ids travel as bits.
void FillBlendData(const ReflectionProbeSceneData& scene, const AABB& bounds, int32_t forcedIndex, int32_t forcedImportance, int32_t usage,
    ReflectionProbeBlendData& out);
// What the render loops read for a node: usage 0 copies the defaults, else the blend from the
// node's probe bounds, forced index and importance (16-bit values widened with their sign).
void GetRenderNodeReflectionProbeData(const ReflectionProbeSceneData& scene, const RenderNode& node, const ReflectionProbeBlendData& defaults,
    ReflectionProbeBlendData& out);

template<typename BoundsOf, typename ImportanceOf>
ProbeBlendSelection SelectBlendProbes(int32_t probeCount, BoundsOf boundsOf, ImportanceOf importanceOf, const AABB& bounds, int32_t forcedIndex,
    int32_t forcedImportance, int32_t usage)
{
    ProbeBlendSelection selection{};
    if (probeCount <= 0)
        return selection;
    if (forcedIndex != -1)
    {
        // An anchor's own probe that is no longer listed takes the defaults.
        if (forcedIndex < 0 || forcedIndex >= probeCount || !boundsOf(forcedIndex, selection.boxes[0]))
            return selection;
        selection.candidates[0] = ProbeBlendCandidate{forcedIndex, 1.0f, forcedImportance, selection.boxes[0].GetCenter()};
        selection.count = 1;
        selection.weight = 1.0f;
        return selection;
    }
    // Only the best two are kept: a running insertion gives what sorting every overlap would.
    const Vector3f center = bounds.GetCenter();
    for (int32_t j = 0; j < probeCount; ++j)
    {
        AABB box;
        if (!boundsOf(j, box))
            continue;
        const float volume = IntersectionVolume(bounds, box);
        if (volume <= 0.0f)
            continue;
        const ProbeBlendCandidate candidate{j, volume, int32_t(importanceOf(j)), box.GetCenter()};
        int32_t at = selection.count;
        while (at > 0 && CompareProbeCandidates(center, candidate, selection.candidates[at - 1]))
        {
            if (at < 2)
            {
                selection.candidates[at] = selection.candidates[at - 1];
                selection.boxes[at] = selection.boxes[at - 1];
            }
            --at;
        }
        if (at < 2)
        {
            selection.candidates[at] = candidate;
            selection.boxes[at] = box;
        }
        if (selection.count < 2)
            ++selection.count;
    }
    if (selection.count == 0)
        return selection;
    if (usage == 3)
        selection.weight = 1.0f;
    else if (selection.count == 2)
        selection.weight = ComputeProbeBlendWeight(selection.candidates[0].importance, selection.boxes[0], selection.candidates[1].importance,
            selection.candidates[0].volume, selection.candidates[1].volume, selection.boxes[1], bounds, usage);
    else
        selection.weight = ComputeProbeBlendWeight(selection.candidates[0].importance, selection.boxes[0], -1, selection.candidates[0].volume, 0.0f,
            AABB::zero, bounds, usage);
    return selection;
}
