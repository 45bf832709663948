// The recorder ring (frame counts, times, the allocation warning, lookups) and an Animator
// recording its frames and playing them back by time, the controller state restored from the
// recorded blocks.
#include "Modules/Animation/animator/AnimatorTestSupport.h"

#include "Modules/Animation/runtime/Avatar.h"
#include "Runtime/Logging/LogTestCapture.h"

using namespace AnimatorTestSupport;

namespace
{
    // The marker goes into the avatar's x translation, so a frame found later is told apart by
    // reading one float back.
    AvatarMemory Memory(float marker)
    {
        AvatarMemory memory;
        memory.m_AvatarX.t.x = marker;
        return memory;
    }

    // Compares whole texts, so a message whose wording changes counts as 0 and fails the
    // expectation.
    size_t CountListened(const LogTestCapture& log, const char* text)
    {
        size_t count = 0;
        for (const std::string& line : log.ListenedTexts())
            count += line == text ? 1 : 0;
        return count;
    }
}

TEST(AnimatorRecorder, FrameCountsAndTheLimit)
{
    struct Case
    {
        int requested;
        int frameCount;
        size_t slots;
        bool warns;
    };
    // 20000 is cut to 10000 with one warning. 0 and -5 both end as a frame count of 0, the
    // unbounded mode, which allocates no slots up front and does not warn.
    for (const Case& c : {Case{20000, 10000, 10000, true}, Case{0, 0, 0, false}, Case{-5, 0, 0, false}, Case{3, 3, 3, false}})
    {
        SCOPED_TRACE(c.requested);
        AnimatorRecorder recorder(kMemAnimation);
        LogTestCapture log;
        recorder.Start(c.requested);
        EXPECT_EQ(c.frameCount, recorder.GetFrameCount());
        EXPECT_EQ(c.slots, recorder.GetSlotCount());
        EXPECT_EQ(c.warns ? 1u : 0u, CountListened(log, "Could not allocate requested frameCount for Animator Recording. 10000 frames where allocated."));
        // Without a frame the three times read -1, which keeps an empty recorder apart from one
        // whose first frame lies at 0.
        EXPECT_EQ(-1.0f, recorder.CurrentTime());
        EXPECT_EQ(-1.0f, recorder.StartTime());
        EXPECT_EQ(-1.0f, recorder.StopTime());
    }
    AnimatorRecorder unstarted(kMemAnimation);
    LogTestCapture log;
    // A recorder that was never started refuses the frame, so its time stays at -1 after the call.
    unstarted.Record(0.1f, Memory(1), nullptr);
    EXPECT_EQ(1u, CountListened(log, "Could not record Animator. Frame allocation has failed."));
    EXPECT_EQ(-1.0f, unstarted.CurrentTime());
}

TEST(AnimatorRecorder, RingKeepsTheNewestFramesAndFindsByTime)
{
    struct Case
    {
        int frameCount;
        float firstMarker;
        float startTime;
        float stopTime;
    };
    // Five frames with steps 0.1, 0.1, 0.2, 0.1, 0.1: times 0, 0.1, 0.3, 0.4, 0.5 (the first step
    // is not added).
    for (const Case& c : {Case{3, 3.0f, 0.3f, 0.5f}, Case{0, 1.0f, 0.0f, 0.5f}, Case{5, 1.0f, 0.0f, 0.5f}})
    {
        SCOPED_TRACE(c.frameCount);
        AnimatorRecorder recorder(kMemAnimation);
        recorder.Start(c.frameCount);
        const float steps[] = {0.1f, 0.1f, 0.2f, 0.1f, 0.1f};
        // Markers run from 1 to 5. A ring of 3 overwrites markers 1 and 2 and is left with 3, 4
        // and 5 at 0.3, 0.4 and 0.5; a ring of 5 is just full and still holds marker 1 at time 0.
        for (int i = 0; i < 5; ++i)
            recorder.Record(steps[i], Memory(float(i + 1)), nullptr);
        EXPECT_NEAR(c.startTime, recorder.StartTime(), 1e-6f);
        EXPECT_NEAR(c.stopTime, recorder.StopTime(), 1e-6f);
        const AvatarMemory* found = nullptr;
        AnimatorControllerState state;
        EXPECT_NEAR(c.startTime, recorder.FindFrame(-1.0f, &found, &state), 1e-6f) << "before the first: the first";
        ASSERT_NE(nullptr, found);
        EXPECT_EQ(c.firstMarker, found->m_AvatarX.t.x);
        EXPECT_NEAR(0.5f, recorder.FindFrame(9.0f, &found, &state), 1e-6f) << "beyond the newest: the newest";
        EXPECT_EQ(5.0f, found->m_AvatarX.t.x);
        // 0.45 lies between the frames at 0.4 and 0.5: the earlier one is taken, with no blending,
        // so the marker is exactly 4.
        EXPECT_NEAR(0.4f, recorder.FindFrame(0.45f, &found, &state), 1e-6f) << "the last at or before";
        EXPECT_EQ(4.0f, found->m_AvatarX.t.x);
        // A lookup moves the current frame: the time is now that of the frame just found, no
        // longer the newest one's 0.5.
        EXPECT_NEAR(0.4f, recorder.CurrentTime(), 1e-6f);
        // The frames were recorded with a null controller state, so a lookup has no block to hand
        // out.
        EXPECT_EQ(nullptr, state.block);
    }
    AnimatorRecorder empty(kMemAnimation);
    empty.Start(0);
    const AvatarMemory* none = nullptr;
    // A started recorder without frames returns 0 and leaves the caller's pointer as it was.
    EXPECT_EQ(0.0f, empty.FindFrame(1.0f, &none, nullptr));
    EXPECT_EQ(nullptr, none);
}

TEST(AnimatorRecorder, ACopyOutlivesItsSource)
{
    MemLabelAllocatorAdapter allocator(kMemAnimation);
    AvatarMemory* source = static_cast<AvatarMemory*>(allocator.Allocate(sizeof(AvatarMemory), 16));
    new (source) AvatarMemory(Memory(7.0f));
    source->m_PivotWeight = 0.25f;
    uint32_t size = 0;
    AvatarMemory* copy = CopyAvatarMemoryBlob(*source, allocator, &size);
    // The source is freed before the copy is read, so a copy that still pointed into it would be
    // caught here.
    allocator.Deallocate(source);
    ASSERT_NE(nullptr, copy);
    EXPECT_GE(size, uint32_t(AvatarMemory::kMinimumStreamSize));
    EXPECT_EQ(7.0f, copy->m_AvatarX.t.x);
    EXPECT_EQ(0.25f, copy->m_PivotWeight);
    allocator.Deallocate(copy);
}

TEST_F(AnimatorTest, RecordingAndPlaybackByTimeRestoreTheControllerState)
{
    Animator* animator = MakeAnimator("Root");
    Transform* child = Child(*animator);
    animator->Update(0.0f);
    // 0 asks for the unbounded store, so all five frames below are kept.
    animator->StartRecording(0);
    ASSERT_EQ(kRecorderRecord, animator->GetRecorderMode());
    animator->StartPlayback();
    EXPECT_EQ(kRecorderRecord, animator->GetRecorderMode()) << "no playback while recording";
    std::vector<float> recorded;
    for (int i = 0; i < 5; ++i)
    {
        animator->Update(0.1f);
        recorded.push_back(child->GetLocalPosition().x);
    }
    EXPECT_NEAR(0.0f, animator->GetRecorderStartTime(), 1e-6f);
    // Five updates of 0.1 end at 0.4 because the first frame's step is not added to its time.
    EXPECT_NEAR(0.4f, animator->GetRecorderStopTime(), 1e-5f);
    animator->StopRecording();
    // Moving on, then playing back: the pose of the recorded frame at each time.
    animator->Update(0.3f);
    animator->StartPlayback();
    ASSERT_EQ(kRecorderPlayback, animator->GetRecorderMode());
    // The frame at or before the time, then the rest of the way (Idle moves x by 2 per second,
    // up to 2 at its end).
    struct Case
    {
        float time;
        int frame;
        float rest;
    };
    // For 0.25, frame 2 at 0.2 is found and the remaining 0.05 adds 0.1 to x. For 9.0, frame 4 at
    // 0.4 leaves 8.6, which would add 17.2, so the expected value is capped at 2.
    for (const Case& c : {Case{0.2f, 2, 0.0f}, Case{0.0f, 0, 0.0f}, Case{0.25f, 2, 0.05f}, Case{0.4f, 4, 0.0f}, Case{9.0f, 4, 8.6f}})
    {
        SCOPED_TRACE(c.time);
        animator->SetPlaybackTime(c.time);
        EXPECT_EQ(c.time, animator->GetPlaybackTime());
        // The step is 0, so any movement past the recorded frame comes from the rest that
        // SetPlaybackTime left behind.
        animator->Update(0.0f);
        EXPECT_NEAR(std::min(2.0f, recorded[size_t(c.frame)] + 2.0f * c.rest), child->GetLocalPosition().x, 1e-4f);
    }
    animator->SetSpeed(-1.0f);
    animator->StopPlayback();
    EXPECT_EQ(kRecorderOffline, animator->GetRecorderMode());
    EXPECT_EQ(0.0f, animator->GetSpeed()) << "a negative speed ends at 0";
}
