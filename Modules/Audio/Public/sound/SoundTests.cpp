// Sound channels, sound handles and the sound manager on a running AudioManager (manual output):
// buffered channel values applied in their fixed order, the distance clamps, positions deferred
// while a stream waits for bytes, Stop without a kit channel; empty handles, subsound loading,
// SetData and GetData with their warnings and wrap; sharing of loaded sounds, disposal and
// flushing, failed and refused opens, the full callback list.
#include "Modules/Audio/Public/AudioKitResult.h"
#include "Modules/Audio/Public/AudioTestSupport.h"
#include "Modules/Audio/Public/sound/SoundChannel.h"
#include "Modules/Audio/Public/sound/SoundHandle.h"
#include "Modules/Audio/Public/sound/SoundManager.h"
#include "Runtime/Settings/CallbackLists.h"

#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

using namespace AudioTest;

namespace
{
// The open bracket belongs to the prefix: without it, reports from units whose names merely begin
// the same way would count too.
const char kChannelUnit[] = "Modules/Audio/Public/sound/SoundChannel(";

// The call texts of the channel unit's reports, in report order.
std::vector<std::string> ChannelCallTexts(const LogTestCapture& capture)
{
    std::vector<std::string> calls;
    for (const std::string& text : capture.ListenedTexts())
    {
        if (text.compare(0, sizeof(kChannelUnit) - 1, kChannelUnit) != 0)
            continue;
        // 16 is the length of "Error executing " with its blank. The end is the last " (", where
        // the error text begins, so brackets inside a call do no harm: channel->setMute(mute)
        // comes out whole.
        const size_t from = text.find("Error executing ") + 16;
        const size_t to = text.rfind(" (");
        calls.push_back(text.substr(from, to - from));
    }
    return calls;
}

// Runs each test on a started manager at 48000 Hz with 1024-frame blocks. The tone is half a
// second long, 24000 mono PCM16 frames, and the test of a channel's natural end counts on that
// length.
class SoundTest : public AudioManagerTest
{
protected:
    void SetUp() override
    {
        AudioManagerTest::SetUp();
        StartManager(48000, 1024);
        m_Tone = EncodeWav(SynthesizeTone(440.0, 0.5, 48000, 1, 0.5f), 1, 48000, WavSampleFormat::kPCM16);
    }

    // extra replaces the default FMOD_CREATESAMPLE, so a caller who wants another flag on top of a
    // sample has to name it again.
    SoundHandle Tone(FMOD_MODE extra = FMOD_CREATESAMPLE) { return MemorySound(m_Tone, FMOD_SOFTWARE | FMOD_2D | FMOD_LOOP_OFF | extra, nullptr); }

    // A kit channel that played and was stopped: every call on it fails with an invalid handle.
    FMOD::Channel* StoppedKitChannel()
    {
        // Kept in the fixture, for a raw kit channel holds no handle: with the last handle gone
        // the sound would be disposed under the channel.
        m_Kept = Tone();
        FMOD::Channel* channel = nullptr;
        EXPECT_EQ(FMOD_OK, System()->playSound(FMOD_CHANNEL_FREE, m_Kept.GetInstance()->m_Sound, true, &channel));
        // The caller needs a channel the kit no longer accepts, so that each setting sent to it
        // fails and is logged.
        channel->stop();
        return channel;
    }

    // A user sound of PCM16 mono frames, for the sample copies.
    SoundHandle UserSample(unsigned int frames, SampleClip* clip)
    {
        // length counts bytes: 600 frames of mono PCM16 make 1200. The format is filled in by hand
        // because a user sound has no file from which the kit could read it.
        FMOD_CREATESOUNDEXINFO info = MakeDefaultCreateSoundInfo(FMOD_OPENUSER);
        info.length = frames * 2;
        info.numchannels = 1;
        info.defaultfrequency = 8000;
        info.format = FMOD_SOUND_FORMAT_PCM16;
        SoundHandle handle;
        EXPECT_EQ(FMOD_OK, GetSoundManager()->CreateSoundInternal(nullptr, FMOD_OPENUSER | FMOD_CREATESAMPLE | FMOD_SOFTWARE, &info, handle, 0, clip));
        return handle;
    }


    std::vector<uint8_t> m_Tone;
    SoundHandle m_Kept;
};

// ---- channels ----

TEST_F(SoundTest, ValuesSetBeforeTheKitChannelArriveInApplyOrderWhateverTheOrderSet)
{
    // An empty sound handle gives a channel object without a kit channel, so the values below stay
    // in its parameter buffer.
    SoundChannel channel = SoundChannel::Create(SoundHandle(), true);
    SoundChannelInstance* object = channel.GetInstance();
    ASSERT_NE(nullptr, object);
    FMOD_VECTOR position = {1, 2, 3};
    FMOD_VECTOR velocity = {0, 0, 1};
    FMOD_VECTOR orientation = {0, 0, 1};
    FMOD_REVERB_CHANNELPROPERTIES reverb = {0, 0, 0, 0};
    // Set last to first.
    object->set3DSpread(90.0f);
    object->set3DPanLevel(0.5f);
    object->set3DMinMaxDistance(1.0f, 50.0f);
    object->set3DConeSettings(90.0f, 180.0f, 0.5f);
    object->set3DConeOrientation(&orientation);
    object->set3DAttributes(&position, &velocity);
    object->setPan(0.25f);
    object->setDelay(FMOD_DELAYTYPE_DSPCLOCK_PAUSE, 0, 300);
    object->setDelay(FMOD_DELAYTYPE_DSPCLOCK_END, 0, 200);
    object->setDelay(FMOD_DELAYTYPE_DSPCLOCK_START, 0, 100);
    // Type 0 is buffered like the other delays but has no call of its own when the buffer is
    // applied.
    object->setDelay(FMOD_DELAYTYPE(0), 0, 50);
    object->setReverbProperties(&reverb);
    object->setPriority(10);
    object->setChannelGroup(GetAudioManager().GetChannelGroup_FX_UseVolume());
    object->SetPositionPCM(7);
    object->SetLoop(true);
    object->setCallback(SoundChannelInstance::FMODChannelCallback);
    object->setMute(true);

    FMOD::Channel* stopped = StoppedKitChannel();
    LogTestCapture capture;
    // Successful calls are not logged, so sending everything to a stopped channel makes the whole
    // order visible as a list of call texts.
    object->m_ParameterBuffer.Apply(stopped);
    // Eighteen values were set and sixteen calls are expected: the loop setting and the delay of
    // type 0 leave no call text.
    const std::vector<std::string> expected = {
        "channel->setMute(mute)",
        "channel->setCallback(callback)",
        "channel->setPosition(position_pcm, FMOD_TIMEUNIT_PCM)",
        "channel->setChannelGroup(group)",
        "channel->setPriority(priority)",
        "channel->setReverbProperties(&reverbproperties)",
        "channel->setDelay(FMOD_DELAYTYPE_DSPCLOCK_START, delayhi[FMOD_DELAYTYPE_DSPCLOCK_START], delaylo[FMOD_DELAYTYPE_DSPCLOCK_START])",
        "channel->setDelay(FMOD_DELAYTYPE_DSPCLOCK_END, delayhi[FMOD_DELAYTYPE_DSPCLOCK_END], delaylo[FMOD_DELAYTYPE_DSPCLOCK_END])",
        "channel->setDelay(FMOD_DELAYTYPE_DSPCLOCK_PAUSE, delayhi[FMOD_DELAYTYPE_DSPCLOCK_PAUSE], delaylo[FMOD_DELAYTYPE_DSPCLOCK_PAUSE])",
        "channel->setPan(pan)",
        "channel->set3DAttributes(&pos, &vel)",
        "channel->set3DConeOrientation(&orientation)",
        "channel->set3DConeSettings(insideconeangle, outsideconeangle, outsidevolume)",
        "channel->set3DMinMaxDistance(minDist, maxDist)",
        "channel->set3DPanLevel(panlevel)",
        "channel->set3DSpread(spread)",
    };
    EXPECT_EQ(expected, ChannelCallTexts(capture));
    // Every flag but the never-applied delay of type 0 is cleared, so nothing is sent twice.
    EXPECT_EQ(SoundChannelInstance::ParameterBuffer::DelayBits(0), object->GetParameterBuffer().Flags());
    LogTestCapture again;
    object->m_ParameterBuffer.Apply(stopped);
    EXPECT_TRUE(ChannelCallTexts(again).empty());
    uint32_t high = 1;
    uint32_t low = 0;
    EXPECT_EQ(FMOD_OK, object->getDelay(FMOD_DELAYTYPE(0), &high, &low));
    EXPECT_EQ(0u, high);
    EXPECT_EQ(50u, low);
    object->Stop();
}

// The kit call takes position and velocity together. With a null position Apply must send nothing,
// or the source would be placed at coordinates nobody gave.
TEST_F(SoundTest, AVelocityAloneWaitsForAPosition)
{
    SoundChannel channel = SoundChannel::Create(SoundHandle(), true);
    FMOD_VECTOR velocity = {0, 0, 1};
    channel->set3DAttributes(nullptr, &velocity);
    FMOD::Channel* stopped = StoppedKitChannel();
    LogTestCapture capture;
    channel->m_ParameterBuffer.Apply(stopped);
    EXPECT_TRUE(ChannelCallTexts(capture).empty());
    channel->Stop();
}

// Two paths with different rules. With a kit channel the setter raises a negative minimum to 0 and
// a maximum below the minimum up to it: (-1, 5) arrives as (0, 5) and (4, 2) as (4, 4). Without
// one the numbers wait as given and Apply sends them unclamped.
TEST_F(SoundTest, DistancesAreClampedOnTheWayToTheKitButBufferedOnesAreSentAsGiven)
{
    SoundHandle sound = Tone();
    const struct
    {
        float min;
        float max;
        float sentMin;
        float sentMax;
    } cases[] = {{-1.0f, 5.0f, 0.0f, 5.0f}, {4.0f, 2.0f, 4.0f, 4.0f}, {1.0f, 500.0f, 1.0f, 500.0f}};
    for (const auto& c : cases)
    {
        SoundChannel channel = sound.CreateChannel(true);
        ASSERT_NE(nullptr, channel->GetFMODChannel());
        EXPECT_EQ(FMOD_OK, channel->set3DMinMaxDistance(c.min, c.max));
        float min = -9.0f;
        float max = -9.0f;
        channel->GetFMODChannel()->get3DMinMaxDistance(&min, &max);
        EXPECT_EQ(c.sentMin, min) << c.min << " " << c.max;
        EXPECT_EQ(c.sentMax, max) << c.min << " " << c.max;
        channel->Stop();
    }
    // Buffered: (-1, 5) reaches the kit unchanged, which refuses it.
    SoundChannel waiting = SoundChannel::Create(SoundHandle(), true);
    waiting->set3DMinMaxDistance(-1.0f, 5.0f);
    m_Kept = Tone();
    // A live channel is needed here: on a stopped one the call would fail for its handle, and the
    // refusal of the distances themselves could not be seen.
    FMOD::Channel* live = nullptr;
    ASSERT_EQ(FMOD_OK, System()->playSound(FMOD_CHANNEL_FREE, m_Kept.GetInstance()->m_Sound, true, &live));
    LogTestCapture capture;
    waiting->m_ParameterBuffer.Apply(live);
    EXPECT_EQ(std::vector<std::string>{"channel->set3DMinMaxDistance(minDist, maxDist)"}, ChannelCallTexts(capture));
    EXPECT_NE(std::string::npos, capture.ListenedTexts()[0].find(AudioKitErrorText(FMOD_ERR_INVALID_PARAM)));
    live->stop();
    waiting->Stop();
}

// A file that grows: positions beyond what has arrived answer "not ready".
struct GrowingFile
{
    std::vector<uint8_t> bytes;
    size_t arrived = 0;
    size_t position = 0;
};
// One file shared by the four callbacks and the test, which raises arrived while the stream is
// open; two growing streams at a time would disturb each other's position.
GrowingFile s_Growing;

// Tells the kit the full size although only the arrived bytes can be read, so later positions
// count as part of the file.
FMOD_RESULT GrowingOpen(const char*, int, unsigned int* size, void** handle, void**)
{
    *size = unsigned(s_Growing.bytes.size());
    *handle = &s_Growing;
    s_Growing.position = 0;
    return FMOD_OK;
}

FMOD_RESULT GrowingClose(void*, void*)
{
    return FMOD_OK;
}

// Gives what has arrived and answers EOF for a short read: with 20000 bytes arrived, a read of
// 4096 at 18000 yields 2000. A position exactly at the end of the arrived bytes yields 0 bytes
// with EOF; only one past it is not ready.
FMOD_RESULT GrowingRead(void*, void* buffer, unsigned int bytes, unsigned int* read, void*)
{
    if (s_Growing.position > s_Growing.arrived)
        return FMOD_ERR_NOTREADY;
    const size_t left = s_Growing.arrived - s_Growing.position;
    *read = unsigned(bytes < left ? bytes : left);
    std::memcpy(buffer, s_Growing.bytes.data() + s_Growing.position, *read);
    s_Growing.position += *read;
    return *read < bytes ? FMOD_ERR_FILE_EOF : FMOD_OK;
}

FMOD_RESULT GrowingSeek(void*, unsigned int position, void*)
{
    if (position > s_Growing.arrived)
        return FMOD_ERR_NOTREADY;
    s_Growing.position = position;
    return FMOD_OK;
}

TEST_F(SoundTest, APositionRefusedWhileAStreamWaitsForBytesIsRetriedEachUpdate)
{
    s_Growing.bytes = EncodeWav(SynthesizeTone(440.0, 1.0, 48000, 1, 0.5f), 1, 48000, WavSampleFormat::kPCM16);
    // Frame 40000 of mono PCM16 lies 80000 bytes into the samples, well past these 20000, so a
    // seek to it is refused until the test lets the rest arrive.
    s_Growing.arrived = 20000;
    FMOD_CREATESOUNDEXINFO info = MakeDefaultCreateSoundInfo(FMOD_CREATESTREAM);
    info.useropen = GrowingOpen;
    info.userclose = GrowingClose;
    info.userread = GrowingRead;
    info.userseek = GrowingSeek;
    SoundHandle sound;
    ASSERT_EQ(FMOD_OK, GetSoundManager()->CreateSoundInternal("growing", FMOD_SOFTWARE | FMOD_2D | FMOD_CREATESTREAM, &info, sound, 0, nullptr));
    SoundChannel channel = sound.CreateChannel(true);
    ASSERT_TRUE(channel.IsValid());
    ASSERT_NE(nullptr, channel->GetFMODChannel());
    LogTestCapture capture;
    // The refusal is hidden from the caller: the setter answers OK and the position stays flagged
    // in the buffer for later updates.
    EXPECT_EQ(FMOD_OK, channel->SetPositionPCM(40000));
    EXPECT_TRUE(channel->GetParameterBuffer().Has(SoundChannelInstance::ParameterBuffer::kPositionPCM));
    for (int frame = 0; frame < 3; ++frame)
    {
        Frame();
        EXPECT_TRUE(channel->GetParameterBuffer().Has(SoundChannelInstance::ParameterBuffer::kPositionPCM)) << frame;
    }
    s_Growing.arrived = s_Growing.bytes.size();
    // One frame is enough once the bytes are there. The channel was created paused, so the
    // position read back is still exactly 40000.
    Frame();
    EXPECT_FALSE(channel->GetParameterBuffer().Has(SoundChannelInstance::ParameterBuffer::kPositionPCM));
    unsigned int position = 0;
    channel->GetFMODChannel()->getPosition(&position, FMOD_TIMEUNIT_PCM);
    EXPECT_EQ(40000u, position);
    // Deferring is not an error.
    EXPECT_TRUE(capture.listened.empty()) << (capture.listened.empty() ? "" : capture.ListenedTexts()[0]);
    channel->Stop();
}

TEST_F(SoundTest, WithoutAKitChannelStopDestroysAtOnceAndQueriesAnswerFromTheBuffer)
{
    SoundChannel channel = SoundChannel::Create(SoundHandle(), false);
    SoundChannel copy = channel;
    bool flag = false;
    EXPECT_EQ(FMOD_OK, channel->isVirtual(&flag));
    EXPECT_TRUE(flag);
    EXPECT_EQ(FMOD_OK, channel->isPlaying(&flag));
    EXPECT_FALSE(flag);
    channel->SetPositionPCM(1234);
    uint32_t position = 0;
    EXPECT_EQ(FMOD_OK, channel->GetPositionPCM(&position));
    EXPECT_EQ(1234u, position);
    // Counted before Stop to show that the object leaves m_Channels within the call, without a
    // Frame. The copy empties as well because both handles refer to one object.
    const size_t channels = GetSoundManager()->m_Channels.Size();
    channel->Stop();
    EXPECT_FALSE(channel.IsValid());
    EXPECT_FALSE(copy.IsValid());
    EXPECT_EQ(channels - 1, GetSoundManager()->m_Channels.Size());
}

// Volume 0.5 times scale 0.5 gives 0.25 for the one-shot; without the flag the scale is ignored
// and 0.5 remains. These values are exact in binary, hence the exact comparison.
TEST_F(SoundTest, OneShotsScaleTheirVolumeAndOtherChannelsIgnoreTheScale)
{
    SoundHandle sound = Tone();
    for (bool oneShot : {false, true})
    {
        SoundChannel channel = sound.CreateChannel(true);
        channel->m_Volume = 0.5f;
        channel->m_OneShotVolumeScale = 0.5f;
        channel->m_ChannelFlags = oneShot ? kSoundChannelOneShot : 0;
        channel->UpdateVolume();
        float volume = 0.0f;
        channel->GetFMODChannel()->getVolume(&volume);
        EXPECT_EQ(oneShot ? 0.25f : 0.5f, volume);
        channel->Stop();
    }
}

TEST_F(SoundTest, AChannelThatEndsIsDestroyedInTheUpdateThatDeliversItsEnd)
{
    SoundHandle sound = Tone();
    SoundChannel channel = sound.CreateChannel(false);
    ASSERT_TRUE(channel.IsValid());
    // Half a second of sound at 1024 frames a block.
    Step(30);
    // 24000 frames fill about 23.4 blocks, so 30 blocks run past the end of the tone. The object
    // is still valid then, because the end is acted on only in the update that Frame runs.
    EXPECT_TRUE(channel.IsValid());
    Frame();
    EXPECT_FALSE(channel.IsValid());
    EXPECT_TRUE(sound.GetInstance()->m_Channels.Empty());
}

// ---- handles ----

TEST_F(SoundTest, EmptyHandlesAnswerNothingAndMakeNoChannel)
{
    SoundHandle empty;
    EXPECT_TRUE(empty.IsNull());
    EXPECT_FALSE(empty.IsValid());
    EXPECT_EQ(nullptr, empty.operator->());
    EXPECT_FALSE(empty.CreateChannel(false).IsValid());
    SoundHandle copy = empty;
    copy.Release();
    EXPECT_TRUE(copy.IsNull());
}

// The cases cover a good index, none, and one out of range, as 3 subsounds have indices 0 to 2.
// Only index 1 passes through LoadingSubSound; for -1 and 7 the parent is taken and the middle
// state is skipped.
TEST_F(SoundTest, ASubsoundLoadsInThreeStepsAndWithoutAnIndexTheParentPlays)
{
    const struct
    {
        int index;
        std::vector<int> states;
    } cases[] = {
        {1, {SoundHandleShared::kLoadStateLoading, SoundHandleShared::kLoadStateLoadingSubSound, SoundHandleShared::kLoadStateLoaded}},
        {-1, {SoundHandleShared::kLoadStateLoading, SoundHandleShared::kLoadStateLoaded}},
        {7, {SoundHandleShared::kLoadStateLoading, SoundHandleShared::kLoadStateLoaded}},
    };
    for (const auto& c : cases)
    {
        FMOD_CREATESOUNDEXINFO info = MakeDefaultCreateSoundInfo(FMOD_NONBLOCKING);
        info.length = 2000;
        info.numchannels = 1;
        info.defaultfrequency = 8000;
        info.format = FMOD_SOUND_FORMAT_PCM16;
        info.numsubsounds = 3;
        SoundHandle::Instance* instance = nullptr;
        ASSERT_EQ(FMOD_OK, CreateFMODSoundInstance(&instance, nullptr, FMOD_OPENUSER | FMOD_CREATESAMPLE | FMOD_NONBLOCKING, nullptr, 0, 0, &info));
        SoundHandle handle = GetSoundManager()->IntegrateFMODSound(instance, StreamedResource(), 0, c.index, SoundHandleShared::kLoadStateLoading);
        std::vector<int> seen = {handle->GetLoadState()};
        for (int round = 0; round < 2000 && seen.back() != SoundHandleShared::kLoadStateLoaded; ++round)
        {
            // Polled directly and not through Frame, so that each change of state is recorded. The
            // sleep comes only when nothing changed, and 2000 rounds bound the wait; a sound that
            // never loads then fails the comparison.
            instance->UpdateLoadState();
            if (instance->m_LoadState != seen.back())
                seen.push_back(instance->m_LoadState);
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_EQ(c.states, seen) << c.index;
        // With a subsound the parent stays in m_FSB; otherwise it has moved to m_Sound and m_FSB
        // is null.
        EXPECT_EQ(c.index == 1 ? instance->m_FSB != nullptr : instance->m_FSB == nullptr, true) << c.index;
    }
}

TEST_F(SoundTest, SetDataWarnsAboutWhatDoesNotFitAndWrapsPastTheEnd)
{
    AudioClip* clip = NewClip();
    clip->SetName("Short");
    SoundHandle sound = UserSample(600, clip);
    ASSERT_TRUE(sound.IsValid());
    std::vector<float> ramp(1000);
    // 1/2048 is 16 steps of a 16-bit sample, so neighbouring frames differ by far more than the
    // tolerance of one step.
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = float(i) / 2048.0f;
    {
        LogTestCapture capture;
        // 1000 frames into a sound of 600: the call still succeeds, stores the first 600 and warns
        // about the other 400.
        EXPECT_TRUE(sound->SetData(ramp.data(), 1000, 0));
        EXPECT_EQ(std::vector<std::string>{"Data too long to fit the audioclip: Short. 400 sample(s) discarded"}, capture.ListenedTexts());
    }
    std::vector<float> back(600, -1.0f);
    EXPECT_TRUE(sound->GetData(back.data(), 600, 0));
    for (size_t i = 0; i < 600; ++i)
        ASSERT_NEAR(ramp[i], back[i], 1.0f / 32768.0f) << i;
    // 100 frames from frame 550: 50 at the end, the next 50 at the start.
    std::vector<float> marks(100);
    // Negative marks cannot be taken for the ramp, which is zero or above.
    for (size_t i = 0; i < marks.size(); ++i)
        marks[i] = -float(i + 1) / 256.0f;
    EXPECT_TRUE(sound->SetData(marks.data(), 100, 550));
    EXPECT_TRUE(sound->GetData(back.data(), 600, 0));
    for (size_t i = 0; i < 50; ++i)
    {
        EXPECT_NEAR(marks[i], back[550 + i], 1.0f / 32768.0f) << i;
        EXPECT_NEAR(marks[50 + i], back[i], 1.0f / 32768.0f) << i;
    }
    // Frame 50 is the first one past the wrapped part and must keep its old value.
    EXPECT_NEAR(ramp[50], back[50], 1.0f / 32768.0f);
}

TEST_F(SoundTest, StreamsAndSharedSamplesRefuseSamplesWithTheirTexts)
{
    SoundHandle stream = Tone(FMOD_CREATESTREAM);
    std::vector<float> data(16, 0.0f);
    LogTestCapture capture;
    EXPECT_FALSE(stream->SetData(data.data(), 16, 0));
    EXPECT_FALSE(stream->GetData(data.data(), 16, 0));
    const std::vector<uint8_t> ogg = EncodeOggVorbis(SynthesizeTone(440.0, 0.2, 48000, 1, 0.5f), 1, 48000);
    SoundHandle compressed = MemorySound(ogg, FMOD_SOFTWARE | FMOD_2D | FMOD_CREATECOMPRESSEDSAMPLE, nullptr);
    ASSERT_TRUE(compressed.IsValid());
    EXPECT_FALSE(compressed->SetData(data.data(), 16, 0));
    const std::vector<std::string> texts = capture.ListenedTexts();
    ASSERT_EQ(3u, texts.size());
    EXPECT_EQ(0u, texts[0].find("Cannot set data on streamed samples."));
    EXPECT_EQ(0u, texts[1].find("Cannot get data from streamed samples."));
    EXPECT_EQ(0u, texts[2].find("Cannot set data on compressed samples."));
}

// ---- the sound manager ----

TEST_F(SoundTest, LoadedSoundsAreSharedByResourceSubsoundAndModeButNotWhileLoading)
{
    const std::string path = WriteFile("shared.wav", m_Tone);
    StreamedResource resource;
    resource.m_Source = EngineString(path.c_str());
    resource.m_Size = m_Tone.size();
    const FMOD_MODE mode = FMOD_SOFTWARE | FMOD_2D | FMOD_CREATESAMPLE;
    SoundManager& manager = *GetSoundManager();
    SoundHandle first = manager.GetHandle(resource, 0, mode, 0, nullptr, false);
    ASSERT_TRUE(first.IsValid());
    EXPECT_EQ(SoundHandleShared::kLoadStateLoaded, first->GetLoadState());
    EXPECT_TRUE(manager.GetHandle(resource, 0, mode, 0, nullptr, false).SharesBlockWith(first));
    // forceNew skips the search. The new instance loses its only handle at the end of the
    // statement and goes to the dispose queue, out of reach of the searches that follow.
    EXPECT_FALSE(manager.GetHandle(resource, 0, mode, 0, nullptr, true).SharesBlockWith(first));
    EXPECT_FALSE(manager.GetHandle(resource, 1, mode, 0, nullptr, false).SharesBlockWith(first));
    EXPECT_FALSE(manager.GetHandle(resource, 0, mode | FMOD_LOOP_NORMAL, 0, nullptr, false).SharesBlockWith(first));
    StreamedResource shorter = resource;
    // Two bytes less is one PCM16 frame: the source and offset agree, yet the differing size alone
    // prevents sharing.
    shorter.m_Size = resource.m_Size - 2;
    EXPECT_FALSE(manager.GetHandle(shorter, 0, mode, 0, nullptr, false).SharesBlockWith(first));
    // Sounds needing an instance per channel are never handed out again.
    SoundHandle perChannel = manager.GetHandle(resource, 0, mode | FMOD_LOOP_NORMAL, kSoundFlagInstancePerChannel, nullptr, false);
    // Resource, subsound and mode all match; the flag alone keeps the instance from being given
    // out again.
    EXPECT_FALSE(manager.GetHandle(resource, 0, mode | FMOD_LOOP_NORMAL, kSoundFlagInstancePerChannel, nullptr, false).SharesBlockWith(perChannel));

    // Opening without blocking: only loaded instances are searched.
    SoundHandle a = manager.GetHandle(resource, 0, mode | FMOD_NONBLOCKING, 0, nullptr, false);
    SoundHandle b = manager.GetHandle(resource, 0, mode | FMOD_NONBLOCKING, 0, nullptr, false);
    EXPECT_FALSE(a.SharesBlockWith(b));
    for (int round = 0; round < 2000 && a->GetLoadState() != SoundHandleShared::kLoadStateLoaded; ++round)
    {
        Frame();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(SoundHandleShared::kLoadStateLoaded, a->GetLoadState());
    // GetHandle searches m_Loaded only, and it is Update that moves an instance there after its
    // open; hence one more Frame after the wait.
    Frame();
    SoundHandle c = manager.GetHandle(resource, 0, mode | FMOD_NONBLOCKING, 0, nullptr, false);
    // a and b are equal as far as the search goes and the first in the list wins; if b has
    // finished before a, c shares with b.
    EXPECT_TRUE(c.SharesBlockWith(a) || c.SharesBlockWith(b));
}

TEST_F(SoundTest, TheLastHandleDisposesALoadedSoundAndTheNextUpdateDestroysIt)
{
    SoundManager& manager = *GetSoundManager();
    const size_t loaded = manager.m_Loaded.Size();
    SoundHandle sound = Tone();
    SoundChannel channel = sound.CreateChannel(true);
    EXPECT_EQ(loaded + 1, manager.m_Loaded.Size());
    sound.Release();
    // The channel keeps its own handle.
    EXPECT_TRUE(manager.m_DisposeQueue.Empty());
    // Stopping gives up the channel's handle, the last one left; the sound is only queued by that,
    // and its memory goes in the next update.
    channel->Stop();
    EXPECT_EQ(1u, manager.m_DisposeQueue.Size());
    Frame();
    EXPECT_TRUE(manager.m_DisposeQueue.Empty());
    EXPECT_EQ(loaded, manager.m_Loaded.Size());
}

TEST_F(SoundTest, FailedOpensReportAndLeaveNothing)
{
    SoundManager& manager = *GetSoundManager();
    StreamedResource missing;
    missing.m_Source = EngineString("/nonexistent/kavri/sound.wav");
    missing.m_Size = 100;
    {
        LogTestCapture capture;
        EXPECT_FALSE(manager.GetHandle(missing, 0, FMOD_SOFTWARE | FMOD_CREATESAMPLE, 0, nullptr, false).IsValid());
        EXPECT_EQ(std::vector<std::string>{std::string("Error: Cannot create FMOD::Sound instance for resource /nonexistent/kavri/sound.wav, (") +
                                           AudioKitErrorText(FMOD_ERR_FILE_NOTFOUND) + ")"},
            capture.ListenedTexts());
    }
    // Tracker and MPEG data answer FORMAT, after the retry without the type hint.
    std::vector<uint8_t> mpeg = {0xFF, 0xFB, 0x90, 0x64, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    mpeg.resize(4096, 0);
    {
        LogTestCapture capture;
        EXPECT_FALSE(MemorySound(mpeg, FMOD_SOFTWARE | FMOD_CREATESAMPLE, nullptr).IsValid());
        // Opened twice, reported once: OpenSound logs nothing itself, and its caller reports the
        // last result.
        ASSERT_EQ(1u, capture.listened.size());
        EXPECT_NE(std::string::npos, capture.ListenedTexts()[0].find(AudioKitErrorText(FMOD_ERR_FORMAT)));
    }
    EXPECT_EQ(FMOD_ERR_INVALID_PARAM, CreateFMODSoundInstance(nullptr, "x", 0, nullptr, 0, 0, nullptr));

    // A non-blocking open of bytes that are no sound fails later: the update that sees it disposes
    // and destroys the instance, and the channel that waited for it turns empty.
    const std::string path = WriteFile("broken.wav", std::vector<uint8_t>(5000, 0x5A));
    StreamedResource broken;
    broken.m_Source = EngineString(path.c_str());
    broken.m_Size = 5000;
    // The handle is valid although the bytes are no sound: a non-blocking open answers before it
    // has read them.
    SoundHandle sound = manager.GetHandle(broken, 0, FMOD_SOFTWARE | FMOD_CREATESAMPLE | FMOD_NONBLOCKING, 0, nullptr, false);
    ASSERT_TRUE(sound.IsValid());
    SoundChannel waiting = sound.CreateChannel(false);
    EXPECT_TRUE(waiting.IsValid());
    for (int round = 0; round < 2000 && sound.IsValid(); ++round)
    {
        Frame();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_FALSE(sound.IsValid());
    EXPECT_FALSE(waiting.IsValid());
    // Failure, disposal and destruction happen in one Update, so the queue is empty as soon as the
    // handle is.
    EXPECT_TRUE(manager.m_DisposeQueue.Empty());
}

// Offset too large, size too large, and two values that fit alone but end at 0xFFFFFF00 + 0x200 =
// 0x100000100, 256 bytes beyond the limit. The file does exist: cut to 32 bits the first offset
// would become 0, and the open would reach real data where a refusal is wanted.
TEST_F(SoundTest, ResourcesBeyondFourGibibytesAreRefusedNotCut)
{
    const std::string path = WriteFile("small.wav", m_Tone);
    const struct
    {
        uint64_t offset;
        uint64_t size;
    } cases[] = {{uint64_t(1) << 32, 100}, {0, uint64_t(1) << 32}, {0xFFFFFF00u, 0x200}};
    for (const auto& c : cases)
    {
        StreamedResource resource;
        resource.m_Source = EngineString(path.c_str());
        resource.m_Offset = c.offset;
        resource.m_Size = c.size;
        LogTestCapture capture;
        EXPECT_FALSE(GetSoundManager()->GetHandle(resource, 0, FMOD_SOFTWARE | FMOD_CREATESAMPLE, 0, nullptr, false).IsValid());
        ASSERT_EQ(1u, capture.listened.size());
        EXPECT_NE(std::string::npos, capture.ListenedTexts()[0].find("lies beyond 4 GiB")) << capture.ListenedTexts()[0];
    }
}

TEST_F(SoundTest, SoundsMadeDirectlyCountAsLoadedAlsoWhenAskedNotToBlock)
{
    SoundHandle sound = Tone(FMOD_CREATESAMPLE | FMOD_NONBLOCKING);
    ASSERT_TRUE(sound.IsValid());
    // CreateSoundInternal integrates its sounds as Loaded whatever the mode says. AwaitLoading
    // then answers from the state without polling.
    EXPECT_EQ(SoundHandleShared::kLoadStateLoaded, sound->GetLoadState());
    EXPECT_TRUE(GetSoundManager()->AwaitLoading(sound.GetInstance()));
}

TEST_F(SoundTest, FlushWaitsForAnOpenStillUnderWayAndUnloadClipReturnsOnlyAfterDestruction)
{
    const std::string path = WriteFile("flush.wav", m_Tone);
    AudioClip* clip = NewClip();
    clip->m_Resource.m_Source = EngineString(path.c_str());
    clip->m_Resource.m_Size = m_Tone.size();
    SoundManager& manager = *GetSoundManager();
    SoundHandle sound = manager.GetHandle(clip->m_Resource, 0, FMOD_SOFTWARE | FMOD_CREATESAMPLE | FMOD_NONBLOCKING, 0, clip, false);
    // Blocking and without a clip: the mode differs and the first sound is not loaded yet, so this
    // is a second instance, which UnloadClip can find only by its resource.
    SoundHandle other = manager.GetHandle(clip->m_Resource, 0, FMOD_SOFTWARE | FMOD_CREATESAMPLE, 0, nullptr, false);
    ASSERT_TRUE(sound.IsValid());
    ASSERT_TRUE(other.IsValid());
    // No update has run since the open, so the instance still waits in m_Loading and the flush has
    // an open to see through.
    EXPECT_EQ(SoundHandleShared::kLoadStateLoading, sound->GetLoadState());
    manager.RegisterModifiedClip(clip);
    manager.RegisterModifiedClip(clip);
    EXPECT_EQ(1u, manager.m_ModifiedClips.Size());
    manager.UnloadClip(clip);
    // Its own instance and the clipless one of the same resource, destroyed on return.
    EXPECT_FALSE(sound.IsValid());
    EXPECT_FALSE(other.IsValid());
    EXPECT_TRUE(manager.m_DisposeQueue.Empty());
    EXPECT_TRUE(manager.m_Loading.Empty());
    EXPECT_EQ(0u, manager.m_ModifiedClips.Size());
}

void NothingToDo() {}

TEST_F(SoundTest, AFullExitPlayModeListIsReportedAndTheManagerWorksOn)
{
    // The list is shared by the whole engine, so its entries are saved first and put back at the
    // end; otherwise the fixture's own manager would lose its callback.
    FixedCallbackList<>& list = GetEngineEventCallbacks().neverRaised37;
    std::vector<FixedCallbackListCore::Entry> saved;
    for (uint32_t i = 0; i < list.GetCount(); ++i)
        saved.push_back(list.GetEntry(i));
    // Emptied, then filled to the last place, each entry with user data of its own, counted from 1
    // so that none is null.
    list.Clear();
    for (uint32_t i = 0; i < FixedCallbackListCore::kMaxCallback; ++i)
        list.Register(NothingToDo, nullptr, reinterpret_cast<void*>(uintptr_t(i + 1)));
    {
        LogTestCapture capture;
        // A second manager beside the running one. Its registration finds no place; at the end of
        // the scope its destructor unregisters a function that is not listed and has only empty
        // lists to take down.
        SoundManager extra;
        EXPECT_TRUE(Contains(capture.ListenedTexts(), "Callback registration failed. Increase kMaxCallback."));
        EXPECT_FALSE(list.IsRegistered(&SoundManager::OnExitPlayModeStatic));
    }
    list.Clear();
    // An entry keeps its function in one field for both kinds; hasUserData decides through which
    // argument of RegisterAny it goes back.
    for (const FixedCallbackListCore::Entry& entry : saved)
        list.RegisterAny(entry.hasUserData ? nullptr : entry.function, entry.hasUserData ? entry.function : nullptr, entry.userData);
    EXPECT_TRUE(list.IsRegistered(&SoundManager::OnExitPlayModeStatic));
}
}
