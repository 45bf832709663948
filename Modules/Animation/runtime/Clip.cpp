// Clip records, streamed and dense sampling, the constant part and the clip evaluations.
#include "Modules/Animation/runtime/Clip.h"

#include "Modules/Animation/runtime/AnimationMath.h"
#include "Modules/Animation/runtime/AnimationRecordAllocation.h"
#include "Modules/Animation/runtime/ValueArray.h"
#include "Runtime/Serialization/AnimationAllocator.h"

#include <cstring>
#include <limits>
#include <new>

namespace
{
    // Sizes in 32-bit words: a frame's time and key count, then per key a curve index and four
    // coefficients. A frame with 3 keys takes 2 + 3 * 5 = 17 words.
    constexpr uint32_t kFrameHeaderWords = 2;
    constexpr uint32_t kKeyWords = 5;

    // Copies the bits instead of converting the number; reading the word through a float pointer
    // would break the aliasing rules.
    float WordAsFloat(uint32_t word)
    {
        float value;
        memcpy(&value, &word, 4);
        return value;
    }

    float EvaluateKey(const StreamedCurveKey& key, float t)
    {
        // The cubic runs on the time since its key, so at the key itself the result is the last
        // coefficient. With key time 1 and coefficients 0, 0, 2, 1, t = 1.5 gives 2 * 0.5 + 1 = 2.
        const float x = t - key.time;
        return ((key.coefficients[0] * x + key.coefficients[1]) * x + key.coefficients[2]) * x + key.coefficients[3];
    }

    // Overwrites the cache pointer without freeing it, so a memory that already owns a cache must
    // go through FreeStreamedCache first.
    void InitCache(uint32_t curveCount, ClipMemory& memory, AnimationAllocator& allocator)
    {
        memory.m_StreamedCache = nullptr;
        memory.m_StreamedCurveCount = 0;
        // The product is taken in 64 bits so that a huge count is refused instead of wrapping to a
        // small allocation.
        if (curveCount != 0 && uint64_t(curveCount) * sizeof(StreamedCurveKey) <= UINT32_MAX)
        {
            const size_t bytes = size_t(curveCount) * sizeof(StreamedCurveKey);
            memory.m_StreamedCache = static_cast<StreamedCurveKey*>(allocator.Allocate(bytes, alignof(StreamedCurveKey)));
            if (memory.m_StreamedCache != nullptr)
            {
                memset(memory.m_StreamedCache, 0, bytes);
                // Set only once the keys exist, so a nonzero count implies a cache that can be
                // read.
                memory.m_StreamedCurveCount = curveCount;
            }
        }
        // Minus infinity lies before every finite time, so the first seek neither returns early as
        // already done nor rewinds.
        memory.m_Time = -std::numeric_limits<float>::infinity();
        memory.m_ReadOffset = 0;
    }

    // Null means the record itself failed. If only the cache fails, the record is still returned
    // with a streamed count of 0, and sampling then writes no streamed values.
    ClipMemory* NewClipMemory(uint32_t streamedCurveCount, uint32_t constantCurveCount, AnimationAllocator& allocator)
    {
        void* record = allocator.Allocate(sizeof(ClipMemory), alignof(ClipMemory));
        if (record == nullptr)
            return nullptr;
        ClipMemory* memory = new (record) ClipMemory();
        memory->m_ConstantCurveCount = constantCurveCount;
        InitCache(streamedCurveCount, *memory, allocator);
        return memory;
    }

    // The two frames around t and the weight between them; false when the clip cannot be sampled.
    bool DenseFrames(const DenseClip& clip, float t, uint32_t& first, uint32_t& second, float& fraction)
    {
        const int32_t frames = clip.m_FrameCount;
        if (frames <= 0 || clip.m_SampleArray.IsNull())
            return false;
        // Checked in 64 bits before any indexing, since the clamped frame numbers below are only
        // valid if every frame has a full row of samples.
        if (uint64_t(uint32_t(frames)) * clip.m_CurveCount > clip.m_SampleArrayCount)
            return false;
        const float position = (t - clip.m_BeginTime) * clip.m_SampleRate;
        // At 30 samples per second from time 0, t = 0.05 is position 1.5: frames 1 and 2, fraction
        // 0.5. Truncation goes towards zero, so position -0.25 keeps frames 0 and 1 with fraction
        // -0.25 and extrapolates.
        fraction = position - TruncateToWhole(position);
        const int64_t whole = TruncateToInt(position);
        const int64_t last = frames - 1;
        const int64_t next = whole + 1;
        // Both frame numbers are clamped separately. Past the end they both become the last frame,
        // and at position -1 or earlier both become frame 0, so the value is held there whatever
        // the fraction is.
        first = uint32_t(whole < 0 ? 0 : whole > last ? last : whole);
        second = uint32_t(next < 0 ? 0 : next > last ? last : next);
        return true;
    }

    float Lerp(float a, float b, float fraction)
    {
        return a + (b - a) * fraction;
    }

    uint32_t Smaller(uint32_t a, uint32_t b)
    {
        return a < b ? a : b;
    }
}

uint32_t GetTotalCurveCount(const Clip& clip)
{
    // Widening the first operand makes the whole sum 64-bit, where three 32-bit counts cannot
    // overflow.
    const uint64_t total = uint64_t(GetStreamedCurveCount(clip)) + GetDenseCurveCount(clip) + GetConstantCurveCount(clip);
    return total > UINT32_MAX ? UINT32_MAX : uint32_t(total);
}

Clip* CreateClip(AnimationAllocator& allocator)
{
    void* record = allocator.Allocate(sizeof(Clip), alignof(Clip));
    return record == nullptr ? nullptr : new (record) Clip();
}

void DestroyClip(Clip* clip, AnimationAllocator& allocator)
{
    if (clip == nullptr)
        return;
    // The parts go before the record because their pointers are stored inside it.
    FreeStreamedClipData(clip->m_StreamedClip, allocator);
    FreeDenseClipSamples(clip->m_DenseClip, allocator);
    ReleaseConstantClip(clip->m_ConstantClip, allocator);
    allocator.Deallocate(clip);
}

ClipMemory* CreateClipMemory(const Clip& clip, AnimationAllocator& allocator)
{
    return NewClipMemory(GetStreamedCurveCount(clip), GetConstantCurveCount(clip), allocator);
}

ClipMemory* CreateClipMemoryForCurveCount(const Clip& clip, uint32_t totalCurveCount, AnimationAllocator& allocator)
{
    // A total below the streamed and dense curves leaves no constants to copy.
    const int64_t constants = int64_t(totalCurveCount) - GetStreamedCurveCount(clip) - GetDenseCurveCount(clip);
    // With 4 streamed and 3 dense curves, a total of 10 leaves 3 constants, while a total of 5
    // gives -2 and becomes 0. The signed 64-bit difference keeps that case from wrapping to a huge
    // count.
    return NewClipMemory(GetStreamedCurveCount(clip), constants < 0 ? 0 : uint32_t(constants), allocator);
}

// Takes its counts from the other memory, not from a clip, so a source whose cache is absent
// yields a clone without one too.
ClipMemory* CloneClipMemory(const ClipMemory& memory, AnimationAllocator& allocator)
{
    return NewClipMemory(memory.m_StreamedCurveCount, memory.m_ConstantCurveCount, allocator);
}

void DestroyClipMemory(ClipMemory* memory, AnimationAllocator& allocator)
{
    if (memory == nullptr)
        return;
    FreeStreamedCache(*memory, allocator);
    allocator.Deallocate(memory);
}

ClipOutput* CreateClipOutputForCount(uint32_t count, AnimationAllocator& allocator)
{
    void* record = allocator.Allocate(sizeof(ClipOutput), alignof(ClipOutput));
    if (record == nullptr)
        return nullptr;
    ClipOutput* output = new (record) ClipOutput();
    output->m_Values = AllocateZeroedElements<float>(count, allocator);
    // A failed value allocation leaves a count of 0 to match the null pointer, and EvaluateClip
    // then returns without writing.
    output->m_ValueCount = output->m_Values != nullptr ? count : 0;
    return output;
}

ClipOutput* CreateClipOutput(const Clip& clip, AnimationAllocator& allocator)
{
    return CreateClipOutputForCount(GetTotalCurveCount(clip), allocator);
}

void DestroyClipOutput(ClipOutput* output, AnimationAllocator& allocator)
{
    if (output == nullptr)
        return;
    allocator.Deallocate(output->m_Values);
    allocator.Deallocate(output);
}

void InitStreamedCache(const StreamedClip& clip, ClipMemory& memory, AnimationAllocator& allocator)
{
    InitCache(clip.curveCount, memory, allocator);
}

void InitStreamedCacheLike(const ClipMemory& other, ClipMemory& memory, AnimationAllocator& allocator)
{
    InitCache(other.m_StreamedCurveCount, memory, allocator);
}

// m_Time and m_ReadOffset stay as they were, so a new cache has to come from one of the init
// functions, which also rewind the stream.
void FreeStreamedCache(ClipMemory& memory, AnimationAllocator& allocator)
{
    allocator.Deallocate(memory.m_StreamedCache);
    memory.m_StreamedCache = nullptr;
    memory.m_StreamedCurveCount = 0;
}

void FreeStreamedClipData(StreamedClip& clip, AnimationAllocator& allocator)
{
    if (!clip.data.IsNull())
        allocator.Deallocate(clip.data.Get());
    clip.data.Reset();
    clip.m_DataCount = 0;
}

void FreeDenseClipSamples(DenseClip& clip, AnimationAllocator& allocator)
{
    if (!clip.m_SampleArray.IsNull())
        allocator.Deallocate(clip.m_SampleArray.Get());
    clip.m_SampleArray.Reset();
    clip.m_SampleArrayCount = 0;
}

void SeekStreamedClip(const uint32_t* stream, uint32_t wordCount, ClipMemory& memory, float t)
{
    // The offset is kept in bytes but the stream is walked in words; both conversions are exact
    // because only whole words are ever consumed.
    uint32_t word = memory.m_ReadOffset / 4;
    if (stream != nullptr)
    {
        StreamedCurveKey* cache = memory.m_StreamedCache;
        // Without a cache each key is skipped below, yet the read position still advances.
        const uint32_t cached = cache != nullptr ? memory.m_StreamedCurveCount : 0;
        // The last frame's time is meant to lie beyond every evaluated time; a stream that ends
        // without one stops at its last whole frame.
        while (word < wordCount && wordCount - word >= kFrameHeaderWords)
        {
            const float frameTime = WordAsFloat(stream[word]);
            // Written as a negated comparison so that a NaN on either side also ends the read.
            if (!(t >= frameTime))
                break;
            const uint32_t keyCount = stream[word + 1];
            // A frame is applied whole or not at all. The subtraction cannot wrap, because the
            // loop condition guarantees the two header words.
            if (uint64_t(keyCount) * kKeyWords > wordCount - word - kFrameHeaderWords)
                break;
            const uint32_t* key = stream + word + kFrameHeaderWords;
            for (uint32_t k = 0; k < keyCount; ++k, key += kKeyWords)
            {
                const uint32_t curve = key[0];
                if (curve >= cached)
                    continue;
                StreamedCurveKey& entry = cache[curve];
                // Replaces the curve's previous segment. Because frames come in increasing time,
                // the entry left at the end is the latest key not after t.
                entry.time = frameTime;
                memcpy(entry.coefficients, key + 1, sizeof(entry.coefficients));
            }
            // Cannot overflow, as the key words were just checked against what remains. Two keys
            // advance the position by 12 words, or 48 bytes.
            word += kFrameHeaderWords + keyCount * kKeyWords;
        }
    }
    memory.m_Time = t;
    memory.m_ReadOffset = word * 4;
}

void SeekStreamedClipFrom(const StreamedClip& clip, ClipMemory& memory, float t)
{
    if (t == memory.m_Time)
        return;
    // The cache holds one segment per curve and the stream is only read forward, so going back
    // means rereading from the start. Playing forward costs just the newly reached frames.
    if (t < memory.m_Time)
    {
        memory.m_Time = -std::numeric_limits<float>::infinity();
        memory.m_ReadOffset = 0;
    }
    SeekStreamedClip(clip.data.Get(), clip.m_DataCount, memory, t);
}

void SampleStreamedClip(const StreamedClip& clip, ClipMemory& memory, float t, float* values)
{
    // The seek must come first: the cubics below are only right for t once each curve's entry has
    // been advanced to it.
    SeekStreamedClipFrom(clip, memory, t);
    const StreamedCurveKey* cache = memory.m_StreamedCache;
    if (cache == nullptr || values == nullptr)
        return;
    const uint32_t count = memory.m_StreamedCurveCount;
    for (uint32_t i = 0; i < count; ++i)
        values[i] = EvaluateKey(cache[i], t);
}

void SampleDenseClip(const DenseClip& clip, float t, float* values)
{
    uint32_t first, second;
    float fraction;
    if (values == nullptr || !DenseFrames(clip, t, first, second, fraction))
        return;
    const uint32_t curves = clip.m_CurveCount;
    // One row per frame: with 3 curves, frame 2 starts at sample 6. The index is widened before
    // multiplying so that large clips do not wrap in 32 bits.
    const float* a = clip.m_SampleArray.Get() + size_t(first) * curves;
    const float* b = clip.m_SampleArray.Get() + size_t(second) * curves;
    for (uint32_t c = 0; c < curves; ++c)
        values[c] = Lerp(a[c], b[c], fraction);
}

float SampleDenseCurve(const DenseClip& clip, uint32_t curve, float t)
{
    uint32_t first, second;
    float fraction;
    // The curve check matters because samples are stored frame after frame: an index past the row
    // would silently read another frame's value.
    if (curve >= clip.m_CurveCount || !DenseFrames(clip, t, first, second, fraction))
        return 0.0f;
    const float* samples = clip.m_SampleArray.Get();
    const size_t curves = clip.m_CurveCount;
    return Lerp(samples[first * curves + curve], samples[second * curves + curve], fraction);
}

// Replaces the data pointer without freeing it, so call it on a part that owns no values.
void InitializeConstantClip(ConstantClip& clip, uint32_t count, AnimationAllocator& allocator)
{
    float* values = AllocateZeroedElements<float>(count, allocator);
    clip.data.Set(values);
    clip.m_DataCount = values != nullptr ? count : 0;
}

void SampleConstantClip(const ConstantClip& clip, uint32_t count, float* output)
{
    const float* values = clip.data.Get();
    if (values == nullptr || output == nullptr)
        return;
    // Copies the smaller of the two counts; output entries beyond that keep what they held.
    memcpy(output, values, size_t(Smaller(count, clip.m_DataCount)) * sizeof(float));
}

void ReleaseConstantClip(ConstantClip& clip, AnimationAllocator& allocator)
{
    if (!clip.data.IsNull())
        allocator.Deallocate(clip.data.Get());
    clip.data.Reset();
    clip.m_DataCount = 0;
}

void InitializeValueArrayConstant(ValueArrayConstant& constant, uint32_t type, uint32_t count, AnimationAllocator& allocator)
{
    // Emptied first, so each early return leaves a consistent empty constant. Entries attached
    // earlier are not freed here.
    constant.m_ValueArray.Reset();
    constant.m_ValueCount = 0;
    if (count == 0 || uint64_t(count) * sizeof(ValueConstant) > UINT32_MAX)
        return;
    ValueConstant* entries = static_cast<ValueConstant*>(allocator.Allocate(size_t(count) * sizeof(ValueConstant), alignof(ValueConstant)));
    if (entries == nullptr)
        return;
    for (uint32_t i = 0; i < count; ++i)
    {
        entries[i].m_ID = 0;
        entries[i].m_Type = type;
        entries[i].m_Index = i;
    }
    constant.m_ValueArray.Set(entries);
    constant.m_ValueCount = count;
}

void EvaluateClip(const Clip& clip, const ClipInput& input, ClipMemory& memory, ClipOutput& output)
{
    float* values = output.m_Values;
    if (values == nullptr)
        return;
    // Counts the floats still free after each part, which bounds every write that follows.
    uint32_t room = output.m_ValueCount;
    const uint32_t streamed = GetStreamedCurveCount(clip);
    if (streamed != 0)
    {
        // A memory made for more streamed curves than this clip has would write past the streamed
        // block, so it is refused before anything is written.
        if (streamed > room || memory.m_StreamedCurveCount > streamed)
            return;
        SampleStreamedClip(clip.m_StreamedClip, memory, input.m_Time, values);
        // Advances by the clip's count even if the memory's cache holds fewer curves, which keeps
        // dense and constant values at their fixed positions.
        values += streamed;
        room -= streamed;
    }
    const uint32_t dense = GetDenseCurveCount(clip);
    if (dense != 0)
    {
        // Returning here leaves the streamed values already written and the rest of the output
        // untouched.
        if (dense > room)
            return;
        SampleDenseClip(clip.m_DenseClip, input.m_Time, values);
        values += dense;
        room -= dense;
    }
    // With 4 streamed, 3 dense and 5 constant curves and room for 10 values, 3 floats remain and
    // only the first 3 constants are copied.
    SampleConstantClip(clip.m_ConstantClip, Smaller(memory.m_ConstantCurveCount, room), values);
}

float EvaluateClipCurve(const Clip& clip, float time, ClipMemory& memory, uint32_t index)
{
    const uint32_t streamed = GetStreamedCurveCount(clip);
    if (index < streamed)
    {
        // Advances the whole memory, not just this curve, so asking for further curves at the same
        // time reads no more of the stream.
        SeekStreamedClipFrom(clip.m_StreamedClip, memory, time);
        if (memory.m_StreamedCache == nullptr || index >= memory.m_StreamedCurveCount)
            return 0.0f;
        return EvaluateKey(memory.m_StreamedCache[index], time);
    }
    // Cannot wrap, since index is at least streamed here. With 4 streamed and 3 dense curves,
    // index 5 is dense curve 1 and index 8 is constant 1.
    const uint32_t denseIndex = index - streamed;
    const uint32_t dense = GetDenseCurveCount(clip);
    if (denseIndex < dense)
        return SampleDenseCurve(clip.m_DenseClip, denseIndex, time);
    const uint32_t constantIndex = denseIndex - dense;
    // The memory's constant count limits the index as well, so a memory created for a smaller
    // total hides the constants beyond it, as in EvaluateClip.
    if (constantIndex >= GetConstantCurveCount(clip) || constantIndex >= memory.m_ConstantCurveCount || clip.m_ConstantClip.data.IsNull())
        return 0.0f;
    return clip.m_ConstantClip.data[constantIndex];
}
