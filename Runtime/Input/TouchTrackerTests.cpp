// The touch tracker as tables of pointer events and frame steps: finger ids, phases across frames,
// tap counts in time and space, stale touches, the single-touch mode and the sensor answers.
#include "Runtime/Input/TouchTracker.h"

#include "Runtime/Input/InputPlatformAnswers.h"
#include "Runtime/Logging/LogTestCapture.h"

#include <gtest/gtest.h>

namespace
{
// 100 dots per inch: a tap radius of 0.4 cm, 15.748 pixels.
constexpr float kDpi = 100.0f;
// Time stamps in milliseconds.
constexpr int64_t kMilliseconds = 1000;

enum Action
{
    kEvent,
    kFrame,
    kMerge,
};

struct Step
{
    Action action;
    int32_t pointer;
    float x, y;
    int32_t phase;
    int64_t time;
    // After the step: the touches the frame reports, and the first one's finger id, phase and taps.
    int touchCount;
    int32_t fingerId;
    int32_t reportedPhase;
    int32_t tapCount;
};

void RunSteps(TouchTracker& tracker, const Step* steps, size_t count)
{
    for (size_t i = 0; i < count; ++i)
    {
        const Step& s = steps[i];
        if (s.action == kEvent)
            tracker.AddTouchEvent(s.pointer, Vector2f(s.x, s.y), s.phase, s.time, kMilliseconds);
        else if (s.action == kFrame)
            tracker.NewTouchFrame();
        else
            tracker.MergeSameFrameTaps();
        int reported = 0;
        Touch touch = {};
        while (tracker.GetTouch(reported, touch))
            ++reported;
        EXPECT_EQ(reported, s.touchCount) << "step " << i;
        if (s.touchCount == 0)
            continue;
        ASSERT_TRUE(tracker.GetTouch(0, touch));
        EXPECT_EQ(touch.fingerId, s.fingerId) << "step " << i;
        EXPECT_EQ(touch.phase, s.reportedPhase) << "step " << i;
        EXPECT_EQ(touch.tapCount, s.tapCount) << "step " << i;
    }
}
}

TEST(TouchTracker, PhasesAcrossFrames)
{
    const Step steps[] = {
        {kEvent, 0, 10, 10, kTouchPressed, 0, 1, 0, kTouchPressed, 1},
        {kFrame, 0, 0, 0, 0, 0, 1, 0, kTouchResting, 1},
        // A move of less than half a pixel leaves it resting; a larger one moves it.
        {kEvent, 0, 10.3f, 10, kTouchMoving, 16, 1, 0, kTouchResting, 1},
        {kEvent, 0, 12, 10, kTouchMoving, 20, 1, 0, kTouchMoving, 1},
        {kFrame, 0, 0, 0, 0, 0, 1, 0, kTouchResting, 1},
        {kEvent, 0, 12, 10, kTouchLifted, 40, 1, 0, kTouchLifted, 1},
        // A finished touch is reported no more after the next frame step.
        {kFrame, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    };
    TouchTracker tracker(kDpi, false);
    RunSteps(tracker, steps, sizeof(steps) / sizeof(steps[0]));
}

TEST(TouchTracker, PressAndLiftInOneFrameShowPressedThenLifted)
{
    const Step steps[] = {
        {kEvent, 0, 5, 5, kTouchPressed, 0, 1, 0, kTouchPressed, 1},
        {kEvent, 0, 5, 5, kTouchLifted, 8, 1, 0, kTouchPressed, 1},
        {kFrame, 0, 0, 0, 0, 0, 1, 0, kTouchLifted, 1},
        {kFrame, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    };
    TouchTracker tracker(kDpi, false);
    RunSteps(tracker, steps, sizeof(steps) / sizeof(steps[0]));
    EXPECT_EQ(tracker.GetActiveTouchCount(), 0);
}

TEST(TouchTracker, QuickRepeatsAtOneSpotCountTaps)
{
    struct Case
    {
        int64_t gap;
        float dx;
        float dpi;
        int32_t secondTaps;
    };
    const Case cases[] = {
        {100, 0, kDpi, 2},
        {149, 15, kDpi, 2},
        {150, 0, kDpi, 1},
        {100, 16, kDpi, 1},
        // No radius at all: every press is a first tap.
        {100, 0, 0.0f, 1},
    };
    for (const Case& c : cases)
    {
        TouchTracker tracker(c.dpi, false);
        tracker.AddTouchEvent(0, Vector2f(100, 100), kTouchPressed, 0, kMilliseconds);
        tracker.NewTouchFrame();
        tracker.AddTouchEvent(0, Vector2f(100, 100), kTouchLifted, 20, kMilliseconds);
        tracker.NewTouchFrame();
        tracker.AddTouchEvent(0, Vector2f(100 + c.dx, 100), kTouchPressed, 20 + c.gap, kMilliseconds);
        Touch touch = {};
        ASSERT_TRUE(tracker.GetTouch(0, touch)) << c.gap << " " << c.dx;
        EXPECT_EQ(touch.tapCount, c.secondTaps) << c.gap << " " << c.dx << " " << c.dpi;
        EXPECT_EQ(touch.fingerId, 0);
        EXPECT_EQ(touch.phase, kTouchPressed);
        EXPECT_EQ(touch.startPosition, Vector2f(100 + c.dx, 100));
    }
}

TEST(TouchTracker, FingersTakeTheLowestFreeIdAndStaleTouchesGo)
{
    TouchTracker tracker(kDpi, false);
    tracker.AddTouchEvent(0, Vector2f(1, 1), kTouchPressed, 0, kMilliseconds);
    tracker.AddTouchEvent(1, Vector2f(200, 1), kTouchPressed, 0, kMilliseconds);
    tracker.AddTouchEvent(2, Vector2f(400, 1), kTouchPressed, 0, kMilliseconds);
    EXPECT_EQ(tracker.GetActiveTouchCount(), 3);
    tracker.NewTouchFrame();
    tracker.AddTouchEvent(0, Vector2f(1, 1), kTouchLifted, 10, kMilliseconds);
    tracker.NewTouchFrame();
    // 150 ms after its last event the finished touch expires and finger 0 is free again.
    tracker.AddTouchEvent(3, Vector2f(600, 1), kTouchPressed, 200, kMilliseconds);
    EXPECT_EQ(tracker.CountTouchesOfPointer(0), 0);
    EXPECT_TRUE(tracker.HasTouchOfPointer(3));
    dynamic_array<Touch> touches(kMemTempAlloc);
    tracker.GetTouchesOfPointer(3, touches);
    ASSERT_EQ(touches.size(), 1u);
    EXPECT_EQ(touches[0].fingerId, 0);
    // The query takes microseconds.
    EXPECT_EQ(tracker.GetTapCountAt(210000, Vector2f(600, 5)), 1);
    EXPECT_EQ(tracker.GetTapCountAt(400000, Vector2f(600, 5)), 0);
    EXPECT_EQ(tracker.GetTapCountAt(210000, Vector2f(700, 5)), 0);
    // Events of a pointer without a touch are ignored.
    tracker.AddTouchEvent(9, Vector2f(1, 1), kTouchMoving, 220, kMilliseconds);
    EXPECT_FALSE(tracker.HasTouchOfPointer(9));
    // A cancel ends every unfinished touch at the next frame step.
    tracker.AddTouchEvent(1, Vector2f(200, 1), kTouchCancelled, 230, kMilliseconds);
    tracker.NewTouchFrame();
    EXPECT_EQ(tracker.GetActiveTouchCount(), 0);
}

TEST(TouchTracker, DeltasSumWithinAFrameAndTimesConvertByTheirRate)
{
    TouchTracker tracker(kDpi, false);
    // Ticks of 10 microseconds, then a rate above a million per second.
    tracker.AddTouchEvent(0, Vector2f(10, 10), kTouchPressed, 100, 100000);
    tracker.NewTouchFrame();
    tracker.AddTouchEvent(0, Vector2f(13, 10), kTouchMoving, 200, 100000);
    tracker.AddTouchEvent(0, Vector2f(13, 14), kTouchMoving, 400, 100000);
    Touch touch = {};
    ASSERT_TRUE(tracker.GetTouch(0, touch));
    EXPECT_EQ(touch.positionDelta, Vector2f(3, 4));
    EXPECT_FLOAT_EQ(touch.timeDelta, 0.003f);
    tracker.NewTouchFrame();
    ASSERT_TRUE(tracker.GetTouch(0, touch));
    EXPECT_EQ(touch.positionDelta, Vector2f(0, 0));
    tracker.AddTouchEvent(0, Vector2f(13, 14), kTouchMoving, 10000000, 2000000);
    ASSERT_TRUE(tracker.GetTouch(0, touch));
    EXPECT_FLOAT_EQ(touch.timeDelta, 5.0f - 0.004f);
    // A rate of 0 gives no unit: the event is dropped.
    tracker.AddTouchEvent(0, Vector2f(50, 50), kTouchMoving, 1, 0);
    ASSERT_TRUE(tracker.GetTouch(0, touch));
    EXPECT_EQ(touch.position, Vector2f(13, 14));
}

TEST(TouchTracker, SingleTouchModeAndExpiringAFreeSlot)
{
    TouchTracker single(kDpi, true);
    single.SetMultiTouchEnabled(true);
    EXPECT_FALSE(single.IsMultiTouchEnabled());
    single.AddTouchEvent(1, Vector2f(1, 1), kTouchPressed, 0, kMilliseconds);
    EXPECT_EQ(single.GetActiveTouchCount(), 0) << "pointers above 0 are ignored";
    single.AddTouchEvent(0, Vector2f(1, 1), kTouchPressed, 0, kMilliseconds);
    EXPECT_EQ(single.GetActiveTouchCount(), 1);

    TouchTracker multi(kDpi, false);
    EXPECT_TRUE(multi.IsMultiTouchEnabled());
    multi.SetMultiTouchEnabled(false);
    EXPECT_FALSE(multi.IsMultiTouchEnabled());
    LogTestCapture capture;
    multi.ExpireTouch(5);
    ASSERT_EQ(capture.listened.size(), 1u);
    EXPECT_EQ(capture.listened[0].text, "Trying to expire empty touch slot!\n");
    EXPECT_EQ(multi.GetSlotTouch(5).fingerId, -1);
    EXPECT_EQ(multi.GetSlotTouch(5).phase, kTouchCancelled);
}

TEST(TouchTracker, SameFrameTapsMergeOnlyIntoAHigherTapCount)
{
    TouchTracker tracker(kDpi, false);
    tracker.AddTouchEvent(0, Vector2f(50, 50), kTouchPressed, 0, kMilliseconds);
    tracker.AddTouchEvent(0, Vector2f(50, 50), kTouchLifted, 10, kMilliseconds);
    // The second press in the same frame finds no finished touch to count from: a first tap of
    // its own, in a second slot, which the merge leaves apart.
    tracker.AddTouchEvent(0, Vector2f(52, 50), kTouchPressed, 60, kMilliseconds);
    EXPECT_EQ(tracker.CountTouchesOfPointer(0), 2);
    tracker.MergeSameFrameTaps();
    dynamic_array<Touch> touches(kMemTempAlloc);
    tracker.GetTouchesOfPointer(0, touches);
    ASSERT_EQ(touches.size(), 2u);
    EXPECT_EQ(touches[0].fingerId, 0);
    EXPECT_EQ(touches[1].fingerId, 1);
    EXPECT_EQ(touches[1].tapCount, 1);
    // The first still shows pressed in this frame and lifted in the next.
    tracker.NewTouchFrame();
    tracker.GetTouchesOfPointer(0, touches);
    EXPECT_EQ(touches[0].phase, kTouchLifted);
    EXPECT_EQ(touches[1].phase, kTouchResting);
}

TEST(InputPlatformAnswers, FixedAnswersOfThisPlayer)
{
    EXPECT_EQ(GetTouchCount(), 0);
    Touch touch = {};
    touch.fingerId = 77;
    EXPECT_FALSE(GetTouch(0, touch));
    EXPECT_EQ(touch.fingerId, 77);
    EXPECT_TRUE(IsMousePresent());
    EXPECT_FALSE(IsTouchPressureSupported() || IsStylusTouchSupported() || IsTouchSupported());
    SetMultiTouchEnabled(true);
    EXPECT_FALSE(IsMultiTouchEnabled());
    const Vector3f acceleration = GetAcceleration();
    EXPECT_TRUE(acceleration.x == 0 && acceleration.y == 0 && acceleration.z == 0);
    EXPECT_EQ(GetAccelerationEventCount(), 0);
    EXPECT_EQ(GetDeviceOrientation(), 0);
    SetCompensateSensors(true);
    EXPECT_FALSE(GetCompensateSensors());
    SetBackButtonLeavesApp(true);
    EXPECT_FALSE(GetBackButtonLeavesApp());
    EXPECT_FALSE(IsCapabilitySupported());
    // A gyroscope enabled in one frame is still off in the next, with the identity attitude.
    EXPECT_FALSE(IsGyroAvailable());
    EXPECT_EQ(GetMainGyroIndex(), 0);
    SetGyroEnabled(0, true);
    SetGyroUpdateInterval(0, 0.5f);
    EXPECT_FALSE(IsGyroEnabled(0));
    EXPECT_EQ(GetGyroUpdateInterval(0), 0.0f);
    const Quaternionf attitude = GetGyroAttitude(0);
    EXPECT_TRUE(attitude.x == 0 && attitude.y == 0 && attitude.z == 0 && attitude.w == 1);
    for (const Vector3f& value : {GetGyroRotationRate(0), GetGyroRotationRateUnbiased(0), GetGyroGravity(0), GetGyroUserAcceleration(0)})
    {
        EXPECT_TRUE(value.x == 0 && value.y == 0 && value.z == 0);
    }
    SetCompassEnabled(true);
    EXPECT_FALSE(IsCompassEnabled());
    EXPECT_EQ(GetCompassState().trueHeading, 0.0f);
    EXPECT_EQ(GetCompassState().timestamp, 0.0);
    // The location service never starts.
    EXPECT_TRUE(IsLocationServiceEnabledByUser());
    StartLocationService(10, 10);
    EXPECT_EQ(GetLocationServiceStatus(), 0);
    const LocationData location = GetLastLocation();
    EXPECT_TRUE(location.timestamp == 0 && location.latitude == 0 && location.verticalAccuracy == 0);
    StopLocationService();
}
