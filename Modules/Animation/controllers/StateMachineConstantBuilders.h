// Building the compiled state machines in code: constructors that copy their plain pointer arrays
// into blocks of the allocator as offset-pointer arrays, destructors that free those arrays and
// the record (never what it points to), and the queries the controller playable makes of a state
// machine: a state by hash and the active transition.
#pragma once

#include "Modules/Animation/controllers/ControllerConstants.h"

#include <cstdint>

class AnimationAllocator;
struct StateMachineInput;
struct StateMachineMemory;

ConditionConstant* CreateConditionConstant(uint32_t mode, uint32_t eventID, float threshold, AnimationAllocator& allocator);

struct TransitionSettings
{
    uint32_t destination = 0;
    uint32_t fullPathID = 0;
    uint32_t id = 0;
    uint32_t userID = 0;
    float duration = 0.0f;
    float offset = 0.0f;
    float exitTime = 0.9f;
    bool hasExitTime = false;
    bool hasFixedDuration = false;
    int32_t interruptionSource = kInterruptionSourceNone;
    bool orderedInterruption = true;
    bool canTransitionToSelf = false;
};
TransitionConstant* CreateTransitionConstant(ConditionConstant* const* conditions, uint32_t conditionCount, const TransitionSettings& settings, AnimationAllocator& allocator);
void DestroyTransitionConstant(TransitionConstant* transition, AnimationAllocator& allocator);

SelectorTransitionConstant* CreateSelectorTransitionConstant(ConditionConstant* const* conditions, uint32_t conditionCount, uint32_t destination, AnimationAllocator& allocator);
void DestroySelectorTransitionConstant(SelectorTransitionConstant* transition, AnimationAllocator& allocator);
SelectorStateConstant* CreateSelectorStateConstant(SelectorTransitionConstant* const* transitions, uint32_t transitionCount, uint32_t fullPathID, bool isEntry, AnimationAllocator& allocator);
void DestroySelectorStateConstant(SelectorStateConstant* state, AnimationAllocator& allocator);

struct StateSettings
{
    float speed = 1.0f;
    uint32_t speedParamID = 0;
    bool ikOnFeet = true;
    bool writeDefaultValues = true;
    bool mirror = false;
    uint32_t mirrorParamID = 0;
    float cycleOffset = 0.0f;
    uint32_t cycleOffsetParamID = 0;
    uint32_t timeParamID = 0;
    uint32_t nameID = 0;
    uint32_t pathID = 0;
    uint32_t fullPathID = 0;
    uint32_t tagID = 0;
    bool loop = false;
};
// One blend-tree index per motion set: the next compact index for a tree, -1 for a null entry;
// the tree array holds only the trees, in motion-set order.
StateConstant* CreateStateConstant(TransitionConstant* const* transitions, uint32_t transitionCount, BlendTreeConstant* const* blendTrees, uint32_t motionSetCount,
    const StateSettings& settings, AnimationAllocator& allocator);
void DestroyStateConstant(StateConstant* state, AnimationAllocator& allocator);

StateMachineConstant* CreateStateMachineConstant(StateConstant* const* states, uint32_t stateCount, uint32_t defaultState, TransitionConstant* const* anyStateTransitions,
    uint32_t anyStateTransitionCount, SelectorStateConstant* const* selectorStates, uint32_t selectorStateCount, uint32_t motionSetCount, AnimationAllocator& allocator);
void DestroyStateMachineConstant(StateMachineConstant* stateMachine, AnimationAllocator& allocator);

// The first state whose full path, path or name id is the hash (in that order per state); -1 for
// none.
int32_t FindStateIndexByHash(const StateMachineConstant& stateMachine, uint32_t hash);
// The transition the memory runs, null for none.
const TransitionConstant* GetActiveTransition(const StateMachineConstant& stateMachine, const StateMachineMemory& memory);
bool IsAnyStateTransition(const StateMachineMemory& memory);
// True when the input's behaviour context is gone (its controller was reset while behaviours
// ran): the caller stops evaluating state machines at once. False without a context.
bool StateMachineEvaluationAborted(const StateMachineInput& input);
