// Transform: the component that places a game object in space and in the parent-child tree. Its
// local values live in a TransformHierarchy slot while attached; the stored copy rules otherwise.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/SceneManager.h"
#include "Runtime/Scene/TransformHierarchy.h"

#include <cstdint>

class EngineString;
class Matrix3x3f;
class Matrix4x4f;
class MessageHandlers;
struct MessageData;
struct MessageIdentifier;
struct Vector2f;

// The tree messages, sent to a game object and its subtree or to a parent.
extern MessageIdentifier kBeforeTransformParentChanged;
extern MessageIdentifier kTransformParentChanged;
extern MessageIdentifier kTransformChildrenChanged;

inline constexpr const char kHierarchyChangeDuringActivationMessage[] = "Cannot change GameObject hierarchy while activating or deactivating the parent.";
inline constexpr const char kChildNotLoadedMessage[] = "CheckConsistency: Transform child can't be loaded";
inline constexpr const char kChildHasAnotherParentMessage[] = "CheckConsistency: Transform child has another parent";
inline constexpr const char kChildLinkedMultipleTimesMessage[] = "CheckConsistency: Transform child is linked multiple times to parent; removed extraneous links from parent";
inline constexpr const char kParentLoopMessage[] = "Transform parent chain loops back to itself; the transform was made a root";
inline constexpr const char kChildNotListedMessage[] = "Transform is missing from its parent's children; added at the end";

class Transform : public Component
{
public:
    typedef SceneRootListNode RootListNode;

    explicit Transform(MemLabel label);
    ~Transform() override {}

    const TypeRecord* GetType() const override { return GetTypeRecord(); }
    static const TypeRecord* GetTypeRecord();

    void Reset() override;
    void CleanupBeforeDestroy() override;
    // The awake mode in progress (0 when called directly: created or reset by code).
    void OnLoaded() override;
    // Builds the hierarchy when missing; mode 0 also pushes the stored values into the slot; a
    // root that is in no scene joins the integrating or the active scene.
    void AwakeFromLoad(int awakeMode);
    // Repairs the stored values and the parent and children links read from a file.
    void CheckConsistency() override;
    // --- Operations a rectangle transform overrides (no-ops here) ---
    // Called by the game object code on a transform that has just replaced the previous one.
    virtual void OnReplacedTransform() {}
    // Re-parenting with the world pose kept asks a transform whose class is exactly
    // RectTransform for its world position and rectangle size, then hands them back once the
    // transform sits under its new parent (Deactivate is Component's).
    virtual void CaptureWorldRect(Vector3f& worldPosition, Vector2f& size) {}
    virtual void RestoreWorldRect(const Vector3f& worldPosition, const Vector2f& size, bool sendMessage) {}
    // Stores the anchored position without any update: the local x and y of the transform whose
    // place this one takes (merging two transforms, replacing the game object's transform).
    virtual void SetAnchoredPositionRaw(const Vector2f& position) {}

    DECLARE_OBJECT_SERIALIZE()
    // Defined in Transform.cpp for every transfer kind.
    template<typename TransferFunction>
    void Transfer(TransferFunction& transfer);

    // --- Re-parenting and sibling order ---
    enum SetParentOption : uint32_t
    {
        kWorldPositionStays = 1,
        kLocalPositionStays = 2,
    };
    // True when the transform now has the requested parent.
    static bool SetParent(Transform* transform, Transform* newParent, uint32_t options);
    static void SetSiblingIndex(Transform* transform, uint32_t index, bool notify);
    static void DetachFromParentForDestroy(Transform* transform, int mode);
    // Scripting's DetachChildren: every child becomes a root keeping its world pose.
    void DetachChildren();

    // --- World pose ---
    // True when the slot's local position, rotation or scale changed.
    static bool SetWorldPose(TransformHierarchyRef ref, const Vector3f& worldPosition, const Quaternionf& worldRotation, const Matrix3x3f& worldScale);
    static void WorldToParentSpace(TransformHierarchyRef ref, Vector3f& position, Quaternionf& rotation);

    // --- Tree queries (component links only; work while detached) ---
    Transform* GetRoot();
    int GetDepth() const;
    // True for the transform itself and its ancestors.
    static bool IsChildOf(const Transform* transform, const Transform* candidate);
    size_t GetSiblingIndex() const;
    size_t FindChildEntry(const Transform* child) const;
    Transform* GetPreviousSibling() const;
    Scene* GetScene() const;
    bool CanBeSceneRoot() const;

    // --- Messages ---
    void SendMessageToSelfAndChildren(const MessageIdentifier& message, MessageData* data);
    void SendParentChangedMessages();
    void SendChildrenChangedToParent();

    // --- Paths ---
    static Transform* FindRelative(Transform* transform, const char* path, bool activeOnly);
    static Transform* FindRelativeAny(Transform* transform, const char* path);
    // Bounds nested lookups; process-wide, main thread only.
    static int FindPathDepthCounter;

    // --- Scene root list ---
    RootListNode& GetRootListNode() { return m_RootNode; }
    const RootListNode& GetRootListNode() const { return m_RootNode; }
    void SetSceneInternal(Scene* scene) { m_Scene = scene; }
    Scene* GetSceneInternal() const { return m_Scene; }

    // --- Tree links ---
    Transform* GetParent() const { return m_Father; }
    const dynamic_array<Transform*>& GetChildren() const { return m_Children; }
    dynamic_array<Transform*>& GetChildrenInternal() { return m_Children; }
    void SetParentInternal(Transform* father) { m_Father = father; }

    // --- Hierarchy storage ---
    TransformHierarchyRef GetTransformHierarchyRef() const { return m_TransformData; }
    void SetTransformHierarchyRefInternal(TransformHierarchyRef ref) { m_TransformData = ref; }
    TransformHierarchy* GetHierarchy() const { return m_TransformData.hierarchy; }
    int32_t GetSlot() const { return m_TransformData.index; }

    static int32_t GetLastDescendantSlot(const Transform* transform);
    static uint32_t CountSubtreeTransforms(const Transform* transform);
    static void RebuildHierarchy(Transform* transform);
    static void SetHierarchyCapacity(Transform* transform, uint32_t capacity);
    static void EnsureHierarchyCapacity(Transform* transform, uint32_t additionalSlots);
    static void ReleaseHierarchyKeepingValues(Transform* transform);
    static void ReleaseHierarchy(Transform* transform);
    void EnsureHierarchy();
    uint32_t GetHierarchyCapacity() const;
    uint32_t GetHierarchyCount() const;
    void CopyFieldsToHierarchy();
    void CopyHierarchyToFields();
    // The slot's RectTransform hierarchy-change bit and the class-derived interest mask.
    void UpdateSlotInterest();

    // Stored copies (authoritative while detached).
    const Vector3f& GetStoredLocalPosition() const { return m_LocalPosition; }
    const Quaternionf& GetStoredLocalRotation() const { return m_LocalRotation; }
    const Vector3f& GetStoredLocalScale() const { return m_LocalScale; }
    void SetStoredLocalValues(const Vector3f& position, const Quaternionf& rotation, const Vector3f& scale);

    // --- Local values ---
    Vector3f GetLocalPosition() const;
    Quaternionf GetLocalRotation() const;
    Vector3f GetLocalScale() const;
    void SetLocalPosition(const Vector3f& position);
    void SetLocalRotation(const Quaternionf& rotation);
    void SetLocalScale(const Vector3f& scale);
    void SetLocalPositionNoQueue(const Vector3f& position, uint64_t extraSystems);
    void SetLocalRotationNoQueue(const Quaternionf& rotation, uint64_t extraSystems);
    void SetLocalScaleNoQueue(const Vector3f& scale, uint64_t extraSystems);
    void SetLocalPositionRotationScale(const Vector3f& position, const Quaternionf& rotation, const Vector3f& scale);
    void SetLocalPositionExcluding(const Vector3f& position, uint64_t excludedSystems);
    void QueueChanges();
    Vector3f GetLocalEulerAngles(int rotationOrder = kRotationOrderDefault) const;
    void SetLocalEulerAngles(const Vector3f& degrees, int rotationOrder = kRotationOrderDefault);
    void RotateAroundLocal(const Vector3f& axis, float radians);

    // --- World values ---
    Vector3f GetPosition() const;
    Quaternionf GetRotation() const;
    void GetPositionAndRotation(Vector3f& position, Quaternionf& rotation) const;
    Vector3f GetLossyScale() const;
    Matrix3x3f GetWorldRotationAndScale() const;
    uint32_t GetWorldScaleKind() const;
    Matrix4x4f GetLocalToWorldMatrix() const;
    void GetLocalToWorldMatrix(Matrix4x4f& out) const;
    Matrix4x4f GetWorldToLocalMatrix() const;
    Matrix4x4f GetLocalToWorldMatrixNoScale() const;
    Matrix4x4f GetWorldToLocalMatrixNoScale() const;
    Vector3f TransformPoint(const Vector3f& point) const;
    Vector3f InverseTransformPoint(const Vector3f& point) const;
    Vector3f TransformDirection(const Vector3f& direction) const;
    Vector3f InverseTransformDirection(const Vector3f& direction) const;
    Vector3f TransformVector(const Vector3f& vector) const;
    Vector3f InverseTransformVector(const Vector3f& vector) const;

    void SetPosition(const Vector3f& position);
    void SetRotation(const Quaternionf& rotation);
    void SetPositionAndRotation(const Vector3f& position, const Quaternionf& rotation);
    void SetPositionNoQueue(const Vector3f& position);
    void SetRotationNoQueue(const Quaternionf& rotation);
    bool SetPositionAndRotationNoQueue(const Vector3f& position, const Quaternionf& rotation);
    void RotateAround(const Vector3f& worldAxis, float radians);
    void SetPositionWithLocalOffset(const Vector3f& worldTarget, const Vector3f& localPoint);
    Vector3f CalculatePositionForLocalPoint(const Vector3f& worldTarget, const Vector3f& localPoint) const;

    // --- Change bookkeeping ---
    bool GetHasChanged() const;
    void SetHasChanged(bool changed);
    void FlagChangedAndQueue(uint64_t systems);
    void SetChangeSystemInterested(int systemIndex, bool interested);
    bool GetChangeSystemInterested(int systemIndex) const;
    void SetHierarchyChangeSystemInterested(int systemIndex, bool interested);

    // Message handlers for component additions and removals on the game object.
    void OnDidAddComponent(const Component* component);
    void OnDidRemoveComponent(const Component* component);

    // The handlers of "OnDidAddComponent" and "OnDidRemoveComponent".
    static void RegisterMessageHandlers(MessageHandlers& table);
    // The class callbacks: the transform-changed system lives between them.
    static void InitializeClass();
    static void CleanupClass();
    static int GetTransformChangedSystem();
    // The RectTransform hierarchy-change system (-1 until that class registers it).
    static int GetRectTransformHierarchyChangeSystem();
    static void SetRectTransformHierarchyChangeSystem(int index);

private:
    // What a repair of the child list can judge: straight after the read the children's own
    // parent links may not be read yet; once every object is read (CheckConsistency) they are.
    enum ChildListStage
    {
        kChildListJustRead,
        kChildListLinked,
    };
    // The one repair of m_Children, in list order: an unloaded child (just read: the transform
    // itself too) dropped with an error; once linked, a child whose parent is another dropped with
    // an error; later entries repeating a child dropped, reported once per child once linked or
    // once per list just read.
    void RepairChildList(ChildListStage stage);
    // The hierarchy build's repairs of links between transforms: the parent chain of the transform
    // cut where it loops, child entries whose parent is another dropped while counting, and a
    // transform the walk from its root missed added to its parents' children.
    static Transform* FindRootCuttingLoop(Transform* transform);
    static uint32_t CountSubtreeDroppingForeignChildren(Transform* transform);
    static void ListInParents(Transform* transform);
    static void AddToHierarchyRecursive(Transform* transform, TransformHierarchy* hierarchy, int32_t& nextSlot, int32_t parentSlot);
    // Shared path of the local position setters: true when x, y or z changed (flagged with mask).
    bool StoreLocalPosition(const Vector3f& position, uint64_t mask);
    bool StoreLocalRotation(const Quaternionf& rotation, uint64_t mask);
    bool StoreLocalScale(const Vector3f& scale, uint64_t mask);
    bool CheckAttached() const;

    TransformHierarchyRef m_TransformData;
    Quaternionf m_LocalRotation;
    Vector3f m_LocalPosition;
    Vector3f m_LocalScale;
    dynamic_array<Transform*> m_Children;
    Transform* m_Father;
    RootListNode m_RootNode;
    Scene* m_Scene;
};
