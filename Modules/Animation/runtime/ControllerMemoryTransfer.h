// The stored forms of a controller's memory in every transfer kind: its state machine memories
// ("vector" of "OffsetPtr" to "StateMachineMemory", each with its motion sets' auto weights), the
// layer weights, the parameter values ("OffsetPtr" to "ValueArray") and its two flags; and the
// packed copy, one block of offset pointers that stays valid wherever its bytes are copied.
//
// Reading allocates every array anew through the transfer's allocator (a read memory is many
// blocks, unlike a created one) and bounds every stored count by the bytes left before
// allocating, so damaged data reads short instead of asking for more memory than it could fill.
#pragma once

#include "Modules/Animation/runtime/ControllerRecords.h"
#include "Modules/Animation/runtime/StateMachineRecords.h"
#include "Modules/Animation/runtime/ValueArrayTransfer.h"
#include "Runtime/Serialization/BlobTransfer.h"

template<>
struct SerializeTraits<StateMachineMemory>
{
    static const char* GetTypeString() { return "StateMachineMemory"; }
    static constexpr bool kIsBasicType = false;
    // The motion-set count, seven 32-bit indices and types, seventeen floats, seven flags, padding.
    static constexpr size_t kMinimumStreamSize = 4 + 7 * 4 + 17 * 4 + 8;
    template<class TransferFunction>
    static void Transfer(StateMachineMemory& memory, TransferFunction& transfer)
    {
        TransferBlobOnly(memory.m_MotionSetCount, "m_MotionSetCount", transfer);
        TransferBlobArray(memory.m_MotionSetAutoWeightArray, memory.m_MotionSetCount, "m_MotionSetAutoWeightArray", transfer);
        transfer.Transfer(memory.m_CurrentStateIndex, "m_CurrentStateIndex");
        transfer.Transfer(memory.m_NextStateIndex, "m_NextStateIndex");
        transfer.Transfer(memory.m_ExitStateIndex, "m_ExitStateIndex");
        transfer.Transfer(memory.m_InterruptedStateIndex, "m_InterruptedStateIndex");
        transfer.Transfer(memory.m_TransitionIndex, "m_TransitionIndex");
        transfer.Transfer(memory.m_TransitionSourceStateIndex, "m_TransitionSourceStateIndex");
        transfer.Transfer(memory.m_TransitionType, "m_TransitionType");
        transfer.Transfer(memory.m_CurrentStatePreviousTime, "m_CurrentStatePreviousTime");
        transfer.Transfer(memory.m_NextStatePreviousTime, "m_NextStatePreviousTime");
        transfer.Transfer(memory.m_InterruptedStatePreviousTime, "m_InterruptedStatePreviousTime");
        transfer.Transfer(memory.m_ExitStatePreviousTime, "m_ExitStatePreviousTime");
        transfer.Transfer(memory.m_CurrentStateDuration, "m_CurrentStateDuration");
        transfer.Transfer(memory.m_NextStateDuration, "m_NextStateDuration");
        transfer.Transfer(memory.m_NextStateBaseDuration, "m_NextStateBaseDuration");
        transfer.Transfer(memory.m_ExitStateDuration, "m_ExitStateDuration");
        transfer.Transfer(memory.m_InterruptedStateDuration, "m_InterruptedStateDuration");
        transfer.Transfer(memory.m_CurrentStateSpeedModifier, "m_CurrentStateSpeedModifier");
        transfer.Transfer(memory.m_NextStateSpeedModifier, "m_NextStateSpeedModifier");
        transfer.Transfer(memory.m_ExitStateSpeedModifier, "m_ExitStateSpeedModifier");
        transfer.Transfer(memory.m_InterruptedStateSpeedModifier, "m_InterruptedStateSpeedModifier");
        transfer.Transfer(memory.m_TransitionStartTime, "m_TransitionStartTime");
        transfer.Transfer(memory.m_TransitionTime, "m_TransitionTime");
        transfer.Transfer(memory.m_TransitionDuration, "m_TransitionDuration");
        transfer.Transfer(memory.m_TransitionOffset, "m_TransitionOffset");
        transfer.Transfer(memory.m_InInterruptedTransition, "m_InInterruptedTransition");
        transfer.Transfer(memory.m_InTransition, "m_InTransition");
        transfer.Transfer(memory.m_InDynamicTransition, "m_InDynamicTransition");
        transfer.Transfer(memory.m_ActiveGotoState, "m_ActiveGotoState");
        transfer.Transfer(memory.m_FixedTransition, "m_FixedTransition");
        transfer.Transfer(memory.m_CleanAfterTransition, "m_CleanAfterTransition");
        transfer.Transfer(memory.m_ResetPlayableGraph, "m_ResetPlayableGraph");
        transfer.Align();
    }
};

template<>
struct SerializeTraits<ControllerMemory>
{
    static const char* GetTypeString() { return "ControllerMemory"; }
    static constexpr bool kIsBasicType = false;
    // Two empty arrays, six empty value groups, the first-evaluation word and the playback flag.
    static constexpr size_t kMinimumStreamSize = 37;
    template<class TransferFunction>
    static void Transfer(ControllerMemory& memory, TransferFunction& transfer)
    {
        TransferBlobOnly(memory.m_StateMachineCount, "m_StateMachineCount", transfer);
        TransferBlobArray(memory.m_StateMachineMemory, memory.m_StateMachineCount, "m_StateMachineMemory", transfer);
        TransferBlobOnly(memory.m_LayerCount, "m_LayerCount", transfer);
        TransferBlobArray(memory.m_LayerWeights, memory.m_LayerCount, "m_LayerWeights", transfer);
        transfer.Transfer(memory.m_Values, "m_Values");
        transfer.Transfer(memory.m_FirstEval, "m_FirstEval");
        // No alignment after the flag: the enclosing structure aligns.
        transfer.Transfer(memory.m_InPlayback, "m_InPlayback");
    }
};

// The whole memory laid out as one relocatable block from the allocator (16-aligned), its byte
// size into size when given; a byte copy of the block to any 16-aligned address is a valid
// memory. The block is returned with one Deallocate. Null when it could not be made.
ControllerMemory* PackControllerMemory(ControllerMemory& memory, AnimationAllocator& allocator, uint32_t* size = nullptr);
