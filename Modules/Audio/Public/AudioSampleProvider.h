// AudioSampleProvider: one audio track of a video played through an AudioSource. The video side
// writes interleaved float frames into a ring; a "Video Audio" DSP unit played on the source
// drains it on the mixer thread, fading out where the ring runs dry or a skip drops buffered
// sound and fading in where sound resumes, so that no click reaches the mix.
#pragma once

#include "Modules/Audio/Kit/AudioKitTypes.h"
#include "Modules/Audio/Public/AudioList.h"
#include "Modules/Audio/Public/sound/SoundChannel.h"
#include "Runtime/Memory/MemoryLabels.h"

#include <atomic>
#include <cstdint>

class AudioSource;

// A single-producer single-consumer ring of float frames. Positions are byte counters that only
// grow and are compared modulo 2^32; a position's place is position & (capacity - 1).
class SampleRingBuffer
{
public:
    // capacityBytes a power of two; the data under label "Audio", alignment 16.
    SampleRingBuffer(uint32_t capacityBytes, uint32_t channels);
    ~SampleRingBuffer();
    SampleRingBuffer(const SampleRingBuffer&) = delete;
    SampleRingBuffer& operator=(const SampleRingBuffer&) = delete;

    bool IsValid() const { return m_Data != nullptr; }
    uint32_t GetCapacity() const { return m_Capacity; }
    uint32_t GetChannels() const { return m_Channels; }
    // Bytes buffered.
    uint32_t Available() const;
    // The writer (video side): whole frames, never more than the free room; the frames written.
    uint32_t Write(const float* frames, uint32_t frameCount);
    // The reader: whole frames up to count floats; the floats copied.
    uint32_t Read(float* destination, uint32_t count);
    // The reader drops up to frameCount whole frames; the frames dropped.
    uint32_t Drop(uint32_t frameCount);
    uint32_t GetReadPosition() const { return m_Read.load(std::memory_order_acquire); }
    uint32_t GetWritePosition() const { return m_Write.load(std::memory_order_acquire); }
    // Tests start the counters just below the wrap of 2^32.
    void SetPositionsForTests(uint32_t position);

private:
    float* m_Data;
    bool m_OwnsData;
    MemLabel m_Label;
    uint32_t m_Capacity;
    uint32_t m_Channels;
    std::atomic<uint32_t> m_Read;
    std::atomic<uint32_t> m_Write;
};

class AudioSampleProvider
{
public:
    // Frames of the fades.
    static constexpr uint32_t kFadeFrames = 64;

    AudioSampleProvider(uint32_t channels, uint32_t sampleRate);
    virtual ~AudioSampleProvider();
    AudioSampleProvider(const AudioSampleProvider&) = delete;
    AudioSampleProvider& operator=(const AudioSampleProvider&) = delete;

    // The largest power of two not above 8 x channels x rate - 1 bytes (one to two seconds).
    static uint32_t RingCapacityFor(uint32_t channels, uint32_t sampleRate);

    // Makes the unit and its paused-then-started channel; false when the kit makes none.
    bool CreateDSPAndChannel(FMOD::System* system);
    // Stops the channel and releases the unit.
    void Stop();
    // Drops everything buffered: the reader fades the old sound out over the next block.
    void SkipAll();
    // The video side's writes.
    uint32_t Write(const float* frames, uint32_t frameCount) { return m_Ring.Write(frames, frameCount); }

    // Fills a block of frames x channels floats (mixer thread).
    void Fill(float* out, uint32_t frames);
    static FMOD_RESULT ReadCallback(FMOD_DSP_STATE* state, float* in, float* out, unsigned int length, int inChannels, int outChannels);

    const SoundChannel& GetChannel() const { return m_Channel; }
    FMOD::DSP* GetDSP() const { return m_Dsp; }
    uint32_t GetChannelCount() const { return m_ChannelCount; }
    uint32_t GetSampleRate() const { return m_SampleRate; }
    SampleRingBuffer& GetRing() { return m_Ring; }
    bool IsDetached() const { return m_Detached; }
    void SetDetached() { m_Detached = true; }
    uint32_t GetPendingSkip() const { return m_PendingSkip.load(std::memory_order_acquire); }
    bool NeedsFadeIn() const { return m_NeedsFadeIn.load(std::memory_order_relaxed); }

    AudioListNode<AudioSampleProvider> m_ListNode;

private:
    void FadeIn(float* frames, uint32_t count);
    void FadeOut(float* frames, uint32_t count);

    uint32_t m_ChannelCount;
    SampleRingBuffer m_Ring;
    bool m_Detached;
    FMOD::DSP* m_Dsp;
    SoundChannel m_Channel;
    uint32_t m_SampleRate;
    std::atomic<uint32_t> m_PendingSkip;
    // Only the reader touches it; atomic because tests look at it from the main thread.
    std::atomic<bool> m_NeedsFadeIn;
};

// The raised-cosine rise of the fades: 64 gains from 0 towards 1.
const float* GetSampleProviderFadeRamp();
