// RendererUpdateRegistry: connects renderer types to the transform change dispatch. Each type
// registers its update callbacks under its type index; types with equal callbacks share one change
// system, so a moved transform is visited once. Once per frame the moved renderers are brought up
// to date in jobs; single renderers on demand. It also settles previous world matrices (motion
// vectors) of renderers that stopped moving, by the frame counter.
#pragma once

#include "Runtime/Graphics/RenderNode.h"
#include "Runtime/Graphics/RendererUpdateData.h"
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Scene/TransformHierarchy.h"

#include <cstdint>

class Renderer;
class SceneRendererTable;

typedef void (*RendererPrepareCallback)(SceneRendererTable& table, int32_t frame);
typedef RendererUpdateData* (*RendererCreateAllCallback)(const SceneRendererTable& table, MemLabel label);
typedef RendererUpdateData* (*RendererCreateOneCallback)(const SceneRendererTable& table, const Renderer* renderer, MemLabel label);
typedef void (*RendererDestroyCallback)(RendererUpdateData* data, MemLabel label);
// Runs on job workers, several at once, each for its own transforms.
typedef void (*RendererUpdateCallback)(RendererUpdateData* data, int startIndex, const TransformHierarchyRef* refs, const uint64_t* systemMask, int count);

class RendererUpdateRegistry
{
public:
    struct Slot
    {
        RendererPrepareCallback prepare;
        int32_t systemIndex;
        RendererCreateAllCallback createAll;
        RendererCreateOneCallback createOne;
        RendererDestroyCallback destroy;
        RendererUpdateCallback update;
        uint8_t ownsSystem;
    };

    RendererUpdateRegistry();
    // Unregisters the systems this registry owns.
    ~RendererUpdateRegistry();

    void RegisterRendererType(int typeIndex, RendererUpdateCallback update, RendererCreateAllCallback createAll,
        RendererCreateOneCallback createOne, RendererDestroyCallback destroy);
    void SetPrepareCallback(int typeIndex, RendererPrepareCallback prepare);
    uint64_t GetRendererSystemsMask() const { return m_RendererSystemsMask; }
    const Slot& GetSlot(int typeIndex) const { return m_Slots[typeIndex]; }

    void PrepareUpdates(SceneRendererTable& table);
    void UpdateAllRenderers(SceneRendererTable& table);
    void UpdateRendererIfChanged(Renderer& renderer, SceneRendererTable& table);
    void QueueRendererUpdate(Renderer& renderer);
    void RegisterRendererForUpdates(Renderer& renderer);
    void UnregisterRendererFromUpdates(Renderer& renderer);
    bool IsTransformUpToDate(const Renderer& renderer) const;

    int32_t GetCurrentFrame() const { return m_CurrentFrame; }
    int32_t GetProcessedFrame() const { return m_ProcessedFrame; }
    // The frame-pacing step: a frame with a camera rendering motion vectors.
    void AdvanceFrame() { ++m_CurrentFrame; }

private:
    const Slot* SlotOf(const Renderer& renderer) const;

    Slot m_Slots[kRendererTypeSlotCount];
    uint64_t m_RendererSystemsMask;
    int32_t m_ProcessedFrame;
    int32_t m_CurrentFrame;
};

// Null outside the runtime initialisers' lifetime.
RendererUpdateRegistry* GetRendererUpdateRegistry();
void SetRendererUpdateRegistry(RendererUpdateRegistry* registry);

// The update most renderer types register: every renderer of the slot's types on each moved
// transform's game object rebuilds its transform record for the data's frame and writes its world
// bounds into the table's bounds at its handle.
void UpdateRendererTransforms(RendererUpdateData* data, int startIndex, const TransformHierarchyRef* refs, const uint64_t* systemMask, int count);
