// Shared by the controller constant fuzz target and its seed test: the constant a first byte picks
// (controller, state machine, blend tree), a root that reaches it through an offset pointer, and
// what is done with it once read: its blob and stream forms, then one prepared and one ordinary
// state machine step on fake mixers, or one blend tree evaluation.
#pragma once

#include "Modules/Animation/controllers/ControllerConstants.h"
#include "Modules/Animation/runtime/AnimationConstantFuzzTargets.h"
#include "Modules/Animation/runtime/BlendTree.h"
#include "Modules/Animation/runtime/ControllerRecords.h"
#include "Modules/Animation/runtime/StateMachineTestSupport.h"
#include "Runtime/Serialization/BlobWrite.h"
#include "Runtime/Serialization/MemoryCacheReader.h"
#include "Runtime/Serialization/StreamWriteTransfer.h"

#include <memory>
#include <new>
#include <vector>

namespace ControllerConstantFuzz
{
    // These values are what an input's first byte holds in its low two bits, so reordering them
    // changes what every stored input means. The count is the divisor in WithConstant, not a kind:
    // a byte with the low bits 3 wraps round to 0, the controller.
    enum ConstantKind : uint8_t
    {
        kControllerKind,
        kStateMachineKind,
        kBlendTreeKind,
        kConstantKindCount,
    };

    // Beyond these the evaluation is skipped: the records would be sized by the data alone.
    inline constexpr uint32_t kMostMotionSets = 8;
    // Bounds the largest tree of a state machine as well as the node count of a tree read on its
    // own.
    inline constexpr uint32_t kMostNodes = 4096;
    // Bounds a controller's parameter count and the number of parameter ids collected from a lone
    // tree.
    inline constexpr uint32_t kMostValues = 4096;

    using AnimationConstantFuzz::NewRoot;
    using AnimationConstantFuzz::Root;

    // Parameter values from the input's bytes: floats, ints and bools of every group.
    inline void FillValues(ValueArray& values, uint8_t seed)
    {
        // Steps of 7/32 from a start the seed sets: seed 37 gives -63/32 = -1.96875, then -1.75.
        // The first value lies between -3.125 and 4.84375, so seeds reach both signs.
        for (uint32_t i = 0; i < values.m_FloatCount; ++i)
            values.m_FloatValues[i] = float(int(seed) - 100 + int(i) * 7) * 0.03125f;
        // Starts between -2 and 2 and counts up: seed 37 gives 0, 1, 2 and so on.
        for (uint32_t i = 0; i < values.m_IntCount; ++i)
            values.m_IntValues[i] = int32_t(seed % 5) - 2 + int32_t(i);
        // Bit i of the seed, repeating after eight values: seed 37 (binary 100101) sets values 0,
        // 2 and 5, then 8, 10 and 13.
        for (uint32_t i = 0; i < values.m_BoolCount; ++i)
            values.m_BoolValues[i] = ((seed >> (i % 8)) & 1) != 0;
    }

    // One state machine's records and fake playables: a state mixer of leafInputs clip inputs and
    // the empty input on each side of each motion set.
    struct MachineHarness
    {
        // Keeps the machine and the allocator by reference and the parameters and values by
        // pointer, so all of them must outlive the harness.
        MachineHarness(const StateMachineConstant& machine, const ValueArrayConstant* parameters, const ValueArray* values, uint32_t triggerResets, AnimationAllocator& allocator)
            : m_Machine(machine), m_Allocator(allocator)
        {
            // One node count sizes both the workspace and the output, so the two agree for
            // whichever state's tree is evaluated.
            const uint32_t nodes = GetLargestBlendTreeNodeCount(machine);
            m_Memory = CreateStateMachineMemory(machine, allocator);
            m_Workspace = CreateStateMachineWorkspace(machine, nodes, allocator);
            m_Output = CreateStateMachineOutput(machine, nodes, allocator);
            // The extra element gives data() real storage when there are no triggers. Bytes are
            // used because std::vector<bool> packs its bits and could not be viewed as a bool
            // array.
            m_Resets.assign(triggerResets + 1, 0);
            m_Workspace->m_ValuesConstant = parameters;
            m_Workspace->m_TriggerResets = reinterpret_cast<bool*>(m_Resets.data());
            // The true count, without the padding element.
            m_Workspace->m_TriggerResetCount = triggerResets;
            // At most four clips a side, whatever the data says. With 8 motion sets that is 8 * (2
            // * (1 + 4 + 1) + 1) = 104 playables at the most.
            const uint32_t leafInputs = nodes < 4 ? nodes : 4;
            for (uint32_t m = 0; m < machine.m_MotionSetCount; ++m)
            {
                StateMachineTest::FakePlayable* sides[2];
                for (int side = 0; side < 2; ++side)
                {
                    sides[side] = Add(new StateMachineTest::FakePlayable("state", nullptr));
                    for (uint32_t i = 0; i < leafInputs; ++i)
                        sides[side]->m_Inputs.push_back({Add(new StateMachineTest::FakePlayable("clip", nullptr, true)), 0.0f});
                    // Added after the clips, so the empty input is the last one, at index
                    // leafInputs.
                    sides[side]->m_Inputs.push_back({Add(new StateMachineTest::FakePlayable("empty", nullptr)), 0.0f});
                }
                m_Mixers.emplace_back(new StateMachineTest::FakeMotionSetMixer(sides[0], sides[1], Add(new StateMachineTest::FakePlayable("cache", nullptr)), &m_Log));
                m_MixerPointers.push_back(m_Mixers.back().get());
            }
            // Taken only once the loop is done: each push_back may move the vector's storage and
            // would leave an earlier data() dangling.
            m_Output->m_Mixers = m_MixerPointers.data();
            m_Output->m_MixerCount = uint32_t(m_MixerPointers.size());
            // Padded like the resets, so that a machine without motion sets still gets a valid
            // pointer.
            m_TimingWeights.assign(machine.m_MotionSetCount + 1, 0.5f);
            m_Input.m_Values = values;
            m_Input.m_MotionSetTimingWeights = m_TimingWeights.data();
            // The input points at members of this same object, so a copied or moved harness would
            // still refer to the old one.
            m_Input.m_GotoState = &m_Request;
            m_Input.m_Dispatcher = &m_Dispatcher;
        }
        // Frees the records in the reverse order of their creation. This body runs before the
        // members are destroyed, so the mixers the output points to still exist here.
        ~MachineHarness()
        {
            DestroyStateMachineOutput(m_Output, m_Allocator);
            DestroyStateMachineWorkspace(m_Workspace, m_Allocator);
            DestroyStateMachineMemory(m_Memory, m_Allocator);
        }

        // Takes ownership and hands the same pointer back, so a playable can be created inside
        // another expression. The pointer stays good as m_Playables grows, since only the owning
        // pointers move.
        StateMachineTest::FakePlayable* Add(StateMachineTest::FakePlayable* playable)
        {
            m_Playables.emplace_back(playable);
            return playable;
        }

        // A prepared step, then steps in which the request, the dispatcher and the time vary.
        void Run(uint8_t seed)
        {
            m_Input.m_DeltaTime = 0.0f;
            // Stays 1 through the prepared step and the first evaluation; the loop clears it after
            // that.
            m_Input.m_FirstEval = 1;
            PrepareStateMachine(m_Machine, m_Input, *m_Output, *m_Memory, *m_Workspace);
            // Filled in after the prepared step, which therefore runs with the default request and
            // dispatcher.
            m_Request.m_StateID = seed;
            m_Memory->m_ActiveGotoState = (seed & 1) != 0;
            // Bit 1 of the seed turns this on: seed 38 gives 38 % 13 = 12, while seed 37 has the
            // bit clear and gives 0.
            m_Dispatcher.m_InvalidFromQuery = (seed & 2) != 0 ? int(seed % 13) : 0;
            // Memory, workspace and output carry over, so each step starts from the state the one
            // before it left.
            for (int step = 0; step < 3; ++step)
            {
                // Between 0.01 and 0.33, never zero: seed 37 gives 3 * 0.02 + 0.01 = 0.07.
                m_Input.m_DeltaTime = float(seed % 17) * 0.02f + 0.01f;
                EvaluateStateMachine(m_Machine, m_Input, *m_Output, *m_Memory, *m_Workspace);
                m_Input.m_FirstEval = 0;
            }
        }

        const StateMachineConstant& m_Machine;
        AnimationAllocator& m_Allocator;
        // These three come from m_Allocator and are given back to it by the destructor.
        StateMachineMemory* m_Memory;
        StateMachineWorkspace* m_Workspace;
        StateMachineOutput* m_Output;
        std::vector<uint8_t> m_Resets;
        std::vector<float> m_TimingWeights;
        GotoStateInfo m_Request;
        StateMachineInput m_Input;
        StateMachineTest::FakeDispatcher m_Dispatcher;
        StateMachineTest::CallLog m_Log;
        // Declared before m_Mixers, as is the log: members are destroyed in reverse, so the mixers
        // go before the playables and the log they were given.
        std::vector<std::unique_ptr<StateMachineTest::FakePlayable>> m_Playables;
        std::vector<std::unique_ptr<StateMachineTest::FakeMotionSetMixer>> m_Mixers;
        // The array of base pointers that the output reads; m_Mixers owns the objects.
        std::vector<StateMachineMotionSetMixer*> m_MixerPointers;
    };

    // Must hold before a harness is made, since the harness sizes its records by these two counts.
    // The limits are inclusive: 8 motion sets pass, 9 do not.
    inline bool IsSmallEnough(const StateMachineConstant& machine)
    {
        return machine.m_MotionSetCount <= kMostMotionSets && GetLargestBlendTreeNodeCount(machine) <= kMostNodes;
    }

    inline void Exercise(StateMachineConstant& machine, const ValueArrayConstant* parameters, const ValueArray* values, uint32_t triggerResets, AnimationAllocator& allocator, uint8_t seed)
    {
        if (!IsSmallEnough(machine))
            return;
        MachineHarness harness(machine, parameters, values, triggerResets, allocator);
        harness.Run(seed);
    }

    // Checks every size before creating anything, so one machine that is too large skips the whole
    // controller. Null machines are allowed and passed over in both loops.
    inline void Exercise(ControllerConstant& controller, AnimationAllocator& allocator, uint8_t seed)
    {
        if (!controller.m_Values.IsNull() && controller.m_Values->m_ValueCount > kMostValues)
            return;
        for (uint32_t i = 0; i < controller.m_StateMachineCount; ++i)
        {
            const StateMachineConstant* machine = controller.GetStateMachine(i);
            if (machine != nullptr && !IsSmallEnough(*machine))
                return;
        }
        // The motion set limit also serves as the limit on the number of state machines.
        if (controller.m_StateMachineCount > kMostMotionSets)
            return;
        // All three are created before any is tested, and the destroy calls below run whether or
        // not the evaluation did.
        ControllerInput* input = CreateControllerInput(controller, allocator);
        ControllerMemory* memory = CreateControllerMemory(controller, allocator);
        ControllerWorkspace* workspace = CreateControllerWorkspace(controller, allocator);
        if (input != nullptr && memory != nullptr && workspace != nullptr)
        {
            // The machines share this one array, so it is filled once, before the first of them
            // runs.
            if (ValueArray* values = memory->m_Values.Get())
                FillValues(*values, seed);
            for (uint32_t i = 0; i < controller.m_StateMachineCount; ++i)
            {
                StateMachineConstant* machine = controller.m_StateMachineArray[i].Get();
                if (machine != nullptr)
                    Exercise(*machine, controller.m_Values.Get(), memory->m_Values.Get(), workspace->m_TriggerResetCount, allocator, seed);
            }
        }
        DestroyControllerWorkspace(workspace, allocator);
        DestroyControllerMemory(memory, allocator);
        DestroyControllerInput(input, allocator);
    }

    inline void Exercise(StateMachineConstant& machine, AnimationAllocator& allocator, uint8_t seed)
    {
        // Parameters named by the transitions' conditions would be unknown: a few of every type
        // with small ids stand in.
        const uint32_t types[] = {kValueTypeFloat, kValueTypeInt, kValueTypeBool, kValueTypeTrigger, kValueTypeFloat};
        // With the ids set below, 0 is a float, 1 an int, 2 a bool, 3 a trigger and 4 a float.
        ValueArrayConstant* parameters = CreateValueArrayConstant(types, 5, allocator);
        if (parameters == nullptr)
            return;
        for (uint32_t i = 0; i < 5; ++i)
            parameters->m_ValueArray[i].m_ID = i;
        ValueArray* values = AllocateValueArray(*parameters, allocator);
        if (values == nullptr)
            return;
        FillValues(*values, seed);
        // There is no controller workspace to take a trigger count from, so there is one reset
        // flag for each bool value.
        Exercise(machine, parameters, values, values->m_BoolCount, allocator, seed);
    }

    inline void Exercise(BlendTreeConstant& tree, AnimationAllocator& allocator, uint8_t seed)
    {
        if (tree.m_NodeCount > kMostNodes)
            return;
        // The parameters are built from the ids the tree itself names, so its nodes find their
        // values instead of missing every lookup.
        dynamic_array<uint32_t> ids(kMemTempAlloc);
        CollectBlendTreeParameterIDs(tree, ids);
        if (ids.size() > kMostValues)
            return;
        ValueArrayConstant* parameters = CreateUniformValueArrayConstant(kValueTypeFloat, uint32_t(ids.size()), allocator);
        if (parameters == nullptr)
            return;
        for (uint32_t i = 0; i < ids.size(); ++i)
            parameters->m_ValueArray[i].m_ID = ids[i];
        ValueArray* values = AllocateValueArray(*parameters, allocator);
        if (values == nullptr)
            return;
        FillValues(*values, seed);
        // The leaf count is computed from the data, so the node count caps it: 10 leaves in a tree
        // of 4 nodes make room for 4, and the output never exceeds kMostNodes.
        const uint32_t leaves = GetMaxActiveLeafCount(tree);
        BlendTreeInput* input = CreateBlendTreeInput(allocator);
        BlendTreeOutput* output = CreateBlendTreeOutput(leaves < tree.m_NodeCount ? leaves : tree.m_NodeCount, allocator);
        BlendTreeWorkspace* workspace = CreateBlendTreeWorkspace(tree.m_NodeCount, allocator);
        if (input != nullptr && output != nullptr && workspace != nullptr)
        {
            input->m_ValuesConstant = parameters;
            input->m_Values = values;
            EvaluateBlendTree(tree, *input, *output, *workspace, nullptr);
        }
    }

    // The overload of Exercise follows from T, so a new kind of constant needs one of its own. It
    // sees the constant as WriteForms left it.
    template<class T>
    void UseConstant(T& constant, AnimationAllocator& allocator, uint8_t seed)
    {
        AnimationConstantFuzz::WriteForms(constant, allocator);
        Exercise(constant, allocator, seed);
    }

    // Calls read(root) for the root of the kind's constant, then uses the constant.
    template<class Read>
    void WithConstant(uint8_t kind, uint8_t seed, BlobAllocator& allocator, Read read)
    {
        // Generic, so that it takes a root of each type. Data that leaves the pointer null has
        // nothing to evaluate and ends here.
        auto run = [&](auto* root) {
            read(*root);
            if (!root->m_Data.IsNull())
                UseConstant(*root->m_Data, allocator, seed);
        };
        switch (kind % kConstantKindCount)
        {
        case kControllerKind: run(NewRoot<ControllerConstant>(allocator)); break;
        case kStateMachineKind: run(NewRoot<StateMachineConstant>(allocator)); break;
        case kBlendTreeKind: run(NewRoot<BlendTreeConstant>(allocator)); break;
        // Not reached, as the remainder is 0, 1 or 2 and each has its case.
        default: break;
        }
    }
}
