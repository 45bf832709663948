// The two transform dispatchers: TransformChangeDispatch collects per-system changed bits of queued
// hierarchies on the job workers; TransformHierarchyChangeDispatch delivers structural events.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Containers/HashMap.h"
#include "Runtime/Scene/TransformHierarchy.h"

#include <cstdint>

struct TypeRecord;

// Interest kinds given at registration (bit n selects kind mask n).
enum TransformInterestFlags : uint32_t
{
    kTransformInterestPosition = 0x1,
    kTransformInterestRotation = 0x2,
    kTransformInterestScale = 0x4,
    kTransformInterestExplicit = 0x8,
    kTransformInterestParent = 0x10,
    kTransformInterestSiblingOrder = 0x20,
    kTransformInterestWrittenByAnimation = 0x40,
};

inline constexpr const char kTooManyChangeSystemsMessage[] = "Only up to %d systems are supported in TransformChangeDispatch";
inline constexpr const char kTooManyHierarchyChangeSystemsMessage[] = "TransformHierarchyChangeDispatch only supports up to 31 systems";

// Runs on job workers, several at once; count is 1 .. 32.
typedef void (*TransformChangeBatchCallback)(void* userData, int jobIndex, const TransformHierarchyRef* refs, const uint64_t* changedBits, int count);
typedef void (*TransformChangeCompletionCallback)(void* userData);

class TransformChangeDispatch
{
public:
    static constexpr int kMaxSystems = 64;
    static constexpr int kInterestKindCount = 7;
    static constexpr int kBatchSize = 32;
    static constexpr int kMaxJobs = 16;

    TransformChangeDispatch();
    ~TransformChangeDispatch() = default;
    TransformChangeDispatch(const TransformChangeDispatch&) = delete;
    TransformChangeDispatch& operator=(const TransformChangeDispatch&) = delete;

    static uint64_t SystemBit(int index) { return uint64_t(1) << index; }

    int RegisterSystem(uint32_t interestFlags);
    int RegisterSystemForType(const TypeRecord* type, uint32_t interestFlags);
    void UnregisterSystem(int& systemIndex);
    // Inline: every new hierarchy asks it for constant flags, which then fold into one load
    // (the loop unrolled whole, or the compiler keeps it as a loop of seven tests).
    uint64_t GetInterestMask(uint32_t interestFlags) const
    {
        uint64_t mask = 0;
#pragma GCC unroll 7
        for (int kind = 0; kind < kInterestKindCount; ++kind)
        {
            if ((interestFlags & (1u << kind)) != 0)
                mask |= m_InterestKindMasks[kind];
        }
        return mask;
    }

    void SetSystemInterested(TransformHierarchy* hierarchy, int32_t slot, int systemIndex, bool interested);
    bool GetSystemInterested(const TransformHierarchy* hierarchy, int32_t slot, int systemIndex) const;

    void QueueHierarchy(TransformHierarchyRef ref) { PushHierarchy(ref.hierarchy); }
    void PushHierarchy(TransformHierarchy* hierarchy);
    void RemoveFromQueue(TransformHierarchy* hierarchy);

    void AddInterestForComponent(TransformHierarchy* hierarchy, int32_t slot, const TypeRecord* componentType);
    void RemoveInterestForComponent(TransformHierarchy* hierarchy, int32_t slot, const TypeRecord* componentType);
    void RecomputeInterest(TransformHierarchy* hierarchy, int32_t slot);

    // Delivers and clears the changed bits of the given systems; returns after every job finished.
    void ForEachChangedTransform(uint64_t systems, TransformChangeBatchCallback callback, void* userData, TransformChangeCompletionCallback completion);
    bool ConsumeChanges(uint64_t systems);
    int GetChangedTransforms(int systemIndex, dynamic_array<TransformHierarchyRef>& out);
    int GetChangedTransformsAndMasks(uint64_t systems, dynamic_array<TransformHierarchyRef>& outRefs, dynamic_array<uint64_t>& outMasks);

    uint64_t GetTransformChangedBit() const { return m_TransformChangedBit; }
    void SetTransformChangedBit(uint64_t bit) { m_TransformChangedBit = bit; }
    uint64_t GetChangedSystems() const { return m_ChangedSystems; }
    uint64_t GetUsedSystems() const { return m_UsedSystems; }
    uint64_t GetPerClassSystems() const { return m_PerClassSystems; }
    uint64_t GetClassMask(uint32_t runtimeTypeIndex) const;
    const dynamic_array<TransformHierarchy*>& GetQueuedHierarchies() const { return m_QueuedHierarchies; }
    bool IsPassInProgress() const { return TransformChecks::g_DispatchPassInProgress.load(std::memory_order_relaxed); }

    // One job's share of a pass; public so that the job function can reach it.
    struct JobData;
    static void ProcessQueueRange(JobData* data, int jobIndex);

private:
    uint64_t ClassMaskOf(uint32_t runtimeTypeIndex) const;
    void AddClassMaskBit(uint32_t runtimeTypeIndex, uint64_t bit);
    int CollectChanged(uint64_t systems, dynamic_array<TransformHierarchyRef>& outRefs, dynamic_array<uint64_t>* outMasks);

    uint64_t m_ChangedSystems;
    dynamic_array<TransformHierarchy*> m_QueuedHierarchies;
    uint64_t m_InterestKindMasks[kInterestKindCount];
    uint64_t m_UsedSystems;
    uint64_t m_PerClassSystems;
    HashMap<uint32_t, uint64_t> m_ClassMap;
    // The class map's masks by runtime type index, as far as it was grown: read for every
    // component of every transform whose interest is worked out. Indices past it are looked up in
    // the map.
    dynamic_array<uint64_t> m_ClassMasksByTypeIndex;
    uint64_t m_TransformChangedBit;
};

// Structural event kinds; a system hears a kind when its interest flags AND the kind is not 0.
enum TransformHierarchyChangeKind : uint32_t
{
    kHierarchyChangeSlotsReassigned = 1,
    kHierarchyChangeChildrenChanged = 2,
    kHierarchyChangeReparented = 4,
    kHierarchyChangeReparentedAcross = 5,
    kHierarchyChangeWillDestroy = 8,
};

typedef void (*TransformHierarchyChangeCallback)(const TransformHierarchyRef* refs, int32_t count);

class TransformHierarchyChangeDispatch
{
public:
    static constexpr int kMaxSystems = 31;

    struct SystemEntry
    {
        uint32_t interestFlags;
        TransformHierarchyChangeCallback callback;
    };

    TransformHierarchyChangeDispatch();

    int RegisterSystem(uint32_t interestFlags, TransformHierarchyChangeCallback callback);
    void UnregisterSystem(int& index);
    bool IsRegistered(int index) const;

    void SetSystemInterested(TransformHierarchy* hierarchy, int32_t slot, int index, bool interested);
    bool GetSystemInterested(const TransformHierarchy* hierarchy, int32_t slot, int index) const;

    void NotifySubtree(TransformHierarchy* hierarchy, int32_t slot, uint32_t kind);
    void NotifyAncestors(TransformHierarchy* hierarchy, int32_t slot, uint32_t kind);

    uint32_t GetUsedSystems() const { return m_UsedSystems; }

private:
    // The first registered index after the given one (-1: from the start), kMaxSystems when none:
    // a structural event visits only the systems there are.
    int NextUsedSystem(int after) const;

    uint32_t m_UsedSystems;
    SystemEntry m_Systems[kMaxSystems];
};

// Created by the runtime initialisers (order -2), null outside them.
TransformChangeDispatch* GetTransformChangeDispatch();
TransformHierarchyChangeDispatch* GetTransformHierarchyChangeDispatch();
