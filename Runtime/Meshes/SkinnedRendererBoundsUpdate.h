// The skinned renderers' part of the renderer update registry (renderer type 2): bindings rebuilt
// before the pass, moved renderers updated in the registry's transform-change jobs, renderers whose
// bounds are due every frame but did not move updated afterwards in range jobs of their own (the
// job bitsets tell which ones the transform jobs already handled), and renderers without a valid
// binding updated on the main thread.
#pragma once

#include "Runtime/Graphics/RendererUpdateData.h"

#include <atomic>
#include <cstdint>

struct AABB;
class Renderer;
class RendererUpdateRegistry;
class SceneRendererTable;
class SkinnedMeshRenderer;
struct TransformHierarchyRef;

// One per job index of the registry's transform-change pass.
inline constexpr int kSkinnedUpdateJobBitsets = 16;

// The job data of one update pass: one block of the label the registry gives, this header first,
// then from a 64-byte boundary the job bitsets, then from the next one the deferred list.
struct SkinnedRendererUpdateData
{
    RendererUpdateData rendererUpdateData;
    // Each (slot word count + 1) words: word 0 set once the job uses it, then one bit per slot
    // the job handled; all null when no bounds are pending.
    uint32_t* jobBitsets[kSkinnedUpdateJobBitsets];
    // Renderers without a valid binding, for the main thread.
    SkinnedMeshRenderer** deferred;
    int32_t deferredCapacity;
    std::atomic<int32_t> deferredCount;
    // The manager's high water when the data was made.
    int32_t slotCount;
    bool boundsPending;
};

// The registry's callbacks for renderer type 2.
RendererUpdateData* CreateSkinnedRendererUpdateData(const SceneRendererTable& table, MemLabel label);
RendererUpdateData* CreateSingleSkinnedRendererUpdateData(const SceneRendererTable& table, const Renderer* renderer, MemLabel label);
// On job workers, once per batch of moved transforms.
void UpdateSkinnedRendererTransforms(RendererUpdateData* data, int jobIndex, const TransformHierarchyRef* refs, const uint64_t* systemMask, int count);
// On the main thread after the transform jobs: the deferred renderers, the pending bounds no job
// handled, then the data is freed.
void FinishSkinnedRendererUpdate(RendererUpdateData* data, MemLabel label);

// The renderer's own update (SkinnedMeshRenderer::UpdateTransformInfo) for each, on this thread.
void UpdateUnboundSkinnedRenderers(SkinnedMeshRenderer* const* renderers, int32_t count, AABB* sceneBounds, int32_t updateCounter);
// Job body over a range of renderers with valid bindings.
void UpdateSkinnedRendererBoundsJob(void* jobRecord);

// The four callbacks and the manager's frame preparation, for renderer type 2.
void RegisterSkinnedRendererUpdates(RendererUpdateRegistry& registry);
