// TransformHierarchy: the flat storage of one transform tree (slots in depth-first order, deep
// child counts, parent indices, a free list and the per-slot change bookkeeping), in one block.
#pragma once

#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Utilities/BuildInfo.h"

#include <atomic>
#include <cstdint>

class Transform;
struct TransformHierarchy;

// Checks that catch misuse of the transform storage (a detached transform used, a change while
// a dispatch pass runs). On unless a shipping build turns them off.
#if !defined(KAVRI_NO_TRANSFORM_CHECKS)
#define KAVRI_TRANSFORM_CHECKS 1
#else
#define KAVRI_TRANSFORM_CHECKS 0
#endif

inline constexpr const char kDetachedTransformMessage[] = "Transform operation on a transform that has no hierarchy";
inline constexpr const char kChangeDuringDispatchMessage[] = "Transform hierarchy changed while a transform change dispatch pass is in progress";
inline constexpr const char kHierarchyCapacityTooLargeMessage[] = "Transform hierarchy capacity %u is too large";

// The handle other systems read transform values through; {null, -1} for a detached transform.
struct TransformHierarchyRef
{
    TransformHierarchy* hierarchy;
    int32_t index;

    bool operator==(const TransformHierarchyRef& other) const { return hierarchy == other.hierarchy && index == other.index; }
    bool operator!=(const TransformHierarchyRef& other) const { return !(*this == other); }
};
#if KAVRI_I386_LAYOUT
static_assert(sizeof(TransformHierarchyRef) == 8, "passed by value as two words");
#endif
static_assert(sizeof(TransformHierarchyRef) == 2 * sizeof(void*), "passed by value as two words");

// One slot's local values as three four-float vectors (position w is 0, scale w is unused).
struct alignas(16) TransformLocalTRS
{
    Vector4f position;
    Quaternionf rotation;
    Vector4f scale;
};
static_assert(sizeof(TransformLocalTRS) == 48, "three aligned four-float vectors");

enum TransformScaleKind : uint32_t
{
    kTransformScaleOne = 0,
    kTransformScaleUniform = 1,
    kTransformScaleNonUniform = 2,
    kTransformScaleOddNegative = 4,
};

uint32_t ComputeScaleKind(float x, float y, float z);

struct TransformHierarchy
{
    uint32_t m_Capacity;
    int32_t m_FirstFreeSlot;
    TransformLocalTRS* m_LocalTransforms;
    int32_t* m_ParentIndices;
    uint32_t* m_DeepChildCounts;
    Transform** m_Transforms;
    int32_t m_QueueIndex;
    uint64_t m_ChangedSystems;
    uint64_t m_PositionInterest;
    uint64_t m_RotationInterest;
    uint64_t m_ScaleInterest;
    uint64_t* m_ChangedMasks;
    uint64_t* m_InterestMasks;
    uint32_t* m_HierarchyChangeInterest;
    uint32_t* m_ScaleKinds;
    int32_t* m_NextIndices;
    int32_t* m_PreviousIndices;
    MemLabel m_MemLabel;

    // Structural steps on the two link chains; see the invariants in TransformHierarchy.cpp.
    void ClaimFreeSlotsThrough(int32_t last);
    void UnlinkRange(int32_t first, int32_t last);
    void InsertRangeAfter(int32_t after, int32_t first, int32_t last);
    void FreeRange(int32_t first, int32_t last);
    void AddToDeepChildCounts(int32_t slot, int32_t delta);

    void SetLocalTRS(int32_t slot, const Vector4f& position, const Quaternionf& rotation, const Vector4f& scale);
    void UpdateScaleKind(int32_t slot);

    // Sets, per slot, the given systems that the slot is interested in.
    void SetSubtreeChanged(int32_t slot, uint64_t systems);
    void SetAncestorsChanged(int32_t slot, uint64_t systems);

    uint32_t GetWorldScaleKind(int32_t slot) const;
    // Degrees in the given rotation order; flags position and rotation interest when it changed.
    bool SetLocalEulerAngles(int32_t slot, const Vector3f& degrees, int rotationOrder);

    // Copies the subtree of sourceSlot into free slots of this hierarchy (free-list order).
    void CopySubtreeInto(const TransformHierarchy& source, int32_t sourceSlot, int32_t* outFirst, int32_t* outLast,
        uint64_t keptInterest, uint64_t extraChanged, uint32_t keptHierarchyChangeInterest, bool filter);
    // The same into a fresh hierarchy, whose slots 0 .. n - 1 are claimed first.
    void CopySubtreeToNew(const TransformHierarchy& source, int32_t sourceSlot,
        uint64_t keptInterest, uint64_t extraChanged, uint32_t keptHierarchyChangeInterest, bool filter);

    // Points every transform of the subtree at its slot and recomputes the parent indices.
    void BindTransforms(int32_t firstSlot);

    int32_t GetUsedSlotCount() const { return static_cast<int32_t>(m_DeepChildCounts[0]); }
};

// Null (reported) only when the capacity cannot be represented.
TransformHierarchy* CreateTransformHierarchy(uint32_t capacity, MemLabel label);
void DestroyTransformHierarchy(TransformHierarchy* hierarchy);

namespace TransformChecks
{
    // Raised by the change dispatch for the length of a pass.
    extern std::atomic<bool> g_DispatchPassInProgress;
    bool ReportChangeDuringDispatch();
    bool ReportDetached();

    // True (after reporting) when a dispatch pass is running.
    inline bool IsChangeDuringDispatch()
    {
#if KAVRI_TRANSFORM_CHECKS
        return g_DispatchPassInProgress.load(std::memory_order_relaxed) && ReportChangeDuringDispatch();
#else
        return false;
#endif
    }
    // True (after reporting) when the transform has no hierarchy.
    inline bool IsDetached(const TransformHierarchyRef& ref) { return ref.hierarchy == nullptr && ReportDetached(); }
}
