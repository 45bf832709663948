// The transform hierarchy block: its planning and allocation, the chain and free-list steps, scale
// kinds and change flagging over contiguous runs of the depth-first chain.
//
// Invariants every step keeps: slot 0 is the root (parent -1); the used slots form one chain in
// depth-first pre-order reachable from slot 0 through the next indices, the free slots a second
// chain from the first free slot; a slot's subtree is the run of deep-child-count slots starting
// at it in chain order.
#include "Runtime/Scene/TransformHierarchy.h"

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/SingleBlockAllocator.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Scene/TransformChangeDispatch.h"
#include "Runtime/Utilities/Format.h"

#include <cmath>
#include <cstddef>
#include <cstring>
#include <type_traits>

namespace
{
    inline bool SignBit(float value) { return std::signbit(value); }

    // Everything a slot costs across the per-slot arrays, plus the padding eleven pieces may need.
    constexpr uint64_t kBytesPerSlot = sizeof(TransformLocalTRS) + 4 + 4 + sizeof(Transform*) + 4 + 8 + 8 + 4 + 4 + 4;
    constexpr uint64_t kBlockLimit = 0x7FFFFFFFu;

    // The layout of the last capacity planned on this thread: a loaded scene's root transforms ask
    // for the same few sizes one after another, and planning the eleven pieces cost more than
    // the allocation. Committing a plan again allocates a new block and points it the same way.
    struct HierarchyPlan
    {
        bool planned = false;
        // Set once the plan has committed a block: later blocks are pointed from these offsets
        // without walking the plan's pieces again.
        bool offsetsKnown = false;
        uint32_t capacity = 0;
        TransformHierarchy* committed = nullptr;
        SingleBlockAllocator allocator;
        uint32_t offsets[10] = {};
    };
    thread_local HierarchyPlan t_LastHierarchyPlan;

    // Every per-slot array pointer of a hierarchy, in one fixed order.
    template<class Function>
    void ForEachSlotArray(TransformHierarchy& hierarchy, Function&& function)
    {
        function(hierarchy.m_LocalTransforms, 0);
        function(hierarchy.m_ParentIndices, 1);
        function(hierarchy.m_DeepChildCounts, 2);
        function(hierarchy.m_Transforms, 3);
        function(hierarchy.m_ScaleKinds, 4);
        function(hierarchy.m_ChangedMasks, 5);
        function(hierarchy.m_InterestMasks, 6);
        function(hierarchy.m_HierarchyChangeInterest, 7);
        function(hierarchy.m_NextIndices, 8);
        function(hierarchy.m_PreviousIndices, 9);
    }
}

uint32_t ComputeScaleKind(float x, float y, float z)
{
    // Mirrored an odd number of times: the sign bits decide, so -0 counts as negative.
    if (SignBit(x) != (SignBit(y) != SignBit(z)))
        return kTransformScaleOddNegative | kTransformScaleNonUniform;
    const float epsilon = 1e-4f;
    if (std::fabs(z - x) <= epsilon && std::fabs(x - y) <= epsilon && std::fabs(y - z) <= epsilon)
    {
        if (std::fabs(x - 1.0f) > epsilon && std::fabs(y - 1.0f) > epsilon && std::fabs(z - 1.0f) > epsilon)
            return kTransformScaleUniform;
        return kTransformScaleOne;
    }
    return kTransformScaleNonUniform;
}

TransformHierarchy* CreateTransformHierarchy(uint32_t capacity, MemLabel label)
{
    if (sizeof(TransformHierarchy) + 16 * 12 + static_cast<uint64_t>(capacity) * kBytesPerSlot > kBlockLimit)
    {
        ErrorString(Format(kHierarchyCapacityTooLargeMessage, capacity).c_str());
        return nullptr;
    }

    HierarchyPlan& plan = t_LastHierarchyPlan;
    if (!plan.planned || plan.capacity != capacity)
    {
        plan.allocator = SingleBlockAllocator();
        plan.allocator.Reserve(&plan.committed, 1);
        plan.allocator.Reserve(offsetof(TransformHierarchy, m_LocalTransforms), 0, sizeof(TransformLocalTRS), capacity, 16);
        plan.allocator.Reserve(offsetof(TransformHierarchy, m_ParentIndices), 0, sizeof(int32_t), capacity, 4);
        plan.allocator.Reserve(offsetof(TransformHierarchy, m_DeepChildCounts), 0, sizeof(uint32_t), capacity, 4);
        plan.allocator.Reserve(offsetof(TransformHierarchy, m_Transforms), 0, sizeof(Transform*), capacity, 4);
        plan.allocator.Reserve(offsetof(TransformHierarchy, m_ScaleKinds), 0, sizeof(uint32_t), capacity, 4);
        plan.allocator.Reserve(offsetof(TransformHierarchy, m_ChangedMasks), 0, sizeof(uint64_t), capacity, 8);
        plan.allocator.Reserve(offsetof(TransformHierarchy, m_InterestMasks), 0, sizeof(uint64_t), capacity, 8);
        plan.allocator.Reserve(offsetof(TransformHierarchy, m_HierarchyChangeInterest), 0, sizeof(uint32_t), capacity, 4);
        plan.allocator.Reserve(offsetof(TransformHierarchy, m_NextIndices), 0, sizeof(int32_t), capacity, 4);
        plan.allocator.Reserve(offsetof(TransformHierarchy, m_PreviousIndices), 0, sizeof(int32_t), capacity, 4);
        plan.capacity = capacity;
        plan.planned = true;
        plan.offsetsKnown = false;
    }
    TransformHierarchy* hierarchy = nullptr;
    if (plan.offsetsKnown)
    {
        uint8_t* block = static_cast<uint8_t*>(KavriMalloc(plan.allocator.GetTotalSize(), plan.allocator.GetAlignment(), label, kAllocateOptionNone, __FILE__, __LINE__));
        if (block == nullptr)
            return nullptr;
        hierarchy = reinterpret_cast<TransformHierarchy*>(block);
        ForEachSlotArray(*hierarchy, [&](auto*& array, int piece) {
            array = reinterpret_cast<std::remove_reference_t<decltype(array)>>(block + plan.offsets[piece]);
        });
    }
    else
    {
        plan.committed = nullptr;
        if (!plan.allocator.Commit(label))
            return nullptr;
        hierarchy = plan.committed;
        const uint8_t* block = reinterpret_cast<const uint8_t*>(hierarchy);
        ForEachSlotArray(*hierarchy, [&](auto* array, int piece) {
            plan.offsets[piece] = static_cast<uint32_t>(reinterpret_cast<const uint8_t*>(array) - block);
        });
        plan.offsetsKnown = true;
    }

    hierarchy->m_Capacity = capacity;
    for (uint32_t i = 0; i < capacity; ++i)
    {
        hierarchy->m_NextIndices[i] = static_cast<int32_t>(i) + 1;
        hierarchy->m_PreviousIndices[i] = static_cast<int32_t>(i) - 1;
    }
    if (capacity != 0)
        hierarchy->m_NextIndices[capacity - 1] = -1;
    hierarchy->m_FirstFreeSlot = capacity != 0 ? 0 : -1;
    hierarchy->m_MemLabel = label;
    hierarchy->m_QueueIndex = -1;
    hierarchy->m_ChangedSystems = 0;
    TransformChangeDispatch* dispatch = GetTransformChangeDispatch();
    hierarchy->m_PositionInterest = dispatch != nullptr ? dispatch->GetInterestMask(kTransformInterestPosition) : 0;
    hierarchy->m_RotationInterest = dispatch != nullptr ? dispatch->GetInterestMask(kTransformInterestRotation) : 0;
    hierarchy->m_ScaleInterest = dispatch != nullptr ? dispatch->GetInterestMask(kTransformInterestScale) : 0;
    return hierarchy;
}

void DestroyTransformHierarchy(TransformHierarchy* hierarchy)
{
    // A pass may still be reading it: a reported misuse leaks rather than frees under the jobs.
    if (hierarchy == nullptr || TransformChecks::IsChangeDuringDispatch())
        return;
    if (TransformChangeDispatch* dispatch = GetTransformChangeDispatch())
        dispatch->RemoveFromQueue(hierarchy);
    KAVRI_FREE(hierarchy->m_MemLabel, hierarchy);
}

void TransformHierarchy::ClaimFreeSlotsThrough(int32_t last)
{
    m_FirstFreeSlot = m_NextIndices[last];
    if (m_FirstFreeSlot != -1)
        m_PreviousIndices[m_FirstFreeSlot] = -1;
    m_NextIndices[last] = -1;
}

void TransformHierarchy::UnlinkRange(int32_t first, int32_t last)
{
    int32_t previous = m_PreviousIndices[first];
    int32_t next = m_NextIndices[last];
    m_PreviousIndices[first] = -1;
    m_NextIndices[previous] = next;
    m_NextIndices[last] = -1;
    if (next != -1)
        m_PreviousIndices[next] = previous;
}

void TransformHierarchy::InsertRangeAfter(int32_t after, int32_t first, int32_t last)
{
    int32_t next = m_NextIndices[after];
    m_NextIndices[after] = first;
    m_PreviousIndices[first] = after;
    m_NextIndices[last] = next;
    if (next != -1)
        m_PreviousIndices[next] = last;
}

void TransformHierarchy::FreeRange(int32_t first, int32_t last)
{
    m_NextIndices[last] = m_FirstFreeSlot;
    if (m_FirstFreeSlot != -1)
        m_PreviousIndices[m_FirstFreeSlot] = last;
    // Already -1 for an unlinked run; the head of the free list must not keep a stale link.
    m_PreviousIndices[first] = -1;
    m_FirstFreeSlot = first;
}

void TransformHierarchy::AddToDeepChildCounts(int32_t slot, int32_t delta)
{
    for (int32_t s = slot; s != -1; s = m_ParentIndices[s])
        m_DeepChildCounts[s] = static_cast<uint32_t>(static_cast<int32_t>(m_DeepChildCounts[s]) + delta);
}

void TransformHierarchy::SetLocalTRS(int32_t slot, const Vector4f& position, const Quaternionf& rotation, const Vector4f& scale)
{
    TransformLocalTRS& local = m_LocalTransforms[slot];
    local.position = position;
    local.rotation = rotation;
    local.scale = scale;
    UpdateScaleKind(slot);
}

void TransformHierarchy::UpdateScaleKind(int32_t slot)
{
    const Vector4f& scale = m_LocalTransforms[slot].scale;
    m_ScaleKinds[slot] = ComputeScaleKind(scale.x, scale.y, scale.z);
}

void TransformHierarchy::SetSubtreeChanged(int32_t slot, uint64_t systems)
{
    if (TransformChecks::IsChangeDuringDispatch())
        return;
    uint64_t all = 0;
    int32_t s = slot;
    // The link after the subtree's last slot is not read: for a leaf, the common case, that
    // spares the link array's line.
    for (uint32_t i = 0, n = m_DeepChildCounts[slot]; i < n; ++i)
    {
        uint64_t changed = m_InterestMasks[s] & systems;
        m_ChangedMasks[s] |= changed;
        all |= changed;
        if (i + 1 < n)
            s = m_NextIndices[s];
    }
    m_ChangedSystems |= all;
}

void TransformHierarchy::SetAncestorsChanged(int32_t slot, uint64_t systems)
{
    if (TransformChecks::IsChangeDuringDispatch())
        return;
    uint64_t all = 0;
    for (int32_t s = slot; s != -1; s = m_ParentIndices[s])
    {
        uint64_t changed = m_InterestMasks[s] & systems;
        m_ChangedMasks[s] |= changed;
        all |= changed;
    }
    m_ChangedSystems |= all;
}

uint32_t TransformHierarchy::GetWorldScaleKind(int32_t slot) const
{
    uint32_t mirrored = 0;
    uint32_t other = 0;
    for (int32_t s = slot; s != -1; s = m_ParentIndices[s])
    {
        uint32_t kind = m_ScaleKinds[s];
        mirrored ^= kind & kTransformScaleOddNegative;
        other |= kind & ~static_cast<uint32_t>(kTransformScaleOddNegative);
    }
    uint32_t result = mirrored | other;
    if ((result & kTransformScaleNonUniform) != 0)
        result &= ~static_cast<uint32_t>(kTransformScaleUniform);
    return result;
}

namespace
{
    void CopySlot(TransformHierarchy& destination, int32_t d, const TransformHierarchy& source, int32_t s,
        uint64_t keptInterest, uint64_t extraChanged, uint32_t keptHierarchyChangeInterest, bool filter, uint64_t& allChanged)
    {
        destination.m_LocalTransforms[d] = source.m_LocalTransforms[s];
        destination.m_ScaleKinds[d] = source.m_ScaleKinds[s];
        destination.m_DeepChildCounts[d] = source.m_DeepChildCounts[s];
        destination.m_Transforms[d] = source.m_Transforms[s];
        uint64_t interest = source.m_InterestMasks[s];
        uint64_t changed;
        if (filter)
        {
            interest &= keptInterest;
            changed = (source.m_ChangedMasks[s] | extraChanged) & interest;
            destination.m_HierarchyChangeInterest[d] = source.m_HierarchyChangeInterest[s] & keptHierarchyChangeInterest;
        }
        else
        {
            changed = interest & (source.m_ChangedMasks[s] | extraChanged);
            destination.m_HierarchyChangeInterest[d] = source.m_HierarchyChangeInterest[s];
        }
        destination.m_InterestMasks[d] = interest;
        destination.m_ChangedMasks[d] = changed;
        allChanged |= changed;
    }
}

void TransformHierarchy::CopySubtreeInto(const TransformHierarchy& source, int32_t sourceSlot, int32_t* outFirst, int32_t* outLast,
    uint64_t keptInterest, uint64_t extraChanged, uint32_t keptHierarchyChangeInterest, bool filter)
{
    uint32_t count = source.m_DeepChildCounts[sourceSlot];
    // The caller promises the room; a broken promise must not walk off the free list.
    int32_t probe = m_FirstFreeSlot;
    for (uint32_t i = 1; i < count && probe != -1; ++i)
        probe = m_NextIndices[probe];
    if (count == 0 || probe == -1)
    {
        ErrorString("Transform hierarchy has fewer free slots than the subtree to copy");
        *outFirst = -1;
        *outLast = -1;
        return;
    }

    uint64_t allChanged = 0;
    int32_t first = m_FirstFreeSlot;
    int32_t d = first;
    int32_t last = first;
    int32_t s = sourceSlot;
    for (uint32_t i = 0; i < count; ++i)
    {
        CopySlot(*this, d, source, s, keptInterest, extraChanged, keptHierarchyChangeInterest, filter, allChanged);
        last = d;
        s = source.m_NextIndices[s];
        d = m_NextIndices[d];
    }
    m_ChangedSystems |= allChanged;
    m_FirstFreeSlot = m_NextIndices[last];
    if (m_FirstFreeSlot != -1)
        m_PreviousIndices[m_FirstFreeSlot] = -1;
    m_NextIndices[last] = -1;
    *outFirst = first;
    *outLast = last;
}

void TransformHierarchy::CopySubtreeToNew(const TransformHierarchy& source, int32_t sourceSlot,
    uint64_t keptInterest, uint64_t extraChanged, uint32_t keptHierarchyChangeInterest, bool filter)
{
    uint32_t count = source.m_DeepChildCounts[sourceSlot];
    if (count == 0 || count > m_Capacity || m_FirstFreeSlot != 0)
    {
        ErrorString("Transform hierarchy is too small or not fresh for the subtree to copy");
        return;
    }
    ClaimFreeSlotsThrough(static_cast<int32_t>(count) - 1);
    uint64_t allChanged = 0;
    int32_t s = sourceSlot;
    for (uint32_t d = 0; d < count; ++d)
    {
        CopySlot(*this, static_cast<int32_t>(d), source, s, keptInterest, extraChanged, keptHierarchyChangeInterest, filter, allChanged);
        s = source.m_NextIndices[s];
    }
    m_ChangedSystems |= allChanged;
}

void TransformHierarchy::BindTransforms(int32_t firstSlot)
{
    int32_t s = firstSlot;
    for (uint32_t i = 0, n = m_DeepChildCounts[firstSlot]; i < n; ++i)
    {
        Transform* transform = m_Transforms[s];
        transform->SetTransformHierarchyRefInternal(TransformHierarchyRef{this, s});
        Transform* father = transform->GetParent();
        // Parents precede their children in the chain, so the father is already bound.
        m_ParentIndices[s] = (s == 0 || father == nullptr) ? -1 : father->GetSlot();
        s = m_NextIndices[s];
    }
}

std::atomic<bool> TransformChecks::g_DispatchPassInProgress{false};

bool TransformChecks::ReportChangeDuringDispatch()
{
    KAVRI_REPORT(kChangeDuringDispatchMessage, kLogModeAssert);
    return true;
}

bool TransformChecks::ReportDetached()
{
    KAVRI_REPORT(kDetachedTransformMessage, kLogModeAssert);
    return true;
}
