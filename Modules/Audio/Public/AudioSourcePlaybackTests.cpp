// AudioSource playback heard on the manual output: Play twice in one frame, Pause then Play, a
// scheduled start moved by a pause of the manager, the sample position set before Play, one-shots
// that never loop, scheduled ends, play-on-awake that waits for the next update and hears the
// listener added meanwhile, and the refusals of a disabled source and of built-in filters played
// as generators.
#include "Modules/Audio/Public/AudioSourceTestSupport.h"

#include <cmath>

using namespace AudioTest;

namespace
{
const float kThreshold = 0.01f;

std::vector<float> Ramp(size_t frames)
{
    std::vector<float> samples(frames);
    for (size_t i = 0; i < frames; ++i)
        samples[i] = float(i % 4096) / 8192.0f + 0.1f;
    return samples;
}

class AudioSourcePlayback : public AudioSourceTest
{
protected:
    void SetUp() override
    {
        AudioSourceTest::SetUp();
        Start();
        m_Tone = ToneClip(440.0, 1.0, 0.5f);
        m_Object = MakeObject("Speaker");
        m_Source = AddSource(m_Object, m_Tone);
    }

    AudioClip* m_Tone = nullptr;
    GameObject* m_Object = nullptr;
    AudioSource* m_Source = nullptr;
};
}

TEST_F(AudioSourcePlayback, PlayTwiceInOneFrameKeepsOnlyTheSecondChannelAndDelay)
{
    m_Source->Play(0.0);
    const SoundChannel first = m_Source->GetMainChannel();
    ASSERT_TRUE(first.IsValid());
    m_Source->Play(-0.25);
    EXPECT_FALSE(first.IsValid()) << "the first channel is stopped and every handle to it empties";
    ASSERT_TRUE(m_Source->GetMainChannel().IsValid());
    EXPECT_EQ(-0.25, m_Source->GetScheduledDelay());
    EXPECT_TRUE(m_Source->IsPlaying());
    const std::vector<float> mix = FrameThenMix(20);
    const long onset = AudioMeasure::FirstOnset(mix, 2, 0, kThreshold);
    EXPECT_NEAR(double(kRate) * 0.25, double(onset), 2.0);
    EXPECT_TRUE(m_Source->HasScheduledStart());
}

TEST_F(AudioSourcePlayback, PauseThenPlayResumesTheSameChannelWhereItStopped)
{
    m_Source->Play(0.0);
    FrameThenMix(10);
    m_Source->Pause();
    EXPECT_FALSE(m_Source->IsPlaying());
    const SoundChannelInstance* paused = m_Source->GetMainChannel().GetInstance();
    const uint32_t position = m_Source->GetTimeSamples();
    EXPECT_EQ(10u * kBlock, position);
    const std::vector<float> silent = FrameThenMix(3);
    EXPECT_EQ(-1, AudioMeasure::FirstOnset(silent, 2, 0, kThreshold));
    m_Source->Play(0.0);
    EXPECT_EQ(paused, m_Source->GetMainChannel().GetInstance()) << "no new channel";
    const std::vector<float> resumed = FrameThenMix(2);
    EXPECT_LT(AudioMeasure::FirstOnset(resumed, 2, 0, kThreshold), 8);
    EXPECT_EQ(position + 2u * kBlock, m_Source->GetTimeSamples());
}

TEST_F(AudioSourcePlayback, AManagerPauseMovesAScheduledStartByThePausedTicks)
{
    AudioManager& manager = GetAudioManager();
    m_Source->Play(1.0);
    std::vector<float> mix = FrameThenMix(10);
    ASSERT_TRUE(m_Source->HasScheduledStart());
    const uint64_t pausedAt = manager.GetDSPClock();
    manager.SetPause(true);
    // Two seconds of output while paused.
    const unsigned int pauseBlocks = unsigned(2 * kRate / kBlock);
    for (unsigned int i = 0; i < pauseBlocks; ++i)
    {
        const std::vector<float> block = FrameThenMix(1);
        mix.insert(mix.end(), block.begin(), block.end());
    }
    const uint64_t pauseTicks = manager.GetDSPClock() - pausedAt;
    manager.SetPause(false);
    const std::vector<float> rest = Run(60);
    mix.insert(mix.end(), rest.begin(), rest.end());
    const long onset = AudioMeasure::FirstOnset(mix, 2, 0, kThreshold);
    EXPECT_NEAR(double(kRate) + double(pauseTicks), double(onset), 2.0);
    EXPECT_NEAR(2.0, double(pauseTicks) / kRate, 0.03);
}

TEST_F(AudioSourcePlayback, TheSamplePositionSetBeforePlayIsWhereItStarts)
{
    const std::vector<float> ramp = Ramp(48000);
    AudioClip* clip = SamplesClip(ramp, 1);
    m_Source->SetClip(clip);
    m_Source->SetTimeSamples(24000);
    EXPECT_EQ(24000u, m_Source->GetTimeSamples());
    m_Source->Play(0.0);
    const std::vector<float> mix = FrameThenMix(2);
    EXPECT_FLOAT_EQ(ramp[24000], mix[0]);
    EXPECT_FLOAT_EQ(ramp[24000 + 100], mix[200]);
    m_Source->SetTime(0.5f);
    EXPECT_EQ(24000u, m_Source->GetTimeSamples());
    EXPECT_FLOAT_EQ(0.5f, m_Source->GetTime());
}

TEST_F(AudioSourcePlayback, OneShotsNeverLoopOnALoopingSource)
{
    AudioClip* shortTone = ToneClip(440.0, 0.1, 0.5f);
    m_Source->SetLoop(true);
    m_Source->PlayOneShot(*shortTone, 0.5f);
    ASSERT_EQ(1u, m_Source->GetOneShots().Size());
    EXPECT_TRUE(m_Source->IsPlaying());
    // Setting the loop again while it plays does not make it loop either.
    m_Source->SetLoop(true);
    const std::vector<float> mix = Run(12);
    // Half the clip's amplitude, then silence after its 4,800 frames.
    EXPECT_NEAR(0.25, AudioMeasure::ToneAmplitude(mix, 2, 0, 0, 4096, 440.0, kRate), 0.01);
    EXPECT_EQ(-1, AudioMeasure::FirstOnset(mix, 2, 0, kThreshold, 4800 + 16));
    // The ended one-shot leaves the list at the next update.
    FrameThenMix(1);
    EXPECT_EQ(0u, m_Source->GetOneShots().Size());
}

TEST_F(AudioSourcePlayback, AScheduledEndStopsTheChannelAtItsTime)
{
    m_Source->SetLoop(true);
    m_Source->Play(0.0);
    FrameThenMix(0);
    m_Source->SetScheduledEndTime(0.1);
    EXPECT_TRUE(m_Source->HasScheduledEnd());
    const std::vector<float> mix = Run(10);
    EXPECT_GT(AudioMeasure::RootMeanSquare(mix, 2, 0, 0, 4700), 0.3);
    EXPECT_EQ(-1, AudioMeasure::FirstOnset(mix, 2, 0, 1e-6f, 4800));
    FrameThenMix(1);
    EXPECT_FALSE(m_Source->IsPlaying());
}

TEST_F(AudioSourcePlayback, PlayOnAwakeWaitsForTheNextUpdateAndHearsTheListenerAddedMeanwhile)
{
    GameObject* speaker = MakeObject("Awake speaker", Vector3f(0.0f, 0.0f, 4.0f), false);
    AudioSource* source = Add<AudioSource>(speaker);
    source->SetClip(m_Tone);
    source->SetSpatialBlend(1.0f);
    source->SetPlayOnAwake(true);
    speaker->Activate();
    EXPECT_TRUE(source->IsPlayOnAwakePending());
    EXPECT_FALSE(source->GetMainChannel().IsValid());
    GameObject* ears = MakeObject("Ears");
    Add<AudioListener>(ears);
    const std::vector<float> mix = Run(8);
    EXPECT_FALSE(source->IsPlayOnAwakePending());
    EXPECT_TRUE(source->IsPlaying());
    // Logarithmic rolloff at four times the minimum distance.
    EXPECT_NEAR(-12.04, AudioMeasure::Decibels(AudioMeasure::ToneAmplitude(mix, 2, 0, 1024, 6144, 440.0, kRate) / 0.5), 0.5);
    // With a listener already there, play-on-awake starts at once.
    GameObject* second = MakeObject("Second speaker", Vector3f::zero, false);
    AudioSource* direct = Add<AudioSource>(second);
    direct->SetClip(m_Tone);
    direct->SetPlayOnAwake(true);
    second->Activate();
    EXPECT_FALSE(direct->IsPlayOnAwakePending());
    EXPECT_TRUE(direct->IsPlaying());
}

TEST_F(AudioSourcePlayback, ADisabledSourceAndABuiltInGeneratorAreRefusedWithTheirWarnings)
{
    LogTestCapture capture;
    m_Source->SetEnabled(false);
    m_Source->Play(0.0);
    EXPECT_TRUE(Contains(Texts(capture), "Can not play a disabled audio source"));
    EXPECT_FALSE(m_Source->IsPlaying());
    m_Source->SetEnabled(true);
    // Without a clip the first filter plays as a generator only when it is a script's.
    m_Source->SetClip(nullptr);
    Add<AudioLowPassFilter>(m_Object);
    m_Source->Play(0.0);
    EXPECT_TRUE(Contains(Texts(capture), "Only custom filters can be played. Please add a custom filter or an audioclip to the audiosource (Speaker)."));
    EXPECT_FALSE(m_Source->GetMainChannel().IsValid());
    // Without any filter nothing plays and nothing is said.
    GameObject* bare = MakeObject("Bare");
    AudioSource* empty = AddSource(bare);
    const size_t before = Texts(capture).size();
    empty->Play(0.0);
    EXPECT_EQ(before, Texts(capture).size());
    EXPECT_FALSE(empty->IsPlaying());
}

TEST_F(AudioSourcePlayback, StopAndDisableGiveEverythingBack)
{
    m_Source->Play(0.0);
    m_Source->PlayOneShot(*m_Tone, 1.0f);
    FrameThenMix(2);
    ASSERT_NE(nullptr, m_Source->GetDryGroup());
    m_Source->Stop(true);
    EXPECT_FALSE(m_Source->IsPlaying());
    EXPECT_EQ(0u, m_Source->GetOneShots().Size());
    m_Source->Play(0.0);
    FrameThenMix(1);
    // Disabling releases the groups; enabling again plays anew on the next Play.
    m_Source->SetEnabled(false);
    EXPECT_EQ(nullptr, m_Source->GetDryGroup());
    EXPECT_EQ(nullptr, m_Source->GetWetGroup());
    EXPECT_FALSE(m_Source->GetMainChannel().IsValid());
    m_Source->SetEnabled(true);
    m_Source->Play(0.0);
    const std::vector<float> mix = FrameThenMix(2);
    EXPECT_NE(-1, AudioMeasure::FirstOnset(mix, 2, 0, kThreshold));
}

TEST_F(AudioSourcePlayback, OutputDataIsTheDryGroupsLatestMix)
{
    std::vector<float> data(256, 9.0f);
    m_Source->GetOutputData(data.data(), 256, 0);
    for (float value : data)
        ASSERT_EQ(0.0f, value) << "no group yet: zeros";
    m_Source->Play(0.0);
    // The group keeps its history from the first time it is asked.
    m_Source->GetOutputData(data.data(), 256, 0);
    const std::vector<float> mix = FrameThenMix(2);
    m_Source->GetOutputData(data.data(), 256, 0);
    // The last 256 frames of the left channel of what was mixed.
    for (size_t i = 0; i < 256; ++i)
        ASSERT_FLOAT_EQ(mix[(2 * kBlock - 256 + i) * 2], data[i]) << i;
}
