// Tests of the streamed clip builder: the stream's frame layout (the empty stream, leading and
// trailing hold keys, shared frames ordered by curve, step curves, NaN times), and built streams
// played back by the runtime's streamed sampler against the curves' own evaluation.
#include "Modules/Animation/clips/StreamedClipBuilder.h"
#include "Modules/Animation/runtime/AnimationTestAllocator.h"
#include "Modules/Animation/runtime/Clip.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace
{
struct DecodedKey
{
    int32_t curve;
    float a, b, c, d;
};
struct DecodedFrame
{
    float time;
    std::vector<DecodedKey> keys;
};

float AsFloat(uint32_t word)
{
    float value;
    std::memcpy(&value, &word, sizeof(value));
    return value;
}

// Reads the stream back frame by frame; fails the test on a stream that runs out of words.
std::vector<DecodedFrame> Decode(const StreamedClip& clip)
{
    std::vector<DecodedFrame> frames;
    const uint32_t* words = clip.data.Get();
    uint32_t at = 0;
    while (at + 2 <= clip.m_DataCount)
    {
        DecodedFrame frame{AsFloat(words[at]), {}};
        const uint32_t count = words[at + 1];
        at += 2;
        if (at + 5 * count > clip.m_DataCount)
        {
            ADD_FAILURE() << "frame runs past the stream";
            return frames;
        }
        for (uint32_t k = 0; k < count; ++k, at += 5)
            frame.keys.push_back({int32_t(words[at]), AsFloat(words[at + 1]), AsFloat(words[at + 2]), AsFloat(words[at + 3]), AsFloat(words[at + 4])});
        frames.push_back(frame);
    }
    EXPECT_EQ(clip.m_DataCount, at) << "trailing words";
    return frames;
}

// The stream's offset pointer lives in a clip made by the same allocator, as in a built constant.
struct BuiltStream
{
    PoisoningAllocator allocator;
    Clip* owner = CreateClip(allocator);
    StreamedClip& clip = owner->m_StreamedClip;
};

void BuildInto(StreamedClipBuilder* builder, BuiltStream& out)
{
    ASSERT_NE(nullptr, builder);
    ASSERT_TRUE(StreamedClipBuilder::Build(*builder, out.clip, out.allocator));
    StreamedClipBuilder::Destroy(builder);
}

AnimationCurve MakeCurve(std::initializer_list<Keyframe> keys)
{
    AnimationCurve curve;
    for (const Keyframe& key : keys)
        curve.AddKey(key);
    return curve;
}
}

TEST(StreamedClipBuilder, EmptyBuilderGivesOnlyTheEndFrame)
{
    BuiltStream built;
    BuildInto(StreamedClipBuilder::Create(3, 0), built);
    ASSERT_NE(nullptr, built.clip.data.Get());
    ASSERT_EQ(2u, built.clip.m_DataCount);
    EXPECT_EQ(std::numeric_limits<float>::infinity(), AsFloat(built.clip.data[0]));
    EXPECT_EQ(0u, built.clip.data[1]);
    EXPECT_EQ(3u, built.clip.curveCount);
}

// The hold keys before the first and after the last keyframe, and no leading key when the curve
// already starts at -FLT_MAX.
TEST(StreamedClipBuilder, FloatCurveHoldKeys)
{
    struct Case
    {
        const char* name;
        std::vector<Keyframe> keys;
        std::vector<float> frameTimes;
    };
    const Case cases[] = {
        {"one key", {Keyframe(2.0f, 5.0f)}, {-FLT_MAX, 2.0f}},
        {"two keys", {Keyframe(0.0f, 1.0f), Keyframe(1.0f, 3.0f)}, {-FLT_MAX, 0.0f, 1.0f}},
        {"starts at -FLT_MAX", {Keyframe(-FLT_MAX, 4.0f), Keyframe(1.0f, 4.0f)}, {-FLT_MAX, 1.0f}},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        AnimationCurve curve;
        curve.Assign(test.keys.data(), test.keys.data() + test.keys.size());
        StreamedClipBuilder* builder = StreamedClipBuilder::Create(1, 4);
        StreamedClipBuilder::AddFloatCurve(*builder, 0, curve);
        BuiltStream built;
        BuildInto(builder, built);
        const std::vector<DecodedFrame> frames = Decode(built.clip);
        ASSERT_EQ(test.frameTimes.size() + 1, frames.size());
        for (size_t f = 0; f < test.frameTimes.size(); ++f)
        {
            EXPECT_EQ(test.frameTimes[f], frames[f].time);
            ASSERT_EQ(1u, frames[f].keys.size()) << "a segment that starts at the leading key's time shares nothing";
        }
        const DecodedKey& first = frames.front().keys[0];
        EXPECT_EQ(0.0f, first.a);
        EXPECT_EQ(test.keys.front().value, first.d);
        const DecodedKey& last = frames[test.frameTimes.size() - 1].keys[0];
        EXPECT_EQ(0.0f, last.a);
        EXPECT_EQ(0.0f, last.b);
        EXPECT_EQ(0.0f, last.c);
        EXPECT_EQ(test.keys.back().value, last.d);
        EXPECT_EQ(std::numeric_limits<float>::infinity(), frames.back().time);
    }
}

// Keys of several curves at one time share a frame, ordered by curve index whatever the order of
// addition; step keys hold their value; a NaN time forms a frame of its own after the numbers.
TEST(StreamedClipBuilder, FramesSharedAndOrdered)
{
    StreamedClipBuilder* builder = StreamedClipBuilder::Create(4, 0);
    const float times[] = {99.0f, 1.0f, 2.0f};
    const float values[] = {10.0f, 20.0f, 30.0f};
    StreamedClipBuilder::AddStepCurve(*builder, 3, times, values, 3);
    StreamedClipBuilder::AddStepCurve(*builder, 2, times, values, 0);
    StreamedClipBuilder::AddFloatCurve(*builder, 1, MakeCurve({Keyframe(1.0f, 7.0f)}));
    StreamedClipBuilder::AddFloatCurve(*builder, 0, MakeCurve({Keyframe(1.0f, 8.0f)}));
    AnimationCurve::CurveCache nanSegment;
    nanSegment.time = std::numeric_limits<float>::quiet_NaN();
    nanSegment.coeff[0] = nanSegment.coeff[1] = nanSegment.coeff[2] = 0.0f;
    nanSegment.coeff[3] = 1.0f;
    StreamedClipBuilder::AddSegmentKey(*builder, 2, nanSegment);
    StreamedClipBuilder::AddSegmentKey(*builder, 1, nanSegment);
    BuiltStream built;
    BuildInto(builder, built);

    const std::vector<DecodedFrame> frames = Decode(built.clip);
    ASSERT_EQ(6u, frames.size());
    EXPECT_EQ(-FLT_MAX, frames[0].time);
    ASSERT_EQ(3u, frames[0].keys.size());
    EXPECT_EQ(0, frames[0].keys[0].curve);
    EXPECT_EQ(1, frames[0].keys[1].curve);
    EXPECT_EQ(3, frames[0].keys[2].curve);
    EXPECT_EQ(10.0f, frames[0].keys[2].d) << "the first step value holds from -FLT_MAX, whatever times[0] says";
    EXPECT_EQ(1.0f, frames[1].time);
    ASSERT_EQ(3u, frames[1].keys.size());
    EXPECT_EQ(20.0f, frames[1].keys[2].d);
    EXPECT_EQ(2.0f, frames[2].time);
    ASSERT_EQ(1u, frames[2].keys.size());
    EXPECT_TRUE(std::isnan(frames[3].time));
    EXPECT_TRUE(std::isnan(frames[4].time));
    EXPECT_EQ(1u, frames[3].keys.size());
    EXPECT_EQ(1u, frames[4].keys.size());
    EXPECT_EQ(std::numeric_limits<float>::infinity(), frames[5].time);
    EXPECT_TRUE(frames[5].keys.empty());
}

// A built stream played forward by the runtime sampler gives the curves' own values: a smooth
// float curve, a stepped one (infinite slope), and the components of a Vector3 and a quaternion
// curve, at ten times inside and around the keys.
TEST(StreamedClipBuilder, BuiltStreamEvaluatesLikeTheCurves)
{
    AnimationCurve smooth = MakeCurve({Keyframe(0.0f, 0.0f, 0.0f, 2.0f), Keyframe(0.4f, 1.0f, -1.0f, -1.0f), Keyframe(1.0f, -0.5f, 0.5f, 0.0f)});
    AnimationCurve stepped = MakeCurve({Keyframe(0.0f, 1.0f, 0.0f, INFINITY), Keyframe(0.5f, 4.0f, INFINITY, 0.0f), Keyframe(0.9f, 2.0f)});
    AnimationCurveVector3f position;
    position.AddKey(KeyframeTpl<Vector3f>(0.1f, Vector3f(1, 2, 3), Vector3f(0, 0, 0), Vector3f(1, -1, 0.5f)));
    position.AddKey(KeyframeTpl<Vector3f>(0.8f, Vector3f(-1, 0, 6), Vector3f(0.5f, 0, 0), Vector3f(0, 0, 0)));
    AnimationCurveQuaternionf rotation;
    rotation.AddKey(KeyframeTpl<Quaternionf>(0.0f, Quaternionf(0, 0, 0, 1), Quaternionf(0, 0, 0, 0), Quaternionf(0, 0.3f, 0, 0)));
    rotation.AddKey(KeyframeTpl<Quaternionf>(0.6f, Quaternionf(0, 0.38268343f, 0, 0.92387953f), Quaternionf(0, 0.1f, 0, 0), Quaternionf(0, 0, 0, 0)));

    StreamedClipBuilder* builder = StreamedClipBuilder::Create(9, 16);
    StreamedClipBuilder::AddFloatCurve(*builder, 0, smooth);
    StreamedClipBuilder::AddFloatCurve(*builder, 1, stepped);
    StreamedClipBuilder::AddVector3Curve(*builder, 2, position);
    StreamedClipBuilder::AddQuaternionCurve(*builder, 5, rotation);
    PoisoningAllocator allocator;
    Clip* clip = CreateClip(allocator);
    ASSERT_NE(nullptr, clip);
    ASSERT_TRUE(StreamedClipBuilder::Build(*builder, clip->m_StreamedClip, allocator));
    StreamedClipBuilder::Destroy(builder);
    ClipMemory* memory = CreateClipMemory(*clip, allocator);
    ASSERT_NE(nullptr, memory);

    const float times[] = {-0.5f, 0.0f, 0.05f, 0.2f, 0.4f, 0.45f, 0.55f, 0.7f, 0.95f, 2.0f};
    for (float t : times)
    {
        SCOPED_TRACE(t);
        float values[9];
        SampleStreamedClip(clip->m_StreamedClip, *memory, t, values);
        EXPECT_NEAR(smooth.Evaluate(t), values[0], 1e-4f);
        EXPECT_NEAR(stepped.Evaluate(t), values[1], 1e-4f);
        const Vector3f p = position.Evaluate(t);
        EXPECT_NEAR(p.x, values[2], 1e-4f);
        EXPECT_NEAR(p.y, values[3], 1e-4f);
        EXPECT_NEAR(p.z, values[4], 1e-4f);
        const Quaternionf q = rotation.Evaluate(t);
        EXPECT_NEAR(q.x, values[5], 1e-4f);
        EXPECT_NEAR(q.y, values[6], 1e-4f);
        EXPECT_NEAR(q.z, values[7], 1e-4f);
        EXPECT_NEAR(q.w, values[8], 1e-4f);
    }
}
