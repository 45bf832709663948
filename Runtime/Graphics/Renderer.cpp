// The renderer base: defaults, scene membership, materials, property overrides, lighting, sorting,
// static batch placement and the transform record.
#include "Runtime/Graphics/Renderer.h"

#include "Runtime/Graphics/RendererAnimationBindings.h"
#include "Runtime/Graphics/RendererBounds.h"
#include "Runtime/Graphics/RendererProvider.h"
#include "Runtime/Graphics/RendererUpdateRegistry.h"
#include "Runtime/Graphics/SceneRendererTable.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Objects/MessageHandlers.h"
#include "Runtime/Containers/HashMap.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/SceneManager.h"
#include "Runtime/Scene/TagManager.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Scene/TransformChangeDispatch.h"
#include "Runtime/Scene/TransformHierarchy.h"
#include "Runtime/Settings/CallbackLists.h"
#include "Runtime/Utilities/RuntimeInitializeAndCleanup.h"
#include "Runtime/Shaders/PropertySheet.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>

MessageIdentifier kBecameVisibleMessage("OnBecameVisible", MessageIdentifier::kSendToScripts);
MessageIdentifier kBecameInvisibleMessage("OnBecameInvisible", MessageIdentifier::kSendToScripts);
MessageIdentifier kWillRenderObjectMessage("OnWillRenderObject", MessageIdentifier::kSendToScripts | MessageIdentifier::kSenderOption | MessageIdentifier::kUseScriptMask);
// It carries no script flag: the receiver is the native handler that InitializeClass registers.
MessageIdentifier kCullSceneChangedMessage("OnCullSceneChanged", 0);

namespace
{
    // The renderer answers of the bounds queries, installed with the renderer code.
    class RendererQueries : public RendererProvider
    {
    public:
        // Takes the first match in component order. Slots may be null, and derived renderer types
        // count as matches.
        Renderer* GetRendererComponent(GameObject* gameObject) override
        {
            for (size_t i = 0; i < gameObject->GetComponentCount(); ++i)
            {
                Component* component = gameObject->GetComponentAtIndex(i);
                if (component != nullptr && component->GetType()->IsDerivedFrom(&kTypeRecordRenderer))
                    return static_cast<Renderer*>(component);
            }
            return nullptr;
        }
        bool IsSkinnedMeshRenderer(Renderer* renderer) override { return renderer->GetType()->IsDerivedFrom(&kTypeRecordSkinnedMeshRenderer); }
        // This is more than a read: GetTransformInfo may recompute a stale record before the box
        // is copied out.
        void GetWorldAABB(Renderer* renderer, AABB* out) override { *out = renderer->GetTransformInfo().worldAABB; }
        void GetLocalAABB(Renderer* renderer, AABB* out) override { *out = renderer->GetTransformInfo().localAABB; }
        void GetTransformInfo(Renderer* renderer, Matrix4x4f* worldMatrix, AABB* localAABB) override
        {
            const RendererTransformInfo& info = renderer->GetTransformInfo();
            *worldMatrix = info.worldMatrix;
            *localAABB = info.localAABB;
        }
        // May hand back null, for a renderer without a game object or a batched one with neither
        // root nor identity transform.
        Transform* GetEffectiveTransform(Renderer* renderer) override { return renderer->GetEffectiveTransform(); }
    };

    RendererQueries s_RendererQueries;
    // Installs the answers during static initialization. The object is defined above it because
    // statics of one source file are initialized in order of definition.
    const bool s_RendererQueriesInstalled = (SetRendererProvider(&s_RendererQueries), true);

    // Set by PostInitializeClass and cleared by CleanupClass; readers must accept null outside
    // that span.
    Transform* s_IdentityTransform = nullptr;
    // The number the change dispatch gave to this system, or -1 while it is not registered.
    int s_HierarchySystem = -1;
    // Held by pointer and not copied, so the table must outlive its use. Both the table and the
    // single entries may be null and are tested before a call.
    const RendererSortingGroupFunctions* s_SortingGroups = nullptr;

    // Scene-registered renderers per game object: the count lives in the pointer word.
    IntPointerHashMap* s_GameObjectCounts = nullptr;
    // The map is built in place in labelled memory, so it cannot be deleted normally: the cleanup
    // runs the destructor by hand and frees with the same label.
    void CreateGameObjectCounts(void*)
    {
        void* memory = KavriMallocAligned(sizeof(IntPointerHashMap), kMemRenderer, 16, __FILE__, __LINE__);
        s_GameObjectCounts = new (memory) IntPointerHashMap(kMemHashMap);
    }
    void DestroyGameObjectCounts(void*)
    {
        if (s_GameObjectCounts == nullptr)
            return;
        s_GameObjectCounts->~IntPointerHashMap();
        KavriFree(s_GameObjectCounts, kMemRenderer);
        // Null makes later counting and queries treat the map as absent instead of touching freed
        // memory.
        s_GameObjectCounts = nullptr;
    }
    RegisterRuntimeInitializeAndCleanup s_GameObjectCountsLifetime(CreateGameObjectCounts, DestroyGameObjectCounts, 0);

    // Turns parent-change reports on or off for one transform slot. Without a dispatch, a
    // registered system or a hierarchy it does nothing, so callers need no checks.
    void SetHierarchyInterest(GameObject& gameObject, bool interested)
    {
        TransformHierarchyChangeDispatch* dispatch = GetTransformHierarchyChangeDispatch();
        Transform* transform = gameObject.GetTransform();
        if (dispatch == nullptr || s_HierarchySystem < 0 || transform == nullptr || transform->GetHierarchy() == nullptr)
            return;
        dispatch->SetSystemInterested(transform->GetHierarchy(), transform->GetSlot(), s_HierarchySystem, interested);
    }

    // Only the sign of delta matters; each call moves the count by one. Interest in hierarchy
    // changes follows the edges: with two renderers on an object the first turns it on, the second
    // raises the count to 2, the first removal lowers it to 1, and the last turns it off and
    // erases the slot.
    void CountRendererOf(GameObject* gameObject, int32_t delta)
    {
        if (gameObject == nullptr || s_GameObjectCounts == nullptr)
            return;
        const int32_t id = gameObject->GetInstanceID();
        if (delta > 0)
        {
            bool inserted = false;
            IntPointerHashMap::Slot* slot = s_GameObjectCounts->Insert(id, &inserted);
            if (slot == nullptr)
                return;
            // The pointer word is used as a plain integer and must not be dereferenced. Counting
            // relies on a new slot starting at null, so that the first renderer gives 1.
            slot->value = reinterpret_cast<void*>(reinterpret_cast<uintptr_t>(slot->value) + 1);
            if (inserted)
                SetHierarchyInterest(*gameObject, true);
            return;
        }
        IntPointerHashMap::Slot* slot = s_GameObjectCounts->Find(id);
        if (slot == nullptr)
            return;
        // A slot that exists holds at least 1, since it is erased on reaching zero, so this
        // subtraction does not wrap.
        const uintptr_t count = reinterpret_cast<uintptr_t>(slot->value) - 1;
        if (count != 0)
        {
            slot->value = reinterpret_cast<void*>(count);
            return;
        }
        SetHierarchyInterest(*gameObject, false);
        s_GameObjectCounts->Erase(slot);
    }

    // A parent change may move renderers into or out of a sorting group.
    void OnTransformHierarchyChanged(const TransformHierarchyRef* refs, int32_t count)
    {
        if (s_SortingGroups == nullptr || s_SortingGroups->reevaluate == nullptr)
            return;
        for (int32_t i = 0; i < count; ++i)
        {
            // A reported reference may have no hierarchy, and a slot may have no transform or game
            // object; such entries are passed over.
            Transform* transform = refs[i].hierarchy != nullptr ? refs[i].hierarchy->m_Transforms[refs[i].index] : nullptr;
            GameObject* gameObject = transform != nullptr ? transform->GetGameObjectPtr() : nullptr;
            if (gameObject == nullptr)
                continue;
            // Goes through all components rather than stopping at the first renderer, because each
            // renderer carries its own sorting group word.
            for (size_t c = 0; c < gameObject->GetComponentCount(); ++c)
            {
                Component* component = gameObject->GetComponentAtIndex(c);
                if (component != nullptr && component->GetType()->IsDerivedFrom(&kTypeRecordRenderer))
                    s_SortingGroups->reevaluate(*static_cast<Renderer*>(component));
            }
        }
    }

    Renderer* FirstRendererOf(GameObject& gameObject)
    {
        for (size_t c = 0; c < gameObject.GetComponentCount(); ++c)
        {
            Component* component = gameObject.GetComponentAtIndex(c);
            if (component != nullptr && component->GetType()->IsDerivedFrom(&kTypeRecordRenderer))
                return static_cast<Renderer*>(component);
        }
        return nullptr;
    }

    // Walks depth first, the object itself before its children, with one level of recursion per
    // level of the hierarchy.
    void RefreshSubtreeSceneCullingMasks(Transform& transform)
    {
        if (GameObject* gameObject = transform.GetGameObjectPtr())
            if (Renderer* renderer = FirstRendererOf(*gameObject))
                renderer->RefreshSceneCullingMaskFromHierarchy();
        for (Transform* child : transform.GetChildren())
            if (child != nullptr)
                RefreshSubtreeSceneCullingMasks(*child);
    }

    // Abstract: only derived classes are made.
    Object* ProduceRenderer(MemLabel, ObjectCreationMode) { return nullptr; }

    // Resolves an id without loading anything. An id can name any kind of object, so the type is
    // checked before the cast and a mismatch gives null.
    Renderer* LookupLoadedRenderer(int32_t instanceID)
    {
        Object* object = FindObjectByInstanceID(instanceID);
        return object != nullptr && object->GetType()->IsDerivedFrom(&kTypeRecordRenderer) ? static_cast<Renderer*>(object) : nullptr;
    }

    // The comma joins two registrations that run during static initialization; the constant exists
    // to give them a place to run.
    const bool s_RendererFunctions = (SetSceneRendererLookup(LookupLoadedRenderer),
        SetEngineClassFunctions(kTypeRecordRenderer, ProduceRenderer, sizeof(Renderer), Renderer::InitializeClass, Renderer::PostInitializeClass,
            Renderer::CleanupClass));

    // The unchecked casts in these two handlers are valid because both are registered against the
    // renderer type record.
    void HandleLayersChanged(Object* receiver, int, MessageData*) { static_cast<Renderer*>(receiver)->OnLayersChanged(); }
    void HandleCullSceneChanged(Object* receiver, int, MessageData*) { static_cast<Renderer*>(receiver)->OnCullSceneChanged(); }

    // Turns the message id into its bit in a supported-messages mask: id 5 gives 32. An id outside
    // 0 to 31 gives 0, which avoids an invalid shift and makes each test against the mask come out
    // false.
    uint32_t WillRenderObjectBit()
    {
        const int32_t id = kWillRenderObjectMessage.messageID;
        return id >= 0 && id < 32 ? 1u << id : 0;
    }
}

RendererProvider& GetRendererQueries() { return s_RendererQueries; }
Transform* GetInternalIdentityTransform() { return s_IdentityTransform; }
void SetInternalIdentityTransform(Transform* transform) { s_IdentityTransform = transform; }

const TypeRecord* Renderer::GetTypeRecord() { return &kTypeRecordRenderer; }

void Renderer::InitializeClass()
{
    // Layer and cull scene changes reach the renderer as messages, and these handlers copy the new
    // value into its scene entry.
    if (MessageHandlers* table = GetMessageHandlers())
    {
        table->RegisterMessageHandler(&kTypeRecordRenderer, kLayersChanged, HandleLayersChanged, nullptr);
        table->RegisterMessageHandler(&kTypeRecordRenderer, kCullSceneChangedMessage, HandleCullSceneChanged, nullptr);
    }
    // A full list reports itself and adds nothing; the other steps still run.
    GetEngineEventCallbacks().rootGameObjectAdded.Register(RefreshHierarchySceneCullingMasks);
    // The returned number is kept because both setting interest and unregistering need it. Only
    // parent changes are asked for.
    if (TransformHierarchyChangeDispatch* dispatch = GetTransformHierarchyChangeDispatch())
        s_HierarchySystem = dispatch->RegisterSystem(kHierarchyChangeReparented, OnTransformHierarchyChanged);
    InitializeRendererAnimationBindings();
}

// Builds by hand the game object and transform that stand in for a batched renderer's missing
// root. Both get an instance id, a reset and their loaded call before they are joined.
void Renderer::PostInitializeClass()
{
    GameObject* gameObject = KAVRI_NEW(GameObject, kMemBaseObject)(kMemBaseObject);
    Object::AssignInstanceID(gameObject);
    gameObject->Reset();
    gameObject->OnLoaded();
    gameObject->SetName("InternalIdentityTransform");
    Transform* transform = KAVRI_NEW(Transform, kMemBaseObject)(kMemBaseObject);
    Object::AssignInstanceID(transform);
    transform->Reset();
    transform->OnLoaded();
    gameObject->AddComponentInternal(transform);
    gameObject->SetHideFlags(0x7D);
    s_IdentityTransform = transform;
}

// Once the identity pointer is gone, GetEffectiveTransform gives null for a batched renderer
// without a root, and UpdateTransformInfo then uses an identity matrix.
void Renderer::CleanupClass()
{
    s_IdentityTransform = nullptr;
    if (TransformHierarchyChangeDispatch* dispatch = GetTransformHierarchyChangeDispatch(); dispatch != nullptr && s_HierarchySystem >= 0)
        dispatch->UnregisterSystem(s_HierarchySystem);
    // Back to -1, so that a renderer leaving the scene later does not set interest through a
    // number that is no longer registered.
    s_HierarchySystem = -1;
    GetEngineEventCallbacks().rootGameObjectAdded.Unregister(RefreshHierarchySceneCullingMasks);
    CleanupRendererAnimationBindings();
}

void SetRendererSortingGroupFunctions(const RendererSortingGroupFunctions* functions) { s_SortingGroups = functions; }

// Counts renderers that AddToScene really listed, so disabled or inactive ones are not included.
// An unknown id or an absent map gives 0.
int32_t GetSceneRendererCountOfGameObject(int32_t gameObjectInstanceID)
{
    IntPointerHashMap::Slot* slot = s_GameObjectCounts != nullptr ? s_GameObjectCounts->Find(gameObjectInstanceID) : nullptr;
    return slot != nullptr ? int32_t(reinterpret_cast<uintptr_t>(slot->value)) : 0;
}

// Also serves as the callback for added root objects, which is why it accepts null and covers the
// whole subtree.
void RefreshHierarchySceneCullingMasks(GameObject* gameObject)
{
    if (gameObject != nullptr && gameObject->GetTransform() != nullptr)
        RefreshSubtreeSceneCullingMasks(*gameObject->GetTransform());
}

// Reads the mask from the transform's scene, not through the game object as OnCullSceneChanged
// does. If the transform has no scene, the entry keeps its old mask.
void Renderer::RefreshSceneCullingMaskFromHierarchy()
{
    SceneRendererTable* table = GetSceneRendererTable();
    GameObject* gameObject = GetGameObjectPtr();
    if (!IsInScene() || table == nullptr || gameObject == nullptr || gameObject->GetTransform() == nullptr || m_SceneHandle >= table->GetEntryCount())
        return;
    if (Scene* scene = gameObject->GetTransform()->GetScene())
        table->GetEntry(m_SceneHandle).sceneCullingMask = scene->GetSceneCullingMask();
}

// Starts outside the scene with no materials and a dirty transform. Handle -1 means not listed;
// UpdateSceneMembership changes that once the game object is active.
Renderer::Renderer(MemLabel label, uint8_t rendererType)
    : Component(label)
    , RenderNodeProvider(rendererType)
    , m_Materials(label)
    , m_SceneHandle(-1)
    , m_StaticBatchRoot(0)
    , m_LODMembership{nullptr, 0, 0}
    , m_Enabled(true)
    , m_RenderingAllowed(true)
    , m_TransformDirty(true)
    , m_SortingLayerID(0)
    , m_SortingOrder(0)
    , m_SortingLayer(0)
    , m_LocalAABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0))
{
    // The renderer's defaults over the provider's: reflection and light probes blend.
    m_FlagByte = static_cast<uint8_t>(kProviderReceiveShadowsBit | (1u << kProviderMotionVectorsShift) | (1u << kProviderReflectionProbesShift));
    // The light probe mode occupies the low two bits, here 1, and shares the byte with the dynamic
    // occludee bit.
    m_ProbeUsageByte = static_cast<uint8_t>(1u | kProviderDynamicOccludeeBit);
}

namespace
{
RendererLODGroupReleaseFunction s_LODGroupRelease = nullptr;
}

void SetRendererLODGroupReleaseFunction(RendererLODGroupReleaseFunction function) { s_LODGroupRelease = function; }

// The LOD group is told first, while this object can still be passed to it. Then the table lets go
// of the pointer, and the property sheet reference goes last.
Renderer::~Renderer()
{
    if (m_LODMembership.group != nullptr && s_LODGroupRelease != nullptr)
        s_LODGroupRelease(m_LODMembership.group, this);
    // Destruction normally deactivates first; a renderer deleted while listed must not stay behind.
    // The game object may be gone already: only the table is touched.
    if (SceneRendererTable* table = GetSceneRendererTable())
    {
        table->RemoveFromPendingAdditions(this);
        // Both pending lists are cleared as well, since either could still refer to this renderer
        // after it is gone.
        table->ForgetPendingRemoval(this);
        // The handle alone is not enough: the entry must still name this renderer, or the removal
        // would throw out whichever one holds that index now.
        if (IsInScene() && m_SceneHandle < table->GetEntryCount() && table->GetEntries()[m_SceneHandle].provider == this)
            table->RemoveRenderer(m_SceneHandle);
    }
    ReleasePropertySheet();
}

// Object and component operations.

void Renderer::OnLoaded()
{
    Component::OnLoaded();
    ReevaluateSceneMembership();
}

// Brings everything derived from the stored fields up to date. The entry is written even when
// membership did not change, because an already listed renderer may have new values.
void Renderer::ReevaluateSceneMembership()
{
    UpdateSceneMembership();
    OnSortingChanged();
    if (IsInScene())
        WriteSceneEntry();
}

void Renderer::CheckConsistency()
{
    Component::CheckConsistency();
    // Stored data may claim more submeshes than there are materials, so the count is cut down
    // here.
    ClampStaticBatchSubMeshCount();
}

// Leaves exactly one slot. Three materials shrink to the first, an empty list gains one slot with
// id 0, and a list of one is left alone with its material.
void Renderer::ScriptReset()
{
    if (m_Materials.size() != 1)
    {
        m_Materials.resize_initialized(1, 0);
        ClampStaticBatchSubMeshCount();
        QueueTransformUpdateIfRegistered();
    }
}

// Patches the single will-render bit in the scene entry and keeps the shadow, LOD and pending bits
// beside it.
void Renderer::SupportedMessagesDidChange(uint32_t mask)
{
    if (!IsInScene())
        return;
    SceneRendererTable* table = GetSceneRendererTable();
    if (table == nullptr || m_SceneHandle >= table->GetEntryCount())
        return;
    uint32_t& word = table->GetEntry(m_SceneHandle).lodGroupWord;
    word = (mask & WillRenderObjectBit()) != 0 ? (word | kSceneRendererWillRenderObject) : (word & ~kSceneRendererWillRenderObject);
}

// A renderer without a handle may still wait in the table's pending additions, so that case is
// cleared too; otherwise it could be added after deactivation.
void Renderer::Deactivate(int)
{
    if (IsInScene())
        RemoveFromScene();
    else if (SceneRendererTable* table = GetSceneRendererTable())
        table->RemoveFromPendingAdditions(this);
}

void Renderer::SetEnabled(bool enabled)
{
    // Stored first, because UpdateSceneMembership decides from the field.
    m_Enabled = enabled;
    UpdateSceneMembership();
}

// The flag is set before anyone is told, so listeners already see the renderer as visible. Here
// the event comes before the script message; BecameInvisible sends them the other way round.
void Renderer::BecameVisible()
{
    m_FlagByte |= kProviderVisibleBit;
    InvokeEvent(0);
    SendMessage(kBecameVisibleMessage, nullptr);
}

void Renderer::BecameInvisible()
{
    m_FlagByte &= static_cast<uint8_t>(~kProviderVisibleBit);
    SendMessage(kBecameInvisibleMessage, nullptr);
    InvokeEvent(1);
}

int Renderer::GetLayer() const
{
    GameObject* gameObject = GetGameObjectPtr();
    return gameObject != nullptr ? static_cast<int>(gameObject->GetLayer()) : 0;
}

// An index outside the list gives 0, the id of an empty slot, so callers need not check the range.
int32_t Renderer::GetMaterial(int index) const
{
    return index >= 0 && static_cast<size_t>(index) < m_Materials.size() ? m_Materials[index] : 0;
}

// Materials beyond the batch's submeshes share the last one. With first submesh 4 and count 2,
// materials 0, 1 and 3 map to submeshes 4, 5 and 5. A count of 0 means no limit: material 3 maps
// to 7.
int Renderer::GetSubMeshIndexForMaterial(int materialIndex) const
{
    const int first = m_StaticBatchInfo.firstSubMesh;
    const int count = m_StaticBatchInfo.subMeshCount;
    if (count == 0)
        return first + materialIndex;
    return first + std::min(materialIndex, count - 1);
}

// A second switch beside SetEnabled; both must be on for the renderer to be listed.
void Renderer::SetRenderingAllowed(bool allowed)
{
    m_RenderingAllowed = allowed;
    UpdateSceneMembership();
}

void Renderer::OnSortingChanged()
{
    // Adding 0x8000 maps signed values onto unsigned ones in the same order, and the layer in the
    // upper half outweighs the order. Layer 1 with order -1 gives 0x80017FFF, which sorts below
    // layer 1 with order 0 at 0x80018000.
    m_SortingKey = (uint32_t(uint16_t(m_SortingLayer + 0x8000)) << 16) | uint32_t(uint16_t(m_SortingOrder + 0x8000));
    // The group number lies above bit 12. A renderer in no group has nobody to tell.
    if ((m_SortingGroupWord >> 12) != kSortingGroupNone && s_SortingGroups != nullptr && s_SortingGroups->update != nullptr)
        s_SortingGroups->update(*this);
}

// Scene membership.

void Renderer::UpdateSceneMembership()
{
    GameObject* gameObject = GetGameObjectPtr();
    // All four conditions must hold. Work is done only when the wish and the present state differ,
    // so repeated calls are harmless.
    const bool should = m_Enabled && m_RenderingAllowed && gameObject != nullptr && gameObject->IsActive();
    if (should && !IsInScene())
        AddToScene();
    else if (!should && IsInScene())
        RemoveFromScene();
}

// Rebuilds the renderer's settings in its table entry from its own fields. Setters whose values
// are mirrored there must call it again, or culling data goes stale.
void Renderer::WriteSceneEntry()
{
    SceneRendererTable* table = GetSceneRendererTable();
    if (table == nullptr || m_SceneHandle < 0 || m_SceneHandle >= table->GetEntryCount())
        return;
    SceneRendererEntry& entry = table->GetEntry(m_SceneHandle);
    GameObject* gameObject = GetGameObjectPtr();
    // The pending-removal bit records the state of the entry, not a setting of the renderer, so it
    // is carried over; the rest of the word is built anew.
    uint32_t word = entry.lodGroupWord & kSceneRendererRemovalPending;
    if (gameObject != nullptr && (gameObject->GetSupportedMessages() & WillRenderObjectBit()) != 0)
        word |= kSceneRendererWillRenderObject;
    word |= uint32_t(GetShadowCastingMode()) << kSceneRendererShadowShift;
    // Stays 0 without a group. GetLODGroupIndexAndMask would answer -1 then, and masking that
    // would set all the LOD group bits.
    int32_t lodIndex = 0;
    uint8_t lodMask = 0;
    if (m_LODMembership.group != nullptr)
        GetLODGroupIndexAndMask(lodIndex, lodMask);
    word |= uint32_t(lodIndex) & kSceneRendererLODGroupMask;
    entry.lodGroupWord = word;
    entry.lodDataIndex = 0;
    entry.lodMask = lodMask;
    entry.dynamicOccludee = GetAllowOcclusionWhenDynamic() ? 1 : 0;
    entry.layer = GetLayer();
    // Without a game object there is no mask to ask for, and the entry keeps the one it has.
    if (gameObject != nullptr)
        entry.sceneCullingMask = gameObject->GetSceneCullingMask();
}

void Renderer::AddToScene()
{
    SceneRendererTable* table = GetSceneRendererTable();
    if (table == nullptr)
        return;
    m_SceneHandle = table->AddRenderer(this);
    // A negative handle means the table did not take the renderer, so nothing below is registered
    // or counted and a later call can try again.
    if (m_SceneHandle < 0)
        return;
    WriteSceneEntry();
    // -1 tells StoreTransformInfo to start the previous matrix from the current one, so a renderer
    // that returns to the scene shows no motion from its old place.
    m_TransformInfo.lastUpdateCounter = -1;
    m_TransformDirty = true;
    if (RendererUpdateRegistry* registry = GetRendererUpdateRegistry())
        registry->RegisterRendererForUpdates(*this);
    // Reached after a successful add, which keeps it paired with the decrement in RemoveFromScene.
    CountRendererOf(GetGameObjectPtr(), 1);
    OnAddedToScene();
}

void Renderer::RemoveFromScene()
{
    // Comes first, while the scene handle is still valid for the registry.
    if (RendererUpdateRegistry* registry = GetRendererUpdateRegistry())
        registry->UnregisterRendererFromUpdates(*this);
    SceneRendererTable* table = GetSceneRendererTable();
    // Both facts are read before the handle is reset and the flag is cleared, as the later steps
    // depend on them.
    const bool visible = (m_FlagByte & kProviderVisibleBit) != 0;
    const bool registered = m_SceneHandle >= 0;
    if (table != nullptr && registered)
        table->RemoveRenderer(m_SceneHandle);
    // Reset before any notification, so a script that changes membership in reaction finds the
    // renderer already out.
    m_SceneHandle = -1;
    // After the entry is gone, so that a reacting script finds the table consistent.
    if (visible)
        BecameInvisible();
    if (registered)
        CountRendererOf(GetGameObjectPtr(), -1);
    OnRemovedFromScene();
}

// Copies the one changed field, avoiding a rebuild of the whole entry.
void Renderer::OnLayersChanged()
{
    SceneRendererTable* table = GetSceneRendererTable();
    if (IsInScene() && table != nullptr && m_SceneHandle < table->GetEntryCount())
        table->GetEntry(m_SceneHandle).layer = GetLayer();
}

void Renderer::OnCullSceneChanged()
{
    SceneRendererTable* table = GetSceneRendererTable();
    GameObject* gameObject = GetGameObjectPtr();
    if (IsInScene() && table != nullptr && gameObject != nullptr && m_SceneHandle < table->GetEntryCount())
        table->GetEntry(m_SceneHandle).sceneCullingMask = gameObject->GetSceneCullingMask();
}

void Renderer::RefreshLODGroupEntry()
{
    if (IsInScene())
        WriteSceneEntry();
}

// Materials.

void Renderer::QueueTransformUpdateIfRegistered()
{
    // Marked dirty even outside the scene, so the next GetTransformInfo recomputes. Queuing is for
    // listed renderers.
    m_TransformDirty = true;
    RendererUpdateRegistry* registry = GetRendererUpdateRegistry();
    if (IsInScene() && registry != nullptr)
        registry->QueueRendererUpdate(*this);
}

void Renderer::SetMaterialCount(int count)
{
    // A negative count is treated as 0.
    count = std::max(count, 0);
    if (static_cast<size_t>(count) == m_Materials.size())
        return;
    if (static_cast<size_t>(count) > m_Materials.capacity())
        m_Materials.reserve(static_cast<size_t>(count));
    // Growing from 2 to 4 keeps the first two ids and fills the new slots with 0. The submesh
    // count is clamped afterwards because it is bounded by the new size.
    m_Materials.resize_initialized(static_cast<size_t>(count), 0);
    ClampStaticBatchSubMeshCount();
    QueueTransformUpdateIfRegistered();
}

void Renderer::SetMaterial(int index, int32_t materialInstanceID)
{
    // Callers size the list first; an index outside it is refused rather than written past the end.
    if (index < 0 || static_cast<size_t>(index) >= m_Materials.size())
        return;
    m_Materials[index] = materialInstanceID;
}

void Renderer::SetMaterialArray(const dynamic_array<int32_t>& materials)
{
    // Assigning the list to itself would read from the storage being replaced, so that case skips
    // the copy.
    if (&materials != &m_Materials)
        m_Materials.assign(materials.begin(), materials.end());
    ClampStaticBatchSubMeshCount();
}

// Shader property overrides.

PropertySheet& Renderer::GetWritablePropertySheet()
{
    // Copy on write: with a reference count of 1 the renderer is the sole holder and may change
    // the sheet in place. A shared sheet is copied first, so other holders keep the contents they
    // have.
    if (m_CustomProperties != nullptr && m_CustomProperties->GetRefCount() == 1)
        return *m_CustomProperties;
    void* memory = KavriMallocAligned(sizeof(PropertySheet), kMemShader, 16, __FILE__, __LINE__);
    // The copy is made before the release, because giving up the reference could free the sheet
    // being copied from.
    PropertySheet* sheet = m_CustomProperties != nullptr ? new (memory) PropertySheet(kMemShader, *m_CustomProperties) : new (memory) PropertySheet(kMemShader);
    ReleasePropertySheet();
    m_CustomProperties = sheet;
    return *sheet;
}

void Renderer::SetPropertyBlock(const PropertySheet& source)
{
    // Equal content and layout hashes are taken to mean equal sheets, which spares a copy and
    // leaves a shared sheet shared.
    if (m_CustomProperties != nullptr && m_CustomProperties->GetHash() == source.GetHash() && m_CustomProperties->GetLayoutHash() == source.GetLayoutHash())
        return;
    GetWritablePropertySheet().CopyFrom(source);
}

// Gives back one reference and clears the pointer, so a second call has no effect.
void Renderer::ReleasePropertySheet()
{
    if (m_CustomProperties != nullptr)
        m_CustomProperties->Release();
    m_CustomProperties = nullptr;
}

// Lighting.

void Renderer::SetLightmapIndex(int32_t index, int which)
{
    // The slot is 16 bits wide and 0xFFFF stands for none. -1 maps to it quietly; 65536 is
    // reported and stored as none, and so is -5, which is huge once read as unsigned.
    uint16_t stored = static_cast<uint16_t>(index);
    if (index == -1)
        stored = 0xFFFF;
    else if (static_cast<uint32_t>(index) > 0xFFFF)
    {
        char message[64];
        std::snprintf(message, sizeof(message), kLightmapIndexRangeMessage, 65535);
        ErrorString(message);
        stored = 0xFFFF;
    }
    // Masking keeps the slot number at 0 or 1, inside the two-element array.
    m_LightmapIndex[which & 1] = stored;
}

void Renderer::SetLightmapST(const Vector4f& scaleOffset, int which)
{
    Vector4f& stored = m_LightmapST[which & 1];
    if (stored.x != scaleOffset.x || stored.y != scaleOffset.y || stored.z != scaleOffset.z || stored.w != scaleOffset.w)
        stored = scaleOffset;
}

// Prefers the anchor transform and may load it. An id that does not resolve to a transform falls
// through to the centre of the world bounds.
Vector3f Renderer::GetLightProbeAnchorPosition()
{
    if (m_ProbeAnchor != 0)
    {
        Object* object = FindOrLoadObject(m_ProbeAnchor);
        if (object != nullptr && object->GetType()->IsDerivedFrom(&kTypeRecordTransform))
            return static_cast<Transform*>(object)->GetPosition();
    }
    const AABB& bounds = GetTransformInfo().worldAABB;
    const float values[6] = {bounds.m_Center.x, bounds.m_Center.y, bounds.m_Center.z, bounds.m_Extent.x, bounds.m_Extent.y, bounds.m_Extent.z};
    // The extents are tested along with the centre: one infinite or NaN number anywhere makes the
    // box unusable, and the origin is returned instead.
    for (float value : values)
    {
        if (!std::isfinite(value))
            return Vector3f(0, 0, 0);
    }
    return bounds.m_Center;
}

void Renderer::SetShadowCastingMode(int mode)
{
    // The mode is cut to two bits and placed above the type, which is kept. Type 1 with mode 3
    // gives 1 | (3 << 6), or 193.
    m_RendererTypeByte = static_cast<uint8_t>((m_RendererTypeByte & kRendererTypeIndexMask) | ((mode & 3) << kProviderCastShadowsShift));
    if (IsInScene())
        WriteSceneEntry();
}

void Renderer::SetReceiveShadows(bool receive)
{
    // The scene entry has no copy of this flag, so unlike the shadow casting mode no entry is
    // rewritten.
    m_FlagByte = static_cast<uint8_t>((m_FlagByte & ~kProviderReceiveShadowsBit) | (receive ? kProviderReceiveShadowsBit : 0));
}

void Renderer::SetMotionVectorGenerationMode(int mode)
{
    // The two-bit field is cleared before the new value is set, or old bits would mix in. A mode
    // above 3 keeps its low two bits, so 5 becomes 1.
    m_FlagByte = static_cast<uint8_t>((m_FlagByte & ~(3u << kProviderMotionVectorsShift)) | ((mode & 3) << kProviderMotionVectorsShift));
}

void Renderer::SetReflectionProbeUsage(int usage)
{
    m_FlagByte = static_cast<uint8_t>((m_FlagByte & ~(3u << kProviderReflectionProbesShift)) | ((usage & 3) << kProviderReflectionProbesShift));
}

void Renderer::SetLightProbeUsage(int usage)
{
    // Clearing just the low two bits preserves the dynamic occludee bit in the same byte.
    m_ProbeUsageByte = static_cast<uint8_t>((m_ProbeUsageByte & ~3u) | (usage & 3));
}

void Renderer::SetAllowOcclusionWhenDynamic(bool allow)
{
    m_ProbeUsageByte = static_cast<uint8_t>((m_ProbeUsageByte & ~kProviderDynamicOccludeeBit) | (allow ? kProviderDynamicOccludeeBit : 0));
    // The entry mirrors this flag, so a listed renderer has to write it again.
    if (IsInScene())
        WriteSceneEntry();
}

// Sorting.

void Renderer::SetSortingLayerID(uint32_t uniqueID)
{
    // Before the tag manager exists only the default layer (id 0, value 0) is known.
    TagManager* tags = GetTagManagerIfPresent();
    const bool valid = tags != nullptr ? tags->IsSortingLayerIDValid(uniqueID) : uniqueID == 0;
    if (!valid)
    {
        ErrorString(kInvalidSortingLayerMessage);
        return;
    }
    // The layer's value, not its unique id, is stored, because the sorting key is built from it.
    m_SortingLayer = static_cast<int16_t>(tags != nullptr ? tags->GetSortingLayerValueFromID(uniqueID) : 0);
    OnSortingChanged();
}

void Renderer::SetSortingLayerName(const char* name)
{
    TagManager* tags = GetTagManagerIfPresent();
    // Before the tag manager exists any name ends up as id 0, the default layer.
    SetSortingLayerID(tags != nullptr ? tags->GetSortingLayerIDFromName(EngineString(name)) : 0);
}

// The id is looked up from the stored value each time, so the answer follows the tag manager's
// present table.
uint32_t Renderer::GetSortingLayerID() const
{
    TagManager* tags = GetTagManagerIfPresent();
    return tags != nullptr ? tags->GetSortingLayerIDFromValue(m_SortingLayer) : 0;
}

void Renderer::SetSortingOrder(int16_t order)
{
    // An unchanged order returns early, which spares the sorting group a needless update.
    if (order == m_SortingOrder)
        return;
    m_SortingOrder = order;
    OnSortingChanged();
}

// Static batching and placement.

void Renderer::SetStaticBatchInfo(uint16_t firstSubMesh, uint16_t subMeshCount)
{
    // Stored as given; the limit by material count is applied where the material list changes or
    // is checked.
    m_StaticBatchInfo = RendererStaticBatchInfo{firstSubMesh, subMeshCount};
}

void Renderer::ResetStaticBatchInfo()
{
    m_StaticBatchInfo = RendererStaticBatchInfo{0, 0};
    // Leaving a batch can switch the effective transform from the batch root to the renderer's
    // own, so the placement must be computed again.
    QueueBoundsUpdate();
}

void Renderer::ClampStaticBatchSubMeshCount()
{
    // This can lower the count but not raise it: 5 submeshes with 3 materials become 3, and adding
    // materials later leaves it at 3.
    m_StaticBatchInfo.subMeshCount = static_cast<uint16_t>(std::min<size_t>(m_StaticBatchInfo.subMeshCount, m_Materials.size()));
}

// A batched renderer is placed by its batch root, not by its own game object. The root is looked
// up without loading, and if it is missing or no transform, the identity transform takes its
// place.
Transform* Renderer::GetEffectiveTransform() const
{
    if (IsStaticBatched())
    {
        Object* root = m_StaticBatchRoot != 0 ? FindObjectByInstanceID(m_StaticBatchRoot) : nullptr;
        if (root != nullptr && root->GetType()->IsDerivedFrom(&kTypeRecordTransform))
            return static_cast<Transform*>(root);
        if (s_IdentityTransform != nullptr)
            return s_IdentityTransform;
        // Without the identity object the renderer's matrix is the identity (see UpdateTransformInfo).
        return nullptr;
    }
    GameObject* gameObject = GetGameObjectPtr();
    return gameObject != nullptr ? gameObject->GetTransform() : nullptr;
}

// Transform data.

void Renderer::QueueBoundsUpdate()
{
    QueueTransformUpdateIfRegistered();
}

void Renderer::UpdateTransformInfo(int32_t updateFrame, AABB* tableBounds)
{
    Transform* transform = GetEffectiveTransform();
    // Stays the identity when there is no transform, so the local bounds serve as world bounds.
    Matrix4x4f world = Matrix4x4f::identity;
    if (transform != nullptr)
        transform->GetLocalToWorldMatrix(world);
    AABB worldBounds;
    TransformAABB(m_LocalAABB, world, worldBounds);
    StoreTransformInfo(updateFrame, world, m_LocalAABB, worldBounds, tableBounds);
}

// Shared last step of an update: it rolls the matrix history, stores the new placement and clears
// the dirty flag.
void Renderer::StoreTransformInfo(int32_t updateFrame, const Matrix4x4f& world, const AABB& localBounds, const AABB& worldBounds, AABB* tableBounds)
{
    RendererTransformInfo& info = m_TransformInfo;
    // The history moves once per frame. A first update in frame 7 with matrix A sets previous to
    // A; a second in frame 7 with B leaves previous at A; frame 8 with C makes previous B. The
    // counter must be compared before it is overwritten below.
    if (info.lastUpdateCounter == -1)
        info.previousWorldMatrix = world;
    else if (info.lastUpdateCounter != updateFrame)
        info.previousWorldMatrix = info.worldMatrix;
    info.lastUpdateCounter = updateFrame;
    info.worldMatrix = world;
    info.localAABB = localBounds;
    // Callers may pass bounds other than the stored ones, so they are written back for the next
    // update to start from.
    m_LocalAABB = localBounds;
    info.transformType = world.ClassifyScale();
    info.worldAABB = worldBounds;
    // Null when the renderer has no entry in the table; otherwise this keeps the table's box equal
    // to the record.
    if (tableBounds != nullptr)
        *tableBounds = info.worldAABB;
    m_TransformDirty = false;
}

const RendererTransformInfo& Renderer::GetTransformInfo()
{
    RendererUpdateRegistry* registry = GetRendererUpdateRegistry();
    SceneRendererTable* table = GetSceneRendererTable();
    // Without a registry the last counter is reused, so a recompute counts as the same frame and
    // leaves the previous matrix alone. A record that was not filled yet uses 0.
    const int32_t frame = registry != nullptr ? registry->GetCurrentFrame() : (m_TransformInfo.lastUpdateCounter == -1 ? 0 : m_TransformInfo.lastUpdateCounter);
    // Listed renderers whose type has an update function go through the registry, which can also
    // notice a moved transform that did not set the dirty flag.
    if (registry != nullptr && table != nullptr && IsInScene() && registry->GetSlot(GetRendererType() % kRendererTypeSlotCount).update != nullptr)
    {
        if (m_TransformDirty || !registry->IsTransformUpToDate(*this))
            registry->UpdateRendererIfChanged(*this, *table);
    }
    // Covers renderers outside the scene, types without an update function and records the
    // registry left dirty.
    if (m_TransformDirty)
    {
        // The bounds pointer is formed only for a handle inside the table; any other handle gives
        // null and updates just the record.
        AABB* bounds = table != nullptr && m_SceneHandle >= 0 && m_SceneHandle < table->GetEntryCount() ? table->GetBounds() + m_SceneHandle : nullptr;
        UpdateTransformInfo(frame, bounds);
    }
    return m_TransformInfo;
}

void Renderer::SetLODMembership(const RendererLODMembership& membership)
{
    m_LODMembership = membership;
    // The entry holds a copy of the LOD index and mask, so it is rewritten after the field is set.
    RefreshLODGroupEntry();
}

// Without a group the index is -1 and the mask 0, so callers that pack the index into bits must
// handle that case first, as WriteSceneEntry does.
void Renderer::GetLODGroupIndexAndMask(int32_t& index, uint8_t& mask) const
{
    if (m_LODMembership.group == nullptr)
    {
        index = -1;
        mask = 0;
        return;
    }
    index = static_cast<int32_t>(m_LODMembership.groupIndex);
    mask = m_LODMembership.mask;
}
