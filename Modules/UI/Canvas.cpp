// The Canvas component: its stored form, its properties and their rules, joining and leaving the
// UI manager, and its class callbacks.
#include "Modules/UI/Canvas.h"

#include "Modules/UI/UIManager.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Objects/AwakeFromLoadQueue.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Objects/MessageHandlers.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/GameObjectUtility.h"
#include "Runtime/Scene/RectTransform.h"
#include "Runtime/Scene/TagManager.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Scene/TransformChangeDispatch.h"

#include <cmath>
#include <limits>
#include <type_traits>

// Holds canvases as a tree linked by m_ParentCanvas: values such as scale, camera and render mode
// are answered by the root, sorting by the nearest canvas that overrides it. Setters change the
// responsible canvas, then mark it dirty, sort the manager's list or message the children, as the
// property needs. Joining or leaving the manager sends kCanvasHierarchyChanged down the
// transforms, and its handler makes the canvases there look up their parent and root matrix again.
// The m_Applied fields remember the values last acted on, so that OnLoaded can detect properties
// changed without a setter. InitializeClass must run before a canvas joins, because it obtains the
// change systems used there.
MessageIdentifier kCanvasHierarchyChanged("OnCanvasHierarchyChanged", MessageIdentifier::kSendToScripts);

namespace
{
// The variable exists for its initialiser, which fills in the class functions while the program's
// static objects are being set up.
const bool s_CanvasRegistered = RegisterCanvasClass();

// Identifiers of the change systems, shared by all canvases; -1 means not registered.
// InitializeClass sets them and CleanupClass resets them.
int s_TransformSystem = -1;
int s_SiblingSystem = -1;
int s_HierarchySystem = -1;

// The setters accept values down to 0.0001, while CheckConsistency raises the scale to at least
// 0.001. A scale of 0.0005 therefore passes SetScaleFactor but becomes 0.001 at the next
// consistency check.
constexpr float kMinimumScaleFactor = 0.0001f;
constexpr float kConsistentMinimumScaleFactor = 0.001f;

// Stands for the camera class in "PPtr<Camera>".
struct CameraReference
{
    static const TypeRecord* GetTypeRecord() { return &kTypeRecordCamera; }
};

// Runs for each canvas the message reaches. The manager is told even if this canvas has not been
// added, but only an added one looks up its parent again. The parent comes before the root matrix,
// because the root is found by following the parent pointers.
void HandleCanvasHierarchyChanged(Object* receiver, int, MessageData*)
{
    Canvas* canvas = static_cast<Canvas*>(receiver);
    if (UIManager* manager = GetUIManager())
        manager->MarkAllCanvasesHierarchyDirty();
    if (canvas->IsAddedToManager())
    {
        canvas->UpdateParentCanvas();
        canvas->UpdateRootMatrix();
    }
}

// Called with the transforms that were given a new parent. Entries without a hierarchy, transform
// or game object are skipped, and the component type is checked before the cast, since the object
// may carry other components too.
void OnCanvasTransformHierarchyChanged(const TransformHierarchyRef* refs, int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
    {
        const TransformHierarchyRef& ref = refs[i];
        if (ref.hierarchy == nullptr || ref.index < 0)
            continue;
        Transform* transform = ref.hierarchy->m_Transforms[ref.index];
        GameObject* gameObject = transform != nullptr ? transform->GetGameObjectPtr() : nullptr;
        if (gameObject == nullptr)
            continue;
        for (size_t c = 0; c < gameObject->GetComponentCount(); ++c)
        {
            Component* component = gameObject->GetComponentAtIndex(c);
            if (component != nullptr && component->IsDerivedFrom(&kTypeRecordCanvas))
                static_cast<Canvas*>(component)->UpdateParentCanvas();
        }
    }
}

// Turns a layer id into the value the tag manager holds for it; without a tag manager the value is
// 0.
int32_t SortingLayerValue(int32_t id)
{
    TagManager* tags = GetTagManagerIfPresent();
    return tags != nullptr ? tags->GetSortingLayerValueFromID(uint32_t(id)) : 0;
}
}

bool RegisterCanvasClass()
{
    return SetEngineClassFunctions(kTypeRecordCanvas, ProduceEngineObject<Canvas>, sizeof(Canvas), Canvas::InitializeClass, nullptr,
        Canvas::CleanupClass);
}

const TypeRecord* Canvas::GetTypeRecord() { return &kTypeRecordCanvas; }

int Canvas::GetTransformSystem() { return s_TransformSystem; }
int Canvas::GetSiblingSystem() { return s_SiblingSystem; }
int Canvas::GetHierarchySystem() { return s_HierarchySystem; }

// The handler casts its receiver to Canvas without a check, so it must be registered for the
// canvas type alone.
void Canvas::RegisterMessageHandlers(MessageHandlers& table)
{
    table.RegisterMessageHandler(&kTypeRecordCanvas, kCanvasHierarchyChanged, HandleCanvasHierarchyChanged, nullptr);
}

void Canvas::InitializeClass()
{
    // The module registration runs before the classes are registered, which names every record
    // "Core": the module is named again once the record is registered.
    kTypeRecordCanvas.module = "UI";
    if (MessageHandlers* table = GetMessageHandlers())
        RegisterMessageHandlers(*table);
    InitializeUIManager();
    if (TransformChangeDispatch* dispatch = GetTransformChangeDispatch())
    {
        // Movement and sibling order get separate systems, so a change of one kind can be told
        // from the other.
        s_TransformSystem = dispatch->RegisterSystem(kTransformInterestPosition | kTransformInterestRotation | kTransformInterestScale);
        s_SiblingSystem = dispatch->RegisterSystem(kTransformInterestSiblingOrder);
    }
    if (TransformHierarchyChangeDispatch* hierarchy = GetTransformHierarchyChangeDispatch())
        s_HierarchySystem = hierarchy->RegisterSystem(kHierarchyChangeReparented, OnCanvasTransformHierarchyChanged);
}

// Undoes InitializeClass. The identifiers go back to -1 even when a dispatcher is already gone, so
// that no old number is used after a later start.
void Canvas::CleanupClass()
{
    ShutdownUIManager();
    if (TransformChangeDispatch* dispatch = GetTransformChangeDispatch())
    {
        dispatch->UnregisterSystem(s_TransformSystem);
        dispatch->UnregisterSystem(s_SiblingSystem);
    }
    if (TransformHierarchyChangeDispatch* hierarchy = GetTransformHierarchyChangeDispatch())
        hierarchy->UnregisterSystem(s_HierarchySystem);
    s_TransformSystem = s_SiblingSystem = s_HierarchySystem = -1;
}

// Each m_Applied field starts with the same value as its property (100 for the plane distance,
// false or 0 for the others), so a new canvas shows no pending change.
Canvas::Canvas(MemLabel label)
    : Behaviour(label), m_RenderMode(kRenderModeWorldSpace), m_CameraID(0), m_PlaneDistance(100.0f), m_PixelPerfect(false), m_ReceivesEvents(true),
      m_OverrideSorting(false), m_OverridePixelPerfect(false), m_SortingBucketNormalizedSize(0.0f), m_AdditionalShaderChannelsFlag(0),
      m_SortingLayerID(0), m_SortingOrder(0), m_TargetDisplay(0), m_ParentCanvas(nullptr), m_NestedOrderKey(0.0f), m_ScaleFactor(1.0f),
      m_ReferencePixelsPerUnit(100.0f), m_HierarchyBoundsStale(true), m_DestroyPending(false), m_AppliedPlaneDistance(100.0f),
      m_AppliedPixelPerfect(false), m_AppliedOverrideSorting(false), m_AppliedGridSize(0.0f), m_CachedSortingLayerValue(0),
      m_NestedCanvases(kMemDynamicArray)
{
    m_OverlayMatrix.SetIdentity();
    // An inverted box, with its minimum at plus infinity and its maximum at minus infinity, stands
    // for empty: the first point merged in by minimum and maximum replaces both corners.
    const float inf = std::numeric_limits<float>::infinity();
    m_HierarchyBounds = BoundsMinMax(Vector3f(inf, inf, inf), Vector3f(-inf, -inf, -inf));
    // The render list is given the address of the fence inside m_BatchData, the same fence that is
    // later passed to its Destroy and Reset.
    m_RenderList.SetBatchFence(&m_BatchData.fence);
}

Canvas::~Canvas()
{
    // Nothing may still read the records or write the batch output.
    m_BatchData.WaitForBuild();
    m_IntermediateRenderers.NotifyCanvasDestroyed();
    m_NestedCanvases.clear_dealloc();
}

Transform* Canvas::GetTransform() const
{
    GameObject* gameObject = GetGameObjectPtr();
    return gameObject != nullptr ? gameObject->GetTransform() : nullptr;
}

// Returns null when the object has a plain Transform, so callers must be ready for a canvas
// without a rectangle.
RectTransform* Canvas::GetRectTransform() const
{
    Transform* transform = GetTransform();
    return transform != nullptr && transform->IsDerivedFrom(&kTypeRecordRectTransform) ? static_cast<RectTransform*>(transform) : nullptr;
}

// The message also reaches this canvas's own object, so its own handlers run before the call
// returns. Without a transform nothing is sent.
void Canvas::SendToSelfAndChildren(const MessageIdentifier& message)
{
    if (Transform* transform = GetTransform())
    {
        MessageData data = {nullptr, 0, 0};
        transform->SendMessageToSelfAndChildren(message, &data);
    }
}

// --- Derived values ------------------------------------------------------------------------

Canvas* Canvas::GetRootCanvas()
{
    Canvas* canvas = this;
    while (canvas->m_ParentCanvas != nullptr)
        canvas = canvas->m_ParentCanvas;
    return canvas;
}

const Canvas* Canvas::GetRootCanvas() const { return const_cast<Canvas*>(this)->GetRootCanvas(); }

// Stops at the first canvas that overrides sorting, starting with this one. If a root with order 5
// holds a canvas that overrides with order 9, a canvas nested in that one sorts with 9.
Canvas* Canvas::GetSortingRootCanvas()
{
    Canvas* canvas = this;
    while (canvas->m_ParentCanvas != nullptr && !canvas->m_OverrideSorting)
        canvas = canvas->m_ParentCanvas;
    return canvas;
}

const Canvas* Canvas::GetSortingRootCanvas() const { return const_cast<Canvas*>(this)->GetSortingRootCanvas(); }

int32_t Canvas::GetWorldCameraID() const { return GetRootCanvas()->m_CameraID; }

// Looks the camera up by id on each call instead of keeping a pointer, so a destroyed camera gives
// null rather than a stale address. GetWorldCameraID still returns the stored id in that case.
Camera* Canvas::GetWorldCamera() const
{
    const int32_t id = GetRootCanvas()->m_CameraID;
    if (id == 0)
        return nullptr;
    Object* object = FindObjectByInstanceID(id);
    return object != nullptr && object->IsDerivedFrom(&kTypeRecordCamera) ? static_cast<Camera*>(object) : nullptr;
}

// Camera mode without a live camera is reported as overlay. The stored mode is not changed, so
// camera mode comes back as soon as a camera is found.
int32_t Canvas::GetRenderMode() const
{
    const Canvas* root = GetRootCanvas();
    if (root->m_RenderMode == kRenderModeScreenSpaceCamera && root->GetWorldCamera() == nullptr)
        return kRenderModeScreenSpaceOverlay;
    return root->m_RenderMode;
}

int16_t Canvas::GetSortingOrder() const { return GetSortingRootCanvas()->m_SortingOrder; }
int32_t Canvas::GetSortingLayerID() const { return GetSortingRootCanvas()->m_SortingLayerID; }

bool Canvas::GetPixelPerfect() const
{
    // The nearest canvas that overrides the setting decides, and failing that the root. A nested
    // canvas without the override therefore ignores its own m_PixelPerfect.
    for (const Canvas* canvas = this; canvas != nullptr; canvas = canvas->m_ParentCanvas)
    {
        if (canvas->m_OverridePixelPerfect || canvas->m_ParentCanvas == nullptr)
            return canvas->m_PixelPerfect;
    }
    return m_PixelPerfect;
}

int32_t Canvas::GetTargetDisplay() const { return int32_t(GetRootCanvas()->m_TargetDisplay); }

float Canvas::GetSortingGridNormalizedSize() const
{
    const float size = GetRootCanvas()->m_SortingBucketNormalizedSize;
    // Zero means not set and reads as 0.1, so a size set to 0 comes back as 0.1.
    return size == 0.0f ? 0.1f : size;
}

float Canvas::GetScaleFactor() const { return GetRootCanvas()->m_ScaleFactor; }
float Canvas::GetReferencePixelsPerUnit() const { return GetRootCanvas()->m_ReferencePixelsPerUnit; }

// --- Properties ----------------------------------------------------------------------------

void Canvas::SetRenderMode(int32_t mode)
{
    Canvas* root = GetRootCanvas();
    // Compares with the stored mode, not with GetRenderMode, which can report overlay while camera
    // mode is stored.
    if (root->m_RenderMode == mode)
        return;
    root->m_RenderMode = mode;
    if (mode == kRenderModeScreenSpaceOverlay)
    {
        // Asked for, but refused while the canvas renders as an overlay: the stored layer stays.
        TagManager* tags = GetTagManagerIfPresent();
        root->SetSortingLayerID(tags != nullptr ? int32_t(tags->GetSortingLayerIDFromName(EngineString("Default"))) : 0);
    }
    root->UpdateCanvasRectTransform(true);
}

void Canvas::SetWorldCamera(int32_t cameraInstanceID)
{
    Canvas* root = GetRootCanvas();
    if (root->m_CameraID == cameraInstanceID)
        return;
    root->m_CameraID = cameraInstanceID;
    // The stored mode is tested on purpose: with the camera just cleared, GetRenderMode would
    // already answer overlay, and the rectangle would miss its update.
    if (root->m_RenderMode == kRenderModeScreenSpaceCamera)
    {
        root->UpdateCanvasRectTransform(true);
        root->SendToSelfAndChildren(kRectTransformDimensionsChange);
    }
}

void Canvas::SetScaleFactor(float value)
{
    Canvas* root = GetRootCanvas();
    if (value < kMinimumScaleFactor)
        value = kMinimumScaleFactor;
    // A NaN passes the minimum test above, since comparisons with it are false, and is refused
    // here because it does not equal itself. Zero and negative values have become 0.0001 by now.
    if (value == root->m_ScaleFactor || !(value == value))
        return;
    root->m_ScaleFactor = value;
    root->UpdateCanvasRectTransform(true);
    root->SendToSelfAndChildren(kRectTransformDimensionsChange);
}

void Canvas::SetReferencePixelsPerUnit(float value)
{
    Canvas* root = GetRootCanvas();
    // Written so that a NaN fails the comparison and becomes 0.0001, unlike in SetScaleFactor,
    // where it is refused.
    value = value > kMinimumScaleFactor ? value : kMinimumScaleFactor;
    if (value == root->m_ReferencePixelsPerUnit)
        return;
    root->m_ReferencePixelsPerUnit = value;
    root->SendToSelfAndChildren(kRectTransformDimensionsChange);
}

void Canvas::SetPixelPerfect(bool value)
{
    if (value == m_PixelPerfect)
        return;
    m_PixelPerfect = value;
    // The applied copy moves along with the property, so OnLoaded does not take this change for a
    // new one and send the message twice.
    m_AppliedPixelPerfect = value;
    SendToSelfAndChildren(kRectTransformDimensionsChange);
}

// GetPixelPerfect reads this flag on each call, so the new value counts from the next query; no
// message is sent here.
void Canvas::SetOverridePixelPerfect(bool value)
{
    m_OverridePixelPerfect = value;
}

void Canvas::SetPlaneDistance(float value)
{
    if (value == m_PlaneDistance)
        return;
    m_PlaneDistance = value;
    m_AppliedPlaneDistance = value;
    // A nested canvas stores its distance but causes no sorting or rebuild, as that is left to
    // roots.
    if (IsRootCanvas())
    {
        if (UIManager* manager = GetUIManager())
            manager->SortCanvases();
        MarkDirty();
    }
}

void Canvas::SetOverrideSorting(bool value)
{
    // Sorting can be overridden on a nested canvas only; a root already sorts by its own values.
    if (IsRootCanvas() || value == m_OverrideSorting)
        return;
    m_OverrideSorting = value;
    OnOverrideSortingChanged();
}

void Canvas::SetSortingOrder(int32_t order)
{
    if (!IsRootCanvas() && !m_OverrideSorting)
        return;
    // Keeps the low 16 bits, so larger orders wrap: 32767 stays as it is, 32768 becomes -32768 and
    // 65536 becomes 0.
    m_SortingOrder = int16_t(uint16_t(uint32_t(order) & 0xFFFFu));
    if (GetRenderMode() == kRenderModeScreenSpaceOverlay)
    {
        if (UIManager* manager = GetUIManager())
            manager->SortCanvases();
    }
}

void Canvas::SetTargetDisplay(int32_t display)
{
    // The display is a setting of overlay roots. GetRenderMode also lets through a camera-mode
    // canvas that has no live camera.
    if (!IsRootCanvas() || GetRenderMode() != kRenderModeScreenSpaceOverlay)
        return;
    // The low 8 bits are stored as a signed value: 127 is kept, while 256 is stored as 0.
    if (int32_t(m_TargetDisplay) != display)
        m_TargetDisplay = int8_t(uint8_t(uint32_t(display) & 0xFFu));
}

void Canvas::SetSortingGridNormalizedSize(float value)
{
    if (!IsRootCanvas())
        return;
    float clamped = value < 0.0f ? 0.0f : (value > 1.0f ? 1.0f : value);
    // A NaN fails both range comparisons above and comes through unchanged, so it is turned into 0
    // separately.
    if (!(value == value))
        clamped = 0.0f;
    // Loaded data can place a NaN in the field; it counts as different from the new value, so the
    // call replaces it.
    const bool storedIsNaN = !(m_SortingBucketNormalizedSize == m_SortingBucketNormalizedSize);
    if (clamped == m_SortingBucketNormalizedSize && !storedIsNaN)
        return;
    m_SortingBucketNormalizedSize = clamped;
    m_AppliedGridSize = clamped;
    MarkDirty();
}

// Skips the render mode and nesting rules of SetSortingLayerID, but still replaces an id the tag
// manager does not know with 0. Without a tag manager the id is stored as given.
void Canvas::SetSortingLayerIDUnchecked(int32_t id)
{
    TagManager* tags = GetTagManagerIfPresent();
    if (tags != nullptr && !tags->IsSortingLayerIDValid(uint32_t(id)))
        id = 0;
    if (id == m_SortingLayerID)
        return;
    m_SortingLayerID = id;
    RefreshSortingLayerValue();
}

void Canvas::SetSortingLayerID(int32_t id)
{
    // Overlay canvases refuse a layer, and a nested canvas needs its own sorting override, because
    // otherwise GetSortingLayerID would answer from a canvas above it.
    if (GetRenderMode() == kRenderModeScreenSpaceOverlay)
        return;
    if (!IsRootCanvas() && !m_OverrideSorting)
        return;
    SetSortingLayerIDUnchecked(id);
}

EngineString Canvas::GetSortingLayerName() const
{
    TagManager* tags = GetTagManagerIfPresent();
    return tags != nullptr ? tags->GetSortingLayerNameFromID(uint32_t(m_SortingLayerID)) : EngineString();
}

void Canvas::SetSortingLayerName(const EngineString& name)
{
    TagManager* tags = GetTagManagerIfPresent();
    // An empty name or a missing tag manager selects layer id 0. The result still goes through
    // SetSortingLayerID and can be refused there.
    const int32_t id = tags != nullptr && !name.empty() ? int32_t(tags->GetSortingLayerIDFromName(name)) : 0;
    SetSortingLayerID(id);
}

void Canvas::SetAdditionalShaderChannels(int32_t flags)
{
    if (flags == m_AdditionalShaderChannelsFlag)
        return;
    MarkDirty();
    m_AdditionalShaderChannelsFlag = flags;
}

void Canvas::RefreshSortingLayerValue()
{
    // The id only identifies the layer, so its value is looked up and cached here as 16 bits. The
    // cache is refreshed when the id changes and in OnLoaded.
    m_CachedSortingLayerValue = int16_t(SortingLayerValue(m_SortingLayerID));
}

// Drops the built batches and marks the canvas dirty, so that they are built again.
void Canvas::InvalidateBatchData()
{
    m_BatchData.Release();
    MarkDirty();
}

// --- Lifecycle -----------------------------------------------------------------------------

void Canvas::AddToManager()
{
    if (Transform* transform = GetTransform())
    {
        transform->SetChangeSystemInterested(s_TransformSystem, true);
        transform->SetChangeSystemInterested(s_SiblingSystem, true);
        transform->SetHierarchyChangeSystemInterested(s_HierarchySystem, true);
    }
    // A nested canvas is listed by its parent only (as the removal from the manager expects):
    // one nested while its object was inactive would otherwise stay listed after it is gone.
    UIManager* manager = GetUIManager();
    if (manager != nullptr && (m_ParentCanvas == nullptr || m_OverrideSorting))
        manager->AddCanvas(*this);
    // A canvas that was announced as going away and is then added again counts as alive once more.
    m_DestroyPending = false;
    SendToSelfAndChildren(kCanvasHierarchyChanged);
    UpdateRootMatrix();
    MarkDirty();
    // Reads the parent pointer again after the message, whose handler may have found a different
    // parent through UpdateParentCanvas.
    if (m_ParentCanvas != nullptr)
        m_ParentCanvas->MarkDirty();
}

void Canvas::RemoveFromManager()
{
    // Mirrors the condition in AddToManager: roots and overriding canvases are in the manager's
    // list, the others in their parent's. If the two conditions differed, a pointer to a removed
    // canvas could stay behind in one of the lists.
    if (m_ParentCanvas == nullptr || m_OverrideSorting)
    {
        if (UIManager* manager = GetUIManager())
            manager->RemoveCanvas(*this);
    }
    else
        RemoveNestedCanvas(*m_ParentCanvas, *this);
    SendToSelfAndChildren(kCanvasHierarchyChanged);
    // Cleared only now, because the nested removal above needs the pointer and the message handler
    // may have set it again.
    m_ParentCanvas = nullptr;
    // The fence goes along because a batch build may still be reading the records that are about
    // to be destroyed.
    m_RenderList.Destroy(m_BatchData.fence);
    if (Transform* transform = GetTransform())
    {
        transform->SetChangeSystemInterested(s_TransformSystem, false);
        transform->SetChangeSystemInterested(s_SiblingSystem, false);
        transform->SetHierarchyChangeSystemInterested(s_HierarchySystem, false);
    }
}

void Canvas::OnWillDestroy()
{
    // Set before the message, so handlers that run during it already see the canvas as going away.
    // AddToManager clears the flag again.
    m_DestroyPending = true;
    SendToSelfAndChildren(kCanvasHierarchyChanged);
}

void Canvas::CleanupBeforeDestroy()
{
    // The list is reset before the batch data is released, because the fence it is given belongs
    // to that data. The base class cleans up last, after the canvas has let go of its own
    // resources.
    m_RenderList.Reset(m_BatchData.fence);
    m_BatchData.Release();
    m_IntermediateRenderers.NotifyCanvasDestroyed();
    Behaviour::CleanupBeforeDestroy();
}

// Reacts according to the bits of the awake mode, and several blocks may run in one call. The
// order matters: the block for bits 1 and 2 takes the current values as applied, so an animation
// pass in the same call finds nothing left to do for them.
void Canvas::OnLoaded()
{
    Behaviour::OnLoaded();
    MarkDirty();
    const int32_t mode = GetAwakeModeInProgress();
    if (IsAddedToManager() && (mode & (1 | kInstantiateOrCreateFromCodeAwake)) != 0)
    {
        UpdateCanvasRectTransform(true);
        SendToSelfAndChildren(kRectTransformDimensionsChange);
    }
    if ((mode & (1 | kInstantiateOrCreateFromCodeAwake | kActivateAwake)) != 0)
        RefreshSortingLayerValue();
    if ((mode & (1 | 2)) != 0)
    {
        m_AppliedPlaneDistance = m_PlaneDistance;
        m_AppliedOverrideSorting = m_OverrideSorting;
        m_AppliedGridSize = m_SortingBucketNormalizedSize;
        m_AppliedPixelPerfect = m_PixelPerfect;
    }
    // Here values may have changed without a setter, so each property is compared with its applied
    // copy and a difference triggers the work its setter would do. If the plane distance went from
    // 100 to 50, 50 is recorded and a root canvas is sorted and marked dirty.
    if ((mode & kAnimationBindingAwake) != 0)
    {
        if (m_PlaneDistance != m_AppliedPlaneDistance)
        {
            m_AppliedPlaneDistance = m_PlaneDistance;
            if (IsRootCanvas())
            {
                if (UIManager* manager = GetUIManager())
                    manager->SortCanvases();
                MarkDirty();
            }
        }
        if (m_PixelPerfect != m_AppliedPixelPerfect)
        {
            m_AppliedPixelPerfect = m_PixelPerfect;
            SendToSelfAndChildren(kRectTransformDimensionsChange);
        }
        if (m_OverrideSorting != m_AppliedOverrideSorting)
            OnOverrideSortingChanged();
        if (m_SortingBucketNormalizedSize != m_AppliedGridSize)
        {
            float clamped = m_SortingBucketNormalizedSize < 0.0f ? 0.0f : (m_SortingBucketNormalizedSize > 1.0f ? 1.0f : m_SortingBucketNormalizedSize);
            if (!(clamped == clamped))
                clamped = 0.0f;
            m_SortingBucketNormalizedSize = clamped;
            // Compared again after clamping: with 1 applied and 1.5 in the field, the field is
            // corrected to 1 but nothing is rebuilt, since the effective size is the same.
            if (clamped != m_AppliedGridSize)
            {
                MarkDirty();
                m_AppliedGridSize = clamped;
            }
        }
    }
}

void Canvas::CheckConsistency()
{
    Behaviour::CheckConsistency();
    // The negated comparison also catches NaN, which a plain less-than test would let through.
    if (!(m_ScaleFactor >= kConsistentMinimumScaleFactor))
        m_ScaleFactor = kConsistentMinimumScaleFactor;
    UIManager* manager = GetUIManager();
    if (m_ParentCanvas != nullptr)
    {
        // Restores the rule that a child canvas is listed in one place: by the manager if it
        // overrides sorting, otherwise by its parent. The stored flag may have changed without
        // SetOverrideSorting, which leaves the canvas in the wrong list.
        const bool nested = IsNestedCanvas(*m_ParentCanvas, *this);
        if (nested && m_OverrideSorting)
        {
            RemoveNestedCanvas(*m_ParentCanvas, *this);
            if (manager != nullptr)
                manager->AddCanvas(*this);
        }
        else if (!nested && !m_OverrideSorting)
        {
            AddNestedCanvas(*m_ParentCanvas, *this);
            if (manager != nullptr)
                manager->RemoveCanvas(*this);
        }
    }
    // The sorting order may have changed along with the other fields, so an overlay canvas has the
    // manager's list sorted again without comparing old and new values.
    if (GetRenderMode() == kRenderModeScreenSpaceOverlay && manager != nullptr)
        manager->SortCanvases();
    GameObject* gameObject = GetGameObjectPtr();
    // GetRectTransform returns null for an object with a plain Transform, so a RectTransform is
    // added when it is missing.
    if (gameObject != nullptr && gameObject->GetComponentOfType(&kTypeRecordRectTransform) == nullptr)
    {
        EngineString error;
        AddComponentByName(*gameObject, "RectTransform", &error);
    }
    MarkDirty();
}

// --- Stored form ---------------------------------------------------------------------------

template<typename TransferFunction>
void Canvas::Transfer(TransferFunction& transfer)
{
    Behaviour::Transfer(transfer);
    transfer.SetVersion(3);
    // The member holds a bare instance id; the temporary wraps it so that it is stored as an
    // object reference. Reading fills the temporary, which is why the id is copied back at the
    // end.
    PPtr<CameraReference> camera(m_CameraID);
    transfer.Transfer(m_RenderMode, "m_RenderMode");
    transfer.Transfer(camera, "m_Camera");
    transfer.Transfer(m_PlaneDistance, "m_PlaneDistance");
    transfer.Transfer(m_PixelPerfect, "m_PixelPerfect");
    transfer.Transfer(m_ReceivesEvents, "m_ReceivesEvents");
    transfer.Transfer(m_OverrideSorting, "m_OverrideSorting");
    transfer.Transfer(m_OverridePixelPerfect, "m_OverridePixelPerfect");
    transfer.Transfer(m_SortingBucketNormalizedSize, "m_SortingBucketNormalizedSize");
    transfer.Transfer(m_AdditionalShaderChannelsFlag, "m_AdditionalShaderChannelsFlag");
    // Runs after the field's own transfer, so for data of version 2 or below these channels
    // replace whatever was read. The current form is version 3 and keeps its stored flags.
    if constexpr (std::is_same_v<TransferFunction, TypeTreeReadTransfer>)
    {
        // Older data asked for the first extra texture coordinates, normals and tangents.
        if (transfer.IsStoredVersionAtMost(2))
            m_AdditionalShaderChannelsFlag = kAdditionalShaderChannelsTexCoord1 | kAdditionalShaderChannelsNormal | kAdditionalShaderChannelsTangent;
    }
    transfer.Align();
    transfer.Transfer(m_SortingLayerID, "m_SortingLayerID", kHideInEditorMask | kReferenceMemberFlag);
    transfer.Transfer(m_SortingOrder, "m_SortingOrder", kHideInEditorMask);
    transfer.Transfer(m_TargetDisplay, "m_TargetDisplay", kHideInEditorMask);
    if constexpr (std::is_same_v<TransferFunction, PPtrRemapTransfer>)
    {
        // This transfer visits references in both directions, so the id is taken back only while
        // it is reading them.
        if (transfer.IsReadingReferences())
            m_CameraID = camera.GetInstanceID();
    }
    else if constexpr (TransferFunction::IsReading())
        m_CameraID = camera.GetInstanceID();
}

// The template body is defined in this source file, so each transfer kind used elsewhere needs an
// instantiation here; without it the program would fail to link.
template void Canvas::Transfer(StreamWriteTransfer& transfer);
template void Canvas::Transfer(StreamReadTransfer& transfer);
template void Canvas::Transfer(PPtrRemapTransfer& transfer);
template void Canvas::Transfer(TypeTreeBuildTransfer& transfer);
template void Canvas::Transfer(TypeTreeReadTransfer& transfer);

IMPLEMENT_OBJECT_SERIALIZE(Canvas)
