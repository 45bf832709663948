// Shared by the ControllerMemoryStream fuzz target and its seed test: the read of a controller
// memory's stream or type-tree form (byte 0 picks which and the byte order), and what is done with
// what was read (its blob, its stream form, its packed copy walked as the evaluator walks it).
#pragma once

#include "Modules/Animation/clips/BlobAllocator.h"
#include "Modules/Animation/runtime/AnimationConstantFuzzTargets.h"
#include "Modules/Animation/runtime/ControllerMemoryTransfer.h"

namespace ControllerMemoryFuzz
{
    // Byte 0: bit 1 the type-tree form (a stored tree precedes the data), bit 7 big-endian data
    // and tree.
    enum : uint8_t
    {
        kTypeTreeBit = 0x02,
        kBigEndianBit = 0x80,
    };

    // Every value a state machine step would read: a sum, so that nothing is skipped.
    inline float Walk(const ControllerMemory& memory)
    {
        float sum = float(memory.m_FirstEval) + (memory.m_InPlayback ? 1.0f : 0.0f);
        for (uint32_t i = 0; i < memory.m_StateMachineCount; ++i)
        {
            const StateMachineMemory* machine = memory.GetStateMachineMemory(i);
            if (machine == nullptr)
                continue;
            sum += machine->m_TransitionTime + float(machine->m_CurrentStateIndex);
            for (uint32_t m = 0; m < machine->m_MotionSetCount && !machine->m_MotionSetAutoWeightArray.IsNull(); ++m)
                sum += machine->m_MotionSetAutoWeightArray[m];
        }
        for (uint32_t i = 0; i < memory.m_LayerCount && !memory.m_LayerWeights.IsNull(); ++i)
            sum += memory.m_LayerWeights[i];
        if (const ValueArray* values = memory.m_Values.Get())
        {
            for (uint32_t i = 0; i < values->m_PositionCount && !values->m_PositionValues.IsNull(); ++i)
                sum += values->m_PositionValues[i].x;
            for (uint32_t i = 0; i < values->m_QuaternionCount && !values->m_QuaternionValues.IsNull(); ++i)
                sum += values->m_QuaternionValues[i].w;
            for (uint32_t i = 0; i < values->m_ScaleCount && !values->m_ScaleValues.IsNull(); ++i)
                sum += values->m_ScaleValues[i].y;
            for (uint32_t i = 0; i < values->m_FloatCount && !values->m_FloatValues.IsNull(); ++i)
                sum += values->m_FloatValues[i];
            for (uint32_t i = 0; i < values->m_IntCount && !values->m_IntValues.IsNull(); ++i)
                sum += float(values->m_IntValues[i]);
            for (uint32_t i = 0; i < values->m_BoolCount && !values->m_BoolValues.IsNull(); ++i)
                sum += values->m_BoolValues[i] ? 1.0f : 0.0f;
        }
        return sum;
    }

    inline void Use(ControllerMemory& memory, AnimationAllocator& allocator)
    {
        AnimationConstantFuzz::WriteForms(memory, allocator);
        if (ControllerMemory* packed = PackControllerMemory(memory, allocator))
        {
            volatile float sum = Walk(*packed);
            (void)sum;
        }
    }

    inline void Run(const uint8_t* data, size_t size)
    {
        AnimationConstantFuzz::WithStoredInput(data, size, kTypeTreeBit, kBigEndianBit, [](uint8_t, auto& read, BlobAllocator& allocator) {
            AnimationConstantFuzz::Root<ControllerMemory>* root = AnimationConstantFuzz::NewRoot<ControllerMemory>(allocator);
            read(*root);
            if (!root->m_Data.IsNull())
                Use(*root->m_Data, allocator);
        });
    }
}
