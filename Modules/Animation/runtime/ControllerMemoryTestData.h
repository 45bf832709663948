// Test and benchmark helper: a controller memory root whose stored form is exactly the memory's,
// and memories of chosen shape built in a block allocator (so that offsets reach on the host).
#pragma once

#include "Modules/Animation/clips/BlobAllocator.h"
#include "Modules/Animation/runtime/AnimationRecordAllocation.h"
#include "Modules/Animation/runtime/ControllerMemoryTransfer.h"

#include <new>
#include <vector>

namespace ControllerMemoryTest
{
    // A root whose stored form is exactly the memory's.
    struct MemoryRoot
    {
        ControllerMemory m_Memory;
        static const char* GetTypeString() { return "ControllerMemory"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer) { SerializeTraits<ControllerMemory>::Transfer(m_Memory, transfer); }
    };

    template<class T>
    T* NewIn(AnimationAllocator& allocator)
    {
        return new (allocator.Allocate(sizeof(T), alignof(T))) T();
    }

    // A memory of state machines with the motion set counts given, layers and positions, every
    // array in the allocator beside the root.
    inline MemoryRoot* NewMemory(BlobAllocator& allocator, const std::vector<uint32_t>& motionSets, uint32_t layers, uint32_t positions)
    {
        MemoryRoot* root = NewIn<MemoryRoot>(allocator);
        ControllerMemory& memory = root->m_Memory;
        std::vector<StateMachineMemory*> machines;
        for (uint32_t sets : motionSets)
        {
            StateMachineMemory* machine = NewIn<StateMachineMemory>(allocator);
            float* weights = AllocateZeroedElements<float>(sets, allocator, 4);
            machine->m_MotionSetAutoWeightArray.Set(weights);
            machine->m_MotionSetCount = sets;
            for (uint32_t i = 0; i < sets; ++i)
                weights[i] = 0.5f + float(i);
            machine->m_TransitionTime = 0.75f;
            machine->m_CurrentStateIndex = 2;
            machine->m_InTransition = true;
            machines.push_back(machine);
        }
        LinkOffsetPointerArray(memory.m_StateMachineMemory, memory.m_StateMachineCount, uint32_t(machines.size()), machines.data(), allocator);
        float* weights = AllocateZeroedElements<float>(layers, allocator, 4);
        memory.m_LayerWeights.Set(weights);
        memory.m_LayerCount = layers;
        for (uint32_t i = 0; i < layers; ++i)
            weights[i] = 0.25f * float(i + 1);
        ValueArray* values = NewIn<ValueArray>(allocator);
        float4* stored = AllocateZeroedElements<float4>(positions, allocator, 16);
        values->m_PositionValues.Set(stored);
        values->m_PositionCount = positions;
        for (uint32_t i = 0; i < positions; ++i)
            stored[i] = float4{float(i), 2.0f * float(i), 3.0f, 0.0f};
        memory.m_Values.Set(values);
        memory.m_FirstEval = 1;
        memory.m_InPlayback = true;
        return root;
    }

}
