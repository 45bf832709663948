// Skeleton checks after reading, creation, copies, lookups, node maps, chains and skeleton masks.
#include "Modules/Animation/runtime/Skeleton.h"

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialization/AnimationAllocator.h"

#include <cstring>
#include <new>

namespace
{
    // Counts and offsets are cleared together, so loops over the counts visit nothing and no
    // offset to rejected data remains. No memory is released here.
    void EmptySkeleton(Skeleton& skeleton)
    {
        skeleton.m_Count = 0;
        skeleton.m_Node.Reset();
        skeleton.m_ID.Reset();
        skeleton.m_AxesCount = 0;
        skeleton.m_AxesArray.Reset();
    }

    // A parent index a whole-skeleton pass may follow: none, or an earlier node.
    bool HasParent(const Node& node, int32_t index)
    {
        // The strict comparison also rules out a node that is its own parent and, when it holds
        // for every node, any loop.
        return node.m_ParentId >= 0 && node.m_ParentId < index;
    }
}

// Runs at the end of reading a Skeleton. The two lengths come as arguments because both arrays are
// read through the single m_Count, which keeps only the last one.
void SkeletonDetail::CheckReadSkeleton(Skeleton& skeleton, uint32_t nodeCount, uint32_t idCount)
{
    if (nodeCount != idCount)
    {
        BlobTransferDetail::ReportSharedCountMismatch("skeleton", nodeCount, idCount);
        EmptySkeleton(skeleton);
        return;
    }
    skeleton.m_Count = nodeCount;
    // A count above zero with a null array is rejected here, before the loop below reads any node.
    bool valid = (skeleton.m_Count == 0 || (!skeleton.m_Node.IsNull() && !skeleton.m_ID.IsNull())) && (skeleton.m_AxesCount == 0 || !skeleton.m_AxesArray.IsNull());
    const Node* nodes = skeleton.m_Node.Get();
    for (uint32_t i = 0; valid && i < skeleton.m_Count; ++i)
    {
        const Node& node = nodes[i];
        // Only -1 means no parent; other negative values are refused. Node 3 may name 0, 1 or 2,
        // but not 3 or 4.
        const bool parentValid = node.m_ParentId == -1 || HasParent(node, int32_t(i));
        const bool axesValid = node.m_AxesId == -1 || (node.m_AxesId >= 0 && uint32_t(node.m_AxesId) < skeleton.m_AxesCount);
        valid = parentValid && axesValid;
    }
    if (!valid)
    {
        ErrorString("The stored skeleton is corrupted: a node's parent or axes index lies outside the skeleton; it is read as empty");
        EmptySkeleton(skeleton);
    }
}

Skeleton* CreateSkeleton(uint32_t nodeCount, uint32_t axesCount, AnimationAllocator& allocator)
{
    // The products are formed in 64 bits so that they cannot wrap before the test. At 8 bytes per
    // node, 536870912 nodes need 4294967296 bytes, one more than the limit, and are refused.
    if (uint64_t(nodeCount) * sizeof(Node) > UINT32_MAX || uint64_t(axesCount) * sizeof(Axes) > UINT32_MAX)
        return nullptr;
    void* header = allocator.Allocate(sizeof(Skeleton), alignof(Skeleton));
    if (header == nullptr)
        return nullptr;
    // The allocator returns raw memory, so the header is constructed in place; this sets its
    // counts to zero before any array exists.
    Skeleton* skeleton = new (header) Skeleton();
    bool complete = true;
    if (nodeCount != 0)
    {
        Node* nodes = static_cast<Node*>(allocator.Allocate(size_t(nodeCount) * sizeof(Node), alignof(Node)));
        uint32_t* ids = static_cast<uint32_t*>(allocator.Allocate(size_t(nodeCount) * sizeof(uint32_t), alignof(uint32_t)));
        // A null array ends the chain before Set is called with it, and a Set that returns false
        // counts as a failure like missing memory.
        complete = nodes != nullptr && ids != nullptr && skeleton->m_Node.Set(nodes) && skeleton->m_ID.Set(ids);
        if (complete)
        {
            for (uint32_t i = 0; i < nodeCount; ++i)
                new (&nodes[i]) Node();
            memset(ids, 0, size_t(nodeCount) * sizeof(uint32_t));
            // Set only once every element is initialised, so a skeleton with a count always has
            // arrays to match.
            skeleton->m_Count = nodeCount;
        }
        else
        {
            allocator.Deallocate(nodes);
            allocator.Deallocate(ids);
            // The arrays were just released through the local pointers. Clearing the offsets keeps
            // DestroySkeleton below from releasing them again.
            skeleton->m_Node.Reset();
            skeleton->m_ID.Reset();
        }
    }
    if (complete && axesCount != 0)
    {
        Axes* axes = static_cast<Axes*>(allocator.Allocate(size_t(axesCount) * sizeof(Axes), alignof(Axes)));
        complete = axes != nullptr && skeleton->m_AxesArray.Set(axes);
        if (complete)
        {
            for (uint32_t i = 0; i < axesCount; ++i)
                new (&axes[i]) Axes();
            skeleton->m_AxesCount = axesCount;
        }
        else
            allocator.Deallocate(axes);
    }
    if (!complete)
    {
        // When only the axes fail, the node and id arrays are already attached to the header and
        // are released along with it.
        DestroySkeleton(skeleton, allocator);
        return nullptr;
    }
    return skeleton;
}

void DestroySkeleton(Skeleton* skeleton, AnimationAllocator& allocator)
{
    if (skeleton == nullptr)
        return;
    // The arrays go first because their offsets are stored in the header, which is released last.
    // The allocator must be the one that supplied these blocks.
    allocator.Deallocate(skeleton->m_Node.Get());
    allocator.Deallocate(skeleton->m_ID.Get());
    allocator.Deallocate(skeleton->m_AxesArray.Get());
    allocator.Deallocate(skeleton);
}

bool CopySkeleton(const Skeleton& source, Skeleton& destination)
{
    // The destination's arrays must hold the source's: copying more would write past them.
    if (destination.m_Count < source.m_Count || destination.m_AxesCount < source.m_AxesCount)
    {
        ErrorString("A skeleton cannot be copied into one with fewer nodes or axes");
        return false;
    }
    // The destination's counts serve as its capacity in the test above, so a smaller source lowers
    // them: after 4 nodes are copied into a skeleton of 10, a later copy of 5 is refused.
    destination.m_Count = source.m_Count;
    for (uint32_t i = 0; i < source.m_Count; ++i)
    {
        destination.m_Node[i] = source.m_Node[i];
        destination.m_ID[i] = source.m_ID[i];
    }
    destination.m_AxesCount = source.m_AxesCount;
    for (uint32_t i = 0; i < source.m_AxesCount; ++i)
    {
        const Axes& from = source.m_AxesArray[i];
        Axes& to = destination.m_AxesArray[i];
        to.m_PreQ = from.m_PreQ;
        to.m_PostQ = from.m_PostQ;
        to.m_Sgn = from.m_Sgn;
        to.m_Limit = from.m_Limit;
        to.m_Length = from.m_Length;
        to.m_Type = from.m_Type;
    }
    return true;
}

int32_t FindIDInOffsetArray(const Skeleton& skeleton, uint32_t id)
{
    const uint32_t* ids = skeleton.m_ID.Get();
    // A skeleton without nodes has a null id array.
    if (ids == nullptr)
        return -1;
    for (uint32_t i = 0; i < skeleton.m_Count; ++i)
    {
        if (ids[i] == id)
            return int32_t(i);
    }
    return -1;
}

int32_t FindAncestorWithID(const Skeleton& skeleton, int32_t node, uint32_t id)
{
    // Parents come before children, so the walk ends within m_Count steps even on a skeleton
    // made by hand with a loop in it.
    for (uint32_t steps = 0; node >= 0 && uint32_t(node) < skeleton.m_Count && steps <= skeleton.m_Count; ++steps)
    {
        // Tested before stepping up, so the starting node itself can be the match.
        if (skeleton.m_ID[node] == id)
            return node;
        node = skeleton.m_Node[node].m_ParentId;
    }
    return -1;
}

// map needs room for source.m_Count entries. Each one is a linear search, so the cost grows with
// the product of the two node counts.
void BuildNodeIndexMap(int32_t* map, const Skeleton& source, const Skeleton& destination)
{
    for (uint32_t i = 0; i < source.m_Count; ++i)
        map[i] = FindIDInOffsetArray(destination, source.m_ID[i]);
}

void InvertNodeIndexMap(int32_t* out, const int32_t* map, const Skeleton& source, const Skeleton& destination)
{
    // Filled first, because destination nodes that no source node maps to are not written by the
    // second loop.
    for (uint32_t j = 0; j < destination.m_Count; ++j)
        out[j] = -1;
    for (uint32_t i = 0; i < source.m_Count; ++i)
    {
        const int32_t j = map[i];
        // Skips source nodes without a counterpart. For three destination nodes, the map {2, -1,
        // 2} gives {-1, -1, 2}: node 2 is set to 0 and then overwritten with 2.
        if (j >= 0 && uint32_t(j) < destination.m_Count)
            out[j] = int32_t(i);
    }
}

// flags needs an entry for each skeleton node. Bits are added to those already there, so several
// chains can be collected in one array.
void FlagNodeChain(const Skeleton& skeleton, int32_t* flags, int32_t node, int32_t stopNode, int32_t bits)
{
    for (uint32_t steps = 0; node >= 0 && uint32_t(node) < skeleton.m_Count && steps <= skeleton.m_Count; ++steps)
    {
        flags[node] |= bits;
        // Tested after the flag is set, so the stop node is flagged too. A stop node that is not
        // on the path lets the walk run on to the root.
        if (node == stopNode)
            return;
        node = skeleton.m_Node[node].m_ParentId;
    }
}

SkeletonMask* CreateSkeletonMask(uint32_t count, const SkeletonMaskElement* elements, AnimationAllocator& allocator)
{
    // The size is checked in 64 bits before anything is allocated, as in CreateSkeleton.
    if (uint64_t(count) * sizeof(SkeletonMaskElement) > UINT32_MAX)
        return nullptr;
    void* header = allocator.Allocate(sizeof(SkeletonMask), alignof(SkeletonMask));
    if (header == nullptr)
        return nullptr;
    SkeletonMask* mask = new (header) SkeletonMask();
    // An empty mask is valid: a header with a zero count and a null offset, and elements is not
    // read.
    if (count == 0)
        return mask;
    SkeletonMaskElement* copy = static_cast<SkeletonMaskElement*>(allocator.Allocate(size_t(count) * sizeof(SkeletonMaskElement), alignof(SkeletonMaskElement)));
    if (copy == nullptr || !mask->m_Data.Set(copy))
    {
        allocator.Deallocate(copy);
        allocator.Deallocate(mask);
        return nullptr;
    }
    // The mask gets its own copy, so the caller's array need not outlive this call.
    for (uint32_t i = 0; i < count; ++i)
        new (&copy[i]) SkeletonMaskElement(elements[i]);
    mask->m_Count = count;
    return mask;
}

void DestroySkeletonMask(SkeletonMask* mask, AnimationAllocator& allocator)
{
    if (mask == nullptr)
        return;
    // The elements are released before the header that holds their offset.
    allocator.Deallocate(mask->m_Data.Get());
    allocator.Deallocate(mask);
}
