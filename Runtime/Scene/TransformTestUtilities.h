// Test helpers for transform hierarchies: a tree of transforms owned by a test, structural moves
// made of the storage's own steps, and the consistency checker every structural test runs.
#pragma once

#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/TypeRegistry.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Scene/TransformChangeDispatch.h"

#include <algorithm>
#include <set>
#include <sstream>
#include <string>
#include <vector>

// The engine classes numbered and Transform's class callback run, as in the player.
inline void EnsureTransformClasses()
{
    // Runs the registration once for all trees of the process; the classes have to be registered
    // before they can be numbered.
    if (!kTypeRecordTransform.HasValidRuntimeTypeIndex())
    {
        RegisterCoreClasses();
        GetTypeRegistry()->AssignRuntimeTypeIndices();
    }
    // Tested apart from the numbering, so the callback also runs when the classes were numbered
    // elsewhere. -1 means that the system has not been registered yet.
    if (Transform::GetTransformChangedSystem() == -1)
        Transform::InitializeClass();
}

// Owns the transforms a test makes; links are set directly, hierarchies by the code under test.
class TransformTree
{
public:
    TransformTree() { EnsureTransformClasses(); }
    ~TransformTree()
    {
        // Roots own their hierarchies; children only drop their pointers.
        for (Transform* transform : m_Transforms)
            transform->CleanupBeforeDestroy();
        // Deleting is a second pass, so while any transform is cleaned up its parent and children
        // are still live objects.
        for (Transform* transform : m_Transforms)
            DeleteObject(transform);
    }

    // Sets links only. The caller loads the root once the tree is complete, as MakeBuilt does, and
    // that builds the hierarchy.
    Transform* Make(Transform* parent = nullptr)
    {
        Transform* transform = KAVRI_NEW(Transform, kMemBaseObject)(kMemBaseObject);
        // Registered, so that references to it resolve.
        Object::AssignInstanceID(transform);
        if (parent != nullptr)
        {
            // Both directions are needed: RootOf climbs the parent links, while PreOrder descends
            // through the child lists.
            transform->SetParentInternal(parent);
            parent->GetChildrenInternal().push_back(transform);
        }
        m_Transforms.push_back(transform);
        return transform;
    }

    // A root with children and grandchildren, then its hierarchy built.
    Transform* MakeBuilt(int children, int grandchildren)
    {
        Transform* root = Make();
        // Each child gets its grandchildren before the next child is made, so All() lists a fresh
        // tree in pre-order. MakeBuilt(2, 3) gives 1 + 2 + 6 = 9 transforms.
        for (int i = 0; i < children; ++i)
        {
            Transform* child = Make(root);
            for (int j = 0; j < grandchildren; ++j)
                Make(child);
        }
        root->OnLoaded();
        return root;
    }

    const std::vector<Transform*>& All() const { return m_Transforms; }

private:
    std::vector<Transform*> m_Transforms;
};

// Gives the transform itself when it has no parent; null is not accepted.
inline Transform* RootOf(Transform* transform)
{
    while (transform->GetParent() != nullptr)
        transform = transform->GetParent();
    return transform;
}

// Appends to the list without clearing it, a parent before its children and siblings in list
// order. The consistency check expects the slot chain to have this same order.
inline void PreOrder(Transform* transform, std::vector<Transform*>& out)
{
    out.push_back(transform);
    for (size_t i = 0; i < transform->GetChildren().size(); ++i)
        PreOrder(transform->GetChildren()[i], out);
}

// Every invariant of the storage for the tree of the given root; empty when all hold.
inline std::string CheckHierarchyConsistency(Transform* root)
{
    std::ostringstream error;
    TransformHierarchy* h = root->GetHierarchy();
    if (root->GetParent() != nullptr)
        return "not a root";
    if (h == nullptr)
        return "root has no hierarchy";
    if (root->GetSlot() != 0)
        return "root is not in slot 0";
    if (h->m_ParentIndices[0] != -1)
        return "parent index of slot 0 is not -1";
    if (h->m_PreviousIndices[0] != -1)
        return "slot 0 has a previous slot";

    std::vector<Transform*> order;
    PreOrder(root, order);
    // A deep child count includes the slot itself, so that of the root equals the size of the
    // tree.
    if (h->m_DeepChildCounts[0] != order.size())
    {
        error << "deep child count of slot 0 is " << h->m_DeepChildCounts[0] << ", tree has " << order.size();
        return error.str();
    }

    std::vector<int32_t> chain;
    // Shared by the chain walk and the free list walk below, so a slot found in both is reported.
    std::set<int32_t> used;
    for (int32_t s = 0; s != -1; s = h->m_NextIndices[s])
    {
        // The range is tested before the slot indexes any array, and a slot met twice ends the
        // walk, so damaged links can neither read outside the storage nor loop forever.
        if (s < 0 || static_cast<uint32_t>(s) >= h->m_Capacity || !used.insert(s).second || chain.size() > h->m_Capacity)
            return "chain leaves the slots or loops";
        if (!chain.empty() && h->m_PreviousIndices[s] != chain.back())
        {
            error << "previous of slot " << s << " is " << h->m_PreviousIndices[s] << ", expected " << chain.back();
            return error.str();
        }
        chain.push_back(s);
    }
    // Must hold before the next loop, which reads the chain and the pre-order list with one index.
    if (chain.size() != order.size())
    {
        error << "chain has " << chain.size() << " slots, tree has " << order.size();
        return error.str();
    }

    for (size_t i = 0; i < chain.size(); ++i)
    {
        const int32_t s = chain[i];
        Transform* transform = order[i];
        if (h->m_Transforms[s] != transform)
        {
            error << "chain position " << i << " (slot " << s << ") holds the wrong transform";
            return error.str();
        }
        if (transform->GetTransformHierarchyRef() != TransformHierarchyRef{h, s})
        {
            error << "transform at slot " << s << " points elsewhere";
            return error.str();
        }
        Transform* father = transform->GetParent();
        int32_t expectedParent = father != nullptr ? father->GetSlot() : -1;
        if (h->m_ParentIndices[s] != expectedParent)
        {
            error << "parent index of slot " << s << " is " << h->m_ParentIndices[s] << ", expected " << expectedParent;
            return error.str();
        }
        // Recounted as one for the slot plus the stored counts of its children, which are checked
        // in their own turn. A transform with two leaves has 1 + 1 + 1 = 3.
        uint32_t deep = 1;
        for (size_t c = 0; c < transform->GetChildren().size(); ++c)
            deep += h->m_DeepChildCounts[transform->GetChildren()[c]->GetSlot()];
        if (h->m_DeepChildCounts[s] != deep)
        {
            error << "deep child count of slot " << s << " is " << h->m_DeepChildCounts[s] << ", expected " << deep;
            return error.str();
        }
        // A subtree is one unbroken run of the chain. At chain position 2 with a count of 3, the
        // last descendant has to be at position 4.
        if (chain[i + deep - 1] != Transform::GetLastDescendantSlot(transform))
        {
            error << "last slot of the run of slot " << s << " is not its last descendant";
            return error.str();
        }
        const Vector4f& scale = h->m_LocalTransforms[s].scale;
        // The kind is stored beside the scale, so a scale written without updating it shows up
        // here.
        if (h->m_ScaleKinds[s] != ComputeScaleKind(scale.x, scale.y, scale.z))
        {
            error << "scale kind of slot " << s << " is stale";
            return error.str();
        }
        uint64_t transformChangedBit = GetTransformChangeDispatch()->GetTransformChangedBit();
        // Each system bit set on a slot must also be set for the whole hierarchy; the
        // transform-changed bit is exempt and masked out first.
        if ((h->m_ChangedMasks[s] & ~transformChangedBit & ~h->m_ChangedSystems) != 0)
        {
            error << "changed mask of slot " << s << " has bits missing from the header";
            return error.str();
        }
    }

    size_t freeCount = 0;
    int32_t previous = -1;
    // Free slots use the same next and previous arrays as the chain, and the first one has -1 as
    // its previous slot.
    for (int32_t s = h->m_FirstFreeSlot; s != -1; s = h->m_NextIndices[s])
    {
        if (s < 0 || static_cast<uint32_t>(s) >= h->m_Capacity || !used.insert(s).second)
            return "free list leaves the slots, loops or shares a used slot";
        if (h->m_PreviousIndices[s] != previous)
        {
            error << "previous of free slot " << s << " is " << h->m_PreviousIndices[s] << ", expected " << previous;
            return error.str();
        }
        previous = s;
        ++freeCount;
    }
    // Finds slots lost from both lists: with a capacity of 8 and 5 slots in the chain, exactly 3
    // must be free.
    if (freeCount + chain.size() != h->m_Capacity)
    {
        error << freeCount << " free and " << chain.size() << " used slots in a capacity of " << h->m_Capacity;
        return error.str();
    }
    return std::string();
}

// Moves using only the storage steps, as re-parenting does: within one hierarchy, out into a
// tree of its own, or a root into another tree (the target made large enough first).
inline void TestMoveSubtree(Transform* transform, Transform* newParent)
{
    // The old parent, the slots and the count are read before any link changes, as the later steps
    // describe the subtree as it was. The count includes the moved transform itself.
    Transform* oldParent = transform->GetParent();
    TransformHierarchy* source = transform->GetHierarchy();
    const int32_t first = transform->GetSlot();
    const int32_t last = Transform::GetLastDescendantSlot(transform);
    const int32_t count = static_cast<int32_t>(source->m_DeepChildCounts[first]);

    if (oldParent != nullptr)
    {
        auto& siblings = oldParent->GetChildrenInternal();
        siblings.erase(std::find(siblings.begin(), siblings.end(), transform));
    }
    // The new parent must not lie inside the moved subtree, or the parent links would form a loop.
    transform->SetParentInternal(newParent);

    if (newParent == nullptr)
    {
        // Becomes a root of a new hierarchy with exactly its size.
        TransformHierarchy* fresh = CreateTransformHierarchy(static_cast<uint32_t>(count), kMemBaseObject);
        // Copied before the source range is freed, since those slots are what the copy reads.
        fresh->CopySubtreeToNew(*source, first, 0, 0, 0, false);
        source->UnlinkRange(first, last);
        source->FreeRange(first, last);
        // The old parent's branch loses the whole subtree, not just one transform.
        source->AddToDeepChildCounts(oldParent->GetSlot(), -count);
        fresh->BindTransforms(0);
        return;
    }

    // A move within one hierarchy reuses its own slots and asks for no extra room; a move from
    // another hierarchy needs room for the whole subtree.
    Transform::EnsureHierarchyCapacity(newParent, oldParent == nullptr || newParent->GetHierarchy() != source ? static_cast<uint32_t>(count) : 0);
    TransformHierarchy* target = newParent->GetHierarchy();
    // Both hierarchies are read after the capacity call, so neither pointer dates from before it.
    source = transform->GetHierarchy();
    // Found before the transform joins the new parent's children; afterwards the last descendant
    // would lie in the moved subtree itself.
    const int32_t insertAfter = Transform::GetLastDescendantSlot(newParent);
    newParent->GetChildrenInternal().push_back(transform);
    if (target == source)
    {
        // The slots stay where they are and only the chain changes. Take root A with children B
        // and D, and C under B. Moving B under D unlinks B and C, leaving A, D, and inserting them
        // after D gives A, D, B, C. The count of A goes from 4 to 2 and back to 4, while D rises
        // from 1 to 3.
        source->UnlinkRange(first, last);
        source->AddToDeepChildCounts(oldParent->GetSlot(), -count);
        source->InsertRangeAfter(insertAfter, first, last);
        source->AddToDeepChildCounts(newParent->GetSlot(), count);
        source->BindTransforms(first);
        return;
    }
    int32_t copiedFirst, copiedLast;
    // The copies may land in any free slots of the target, so their first and last slots are
    // handed back for linking them into the chain.
    target->CopySubtreeInto(*source, first, &copiedFirst, &copiedLast, 0, 0, 0, false);
    target->InsertRangeAfter(insertAfter, copiedFirst, copiedLast);
    target->AddToDeepChildCounts(newParent->GetSlot(), count);
    if (oldParent == nullptr)
    {
        // The moved root took its whole hierarchy along, so the source is destroyed instead of
        // trimmed. Binding comes first, so that the transforms refer to the target before the old
        // storage goes away.
        target->BindTransforms(copiedFirst);
        DestroyTransformHierarchy(source);
        return;
    }
    // The rest of the source tree lives on, so the range leaves its chain and the counts of its
    // former ancestors before the slots return to the free list.
    source->UnlinkRange(first, last);
    source->AddToDeepChildCounts(oldParent->GetSlot(), -count);
    source->FreeRange(first, last);
    target->BindTransforms(copiedFirst);
}
