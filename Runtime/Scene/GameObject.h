// GameObject: the scene-graph node with its ordered component list, layer, tag, active switch and
// cached active-in-hierarchy state; activation, engine messages and the active game object lists.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Containers/SharedString.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Scene/Component.h"

#include <cstdint>

class AwakeFromLoadQueue;
struct ReachabilityState;
class Transform;
struct MessageData;
struct MessageIdentifier;

inline constexpr const char kActivateWhileDestroyedMessage[] = "GameObjects can not be made active when they are being destroyed.";
inline constexpr const char kActivationReentryMessage[] = "GameObject is already being activated or deactivated.";
inline constexpr const char kLayerRangeMessage[] = "A game object can only be in one layer. The layer needs to be in the range [0...31]";
inline constexpr const char kSendMessageDisallowedMessage[] = "SendMessage cannot be called during Awake, CheckConsistency, or OnValidate";
// What a send by name reports, with its full stop.
inline constexpr const char kSendScriptMessageDisallowedMessage[] = "SendMessage cannot be called during Awake, CheckConsistency, or OnValidate.";
inline constexpr const char kMultipleComponentEntriesMessage[] = "Object %s (named '%s') has multiple entries of the same %s component. Removing it!";
inline constexpr const char kComponentNotLoadedMessage[] = "Component could not be loaded when loading game object. Cleaning up!";
inline constexpr const char kBrokenGameObjectReferenceMessage[] = "Component (%s) has a broken GameObject reference. Fixing!";
inline constexpr const char kComponentOfAnotherGameObjectMessage[] = "Failed to load component (%s)! Removing it!";
inline constexpr const char kMissingTransformMessage[] = "Transform component could not be found on game object. Adding one!";
inline constexpr const char kPrefabMultipleTransformsMessage[] = "Prefab has multiple Transform components! Removing them automatically would not be safe.";
inline constexpr const char kMultipleTransformsMessage[] = "GameObject has multiple Transform components! Merged into single one.";

// The engine messages the game object sends.
extern MessageIdentifier kLayersChanged;
extern MessageIdentifier kCullSceneChanged;
extern MessageIdentifier kDidAddComponent;
extern MessageIdentifier kDidRemoveComponent;

// One link of an active game object list; a list head is a node without an owner.
struct GameObjectListNode
{
    GameObjectListNode* next;
    GameObjectListNode* previous;
    GameObject* owner;

    bool IsLinked() const { return next != nullptr; }
};

// The two process-wide lists: active tagged, then active untagged game objects.
struct GameObjectLists
{
    GameObjectListNode tagged;
    GameObjectListNode untagged;
};

class GameObject : public EditorExtension
{
public:
    struct ComponentPair
    {
        uint32_t runtimeTypeIndex;
        Component* component;
    };
    static constexpr uint32_t kNoComponentTypeIndex = 0x80000000u;

    enum ActivationState : uint32_t
    {
        kActivatingChildren = 0x1,
        kActivatingComponents = 0x2,
        kDeactivatingChildren = 0x4,
        kDeactivatingComponents = 0x8,
        kBeingDestroyed = 0x10,
        kActivationPassMask = 0xF,
    };
    static constexpr uint8_t kActiveCacheUnknown = 0xFF;
    static constexpr uint64_t kDefaultSceneCullingMask = uint64_t(1) << 63;

    typedef void (*NameChangeHook)(GameObject* gameObject, const char* newName);

    explicit GameObject(MemLabel label);
    // Releases the name and the component array, and leaves the active lists when still linked.
    ~GameObject() override;
    const TypeRecord* GetType() const override { return GetTypeRecord(); }
    static const TypeRecord* GetTypeRecord();

    void Reset() override;
    void SetHideFlags(uint32_t flags) override;
    const char* GetName() const override { return m_Name.c_str(); }
    void SetName(const char* name) override;
    // Mode 3 (read from a file) forgets the cached activity first.
    void OnLoaded() override;
    void CheckConsistency() override;
    DECLARE_OBJECT_SERIALIZE()
    // Defined in GameObject.cpp for every transfer kind.
    template<typename TransferFunction>
    void Transfer(TransferFunction& transfer);

    // --- Component list (scans never load anything) ---
    const dynamic_array<ComponentPair>& GetComponents() const { return m_Component; }
    size_t GetComponentCount() const { return m_Component.size(); }
    Component* GetComponentAtIndex(size_t index) const { return m_Component[index].component; }
    int GetComponentIndex(const Component* component) const;
    Component* GetComponentOfType(const TypeRecord* type) const;
    Component* GetComponentOfExactType(const TypeRecord* type) const;
    Transform* GetTransform() const;

    void AddComponentInternal(Component* component);
    void AddComponentAtFront(Component* component);
    void AppendComponentWithoutNotification(Component* component);
    void RemoveComponentAtIndex(size_t index);
    // Puts another transform component in entry 0's place in the tree and the hierarchy storage,
    // attaches it and deletes the old one; the caller then calls its OnReplacedTransform.
    void ReplaceTransform(Transform* replacement);

    // --- Activation ---
    bool IsActive() const;
    bool IsActiveByFlags() const;
    bool IsSelfActive() const { return m_IsActive; }
    void Activate();
    void Deactivate(int deactivationMode);
    void SetActive(bool value);
    void SetActiveRecursively(bool value);
    void RefreshActivation();
    void ActivateAwakeRecursively(int deactivationMode);
    void WillDestroyGameObject();
    uint32_t GetActivationState() const { return m_ActivationState; }
    bool IsBeingDestroyed() const { return (m_ActivationState & kBeingDestroyed) != 0; }
    bool IsInActivationPass() const { return (m_ActivationState & kActivationPassMask) != 0; }

    // --- Messages ---
    void SendMessage(const MessageIdentifier& message, MessageData* data);
    bool WillHandleMessage(const MessageIdentifier& message) const;
    void UpdateSupportedMessages();
    uint32_t GetSupportedMessages() const { return m_SupportedMessages; }

    // --- Layer, tag, culling ---
    uint32_t GetLayer() const { return m_Layer; }
    void SetLayer(uint32_t layer);
    uint16_t GetTag() const { return m_Tag; }
    void SetTag(uint16_t tag);
    uint64_t GetSceneCullingMask() const;
    uint64_t GetOwnSceneCullingMask() const { return m_SceneCullingMask; }
    void SetSceneCullingMaskRecursively(uint64_t mask);
    bool IsStatic() const { return false; }

    void CopyStateForClone(GameObject& clone) const;
    // The collection of unused assets: every component, in list order, is marked reachable
    // together with what it keeps (its game object, this one).
    void AddReachableReferences(ReachabilityState* state) const;
    void UpdateActiveListMembership();
    const GameObjectListNode& GetActiveListNode() const { return m_ActiveListNode; }

    static void SetNameChangeHook(NameChangeHook hook);
    // The class callbacks: the active game object lists (label BaseObject) live between them.
    static void InitializeClass();
    static void CleanupClass();

private:
    void InsertComponentEntry(size_t index, Component* component);
    void ActivateAwakeRecursivelyInternal(int deactivationMode, AwakeFromLoadQueue& queue);
    void UnlinkFromActiveList();
    bool CheckTransformConsistency();

    dynamic_array<ComponentPair> m_Component;
    uint64_t m_SceneCullingMask;
    uint32_t m_Layer;
    uint16_t m_Tag;
    bool m_IsActive;
    mutable uint8_t m_IsActiveCached;
    uint32_t m_ActivationState;
    uint32_t m_SupportedMessages;
    SharedString m_Name;
    GameObjectListNode m_ActiveListNode;
};

// Null outside the class callbacks.
GameObjectLists* GetGameObjectLists();
// The same bit test and dispatch as a game object's delivery, for one object of any class.
void SendMessageToObject(Object* object, const MessageIdentifier& message, MessageData* data);
// Numbers the engine messages and builds the handler table with the scene graph's handlers; the
// start-up calls it once the classes are registered and initialised (again later is harmless).
void InitializeEngineMessageHandlers();
