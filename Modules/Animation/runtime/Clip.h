// A clip's float curves in their three encodings (a forward-read stream of cubic keys, uniformly
// sampled dense frames, constant values) with the value constant that names them, the
// per-instance sampling records (ClipMemory with its streamed key cache, ClipOutput), their
// creation and release, the sampling kernels and the whole-clip and one-curve evaluations.
// Curves are numbered streamed first, then dense, then constant. The stored forms of Clip are
// the clip asset's (Modules/Animation/clips/ClipMuscleConstantTransfer.h).
#pragma once

#include "Runtime/Serialization/OffsetPtr.h"

#include <cstdint>

class AnimationAllocator;
struct ValueArrayConstant;

// The key stream: frames of {time, key count, key count x {curve index, c0, c1, c2, c3}}, in
// increasing time; a key starts its curve's cubic ((c0 x + c1) x + c2) x + c3 at the frame time.
struct StreamedClip
{
    uint32_t m_DataCount = 0;
    OffsetPtr<uint32_t> data;
    uint32_t curveCount = 0;
};

// Samples frame-major: (frame f, curve c) at f * m_CurveCount + c.
struct DenseClip
{
    int32_t m_FrameCount = 0;
    uint32_t m_CurveCount = 0;
    float m_SampleRate = 0.0f;
    float m_BeginTime = 0.0f;
    uint32_t m_SampleArrayCount = 0;
    OffsetPtr<float> m_SampleArray;
};

struct ConstantClip
{
    uint32_t m_DataCount = 0;
    OffsetPtr<float> data;
};

struct Clip
{
    StreamedClip m_StreamedClip;
    DenseClip m_DenseClip;
    ConstantClip m_ConstantClip;
    OffsetPtr<ValueArrayConstant> m_Binding;
};

static_assert(sizeof(StreamedClip) == 12 && sizeof(DenseClip) == 24 && sizeof(ConstantClip) == 8, "the clip parts' blob layouts");
static_assert(sizeof(Clip) == 48 && alignof(Clip) == 4, "a clip is its three parts and the binding");

// The segment a streamed curve is on: its key time and cubic coefficients.
struct StreamedCurveKey
{
    float time;
    float coefficients[4];
};
static_assert(sizeof(StreamedCurveKey) == 20, "cache entries are five floats");

// The only mutable state of sampling: the streamed cache and how far the stream was read.
struct ClipMemory
{
    StreamedCurveKey* m_StreamedCache = nullptr;
    uint32_t m_StreamedCurveCount = 0;
    // The time the cache was advanced to; minus infinity when reset.
    float m_Time = 0.0f;
    // Byte offset of the first frame not yet read.
    uint32_t m_ReadOffset = 0;
    uint32_t m_ConstantCurveCount = 0;
};

// One float per curve. The count bounds every write of the evaluation.
struct ClipOutput
{
    float* m_Values = nullptr;
    uint32_t m_ValueCount = 0;
};

struct ClipInput
{
    float m_Time = 0.0f;
};

inline uint32_t GetStreamedCurveCount(const Clip& clip) { return clip.m_StreamedClip.curveCount; }
inline uint32_t GetDenseCurveCount(const Clip& clip) { return clip.m_DenseClip.m_CurveCount; }
inline uint32_t GetConstantCurveCount(const Clip& clip) { return clip.m_ConstantClip.m_DataCount; }
// The sum of the three counts, saturated at 0xFFFFFFFF.
uint32_t GetTotalCurveCount(const Clip& clip);

// Records. Every operation takes the allocator last; releases ignore null.
Clip* CreateClip(AnimationAllocator& allocator);
// The stream, the dense samples and the constant values, then the record.
void DestroyClip(Clip* clip, AnimationAllocator& allocator);
ClipMemory* CreateClipMemory(const Clip& clip, AnimationAllocator& allocator);
// The constant count is the total minus the streamed and dense counts, 0 when that is negative.
ClipMemory* CreateClipMemoryForCurveCount(const Clip& clip, uint32_t totalCurveCount, AnimationAllocator& allocator);
// The same counts with an empty cache: the clone samples from scratch.
ClipMemory* CloneClipMemory(const ClipMemory& memory, AnimationAllocator& allocator);
void DestroyClipMemory(ClipMemory* memory, AnimationAllocator& allocator);
ClipOutput* CreateClipOutput(const Clip& clip, AnimationAllocator& allocator);
ClipOutput* CreateClipOutputForCount(uint32_t count, AnimationAllocator& allocator);
void DestroyClipOutput(ClipOutput* output, AnimationAllocator& allocator);

// The streamed cache of a memory: curveCount zeroed keys (none for 0), the time reset.
void InitStreamedCache(const StreamedClip& clip, ClipMemory& memory, AnimationAllocator& allocator);
void InitStreamedCacheLike(const ClipMemory& other, ClipMemory& memory, AnimationAllocator& allocator);
void FreeStreamedCache(ClipMemory& memory, AnimationAllocator& allocator);
void FreeStreamedClipData(StreamedClip& clip, AnimationAllocator& allocator);
void FreeDenseClipSamples(DenseClip& clip, AnimationAllocator& allocator);

// Reads the frames from the memory's offset whose time is at most t into the cache. The read
// ends at the last whole frame of the wordCount words; keys of curves the cache does not hold
// are skipped.
void SeekStreamedClip(const uint32_t* stream, uint32_t wordCount, ClipMemory& memory, float t);
// Nothing when t is the cached time; an earlier t restarts from the first frame.
void SeekStreamedClipFrom(const StreamedClip& clip, ClipMemory& memory, float t);
// The seek, then every cached curve's cubic at t into values (m_StreamedCurveCount floats).
void SampleStreamedClip(const StreamedClip& clip, ClipMemory& memory, float t, float* values);
// All m_CurveCount curves, linearly between the two frames around t (extrapolated before the
// first). Nothing is written for a clip without frames or with fewer samples than frames x curves.
void SampleDenseClip(const DenseClip& clip, float t, float* values);
// One curve; 0 when the clip cannot be sampled or the curve is beyond its count.
float SampleDenseCurve(const DenseClip& clip, uint32_t curve, float t);

// The constant part.
void InitializeConstantClip(ConstantClip& clip, uint32_t count, AnimationAllocator& allocator);
// The first count values, at most as many as the clip holds.
void SampleConstantClip(const ConstantClip& clip, uint32_t count, float* output);
void ReleaseConstantClip(ConstantClip& clip, AnimationAllocator& allocator);
// In place: count entries {0, type, i}.
void InitializeValueArrayConstant(ValueArrayConstant& constant, uint32_t type, uint32_t count, AnimationAllocator& allocator);

// Streamed, then dense, then constant values into the output, at most its count.
void EvaluateClip(const Clip& clip, const ClipInput& input, ClipMemory& memory, ClipOutput& output);
// One curve at the time; 0 for an index beyond the curves the clip and memory hold.
float EvaluateClipCurve(const Clip& clip, float time, ClipMemory& memory, uint32_t index);
