// The sample provider of video sound: its ring of float frames, the fill of each mixer block with
// the fades, the "Video Audio" unit and its channel, and the AudioSource operations that create,
// re-attach and remove providers.
#include "Modules/Audio/Public/AudioSampleProvider.h"

#include "Modules/Audio/Kit/AudioKit.h"
#include "Modules/Audio/Public/AudioKitResult.h"
#include "Modules/Audio/Public/AudioManager.h"
#include "Modules/Audio/Public/AudioSource.h"
#include "Runtime/Memory/Allocation.h"

#include <cmath>
#include <cstring>
#include <new>

namespace
{
// Feeds float frames to FMOD through a ring with one writer and one reader. Write puts frames in;
// the mixer calls ReadCallback, which finds the provider in the unit's user data, and Fill takes
// frames out and smooths starts, skips and shortages with fades. The read and write counters run
// freely in bytes and are masked just for indexing. m_PendingSkip carries skip requests to Fill,
// and m_NeedsFadeIn remembers that the next sound must rise from silence. AudioSource makes and
// links providers, and has to stop one before freeing it.
const char* const kUnit = "Modules/Audio/Public/AudioSampleProvider";

// A raised cosine over the fade length: with 64 entries, gains[0] is 0, gains[32] is 0.5 and
// gains[63] is about 0.9994.
struct FadeRamp
{
    float gains[AudioSampleProvider::kFadeFrames];
    FadeRamp()
    {
        const double pi = 3.14159265358979323846;
        for (uint32_t i = 0; i < AudioSampleProvider::kFadeFrames; ++i)
            gains[i] = float(0.5 - 0.5 * std::cos(double(i) * pi / double(AudioSampleProvider::kFadeFrames)));
    }
};

// The gain at x (0 <= x < 64) of the ramp, or of its mirror for a fade-out.
float RampGain(const float* ramp, float x, float step, bool mirrored)
{
    const uint32_t last = AudioSampleProvider::kFadeFrames - 1;
    uint32_t i = uint32_t(x);
    if (i > last)
        i = last;
    uint32_t next = uint32_t(x + step);
    if (next > last)
        next = last;
    // Read backwards, the same table falls from about 0.9994 to 0, so a fade-out needs no table of
    // its own.
    const float a = mirrored ? ramp[last - i] : ramp[i];
    const float b = mirrored ? ramp[last - next] : ramp[next];
    return a + (x - float(i)) * (b - a);
}
}

const float* GetSampleProviderFadeRamp()
{
    // Made once, on first use, even when two threads ask together.
    static const FadeRamp ramp;
    return ramp.gains;
}

// ---- the ring ----

SampleRingBuffer::SampleRingBuffer(uint32_t capacityBytes, uint32_t channels)
    : m_Data(nullptr), m_OwnsData(true), m_Label(kMemAudio), m_Capacity(capacityBytes), m_Channels(channels == 0 ? 1 : channels), m_Read(0), m_Write(0)
{
    if (m_Capacity != 0)
        m_Data = static_cast<float*>(KavriMallocAligned(m_Capacity, m_Label, 16, __FILE__, __LINE__));
    // A capacity of zero and a failed allocation end in the same state, in which Write and Read
    // return 0. Other capacities must be powers of two, because positions are masked with capacity
    // - 1.
    if (m_Data == nullptr)
        m_Capacity = 0;
}

SampleRingBuffer::~SampleRingBuffer()
{
    if (m_OwnsData && m_Data != nullptr)
        KavriFree(m_Data, m_Label);
}

void SampleRingBuffer::SetPositionsForTests(uint32_t position)
{
    m_Read.store(position, std::memory_order_relaxed);
    m_Write.store(position, std::memory_order_relaxed);
}

uint32_t SampleRingBuffer::Available() const
{
    // The result is in bytes. Unsigned subtraction stays right when the write counter has wrapped:
    // 16 - 0xFFFFFFF0 is 32.
    return m_Write.load(std::memory_order_acquire) - m_Read.load(std::memory_order_acquire);
}

uint32_t SampleRingBuffer::Write(const float* frames, uint32_t frameCount)
{
    if (m_Data == nullptr || frames == nullptr)
        return 0;
    const uint32_t frameBytes = 4u * m_Channels;
    // The acquire pairs with the release in Read and Drop, so the room counted below has really
    // been given up by the reader. The own counter can be loaded relaxed, since the writer alone
    // advances it.
    const uint32_t read = m_Read.load(std::memory_order_acquire);
    const uint32_t write = m_Write.load(std::memory_order_relaxed);
    // Never past read + capacity: whole frames that fit into the free room.
    const uint32_t room = m_Capacity - (write - read);
    const uint32_t count = frameCount < room / frameBytes ? frameCount : room / frameBytes;
    const uint32_t bytes = count * frameBytes;
    const uint32_t place = write & (m_Capacity - 1);
    // Splits the copy at the end of the ring: 16 bytes at place 56 of 64 become 8 there and 8 at
    // the start.
    const uint32_t first = bytes < m_Capacity - place ? bytes : m_Capacity - place;
    uint8_t* data = reinterpret_cast<uint8_t*>(m_Data);
    std::memcpy(data + place, frames, first);
    std::memcpy(data, reinterpret_cast<const uint8_t*>(frames) + first, bytes - first);
    // Published after the copies, so a reader that sees the new counter also sees the frames.
    m_Write.store(write + bytes, std::memory_order_release);
    return count;
}

// Counts and returns floats, while Write and Drop work in frames; a count that is not a multiple
// of the channels is rounded down.
uint32_t SampleRingBuffer::Read(float* destination, uint32_t count)
{
    if (m_Data == nullptr || destination == nullptr)
        return 0;
    const uint32_t frameBytes = 4u * m_Channels;
    const uint32_t read = m_Read.load(std::memory_order_relaxed);
    const uint32_t available = m_Write.load(std::memory_order_acquire) - read;
    uint32_t frames = available / frameBytes;
    if (frames > count / m_Channels)
        frames = count / m_Channels;
    const uint32_t bytes = frames * frameBytes;
    // A frame may lie across the end of the ring (its size need not divide the capacity): both
    // of its parts are copied, so the channels stay in place.
    const uint32_t place = read & (m_Capacity - 1);
    const uint32_t first = bytes < m_Capacity - place ? bytes : m_Capacity - place;
    const uint8_t* data = reinterpret_cast<const uint8_t*>(m_Data);
    std::memcpy(destination, data + place, first);
    std::memcpy(reinterpret_cast<uint8_t*>(destination) + first, data, bytes - first);
    m_Read.store(read + bytes, std::memory_order_release);
    return frames * m_Channels;
}

// Moves the read counter without copying, so it belongs to the reading side, as Read does; calling
// it from another thread would race on m_Read.
uint32_t SampleRingBuffer::Drop(uint32_t frameCount)
{
    const uint32_t frameBytes = 4u * m_Channels;
    const uint32_t read = m_Read.load(std::memory_order_relaxed);
    const uint32_t available = (m_Write.load(std::memory_order_acquire) - read) / frameBytes;
    const uint32_t frames = frameCount < available ? frameCount : available;
    m_Read.store(read + frames * frameBytes, std::memory_order_release);
    return frames;
}

// ---- the provider ----

uint32_t AudioSampleProvider::RingCapacityFor(uint32_t channels, uint32_t sampleRate)
{
    // Two seconds of 4-byte floats. For 2 channels at 48000 this is 768000, and the largest power
    // of two below it, 524288 bytes, holds 65536 frames or about 1.37 seconds.
    const uint64_t limit = 8ull * uint64_t(channels) * uint64_t(sampleRate);
    if (limit < 2)
        return 0;
    uint64_t capacity = 1;
    while (capacity * 2 <= limit - 1 && capacity * 2 <= 0x80000000ull)
        capacity *= 2;
    return uint32_t(capacity);
}

AudioSampleProvider::AudioSampleProvider(uint32_t channels, uint32_t sampleRate)
    : m_ListNode(this)
    , m_ChannelCount(channels)
    , m_Ring(RingCapacityFor(channels, sampleRate), channels)
    , m_Detached(false)
    , m_Dsp(nullptr)
    , m_SampleRate(sampleRate)
    , m_PendingSkip(0)
    , m_NeedsFadeIn(true)
{
}

AudioSampleProvider::~AudioSampleProvider()
{
    // The unit is not released here; Stop has to run first, because a live unit's user data points
    // to this object.
    m_ListNode.Unlink();
    m_Channel = SoundChannel();
}

bool AudioSampleProvider::CreateDSPAndChannel(FMOD::System* system)
{
    if (system == nullptr || !m_Ring.IsValid() || m_ChannelCount == 0 || m_ChannelCount > 16)
        return false;
    FMOD_DSP_DESCRIPTION description;
    std::memset(&description, 0, sizeof(description));
    std::strncpy(description.name, "Video Audio", sizeof(description.name) - 1);
    description.channels = int(m_ChannelCount);
    description.read = ReadCallback;
    // ReadCallback gets the provider from here, so the object must stay at its address until the
    // unit is released.
    description.userdata = this;
    FMOD::DSP* dsp = nullptr;
    FMOD_RESULT result = system->createDSP(&description, &dsp);
    if (result != FMOD_OK)
        CheckFMODResult(result, __LINE__, "system->createDSP(&dspDesc, &customdsp)", kUnit);
    if (dsp == nullptr)
        return false;
    FMOD::Channel* channel = nullptr;
    // Started paused (the third argument), so mode, rate and the instance are in place before it
    // can be heard.
    result = system->playDSP(FMOD_CHANNEL_FREE, dsp, true, &channel);
    if (result != FMOD_OK)
        CheckFMODResult(result, __LINE__, "system->playDSP(FMOD_CHANNEL_FREE, customdsp, true, &customchannel)", kUnit);
    if (channel == nullptr)
    {
        dsp->release();
        return false;
    }
    result = channel->setMode(FMOD_SOFTWARE | FMOD_3D | FMOD_LOOP_NORMAL);
    if (result != FMOD_OK)
        CheckFMODResult(result, __LINE__, "customchannel->setMode(mode)", kUnit);
    result = channel->setFrequency(float(m_SampleRate));
    if (result != FMOD_OK)
        CheckFMODResult(result, __LINE__, "customchannel->setFrequency(m_SampleRate)", kUnit);
    m_Dsp = dsp;
    m_Channel = SoundChannel::Create(SoundHandle(), true);
    SoundChannelInstance* instance = m_Channel.GetInstance();
    if (instance == nullptr)
    {
        // No instance holds the channel, so Stop could not reach it and it is stopped directly;
        // Stop then releases the unit through m_Dsp.
        channel->stop();
        Stop();
        return false;
    }
    instance->SetFMODChannel(channel);
    instance->m_Paused = false;
    instance->UpdatePauseState();
    return true;
}

void AudioSampleProvider::Stop()
{
    // The channel goes first, so the unit is no longer playing when it is released. The empty
    // channel and null pointer left behind give a second call nothing to do.
    if (SoundChannelInstance* instance = m_Channel.GetInstance())
        instance->Stop();
    m_Channel = SoundChannel();
    if (m_Dsp != nullptr)
    {
        const FMOD_RESULT result = m_Dsp->release();
        if (result != FMOD_OK)
            CheckFMODResult(result, __LINE__, "m_Dsp->release()", kUnit);
        m_Dsp = nullptr;
    }
}

void AudioSampleProvider::SkipAll()
{
    // Only asks for the skip; Fill carries it out, so m_Read keeps its single owner. Bytes are
    // turned into frames here.
    m_PendingSkip.fetch_add(m_Ring.Available() / (4u * m_Ring.GetChannels()), std::memory_order_acq_rel);
}

void AudioSampleProvider::FadeIn(float* frames, uint32_t count)
{
    if (count == 0)
        return;
    const float* ramp = GetSampleProviderFadeRamp();
    const uint32_t channels = m_Ring.GetChannels();
    // Fits the whole ramp to the frames at hand: 64 frames give a step of 1, 32 a step of 2.
    const float step = float(kFadeFrames) / float(count);
    for (uint32_t j = 0; j < count; ++j)
    {
        const float gain = RampGain(ramp, float(j) * step, step, false);
        for (uint32_t c = 0; c < channels; ++c)
            frames[size_t(j) * channels + c] *= gain;
    }
}

void AudioSampleProvider::FadeOut(float* frames, uint32_t count)
{
    if (count == 0)
        return;
    const float* ramp = GetSampleProviderFadeRamp();
    const uint32_t channels = m_Ring.GetChannels();
    const float step = float(kFadeFrames) / float(count);
    for (uint32_t j = 0; j < count; ++j)
    {
        const float gain = RampGain(ramp, float(j) * step, step, true);
        for (uint32_t c = 0; c < channels; ++c)
            frames[size_t(j) * channels + c] *= gain;
    }
    // Whatever follows a fade-out starts from silence, so the next frames have to be faded in.
    m_NeedsFadeIn.store(true, std::memory_order_relaxed);
}

void AudioSampleProvider::Fill(float* out, uint32_t frames)
{
    const uint32_t channels = m_Ring.GetChannels();
    const size_t floats = size_t(frames) * channels;
    if (m_Ring.Available() == 0)
    {
        std::memset(out, 0, floats * sizeof(float));
        return;
    }
    uint32_t start = 0;
    const uint32_t skip = m_PendingSkip.load(std::memory_order_acquire);
    if (skip > 0)
    {
        // The old sound ends smoothly at the start of the block, then the rest of it is dropped.
        const uint32_t fadeFrames = std::min(std::min(skip, kFadeFrames), frames);
        // With 1000 queued frames to skip and a block of 512, 64 are read and faded, 936 are
        // dropped, and the other 448 of the block are left for newer sound.
        const uint32_t got = m_Ring.Read(out, fadeFrames * channels) / channels;
        FadeOut(out, got);
        start = got;
        const uint32_t dropped = m_Ring.Drop(skip - got);
        // Subtracts what was removed instead of storing 0, so a request added meanwhile by SkipAll
        // is kept.
        m_PendingSkip.fetch_sub(got + dropped, std::memory_order_acq_rel);
    }
    else if (m_NeedsFadeIn.load(std::memory_order_relaxed))
    {
        // A start from silence leads with up to 64 silent frames; the fade-in is applied to the
        // frames after them.
        start = std::min(kFadeFrames, frames);
        std::memset(out, 0, size_t(start) * channels * sizeof(float));
    }
    float* remainder = out + size_t(start) * channels;
    const uint32_t wanted = frames - start;
    const uint32_t got = m_Ring.Read(remainder, wanted * channels) / channels;
    if (got > 0 && m_NeedsFadeIn.load(std::memory_order_relaxed))
    {
        FadeIn(remainder, std::min(got, kFadeFrames));
        m_NeedsFadeIn.store(false, std::memory_order_relaxed);
    }
    // Available is in bytes, so 4 * channels is one frame. A full block that leaves the ring
    // without another frame is faded too, since the next block may have nothing to play.
    if (got == wanted && m_Ring.Available() >= 4u * channels)
        return;
    // Running dry: the last frames fade out and the rest of the block is silent.
    const uint32_t fade = std::min(got, kFadeFrames);
    // If 300 of 512 wanted frames came, 236 to 299 fade and 300 to 511 are zeroed.
    FadeOut(remainder + size_t(got - fade) * channels, fade);
    std::memset(remainder + size_t(got) * channels, 0, size_t(wanted - got) * channels * sizeof(float));
}

FMOD_RESULT AudioSampleProvider::ReadCallback(FMOD_DSP_STATE* state, float* in, float* out, unsigned int length, int inChannels, int outChannels)
{
    (void)in;
    (void)inChannels;
    FMOD::DSP* dsp = reinterpret_cast<FMOD::DSP*>(state->instance);
    void* data = nullptr;
    const FMOD_RESULT result = dsp->getUserData(&data);
    if (result != FMOD_OK)
        CheckFMODResult(result, __LINE__, "dsp->getUserData((void**)&data)", kUnit);
    AudioSampleProvider* provider = static_cast<AudioSampleProvider*>(data);
    // Fill writes as many floats per frame as the ring has channels, so a different outChannels
    // would misplace or overrun the output; such a block is silent instead.
    if (provider == nullptr || uint32_t(outChannels) != provider->m_Ring.GetChannels())
    {
        std::memset(out, 0, sizeof(float) * length * unsigned(outChannels > 0 ? outChannels : 0));
        return FMOD_OK;
    }
    provider->Fill(out, length);
    return FMOD_OK;
}

// ---- the source's side ----

AudioSampleProvider* AudioSource::CreateVideoSampleProvider(uint32_t channels, uint32_t sampleRate)
{
    AudioManager* manager = GetAudioManagerIfExists();
    if (manager == nullptr || manager->IsAudioDisabled() || manager->GetFMODSystem() == nullptr)
        return nullptr;
    // Comes before the provider is connected, because m_dryGroup is read below.
    SetupGroups();
    void* memory = KavriMallocAligned(sizeof(AudioSampleProvider), kMemVideo, 16, __FILE__, __LINE__);
    if (memory == nullptr)
        return nullptr;
    AudioSampleProvider* provider = new (memory) AudioSampleProvider(channels, sampleRate);
    if (!provider->CreateDSPAndChannel(manager->GetFMODSystem()))
    {
        // Placement new needs the destructor call and the free by hand, with the label used for
        // the allocation.
        provider->~AudioSampleProvider();
        KavriFree(provider, kMemVideo);
        return nullptr;
    }
    m_SampleProviders.PushBack(provider->m_ListNode);
    if (SoundChannelInstance* channel = provider->GetChannel().GetInstance())
        channel->setChannelGroup(m_dryGroup);
    if (m_wetGroup != nullptr)
        ApplyFilters();
    ApplyAllParameters();
    ApplyParametersToChannel(provider->GetChannel());
    CopyMatricesIntoPluginRecords();
    manager->AddAudioSource(this);
    return provider;
}

void AudioSource::RemoveVideoSampleProvider(AudioSampleProvider* provider)
{
    if (provider == nullptr)
        return;
    // The mixer can call into the provider until the unit is released, so this precedes the
    // destructor and the free.
    provider->Stop();
    provider->m_ListNode.Unlink();
    provider->~AudioSampleProvider();
    KavriFree(provider, kMemVideo);
    ReleaseFilterDSPsIfIdle(false);
}

void AudioSource::ReattachSampleProviders()
{
    if (m_SampleProviders.Empty())
        return;
    SetupGroups();
    for (AudioListNode<AudioSampleProvider>* node = m_SampleProviders.First(); node != nullptr; node = m_SampleProviders.After(node))
        if (node->owner->GetChannel().IsValid())
        {
            SoundChannelInstance* channel = node->owner->GetChannel().GetInstance();
            channel->setChannelGroup(m_dryGroup);
            ApplyParametersToChannel(node->owner->GetChannel());
            // The instance is looked up again after the parameters were applied, and muting is
            // skipped if it is gone.
            if (SoundChannelInstance* live = node->owner->GetChannel().GetInstance())
                live->setMute(Mute);
        }
    if (m_wetGroup != nullptr)
        ApplyFilters();
    ApplyAllParameters();
    CopyMatricesIntoPluginRecords();
}
