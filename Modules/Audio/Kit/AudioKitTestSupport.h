// Test support for the audio kit: a system on the manual output, sounds made from floats, and the
// measures the tests read the mix with.
#pragma once

#include "Modules/Audio/Kit/AudioKit.h"
#include "Modules/Audio/Kit/ManualOutput.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

namespace AudioKitTest
{
// Tests build a ManualSystem from these settings, make sounds from float vectors, play them, and
// pull the mix with Step. Step hands back interleaved floats, which the free functions then search
// for edges or measure for level and pitch. Those functions count in frames, so they need the same
// channel count the buffer was made with, which Channels() gives. Failed kit calls are mostly
// recorded through EXPECT, and the helper then runs on.
struct ManualSettings
{
    int rate = 48000;
    unsigned int blockLength = 1024;
    int maxChannels = 64;
    int softwareChannels = 64;
    FMOD_SPEAKERMODE speakerMode = FMOD_SPEAKERMODE_STEREO;
};

// A running system whose output is stepped by hand.
class ManualSystem
{
public:
    explicit ManualSystem(const ManualSettings& settings = ManualSettings()) : m_Settings(settings)
    {
        // A constructor cannot use gtest's fatal ASSERT macros, so each step records its own
        // failure and the next one still runs.
        EXPECT_EQ(FMOD_OK, FMOD::System_Create(&m_System));
        unsigned int handle = 0;
        // Registering yields the handle that setOutputByPlugin needs. The output, format, block
        // size, software channels and speaker mode are all chosen before init, which starts the
        // system with them.
        EXPECT_EQ(FMOD_OK, m_System->registerOutput(AudioKit::GetManualOutputDescription(), &handle));
        EXPECT_EQ(FMOD_OK, m_System->setOutputByPlugin(handle));
        EXPECT_EQ(FMOD_OK, m_System->setSoftwareFormat(settings.rate, FMOD_SOUND_FORMAT_PCMFLOAT, 0, 8, FMOD_DSP_RESAMPLER_LINEAR));
        EXPECT_EQ(FMOD_OK, m_System->setDSPBufferSize(settings.blockLength, 4));
        EXPECT_EQ(FMOD_OK, m_System->setSoftwareChannels(settings.softwareChannels));
        EXPECT_EQ(FMOD_OK, m_System->setSpeakerMode(settings.speakerMode));
        EXPECT_EQ(FMOD_OK, m_System->init(settings.maxChannels, FMOD_INIT_NORMAL, nullptr));
        int channels = 0;
        // The count is read back from the system and not worked out from speakerMode, because Step
        // sizes its buffer by it.
        m_System->getSoftwareFormat(nullptr, nullptr, &channels, nullptr, nullptr, nullptr);
        m_Channels = channels;
    }
    ~ManualSystem()
    {
        if (m_System != nullptr)
            m_System->release();
    }
    // The destructor releases the system, so a copy would release it a second time.
    ManualSystem(const ManualSystem&) = delete;
    ManualSystem& operator=(const ManualSystem&) = delete;

    FMOD::System* operator->() const { return m_System; }
    FMOD::System* Get() const { return m_System; }
    int Channels() const { return m_Channels; }
    unsigned int BlockLength() const { return m_Settings.blockLength; }
    int Rate() const { return m_Settings.rate; }

    // blocks x block length frames of the output's channels.
    std::vector<float> Step(unsigned int blocks)
    {
        // Two blocks of 1024 frames in stereo make 4096 floats.
        std::vector<float> out(size_t(blocks) * m_Settings.blockLength * size_t(m_Channels));
        EXPECT_EQ(FMOD_OK, AudioKit::StepManualOutput(m_System, blocks, out.data()));
        return out;
    }

    uint64_t Clock() const
    {
        unsigned int hi = 0;
        unsigned int lo = 0;
        m_System->getDSPClock(&hi, &lo);
        // The cast comes before the shift, since shifting a 32-bit value by 32 is undefined. With
        // hi 1 and lo 5 the clock is 4294967301.
        return uint64_t(hi) << 32 | lo;
    }

    // A sample of the given floats, in the given format (the values quantised to it).
    FMOD::Sound* MakeSample(const std::vector<float>& interleaved, int channels, int rate, FMOD_SOUND_FORMAT format = FMOD_SOUND_FORMAT_PCMFLOAT,
        FMOD_MODE extraMode = FMOD_LOOP_OFF | FMOD_2D)
    {
        // The size of one sample, which turns the float count into the byte length below: 100
        // stereo frames are 200 floats, so 400 bytes of PCM16.
        const int bytes = format == FMOD_SOUND_FORMAT_PCM8 ? 1 : format == FMOD_SOUND_FORMAT_PCM16 ? 2 : format == FMOD_SOUND_FORMAT_PCM24 ? 3 : 4;
        FMOD_CREATESOUNDEXINFO exinfo;
        std::memset(&exinfo, 0, sizeof(exinfo));
        exinfo.cbsize = sizeof(exinfo);
        exinfo.length = unsigned(interleaved.size() * size_t(bytes));
        exinfo.numchannels = channels;
        exinfo.defaultfrequency = rate;
        exinfo.format = format;
        FMOD::Sound* sound = nullptr;
        EXPECT_EQ(FMOD_OK, m_System->createSound(nullptr, FMOD_OPENUSER | FMOD_CREATESAMPLE | extraMode, &exinfo, &sound));
        if (sound == nullptr)
            return nullptr;
        void* first = nullptr;
        void* second = nullptr;
        unsigned int firstLength = 0;
        unsigned int secondLength = 0;
        // The lock starts at 0 and spans the whole sound, so the loop writes through first alone.
        // Both pointers and lengths go back to unlock.
        EXPECT_EQ(FMOD_OK, sound->lock(0, exinfo.length, &first, &second, &firstLength, &secondLength));
        uint8_t* to = static_cast<uint8_t*>(first);
        for (size_t i = 0; i < interleaved.size(); ++i)
        {
            // Values outside -1 to 1 are clamped first, so the scaled integers below cannot
            // overflow their type.
            const float v = interleaved[i] < -1.0f ? -1.0f : (interleaved[i] > 1.0f ? 1.0f : interleaved[i]);
            switch (format)
            {
            // Scaling by 127 keeps the range symmetric: -1 becomes -127, never -128. lround rounds
            // halves away from zero, so 0.5 gives 63.5 and then 64.
            case FMOD_SOUND_FORMAT_PCM8: to[i] = uint8_t(int8_t(std::lround(v * 127.0f))); break;
            case FMOD_SOUND_FORMAT_PCM16:
            {
                const int16_t value = int16_t(std::lround(v * 32767.0f));
                std::memcpy(to + 2 * i, &value, 2);
                break;
            }
            case FMOD_SOUND_FORMAT_PCMFLOAT: std::memcpy(to + 4 * i, &v, 4); break;
            default: ADD_FAILURE() << "format not made by MakeSample"; break;
            }
        }
        sound->unlock(first, second, firstLength, secondLength);
        return sound;
    }

    // Channel count, rate and format stay zero here, so the bytes have to describe themselves, as
    // a WAV or Ogg file does.
    FMOD::Sound* MakeMemorySound(const std::vector<uint8_t>& bytes, FMOD_MODE mode)
    {
        FMOD_CREATESOUNDEXINFO exinfo;
        std::memset(&exinfo, 0, sizeof(exinfo));
        exinfo.cbsize = sizeof(exinfo);
        exinfo.length = unsigned(bytes.size());
        FMOD::Sound* sound = nullptr;
        EXPECT_EQ(FMOD_OK, m_System->createSound(reinterpret_cast<const char*>(bytes.data()), FMOD_OPENMEMORY | mode, &exinfo, &sound));
        return sound;
    }

    // Plays the sound paused, applies before, unpauses.
    template<class Before>
    FMOD::Channel* Play(FMOD::Sound* sound, Before before)
    {
        FMOD::Channel* channel = nullptr;
        // Starting paused lets before set volume, position or a clock delay ahead of the first
        // frame that is mixed.
        EXPECT_EQ(FMOD_OK, m_System->playSound(FMOD_CHANNEL_FREE, sound, true, &channel));
        if (channel == nullptr)
            return nullptr;
        before(channel);
        channel->setPaused(false);
        return channel;
    }
    FMOD::Channel* Play(FMOD::Sound* sound)
    {
        return Play(sound, [](FMOD::Channel*) {});
    }

private:
    // A copy, because the constructor's default argument is a temporary. Rate() and BlockLength()
    // answer what was asked for here, not what the system reports.
    ManualSettings m_Settings;
    FMOD::System* m_System = nullptr;
    int m_Channels = 2;
};

inline std::vector<float> Constant(float value, size_t frames, int channels = 1)
{
    return std::vector<float>(frames * size_t(channels), value);
}

// Frame i holds (i + 1) / count in every channel: every frame is told apart by its value.
inline std::vector<float> Ramp(size_t frames, int channels = 1)
{
    // The ramp starts at 1 / frames and not at zero, so its first frame already counts as sound
    // for FirstNonZeroFrame. Four frames give 0.25, 0.5, 0.75 and 1.
    std::vector<float> out(frames * size_t(channels));
    for (size_t i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            out[i * size_t(channels) + size_t(c)] = float(i + 1) / float(frames);
    return out;
}

// The first frame whose sample of the channel is not zero; size when none is.
inline size_t FirstNonZeroFrame(const std::vector<float>& interleaved, int channels, int channel = 0)
{
    // Steps through one channel's samples only. In stereo, channel 1 is at 1, 3, 5, and index 5
    // divides down to frame 2.
    for (size_t i = channel; i < interleaved.size(); i += size_t(channels))
        if (interleaved[i] != 0.0f)
            return i / size_t(channels);
    return interleaved.size() / size_t(channels);
}

inline size_t LastNonZeroFrame(const std::vector<float>& interleaved, int channels, int channel = 0)
{
    // Each hit overwrites last, so the final one wins. With no hit the result stays the sample
    // count, which is no valid frame index.
    size_t last = interleaved.size();
    for (size_t i = channel; i < interleaved.size(); i += size_t(channels))
        if (interleaved[i] != 0.0f)
            last = i / size_t(channels);
    return last;
}

// The power of one frequency in a channel of interleaved samples (Goertzel).
inline double Goertzel(const std::vector<float>& interleaved, int channels, int channel, size_t first, size_t count, double frequency, int rate)
{
    // The result is not divided by count, so compare powers only over equal counts. A sine of
    // amplitude 0.5 at 500 Hz over 4800 frames at 48 kHz fits 50 whole cycles and gives about (0.5
    // * 4800 / 2) squared, or 1440000. The caller keeps first + count within the buffer.
    const double coefficient = 2.0 * std::cos(2.0 * 3.14159265358979323846 * frequency / double(rate));
    double s1 = 0.0;
    double s2 = 0.0;
    for (size_t i = 0; i < count; ++i)
    {
        const double s = double(interleaved[(first + i) * size_t(channels) + size_t(channel)]) + coefficient * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    return s1 * s1 + s2 * s2 - coefficient * s1 * s2;
}

inline double RootMeanSquare(const std::vector<float>& interleaved, int channels, int channel, size_t first, size_t count)
{
    double sum = 0.0;
    for (size_t i = 0; i < count; ++i)
    {
        const double v = interleaved[(first + i) * size_t(channels) + size_t(channel)];
        sum += v * v;
    }
    // An empty range answers 0 instead of dividing zero by zero.
    return count > 0 ? std::sqrt(sum / double(count)) : 0.0;
}

// Waits, bounded, for a non-blocking open to end; the state it ended in.
inline FMOD_OPENSTATE AwaitOpen(FMOD::Sound* sound, double seconds = 20.0)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    // Starting at LOADING means a wait that runs out of time returns LOADING, which is how callers
    // tell a timeout from an open that ended.
    FMOD_OPENSTATE state = FMOD_OPENSTATE_LOADING;
    while (std::chrono::steady_clock::now() < deadline)
    {
        sound->getOpenState(&state, nullptr, nullptr, nullptr);
        if (state != FMOD_OPENSTATE_LOADING)
            break;
        std::this_thread::yield();
    }
    return state;
}

// Splits the clock into the two halves setDelay takes, the reverse of ManualSystem::Clock:
// 4294967301 becomes 1 and 5.
inline void SetClockDelay(FMOD::Channel* channel, FMOD_DELAYTYPE type, uint64_t clock)
{
    EXPECT_EQ(FMOD_OK, channel->setDelay(type, unsigned(clock >> 32), unsigned(clock & 0xFFFFFFFFu)));
}
}
