// State machine conditions and transitions: one condition on a parameter, a transition's
// conditions and exit time, a list of transitions that starts the first one that fires (the
// self-transition rule, trigger resets, the start request of the next state), and the resolution
// of destinations that name sub-state-machine entry and exit selectors.
#pragma once

#include "Runtime/Serialization/OffsetPtr.h"

#include <cstdint>

struct ConditionConstant;
struct StateMachineConstant;
struct StateMachineInput;
struct StateMachineMemory;
struct StateMachineOutput;
struct StateMachineWorkspace;
struct TransitionConstant;
struct ValueArray;
struct ValueArrayConstant;

struct TransitionTimeWindow
{
    const ValueArray* m_Values = nullptr;
    // The source state's normalized time at the end of the step, and at its start.
    float m_Time = 0.0f;
    float m_PreviousTime = 0.0f;
};

struct TransitionResult
{
    bool m_Fired = false;
    // Normalized time by which the step passed the exit time.
    float m_ExitOvershoot = 0.0f;
};

bool IsValidConditionMode(uint32_t mode);
// False for an unknown parameter or a mode that does not fit its type.
bool EvaluateCondition(const ConditionConstant& condition, const ValueArrayConstant* valuesConstant, const ValueArray* values);
// Every condition in order up to the first false one; true for none.
bool EvaluateConditions(const TransitionConstant& transition, const ValueArrayConstant* valuesConstant, const ValueArray* values);
void EvaluateTransition(const TransitionConstant& transition, const TransitionTimeWindow& window, TransitionResult& result, const ValueArrayConstant* valuesConstant);
// Tests the list in order and starts the first transition that fires; sourceState is the state
// owning the list, -1 for the any-state list. False when none fired or the dispatcher turned
// invalid while the transition started.
bool EvaluateTransitions(const OffsetPtr<TransitionConstant>* list, uint32_t count, const TransitionTimeWindow& window, TransitionResult& result, const ValueArrayConstant* valuesConstant,
    const StateMachineConstant& stateMachine, const StateMachineInput& input, StateMachineOutput& output, StateMachineMemory& memory, StateMachineWorkspace& workspace, int32_t sourceState);
// The state a destination reaches through selector states; 0 for none, a destination beyond
// the arrays, a selector whose transitions all fail, a chain of more hops than there are
// selector states, or a dispatcher turned invalid.
uint32_t ResolveDestination(const StateMachineConstant& stateMachine, const ValueArrayConstant* valuesConstant, const ValueArray* values, uint32_t destination,
    const StateMachineInput& input, StateMachineMemory& memory, StateMachineWorkspace& workspace);
