// The canvas renderer: setters and their dirty bits, joining and leaving canvases as the
// hierarchy changes, and the synchronisation of its records.
#include "Modules/UI/CanvasRenderer.h"

#include "Modules/UI/Canvas.h"
#include "Modules/UI/CanvasGroup.h"
#include "Modules/UI/UIManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/SharedMeshDataRelease.h"
#include "Runtime/Objects/AwakeFromLoadQueue.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Objects/MessageHandlers.h"
#include "Runtime/Scene/FindObjects.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/RectTransform.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Scene/TransformChangeDispatch.h"
#include "Runtime/Shaders/Materials/Material.h"
#include "Runtime/Textures/Formats/TextureFormat.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Utilities/Format.h"

#include <algorithm>
#include <limits>

namespace
{
// The initialiser hands the class functions over during static initialisation, so no start-up code
// has to call the registration. InitializeClass goes in as a callback and does the part that needs
// the change dispatcher and the message table.
const bool s_CanvasRendererRegistered = RegisterCanvasRendererClass();

// -1 stands for a system that is not registered; ForEachChangedRenderer and ConsumePendingChange
// treat it as having no changes.
int s_PositionSystem = -1;
int s_ParentSystem = -1;
int s_SiblingSystem = -1;

// Each named set pairs the bits for the data that changed with the batches bit, which SyncRecord
// reads as the request to rebuild batches where the step itself does not always ask for it.
constexpr uint16_t kSetColorBits = kCanvasRendererColorDirty | kCanvasRendererBatchesDirty;
constexpr uint16_t kSetCullBits = kCanvasRendererCullDirty | kCanvasRendererBatchesDirty;
constexpr uint16_t kClipRectBits = kCanvasRendererClipRectDirty | kCanvasRendererBatchesDirty;
// A new mesh brings a new local box, and the canvas-space box is derived from it, so both bounds
// bits are needed.
constexpr uint16_t kMeshBits = kCanvasRendererBoundsDirty | kCanvasRendererLocalBoundsDirty | kCanvasRendererMeshDirty | kCanvasRendererBatchesDirty;
constexpr uint16_t kMaterialBits = kCanvasRendererMaterialsDirty | kCanvasRendererBatchesDirty;
constexpr uint16_t kMovedBits = kCanvasRendererBoundsDirty | kCanvasRendererTransformDirty | kCanvasRendererClipRectDirty | kCanvasRendererBatchesDirty;
constexpr uint16_t kClearBits = 0xC6D;
constexpr uint16_t kAttachBits = 0xBFF;
constexpr uint16_t kAwakeBits = kCanvasRendererTransformDirty | kCanvasRendererSyncWhileInactive | kCanvasRendererBatchesDirty;
constexpr uint16_t kGroupAlphaBits = kCanvasRendererGroupAlphaDirty | kCanvasRendererBatchesDirty;
// The local bounds bit is included, so a renderer given a new mesh also counts as moved until its
// next sync.
constexpr uint16_t kHasMovedBits = kCanvasRendererBoundsDirty | kCanvasRendererTransformDirty | kCanvasRendererLocalBoundsDirty;

// The casts hold because both handlers are registered for the canvas renderer's own type record.
void HandleCanvasGroupChanged(Object* receiver, int, MessageData*) { static_cast<CanvasRenderer*>(receiver)->OnCanvasGroupChanged(); }
void HandleCanvasHierarchyChanged(Object* receiver, int, MessageData*) { static_cast<CanvasRenderer*>(receiver)->OnCanvasHierarchyChanged(); }

Transform* TransformOf(const Component& component)
{
    GameObject* gameObject = component.GetGameObjectPtr();
    return gameObject != nullptr ? gameObject->GetTransform() : nullptr;
}

// Material slots hold instance IDs. ID 0 is an empty slot, and an ID that finds no object, or an
// object that is not a Material, reads as empty too.
Material* ResolveMaterial(int32_t id)
{
    if (id == 0)
        return nullptr;
    Object* object = FindObjectByInstanceID(id);
    return object != nullptr && object->Is<Material>() ? static_cast<Material*>(object) : nullptr;
}

// Gives null when the slot has no transform, the transform has no game object or the object has no
// canvas renderer; ForEachChangedRenderer passes over those entries.
CanvasRenderer* FirstCanvasRenderer(const TransformHierarchyRef& ref)
{
    if (ref.hierarchy == nullptr || ref.index < 0)
        return nullptr;
    Transform* transform = ref.hierarchy->m_Transforms[ref.index];
    GameObject* gameObject = transform != nullptr ? transform->GetGameObjectPtr() : nullptr;
    if (gameObject == nullptr)
        return nullptr;
    return static_cast<CanvasRenderer*>(gameObject->GetComponentOfType(&kTypeRecordCanvasRenderer));
}

template<typename Step>
void ForEachChangedRenderer(int system, Step step)
{
    TransformChangeDispatch* dispatch = GetTransformChangeDispatch();
    if (dispatch == nullptr || system < 0)
        return;
    // The changes are gathered into a temporary list before the first step runs, so the steps work
    // from that list while they alter renderers and canvases.
    dynamic_array<TransformHierarchyRef> changed(kMemTempAlloc);
    dispatch->GetChangedTransforms(system, changed);
    for (const TransformHierarchyRef& ref : changed)
    {
        if (CanvasRenderer* renderer = FirstCanvasRenderer(ref))
            step(*renderer);
    }
}

// Consumes one system's pending change of a transform; true when there was one.
bool ConsumePendingChange(Transform* transform, int system)
{
    if (transform == nullptr || system < 0)
        return false;
    TransformHierarchy* hierarchy = transform->GetHierarchy();
    const int32_t slot = transform->GetSlot();
    if (hierarchy == nullptr || slot < 0)
        return false;
    const uint64_t bit = TransformChangeDispatch::SystemBit(system);
    if ((hierarchy->m_ChangedMasks[slot] & bit) == 0)
        return false;
    // Clears this system's bit alone; the other systems' pending changes for the same transform
    // stay to be handled.
    hierarchy->m_ChangedMasks[slot] &= ~bit;
    return true;
}
}

bool RegisterCanvasRendererClass()
{
    return SetEngineClassFunctions(kTypeRecordCanvasRenderer, ProduceEngineObject<CanvasRenderer>, sizeof(CanvasRenderer),
        CanvasRenderer::InitializeClass, nullptr, CanvasRenderer::CleanupClass);
}

const TypeRecord* CanvasRenderer::GetTypeRecord() { return &kTypeRecordCanvasRenderer; }

void CanvasRenderer::InitializeClass()
{
    // The module registration runs before the classes are registered, which names every record
    // "Core": the module is named again once the record is registered.
    kTypeRecordCanvasRenderer.module = "UI";
    if (TransformChangeDispatch* dispatch = GetTransformChangeDispatch())
    {
        // Position and sibling interest is switched on per transform in OnLoaded and off in
        // Deactivate. The parent system is registered for the renderer type instead, so those two
        // methods do not switch it.
        s_PositionSystem = dispatch->RegisterSystem(kTransformInterestPosition | kTransformInterestRotation | kTransformInterestScale);
        s_ParentSystem = dispatch->RegisterSystemForType(&kTypeRecordCanvasRenderer, kTransformInterestParent);
        s_SiblingSystem = dispatch->RegisterSystem(kTransformInterestSiblingOrder);
    }
    if (MessageHandlers* table = GetMessageHandlers())
        RegisterMessageHandlers(*table);
}

void CanvasRenderer::RegisterMessageHandlers(MessageHandlers& table)
{
    table.RegisterMessageHandler(&kTypeRecordCanvasRenderer, kCanvasGroupChanged, HandleCanvasGroupChanged, nullptr);
    table.RegisterMessageHandler(&kTypeRecordCanvasRenderer, kCanvasHierarchyChanged, HandleCanvasHierarchyChanged, nullptr);
}

void CanvasRenderer::CleanupClass()
{
    if (TransformChangeDispatch* dispatch = GetTransformChangeDispatch())
    {
        dispatch->UnregisterSystem(s_PositionSystem);
        dispatch->UnregisterSystem(s_ParentSystem);
        dispatch->UnregisterSystem(s_SiblingSystem);
    }
    // The IDs are void once unregistered; with -1 a late call to ProcessAllTransformChanges does
    // nothing instead of asking for a system that is gone.
    s_PositionSystem = s_ParentSystem = s_SiblingSystem = -1;
}

CanvasRenderer::CanvasRenderer(MemLabel label)
    : Component(label), m_Color(1.0f, 1.0f, 1.0f, 1.0f), m_MeshData(nullptr), m_Materials(kMemDynamicArray), m_PopMaterials(kMemDynamicArray),
      m_TextureID(0), m_AlphaTextureID(0), m_TexelSize(0.0f, 0.0f), m_TextureSize(0.0f, 0.0f), m_AlphaOnlyTexture(false), m_DirtyFlags(0),
      m_Cull(false), m_HasRectClipping(false), m_ClipRect{0.0f, 0.0f, 0.0f, 0.0f}, m_HasPopInstruction(false), m_Canvas(nullptr),
      m_VertexContribution(0), m_IndexContribution(0), m_Registered(false)
{
    // The inverted infinite box stands for no extent: its minimum lies above its maximum until
    // SetMesh supplies a real box.
    const float inf = std::numeric_limits<float>::infinity();
    m_LocalBounds = BoundsMinMax(Vector3f(inf, inf, inf), Vector3f(-inf, -inf, -inf));
    m_MainHandle.owner = this;
    m_PopHandle.owner = this;
}

CanvasRenderer::~CanvasRenderer()
{
    // Normally released by CleanupBeforeDestroy already.
    ReleaseSharedMeshData(m_MeshData);
    m_MeshData = nullptr;
}

void CanvasRenderer::MarkDirty(uint16_t bits)
{
    // Bits pile up over several setter calls and stay until SyncRecord has written them to the
    // records. The renderer is queued under its current m_Canvas, which is why code that changes
    // m_Canvas takes it out of the queue first.
    m_DirtyFlags |= bits;
    if (UIManager* manager = GetUIManager())
        manager->DirtyRenderer(m_Canvas, *this);
}

// --- Setters -------------------------------------------------------------------------------

void CanvasRenderer::SetColor(const ColorRGBAf& color)
{
    m_Color = color;
    MarkDirty(kSetColorBits);
}

void CanvasRenderer::SetCull(bool cull)
{
    if (cull == m_Cull)
        return;
    m_Cull = cull;
    MarkDirty(kSetCullBits);
}

void CanvasRenderer::EnableRectClipping(const Rectf& rect)
{
    // The rectangle is compared only while clipping is on. DisableRectClipping leaves the old one
    // in m_ClipRect, so enabling the same rectangle again must still get through.
    if (m_HasRectClipping && rect.x == m_ClipRect.x && rect.y == m_ClipRect.y && rect.width == m_ClipRect.width && rect.height == m_ClipRect.height)
        return;
    m_HasRectClipping = true;
    m_ClipRect = rect;
    MarkDirty(kClipRectBits);
}

void CanvasRenderer::DisableRectClipping()
{
    if (!m_HasRectClipping)
        return;
    m_HasRectClipping = false;
    MarkDirty(kClipRectBits);
}

void CanvasRenderer::SetMesh(Mesh* mesh)
{
    ReleaseSharedMeshData(m_MeshData);
    m_MeshData = nullptr;
    const float inf = std::numeric_limits<float>::infinity();
    m_LocalBounds = BoundsMinMax(Vector3f(inf, inf, inf), Vector3f(-inf, -inf, -inf));
    if (mesh != nullptr)
    {
        // The renderer holds a reference on the shared data, not on the Mesh object. It is given
        // back by the next SetMesh or by the destructor.
        m_MeshData = mesh->RetainSharedData();
        const AABB& box = mesh->GetLocalAABB();
        m_LocalBounds = BoundsMinMax(box.GetMin(), box.GetMax());
        // The warning does not reject the mesh: of 10 submeshes, the first 8 are counted and
        // copied to the records and the other 2 are left out.
        if (mesh->GetSubMeshCount() > size_t(kMaxCanvasRendererSubMeshes))
        {
            const EngineString message = Format(kCanvasRendererTooManySubMeshesMessage, mesh->GetName(), kMaxCanvasRendererSubMeshes);
            ReportLogEntry(message.c_str(), 0, __FILE__, __LINE__, kLogModeWarning, mesh->GetInstanceID());
        }
    }
    MarkDirty(kMeshBits);
}

// The return value tells whether the index was valid, and changed tells whether the slot now
// resolves to another material; the callers mark the renderer dirty on the second alone.
bool CanvasRenderer::SetMaterialIn(dynamic_array<int32_t>& slots, Material* material, int32_t index, bool& changed)
{
    changed = false;
    if (index < 0 || index >= int32_t(slots.size()))
    {
        ErrorString(kCanvasRendererMaterialIndexMessage);
        return false;
    }
    // Compares resolved materials, not IDs: if the old ID no longer finds a material, storing null
    // sets the slot to 0 but reports no change.
    const Material* old = ResolveMaterial(slots[size_t(index)]);
    slots[size_t(index)] = material != nullptr ? material->GetInstanceID() : 0;
    changed = old != material;
    return true;
}

void CanvasRenderer::ResizeSlots(dynamic_array<int32_t>& slots, int32_t count)
{
    if (size_t(count) > slots.capacity())
        slots.reserve(size_t(count));
    // Slots added by growth start at 0, meaning no material, and existing ones keep their IDs. The
    // count must not be negative, since -1 would become a huge size_t; the callers filter that
    // out.
    slots.resize_initialized(size_t(count), 0);
}

bool CanvasRenderer::SetMaterial(Material* material, int32_t index)
{
    bool changed = false;
    // False means the index was refused. Setting the material that is already there returns true
    // without marking anything.
    if (!SetMaterialIn(m_Materials, material, index, changed))
        return false;
    if (changed)
        MarkDirty(kMaterialBits);
    return true;
}

Material* CanvasRenderer::GetMaterial(int32_t index) const
{
    return index >= 0 && index < int32_t(m_Materials.size()) ? ResolveMaterial(m_Materials[size_t(index)]) : nullptr;
}

void CanvasRenderer::SetMaterialCount(int32_t count)
{
    // A negative count is refused (the scripting call raises for it).
    if (count < 0 || count == int32_t(m_Materials.size()))
        return;
    ResizeSlots(m_Materials, count);
    MarkDirty(kMaterialBits);
}

bool CanvasRenderer::SetPopMaterial(Material* material, int32_t index)
{
    bool changed = false;
    if (!SetMaterialIn(m_PopMaterials, material, index, changed))
        return false;
    // Pop materials share the bits of the main ones, because SyncMaterials rewrites both records
    // in one pass.
    if (changed)
        MarkDirty(kMaterialBits);
    return true;
}

Material* CanvasRenderer::GetPopMaterial(int32_t index) const
{
    return index >= 0 && index < int32_t(m_PopMaterials.size()) ? ResolveMaterial(m_PopMaterials[size_t(index)]) : nullptr;
}

void CanvasRenderer::SetPopMaterialCount(int32_t count)
{
    // Negative counts must stop here, before ResizeSlots converts the count to an unsigned size.
    if (count < 0 || count == int32_t(m_PopMaterials.size()))
        return;
    ResizeSlots(m_PopMaterials, count);
    MarkDirty(kMaterialBits);
}

void CanvasRenderer::SetTexture(Texture* texture)
{
    int32_t id = 0;
    Vector2f texel(0.0f, 0.0f);
    Vector2f size(0.0f, 0.0f);
    bool alphaOnly = false;
    if (texture != nullptr)
    {
        id = int32_t(texture->GetTextureID());
        texture->GetTexelSize(texel.x, texel.y);
        size = Vector2f(float(texture->GetDataWidth()), float(texture->GetDataHeight()));
        // The exact type test comes first because the cast to Texture2D is valid only after it;
        // other texture types are never treated as alpha-only.
        alphaOnly = texture->GetType() == &kTypeRecordTexture2D && static_cast<Texture2D*>(texture)->GetTextureFormat() == TextureFormat::kAlpha8;
    }
    // With the same texture and the same alpha-only state, the sizes are stored without marking
    // the renderer, so new sizes reach the record with the next material sync.
    if (id == m_TextureID && alphaOnly == m_AlphaOnlyTexture)
    {
        m_TexelSize = texel;
        m_TextureSize = size;
        return;
    }
    m_TextureID = id;
    m_TexelSize = texel;
    m_TextureSize = size;
    m_AlphaOnlyTexture = alphaOnly;
    MarkDirty(kMaterialBits);
}

void CanvasRenderer::SetAlphaTexture(Texture* texture)
{
    const int32_t id = texture != nullptr ? int32_t(texture->GetTextureID()) : 0;
    if (id == m_AlphaTextureID)
        return;
    m_AlphaTextureID = id;
    MarkDirty(kMaterialBits);
}

void CanvasRenderer::SetHasPopInstruction(bool value)
{
    if (value == m_HasPopInstruction)
        return;
    m_HasPopInstruction = value;
    // SyncRecord fills records that exist but cannot create one. The pop record comes from
    // AttachToRenderList, so the canvas's list is marked for a rebuild instead of the renderer.
    if (m_Canvas != nullptr)
        m_Canvas->GetRenderList().MarkHierarchyDirty();
}

void CanvasRenderer::Clear()
{
    // Resets mesh, colour, main materials and textures. The cull state, the clip rectangle, the
    // pop materials and the pop flag keep their values.
    SetMesh(nullptr);
    if (!(m_Color.r == 1.0f && m_Color.g == 1.0f && m_Color.b == 1.0f && m_Color.a == 1.0f))
        m_Color = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
    SetMaterialCount(0);
    if (m_TextureID != 0 || m_AlphaOnlyTexture)
        MarkDirty(kMaterialBits);
    m_TextureID = 0;
    m_TexelSize = Vector2f(0.0f, 0.0f);
    m_TextureSize = Vector2f(0.0f, 0.0f);
    m_AlphaOnlyTexture = false;
    // Remembered before the ID is zeroed, since the test below would otherwise see no alpha
    // texture.
    const bool hadAlphaTexture = m_AlphaTextureID != 0;
    m_AlphaTextureID = 0;
    if (hadAlphaTexture)
        MarkDirty(kMaterialBits);
    MarkDirty(kClearBits);
}

bool CanvasRenderer::HasMoved()
{
    // Pending transform changes are handled first, for all renderers and not just this one;
    // without that, a move made since the last pass would be missed. The answer covers the time
    // since the last sync, because SyncRecord clears the bits.
    ProcessAllTransformChanges();
    return (m_DirtyFlags & kHasMovedBits) != 0;
}

// --- Canvas membership ---------------------------------------------------------------------

void CanvasRenderer::WalkUpHierarchyDirty(Canvas* start)
{
    // Marks the start canvas and then its ancestors, up to and including the first ancestor that
    // has records. With start A, an empty parent B, then C with 12 records and D above it, A, B
    // and C are marked and D is not. Records in the start canvas itself do not stop the walk.
    for (Canvas* canvas = start; canvas != nullptr; canvas = canvas->GetParentCanvas())
    {
        canvas->GetRenderList().MarkHierarchyDirty();
        if (canvas != start && canvas->GetRenderList().GetRecordCount() > 0)
            break;
    }
}

bool CanvasRenderer::ReattachToCanvas()
{
    GameObject* gameObject = GetGameObjectPtr();
    // The nearest canvas is looked up here, but no record is added: the lists concerned are only
    // marked, and AttachToRenderList makes the record later. The result is true when there is
    // neither a canvas nor an attached main record, so that no list was marked.
    Canvas* found = gameObject != nullptr ? static_cast<Canvas*>(FindComponentInSelfOrParents(gameObject, &kTypeRecordCanvas)) : nullptr;
    if (found != m_Canvas)
    {
        // Must run while m_Canvas still names the old canvas, under which the renderer was queued.
        if (UIManager* manager = GetUIManager())
            manager->RemoveDirtyRenderer(m_Canvas, *this);
        m_VertexContribution = 0;
        m_IndexContribution = 0;
        m_Canvas = found;
    }
    if (found != nullptr)
    {
        found->GetRenderList().MarkHierarchyDirty();
        // The main record still sits in the former canvas's list, so that list has to be rebuilt
        // as well to lose it.
        if (m_MainHandle.IsAttached() && m_MainHandle.list != &found->GetRenderList())
            m_MainHandle.list->MarkHierarchyDirty();
        if (Canvas* parent = found->GetParentCanvas())
            WalkUpHierarchyDirty(parent);
        return false;
    }
    // Without a canvas the renderer has to leave the list it is still in, and the rebuild of that
    // list does it.
    if (m_MainHandle.IsAttached())
    {
        m_MainHandle.list->MarkHierarchyDirty();
        return false;
    }
    return true;
}

void CanvasRenderer::OnLoaded()
{
    Component::OnLoaded();
    GameObject* gameObject = GetGameObjectPtr();
    if (gameObject == nullptr || !gameObject->IsActive())
        return;
    // Loading can come round again while the renderer is active; the flag keeps the registration
    // to one time until Deactivate clears it.
    if (!m_Registered)
    {
        m_Registered = true;
        if (Transform* transform = TransformOf(*this))
        {
            transform->SetChangeSystemInterested(s_PositionSystem, true);
            transform->SetChangeSystemInterested(s_SiblingSystem, true);
        }
        MarkDirty(kAwakeBits);
    }
    // An attached renderer has its canvas already and needs no search up the hierarchy.
    if (m_MainHandle.IsAttached() || (GetAwakeModeInProgress() & 1) != 0)
        return;
    ReattachToCanvas();
}

void CanvasRenderer::CheckConsistency()
{
    Component::CheckConsistency();
    if (m_MainHandle.IsAttached())
        m_MainHandle.list->MarkHierarchyDirty();
}

void CanvasRenderer::OnWillDestroy()
{
    if (m_Canvas != nullptr)
    {
        if (UIManager* manager = GetUIManager())
            manager->RemoveDirtyRenderer(m_Canvas, *this);
    }
    // Only the canvas link is dropped here. The handles stay attached, and CleanupBeforeDestroy
    // removes their records through the list stored in the handle.
    m_VertexContribution = 0;
    m_IndexContribution = 0;
    m_Canvas = nullptr;
}

void CanvasRenderer::Deactivate(int deactivationMode)
{
    Component::Deactivate(deactivationMode);
    if (!m_Registered)
        return;
    // Cleared so that the next OnLoaded switches the change systems on again.
    m_Registered = false;
    Transform* transform = TransformOf(*this);
    // Interest in moves and sibling order ends below, so changes that no pass has handled yet are
    // dealt with now rather than lost. Consuming the bit comes first in each condition, so the
    // canvas search runs only when there was such a change.
    if (deactivationMode == 0)
    {
        if (ConsumePendingChange(transform, s_ParentSystem) && ReattachToCanvas())
            MarkDirty(kMovedBits);
        if (ConsumePendingChange(transform, s_SiblingSystem) && ReattachToCanvas())
            MarkDirty(kMovedBits);
        if (ConsumePendingChange(transform, s_PositionSystem))
            MarkDirty(kMovedBits);
    }
    if (transform != nullptr)
    {
        // Matches the two calls in OnLoaded; parent changes are followed by type and are not
        // switched off here.
        transform->SetChangeSystemInterested(s_PositionSystem, false);
        transform->SetChangeSystemInterested(s_SiblingSystem, false);
    }
}

void CanvasRenderer::CleanupBeforeDestroy()
{
    // The batch jobs may still read the records: removal waits for the list's batch fence (also
    // when the renderer already forgot its canvas).
    if (m_MainHandle.IsAttached())
        m_MainHandle.list->RemoveRecord(m_MainHandle);
    // The pop handle carries its own list pointer, since it is linked separately and must not be
    // assumed to share the main handle's list.
    if (m_PopHandle.IsAttached())
        m_PopHandle.list->RemoveRecord(m_PopHandle);
    Clear();
    // Has to follow Clear, which marks the renderer dirty and so queues it again; in the other
    // order the manager could keep a pointer to a destroyed renderer.
    if (UIManager* manager = GetUIManager())
        manager->RemoveDirtyRenderer(m_Canvas, *this);
    Component::CleanupBeforeDestroy();
}

void CanvasRenderer::OnCanvasGroupChanged()
{
    MarkDirty(kGroupAlphaBits);
}

void CanvasRenderer::OnCanvasHierarchyChanged()
{
    if (m_Canvas == nullptr)
        return;
    // The parent is read through m_Canvas, so the walk must come before the link is cleared below.
    // The renderer finds a canvas again through ReattachToCanvas or AttachToRenderList.
    if (Canvas* parent = m_Canvas->GetParentCanvas())
        WalkUpHierarchyDirty(parent);
    if (UIManager* manager = GetUIManager())
        manager->RemoveDirtyRenderer(m_Canvas, *this);
    m_VertexContribution = 0;
    m_IndexContribution = 0;
    m_Canvas = nullptr;
}

void CanvasRenderer::AttachToRenderList(JobFence& batchFence, Canvas* canvas, bool pop)
{
    if (canvas == nullptr)
        return;
    // The caller decides the canvas during a rebuild. If it differs from the remembered one, the
    // renderer leaves the old dirty queue before it takes the new canvas.
    if (canvas != m_Canvas)
    {
        if (UIManager* manager = GetUIManager())
            manager->RemoveDirtyRenderer(m_Canvas, *this);
        m_VertexContribution = 0;
        m_IndexContribution = 0;
        m_Canvas = canvas;
    }
    // The canvas waited for its batch fence before it started rebuilding the list.
    (void)batchFence;
    canvas->GetRenderList().AddRecord(pop ? m_PopHandle : m_MainHandle);
    // A fresh list has counted nothing for this renderer, so the next UpdateGeometryCounts must
    // add the full amount and not a difference from the old list.
    m_VertexContribution = 0;
    m_IndexContribution = 0;
    // The new record holds nothing but defaults and needs filling by SyncRecord. Marking comes
    // after m_Canvas is set, so the renderer is queued under the right canvas.
    MarkDirty(kAttachBits);
}

// --- Transform changes ---------------------------------------------------------------------

void CanvasRenderer::ProcessParentChange()
{
    // When the result is false, a list was marked for a rebuild, and AttachToRenderList marks the
    // renderer as it goes in.
    if (ReattachToCanvas())
        MarkDirty(kMovedBits);
}

void CanvasRenderer::ProcessSiblingOrderChange()
{
    // A new sibling order changes the place of the record in the list but none of its contents, so
    // the list is marked and the renderer is not.
    if (m_MainHandle.IsAttached())
        m_MainHandle.list->MarkHierarchyDirty();
}

void CanvasRenderer::ProcessTransformChange()
{
    // In a pixel-perfect canvas outside world space, a move alone also sends the message for
    // changed rectangle dimensions, so components that handle it can react to the new position.
    if (m_Canvas != nullptr && m_Canvas->GetRenderMode() != kRenderModeWorldSpace && m_Canvas->GetPixelPerfect())
    {
        MessageData data = {nullptr, 0, 0};
        SendMessage(kRectTransformDimensionsChange, &data);
    }
    MarkDirty(kMovedBits);
}

void CanvasRenderer::ProcessAllTransformChanges()
{
    // Parent changes go first because they may replace m_Canvas, and ProcessTransformChange reads
    // the canvas's render mode and pixel-perfect setting.
    ForEachChangedRenderer(s_ParentSystem, [](CanvasRenderer& r) { r.ProcessParentChange(); });
    ForEachChangedRenderer(s_SiblingSystem, [](CanvasRenderer& r) { r.ProcessSiblingOrderChange(); });
    ForEachChangedRenderer(s_PositionSystem, [](CanvasRenderer& r) { r.ProcessTransformChange(); });
}

// --- Synchronisation -----------------------------------------------------------------------

void CanvasRenderer::UpdateGeometryCounts()
{
    if (m_Canvas == nullptr)
        return;
    int64_t vertices = 0;
    int64_t indices = 0;
    // A culled renderer, or one without a mesh, contributes zero, and the difference below then
    // takes its former share out of the totals.
    if (!m_Cull && m_MeshData != nullptr)
    {
        // Uses the same limit of 8 as the record's SetMesh, so that the totals match what the
        // records can draw.
        const size_t count = std::min(m_MeshData->subMeshes.size(), size_t(kMaxCanvasRendererSubMeshes));
        for (size_t i = 0; i < count; ++i)
        {
            const SubMesh& subMesh = m_MeshData->subMeshes[i];
            // A submesh outside the mesh's data is never drawn and takes no room.
            if (!IsSubMeshInsideMesh(*m_MeshData, subMesh))
                continue;
            vertices += subMesh.vertexCount;
            indices += subMesh.indexCount;
        }
    }
    // The pop record draws the same mesh a second time: a quad of 4 vertices and 6 indices counts
    // as 8 and 12.
    if (m_HasPopInstruction)
    {
        vertices *= 2;
        indices *= 2;
    }
    // Summed in 64 bits and capped at 536870911 before narrowing. The capped value is also the one
    // remembered, so a later subtraction takes out exactly what was added.
    const int32_t v = int32_t(std::min<int64_t>(vertices, INT32_MAX / 4));
    const int32_t i = int32_t(std::min<int64_t>(indices, INT32_MAX / 4));
    CanvasRenderList& list = m_Canvas->GetRenderList();
    // The list's totals are sums of contributions: they are kept exact, never clamped.
    list.vertexCount += v - m_VertexContribution;
    // Only the difference is added: going from 6 indices to 12 adds 6, and culling afterwards adds
    // -12. This works as long as the remembered contribution is zeroed whenever the renderer
    // changes list.
    list.indexCount += i - m_IndexContribution;
    m_VertexContribution = v;
    m_IndexContribution = i;
}

void CanvasRenderer::SyncMaterials()
{
    // Without a mesh this is 0, which makes drawCount 0 however many materials are set.
    const int32_t subMeshCount = m_MeshData != nullptr ? int32_t(m_MeshData->subMeshes.size()) : 0;
    CanvasRenderHandle* handles[2] = {&m_MainHandle, &m_PopHandle};
    for (int h = 0; h < 2; ++h)
    {
        CanvasRenderHandle& handle = *handles[h];
        if (!handle.IsAttached())
            continue;
        const dynamic_array<int32_t>& slots = h == 0 ? m_Materials : m_PopMaterials;
        CanvasRenderRecord& record = handle.list->records[size_t(handle.recordIndex)];
        handle.list->MarkBatchesDirty();
        const int32_t slotCount = int32_t(slots.size());
        // IDs beyond the slot count keep their old values in the record; drawCount never reaches
        // them.
        for (int32_t i = 0; i < std::min(slotCount, kMaxCanvasRendererSubMeshes); ++i)
            record.materialIDs[i] = slots[size_t(i)];
        // The same minimum as in the record's SetMesh, so drawCount is right whichever of mesh and
        // materials changed: 3 slots and 2 submeshes give 2.
        record.drawCount = std::min(std::min(slotCount, subMeshCount), kMaxCanvasRendererSubMeshes);
        record.textureID = m_TextureID;
        record.alphaTextureID = m_AlphaTextureID;
        record.texelSize[0] = m_TexelSize.x;
        record.texelSize[1] = m_TexelSize.y;
        record.texelSize[2] = m_TextureSize.x;
        record.texelSize[3] = m_TextureSize.y;
        record.isAlphaOnlyTexture = m_AlphaOnlyTexture ? 1 : 0;
        record.changeLevel = kChangeLevelLayout;
    }
}

void CanvasRenderer::SyncRecord()
{
    // An attached main record is required; the pop record is written only along with it. Returning
    // here leaves the dirty bits in place for a later sync.
    if (!m_MainHandle.IsAttached() || m_DirtyFlags == 0)
        return;
    GameObject* gameObject = GetGameObjectPtr();
    // An inactive renderer keeps its bits pending, unless the bits set by OnLoaded allow this sync
    // to go through regardless.
    if ((gameObject == nullptr || !gameObject->IsActive()) && (m_DirtyFlags & kCanvasRendererSyncWhileInactive) == 0)
        return;
    // The batch jobs read the records without locks, so both lists must be idle before the first
    // write below.
    m_MainHandle.list->WaitForBatchJobs();
    if (m_PopHandle.IsAttached())
        m_PopHandle.list->WaitForBatchJobs();
    const uint16_t bits = m_DirtyFlags;
    // The transform, bounds and clip steps mark the list's batches only if this was asked for; the
    // other steps always mark them.
    const bool rebatch = (bits & kCanvasRendererBatchesDirty) != 0;
    CanvasRenderHandle* handles[2] = {&m_MainHandle, m_PopHandle.IsAttached() ? &m_PopHandle : nullptr};
    auto forEachRecord = [&](auto step) {
        for (CanvasRenderHandle* handle : handles)
        {
            if (handle == nullptr || !handle->IsAttached())
                continue;
            CanvasRenderList& list = *handle->list;
            // An index outside the list is skipped, so a handle that no longer matches its list
            // writes to no record.
            if (handle->recordIndex < 0 || handle->recordIndex >= list.GetRecordCount())
                continue;
            step(list, list.records[size_t(handle->recordIndex)], *handle);
        }
    };

    if (bits & kCanvasRendererRecordIndexDirty)
        forEachRecord([](CanvasRenderList& list, CanvasRenderRecord& record, CanvasRenderHandle& handle) {
            record.recordIndex = handle.recordIndex;
            record.changeLevel = kChangeLevelLayout;
            list.MarkBatchesDirty();
        });
    if (bits & kCanvasRendererTransformDirty)
    {
        Transform* transform = TransformOf(*this);
        const Matrix4x4f localToWorld = transform != nullptr ? transform->GetLocalToWorldMatrix() : Matrix4x4f::identity;
        forEachRecord([&](CanvasRenderList& list, CanvasRenderRecord& record, CanvasRenderHandle&) {
            // Takes the renderer from world space into canvas space. This must precede the bounds
            // step, which sends the local box through record.transform.
            MultiplyAffineMatrices(list.canvasMatrix, localToWorld, record.transform);
            record.changeLevel = kChangeLevelLayout;
            if (rebatch)
                list.MarkBatchesDirty();
        });
    }
    if (bits & kCanvasRendererCullDirty)
    {
        // Culling changes the renderer's share of the totals, so they are brought up to date along
        // with the flag. If the mesh bit is set too, the second call finds no difference and adds
        // nothing.
        UpdateGeometryCounts();
        forEachRecord([&](CanvasRenderList& list, CanvasRenderRecord& record, CanvasRenderHandle&) {
            record.cull = m_Cull ? 1 : 0;
            list.MarkBatchesDirty();
        });
    }
    if (bits & kCanvasRendererMeshDirty)
    {
        UpdateGeometryCounts();
        forEachRecord([&](CanvasRenderList& list, CanvasRenderRecord& record, CanvasRenderHandle& handle) {
            list.MarkBatchesDirty();
            // The two records share one mesh but have their own material slots, so their draw
            // counts can differ.
            const dynamic_array<int32_t>& slots = &handle == &m_MainHandle ? m_Materials : m_PopMaterials;
            record.SetMesh(m_MeshData, int32_t(slots.size()));
        });
    }
    if (bits & kCanvasRendererLocalBoundsDirty)
        forEachRecord([&](CanvasRenderList& list, CanvasRenderRecord& record, CanvasRenderHandle&) {
            // Written before the bounds step for the same reason as the transform: UpdateBounds
            // reads it.
            record.localBounds = UIBounds{{m_LocalBounds.m_Min.x, m_LocalBounds.m_Min.y, m_LocalBounds.m_Min.z},
                {m_LocalBounds.m_Max.x, m_LocalBounds.m_Max.y, m_LocalBounds.m_Max.z}};
            record.changeLevel = kChangeLevelLayout;
            list.MarkBatchesDirty();
        });
    if (bits & kCanvasRendererBoundsDirty)
        forEachRecord([&](CanvasRenderList& list, CanvasRenderRecord& record, CanvasRenderHandle&) {
            if (rebatch)
                list.MarkBatchesDirty();
            // Comes after the transform and local bounds steps, so that one sync carries a move
            // and a new mesh into the same canvas-space box.
            record.UpdateBounds();
        });
    if (bits & kCanvasRendererClipRectDirty)
        forEachRecord([&](CanvasRenderList& list, CanvasRenderRecord& record, CanvasRenderHandle&) {
            // The rectangle is copied even when clipping is off; hasRectClipping tells whether it
            // counts.
            record.hasRectClipping = m_HasRectClipping ? 1 : 0;
            record.clipRect[0] = m_ClipRect.x;
            record.clipRect[1] = m_ClipRect.y;
            record.clipRect[2] = m_ClipRect.width;
            record.clipRect[3] = m_ClipRect.height;
            record.changeLevel = kChangeLevelLayout;
            if (rebatch)
                list.MarkBatchesDirty();
        });
    if (bits & kCanvasRendererColorDirty)
        forEachRecord([&](CanvasRenderList& list, CanvasRenderRecord& record, CanvasRenderHandle&) {
            record.color[0] = m_Color.r;
            record.color[1] = m_Color.g;
            record.color[2] = m_Color.b;
            record.color[3] = m_Color.a;
            record.changeLevel = kChangeLevelColor;
            list.MarkBatchesDirty();
        });
    if (bits & kCanvasRendererGroupAlphaDirty)
    {
        const Transform* canvasTransform = m_Canvas != nullptr ? m_Canvas->GetTransform() : nullptr;
        // Worked out once, outside the loop, because both records belong to the same renderer and
        // take the same value.
        const float alpha = GetCanvasGroupAlpha(TransformOf(*this), canvasTransform, 1.0f);
        forEachRecord([&](CanvasRenderList& list, CanvasRenderRecord& record, CanvasRenderHandle&) {
            record.groupAlpha = alpha;
            record.changeLevel = kChangeLevelColor;
            list.MarkBatchesDirty();
        });
    }
    if (bits & kCanvasRendererMaterialsDirty)
        SyncMaterials();
    // Cleared only after every step has run; the early returns above leave the bits set, so
    // nothing pending is lost.
    m_DirtyFlags = 0;
}

template<typename TransferFunction>
void CanvasRenderer::Transfer(TransferFunction& transfer)
{
    // The renderer adds no fields of its own to the serialised data, so after loading its colour,
    // mesh, materials and textures start from the constructor's values until the setters are
    // called.
    Component::Transfer(transfer);
}

// The template body is visible in this source file alone, so every transfer type used elsewhere
// must be instantiated here, or its use fails at link time.
template void CanvasRenderer::Transfer(StreamWriteTransfer& transfer);
template void CanvasRenderer::Transfer(StreamReadTransfer& transfer);
template void CanvasRenderer::Transfer(PPtrRemapTransfer& transfer);
template void CanvasRenderer::Transfer(TypeTreeBuildTransfer& transfer);
template void CanvasRenderer::Transfer(TypeTreeReadTransfer& transfer);

IMPLEMENT_OBJECT_SERIALIZE(CanvasRenderer)
