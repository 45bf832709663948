// The streamed clip builder.
#include "Modules/Animation/clips/StreamedClipBuilder.h"

#include "Modules/Animation/runtime/Clip.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Serialization/AnimationAllocator.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

// Turns curves into one time-ordered stream of 32-bit words. The add calls split each curve into
// keys per float component, each holding a segment's start time and four coefficients, and collect
// them unsorted in the builder; Build sorts them, groups equal times into frames and copies the
// words into the clip's allocator. A builder goes through Create, the add calls, Build and
// Destroy. The size check guards the code that reads vectors and quaternions as plain float
// arrays.
static_assert(sizeof(Vector3f) == 3 * sizeof(float) && sizeof(Quaternionf) == 4 * sizeof(float), "curve values are packed float components");

namespace
{
template<class T>
const float* Components(const T& value)
{
    return reinterpret_cast<const float*>(&value);
}

// The last coefficient is the constant term, so a key with 0, 0, 0, v holds the value v until the
// curve's next key.
void PushKey(StreamedClipBuilder& builder, float time, int32_t curveIndex, float a, float b, float c, float d)
{
    StreamedClipKey& key = builder.keys.push_back(StreamedClipKey());
    key.time = time;
    key.curveIndex = curveIndex;
    key.coefficients[0] = a;
    key.coefficients[1] = b;
    key.coefficients[2] = c;
    key.coefficients[3] = d;
}

// Gives n + 1 keys per component for n curve keys: a leading hold, n - 1 segments and a final
// hold. A Vector3 curve with two keys thus adds 9. An empty curve adds nothing.
template<class T, int kComponents>
void AddCurveKeys(StreamedClipBuilder& builder, int32_t firstIndex, const AnimationCurveTpl<T>& curve)
{
    const int count = curve.GetKeyCount();
    if (count == 0)
        return;
    const auto& first = curve.GetKey(0);
    // The leading key holds the first value for times before the curve starts. A curve that
    // already starts at -FLT_MAX goes without it, or two keys of one curve would share a time.
    if (first.time != -FLT_MAX)
    {
        for (int c = 0; c < kComponents; ++c)
            PushKey(builder, -FLT_MAX, firstIndex + c, 0.0f, 0.0f, 0.0f, Components(first.value)[c]);
    }
    typename AnimationCurveTpl<T>::CurveCache segment;
    for (int i = 0; i + 1 < count; ++i)
    {
        curve.BuildSegmentCache(segment, i, i + 1, 0.0f);
        for (int c = 0; c < kComponents; ++c)
        {
            PushKey(builder, segment.time, firstIndex + c, Components(segment.coeff[0])[c], Components(segment.coeff[1])[c],
                Components(segment.coeff[2])[c], Components(segment.coeff[3])[c]);
        }
    }
    // The final hold ends the last segment; without it that cubic would run on past the last key.
    const auto& last = curve.GetKey(count - 1);
    for (int c = 0; c < kComponents; ++c)
        PushKey(builder, last.time, firstIndex + c, 0.0f, 0.0f, 0.0f, Components(last.value)[c]);
}

void AppendWord(dynamic_array<uint32_t>& words, uint32_t word)
{
    words.push_back(word);
}

// Copies the bits, so infinities and NaN times reach the stream unchanged.
void AppendFloat(dynamic_array<uint32_t>& words, float value)
{
    uint32_t word;
    std::memcpy(&word, &value, sizeof(word));
    words.push_back(word);
}
}

bool StreamedClipKeyLess(const StreamedClipKey& lhs, const StreamedClipKey& rhs)
{
    const bool lhsNaN = std::isnan(lhs.time);
    const bool rhsNaN = std::isnan(rhs.time);
    // A number sorts before a NaN, and two NaNs sort by curve index. Plain comparison would make a
    // NaN equivalent to every time, which is no valid order for a sort.
    if (lhsNaN || rhsNaN)
        return !lhsNaN || (rhsNaN && lhs.curveIndex < rhs.curveIndex);
    if (lhs.time != rhs.time)
        return lhs.time < rhs.time;
    return lhs.curveIndex < rhs.curveIndex;
}

StreamedClipBuilder::StreamedClipBuilder(uint32_t count) : keys(kMemTempAlloc), curveCount(count) {}

// Returns null when the memory can't be had. The builder must be released with Destroy, which
// matches this allocation; expectedKeys just reserves room and is no limit.
StreamedClipBuilder* StreamedClipBuilder::Create(uint32_t curveCount, uint32_t expectedKeys)
{
    void* memory = KAVRI_MALLOC_ALIGNED(kMemTempAlloc, sizeof(StreamedClipBuilder), 16);
    if (memory == nullptr)
        return nullptr;
    StreamedClipBuilder* builder = new (memory) StreamedClipBuilder(curveCount);
    if (expectedKeys != 0)
        builder->keys.reserve(expectedKeys);
    return builder;
}

void StreamedClipBuilder::Destroy(StreamedClipBuilder* builder)
{
    if (builder == nullptr)
        return;
    // The object was made by placement new, so its destructor has to run by hand to release the
    // key array before the block itself is freed.
    builder->~StreamedClipBuilder();
    KAVRI_FREE(kMemTempAlloc, builder);
}

void StreamedClipBuilder::AddFloatCurve(StreamedClipBuilder& builder, int32_t curveIndex, const AnimationCurve& curve)
{
    AddCurveKeys<float, 1>(builder, curveIndex, curve);
}

// Takes three consecutive curve indices from firstCurveIndex, for x, y and z; the caller's next
// curve has to start after them.
void StreamedClipBuilder::AddVector3Curve(StreamedClipBuilder& builder, int32_t firstCurveIndex, const AnimationCurveVector3f& curve)
{
    AddCurveKeys<Vector3f, 3>(builder, firstCurveIndex, curve);
}

// Takes four consecutive curve indices, one per quaternion component.
void StreamedClipBuilder::AddQuaternionCurve(StreamedClipBuilder& builder, int32_t firstCurveIndex, const AnimationCurveQuaternionf& curve)
{
    AddCurveKeys<Quaternionf, 4>(builder, firstCurveIndex, curve);
}

// Adds the one key and no holds around it; the caller supplies what comes before and after the
// segment.
void StreamedClipBuilder::AddSegmentKey(StreamedClipBuilder& builder, int32_t curveIndex, const AnimationCurve::CurveCache& segment)
{
    PushKey(builder, segment.time, curveIndex, segment.coeff[0], segment.coeff[1], segment.coeff[2], segment.coeff[3]);
}

// The first value applies from the beginning, so times[0] is not read: times 0, 0.4, 0.8 give keys
// at -FLT_MAX, 0.4 and 0.8. A count of 0 adds nothing.
void StreamedClipBuilder::AddStepCurve(StreamedClipBuilder& builder, int32_t curveIndex, const float* times, const float* values, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
        PushKey(builder, i == 0 ? -FLT_MAX : times[i], curveIndex, 0.0f, 0.0f, 0.0f, values[i]);
}

// Reorders the builder's keys in place. On failure it returns false before the clip's counts are
// set.
bool StreamedClipBuilder::Build(StreamedClipBuilder& builder, StreamedClip& clip, AnimationAllocator& allocator)
{
    // NaN times go behind the numbers first, so that the sort of the rest compares plain floats.
    StreamedClipKey* numbersEnd = std::partition(builder.keys.begin(), builder.keys.end(), [](const StreamedClipKey& key) { return !std::isnan(key.time); });
    // Equal times must end up adjacent for the frame loop below; the curve index then orders the
    // keys within a frame.
    std::sort(builder.keys.begin(), numbersEnd, [](const StreamedClipKey& lhs, const StreamedClipKey& rhs) {
        return lhs.time != rhs.time ? lhs.time < rhs.time : lhs.curveIndex < rhs.curveIndex;
    });
    std::sort(numbersEnd, builder.keys.end(), StreamedClipKeyLess);

    // Seven words per key, two per frame header: at most 7 x (keys + 1) words.
    dynamic_array<uint32_t> words(kMemDynamicArray);
    words.reserve(7 * (builder.keys.size() + 1));
    size_t i = 0;
    const size_t count = builder.keys.size();
    while (i < count)
    {
        const float time = builder.keys[i].time;
        AppendFloat(words, time);
        // The key count isn't known yet, so its place is kept as an index, which stays valid if
        // the array grows.
        const size_t header = words.size();
        AppendWord(words, 0);
        uint32_t frameKeys = 0;
        // A NaN compares unequal to itself, so it stays alone in its frame.
        do
        {
            const StreamedClipKey& key = builder.keys[i];
            AppendWord(words, uint32_t(key.curveIndex));
            for (float coefficient : key.coefficients)
                AppendFloat(words, coefficient);
            ++frameKeys;
            ++i;
        } while (i < count && builder.keys[i].time == time);
        words[header] = frameKeys;
    }
    // An empty frame at infinity closes the stream, even when there are no keys. The 9 keys of a
    // two-key Vector3 curve form 3 frames of 2 + 3 x 5 words, 53 words with this end.
    AppendFloat(words, std::numeric_limits<float>::infinity());
    AppendWord(words, 0);

    void* data = allocator.Allocate(words.size() * sizeof(uint32_t), 4);
    if (data == nullptr)
        return false;
    std::memcpy(data, words.data(), words.size() * sizeof(uint32_t));
    // When Set fails the clip has not taken the block, so it is given back here.
    if (!clip.data.Set(static_cast<uint32_t*>(data)))
    {
        allocator.Deallocate(data);
        return false;
    }
    clip.m_DataCount = uint32_t(words.size());
    // The curve count is the one passed to Create; it is not derived from the keys.
    clip.curveCount = builder.curveCount;
    return true;
}
