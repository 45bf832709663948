// Conditions, transitions, transition lists and selector resolution.
#include "Modules/Animation/runtime/Transitions.h"

#include "Modules/Animation/animator/StateMachineMessageDispatcher.h"
#include "Modules/Animation/controllers/ControllerConstants.h"
#include "Modules/Animation/runtime/AnimationMath.h"
#include "Modules/Animation/runtime/StateMachineRecords.h"
#include "Modules/Animation/runtime/ValueArray.h"

#include <limits>

namespace
{
    // Maps a parameter id to its description, or null when the id is not in the list. The m_Index
    // inside the description, not the entry found here, is the position in the value array of the
    // parameter's type.
    const ValueConstant* FindParameter(const ValueArrayConstant* valuesConstant, uint32_t id)
    {
        const int32_t entry = ValueArrayConstant::FindValueIndex(valuesConstant, id);
        return entry < 0 ? nullptr : &valuesConstant->m_ValueArray[uint32_t(entry)];
    }

    // A machine without a dispatcher counts as valid, so it resolves and starts transitions
    // without sending messages.
    bool DispatcherInvalid(const StateMachineInput& input)
    {
        return input.m_Dispatcher != nullptr && !input.m_Dispatcher->IsValid();
    }

    // Flags every If condition on a trigger for the reset after the step.
    template<class Transition>
    void FlagConsumedTriggers(const Transition& transition, const ValueArrayConstant* valuesConstant, StateMachineWorkspace& workspace)
    {
        for (uint32_t c = 0; c < transition.m_ConditionConstantCount; ++c)
        {
            const ConditionConstant* condition = transition.GetCondition(c);
            // An IfNot condition on a trigger holds while the trigger is unset, so it has nothing
            // to reset.
            if (condition == nullptr || condition->m_ConditionMode != kConditionModeIf)
                continue;
            const ValueConstant* parameter = FindParameter(valuesConstant, condition->m_EventID);
            // The reset flags use the same m_Index that EvaluateCondition applies to m_BoolValues.
            // Only a flag is set here; the trigger's value stays readable for conditions tested
            // later in the step.
            if (parameter != nullptr && parameter->m_Type == kValueTypeTrigger && workspace.m_TriggerResets != nullptr && parameter->m_Index < workspace.m_TriggerResetCount)
                workspace.m_TriggerResets[parameter->m_Index] = true;
        }
    }

    template<class Transition>
    bool AllConditionsHold(const Transition& transition, const ValueArrayConstant* valuesConstant, const ValueArray* values)
    {
        for (uint32_t c = 0; c < transition.m_ConditionConstantCount; ++c)
        {
            const ConditionConstant* condition = transition.GetCondition(c);
            if (condition == nullptr || !IsValidConditionMode(condition->m_ConditionMode) || !EvaluateCondition(*condition, valuesConstant, values))
                return false;
        }
        return true;
    }
}

// Tells only whether the mode is known. Whether it fits the parameter is decided in
// EvaluateCondition: Greater passes here but is false on a bool.
bool IsValidConditionMode(uint32_t mode)
{
    switch (mode)
    {
    case kConditionModeIf:
    case kConditionModeIfNot:
    case kConditionModeGreater:
    case kConditionModeLess:
    case kConditionModeEquals:
    case kConditionModeNotEqual:
        return true;
    default:
        return false;
    }
}

// Missing data also gives false, whatever the mode: for an unknown parameter, absent values or an
// index past the array, If and IfNot both fail. IfNot is therefore not a plain negation of If.
bool EvaluateCondition(const ConditionConstant& condition, const ValueArrayConstant* valuesConstant, const ValueArray* values)
{
    const ValueConstant* parameter = FindParameter(valuesConstant, condition.m_EventID);
    if (parameter == nullptr || values == nullptr)
        return false;
    const uint32_t mode = condition.m_ConditionMode;
    const float threshold = condition.m_EventThreshold;
    const uint32_t index = parameter->m_Index;
    switch (parameter->m_Type)
    {
    case kValueTypeBool:
    case kValueTypeTrigger:
    {
        if (index >= values->m_BoolCount || values->m_BoolValues.IsNull() || (mode != kConditionModeIf && mode != kConditionModeIfNot))
            return false;
        uint8_t byte = 0;
        // The raw byte is copied because loading a bool whose byte is neither 0 nor 1 is
        // undefined; here a non-zero byte counts as set.
        __builtin_memcpy(&byte, values->m_BoolValues.Get() + index, 1);
        return mode == kConditionModeIf ? byte != 0 : byte == 0;
    }
    case kValueTypeInt:
    {
        if (index >= values->m_IntCount || values->m_IntValues.IsNull())
            return false;
        // The threshold is a float and may be fractional, so the integer is converted: 3 is less
        // than 3.5. The conversion is exact up to a magnitude of 16777216.
        const float value = float(values->m_IntValues[index]);
        switch (mode)
        {
        case kConditionModeEquals: return value == threshold;
        case kConditionModeNotEqual: return value != threshold;
        case kConditionModeGreater: return value > threshold;
        case kConditionModeLess: return value < threshold;
        default: return false;
        }
    }
    case kValueTypeFloat:
    {
        if (index >= values->m_FloatCount || values->m_FloatValues.IsNull())
            return false;
        const float value = values->m_FloatValues[index];
        if (mode == kConditionModeGreater)
            return value > threshold;
        if (mode == kConditionModeLess)
            return value < threshold;
        // Equals and NotEqual both end here, so NotEqual on a float is false even when the two
        // numbers differ.
        return false;
    }
    default:
        return false;
    }
}

bool EvaluateConditions(const TransitionConstant& transition, const ValueArrayConstant* valuesConstant, const ValueArray* values)
{
    for (uint32_t c = 0; c < transition.m_ConditionConstantCount; ++c)
    {
        const ConditionConstant* condition = transition.GetCondition(c);
        if (condition == nullptr || !EvaluateCondition(*condition, valuesConstant, values))
            return false;
    }
    return true;
}

// Applies the exit time first and the conditions after it; both must pass. The result is cleared
// at the start because EvaluateTransitions reuses one result for a whole list. With neither exit
// time nor conditions the transition does not fire. The overshoot is kept when a condition then
// fails, so it means something only together with m_Fired.
void EvaluateTransition(const TransitionConstant& transition, const TransitionTimeWindow& window, TransitionResult& result, const ValueArrayConstant* valuesConstant)
{
    result.m_ExitOvershoot = 0.0f;
    result.m_Fired = transition.m_ConditionConstantCount != 0;
    if (transition.m_HasExitTime)
    {
        result.m_Fired = false;
        const float exit = transition.m_ExitTime;
        const float previous = window.m_PreviousTime;
        const float time = window.m_Time;
        // An exit time up to 1 is a point in the loop and can be crossed again in later loops; a
        // larger one is compared with the absolute time.
        if (exit <= 1.0f)
        {
            // Within one loop: crossed in this loop, or in the next one when the step wrapped.
            const float previousLoop = TruncateToWhole(previous);
            const float loop = TruncateToWhole(time);
            // The previous time is excluded and the end time included, so two adjoining steps do
            // not both fire on the same point. For exit 0.75 and a step from 1.7 to 1.8,
            // previousLoop is 1, 0.7 < 0.75 <= 0.8 holds and the overshoot is 0.05.
            if (previous - previousLoop < exit && exit <= time - previousLoop)
            {
                result.m_Fired = true;
                result.m_ExitOvershoot = (time - previousLoop) - exit;
            }
            else if (previousLoop != loop && previous - loop < exit && exit <= time - loop)
            {
                // For exit 0.05 and a step from 0.9 to 1.1 the first test fails, as 0.9 is not
                // below 0.05. Measured from loop 1 the step runs from -0.1 to 0.1, which crosses
                // 0.05 and overshoots by 0.05.
                result.m_Fired = true;
                result.m_ExitOvershoot = (time - loop) - exit;
            }
        }
        else
        {
            if (!(previous < exit && exit <= time))
                return;
            result.m_Fired = true;
            result.m_ExitOvershoot = time - exit;
        }
    }
    if (!result.m_Fired)
        return;
    for (uint32_t c = 0; c < transition.m_ConditionConstantCount; ++c)
    {
        const ConditionConstant* condition = transition.GetCondition(c);
        if (condition == nullptr || !IsValidConditionMode(condition->m_ConditionMode))
        {
            result.m_Fired = false;
            return;
        }
        // m_Fired follows the latest condition, so reaching the end of the loop leaves it true.
        result.m_Fired = EvaluateCondition(*condition, valuesConstant, window.m_Values);
        if (!result.m_Fired)
            return;
    }
}

bool EvaluateTransitions(const OffsetPtr<TransitionConstant>* list, uint32_t count, const TransitionTimeWindow& window, TransitionResult& result, const ValueArrayConstant* valuesConstant,
    const StateMachineConstant& stateMachine, const StateMachineInput& input, StateMachineOutput& output, StateMachineMemory& memory, StateMachineWorkspace& workspace, int32_t sourceState)
{
    if (list == nullptr)
        return false;
    for (uint32_t k = 0; k < count; ++k)
    {
        const TransitionConstant* transition = list[k].Get();
        if (transition == nullptr)
            continue;
        EvaluateTransition(*transition, window, result, valuesConstant);
        if (!result.m_Fired)
            continue;
        // Compares the destination as written, before selectors are resolved, so a selector that
        // leads back to the current state is not stopped here. While a transition is running the
        // rule does not apply.
        if (!transition->m_CanTransitionToSelf && !memory.m_InTransition && transition->m_DestinationState == memory.m_CurrentStateIndex)
        {
            // Cleared so that a transition rejected at the end of the list does not leave the
            // result marked as fired.
            result.m_Fired = false;
            continue;
        }
        FlagConsumedTriggers(*transition, valuesConstant, workspace);
        memory.m_InTransition = true;
        // Must be set before ResolveDestination, which adds the entry and exit bits to it.
        memory.m_TransitionType = kTransitionTypeNormal;
        memory.m_NextStateIndex = ResolveDestination(stateMachine, valuesConstant, window.m_Values, transition->m_DestinationState, input, memory, workspace);
        // Messages delivered while resolving can invalidate the dispatcher. The timing fields, the
        // request and the enter message are then left unwritten, while m_Fired is still true; the
        // return value is what tells that the start was completed.
        if (DispatcherInvalid(input))
            return false;
        // Null entries are counted too, so the index still fits the list it came from.
        memory.m_TransitionIndex = int32_t(k);
        memory.m_TransitionSourceStateIndex = sourceState;
        memory.m_TransitionDuration = transition->m_TransitionDuration;
        memory.m_TransitionTime = 0.0f;
        memory.m_TransitionOffset = transition->m_TransitionOffset;
        memory.m_TransitionStartTime = transition->m_HasExitTime ? transition->m_ExitTime : window.m_Time;
        memory.m_ActiveGotoState = true;
        memory.m_FixedTransition = transition->m_HasFixedDuration;
        if (GotoStateInfo* request = input.m_GotoState)
        {
            // The next state's evaluation starts it at the offset, moved on by the overshoot.
            const float duration = memory.m_CurrentStateDuration == std::numeric_limits<float>::infinity() ? 0.0f : memory.m_CurrentStateDuration;
            request->m_StateID = 0;
            request->m_NormalizedTime = transition->m_TransitionOffset;
            // An infinite duration was replaced by 0 because infinity times a zero overshoot is
            // NaN. With a duration of 2 and an overshoot of 0.05 the offset is 0.1.
            request->m_TimeOffset = duration * result.m_ExitOvershoot;
        }
        output.m_NextStateMessages = kStateMessagesEnter;
        return true;
    }
    return false;
}

// Follows selectors until a state index is reached, adding type bits, sending messages and
// flagging triggers on the way. State 0 is also the fallback, so a caller can't tell a failed
// resolution from a real destination of 0.
uint32_t ResolveDestination(const StateMachineConstant& stateMachine, const ValueArrayConstant* valuesConstant, const ValueArray* values, uint32_t destination,
    const StateMachineInput& input, StateMachineMemory& memory, StateMachineWorkspace& workspace)
{
    // Each selector hop is counted: data whose selectors lead back to themselves ends as a
    // selector whose transitions all fail does.
    const uint64_t hopLimit = uint64_t(stateMachine.m_SelectorStateConstantCount) + 1;
    uint64_t hops = 0;
    for (;;)
    {
        if (DispatcherInvalid(input))
            return 0;
        if (destination == kNoDestination)
            return 0;
        // Numbers below kSelectorStateBase are state indices; the rest are selector indices
        // shifted by that base.
        if (destination < kSelectorStateBase)
            return destination < stateMachine.m_StateConstantCount ? destination : 0;
        const SelectorStateConstant* selector = stateMachine.GetSelectorState(destination - kSelectorStateBase);
        // With one selector leading to itself the limit is 2: two hops are processed and the third
        // is refused. A chain without a cycle visits each selector at most once and stays within
        // the limit.
        if (selector == nullptr || hops++ >= hopLimit)
            return 0;
        memory.m_TransitionType |= selector->m_IsEntry ? kTransitionTypeEntry : kTransitionTypeExit;
        if (StateMachineMessageDispatcher* dispatcher = input.m_Dispatcher)
        {
            // Sent before the selector's transitions are tested, so a selector where they all fail
            // has still reported its message.
            if (dispatcher->HasBehaviours() && !dispatcher->SuppressesStateMachineMessages())
                dispatcher->DeliverStateMachineMessage(selector->m_FullPathID, input.m_LayerIndex, selector->m_IsEntry ? kStateMessageStateMachineEnter : kStateMessageStateMachineExit);
            if (!dispatcher->IsValid())
                return 0;
        }
        const SelectorTransitionConstant* taken = nullptr;
        for (uint32_t t = 0; t < selector->m_TransitionConstantCount && taken == nullptr; ++t)
        {
            const SelectorTransitionConstant* transition = selector->GetTransition(t);
            if (transition == nullptr)
                continue;
            // Unlike a state's transition, a selector transition without conditions is taken at
            // once, and those listed after it are not tested.
            if (transition->m_ConditionConstantCount == 0)
                taken = transition;
            else if (AllConditionsHold(*transition, valuesConstant, values))
            {
                // Only the transition taken flags its triggers; those tested and refused before it
                // leave theirs alone.
                FlagConsumedTriggers(*transition, valuesConstant, workspace);
                taken = transition;
            }
        }
        if (taken == nullptr)
            return 0;
        destination = taken->m_Destination;
    }
}
