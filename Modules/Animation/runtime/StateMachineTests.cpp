// Tests of the state machine step: multi-frame scenarios over small state machines built in the
// test and a recording fake of the playables, checked frame by frame against tables of (current,
// next, transition time, port 0 and 1 weights, message sets, transition ended, interrupted); the
// go-to-state request, the self-transition rules, trigger resets, selectors with their messages,
// and a dispatcher that turns invalid at each of the step's call sites in turn.
#include "Modules/Animation/runtime/AnimationTestAllocator.h"
#include "Modules/Animation/runtime/StateMachineTestSupport.h"

#include <gtest/gtest.h>

#include <limits>

using namespace StateMachineTest;

namespace
{
    struct Frame
    {
        uint32_t current;
        uint32_t next;
        float transitionTime;
        float port0;
        float port1;
        int32_t currentMessages;
        int32_t nextMessages;
        int32_t exitMessages;
        bool ended;
        bool interrupted;
    };

    constexpr int32_t kNotSet = kStateMessageNotSet;

    void ExpectFrame(const Rig& rig, const Frame& expected, int frame)
    {
        SCOPED_TRACE(testing::Message() << "frame " << frame);
        const StateMachineMemory& memory = *rig.m_Memory;
        const StateMachineOutput& output = *rig.m_Output;
        EXPECT_EQ(expected.current, memory.m_CurrentStateIndex);
        EXPECT_EQ(expected.next, memory.m_NextStateIndex);
        EXPECT_NEAR(expected.transitionTime, memory.m_TransitionTime, 1e-5f);
        EXPECT_NEAR(expected.port0, const_cast<Rig&>(rig).Mixer().PortWeight(0), 1e-5f);
        EXPECT_NEAR(expected.port1, const_cast<Rig&>(rig).Mixer().PortWeight(1), 1e-5f);
        EXPECT_EQ(expected.currentMessages, output.m_CurrentStateMessages);
        EXPECT_EQ(expected.nextMessages, output.m_NextStateMessages);
        EXPECT_EQ(expected.exitMessages, output.m_ExitStateMessages);
        EXPECT_EQ(expected.ended, output.m_TransitionEnded);
        EXPECT_EQ(expected.interrupted, output.m_Interrupted);
    }

    TransitionPlan ExitTimeTransition(uint32_t destination, float exitTime, float duration)
    {
        TransitionPlan transition{destination};
        transition.hasExitTime = true;
        transition.exitTime = exitTime;
        transition.duration = duration;
        return transition;
    }

    constexpr uint32_t kJump = 50;
    constexpr uint32_t kEnter = 70;

    // Three states; a trigger starts an any-state transition into an entry selector that leads
    // through an exit selector to state 2.
    MachinePlan ThroughSelectors()
    {
        MachinePlan plan;
        TransitionPlan toEntry{kSelectorStateBase, {{kConditionModeIf, kEnter}}};
        toEntry.duration = 0.5f;
        plan.states = {StatePlan{10, 0}, StatePlan{11, 1}, StatePlan{12, 2}};
        plan.anyState = {toEntry};
        plan.selectors = {SelectorPlan{500, true, {{kSelectorStateBase + 1}}}, SelectorPlan{501, false, {{2}}}};
        return plan;
    }
}

// An exit time of 0.75 crossed by 0.05 starts a non-fixed 0.25 transition at progress 0.2, which
// then advances by the step over the current state's duration; a trigger then starts a transition
// of duration 0 that completes in its step and is flagged for reset.
TEST(StateMachineStep, ExitTimeTransitionThenZeroDurationTrigger)
{
    PoisoningAllocator allocator;
    MachinePlan plan;
    TransitionPlan walkToRun{2, {{kConditionModeIf, kJump}}};
    plan.states = {StatePlan{10, 0, {ExitTimeTransition(1, 0.75f, 0.25f)}}, StatePlan{11, 1, {walkToRun}}, StatePlan{12, 2}};
    Rig rig(plan, {{kJump, kValueTypeTrigger}}, {1.0f, 1.0f, 2.0f}, allocator);

    const Frame frames[] = {
        {0, 0, 0.0f, 1.0f, 0.0f, kStateMessagesEnter, kNotSet, kNotSet, false, false},
        {0, 0, 0.0f, 1.0f, 0.0f, kStateMessagesUpdate, kNotSet, kNotSet, false, false},
        {0, 0, 0.0f, 1.0f, 0.0f, kStateMessagesUpdate, kNotSet, kNotSet, false, false},
        {0, 0, 0.0f, 1.0f, 0.0f, kStateMessagesUpdate, kNotSet, kNotSet, false, false},
        {0, 0, 0.0f, 1.0f, 0.0f, kStateMessagesUpdate, kNotSet, kNotSet, false, false},
        {0, 0, 0.0f, 1.0f, 0.0f, kStateMessagesUpdate, kNotSet, kNotSet, false, false},
        {0, 0, 0.0f, 1.0f, 0.0f, kStateMessagesUpdate, kNotSet, kNotSet, false, false},
        // 0.7 -> 0.8 crosses 0.75: progress 0.05 / 0.25.
        {0, 1, 0.2f, 0.8f, 0.2f, kStateMessagesUpdate, kStateMessagesEnter, kNotSet, false, false},
        {0, 1, 0.6f, 0.4f, 0.6f, kStateMessagesUpdate, kStateMessagesUpdate, kNotSet, false, false},
        {1, 1, 0.0f, 0.0f, 1.0f, kStateMessagesExit, kStateMessagesUpdate, kNotSet, true, false},
        {1, 1, 0.0f, 1.0f, 0.0f, kStateMessagesUpdate, kNotSet, kNotSet, false, false},
        // The trigger: duration 0 ends in the step it starts.
        {2, 2, 0.0f, 0.0f, 1.0f, kStateMessagesExit, kStateMessagesEnter, kNotSet, true, false},
        {2, 2, 0.0f, 1.0f, 0.0f, kStateMessagesUpdate, kNotSet, kNotSet, false, false},
    };
    for (int f = 0; f < int(std::size(frames)); ++f)
    {
        if (f == 11)
            rig.SetBool(kJump, true);
        rig.Step(0.1f);
        ExpectFrame(rig, frames[f], f + 1);
        if (f == 7)
        {
            EXPECT_NEAR(0.05f, rig.m_Memory->m_NextStatePreviousTime, 1e-5f) << "the overshoot carries into the next state";
            EXPECT_EQ(0, rig.m_Memory->m_TransitionIndex);
            EXPECT_EQ(0, rig.m_Memory->m_TransitionSourceStateIndex);
            EXPECT_FLOAT_EQ(0.75f, rig.m_Memory->m_TransitionStartTime);
        }
        if (f == 11)
        {
            EXPECT_TRUE(rig.TriggerReset(kJump));
        }
    }
    // The cleanup after each transition swapped the state mixers once.
    EXPECT_EQ(2u, rig.m_Log.Count("FinishTransition"));
    EXPECT_EQ(0u, rig.m_Log.Count("BeginInterruption"));
}

// Ordered Source interruption: while the fourth transition of the current state runs, only the
// first three are tested; the third interrupts, the interruption input takes port 0 and the
// current state freezes until the new transition ends.
TEST(StateMachineStep, OrderedSourceInterruptionTestsOnlyEarlierTransitions)
{
    PoisoningAllocator allocator;
    MachinePlan plan;
    std::vector<TransitionPlan> fromIdle;
    const uint32_t destinations[] = {1, 2, 3, 1, 2};
    for (uint32_t k = 0; k < 5; ++k)
    {
        TransitionPlan transition{destinations[k], {{kConditionModeIf, 60 + k}}};
        transition.duration = 0.5f;
        transition.interruption = kInterruptionSourceSource;
        transition.ordered = true;
        fromIdle.push_back(transition);
    }
    plan.states = {StatePlan{10, 0, fromIdle}, StatePlan{11, 1}, StatePlan{12, 2}, StatePlan{13, 3}};
    Rig rig(plan, {{60, kValueTypeBool}, {61, kValueTypeBool}, {62, kValueTypeBool}, {63, kValueTypeBool}, {64, kValueTypeBool}}, {1, 1, 1, 1}, allocator);

    struct Step
    {
        uint32_t setParameter;
        Frame frame;
        float currentTime;
    };
    const Step steps[] = {
        {0, {0, 0, 0.0f, 1.0f, 0.0f, kStateMessagesEnter, kNotSet, kNotSet, false, false}, 0.1f},
        // The fourth transition starts.
        {63, {0, 1, 0.0f, 1.0f, 0.0f, kStateMessagesUpdate, kStateMessagesEnter, kNotSet, false, false}, 0.2f},
        // The fifth may not interrupt it.
        {64, {0, 1, 0.2f, 0.8f, 0.2f, kStateMessagesUpdate, kStateMessagesUpdate, kNotSet, false, false}, 0.3f},
        // The third does.
        {62, {0, 3, 0.0f, 1.0f, 0.0f, kStateMessagesUpdate, kStateMessagesEnter, kStateMessagesExit, false, true}, 0.4f},
        {0, {0, 3, 0.2f, 0.8f, 0.2f, kStateMessagesUpdate, kStateMessagesUpdate, kNotSet, false, false}, 0.4f},
        {0, {0, 3, 0.4f, 0.6f, 0.4f, kStateMessagesUpdate, kStateMessagesUpdate, kNotSet, false, false}, 0.4f},
        {0, {0, 3, 0.6f, 0.4f, 0.6f, kStateMessagesUpdate, kStateMessagesUpdate, kNotSet, false, false}, 0.4f},
        {0, {0, 3, 0.8f, 0.2f, 0.8f, kStateMessagesUpdate, kStateMessagesUpdate, kNotSet, false, false}, 0.4f},
        {0, {3, 3, 0.0f, 0.0f, 1.0f, kStateMessagesExit, kStateMessagesUpdate, kNotSet, true, false}, 0.5f},
        {0, {3, 3, 0.0f, 1.0f, 0.0f, kStateMessagesUpdate, kNotSet, kNotSet, false, false}, 0.6f},
    };
    for (int s = 0; s < int(std::size(steps)); ++s)
    {
        if (steps[s].setParameter != 0)
            rig.SetBool(steps[s].setParameter, true);
        rig.Step(0.1f);
        ExpectFrame(rig, steps[s].frame, s + 1);
        EXPECT_NEAR(steps[s].currentTime, rig.m_Memory->m_CurrentStatePreviousTime, 1e-5f) << "frame " << s + 1;
        if (s == 3)
        {
            EXPECT_EQ(2, rig.m_Memory->m_TransitionIndex);
            EXPECT_TRUE(rig.m_Memory->m_InInterruptedTransition);
            EXPECT_EQ(rig.Mixer().PortPlayable(0), rig.Mixer().GetInterruptionInput()) << "the interruption input plays on port 0";
            EXPECT_TRUE(static_cast<FakePlayable*>(rig.Mixer().GetInterruptionInput())->m_Active);
            EXPECT_EQ(1u, rig.m_Memory->m_InterruptedStateIndex);
        }
    }
    EXPECT_EQ(1u, rig.m_Log.Count("BeginInterruption"));
    EXPECT_FALSE(rig.m_Memory->m_InInterruptedTransition) << "cleared by the cleanup after the transition";
    EXPECT_EQ(2, rig.Mixer().InterruptionPort());
}

// Which transition lists may interrupt a running transition, by its interruption source and
// ordered flag: state 0's transition at index 1 (trigger) runs towards state 1; the candidates
// are an any-state transition (to 5), state 0's transitions before (to 2) and after (to 4) the
// running one, and state 1's transition (to 3). Passes stop at the first that fires.
TEST(StateMachineStep, InterruptionSourcesTestTheirListsInOrder)
{
    constexpr uint32_t kStart = 80, kAny = 81, kBefore = 82, kAfter = 83, kNext = 84;
    enum : uint32_t
    {
        A = 1 << 0, // any-state candidate
        B = 1 << 1, // source state, before the running transition
        F = 1 << 2, // source state, after it
        N = 1 << 3, // next state
    };
    struct Case
    {
        int32_t source;
        bool ordered;
        uint32_t candidates;
        uint32_t expectedNext; // 1: not interrupted
    };
    const Case cases[] = {
        {kInterruptionSourceNone, false, A | B | F | N, 1},
        {7, false, A | B | F | N, 1},
        {kInterruptionSourceSource, false, A, 5},
        {kInterruptionSourceSource, false, A | B, 5},
        {kInterruptionSourceSource, false, F, 4},
        {kInterruptionSourceSource, false, N, 1},
        {kInterruptionSourceDestination, false, B | F, 1},
        {kInterruptionSourceDestination, false, N, 3},
        {kInterruptionSourceDestination, false, A | N, 5},
        {kInterruptionSourceSourceThenDestination, false, N, 3},
        {kInterruptionSourceSourceThenDestination, false, F | N, 4},
        {kInterruptionSourceDestinationThenSource, false, F, 4},
        {kInterruptionSourceDestinationThenSource, false, F | N, 3},
        // Ordered, the running transition leaving the current state: Source and
        // SourceThenDestination stop after the source list, testing only what precedes it.
        {kInterruptionSourceSource, true, F, 1},
        {kInterruptionSourceSource, true, B, 2},
        {kInterruptionSourceSource, true, A, 5},
        {kInterruptionSourceDestination, true, N, 3},
        {kInterruptionSourceDestination, true, B | F, 1},
        {kInterruptionSourceSourceThenDestination, true, N, 1},
        {kInterruptionSourceSourceThenDestination, true, F | N, 1},
        {kInterruptionSourceSourceThenDestination, true, B, 2},
        {kInterruptionSourceDestinationThenSource, true, N, 3},
        {kInterruptionSourceDestinationThenSource, true, F, 1},
        {kInterruptionSourceDestinationThenSource, true, B, 2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "source " << c.source << (c.ordered ? " ordered" : "") << " candidates " << c.candidates);
        PoisoningAllocator allocator;
        MachinePlan plan;
        TransitionPlan running{1, {{kConditionModeIf, kStart}}};
        running.duration = 1.0f;
        running.interruption = c.source;
        running.ordered = c.ordered;
        TransitionPlan before{2, {{kConditionModeIf, kBefore}}};
        TransitionPlan after{4, {{kConditionModeIf, kAfter}}};
        TransitionPlan fromNext{3, {{kConditionModeIf, kNext}}};
        TransitionPlan fromAny{5, {{kConditionModeIf, kAny}}};
        for (TransitionPlan* candidate : {&before, &after, &fromNext, &fromAny})
            candidate->duration = 0.5f;
        plan.states = {StatePlan{10, 0, {before, running, after}}, StatePlan{11, 1, {fromNext}}, StatePlan{12, 2}, StatePlan{13, 3}, StatePlan{14, 4}, StatePlan{15, 5}};
        plan.anyState = {fromAny};
        Rig rig(plan, {{kStart, kValueTypeTrigger}, {kAny, kValueTypeBool}, {kBefore, kValueTypeBool}, {kAfter, kValueTypeBool}, {kNext, kValueTypeBool}},
            {1, 1, 1, 1, 1, 1}, allocator);
        rig.Step(0.1f);
        rig.SetBool(kStart, true);
        rig.Step(0.1f);
        ASSERT_EQ(1u, rig.m_Memory->m_NextStateIndex);
        ASSERT_EQ(1, rig.m_Memory->m_TransitionIndex);
        ASSERT_TRUE(rig.TriggerReset(kStart));
        // What the controller does with the reset the step asked for.
        rig.SetBool(kStart, false);
        rig.SetBool(kAny, (c.candidates & A) != 0);
        rig.SetBool(kBefore, (c.candidates & B) != 0);
        rig.SetBool(kAfter, (c.candidates & F) != 0);
        rig.SetBool(kNext, (c.candidates & N) != 0);
        rig.Step(0.1f);
        EXPECT_EQ(0u, rig.m_Memory->m_CurrentStateIndex);
        EXPECT_EQ(c.expectedNext, rig.m_Memory->m_NextStateIndex);
        EXPECT_EQ(c.expectedNext != 1, rig.m_Output->m_Interrupted);
        EXPECT_EQ(c.expectedNext != 1, rig.m_Memory->m_InInterruptedTransition);
        EXPECT_EQ(c.expectedNext != 1 ? 1u : 0u, rig.m_Log.Count("BeginInterruption"));
    }
}

// A request by path id starts a dynamic transition at the request's time; no transition is tested
// while it runs.
TEST(StateMachineStep, GoToStateRequest)
{
    PoisoningAllocator allocator;
    MachinePlan plan;
    TransitionPlan anyToIdle{0, {{kConditionModeIf, kJump}}};
    anyToIdle.interruption = kInterruptionSourceSource;
    plan.states = {StatePlan{10, 0}, StatePlan{11, 1}, StatePlan{12, 2}};
    plan.anyState = {anyToIdle};
    Rig rig(plan, {{kJump, kValueTypeTrigger}}, {1, 1, 2}, allocator);
    rig.Step(0.1f);
    rig.m_Request.m_StateID = 1012;
    rig.m_Request.m_NormalizedTime = 0.5f;
    rig.m_Request.m_TransitionDuration = 0.25f;
    rig.m_Memory->m_ActiveGotoState = true;
    rig.SetBool(kJump, true);

    const Frame frames[] = {
        {0, 2, 0.4f, 0.6f, 0.4f, kStateMessagesUpdate, kStateMessagesEnter, kNotSet, false, false},
        {0, 2, 0.8f, 0.2f, 0.8f, kStateMessagesUpdate, kStateMessagesUpdate, kNotSet, false, false},
        {2, 2, 0.0f, 0.0f, 1.0f, kStateMessagesExit, kStateMessagesUpdate, kNotSet, true, false},
    };
    const float nextTimes[] = {0.5f, 0.55f, 0.6f};
    for (int f = 0; f < int(std::size(frames)); ++f)
    {
        rig.Step(0.1f);
        ExpectFrame(rig, frames[f], f + 2);
        EXPECT_NEAR(nextTimes[f], rig.m_Memory->m_CurrentStateIndex == 2 ? rig.m_Memory->m_CurrentStatePreviousTime : rig.m_Memory->m_NextStatePreviousTime, 1e-5f);
        EXPECT_FALSE(rig.TriggerReset(kJump)) << "no transition is tested during a requested one";
    }
    EXPECT_FALSE(rig.m_Memory->m_ActiveGotoState);
    EXPECT_FALSE(rig.m_Memory->m_InDynamicTransition);
}

// A request naming no state stays pending and changes nothing.
TEST(StateMachineStep, UnknownRequestStaysActive)
{
    PoisoningAllocator allocator;
    MachinePlan plan;
    plan.states = {StatePlan{10, 0}, StatePlan{11, 1}};
    Rig rig(plan, {}, {1, 1}, allocator);
    rig.m_Request.m_StateID = 77;
    rig.m_Memory->m_ActiveGotoState = true;
    rig.Step(0.1f);
    EXPECT_TRUE(rig.m_Memory->m_ActiveGotoState);
    EXPECT_FALSE(rig.m_Memory->m_InTransition);
}

// A transition to its own state without permission does not fire outside a transition, but does
// while one runs; with permission it fires at once.
TEST(StateMachineStep, SelfTransitionRules)
{
    struct Case
    {
        bool toSelf;
        bool duringTransition;
        bool fires;
    };
    const Case cases[] = {{false, false, false}, {false, true, true}, {true, false, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "to self " << c.toSelf << ", during a transition " << c.duringTransition);
        PoisoningAllocator allocator;
        MachinePlan plan;
        TransitionPlan toOther{1, {{kConditionModeIf, 61}}};
        toOther.duration = 10.0f;
        toOther.interruption = kInterruptionSourceSource;
        TransitionPlan anyToIdle{0, {{kConditionModeIf, 60}}};
        anyToIdle.toSelf = c.toSelf;
        anyToIdle.duration = 1.0f;
        plan.states = {StatePlan{10, 0, {toOther}}, StatePlan{11, 1}};
        plan.anyState = {anyToIdle};
        Rig rig(plan, {{60, kValueTypeBool}, {61, kValueTypeBool}}, {1, 1}, allocator);
        rig.Step(0.1f);
        if (c.duringTransition)
        {
            rig.SetBool(61, true);
            rig.Step(0.1f);
            ASSERT_TRUE(rig.m_Memory->m_InTransition);
            ASSERT_EQ(1u, rig.m_Memory->m_NextStateIndex);
        }
        rig.SetBool(60, true);
        rig.Step(0.1f);
        const bool fired = rig.m_Memory->m_InTransition && rig.m_Memory->m_NextStateIndex == 0 && rig.m_Memory->m_TransitionSourceStateIndex == -1;
        EXPECT_EQ(c.fires, fired);
        EXPECT_EQ(c.duringTransition && c.fires, rig.m_Output->m_Interrupted);
    }
}

// Entry and exit selectors resolve to the state behind them, set bits 2 and 4 of the transition
// type and send StateMachineEnter and StateMachineExit with their full path ids and the layer.
TEST(StateMachineStep, SelectorsResolveAndSendTheirMessages)
{
    PoisoningAllocator allocator;
    Rig rig(ThroughSelectors(), {{kEnter, kValueTypeTrigger}}, {1, 1, 1}, allocator);
    rig.m_Input.m_LayerIndex = 3;
    rig.Step(0.1f);
    rig.SetBool(70, true);
    rig.Step(0.1f);
    EXPECT_EQ(2u, rig.m_Memory->m_NextStateIndex);
    EXPECT_EQ(uint32_t(kTransitionTypeNormal | kTransitionTypeEntry | kTransitionTypeExit), rig.m_Memory->m_TransitionType);
    ASSERT_EQ(2u, rig.m_Dispatcher.m_Messages.size());
    EXPECT_EQ(500u, rig.m_Dispatcher.m_Messages[0].fullPathID);
    EXPECT_EQ(uint32_t(kStateMessageStateMachineEnter), rig.m_Dispatcher.m_Messages[0].message);
    EXPECT_EQ(501u, rig.m_Dispatcher.m_Messages[1].fullPathID);
    EXPECT_EQ(uint32_t(kStateMessageStateMachineExit), rig.m_Dispatcher.m_Messages[1].message);
    EXPECT_EQ(3, rig.m_Dispatcher.m_Messages[1].layer);
    EXPECT_TRUE(rig.TriggerReset(70));
}

// Behaviour messages go out only when behaviours are attached and the owner does not hold them back.
TEST(StateMachineStep, SelectorMessagesNeedBehavioursAndNoSuppression)
{
    const bool settings[][2] = {{false, false}, {true, true}};
    for (const auto& setting : settings)
    {
        PoisoningAllocator allocator;
        MachinePlan plan;
        plan.states = {StatePlan{10, 0}, StatePlan{11, 1}};
        plan.anyState = {TransitionPlan{kSelectorStateBase, {{kConditionModeIf, 70}}}};
        plan.selectors = {SelectorPlan{500, true, {{1}}}};
        Rig rig(plan, {{70, kValueTypeTrigger}}, {1, 1}, allocator);
        rig.m_Dispatcher.m_HasBehaviours = setting[0];
        rig.m_Dispatcher.m_Suppress = setting[1];
        rig.Step(0.1f);
        rig.SetBool(70, true);
        rig.Step(0.1f);
        EXPECT_EQ(1u, rig.m_Memory->m_NextStateIndex);
        EXPECT_TRUE(rig.m_Dispatcher.m_Messages.empty());
    }
}

// The dispatcher turns invalid at each query of the step in turn: the step ends there, the memory
// as far as it got, and nothing after that point happens.
TEST(StateMachineStep, DispatcherTurningInvalidEndsTheStep)
{
    struct Case
    {
        int invalidFrom;
        uint32_t next;
        int32_t transitionIndex;
        uint32_t transitionType;
        int32_t nextMessages;
        size_t messagesSent;
        bool nextClipBound;
    };
    const uint32_t entered = kTransitionTypeNormal | kTransitionTypeEntry;
    const uint32_t both = entered | kTransitionTypeExit;
    const Case cases[] = {
        {1, 0, -1, kTransitionTypeNormal, kNotSet, 0, false}, // before the entry selector
        {2, 0, -1, entered, kNotSet, 1, false},               // after its message
        {3, 0, -1, entered, kNotSet, 1, false},               // before the exit selector
        {4, 0, -1, both, kNotSet, 2, false},                  // after its message
        {5, 0, -1, both, kNotSet, 2, false},                  // before the state behind them
        {6, 2, -1, both, kNotSet, 2, false},                  // after the destination resolved
        {7, 2, 0, both, kStateMessagesEnter, 2, false},       // after the pass
        {0, 2, 0, both, kStateMessagesEnter, 2, true},        // valid throughout
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "invalid from query " << c.invalidFrom);
        PoisoningAllocator allocator;
        Rig rig(ThroughSelectors(), {{kEnter, kValueTypeTrigger}}, {1, 1, 1}, allocator);
        rig.Step(0.1f);
        rig.SetBool(70, true);
        rig.m_Dispatcher.m_ValidityQueries = 0;
        rig.m_Dispatcher.m_InvalidFromQuery = c.invalidFrom;
        rig.Step(0.1f);
        EXPECT_TRUE(rig.m_Memory->m_InTransition);
        EXPECT_EQ(c.next, rig.m_Memory->m_NextStateIndex);
        EXPECT_EQ(c.transitionIndex, rig.m_Memory->m_TransitionIndex);
        EXPECT_EQ(c.transitionType, rig.m_Memory->m_TransitionType);
        EXPECT_EQ(c.nextMessages, rig.m_Output->m_NextStateMessages);
        EXPECT_EQ(c.messagesSent, rig.m_Dispatcher.m_Messages.size());
        EXPECT_EQ(c.nextClipBound, rig.Mixer().PortPlayable(1)->m_Inputs[0].playable->GetClip() != nullptr);
        // The step never got to the transition's progress or the next state's evaluation.
        if (c.invalidFrom != 0)
        {
            EXPECT_EQ(0.0f, rig.m_Memory->m_TransitionTime);
            EXPECT_EQ(0.0f, rig.m_Memory->m_NextStatePreviousTime);
        }
    }
}

// m_FirstEval 1 gives the current state Enter, Move and IK; any other value Update, Move and IK.
TEST(StateMachineStep, FirstEvaluationMessages)
{
    const int32_t firstEvals[] = {1, 0, 2};
    const int32_t expected[] = {kStateMessagesEnter, kStateMessagesUpdate, kStateMessagesUpdate};
    for (size_t i = 0; i < std::size(firstEvals); ++i)
    {
        PoisoningAllocator allocator;
        MachinePlan plan;
        plan.states = {StatePlan{10, 0}};
        Rig rig(plan, {}, {1}, allocator);
        rig.m_Input.m_FirstEval = firstEvals[i];
        rig.m_Input.m_DeltaTime = 0.1f;
        EvaluateStateMachine(*rig.m_Machine, rig.m_Input, *rig.m_Output, *rig.m_Memory, *rig.m_Workspace);
        EXPECT_EQ(expected[i], rig.m_Output->m_CurrentStateMessages) << firstEvals[i];
    }
}

// A state with speed 0 does not advance and lasts forever; a fixed transition out of it takes the
// step in seconds over the duration (k = 1).
TEST(StateMachineStep, SpeedZeroStateAndFixedTransition)
{
    PoisoningAllocator allocator;
    MachinePlan plan;
    TransitionPlan fixed{1, {{kConditionModeIf, 60}}};
    fixed.fixed = true;
    fixed.duration = 0.5f;
    StatePlan still{10, 0, {fixed}};
    still.speed = 0.0f;
    plan.states = {still, StatePlan{11, 1}};
    Rig rig(plan, {{60, kValueTypeBool}}, {1, 1}, allocator);
    rig.Step(0.1f);
    EXPECT_EQ(std::numeric_limits<float>::infinity(), rig.m_Memory->m_CurrentStateDuration);
    EXPECT_EQ(0.0f, rig.m_Memory->m_CurrentStatePreviousTime);
    rig.SetBool(60, true);
    rig.Step(0.1f);
    EXPECT_NEAR(0.0f, rig.m_Memory->m_TransitionTime, 1e-6f) << "started with no overshoot";
    rig.Step(0.1f);
    EXPECT_NEAR(0.2f, rig.m_Memory->m_TransitionTime, 1e-6f) << "0.1 s of 0.5 s";
}

// A state without motion that does not write defaults gives its empty input full weight and
// makes it active; the auto weights follow whether the current side has weighted inputs.
TEST(StateMachineStep, EmptyStateTakesItsEmptyInput)
{
    PoisoningAllocator allocator;
    MachinePlan plan;
    StatePlan empty{10};
    empty.writeDefaults = false;
    plan.states = {empty};
    plan.motionSets = 2;
    Rig rig(plan, {}, {}, allocator);
    rig.Step(0.1f);
    FakePlayable* mixer = rig.Mixer().PortPlayable(0);
    EXPECT_EQ(1.0f, mixer->m_Inputs.back().weight);
    EXPECT_TRUE(static_cast<FakePlayable*>(mixer->m_Inputs.back().playable)->m_Active);
    EXPECT_TRUE(rig.m_Output->m_EmptyInputActive);
    const float* weights = rig.m_Memory->GetMotionSetAutoWeights();
    EXPECT_EQ(1.0f, weights[0]) << "the empty input is a weighted input of the current side";
    EXPECT_EQ(1.0f, weights[1]);
}

// Clip playables of the evaluated state get its times, the owner memory, the state's speed and
// flags, and the clip's local time in seconds.
TEST(StateMachineStep, ClipPlayablesGetTheStateTimes)
{
    PoisoningAllocator allocator;
    MachinePlan plan;
    StatePlan walk{11, 0};
    walk.speed = 2.0f;
    walk.ikOnFeet = true;
    plan.states = {walk};
    Rig rig(plan, {}, {4.0f}, allocator);
    rig.Step(0.5f);
    FakePlayable* clip = static_cast<FakePlayable*>(rig.Mixer().PortPlayable(0)->m_Inputs[0].playable);
    EXPECT_EQ(rig.m_Clips[0].get(), clip->GetClip());
    const ClipPlayableStateFields& fields = clip->m_Fields;
    // Duration 4 s at speed 2: 2 s a loop; 0.5 s is a quarter.
    EXPECT_FLOAT_EQ(2.0f, rig.m_Memory->m_CurrentStateDuration);
    EXPECT_FLOAT_EQ(0.25f, fields.m_NormalizedTime);
    EXPECT_DOUBLE_EQ(1.0, clip->m_LocalTime);
    EXPECT_FLOAT_EQ(0.0f, fields.m_PreviousTime);
    EXPECT_EQ(rig.m_Memory, fields.m_StateMachineMemory);
    EXPECT_FLOAT_EQ(2.0f, fields.m_Speed);
    EXPECT_FLOAT_EQ(2.0f, fields.m_StateSpeed);
    EXPECT_EQ(-1.0f, fields.m_PreviousParameterTime);
    EXPECT_TRUE(fields.m_ApplyFootIK);
    EXPECT_TRUE(rig.m_Output->m_IKOnFeet);
    EXPECT_EQ(11u, fields.m_NameID);
    EXPECT_EQ(2011u, fields.m_FullPathID);
    EXPECT_TRUE(fields.m_Loop);
}

// A state without states' machine only clears its auto weights; out-of-range indices in a memory
// are taken as state 0.
TEST(StateMachineStep, DegenerateMachinesAndMemories)
{
    PoisoningAllocator allocator;
    MachinePlan none;
    none.motionSets = 2;
    Rig empty(none, {}, {}, allocator);
    float* weights = empty.m_Memory->GetMotionSetAutoWeights();
    weights[0] = weights[1] = 0.5f;
    empty.Step(0.1f);
    EXPECT_EQ(0.0f, weights[0]);
    EXPECT_EQ(0.0f, weights[1]);
    EXPECT_EQ(kNotSet, empty.m_Output->m_CurrentStateMessages);

    MachinePlan one;
    one.states = {StatePlan{10, 0}};
    one.defaultState = 9;
    Rig rig(one, {}, {1}, allocator);
    EXPECT_EQ(9u, rig.m_Memory->m_CurrentStateIndex);
    rig.Step(0.1f);
    EXPECT_EQ(0u, rig.m_Memory->m_CurrentStateIndex);
    EXPECT_NEAR(0.1f, rig.m_Memory->m_CurrentStatePreviousTime, 1e-6f);
}

// The first evaluation binds and evaluates the current state and sets the auto weights.
TEST(StateMachineStep, PrepareBindsAndEvaluatesTheCurrentState)
{
    PoisoningAllocator allocator;
    MachinePlan plan;
    plan.states = {StatePlan{10, 0}, StatePlan{11, 1}};
    plan.defaultState = 1;
    Rig rig(plan, {}, {1, 1}, allocator);
    rig.m_Input.m_DeltaTime = 0.0f;
    PrepareStateMachine(*rig.m_Machine, rig.m_Input, *rig.m_Output, *rig.m_Memory, *rig.m_Workspace);
    FakePlayable* clip = static_cast<FakePlayable*>(rig.Mixer().PortPlayable(0)->m_Inputs[0].playable);
    EXPECT_EQ(rig.m_Clips[1].get(), clip->GetClip());
    EXPECT_EQ(1.0f, rig.Mixer().PortPlayable(0)->m_Inputs[0].weight);
    EXPECT_EQ(1.0f, rig.m_Memory->GetMotionSetAutoWeights()[0]);
    EXPECT_EQ(kStateMessagesEnter, rig.m_Output->m_CurrentStateMessages);
}
