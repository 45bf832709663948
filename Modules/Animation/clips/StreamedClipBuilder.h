// StreamedClipBuilder: collects the cubic segments of float, Vector3, quaternion and step curves
// and writes them as the time-ordered key stream of a streamed clip, so that playback walks
// forward touching only the segments that start before the current time.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Math/AnimationCurve.h"

#include <cstdint>

class AnimationAllocator;
struct StreamedClip;

// The segment of curve curveIndex that starts at time: ((a x + b) x + c) x + d with x = T - time.
struct StreamedClipKey
{
    float time;
    int32_t curveIndex;
    float coefficients[4];
};
static_assert(sizeof(StreamedClipKey) == 24, "a key is its time, curve and four coefficients");

struct StreamedClipBuilder
{
    explicit StreamedClipBuilder(uint32_t count);

    dynamic_array<StreamedClipKey> keys;
    uint32_t curveCount;

    // An empty builder (label TempAlloc) with room for expectedKeys keys; null without memory.
    static StreamedClipBuilder* Create(uint32_t curveCount, uint32_t expectedKeys);
    static void Destroy(StreamedClipBuilder* builder);

    // A leading key at -FLT_MAX holds the first value before the first keyframe (unless that
    // keyframe is already there), one key per segment, and a trailing key holds the last value.
    static void AddFloatCurve(StreamedClipBuilder& builder, int32_t curveIndex, const AnimationCurve& curve);
    // The same with one key per component, x, y, z (and w) at consecutive curve indices.
    static void AddVector3Curve(StreamedClipBuilder& builder, int32_t firstCurveIndex, const AnimationCurveVector3f& curve);
    static void AddQuaternionCurve(StreamedClipBuilder& builder, int32_t firstCurveIndex, const AnimationCurveQuaternionf& curve);
    static void AddSegmentKey(StreamedClipBuilder& builder, int32_t curveIndex, const AnimationCurve::CurveCache& segment);
    // Each value holds until the next time; the first from -FLT_MAX on.
    static void AddStepCurve(StreamedClipBuilder& builder, int32_t curveIndex, const float* times, const float* values, uint32_t count);

    // Sorts the keys by time, then curve index, and writes the stream (4-byte aligned, from the
    // allocator) into clip. False, with clip untouched, when the allocator gives nothing.
    static bool Build(StreamedClipBuilder& builder, StreamedClip& clip, AnimationAllocator& allocator);
};

// Key order of the stream: time ascending, then curve index. A NaN time sorts after every number
// (each forms a frame of its own), which keeps the order total so the sort stays in bounds.
bool StreamedClipKeyLess(const StreamedClipKey& lhs, const StreamedClipKey& rhs);
