// Tests of what the state machine step uses of the animator code: the set-up of a state's motions
// (mirror and cycle offset parameters, leaf speeds and flags, the motion sets' timing), the state
// machine records. Sub-state-machine messages go through the dispatcher's delivery alone
// (StateMachineStep.SelectorsResolveAndSendTheirMessages; the unknown-id report in
// AnimatorControllerScripting.DispatcherWarnsOfAnUnknownMessageOncePerEnabledBehaviour).
#include "Modules/Animation/runtime/AnimationTestAllocator.h"
#include "Modules/Animation/runtime/StateMachineTestSupport.h"

#include <gtest/gtest.h>

using namespace StateMachineTest;

namespace
{
    enum : uint32_t
    {
        kMirror = 5,
        kCycle = 6,
    };
}

// Mirror and cycle offset come from their parameters (the offset clamped to [0, 1]); each leaf's
// clip playable gets speed x speed scale, the mirror flags XORed, the offsets added plus 0.5 for
// a mirrored state, and the state's ids.
TEST(StateMotion, ParametersLeavesAndTiming)
{
    PoisoningAllocator allocator;
    MachinePlan plan;
    StatePlan walk{11, 0};
    walk.speed = 2.0f;
    plan.states = {walk};
    plan.motionSets = 2;
    Rig rig(plan, {{kMirror, kValueTypeBool}, {kCycle, kValueTypeFloat}}, {3.0f}, allocator);
    StateConstant* state = rig.m_Machine->m_StateConstantArray[0].Get();
    state->m_MirrorParamID = kMirror;
    state->m_CycleOffsetParamID = kCycle;
    state->m_CycleOffset = 0.25f;
    // The second motion set's leaf: duration factor 0.5, mirrored, cycle offset 0.125.
    BlendTreeNodeConstant* leaf = state->m_BlendTreeConstantArray[1]->m_NodeArray[0].Get();
    leaf->m_Duration = 0.5f;
    leaf->m_Mirror = true;
    leaf->m_CycleOffset = 0.125f;
    rig.SetBool(kMirror, true);
    rig.SetFloat(kCycle, 1.5f);
    rig.m_TimingWeights[0] = 1.0f;
    rig.m_TimingWeights[1] = 0.25f;

    StateMachineSlot slot;
    int32_t messages = kStateMessageNotSet;
    slot.m_Messages = &messages;
    slot.m_Mixers = rig.m_Output->m_Mixers;
    slot.m_MixerCount = rig.m_Output->m_MixerCount;
    // A stale weight on the empty input is cleared.
    rig.Mixer(0).PortPlayable(0)->m_Inputs[1].weight = 0.7f;
    const float seconds = EvaluateStateMotion(*state, slot, *rig.m_Workspace->m_MotionWorkspace, rig.m_Parameters, rig.m_Input, true);
    // Motion set 0: 3 s x 1 x (1 - 0.25); motion set 1: 1.5 s x 0.25.
    EXPECT_FLOAT_EQ(3.0f * 0.75f + 1.5f * 0.25f, seconds);
    EXPECT_EQ(0.0f, rig.Mixer(0).PortPlayable(0)->m_Inputs[1].weight);
    for (uint32_t m = 0; m < 2; ++m)
    {
        SCOPED_TRACE(testing::Message() << "motion set " << m);
        EXPECT_EQ(1.0f, rig.Mixer(m).PortPlayable(0)->m_Inputs[0].weight);
        FakePlayable* clip = static_cast<FakePlayable*>(rig.Mixer(m).PortPlayable(0)->m_Inputs[0].playable);
        const ClipPlayableStateFields& fields = clip->m_Fields;
        EXPECT_FLOAT_EQ(m == 0 ? 2.0f : 4.0f, fields.m_Speed);
        EXPECT_EQ(m == 0, fields.m_Mirror) << "the state's mirror XOR the leaf's";
        EXPECT_FLOAT_EQ(1.0f + (m == 0 ? 0.0f : 0.125f) + 0.5f, fields.m_CycleOffset);
        EXPECT_EQ(11u, fields.m_NameID);
        EXPECT_EQ(1011u, fields.m_PathID);
        EXPECT_TRUE(fields.m_Loop);
        // The next side was not touched.
        EXPECT_EQ(0.0f, rig.Mixer(m).PortPlayable(1)->m_Inputs[0].weight);
    }
    EXPECT_EQ(kStateMessageNotSet, messages) << "messages are the state evaluation's";

    // Without the parameters the state's own values stand; a state without trees lasts 0.
    rig.m_Input.m_Values = nullptr;
    EvaluateStateMotion(*state, slot, *rig.m_Workspace->m_MotionWorkspace, rig.m_Parameters, rig.m_Input, true);
    FakePlayable* clip = static_cast<FakePlayable*>(rig.Mixer(0).PortPlayable(0)->m_Inputs[0].playable);
    EXPECT_FALSE(clip->m_Fields.m_Mirror);
    EXPECT_FLOAT_EQ(0.25f, clip->m_Fields.m_CycleOffset);
    state->m_BlendTreeConstantIndexArray[0] = -1;
    state->m_BlendTreeConstantIndexArray[1] = -1;
    EXPECT_EQ(0.0f, EvaluateStateMotion(*state, slot, *rig.m_Workspace->m_MotionWorkspace, rig.m_Parameters, rig.m_Input, true));
    EXPECT_EQ(0.0f, SetupStateMotions(*state, slot, *rig.m_Workspace->m_MotionWorkspace, rig.m_Parameters, rig.m_Input, true));
}

TEST(StateMachineRecords, CreationAndRelease)
{
    PoisoningAllocator allocator;
    BlobAllocator constants(kMemAnimation);
    MachinePlan plan;
    plan.states = {StatePlan{1}, StatePlan{2}, StatePlan{3}, StatePlan{4}};
    plan.defaultState = 3;
    plan.motionSets = 3;
    const StateMachineConstant* machine = BuildStateMachine(plan, constants);
    StateMachineMemory* memory = CreateStateMachineMemory(*machine, allocator);
    EXPECT_EQ(3u, memory->m_CurrentStateIndex);
    EXPECT_EQ(3u, memory->m_MotionSetCount);
    ASSERT_NE(nullptr, memory->GetMotionSetAutoWeights());
    EXPECT_EQ(0.0f, memory->GetMotionSetAutoWeights()[2]);
    EXPECT_EQ(1u, allocator.GetLiveCount()) << "one block";
    StateMachineWorkspace* workspace = CreateStateMachineWorkspace(*machine, 5, allocator);
    EXPECT_EQ(3u, workspace->m_MotionWorkspace->m_MotionSetCount);
    EXPECT_EQ(5u, workspace->m_MotionWorkspace->m_BlendTreeWorkspaces[2]->m_NodeCapacity);
    EXPECT_EQ(5u, workspace->m_MotionWorkspace->m_BlendTreeOutputs[0]->m_LeafCapacity);
    EXPECT_EQ(0u, workspace->m_MotionWorkspace->m_BlendTreeOutputs[0]->m_Leaves[4].m_ClipID) << "a fresh leaf entry";
    EXPECT_EQ(1.0f, workspace->m_MotionWorkspace->m_BlendTreeOutputs[0]->m_Leaves[4].m_SpeedScale);
    EXPECT_EQ(nullptr, workspace->m_ValuesConstant);
    EXPECT_EQ(nullptr, workspace->m_TriggerResets);
    StateMachineOutput* output = CreateStateMachineOutput(*machine, 5, allocator);
    EXPECT_EQ(kStateMessageNotSet, output->m_NextStateMessages);
    EXPECT_FALSE(output->m_EmptyInputActive);
    DestroyStateMachineOutput(output, allocator);
    DestroyStateMachineWorkspace(workspace, allocator);
    DestroyStateMachineMemory(memory, allocator);
    EXPECT_EQ(0u, allocator.GetLiveCount());
    EXPECT_EQ(0u, allocator.GetUnknownReleases());
    DestroyStateMachineOutput(nullptr, allocator);
    DestroyStateMachineWorkspace(nullptr, allocator);
    DestroyStateMachineMemory(nullptr, allocator);

    MachinePlan none;
    none.motionSets = 0;
    StateMachineMemory* bare = CreateStateMachineMemory(*BuildStateMachine(none, constants), allocator);
    EXPECT_EQ(nullptr, bare->GetMotionSetAutoWeights());
    DestroyStateMachineMemory(bare, allocator);
}
