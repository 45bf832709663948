// The state machine step and its parts: state evaluation, clip binding, weighted-input counts,
// the cleanup after a transition, the transition passes with their interruption rules, the
// transition progress and the mixer weights.
#include "Modules/Animation/runtime/StateMachine.h"

#include "Modules/Animation/animator/StateMachineMessageDispatcher.h"
#include "Modules/Animation/animator/StateMachineSupport.h"
#include "Modules/Animation/clips/AnimationClip.h"
#include "Modules/Animation/controllers/ControllerConstants.h"
#include "Modules/Animation/controllers/StateMachineConstantBuilders.h"
#include "Modules/Animation/playables/StateMachinePlayables.h"
#include "Modules/Animation/runtime/AnimationSet.h"
#include "Modules/Animation/runtime/StateMachineRecords.h"
#include "Modules/Animation/runtime/Transitions.h"
#include "Modules/Animation/runtime/ValueArray.h"

#include <limits>

namespace
{
    // The duration of a state whose speed is 0. Dividing a time by it gives 0, so such a state
    // does not advance, but multiplying it by 0 gives NaN, which TransitionIncrement has to avoid.
    constexpr float kInfinity = std::numeric_limits<float>::infinity();

    float AbsoluteValue(float value)
    {
        return value < 0.0f ? -value : value;
    }

    // The slot keeps the address of messages, so that field must outlive the slot. Passing the
    // current or the next state's field is what makes EvaluateState write its messages to the
    // right side.
    StateMachineSlot MakeSlot(int32_t& messages, const StateMachineOutput& output)
    {
        StateMachineSlot slot;
        slot.m_Messages = &messages;
        slot.m_Mixers = output.m_Mixers;
        slot.m_MixerCount = output.m_MixerCount;
        return slot;
    }

    // The motion sets the output has mixers for.
    uint32_t MixerCount(const StateMachineConstant& stateMachine, const StateMachineOutput& output)
    {
        // A null mixer array counts as zero mixers. The smaller of the two counts is returned, so
        // loops over it stay inside both the state machine's motion sets and the output's mixers.
        const uint32_t mixers = output.m_Mixers != nullptr ? output.m_MixerCount : 0;
        return stateMachine.m_MotionSetCount < mixers ? stateMachine.m_MotionSetCount : mixers;
    }

    StateMachinePlayable* SideMixer(const StateMachineOutput& output, uint32_t motionSet, bool current)
    {
        StateMachineMotionSetMixer* mixer = output.GetMixer(motionSet);
        return mixer != nullptr ? GetStateMixer(*mixer, current) : nullptr;
    }

    // Counts inputs whose weight is not zero, including the last, empty input. A state that plays
    // nothing but holds its place through that input therefore counts as 1. A missing mixer counts
    // as 0.
    int32_t WeightedInputs(const StateMachinePlayable* mixer)
    {
        if (mixer == nullptr)
            return 0;
        int32_t count = 0;
        for (int32_t j = 0; j < mixer->GetInputCount(); ++j)
        {
            if (mixer->GetInputWeight(j) != 0.0f)
                ++count;
        }
        return count;
    }

    bool DispatcherInvalid(const StateMachineInput& input)
    {
        // A missing dispatcher is not invalid here; EvaluateStateMachine leaves the step earlier
        // in that case.
        return input.m_Dispatcher != nullptr && !input.m_Dispatcher->IsValid();
    }

    // The speed parameter of the state, 1 without one.
    float SpeedMultiplier(const StateConstant& state, const ValueArrayConstant* valuesConstant, const StateMachineInput& input)
    {
        float multiplier = 1.0f;
        if (state.m_SpeedParamID != 0)
            ReadFloatParameter(valuesConstant, input.m_Values, state.m_SpeedParamID, multiplier);
        return multiplier;
    }

    void SetAutoWeights(const StateMachineOutput& output, StateMachineMemory& memory)
    {
        // The weights may be null, which the loop condition covers. These are the values without a
        // transition; WeightMixers replaces them later in the step for motion sets that have clips
        // on one side or none.
        float* weights = memory.GetMotionSetAutoWeights();
        for (uint32_t i = 0; weights != nullptr && i < memory.m_MotionSetCount; ++i)
        {
            // While an interruption plays, the current side counts as filled whatever its inputs
            // weigh, in line with CountWeightedInputs.
            if (memory.m_InInterruptedTransition)
                weights[i] = 1.0f;
            else
                weights[i] = WeightedInputs(SideMixer(output, i, true)) > 0 ? 1.0f : 0.0f;
        }
    }

    // States named by memory fields that lie beyond the state array (data changed under a saved
    // memory) are taken as the first state.
    void KeepStateIndicesInRange(const StateMachineConstant& stateMachine, StateMachineMemory& memory)
    {
        // Falling back to 0 needs at least one state, so the callers return before this point when
        // the state array is empty.
        if (memory.m_CurrentStateIndex >= stateMachine.m_StateConstantCount)
            memory.m_CurrentStateIndex = 0;
        if (memory.m_NextStateIndex >= stateMachine.m_StateConstantCount)
            memory.m_NextStateIndex = 0;
    }

    // Names the transition array that a pass tests. With kListNone the pass runs with a null array
    // and a count of 0.
    enum TransitionList
    {
        kListNone,
        kListAnyState,
        kListCurrentState,
        kListNextState,
    };

    // The list each pass tests while transition source s runs (or none runs, hasRunning false).
    TransitionList PassList(bool hasRunning, int32_t source, uint32_t pass)
    {
        // Any-state transitions come first in each case, so they win over those of the current or
        // next state when several could fire in one step.
        if (pass == 0)
            return kListAnyState;
        if (!hasRunning)
            return pass == 1 ? kListCurrentState : kListNone;
        switch (source)
        {
        case kInterruptionSourceSource: return pass == 1 ? kListCurrentState : kListNone;
        case kInterruptionSourceDestination: return pass == 1 ? kListNextState : kListNone;
        // Pass 1 tests the first named side and pass 2 the second; since the first firing ends the
        // passes, this order is the priority.
        case kInterruptionSourceSourceThenDestination: return pass == 1 ? kListCurrentState : kListNextState;
        case kInterruptionSourceDestinationThenSource: return pass == 1 ? kListNextState : kListCurrentState;
        default: return pass == 1 ? kListAnyState : kListNone;
        }
    }

    uint32_t PassCount(const TransitionConstant* running)
    {
        // Without a running transition two passes suffice: any state, then the current state. A
        // running one gets a third pass when both its sides may interrupt, and none at all when
        // its source allows no interruption.
        if (running == nullptr)
            return 2;
        switch (running->m_InterruptionSource)
        {
        case kInterruptionSourceSource:
        case kInterruptionSourceDestination:
            return 2;
        case kInterruptionSourceSourceThenDestination:
        case kInterruptionSourceDestinationThenSource:
            return 3;
        default:
            return 0;
        }
    }

    // The pass in which an ordered interruption tests only the transitions before the running
    // one; later passes test nothing. -1 for no limit. slot: 0 the running transition is an
    // any-state one, 1 the current state's, 2 another state's.
    int32_t LimitPass(int32_t source, uint32_t slot)
    {
        // The any-state list is tested in pass 0, so a running any-state transition is limited
        // there, whatever its interruption source is.
        if (slot == 0)
            return 0;
        switch (source)
        {
        case kInterruptionSourceSource: return slot == 1 ? 1 : -1;
        case kInterruptionSourceDestination: return slot == 2 ? 1 : -1;
        // The limit is the pass that tests the running transition's own side. With source then
        // destination, the current state's list is pass 1, so slot 1 gives 1 and slot 2 gives 2.
        // The case below is the mirror image.
        case kInterruptionSourceSourceThenDestination: return slot == 1 ? 1 : 2;
        case kInterruptionSourceDestinationThenSource: return slot == 2 ? 1 : 2;
        default: return -1;
        }
    }

    // What the passes report. When they are skipped, the defaults stand: nothing fired, nothing
    // aborted.
    struct TransitionTests
    {
        bool fired = false;
        // Set when the dispatcher became invalid during a pass; the caller must then leave the
        // step at once.
        bool aborted = false;
        TransitionResult result;
    };

    // Step 10 of the frame: the transition passes.
    TransitionTests TestTransitions(const StateMachineConstant& stateMachine, const StateMachineInput& input, StateMachineOutput& output, StateMachineMemory& memory,
        StateMachineWorkspace& workspace, bool transitionRunning, float previousCurrentTime, float delta)
    {
        TransitionTests tests;
        const TransitionConstant* running = GetActiveTransition(stateMachine, memory);
        const uint32_t passes = PassCount(running);
        const int32_t source = running != nullptr ? running->m_InterruptionSource : kInterruptionSourceNone;
        int32_t limitPass = -1;
        uint32_t slot = 0;
        if (running != nullptr && transitionRunning && running->m_OrderedInterruption)
        {
            // A source state of -1 marks a transition from any state. For example, source 3 gives
            // slot 1 while the current state is 3, and slot 2 while it is another one. In slot 2
            // the limit ends the passes but does not shorten the list.
            slot = memory.m_TransitionSourceStateIndex == -1 ? 0 : (uint32_t(memory.m_TransitionSourceStateIndex) == memory.m_CurrentStateIndex ? 1 : 2);
            limitPass = LimitPass(source, slot);
        }
        for (uint32_t pass = 0; pass < passes; ++pass)
        {
            // Passes after the limit have lower priority than the running transition. With limit
            // 0, neither the current nor the next state's list is tested.
            if (limitPass >= 0 && int32_t(pass) > limitPass)
                break;
            const TransitionList list = PassList(running != nullptr, source, pass);
            const OffsetPtr<TransitionConstant>* transitions = nullptr;
            uint32_t count = 0;
            int32_t sourceState = -1;
            TransitionTimeWindow window;
            window.m_Values = input.m_Values;
            // The next state is evaluated only after the passes, so its stored time is still the
            // end of the last step. The window's start is worked out backwards from it: time 0.5,
            // delta 0.1 and duration 2 give 0.45 to 0.5.
            if (list == kListNextState)
            {
                const StateConstant* next = stateMachine.GetState(memory.m_NextStateIndex);
                if (next != nullptr)
                {
                    transitions = next->m_TransitionConstantArray.Get();
                    count = next->m_TransitionConstantCount;
                }
                window.m_Time = memory.m_NextStatePreviousTime;
                window.m_PreviousTime = memory.m_NextStatePreviousTime - delta / memory.m_NextStateDuration;
                sourceState = int32_t(memory.m_NextStateIndex);
            }
            else
            {
                // The current state has already advanced in this step, so its window runs from the
                // time saved before that to the new one. During an interruption it is frozen, and
                // the window has no length.
                window.m_Time = memory.m_CurrentStatePreviousTime;
                window.m_PreviousTime = previousCurrentTime;
                if (list == kListCurrentState)
                {
                    const StateConstant* current = stateMachine.GetState(memory.m_CurrentStateIndex);
                    if (current != nullptr)
                    {
                        transitions = current->m_TransitionConstantArray.Get();
                        count = current->m_TransitionConstantCount;
                    }
                    sourceState = int32_t(memory.m_CurrentStateIndex);
                }
                else if (list == kListAnyState)
                {
                    // The source state stays -1 here, the mark that slot 0 is recognised by.
                    transitions = stateMachine.m_AnyStateTransitionConstantArray.Get();
                    count = stateMachine.m_AnyStateTransitionConstantCount;
                }
            }
            // Only transitions before the running one may interrupt it in the limit pass.
            if (int32_t(pass) == limitPass && slot != 2 && uint32_t(memory.m_TransitionIndex) < count)
                count = uint32_t(memory.m_TransitionIndex);
            const bool fired = EvaluateTransitions(transitions, count, window, tests.result, workspace.m_ValuesConstant, stateMachine, input, output, memory, workspace, sourceState);
            // Checked after each pass, before anything else is written, so an invalid dispatcher
            // leaves m_Interrupted as it was and stops further passes.
            if (DispatcherInvalid(input))
            {
                tests.aborted = true;
                return tests;
            }
            // Firing counts as an interruption only if a transition was already running before the
            // request and the passes were looked at.
            output.m_Interrupted = transitionRunning && fired;
            if (fired)
            {
                tests.fired = true;
                break;
            }
        }
        return tests;
    }

    // Step 8 of the frame: a request to go to a state by one of its ids.
    bool StartRequestedTransition(const StateMachineConstant& stateMachine, const StateMachineInput& input, StateMachineOutput& output, StateMachineMemory& memory, bool transitionRunning)
    {
        // Looks for the requested state and fills the memory as if a transition had fired, but
        // without a transition constant behind it. When no state matches, the request stays
        // active.
        const GotoStateInfo* request = input.m_GotoState;
        if (!memory.m_ActiveGotoState || request == nullptr)
            return false;
        for (uint32_t s = 0; s < stateMachine.m_StateConstantCount; ++s)
        {
            const StateConstant* state = stateMachine.GetState(s);
            // Any of the three ids may match, and the first matching state in array order is
            // taken.
            if (state == nullptr || (state->m_FullPathID != request->m_StateID && state->m_PathID != request->m_StateID && state->m_NameID != request->m_StateID))
                continue;
            // Cleared so that one request starts one transition.
            memory.m_ActiveGotoState = false;
            memory.m_InTransition = true;
            // While this is set, the transition passes are skipped. A requested transition can
            // thus be replaced by another request, but not by an ordinary transition.
            memory.m_InDynamicTransition = true;
            memory.m_NextStateIndex = s;
            memory.m_TransitionIndex = -1;
            memory.m_TransitionSourceStateIndex = -1;
            memory.m_TransitionDuration = request->m_TransitionDuration;
            memory.m_TransitionOffset = request->m_NormalizedTime;
            memory.m_TransitionTime = request->m_TransitionTime;
            // The current state was evaluated earlier in the step, so this is its time after
            // advancing.
            memory.m_TransitionStartTime = memory.m_CurrentStatePreviousTime;
            memory.m_FixedTransition = request->m_FixedTransition;
            // Only the normalised time goes in here. The request's time offset is added by
            // EvaluateState in the first step, when the next state's duration is known.
            memory.m_NextStatePreviousTime = request->m_NormalizedTime;
            output.m_NextStateMessages = kStateMessagesEnter;
            output.m_Interrupted = transitionRunning;
            return true;
        }
        return false;
    }

    float TransitionIncrement(const StateMachineConstant& stateMachine, const StateMachineMemory& memory, float overshoot, bool fired, float delta)
    {
        const float duration = memory.m_TransitionDuration;
        // A transition without length is complete at once; returning 1 also avoids the division by
        // zero below.
        if (duration == 0.0f)
            return 1.0f;
        const TransitionConstant* running = GetActiveTransition(stateMachine, memory);
        const bool fixed = memory.m_FixedTransition || (running != nullptr && running->m_HasFixedDuration);
        const float stateDuration = memory.m_CurrentStateDuration;
        float scale = 1.0f;
        float elapsed = 0.0f;
        if (fixed)
        {
            // The overshoot is a fraction of the state, while a fixed duration is in units of
            // time, so it is scaled by the state's duration. An infinite duration is replaced by
            // 1, since infinity times an overshoot of 0 would be NaN.
            scale = stateDuration == kInfinity ? 1.0f : stateDuration;
            // In the step where a transition fires, only the overshoot past its exit counts, not
            // the whole delta. A requested transition does not count as fired, so its first step
            // takes the full delta.
            elapsed = fired ? 0.0f : delta;
        }
        else if (!fired)
            elapsed = stateDuration == 0.0f ? delta : delta / stateDuration;
        // The share of the transition done in this step. Fixed and just fired: state duration 2,
        // overshoot 0.1, transition duration 0.5 give 0.2 / 0.5 = 0.4. Not fixed and running:
        // delta 0.1, state duration 2, transition duration 0.25 give 0.05 / 0.25 = 0.2.
        return (scale * overshoot + elapsed) / duration;
    }

    // Step 16 of the frame: the next state's weight and the auto weights per motion set.
    void WeightMixers(const StateMachineConstant& stateMachine, StateMachineOutput& output, StateMachineMemory& memory, float weight)
    {
        float* autoWeights = memory.GetMotionSetAutoWeights();
        const uint32_t motionSets = MixerCount(stateMachine, output);
        for (uint32_t i = 0; i < motionSets; ++i)
        {
            StateMachineMotionSetMixer* mixer = output.GetMixer(i);
            if (mixer == nullptr)
                continue;
            // Which sides have something to play decides how the progress is split between the
            // mixer's inputs and the motion set's auto weight.
            const int32_t next = CountWeightedInputs(output, memory, i, false);
            const int32_t current = mixer->IsCurrentEmpty() ? 0 : CountWeightedInputs(output, memory, i, true);
            float nextWeight = 0.0f;
            float* autoWeight = autoWeights != nullptr && i < memory.m_MotionSetCount ? &autoWeights[i] : nullptr;
            if (current == 0 && next > 0)
            {
                // Only the next state plays: it takes the mixer in full and the motion set as a
                // whole fades in. Progress 0.3 gives input weights 0 and 1 and auto weight 0.3.
                if (autoWeight != nullptr)
                    *autoWeight = weight;
                nextWeight = 1.0f;
            }
            else if (current == 0)
            {
                if (autoWeight != nullptr)
                    *autoWeight = 0.0f;
                nextWeight = weight;
            }
            else if (next == 0)
            {
                // Only the current state plays, so the motion set fades out while the mixer stays
                // on input 0: progress 0.3 leaves an auto weight of 0.7.
                if (autoWeight != nullptr)
                    *autoWeight = 1.0f - weight;
                nextWeight = 0.0f;
            }
            else
                nextWeight = weight;
            // The two inputs add up to 1 in each of the cases. When both sides play, the progress
            // goes straight to the inputs and the auto weight keeps the value from SetAutoWeights.
            mixer->SetInputWeight(0, 1.0f - nextWeight);
            mixer->SetInputWeight(1, nextWeight);
        }
    }

    // Step 17 of the frame: the next state becomes the current one.
    void EndTransition(StateMachineOutput& output, StateMachineMemory& memory)
    {
        output.m_TransitionEnded = true;
        // The exit fields must be saved before the current fields are overwritten from the next
        // state below, or the state being left would be lost.
        memory.m_ExitStatePreviousTime = memory.m_CurrentStatePreviousTime;
        memory.m_ExitStateIndex = memory.m_CurrentStateIndex;
        memory.m_ExitStateDuration = memory.m_CurrentStateDuration;
        memory.m_ExitStateSpeedModifier = memory.m_CurrentStateSpeedModifier;
        output.m_CurrentStateMessages = kStateMessagesExit;
        memory.m_InTransition = false;
        memory.m_TransitionTime = 0.0f;
        memory.m_CurrentStatePreviousTime = memory.m_NextStatePreviousTime;
        memory.m_CurrentStateIndex = memory.m_NextStateIndex;
        memory.m_CurrentStateDuration = memory.m_NextStateDuration;
        memory.m_CurrentStateSpeedModifier = memory.m_NextStateSpeedModifier;
        memory.m_TransitionSourceStateIndex = -1;
        memory.m_TransitionIndex = -1;
        memory.m_TransitionOffset = 0.0f;
        memory.m_InDynamicTransition = false;
        // The mixers are not touched here, as they still hold this step's blend. The flag makes
        // the next step call FinishCleanup before it evaluates anything.
        memory.m_CleanAfterTransition = true;
    }
}

int32_t CountWeightedInputs(const StateMachineOutput& output, const StateMachineMemory& memory, uint32_t motionSet, bool current)
{
    // During an interruption the old blend stands in for the current state as one input, so the
    // side counts as filled without looking at the mixer.
    if (current && memory.m_InInterruptedTransition)
        return 1;
    return WeightedInputs(SideMixer(output, motionSet, current));
}

void FinishCleanup(StateMachineOutput& output, StateMachineMemory& memory)
{
    for (uint32_t i = 0; output.m_Mixers != nullptr && i < output.m_MixerCount; ++i)
    {
        if (StateMachineMotionSetMixer* mixer = output.m_Mixers[i])
            FinishTransition(*mixer);
    }
    memory.m_CleanAfterTransition = false;
    // From here on the current state is evaluated normally again instead of being frozen.
    memory.m_InInterruptedTransition = false;
}

// Hands out clips in the order of the tree's nodes: nodes without a clip are passed over and the
// others fill the inputs from 0. With 4 inputs and two clip nodes, inputs 0 and 1 get clips, input
// 2 is cleared and input 3, the empty one, is left alone.
void BindStateClips(const StateMachineConstant& stateMachine, const StateMachineInput& input, StateMachineOutput& output, StateMachineMemory& memory, bool current)
{
    const StateConstant* state = stateMachine.GetState(current ? memory.m_CurrentStateIndex : memory.m_NextStateIndex);
    if (state == nullptr)
        return;
    const uint32_t motionSets = MixerCount(stateMachine, output);
    for (uint32_t i = 0; i < motionSets; ++i)
    {
        const BlendTreeConstant* tree = GetStateBlendTree(*state, i);
        StateMachinePlayable* mixer = SideMixer(output, i, current);
        if (tree == nullptr || mixer == nullptr || tree->m_NodeArray.IsNull())
            continue;
        // The last input is the state's empty input: it never takes a clip.
        const int32_t clipInputs = mixer->GetInputCount() - 1;
        int32_t clipInput = 0;
        for (uint32_t n = 0; n < tree->m_NodeCount && clipInput < clipInputs; ++n)
        {
            const BlendTreeNodeConstant* node = tree->m_NodeArray[n].Get();
            if (node == nullptr || node->m_ClipID == kBlendTreeNoClip)
                continue;
            // A missing clip still uses up its input. Otherwise each clip after it would land one
            // input too early.
            AnimationClip* clip = input.m_AnimationSet != nullptr ? input.m_AnimationSet->GetClip(node->m_ClipID) : nullptr;
            if (StateMachinePlayable* playable = mixer->GetInput(clipInput))
                SetClip(*playable, clip);
            ++clipInput;
        }
        // Inputs beyond the tree's clips may still hold those of another state, so they are set to
        // null.
        for (; clipInput < clipInputs; ++clipInput)
        {
            if (StateMachinePlayable* playable = mixer->GetInput(clipInput))
                SetClip(*playable, nullptr);
        }
    }
}

// Advances one state: works out its duration and new normalised time, passes both to the clips
// that have weight, and decides whether the empty input must stand in. The flag current selects
// the side of the mixers and the memory fields to write; applyRequestOffset is for the first step
// of a requested transition.
void EvaluateState(const ValueArrayConstant* valuesConstant, const StateConstant& state, const StateMachineInput& input, StateMachineOutput& output, StateMachineMemory& memory,
    const StateMachineSlot& slot, StateMachineMotionWorkspace& motionWorkspace, bool current, bool applyRequestOffset)
{
    // References into the memory, so the assignments below are kept for the next step. The time
    // must keep its old value until the clips have received it as their previous time.
    float& time = current ? memory.m_CurrentStatePreviousTime : memory.m_NextStatePreviousTime;
    float& duration = current ? memory.m_CurrentStateDuration : memory.m_NextStateDuration;
    float& speedModifier = current ? memory.m_CurrentStateSpeedModifier : memory.m_NextStateSpeedModifier;

    float base = EvaluateStateMotion(state, slot, motionWorkspace, valuesConstant, input, current);
    // A motion without length is treated as lasting 1, because the base is a divisor in the
    // advance below.
    if (base == 0.0f)
        base = 1.0f;
    if (!current)
        memory.m_NextStateBaseDuration = base;
    const float multiplier = SpeedMultiplier(state, valuesConstant, input);
    speedModifier = multiplier;
    // The state's own speed enters without its sign, while the parameter and the input speed keep
    // theirs. A multiplier of -1 therefore makes the time run backwards.
    const float speed = AbsoluteValue(state.m_Speed) * multiplier * input.m_Speed;
    // The duration stays positive when playing backwards: base 3 at speed -2 gives 1.5.
    duration = speed == 0.0f ? kInfinity : base / AbsoluteValue(speed);
    // The step as a fraction of the motion: speed 2, delta 0.1 and base 4 give 0.05.
    const float advance = speed * input.m_DeltaTime / base;

    GotoStateInfo* request = input.m_GotoState;
    float next;
    // A request with state id 0 names no other state: it moves the time within the state being
    // evaluated. Clearing the flag keeps StartRequestedTransition from searching for it.
    if (memory.m_ActiveGotoState && request != nullptr && request->m_StateID == 0)
    {
        next = request->m_TimeOffset / duration + request->m_NormalizedTime;
        // The previous time is placed one advance before the target, so the clips see a step of
        // ordinary length and not the whole jump.
        time = next - advance;
        memory.m_ActiveGotoState = false;
        request->m_TimeOffset = 0.0f;
    }
    else if (applyRequestOffset && request != nullptr)
    {
        // The next state's stored time is the requested normalised time here, set when the
        // transition was started. Offset 0.5 with duration 2 adds 0.25 to it. The offset is zeroed
        // afterwards so that it applies once.
        next = request->m_TimeOffset / duration + memory.m_NextStatePreviousTime;
        time = next - advance;
        request->m_TimeOffset = 0.0f;
    }
    else
        next = time + advance;

    uint32_t motionSets = state.m_BlendTreeConstantIndexCount;
    motionSets = motionSets < slot.m_MixerCount ? motionSets : slot.m_MixerCount;
    for (uint32_t i = 0; i < motionSets; ++i)
    {
        StateMachineMotionSetMixer* motionSetMixer = slot.GetMixer(i);
        StateMachinePlayable* mixer = motionSetMixer != nullptr ? GetStateMixer(*motionSetMixer, current) : nullptr;
        if (mixer == nullptr)
            continue;
        // The last input is the empty one and takes no part in the clip loop.
        const int32_t last = mixer->GetInputCount() - 1;
        bool weighted = false;
        if (GetStateBlendTree(state, i) != nullptr && last > 0)
        {
            for (int32_t j = 0; j < last; ++j)
            {
                const float weight = mixer->GetInputWeight(j);
                // Taken from the weight alone, before looking for a clip, so a weighted input
                // without a clip also keeps the empty input off.
                weighted = weighted || weight > 0.0f;
                StateMachinePlayable* playable = weight != 0.0f ? mixer->GetInput(j) : nullptr;
                AnimationClip* clip = playable != nullptr ? playable->GetClip() : nullptr;
                ClipPlayableStateFields* fields = clip != nullptr ? playable->GetClipPlayableFields() : nullptr;
                if (fields == nullptr)
                    continue;
                fields->m_ApplyFootIK = state.m_IKOnFeet;
                float clipTime = next;
                float parameter = 0.0f;
                // With a time parameter the clip's position comes from the parameter instead of
                // the clock. The state's own time goes on advancing all the same.
                if (state.m_TimeParamID != 0 && ReadFloatParameter(valuesConstant, input.m_Values, state.m_TimeParamID, parameter))
                {
                    clipTime = parameter;
                    // The previous value moves up only when the parameter has changed, so it stays
                    // the last differing value while the parameter rests.
                    if (parameter != fields->m_PreviousParameterTime)
                    {
                        fields->m_PreviousParameterTime = fields->m_ParameterTime;
                        fields->m_ParameterTime = parameter;
                    }
                }
                else
                    fields->m_PreviousParameterTime = -1.0f;
                const float length = clip->GetLength();
                // Turns normalised time into the clip's own time: 1.5 on a clip of length 2 gives
                // 3.
                playable->SetLocalTime(double(clipTime * length));
                fields->m_StateMachineMemory = &memory;
                // Still the time before this step, because it is overwritten only at the end of
                // the method.
                fields->m_PreviousTime = length * time;
                fields->m_NormalizedTime = next;
                fields->m_WriteDefaultValues = state.m_WriteDefaultValues;
                fields->m_StateDuration = duration;
                fields->m_StateSpeed = state.m_Speed;
                fields->m_StateSpeedMultiplier = multiplier;
            }
        }
        if (weighted || state.m_WriteDefaultValues)
        {
            mixer->SetInputWeight(last, 0.0f);
            output.m_EmptyInputActive = false;
        }
        else
        {
            // Nothing plays: the empty input holds the state's place at full weight.
            mixer->SetInputWeight(last, 1.0f);
            if (StateMachinePlayable* empty = mixer->GetInput(last))
                empty->SetActive(true);
            output.m_EmptyInputActive = true;
        }
    }
    // Fills in a message only when nothing has set one. The enter message of a requested state
    // thus survives the evaluation.
    if (slot.m_Messages != nullptr && *slot.m_Messages == kStateMessageNotSet)
        *slot.m_Messages = input.m_FirstEval == 1 ? kStateMessagesEnter : kStateMessagesUpdate;
    time = next;
    output.m_IKOnFeet = output.m_IKOnFeet || state.m_IKOnFeet;
}

// Runs one step in a fixed order: the current state advances first, then a request or the passes
// may change the memory, and only then is the next state evaluated and blended. The step can end
// early: without states, without a dispatcher, on an aborted pass, or when no transition is
// running.
void EvaluateStateMachine(const StateMachineConstant& stateMachine, const StateMachineInput& input, StateMachineOutput& output, StateMachineMemory& memory, StateMachineWorkspace& workspace)
{
    output.m_Interrupted = false;
    if (stateMachine.m_StateConstantCount == 0 || stateMachine.m_StateConstantArray.IsNull())
    {
        float* weights = memory.GetMotionSetAutoWeights();
        for (uint32_t i = 0; weights != nullptr && i < memory.m_MotionSetCount; ++i)
            weights[i] = 0.0f;
        return;
    }
    KeepStateIndicesInRange(stateMachine, memory);
    // Stands in when the caller gives no motion workspace, so EvaluateState gets a valid reference
    // either way.
    StateMachineMotionWorkspace emptyMotions;
    StateMachineMotionWorkspace& motions = workspace.m_MotionWorkspace != nullptr ? *workspace.m_MotionWorkspace : emptyMotions;
    const ValueArrayConstant* valuesConstant = workspace.m_ValuesConstant;

    // 2. Messages and the step's delta.
    output.m_CurrentStateMessages = kStateMessageNotSet;
    // The messages must be reset before any state is evaluated, because EvaluateState only writes
    // over this value.
    output.m_NextStateMessages = kStateMessageNotSet;
    output.m_ExitStateMessages = kStateMessageNotSet;
    output.m_TransitionEnded = false;
    const float delta = input.m_DeltaTime * input.m_Speed;

    // 3. Cleanup after a finished transition, then the current state's clips.
    if (memory.m_CleanAfterTransition)
        FinishCleanup(output, memory);
    // Motion set 0 speaks for all sets: with no weighted input there, the current state's clips
    // have to be bound. During an interruption the current side is left alone. The cleanup must
    // come first, as it clears the flag tested here.
    if (!memory.m_InInterruptedTransition && (WeightedInputs(SideMixer(output, 0, true)) == 0 || memory.m_ResetPlayableGraph))
        BindStateClips(stateMachine, input, output, memory, true);

    // 4. The current side in full.
    const uint32_t motionSets = MixerCount(stateMachine, output);
    for (uint32_t i = 0; i < motionSets; ++i)
    {
        if (StateMachineMotionSetMixer* mixer = output.GetMixer(i))
        {
            // Undoes the blend of the last step. If a transition is running, WeightMixers sets
            // both weights again further down.
            mixer->SetInputWeight(0, 1.0f);
            mixer->SetInputWeight(1, 0.0f);
        }
    }

    // 5. The current state, frozen while an interruption plays from its input.
    const float previousCurrentTime = memory.m_CurrentStatePreviousTime;
    const StateConstant* current = stateMachine.GetState(memory.m_CurrentStateIndex);
    if (current != nullptr)
    {
        if (!memory.m_InInterruptedTransition)
            EvaluateState(valuesConstant, *current, input, output, memory, MakeSlot(output.m_CurrentStateMessages, output), motions, true, false);
        else
        {
            // The time is not advanced here; only speed and duration are refreshed, because the
            // transition's progress may still be measured against this duration.
            const float multiplier = SpeedMultiplier(*current, valuesConstant, input);
            memory.m_CurrentStateSpeedModifier = multiplier;
            const float speed = AbsoluteValue(current->m_Speed) * multiplier * input.m_Speed;
            memory.m_CurrentStateDuration = speed == 0.0f ? kInfinity : memory.m_NextStateBaseDuration / AbsoluteValue(speed);
            output.m_CurrentStateMessages = kStateMessagesUpdate;
        }
    }

    // 6. A running transition's next state is what an interruption leaves.
    const bool transitionRunning = memory.m_InTransition;
    if (memory.m_InTransition)
    {
        // Must happen before a request or a pass runs, since these put a new state into the next
        // fields.
        memory.m_InterruptedStatePreviousTime = memory.m_NextStatePreviousTime;
        memory.m_InterruptedStateIndex = memory.m_NextStateIndex;
        memory.m_InterruptedStateDuration = memory.m_NextStateDuration;
        memory.m_InterruptedStateSpeedModifier = memory.m_NextStateSpeedModifier;
    }

    // 7. Auto weights.
    SetAutoWeights(output, memory);

    // 8. A request to go to a state.
    const bool requested = StartRequestedTransition(stateMachine, input, output, memory, transitionRunning);

    // 9, 10. The transition passes, when a dispatcher can receive their messages.
    if (input.m_Dispatcher == nullptr)
        return;
    TransitionTests tests;
    // A transition started by a request, now or in an earlier step, is not tested against the
    // lists; the default results then apply.
    if (!memory.m_InDynamicTransition && !requested)
    {
        tests = TestTransitions(stateMachine, input, output, memory, workspace, transitionRunning, previousCurrentTime, delta);
        if (tests.aborted)
            return;
    }
    const bool started = requested || tests.fired;

    // 11. An interruption plays the old blend from its input on port 0.
    if (output.m_Interrupted)
    {
        output.m_ExitStateMessages = kStateMessagesExit;
        // A second interruption during the first keeps the input already set up and merely
        // activates it again.
        if (!memory.m_InInterruptedTransition)
        {
            for (uint32_t i = 0; i < motionSets; ++i)
            {
                if (StateMachineMotionSetMixer* mixer = output.GetMixer(i))
                    BeginInterruption(*mixer, output.m_IKOnFeet, CountWeightedInputs(output, memory, i, true) == 0);
            }
            // Set after the loop on purpose: once it is true, CountWeightedInputs returns 1 for
            // the current side, and no motion set could be reported as empty to BeginInterruption.
            memory.m_InInterruptedTransition = true;
        }
        for (uint32_t i = 0; i < motionSets; ++i)
        {
            StateMachineMotionSetMixer* mixer = output.GetMixer(i);
            if (StateMachinePlayable* interruption = mixer != nullptr ? GetInterruptionInput(*mixer) : nullptr)
                interruption->SetActive(true);
        }
    }

    // 12, 13. The next state's clips.
    if (!memory.m_InTransition)
        return;
    // The request or the passes may have written a new next index since the check at the start of
    // the step.
    KeepStateIndicesInRange(stateMachine, memory);
    // The next state's clips are bound once, when its transition starts, and again only after the
    // graph was reset.
    if (started || memory.m_ResetPlayableGraph)
        BindStateClips(stateMachine, input, output, memory, false);

    // 14. Progress.
    memory.m_TransitionTime += TransitionIncrement(stateMachine, memory, tests.result.m_ExitOvershoot, tests.fired, delta);
    // Only the blend uses the clamped value. The stored time is left as it is, and the test for
    // the end reads that.
    const float progress = memory.m_TransitionTime < 0.0f ? 0.0f : (memory.m_TransitionTime > 1.0f ? 1.0f : memory.m_TransitionTime);

    // 15. The next state.
    if (const StateConstant* next = stateMachine.GetState(memory.m_NextStateIndex))
    {
        // The last argument is true only in the step that starts a requested transition, so the
        // request's offset is not added again later.
        EvaluateState(valuesConstant, *next, input, output, memory, MakeSlot(output.m_NextStateMessages, output), motions, false, memory.m_InDynamicTransition && started);
        output.m_IKOnFeet = output.m_IKOnFeet || next->m_IKOnFeet;
    }

    // 16, 17. Weights, and the end of the transition.
    WeightMixers(stateMachine, output, memory, progress);
    // Tested after the weights are set, so the final step still shows the next state at full
    // progress before it becomes the current one.
    if (memory.m_TransitionTime < 1.0f)
        return;
    EndTransition(output, memory);
}

// Sets up the current state alone: no messages are reset, no request is searched for and no
// transition is tested. The state's time still advances by the input's delta, so a delta of 0
// leaves it in place unless a request moves it.
void PrepareStateMachine(const StateMachineConstant& stateMachine, const StateMachineInput& input, StateMachineOutput& output, StateMachineMemory& memory, StateMachineWorkspace& workspace)
{
    if (stateMachine.m_StateConstantCount == 0 || stateMachine.m_StateConstantArray.IsNull())
        return;
    KeepStateIndicesInRange(stateMachine, memory);
    // Must precede the evaluation, which passes times only to inputs that already have a clip.
    BindStateClips(stateMachine, input, output, memory, true);
    StateMachineMotionWorkspace emptyMotions;
    StateMachineMotionWorkspace& motions = workspace.m_MotionWorkspace != nullptr ? *workspace.m_MotionWorkspace : emptyMotions;
    if (const StateConstant* current = stateMachine.GetState(memory.m_CurrentStateIndex))
        EvaluateState(workspace.m_ValuesConstant, *current, input, output, memory, MakeSlot(output.m_CurrentStateMessages, output), motions, true, false);
    SetAutoWeights(output, memory);
}
