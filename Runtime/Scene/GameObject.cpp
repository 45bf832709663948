// GameObject: component list changes, the activation walk with its re-entry guards, the active
// game object lists, engine message delivery, layer and tag, consistency repair and the stored form.
#include "Runtime/Scene/GameObject.h"

#include "Runtime/Objects/AwakeFromLoadQueue.h"
#include "Runtime/Containers/EngineString.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Objects/MessageHandlers.h"
#include "Runtime/Objects/ObjectReachability.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Objects/TypeRegistry.h"
#include "Runtime/Scene/SceneManager.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialization/ObjectSerialize.h"
#include "Runtime/Utilities/Format.h"

#include <cstring>
#include <type_traits>

// Keeps a game object's component entries, its own active switch and its cached effective state in
// step, and passes changes on to the components. IsActive derives the effective state from the
// switch, persistence and the parents. ActivateAwakeRecursivelyInternal compares the old cached
// value with the new one down the transform tree, queues components for waking or deactivates
// them, and updates the game object's place in one of two file-wide rings, which InitializeClass
// must have set up. Messages are routed by the type index stored beside each component pointer, so
// the two must agree. Transfer fills the list without checking owners or duplicates;
// CheckConsistency repairs it afterwards.
MessageIdentifier kLayersChanged("OnLayersChanged", 0);
MessageIdentifier kCullSceneChanged("OnCullSceneChanged", 0);
MessageIdentifier kDidAddComponent("OnDidAddComponent", 0, &kTypeRecordComponent);
MessageIdentifier kDidRemoveComponent("OnDidRemoveComponent", 0, &kTypeRecordComponent);
MessageIdentifier kParticleCollisionMessage("OnParticleCollision", MessageIdentifier::kSendToScripts, &kTypeRecordGameObject);

namespace
{
    // Null until SetNameChangeHook installs one. SetName calls it; reading a name in Transfer and
    // copying one in CopyStateForClone store the name without it.
    GameObject::NameChangeHook s_NameChangeHook = nullptr;
    // Null before InitializeClass and again after CleanupClass; UpdateActiveListMembership then
    // leaves game objects unlinked.
    GameObjectLists* s_GameObjectLists = nullptr;

    // The bool exists to make the registration run during static initialisation, so the class
    // functions are set without an explicit call.
    const bool s_GameObjectFunctions = SetEngineClassFunctions(kTypeRecordGameObject, ProduceEngineObject<GameObject>, sizeof(GameObject),
        GameObject::InitializeClass, nullptr, GameObject::CleanupClass);
    const bool s_ComponentFunctions = SetEngineClassFunctions(kTypeRecordComponent, ProduceEngineObject<Component>, sizeof(Component));

    // A scene's game objects are mostly named alike: the last name read that was a built-in text
    // is kept per thread, and the same name read again is given that text straight away rather
    // than looked up among the built-in names. Only built-in texts are kept (they are never
    // counted), so no counted block outlives the names that hold it.
    struct LastBuiltInName
    {
        SharedString name;
        size_t length = 0;
        // Tells "nothing kept yet" from a kept name of length 0, which would otherwise both have
        // length 0 and compare as equal.
        bool known = false;
    };
    thread_local LastBuiltInName t_LastBuiltInName;

    void AssignReadName(SharedString& name, const char* text, size_t length, MemLabel label)
    {
        // The lengths are compared before the bytes, so memcmp reads no further than the kept text
        // goes. Reading "Cube" twice in a row takes the slow path once, and if that text is built
        // in, the second read only copies the kept string.
        LastBuiltInName& last = t_LastBuiltInName;
        // Without the built-in table every name is a counted copy: the kept text is not used then.
        if (last.known && length == last.length && memcmp(text, last.name.c_str(), length) == 0 && GetCommonTypeNameTable() != nullptr)
        {
            name = last.name;
            return;
        }
        name.AssignWithLabel(text, length, label);
        // A copy that could not be allocated leaves the empty text, which is not this name.
        if (name.IsBuiltIn() && (length == 0 || name.c_str() != CommonTypeNames + kCommonTypeNameEmptyOffset))
        {
            last.name = name;
            last.length = length;
            last.known = true;
        }
    }

    // Gives an empty text rather than null for an index without a type, so the result can go
    // straight into Format.
    const char* ClassNameOfIndex(uint32_t typeIndex)
    {
        TypeRegistry* registry = GetTypeRegistry();
        const TypeRecord* type = registry != nullptr ? registry->GetRuntimeType(typeIndex) : nullptr;
        return type != nullptr ? type->className : "";
    }

    // Prefers the type registered for the object's runtime index and falls back to the object's
    // own type record when there is no registry or no such entry.
    const char* ClassNameOf(const Object& object)
    {
        TypeRegistry* registry = GetTypeRegistry();
        const TypeRecord* type = registry != nullptr ? registry->GetRuntimeType(object.GetRuntimeTypeIndex()) : nullptr;
        return (type != nullptr ? type : object.GetType())->className;
    }

    // The ring closes on its head, so an empty list needs no special case: head.next is then the
    // head itself, and both its links end up on the new node. The old head.next must be used
    // before the last line overwrites it. The node must not be linked already, because its
    // previous neighbours are not updated here.
    void LinkAtFront(GameObjectListNode& head, GameObjectListNode& node)
    {
        node.previous = &head;
        node.next = head.next;
        head.next->previous = &node;
        head.next = &node;
    }

    // One unsigned comparison tests both ends of the range of a type and its descendants. With a
    // first index of 10 and a count of 3, indexes 10 to 12 give 0 to 2 and pass, 13 gives 3 and
    // fails, and 9 wraps round to 4294967295 and fails too. A null type matches nothing.
    bool InRange(uint32_t typeIndex, const TypeRecord* type)
    {
        return type != nullptr && typeIndex - type->runtimeTypeIndex < type->descendantCount;
    }

    // One stored entry of the component list: the type index is not stored.
    struct StoredComponentPair
    {
        PPtr<Component> component;

        static const char* GetTypeString() { return "ComponentPair"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer) { transfer.Transfer(component, "component"); }
    };

    // The entry of the component list that files of version 4 and older hold: the class id
    // beside the reference is not used.
    struct LegacyComponentPair
    {
        // Still transferred although its value is ignored, so that the layout matches the stored
        // one and the reference after it is read from the right place.
        int32_t first = 0;
        PPtr<Component> second;

        static const char* GetTypeString() { return "pair"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(first, "first");
            transfer.Transfer(second, "second");
        }
    };

    // May load the target. A reference that leads nowhere, or to an object that is not a
    // component, gives null; the type test is what makes the cast valid.
    Component* ResolveComponent(int32_t instanceID)
    {
        Object* object = FindOrLoadPPtrTarget(instanceID);
        return object != nullptr && object->Is<Component>() ? static_cast<Component*>(object) : nullptr;
    }

    // The requires test lets Transfer be compiled for transfer types that have no such query.
    // Those answer false and so are handled as the current layout.
    template<class TransferFunction>
    bool IsStoredVersionAtMost(TransferFunction& transfer, int version)
    {
        if constexpr (requires { transfer.IsStoredVersionAtMost(version); })
            return transfer.IsStoredVersionAtMost(version);
        else
            return false;
    }
}

const TypeRecord* GameObject::GetTypeRecord() { return &kTypeRecordGameObject; }

// Starts switched off with an unknown cache, so the first IsActive call works the state out, and a
// first activation walk counts as a change. The list node starts unlinked but already carries its
// owner.
GameObject::GameObject(MemLabel label)
    : EditorExtension(label)
    , m_Component(label)
    , m_SceneCullingMask(kDefaultSceneCullingMask)
    , m_Layer(0)
    , m_Tag(0)
    , m_IsActive(false)
    , m_IsActiveCached(kActiveCacheUnknown)
    , m_ActivationState(0)
    , m_SupportedMessages(0)
    , m_ActiveListNode{nullptr, nullptr, this}
{
}

GameObject::~GameObject()
{
    // Deleting an active game object without deactivating it must not leave a dangling link.
    UnlinkFromActiveList();
}

// Stores the defaults directly: unlike SetLayer and SetTag, the assignments here send no message
// and do not move the game object between the active lists.
void GameObject::Reset()
{
    EditorExtension::Reset();
    m_SceneCullingMask = kDefaultSceneCullingMask;
    m_Layer = 0;
    m_Tag = 0;
}

// Components carry the same flags as their game object. InsertComponentEntry and ReplaceTransform
// copy them to components that arrive later.
void GameObject::SetHideFlags(uint32_t flags)
{
    Object::SetHideFlags(flags);
    for (size_t i = 0; i < m_Component.size(); ++i)
    {
        if (m_Component[i].component != nullptr)
            m_Component[i].component->SetHideFlags(flags);
    }
}

// A null name is stored as the empty text. The hook runs after the store and is given the stored
// text, not the caller's pointer.
void GameObject::SetName(const char* name)
{
    m_Name.AssignWithLabel(name != nullptr ? name : "", GetMemoryLabel());
    if (s_NameChangeHook != nullptr)
        s_NameChangeHook(this, m_Name.c_str());
}

void GameObject::OnLoaded()
{
    EditorExtension::OnLoaded();
    // The effective state depends on persistence and on the parents, so a value cached before the
    // load may no longer hold. It has to be dropped before UpdateActiveListMembership below, which
    // asks IsActive.
    if (GetAwakeModeInProgress() == kDidLoadFromDisk)
        m_IsActiveCached = kActiveCacheUnknown;
    UpdateSupportedMessages();
    UpdateActiveListMembership();
}

// ---------------------------------------------------------------------------------------------
// Component list

int GameObject::GetComponentIndex(const Component* component) const
{
    for (size_t i = 0; i < m_Component.size(); ++i)
    {
        if (m_Component[i].component == component)
            return static_cast<int>(i);
    }
    return -1;
}

// Returns the first entry in list order whose type is the given one or derived from it, judged by
// the stored index without touching the component. A null type gives null.
Component* GameObject::GetComponentOfType(const TypeRecord* type) const
{
    for (size_t i = 0; i < m_Component.size(); ++i)
    {
        if (InRange(m_Component[i].runtimeTypeIndex, type))
            return m_Component[i].component;
    }
    return nullptr;
}

// Leaves derived types out: asking for the plain transform type does not find a rectangle
// transform, which GetComponentOfType would return.
Component* GameObject::GetComponentOfExactType(const TypeRecord* type) const
{
    if (type == nullptr)
        return nullptr;
    for (size_t i = 0; i < m_Component.size(); ++i)
    {
        if (m_Component[i].runtimeTypeIndex == type->runtimeTypeIndex)
            return m_Component[i].component;
    }
    return nullptr;
}

Transform* GameObject::GetTransform() const
{
    // The transform is normally entry 0.
    if (!m_Component.empty() && InRange(m_Component[0].runtimeTypeIndex, &kTypeRecordTransform))
        return static_cast<Transform*>(m_Component[0].component);
    return static_cast<Transform*>(GetComponentOfType(&kTypeRecordTransform));
}

// The component must not be null and the index may be at most the current size. The entry, the
// back link, the hide flags and the message mask are in place before CallOnLoaded, so a component
// that looks at its game object while waking finds itself attached. Duplicates are not looked for
// here.
void GameObject::InsertComponentEntry(size_t index, Component* component)
{
    m_Component.insert(m_Component.begin() + index, ComponentPair{component->GetRuntimeTypeIndex(), component});
    component->SetGameObjectInternal(this);
    component->SetHideFlags(GetHideFlags());
    UpdateSupportedMessages();
    // A component added to an active game object is woken as if it were being activated; on an
    // inactive one it gets the default mode and activation follows with a later walk.
    CallOnLoaded(*component, IsActive() ? kActivateAwake : kDefaultAwake);
}

void GameObject::AddComponentInternal(Component* component)
{
    InsertComponentEntry(m_Component.size(), component);
}

void GameObject::AddComponentAtFront(Component* component)
{
    InsertComponentEntry(0, component);
}

// Sets the entry and the back link and nothing else: hide flags, the message mask and the wake-up
// call are left to whoever builds the game object.
void GameObject::AppendComponentWithoutNotification(Component* component)
{
    // A game object built entry by entry (read or cloned) nearly always gets a few components:
    // room for them at the first one rather than a reallocation at the second and the third.
    constexpr size_t kTypicalComponentCount = 4;
    // Reserves only when the push below would reallocate anyway: an empty list with capacity 0
    // goes to 4 at once, while a list that already has room for 4 or more is left to its normal
    // growth.
    if (m_Component.capacity() < kTypicalComponentCount && m_Component.size() == m_Component.capacity())
        m_Component.reserve(kTypicalComponentCount);
    m_Component.push_back(ComponentPair{component->GetRuntimeTypeIndex(), component});
    component->SetGameObjectInternal(this);
}

// An index past the end is ignored, which also covers a GetComponentIndex result of -1 cast to
// size_t. The component is detached but not deleted; that stays with the caller, as in
// CheckTransformConsistency.
void GameObject::RemoveComponentAtIndex(size_t index)
{
    if (index >= m_Component.size())
        return;
    Component* component = m_Component[index].component;
    // Erased before the message goes out, so the remaining components hear of the removal and the
    // removed one is no longer among the receivers. The message still carries its pointer.
    m_Component.erase(m_Component.begin() + index);
    if (component != nullptr)
        component->SetGameObjectInternal(nullptr);
    MessageData data = {&kTypeRecordComponent, reinterpret_cast<intptr_t>(component), 0};
    SendMessage(kDidRemoveComponent, &data);
    UpdateSupportedMessages();
}

// ---------------------------------------------------------------------------------------------
// Activation

bool GameObject::IsActive() const
{
    if (m_IsActiveCached != kActiveCacheUnknown)
        return m_IsActiveCached != 0;
    const bool own = m_IsActive && !IsPersistent();
    // Stored before the parent is asked, so a chain of links that leads back here finds a known
    // value and ends instead of recursing on.
    m_IsActiveCached = own ? 1 : 0;
    Transform* transform = GetTransform();
    if (transform == nullptr || transform->GetParent() == nullptr || transform->GetParent()->GetGameObjectPtr() == nullptr)
        return own;
    if (!own)
        return false;
    const bool value = transform->GetParent()->GetGameObjectPtr()->IsActive();
    m_IsActiveCached = value ? 1 : 0;
    return value;
}

// Answers from the switches alone, without reading or filling the cache and without regard to
// persistence. An ancestor transform that has no game object ends the walk as active.
bool GameObject::IsActiveByFlags() const
{
    if (!m_IsActive)
        return false;
    // Up the transform tree, which the hierarchy build keeps free of loops, rather than from each
    // parent's game object to its transform: damaged stored links can make that walk go round.
    Transform* transform = GetTransform();
    for (Transform* parent = transform != nullptr ? transform->GetParent() : nullptr; parent != nullptr; parent = parent->GetParent())
    {
        const GameObject* gameObject = parent->GetGameObjectPtr();
        if (gameObject == nullptr)
            return true;
        if (!gameObject->m_IsActive)
            return false;
    }
    return true;
}

void GameObject::Activate()
{
    // Tests the effective state, not the switch. Under an inactive parent the call goes on: it
    // sets the switch and runs the walk, and the game object stays inactive until the parent is
    // activated.
    if (IsActive())
        return;
    // Checked before the switch is touched, so a refused activation leaves the stored state as it
    // was.
    if (IsBeingDestroyed())
    {
        ErrorStringObject(kActivateWhileDestroyedMessage, GetInstanceID());
        return;
    }
    m_IsActive = true;
    ActivateAwakeRecursively(0);
}

// When the game object is already inactive, clearing the switch cannot change its effective state
// or that of the children below it, so the walk is left out. The cached 0 stays right.
void GameObject::Deactivate(int deactivationMode)
{
    if (IsActive())
    {
        m_IsActive = false;
        ActivateAwakeRecursively(deactivationMode);
    }
    else
    {
        m_IsActive = false;
    }
}

void GameObject::SetActive(bool value)
{
    if (value)
        Activate();
    else
        Deactivate(0);
}

namespace
{
    // Children before the game object itself.
    void SetSelfActiveOnSubtree(Transform& transform, bool value, void (*set)(GameObject&, bool))
    {
        for (size_t i = 0; i < transform.GetChildren().size(); ++i)
            SetSelfActiveOnSubtree(*transform.GetChildren()[i], value, set);
        if (GameObject* gameObject = transform.GetGameObjectPtr())
            set(*gameObject, value);
    }
}

// The switches of the whole subtree are set first and one walk follows, so the walk sees the final
// values and a component is not woken or deactivated for a state in between. Without a transform
// only the switch is stored and no walk runs.
void GameObject::SetActiveRecursively(bool value)
{
    Transform* transform = GetTransform();
    if (transform == nullptr)
    {
        m_IsActive = value;
        return;
    }
    SetSelfActiveOnSubtree(*transform, value, [](GameObject& gameObject, bool v) { gameObject.m_IsActive = v; });
    // Set here as well because the subtree pass reaches game objects through the transforms' back
    // links, which need not lead to this one.
    m_IsActive = value;
    ActivateAwakeRecursively(0);
}

// An unknown cache means there is no earlier state to compare with. The walk would count that as a
// change and handle the components again, so it is left to a later activation or load.
void GameObject::RefreshActivation()
{
    if (m_IsActiveCached != kActiveCacheUnknown)
        ActivateAwakeRecursively(0);
}

// Deactivation happens during the walk, but waking waits until it is over. By the time the first
// component wakes, the whole subtree has its new cached state and its active list links.
void GameObject::ActivateAwakeRecursively(int deactivationMode)
{
    AwakeFromLoadQueue queue(kMemTempAlloc);
    ActivateAwakeRecursivelyInternal(deactivationMode, queue);
    queue.AwakeInExecutionOrder(kActivateAwake);
}

// The walk covers the children even when this game object does not change. A call that comes back
// to a game object whose pass is still running is refused with an error, since it would overwrite
// the state the outer pass is working with.
void GameObject::ActivateAwakeRecursivelyInternal(int deactivationMode, AwakeFromLoadQueue& queue)
{
    if (IsInActivationPass())
    {
        ErrorStringObject(kActivationReentryMessage, GetInstanceID());
        return;
    }
    // The old value must be saved before the cache is dropped, as it tells whether anything
    // changed. Old 0 and now active is a change; old 1 and still active is not, and the components
    // are left alone. An unknown old value counts as a change whichever way the new one falls, so
    // an inactive game object then has its components deactivated.
    const uint8_t old = m_IsActiveCached;
    m_IsActiveCached = kActiveCacheUnknown;
    // Fills this game object's cache before the children are visited: their own IsActive calls ask
    // the parent and must get the new value, not the old one.
    const bool now = IsActive();
    const bool changed = old == kActiveCacheUnknown || (old == 1) != now;
    // The being-destroyed bit survives the walk, so a destroyed game object keeps refusing activation.
    const uint32_t kept = m_ActivationState & kBeingDestroyed;
    m_ActivationState = kept | (now ? kActivatingChildren : kDeactivatingChildren);

    if (Transform* transform = GetTransform())
    {
        for (size_t i = 0; i < transform->GetChildren().size(); ++i)
        {
            if (GameObject* child = transform->GetChildren()[i]->GetGameObjectPtr())
                child->ActivateAwakeRecursivelyInternal(deactivationMode, queue);
        }
    }

    if (changed && now)
    {
        m_ActivationState = kept | kActivatingComponents;
        for (size_t i = 0; i < m_Component.size(); ++i)
        {
            Component* component = m_Component[i].component;
            if (component == nullptr)
                continue;
            // The back link is renewed before queueing, because the component wakes later from the
            // queue and must find its game object then.
            component->SetGameObjectInternal(this);
            queue.Add(*component);
        }
        UpdateActiveListMembership();
    }
    else if (changed)
    {
        // The children have been through their pass by now, so components further down are
        // deactivated before those of this game object.
        m_ActivationState = kept | kDeactivatingComponents;
        for (size_t i = 0; i < m_Component.size(); ++i)
        {
            if (Component* component = m_Component[i].component)
                component->Deactivate(deactivationMode);
        }
        UnlinkFromActiveList();
    }
    m_ActivationState = kept;
}

// The state is set before the components are told, so a component that tries to reactivate the
// game object from OnWillDestroy is refused by Activate. The same bit makes
// UpdateSupportedMessages report no messages.
void GameObject::WillDestroyGameObject()
{
    m_ActivationState = kBeingDestroyed;
    for (size_t i = 0; i < m_Component.size(); ++i)
    {
        if (Component* component = m_Component[i].component)
            component->OnWillDestroy();
    }
}

// ---------------------------------------------------------------------------------------------
// Active game object lists

void GameObject::UnlinkFromActiveList()
{
    if (!m_ActiveListNode.IsLinked())
        return;
    m_ActiveListNode.previous->next = m_ActiveListNode.next;
    m_ActiveListNode.next->previous = m_ActiveListNode.previous;
    m_ActiveListNode.next = nullptr;
    m_ActiveListNode.previous = nullptr;
}

// Unlinks first in all cases, so one call covers a game object that became inactive, one that
// became active and one whose tag moved it to the other list. A game object that stays active ends
// up at the front of its list.
void GameObject::UpdateActiveListMembership()
{
    UnlinkFromActiveList();
    if (s_GameObjectLists == nullptr || !IsActive())
        return;
    LinkAtFront(m_Tag != 0 ? s_GameObjectLists->tagged : s_GameObjectLists->untagged, m_ActiveListNode);
}

GameObjectLists* GetGameObjectLists()
{
    return s_GameObjectLists;
}

// Does nothing when the lists exist. The memory comes without construction, so both heads are
// assigned here: each points to itself, which is the empty ring LinkAtFront expects, and has a
// null game object to tell it from a real entry.
void GameObject::InitializeClass()
{
    if (s_GameObjectLists != nullptr)
        return;
    void* memory = KAVRI_MALLOC_ALIGNED(kMemBaseObject, sizeof(GameObjectLists), 16);
    s_GameObjectLists = static_cast<GameObjectLists*>(memory);
    s_GameObjectLists->tagged = GameObjectListNode{&s_GameObjectLists->tagged, &s_GameObjectLists->tagged, nullptr};
    s_GameObjectLists->untagged = GameObjectListNode{&s_GameObjectLists->untagged, &s_GameObjectLists->untagged, nullptr};
}

// Game objects have to be off the lists by now: a node still linked would write to the freed heads
// when it is unlinked.
void GameObject::CleanupClass()
{
    if (s_GameObjectLists == nullptr)
        return;
    KAVRI_FREE(kMemBaseObject, s_GameObjectLists);
    s_GameObjectLists = nullptr;
}

void GameObject::SetNameChangeHook(NameChangeHook hook)
{
    s_NameChangeHook = hook;
}

// ---------------------------------------------------------------------------------------------
// Messages

void GameObject::SendMessage(const MessageIdentifier& message, MessageData* data)
{
    // A disallowed send is reported but still delivered; the flag only adds the warning.
    if ((GetDisallowedCallFlags() & kDisallowSendMessage) != 0)
        WarningString(kSendMessageDisallowedMessage);
    const MessageHandlers* table = GetMessageHandlers();
    if (table == nullptr)
        return;
    // Handlers may add or remove components: the count is read again after every delivery.
    for (size_t i = 0; i < m_Component.size(); ++i)
    {
        const uint32_t typeIndex = m_Component[i].runtimeTypeIndex;
        // The type's message bit is tested first, so components without a handler cost one lookup
        // and are not touched.
        if (!table->HasMessageBit(typeIndex, message.messageID))
            continue;
        HandleMessage(*table->GetClassEntry(typeIndex), m_Component[i].component, message.messageID, data);
    }
}

void SendMessageToObject(Object* object, const MessageIdentifier& message, MessageData* data)
{
    const MessageHandlers* table = GetMessageHandlers();
    if (object != nullptr && table != nullptr)
        SendMessageToReceiver(*table, object, message, data);
}

bool GameObject::WillHandleMessage(const MessageIdentifier& message) const
{
    const MessageHandlers* table = GetMessageHandlers();
    if (table == nullptr)
        return false;
    for (size_t i = 0; i < m_Component.size(); ++i)
    {
        // The leading :: is needed because the member of the same name hides the free function
        // within this class.
        if (m_Component[i].component != nullptr && ::WillHandleMessage(*table, m_Component[i].component, message))
            return true;
    }
    return false;
}

// The mask is the union of what the components support: 0011 and 0100 give 0111. All components
// are told when the union changes, not just the one that caused it. While the game object is being
// destroyed the mask is 0 and nobody is told.
void GameObject::UpdateSupportedMessages()
{
    const uint32_t previous = m_SupportedMessages;
    m_SupportedMessages = 0;
    if (IsBeingDestroyed())
        return;
    for (size_t i = 0; i < m_Component.size(); ++i)
    {
        if (m_Component[i].component != nullptr)
            m_SupportedMessages |= m_Component[i].component->GetSupportedMessages();
    }
    if (m_SupportedMessages == previous || m_Component.empty())
        return;
    for (size_t i = 0; i < m_Component.size(); ++i)
    {
        if (m_Component[i].component != nullptr)
            m_Component[i].component->SupportedMessagesDidChange(m_SupportedMessages);
    }
}

// ---------------------------------------------------------------------------------------------
// Layer, tag, culling

void GameObject::SetLayer(uint32_t layer)
{
    if (layer > 31)
    {
        ErrorString(kLayerRangeMessage);
        return;
    }
    m_Layer = layer;
    MessageData data = {nullptr, 0, 0};
    SendMessage(kLayersChanged, &data);
}

void GameObject::SetTag(uint16_t tag)
{
    m_Tag = tag;
    // Zero and non-zero tags live in different lists. The move comes before the message, so
    // handlers already find the game object in the right one.
    UpdateActiveListMembership();
    MessageData data = {nullptr, 0, 0};
    SendMessage(kLayersChanged, &data);
}

// The answer comes from the scene and not from m_SceneCullingMask. A game object outside a scene
// uses the active scene, and without that all 64 bits are set, which hides nothing.
uint64_t GameObject::GetSceneCullingMask() const
{
    Transform* transform = GetTransform();
    Scene* scene = transform != nullptr ? transform->GetScene() : nullptr;
    if (scene == nullptr && GetSceneManager() != nullptr)
        scene = GetSceneManager()->GetActiveScene();
    return scene != nullptr ? scene->GetSceneCullingMask() : ~uint64_t(0);
}

namespace
{
    // The mask is stored on the way down and the message sent on the way up, so a handler that
    // looks at the children finds the new mask throughout the subtree below it.
    void SetCullingMaskOnSubtree(GameObject& gameObject, uint64_t mask, void (*store)(GameObject&, uint64_t))
    {
        store(gameObject, mask);
        if (Transform* transform = gameObject.GetTransform())
        {
            for (size_t i = 0; i < transform->GetChildren().size(); ++i)
            {
                if (GameObject* child = transform->GetChildren()[i]->GetGameObjectPtr())
                    SetCullingMaskOnSubtree(*child, mask, store);
            }
        }
        MessageData data = {nullptr, 0, 0};
        gameObject.SendMessage(kCullSceneChanged, &data);
    }
}

void GameObject::SetSceneCullingMaskRecursively(uint64_t mask)
{
    SetCullingMaskOnSubtree(*this, mask, [](GameObject& gameObject, uint64_t value) { gameObject.m_SceneCullingMask = value; });
}

// Components are not copied here. The clone's cache is made unknown rather than copied, because
// its parents and persistence may differ from the source's.
void GameObject::CopyStateForClone(GameObject& clone) const
{
    clone.m_Layer = m_Layer;
    clone.m_Tag = m_Tag;
    clone.m_IsActive = m_IsActive;
    clone.m_Name = m_Name;
    clone.m_IsActiveCached = kActiveCacheUnknown;
}

// ---------------------------------------------------------------------------------------------
// Consistency after loading

void GameObject::CheckConsistency()
{
    EditorExtension::CheckConsistency();
    const int32_t id = GetInstanceID();

    // The first entry of a component is the one kept. Null entries share the id 0 and count as
    // duplicates of each other: ids 5, 0, 5, 0 become 5, 0 here, and the next pass drops the 0.
    // After an erase j stays put, since the following entry has moved into its place.
    for (size_t i = 0; i < m_Component.size(); ++i)
    {
        const int32_t componentID = m_Component[i].component != nullptr ? m_Component[i].component->GetInstanceID() : 0;
        for (size_t j = i + 1; j < m_Component.size();)
        {
            const int32_t otherID = m_Component[j].component != nullptr ? m_Component[j].component->GetInstanceID() : 0;
            if (otherID != componentID)
            {
                ++j;
                continue;
            }
            ErrorStringObject(Format(kMultipleComponentEntriesMessage, ClassNameOf(*this), GetName(),
                ClassNameOfIndex(m_Component[i].runtimeTypeIndex)).c_str(), id);
            m_Component.erase(m_Component.begin() + j);
        }
    }

    for (size_t i = 0; i < m_Component.size();)
    {
        const int32_t componentID = m_Component[i].component != nullptr ? m_Component[i].component->GetInstanceID() : 0;
        if (componentID != 0 && IsObjectAvailable(componentID))
        {
            ++i;
            continue;
        }
        ErrorStringObject(kComponentNotLoadedMessage, id);
        m_Component.erase(m_Component.begin() + i);
    }

    // The lookups and message routing go by this stored index, so it is taken afresh from the
    // component now that each entry has one.
    for (size_t i = 0; i < m_Component.size(); ++i)
        m_Component[i].runtimeTypeIndex = m_Component[i].component->GetRuntimeTypeIndex();

    for (size_t i = 0; i < m_Component.size();)
    {
        Component* component = m_Component[i].component;
        if (component->GetGameObjectPtr() == this)
        {
            ++i;
            continue;
        }
        // A component without an owner is adopted and its entry stays. One that names another game
        // object loses its entry here, but its link to that other owner is left as it is.
        if (component->GetGameObjectPtr() == nullptr)
        {
            component->SetGameObjectInternal(this);
            ErrorStringObject(Format(kBrokenGameObjectReferenceMessage, ClassNameOf(*component)).c_str(), id);
            ++i;
            continue;
        }
        ErrorStringObject(Format(kComponentOfAnotherGameObjectMessage, ClassNameOf(*component)).c_str(), id);
        component->SetHideFlags(61);
        m_Component.erase(m_Component.begin() + i);
    }

    // False means more than one transform was found: merged into one on a scene object, left
    // untouched on a persistent one. Hence the two messages.
    if (!CheckTransformConsistency())
        ErrorStringObject(IsPersistent() ? kPrefabMultipleTransformsMessage : kMultipleTransformsMessage, id);
}

namespace
{
    // The target takes the source's place in the tree: its parent's child entry, its children
    // and its scene root membership; with values also its local position, rotation and scale.
    void MergeTransformInto(Transform& source, Transform& target, bool copyValues)
    {
        // The roots are noted before links change, because they could not be found from the source
        // and target afterwards. A transform without a parent needs no entry here.
        Transform* sourceRoot = source.GetParent() != nullptr ? source.GetRoot() : nullptr;
        Transform* targetRoot = target.GetParent() != nullptr ? target.GetRoot() : nullptr;
        Transform::ReleaseHierarchyKeepingValues(&source);
        Transform::ReleaseHierarchyKeepingValues(&target);
        const Vector3f position = source.GetStoredLocalPosition();
        const Quaternionf rotation = source.GetStoredLocalRotation();
        const Vector3f scale = source.GetStoredLocalScale();

        Scene* sourceScene = source.GetScene();
        if (sourceScene != nullptr && sourceScene != target.GetScene())
        {
            RemoveRootFromScene(target);
            RemoveRootFromScene(source);
            sourceScene->AddRoot(target);
        }
        if (Transform* parent = source.GetParent())
        {
            source.SetParentInternal(nullptr);
            dynamic_array<Transform*>& siblings = parent->GetChildrenInternal();
            for (size_t i = 0; i < siblings.size(); ++i)
            {
                if (siblings[i] != &source)
                    continue;
                // A target that already has a parent stays there and the source's entry goes: A,
                // source, B becomes A, B. Otherwise the target takes that very place, giving A,
                // target, B, so the sibling order holds. It leaves the scene roots first, since a
                // child is not a root.
                if (target.GetParent() != nullptr)
                {
                    siblings.erase(siblings.begin() + i);
                }
                else
                {
                    RemoveRootFromScene(target);
                    siblings[i] = &target;
                    target.SetParentInternal(parent);
                }
                break;
            }
        }
        dynamic_array<Transform*>& children = source.GetChildrenInternal();
        for (size_t i = 0; i < children.size(); ++i)
        {
            Transform* child = children[i];
            // The target may itself be a child of the source; without this test it would become
            // its own child. A child that already names the target as parent is not listed a
            // second time.
            if (child == &target || child->GetParent() == &target)
                continue;
            child->SetParentInternal(&target);
            target.GetChildrenInternal().push_back(child);
        }
        // The source is about to be deleted by the caller and must not go on listing children that
        // now belong to the target.
        children.clear_dealloc();

        Transform::RebuildHierarchy(&target);
        if (sourceRoot != nullptr)
            sourceRoot->EnsureHierarchy();
        if (targetRoot != nullptr)
            targetRoot->EnsureHierarchy();
        if (copyValues)
        {
            target.SetLocalPositionNoQueue(position, 0);
            target.SetLocalRotationNoQueue(rotation, 0);
            target.SetLocalScaleNoQueue(scale, 0);
            // A rectangle transform also holds an anchored position, which is set to match: a
            // local position of 3, 4, 5 gives 3, 4.
            if (target.IsDerivedFrom(&kTypeRecordRectTransform))
                target.SetAnchoredPositionRaw(Vector2f(position.x, position.y));
        }
    }
}

// Exchanges the transform in entry 0 while keeping its place among its siblings or scene roots,
// its children and its hierarchy slot. Without a transform in entry 0 nothing happens. The
// replacement should come without a parent, children or slot of its own.
void GameObject::ReplaceTransform(Transform* replacement)
{
    if (replacement == nullptr || m_Component.empty() || !InRange(m_Component[0].runtimeTypeIndex, &kTypeRecordTransform))
        return;
    Transform* old = static_cast<Transform*>(m_Component[0].component);
    if (old == replacement)
        return;
    // Makes sure the old transform has its hierarchy slot, which is handed over further down.
    old->EnsureHierarchy();

    if (Transform* parent = old->GetParent())
    {
        dynamic_array<Transform*>& siblings = parent->GetChildrenInternal();
        for (size_t i = 0; i < siblings.size(); ++i)
        {
            if (siblings[i] == old)
                siblings[i] = replacement;
        }
        replacement->SetParentInternal(parent);
        old->SetParentInternal(nullptr);
    }
    else if (Scene* scene = old->GetScene())
    {
        RemoveRootFromScene(*old);
        scene->AddRoot(*replacement);
    }

    // Swapping hands over the whole child list in its order. Children the replacement already had
    // would land on the old transform, which is deleted below.
    old->GetChildrenInternal().swap(replacement->GetChildrenInternal());
    dynamic_array<Transform*>& children = replacement->GetChildrenInternal();
    for (size_t i = 0; i < children.size(); ++i)
        children[i]->SetParentInternal(replacement);

    // The replacement takes the slot over, so the storage and its change bookkeeping stay as they were.
    const TransformHierarchyRef ref = old->GetTransformHierarchyRef();
    if (ref.hierarchy != nullptr)
        ref.hierarchy->m_Transforms[ref.index] = replacement;
    replacement->SetTransformHierarchyRefInternal(ref);

    m_Component[0] = ComponentPair{replacement->GetRuntimeTypeIndex(), replacement};
    old->SetGameObjectInternal(nullptr);
    // Slot and game object now belong to the replacement, so the old transform lets go of both
    // before it is deleted.
    old->SetTransformHierarchyRefInternal(TransformHierarchyRef{nullptr, -1});

    // The current values live in the slot taken over; they must be copied into the replacement's
    // own fields before the anchored position is derived from them below.
    replacement->CopyHierarchyToFields();
    if (replacement->IsDerivedFrom(&kTypeRecordRectTransform))
    {
        const Vector3f& position = replacement->GetStoredLocalPosition();
        replacement->SetAnchoredPositionRaw(Vector2f(position.x, position.y));
    }

    replacement->SetGameObjectInternal(this);
    replacement->SetHideFlags(GetHideFlags());
    UpdateSupportedMessages();
    CallOnLoaded(*replacement, IsActive() ? kActivateAwake : kDefaultAwake);
    // Deleted only when the component list, the tree and the hierarchy slot no longer refer to it.
    DeleteObject(old);
    replacement->UpdateSlotInterest();
}

// Leaves one transform, in entry 0. For a plain transform, another component X and a rectangle
// transform, the plain one is merged into the rectangle and removed, leaving X and the rectangle,
// which then moves to the front; the result is false. A persistent object with several transforms
// also gives false, but its list is left as it is. Creating a missing transform does not count as
// an inconsistency.
bool GameObject::CheckTransformConsistency()
{
    Transform* kept = nullptr;
    bool merged = false;
    for (size_t i = 0; i < m_Component.size();)
    {
        Component* component = m_Component[i].component;
        if (component == nullptr || !component->Is<Transform>())
        {
            ++i;
            continue;
        }
        Transform* further = static_cast<Transform*>(component);
        if (kept == nullptr)
        {
            kept = further;
            ++i;
            continue;
        }
        if (IsPersistent())
            return false;
        Transform* removed = further;
        if (!merged && kept->GetRuntimeTypeIndex() != further->GetRuntimeTypeIndex())
        {
            // A rectangle transform always survives a plain one.
            if (kept->GetType() == &kTypeRecordTransform)
            {
                MergeTransformInto(*kept, *further, true);
                removed = kept;
                kept = further;
            }
            else
            {
                MergeTransformInto(*further, *kept, true);
            }
        }
        else
        {
            // The survivor keeps its own position, rotation and scale and takes over just the
            // place in the tree.
            MergeTransformInto(*further, *kept, false);
        }
        merged = true;
        // Either the entry at i went, or an earlier one did and the survivor moved down to i - 1:
        // the walk goes on at i in both cases.
        RemoveComponentAtIndex(static_cast<size_t>(GetComponentIndex(removed)));
        DeleteObject(removed);
    }

    if (kept == nullptr)
    {
        ErrorStringObject(kMissingTransformMessage, GetInstanceID());
        Object* created = ProduceObject(&kTypeRecordTransform, &kTypeRecordTransform, 0, GetMemoryLabel(), kCreateObjectDefault);
        if (created == nullptr)
            return true;
        kept = static_cast<Transform*>(created);
        created->Reset();
        AddComponentInternal(kept);
    }
    // GetTransform looks at entry 0 first and ReplaceTransform accepts a transform nowhere else.
    // The entry is moved directly, without messages, because the set of components does not
    // change.
    const int index = GetComponentIndex(kept);
    if (index > 0)
    {
        ComponentPair pair = m_Component[index];
        m_Component.erase(m_Component.begin() + index);
        m_Component.insert(m_Component.begin(), pair);
    }
    return !merged;
}

// ---------------------------------------------------------------------------------------------
// Serialization

template<typename TransferFunction>
void GameObject::Transfer(TransferFunction& transfer)
{
    EditorExtension::Transfer(transfer);
    transfer.SetVersion(5);
    // Version 5 is the current layout. Files up to 4 hold pairs with a class id, and files up to 3
    // also need the active switch corrected at the end; a version 3 file takes both paths.
    const bool storedAsPairs = TransferFunction::IsReading() && IsStoredVersionAtMost(transfer, 4);
    const bool storedBeforeActiveFix = TransferFunction::IsReading() && IsStoredVersionAtMost(transfer, 3);
    if ((transfer.GetFlags() & kSerializeForCopyOption) == 0 && storedAsPairs)
    {
        dynamic_array<LegacyComponentPair> stored(kMemTempAlloc);
        transfer.Transfer(stored, "m_Component", kHideInEditorMask | kStrongPPtrMask);
        m_Component.clear();
        for (size_t i = 0; i < stored.size(); ++i)
        {
            // References that do not resolve are dropped here, so the list can end up shorter than
            // the stored one.
            if (Component* component = ResolveComponent(stored[i].second.GetInstanceID()))
                m_Component.push_back(ComponentPair{component->GetRuntimeTypeIndex(), component});
        }
    }
    else if ((transfer.GetFlags() & kSerializeForCopyOption) == 0)
    {
        dynamic_array<StoredComponentPair> stored(kMemTempAlloc);
        // Remapping works on references that exist already, so the list is filled for it even when
        // the transfer counts as reading.
        if (!TransferFunction::IsReading() || std::is_same_v<TransferFunction, PPtrRemapTransfer>)
        {
            stored.resize_uninitialized(m_Component.size());
            for (size_t i = 0; i < m_Component.size(); ++i)
                stored[i].component = PPtr<Component>(m_Component[i].component != nullptr ? m_Component[i].component->GetInstanceID() : 0);
        }
        bool storeReferences = TransferFunction::IsReading();
        // Decided at compile time because IsReadingReferences is asked of this transfer type
        // alone.
        if constexpr (std::is_same_v<TransferFunction, PPtrRemapTransfer>)
        {
            transfer.PushMetaFlags(kHideInEditorMask | kStrongPPtrMask);
            transfer.Transfer(stored, "m_Component");
            transfer.PopMetaFlags();
            storeReferences = transfer.IsReadingReferences();
        }
        else
        {
            transfer.Transfer(stored, "m_Component", kHideInEditorMask | kStrongPPtrMask);
        }
        if (storeReferences)
        {
            m_Component.resize_uninitialized(stored.size());
            for (size_t i = 0; i < stored.size(); ++i)
            {
                Component* component = ResolveComponent(stored[i].component.GetInstanceID());
                // Unlike the older layout, an unresolved reference keeps its entry, with a null
                // component and type index 0. CheckConsistency later reports and removes it.
                m_Component[i] = ComponentPair{component != nullptr ? component->GetRuntimeTypeIndex() : 0u, component};
            }
        }
    }
    transfer.Transfer(m_Layer, "m_Layer");
    // An object read fresh has no name yet: nothing to copy out first.
    EngineString name = TransferFunction::IsReading() && m_Name.c_str()[0] == 0 ? EngineString(kMemTempAlloc) : EngineString(m_Name.c_str(), kMemTempAlloc);
    transfer.Transfer(name, "m_Name");
    // The name went through a temporary string, so the shared text is replaced only after the
    // read. The name change hook is not called.
    if (TransferFunction::IsReading())
        AssignReadName(m_Name, name.c_str(), strlen(name.c_str()), GetMemoryLabel());
    transfer.Transfer(m_Tag, "m_Tag");
    transfer.Transfer(m_IsActive, "m_IsActive");
    // Older files did not store the switch of objects that belong to them as set.
    if (storedBeforeActiveFix && IsPersistent())
        m_IsActive = true;
}

// The template's body is in this file alone, so the transfer types used from elsewhere are
// instantiated here.
template void GameObject::Transfer(StreamWriteTransfer& transfer);
template void GameObject::Transfer(StreamReadTransfer& transfer);
template void GameObject::Transfer(PPtrRemapTransfer& transfer);
template void GameObject::Transfer(TypeTreeBuildTransfer& transfer);
template void GameObject::Transfer(TypeTreeReadTransfer& transfer);

IMPLEMENT_OBJECT_SERIALIZE(GameObject)

void InitializeEngineMessageHandlers()
{
    MessageHandlers* table = GetMessageHandlers();
    if (table == nullptr)
        return;
    // Handlers are registered between Initialize and the table build, so a further class with
    // engine messages has to register before the last call.
    table->Initialize(&kTypeRecordObject, GetTypeRegistry());
    Transform::RegisterMessageHandlers(*table);
    table->BuildMessageHandlerTable();
}

// Called only from the collection's walk, which has its marker installed behind the report seam.
void GameObject::AddReachableReferences(ReachabilityState* state) const
{
    // Components are reported by instance id, and entries without a component are passed over.
    for (size_t i = 0; i < m_Component.size(); ++i)
    {
        if (m_Component[i].component != nullptr)
            MarkInstanceIDReachable(m_Component[i].component->GetInstanceID(), static_cast<void*>(state));
    }
}
