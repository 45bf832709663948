// Tests of conditions, transitions and selector resolution: exit-time windows as a table, the
// condition table by parameter type and mode, invalid modes, and destinations through entry and
// exit selectors, including failing, out-of-range and cyclic ones.
#include "Modules/Animation/runtime/AnimationTestAllocator.h"
#include "Modules/Animation/runtime/StateMachineTestSupport.h"
#include "Modules/Animation/runtime/Transitions.h"

#include <gtest/gtest.h>

using namespace StateMachineTest;

namespace
{
    // These are parameter ids, looked up through m_EventID, not positions in the value arrays.
    enum : uint32_t
    {
        kFloat = 1,
        kInt = 2,
        kBool = 3,
        kTrigger = 4,
    };
    // Bools and triggers share one value array, so in this order kBool has index 0 and kTrigger
    // index 1 there, while the float and the int each have index 0 in their own arrays.
    const std::vector<ParameterPlan> kParameters = {{kFloat, kValueTypeFloat}, {kInt, kValueTypeInt}, {kBool, kValueTypeBool}, {kTrigger, kValueTypeTrigger}};
}

// Runs EvaluateTransition with an exit time and no conditions, so the outcome depends on the time
// window alone. The rows cover both forms of exit time, the wrap into the next loop and the two
// ends of the window.
TEST(Transitions, ExitTimeWindows)
{
    struct Case
    {
        float exitTime;
        float previous;
        float time;
        bool fires;
        float overshoot;
    };
    const Case cases[] = {
        {0.75f, 0.7f, 0.8f, true, 0.05f},
        {0.75f, 1.7f, 1.8f, true, 0.05f},   // again in the next loop
        {0.05f, 0.9f, 1.1f, true, 0.05f},   // through the wrap of the loop
        {2.5f, 2.4f, 2.6f, true, 0.1f},     // an absolute time
        {2.5f, 2.6f, 2.8f, false, 0.0f},    // only once
        {2.5f, 1.4f, 1.6f, false, 0.0f},
        {0.75f, 0.75f, 0.8f, false, 0.0f},  // equal to the previous time: no
        {0.75f, 0.7f, 0.75f, true, 0.0f},   // equal to the time: yes
        {0.75f, 0.8f, 0.9f, false, 0.0f},
        {1.0f, 0.95f, 1.05f, true, 0.05f},
    };
    PoisoningAllocator allocator;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.exitTime << " in " << c.previous << " -> " << c.time);
        TransitionPlan plan{1};
        plan.hasExitTime = true;
        plan.exitTime = c.exitTime;
        TransitionConstant* transition = BuildTransition(plan, allocator);
        TransitionTimeWindow window;
        window.m_PreviousTime = c.previous;
        window.m_Time = c.time;
        TransitionResult result;
        // The parameter list and the window's values can be null because a transition without
        // conditions never looks up a parameter.
        EvaluateTransition(*transition, window, result, nullptr);
        EXPECT_EQ(c.fires, result.m_Fired);
        // The differences of such floats are not exact, 0.8 - 0.75 for instance, so the overshoot
        // is compared with a tolerance.
        EXPECT_NEAR(c.overshoot, result.m_ExitOvershoot, 1e-5f);
    }
}

// Calls EvaluateCondition directly for each pairing in the table. Pairings that don't fit, such as
// If on an int or Greater on a bool, must give false rather than fall back to some other
// comparison.
TEST(Transitions, ConditionsByTypeAndMode)
{
    struct Case
    {
        uint32_t parameter;
        uint32_t mode;
        float threshold;
        bool expected;
    };
    // Parameters: float 0.5, int 3, bool true, trigger false.
    const Case cases[] = {
        {kInt, kConditionModeEquals, 3.0f, true},
        {kInt, kConditionModeGreater, 3.0f, false},
        {kInt, kConditionModeLess, 3.5f, true},
        {kInt, kConditionModeNotEqual, 3.0f, false},
        {kInt, kConditionModeIf, 0.0f, false},
        {kFloat, kConditionModeGreater, 0.25f, true},
        {kFloat, kConditionModeLess, 0.5f, false},
        {kFloat, kConditionModeEquals, 0.5f, false}, // floats are never compared for equality
        {kBool, kConditionModeIf, 0.0f, true},
        {kBool, kConditionModeIfNot, 0.0f, false},
        {kBool, kConditionModeGreater, 0.0f, false},
        {kTrigger, kConditionModeIf, 0.0f, false},
        {kTrigger, kConditionModeIfNot, 0.0f, true},
        {99, kConditionModeIf, 0.0f, false}, // an unknown parameter
    };
    PoisoningAllocator allocator;
    ValueArrayConstant* constant = BuildParameters(kParameters, allocator);
    ValueArray* values = AllocateValueArray(*constant, allocator);
    // The indices count within each type: the second bool slot belongs to the trigger.
    values->m_FloatValues[0] = 0.5f;
    values->m_IntValues[0] = 3;
    values->m_BoolValues[0] = true;
    values->m_BoolValues[1] = false;
    for (const Case& c : cases)
    {
        ConditionConstant condition;
        condition.m_ConditionMode = c.mode;
        condition.m_EventID = c.parameter;
        // The threshold has no effect on the bool and trigger rows, whose result comes from the
        // stored byte and the mode.
        condition.m_EventThreshold = c.threshold;
        EXPECT_EQ(c.expected, EvaluateCondition(condition, constant, values)) << "parameter " << c.parameter << " mode " << c.mode;
    }
}

// A transition with no exit time and no conditions never fires; an invalid mode makes one fail
// even where its exit time was crossed, which still leaves the overshoot.
TEST(Transitions, TransitionsWithoutConditionsOrWithInvalidModes)
{
    PoisoningAllocator allocator;
    ValueArrayConstant* constant = BuildParameters(kParameters, allocator);
    ValueArray* values = AllocateValueArray(*constant, allocator);
    values->m_BoolValues[0] = true;
    TransitionTimeWindow window;
    window.m_Values = values;
    window.m_PreviousTime = 0.7f;
    window.m_Time = 0.8f;
    TransitionResult result;

    EvaluateTransition(*BuildTransition(TransitionPlan{1}, allocator), window, result, constant);
    EXPECT_FALSE(result.m_Fired);

    // The first condition holds because kBool is set above, so it is the unknown mode 5 in the
    // second one that makes the transition fail.
    TransitionPlan invalid{1, {{kConditionModeIf, kBool}, {5, kBool}}};
    invalid.hasExitTime = true;
    invalid.exitTime = 0.75f;
    EvaluateTransition(*BuildTransition(invalid, allocator), window, result, constant);
    EXPECT_FALSE(result.m_Fired);
    // The time check runs before the conditions and has already stored 0.8 - 0.75 when the second
    // condition is rejected.
    EXPECT_NEAR(0.05f, result.m_ExitOvershoot, 1e-5f);

    EvaluateTransition(*BuildTransition(TransitionPlan{1, {{kConditionModeIf, kBool}}}, allocator), window, result, constant);
    EXPECT_TRUE(result.m_Fired);
    // The same kind of transition that EvaluateTransition refused above passes here, since
    // EvaluateConditions finds no false condition and knows nothing of exit times.
    EXPECT_TRUE(EvaluateConditions(*BuildTransition(TransitionPlan{1}, allocator), constant, values));
}

// Resolves one destination per row and checks three effects together: the state reached, the type
// bits gathered along the chain and the number of messages sent, one for each selector entered.
TEST(Transitions, SelectorResolution)
{
    struct Case
    {
        const char* name;
        std::vector<SelectorPlan> selectors;
        uint32_t destination;
        uint32_t expected;
        uint32_t typeBits;
        size_t messages;
    };
    const uint32_t entry = kSelectorStateBase;
    const uint32_t exit = kSelectorStateBase + 1;
    // Nothing in this test sets kBool, and the rows rely on it being false: If on it fails and
    // IfNot on it holds.
    const std::vector<ConditionPlan> failing = {{kConditionModeIf, kBool}};
    // In the cyclic rows the message count shows the hop limit, which is the number of selectors
    // plus one. One selector leading to itself gives 2 messages before the next hop is refused;
    // two selectors leading to each other give 3.
    const Case cases[] = {
        {"a state", {}, 2, 2, 0, 0},
        {"none", {}, kNoDestination, 0, 0, 0},
        {"a state beyond the array", {}, 7, 0, 0, 0},
        {"a selector beyond the array", {}, kSelectorStateBase + 5, 0, 0, 0},
        {"entry to a state", {{500, true, {{3}}}}, entry, 3, kTransitionTypeEntry, 1},
        {"entry, exit, state", {{500, true, {{exit}}}, {501, false, {{2}}}}, entry, 2, kTransitionTypeEntry | kTransitionTypeExit, 2},
        {"every transition fails", {{500, true, {{2, failing}, {3, failing}}}}, entry, 0, kTransitionTypeEntry, 1},
        {"the first that holds", {{500, true, {{2, failing}, {3, {{kConditionModeIfNot, kBool}}}, {1}}}}, entry, 3, kTransitionTypeEntry, 1},
        {"an invalid mode fails only its transition", {{500, true, {{2, {{9, kBool}}}, {1}}}}, entry, 1, kTransitionTypeEntry, 1},
        {"entry to itself", {{500, true, {{entry}}}}, entry, 0, kTransitionTypeEntry, 2},
        {"entry, exit, entry", {{500, true, {{exit}}}, {501, false, {{entry}}}}, entry, 0, kTransitionTypeEntry | kTransitionTypeExit, 3},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        PoisoningAllocator allocator;
        MachinePlan plan;
        // Four states make indices 0 to 3 valid, so destination 7 falls back to 0. The expected
        // results are these indices, not the ids 10 to 13.
        plan.states = {StatePlan{10}, StatePlan{11}, StatePlan{12}, StatePlan{13}};
        plan.selectors = c.selectors;
        Rig rig(plan, kParameters, {}, allocator);
        // ResolveDestination only adds bits to the type, so it starts from zero here to leave just
        // those of this call.
        rig.m_Memory->m_TransitionType = 0;
        const uint32_t resolved = ResolveDestination(*rig.m_Machine, rig.m_Parameters, rig.m_Values, c.destination, rig.m_Input, *rig.m_Memory, *rig.m_Workspace);
        EXPECT_EQ(c.expected, resolved);
        EXPECT_EQ(c.typeBits, rig.m_Memory->m_TransitionType);
        EXPECT_EQ(c.messages, rig.m_Dispatcher.m_Messages.size());
    }
}

// A selector transition taken on a trigger flags the trigger for reset; a failing one does not.
TEST(Transitions, SelectorTriggersAreReset)
{
    PoisoningAllocator allocator;
    MachinePlan plan;
    plan.states = {StatePlan{10}, StatePlan{11}};
    plan.selectors = {SelectorPlan{500, true, {{1, {{kConditionModeIf, kTrigger}}}}}};
    Rig rig(plan, kParameters, {}, allocator);
    // The selector's one transition leads to state 1, so a result of 0 can only be the fallback
    // taken while the trigger is unset.
    EXPECT_EQ(0u, ResolveDestination(*rig.m_Machine, rig.m_Parameters, rig.m_Values, kSelectorStateBase, rig.m_Input, *rig.m_Memory, *rig.m_Workspace));
    EXPECT_FALSE(rig.TriggerReset(kTrigger));
    // SetBool serves for the trigger as well because its value lives among the bools.
    rig.SetBool(kTrigger, true);
    EXPECT_EQ(1u, ResolveDestination(*rig.m_Machine, rig.m_Parameters, rig.m_Values, kSelectorStateBase, rig.m_Input, *rig.m_Memory, *rig.m_Workspace));
    // Resolving flags the trigger on its own, with no state transition started through
    // EvaluateTransitions.
    EXPECT_TRUE(rig.TriggerReset(kTrigger));
}

// Only If conditions on triggers are flagged: a bool of the same transition is not.
TEST(Transitions, StartingATransitionFlagsItsTriggers)
{
    PoisoningAllocator allocator;
    MachinePlan plan;
    // Both conditions must hold for the transition to fire, so the trigger and the bool are both
    // set before the step.
    TransitionPlan transition{1, {{kConditionModeIf, kTrigger}, {kConditionModeIf, kBool}}};
    transition.duration = 1.0f;
    plan.states = {StatePlan{10, -1, {transition}}, StatePlan{11}};
    Rig rig(plan, kParameters, {}, allocator);
    rig.SetBool(kTrigger, true);
    rig.SetBool(kBool, true);
    // Goes through a whole step instead of calling the functions directly, so it also covers the
    // path from the state's list to the start of the transition.
    rig.Step(0.1f);
    EXPECT_TRUE(rig.m_Memory->m_InTransition);
    EXPECT_TRUE(rig.TriggerReset(kTrigger));
    // The bool passed the same If test as the trigger, but flagging also checks the parameter's
    // type.
    EXPECT_FALSE(rig.TriggerReset(kBool));
    // The plan sets no offset, and the request's start time is taken from the transition's offset,
    // hence zero.
    EXPECT_EQ(0.0f, rig.m_Request.m_NormalizedTime);
    EXPECT_EQ(0u, rig.m_Request.m_StateID);
}
