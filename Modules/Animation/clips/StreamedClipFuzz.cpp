// Fuzz entry for a clip's curves: byte 0 bit 7 picks big-endian data, its low bits the curve total
// of a second sampling memory; bytes 1 to 16 are four
// sampling times (raw floats); the rest is the stream form of a clip (key stream, dense frames,
// constants, binding), read into a block allocator and sampled at the times, whole and curve by
// curve, with memories made for the clip's own and for other curve totals.
#include "Modules/Animation/clips/ClipMuscleConstantTransfer.h"
#include "Modules/Animation/runtime/AnimationConstantFuzzTargets.h"
#include "Runtime/Serialization/StreamReadTransfer.h"

#include <cstdint>
#include <cstring>
#include <new>

namespace
{
    // The sampling records would be sized by the data alone beyond this.
    constexpr uint32_t kMostCurves = 4096;

    void Sample(const Clip& clip, const float (&times)[4], uint32_t memoryTotal, AnimationAllocator& allocator)
    {
        const uint32_t total = GetTotalCurveCount(clip);
        if (total > kMostCurves)
            return;
        ClipMemory* memory = CreateClipMemory(clip, allocator);
        ClipMemory* curveMemory = CreateClipMemoryForCurveCount(clip, memoryTotal, allocator);
        ClipOutput* output = CreateClipOutput(clip, allocator);
        ClipOutput* shortOutput = CreateClipOutputForCount(total / 2, allocator);
        if (memory == nullptr || curveMemory == nullptr || output == nullptr || shortOutput == nullptr)
            return;
        for (float time : times)
        {
            ClipInput input;
            input.m_Time = time;
            EvaluateClip(clip, input, *memory, *output);
            EvaluateClip(clip, input, *curveMemory, *shortOutput);
            for (uint32_t curve = 0; curve < total + 2; ++curve)
                EvaluateClipCurve(clip, time, *curveMemory, curve);
            SampleDenseCurve(clip.m_DenseClip, 0, time);
        }
        ClipMemory* clone = CloneClipMemory(*memory, allocator);
        if (clone != nullptr)
        {
            ClipInput input;
            input.m_Time = times[3];
            EvaluateClip(clip, input, *clone, *output);
        }
    }

    template<class Reader>
    void ReadAndSample(uint32_t memoryTotal, const uint8_t* data, size_t size)
    {
        float times[4];
        memcpy(times, data, sizeof(times));
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        AnimationConstantFuzz::CopyBytes(data + sizeof(times), size - sizeof(times), bytes);
        BlobAllocator allocator(kMemAnimation);
        AnimationConstantFuzz::Root<Clip>* root = AnimationConstantFuzz::NewRoot<Clip>(allocator);
        AnimationConstantFuzz::ReadStreamRoot<Reader>(*root, bytes, allocator);
        if (!root->m_Data.IsNull())
            Sample(*root->m_Data, times, memoryTotal, allocator);
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 + 16 + 1)
        return 0;
    // The low bits: the curve total of a second memory.
    const uint32_t memoryTotal = data[0] & 0x7F;
    if ((data[0] & 0x80) != 0)
        ReadAndSample<StreamReadTransferSwapped>(memoryTotal, data + 1, size - 1);
    else
        ReadAndSample<StreamReadTransfer>(memoryTotal, data + 1, size - 1);
    return 0;
}
