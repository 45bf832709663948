// SceneRendererTable: the flat list of every renderer cameras may draw, in parallel arrays of
// compact entries, world bounds and visibility states that culling jobs stream through. Changes
// happen on the main thread; while a culling pass holds the lock, additions and removals are
// queued. With baked occlusion data the renderers it knows sit at fixed indices at the start.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Graphics/IntermediateRenderers/IntermediateRenderers.h"
#include "Runtime/Graphics/RenderNode.h"
#include "Runtime/Math/AABB.h"

#include <cstdint>

class Renderer;

inline constexpr const char kInvalidSceneHandleMessage[] = "Invalid SceneHandle";

// What the table needs of the occlusion data and its module, installed by the occlusion side
// (none in the product: the table then has no static part).
class SceneOcclusionProvider
{
public:
    virtual ~SceneOcclusionProvider() {}

    // The active scene's runtime occlusion data, or null (none, or not loadable).
    virtual const void* GetActiveOcclusionData() = 0;
    // The sum of the renderer counts of the data's scene records.
    virtual int GetRendererCount(const void* data) = 0;
    // Per loaded scene that uses the data: its record's first renderer index and the scene's list of
    // static renderer instance ids (both as stored: the table bounds them).
    virtual int GetLoadedSceneCount(const void* data) = 0;
    virtual bool GetLoadedSceneRenderers(const void* data, int scene, int32_t& firstIndex, const int32_t*& ids, int32_t& count) = 0;
    virtual int GetObjectCount(const void* data) = 0;
    // The object's user value: an index into the gathered ids.
    virtual int32_t GetObjectUserValue(const void* data, int objectIndex) = 0;
    virtual void* CreatePortalState(const void* data) = 0;
    virtual void FreePortalState(void* portalState) = 0;
    virtual void SetPortalOpen(const void* data, void* portalState, int portalIndex, bool open) = 0;
    // Every registered occlusion portal forgets its index.
    virtual void ResetPortalIndices() {}
};
void SetSceneOcclusionProvider(SceneOcclusionProvider* provider);
SceneOcclusionProvider* GetSceneOcclusionProvider();

// Resolves an instance id to a loaded renderer without loading; installed by the renderer code.
typedef Renderer* (*SceneRendererLookup)(int32_t instanceID);
void SetSceneRendererLookup(SceneRendererLookup lookup);

enum : uint8_t
{
    kVisibleThisFrame = 1,
    kVisibleLastFrame = 2,
    kBecameVisibleSent = 4,
};

class SceneRendererTable
{
public:
    SceneRendererTable();
    ~SceneRendererTable();
    SceneRendererTable(const SceneRendererTable&) = delete;
    SceneRendererTable& operator=(const SceneRendererTable&) = delete;

    // The new handle, or -1 when locked (the addition is queued).
    int32_t AddRenderer(Renderer* renderer);
    // The provider the entry held; null (and reported) for an invalid handle.
    RenderNodeProvider* RemoveRenderer(int32_t handle);
    void Lock(bool lock) { m_LockDepth += lock ? 1 : -1; }
    bool IsLocked() const { return m_LockDepth > 0; }
    // How many cameras are inside their pre-render scripts.
    void EnterCameraCallbacks() { ++m_CallbackNesting; }
    void LeaveCameraCallbacks() { --m_CallbackNesting; }
    int32_t GetCallbackNesting() const { return m_CallbackNesting; }
    void RemoveFromPendingAdditions(Renderer* renderer);
    // A provider going away while its removal is queued: the entry forgets it.
    void ForgetPendingRemoval(RenderNodeProvider* provider);
    int32_t AppendEntry(RenderNodeProvider* provider, int layer);

    int32_t GetStaticCount() const;
    int32_t GetDynamicCount() const { return GetEntryCount() - GetStaticCount(); }
    int32_t GetEntryCount() const { return static_cast<int32_t>(m_Entries.size()); }
    SceneRendererEntry* GetEntries() { return m_Entries.data(); }
    const SceneRendererEntry* GetEntries() const { return m_Entries.data(); }
    const SceneRendererEntry* GetDynamicEntries() const { return m_Entries.data() + GetStaticCount(); }
    AABB* GetBounds() { return m_Bounds.data(); }
    const AABB* GetBounds() const { return m_Bounds.data(); }
    const AABB* GetDynamicBounds() const { return m_Bounds.data() + GetStaticCount(); }
    const uint8_t* GetVisibilityStates() const { return m_Visibility.data(); }
    MemLabel GetVisibilityStatesLabel() const { return m_Visibility.get_memory_label(); }
    SceneRendererEntry& GetEntry(int32_t handle) { return m_Entries[handle]; }
    bool IsRebuildNeeded() const { return m_RebuildNeeded != 0; }
    size_t GetPendingAdditionCount() const { return m_PendingAdditions.size(); }
    size_t GetPendingRemovalCount() const { return m_PendingRemovals.size(); }

    // The global intermediate renderers: drawn by every camera whose culling accepts them.
    IntermediateRenderers& GetIntermediateRenderers() { return m_IntermediateRenderers; }
    // Destroys every queued global intermediate renderer.
    void ClearIntermediateRenderers() { m_IntermediateRenderers.Clear(false); }

    void SetPortalOpen(int portalIndex, bool open);
    // The occlusion data the static entries are bound to, or null.
    const void* GetOcclusionData() const { return m_OcclusionData; }
    // The occlusion module's portal states for that data, or null.
    const void* GetPortalState() const { return m_PortalState; }
    // Copies the world matrix into the previous one of every provider updated in that frame.
    void SettleMatrices(int32_t frame);

    // The after-cull step: marks the visible entries and sends became-visible once per frame.
    // visible holds the static and the dynamic visible lists.
    void OnCullingFinished(const VisibleList* visible);
    // Whether lists 0 and 1 are this table's static and dynamic entries as they are now.
    bool HoldsRendererLists(const RendererList* renderers) const;
    // The culling jobs may work out the after-cull states of this table's own lists while they
    // cull: every entry's state as the pass began with kVisibleThisFrame added for the visible
    // ones, and the entries whose state so becomes exactly kVisibleThisFrame,
    // ascending. For the after-cull step of those lists the table then takes the states and
    // visits only those entries instead of walking the lists and every state. Null states: none.
    // States of the table's own size and memory label are taken by exchanging buffers: the array
    // then holds the table's former states.
    void SetVisibleStates(const VisibleList* visible, dynamic_array<uint8_t>* states, const int32_t* newlyVisible, int32_t newlyVisibleCount)
    {
        m_MarkedVisibleLists = visible;
        m_VisibleStates = states;
        m_NewlyVisible = newlyVisible;
        m_NewlyVisibleCount = newlyVisibleCount;
    }
    // Early each frame: became-invisible for the entries seen last frame and not since, the
    // states rolled over, then the queued changes.
    void UpdateVisibilityStates();
    void ApplyPendingChanges();
    void ApplyPendingChangesAndRebuild();
    void InvalidateStaticData(bool requestRebuild);
    void RebuildStaticData();

private:
    struct PendingAddition
    {
        Renderer* renderer;
        uint8_t add;
    };
    void SwapEntries(int32_t a, int32_t b);
    // The after-cull step of one entry: "became visible" once, when it is seen this frame only.
    void SendBecameVisibleIfNew(int32_t index);
    void SetHandleOf(int32_t index);

    IntermediateRenderers m_IntermediateRenderers;
    dynamic_array<PendingAddition> m_PendingAdditions;
    dynamic_array<int32_t> m_PendingRemovals;
    dynamic_array<SceneRendererEntry> m_Entries;
    dynamic_array<AABB> m_Bounds;
    dynamic_array<uint8_t> m_Visibility;
    const VisibleList* m_MarkedVisibleLists;
    dynamic_array<uint8_t>* m_VisibleStates;
    const int32_t* m_NewlyVisible;
    int32_t m_NewlyVisibleCount;
    void* m_PortalState;
    const void* m_OcclusionData;
    int32_t m_LockDepth;
    int32_t m_CallbackNesting = 0;
    uint8_t m_RebuildNeeded;
};

// Null outside the runtime initialisers' lifetime.
SceneRendererTable* GetSceneRendererTable();
// The early player-loop step of every frame: the table's visibility roll-over and queued changes.
void PlayerLoopRendererTableUpdate();
// The late step after the frame is presented: destroys the global intermediate renderers.
void PlayerLoopClearIntermediateRenderers();
// The accessor the table installs for the renderer update records.
AABB* GetSceneRendererTableBounds(const SceneRendererTable& table);
// For tests and the runtime initialisers.
void SetSceneRendererTable(SceneRendererTable* table);
