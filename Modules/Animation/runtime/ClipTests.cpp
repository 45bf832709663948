// Tests of clips: the clip time table, streamed sampling over key streams built in the test (the
// forward seek, the reset on a backwards seek, streams without an end frame, keys of curves the
// cache does not hold), dense sampling with its extrapolation and short sample arrays, the
// whole-clip and one-curve evaluations, the records' counts, and the clip muscle constant with its
// queries and transform readers.
#include "Modules/Animation/runtime/AnimationTestAllocator.h"
#include "Modules/Animation/runtime/Clip.h"
#include "Modules/Animation/runtime/ClipMuscle.h"
#include "Modules/Animation/runtime/ClipTestStreams.h"
#include "Modules/Animation/runtime/ValueArray.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

using namespace ClipTestStreams;

TEST(ClipTime, Table)
{
    struct Case
    {
        float time;
        float cycleOffset;
        bool loop;
        float speed;
        bool wrapNegative;
        float clipTime;
        float effective;
        float cycles;
    };
    const Case cases[] = {
        {0.25f, 0.0f, true, 1.0f, false, 1.5f, 0.25f, 0.0f},
        {1.25f, 0.0f, true, 1.0f, false, 1.5f, 0.25f, 1.0f},
        {1.25f, 0.0f, false, 1.0f, false, 3.0f, 1.0f, 0.0f},
        {-0.25f, 0.0f, true, 1.0f, true, 2.5f, 0.75f, 0.0f},
        {0.25f, 0.5f, true, -1.0f, false, 1.5f, 0.25f, 0.0f},
        {0.25f, 0.5f, false, -1.0f, false, 2.5f, 0.75f, 0.0f},
        {2.0f, 0.0f, true, 1.0f, false, 1.0f, 0.0f, 2.0f},
        {-1.1f, 0.0f, true, 1.0f, true, 2.8f, 0.9f, -1.0f},
        {-0.5f, 0.0f, false, 1.0f, false, 1.0f, 0.0f, 0.0f},
        {0.25f, 0.0f, false, -0.0f, false, 2.5f, 0.75f, 0.0f}, // -0 plays backwards too
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.time << " offset " << c.cycleOffset << " loop " << c.loop << " speed " << c.speed);
        float effective = -9.0f;
        float cycles = -9.0f;
        const float clipTime = ComputeClipTime(c.time, 1.0f, 3.0f, c.cycleOffset, c.loop, c.speed, &effective, &cycles, c.wrapNegative);
        EXPECT_NEAR(c.clipTime, clipTime, 1e-6f);
        EXPECT_NEAR(c.effective, effective, 1e-6f);
        EXPECT_EQ(c.cycles, cycles);
    }
    float effective = 0.0f;
    float cycles = 0.0f;
    EXPECT_TRUE(std::isnan(ComputeClipTime(std::numeric_limits<float>::quiet_NaN(), 1.0f, 3.0f, 0.0f, false, 1.0f, &effective, &cycles, false)));
    ComputeClipTime(0.5f, 0.0f, 1.0f, 3.0e9f, true, 1.0f, &effective, &cycles, false);
    EXPECT_EQ(3.0e9f, cycles) << "whole cycles beyond the int range";
}

// The stream is read forward; an earlier time re-reads it from the start; the same time does not
// seek; a time equal to a frame's time takes that frame's keys.
TEST(StreamedClip, ForwardSeekAndReset)
{
    PoisoningAllocator allocator;
    const Stream stream = {{0.0f, {{0, 1, 0, 0, 0}, {1, 0, 0, 2, 0}}}, {0.5f, {{0, 0, 0, 0, 5}}}, {1.0f, {{1, 0, 0, 0, 7}}}, {std::numeric_limits<float>::infinity(), {}}};
    Clip* clip = MakeStreamedClip(stream, 2, allocator);
    ClipMemory* memory = CreateClipMemory(*clip, allocator);
    float values[2];

    SampleStreamedClip(clip->m_StreamedClip, *memory, 0.25f, values);
    EXPECT_FLOAT_EQ(0.25f * 0.25f * 0.25f, values[0]);
    EXPECT_FLOAT_EQ(0.5f, values[1]);
    const uint32_t afterFirst = memory->m_ReadOffset;
    EXPECT_EQ(uint32_t(8 + 2 * 20), afterFirst);

    SampleStreamedClip(clip->m_StreamedClip, *memory, 0.5f, values);
    EXPECT_FLOAT_EQ(5.0f, values[0]) << "a time equal to a frame's time consumes it";
    EXPECT_FLOAT_EQ(1.0f, values[1]);
    const uint32_t afterSecond = memory->m_ReadOffset;
    EXPECT_EQ(afterFirst + 8 + 20, afterSecond);

    // The same time again does not seek: a changed cache entry stays as it is.
    memory->m_StreamedCache[1].coefficients[3] = 42.0f;
    SampleStreamedClip(clip->m_StreamedClip, *memory, 0.5f, values);
    EXPECT_FLOAT_EQ(1.0f + 42.0f, values[1]);
    EXPECT_EQ(afterSecond, memory->m_ReadOffset);

    // Back to 0.25: the cache restarts from the first frame.
    SampleStreamedClip(clip->m_StreamedClip, *memory, 0.25f, values);
    EXPECT_FLOAT_EQ(0.5f, values[1]);
    EXPECT_EQ(afterFirst, memory->m_ReadOffset);
    EXPECT_FLOAT_EQ(0.25f, memory->m_Time);

    // A NaN time neither resets nor reads.
    SampleStreamedClip(clip->m_StreamedClip, *memory, std::numeric_limits<float>::quiet_NaN(), values);
    EXPECT_EQ(afterFirst, memory->m_ReadOffset);
}

// A stream without an end frame stops at its last whole frame; a truncated frame, or keys of
// curves beyond the count, are never read or written past.
TEST(StreamedClip, StreamsWithoutAnEndAndKeysBeyondTheCurves)
{
    PoisoningAllocator allocator;
    const Stream stream = {{0.0f, {{0, 0, 0, 0, 1}, {5, 0, 0, 0, 99}, {1, 0, 0, 0, 2}}}, {1.0f, {{0, 0, 0, 0, 3}}}};
    Clip* clip = MakeStreamedClip(stream, 2, allocator);
    ClipMemory* memory = CreateClipMemory(*clip, allocator);
    float values[3] = {-1, -1, -7};
    SampleStreamedClip(clip->m_StreamedClip, *memory, 50.0f, values);
    EXPECT_FLOAT_EQ(3.0f, values[0]);
    EXPECT_FLOAT_EQ(2.0f, values[1]);
    EXPECT_EQ(-7.0f, values[2]);
    EXPECT_EQ(clip->m_StreamedClip.m_DataCount * 4, memory->m_ReadOffset) << "the seek stops at the end of the words";

    // The last frame cut short: its keys are not read.
    clip->m_StreamedClip.m_DataCount -= 3;
    ClipMemory* cut = CreateClipMemory(*clip, allocator);
    SampleStreamedClip(clip->m_StreamedClip, *cut, 50.0f, values);
    EXPECT_FLOAT_EQ(1.0f, values[0]);
    // A key count that would reach beyond the words.
    clip->m_StreamedClip.data[1] = 0x7FFFFFFF;
    ClipMemory* huge = CreateClipMemory(*clip, allocator);
    SampleStreamedClip(clip->m_StreamedClip, *huge, 50.0f, values);
    EXPECT_EQ(0u, huge->m_ReadOffset);
}

TEST(DenseClip, SamplingAndExtrapolation)
{
    PoisoningAllocator allocator;
    Clip* clip = MakeDenseClip(10, 2, 30.0f, 0.0f, allocator);
    const float* samples = clip->m_DenseClip.m_SampleArray.Get();
    float values[2];
    SampleDenseClip(clip->m_DenseClip, 1.0f, values);
    EXPECT_FLOAT_EQ(samples[9 * 2], values[0]) << "frame 30: both indices the last frame";
    EXPECT_FLOAT_EQ(samples[9 * 2 + 1], values[1]);
    SampleDenseClip(clip->m_DenseClip, -1.0f / 60.0f, values);
    EXPECT_FLOAT_EQ(samples[0] - 0.5f * (samples[2] - samples[0]), values[0]);
    EXPECT_FLOAT_EQ(samples[1] - 0.5f * (samples[3] - samples[1]), values[1]);
    SampleDenseClip(clip->m_DenseClip, 0.05f, values);
    EXPECT_NEAR(samples[2] + 0.5f * (samples[4] - samples[2]), values[0], 1e-5f);
    EXPECT_NEAR(values[1], SampleDenseCurve(clip->m_DenseClip, 1, 0.05f), 0.0f);
    // Times far beyond the int range clamp instead of converting undefinedly.
    SampleDenseClip(clip->m_DenseClip, 1e30f, values);
    EXPECT_FLOAT_EQ(samples[0], values[0]);
    EXPECT_EQ(0.0f, SampleDenseCurve(clip->m_DenseClip, 2, 0.5f)) << "a curve beyond the count";

    Clip* single = MakeDenseClip(1, 1, 30.0f, 0.0f, allocator);
    for (float t : {-5.0f, 0.0f, 0.3f, 100.0f})
    {
        float value = -1.0f;
        SampleDenseClip(single->m_DenseClip, t, &value);
        EXPECT_EQ(single->m_DenseClip.m_SampleArray[0], value) << t;
    }
}

// A dense clip with fewer samples than frames x curves, or without frames, samples nothing.
TEST(DenseClip, ShortOrEmptyClipsSampleNothing)
{
    PoisoningAllocator allocator;
    Clip* shortClip = MakeDenseClip(10, 2, 30.0f, 0.0f, allocator);
    shortClip->m_DenseClip.m_SampleArrayCount = 19;
    Clip* noFrames = MakeDenseClip(10, 2, 30.0f, 0.0f, allocator);
    noFrames->m_DenseClip.m_FrameCount = 0;
    Clip* negative = MakeDenseClip(10, 2, 30.0f, 0.0f, allocator);
    negative->m_DenseClip.m_FrameCount = -3;
    for (Clip* clip : {shortClip, noFrames, negative})
    {
        float values[2] = {-7.0f, -7.0f};
        SampleDenseClip(clip->m_DenseClip, 0.1f, values);
        EXPECT_EQ(-7.0f, values[0]);
        EXPECT_EQ(-7.0f, values[1]);
        EXPECT_EQ(0.0f, SampleDenseCurve(clip->m_DenseClip, 0, 0.1f));
    }
}

// 2 streamed, 3 dense and 4 constant curves: 9 floats in that order; a memory made for a total of
// 7 copies 2 constants; the one-curve evaluation agrees with the whole one at random times.
TEST(ClipEvaluation, WholeClipAndOneCurveAgree)
{
    PoisoningAllocator allocator;
    Clip* clip = MakeMixedClip(allocator);
    ASSERT_EQ(9u, GetTotalCurveCount(*clip));
    ClipOutput* output = CreateClipOutput(*clip, allocator);
    ASSERT_EQ(9u, output->m_ValueCount);
    ClipMemory* memory = CreateClipMemory(*clip, allocator);
    ClipMemory* curveMemory = CreateClipMemory(*clip, allocator);
    std::mt19937 random(7);
    std::uniform_real_distribution<float> time(-0.2f, 1.2f);
    for (int i = 0; i < 300; ++i)
    {
        ClipInput input;
        input.m_Time = time(random);
        EvaluateClip(*clip, input, *memory, *output);
        for (uint32_t curve = 0; curve < 9; ++curve)
            EXPECT_EQ(output->m_Values[curve], EvaluateClipCurve(*clip, input.m_Time, *curveMemory, curve)) << "curve " << curve << " at " << input.m_Time;
    }
    for (uint32_t c = 0; c < 4; ++c)
        EXPECT_EQ(clip->m_ConstantClip.data[c], output->m_Values[5 + c]);
    EXPECT_EQ(0.0f, EvaluateClipCurve(*clip, 0.5f, *curveMemory, 9)) << "an index beyond the curves";

    ClipMemory* seven = CreateClipMemoryForCurveCount(*clip, 7, allocator);
    EXPECT_EQ(2u, seven->m_ConstantCurveCount);
    ClipOutput* fresh = CreateClipOutput(*clip, allocator);
    for (uint32_t i = 0; i < 9; ++i)
        fresh->m_Values[i] = -7.0f;
    ClipInput input;
    input.m_Time = 0.5f;
    EvaluateClip(*clip, input, *seven, *fresh);
    EXPECT_EQ(clip->m_ConstantClip.data[1], fresh->m_Values[6]);
    EXPECT_EQ(-7.0f, fresh->m_Values[7]);
    EXPECT_EQ(-7.0f, fresh->m_Values[8]);

    // A total below the streamed and dense curves copies no constants at all.
    ClipMemory* tooFew = CreateClipMemoryForCurveCount(*clip, 3, allocator);
    EXPECT_EQ(0u, tooFew->m_ConstantCurveCount);
    // More than the clip holds copies only what it holds.
    ClipMemory* tooMany = CreateClipMemoryForCurveCount(*clip, 100, allocator);
    ClipOutput* small = CreateClipOutputForCount(9, allocator);
    EvaluateClip(*clip, input, *tooMany, *small);
    EXPECT_EQ(clip->m_ConstantClip.data[3], small->m_Values[8]);
}

// A cloned memory samples like a fresh one; a clip without curves has a null output.
TEST(ClipEvaluation, ClonesAndEmptyClips)
{
    PoisoningAllocator allocator;
    Clip* clip = MakeMixedClip(allocator);
    ClipMemory* memory = CreateClipMemory(*clip, allocator);
    ClipOutput* output = CreateClipOutput(*clip, allocator);
    ClipInput input;
    input.m_Time = 0.75f;
    EvaluateClip(*clip, input, *memory, *output);
    ClipMemory* clone = CloneClipMemory(*memory, allocator);
    EXPECT_EQ(-std::numeric_limits<float>::infinity(), clone->m_Time);
    EXPECT_EQ(0u, clone->m_ReadOffset);
    EXPECT_EQ(memory->m_StreamedCurveCount, clone->m_StreamedCurveCount);
    EXPECT_EQ(memory->m_ConstantCurveCount, clone->m_ConstantCurveCount);
    ClipOutput* cloned = CreateClipOutput(*clip, allocator);
    EvaluateClip(*clip, input, *clone, *cloned);
    for (uint32_t i = 0; i < 9; ++i)
        EXPECT_EQ(output->m_Values[i], cloned->m_Values[i]);

    Clip* empty = CreateClip(allocator);
    ClipOutput* none = CreateClipOutput(*empty, allocator);
    EXPECT_EQ(nullptr, none->m_Values);
    ClipMemory* emptyMemory = CreateClipMemory(*empty, allocator);
    EXPECT_EQ(nullptr, emptyMemory->m_StreamedCache);
    EvaluateClip(*empty, input, *emptyMemory, *none);
    DestroyClipOutput(none, allocator);
    DestroyClipMemory(emptyMemory, allocator);
}

// Releases return every block: the clip's parts, memories and outputs.
TEST(ClipEvaluation, ReleasesReturnEveryBlock)
{
    PoisoningAllocator allocator;
    Clip* clip = MakeMixedClip(allocator);
    ClipMemory* memory = CreateClipMemory(*clip, allocator);
    ClipOutput* output = CreateClipOutput(*clip, allocator);
    ClipMuscleConstant* constant = CreateClipMuscleConstant(clip, allocator);
    ClipMuscleInput* input = CreateClipMuscleInput(*constant, allocator);
    DestroyClipMuscleInput(input, allocator);
    DestroyClipMuscleConstant(constant, allocator);
    DestroyClipOutput(output, allocator);
    DestroyClipMemory(memory, allocator);
    ValueArrayConstant* binding = clip->m_Binding.Get();
    DestroyClip(clip, allocator);
    DestroyValueArrayConstant(binding, allocator);
    EXPECT_EQ(0u, allocator.GetLiveCount());
    EXPECT_EQ(0u, allocator.GetUnknownReleases());
    DestroyClip(nullptr, allocator);
    DestroyClipMemory(nullptr, allocator);
    DestroyClipOutput(nullptr, allocator);
}

TEST(ConstantClip, InitialiseSampleRelease)
{
    PoisoningAllocator allocator;
    ConstantClip none;
    InitializeConstantClip(none, 0, allocator);
    EXPECT_TRUE(none.data.IsNull());
    float output = -7.0f;
    SampleConstantClip(none, 0, &output);
    EXPECT_EQ(-7.0f, output);
    ReleaseConstantClip(none, allocator);

    ConstantClip* three = new (allocator.Allocate(sizeof(ConstantClip), 4)) ConstantClip();
    InitializeConstantClip(*three, 3, allocator);
    EXPECT_EQ(0.0f, three->data[2]);
    three->data[2] = 4.0f;
    float values[4] = {-1, -1, -1, -7};
    SampleConstantClip(*three, 9, values);
    EXPECT_EQ(4.0f, values[2]);
    EXPECT_EQ(-7.0f, values[3]) << "never past the stored count";
    ReleaseConstantClip(*three, allocator);
    EXPECT_TRUE(three->data.IsNull());

    ValueArrayConstant* constant = new (allocator.Allocate(sizeof(ValueArrayConstant), 4)) ValueArrayConstant();
    InitializeValueArrayConstant(*constant, kValueTypeFloat, 3, allocator);
    ASSERT_EQ(3u, constant->m_ValueCount);
    for (uint32_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(0u, constant->m_ValueArray[i].m_ID);
        EXPECT_EQ(uint32_t(kValueTypeFloat), constant->m_ValueArray[i].m_Type);
        EXPECT_EQ(i, constant->m_ValueArray[i].m_Index);
    }
}

TEST(ClipMuscleConstant, CreationQueriesAndReaders)
{
    PoisoningAllocator allocator;
    Clip* clip = MakeMixedClip(allocator);
    ClipMuscleConstant* constant = CreateClipMuscleConstant(clip, allocator);
    EXPECT_EQ(1.0f, constant->m_StopTime);
    EXPECT_EQ(0.0f, constant->m_StartTime);
    EXPECT_TRUE(constant->m_StartAtOrigin);
    EXPECT_TRUE(constant->m_KeepOriginalPositionY);
    EXPECT_FALSE(constant->m_LoopTime);
    EXPECT_FALSE(constant->m_HeightFromFeet);
    ASSERT_EQ(9u, constant->m_ValueArrayDeltaCount);
    for (uint32_t i = 0; i < 9; ++i)
        EXPECT_TRUE(constant->m_ValueArrayDelta[i].m_Start == 0.0f && constant->m_ValueArrayDelta[i].m_Stop == 0.0f);
    EXPECT_TRUE(constant->m_ValueArrayReferencePose.IsNull());
    EXPECT_EQ(clip, constant->m_Clip.Get());
    EXPECT_EQ(9u, GetClipCurveCount(*constant));
    EXPECT_FALSE(HasMotionCurves(*constant) || HasRootCurves(*constant) || HasHumanCurves(*constant));

    // Every channel unbound: identity transforms.
    const float values[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    for (const xform& x : {GetMotionX(*constant, values), GetRootX(*constant, values), GetGoalX(*constant, values, 3), GetRootStartX(*constant), GetMotionStopX(*constant)})
    {
        EXPECT_EQ(0.0f, x.t.x);
        EXPECT_NEAR(1.0f, x.q.w, 1e-6f);
        EXPECT_EQ(0.0f, x.q.x);
        EXPECT_EQ(1.0f, x.s.x);
    }
    // Root channels bound to curves 0 to 6 read them, the rotation normalised.
    for (uint32_t c = 0; c < 7; ++c)
        constant->m_IndexArray[kClipRootChannel + c] = int32_t(c);
    EXPECT_TRUE(HasRootCurves(*constant));
    const xform root = GetRootX(*constant, values);
    EXPECT_EQ(1.0f, root.t.x);
    EXPECT_EQ(3.0f, root.t.z);
    const float length = std::sqrt(4.0f * 4 + 5 * 5 + 6 * 6 + 7 * 7);
    EXPECT_NEAR(4.0f / length, root.q.x, 1e-5f);
    EXPECT_NEAR(7.0f / length, root.q.w, 1e-5f);
    constant->m_ValueArrayDelta[2].m_Stop = 8.0f;
    EXPECT_EQ(8.0f, GetRootStopX(*constant).t.z);
    // A channel bound beyond the curves reads as unbound.
    constant->m_IndexArray[kClipRootChannel] = 40;
    EXPECT_EQ(0.0f, GetRootX(*constant, values).t.x);

    // Only a TDoF channel bound: human curves.
    constant->m_IndexArray[150] = 3;
    EXPECT_TRUE(HasHumanCurves(*constant));
    ClipMuscleInput* input = CreateClipMuscleInput(*constant, allocator);
    EXPECT_EQ(1.0f, input->m_Speed);
    EXPECT_TRUE(input->m_RemoveStartOffset);
    EXPECT_FALSE(input->m_AccumulateCycles || input->m_Mirror);
    allocator.SetFailing(true);
    EXPECT_EQ(nullptr, CreateClipMuscleInput(*constant, allocator));
}
