// Offline capture and video sound, heard in the mix. Capture: the wrong-state errors, the sample
// counts per capture frame (a fixed capture rate and the delta time's), and rendered blocks equal
// to the manual output's render of the same sound with the buffer's tail left alone. Video sound:
// the ring's size and its counters across 2^32, an underrun that fades without a click, the
// silent frames before sound resumes, and SkipAll dropping what was buffered.
#include "Modules/Audio/Public/AudioSampleProvider.h"
#include "Modules/Audio/Public/AudioSourceTestSupport.h"

#include <cmath>

using namespace AudioTest;

namespace
{
class AudioCapture : public AudioSourceTest
{
protected:
    void SetUp() override
    {
        AudioSourceTest::SetUp();
        Start();
    }
    // A clip whose waveform repeats every block, so that every block of its steady mix is equal.
    AudioClip* BlockPeriodicClip()
    {
        std::vector<float> samples(size_t(kBlock) * 40);
        const double pi = 3.14159265358979323846;
        for (size_t i = 0; i < samples.size(); ++i)
            samples[i] = float(0.4 * std::sin(2.0 * pi * double(i % kBlock) / kBlock) + 0.1 * std::sin(6.0 * pi * double(i % kBlock) / kBlock));
        return SamplesClip(samples, 1);
    }
};
}

TEST_F(AudioCapture, CallsInTheWrongStateAreRefusedWithTheirErrors)
{
    AudioManager& manager = GetAudioManager();
    LogTestCapture capture;
    float buffer[16] = {};
    EXPECT_FALSE(manager.StopAudioRender());
    EXPECT_EQ(0u, manager.GetSampleCountForCaptureFrame());
    EXPECT_FALSE(manager.RenderAudio(buffer, 16));
    EXPECT_FALSE(manager.AddMixerGroupSink(1, nullptr, nullptr, nullptr));
    const std::vector<std::string> texts = Texts(capture);
    for (const char* text : {"Error: AudioRender.Stop() called while system was not recording.",
             "Error: AudioRender.GetSampleCountForCaptureFrame() called while system was not recording.",
             "Error: AudioRender.Render() called while system was not recording.",
             "Error: AudioRender.AddMixerGroupSink() called while system was not recording. This function must be called every frame for the mixer groups that should be recorded."})
        EXPECT_TRUE(Contains(texts, text)) << text;
    ASSERT_TRUE(manager.StartAudioRender());
    EXPECT_FALSE(manager.StartAudioRender());
    EXPECT_TRUE(Contains(Texts(capture), "Error: AudioRender.Start() called while system was already recording."));
    // Recording, a group sink has no mixer to take it yet.
    EXPECT_FALSE(manager.AddMixerGroupSink(1, nullptr, nullptr, nullptr));
    EXPECT_TRUE(manager.StopAudioRender());
}

TEST_F(AudioCapture, EachCaptureFrameAsksForTheWholeBlocksItsTimeHasGathered)
{
    AudioManager& manager = GetAudioManager();
    ASSERT_TRUE(manager.StartAudioRender());
    const int channels = OutputChannels();
    std::vector<float> buffer(size_t(4) * kBlock * size_t(channels));
    // 60 frames a second at 48 kHz: 800 samples a frame.
    m_Time->SetCaptureFrameRate(60);
    EXPECT_EQ(0u, manager.GetSampleCountForCaptureFrame()) << "800 samples are less than a block";
    ASSERT_TRUE(manager.RenderAudio(buffer.data(), 0));
    EXPECT_EQ(800.0, manager.GetCaptureTime());
    EXPECT_EQ(1024u, manager.GetSampleCountForCaptureFrame());
    ASSERT_TRUE(manager.RenderAudio(buffer.data(), 1024u * unsigned(channels)));
    EXPECT_EQ(576.0, manager.GetCaptureTime());
    // Without a capture rate the frame's delta time sets it.
    m_Time->SetCaptureFrameRate(0);
    FrameThenMix(0);
    FrameThenMix(0);
    const double delta = m_Time->GetDeltaTime();
    ASSERT_GT(delta, 0.0);
    const double gathered = 576.0 + double(kRate) * delta;
    const unsigned int expected = unsigned(std::floor(gathered / kBlock)) * kBlock;
    ASSERT_GT(expected, 0u);
    EXPECT_EQ(expected, manager.GetSampleCountForCaptureFrame()) << "576 left and 1 / " << 1.0 / delta << " s more";
    std::vector<float> more(size_t(expected) * size_t(channels));
    ASSERT_TRUE(manager.RenderAudio(more.data(), expected * unsigned(channels)));
    EXPECT_NEAR(gathered - double(expected), manager.GetCaptureTime(), 0.05);
    EXPECT_TRUE(manager.StopAudioRender());
}

TEST_F(AudioCapture, RenderedBlocksEqualTheManualOutputsAndTheTailIsLeftAlone)
{
    AudioManager& manager = GetAudioManager();
    GameObject* speaker = MakeObject("Speaker");
    AudioSource* source = AddSource(speaker, BlockPeriodicClip());
    source->SetLoop(true);
    source->Play(0.0);
    FrameThenMix(2);
    const std::vector<float> reference = Step(1);
    const int channels = OutputChannels();
    ASSERT_GT(AudioMeasure::RootMeanSquare(reference, channels, 0, 0, kBlock), 0.2);

    ASSERT_TRUE(manager.StartAudioRender());
    const size_t tail = 100;
    std::vector<float> rendered((size_t(2) * kBlock + tail) * size_t(channels), 7.0f);
    // Two whole blocks and a part of one: the part is not rendered.
    ASSERT_TRUE(manager.RenderAudio(rendered.data(), unsigned((2 * kBlock + tail) * size_t(channels))));
    for (size_t block = 0; block < 2; ++block)
        for (size_t i = 0; i < reference.size(); ++i)
            ASSERT_NEAR(reference[i], rendered[block * reference.size() + i], 1e-6f) << "block " << block << " sample " << i;
    for (size_t i = size_t(2) * kBlock * size_t(channels); i < rendered.size(); ++i)
        ASSERT_EQ(7.0f, rendered[i]) << i;
    EXPECT_TRUE(manager.StopAudioRender());
    // The normal output takes over again where the capture stopped.
    const std::vector<float> after = Step(1);
    for (size_t i = 0; i < reference.size(); ++i)
        ASSERT_NEAR(reference[i], after[i], 1e-6f) << i;
}

namespace
{
class VideoSound : public AudioCapture
{
protected:
    void SetUp() override
    {
        AudioCapture::SetUp();
        m_Speaker = MakeObject("Screen");
        m_Source = AddSource(m_Speaker);
        m_Provider = m_Source->CreateVideoSampleProvider(2, kRate);
        ASSERT_NE(nullptr, m_Provider);
    }
    void TearDown() override
    {
        if (FindObjectByInstanceID(m_Source->GetInstanceID()) != nullptr)
            m_Source->RemoveVideoSampleProvider(m_Provider);
        AudioCapture::TearDown();
    }
    // frames of a constant stereo level.
    void WriteLevel(float level, uint32_t frames)
    {
        std::vector<float> samples(size_t(frames) * 2, level);
        ASSERT_EQ(frames, m_Provider->Write(samples.data(), frames));
    }

    GameObject* m_Speaker = nullptr;
    AudioSource* m_Source = nullptr;
    AudioSampleProvider* m_Provider = nullptr;
};
}

TEST_F(VideoSound, TheRingHoldsAQuarterSecondOfStereoAt48kHzAndItsCountersWrap)
{
    EXPECT_EQ(524288u, AudioSampleProvider::RingCapacityFor(2, 48000));
    EXPECT_EQ(524288u, m_Provider->GetRing().GetCapacity());
    EXPECT_EQ(0u, AudioSampleProvider::RingCapacityFor(0, 48000));
    // Across 2^32: the positions wrap, the amounts stay right.
    SampleRingBuffer ring(4096, 2);
    ring.SetPositionsForTests(0xFFFFFF00u);
    std::vector<float> in(512), out(512);
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = float(i);
    EXPECT_EQ(256u, ring.Write(in.data(), 256));
    EXPECT_EQ(2048u, ring.Available());
    EXPECT_LT(ring.GetWritePosition(), ring.GetReadPosition()) << "the write counter wrapped";
    EXPECT_EQ(512u, ring.Read(out.data(), 512));
    EXPECT_EQ(in, out);
    EXPECT_EQ(0u, ring.Available());
    // The writer never passes read + capacity: a full ring takes no more.
    std::vector<float> lots(4096, 1.0f);
    EXPECT_EQ(512u, ring.Write(lots.data(), 2048));
    EXPECT_EQ(0u, ring.Write(lots.data(), 1));
    EXPECT_EQ(4096u, ring.Available());
}

TEST_F(VideoSound, AnUnderrunFadesOutWithoutAClickAndSoundResumesAfterSilentFrames)
{
    const float level = 0.5f;
    WriteLevel(level, 3 * kBlock / 2);
    FrameThenMix(0);
    std::vector<float> mix = Step(3);
    // The first sound fades in after 64 silent frames.
    EXPECT_EQ(0.0, AudioMeasure::RootMeanSquare(mix, 2, 0, 0, AudioSampleProvider::kFadeFrames));
    const long onset = AudioMeasure::FirstOnset(mix, 2, 0, 1e-6f);
    EXPECT_GE(onset, long(AudioSampleProvider::kFadeFrames));
    EXPECT_LE(onset, long(AudioSampleProvider::kFadeFrames) + 1) << "the fade in starts at its first frame";
    // Then the level, then the fade where the ring ran dry, then silence: no step above the fade's
    // slope (a raised ramp over 64 frames is at most about pi / 2 x level / 64 per frame).
    const double slope = 2.0 * level / double(AudioSampleProvider::kFadeFrames);
    EXPECT_LE(AudioMeasure::LargestStep(mix, 2, 0, 0, 3 * kBlock), slope);
    EXPECT_LE(AudioMeasure::LargestStep(mix, 2, 1, 0, 3 * kBlock), slope);
    EXPECT_NEAR(level, mix[size_t(kBlock) * 2], 1e-6f) << "full level inside the written sound";
    EXPECT_EQ(0.0, AudioMeasure::RootMeanSquare(mix, 2, 0, 2 * kBlock, kBlock)) << "silent once the ring is dry";
    // Sound written again starts after the silent frames of a new fade in.
    WriteLevel(level, kBlock * 2);
    mix = Step(1);
    EXPECT_EQ(0.0, AudioMeasure::RootMeanSquare(mix, 2, 0, 0, AudioSampleProvider::kFadeFrames));
    EXPECT_LE(AudioMeasure::FirstOnset(mix, 2, 0, 1e-6f), long(AudioSampleProvider::kFadeFrames) + 1);
    EXPECT_LE(AudioMeasure::LargestStep(mix, 2, 0, 0, kBlock), slope);
}

TEST_F(VideoSound, SkipAllDropsTheBufferedSoundAfterAShortFade)
{
    const float level = 0.5f;
    WriteLevel(level, kBlock * 8);
    FrameThenMix(0);
    std::vector<float> mix = Step(2);
    EXPECT_NEAR(level, mix[size_t(kBlock + 10) * 2], 1e-6f);
    m_Provider->SkipAll();
    EXPECT_GT(m_Provider->GetPendingSkip(), 0u);
    mix = Step(1);
    EXPECT_EQ(0u, m_Provider->GetRing().Available()) << "everything buffered is gone";
    EXPECT_EQ(0u, m_Provider->GetPendingSkip());
    EXPECT_LE(AudioMeasure::LargestStep(mix, 2, 0, 0, kBlock), 2.0 * level / double(AudioSampleProvider::kFadeFrames));
    EXPECT_EQ(0.0, AudioMeasure::RootMeanSquare(mix, 2, 0, AudioSampleProvider::kFadeFrames, kBlock - AudioSampleProvider::kFadeFrames));
    // Removing the provider stops its channel and leaves the source idle.
    m_Source->RemoveVideoSampleProvider(m_Provider);
    m_Provider = m_Source->CreateVideoSampleProvider(2, kRate);
    ASSERT_NE(nullptr, m_Provider);
    EXPECT_EQ(1u, m_Source->GetSampleProviders().Size());
}
