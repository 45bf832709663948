// An animated field entry: the curve it copies plays on after its source is gone, each field kind
// is written its own way, and a null instance or a released entry writes nothing.
#include "Modules/Animation/animator/AnimatedPropertyEntry.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>

namespace
{
    // Exercises field entries against a plain struct that stands in for a managed instance, with
    // offsets taken by offsetof. Fresh fills the struct with sentinels, so a test sees both the
    // field that was written and those that must stay untouched, and Ramp builds the two-key
    // curves. The tests cover the write for each field kind, the copied curve's independence from
    // its source, and null data and released entries.
    BoundScriptField FieldAt(int32_t kind, size_t offset) { return BoundScriptField{kind, int32_t(offset), 0}; }

    struct Instance
    {
        uint8_t header[8];
        float single;
        double wide;
        bool flag;
        int32_t whole;
    };

    // Both tangents equal the slope over the one second between the keys, so the curve is a
    // straight line: Ramp(0, 2) gives 1 at time 0.5.
    AnimationCurve Ramp(float from, float to, int wrapMode)
    {
        AnimationCurve curve(kMemAnimation);
        curve.AddKey(AnimationCurve::Keyframe(0.0f, from, to - from, to - from));
        curve.AddKey(AnimationCurve::Keyframe(1.0f, to, to - from, to - from));
        curve.SetPreWrapMode(wrapMode);
        curve.SetPostWrapMode(wrapMode);
        return curve;
    }

    // Zeroing first settles the flag and the padding. The values -7 and 99 appear in no curve
    // here, so finding them later proves that nothing was written.
    Instance Fresh()
    {
        Instance instance;
        std::memset(&instance, 0, sizeof(instance));
        instance.single = -7.0f;
        instance.wide = -7.0;
        instance.whole = 99;
        return instance;
    }
}

TEST(AnimatedPropertyEntry, EachFieldKindIsWrittenItsOwnWay)
{
    struct Case
    {
        int32_t kind;
        float value;
        float single;
        double wide;
        bool flag;
    };
    // The boolean rows sit on both sides of the 0.001 threshold and on both signs: 0.0005 stays
    // false, 0.002 turns true.
    const Case cases[] = {
        {kBoundFieldSingle, 0.25f, 0.25f, -7.0, false},
        {kBoundFieldDouble, 0.25f, -7.0f, 0.25, false},
        {kBoundFieldBoolean, 0.0005f, -7.0f, -7.0, false},
        {kBoundFieldBoolean, -0.0005f, -7.0f, -7.0, false},
        {kBoundFieldBoolean, 0.002f, -7.0f, -7.0, true},
        {kBoundFieldBoolean, -0.002f, -7.0f, -7.0, true},
        {8, 5.0f, -7.0f, -7.0, false}, // an int field is not animated
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " value " << c.value);
        int32_t offset = c.kind == kBoundFieldSingle ? int32_t(offsetof(Instance, single))
                       : c.kind == kBoundFieldDouble ? int32_t(offsetof(Instance, wide))
                       : c.kind == kBoundFieldBoolean ? int32_t(offsetof(Instance, flag))
                                                      : int32_t(offsetof(Instance, whole));
        AnimationCurve constant(kMemAnimation);
        constant.AddKey(AnimationCurve::Keyframe(0.0f, c.value));
        AnimatedPropertyEntry entry;
        AnimatedPropertyEntry::Init(entry, FieldAt(c.kind, size_t(offset)), constant);
        Instance instance = Fresh();
        // Time 3 lies well past the only key at 0, so this also shows that a one-key curve ignores
        // the time.
        AnimatedPropertyEntry::Evaluate(entry, 3.0f, &instance);
        EXPECT_EQ(c.single, instance.single);
        EXPECT_EQ(c.wide, instance.wide);
        EXPECT_EQ(c.flag, instance.flag);
        EXPECT_EQ(99, instance.whole);
        AnimatedPropertyEntry::Release(entry);
    }
}

TEST(AnimatedPropertyEntry, TheCopiedCurveKeepsKeysAndWrapModesAfterTheSourceIsGone)
{
    AnimatedPropertyEntry entry;
    {
        AnimationCurve source = Ramp(0.0f, 2.0f, kScriptingWrapLoop);
        AnimatedPropertyEntry::Init(entry, FieldAt(kBoundFieldSingle, offsetof(Instance, single)), source);
        source.GetKey(1).value = 100.0f; // the entry has its own keys
    }
    ASSERT_EQ(2, entry.curve.GetKeyCount());
    // The source is destroyed by now, so the entry's keys must be in storage of its own.
    EXPECT_TRUE(entry.curve.m_Curve.owns_data());

    struct Case
    {
        float time;
        float expected;
    };
    // The looped ramp climbs from 0 to 2 in one second: 1.5 and -0.5 both wrap to 0.5, which gives
    // 1. Had the change to 100 reached the copy, these values would be far off.
    const Case cases[] = {{0.0f, 0.0f}, {0.5f, 1.0f}, {1.5f, 1.0f}, {-0.5f, 1.0f}};
    for (const Case& c : cases)
    {
        Instance instance = Fresh();
        AnimatedPropertyEntry::Evaluate(entry, c.time, &instance);
        EXPECT_NEAR(c.expected, instance.single, 1e-4f) << "time " << c.time;
    }

    // Re-initialising from another curve replaces the keys rather than appending.
    AnimationCurve other = Ramp(5.0f, 5.0f, kScriptingWrapClampForever);
    AnimatedPropertyEntry::Init(entry, FieldAt(kBoundFieldSingle, offsetof(Instance, single)), other);
    EXPECT_EQ(2, entry.curve.GetKeyCount());
    AnimatedPropertyEntry::Release(entry);
}

TEST(AnimatedPropertyEntry, NullDataAndReleasedEntriesWriteNothing)
{
    AnimatedPropertyEntry entry;
    // The ramp is a temporary that ends with this statement; the entry lives on with its copy.
    AnimatedPropertyEntry::Init(entry, FieldAt(kBoundFieldSingle, offsetof(Instance, single)), Ramp(1.0f, 3.0f, kScriptingWrapClampForever));
    AnimatedPropertyEntry::Evaluate(entry, 0.5f, nullptr);
    AnimatedPropertyEntry::Write(entry, nullptr, 1.0f);

    AnimatedPropertyEntry::Release(entry);
    EXPECT_EQ(0, entry.curve.GetKeyCount());
    Instance instance = Fresh();
    AnimatedPropertyEntry::Evaluate(entry, 0.5f, &instance);
    // The sentinel survives because Evaluate returns on a key count of zero, before Write.
    EXPECT_EQ(-7.0f, instance.single);
    AnimatedPropertyEntry::Release(entry); // twice is harmless
}
