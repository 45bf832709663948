// SkinnedMeshRendererManager: every active skinned mesh renderer in a dense slot table with bit
// columns for what each needs (binding, visibility, off-screen updates, bounds), and the
// per-frame skinning pass over the renderers that are visible or updated off screen.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Meshes/SlotTable.h"

#include <cstdint>

class SkinnedMeshRenderer;
struct SkinnedRendererBinding;

enum SkinPass : int32_t
{
    kSkinPassCloth = 0,
    kSkinPassRendering = 1,
};

class SkinnedMeshRendererManager : public SlotTable
{
public:
    static constexpr int32_t kBindingBucketCount = 1024;

    SkinnedMeshRendererManager();
    ~SkinnedMeshRendererManager();

    void AddRenderer(SkinnedMeshRenderer& renderer);
    void RemoveRenderer(SkinnedMeshRenderer& renderer);
    void SetVisible(SkinnedMeshRenderer& renderer, bool visible);
    void SetUpdateWhenOffscreen(SkinnedMeshRenderer& renderer, bool value);
    void OnRendererLoaded(SkinnedMeshRenderer& renderer);
    void OnRootBoneChanged(SkinnedMeshRenderer& renderer);
    void InvalidateBinding(SkinnedMeshRenderer& renderer);
    void ExcludeFromBinding(SkinnedMeshRenderer& renderer);
    int32_t GetVisibleCount() const { return m_Visible.GetCount(); }

    // Marks every renderer that needs bounds every frame as pending for the coming update.
    void PrepareFrame();
    // The skinning pass; the selected renderers are appended to selected when given.
    void SkinRenderers(SkinPass pass, dynamic_array<SkinnedMeshRenderer*>* selected);

    bool IsRegistered(const SkinnedMeshRenderer& renderer) const;
    bool HasValidBinding(const SkinnedMeshRenderer& renderer) const;
    bool IsVisible(const SkinnedMeshRenderer& renderer) const;

    // Read access to the columns for the per-frame scans and tests.
    const CountedSlotBitColumn& GetNeedsBinding() const { return m_NeedsBinding; }
    const CountedSlotBitColumn& GetVisibleBits() const { return m_Visible; }
    const CountedSlotBitColumn& GetUpdateWhenOffscreenBits() const { return m_UpdateWhenOffscreen; }
    const CountedSlotBitColumn& GetNeedsBounds() const { return m_NeedsBounds; }
    const CountedSlotBitColumn& GetBoundsPending() const { return m_BoundsPending; }
    const SlotBitColumn& GetBindingExcluded() const { return m_BindingExcluded; }
    SkinnedMeshRenderer* GetRenderer(int32_t slot) const { return m_Renderers[slot]; }
    SkinnedRendererBinding* GetBinding(int32_t slot) const { return m_Bindings[slot]; }

private:
    void RecomputeNeedsBounds(int32_t slot);
    void RemoveBinding(int32_t slot);

    // Columns, in the order they register.
    CountedSlotBitColumn m_NeedsBinding;
    CountedSlotBitColumn m_Visible;
    CountedSlotBitColumn m_UpdateWhenOffscreen;
    CountedSlotBitColumn m_NeedsBounds;
    CountedSlotBitColumn m_BoundsPending;
    SlotBitColumn m_BindingExcluded;
    SlotArrayColumn<SkinnedMeshRenderer*> m_Renderers;
    SlotArrayColumn<SkinnedRendererBinding*> m_Bindings;
    SlotArrayColumn<int32_t> m_BindingChainNext;
    int32_t m_BindingBuckets[kBindingBucketCount];
};

void InitializeSkinnedMeshRendererManager();
void CleanupSkinnedMeshRendererManager();
// Null before initialisation and after cleanup.
SkinnedMeshRendererManager* GetSkinnedMeshRendererManager();

// Prepares one record per renderer, computes the palettes and schedules the deformation jobs; the
// cloth pass waits for its jobs and releases the records itself.
void SkinRendererList(SkinnedMeshRenderer* const* renderers, int32_t count, SkinPass pass);
