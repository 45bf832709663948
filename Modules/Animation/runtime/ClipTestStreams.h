// Test, fuzz and benchmark helpers: clips built from key streams, dense frames and constants
// written out in the test, so that sampling is checked against values the test chose.
#pragma once

#include "Modules/Animation/runtime/Clip.h"
#include "Modules/Animation/runtime/ValueArray.h"
#include "Runtime/Serialization/AnimationAllocator.h"

#include <cstring>
#include <new>
#include <vector>

namespace ClipTestStreams
{
    // Takes five words once written out: the curve number, then the four floats in order.
    struct Key
    {
        uint32_t curve;
        float c0, c1, c2, c3;
    };

    struct StreamFrame
    {
        float time;
        std::vector<Key> keys;
    };

    typedef std::vector<StreamFrame> Stream;

    // Copies the bit pattern, so 1.0f becomes 0x3F800000; a plain conversion would give 1. memcpy
    // does this without breaking aliasing rules.
    inline uint32_t FloatWord(float value)
    {
        uint32_t word;
        memcpy(&word, &value, 4);
        return word;
    }

    // Each frame is written as its time, its key count and then its keys. A frame with two keys
    // takes 2 + 2 * 5 = 12 words, and one without keys still takes two.
    inline std::vector<uint32_t> StreamWords(const Stream& stream)
    {
        std::vector<uint32_t> words;
        for (const StreamFrame& frame : stream)
        {
            words.push_back(FloatWord(frame.time));
            words.push_back(uint32_t(frame.keys.size()));
            for (const Key& key : frame.keys)
            {
                words.push_back(key.curve);
                for (float c : {key.c0, key.c1, key.c2, key.c3})
                    words.push_back(FloatWord(c));
            }
        }
        return words;
    }

    // The copy belongs to the allocator, not to the vector. It is a byte copy with alignment 4, so
    // T must be trivially copyable and need no stricter alignment; the helpers here use uint32_t
    // and float.
    template<class T>
    T* CopyToAllocator(const std::vector<T>& values, AnimationAllocator& allocator)
    {
        // An empty vector gives null, so no zero-sized block is requested and the matching count
        // is 0.
        if (values.empty())
            return nullptr;
        T* copy = static_cast<T*>(allocator.Allocate(sizeof(T) * values.size(), 4));
        memcpy(copy, values.data(), sizeof(T) * values.size());
        return copy;
    }

    inline void SetStream(Clip& clip, const Stream& stream, uint32_t curveCount, AnimationAllocator& allocator)
    {
        const std::vector<uint32_t> words = StreamWords(stream);
        clip.m_StreamedClip.data.Set(CopyToAllocator(words, allocator));
        // Counts 32-bit words, not bytes, frames or keys.
        clip.m_StreamedClip.m_DataCount = uint32_t(words.size());
        // The curve count is passed in and not derived from the keys, so it must cover each curve
        // number the stream uses.
        clip.m_StreamedClip.curveCount = curveCount;
    }

    // Sample (frame f, curve c) = 10 f + c + 0.5 c f.
    inline void SetDense(Clip& clip, int32_t frames, uint32_t curves, float sampleRate, float beginTime, AnimationAllocator& allocator)
    {
        std::vector<float> samples;
        for (int32_t f = 0; f < frames; ++f)
        {
            // Curves vary fastest, so curve c of frame f sits at f * curves + c. Frame 2 of curve
            // 1 holds 20 + 1 + 1 = 22. The product term gives each curve its own slope, 10 + 0.5c
            // per frame, so mixed-up curves show.
            for (uint32_t c = 0; c < curves; ++c)
                samples.push_back(10.0f * float(f) + float(c) + 0.5f * float(c) * float(f));
        }
        clip.m_DenseClip.m_FrameCount = frames;
        clip.m_DenseClip.m_CurveCount = curves;
        clip.m_DenseClip.m_SampleRate = sampleRate;
        clip.m_DenseClip.m_BeginTime = beginTime;
        clip.m_DenseClip.m_SampleArray.Set(CopyToAllocator(samples, allocator));
        clip.m_DenseClip.m_SampleArrayCount = uint32_t(samples.size());
    }

    inline Clip* MakeStreamedClip(const Stream& stream, uint32_t curveCount, AnimationAllocator& allocator)
    {
        // Only the streamed part is filled; the other parts stay as CreateClip leaves them.
        Clip* clip = CreateClip(allocator);
        SetStream(*clip, stream, curveCount, allocator);
        return clip;
    }

    inline Clip* MakeDenseClip(int32_t frames, uint32_t curves, float sampleRate, float beginTime, AnimationAllocator& allocator)
    {
        // The sample count follows from frames times curves, so 11 frames of 7 curves store 77
        // floats.
        Clip* clip = CreateClip(allocator);
        SetDense(*clip, frames, curves, sampleRate, beginTime, allocator);
        return clip;
    }

    // The streamed curves' segments every 0.1 s up to 1 s, with an end frame at 2 s.
    inline Stream RampStream(uint32_t curveCount, float step = 0.1f, float end = 1.0f)
    {
        Stream stream;
        int index = 0;
        // The index is kept beside the time because parity and key values need a whole number,
        // which repeated float addition cannot supply. With the defaults it runs from 0 to 9.
        for (float t = 0.0f; t < end; t += step, ++index)
        {
            StreamFrame frame{t, {}};
            for (uint32_t c = 0; c < curveCount; ++c)
            {
                // The first frame keys every curve so that each has a segment from the start.
                // Later frames alternate: with two curves, frame 1 keys only curve 1 and frame 2
                // only curve 0, so a segment has to last beyond the next frame.
                if ((index + int(c)) % 2 == 0 || index == 0)
                    frame.keys.push_back(Key{c, 0.5f * float(c), -1.0f, float(index), float(c) + t});
            }
            stream.push_back(frame);
        }
        // Closes the stream one second after the end with a frame that carries no keys.
        stream.push_back(StreamFrame{end + 1.0f, {}});
        return stream;
    }

    // 2 streamed, 3 dense (10 frames at 30 per second) and 4 constant curves, with a binding.
    inline Clip* MakeMixedClip(AnimationAllocator& allocator)
    {
        Clip* clip = CreateClip(allocator);
        // Both arguments must be 2: one decides which curves get keys, the other is what the clip
        // reports.
        SetStream(*clip, RampStream(2), 2, allocator);
        SetDense(*clip, 10, 3, 30.0f, 0.0f, allocator);
        // Has to come before the loop below, which writes through the array it sets up.
        InitializeConstantClip(clip->m_ConstantClip, 4, allocator);
        for (uint32_t c = 0; c < 4; ++c)
            clip->m_ConstantClip.data[c] = 100.0f + float(c);
        // The binding's count must match the clip's total of 2 + 3 + 4 = 9 curves, so change it
        // together with the counts above.
        clip->m_Binding.Set(CreateUniformValueArrayConstant(kValueTypeFloat, 9, allocator));
        return clip;
    }
}
