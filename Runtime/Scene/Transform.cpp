// Transform: class registration, building and resizing hierarchies from the component tree, the
// local and world setters that flag change systems and queue the hierarchy, and world getters.
#include "Runtime/Scene/Transform.h"

#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/MessageHandlers.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Objects/AwakeFromLoadQueue.h"
#include "Runtime/Scene/SceneManager.h"
#include "Runtime/Serialization/ObjectSerialize.h"
#include "Runtime/Serialization/MathSerializeTraits.h"
#include "Runtime/Scene/TransformChangeDispatch.h"
#include "Runtime/Scene/TransformMatrixProvider.h"
#include "Runtime/Scene/TransformSpaceConversions.h"
#include "Runtime/Logging/LogAssert.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

namespace
{
    // Stays -1 until InitializeClass has registered the system. It also marks that the
    // registration has been done.
    int s_TransformChangedSystem = -1;
    // Set from outside through SetRectTransformHierarchyChangeSystem. While it is negative,
    // UpdateSlotInterest leaves the hierarchy-change bits alone.
    int s_RectTransformHierarchyChangeSystem = -1;

    // The variable exists so that this call runs during static initialization. It ties the type
    // record to the function that creates instances, to their size and to the two class callbacks.
    const bool s_TransformFunctions = SetEngineClassFunctions(kTypeRecordTransform, ProduceEngineObject<Transform>, sizeof(Transform),
        Transform::InitializeClass, nullptr, Transform::CleanupClass);

    // The matrices geometry code outside the scene graph asks for.
    class SceneTransformMatrixProvider : public TransformMatrixProvider
    {
    public:
        void GetLocalToWorldMatrix(Transform* transform, Matrix4x4f* out) override { transform->GetLocalToWorldMatrix(*out); }
        void GetWorldToLocalMatrix(Transform* transform, Matrix4x4f* out) override { *out = transform->GetWorldToLocalMatrix(); }
    };
    // Handed out by pointer from InitializeClass until CleanupClass withdraws it, so it needs
    // static storage.
    SceneTransformMatrixProvider s_MatrixQueries;

    inline Vector4f Point4(const Vector3f& v) { return Vector4f(v.x, v.y, v.z, 0.0f); }
    inline Vector3f XYZ(const Vector4f& v) { return Vector3f(v.x, v.y, v.z); }
    // An exact comparison that leaves out w. A NaN component does not equal itself, so storing NaN
    // counts as a change each time.
    inline bool SameXYZ(const Vector4f& a, const Vector3f& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

    // Writes an exact 0, 0, 0, 1 over whatever the calculation left in the last row, so that
    // callers get a proper affine matrix.
    inline void ForceBottomRow(Matrix4x4f& m)
    {
        m.Get(3, 0) = 0.0f;
        m.Get(3, 1) = 0.0f;
        m.Get(3, 2) = 0.0f;
        m.Get(3, 3) = 1.0f;
    }

    // Gives 0 when there is no dispatch. Testing a mask with it is then false and setting it
    // changes nothing, so callers need no null check of their own.
    inline uint64_t TransformChangedBit()
    {
        TransformChangeDispatch* dispatch = GetTransformChangeDispatch();
        return dispatch != nullptr ? dispatch->GetTransformChangedBit() : 0;
    }

    // Flagging a slot only marks it; queueing is what makes the dispatch look at the hierarchy.
    // Without a dispatch the masks are still updated, but nothing is queued.
    inline void Queue(TransformHierarchyRef ref)
    {
        if (TransformChangeDispatch* dispatch = GetTransformChangeDispatch())
            dispatch->QueueHierarchy(ref);
    }

    // Used after storage was replaced. It starts at slot 0, the root, because slot numbers kept by
    // listeners may no longer be right anywhere in the tree.
    inline void NotifyWholeTree(TransformHierarchy* hierarchy)
    {
        if (TransformHierarchyChangeDispatch* dispatch = GetTransformHierarchyChangeDispatch())
            dispatch->NotifySubtree(hierarchy, 0, kHierarchyChangeSlotsReassigned);
    }
}

const TypeRecord* Transform::GetTypeRecord() { return &kTypeRecordTransform; }

// Starts out detached, with no hierarchy and slot -1, and with identity values in the fields.
// Storage is created later, by AwakeFromLoad or EnsureHierarchy.
Transform::Transform(MemLabel label)
    : Component(label)
    , m_TransformData{nullptr, -1}
    , m_LocalRotation(0.0f, 0.0f, 0.0f, 1.0f)
    , m_LocalPosition(0.0f, 0.0f, 0.0f)
    , m_LocalScale(1.0f, 1.0f, 1.0f)
    , m_Children(label)
    , m_Father(nullptr)
    , m_RootNode{nullptr, nullptr, this}
    , m_Scene(nullptr)
{
}

// Resets the stored fields only. An attached transform keeps its old slot values until the fields
// are pushed, as AwakeFromLoad does in mode 0.
void Transform::Reset()
{
    Component::Reset();
    m_LocalRotation = Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
    m_LocalPosition = Vector3f(0.0f, 0.0f, 0.0f);
    m_LocalScale = Vector3f(1.0f, 1.0f, 1.0f);
}

void Transform::OnLoaded()
{
    AwakeFromLoad(GetAwakeModeInProgress());
}

// A hierarchy is shared by a whole tree and freed by the transform in slot 0. Any other transform
// just lets go of it, since the rest of the tree still uses the storage.
void Transform::CleanupBeforeDestroy()
{
    if (m_Father == nullptr)
        RemoveRootFromScene(*this);
    if (m_TransformData.hierarchy != nullptr && m_TransformData.index == 0)
        DestroyTransformHierarchy(m_TransformData.hierarchy);
    // Clears the pointer in both cases, so that nothing later in the teardown can reach the
    // storage through this transform.
    m_TransformData.hierarchy = nullptr;
    Component::CleanupBeforeDestroy();
}

// Makes sure that there is a slot, pushes the fields into it when they were set by code, and lists
// a root in a scene. It can run more than once, because each step checks whether its work is
// already done or may safely be repeated.
void Transform::AwakeFromLoad(int awakeMode)
{
    // Names the base class explicitly. Transform::OnLoaded calls this method, so a virtual call
    // here would recurse without end.
    Component::OnLoaded();
    // The first transform of a loaded tree to get here builds storage for the whole tree, and the
    // others then find theirs set.
    if (m_TransformData.hierarchy == nullptr)
        RebuildHierarchy(this);
    TransformHierarchy* hierarchy = m_TransformData.hierarchy;
    // The rebuild can be refused during a dispatch, or the storage may not have been created. The
    // transform then stays detached and is not added to a scene either.
    if (hierarchy == nullptr)
        return;
    if (awakeMode == 0)
    {
        // Pushed and flagged even when equal: the stored values were just set by code.
        hierarchy->SetLocalTRS(m_TransformData.index, Point4(m_LocalPosition), m_LocalRotation, Point4(m_LocalScale));
        // Any of the three values may be new, so the interest masks are joined. The whole subtree
        // is flagged because the world values of descendants depend on this slot.
        hierarchy->SetSubtreeChanged(m_TransformData.index, hierarchy->m_PositionInterest | hierarchy->m_RotationInterest | hierarchy->m_ScaleInterest);
        Queue(m_TransformData);
    }
    // A null previous link means that the transform is not in a root list yet, which prevents
    // listing it twice.
    if (m_RootNode.previous == nullptr && CanBeSceneRoot())
    {
        if (SceneManager* manager = GetSceneManager())
        {
            // A scene that is being integrated takes precedence over the active one, so that
            // loaded roots end up in the scene they are loaded with.
            Scene* scene = manager->GetIntegratingScene();
            if (scene == nullptr)
                scene = manager->GetActiveScene();
            if (scene != nullptr)
                scene->AddRoot(*this);
        }
    }
}

// Changes the fields only. While the transform is attached, the getters go on returning the slot's
// values until the fields are copied over.
void Transform::SetStoredLocalValues(const Vector3f& position, const Quaternionf& rotation, const Vector3f& scale)
{
    m_LocalPosition = position;
    m_LocalRotation = rotation;
    m_LocalScale = scale;
}

// ---------------------------------------------------------------------------------------------
// Serialization

namespace
{
    // A reference is kept only when it names a transform (or a class derived from it).
    Transform* ResolveTransformReference(int32_t instanceID)
    {
        // May load the target. A missing object and one of another class both give null, so the
        // static_cast is done on a checked type only.
        Object* object = FindOrLoadPPtrTarget(instanceID);
        return object != nullptr && object->Is<Transform>() ? static_cast<Transform*>(object) : nullptr;
    }

    // Instance id 0 stands for "no transform".
    inline int32_t InstanceIDOf(const Transform* transform) { return transform != nullptr ? transform->GetInstanceID() : 0; }
}

// One body serves writing, reading, building a type tree and remapping references, so the order of
// the fields here is the stored order. In memory the links are plain pointers; they are turned
// into ids before the transfer and, where needed, back into pointers after it.
template<typename TransferFunction>
void Transform::Transfer(TransferFunction& transfer)
{
    Component::Transfer(transfer);
    // Files always carry the current values, which live in the slot while attached.
    if constexpr (TransferFunction::IsWriting())
    {
        if (m_TransformData.hierarchy != nullptr)
            CopyHierarchyToFields();
    }
    transfer.Transfer(m_LocalRotation, "m_LocalRotation");
    transfer.Transfer(m_LocalPosition, "m_LocalPosition");
    transfer.Transfer(m_LocalScale, "m_LocalScale");

    dynamic_array<PPtr<Transform>> children(kMemTempAlloc);
    // Filled from the current pointers for every kind of transfer, since a write or a remap has to
    // see the existing ids. A read replaces them.
    children.resize_initialized(m_Children.size(), PPtr<Transform>());
    for (size_t i = 0; i < m_Children.size(); ++i)
        children[i] = PPtr<Transform>(InstanceIDOf(m_Children[i]));
    PPtr<Transform> father(InstanceIDOf(m_Father));

    constexpr bool kRemapping = std::is_same_v<TransferFunction, PPtrRemapTransfer>;
    bool storeReferences = TransferFunction::IsReading();
    if constexpr (kRemapping)
    {
        // The flags are pushed and popped around each field separately, so those for the children
        // do not carry over to the father. The pops have to match the pushes.
        transfer.PushMetaFlags(65);
        transfer.Transfer(children, "m_Children");
        transfer.PopMetaFlags();
        transfer.PushMetaFlags(1);
        transfer.Transfer(father, "m_Father");
        transfer.PopMetaFlags();
        // Whether a remap changes the ids is known only at run time. If it does not, the pointers
        // stay as they are and no target is looked up or loaded.
        storeReferences = transfer.IsReadingReferences();
    }
    else
    {
        transfer.Transfer(children, "m_Children");
        transfer.Transfer(father, "m_Father");
    }
    if (storeReferences)
    {
        // The old entries are replaced as a whole. An id that does not resolve to a transform
        // leaves a null entry, which the repair below removes after a read from a file.
        m_Children.resize_initialized(children.size(), nullptr);
        for (size_t i = 0; i < children.size(); ++i)
            m_Children[i] = ResolveTransformReference(children[i].GetInstanceID());
        m_Father = ResolveTransformReference(father.GetInstanceID());
        // Read from a file, a child that is not there or the transform itself would send every
        // walk of the tree off a null pointer or round in a circle: such entries are dropped.
        if constexpr (!kRemapping)
        {
            RepairChildList(kChildListJustRead);
            if (m_Father == this)
                m_Father = nullptr;
        }
    }
}

// The template body is visible only in this source file, so each transfer class used elsewhere
// needs its instantiation here. Leaving one out shows up as a link error.
template void Transform::Transfer(StreamWriteTransfer& transfer);
template void Transform::Transfer(StreamReadTransfer& transfer);
template void Transform::Transfer(PPtrRemapTransfer& transfer);
template void Transform::Transfer(TypeTreeBuildTransfer& transfer);
template void Transform::Transfer(TypeTreeReadTransfer& transfer);

IMPLEMENT_OBJECT_SERIALIZE(Transform)

// ---------------------------------------------------------------------------------------------
// Hierarchy storage

int32_t Transform::GetLastDescendantSlot(const Transform* transform)
{
    // The last child of the last child, and so on, is the final transform in depth-first order.
    // For a root with children A and B, where B has a child C, the answer is C's slot. A transform
    // without children answers with its own slot.
    while (!transform->m_Children.empty())
        transform = transform->m_Children.back();
    return transform->m_TransformData.index;
}

// Includes the transform itself, so a leaf counts as 1. The child list must hold no null entries
// and no loops, because neither is checked.
uint32_t Transform::CountSubtreeTransforms(const Transform* transform)
{
    uint32_t count = 1;
    for (size_t i = 0; i < transform->m_Children.size(); ++i)
        count += CountSubtreeTransforms(transform->m_Children[i]);
    return count;
}

// Numbers the slots in depth-first order, parents before children, with nextSlot shared by the
// whole recursion. For a root with children A and B, where A has a child C, the slots are root 0,
// A 1, C 2, B 3. A subtree therefore fills one unbroken run of slots.
void Transform::AddToHierarchyRecursive(Transform* transform, TransformHierarchy* hierarchy, int32_t& nextSlot, int32_t parentSlot)
{
    const int32_t s = nextSlot;
    // Copied before the next line overwrites it, as the old slot is still read below. The old
    // hierarchy must not be freed until the recursion is done.
    const TransformHierarchyRef old = transform->m_TransformData;
    // Has to be set before CopyFieldsToHierarchy and UpdateSlotInterest, which find their slot
    // through it.
    transform->m_TransformData = TransformHierarchyRef{hierarchy, s};
    hierarchy->m_ParentIndices[s] = parentSlot;
    hierarchy->m_Transforms[s] = transform;
    if (old.hierarchy != nullptr)
    {
        // An attached transform has its current values in the slot and the fields may be out of
        // date, so the slot is copied, along with pending changes and interests.
        hierarchy->m_LocalTransforms[s] = old.hierarchy->m_LocalTransforms[old.index];
        hierarchy->m_ScaleKinds[s] = old.hierarchy->m_ScaleKinds[old.index];
        hierarchy->m_ChangedMasks[s] = old.hierarchy->m_ChangedMasks[old.index];
        hierarchy->m_InterestMasks[s] = old.hierarchy->m_InterestMasks[old.index];
        hierarchy->m_HierarchyChangeInterest[s] = old.hierarchy->m_HierarchyChangeInterest[old.index];
    }
    else
    {
        transform->CopyFieldsToHierarchy();
        // A new transform starts as changed for the transform-changed system only.
        uint64_t changedBit = TransformChangedBit();
        hierarchy->m_ChangedMasks[s] = changedBit;
        hierarchy->m_InterestMasks[s] = changedBit;
        hierarchy->m_HierarchyChangeInterest[s] = 0;
        transform->UpdateSlotInterest();
    }
    // The hierarchy-wide mask is the union of the slot masks. A bit missing here would hide a
    // pending change carried over from the old slot.
    hierarchy->m_ChangedSystems |= hierarchy->m_ChangedMasks[s];
    ++nextSlot;
    for (size_t i = 0; i < transform->m_Children.size(); ++i)
        AddToHierarchyRecursive(transform->m_Children[i], hierarchy, nextSlot, s);
    // By now nextSlot is one past the last descendant, so the difference counts the subtree
    // including this transform: 1 for a leaf, and 2 for A in slot 1 with one child.
    hierarchy->m_DeepChildCounts[s] = static_cast<uint32_t>(nextSlot - s);
}

// Returns the top of the parent chain. If the chain loops, the link above the given transform is
// cut and that transform becomes the root, so the callers' walks come to an end.
Transform* Transform::FindRootCuttingLoop(Transform* transform)
{
    // Two walkers up the chain, one twice as fast: they meet only when it loops.
    Transform* slow = transform;
    Transform* fast = transform;
    while (fast->m_Father != nullptr && fast->m_Father->m_Father != nullptr)
    {
        slow = slow->m_Father;
        fast = fast->m_Father->m_Father;
        if (slow != fast)
            continue;
        // Not null here: the walkers can only meet after moving, and the first move needs a father
        // and a grandfather.
        Transform* father = transform->m_Father;
        dynamic_array<Transform*>& siblings = father->m_Children;
        // Removes every entry for the transform, even if the parent listed it more than once.
        siblings.erase(std::remove(siblings.begin(), siblings.end(), transform), siblings.end());
        transform->m_Father = nullptr;
        ErrorStringObject(kParentLoopMessage, transform->GetInstanceID());
        return transform;
    }
    Transform* root = transform;
    while (root->m_Father != nullptr)
        root = root->m_Father;
    return root;
}

// Keeps a child only if its father pointer leads back to the parent being visited. A transform has
// one father and the root has none, so the recursion cannot run in a circle. The count comes from
// the cleaned lists, which is what the slots are allocated for.
uint32_t Transform::CountSubtreeDroppingForeignChildren(Transform* transform)
{
    uint32_t count = 1;
    dynamic_array<Transform*>& children = transform->m_Children;
    for (size_t i = 0; i < children.size();)
    {
        Transform* child = children[i];
        if (child != nullptr && child->m_Father == transform)
        {
            count += CountSubtreeDroppingForeignChildren(child);
            ++i;
            continue;
        }
        // A null child has no id, so the message then names the parent. After the erase the next
        // child has moved to position i, which is why i is not advanced.
        ErrorStringObject(kChildHasAnotherParentMessage, child != nullptr ? child->GetInstanceID() : transform->GetInstanceID());
        children.erase(children.begin() + i);
    }
    return count;
}

// Goes up from the transform and adds each one to its father's child list where it is missing.
// FindChildEntry returns the size of the list when there is no match. An added child goes to the
// end of the list.
void Transform::ListInParents(Transform* transform)
{
    for (Transform* child = transform; child->m_Father != nullptr; child = child->m_Father)
    {
        Transform* father = child->m_Father;
        if (father->FindChildEntry(child) == father->m_Children.size())
        {
            father->m_Children.push_back(child);
            ErrorStringObject(kChildNotListedMessage, child->GetInstanceID());
        }
    }
}

// Creates new storage for the whole tree that the transform belongs to, and moves every transform
// reached from the root into it. The result can be no storage at all, so callers have to check the
// hierarchy pointer afterwards.
void Transform::RebuildHierarchy(Transform* transform)
{
    if (TransformChecks::IsChangeDuringDispatch())
        return;
    // Links made by code always agree; damaged stored links are repaired on the way.
    Transform* root = FindRootCuttingLoop(transform);
    // Runs before the allocation because it both cleans the child lists and gives the number of
    // slots. AddToHierarchyRecursive then walks the same lists and fills exactly that many.
    const uint32_t count = CountSubtreeDroppingForeignChildren(root);
    TransformHierarchy* hierarchy = CreateTransformHierarchy(count, root->GetMemoryLabel());
    if (hierarchy == nullptr)
        return;
    // With count transforms the slots are 0 to count - 1. The count is at least 1, as the root is
    // included.
    hierarchy->ClaimFreeSlotsThrough(static_cast<int32_t>(count) - 1);
    // Read before the root gets its new slot. Only a root in slot 0 owns its old storage; if it
    // sat elsewhere, the storage belongs to another tree and must stay.
    TransformHierarchy* previous = root->m_TransformData.index == 0 ? root->m_TransformData.hierarchy : nullptr;
    int32_t nextSlot = 0;
    AddToHierarchyRecursive(root, hierarchy, nextSlot, -1);
    Queue(TransformHierarchyRef{hierarchy, 0});
    // Only now, because the recursion above copied values out of the old slots.
    DestroyTransformHierarchy(previous);
    NotifyWholeTree(hierarchy);
    // Missed by the walk from its root: some parent on its chain does not list it.
    if (transform->m_TransformData.hierarchy != hierarchy)
    {
        // Once every parent on the chain lists its child, the second pass from the root does reach
        // this transform, so the recursion does not repeat.
        ListInParents(transform);
        RebuildHierarchy(transform);
    }
}

// Moves the whole tree into storage of the given size, larger or smaller, whichever member is
// passed in. Requests that match the current capacity do nothing, and a capacity below the number
// of transforms is refused with an error.
void Transform::SetHierarchyCapacity(Transform* transform, uint32_t capacity)
{
    TransformHierarchy* old = transform->m_TransformData.hierarchy;
    if (old == nullptr || old->m_Capacity == capacity)
        return;
    if (capacity < old->m_DeepChildCounts[0])
    {
        ErrorString("Transform hierarchy capacity cannot be less than the number of transforms in it");
        return;
    }
    if (TransformChecks::IsChangeDuringDispatch())
        return;
    // Taken from the old storage while that still exists, as the transform passed in need not be
    // the root.
    Transform* root = old->m_Transforms[0];
    TransformHierarchy* hierarchy = CreateTransformHierarchy(capacity, root->GetMemoryLabel());
    if (hierarchy == nullptr)
        return;
    hierarchy->CopySubtreeToNew(*old, 0, 0, 0, 0, false);
    // The transforms must point at the new slots before the old storage is destroyed, or their
    // references would dangle.
    hierarchy->BindTransforms(0);
    DestroyTransformHierarchy(old);
    Queue(TransformHierarchyRef{hierarchy, 0});
    NotifyWholeTree(hierarchy);
}

// Grows to twice the number needed, so that repeated additions do not move the tree each time.
// With 6 transforms, 4 more and a capacity of 8, the need is 10 and the new capacity 20. Enough
// room already means no change.
void Transform::EnsureHierarchyCapacity(Transform* transform, uint32_t additionalSlots)
{
    TransformHierarchy* hierarchy = transform->m_TransformData.hierarchy;
    if (hierarchy == nullptr)
        return;
    // The sum is taken in 64 bits. In 32 bits it could wrap to a small number and pass the
    // capacity test.
    uint64_t needed = static_cast<uint64_t>(additionalSlots) + hierarchy->m_DeepChildCounts[0];
    if (hierarchy->m_Capacity < needed)
    {
        uint64_t doubled = needed * 2;
        // Doubling can exceed what a 32-bit capacity holds, so it is limited to the largest value.
        SetHierarchyCapacity(transform, doubled > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(doubled));
    }
}

// Detaches every transform of the tree, not just the one passed in. Each takes its slot values
// back into its fields, so the getters that fall back to the fields still give the last local
// values.
void Transform::ReleaseHierarchyKeepingValues(Transform* transform)
{
    TransformHierarchy* hierarchy = transform->m_TransformData.hierarchy;
    if (hierarchy == nullptr)
        return;
    int32_t s = 0;
    // Follows the next links instead of counting slots up, because the order of the tree need not
    // be the order of the slots. The count ends the walk, so the link after the last transform is
    // not used as a slot.
    for (uint32_t i = 0, n = hierarchy->m_DeepChildCounts[0]; i < n; ++i, s = hierarchy->m_NextIndices[s])
    {
        Transform* owner = hierarchy->m_Transforms[s];
        const TransformLocalTRS& local = hierarchy->m_LocalTransforms[s];
        owner->m_LocalPosition = XYZ(local.position);
        owner->m_LocalRotation = local.rotation;
        owner->m_LocalScale = XYZ(local.scale);
        owner->m_TransformData = TransformHierarchyRef{nullptr, -1};
    }
    DestroyTransformHierarchy(hierarchy);
}

// Unlike ReleaseHierarchyKeepingValues, this copies nothing back and clears only this transform's
// pointer. The storage itself is freed only if the transform is in slot 0.
void Transform::ReleaseHierarchy(Transform* transform)
{
    if (transform->m_TransformData.hierarchy != nullptr && transform->m_TransformData.index == 0)
        DestroyTransformHierarchy(transform->m_TransformData.hierarchy);
    transform->m_TransformData.hierarchy = nullptr;
}

// Can leave the transform detached, as RebuildHierarchy gives up during a dispatch.
void Transform::EnsureHierarchy()
{
    if (m_TransformData.hierarchy == nullptr)
        RebuildHierarchy(this);
}

uint32_t Transform::GetHierarchyCapacity() const
{
    if (!CheckAttached())
        return 0;
    return m_TransformData.hierarchy->m_Capacity;
}

uint32_t Transform::GetHierarchyCount() const
{
    if (!CheckAttached())
        return 0;
    // The count at slot 0 covers the whole tree including the root, so each member of a tree gives
    // the same number.
    return m_TransformData.hierarchy->m_DeepChildCounts[0];
}

// Writes the slot without flagging or queueing a change. Callers that need systems to notice have
// to do that themselves, as AwakeFromLoad does.
void Transform::CopyFieldsToHierarchy()
{
    if (!CheckAttached())
        return;
    m_TransformData.hierarchy->SetLocalTRS(m_TransformData.index, Point4(m_LocalPosition), m_LocalRotation, Point4(m_LocalScale));
}

// The fields go out of date as soon as a setter runs on an attached transform. Code that reads the
// fields directly, such as Transfer, has to call this first.
void Transform::CopyHierarchyToFields()
{
    if (!CheckAttached())
        return;
    const TransformLocalTRS& local = m_TransformData.hierarchy->m_LocalTransforms[m_TransformData.index];
    m_LocalPosition = XYZ(local.position);
    m_LocalRotation = local.rotation;
    m_LocalScale = XYZ(local.scale);
}

void Transform::UpdateSlotInterest()
{
    if (!CheckAttached())
        return;
    TransformHierarchy* hierarchy = m_TransformData.hierarchy;
    const int32_t slot = m_TransformData.index;
    if (s_RectTransformHierarchyChangeSystem >= 0)
    {
        // The interest mask has one bit per system in 32 bits, so the index has to stay below 32.
        const uint32_t bit = 1u << s_RectTransformHierarchyChangeSystem;
        // The bit is cleared as well as set, so that a slot matches the class of its present owner
        // whatever it held before.
        if (IsDerivedFrom(&kTypeRecordRectTransform))
            hierarchy->m_HierarchyChangeInterest[slot] |= bit;
        else
            hierarchy->m_HierarchyChangeInterest[slot] &= ~bit;
    }
    if (TransformChangeDispatch* dispatch = GetTransformChangeDispatch())
        dispatch->RecomputeInterest(hierarchy, slot);
}

// When the checks are compiled out this is constant, and the fallbacks behind it in the other
// methods are not taken. Callers must then make sure that the transform is attached before using
// anything that reads the slot.
bool Transform::CheckAttached() const
{
#if KAVRI_TRANSFORM_CHECKS
    return !TransformChecks::IsDetached(m_TransformData);
#else
    return true;
#endif
}

// ---------------------------------------------------------------------------------------------
// Local values

Vector3f Transform::GetLocalPosition() const
{
    // A detached transform has no slot, so the stored field is the current value. The getters for
    // rotation and scale do the same.
    if (!CheckAttached())
        return m_LocalPosition;
    return XYZ(m_TransformData.hierarchy->m_LocalTransforms[m_TransformData.index].position);
}

Quaternionf Transform::GetLocalRotation() const
{
    if (!CheckAttached())
        return m_LocalRotation;
    return m_TransformData.hierarchy->m_LocalTransforms[m_TransformData.index].rotation;
}

Vector3f Transform::GetLocalScale() const
{
    if (!CheckAttached())
        return m_LocalScale;
    return XYZ(m_TransformData.hierarchy->m_LocalTransforms[m_TransformData.index].scale);
}

// Writes and flags but does not queue. The result tells the caller whether there is anything to
// queue. It uses the slot without a check, so the transform must be attached.
bool Transform::StoreLocalPosition(const Vector3f& position, uint64_t mask)
{
    TransformLocalTRS& local = m_TransformData.hierarchy->m_LocalTransforms[m_TransformData.index];
    // Storing an equal value leaves the masks untouched, so setting the same position every frame
    // wakes no system.
    if (SameXYZ(local.position, position))
        return false;
    local.position = Point4(position);
    m_TransformData.hierarchy->SetSubtreeChanged(m_TransformData.index, mask);
    return true;
}

bool Transform::StoreLocalRotation(const Quaternionf& rotation, uint64_t mask)
{
    // Normalized before the comparison, so a rotation that differs only in length is no change:
    // (0, 0, 0, 2) becomes (0, 0, 0, 1) and equals a stored identity.
    Quaternionf normalized = NormalizeQuaternionSafe(rotation);
    TransformLocalTRS& local = m_TransformData.hierarchy->m_LocalTransforms[m_TransformData.index];
    if (local.rotation == normalized)
        return false;
    local.rotation = normalized;
    m_TransformData.hierarchy->SetSubtreeChanged(m_TransformData.index, mask);
    return true;
}

bool Transform::StoreLocalScale(const Vector3f& scale, uint64_t mask)
{
    TransformLocalTRS& local = m_TransformData.hierarchy->m_LocalTransforms[m_TransformData.index];
    if (SameXYZ(local.scale, scale))
        return false;
    // Keeps the w already in the slot, unlike a position, whose w is set to 0.
    local.scale = Vector4f(scale.x, scale.y, scale.z, local.scale.w);
    // The kind is stored per slot and depends on the scale, so it has to be updated together with
    // it.
    m_TransformData.hierarchy->UpdateScaleKind(m_TransformData.index);
    m_TransformData.hierarchy->SetSubtreeChanged(m_TransformData.index, mask);
    return true;
}

void Transform::SetLocalPosition(const Vector3f& position)
{
    // Moving a transform changes no world rotation or scale below it, so only the systems
    // interested in positions are flagged.
    if (CheckAttached() && StoreLocalPosition(position, m_TransformData.hierarchy->m_PositionInterest))
        Queue(m_TransformData);
}

void Transform::SetLocalRotation(const Quaternionf& rotation)
{
    if (!CheckAttached())
        return;
    const TransformHierarchy* h = m_TransformData.hierarchy;
    // Turning a parent also moves its descendants, so systems interested in positions are flagged
    // too.
    if (StoreLocalRotation(rotation, h->m_PositionInterest | h->m_RotationInterest))
        Queue(m_TransformData);
}

void Transform::SetLocalScale(const Vector3f& scale)
{
    if (!CheckAttached())
        return;
    const TransformHierarchy* h = m_TransformData.hierarchy;
    // A parent's scale enters the world values of its descendants, so all three interests are
    // flagged.
    if (StoreLocalScale(scale, h->m_PositionInterest | h->m_RotationInterest | h->m_ScaleInterest))
        Queue(m_TransformData);
}

// The NoQueue setters store and flag only, so a caller can change many values and then call
// QueueChanges once. The extra systems are flagged in addition to the interested ones, but again
// only if the value really changed.
void Transform::SetLocalPositionNoQueue(const Vector3f& position, uint64_t extraSystems)
{
    if (CheckAttached())
        StoreLocalPosition(position, m_TransformData.hierarchy->m_PositionInterest | extraSystems);
}

void Transform::SetLocalRotationNoQueue(const Quaternionf& rotation, uint64_t extraSystems)
{
    if (!CheckAttached())
        return;
    const TransformHierarchy* h = m_TransformData.hierarchy;
    StoreLocalRotation(rotation, h->m_PositionInterest | h->m_RotationInterest | extraSystems);
}

void Transform::SetLocalScaleNoQueue(const Vector3f& scale, uint64_t extraSystems)
{
    if (!CheckAttached())
        return;
    const TransformHierarchy* h = m_TransformData.hierarchy;
    StoreLocalScale(scale, h->m_PositionInterest | h->m_RotationInterest | h->m_ScaleInterest | extraSystems);
}

// Sets all three values but queues the hierarchy at most once. Each comparison is made before its
// value is overwritten.
void Transform::SetLocalPositionRotationScale(const Vector3f& position, const Quaternionf& rotation, const Vector3f& scale)
{
    if (!CheckAttached())
        return;
    TransformHierarchy* h = m_TransformData.hierarchy;
    const int32_t slot = m_TransformData.index;
    TransformLocalTRS& local = h->m_LocalTransforms[slot];
    const bool positionChanged = !SameXYZ(local.position, position);
    local.position = Point4(position);
    const Quaternionf normalized = NormalizeQuaternionSafe(rotation);
    const bool rotationChanged = local.rotation != normalized;
    local.rotation = normalized;
    // The position interest is included even if only the rotation changed, since that moves the
    // descendants. The rotation interest is added only for a real change of rotation.
    if (positionChanged || rotationChanged)
        h->SetSubtreeChanged(slot, h->m_PositionInterest | (rotationChanged ? h->m_RotationInterest : 0));
    // Flags on its own and also updates the scale kind, so the scale needs no part in the call
    // above.
    const bool scaleChanged = StoreLocalScale(scale, h->m_PositionInterest | h->m_RotationInterest | h->m_ScaleInterest);
    if (positionChanged || rotationChanged || scaleChanged)
        Queue(m_TransformData);
}

// The systems given are not flagged for this write, even if they are interested in positions.
// Nothing is queued, so QueueChanges has to follow if the others are to be told.
void Transform::SetLocalPositionExcluding(const Vector3f& position, uint64_t excludedSystems)
{
    if (CheckAttached())
        StoreLocalPosition(position, m_TransformData.hierarchy->m_PositionInterest & ~excludedSystems);
}

// The closing step after one or more NoQueue setters. It queues even if none of them changed
// anything.
void Transform::QueueChanges()
{
    if (CheckAttached())
        Queue(m_TransformData);
}

Vector3f Transform::GetLocalEulerAngles(int rotationOrder) const
{
    // The factor is 180 / pi and turns radians into degrees, so 1.5708 becomes about 90.
    return QuaternionToEulerApprox(GetLocalRotation(), rotationOrder) * 57.29578f;
}

void Transform::SetLocalEulerAngles(const Vector3f& degrees, int rotationOrder)
{
    if (CheckAttached() && m_TransformData.hierarchy->SetLocalEulerAngles(m_TransformData.index, degrees, rotationOrder))
        Queue(m_TransformData);
}

// The new rotation is multiplied on the left of the local one, so the axis is taken in the space
// of the parent, not in the transform's own rotated axes. The axis need not have length 1.
void Transform::RotateAroundLocal(const Vector3f& axis, float radians)
{
    float lengthSquared = SqrMagnitude(axis);
    // Compares the squared length, so axes shorter than about 0.0032 are ignored. This also rules
    // out a division by zero below.
    if (lengthSquared <= 1e-5f)
        return;
    Vector3f unit = axis / std::sqrt(lengthSquared);
    // A quaternion holds half the angle. A turn of 90 degrees about z gives sin 45 = cos 45 =
    // 0.7071, so the rotation is (0, 0, 0.7071, 0.7071).
    float s = std::sin(radians * 0.5f);
    Quaternionf rotation(unit.x * s, unit.y * s, unit.z * s, std::cos(radians * 0.5f));
    SetLocalRotation(rotation * GetLocalRotation());
}

// ---------------------------------------------------------------------------------------------
// World values

Vector3f Transform::GetPosition() const
{
    // Detached, the transform is treated as a root, whose local and world position are the same.
    if (!CheckAttached())
        return m_LocalPosition;
    return CalculateGlobalPosition(*m_TransformData.hierarchy, m_TransformData.index);
}

Quaternionf Transform::GetRotation() const
{
    if (!CheckAttached())
        return m_LocalRotation;
    return CalculateGlobalRotation(*m_TransformData.hierarchy, m_TransformData.index);
}

void Transform::GetPositionAndRotation(Vector3f& position, Quaternionf& rotation) const
{
    if (!CheckAttached())
    {
        position = m_LocalPosition;
        rotation = m_LocalRotation;
        return;
    }
    CalculateGlobalPositionAndRotation(*m_TransformData.hierarchy, m_TransformData.index, position, rotation);
}

Matrix3x3f Transform::GetWorldRotationAndScale() const
{
    if (!CheckAttached())
    {
        Matrix3x3f scale;
        scale.SetScale(m_LocalScale);
        return scale;
    }
    const TransformHierarchy& h = *m_TransformData.hierarchy;
    return CalculateGlobalScaleMatrix(h, m_TransformData.index, CalculateGlobalRotation(h, m_TransformData.index));
}

Vector3f Transform::GetLossyScale() const
{
    Matrix3x3f m = GetWorldRotationAndScale();
    // Only the diagonal is kept. A turned child below a parent with uneven scale can be sheared,
    // and no three scale factors can express that.
    return Vector3f(m.Get(0, 0), m.Get(1, 1), m.Get(2, 2));
}

uint32_t Transform::GetWorldScaleKind() const
{
    // Without a hierarchy there are no parents to take into account, so the kind follows from the
    // transform's own scale.
    if (!CheckAttached())
        return ComputeScaleKind(m_LocalScale.x, m_LocalScale.y, m_LocalScale.z);
    return m_TransformData.hierarchy->GetWorldScaleKind(m_TransformData.index);
}

void Transform::GetLocalToWorldMatrix(Matrix4x4f& out) const
{
    if (!CheckAttached())
    {
        // A detached transform gives the identity here, not a matrix made from its stored fields.
        // The world-to-local query does the same, so the two remain inverse to each other.
        out.SetIdentity();
        return;
    }
    CalculateGlobalMatrix(*m_TransformData.hierarchy, m_TransformData.index, out);
    ForceBottomRow(out);
}

Matrix4x4f Transform::GetLocalToWorldMatrix() const
{
    Matrix4x4f out;
    GetLocalToWorldMatrix(out);
    return out;
}

Matrix4x4f Transform::GetWorldToLocalMatrix() const
{
    Matrix4x4f out;
    if (!CheckAttached())
        return out.SetIdentity();
    CalculateGlobalInverseMatrix(*m_TransformData.hierarchy, m_TransformData.index, out);
    ForceBottomRow(out);
    return out;
}

// Builds the matrix from the turned unit axes, so its columns have length 1. The position is still
// the real world position, including the effect of the parents' scales.
Matrix4x4f Transform::GetLocalToWorldMatrixNoScale() const
{
    Vector3f position;
    Quaternionf rotation;
    GetPositionAndRotation(position, rotation);
    Vector3f x = RotateByQuaternionMatrix(rotation, Vector3f(1.0f, 0.0f, 0.0f));
    Vector3f y = RotateByQuaternionMatrix(rotation, Vector3f(0.0f, 1.0f, 0.0f));
    Vector3f z = RotateByQuaternionMatrix(rotation, Vector3f(0.0f, 0.0f, 1.0f));
    Matrix4x4f out;
    out.SetPositionAndAxes(position, x, y, z);
    ForceBottomRow(out);
    return out;
}

// The inverse of a rotation is its transpose, so no general matrix inversion is needed. It undoes
// GetLocalToWorldMatrixNoScale.
Matrix4x4f Transform::GetWorldToLocalMatrixNoScale() const
{
    Vector3f position;
    Quaternionf rotation;
    GetPositionAndRotation(position, rotation);
    Vector3f x = RotateByQuaternionMatrix(rotation, Vector3f(1.0f, 0.0f, 0.0f));
    Vector3f y = RotateByQuaternionMatrix(rotation, Vector3f(0.0f, 1.0f, 0.0f));
    Vector3f z = RotateByQuaternionMatrix(rotation, Vector3f(0.0f, 0.0f, 1.0f));
    // The transposed rotation's columns are the rows of the rotation.
    Vector3f tx(x.x, y.x, z.x), ty(x.y, y.y, z.y), tz(x.z, y.z, z.z);
    // Applies the transposed rotation to the position and negates it. At position (1, 0, 0),
    // turned 90 degrees about z, tx is (0, -1, 0) and the translation (0, 1, 0), which takes the
    // world position back to the origin.
    Vector3f translation = -(tx * position.x + ty * position.y + tz * position.z);
    Matrix4x4f out;
    out.SetPositionAndAxes(translation, tx, ty, tz);
    ForceBottomRow(out);
    return out;
}

Vector3f Transform::TransformPoint(const Vector3f& point) const
{
    if (!CheckAttached())
        return point;
    return TransformPointToGlobal(*m_TransformData.hierarchy, m_TransformData.index, point);
}

Vector3f Transform::InverseTransformPoint(const Vector3f& point) const
{
    // The conversion changes its argument in place, so it works on a copy. If the transform is
    // detached, the copy comes back unchanged.
    Vector3f p = point;
    if (CheckAttached())
        InverseTransformPointFromRoot(*m_TransformData.hierarchy, m_TransformData.index, p);
    return p;
}

Vector3f Transform::TransformDirection(const Vector3f& direction) const
{
    if (!CheckAttached())
        return direction;
    return TransformDirectionToGlobal(*m_TransformData.hierarchy, m_TransformData.index, direction);
}

Vector3f Transform::InverseTransformDirection(const Vector3f& direction) const
{
    if (!CheckAttached())
        return direction;
    return InverseTransformDirectionFromRoot(*m_TransformData.hierarchy, m_TransformData.index, direction);
}

Vector3f Transform::TransformVector(const Vector3f& vector) const
{
    if (!CheckAttached())
        return vector;
    return TransformVectorToGlobal(*m_TransformData.hierarchy, m_TransformData.index, vector);
}

Vector3f Transform::InverseTransformVector(const Vector3f& vector) const
{
    if (!CheckAttached())
        return vector;
    return InverseTransformVectorFromRoot(*m_TransformData.hierarchy, m_TransformData.index, vector);
}

void Transform::SetPositionNoQueue(const Vector3f& position)
{
    if (!CheckAttached())
        return;
    TransformHierarchy& h = *m_TransformData.hierarchy;
    Vector3f local = position;
    // The root has no parent and its parent index is -1, so its world position is stored directly.
    // For the others the conversion goes through the parent's slot: below an unturned, unscaled
    // parent at (10, 0, 0), world (12, 0, 0) becomes local (2, 0, 0).
    if (m_TransformData.index != 0)
        InverseTransformPointFromRoot(h, h.m_ParentIndices[m_TransformData.index], local);
    StoreLocalPosition(local, h.m_PositionInterest);
}

void Transform::SetPosition(const Vector3f& position)
{
    if (!CheckAttached())
        return;
    TransformHierarchy& h = *m_TransformData.hierarchy;
    Vector3f local = position;
    if (m_TransformData.index != 0)
        InverseTransformPointFromRoot(h, h.m_ParentIndices[m_TransformData.index], local);
    // The comparison is made on the local value, after the conversion. Rounding in the conversion
    // can therefore make a position just read back count as changed.
    if (StoreLocalPosition(local, h.m_PositionInterest))
        Queue(m_TransformData);
}

void Transform::SetRotationNoQueue(const Quaternionf& rotation)
{
    if (!CheckAttached())
        return;
    TransformHierarchy& h = *m_TransformData.hierarchy;
    Quaternionf local = rotation;
    if (m_TransformData.index != 0)
        InverseTransformRotationFromRoot(TransformHierarchyRef{&h, h.m_ParentIndices[m_TransformData.index]}, local);
    // The local rotation is normalized when stored, so rounding errors from going up the parent
    // chain do not build up over repeated calls.
    StoreLocalRotation(local, h.m_PositionInterest | h.m_RotationInterest);
}

void Transform::SetRotation(const Quaternionf& rotation)
{
    if (!CheckAttached())
        return;
    TransformHierarchy& h = *m_TransformData.hierarchy;
    Quaternionf local = rotation;
    if (m_TransformData.index != 0)
        InverseTransformRotationFromRoot(TransformHierarchyRef{&h, h.m_ParentIndices[m_TransformData.index]}, local);
    if (StoreLocalRotation(local, h.m_PositionInterest | h.m_RotationInterest))
        Queue(m_TransformData);
}

// Returns true if the slot changed and the caller has to queue, and false if nothing changed or
// the transform is detached.
bool Transform::SetPositionAndRotationNoQueue(const Vector3f& position, const Quaternionf& rotation)
{
    if (!CheckAttached())
        return false;
    TransformHierarchy& h = *m_TransformData.hierarchy;
    const int32_t slot = m_TransformData.index;
    Vector3f localPosition = position;
    Quaternionf localRotation = rotation;
    if (slot != 0)
    {
        const int32_t parent = h.m_ParentIndices[slot];
        // Both conversions use only the parent's slot and those above it, so neither depends on
        // the other or on this transform's old values.
        InverseTransformPointFromRoot(h, parent, localPosition);
        InverseTransformRotationFromRoot(TransformHierarchyRef{&h, parent}, localRotation);
    }
    TransformLocalTRS& local = h.m_LocalTransforms[slot];
    const bool positionChanged = !SameXYZ(local.position, localPosition);
    local.position = Point4(localPosition);
    const Quaternionf normalized = NormalizeQuaternionSafe(localRotation);
    const bool rotationChanged = local.rotation != normalized;
    local.rotation = normalized;
    if (!positionChanged && !rotationChanged)
        return false;
    // One pass over the subtree covers both values. The position interest is flagged in either
    // case, because a turn alone already moves the descendants.
    h.SetSubtreeChanged(slot, h.m_PositionInterest | (rotationChanged ? h.m_RotationInterest : 0));
    return true;
}

void Transform::SetPositionAndRotation(const Vector3f& position, const Quaternionf& rotation)
{
    if (SetPositionAndRotationNoQueue(position, rotation))
        Queue(m_TransformData);
}

void Transform::RotateAround(const Vector3f& worldAxis, float radians)
{
    if (CheckAttached() && RotateAroundGlobalAxis(*m_TransformData.hierarchy, m_TransformData.index, worldAxis, radians))
        Queue(m_TransformData);
}

// Finds where the transform has to be for localPoint to land on worldTarget, with rotation and
// scale unchanged. At position (1, 0, 0) with the point (0, 2, 0) now at world (1, 2, 0), the
// target (5, 5, 5) gives (5, 3, 5).
Vector3f Transform::CalculatePositionForLocalPoint(const Vector3f& worldTarget, const Vector3f& localPoint) const
{
    if (!CheckAttached())
        return worldTarget;
    const TransformHierarchy& h = *m_TransformData.hierarchy;
    return worldTarget - TransformPointToGlobal(h, m_TransformData.index, localPoint) + CalculateGlobalPosition(h, m_TransformData.index);
}

void Transform::SetPositionWithLocalOffset(const Vector3f& worldTarget, const Vector3f& localPoint)
{
    if (!CheckAttached())
        return;
    TransformHierarchy& h = *m_TransformData.hierarchy;
    Vector3f position = CalculatePositionForLocalPoint(worldTarget, localPoint);
    // The calculated position is in world space and has to be converted to the parent's space
    // before it is stored. The root stores it as it is.
    if (m_TransformData.index != 0)
        InverseTransformPointFromRoot(h, h.m_ParentIndices[m_TransformData.index], position);
    if (StoreLocalPosition(position, h.m_PositionInterest))
        Queue(m_TransformData);
}

// ---------------------------------------------------------------------------------------------
// Change bookkeeping

bool Transform::GetHasChanged() const
{
    if (!CheckAttached())
        return false;
    // With no dispatch the bit is 0, so the answer is false.
    return (m_TransformData.hierarchy->m_ChangedMasks[m_TransformData.index] & TransformChangedBit()) != 0;
}

// Affects this slot only, not the subtree, and queues nothing.
void Transform::SetHasChanged(bool changed)
{
    if (!CheckAttached())
        return;
    const uint64_t bit = TransformChangedBit();
    TransformHierarchy* h = m_TransformData.hierarchy;
    if (changed)
    {
        h->m_ChangedMasks[m_TransformData.index] |= bit;
        // The hierarchy-wide mask has to contain every bit that some slot carries.
        h->m_ChangedSystems |= bit;
    }
    else
    {
        // The hierarchy-wide bit is left set, because other slots may still have it.
        h->m_ChangedMasks[m_TransformData.index] &= ~bit;
    }
}

// Marks the subtree for the given systems without any value having changed, and queues it
// regardless of earlier flags.
void Transform::FlagChangedAndQueue(uint64_t systems)
{
    if (!CheckAttached())
        return;
    m_TransformData.hierarchy->SetSubtreeChanged(m_TransformData.index, systems);
    Queue(m_TransformData);
}

void Transform::SetChangeSystemInterested(int systemIndex, bool interested)
{
    if (CheckAttached())
        GetTransformChangeDispatch()->SetSystemInterested(m_TransformData.hierarchy, m_TransformData.index, systemIndex, interested);
}

bool Transform::GetChangeSystemInterested(int systemIndex) const
{
    if (!CheckAttached())
        return false;
    return GetTransformChangeDispatch()->GetSystemInterested(m_TransformData.hierarchy, m_TransformData.index, systemIndex);
}

void Transform::SetHierarchyChangeSystemInterested(int systemIndex, bool interested)
{
    if (CheckAttached())
        GetTransformHierarchyChangeDispatch()->SetSystemInterested(m_TransformData.hierarchy, m_TransformData.index, systemIndex, interested);
}

void Transform::OnDidAddComponent(const Component* component)
{
    // Without a slot there is nothing to update. When the transform gets its first slot,
    // UpdateSlotInterest works out the interest.
    if (m_TransformData.hierarchy == nullptr || component == nullptr)
        return;
    if (TransformChangeDispatch* dispatch = GetTransformChangeDispatch())
        dispatch->AddInterestForComponent(m_TransformData.hierarchy, m_TransformData.index, component->GetType());
}

void Transform::OnDidRemoveComponent(const Component* component)
{
    if (m_TransformData.hierarchy == nullptr || component == nullptr)
        return;
    if (TransformChangeDispatch* dispatch = GetTransformChangeDispatch())
        dispatch->RemoveInterestForComponent(m_TransformData.hierarchy, m_TransformData.index, component->GetType());
}

// ---------------------------------------------------------------------------------------------
// Class callbacks

namespace
{
    void HandleDidAddComponent(Object* receiver, int, MessageData* data)
    {
        // The message carries the component pointer in its data field. The cast relies on the
        // sender passing a Component, which is the parameter type given at registration.
        static_cast<Transform*>(receiver)->OnDidAddComponent(reinterpret_cast<const Component*>(data->data));
    }

    void HandleDidRemoveComponent(Object* receiver, int, MessageData* data)
    {
        static_cast<Transform*>(receiver)->OnDidRemoveComponent(reinterpret_cast<const Component*>(data->data));
    }
}

// The handlers are registered for Transform as the receiver, which is what makes the cast of the
// receiver in them valid.
void Transform::RegisterMessageHandlers(MessageHandlers& table)
{
    table.RegisterMessageHandler(&kTypeRecordTransform, kDidAddComponent, HandleDidAddComponent, &kTypeRecordComponent);
    table.RegisterMessageHandler(&kTypeRecordTransform, kDidRemoveComponent, HandleDidRemoveComponent, &kTypeRecordComponent);
}

void Transform::InitializeClass()
{
    // A table that is already in use gets the handlers at once; otherwise the start-up's
    // InitializeEngineMessageHandlers builds it with them.
    MessageHandlers* table = GetMessageHandlers();
    if (table != nullptr && table->GetIdentifiers() != nullptr)
    {
        RegisterMessageHandlers(*table);
        // A table that already holds messages was built before these handlers were added, so it
        // has to be built again to include them.
        if (table->GetMessageCount() > 0)
            table->BuildMessageHandlerTable();
    }
    TransformChangeDispatch* dispatch = GetTransformChangeDispatch();
    // Stops a second registration of the same system. The message handlers above are registered
    // before this check and do not depend on the dispatch.
    if (dispatch == nullptr || s_TransformChangedSystem != -1)
        return;
    s_TransformChangedSystem = dispatch->RegisterSystemForType(&kTypeRecordTransform,
        kTransformInterestPosition | kTransformInterestRotation | kTransformInterestScale);
    // If registration failed, the index is -1 and cannot be turned into a bit. The bit 0 then
    // makes GetHasChanged answer false.
    dispatch->SetTransformChangedBit(s_TransformChangedSystem != -1 ? TransformChangeDispatch::SystemBit(s_TransformChangedSystem) : 0);
    SetTransformMatrixProvider(&s_MatrixQueries);
}

// The matrix provider is withdrawn first and in every case, whereas the rest needs a dispatch.
void Transform::CleanupClass()
{
    SetTransformMatrixProvider(nullptr);
    TransformChangeDispatch* dispatch = GetTransformChangeDispatch();
    if (dispatch == nullptr)
        return;
    dispatch->UnregisterSystem(s_TransformChangedSystem);
    // From here on TransformChangedBit gives 0, so no slot is marked for the system that was just
    // removed.
    dispatch->SetTransformChangedBit(0);
}

int Transform::GetTransformChangedSystem() { return s_TransformChangedSystem; }
int Transform::GetRectTransformHierarchyChangeSystem() { return s_RectTransformHierarchyChangeSystem; }
// Slots that already exist are not revisited. They take up the new index when UpdateSlotInterest
// next runs for them.
void Transform::SetRectTransformHierarchyChangeSystem(int index) { s_RectTransformHierarchyChangeSystem = index; }
