// The compiled constants of an animator controller: the controller with its layers, state
// machines, states, transitions with their conditions, the entry and exit selector states, and
// the parameter layout with default values. They are blobs that the runtime evaluates in this
// layout (Modules/Animation/runtime/StateMachine.h), with their stored forms in every transfer
// kind; records a reading or writing transfer creates take the defaults below.
#pragma once

#include "Modules/Animation/controllers/BlendTreeConstants.h"
#include "Modules/Animation/runtime/HumanPose.h"
#include "Modules/Animation/runtime/Skeleton.h"
#include "Modules/Animation/runtime/ValueArray.h"
#include "Modules/Animation/runtime/ValueArrayTransfer.h"
#include "Runtime/Serialization/BlobTransfer.h"
#include "Runtime/Serialization/OffsetPtr.h"

#include <cstdint>
#include <new>

// The index-th record of a counted array of offset pointers; null beyond the count or without
// the array.
template<class T>
T* ElementOfOffsetArray(const OffsetPtr<OffsetPtr<T>>& array, uint32_t count, uint32_t index)
{
    // The bound is tested before the array is touched: with a count of 3, index 3 gives null. A
    // record within the count is null too when its own offset pointer is, so callers have to check
    // every result.
    return index < count && !array.IsNull() ? array[index].Get() : nullptr;
}

// The m_ConditionMode of a condition; other values are invalid.
enum ConditionMode : uint32_t
{
    kConditionModeIf = 1,
    kConditionModeIfNot = 2,
    kConditionModeGreater = 3,
    kConditionModeLess = 4,
    // The value 5 is skipped. Modes are stored as numbers, so closing the gap would change the
    // meaning of conditions already written.
    kConditionModeEquals = 6,
    kConditionModeNotEqual = 7,
};

// Which states' transitions may interrupt a running transition.
enum InterruptionSource : int32_t
{
    kInterruptionSourceNone = 0,
    kInterruptionSourceSource = 1,
    kInterruptionSourceDestination = 2,
    kInterruptionSourceSourceThenDestination = 3,
    kInterruptionSourceDestinationThenSource = 4,
};

// Destinations from here on name selector (entry and exit) states.
inline constexpr uint32_t kSelectorStateBase = 30000;
// This value is also greater than kSelectorStateBase, so code that tests for destination >=
// kSelectorStateBase has to rule it out first, or it takes "none" for a selector state.
inline constexpr uint32_t kNoDestination = 0xFFFFFFFFu;

// Shared by both kinds of transition, which reach their conditions through GetCondition. The four
// fields are four bytes each, so the record has no padding and Transfer needs no Align.
struct ConditionConstant
{
    // Held as a plain number, so a read can leave a value here that is not in ConditionMode; the
    // evaluating code has to expect that.
    uint32_t m_ConditionMode = kConditionModeIf;
    uint32_t m_EventID = 0;
    float m_EventThreshold = 0.0f;
    float m_ExitTime = 0.0f;

    static const char* GetTypeString() { return "ConditionConstant"; }
    static constexpr size_t kMinimumStreamSize = 16;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_ConditionMode, "m_ConditionMode");
        transfer.Transfer(m_EventID, "m_EventID");
        transfer.Transfer(m_EventThreshold, "m_EventThreshold");
        transfer.Transfer(m_ExitTime, "m_ExitTime");
    }
};

// Serves two owners: a state for its own transitions and a state machine for its any-state
// transitions. Transfer goes through the fields in their declaration order, so a new field needs
// the matching place there and a new size in the assertions at the end of the header.
struct TransitionConstant
{
    uint32_t m_ConditionConstantCount = 0;
    OffsetPtr<OffsetPtr<ConditionConstant>> m_ConditionConstantArray;
    // Values from kSelectorStateBase up name selector states and kNoDestination names none. The
    // default 0 is neither: it stands for an ordinary state, so a transition without a target must
    // be given kNoDestination explicitly.
    uint32_t m_DestinationState = 0;
    uint32_t m_FullPathID = 0;
    uint32_t m_ID = 0;
    uint32_t m_UserID = 0;
    float m_TransitionDuration = 0.0f;
    float m_TransitionOffset = 0.0f;
    // The default is 0.9 although m_HasExitTime starts false, so this value alone never tells
    // whether the transition has an exit time.
    float m_ExitTime = 0.9f;
    bool m_HasExitTime = false;
    bool m_HasFixedDuration = false;
    int32_t m_InterruptionSource = kInterruptionSourceNone;
    bool m_OrderedInterruption = true;
    bool m_CanTransitionToSelf = false;

    static const char* GetTypeString() { return "TransitionConstant"; }
    static constexpr size_t kMinimumStreamSize = 40;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The count is a field of its own only in blob form. Elsewhere the array carries its
        // length, and reading it through TransferBlobArray fills the count; ReadStoredLeafInfo
        // depends on this, as it passes in a count of 0.
        TransferBlobOnly(m_ConditionConstantCount, "m_ConditionConstantCount", transfer);
        TransferBlobArray(m_ConditionConstantArray, m_ConditionConstantCount, "m_ConditionConstantArray", transfer);
        transfer.Transfer(m_DestinationState, "m_DestinationState");
        transfer.Transfer(m_FullPathID, "m_FullPathID");
        transfer.Transfer(m_ID, "m_ID");
        transfer.Transfer(m_UserID, "m_UserID");
        transfer.Transfer(m_TransitionDuration, "m_TransitionDuration");
        transfer.Transfer(m_TransitionOffset, "m_TransitionOffset");
        transfer.Transfer(m_ExitTime, "m_ExitTime");
        transfer.Transfer(m_HasExitTime, "m_HasExitTime");
        transfer.Transfer(m_HasFixedDuration, "m_HasFixedDuration");
        // The two flags sit at bytes 36 and 37 of the record, and the next four-byte field starts
        // at 40. Without this step, m_InterruptionSource would be transferred from the wrong
        // position in an aligned stream.
        transfer.Align();
        transfer.Transfer(m_InterruptionSource, "m_InterruptionSource");
        transfer.Transfer(m_OrderedInterruption, "m_OrderedInterruption");
        transfer.Transfer(m_CanTransitionToSelf, "m_CanTransitionToSelf");
        transfer.Align();
    }

    const ConditionConstant* GetCondition(uint32_t index) const
    {
        return ElementOfOffsetArray(m_ConditionConstantArray, m_ConditionConstantCount, index);
    }
};

// Carries a destination and conditions but no timing, so nothing here describes a blend.
// m_Destination uses the same ranges as TransitionConstant::m_DestinationState.
struct SelectorTransitionConstant
{
    uint32_t m_Destination = 0;
    uint32_t m_ConditionConstantCount = 0;
    OffsetPtr<OffsetPtr<ConditionConstant>> m_ConditionConstantArray;

    static const char* GetTypeString() { return "SelectorTransitionConstant"; }
    // Four bytes for m_Destination and four for the length of an empty condition array. The
    // separate count adds nothing, as it is transferred in blob form only.
    static constexpr size_t kMinimumStreamSize = 8;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Destination, "m_Destination");
        TransferBlobOnly(m_ConditionConstantCount, "m_ConditionConstantCount", transfer);
        TransferBlobArray(m_ConditionConstantArray, m_ConditionConstantCount, "m_ConditionConstantArray", transfer);
    }

    const ConditionConstant* GetCondition(uint32_t index) const
    {
        return ElementOfOffsetArray(m_ConditionConstantArray, m_ConditionConstantCount, index);
    }
};

// One type covers both entry and exit states, told apart by m_IsEntry. Its transitions are reached
// by position through GetTransition.
struct SelectorStateConstant
{
    uint32_t m_TransitionConstantCount = 0;
    OffsetPtr<OffsetPtr<SelectorTransitionConstant>> m_TransitionConstantArray;
    uint32_t m_FullPathID = 0;
    bool m_IsEntry = false;

    static const char* GetTypeString() { return "SelectorStateConstant"; }
    // Four bytes each for the length of an empty transition array, for m_FullPathID and for
    // m_IsEntry with its padding.
    static constexpr size_t kMinimumStreamSize = 12;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferBlobOnly(m_TransitionConstantCount, "m_TransitionConstantCount", transfer);
        TransferBlobArray(m_TransitionConstantArray, m_TransitionConstantCount, "m_TransitionConstantArray", transfer);
        transfer.Transfer(m_FullPathID, "m_FullPathID");
        transfer.Transfer(m_IsEntry, "m_IsEntry");
        transfer.Align();
    }

    const SelectorTransitionConstant* GetTransition(uint32_t index) const
    {
        return ElementOfOffsetArray(m_TransitionConstantArray, m_TransitionConstantCount, index);
    }
};

namespace ControllerConstantDetail
{
    // Leaf ids of a stored state before version 3: the clip ids of one motion set and the index of
    // its first clip.
    struct LeafInfoConstant
    {
        uint32_t m_IDCount = 0;
        OffsetPtr<uint32_t> m_IDArray;
        // Added to an id's position in m_IDArray to give the clip index, so the order of the ids
        // matters as much as their values.
        uint32_t m_IndexOffset = 0;

        static const char* GetTypeString() { return "LeafInfoConstant"; }
        static constexpr size_t kMinimumStreamSize = 8;
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            TransferBlobOnly(m_IDCount, "m_IDCount", transfer);
            TransferBlobArray(m_IDArray, m_IDCount, "m_IDArray", transfer);
            transfer.Transfer(m_IndexOffset, "m_IndexOffset");
        }
    };

    // The stored leaf table, read into the transfer's allocator beside the state. It keeps its
    // own count: a table stored with another count than the state's index array changes nothing
    // of that array.
    struct StoredLeafInfo
    {
        // Stays 0 when no table is read, which ApplyStoredLeafInfo takes as nothing to convert.
        uint32_t m_Count = 0;
        OffsetPtr<LeafInfoConstant> m_Leaves;
    };
}

// Holds a state's transitions, its blend trees and its playback settings. Reading from a type tree
// also upgrades older layouts: Transfer first reads the fields, then corrects the values whose
// meaning has changed, so the rest of the code sees version 3 data.
struct StateConstant
{
    static constexpr int kVersion = 3;

    uint32_t m_TransitionConstantCount = 0;
    OffsetPtr<OffsetPtr<TransitionConstant>> m_TransitionConstantArray;
    // One entry per motion set: an index into m_BlendTreeConstantArray, or -1.
    uint32_t m_BlendTreeConstantIndexCount = 0;
    OffsetPtr<int32_t> m_BlendTreeConstantIndexArray;
    // Entries of m_BlendTreeConstantIndexArray other than -1 have to be below this count. The two
    // counts are independent, since several motion sets may name the same tree or none.
    uint32_t m_BlendTreeConstantCount = 0;
    OffsetPtr<OffsetPtr<BlendTreeConstant>> m_BlendTreeConstantArray;
    uint32_t m_NameID = 0;
    uint32_t m_PathID = 0;
    uint32_t m_FullPathID = 0;
    uint32_t m_TagID = 0;
    // Parameter ids; 0 means none.
    uint32_t m_SpeedParamID = 0;
    uint32_t m_MirrorParamID = 0;
    uint32_t m_CycleOffsetParamID = 0;
    uint32_t m_TimeParamID = 0;
    float m_Speed = 1.0f;
    float m_CycleOffset = 0.0f;
    bool m_IKOnFeet = true;
    bool m_WriteDefaultValues = true;
    bool m_Loop = false;
    bool m_Mirror = false;

    static const char* GetTypeString() { return "StateConstant"; }
    static constexpr size_t kMinimumStreamSize = 48;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // Set before any field, because the upgrade steps below compare the stored version with
        // fixed numbers. A change in the meaning of a field needs a higher kVersion and an upgrade
        // step of its own.
        transfer.SetVersion(kVersion);
        TransferBlobOnly(m_TransitionConstantCount, "m_TransitionConstantCount", transfer);
        TransferBlobArray(m_TransitionConstantArray, m_TransitionConstantCount, "m_TransitionConstantArray", transfer);
        TransferBlobOnly(m_BlendTreeConstantIndexCount, "m_BlendTreeConstantIndexCount", transfer);
        TransferBlobArray(m_BlendTreeConstantIndexArray, m_BlendTreeConstantIndexCount, "m_BlendTreeConstantIndexArray", transfer);
        [[maybe_unused]] ControllerConstantDetail::StoredLeafInfo* storedLeaves = nullptr;
        // The constexpr test keeps the call from being instantiated for other transfer kinds,
        // which then need no version query. The table is read at this point, but it can be applied
        // only once the blend trees exist.
        if constexpr (GetBlobTransferKind<TransferFunction>() == BlobTransferKind::kTypeTreeRead)
            storedLeaves = ReadStoredLeafInfo(transfer);
        TransferBlobOnly(m_BlendTreeConstantCount, "m_BlendTreeConstantCount", transfer);
        TransferBlobArray(m_BlendTreeConstantArray, m_BlendTreeConstantCount, "m_BlendTreeConstantArray", transfer);
        transfer.Transfer(m_NameID, "m_NameID");
        transfer.Transfer(m_PathID, "m_PathID");
        transfer.Transfer(m_FullPathID, "m_FullPathID");
        transfer.Transfer(m_TagID, "m_TagID");
        transfer.Transfer(m_SpeedParamID, "m_SpeedParamID");
        transfer.Transfer(m_MirrorParamID, "m_MirrorParamID");
        transfer.Transfer(m_CycleOffsetParamID, "m_CycleOffsetParamID");
        transfer.Transfer(m_TimeParamID, "m_TimeParamID");
        transfer.Transfer(m_Speed, "m_Speed");
        transfer.Transfer(m_CycleOffset, "m_CycleOffset");
        transfer.Transfer(m_IKOnFeet, "m_IKOnFeet");
        transfer.Transfer(m_WriteDefaultValues, "m_WriteDefaultValues");
        transfer.Transfer(m_Loop, "m_Loop");
        transfer.Transfer(m_Mirror, "m_Mirror");
        transfer.Align();
        // These steps run last because they overwrite transferred values. Data of version 1 takes
        // both, version 2 takes only the leaf conversion, and version 3 takes neither, since
        // ReadStoredLeafInfo returns null for it.
        if constexpr (GetBlobTransferKind<TransferFunction>() == BlobTransferKind::kTypeTreeRead)
        {
            // The first layout's cycle offsets meant something else.
            if (transfer.IsStoredVersionAtMost(1))
                m_CycleOffset = 0.0f;
            // The order matters: before the transfer of m_BlendTreeConstantArray a new record has
            // no trees, and the conversion would return without changing a node.
            if (storedLeaves != nullptr)
                ApplyStoredLeafInfo(*storedLeaves);
        }
    }

    const TransitionConstant* GetTransition(uint32_t index) const
    {
        return ElementOfOffsetArray(m_TransitionConstantArray, m_TransitionConstantCount, index);
    }

    // Layouts before version 3 stored clip ids in the leaves and a table from ids to clip indices
    // beside them: every leaf whose id the table holds gets the index of the table's last match.
    void ApplyStoredLeafInfo(const ControllerConstantDetail::StoredLeafInfo& stored);

private:
    // Returns null for version 3 data, without an allocator and when the allocation fails. In the
    // last two cases the read still goes on, but the nodes keep their stored clip ids instead of
    // indices.
    template<class TransferFunction>
    static ControllerConstantDetail::StoredLeafInfo* ReadStoredLeafInfo(TransferFunction& transfer)
    {
        AnimationAllocator* allocator = GetTransferAllocator(transfer);
        if (!transfer.IsStoredVersionAtMost(2) || allocator == nullptr)
            return nullptr;
        // The table goes into the allocator and not into a local variable because m_Leaves is a
        // four-byte offset pointer, which cannot be counted on to reach from the stack to an array
        // elsewhere. Nothing here releases the memory; it is left to the allocator.
        void* memory = allocator->Allocate(sizeof(ControllerConstantDetail::StoredLeafInfo), alignof(ControllerConstantDetail::StoredLeafInfo));
        if (memory == nullptr)
            return nullptr;
        // The allocator hands out raw memory, so the constructor has to run before the transfer to
        // give a count of 0 and a null array.
        ControllerConstantDetail::StoredLeafInfo* stored = new (memory) ControllerConstantDetail::StoredLeafInfo();
        // The name is that of the field in the old layout, and has to stay as spelled for the
        // stored table to be found.
        TransferBlobArray(stored->m_Leaves, stored->m_Count, "m_LeafInfoArray", transfer);
        return stored;
    }
};

// Keeps three separate lists: the states, the transitions that belong to no single state, and the
// selector states. Each list has its own count and getter, so an index is valid for one list only.
struct StateMachineConstant
{
    uint32_t m_StateConstantCount = 0;
    OffsetPtr<OffsetPtr<StateConstant>> m_StateConstantArray;
    uint32_t m_AnyStateTransitionConstantCount = 0;
    OffsetPtr<OffsetPtr<TransitionConstant>> m_AnyStateTransitionConstantArray;
    uint32_t m_SelectorStateConstantCount = 0;
    OffsetPtr<OffsetPtr<SelectorStateConstant>> m_SelectorStateConstantArray;
    // The default 0 does not promise that a state exists: in a machine without states, GetState(0)
    // returns null.
    uint32_t m_DefaultState = 0;
    // Says how many motion sets the states are laid out for. Each state still has its own
    // m_BlendTreeConstantIndexCount, which is the bound to check when its index array is read.
    uint32_t m_MotionSetCount = 0;

    static const char* GetTypeString() { return "StateMachineConstant"; }
    static constexpr size_t kMinimumStreamSize = 20;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferBlobOnly(m_StateConstantCount, "m_StateConstantCount", transfer);
        TransferBlobArray(m_StateConstantArray, m_StateConstantCount, "m_StateConstantArray", transfer);
        TransferBlobOnly(m_AnyStateTransitionConstantCount, "m_AnyStateTransitionConstantCount", transfer);
        TransferBlobArray(m_AnyStateTransitionConstantArray, m_AnyStateTransitionConstantCount, "m_AnyStateTransitionConstantArray", transfer);
        TransferBlobOnly(m_SelectorStateConstantCount, "m_SelectorStateConstantCount", transfer);
        TransferBlobArray(m_SelectorStateConstantArray, m_SelectorStateConstantCount, "m_SelectorStateConstantArray", transfer);
        transfer.Transfer(m_DefaultState, "m_DefaultState");
        transfer.Transfer(m_MotionSetCount, "m_MotionSetCount");
    }

    const StateConstant* GetState(uint32_t index) const
    {
        return ElementOfOffsetArray(m_StateConstantArray, m_StateConstantCount, index);
    }
    const TransitionConstant* GetAnyStateTransition(uint32_t index) const
    {
        return ElementOfOffsetArray(m_AnyStateTransitionConstantArray, m_AnyStateTransitionConstantCount, index);
    }
    const SelectorStateConstant* GetSelectorState(uint32_t index) const
    {
        return ElementOfOffsetArray(m_SelectorStateConstantArray, m_SelectorStateConstantCount, index);
    }
};

// Names its state machine by index instead of owning it, so layers can share a machine and differ
// in motion set. With motion set 1 and a state whose index array is {0, -1}, the layer finds no
// blend tree in that state.
struct LayerConstant
{
    uint32_t m_StateMachineIndex = 0;
    uint32_t m_StateMachineMotionSetIndex = 0;
    HumanPoseMask m_BodyMask;
    // Null by default, so test it before use; m_BodyMask, in contrast, is part of the record
    // itself.
    OffsetPtr<SkeletonMask> m_SkeletonMask;
    uint32_t m_Binding = 0;
    int32_t m_LayerBlendingMode = 0;
    float m_DefaultWeight = 1.0f;
    bool m_IKPass = true;
    bool m_SyncedLayerAffectsTiming = false;

    static const char* GetTypeString() { return "LayerConstant"; }
    static constexpr size_t kMinimumStreamSize = 38;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_StateMachineIndex, "m_StateMachineIndex");
        transfer.Transfer(m_StateMachineMotionSetIndex, "m_StateMachineMotionSetIndex");
        transfer.Transfer(m_BodyMask, "m_BodyMask");
        transfer.Transfer(m_SkeletonMask, "m_SkeletonMask");
        transfer.Transfer(m_Binding, "m_Binding");
        // The stored field name includes the cast. Tidying the string to match the member would
        // break the match with data stored under this name.
        transfer.Transfer(m_LayerBlendingMode, "(int&)m_LayerBlendingMode");
        transfer.Transfer(m_DefaultWeight, "m_DefaultWeight");
        transfer.Transfer(m_IKPass, "m_IKPass");
        transfer.Transfer(m_SyncedLayerAffectsTiming, "m_SyncedLayerAffectsTiming");
        // The two flags end at byte 38, and this pads the record to 40.
        transfer.Align();
    }
};

// The root of the constants. A lookup goes from GetLayer through the layer's m_StateMachineIndex
// to GetStateMachine and on to GetState, and each step can return null.
struct ControllerConstant
{
    uint32_t m_LayerCount = 0;
    OffsetPtr<OffsetPtr<LayerConstant>> m_LayerArray;
    uint32_t m_StateMachineCount = 0;
    OffsetPtr<OffsetPtr<StateMachineConstant>> m_StateMachineArray;
    // This pointer and m_DefaultValues have no checked getter, unlike the two arrays, and both
    // start null. Callers have to test them before use.
    OffsetPtr<ValueArrayConstant> m_Values;
    OffsetPtr<ValueArray> m_DefaultValues;

    static const char* GetTypeString() { return "ControllerConstant"; }
    static constexpr size_t kMinimumStreamSize = 8;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferBlobOnly(m_LayerCount, "m_LayerCount", transfer);
        TransferBlobArray(m_LayerArray, m_LayerCount, "m_LayerArray", transfer);
        TransferBlobOnly(m_StateMachineCount, "m_StateMachineCount", transfer);
        TransferBlobArray(m_StateMachineArray, m_StateMachineCount, "m_StateMachineArray", transfer);
        transfer.Transfer(m_Values, "m_Values");
        transfer.Transfer(m_DefaultValues, "m_DefaultValues");
    }

    const LayerConstant* GetLayer(uint32_t index) const
    {
        return ElementOfOffsetArray(m_LayerArray, m_LayerCount, index);
    }
    const StateMachineConstant* GetStateMachine(uint32_t index) const
    {
        return ElementOfOffsetArray(m_StateMachineArray, m_StateMachineCount, index);
    }
};

// Offset pointers are 4 bytes on every build: the same blob images on the product and the host.
static_assert(sizeof(ConditionConstant) == 16 && sizeof(TransitionConstant) == 48, "condition and transition layouts");
// Three four-byte fields make 12. The selector state has 13 bytes of data, padded to 16 for the
// alignment of its integers.
static_assert(sizeof(SelectorTransitionConstant) == 12 && sizeof(SelectorStateConstant) == 16, "selector layouts");
// In a state, three pairs of count and array take 24 bytes, eight ids 32, two floats 8 and four
// flags 4, which makes 68. In a state machine, three pairs and two numbers make 24 + 8 = 32.
static_assert(sizeof(StateConstant) == 68 && sizeof(StateMachineConstant) == 32, "state and state machine layouts");
// m_BodyMask accounts for 12 of the layer's 40 bytes, so a change to HumanPoseMask shows up here
// too. The controller is two pairs of count and array and two single pointers.
static_assert(sizeof(LayerConstant) == 40 && sizeof(ControllerConstant) == 24, "layer and controller layouts");
