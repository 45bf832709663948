// The playable's own clock and values: AdvanceTime under each wrap mode, set times, delays and
// play states, weights, and the bound field writes that animated properties use.
#include "Runtime/Playables/Playable.h"

#include "Runtime/Playables/PlayableTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace
{
// Drives the clock of playables by hand: tests call AdvanceTime, SetTime and the play-state
// methods directly and read back times and flags, with no manager frame in between. One rule
// shapes several of them: after a SetTime, the next AdvanceTime keeps the set time and moves
// nothing, so the order and number of calls matter. The bound-field test stands apart and works on
// a plain byte buffer without any graph.
class PlayableClock : public DirectorTest
{
};

// There is no field for the expected previous time, because it is the start in each case.
struct AdvanceCase
{
    const char* name;
    int32_t wrapMode;
    double duration;
    double start;
    double delta;
    double expectedTime;
    uint8_t expectedTimeFlags;
    bool expectedDone;
};

// From 0.9 an advance of 0.3 reaches 1.2 against a duration of 1.0. Loop wraps this to 0.2, hold
// clamps it to 1.0 and raises the held flag, and stop clamps it to 1.0 and sets done with no time
// flag. A mode that is none of these, here 7, runs on to 1.2. A loop of duration 0 has to stay at
// 0.0 and still count as looped.
const AdvanceCase kAdvanceCases[] = {
    {"loop past the end", kPlayableWrapLoop, 1.0, 0.9, 0.3, 0.2, kPlayableTimeLooped, false},
    {"loop inside", kPlayableWrapLoop, 1.0, 0.2, 0.3, 0.5, 0, false},
    {"loop of duration 0", kPlayableWrapLoop, 0.0, 0.0, 0.25, 0.0, kPlayableTimeLooped, false},
    {"hold past the end", kPlayableWrapHold, 1.0, 0.9, 0.3, 1.0, kPlayableTimeHeld, false},
    {"hold inside", kPlayableWrapHold, 1.0, 0.1, 0.3, 0.4, 0, false},
    {"stop at the duration", kPlayableWrapStopAtDuration, 1.0, 0.9, 0.3, 1.0, 0, true},
    {"stop before the duration", kPlayableWrapStopAtDuration, 1.0, 0.1, 0.3, 0.4, 0, false},
    {"another mode", 7, 1.0, 0.9, 0.3, 1.2, 0, false},
};

TEST_F(PlayableClock, AdvanceTimeFollowsTheWrapMode)
{
    PlayableGraph& graph = NewGraph();
    for (const AdvanceCase& c : kAdvanceCases)
    {
        // A new playable per case, so that flags and done state don't leak into the next one.
        RecordingPlayable& playable = NewPlayable(graph);
        playable.SetWrapMode(c.wrapMode);
        playable.SetDuration(c.duration);
        playable.SetTime(c.start);
        playable.AdvanceTime(0.0); // takes the set time as the start, not as a set
        playable.AdvanceTime(c.delta);
        // The tolerance absorbs rounding: in doubles, 0.9 + 0.3 less 1.0 comes out slightly below
        // 0.2.
        EXPECT_NEAR(c.expectedTime, playable.GetTime(), 1e-12) << c.name;
        EXPECT_DOUBLE_EQ(c.start, playable.GetPreviousTime()) << c.name;
        EXPECT_EQ(c.expectedTimeFlags, playable.GetTimeFlags()) << c.name;
        EXPECT_EQ(c.expectedDone, playable.IsDone()) << c.name;
        EXPECT_NE(0, playable.GetFlags() & kPlayableTimeAdvanced) << c.name;
    }
}

TEST_F(PlayableClock, HoldSetsItsFlagOnEveryAdvanceAtTheEndAndDoneClearsOnGraphStart)
{
    PlayableGraph& graph = NewGraph();
    RecordingPlayable& held = NewPlayable(graph);
    held.SetWrapMode(kPlayableWrapHold);
    held.SetDuration(1.0);
    held.AdvanceTime(2.0);
    EXPECT_EQ(kPlayableTimeHeld, held.GetTimeFlags());
    // Starts at the end already: 1.0 + 0.5 is clamped back to 1.0, and the flag must be raised
    // again by this advance.
    held.AdvanceTime(0.5);
    EXPECT_EQ(kPlayableTimeHeld, held.GetTimeFlags()) << "held again";
    EXPECT_DOUBLE_EQ(1.0, held.GetTime());

    RecordingPlayable& stopping = NewPlayable(graph);
    // No wrap mode is set, so becoming done below also shows that a new playable stops at its
    // duration.
    stopping.SetDuration(1.0);
    stopping.AdvanceTime(1.5);
    ASSERT_TRUE(stopping.IsDone());
    stopping.SetDone(false);
    EXPECT_FALSE(stopping.IsDone());
    // Set by hand, so that GraphStart has something to clear.
    stopping.SetDone(true);
    stopping.GraphStart();
    EXPECT_FALSE(stopping.IsDone()) << "a restarted graph's playables are no longer done";
}

TEST_F(PlayableClock, ASetTimeSuppressesTheNextAdvanceAndKeepsTheFirstPreviousTime)
{
    PlayableGraph& graph = NewGraph();
    RecordingPlayable& playable = NewPlayable(graph);
    playable.SetWrapMode(kPlayableWrapHold);
    // Long enough that hold never clamps: the times here stay below 5.
    playable.SetDuration(10.0);
    playable.AdvanceTime(1.0);
    playable.SetTime(3.0);
    // Two sets before one advance: the previous time must stay 1.0, so that the step covers the
    // whole jump from 1.0 to 4.0.
    playable.SetTime(4.0);
    EXPECT_DOUBLE_EQ(1.0, playable.GetPreviousTime()) << "the time before the first set";
    playable.AdvanceTime(0.5);
    EXPECT_DOUBLE_EQ(4.0, playable.GetTime()) << "the set replaces this frame's advance";
    EXPECT_EQ(0, playable.GetFlags() & kPlayableTimeAdvanced) << "reported to scripts as a set time";
    // The suppression lasts for one advance only: 4.0 + 0.5 gives 4.5.
    playable.AdvanceTime(0.5);
    EXPECT_DOUBLE_EQ(4.5, playable.GetTime());
    EXPECT_NE(0, playable.GetFlags() & kPlayableTimeAdvanced);
}

TEST_F(PlayableClock, SetTimePropagatesToInputsWhenAsked)
{
    PlayableGraph& graph = NewGraph();
    RecordingPlayable& root = NewPlayable(graph);
    RecordingPlayable& child = NewPlayable(graph);
    RecordingPlayable& grandChild = NewPlayable(graph);
    ASSERT_TRUE(Feed(child, root));
    ASSERT_TRUE(Feed(grandChild, child));
    // Without the flag the root keeps its new time to itself.
    root.SetTime(2.0);
    EXPECT_DOUBLE_EQ(0.0, child.GetTime());
    root.SetPropagateSetTime(true);
    // The child needs the flag as well, to hand the 3.0 it receives on to the grandchild.
    child.SetPropagateSetTime(true);
    root.SetTime(3.0);
    EXPECT_DOUBLE_EQ(3.0, child.GetTime());
    EXPECT_DOUBLE_EQ(3.0, grandChild.GetTime());
}

TEST_F(PlayableClock, DelaysPlayStatesAndNormalizedTime)
{
    PlayableGraph& graph = NewGraph();
    RecordingPlayable& playable = NewPlayable(graph);
    EXPECT_EQ(kPlayStatePlaying, playable.GetPlayState());
    // A negative delay is stored as 0, so it doesn't make the playable delayed.
    playable.SetDelay(-1.0);
    EXPECT_DOUBLE_EQ(0.0, playable.GetDelay());
    EXPECT_EQ(kPlayStatePlaying, playable.GetPlayState()) << "no delay: the stored state";
    playable.SetDelay(0.5);
    EXPECT_EQ(kPlayStateDelayed, playable.GetPlayState());
    EXPECT_TRUE(playable.IsDelayed());
    playable.Pause();
    EXPECT_FALSE(playable.IsDelayed()) << "Pause clears the delay";
    EXPECT_EQ(kPlayStatePaused, playable.GetPlayState());
    // Gives Play a delay of its own to clear, since Pause has removed the first one.
    playable.SetDelay(0.5);
    playable.Play();
    EXPECT_FALSE(playable.IsDelayed()) << "Play clears the delay";

    playable.SetTime(1.0);
    // The default duration is so large that 1.0 divided by it lies near 1e-308: still above zero,
    // but far below the bound on the next line.
    EXPECT_GT(playable.GetNormalizedTime(), 0.0) << "a tiny share of the largest duration";
    EXPECT_LT(playable.GetNormalizedTime(), 1e-300);
    // A duration of 0 must give 0, not the infinity that 1.0 / 0.0 would.
    playable.SetDuration(0.0);
    EXPECT_EQ(0.0, playable.GetNormalizedTime());
    playable.SetDuration(4.0);
    playable.SetNormalizedTime(0.25);
    EXPECT_DOUBLE_EQ(1.0, playable.GetTime());
}

TEST_F(PlayableClock, WeightsIgnoreOutOfRangeIndicesAndNegativeWeights)
{
    PlayableGraph& graph = NewGraph();
    RecordingPlayable& playable = NewPlayable(graph);
    playable.SetInputCount(2);
    playable.SetInputWeight(1, 0.5f);
    // Ignored rather than clamped to 0, so the 0.5 set before survives.
    playable.SetInputWeight(1, -0.25f);
    playable.SetInputWeight(2, 0.75f);
    playable.SetInputWeight(-1, 0.75f);
    EXPECT_FLOAT_EQ(0.0f, playable.GetInputWeight(0)) << "new inputs have weight 0";
    EXPECT_FLOAT_EQ(0.5f, playable.GetInputWeight(1));
    // With two inputs, index 2 is the first one out of range. The answer of -1 can't be mistaken
    // for a weight, because negative weights are refused.
    EXPECT_FLOAT_EQ(-1.0f, playable.GetInputWeight(2));
    EXPECT_FLOAT_EQ(-1.0f, playable.GetInputWeight(-1));
}

// Checks that a write touches exactly the bytes of its field. Values of 0xEE mark untouched
// memory, so a boolean may change one byte, a float four and a double eight, while an unbound kind
// changes none.
TEST(BoundScriptFields, WritesAndReadsEachKindAtItsOffset)
{
    struct Case
    {
        const char* name;
        int32_t kind;
        float value;
        uint8_t expected[8];
        float readBack;
    };
    const double wide = 2.5;
    uint8_t wideBytes[8];
    // Expected bytes are copied from real values, so the table holds for either byte order.
    std::memcpy(wideBytes, &wide, sizeof(wide));
    const float narrow = 1.5f;
    uint8_t narrowBytes[4];
    std::memcpy(narrowBytes, &narrow, sizeof(narrow));
    // The boolean threshold is exclusive and works on the magnitude: 0.001 writes 0, while 0.0011
    // and -0.0011 both write 1. Reading back gives 0 or 1, not the value written.
    const Case cases[] = {
        {"boolean at the threshold", kBoundFieldBoolean, 0.001f, {0, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}, 0.0f},
        {"boolean above it", kBoundFieldBoolean, 0.0011f, {1, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}, 1.0f},
        {"boolean below minus it", kBoundFieldBoolean, -0.0011f, {1, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}, 1.0f},
        {"float", kBoundFieldSingle, 1.5f, {narrowBytes[0], narrowBytes[1], narrowBytes[2], narrowBytes[3], 0xEE, 0xEE, 0xEE, 0xEE}, 1.5f},
        // Written whole, not as a float in the low half.
        {"double", kBoundFieldDouble, 2.5f, {wideBytes[0], wideBytes[1], wideBytes[2], wideBytes[3], wideBytes[4], wideBytes[5], wideBytes[6], wideBytes[7]}, 2.5f},
        {"int is not bound", 8, 3.0f, {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}, 0.0f},
    };
    for (const Case& c : cases)
    {
        // Eight guard bytes, the field at offset 8, then eight more guard bytes: index 7 and index
        // 16 are the direct neighbours of the widest field.
        uint8_t object[24];
        std::memset(object, 0xEE, sizeof(object));
        const BoundScriptField field{c.kind, 8, 0};
        WriteBoundValue(field, object, c.value);
        EXPECT_EQ(0, std::memcmp(object + 8, c.expected, 8)) << c.name;
        EXPECT_EQ(0xEE, object[7]) << c.name << ": nothing before the offset";
        EXPECT_EQ(0xEE, object[16]) << c.name << ": nothing after the field";
        if (c.kind != 8)
            EXPECT_FLOAT_EQ(c.readBack, ReadBoundValue(field, object)) << c.name;
        else
            EXPECT_EQ(0.0f, ReadBoundValue(field, object)) << c.name;
    }
}
}
