// One frame of a controller's state machine: it advances the current state, starts transitions
// from parameters, exit times or a request to go to a state, interrupts and advances a running
// transition, feeds the clip playables of the current and next states with their times and
// weights, and weights the per-motion-set mixers. A dispatcher that turns invalid after any
// message ends the step at once, the memory as far as it got.
#pragma once

#include <cstdint>

class StateMachinePlayable;
struct StateConstant;
struct StateMachineConstant;
struct StateMachineInput;
struct StateMachineMemory;
struct StateMachineMotionWorkspace;
struct StateMachineOutput;
struct StateMachineSlot;
struct StateMachineWorkspace;
struct ValueArrayConstant;

void EvaluateStateMachine(const StateMachineConstant& stateMachine, const StateMachineInput& input, StateMachineOutput& output, StateMachineMemory& memory, StateMachineWorkspace& workspace);
// The first evaluation when the controller's graph is built: binds and evaluates the current
// state and sets the auto weights.
void PrepareStateMachine(const StateMachineConstant& stateMachine, const StateMachineInput& input, StateMachineOutput& output, StateMachineMemory& memory, StateMachineWorkspace& workspace);

// One state's motions, times and clip playables on the current or next side; applyRequestOffset
// starts the next state at the request's time offset.
void EvaluateState(const ValueArrayConstant* valuesConstant, const StateConstant& state, const StateMachineInput& input, StateMachineOutput& output, StateMachineMemory& memory,
    const StateMachineSlot& slot, StateMachineMotionWorkspace& motionWorkspace, bool current, bool applyRequestOffset);
// Gives the side's state mixers the clips of the state's tree leaves, in node order.
void BindStateClips(const StateMachineConstant& stateMachine, const StateMachineInput& input, StateMachineOutput& output, StateMachineMemory& memory, bool current);
// 1 for the current side of an interrupted transition; else the side's state mixer inputs with a
// weight other than 0.
int32_t CountWeightedInputs(const StateMachineOutput& output, const StateMachineMemory& memory, uint32_t motionSet, bool current);
void FinishCleanup(StateMachineOutput& output, StateMachineMemory& memory);
