// State blend trees, state machine records and the set-up of a state's motions.
#include "Modules/Animation/animator/StateMachineSupport.h"

#include "Modules/Animation/controllers/ControllerConstants.h"
#include "Modules/Animation/playables/StateMachinePlayables.h"
#include "Modules/Animation/runtime/AnimationRecordAllocation.h"
#include "Modules/Animation/runtime/BlendTree.h"
#include "Modules/Animation/runtime/StateMachineRecords.h"
#include "Modules/Animation/runtime/ValueArray.h"
#include "Runtime/Serialization/AnimationAllocator.h"

#include <cstring>
#include <new>

namespace
{
    // Manages the run-time records of a state machine and prepares the motions of a state for
    // playing. The create functions allocate memory, workspace and output from an
    // AnimationAllocator, and the matching destroy functions must be given the same allocator.
    // EvaluateStateMotion uses the workspace's blend tree records, one set per motion set: it
    // picks each tree with GetStateBlendTree, evaluates it, and passes the leaf weights and clip
    // settings on to the playables. Its return value is the state's duration, blended over the
    // motion sets.
    float Clamp01(float value)
    {
        return value < 0.0f ? 0.0f : (value > 1.0f ? 1.0f : value);
    }

    // Given weights are read without a range check, so the array must have an entry for each
    // motion set asked for.
    float TimingWeight(const StateMachineInput& input, uint32_t motionSet)
    {
        // Motion set 0 counts in full when no weights are given.
        if (input.m_MotionSetTimingWeights == nullptr)
            return motionSet == 0 ? 1.0f : 0.0f;
        return input.m_MotionSetTimingWeights[motionSet];
    }
}

// The lookup takes two steps, from motion set to tree index and from index to tree. With an index
// array of {0, -1}, motion set 0 gets tree 0 and motion set 1 gets null.
const BlendTreeConstant* GetStateBlendTree(const StateConstant& state, uint32_t motionSet)
{
    if (motionSet >= state.m_BlendTreeConstantIndexCount || state.m_BlendTreeConstantIndexArray.IsNull())
        return nullptr;
    const int32_t index = state.m_BlendTreeConstantIndexArray[motionSet];
    if (index < 0 || uint32_t(index) >= state.m_BlendTreeConstantCount || state.m_BlendTreeConstantArray.IsNull())
        return nullptr;
    return state.m_BlendTreeConstantArray[uint32_t(index)].Get();
}

uint32_t GetStateMachineMemorySize(const StateMachineConstant& stateMachine)
{
    // Computed in 64 bits so that a huge motion set count cannot wrap to a small size. Zero can
    // stand for failure because a real size is at least that of the record itself; 3 motion sets
    // add 12 bytes to it.
    const uint64_t bytes = sizeof(StateMachineMemory) + uint64_t(stateMachine.m_MotionSetCount) * sizeof(float);
    return bytes > UINT32_MAX ? 0 : uint32_t(bytes);
}

StateMachineMemory* InitializeStateMachineMemory(const StateMachineConstant& stateMachine, void* block)
{
    // The block is used unchecked: it must be non-null and hold at least GetStateMachineMemorySize
    // bytes for this same state machine, or the weights below are written past its end.
    StateMachineMemory* memory = new (block) StateMachineMemory();
    memory->m_CurrentStateIndex = stateMachine.m_DefaultState;
    memory->m_MotionSetCount = stateMachine.m_MotionSetCount;
    if (stateMachine.m_MotionSetCount != 0)
    {
        float* weights = reinterpret_cast<float*>(memory + 1);
        memset(weights, 0, size_t(stateMachine.m_MotionSetCount) * sizeof(float));
        memory->m_MotionSetAutoWeightArray.Set(weights);
    }
    return memory;
}

StateMachineMemory* CreateStateMachineMemory(const StateMachineConstant& stateMachine, AnimationAllocator& allocator)
{
    const uint32_t bytes = GetStateMachineMemorySize(stateMachine);
    void* block = bytes != 0 ? allocator.Allocate(bytes, alignof(StateMachineMemory)) : nullptr;
    return block != nullptr ? InitializeStateMachineMemory(stateMachine, block) : nullptr;
}

void DestroyStateMachineMemory(StateMachineMemory* memory, AnimationAllocator& allocator)
{
    if (memory != nullptr)
        allocator.Deallocate(memory);
}

StateMachineWorkspace* CreateStateMachineWorkspace(const StateMachineConstant& stateMachine, uint32_t nodeCount, AnimationAllocator& allocator)
{
    StateMachineWorkspace* workspace = NewAnimationRecord<StateMachineWorkspace>(allocator);
    if (workspace == nullptr)
        return nullptr;
    StateMachineMotionWorkspace* motion = NewAnimationRecord<StateMachineMotionWorkspace>(allocator);
    workspace->m_MotionWorkspace = motion;
    // A failed allocation here or below still returns the workspace, only partly filled, so a
    // non-null result does not prove that the motion records exist.
    if (motion == nullptr)
        return workspace;
    const uint32_t motionSets = stateMachine.m_MotionSetCount;
    motion->m_BlendTreeInputs = AllocateZeroedElements<BlendTreeInput*>(motionSets, allocator);
    motion->m_BlendTreeOutputs = AllocateZeroedElements<BlendTreeOutput*>(motionSets, allocator);
    motion->m_BlendTreeWorkspaces = AllocateZeroedElements<BlendTreeWorkspace*>(motionSets, allocator);
    if (motion->m_BlendTreeInputs == nullptr || motion->m_BlendTreeOutputs == nullptr || motion->m_BlendTreeWorkspaces == nullptr)
        return workspace;
    // Set only once all three arrays exist, because DestroyStateMachineWorkspace and
    // EvaluateStateMotion index them up to this count.
    motion->m_MotionSetCount = motionSets;
    for (uint32_t i = 0; i < motionSets; ++i)
    {
        motion->m_BlendTreeInputs[i] = CreateBlendTreeInput(allocator);
        motion->m_BlendTreeOutputs[i] = CreateBlendTreeOutput(nodeCount, allocator);
        motion->m_BlendTreeWorkspaces[i] = CreateBlendTreeWorkspace(nodeCount, allocator);
    }
    return workspace;
}

void DestroyStateMachineWorkspace(StateMachineWorkspace* workspace, AnimationAllocator& allocator)
{
    if (workspace == nullptr)
        return;
    if (StateMachineMotionWorkspace* motion = workspace->m_MotionWorkspace)
    {
        // The elements go first, then the arrays that hold their pointers, then the record that
        // holds the arrays; another order would read freed memory.
        for (uint32_t i = 0; i < motion->m_MotionSetCount; ++i)
        {
            DestroyBlendTreeInput(motion->m_BlendTreeInputs[i], allocator);
            DestroyBlendTreeOutput(motion->m_BlendTreeOutputs[i], allocator);
            DestroyBlendTreeWorkspace(motion->m_BlendTreeWorkspaces[i], allocator);
        }
        allocator.Deallocate(motion->m_BlendTreeInputs);
        allocator.Deallocate(motion->m_BlendTreeOutputs);
        allocator.Deallocate(motion->m_BlendTreeWorkspaces);
        allocator.Deallocate(motion);
    }
    allocator.Deallocate(workspace);
}

StateMachineOutput* CreateStateMachineOutput(const StateMachineConstant&, uint32_t, AnimationAllocator& allocator)
{
    return NewAnimationRecord<StateMachineOutput>(allocator);
}

void DestroyStateMachineOutput(StateMachineOutput* output, AnimationAllocator& allocator)
{
    if (output != nullptr)
        allocator.Deallocate(output);
}

float EvaluateStateMotion(const StateConstant& state, const StateMachineSlot& slot, StateMachineMotionWorkspace& workspace, const ValueArrayConstant* valuesConstant,
    const StateMachineInput& input, bool current)
{
    // The state's own constant is the starting value, and a parameter is consulted only when its
    // id is not 0. The cycle offset below works the same way.
    bool mirror = state.m_Mirror;
    if (state.m_MirrorParamID != 0)
        ReadBoolParameter(valuesConstant, input.m_Values, state.m_MirrorParamID, mirror);
    float cycleOffset = state.m_CycleOffset;
    if (state.m_CycleOffsetParamID != 0)
        ReadFloatParameter(valuesConstant, input.m_Values, state.m_CycleOffsetParamID, cycleOffset);
    // Only the state's offset is clamped. The leaf offset and mirror shift are added later, so the
    // final value can pass 1: 0.8 + 0.1 + 0.5 gives 1.4.
    cycleOffset = Clamp01(cycleOffset);
    const float mirrorShift = mirror ? 0.5f : 0.0f;

    uint32_t motionSets = state.m_BlendTreeConstantIndexCount;
    // The smaller count wins, since the state may list more motion sets than the workspace has
    // records for.
    motionSets = motionSets < workspace.m_MotionSetCount ? motionSets : workspace.m_MotionSetCount;
    float duration = 0.0f;
    for (uint32_t i = 0; i < motionSets; ++i)
    {
        const BlendTreeConstant* tree = GetStateBlendTree(state, i);
        if (tree == nullptr)
            continue;
        // Each later motion set with a tree takes its share of the state's timing.
        float share = 1.0f;
        // With timing weights 1 and 0.25 and tree durations of 2 and 4 seconds, set 0 gives 2 * 1
        // * 0.75 = 1.5 and set 1 gives 4 * 0.25 * 1 = 1, so the state lasts 2.5 seconds.
        for (uint32_t j = i + 1; j < motionSets; ++j)
        {
            if (GetStateBlendTree(state, j) != nullptr)
                share *= 1.0f - TimingWeight(input, j);
        }
        BlendTreeInput* treeInput = workspace.m_BlendTreeInputs[i];
        BlendTreeOutput* treeOutput = workspace.m_BlendTreeOutputs[i];
        BlendTreeWorkspace* treeWorkspace = workspace.m_BlendTreeWorkspaces[i];
        if (treeInput == nullptr || treeOutput == nullptr || treeWorkspace == nullptr)
            continue;

        StateMachineMotionSetMixer* mixer = slot.GetMixer(i);
        StateMachinePlayable* stateMixer = mixer != nullptr ? GetStateMixer(*mixer, current) : nullptr;
        if (stateMixer != nullptr)
        {
            // Weights from an earlier evaluation are cleared first, because the leaf loop sets
            // only the inputs listed this time and a dropped clip would otherwise go on playing a
            // part.
            for (int32_t k = 0; k < stateMixer->GetInputCount(); ++k)
                stateMixer->SetInputWeight(k, 0.0f);
        }
        treeInput->m_ValuesConstant = valuesConstant;
        treeInput->m_Values = input.m_Values;
        EvaluateBlendTree(*tree, *treeInput, *treeOutput, *treeWorkspace, input.m_AnimationSet);
        // Added before the mixer check, so the state's duration is complete even when there are no
        // playables to set up.
        duration += treeOutput->m_Duration * TimingWeight(input, i) * share;
        if (stateMixer == nullptr || treeOutput->m_Leaves == nullptr)
            continue;
        for (uint32_t l = 0; l < treeOutput->m_LeafCapacity; ++l)
        {
            const BlendTreeLeafOutput& leaf = treeOutput->m_Leaves[l];
            // The first entry without a clip ends the list; later entries are not read.
            if (leaf.m_ClipID == kBlendTreeNoClip)
                break;
            const int32_t inputIndex = int32_t(leaf.m_LeafIndex);
            stateMixer->SetInputWeight(inputIndex, leaf.m_Weight);
            StateMachinePlayable* clipPlayable = stateMixer->GetInput(inputIndex);
            ClipPlayableStateFields* fields = clipPlayable != nullptr ? clipPlayable->GetClipPlayableFields() : nullptr;
            if (fields == nullptr)
                continue;
            fields->m_Speed = state.m_Speed * leaf.m_SpeedScale;
            // Two mirrors cancel out: a mirrored leaf in a mirrored state plays unmirrored. The
            // half-cycle shift below follows the state's flag alone, so it still applies in that
            // case.
            fields->m_Mirror = mirror != leaf.m_Mirror;
            fields->m_CycleOffset = cycleOffset + leaf.m_CycleOffset + mirrorShift;
            fields->m_NameID = state.m_NameID;
            fields->m_PathID = state.m_PathID;
            fields->m_FullPathID = state.m_FullPathID;
            fields->m_TagID = state.m_TagID;
            fields->m_Loop = state.m_Loop;
        }
    }
    return duration;
}
