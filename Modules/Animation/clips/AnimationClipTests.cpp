// Tests of the clip asset: the range and its cache, the sample rate, event order, notification and
// firing windows, the motion queries and statistics, and the stored form in every transfer kind
// and both byte orders with the compressed rotation curves and the older-version conversions.
#include "Modules/Animation/clips/AnimationClip.h"
#include "Modules/Animation/clips/ClipMuscleConstantTransfer.h"
#include "Modules/Animation/runtime/AnimationTransferTestSupport.h"
#include "Modules/Animation/runtime/ClipMuscle.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/EngineClassesTestSupport.h"
#include "Runtime/Serialization/PPtrRemapTransfer.h"
#include "Runtime/Utilities/CRC32.h"
#include "Tools/DataWriter/AnimationClipData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

using namespace AnimationTransferTest;

namespace
{
    // Serves as an event time and, negated, as the stop expected when no finite time has raised
    // it.
    constexpr float kInf = std::numeric_limits<float>::infinity();

    // The empty default name suits tests that tell events apart by time alone.
    AnimationEvent MakeEvent(float time, const char* name = "")
    {
        AnimationEvent event;
        event.time = time;
        event.functionName.Assign(name);
        return event;
    }

    // Appends a curve whose values are twice its key times. The curve's class stays null, so a
    // test that needs one sets classID on the curve afterwards.
    void AddFloatCurve(AnimationClip& clip, std::initializer_list<float> times, const char* attribute = "m_Value")
    {
        FloatCurve& curve = clip.GetFloatCurves().emplace_back();
        curve.attribute.Assign(attribute);
        for (float t : times)
            curve.curve.AddKey(Keyframe(t, t * 2.0f));
    }

    // Both the clip data and the constant come from the clip's own blob allocator, so the returned
    // pointer must not be used after the clip is gone. Callers go on editing the constant through
    // it after SetMuscleClip, and the clip's queries see those edits.
    ClipMuscleConstant* AttachConstant(AnimationClip& clip, float start, float stop)
    {
        BlobAllocator& blob = clip.GetBlobAllocator();
        ClipMuscleConstant* constant = CreateClipMuscleConstant(CreateClip(blob), blob);
        constant->m_StartTime = start;
        constant->m_StopTime = stop;
        clip.SetMuscleClip(constant, uint32_t(sizeof(ClipMuscleConstant)));
        return constant;
    }

    // Records every fired event's time; may edit the clip from inside the callback.
    struct FireLog
    {
        // The fire hook is a plain function without an argument for test state, so its state sits
        // in function statics shared by all tests. FireGuard resets it, and a test looping over
        // cases has to clear the times itself.
        static std::vector<float>& Times() { static std::vector<float> times; return times; }
        static AnimationClip*& EditClip() { static AnimationClip* clip = nullptr; return clip; }
        // Notes the event's own stored time. On a looping clip, a pass from 1 to 2 therefore
        // records 0.5 and not 1.5.
        static bool Fire(const AnimationEvent& event, Object*, const void*, const void*, const void*)
        {
            Times().push_back(event.time);
            // Only the first event since the last clear empties the list, and it does so while
            // FireAnimationEvents is still walking it. A second recorded time would show that the
            // walk went on.
            if (EditClip() != nullptr && Times().size() == 1)
                EditClip()->SetEvents(nullptr, 0);
            return true;
        }
    };

    // Installs the recording hook for one scope. State is cleared before the hook goes in, and on
    // exit the hook is removed and the clip pointer dropped, since that clip may already be
    // destroyed.
    struct FireGuard
    {
        FireGuard() { FireLog::Times().clear(); FireLog::EditClip() = nullptr; SetAnimationEventFireFunctionForTests(FireLog::Fire); }
        ~FireGuard() { SetAnimationEventFireFunctionForTests(nullptr); FireLog::EditClip() = nullptr; }
    };

    int s_CallbackCalls = 0;
    // Starts as an address that is neither null nor a real clip, so a null found here must have
    // come from a callback. CallbackGuard resets the count but not this pointer.
    AnimationClip* s_CallbackClip = reinterpret_cast<AnimationClip*>(1);
    void CountingCallback(AnimationClip* clip, AnimationClipUserNode&)
    {
        ++s_CallbackCalls;
        s_CallbackClip = clip;
    }
    // Counts callbacks from zero within one scope. The callback is static to the class, so leaving
    // it set would make clips of later tests count too.
    struct CallbackGuard
    {
        CallbackGuard() { s_CallbackCalls = 0; AnimationClip::SetClipUserCallback(CountingCallback); }
        ~CallbackGuard() { AnimationClip::SetClipUserCallback(nullptr); }
    };
}

// Each row fills a new clip, loads it and compares the range and the length. An empty clip gives 0
// to 1, not an empty range.
TEST(AnimationClip, RangeFromContent)
{
    struct Case
    {
        const char* name;
        std::vector<float> floatKeys;
        std::vector<float> eventTimes;
        std::vector<float> pptrKeys;
        // When set, a muscle clip running from 0.25 to 4 is attached. Rows with other expected
        // numbers therefore show that it was not the source of the range.
        bool muscle;
        bool legacy;
        // The expected range. The length is checked against the stop as well, so it has no field
        // of its own.
        float start, stop;
    };
    // The object curve's last key is at 1 and the rate is 30, so its stop is 1 + 1/30, about
    // 1.033. With events at 2 and infinity, the start is 2 while the stop stays at minus infinity.
    // The legacy row has a muscle clip of 0.25 to 4 but takes 1 to 1.5 from its float keys.
    const Case cases[] = {
        {"empty", {}, {}, {}, false, false, 0.0f, 1.0f},
        {"two events", {}, {2.0f, 3.0f}, {}, false, false, 2.0f, 3.0f},
        {"infinite last event ignored for the stop", {}, {2.0f, kInf}, {}, false, false, 2.0f, -kInf},
        {"float curve", {0.5f, 2.0f}, {}, {}, false, false, 0.5f, 2.0f},
        {"object curve adds one frame", {}, {}, {0.0f, 1.0f}, false, false, 0.0f, 1.0f + 1.0f / 30.0f},
        {"muscle clip without curves", {}, {}, {}, true, false, 0.25f, 4.0f},
        {"legacy ignores the muscle clip", {1.0f, 1.5f}, {}, {}, true, true, 1.0f, 1.5f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        AnimationClip clip(kMemAnimation);
        clip.SetLegacy(c.legacy);
        // The object-curve row depends on this rate. A new clip runs at 60, which would make the
        // added frame 1/60.
        clip.SetSampleRate(30.0f);
        if (!c.floatKeys.empty())
        {
            FloatCurve& curve = clip.GetFloatCurves().emplace_back();
            for (float t : c.floatKeys)
                curve.curve.AddKey(Keyframe(t, 0.0f));
        }
        if (!c.pptrKeys.empty())
        {
            PPtrCurve& curve = clip.GetPPtrCurves().emplace_back();
            for (float t : c.pptrKeys)
                curve.curve.push_back(PPtrKeyframe{t, PPtr<Object>(7)});
        }
        std::vector<AnimationEvent> events;
        for (float t : c.eventTimes)
            events.push_back(MakeEvent(t));
        if (!events.empty())
            clip.SetEvents(events.data(), events.size());
        if (c.muscle)
            AttachConstant(clip, 0.25f, 4.0f);
        // Curves are put straight into the clip's lists, so loading comes after all the content is
        // in place and before the range is asked for.
        clip.OnLoaded();
        float start, stop;
        clip.GetRange(start, stop);
        // The float comparison tolerates rounding in 1 + 1/30 and still treats equal infinities as
        // equal.
        EXPECT_FLOAT_EQ(c.start, start);
        EXPECT_FLOAT_EQ(c.stop, stop);
        // The length is the stop time, not stop minus start: keys from 0.5 to 2 give 2, not 1.5.
        EXPECT_EQ(stop, clip.GetLength());
    }
}

TEST(AnimationClip, SampleRateRefusesTinyRatesWithTheClipsInstanceID)
{
    LogTestCapture capture;
    CallbackGuard guard;
    AnimationClip clip(kMemAnimation);
    clip.SetInstanceID(1234);
    // Not a number is listed apart because every ordered comparison with it is false, so a plain
    // "rate <= 0" check would let it through.
    for (float rate : {0.0f, -5.0f, std::nanf("")})
    {
        clip.SetSampleRate(rate);
        // 60 is the rate of a new clip, so a refused value leaves the old rate in place.
        EXPECT_EQ(60.0f, clip.GetSampleRate());
    }
    EXPECT_EQ(0, s_CallbackCalls) << "a refused rate notifies nobody";
    // One message for each of the three refused rates, the first of them carrying the clip's
    // instance ID.
    ASSERT_EQ(3u, capture.listened.size());
    EXPECT_EQ(1234, capture.listened[0].instanceID);
    EXPECT_NE(std::string::npos, capture.ListenedTexts()[0].find("Framerate of 0 or less is not allowed"));
    // A very small rate above zero is accepted unchanged and notifies once.
    clip.SetSampleRate(0.00001f);
    EXPECT_EQ(0.00001f, clip.GetSampleRate());
    EXPECT_EQ(1, s_CallbackCalls);
}

// The callback count runs on through the whole test, so each expected number includes all the
// calls before it. Inserting a step that notifies shifts every later number.
TEST(AnimationClip, NotificationRules)
{
    CallbackGuard guard;
    AnimationClip clip(kMemAnimation);
    AddFloatCurve(clip, {0.0f, 2.0f});
    // The float curve added above notified nobody. The first call comes from loading.
    clip.OnLoaded();
    EXPECT_EQ(1, s_CallbackCalls);
    EXPECT_EQ(2.0f, clip.GetLength());

    // The curve ends at 2, so an event at 5 moves the range from 0..2 to 0..5. The next event, at
    // 1, lies inside that and changes nothing.
    clip.AddEvent(MakeEvent(5.0f));
    EXPECT_EQ(2, s_CallbackCalls) << "the stop moved to 5";
    clip.AddEvent(MakeEvent(1.0f));
    EXPECT_EQ(2, s_CallbackCalls) << "the range did not change";
    // The count rises by one over this line and the next together. The event at 1 leaves the range
    // alone, so it is the legacy flag that makes it notify.
    clip.SetLegacy(true);
    clip.AddEvent(MakeEvent(1.0f));
    EXPECT_EQ(3, s_CallbackCalls) << "a legacy clip always notifies";

    clip.SetWrapMode(2);
    clip.SetBounds(AABB(Vector3f(1, 2, 3), Vector3f(4, 5, 6)));
    EXPECT_EQ(3, s_CallbackCalls) << "plain setters notify nobody";

    clip.SetName("walk");
    clip.SetName("walk");
    EXPECT_EQ(3, s_CallbackCalls) << "renames send messages only, never the clip-user callback";

    // Links one node by hand into the clip's circular user list, with the head and the node
    // pointing at each other both ways. All four links are needed for a walk in either direction
    // to return to the head.
    AnimationClipUserNode node;
    AnimationClipUserNode& head = clip.GetUserList();
    node.previous = &head;
    node.next = &head;
    head.next = &node;
    head.previous = &node;
    clip.CleanupBeforeDestroy();
    // The earlier calls came while this test had linked no node, so the count is one of
    // notifications and not of linked users.
    EXPECT_EQ(4, s_CallbackCalls);
    EXPECT_EQ(nullptr, s_CallbackClip) << "destruction calls back with no clip";
    // Both links are cleared, so the node no longer points at the list head once the clip is
    // cleaned up.
    EXPECT_EQ(nullptr, node.previous);
    EXPECT_EQ(nullptr, node.next);
}

// AddEvent inserts by time and puts a new event before those of equal time. Adding A at 1, B at 1
// and C at 0.5 thus gives C, B, A.
TEST(AnimationClip, EventOrder)
{
    AnimationClip clip(kMemAnimation);
    clip.AddEvent(MakeEvent(1.0f, "A"));
    clip.AddEvent(MakeEvent(1.0f, "B"));
    clip.AddEvent(MakeEvent(0.5f, "C"));
    ASSERT_EQ(3u, clip.GetEvents().size());
    EXPECT_STREQ("C", clip.GetEvents()[0].functionName.c_str());
    EXPECT_STREQ("B", clip.GetEvents()[1].functionName.c_str()) << "an equal time goes before the earlier event";
    EXPECT_STREQ("A", clip.GetEvents()[2].functionName.c_str());

    std::vector<AnimationEvent> events;
    // 7 and 20 share no factor, so the times are 0 to 19, each once, in the scrambled order 0, 7,
    // 14, 1, 8 and so on. No equal times arise here, so the order of ties is not tested by this
    // part.
    for (int i = 0; i < 20; ++i)
        events.push_back(MakeEvent(float((i * 7) % 20)));
    clip.SetEvents(events.data(), events.size());
    for (size_t i = 1; i < clip.GetEvents().size(); ++i)
        EXPECT_LE(clip.GetEvents()[i - 1].time, clip.GetEvents()[i].time);
}

// Each row sets up a clip from 0 to 1, apart from the negative-duration row, and walks one window
// from the previous to the current time. The fired times must match in order and number.
TEST(AnimationClip, FiringWindows)
{
    struct Case
    {
        const char* name;
        std::vector<float> events;
        float previous, current, speed;
        bool looping;
        // Says whether an event at time 0 fires on the last pass of a looping window.
        bool fireAtZero;
        std::vector<float> fired;
    };
    // In the looping rows, 0.9 to 2.1 splits into three passes over a clip of length 1. The first
    // covers 0.9 to 1 and fires 0.95, the second fires 0, 0.5 and 0.95, and the third covers 0 to
    // 0.1. Only the event at 0 lies in that last pass, and it fires only when asked for. Going
    // backward, the excluded end is still the previous time, so 0.6 is left out and 0.4 fires.
    const Case cases[] = {
        {"previous excluded, current included", {0.4f, 0.5f, 0.6f}, 0.4f, 0.6f, 1.0f, false, false, {0.5f, 0.6f}},
        {"backward descending", {0.4f, 0.5f, 0.6f}, 0.6f, 0.4f, 1.0f, false, false, {0.5f, 0.4f}},
        {"negative speed forward fires nothing", {0.5f}, 0.4f, 0.6f, -1.0f, false, false, {}},
        {"equal times fire nothing", {0.5f}, 0.5f, 0.5f, 1.0f, false, false, {}},
        {"three passes skip zero at the last", {0.0f, 0.5f, 0.95f}, 0.9f, 2.1f, 1.0f, true, false, {0.95f, 0.0f, 0.5f, 0.95f}},
        {"three passes fire zero when asked", {0.0f, 0.5f, 0.95f}, 0.9f, 2.1f, 1.0f, true, true, {0.95f, 0.0f, 0.5f, 0.95f, 0.0f}},
        {"a negative duration gives no passes", {0.5f}, 0.1f, 2.5f, 1.0f, true, false, {}},
    };
    FireGuard guard;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The guard clears the times only once, when it is made, so each row has to start from an
        // empty record.
        FireLog::Times().clear();
        AnimationClip clip(kMemAnimation);
        // The row is recognised by its name. If it is renamed without this text, it gets the
        // ordinary range of 0 to 1, whose passes contain its event at 0.5, and the expectation of
        // no events fails.
        const bool negative = std::string(c.name).find("negative duration") != std::string::npos;
        // For the negative row the clip starts at 1 and stops at -1e30, a duration of about -1e30,
        // which must not be turned into a number of loop passes.
        ClipMuscleConstant* constant = AttachConstant(clip, negative ? 1.0f : 0.0f, negative ? -1e30f : 1.0f);
        constant->m_LoopTime = c.looping;
        std::vector<AnimationEvent> events;
        for (float t : c.events)
            events.push_back(MakeEvent(t));
        clip.SetEvents(events.data(), events.size());
        ClipEventWindow window;
        window.clip = &clip;
        window.previousTime = c.previous;
        window.currentTime = c.current;
        window.speed = c.speed;
        window.fireAtZeroOnLastLoop = c.fireAtZero;
        clip.FireAnimationEvents(window, nullptr);
        EXPECT_EQ(c.fired, FireLog::Times());
    }
}

// The callback empties the event list during the walk. Walking both ways matters: a backward walk
// that went on to the next lower index would still have an index that looks valid but lies past
// the end of the emptied list.
TEST(AnimationClip, EventsReplacedByTheirOwnCallbackEndTheWalk)
{
    FireGuard guard;
    for (float speed : {1.0f, -1.0f})
    {
        FireLog::Times().clear();
        AnimationClip clip(kMemAnimation);
        std::vector<AnimationEvent> events = {MakeEvent(0.1f), MakeEvent(0.2f), MakeEvent(0.3f)};
        clip.SetEvents(events.data(), events.size());
        // Set after SetEvents and anew for each clip, because the clip of the previous round has
        // been destroyed.
        FireLog::EditClip() = &clip;
        ClipEventWindow window;
        // The loop's speed only picks the direction of the window, 0 to 0.5 or 0.5 to 0. The
        // window's own speed field keeps its default.
        window.previousTime = speed > 0 ? 0.0f : 0.5f;
        window.currentTime = speed > 0 ? 0.5f : 0.0f;
        clip.FireAnimationEvents(window, nullptr);
        // One event is recorded either way: 0.1 going forward and 0.3 going backward.
        EXPECT_EQ(1u, FireLog::Times().size()) << "the callback emptied the list: nothing past its end is read";
    }
}

// Without a muscle clip the queries fall back to zero or false even though the clip has a float
// curve. The second half attaches one and checks the numbers drawn from it.
TEST(AnimationClip, MotionQueries)
{
    AnimationClip clip(kMemAnimation);
    AddFloatCurve(clip, {0.0f, 1.0f});
    EXPECT_EQ(0.0f, clip.GetAverageDuration());
    EXPECT_EQ(0.0f, clip.GetApparentSpeed());
    EXPECT_FALSE(clip.IsLooping());
    EXPECT_TRUE(clip.IsEmpty()) << "curves are not looked at";
    EXPECT_FALSE(clip.IsHumanMotion());
    // A size given with a null constant must not turn up in the statistics.
    clip.SetMuscleClip(nullptr, 100);
    EXPECT_EQ(0, clip.GetStats().size) << "no muscle clip, no size";

    ClipMuscleConstant* constant = AttachConstant(clip, 0.25f, 1.25f);
    // The speed vector (3, 0, 4) has length 5, and 5 times the angular speed 2 gives the apparent
    // speed 10. The duration here is 1.25 - 0.25 = 1, so this case would not reveal a factor of
    // duration.
    constant->m_AverageSpeed = float3{3, 0, 4, 0};
    constant->m_AverageAngularSpeed = 2.0f;
    EXPECT_EQ(1.0f, clip.GetAverageDuration());
    EXPECT_EQ(10.0f, clip.GetApparentSpeed());
    for (int i = 0; i < 14; ++i)
        constant->m_IndexArray[i] = i;
    EXPECT_FALSE(clip.IsHumanMotion()) << "entries 0 to 13 are root and goals";
    // Index 0 counts as a curve, so one entry from 14 upward holding 0 is enough to make the
    // motion human.
    constant->m_IndexArray[14] = 0;
    EXPECT_TRUE(clip.IsHumanMotion());
    // A clip collects just itself, as its own instance ID.
    const dynamic_array<int32_t> clips = clip.CollectClips();
    ASSERT_EQ(1u, clips.size());
    EXPECT_EQ(clip.GetInstanceID(), clips[0]);
}

TEST(AnimationClip, StatisticsByBindingKind)
{
    AnimationClip clip(kMemAnimation);
    AttachConstant(clip, 0.0f, 1.0f);
    const int32_t transformID = 4;
    dynamic_array<GenericBinding>& bindings = clip.GetBindingConstant().genericBindings;
    // Five bindings on the transform class differ only in their attribute. Four of them each raise
    // one of the transform counts by one.
    for (uint32_t attribute : {1u, 2u, 3u, 4u, 5u})
        bindings.push_back(GenericBinding{0, attribute, 0, transformID, 0, 0, 0});
    // This binding and the next differ only in the sixth field. With 1 it counts as an
    // object-reference curve, with 0 as a generic one.
    bindings.push_back(GenericBinding{0, 9, 0, 114, 0, 1, 0});
    bindings.push_back(GenericBinding{0, 9, 0, 114, 0, 0, 0});
    const AnimationClipStats stats = clip.GetStats();
    EXPECT_EQ(1, stats.positionCurves);
    EXPECT_EQ(1, stats.quaternionCurves);
    EXPECT_EQ(1, stats.scaleCurves);
    EXPECT_EQ(1, stats.eulerCurves);
    EXPECT_EQ(1, stats.pptrCurves);
    EXPECT_EQ(1, stats.genericCurves);
    // The total counts components and not bindings: 3 for position, 4 for rotation, 3 each for
    // scale and Euler, and 1 for each of the other two, 15 in all.
    EXPECT_EQ(3 + 4 + 3 + 3 + 1 + 1, stats.totalCurves) << "attribute 5 counts nowhere";
}

namespace
{
    // Compares a clip that was read back with its source. Several checks hold fixed values, such
    // as instance 42, the events "Land" and "Step" and binding path 11, so it fits only clips
    // filled by FillSampleAnimationClip. A failed ASSERT leaves this helper but not the test that
    // called it.
    void ExpectSameClip(AnimationClip& a, AnimationClip& b)
    {
        EXPECT_STREQ(a.GetName(), b.GetName());
        EXPECT_EQ(a.GetSampleRate(), b.GetSampleRate());
        EXPECT_EQ(a.GetWrapMode(), b.GetWrapMode());
        EXPECT_EQ(0, std::memcmp(&a.GetBounds(), &b.GetBounds(), sizeof(AABB)));
        // Only the number of rotation curves is compared, because compressed rotations come back
        // rounded and not bit for bit.
        ASSERT_EQ(a.GetRotationCurves().size(), b.GetRotationCurves().size());
        ASSERT_EQ(a.GetPositionCurves().size(), b.GetPositionCurves().size());
        // Compares the first key of the first position curve bit by bit. It relies on the sample
        // having such a key, since the check above only says that both counts are equal.
        EXPECT_EQ(0, std::memcmp(a.GetPositionCurves()[0].curve.GetKeys().data(), b.GetPositionCurves()[0].curve.GetKeys().data(), sizeof(KeyframeTpl<Vector3f>)));
        ASSERT_EQ(a.GetFloatCurves().size(), b.GetFloatCurves().size());
        EXPECT_STREQ(a.GetFloatCurves()[0].attribute.c_str(), b.GetFloatCurves()[0].attribute.c_str());
        EXPECT_EQ(a.GetFloatCurves()[0].curve.GetKeyCount(), b.GetFloatCurves()[0].curve.GetKeyCount());
        ASSERT_EQ(1u, b.GetPPtrCurves().size());
        ASSERT_EQ(1u, b.GetPPtrCurves()[0].curve.size());
        EXPECT_EQ(42, b.GetPPtrCurves()[0].curve[0].value.GetInstanceID());
        ASSERT_EQ(2u, b.GetEvents().size());
        EXPECT_STREQ("Land", b.GetEvents()[0].functionName.c_str());
        EXPECT_STREQ("Step", b.GetEvents()[1].functionName.c_str());
        ASSERT_EQ(1u, b.GetBindingConstant().genericBindings.size());
        EXPECT_EQ(11u, b.GetBindingConstant().genericBindings[0].path);
        EXPECT_EQ(4, b.GetBindingConstant().genericBindings[0].typeID);
        ASSERT_EQ(1u, b.GetBindingConstant().pptrCurveMapping.size());
        // Stops before the lines below dereference a missing constant.
        ASSERT_NE(nullptr, b.GetMuscleClipPointer());
        EXPECT_TRUE(b.GetMuscleClipPointer()->m_LoopTime);
        EXPECT_EQ(3, b.GetMuscleClipPointer()->m_IndexArray[20]);
        EXPECT_EQ(a.GetMuscleClipSize(), b.GetMuscleClipSize());
        EXPECT_EQ(1u, b.GetBlobAllocator().GetBlockCount()) << "the constant read into the block its stored size reserved";
    }
}

// Writes the sample clip, plain and then compressed, in both byte orders, and reads it back
// through the stream and the type-tree readers.
TEST(AnimationClipTransfer, EveryKindAndByteOrderGivesTheClipBack)
{
    LogTestCapture capture;
    for (bool compressed : {false, true})
    {
        SCOPED_TRACE(compressed ? "compressed" : "plain");
        AnimationClip original(kMemAnimation);
        FillSampleAnimationClip(original);
        original.SetCompressed(compressed);
        const Bytes stream = WriteStream(original, nullptr);
        const Bytes swapped = WriteStream<StreamWriteTransferSwapped>(original, nullptr);
        // Swapping bytes changes the order within values but not the layout, so both forms have
        // the same length.
        ASSERT_EQ(stream.size(), swapped.size());

        AnimationClip fromStream(kMemAnimation);
        // The read returns how many bytes it consumed, so this also shows that nothing is left
        // over.
        EXPECT_EQ(uint32_t(stream.size()), ReadStream(fromStream, stream, nullptr));
        ExpectSameClip(original, fromStream);
        AnimationClip fromSwapped(kMemAnimation);
        EXPECT_EQ(uint32_t(swapped.size()), ReadStream<StreamReadTransferSwapped>(fromSwapped, swapped, nullptr));
        ExpectSameClip(original, fromSwapped);
        // This holds for the compressed form too: compressing the decompressed rotations again
        // gives the same bytes, so repeated saving does not drift.
        EXPECT_EQ(stream, WriteStream(fromStream, nullptr)) << "a read clip writes the same bytes";

        TypeTree tree(kMemTypeTree);
        // One tree serves both byte orders. It describes the fields, and the swap is asked for
        // separately at the read.
        BuildTree(original, tree, "AnimationClip");
        for (bool swap : {false, true})
        {
            AnimationClip fromTree(kMemAnimation);
            ReadTypeTree(fromTree, tree, swap ? swapped : stream, nullptr, swap ? uint32_t(kSwapEndianOption) : 0u);
            ExpectSameClip(original, fromTree);
            if (compressed)
            {
                // Key 1 was stored compressed, so its value and time are checked within a
                // tolerance. The time allowance of 0.01 equals one step of the stored time.
                const auto& key = fromTree.GetRotationCurves()[0].curve.GetKey(1);
                EXPECT_NEAR(0.6f, key.value.y, 0.005f) << "the decompressed rotation";
                EXPECT_NEAR(0.5f, key.time, 0.01f);
            }
        }
    }
}

// With this option a compressed clip stores its rotations neither compressed nor plain, and a read
// under the same option must leave the reader's curves alone.
TEST(AnimationClipTransfer, SkippedCompressedRotationsAreStoredInNeitherForm)
{
    AnimationClip original(kMemAnimation);
    FillSampleAnimationClip(original);
    original.SetCompressed(true);
    const Bytes full = WriteStream(original, nullptr);
    const Bytes skipped = WriteStream(original, nullptr, 0x2000000u);
    EXPECT_LT(skipped.size(), full.size());
    AnimationClip read(kMemAnimation);
    QuaternionCurve& kept = read.GetRotationCurves().emplace_back();
    kept.path.Assign("kept");
    read.SetCompressed(true);
    // The read needs the option used for the write. A stream carries no field names, so a reader
    // expecting the left-out list would take the following bytes for it.
    EXPECT_EQ(uint32_t(skipped.size()), ReadStream(read, skipped, nullptr, 0x2000000u));
    ASSERT_EQ(1u, read.GetRotationCurves().size());
    EXPECT_STREQ("kept", read.GetRotationCurves()[0].path.c_str()) << "the rotation curves are left as they were";
}

// Two curves each hold a key at -0.5, yet one write gives one message, which names the clip.
TEST(AnimationClipTransfer, NegativeKeyTimesAreReportedOncePerWrite)
{
    LogTestCapture capture;
    AnimationClip clip(kMemAnimation);
    clip.SetName("back");
    clip.SetCompressed(true);
    for (int i = 0; i < 2; ++i)
    {
        QuaternionCurve& rotation = clip.GetRotationCurves().emplace_back();
        rotation.curve.AddKey(KeyframeTpl<Quaternionf>(-0.5f, Quaternionf(0, 0, 0, 1)));
    }
    WriteStream(clip, nullptr);
    ASSERT_EQ(1u, capture.listened.size());
    EXPECT_NE(std::string::npos, capture.ListenedTexts()[0].find("Animation Clip back contains negative time keys"));
}

// The second read fills the existing constant instead of putting a new one in its place, so a
// pointer taken before the read still refers to the clip's constant.
TEST(AnimationClipTransfer, ReadingTwiceKeepsTheMuscleClipObject)
{
    AnimationClip original(kMemAnimation);
    FillSampleAnimationClip(original);
    const Bytes stream = WriteStream(original, nullptr);
    AnimationClip read(kMemAnimation);
    ReadStream(read, stream, nullptr);
    const ClipMuscleConstant* first = read.GetMuscleClipPointer();
    ReadStream(read, stream, nullptr);
    EXPECT_EQ(first, read.GetMuscleClipPointer());
}

// There are no expectations here: the test passes by running to its end. Loading and asking for
// the length make the clip use whatever a broken read has left in it.
TEST(AnimationClipTransfer, TruncationAndByteFlipsNeverCrash)
{
    LogTestCapture capture;
    AnimationClip original(kMemAnimation);
    FillSampleAnimationClip(original);
    original.SetCompressed(true);
    const Bytes stream = WriteStream(original, nullptr);
    // Tries every cut, from no bytes at all up to one byte short of the whole clip.
    for (size_t length = 0; length < stream.size(); ++length)
    {
        AnimationClip read(kMemAnimation);
        ReadStream(read, Bytes(stream.begin(), stream.begin() + length), nullptr);
        read.OnLoaded();
        read.GetLength();
    }
    for (size_t i = 0; i < stream.size(); ++i)
    {
        Bytes flipped = stream;
        // Inverts all eight bits of one byte at a time, so counts, sizes and flags are hit in turn
        // as well as plain values.
        flipped[i] ^= 0xFF;
        AnimationClip read(kMemAnimation);
        read.SetCompressed(true);
        ReadStream(read, flipped, nullptr);
        read.OnLoaded();
        read.GetLength();
    }
}

namespace
{
    // Stored layouts of older clips: only the fields the conversions look at.
    struct OldFloatCurveLayout
    {
        AnimationCurve curve{kMemAnimation};
        EngineString attribute{kMemAnimation};
        EngineString path{kMemAnimation};
        // -1 is the stored form of no class.
        StoredTypeID classID{-1};
        static const char* GetTypeString() { return "FloatCurve"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(curve, "curve");
            transfer.Transfer(attribute, "attribute");
            transfer.Transfer(path, "path");
            transfer.Transfer(classID, "classID");
        }
    };

    // A version 1 binding. The path 5 and attribute 6 are arbitrary but not zero, so a test can
    // tell a value that was read from one left at zero.
    struct OldBindingLayout
    {
        uint32_t path = 5;
        uint32_t attribute = 6;
        PPtr<Object> script;
        StoredTypeID classID{-1};
        uint8_t customType = 0;
        uint8_t isPPtrCurve = 0;
        static const char* GetTypeString() { return "GenericBinding"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.SetVersion(1);
            transfer.Transfer(path, "path");
            transfer.Transfer(attribute, "attribute");
            transfer.Transfer(script, "script");
            transfer.Transfer(classID, "classID");
            transfer.Transfer(customType, "customType");
            transfer.Transfer(isPPtrCurve, "isPPtrCurve");
            // The fields take 4 + 4 + 12 + 4 + 1 + 1 = 26 bytes, and aligning brings each binding
            // to 28.
            transfer.Align();
        }
    };

    struct OldBindingConstantLayout
    {
        dynamic_array<OldBindingLayout> genericBindings{kMemDynamicArray};
        static const char* GetTypeString() { return "AnimationClipBindingConstant"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer) { transfer.Transfer(genericBindings, "genericBindings"); }
    };

    // Stands in for an older clip in both the tree and the bytes. The same Transfer serves both,
    // so the two agree on whichever fields are present.
    struct OldClipLayout
    {
        int version = 5;
        // When false, the animation type is missing from the stored tree altogether, which is a
        // different case from a stored value of 0.
        bool storeAnimationType = false;
        int32_t animationType = 1;
        bool legacy = false;
        dynamic_array<OldFloatCurveLayout> floatCurves{kMemDynamicArray};
        OldBindingConstantLayout bindings;
        static const char* GetTypeString() { return "AnimationClip"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.SetVersion(version);
            transfer.Transfer(legacy, "m_Legacy");
            // The flag above is a single byte, so padding is needed before the four-byte values
            // that follow.
            transfer.Align();
            if (storeAnimationType)
                transfer.Transfer(animationType, "m_AnimationType");
            transfer.Transfer(floatCurves, "m_FloatCurves");
            transfer.Transfer(bindings, "m_ClipBindingConstant");
        }
    };

    // Builds the tree and the bytes from the same old layout and reads them into a current clip.
    // It goes through the type-tree reader because the conversions depend on the stored version
    // and on which fields exist.
    void ReadOld(OldClipLayout& old, AnimationClip& clip)
    {
        TypeTree tree(kMemTypeTree);
        BuildTree(old, tree);
        const Bytes bytes = WriteStream(old, nullptr);
        ReadTypeTree(clip, tree, bytes, nullptr);
    }
}

TEST(AnimationClipTransfer, OlderVersionConversions)
{
    struct Case
    {
        const char* name;
        int version;
        bool storeType;
        int32_t animationType;
        bool storedLegacy;
        bool expectLegacy;
    };
    // In version 5 the animation type decides and the stored flag is overruled both ways: type 2
    // clears a stored true, while type 1 or no type sets a stored false. From version 6 the flag
    // stands even with type 1 present.
    const Case cases[] = {
        {"version 5 without an animation type is legacy", 5, false, 0, false, true},
        {"version 5 with type 2 is not legacy", 5, true, 2, true, false},
        {"version 5 with type 1 is legacy", 5, true, 1, false, true},
        {"version 6 keeps its own flag", 6, true, 1, false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        OldClipLayout old;
        old.version = c.version;
        old.storeAnimationType = c.storeType;
        old.animationType = c.animationType;
        old.legacy = c.storedLegacy;
        AnimationClip clip(kMemAnimation);
        ReadOld(old, clip);
        EXPECT_EQ(c.expectLegacy, clip.IsLegacy());
    }

    EnsureEngineClassesNumbered();
    const int32_t animatorID = kTypeRecordAnimator.persistentTypeID;
    // The rename rows depend on this id leading to the animator's own record. Otherwise the class
    // read for the curve would be null or a placeholder, and nothing would be renamed.
    ASSERT_EQ(&kTypeRecordAnimator, FindTypeByPersistentID(animatorID));
    struct RenameCase
    {
        int version;
        const char* attribute;
        int32_t classID;
        const char* expected;
    };
    // A rename needs three things at once: a version below 5, the animator class, and an exact
    // match of the whole attribute. The later rows break one each: a longer name, another class,
    // and version 5.
    const RenameCase renames[] = {
        {4, "MotionQ.w", animatorID, "RootQ.w"},
        {4, "MotionT.x", animatorID, "RootT.x"},
        {4, "MotionQ.wx", animatorID, "MotionQ.wx"},
        {4, "MotionQ.w", 114, "MotionQ.w"},
        {5, "MotionQ.w", animatorID, "MotionQ.w"},
    };
    for (const RenameCase& c : renames)
    {
        SCOPED_TRACE(c.attribute);
        OldClipLayout old;
        old.version = c.version;
        OldFloatCurveLayout& curve = old.floatCurves.emplace_back();
        curve.attribute.Assign(c.attribute);
        curve.classID.persistentTypeID = c.classID;
        AnimationClip clip(kMemAnimation);
        ReadOld(old, clip);
        ASSERT_EQ(1u, clip.GetFloatCurves().size());
        EXPECT_STREQ(c.expected, clip.GetFloatCurves()[0].attribute.c_str());
    }
}

// The binding's class id must arrive as its type id unchanged, including -1 for no class.
TEST(AnimationClipTransfer, VersionOneBindingsTakeTheirClass)
{
    for (int32_t classID : {20, -1})
    {
        OldClipLayout old;
        // At version 6 the clip itself needs no conversion, so only the binding's own version 1 is
        // converted.
        old.version = 6;
        old.bindings.genericBindings.emplace_back().classID.persistentTypeID = classID;
        AnimationClip clip(kMemAnimation);
        ReadOld(old, clip);
        ASSERT_EQ(1u, clip.GetBindingConstant().genericBindings.size());
        EXPECT_EQ(classID, clip.GetBindingConstant().genericBindings[0].typeID);
        EXPECT_EQ(5u, clip.GetBindingConstant().genericBindings[0].path);
    }
}

TEST(FixedBufferAllocator, RefusalLeavesTheCursor)
{
    // The buffer is aligned to 16 so that the first allocation starts exactly at its beginning, as
    // the expected addresses assume.
    alignas(16) uint8_t buffer[64];
    FixedBufferAllocator allocator(buffer, sizeof(buffer));
    EXPECT_EQ(buffer, allocator.Allocate(48, 16));
    const uint8_t* cursor = allocator.GetCursor();
    // After 48 of 64 bytes, 16 are left. Asking for 32 is refused without moving the cursor, and
    // so the last 16 bytes can still be handed out, ending exactly at the buffer's end.
    EXPECT_EQ(nullptr, allocator.Allocate(32, 16));
    EXPECT_EQ(cursor, allocator.GetCursor());
    EXPECT_EQ(buffer + 48, allocator.Allocate(16, 16));
}

namespace
{
    typedef std::vector<uint32_t> Words;

    // Puts the low byte of each word first. A word can thus hold several one-byte fields:
    // 0x00010000 becomes 0, 0, 1, 0, which sets the third flag and leaves the padding zero.
    Bytes WordBytes(const Words& words)
    {
        Bytes bytes;
        for (uint32_t word : words)
            for (int i = 0; i < 4; ++i)
                bytes.push_back(uint8_t(word >> (8 * i)));
        return bytes;
    }

    // Lets the muscle constant be written by itself. It borrows the pointer, and the constant
    // remains the clip's.
    struct MuscleClipHolder
    {
        ClipMuscleConstant* constant;
        static const char* GetTypeString() { return "Holder"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer) { transfer.Transfer(*constant, "m_MuscleClip"); }
    };

    // One curve of each kind, two events, one binding and a default muscle clip.
    void FillTinyClip(AnimationClip& clip)
    {
        clip.SetName("c");
        clip.SetSampleRate(30.0f);
        QuaternionCurve& rotation = clip.GetRotationCurves().emplace_back();
        rotation.path.Assign("r");
        rotation.curve.AddKey(KeyframeTpl<Quaternionf>(0.0f, Quaternionf(0, 0, 0, 1), Quaternionf(0, 0, 0, 0), Quaternionf(0, 0, 0, 0)));
        clip.GetPositionCurves().emplace_back().path.Assign("p");
        FloatCurve& value = clip.GetFloatCurves().emplace_back();
        value.attribute.Assign("a");
        value.curve.AddKey(Keyframe(0.5f, 1.0f, 0.0f, 0.0f));
        PPtrCurve& object = clip.GetPPtrCurves().emplace_back();
        object.attribute.Assign("s");
        object.curve.push_back(PPtrKeyframe{0.25f, PPtr<Object>(7)});
        clip.AddEvent(MakeEvent(0.5f, "S"));
        // Added second but earlier in time, so the stored list has "L" at 0.25 before "S" at 0.5.
        clip.AddEvent(MakeEvent(0.25f, "L"));
        clip.GetBindingConstant().genericBindings.push_back(GenericBinding{11, 2, 0, 4, 0, 0, 0});
        clip.GetBindingConstant().pptrCurveMapping.push_back(PPtr<Object>(7));
        BlobAllocator& blob = clip.GetBlobAllocator();
        // Builds a default constant directly in the clip's blob memory, aligned to 16. That memory
        // belongs to the allocator, so nothing here deletes the constant.
        clip.SetMuscleClip(new (blob.Allocate(sizeof(ClipMuscleConstant), 16)) ClipMuscleConstant(), uint32_t(sizeof(ClipMuscleConstant)));
    }
}

// Pins the stored form of a small clip word by word, reads those bytes back, and then checks
// names, flags and versions in its type tree.
TEST(AnimationClipTransfer, GoldenBytesOfATinyClip)
{
    AnimationClip clip(kMemAnimation);
    FillTinyClip(clip);
    const Bytes written = WriteStream(clip, nullptr);
    MuscleClipHolder holder{clip.GetMuscleClipPointer()};
    // The constant's bytes come from the writer and not from a table. This test therefore fixes
    // their place in the clip, but not their inner layout.
    const Bytes muscle = WriteStream(holder, &clip.GetBlobAllocator());
    // A string is a length word followed by its characters padded to a full word. The rotation key
    // is 13 floats, time, value and two slopes, with 0x3F800000 as the 1.0 of the quaternion's w.
    // After the keys come the two infinity settings and the rotation order, 2, 2 and 4.
    const Words before = {
        1, 'c',                                    // "m_Name"
        0x00010000,                                // legacy 0, compressed 0, high quality 1, align
        1,                                         // "m_RotationCurves"
        1, 0, 0, 0, 0, 0x3F800000, 0, 0, 0, 0, 0, 0, 0, 0, 2, 2, 4, 1, 'r',
        0,                                         // "m_CompressedRotationCurves"
        0,                                         // "m_EulerCurves"
        1, 0, 2, 2, 4, 1, 'p',                     // "m_PositionCurves": no keys
        0,                                         // "m_ScaleCurves"
        1,                                         // "m_FloatCurves"
        1, 0x3F000000, 0x3F800000, 0, 0, 2, 2, 4, 1, 'a', 0, 0xFFFFFFFFu, 0, 0, 0,
        1,                                         // "m_PPtrCurves"
        1, 0x3E800000, 7, 0, 0, 1, 's', 0, 0xFFFFFFFFu, 0, 0, 0,
        0x41F00000, 0,                             // sample rate 30, wrap mode 0
        0, 0, 0, 0, 0, 0,                          // bounds
        uint32_t(sizeof(ClipMuscleConstant)),      // "m_MuscleClipSize"
    };
    // Everything stored after the muscle constant. The seventh word of the binding holds its last
    // one-byte fields and the padding. 0x3E800000 is 0.25 and 0x3F000000 is 0.5, the times of the
    // two events in sorted order.
    const Words after = {
        1, 11, 2, 0, 0, 0, 4, 0,                   // "genericBindings": 28 bytes
        1, 7, 0, 0,                                // "pptrCurveMapping"
        2,                                         // "m_Events"
        0x3E800000, 1, 'L', 0, 0, 0, 0, 0, 0, 0,
        0x3F000000, 1, 'S', 0, 0, 0, 0, 0, 0, 0,
    };
    Bytes expected = WordBytes(before);
    expected.insert(expected.end(), muscle.begin(), muscle.end());
    const Bytes tail = WordBytes(after);
    expected.insert(expected.end(), tail.begin(), tail.end());
    EXPECT_EQ(expected, written);

    AnimationClip read(kMemAnimation);
    EXPECT_EQ(uint32_t(expected.size()), ReadStream(read, expected, nullptr));
    EXPECT_EQ(written, WriteStream(read, nullptr)) << "reading the bytes gives equal fields";
    EXPECT_STREQ("c", read.GetName());
    EXPECT_EQ(nullptr, read.GetFloatCurves()[0].classID) << "class id -1 reads as no class";

    TypeTree tree(kMemTypeTree);
    BuildTree(clip, tree, "AnimationClip");
    // The first node of each (name, type name) pair: meta bits it must carry and its version.
    struct NodeCase
    {
        const char* name;
        const char* type;
        uint32_t metaBits;
        int version;
    };
    const NodeCase nodes[] = {
        {"Base", "AnimationClip", 0, 6},
        {"m_Compressed", "bool", 0x10, 1},
        {"m_RotationCurves", "vector", 1, 1},
        {"m_CompressedRotationCurves", "vector", 1, 1},
        {"curve", "AnimationCurve", 0, 2},
        {"data", "Keyframe", 0, 2},
        {"value", "Quaternionf", 0x200000, 1},
        {"value", "Vector3f", 0x200000, 1},
        {"m_Center", "Vector3f", 0x200000, 1},
        {"classID", "Type*", 0, 1},
        {"m_FileID", "int", 0x800001, 1},
        {"m_PathID", "SInt64", 0x800001, 1},
        {"m_MuscleClip", "ClipMuscleConstant", 0, 3},
        {"m_DeltaPose", "HumanPose", 0, 2},
        {"m_ClipBindingConstant", "AnimationClipBindingConstant", 0, 1},
        {"data", "GenericBinding", 0, 2},
        {"data", "AnimationEvent", 0, 1},
    };
    for (const NodeCase& expected : nodes)
    {
        SCOPED_TRACE(std::string(expected.name) + " " + expected.type);
        bool found = false;
        // Stops at the first node with this name and type. Later nodes with the same pair are not
        // checked.
        for (uint32_t i = 0; i < tree.GetNodes().size() && !found; ++i)
        {
            const TypeTreeIterator node{&tree, i};
            if (std::string(TypeTreeFieldName(node)) != expected.name || std::string(TypeTreeTypeName(node)) != expected.type)
                continue;
            found = true;
            // Only the listed bits are required. Other bits may be set too, and a row with 0 says
            // nothing about the flags.
            EXPECT_EQ(expected.metaBits, TypeTreeNodeAt(node)->m_MetaFlag & expected.metaBits);
            EXPECT_EQ(expected.version, int(TypeTreeNodeAt(node)->m_Version));
        }
        EXPECT_TRUE(found);
    }
}

namespace
{
    // A first-layout pose: eight translation entries t0..t7 (entry i holds i + 1 in every member).
    struct Version1PoseLayout
    {
        float3 tdof[8];
        static const char* GetTypeString() { return "HumanPose"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.SetVersion(1);
            TransferStaticArray(tdof, "m_TDoFArray", transfer);
        }
    };
}

// Entry i of the old pose holds i + 1. The first five entries keep their places and the fifth also
// fills entry 5. The old sixth moves to entry 9, while the old seventh and eighth stay at 6 and 7
// and are repeated at 13 and 17. All the other entries must become zero.
TEST(ClipMuscleConstantTransfer, VersionOnePoseSpreadsItsTranslations)
{
    Version1PoseLayout old;
    for (int i = 0; i < 8; ++i)
        old.tdof[i] = float3{float(i + 1), float(i + 1), float(i + 1), 0};
    TypeTree tree(kMemTypeTree);
    BuildTree(old, tree);
    const Bytes bytes = WriteStream(old, nullptr);
    HumanPose pose;
    // Fills the pose with -1 first, so an entry that the read skips is told apart from one it set
    // to zero.
    for (uint32_t i = 0; i < kTDoFCount; ++i)
        pose.m_TDoFArray[i] = float3{-1, -1, -1, 0};
    ReadTypeTree(pose, tree, bytes, nullptr);
    // Stored index per entry, 0 for a zeroed one.
    const int expected[21] = {1, 2, 3, 4, 5, 5, 7, 8, 0, 6, 0, 0, 0, 7, 0, 0, 0, 8, 0, 0, 0};
    for (uint32_t i = 0; i < kTDoFCount; ++i)
        EXPECT_EQ(float(expected[i]), pose.m_TDoFArray[i].x) << i;
}

TEST(AnimationClipTransfer, CompressedRotationsAbsentFromTheStoredTreeLeaveTheCurves)
{
    AnimationClip original(kMemAnimation);
    FillSampleAnimationClip(original);
    original.SetCompressed(true);
    // Built and written under the option that leaves the compressed list out altogether.
    TypeTree tree(kMemTypeTree);
    {
        tree.Reset();
        // The tree is built by hand because it needs the same option as the write below. A tree
        // built without it would describe a list that the bytes do not hold.
        TypeTreeBuildTransfer build(tree, 0x2000000u, &original, int32_t(sizeof(AnimationClip)));
        build.AddNode("Base", "AnimationClip", &original, 0);
        original.Transfer(build);
        build.EndNode();
    }
    const Bytes bytes = WriteStream(original, nullptr, 0x2000000u);
    AnimationClip read(kMemAnimation);
    read.GetRotationCurves().emplace_back().path.Assign("kept");
    ReadTypeTree(read, tree, bytes, nullptr);
    // The clip is marked compressed although the compressed list was not stored. The flag alone
    // must not make the read replace the rotation curves.
    EXPECT_TRUE(read.IsCompressed());
    ASSERT_EQ(1u, read.GetRotationCurves().size()) << "nothing was decompressed over the curves";
    EXPECT_STREQ("kept", read.GetRotationCurves()[0].path.c_str());
    // The float curve shows that the rest of the clip was still read.
    EXPECT_EQ(1u, read.GetFloatCurves().size());
}

// Overwrites the stored size of the muscle clip with huge values. The read must still succeed, so
// the block it reserves cannot simply follow the stored number.
TEST(AnimationClipTransfer, AHugeStoredMuscleClipSizeReservesABoundedBlock)
{
    AnimationClip clip(kMemAnimation);
    FillTinyClip(clip);
    Bytes bytes = WriteStream(clip, nullptr);
    // The size word follows the bounds; find it by its value.
    const uint32_t size = uint32_t(sizeof(ClipMuscleConstant));
    size_t at = 0;
    // Steps by whole words, as the fields before the size are all padded to four bytes, and takes
    // the first match. Position 0 can mean "not found" because the length of the name is stored
    // there.
    for (size_t i = 0; i + 4 <= bytes.size(); i += 4)
    {
        uint32_t word;
        std::memcpy(&word, bytes.data() + i, 4);
        if (word == size)
        {
            at = i;
            break;
        }
    }
    ASSERT_NE(0u, at);
    for (uint32_t huge : {0xFFFFFFFFu, 0x40000001u})
    {
        std::memcpy(bytes.data() + at, &huge, 4);
        AnimationClip read(kMemAnimation);
        // All bytes are consumed although the size is wrong, so the stored size does not decide
        // how far the read advances.
        EXPECT_EQ(uint32_t(bytes.size()), ReadStream(read, bytes, nullptr));
        ASSERT_NE(nullptr, read.GetMuscleClipPointer());
        EXPECT_EQ(huge, read.GetMuscleClipSize()) << "the stored size is kept as stored";
        // The events are stored after the muscle clip, so finding both shows that the read stayed
        // in step.
        EXPECT_EQ(2u, read.GetEvents().size());
    }
}

// Each link is a pair, one entry in the motion's dependants and one in the user's list. Links are
// not merged, so linking the first list twice and the second once gives three dependants.
TEST(Motion, UsersAreLinkedBothWaysAndDroppedOnCleanup)
{
    AnimationClip clip(kMemAnimation);
    BackReferenceList first(nullptr, kMemDynamicArray);
    BackReferenceList second(nullptr, kMemDynamicArray);
    Motion& motion = clip;
    motion.LinkUser(first);
    motion.LinkUser(first);
    motion.LinkUser(second);
    EXPECT_EQ(3u, motion.GetDependants().size());
    EXPECT_EQ(2u, first.size()) << "linking twice gives two pairs";
    EXPECT_EQ(1u, second.size());
    motion.NotifyUsers(kDidModifyMotionMessage);
    EXPECT_EQ(3u, motion.GetDependants().size()) << "owners without a handler change nothing";
    // Clean-up removes the entries at both ends, so neither list keeps a reference to the
    // destroyed clip.
    clip.CleanupBeforeDestroy();
    EXPECT_TRUE(motion.GetDependants().empty());
    EXPECT_TRUE(first.empty());
    EXPECT_TRUE(second.empty());
}

TEST(AnimationClip, ClassRecordsBelongToTheAnimationModule)
{
    EnsureEngineClassesNumbered();
    AnimationClip::InitializeClass();
    EXPECT_STREQ("Animation", kTypeRecordAnimationClip.module);
    EXPECT_STREQ("Animation", kTypeRecordMotion.module);
    EXPECT_EQ(74, kTypeRecordAnimationClip.persistentTypeID);
    EXPECT_EQ(&kTypeRecordMotion, kTypeRecordAnimationClip.base);
    ASSERT_NE(nullptr, kTypeRecordAnimationClip.factory);
    Object* made = kTypeRecordAnimationClip.factory(kMemBaseObject, kCreateObjectDefault);
    ASSERT_NE(nullptr, made);
    Object::CacheTypeIndex(made);
    EXPECT_EQ(&kTypeRecordAnimationClip, made->GetType());
    EXPECT_TRUE(made->Is<AnimationClip>());
    EXPECT_TRUE(made->Is<Motion>());
    made->~Object();
    // The object came from the factory and not from plain new, so it is destroyed by hand and its
    // memory is then freed under the label the factory was given.
    KavriFree(made, kMemBaseObject);
}

namespace
{
    // Records every reference in the order it is visited and returns the id plus 1000, so a field
    // that was written back differs from one that was only looked at.
    struct RecordingRemap : GenerateIDFunctor
    {
        std::vector<std::pair<int32_t, uint32_t>> visited;
        int32_t GenerateInstanceID(int32_t instanceID, uint32_t metaFlags) override
        {
            visited.emplace_back(instanceID, metaFlags);
            return instanceID + 1000;
        }
    };
}

TEST(AnimationClipTransfer, ReferencesAreRemappedInTheirOrderWithTheirFlags)
{
    AnimationClip clip(kMemAnimation);
    FillSampleAnimationClip(clip);
    clip.GetFloatCurves()[0].script = PPtr<MonoScript>(5);
    clip.GetPPtrCurves()[0].script = PPtr<MonoScript>(6);
    clip.GetBindingConstant().genericBindings[0].script = 8;
    // Works on a copy of the first event and then makes it the only one. The clip then holds a
    // single event reference, with the id 9.
    AnimationEvent event = clip.GetEvents()[0];
    event.objectReferenceParameter = PPtr<Object>(9);
    clip.SetEvents(&event, 1);
    RecordingRemap remap;
    PPtrRemapTransfer transfer(0, true);
    transfer.SetGenerateIDFunctor(&remap);
    clip.VirtualTransfer(transfer);
    // The ids are chosen to show where each visit came from: 5 is the float curve's script, 42 the
    // object key, 6 that curve's script, 8 the binding's script, 42 again the binding's object
    // mapping, and 9 the event. Object key 42 comes before script 6 because a curve stores its
    // keys first. The two binding references carry flags 0 and the others 1.
    const std::vector<std::pair<int32_t, uint32_t>> expected = {{5, 1}, {42, 1}, {6, 1}, {8, 0}, {42, 0}, {9, 1}};
    EXPECT_EQ(expected, remap.visited);
    EXPECT_EQ(1005, clip.GetFloatCurves()[0].script.GetInstanceID()) << "written back";
    EXPECT_EQ(1008, clip.GetBindingConstant().genericBindings[0].script);
    EXPECT_EQ(1009, clip.GetEvents()[0].objectReferenceParameter.GetInstanceID());
}

namespace
{
    // Curves named "h13" and "h14" have those human-curve indices; any other name none.
    int HumanIndexOfHash(uint32_t hash)
    {
        if (hash == ComputeCRC32("h13", 3))
            return 13;
        if (hash == ComputeCRC32("h14", 3))
            return 14;
        return -1;
    }
}

TEST(AnimationClip, HumanMotionWithoutAMuscleClipComesFromTheAnimatorsCurves)
{
    struct Case
    {
        const char* attribute;
        bool onAnimator;
        bool human;
    };
    // The curve needs both an index of at least 14 and the animator as its class. Each of the
    // other rows fails one of these.
    const Case cases[] = {
        {"h13", true, false},
        {"h14", true, true},
        {"h14", false, false},
        {"other", true, false},
    };
    AnimationClip::SetHumanCurveIndexFunction(HumanIndexOfHash);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.attribute);
        AnimationClip clip(kMemAnimation);
        AddFloatCurve(clip, {0.0f}, c.attribute);
        clip.GetFloatCurves()[0].classID = c.onAnimator ? &kTypeRecordAnimator : &kTypeRecordTransform;
        EXPECT_EQ(c.human, clip.IsHumanMotion());
    }
    // The index function is static to the class, so it is removed here to keep it from reaching
    // later tests. The checks in the loop are non-fatal, so a failed one does not skip this line.
    AnimationClip::SetHumanCurveIndexFunction(nullptr);
}

TEST(AnimationClipTransfer, CompressedKeyTimesThatCannotBeQuantisedSaturate)
{
    AnimationClip clip(kMemAnimation);
    clip.SetCompressed(true);
    QuaternionCurve& rotation = clip.GetRotationCurves().emplace_back();
    // The keys go straight into the container and not through AddKey, so they keep this order even
    // though one time is not a number.
    AnimationCurveQuaternionf::KeyframeContainer& keys = rotation.curve.GetKeys();
    for (float time : {0.0f, std::nanf(""), 1e30f})
        keys.push_back(KeyframeTpl<Quaternionf>(time, Quaternionf(0, 0, 0, 1), Quaternionf(0, 0, 0, 0), Quaternionf(0, 0, 0, 0)));
    const Bytes bytes = WriteStream(clip, nullptr);
    AnimationClip read(kMemAnimation);
    read.SetCompressed(true);
    ReadStream(read, bytes, nullptr);
    ASSERT_EQ(1u, read.GetRotationCurves().size());
    const AnimationCurveQuaternionf& curve = read.GetRotationCurves()[0].curve;
    ASSERT_EQ(3, curve.GetKeyCount());
    EXPECT_EQ(0.0f, curve.GetKey(0).time);
    EXPECT_EQ(0.0f, curve.GetKey(1).time) << "not a number quantises to 0";
    // The stored time is a 32-bit count of hundredths, so the largest is 4294967295 * 0.01 =
    // 42949672.95, which as a float becomes 42949672. The expected value is worked out in double
    // and then narrowed, because the comparison is exact.
    EXPECT_EQ(float(double(0xFFFFFFFFu) * 0.01), curve.GetKey(2).time) << "a huge time saturates";
}
