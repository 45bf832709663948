// What a state machine step needs of the controller code: a state's blend tree per motion set,
// the creation and release of each state machine's memory, workspace and output, and the
// set-up of a state's motions in its playables (EvaluateStateMotion).
#pragma once

#include <cstdint>

class AnimationAllocator;
class StateMachineMotionSetMixer;
struct BlendTreeConstant;
struct StateConstant;
struct StateMachineConstant;
struct StateMachineInput;
struct StateMachineMemory;
struct StateMachineMotionWorkspace;
struct StateMachineOutput;
struct StateMachineWorkspace;
struct ValueArrayConstant;

// The output field that receives a state's messages, paired with the motion-set mixers.
struct StateMachineSlot
{
    int32_t* m_Messages = nullptr;
    StateMachineMotionSetMixer* const* m_Mixers = nullptr;
    uint32_t m_MixerCount = 0;

    StateMachineMotionSetMixer* GetMixer(uint32_t motionSet) const
    {
        return m_Mixers != nullptr && motionSet < m_MixerCount ? m_Mixers[motionSet] : nullptr;
    }
};

// The state's tree for the motion set; null for -1, an index beyond the state's trees or a
// motion set beyond its index array.
const BlendTreeConstant* GetStateBlendTree(const StateConstant& state, uint32_t motionSet);

// Current state the default state, no transition, type 1, every time 0; one zero auto weight
// per motion set. The auto weights follow the record in its block, so that its offset pointer
// always reaches them; the record is released as one block.
StateMachineMemory* CreateStateMachineMemory(const StateMachineConstant& stateMachine, AnimationAllocator& allocator);
void DestroyStateMachineMemory(StateMachineMemory* memory, AnimationAllocator& allocator);
// The bytes of that block (0 beyond 32-bit sizes), and the record laid out in place in one of
// them (4-aligned).
uint32_t GetStateMachineMemorySize(const StateMachineConstant& stateMachine);
StateMachineMemory* InitializeStateMachineMemory(const StateMachineConstant& stateMachine, void* block);
// Per motion set one blend tree input, output and workspace with room for nodeCount nodes and
// leaves; the value constant and trigger resets start null.
StateMachineWorkspace* CreateStateMachineWorkspace(const StateMachineConstant& stateMachine, uint32_t nodeCount, AnimationAllocator& allocator);
void DestroyStateMachineWorkspace(StateMachineWorkspace* workspace, AnimationAllocator& allocator);
// Message sets not set, every flag false, no mixers.
StateMachineOutput* CreateStateMachineOutput(const StateMachineConstant& stateMachine, uint32_t nodeCount, AnimationAllocator& allocator);
void DestroyStateMachineOutput(StateMachineOutput* output, AnimationAllocator& allocator);

// For every motion set with a tree: clears the side's state mixer weights, evaluates the tree
// and weights the leaves' inputs, giving each leaf's clip playable its speed, mirror flag, cycle
// offset and the state's description. Returns the state's seconds: each tree's duration times
// its motion set's timing weight and (1 - weight) of every later motion set with a tree; 0
// without trees.
float EvaluateStateMotion(const StateConstant& state, const StateMachineSlot& slot, StateMachineMotionWorkspace& workspace, const ValueArrayConstant* valuesConstant,
    const StateMachineInput& input, bool current);
// The same operation under the name the controller code gives it.
inline float SetupStateMotions(const StateConstant& state, const StateMachineSlot& slot, StateMachineMotionWorkspace& workspace, const ValueArrayConstant* valuesConstant,
    const StateMachineInput& input, bool current)
{
    return EvaluateStateMotion(state, slot, workspace, valuesConstant, input, current);
}
