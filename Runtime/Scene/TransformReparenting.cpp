// Transform tree changes: re-parenting with or without keeping the world pose, sibling order,
// detaching a subtree before destruction, the repair of loaded links, and the world pose setter.
#include "Runtime/Scene/Transform.h"

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/MessageHandlers.h"
#include "Runtime/Scene/SceneManager.h"
#include "Runtime/Scene/TransformChangeDispatch.h"
#include "Runtime/Scene/TransformSpaceConversions.h"

#include <algorithm>
#include <cstring>
#include <functional>

// SetParent sends this to the moving subtree while the old links are still in place, so handlers
// see the old parent.
MessageIdentifier kBeforeTransformParentChanged("OnBeforeTransformParentChanged", MessageIdentifier::kSendToScripts);
// Sent to the moved subtree after links, slots and activation have been updated.
MessageIdentifier kTransformParentChanged("OnTransformParentChanged", MessageIdentifier::kSendToScripts);
// Goes to the parent alone, not to its children: to both parents of a move, and to the one parent
// when siblings are reordered or a child is detached for destruction.
MessageIdentifier kTransformChildrenChanged("OnTransformChildrenChanged", MessageIdentifier::kSendToScripts);

namespace
{
    void NotifySubtree(TransformHierarchyRef ref, uint32_t kind)
    {
        if (TransformHierarchyChangeDispatch* dispatch = GetTransformHierarchyChangeDispatch())
            dispatch->NotifySubtree(ref.hierarchy, ref.index, kind);
    }

    void NotifyAncestors(TransformHierarchyRef ref, uint32_t kind)
    {
        if (TransformHierarchyChangeDispatch* dispatch = GetTransformHierarchyChangeDispatch())
            dispatch->NotifyAncestors(ref.hierarchy, ref.index, kind);
    }

    // Without a dispatch nobody listens, and the mask 0 lets callers still pass the result to
    // SetSubtreeChanged.
    uint64_t InterestMask(uint32_t kinds)
    {
        TransformChangeDispatch* dispatch = GetTransformChangeDispatch();
        return dispatch != nullptr ? dispatch->GetInterestMask(kinds) : 0;
    }

    void Queue(TransformHierarchyRef ref)
    {
        if (TransformChangeDispatch* dispatch = GetTransformChangeDispatch())
            dispatch->QueueHierarchy(ref);
    }

    // Erases the first matching entry and keeps the order of the others, which is the sibling
    // order. A child that is not in the list leaves it unchanged. The parent link and the
    // hierarchy slots are left to the caller.
    void RemoveChild(Transform& parent, const Transform* child)
    {
        dynamic_array<Transform*>& children = parent.GetChildrenInternal();
        for (size_t i = 0; i < children.size(); ++i)
        {
            if (children[i] == child)
            {
                children.erase(children.begin() + i);
                return;
            }
        }
    }

    // A null transform, such as the missing parent of a root, and a transform without a game
    // object both count as not being destroyed, so callers can pass either parent unchecked.
    bool IsGameObjectBeingDestroyed(const Transform* transform)
    {
        return transform != nullptr && transform->GetGameObjectPtr() != nullptr && transform->GetGameObjectPtr()->IsBeingDestroyed();
    }

    bool IsGameObjectInActivationPass(const Transform* transform)
    {
        return transform != nullptr && transform->GetGameObjectPtr() != nullptr && transform->GetGameObjectPtr()->IsInActivationPass();
    }

    void SendChildrenChanged(Transform* parent)
    {
        MessageData data = {nullptr, 0, 0};
        if (GameObject* gameObject = parent->GetGameObjectPtr())
            gameObject->SendMessage(kTransformChildrenChanged, &data);
    }
}

namespace
{
    // The refusals of a re-parenting, before anything is sent or changed; false refuses. Only
    // the activation pass is an error of the caller worth reporting.
    bool CanChangeParent(Transform* transform, Transform* newParent)
    {
        Transform* oldParent = transform->GetParent();
        if (IsGameObjectBeingDestroyed(transform) || IsGameObjectBeingDestroyed(newParent))
            return false;
        // Both ends matter, since a pass over a parent's children would see its list change when a
        // child leaves as well as when one arrives.
        if (IsGameObjectInActivationPass(oldParent) || IsGameObjectInActivationPass(newParent))
        {
            ErrorStringObject(kHierarchyChangeDuringActivationMessage, transform->GetInstanceID());
            return false;
        }
        // A transform cannot become a child of its own subtree.
        for (const Transform* ancestor = newParent; ancestor != nullptr; ancestor = ancestor->GetParent())
        {
            if (ancestor == transform)
                return false;
        }
        return !TransformChecks::IsChangeDuringDispatch();
    }

    // A tree that has no storage yet (built by code before its first awake) gets it now when the
    // other side has one, so that the slots move with the links.
    void ShareHierarchyStorage(Transform* transform, Transform* newParent)
    {
        // The comparison of the two null tests is true when exactly one side has storage. If
        // neither has, nothing is built and SetParent moves the links alone.
        if (newParent != nullptr && (transform->GetHierarchy() == nullptr) != (newParent->GetHierarchy() == nullptr))
        {
            transform->EnsureHierarchy();
            newParent->EnsureHierarchy();
        }
    }

    // The world pose (and a rect transform's world rectangle) that a re-parenting keeps, taken
    // before the links change.
    struct KeptWorldPose
    {
        bool keepPose;
        bool keepRect;
        Vector3f position;
        Quaternionf rotation;
        Matrix3x3f scale;
        Vector3f rectPosition;
        Vector2f rectSize;
    };

    // With keepWorldPose false the neutral defaults are returned and the hierarchy is not touched.
    // That matters because SetParent passes false for a transform without storage, whose hierarchy
    // pointer is null.
    KeptWorldPose CaptureWorldPose(Transform* transform, bool keepWorldPose)
    {
        KeptWorldPose pose{keepWorldPose, false, Vector3f(0.0f, 0.0f, 0.0f), Quaternionf(0.0f, 0.0f, 0.0f, 1.0f), Matrix3x3f(),
            Vector3f(0.0f, 0.0f, 0.0f), Vector2f(0.0f, 0.0f)};
        pose.scale.SetIdentity();
        if (!keepWorldPose)
            return pose;
        const TransformHierarchy& h = *transform->GetHierarchy();
        CalculateGlobalPositionAndRotation(h, transform->GetSlot(), pose.position, pose.rotation);
        // The scale matrix is taken relative to the world rotation, so the rotation has to be
        // calculated first.
        pose.scale = CalculateGlobalScaleMatrix(h, transform->GetSlot(), pose.rotation);
        // Only the exact class keeps its rectangle; classes derived from it keep the pose alone.
        pose.keepRect = transform->GetType() == &kTypeRecordRectTransform;
        if (pose.keepRect)
            transform->CaptureWorldRect(pose.rectPosition, pose.rectSize);
        return pose;
    }

    // Moves the child link from the old parent to the new one. Returns the slot of the new
    // parent's hierarchy after which the subtree's slots go (-1 when they go nowhere), growing
    // that hierarchy first when the subtree comes from another one.
    int32_t RelinkToParent(Transform* transform, Transform* oldParent, Transform* newParent, bool attached)
    {
        // The old link goes first and the new one is added last, so when the last descendant of
        // the new parent is asked for below, the moving transform is in neither child list. The
        // slot returned must lie outside the moving range, because MoveWithinHierarchy unlinks
        // that range before inserting it after this slot.
        if (oldParent != nullptr)
            RemoveChild(*oldParent, transform);
        int32_t insertAfter = -1;
        if (newParent != nullptr && attached && newParent->GetHierarchy() != nullptr)
        {
            TransformHierarchy* target = newParent->GetHierarchy();
            // A deep child count includes the transform itself, so this is the size of the whole
            // target tree plus that of the subtree. The sum is 64 bits wide and cannot wrap. With
            // 2 transforms in a target of capacity 4 and a subtree of 3, needed is 5 and the
            // capacity becomes 10.
            const uint64_t needed = uint64_t(target->m_DeepChildCounts[0]) + transform->GetHierarchy()->m_DeepChildCounts[transform->GetSlot()];
            // A move inside one hierarchy adds no slots, so it skips the growth. Doubling is
            // capped at the largest 32-bit value.
            if ((oldParent == nullptr || oldParent->GetHierarchy() != target) && needed > target->m_Capacity)
                Transform::SetHierarchyCapacity(newParent, needed * 2 > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(needed * 2));
            insertAfter = Transform::GetLastDescendantSlot(newParent);
        }
        if (newParent != nullptr)
            newParent->GetChildrenInternal().push_back(transform);
        // The parent link is changed after both child lists, and from here GetParent gives the new
        // parent while the slots still follow the old tree. MoveSubtreeSlots closes that gap.
        transform->SetParentInternal(newParent);
        return insertAfter;
    }

    // The subtree's slots [first, last] (count of them) in the hierarchy they are in now.
    struct SubtreeSlots
    {
        // All four values are read before the move, because unlinking, freeing and binding change
        // what the transform and the counts would report.
        TransformHierarchy* source;
        int32_t first;
        int32_t last;
        int32_t count;
    };

    // A root's whole hierarchy is copied in below the new parent and then destroyed.
    void MergeRootHierarchyInto(const SubtreeSlots& slots, Transform* newParent, int32_t insertAfter)
    {
        TransformHierarchy* target = newParent->GetHierarchy();
        int32_t copiedFirst = -1, copiedLast = -1;
        // The copy starts at slot 0, the root of the source, and comes back as a range that is not
        // yet part of the target's order. InsertRangeAfter links it in, the counts are raised from
        // the new parent on, and BindTransforms then points the transforms at their new slots.
        target->CopySubtreeInto(*slots.source, 0, &copiedFirst, &copiedLast, ~uint64_t(0), 0, ~0u, false);
        target->InsertRangeAfter(insertAfter, copiedFirst, copiedLast);
        target->AddToDeepChildCounts(newParent->GetSlot(), slots.count);
        target->BindTransforms(copiedFirst);
        // The source is taken out of the change queue before it is destroyed, otherwise the queue
        // would keep a pointer to freed storage.
        if (TransformChangeDispatch* dispatch = GetTransformChangeDispatch())
            dispatch->RemoveFromQueue(slots.source);
        DestroyTransformHierarchy(slots.source);
    }

    // A subtree that becomes a root takes its slots into a hierarchy of its own. Without memory
    // for one it stays where it is (already reported).
    void SplitIntoOwnHierarchy(const SubtreeSlots& slots, Transform* transform, Transform* oldParent)
    {
        // The new hierarchy gets exactly as many slots as the subtree has transforms: a child with
        // one grandchild gets a capacity of 2.
        TransformHierarchy* fresh = CreateTransformHierarchy(static_cast<uint32_t>(slots.count), transform->GetMemoryLabel());
        if (fresh == nullptr)
            return;
        // The values are copied out before the source range is unlinked and freed. After that the
        // old parent's count drops by the subtree size, and the transforms are bound from slot 0,
        // where the new root now is.
        fresh->CopySubtreeToNew(*slots.source, slots.first, ~uint64_t(0), 0, ~0u, false);
        slots.source->UnlinkRange(slots.first, slots.last);
        slots.source->FreeRange(slots.first, slots.last);
        slots.source->AddToDeepChildCounts(oldParent->GetSlot(), -slots.count);
        fresh->BindTransforms(0);
    }

    // Old and new parent share the hierarchy: the slots are relinked in place.
    void MoveWithinHierarchy(const SubtreeSlots& slots, Transform* oldParent, Transform* newParent, int32_t insertAfter)
    {
        // The slots keep their numbers and their contents here; their place in the order and the
        // counts change. Ancestors common to both parents first lose the subtree's count and then
        // regain it, so they end up unchanged.
        slots.source->UnlinkRange(slots.first, slots.last);
        slots.source->AddToDeepChildCounts(oldParent->GetSlot(), -slots.count);
        slots.source->InsertRangeAfter(insertAfter, slots.first, slots.last);
        slots.source->AddToDeepChildCounts(newParent->GetSlot(), slots.count);
        slots.source->BindTransforms(slots.first);
    }

    // From one parent's hierarchy to another's: copied over, then freed at the source.
    void MoveAcrossHierarchies(const SubtreeSlots& slots, Transform* oldParent, Transform* newParent, int32_t insertAfter)
    {
        TransformHierarchy* target = newParent->GetHierarchy();
        int32_t copiedFirst = -1, copiedLast = -1;
        // The copy must precede FreeRange, since it reads the source slots. The old parent's count
        // is lowered in the source and the new parent's raised in the target, as the two trees
        // share no ancestors.
        target->CopySubtreeInto(*slots.source, slots.first, &copiedFirst, &copiedLast, ~uint64_t(0), 0, ~0u, false);
        slots.source->UnlinkRange(slots.first, slots.last);
        slots.source->AddToDeepChildCounts(oldParent->GetSlot(), -slots.count);
        slots.source->FreeRange(slots.first, slots.last);
        target->InsertRangeAfter(insertAfter, copiedFirst, copiedLast);
        target->AddToDeepChildCounts(newParent->GetSlot(), slots.count);
        target->BindTransforms(copiedFirst);
    }

    // Moves the subtree's slots to follow its new links; returns the hierarchy change it was.
    uint32_t MoveSubtreeSlots(Transform* transform, Transform* oldParent, Transform* newParent, int32_t insertAfter)
    {
        // Picks the storage operation from the two parents. They cannot both be null, because
        // SetParent returns early when old and new parent are equal, so a former root has a new
        // parent here. Only a move inside one hierarchy is reported as a plain re-parenting.
        const int32_t first = transform->GetSlot();
        const SubtreeSlots slots{transform->GetHierarchy(), first, Transform::GetLastDescendantSlot(transform),
            static_cast<int32_t>(transform->GetHierarchy()->m_DeepChildCounts[first])};
        if (oldParent == nullptr)
            MergeRootHierarchyInto(slots, newParent, insertAfter);
        else if (newParent == nullptr)
            SplitIntoOwnHierarchy(slots, transform, oldParent);
        else if (newParent->GetHierarchy() == slots.source)
        {
            MoveWithinHierarchy(slots, oldParent, newParent, insertAfter);
            return kHierarchyChangeReparented;
        }
        else
            MoveAcrossHierarchies(slots, oldParent, newParent, insertAfter);
        return kHierarchyChangeReparentedAcross;
    }

    // Marks the moved subtree changed, puts the kept pose back and tells the change systems.
    void DispatchMovedSubtree(Transform* transform, Transform* oldParent, Transform* newParent, const KeptWorldPose& pose, uint32_t kind)
    {
        // The reference is read after the move, since the subtree may now live in another
        // hierarchy under another slot.
        TransformHierarchyRef ref = transform->GetTransformHierarchyRef();
        ref.hierarchy->SetSubtreeChanged(ref.index, InterestMask(kTransformInterestPosition | kTransformInterestRotation |
            kTransformInterestScale | kTransformInterestParent));
        Queue(ref);
        // SetWorldPose converts through the parent stored in the hierarchy, so it can only run
        // once the slots follow the new links. The rectangle is restored after it, on top of the
        // restored pose.
        if (pose.keepPose)
            Transform::SetWorldPose(ref, pose.position, pose.rotation, pose.scale);
        if (pose.keepRect)
            transform->RestoreWorldRect(pose.rectPosition, pose.rectSize, true);
        // SetWorldPose marks changes but does not queue the hierarchy, so it is queued again once
        // the pose and the rectangle are back.
        Queue(ref);
        NotifySubtree(ref, kind);
        if (oldParent != nullptr && oldParent->GetHierarchy() != nullptr)
            NotifyAncestors(oldParent->GetTransformHierarchyRef(), kHierarchyChangeChildrenChanged);
        if (newParent != nullptr)
            NotifyAncestors(newParent->GetTransformHierarchyRef(), kHierarchyChangeChildrenChanged);
    }

    void AnnounceParentChange(Transform* transform, Transform* oldParent, Transform* newParent)
    {
        // Activation is refreshed before the messages, so a subtree moved under an inactive parent
        // has already been deactivated when they are sent. The moved subtree hears first, then the
        // old parent, then the new one.
        if (GameObject* gameObject = transform->GetGameObjectPtr())
            gameObject->RefreshActivation();
        MessageData empty = {nullptr, 0, 0};
        transform->SendMessageToSelfAndChildren(kTransformParentChanged, &empty);
        if (oldParent != nullptr)
            SendChildrenChanged(oldParent);
        if (newParent != nullptr)
            SendChildrenChanged(newParent);
    }

    // A former root leaves its scene's root list; a new root joins the scene of the tree it left
    // (or the active scene).
    void UpdateSceneRoots(Transform* transform, Transform* oldParent, Transform* newParent)
    {
        // A null old parent implies a new one, as equal parents were dealt with earlier, so the
        // former root just leaves its list.
        if (oldParent == nullptr)
        {
            RemoveRootFromScene(*transform);
            return;
        }
        // A move from one parent to another touches no root list.
        if (newParent != nullptr)
            return;
        // Climbs from the old parent to the first transform linked into a root list, or to the
        // topmost one. The scene found there is the one the new root joins.
        Transform* top = oldParent;
        while (top->GetRootListNode().previous == nullptr && top->GetParent() != nullptr)
            top = top->GetParent();
        Scene* scene = top->GetSceneInternal();
        if (scene == nullptr && GetSceneManager() != nullptr)
            scene = GetSceneManager()->GetActiveScene();
        // The parent is checked again because message handlers have run since the links were
        // changed and may have given the transform a parent.
        if (transform->GetParent() == nullptr && transform->CanBeSceneRoot() && scene != nullptr)
            scene->AddRoot(*transform);
    }
}

// Returns true when the transform already has the wanted parent, without sending messages, and
// false when the move is refused, with nothing changed. Otherwise the order is fixed: announce,
// equalize storage, capture the pose, change the links, move the slots, restore the pose, announce
// again and update the scene's roots.
bool Transform::SetParent(Transform* transform, Transform* newParent, uint32_t options)
{
    Transform* oldParent = transform->m_Father;
    if (newParent == oldParent)
        return true;
    if (!CanChangeParent(transform, newParent))
        return false;

    MessageData empty = {nullptr, 0, 0};
    transform->SendMessageToSelfAndChildren(kBeforeTransformParentChanged, &empty);
    ShareHierarchyStorage(transform, newParent);

    // Read after ShareHierarchyStorage, which may just have given the transform its storage.
    const bool attached = transform->m_TransformData.hierarchy != nullptr;
    // Without the kWorldPositionStays bit the local values are kept. For a child at local x 1
    // moved under a parent at x 10, the bit gives local -9 and world 1; without it local stays 1
    // and world becomes 11.
    const KeptWorldPose pose = CaptureWorldPose(transform, attached && (options & kWorldPositionStays) != 0);
    const int32_t insertAfter = RelinkToParent(transform, oldParent, newParent, attached);
    // Slots move when the transform has storage and the new parent, if there is one, has it too.
    // Otherwise the links alone have changed.
    if (attached && (newParent == nullptr || newParent->m_TransformData.hierarchy != nullptr))
    {
        const uint32_t kind = MoveSubtreeSlots(transform, oldParent, newParent, insertAfter);
        DispatchMovedSubtree(transform, oldParent, newParent, pose, kind);
    }

    AnnounceParentChange(transform, oldParent, newParent);
    UpdateSceneRoots(transform, oldParent, newParent);
    return true;
}

void Transform::DetachChildren()
{
    // A successful SetParent removes entry 0 from the list, so the loop ends when the list is
    // empty. A refusal leaves the list as it was, and going on would repeat the same call forever.
    while (!m_Children.empty())
    {
        if (!SetParent(m_Children[0], nullptr, kWorldPositionStays))
            return;
    }
}

void Transform::SetSiblingIndex(Transform* transform, uint32_t index, bool notify)
{
    // Roots have no parent list to be ordered in, so the call does nothing for them.
    Transform* parent = transform->m_Father;
    if (parent == nullptr)
        return;
    dynamic_array<Transform*>& children = parent->m_Children;
    // Already in place: no slots move and no message goes out.
    if (index < children.size() && children[index] == transform)
        return;
    const size_t count = children.size();
    // Clamps to the last position, counted before the removal. With 3 children, index 0x7FFFFFFF
    // gives 2; after the removal 2 entries remain, so inserting at 2 appends. The test for 0 keeps
    // count - 1 from wrapping.
    const size_t target = count == 0 ? 0 : (index < count - 1 ? index : count - 1);
    RemoveChild(*parent, transform);
    children.insert(children.begin() + target, transform);

    TransformHierarchy* hierarchy = transform->m_TransformData.hierarchy;
    if (hierarchy == nullptr)
        return;
    const int32_t first = transform->m_TransformData.index;
    const int32_t last = GetLastDescendantSlot(transform);
    // The subtree's slots belong right behind the parent's own slot when it becomes the first
    // child, otherwise behind the whole subtree of the sibling now before it. Using that sibling's
    // own slot would split its descendants from it.
    const int32_t after = target == 0 ? parent->m_TransformData.index : GetLastDescendantSlot(children[target - 1]);
    hierarchy->UnlinkRange(first, last);
    hierarchy->InsertRangeAfter(after, first, last);
    // Without notify the child list and the slots have still moved; the change marks, the queueing
    // and the message are left out.
    if (!notify)
        return;
    NotifyAncestors(parent->m_TransformData, kHierarchyChangeChildrenChanged);
    hierarchy->SetSubtreeChanged(first, InterestMask(kTransformInterestSiblingOrder));
    Queue(transform->m_TransformData);
    SendChildrenChanged(parent);
}

// Mode 1 does the whole job: it announces the destruction, frees the subtree's slots and tells the
// parent. Other modes just take the transform out of the parent's child list. The parent link of
// the transform itself is not cleared.
void Transform::DetachFromParentForDestroy(Transform* transform, int mode)
{
    const bool attached = transform->m_TransformData.hierarchy != nullptr;
    // Sent first, while the slots can still be read, and also for a root, which returns right
    // after it.
    if (mode == 1 && attached)
        NotifySubtree(transform->m_TransformData, kHierarchyChangeWillDestroy);
    Transform* parent = transform->m_Father;
    if (parent == nullptr)
        return;
    RemoveChild(*parent, transform);
    if (mode != 1)
        return;
    if (attached && parent->m_TransformData.hierarchy == transform->m_TransformData.hierarchy)
    {
        TransformHierarchy* hierarchy = transform->m_TransformData.hierarchy;
        const int32_t first = transform->m_TransformData.index;
        const int32_t last = GetLastDescendantSlot(transform);
        // The count is read before FreeRange gives the slots back, and is then taken off the
        // parent's side.
        const int32_t count = static_cast<int32_t>(hierarchy->m_DeepChildCounts[first]);
        hierarchy->UnlinkRange(first, last);
        hierarchy->FreeRange(first, last);
        hierarchy->AddToDeepChildCounts(parent->m_TransformData.index, -count);
        NotifyAncestors(parent->m_TransformData, kHierarchyChangeChildrenChanged);
    }
    SendChildrenChanged(parent);
}

namespace
{
    // Infinity and NaN (all exponent bits set) become 0.
    float FiniteOrZero(float value)
    {
        // Copying the bits out with memcpy avoids reading a float through an integer pointer,
        // which the language does not allow.
        uint32_t bits;
        std::memcpy(&bits, &value, sizeof(bits));
        return (bits & 0x7F800000u) == 0x7F800000u ? 0.0f : value;
    }
}

void Transform::CheckConsistency()
{
    Component::CheckConsistency();
    Quaternionf& q = m_LocalRotation;
    // Non-finite parts are cleared before the length is taken, since one infinity or NaN would
    // spoil the whole division. A stored (inf, 0, 0, 1) becomes (0, 0, 0, 1) and needs no scaling.
    q = Quaternionf(FiniteOrZero(q.x), FiniteOrZero(q.y), FiniteOrZero(q.z), FiniteOrZero(q.w));
    m_LocalPosition = Vector3f(FiniteOrZero(m_LocalPosition.x), FiniteOrZero(m_LocalPosition.y), FiniteOrZero(m_LocalPosition.z));
    m_LocalScale = Vector3f(FiniteOrZero(m_LocalScale.x), FiniteOrZero(m_LocalScale.y), FiniteOrZero(m_LocalScale.z));
    const float length = Magnitude(q);
    // Too short to have a direction, so it becomes the identity instead of being divided by almost
    // 0. Lengths within 1e-5 of 1 are left bit for bit as stored: a w of 1.000005 stays, a w of 2
    // becomes 1.
    if (length < 1e-5f)
        q = Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
    else if (std::fabs(length - 1.0f) >= 1e-5f)
        q = q / length;

    // FindChildEntry gives the list size when there is no entry. The child's own parent link
    // decides here, so a missing entry is appended to the parent's list.
    if (m_Father != nullptr && m_Father->FindChildEntry(this) == m_Father->m_Children.size())
        m_Father->m_Children.push_back(this);
    RepairChildList(kChildListLinked);
}

namespace
{
    // The marks of a child list's entries: another entry names the same child, earlier (the entry
    // is a repeat to drop) or later (the entry is the first of several, the one kept).
    enum ChildEntryMark : uint8_t
    {
        kOnlyEntryOfChild = 0,
        kFirstOfRepeatedChild = 1,
        kRepeatOfChild = 2,
    };

    // Lists of a few entries are compared pairwise; longer ones through a sorted copy.
    bool HasRepeatedEntry(const dynamic_array<Transform*>& list)
    {
        // At 16 entries the pairwise search makes at most 120 comparisons and needs no temporary
        // memory.
        constexpr size_t kMostComparedPairwise = 16;
        const size_t count = list.size();
        if (count < 2)
            return false;
        if (count <= kMostComparedPairwise)
        {
            for (size_t i = 0; i < count; ++i)
                for (size_t j = i + 1; j < count; ++j)
                    if (list[i] == list[j])
                        return true;
            return false;
        }
        dynamic_array<Transform*> sorted(kMemTempAlloc);
        sorted.assign(list.begin(), list.end());
        // Equal pointers end up side by side in the copy, so one pass over neighbours finds a
        // repeat. The list itself keeps its order.
        std::sort(sorted.begin(), sorted.end(), std::less<Transform*>());
        return std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end();
    }

    // Entries sorted by child, then by place: in each run of one child the first place is kept.
    // A list whose every entry repeats one child stays n log n, where a search per entry would not.
    void MarkRepeatedEntries(const dynamic_array<Transform*>& list, dynamic_array<uint8_t>& marks)
    {
        struct Entry
        {
            Transform* child;
            size_t place;
        };
        const size_t count = list.size();
        dynamic_array<Entry> sorted(kMemTempAlloc);
        sorted.resize_uninitialized(count);
        for (size_t i = 0; i < count; ++i)
            sorted[i] = Entry{list[i], i};
        // The place breaks ties, so each run starts with the earliest entry of its child. For the
        // list x, y, x with x sorting first, the order is (x,0), (x,2), (y,1), and the marks by
        // place are first, only, repeat.
        std::sort(sorted.begin(), sorted.end(), [](const Entry& a, const Entry& b) {
            return a.child != b.child ? std::less<Transform*>()(a.child, b.child) : a.place < b.place;
        });
        marks.resize_initialized(count, kOnlyEntryOfChild);
        for (size_t i = 0; i < count;)
        {
            // The inner loop marks the rest of the run and leaves j at the start of the next one,
            // so both loops together pass over the entries once.
            size_t j = i + 1;
            for (; j < count && sorted[j].child == sorted[i].child; ++j)
                marks[sorted[j].place] = kRepeatOfChild;
            if (j != i + 1)
                marks[sorted[i].place] = kFirstOfRepeatedChild;
            i = j;
        }
    }
}

// Drops bad entries and keeps the order of the rest. Just after reading, the children's parent
// links are not compared and repeats get one report on this transform. Once linked, entries with
// another parent go too, and each repeated child is reported by itself.
void Transform::RepairChildList(ChildListStage stage)
{
    const bool justRead = stage == kChildListJustRead;
    // Stays empty when nothing is repeated, which the loop below reads as "only entry" for all
    // children.
    dynamic_array<uint8_t> marks(kMemTempAlloc);
    if (HasRepeatedEntry(m_Children))
        MarkRepeatedEntries(m_Children, marks);
    bool droppedRepeats = false;
    size_t kept = 0;
    // Compacts in place: kept is never ahead of i, so no unread entry is overwritten, and the
    // marks still match because they go by original place. For a, b, a, null and a child of
    // another parent, a and b stay and three reports are made.
    for (size_t i = 0; i < m_Children.size(); ++i)
    {
        Transform* child = m_Children[i];
        // These two depend on the child alone: every entry of a child dropped here goes alike.
        if (child == nullptr || (justRead && child == this))
        {
            ErrorStringObject(kChildNotLoadedMessage, GetInstanceID());
            continue;
        }
        if (!justRead && child->m_Father != this)
        {
            ErrorStringObject(kChildHasAnotherParentMessage, child->GetInstanceID());
            continue;
        }
        const uint8_t mark = marks.empty() ? uint8_t(kOnlyEntryOfChild) : marks[i];
        if (mark == kRepeatOfChild)
        {
            droppedRepeats = true;
            continue;
        }
        // Reported at the entry that is kept, so a child listed five times still gives one report.
        if (mark == kFirstOfRepeatedChild && !justRead)
            ErrorStringObject(kChildLinkedMultipleTimesMessage, child->GetInstanceID());
        m_Children[kept++] = child;
    }
    if (kept != m_Children.size())
        m_Children.resize_uninitialized(kept);
    if (droppedRepeats && justRead)
        ErrorStringObject(kChildLinkedMultipleTimesMessage, GetInstanceID());
}

// ---------------------------------------------------------------------------------------------
// World pose

void Transform::WorldToParentSpace(TransformHierarchyRef ref, Vector3f& position, Quaternionf& rotation)
{
    // Both values are converted in place. The reference names the parent whose space is wanted,
    // not the transform being set.
    InverseTransformPointFromRoot(*ref.hierarchy, ref.index, position);
    InverseTransformRotationFromRoot(ref, rotation);
}

// Stores local values that give the wanted world pose under the current parent, and returns
// whether any of them changed. It marks the subtree changed but leaves queueing to the caller.
bool Transform::SetWorldPose(TransformHierarchyRef ref, const Vector3f& worldPosition, const Quaternionf& worldRotation, const Matrix3x3f& worldScale)
{
    TransformHierarchy& h = *ref.hierarchy;
    const int32_t s = ref.index;
    const int32_t parent = h.m_ParentIndices[s];
    Vector3f position = worldPosition;
    Quaternionf rotation = worldRotation;
    // A root has a negative parent index, and its world values are its local values.
    if (parent >= 0)
        WorldToParentSpace(TransformHierarchyRef{ref.hierarchy, parent}, position, rotation);
    // Needed for the conjugate below, which is the inverse only for a unit quaternion. An all-zero
    // rotation becomes the identity.
    rotation = NormalizeQuaternionSafe(rotation);

    TransformLocalTRS& local = h.m_LocalTransforms[s];
    // Compared exactly and before the values are overwritten, so setting the same pose twice marks
    // nothing the second time.
    const bool positionChanged = local.position.x != position.x || local.position.y != position.y || local.position.z != position.z;
    const bool rotationChanged = local.rotation.x != rotation.x || local.rotation.y != rotation.y ||
        local.rotation.z != rotation.z || local.rotation.w != rotation.w;
    local.position = Vector4f(position.x, position.y, position.z, 0.0f);
    local.rotation = rotation;
    // A rotation alone also marks the position, since turning a transform moves its descendants.
    if (positionChanged || rotationChanged)
        h.SetSubtreeChanged(s, h.m_PositionInterest | (rotationChanged ? h.m_RotationInterest : 0));

    Matrix3x3f world;
    // The scale is recovered in matrices: world rotation times world scale, then the parent's
    // rotation and scale undone, then the new local rotation undone. What is left is the local
    // scale, possibly with shear.
    QuaternionToMatrix3x3(worldRotation, world);
    world *= worldScale;
    Matrix3x3f localRS = world;
    if (parent >= 0)
    {
        localRS = CalculateInverseGlobalRotationScaleMatrix(h, parent);
        localRS *= world;
    }
    Matrix3x3f inverseRotation;
    QuaternionToMatrix3x3(Conjugate(rotation), inverseRotation);
    inverseRotation *= localRS;
    // A local scale has three numbers, so the diagonal is taken and any shear off it is dropped.
    // For a root with no rotation and world scale (2, 3, 4) the diagonal is just that.
    const Vector3f scale(inverseRotation.Get(0, 0), inverseRotation.Get(1, 1), inverseRotation.Get(2, 2));
    const bool scaleChanged = local.scale.x != scale.x || local.scale.y != scale.y || local.scale.z != scale.z;
    if (scaleChanged)
    {
        // The fourth component is carried over, as it is not part of the scale being set.
        local.scale = Vector4f(scale.x, scale.y, scale.z, local.scale.w);
        h.UpdateScaleKind(s);
        // A new scale also shifts descendants and can alter their world rotation, for instance
        // when it mirrors, so all three interests are marked.
        h.SetSubtreeChanged(s, h.m_ScaleInterest | h.m_RotationInterest | h.m_PositionInterest);
    }
    return positionChanged || rotationChanged || scaleChanged;
}
