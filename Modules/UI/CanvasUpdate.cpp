// The canvas update pass, once per frame: transform changes, the render list rebuilt in hierarchy
// order when the hierarchy changed, the changed renderers' records, and the batch jobs when
// anything drawn changed. It never waits for the jobs it starts.
#include "Modules/UI/Canvas.h"

#include "Modules/UI/CanvasGroup.h"
#include "Modules/UI/CanvasRenderer.h"
#include "Modules/UI/UIBatchSorting.h"
#include "Modules/UI/UIManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Scene/FindObjects.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/RectTransform.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Scene/TransformChangeDispatch.h"

#include <algorithm>
#include <cmath>

namespace
{
Canvas* CanvasOf(Transform* transform)
{
    GameObject* gameObject = transform != nullptr ? transform->GetGameObjectPtr() : nullptr;
    return gameObject != nullptr ? static_cast<Canvas*>(gameObject->GetComponentOfType(&kTypeRecordCanvas)) : nullptr;
}

// A reference with no hierarchy or a negative index gives null, which CanvasOf accepts, so the two
// can be chained without a check between them.
Transform* TransformOfRef(const TransformHierarchyRef& ref)
{
    return ref.hierarchy != nullptr && ref.index >= 0 ? ref.hierarchy->m_Transforms[ref.index] : nullptr;
}
}

// Multiplies the alphas of the enabled groups from `from` up to, but not including, `stop`, then
// applies what was inherited from above. Groups of 0.5 and 0.8 with 0.5 inherited give 0.2. If the
// nearer group, 0.5, ignores its parents, the result is 0.5.
float GetCanvasGroupAlpha(const Transform* from, const Transform* stop, float inherited)
{
    if (from == nullptr || from == stop)
        return inherited;
    float alpha = 1.0f;
    for (const Transform* t = from; t != nullptr && t != stop; t = t->GetParent())
    {
        GameObject* gameObject = t->GetGameObjectPtr();
        CanvasGroup* group = gameObject != nullptr ? static_cast<CanvasGroup*>(gameObject->GetComponentOfType(&kTypeRecordCanvasGroup)) : nullptr;
        if (group == nullptr || !group->GetEnabled())
            continue;
        alpha *= group->GetAlpha();
        // The group's own alpha is already in the product here. Returning at once drops the groups
        // higher up and the inherited value as well.
        if (group->GetIgnoreParentGroups())
            return alpha;
    }
    return alpha * inherited;
}

// Recurses up the chain of parent canvases. Each canvas covers its own object and the ones above
// it, stopping short of the parent canvas's object, so a group on that object is counted once, in
// the parent's share.
float Canvas::GetCanvasAlpha() const
{
    if (m_ParentCanvas == nullptr)
        return GetCanvasGroupAlpha(GetTransform(), nullptr, 1.0f);
    return GetCanvasGroupAlpha(GetTransform(), m_ParentCanvas->GetTransform(), m_ParentCanvas->GetCanvasAlpha());
}

// The cell comes from the longer side of the canvas scaled by the grid size, and is at least 1 so
// that an empty or tiny rectangle still gives a usable size.
int32_t Canvas::GetMinSortingCellSize() const
{
    RectTransform* rt = GetRectTransform();
    if (rt == nullptr)
        return 120;
    const Rectf& rect = rt->GetRect();
    const int32_t value = SortingBucketIndex(std::max(rect.height, rect.width), GetSortingGridNormalizedSize());
    return std::max(value, 1);
}

void Canvas::ProcessTransformChanges()
{
    Transform* transform = GetTransform();
    TransformChangeDispatch* dispatch = GetTransformChangeDispatch();
    const int system = GetTransformSystem();
    if (transform == nullptr || dispatch == nullptr || system < 0)
        return;
    TransformHierarchy* hierarchy = transform->GetHierarchy();
    const int32_t slot = transform->GetSlot();
    // Only the canvas's own changed bit lets the pass go on, but it then refreshes the root matrix
    // of each canvas in the returned list, not just this one.
    if (hierarchy == nullptr || slot < 0 || (hierarchy->m_ChangedMasks[slot] & TransformChangeDispatch::SystemBit(system)) == 0)
        return;
    dynamic_array<TransformHierarchyRef> changed(kMemTempAlloc);
    dispatch->GetChangedTransforms(system, changed);
    for (const TransformHierarchyRef& ref : changed)
    {
        if (Canvas* canvas = CanvasOf(TransformOfRef(ref)))
            canvas->UpdateRootMatrix();
    }
}

void Canvas::SyncHierarchy()
{
    if (TransformChangeDispatch* dispatch = GetTransformChangeDispatch())
    {
        if (GetSiblingSystem() >= 0)
        {
            dynamic_array<TransformHierarchyRef> changed(kMemTempAlloc);
            dispatch->GetChangedTransforms(GetSiblingSystem(), changed);
            for (const TransformHierarchyRef& ref : changed)
            {
                Canvas* canvas = CanvasOf(TransformOfRef(ref));
                // A nested canvas's place among its siblings shows in its parent's records, so the
                // parent is marked rather than the canvas that moved. That parent need not be this
                // canvas; its own SyncHierarchy then finds the flag.
                if (canvas != nullptr && canvas->m_ParentCanvas != nullptr)
                    canvas->m_ParentCanvas->m_RenderList.MarkHierarchyDirty();
            }
        }
    }
    if (!m_RenderList.IsHierarchyDirty())
        return;
    m_RenderList.Reset(m_BatchData.fence);
    // A key of -1 means that no placeholder has been made yet. CollectRenderRecords relies on this
    // reset, or a nested canvas placed by an earlier rebuild would get no placeholder in the new
    // list.
    for (Canvas* nested : m_NestedCanvases)
        nested->m_NestedOrderKey = -1.0f;
    int32_t counter = 0;
    if (Transform* transform = GetTransform())
        CollectRenderRecords(*transform, counter);
    // The sort is stable, so nested canvases that compare equal keep the order they had.
    std::stable_sort(m_NestedCanvases.begin(), m_NestedCanvases.end(), CompareNestedCanvases);
    AssignDepths();
    // New records need new batches. The hierarchy bit is exchanged for the batches bit, which
    // UpdateCanvas tests later in the same pass.
    m_RenderList.dirtyFlags = uint16_t((m_RenderList.dirtyFlags & ~kCanvasHierarchyDirty) | kCanvasBatchesDirty);
}

// Walks the subtree depth first: an object's own record comes before those of its children, and
// its pop record after them. The walk goes down through objects without an active renderer, so a
// nested canvas is noticed only when a renderer below it, or on it, is reached.
void Canvas::CollectRenderRecords(Transform& t, int32_t& counter)
{
    GameObject* gameObject = t.GetGameObjectPtr();
    CanvasRenderer* r = gameObject != nullptr ? static_cast<CanvasRenderer*>(gameObject->GetComponentOfType(&kTypeRecordCanvasRenderer)) : nullptr;
    const bool counts = r != nullptr && gameObject->IsActive();
    bool own = false;
    if (counts)
    {
        Canvas* owner = static_cast<Canvas*>(FindComponentInSelfOrParents(gameObject, &kTypeRecordCanvas));
        if (owner == this)
        {
            r->AttachToRenderList(m_BatchData.fence, this, false);
            own = true;
        }
        else
        {
            Canvas* c = owner;
            // Climbs from the renderer's owner to the canvas directly below this one. With this
            // canvas holding N1 and N1 holding N2, a renderer owned by N2 leads to N1, and the
            // placeholder stands for N1.
            while (c != nullptr && c->m_ParentCanvas != nullptr && c->m_ParentCanvas != this)
                c = c->m_ParentCanvas;
            // Only a canvas of the nested list stands here as a placeholder: the drawing walks
            // placeholders and the nested list together.
            if (c != nullptr && c->m_ParentCanvas == this && IsNestedCanvas(*this, *c) && c->m_NestedOrderKey == -1.0f)
            {
                CanvasRenderRecord& record = m_RenderList.AppendRecord();
                record.recordIndex = m_RenderList.GetRecordCount() - 1;
                record.isNestedCanvas = 1;
                // The nested canvas has its own update only after this one's, so its matrix is
                // brought up to date here, before it is read for the placeholder's transform and
                // rectangle.
                c->ProcessTransformChanges();
                if (RectTransform* rt = c->GetRectTransform())
                {
                    MultiplyAffineMatrices(c->m_RenderList.canvasMatrix, rt->GetLocalToWorldMatrix(), record.transform);
                    const Rectf& rect = rt->GetRect();
                    record.localBounds = UIBounds{{rect.x, rect.y, 0.0f}, {rect.x + rect.width, rect.y + rect.height, 0.0f}};
                    BoundsMinMax local(Vector3f(rect.x, rect.y, 0.0f), Vector3f(rect.x + rect.width, rect.y + rect.height, 0.0f));
                    BoundsMinMax b;
                    TransformBoundsMinMax(local, record.transform, b);
                    SetRecordRect(UIBounds{{b.m_Min.x, b.m_Min.y, b.m_Min.z}, {b.m_Max.x, b.m_Max.y, b.m_Max.z}}, record.rectMin, record.rectMax);
                }
                // Setting the key also stops the next renderer of the same nested canvas from
                // adding a second placeholder. The counter counts placeholders only, so the first
                // gets 0 and the second 1, however many renderers lie between them.
                c->m_NestedOrderKey = float(counter);
                ++counter;
            }
            return; // the rest of t's subtree belongs to c
        }
    }
    const dynamic_array<Transform*>& children = t.GetChildren();
    for (size_t i = 0; i < children.size(); ++i)
        CollectRenderRecords(*children[i], counter);
    if (own && r->GetHasPopInstruction() && gameObject->IsActive())
        r->AttachToRenderList(m_BatchData.fence, this, true);
}

bool CheckRenderListTotals(const CanvasRenderList& list)
{
    int64_t vertices = 0;
    int64_t indices = 0;
    for (const CanvasRenderHandle* handle : list.handles)
    {
        // A renderer can have a main and a pop handle in the list. Its contribution is added at
        // the main one only, or a renderer with a pop record would be counted twice over.
        if (handle == nullptr || handle->owner == nullptr || handle != &handle->owner->GetMainHandle())
            continue;
        vertices += handle->owner->GetVertexContribution();
        indices += handle->owner->GetIndexContribution();
    }
    return vertices == list.vertexCount && indices == list.indexCount;
}

void Canvas::UpdateCanvas(bool placeFirst)
{
    // This waits for a build that an earlier update started, before the records are touched. The
    // build scheduled further down is still left running on return.
    m_BatchData.WaitForBuild();
    if (placeFirst)
        UpdateCanvasRectTransform(true);
    ProcessTransformChanges();
    const float alpha = GetCanvasAlpha();
    CanvasRenderer::ProcessAllTransformChanges();
    // Has to come before the test of the batches flag below, as a rebuilt hierarchy sets that
    // flag.
    SyncHierarchy();
    if (UIManager* manager = GetUIManager())
        manager->SyncDirtyRenderers(this);
#if !defined(NDEBUG)
    if (!CheckRenderListTotals(m_RenderList))
        ReportAssertion("Assertion failed: a canvas's vertex and index totals are the sums of its renderers' contributions", __FILE__, 0, __LINE__);
#endif
    if (m_RenderList.IsBatchesDirty())
    {
        CanvasBatchSettings settings;
        settings.cullEmptyRects = GetRenderMode() != kRenderModeWorldSpace ? 1 : 0;
        settings.bucketNormalizedSize = GetSortingGridNormalizedSize();
        settings.minCellSize = GetMinSortingCellSize();
        settings.additionalShaderChannels = m_AdditionalShaderChannelsFlag;
        // A fully faded canvas hands no records to the build, yet its render list stays whole, so
        // it can be shown again without a hierarchy rebuild. A NaN alpha fails the comparison too
        // and counts as faded.
        const int32_t records = alpha > 0.0f ? m_RenderList.GetRecordCount() : 0;
        ScheduleCanvasBatchJobs(m_BatchData, records, m_RenderList.GetRecords(), alpha, m_RenderList.vertexCount, m_RenderList.indexCount, settings);
        // Cleared once the jobs are scheduled, so an update in which nothing changed starts none.
        m_RenderList.dirtyFlags = uint16_t(m_RenderList.dirtyFlags & ~kCanvasBatchesDirty);
        MarkHierarchyBoundsDirty();
    }
    // Parents go before their nested canvases, and each nested canvas schedules a build of its own
    // with its own alpha.
    for (size_t i = 0; i < m_NestedCanvases.size(); ++i)
        m_NestedCanvases[i]->UpdateCanvas(placeFirst);
}
