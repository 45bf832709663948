// Canvas hierarchy and sorting: parent links and where each canvas is registered, the manager's
// order, the nested canvases' order, depth numbering and the hierarchy bounds that cull camera
// and world canvases.
#include "Modules/UI/Canvas.h"

#include "Modules/UI/CanvasRenderer.h"
#include "Modules/UI/UIManager.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Scene/FindObjects.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/Transform.h"

#include <algorithm>
#include <limits>

namespace
{
// A null canvas marks nothing, so UpdateParentCanvas can pass its candidate parent without
// checking that one was found.
void MarkBoundsStaleUpwards(Canvas* canvas)
{
    for (; canvas != nullptr; canvas = canvas->GetParentCanvas())
        canvas->MarkHierarchyBoundsDirty();
}

// Numbers depth first in drawing order. recordIndex counts a canvas's own renderers and its nested
// canvases together, so a gap in the indices is the place of a nested canvas. With handles at 0
// and 2 and one nested canvas holding one renderer, the first handle gets depth 0, the nested
// renderer 1 and the second handle 2. The counter is passed by reference, so it runs on through
// the recursion.
void NumberCanvas(Canvas& canvas, int32_t& counter)
{
    CanvasRenderList& list = canvas.GetRenderList();
    const dynamic_array<Canvas*>& nested = canvas.GetNestedCanvases();
    int32_t position = 0;
    size_t next = 0;
    for (CanvasRenderHandle* handle : list.handles)
    {
        // An empty slot uses up a position but no depth. If the position did not advance, the loop
        // below would visit nested canvases too early.
        if (handle == nullptr)
        {
            ++position;
            continue;
        }
        while (position < handle->recordIndex && next < nested.size())
        {
            NumberCanvas(*nested[next], counter);
            ++next;
            ++position;
        }
        handle->absoluteDepth = counter++;
        ++position;
    }
    // Nested canvases with no later renderer behind them are numbered last; a canvas without
    // handles comes straight here.
    for (; next < nested.size(); ++next)
        NumberCanvas(*nested[next], counter);
}
}

Matrix4x4f GetRootCanvasWorldToLocal(const Canvas& canvas)
{
    const Transform* transform = canvas.GetRootCanvas()->GetTransform();
    return transform != nullptr ? transform->GetWorldToLocalMatrix() : Matrix4x4f::identity;
}

// Walks up to the nearest usable canvas, then moves this canvas from its old registration to the
// new one: the parent's nested list, or the manager's list when there is no parent or sorting is
// overridden.
void Canvas::UpdateParentCanvas()
{
    Transform* transform = GetTransform();
    Transform* f = transform != nullptr ? transform->GetParent() : nullptr;
    Canvas* candidate = nullptr;
    while (f != nullptr)
    {
        GameObject* gameObject = f->GetGameObjectPtr();
        Canvas* c = gameObject != nullptr ? static_cast<Canvas*>(FindComponentInSelfOrParents(gameObject, &kTypeRecordCanvas)) : nullptr;
        if (c == nullptr)
            break;
        GameObject* owner = c->GetGameObjectPtr();
        // An inactive canvas still counts while the manager holds it, but a pending destruction
        // rules out even an active one.
        const bool usable = ((owner != nullptr && owner->IsActive()) || c->IsAddedToManager()) && !c->IsDestroyPending();
        if (usable && c != this)
        {
            candidate = c;
            break;
        }
        // The search goes on above the rejected canvas's own object. Starting at the same
        // transform again would find the same canvas and not end.
        Transform* ct = c->GetTransform();
        f = ct != nullptr ? ct->GetParent() : nullptr;
    }
    if (candidate == m_ParentCanvas)
        return;
    // The old ancestors have to be marked while m_ParentCanvas still leads to them.
    if (m_ParentCanvas != nullptr)
        MarkHierarchyBoundsDirty();
    MarkBoundsStaleUpwards(candidate);
    UIManager* manager = GetUIManager();
    // This condition tells where the canvas is registered now, so it has to run before
    // m_ParentCanvas is replaced.
    if (m_ParentCanvas != nullptr && !m_OverrideSorting)
        RemoveNestedCanvas(*m_ParentCanvas, *this);
    else if (manager != nullptr)
        manager->RemoveCanvas(*this);
    m_ParentCanvas = candidate;
    if (candidate != nullptr && !m_OverrideSorting)
        AddNestedCanvas(*candidate, *this);
    else if (manager != nullptr)
        manager->AddCanvas(*this);
}

void Canvas::AddNestedCanvas(Canvas& parent, Canvas& child)
{
    // A child listed twice would have its renderers numbered twice by NumberCanvas.
    if (IsNestedCanvas(parent, child))
        return;
    parent.m_NestedCanvases.push_back(&child);
    parent.m_RenderList.MarkHierarchyDirty();
}

void Canvas::RemoveNestedCanvas(Canvas& parent, Canvas& child)
{
    Canvas** found = std::find(parent.m_NestedCanvases.begin(), parent.m_NestedCanvases.end(), &child);
    if (found == parent.m_NestedCanvases.end())
        return;
    parent.m_NestedCanvases.erase(found);
    parent.m_RenderList.MarkHierarchyDirty();
    if (UIManager* manager = GetUIManager())
        manager->ClearDirtyRenderers(&child);
}

bool Canvas::IsNestedCanvas(const Canvas& parent, const Canvas& child)
{
    return std::find(parent.m_NestedCanvases.begin(), parent.m_NestedCanvases.end(), &child) != parent.m_NestedCanvases.end();
}

void Canvas::OnOverrideSortingChanged()
{
    m_AppliedOverrideSorting = m_OverrideSorting;
    if (IsRootCanvas())
        return;
    UIManager* manager = GetUIManager();
    if (m_OverrideSorting)
    {
        RemoveNestedCanvas(*m_ParentCanvas, *this);
        if (manager != nullptr)
            manager->AddCanvas(*this);
    }
    else
    {
        AddNestedCanvas(*m_ParentCanvas, *this);
        if (manager != nullptr)
            manager->RemoveCanvas(*this);
    }
    // Sent after both lists are updated, so receivers find the canvas in its new place.
    SendToSelfAndChildren(kCanvasHierarchyChanged);
    UpdateRootMatrix();
}

void Canvas::UpdateRootMatrix()
{
    // Batch jobs work on the render list, so they have to finish before its matrix is overwritten.
    m_RenderList.WaitForBatchJobs();
    m_RenderList.canvasMatrix = GetRootCanvasWorldToLocal(*this);
    MarkDirty();
}

// Starts at the sorting root with 0, so a call on a nested canvas renumbers the whole tree it is
// sorted in.
void Canvas::AssignDepths()
{
    int32_t counter = 0;
    NumberCanvas(*GetSortingRootCanvas(), counter);
}

// Rebuilds the union only when marked stale. Nested canvases refresh their own stale bounds
// through the same call, but a change in one shows here only if this canvas was marked too.
const BoundsMinMax& Canvas::GetHierarchyBounds()
{
    if (m_HierarchyBoundsStale)
    {
        const UIBounds& own = m_BatchData.bounds;
        m_HierarchyBounds = BoundsMinMax(Vector3f(own.min[0], own.min[1], own.min[2]), Vector3f(own.max[0], own.max[1], own.max[2]));
        for (Canvas* nested : m_NestedCanvases)
        {
            // A canvas that has drawn nothing has a minimum of +infinity, so std::min drops it:
            // +infinity and -5 give -5.
            const BoundsMinMax& b = nested->GetHierarchyBounds();
            m_HierarchyBounds.m_Min = Vector3f(std::min(m_HierarchyBounds.m_Min.x, b.m_Min.x), std::min(m_HierarchyBounds.m_Min.y, b.m_Min.y),
                std::min(m_HierarchyBounds.m_Min.z, b.m_Min.z));
            m_HierarchyBounds.m_Max = Vector3f(std::max(m_HierarchyBounds.m_Max.x, b.m_Max.x), std::max(m_HierarchyBounds.m_Max.y, b.m_Max.y),
                std::max(m_HierarchyBounds.m_Max.z, b.m_Max.z));
        }
        m_HierarchyBoundsStale = false;
    }
    return m_HierarchyBounds;
}

BoundsMinMax Canvas::GetSortingRootHierarchyBounds()
{
    return GetSortingRootCanvas()->GetHierarchyBounds();
}

// Follows the parent links rather than the nested lists, so the marks also pass canvases that
// override sorting.
void Canvas::MarkHierarchyBoundsDirty()
{
    for (Canvas* canvas = this; canvas != nullptr; canvas = canvas->m_ParentCanvas)
        canvas->m_HierarchyBoundsStale = true;
}

void Canvas::MarkNestedHierarchyDirty()
{
    m_RenderList.MarkHierarchyDirty();
    for (Canvas* nested : m_NestedCanvases)
        nested->MarkNestedHierarchyDirty();
}

// Orders by render mode first, then by sorting order for overlay or by plane distance for camera
// canvases, where 100 comes before 50.
bool CompareManagedCanvases(const Canvas* a, const Canvas* b)
{
    const int32_t ma = a->GetRenderMode();
    const int32_t mb = b->GetRenderMode();
    if (ma != mb)
        return ma < mb;
    if (ma == kRenderModeScreenSpaceOverlay)
    {
        if (a->GetSortingOrder() != b->GetSortingOrder())
            return a->GetSortingOrder() < b->GetSortingOrder();
    }
    else if (ma == kRenderModeScreenSpaceCamera)
    {
        // Farther canvases first; a NaN distance sorts after every number, so the order stays
        // a strict weak order whatever the stored values.
        const float da = a->GetPlaneDistance();
        const float db = b->GetPlaneDistance();
        const bool nanA = !(da == da);
        const bool nanB = !(db == db);
        if (nanA != nanB)
            return nanB;
        if (!nanA && da != db)
            return da > db;
    }
    // Ties, and modes without a key of their own above, are settled by instance ID, so the order
    // does not depend on the input order.
    return a->GetInstanceID() < b->GetInstanceID();
}

bool CompareNestedCanvases(const Canvas* a, const Canvas* b)
{
    if (a->GetRenderMode() != kRenderModeScreenSpaceOverlay && a->GetCachedSortingLayerValue() != b->GetCachedSortingLayerValue())
        return a->GetCachedSortingLayerValue() < b->GetCachedSortingLayerValue();
    if (a->GetSortingOrder() != b->GetSortingOrder())
        return a->GetSortingOrder() < b->GetSortingOrder();
    const float ka = a->GetNestedOrderKey();
    const float kb = b->GetNestedOrderKey();
    // A key of -1 sorts after the other keys. Two such canvases compare as equal, because this
    // test comes first and returns false.
    if (ka == -1.0f)
        return false;
    if (kb == -1.0f)
        return true;
    return ka < kb;
}
