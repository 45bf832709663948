// The state machine constants' constructors, destructors and queries.
#include "Modules/Animation/controllers/StateMachineConstantBuilders.h"

#include "Modules/Animation/animator/StateMachineMessageDispatcher.h"
#include "Modules/Animation/runtime/AnimationRecordAllocation.h"
#include "Modules/Animation/runtime/StateMachineRecords.h"
#include "Runtime/Serialization/AnimationAllocator.h"

namespace
{
    // Releases the array block alone and clears the pointer, so the record holds no offset into
    // released memory in the time before it is released itself. A null array is skipped, so
    // records built without children can be destroyed the same way.
    template<class T>
    void FreeArray(OffsetPtr<T>& array, AnimationAllocator& allocator)
    {
        if (!array.IsNull())
            allocator.Deallocate(array.Get());
        array.Reset();
    }
}

// Mode and event id are stored as given, without a range check. The exit time is not a parameter
// here and is set to 0.
ConditionConstant* CreateConditionConstant(uint32_t mode, uint32_t eventID, float threshold, AnimationAllocator& allocator)
{
    ConditionConstant* condition = NewAnimationRecord<ConditionConstant>(allocator);
    if (condition == nullptr)
        return nullptr;
    condition->m_ConditionMode = mode;
    condition->m_EventID = eventID;
    condition->m_EventThreshold = threshold;
    condition->m_ExitTime = 0.0f;
    return condition;
}

TransitionConstant* CreateTransitionConstant(ConditionConstant* const* conditions, uint32_t conditionCount, const TransitionSettings& settings, AnimationAllocator& allocator)
{
    TransitionConstant* transition = NewAnimationRecord<TransitionConstant>(allocator);
    if (transition == nullptr)
        return nullptr;
    // The link step fills the array and its count together, from the caller's plain array. That
    // array may be a local of the caller, but the conditions it points to must outlive the
    // transition.
    LinkOffsetPointerArray(transition->m_ConditionConstantArray, transition->m_ConditionConstantCount, conditionCount, conditions, allocator);
    transition->m_DestinationState = settings.destination;
    transition->m_FullPathID = settings.fullPathID;
    transition->m_ID = settings.id;
    transition->m_UserID = settings.userID;
    transition->m_TransitionDuration = settings.duration;
    transition->m_TransitionOffset = settings.offset;
    transition->m_ExitTime = settings.exitTime;
    transition->m_HasExitTime = settings.hasExitTime;
    transition->m_HasFixedDuration = settings.hasFixedDuration;
    transition->m_InterruptionSource = settings.interruptionSource;
    transition->m_OrderedInterruption = settings.orderedInterruption;
    transition->m_CanTransitionToSelf = settings.canTransitionToSelf;
    return transition;
}

void DestroyTransitionConstant(TransitionConstant* transition, AnimationAllocator& allocator)
{
    if (transition == nullptr)
        return;
    // The array has to go before the record, since the pointer to it is stored inside the record.
    // The conditions stay allocated and are the caller's to release.
    FreeArray(transition->m_ConditionConstantArray, allocator);
    allocator.Deallocate(transition);
}

SelectorTransitionConstant* CreateSelectorTransitionConstant(ConditionConstant* const* conditions, uint32_t conditionCount, uint32_t destination, AnimationAllocator& allocator)
{
    SelectorTransitionConstant* transition = NewAnimationRecord<SelectorTransitionConstant>(allocator);
    if (transition == nullptr)
        return nullptr;
    transition->m_Destination = destination;
    // Conditions are linked as in CreateTransitionConstant; a selector transition carries only
    // them and a destination, with no timing or interruption settings.
    LinkOffsetPointerArray(transition->m_ConditionConstantArray, transition->m_ConditionConstantCount, conditionCount, conditions, allocator);
    return transition;
}

void DestroySelectorTransitionConstant(SelectorTransitionConstant* transition, AnimationAllocator& allocator)
{
    if (transition == nullptr)
        return;
    // Same order as for a plain transition: first the array, then the record that holds its
    // pointer.
    FreeArray(transition->m_ConditionConstantArray, allocator);
    allocator.Deallocate(transition);
}

SelectorStateConstant* CreateSelectorStateConstant(SelectorTransitionConstant* const* transitions, uint32_t transitionCount, uint32_t fullPathID, bool isEntry, AnimationAllocator& allocator)
{
    SelectorStateConstant* state = NewAnimationRecord<SelectorStateConstant>(allocator);
    if (state == nullptr)
        return nullptr;
    // The transitions are shared by pointer, not copied, so they must stay alive while the state
    // is in use.
    LinkOffsetPointerArray(state->m_TransitionConstantArray, state->m_TransitionConstantCount, transitionCount, transitions, allocator);
    state->m_FullPathID = fullPathID;
    state->m_IsEntry = isEntry;
    return state;
}

void DestroySelectorStateConstant(SelectorStateConstant* state, AnimationAllocator& allocator)
{
    if (state == nullptr)
        return;
    // Only the list of transitions is released here; each transition needs its own
    // DestroySelectorTransitionConstant call.
    FreeArray(state->m_TransitionConstantArray, allocator);
    allocator.Deallocate(state);
}

// Splits the motion sets into an index array and a shorter tree array. For the trees {null, A,
// null, B} the indices become {-1, 0, -1, 1} and the tree array {A, B}, with counts 4 and 2.
StateConstant* CreateStateConstant(TransitionConstant* const* transitions, uint32_t transitionCount, BlendTreeConstant* const* blendTrees, uint32_t motionSetCount,
    const StateSettings& settings, AnimationAllocator& allocator)
{
    StateConstant* state = NewAnimationRecord<StateConstant>(allocator);
    if (state == nullptr)
        return nullptr;
    LinkOffsetPointerArray(state->m_TransitionConstantArray, state->m_TransitionConstantCount, transitionCount, transitions, allocator);
    int32_t* indices = AllocateZeroedElements<int32_t>(motionSetCount, allocator);
    uint32_t treeCount = 0;
    // The trees are counted first so that their array can be allocated at its exact size. A null
    // blendTrees ends the loop at once and leaves the count at 0, which makes every motion set
    // empty.
    for (uint32_t i = 0; i < motionSetCount && blendTrees != nullptr; ++i)
        treeCount += blendTrees[i] != nullptr ? 1 : 0;
    OffsetPtr<BlendTreeConstant>* trees = AllocateZeroedElements<OffsetPtr<BlendTreeConstant>>(treeCount, allocator, 4);
    // The index count is written only once the array is linked, so the count never promises
    // entries that the state cannot reach.
    if (indices != nullptr && state->m_BlendTreeConstantIndexArray.Set(indices))
    {
        uint32_t next = 0;
        for (uint32_t i = 0; i < motionSetCount; ++i)
        {
            BlendTreeConstant* tree = blendTrees != nullptr ? blendTrees[i] : nullptr;
            // If the tree array could not be allocated, every index becomes -1 and none points
            // into a missing array.
            if (tree != nullptr && trees != nullptr)
            {
                trees[next].Set(tree);
                // The index stored is the slot just filled; next moves on only for a real tree,
                // which keeps the indices free of gaps.
                indices[i] = int32_t(next++);
            }
            else
                indices[i] = -1;
        }
        state->m_BlendTreeConstantIndexCount = motionSetCount;
    }
    // The tree array is linked after its slots are filled, and its count follows the same rule as
    // the index count.
    if (trees != nullptr && state->m_BlendTreeConstantArray.Set(trees))
        state->m_BlendTreeConstantCount = treeCount;
    state->m_NameID = settings.nameID;
    state->m_PathID = settings.pathID;
    state->m_FullPathID = settings.fullPathID;
    state->m_TagID = settings.tagID;
    state->m_SpeedParamID = settings.speedParamID;
    state->m_MirrorParamID = settings.mirrorParamID;
    state->m_CycleOffsetParamID = settings.cycleOffsetParamID;
    state->m_TimeParamID = settings.timeParamID;
    state->m_Speed = settings.speed;
    state->m_CycleOffset = settings.cycleOffset;
    state->m_IKOnFeet = settings.ikOnFeet;
    state->m_WriteDefaultValues = settings.writeDefaultValues;
    state->m_Loop = settings.loop;
    state->m_Mirror = settings.mirror;
    return state;
}

void DestroyStateConstant(StateConstant* state, AnimationAllocator& allocator)
{
    if (state == nullptr)
        return;
    // All three arrays belong to the state and go before it. The transitions and blend trees they
    // point to are left alone, so a tree used by the state still has to be destroyed by its owner.
    FreeArray(state->m_TransitionConstantArray, allocator);
    FreeArray(state->m_BlendTreeConstantIndexArray, allocator);
    FreeArray(state->m_BlendTreeConstantArray, allocator);
    allocator.Deallocate(state);
}

// The default state is an index into the states array and is stored without a check against
// stateCount. The motion set count is not derived from the states either, so the caller must pass
// the number the states were built with.
StateMachineConstant* CreateStateMachineConstant(StateConstant* const* states, uint32_t stateCount, uint32_t defaultState, TransitionConstant* const* anyStateTransitions,
    uint32_t anyStateTransitionCount, SelectorStateConstant* const* selectorStates, uint32_t selectorStateCount, uint32_t motionSetCount, AnimationAllocator& allocator)
{
    StateMachineConstant* machine = NewAnimationRecord<StateMachineConstant>(allocator);
    if (machine == nullptr)
        return nullptr;
    LinkOffsetPointerArray(machine->m_StateConstantArray, machine->m_StateConstantCount, stateCount, states, allocator);
    LinkOffsetPointerArray(machine->m_AnyStateTransitionConstantArray, machine->m_AnyStateTransitionConstantCount, anyStateTransitionCount, anyStateTransitions, allocator);
    LinkOffsetPointerArray(machine->m_SelectorStateConstantArray, machine->m_SelectorStateConstantCount, selectorStateCount, selectorStates, allocator);
    machine->m_DefaultState = defaultState;
    machine->m_MotionSetCount = motionSetCount;
    return machine;
}

void DestroyStateMachineConstant(StateMachineConstant* stateMachine, AnimationAllocator& allocator)
{
    if (stateMachine == nullptr)
        return;
    // Releases the three lists but no state, transition or selector state. A caller that wants
    // those released must keep its own pointers to them, because the lists are gone after this
    // call.
    FreeArray(stateMachine->m_StateConstantArray, allocator);
    FreeArray(stateMachine->m_AnyStateTransitionConstantArray, allocator);
    FreeArray(stateMachine->m_SelectorStateConstantArray, allocator);
    allocator.Deallocate(stateMachine);
}

int32_t FindStateIndexByHash(const StateMachineConstant& stateMachine, uint32_t hash)
{
    for (uint32_t i = 0; i < stateMachine.m_StateConstantCount; ++i)
    {
        const StateConstant* state = stateMachine.GetState(i);
        // The three ids are compared within one state before the next is tried, so a name match in
        // an earlier state wins over a full path match in a later one. An id left at 0 matches a
        // hash of 0.
        if (state != nullptr && (state->m_FullPathID == hash || state->m_PathID == hash || state->m_NameID == hash))
            return int32_t(i);
    }
    return -1;
}

// Reads the transition index against one of two lists: the machine's any-state transitions when
// the source state is negative, otherwise the source state's own transitions. A negative
// transition index means that nothing is running and is tested first, before the cast to unsigned.
const TransitionConstant* GetActiveTransition(const StateMachineConstant& stateMachine, const StateMachineMemory& memory)
{
    if (memory.m_TransitionIndex < 0)
        return nullptr;
    const uint32_t index = uint32_t(memory.m_TransitionIndex);
    if (memory.m_TransitionSourceStateIndex < 0)
        return stateMachine.GetAnyStateTransition(index);
    const StateConstant* source = stateMachine.GetState(uint32_t(memory.m_TransitionSourceStateIndex));
    // A source index outside the states gives a null state, which is reported as no transition.
    return source != nullptr ? source->GetTransition(index) : nullptr;
}

// Looks at the source index alone. A fresh memory with no transition running also has -1 there and
// answers true, so the answer means something only while a transition is active.
bool IsAnyStateTransition(const StateMachineMemory& memory)
{
    return memory.m_TransitionSourceStateIndex == -1;
}

bool StateMachineEvaluationAborted(const StateMachineInput& input)
{
    // Nothing is cached: the dispatcher is asked again on each call, so the answer can change
    // between two calls within one evaluation.
    return input.m_Dispatcher != nullptr && !input.m_Dispatcher->IsValid();
}
