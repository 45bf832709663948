// SkinnedMeshRendererManager: every active skinned mesh renderer in a dense slot table with bit
// columns for what each needs (binding, visibility, off-screen updates, bounds), and the
// per-frame skinning pass over the renderers that are visible or updated off screen.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Meshes/SlotTable.h"

#include <cstdint>

struct AABB;
class GameObject;
class Matrix4x4f;
struct RendererTransformInfo;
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
    // Copies the bounds into a valid binding.
    void SetLocalAABB(SkinnedMeshRenderer& renderer, const AABB& box);
    int32_t GetVisibleCount() const { return m_Visible.GetCount(); }

    // Marks every renderer that needs bounds every frame as pending for the coming update.
    void PrepareFrame();
    // The skinning pass; the selected renderers are appended to selected when given.
    void SkinRenderers(SkinPass pass, dynamic_array<SkinnedMeshRenderer*>* selected);
    // The cloth-driven renderers due this frame whose cloth records could be prepared, appended
    // to out (main thread, before the cloth job runs the cloth pass over them).
    void PrepareClothRenderers(dynamic_array<SkinnedMeshRenderer*>& out);

    // Bindings (SkinnedRendererBinding.cpp): built lazily, keyed by the lowest common ancestor of
    // the bones in a 1024-bucket hash, thrown away when their hierarchy changes.
    void RebuildBinding(int32_t slot);
    void RebuildDirtyBindings();
    bool BuildBoneTransformBinding(int32_t slot);
    // Bones from the animator's skeleton: the renderer's world-matrix pose request, keyed by the
    // animator's game object.
    bool BuildAnimatorBinding(int32_t slot);
    void InstallBinding(int32_t slot, SkinnedRendererBinding* binding);
    void RemoveBinding(int32_t slot);
    void InvalidateBindingsWithKey(GameObject& gameObject);
    // World matrices of the first count bones; false with too few bones or none found.
    bool GetBoneWorldMatrices(SkinnedMeshRenderer& renderer, Matrix4x4f* out, int32_t count);
    // rootWorldToLocal x bone world x bind pose for the first count bones.
    bool CalculateSkinMatrices(SkinnedMeshRenderer& renderer, const Matrix4x4f& rootWorldToLocal, const Matrix4x4f* bindPoses,
        Matrix4x4f* out, int32_t count);
    int32_t GetBindingBucketHead(int32_t bucket) const { return m_BindingBuckets[bucket]; }

    // Bounds update (SkinnedRendererBoundsUpdate.cpp). The renderers of the set bits (words of
    // them): those with a valid binding in up to 16 range jobs, the others on this thread
    // meanwhile; returns after all.
    void UpdateRemainingBounds(const uint32_t* remaining, int32_t words, AABB* sceneBounds, int32_t updateCounter);
    // The render matrix, transform type and bounds of a renderer with a valid binding, from the
    // hierarchy's values (safe on job workers); the world bounds go to sceneBounds too when given.
    void UpdateRendererTransformAndBounds(const SkinnedRendererBinding& binding, RendererTransformInfo& info, AABB* sceneBounds) const;
    void ClearBoundsPending() { m_BoundsPending.ClearAll(); }
    int32_t GetBindingChainNext(int32_t slot) const { return m_BindingChainNext[slot]; }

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
    void UnlinkFromBucket(int32_t slot, int32_t key);
    bool ChainHasKey(int32_t key) const;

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
// The hierarchy-change systems of the renderers' own transforms (kinds 1) and of the binding keys
// (kinds 15); -1 while the manager does not exist.
int GetSkinnedRendererTransformSystem();
int GetSkinnedBindingKeySystem();

// Prepares one record per renderer, computes the palettes and schedules the deformation jobs; the
// cloth pass waits for its jobs and releases the records itself.
void SkinRendererList(SkinnedMeshRenderer* const* renderers, int32_t count, SkinPass pass);

// The cloth module's entries: the list is emptied and freed when there is no manager.
void PrepareClothRendererList(dynamic_array<SkinnedMeshRenderer*>& out);
void SkinClothRenderers(SkinPass pass, const dynamic_array<SkinnedMeshRenderer*>& renderers);
