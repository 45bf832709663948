// Tests of controller constant assembly and the controller's instance records: the layer
// defaults, the records' creation values and counts (layer weights, trigger resets, state machine
// memories, timing weights, workspace capacities) and their release.
#include "Modules/Animation/runtime/AnimationTestAllocator.h"
#include "Modules/Animation/runtime/ControllerRecords.h"
#include "Modules/Animation/runtime/StateMachineTestSupport.h"

#include <gtest/gtest.h>

#include <limits>

using namespace StateMachineTest;

namespace
{
    // Builds a whole controller constant for the record tests. The constants and the records come
    // from different allocators, so the live count of the record allocator reflects the records
    // alone.
    struct ControllerFixture
    {
        // State machines with the motion set counts given, each of four states (the last without
        // a tree), default state 3.
        explicit ControllerFixture(std::vector<uint32_t> motionSets, std::vector<float> layerWeights) : constants(kMemAnimation)
        {
            std::vector<StateMachineConstant*> machines;
            for (uint32_t count : motionSets)
            {
                MachinePlan plan;
                plan.states = {StatePlan{1, 0}, StatePlan{2, 1}, StatePlan{3, 0}, StatePlan{4}};
                // Index 3 differs from the 0 of cleared memory, so a check of the current state
                // index proves that the default state was really written.
                plan.defaultState = 3;
                plan.motionSets = count;
                machines.push_back(BuildStateMachine(plan, constants));
            }
            std::vector<LayerConstant*> layers;
            for (size_t i = 0; i < layerWeights.size(); ++i)
            {
                // Layers are spread over the state machines in turn: two layers on three machines
                // use machines 0 and 1. The remainder needs at least one machine whenever there
                // are layers.
                layers.push_back(CreateLayerConstant(uint32_t(i % machines.size()), 0, constants));
                layers.back()->m_DefaultWeight = layerWeights[i];
            }
            // The mixed order of types gives three entries in the bool group, one float and one
            // int, which the counts and copied values below depend on.
            parameters = BuildParameters({{1, kValueTypeTrigger}, {2, kValueTypeFloat}, {3, kValueTypeBool}, {4, kValueTypeTrigger}, {5, kValueTypeInt}}, constants);
            defaults = AllocateValueArray(*parameters, constants);
            defaults->m_FloatValues[0] = 2.5f;
            defaults->m_IntValues[0] = 9;
            // Only the middle entry of the bool group is set, so a test can tell a copied default
            // (index 1) from an untouched one (index 0).
            defaults->m_BoolValues[1] = true;
            constant = CreateControllerConstant(uint32_t(layers.size()), layers.data(), uint32_t(machines.size()), machines.data(), parameters, defaults, constants);
        }

        // The constants in a block allocator, as a controller asset's; the records poisoned.
        BlobAllocator constants;
        PoisoningAllocator allocator;
        ValueArrayConstant* parameters;
        ValueArray* defaults;
        ControllerConstant* constant;
    };
}

TEST(ControllerConstantAssembly, LayersAndControllerConstant)
{
    // Poisoned allocations keep a field that creation forgot to set from passing as zero by luck.
    PoisoningAllocator allocator;
    LayerConstant* layer = CreateLayerConstant(2, 1, allocator);
    EXPECT_EQ(2u, layer->m_StateMachineIndex);
    EXPECT_EQ(1u, layer->m_StateMachineMotionSetIndex);
    EXPECT_EQ(0u, layer->m_Binding);
    EXPECT_EQ(1.0f, layer->m_DefaultWeight);
    EXPECT_EQ(0, layer->m_LayerBlendingMode);
    EXPECT_TRUE(layer->m_IKPass);
    EXPECT_FALSE(layer->m_SyncedLayerAffectsTiming);
    // Joining the three words with OR checks in one comparison that no bit of the body mask is
    // set.
    EXPECT_EQ(0u, layer->m_BodyMask.word0 | layer->m_BodyMask.word1 | layer->m_BodyMask.word2);
    EXPECT_TRUE(layer->m_SkeletonMask.IsNull());

    StateMachineConstant* machine = BuildStateMachine(MachinePlan{}, allocator);
    ValueArrayConstant* values = CreateUniformValueArrayConstant(kValueTypeFloat, 1, allocator);
    // The default values are null on purpose, to show that the constant keeps a missing part as
    // null.
    ControllerConstant* constant = CreateControllerConstant(1, &layer, 1, &machine, values, nullptr, allocator);
    EXPECT_EQ(layer, constant->GetLayer(0));
    EXPECT_EQ(machine, constant->GetStateMachine(0));
    EXPECT_EQ(values, constant->m_Values.Get());
    EXPECT_TRUE(constant->m_DefaultValues.IsNull());
    // Taken once all parts exist, so the drop measured below comes from DestroyControllerConstant
    // alone: the record, the layer array and the state machine array.
    const size_t live = allocator.GetLiveCount();
    DestroyControllerConstant(constant, allocator);
    EXPECT_EQ(live - 3, allocator.GetLiveCount()) << "its two arrays and itself, not the parts";
    EXPECT_EQ(0u, allocator.GetUnknownReleases());
    DestroyLayerConstant(layer, allocator);

    // Counts of zero with null sources must leave both arrays null, and the destroy function then
    // has only the record to release.
    ControllerConstant* empty = CreateControllerConstant(0, nullptr, 0, nullptr, nullptr, nullptr, allocator);
    EXPECT_TRUE(empty->m_LayerArray.IsNull() && empty->m_StateMachineArray.IsNull());
    EXPECT_EQ(0u, empty->m_LayerCount);
    DestroyControllerConstant(empty, allocator);
    // Both destroy functions accept null and do nothing.
    DestroyControllerConstant(nullptr, allocator);
    DestroyLayerConstant(nullptr, allocator);
}

// Layer weights from the layers' defaults, parameter values from the constant's, memories at the
// default state; two triggers and one bool give three reset bytes; 1, 4 and 2 motion sets give four
// timing weights.
TEST(ControllerRecords, CreationValues)
{
    // The largest motion set count is in the middle, so taking the first or the last machine's
    // count for the timing weights would fail. The two layer weights differ, to show that each
    // comes from its own layer.
    ControllerFixture fixture({1, 4, 2}, {1.0f, 0.25f});
    AnimationAllocator& allocator = fixture.allocator;
    ControllerInput* input = CreateControllerInput(*fixture.constant, allocator);
    EXPECT_EQ(1.0f, input->m_Speed);
    ASSERT_NE(nullptr, input->m_GotoStateInfos);
    // The second request is the last one, so its values show that construction reached the end of
    // the array.
    EXPECT_EQ(0u, input->m_GotoStateInfos[1].m_StateID);
    EXPECT_FALSE(input->m_GotoStateInfos[1].m_FixedTransition);

    ControllerMemory* memory = CreateControllerMemory(*fixture.constant, allocator);
    ASSERT_EQ(2u, memory->m_LayerCount);
    EXPECT_EQ(1.0f, memory->m_LayerWeights[0]);
    EXPECT_EQ(0.25f, memory->m_LayerWeights[1]);
    EXPECT_EQ(0, memory->m_FirstEval);
    EXPECT_FALSE(memory->m_InPlayback);
    const ValueArray& values = *memory->m_Values;
    EXPECT_EQ(2.5f, values.m_FloatValues[0]);
    EXPECT_EQ(9, values.m_IntValues[0]);
    EXPECT_TRUE(values.m_BoolValues[1]);
    EXPECT_FALSE(values.m_BoolValues[0]);
    ASSERT_EQ(3u, memory->m_StateMachineCount);
    const uint32_t motionSets[] = {1, 4, 2};
    for (uint32_t i = 0; i < 3; ++i)
    {
        // Dereferenced without a test, as the fixture has no null state machines.
        const StateMachineMemory& machine = *memory->GetStateMachineMemory(i);
        EXPECT_EQ(3u, machine.m_CurrentStateIndex);
        // The -1 indices and the transition type 1 cannot come from the zero fill of the block;
        // they show that the state machine memory was initialised after it.
        EXPECT_EQ(-1, machine.m_TransitionIndex);
        EXPECT_EQ(-1, machine.m_TransitionSourceStateIndex);
        EXPECT_EQ(1u, machine.m_TransitionType);
        EXPECT_EQ(0u, machine.m_NextStateIndex);
        EXPECT_EQ(0.0f, machine.m_CurrentStateDuration);
        EXPECT_EQ(0.0f, machine.m_InterruptedStateSpeedModifier);
        EXPECT_EQ(0.0f, machine.m_TransitionOffset);
        EXPECT_FALSE(machine.m_InTransition || machine.m_ActiveGotoState || machine.m_ResetPlayableGraph);
        EXPECT_EQ(motionSets[i], machine.m_MotionSetCount);
        // Reads the last weight of each machine, index 3 for the one with four motion sets. All
        // memories are built by now, so a step between them that was too short would have put the
        // next machine's fields over this weight.
        EXPECT_EQ(0.0f, machine.GetMotionSetAutoWeights()[motionSets[i] - 1]);
    }

    ControllerWorkspace* workspace = CreateControllerWorkspace(*fixture.constant, allocator);
    EXPECT_EQ(3u, workspace->m_StateMachineCount);
    EXPECT_EQ(4u, workspace->m_MotionSetTimingWeightCount);
    // Index 3 is the last of the four weights, so the zero fill is checked to its end.
    EXPECT_EQ(0.0f, workspace->m_MotionSetTimingWeights[3]);
    EXPECT_EQ(3u, workspace->m_TriggerResetCount);
    for (uint32_t i = 0; i < 3; ++i)
        EXPECT_FALSE(workspace->m_TriggerResets[i]);
    for (uint32_t i = 0; i < 3; ++i)
    {
        const StateMachineOutput& output = *workspace->m_StateMachineOutputs[i];
        EXPECT_EQ(kStateMessageNotSet, output.m_CurrentStateMessages);
        EXPECT_EQ(kStateMessageNotSet, output.m_ExitStateMessages);
        EXPECT_FALSE(output.m_IKOnFeet || output.m_Interrupted || output.m_TransitionEnded);
        const StateMachineMotionWorkspace& motions = *workspace->m_StateMachineWorkspaces[i]->m_MotionWorkspace;
        // Each workspace follows the motion set count of its own state machine, unlike the timing
        // weights, which share the largest.
        EXPECT_EQ(motionSets[i], motions.m_MotionSetCount);
        // Every tree is one leaf: one node, one leaf of room.
        EXPECT_EQ(1u, motions.m_BlendTreeWorkspaces[0]->m_NodeCapacity);
        // The last motion set is checked here and the first one above, so both ends of the
        // per-motion-set arrays are covered.
        EXPECT_EQ(1u, motions.m_BlendTreeOutputs[motionSets[i] - 1]->m_LeafCapacity);
        // Creation leaves the parameter layout unset in the workspace.
        EXPECT_EQ(nullptr, workspace->m_StateMachineWorkspaces[i]->m_ValuesConstant);
    }

    // The three records do not refer to one another, so the order of their release does not
    // matter.
    DestroyControllerWorkspace(workspace, allocator);
    DestroyControllerMemory(memory, allocator);
    DestroyControllerInput(input, allocator);
    DestroyControllerWorkspace(nullptr, allocator);
    DestroyControllerMemory(nullptr, allocator);
    DestroyControllerInput(nullptr, allocator);
}

// Releasing the three records returns every block they took.
TEST(ControllerRecords, ReleaseReturnsEveryBlock)
{
    ControllerFixture fixture({2, 3}, {0.5f});
    // Measured after the fixture is built, as the baseline that the count must return to.
    const size_t live = fixture.allocator.GetLiveCount();
    ControllerInput* input = CreateControllerInput(*fixture.constant, fixture.allocator);
    ControllerMemory* memory = CreateControllerMemory(*fixture.constant, fixture.allocator);
    ControllerWorkspace* workspace = CreateControllerWorkspace(*fixture.constant, fixture.allocator);
    // The input takes two blocks, the memory one and the workspace five of its own (record, two
    // pointer arrays, timing weights, trigger resets). Passing 20 therefore needs the outputs and
    // workspaces of the two state machines as well, which keeps the final comparison from passing
    // on records that were barely built.
    EXPECT_GT(fixture.allocator.GetLiveCount(), live + 20);
    DestroyControllerWorkspace(workspace, fixture.allocator);
    DestroyControllerMemory(memory, fixture.allocator);
    DestroyControllerInput(input, fixture.allocator);
    EXPECT_EQ(live, fixture.allocator.GetLiveCount());
    EXPECT_EQ(0u, fixture.allocator.GetUnknownReleases());
}

// A controller without layers, state machines or parameters gives records with null arrays.
TEST(ControllerRecords, EmptyController)
{
    // The constant and the records share this allocator, so the final count of zero covers them
    // all.
    PoisoningAllocator allocator;
    ControllerConstant* constant = CreateControllerConstant(0, nullptr, 0, nullptr, nullptr, nullptr, allocator);
    ControllerInput* input = CreateControllerInput(*constant, allocator);
    ControllerMemory* memory = CreateControllerMemory(*constant, allocator);
    ControllerWorkspace* workspace = CreateControllerWorkspace(*constant, allocator);
    EXPECT_EQ(nullptr, input->m_GotoStateInfos);
    EXPECT_TRUE(memory->m_LayerWeights.IsNull() && memory->m_StateMachineMemory.IsNull());
    // The one pointer that is not null here: the value array is built even for an empty parameter
    // layout.
    EXPECT_NE(nullptr, memory->m_Values.Get());
    EXPECT_EQ(nullptr, workspace->m_TriggerResets);
    EXPECT_EQ(nullptr, workspace->m_MotionSetTimingWeights);
    EXPECT_EQ(nullptr, workspace->m_StateMachineOutputs);
    DestroyControllerWorkspace(workspace, allocator);
    DestroyControllerMemory(memory, allocator);
    DestroyControllerInput(input, allocator);
    DestroyControllerConstant(constant, allocator);
    EXPECT_EQ(0u, allocator.GetLiveCount());
}

// A state whose tree index is -1 for a motion set counts nothing towards the largest tree; a
// machine without trees passes 0.
TEST(ControllerRecords, LargestTreeNodeCount)
{
    BlobAllocator allocator(kMemAnimation);
    // Neither state names a clip, so both are built without a tree and the largest count is 0.
    MachinePlan plan;
    plan.states = {StatePlan{1}, StatePlan{2}};
    StateMachineConstant* noTrees = BuildStateMachine(plan, allocator);
    EXPECT_EQ(0u, GetLargestBlendTreeNodeCount(*noTrees));
    // Now the second state has a tree of a single leaf, and the machine has two motion sets, so
    // that one can be changed while the other stays.
    plan.states[1].clip = 0;
    plan.motionSets = 2;
    StateMachineConstant* machine = BuildStateMachine(plan, allocator);
    // Children are positions in the node array: the blend node at 0 has the leaves at 1 and 2,
    // three nodes in all.
    const uint32_t children[] = {1, 2};
    const float thresholds[] = {0, 1};
    BlendTreeNodeConstant* nodes[] = {CreateBlend1dNode(1, 2, children, thresholds, allocator), CreateLeafNode(0, 1, false, 0, allocator), CreateLeafNode(0, 1, false, 0, allocator)};
    StateConstant* state = machine->m_StateConstantArray[1].Get();
    // Replaces the tree of motion set 1 only; motion set 0 keeps its single leaf, so the largest
    // count is the 3 of the new tree.
    state->m_BlendTreeConstantArray[1].Set(CreateBlendTreeConstant(nodes, 3, allocator));
    EXPECT_EQ(3u, GetLargestBlendTreeNodeCount(*machine));
    // The three-node tree stays in the array, but no motion set refers to it any more. The count
    // falls to 1, which shows that trees are found through the index array and not by walking the
    // tree array.
    state->m_BlendTreeConstantIndexArray[1] = -1;
    EXPECT_EQ(1u, GetLargestBlendTreeNodeCount(*machine));
    EXPECT_EQ(nullptr, GetStateBlendTree(*state, 1));
    EXPECT_EQ(nullptr, GetStateBlendTree(*state, 2)) << "a motion set beyond the index array";
    state->m_BlendTreeConstantIndexArray[0] = 5;
    EXPECT_EQ(nullptr, GetStateBlendTree(*state, 0)) << "an index beyond the trees";
}
