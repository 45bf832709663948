// Audio clips: the kit mode of every kind of clip as one table; disabled audio; the stored form
// written by our data writer and read back (also older forms); clips whose bytes lie in a
// companion resource file opened through the engine's file system, preloaded on the real
// loading thread; channels with a start time, streamed clips' own instances; the modified-clip
// list; run-time clips: script clips, the sample queue, download streams and their refusals.
#include "Modules/Audio/Public/AudioClip.h"

#include "Modules/Audio/Public/AudioKitResult.h"
#include "Modules/Audio/Public/AudioTestSupport.h"
#include "Modules/Audio/Public/sound/SoundChannel.h"
#include "Runtime/Assets/LoadObjectsOperation.h"
#include "Runtime/Assets/PersistentManager.h"
#include "Runtime/Assets/PlayerPersistentStore.h"
#include "Runtime/Assets/PreloadManager.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Threads/MainThread.h"
#include "Tools/DataWriter/AudioClipData.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

using namespace AudioTest;

namespace
{
// Every row of the mode table carries both of these flags, so the rows differ just in the software
// or hardware bit, the creation bits, FMOD_ACCURATETIME and FMOD_NONBLOCKING.
const FMOD_MODE kLoop3D = FMOD_LOOP_NORMAL | FMOD_3D;

// Leaves starting the audio manager to each test: some call StartManager() first, one loads the
// manager with audio disabled, and the table and stored-form tests do without it.
class AudioClipTest : public AudioManagerTest
{
protected:
    // A clip whose resource is a WAV (or any bytes) file in the test folder.
    AudioClip* FileClip(const std::vector<uint8_t>& bytes, int32_t loadType = kDecompressOnLoad, int32_t compression = kAudioCompressionPCM)
    {
        AudioClip* clip = NewClip();
        // The object count goes into the file name, so that clips made at different counts in one
        // test do not write over each other's file.
        const std::string path = WriteFile("clip" + std::to_string(m_Objects.size()) + ".resS", bytes);
        clip->m_Resource.m_Source = EngineString(path.c_str());
        clip->m_Resource.m_Size = bytes.size();
        clip->m_LoadType = loadType;
        clip->m_CompressionFormat = compression;
        // Channels, frequency and length are nominal and not measured from the bytes. A test that
        // depends on them sets them again. The length of 1.0 matters for kStreaming: a mono or
        // stereo clip of 0.3 seconds would not become a stream.
        clip->m_Channels = 1;
        clip->m_Frequency = 48000;
        clip->m_Length = 1.0f;
        return clip;
    }
};

// Each row sets six fields and states the expected mode. Streaming depends on more than the load
// type: streamed stereo of 0.3 seconds becomes a compressed sample, while 1.0 second, or three
// channels at 0.3 seconds, gives a stream. Six channels kept compressed in memory become a stream
// with compression 1 but not with 0.
TEST_F(AudioClipTest, TheKitModeFollowsTheTableOfClipKinds)
{
    const std::string trackerError =
        "At present background loading of tracked music files is not supported and will therefore block the system. Consider changing the load type of the AudioClip such that it is loaded when the scene is initialized.";
    const struct
    {
        const char* name;
        bool tracker;
        bool background;
        // Formats 4, 5 and 8 expect FMOD_HARDWARE; 0, 1 and 7 expect FMOD_SOFTWARE.
        int32_t compression;
        int32_t channels;
        float length;
        // A plain integer, so that a row can hold a value outside the known load types: 7 gives a
        // mode with no creation bit at all.
        int32_t loadType;
        FMOD_MODE mode;
        // Kept apart from the mode because the two can disagree: "tracker compressed" has
        // FMOD_CREATECOMPRESSEDSAMPLE and no FMOD_CREATESTREAM, yet IsFMODStream() must answer
        // true for it.
        bool stream;
        // True just for a tracker clip that asks for background loading. Its expected mode also
        // lacks FMOD_NONBLOCKING, which the plain "background" row has.
        bool trackerErrorLogged;
    } cases[] = {
        {"short streamed stereo", false, false, 0, 2, 0.3f, kStreaming, FMOD_SOFTWARE | kLoop3D | FMOD_CREATECOMPRESSEDSAMPLE, false, false},
        {"short streamed compressed", false, false, 1, 2, 0.3f, kStreaming, FMOD_SOFTWARE | kLoop3D | FMOD_CREATECOMPRESSEDSAMPLE, false, false},
        {"streamed stereo", false, false, 0, 2, 1.0f, kStreaming, FMOD_SOFTWARE | kLoop3D | FMOD_CREATESTREAM, true, false},
        {"short streamed 3 channels", false, false, 0, 3, 0.3f, kStreaming, FMOD_SOFTWARE | kLoop3D | FMOD_CREATESTREAM, true, false},
        {"compressed six channels", false, false, 1, 6, 5.0f, kCompressedInMemory, FMOD_SOFTWARE | kLoop3D | FMOD_CREATESTREAM, true, false},
        {"PCM six channels", false, false, 0, 6, 5.0f, kCompressedInMemory, FMOD_SOFTWARE | kLoop3D | FMOD_CREATECOMPRESSEDSAMPLE, false, false},
        {"compressed in memory", false, false, 1, 2, 5.0f, kCompressedInMemory, FMOD_SOFTWARE | kLoop3D | FMOD_CREATECOMPRESSEDSAMPLE, false, false},
        {"decompressed", false, false, 0, 1, 5.0f, kDecompressOnLoad, FMOD_SOFTWARE | kLoop3D | FMOD_CREATESAMPLE, false, false},
        {"device format 4", false, false, 4, 1, 5.0f, kDecompressOnLoad, FMOD_HARDWARE | kLoop3D | FMOD_CREATESAMPLE, false, false},
        {"device format 5", false, false, 5, 1, 5.0f, kDecompressOnLoad, FMOD_HARDWARE | kLoop3D | FMOD_CREATESAMPLE, false, false},
        {"device format 8", false, false, 8, 1, 5.0f, kDecompressOnLoad, FMOD_HARDWARE | kLoop3D | FMOD_CREATESAMPLE, false, false},
        {"AAC", false, false, 7, 1, 5.0f, kDecompressOnLoad, FMOD_SOFTWARE | kLoop3D | FMOD_CREATESAMPLE, false, false},
        {"background", false, true, 0, 1, 5.0f, kDecompressOnLoad, FMOD_SOFTWARE | kLoop3D | FMOD_CREATESAMPLE | FMOD_NONBLOCKING, false, false},
        {"unknown load type", false, false, 0, 1, 5.0f, 7, FMOD_SOFTWARE | kLoop3D, false, false},
        {"tracker", true, false, 0, 2, 5.0f, kDecompressOnLoad, FMOD_SOFTWARE | kLoop3D | FMOD_ACCURATETIME | FMOD_CREATESAMPLE, false, false},
        {"tracker compressed", true, false, 0, 2, 5.0f, kCompressedInMemory, FMOD_SOFTWARE | kLoop3D | FMOD_ACCURATETIME | FMOD_CREATECOMPRESSEDSAMPLE, true, false},
        {"tracker in background", true, true, 0, 2, 5.0f, kDecompressOnLoad, FMOD_SOFTWARE | kLoop3D | FMOD_ACCURATETIME | FMOD_CREATESAMPLE, false, true},
    };
    for (const auto& c : cases)
    {
        AudioClip* clip = NewClip();
        clip->m_IsTrackerFormat = c.tracker;
        clip->m_LoadInBackground = c.background;
        clip->m_CompressionFormat = c.compression;
        clip->m_Channels = c.channels;
        clip->m_Length = c.length;
        clip->m_LoadType = c.loadType;
        // Capturing starts after the fields are set, so the texts counted below come from the
        // three calls that follow.
        LogTestCapture capture;
        EXPECT_EQ(c.mode, clip->CalculateFMODMode()) << c.name;
        EXPECT_EQ(c.stream, clip->IsFMODStream()) << c.name;
        EXPECT_EQ(c.stream ? kSoundFlagInstancePerChannel : 0u, clip->GetSoundFlags()) << c.name;
        // Logged whenever the mode is computed (three times here).
        const std::vector<std::string> texts = capture.ListenedTexts();
        // One text each from CalculateFMODMode(), IsFMODStream() and GetSoundFlags(). Another call
        // here that computes the mode would change the expected 3.
        EXPECT_EQ(c.trackerErrorLogged ? 3u : 0u, texts.size()) << c.name;
        // EXPECT_EQ does not end the test, so the emptiness check keeps a failed count from
        // indexing an empty vector.
        if (c.trackerErrorLogged && !texts.empty())
        {
            EXPECT_EQ(trackerError, texts[0]);
            EXPECT_EQ(clip->GetInstanceID(), capture.listened[0].instanceID);
        }
    }
}

TEST_F(AudioClipTest, WithAudioDisabledClipsAnswerFromTheirStoredValues)
{
    AudioManager& manager = GetAudioManager();
    // Has to be set before OnLoaded(), which would otherwise create the FMOD system that the
    // assertion below rules out.
    manager.m_DisableAudio = true;
    manager.OnLoaded();
    ASSERT_EQ(nullptr, manager.GetFMODSystem());
    // The file holds 0.1 seconds, or 100 samples at 1000 Hz, while the fields below claim 2.5
    // seconds. The expected 2500 can therefore come just from the fields, not from the bytes.
    AudioClip* clip = FileClip(EncodeWav(SynthesizeTone(100.0, 0.1, 1000, 1, 0.5f), 1, 1000, WavSampleFormat::kPCM16));
    clip->m_Frequency = 1000;
    clip->m_Length = 2.5f;
    clip->m_BitsPerSample = 16;
    // 2.5 seconds at 1000 Hz are 2500 samples. The length in milliseconds is the same number
    // because the rate is 1000.
    EXPECT_EQ(2500u, clip->GetSampleCount());
    EXPECT_EQ(2500u, clip->GetLengthMS());
    // Bits per second: 1 channel * 16 bits * 1000 Hz = 16000.
    EXPECT_EQ(16000u, clip->GetDataRate());
    EXPECT_FALSE(clip->IsReadyToPlay());
    // Loading and unloading report success although no sound is made, whereas ReloadSound()
    // reports failure. Callers cannot take a true from LoadAudioData() as proof that a sound
    // exists.
    EXPECT_TRUE(clip->LoadAudioData());
    EXPECT_TRUE(clip->UnloadAudioData());
    EXPECT_FALSE(clip->ReloadSound());
    EXPECT_FALSE(clip->CreateChannel(false, 0, 0).IsValid());
    EXPECT_EQ(0, clip->GetLoadState());
    EXPECT_EQ(0u, clip->GetSoundMemorySize());
    float sample = 0.0f;
    EXPECT_FALSE(clip->GetData(&sample, 1, 0));
    // Without legacy data QueueAudioData() would refuse the call for that reason alone. With it,
    // the refusal below comes from audio being disabled.
    clip->CreateLegacyData();
    EXPECT_FALSE(clip->QueueAudioData(&sample, 4));
}

// ---- stored form ----

// The clip's fields in an older layout: no compression format, no preload flag.
struct OlderClip
{
    EngineString name;
    int32_t loadType = 1;
    int32_t channels = 2;
    int32_t frequency = 22050;
    int32_t bits = 16;
    float length = 3.0f;
    bool tracker = false;
    bool ambisonic = false;
    int32_t subsound = 0;
    bool background = false;
    bool legacy3D = true;
    StreamedResource resource;

    // The order of these calls is the stored layout. The two fields left out, m_CompressionFormat
    // and m_PreloadAudioData, are the ones whose defaults the test checks after reading.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(name, "m_Name");
        // A string can end at any byte, as "old" does after three characters, so padding is needed
        // before the integer that follows.
        transfer.Align();
        transfer.Transfer(loadType, "m_LoadType");
        transfer.Transfer(channels, "m_Channels");
        transfer.Transfer(frequency, "m_Frequency");
        transfer.Transfer(bits, "m_BitsPerSample");
        transfer.Transfer(length, "m_Length");
        transfer.Transfer(tracker, "m_IsTrackerFormat");
        transfer.Transfer(ambisonic, "m_Ambisonic");
        // The two flags take two bytes, and the padding brings the subsound index back to an
        // aligned position. The same holds for the pair of flags before the resource.
        transfer.Align();
        transfer.Transfer(subsound, "m_SubsoundIndex");
        transfer.Transfer(background, "m_LoadInBackground");
        transfer.Transfer(legacy3D, "m_Legacy3D");
        transfer.Align();
        transfer.Transfer(resource, "m_Resource");
    }
};

TEST_F(AudioClipTest, WrittenClipsReadBackEveryFieldAndOlderFormsKeepTheDefaults)
{
    // Each flag has opposite values in the two rows, so a flag that reading skips, and that stays
    // at its default, fails in one of them.
    const struct
    {
        AudioClipWriteDescription description;
        // The path stored in the clip, passed separately from "data.resS", the resource that
        // receives the bytes. It may be empty, and must then read back as empty.
        std::string resourcePath;
    } cases[] = {
        {{"tone", kCompressedInMemory, 2, 22050, 16, 1.25f, false, true, 3, false, true, true, 1}, "sharedassets0.resS"},
        {{"empty", kStreaming, 6, 96000, 24, 0.0f, true, false, 0, true, false, false, 5}, ""},
    };
    for (const auto& c : cases)
        for (bool typeTrees : {true, false})
        {
            SerializedFileModel model;
            // Both forms are tried because a file without type trees does not describe its own
            // fields: reading it relies on the writer and AudioClip agreeing on the layout.
            model.hasTypeTrees = typeTrees;
            // These bytes are no sound in any format. That does no harm here, as reading the clip
            // only records where its bytes lie and how many there are.
            const std::vector<uint8_t> encoded(100, 7);
            AddAudioClip(model, 1, c.description, encoded, "data.resS", c.resourcePath);
            ASSERT_EQ(1u, model.resources.size());
            AudioClip* clip = NewClip();
            ReadStoredObject(WriteSerializedFile(model), *clip);
            const AudioClipWriteDescription& d = c.description;
            EXPECT_STREQ(d.name.c_str(), clip->GetName());
            EXPECT_EQ(d.loadType, clip->m_LoadType);
            EXPECT_EQ(d.channels, clip->m_Channels);
            EXPECT_EQ(d.frequency, clip->m_Frequency);
            EXPECT_EQ(d.bitsPerSample, clip->m_BitsPerSample);
            // Exact comparison is fine for these floats: 1.25 and 0.0 have exact binary forms and
            // are stored without conversion.
            EXPECT_EQ(d.lengthSeconds, clip->m_Length);
            EXPECT_EQ(d.isTrackerFormat, clip->m_IsTrackerFormat);
            EXPECT_EQ(d.ambisonic, clip->m_Ambisonic);
            EXPECT_EQ(d.subsoundIndex, clip->m_SubsoundIndex);
            EXPECT_EQ(d.preloadAudioData, clip->m_PreloadAudioData);
            EXPECT_EQ(d.loadInBackground, clip->m_LoadInBackground);
            EXPECT_EQ(d.legacy3D, clip->m_Legacy3D);
            EXPECT_EQ(d.compressionFormat, clip->m_CompressionFormat);
            EXPECT_STREQ(c.resourcePath.c_str(), clip->m_Resource.m_Source.c_str());
            // The clip is the only one written to its resource, so its bytes begin at 0.
            EXPECT_EQ(0u, clip->m_Resource.m_Offset);
            EXPECT_EQ(100u, clip->m_Resource.m_Size);
            // No sound is made by reading (there is no audio manager here).
            EXPECT_FALSE(clip->GetSoundHandle().IsValid());
        }

    OlderClip older;
    older.name = EngineString("old");
    older.resource.m_Source = EngineString("old.resS");
    older.resource.m_Size = 10;
    AudioClip* clip = NewClip();
    ReadStoredObject(FileOf(older, kTypeRecordAudioClip.persistentTypeID, "AudioClip"), *clip);
    EXPECT_STREQ("old", clip->GetName());
    EXPECT_EQ(22050, clip->m_Frequency);
    EXPECT_TRUE(clip->m_Legacy3D);
    // The older layout has no such field, so this value and the preload flag below are what a new
    // clip starts with.
    EXPECT_EQ(kAudioCompressionPCM, clip->m_CompressionFormat);
    EXPECT_TRUE(clip->m_PreloadAudioData);
    // The mask drops the loop, 3D and creation bits. What remains shows that the default format
    // leads to software mixing.
    EXPECT_EQ(FMOD_SOFTWARE, clip->CalculateFMODMode() & (FMOD_SOFTWARE | FMOD_HARDWARE));
}

// ---- sounds from resource files ----

TEST_F(AudioClipTest, ResourceBytesOpenThroughTheFileSystemAndGiveTheirSamples)
{
    StartManager();
    const std::vector<float> tone = SynthesizeTone(440.0, 0.25, 48000, 1, 0.5f);
    // The clip's bytes at an offset inside a larger resource file, as the builder lays them out.
    SerializedFileModel model;
    // Shared by both clips. Its length of 0.25 seconds matches the tone: 12000 samples at 48000
    // Hz.
    AudioClipWriteDescription description;
    description.name = "tone";
    description.frequency = 48000;
    description.lengthSeconds = 0.25f;
    // This clip is there to push the next one away from offset 0. Its 33 bytes are followed by
    // padding, so the tone starts at 48, which is asserted below.
    AddAudioClip(model, 1, description, std::vector<uint8_t>(33, 1), "level.resS", "unused");
    const std::string resourcePath = m_Folder.Full("level.resS");
    // The full path is stored as the source, because the clip later opens the resource by exactly
    // that string.
    AddAudioClip(model, 2, description, EncodeWav(tone, 1, 48000, WavSampleFormat::kPCM16), "level.resS", resourcePath);
    SerializedFileWriter writer(model);
    ASSERT_TRUE(writer.WriteToPath(m_Folder.Full("level")));

    // A copy with the tone as its only object, renumbered to 1 like the other clips read through
    // ReadStoredObject(). The clip's offset and path are kept, so its samples still come from the
    // level.resS written above.
    SerializedFileModel second = model;
    second.objects.erase(second.objects.begin());
    second.objects[0].localIdentifier = 1;
    AudioClip* clip = NewClip();
    ReadStoredObject(WriteSerializedFile(second), *clip);
    ASSERT_EQ(48u, clip->m_Resource.m_Offset);
    EXPECT_TRUE(clip->LoadAudioData());
    // An assertion, since the sample checks below mean nothing unless the sound has finished
    // loading.
    ASSERT_EQ(SoundHandleShared::kLoadStateLoaded, clip->GetLoadState());
    std::vector<float> samples(tone.size());
    ASSERT_TRUE(clip->GetData(samples.data(), uint32_t(samples.size()), 0));
    // The tone went through 16-bit samples, so it is compared with its quantized form. The
    // tolerance of 1/65536 is half of one 16-bit step.
    const std::vector<float> expected = QuantizeLikeWav(tone, WavSampleFormat::kPCM16);
    for (size_t i = 0; i < samples.size(); ++i)
        ASSERT_NEAR(expected[i], samples[i], 1.0f / 65536.0f) << i;
    // 12000 samples of 2 bytes give at least 24000 bytes. The kit may count more than the bare
    // samples, hence no exact value.
    EXPECT_GE(clip->GetSoundMemorySize(), uint32_t(tone.size() * 2));
    EXPECT_TRUE(clip->IsReadyToPlay());

    // An offset at or past the last sample copies nothing and fails.
    for (uint32_t offset : {uint32_t(tone.size()), uint32_t(tone.size()) + 1, 0xFFFFFFFFu})
    {
        // -2 lies outside the range of the samples, so a single element written by a failing call
        // would show. The largest offset also tests the arithmetic: 0xFFFFFFFF + 16 wraps to 15 in
        // 32 bits and would look like a valid end.
        std::vector<float> untouched(16, -2.0f);
        EXPECT_FALSE(clip->GetData(untouched.data(), 16, offset)) << offset;
        EXPECT_EQ(std::vector<float>(16, -2.0f), untouched) << offset;
    }
    std::vector<float> last(1, -2.0f);
    // Offset 11999 is the last one that still has a sample, which marks the exact border to the
    // failing offsets above.
    EXPECT_TRUE(clip->GetData(last.data(), 1, uint32_t(tone.size()) - 1));
    EXPECT_NEAR(expected.back(), last[0], 1.0f / 65536.0f);
}

TEST_F(AudioClipTest, AVorbisClipKeptCompressedPlaysThroughAChannel)
{
    StartManager();
    const std::vector<float> tone = SynthesizeTone(1000.0, 0.5, 48000, 1, 0.5f);
    AudioClip* clip = FileClip(EncodeOggVorbis(tone, 1, 48000), kCompressedInMemory, 1);
    clip->m_Length = 0.5f;
    // Nothing has loaded the clip before this call: CreateChannel() loads the sound itself, as the
    // load state checked below shows.
    SoundChannel channel = clip->CreateChannel(false, 0, 0);
    ASSERT_TRUE(channel.IsValid());
    EXPECT_EQ(SoundHandleShared::kLoadStateLoaded, clip->GetLoadState());
    const std::vector<float> mix = Step(10);
    float peak = 0.0f;
    for (float value : mix)
        peak = std::max(peak, std::fabs(value));
    // The bound lies well below the tone's amplitude of 0.5, because Vorbis is lossy and this
    // checks that the tone is heard, not its exact level.
    EXPECT_GT(peak, 0.2f);
}

TEST_F(AudioClipTest, AChannelStartsAtItsDSPClockWordsAndStartZeroSetsNoDelay)
{
    StartManager();
    AudioClip* clip = FileClip(EncodeWav(SynthesizeClicks(1.0, 0.5, 48000, 1), 1, 48000, WavSampleFormat::kFloat));
    // Made with true as its first argument, this channel stays out of the mix. If it played, the
    // onset measured below would be at 0 instead of 5000.
    SoundChannel now = clip->CreateChannel(true, 0, 0);
    ASSERT_TRUE(now.IsValid());
    // Both words start at 9 so that a getDelay() that left them unwritten could not pass for the
    // expected zeros.
    uint32_t high = 9;
    uint32_t low = 9;
    now->getDelay(FMOD_DELAYTYPE_DSPCLOCK_START, &high, &low);
    EXPECT_EQ(0u, high);
    EXPECT_EQ(0u, low);
    // The last two arguments are the high and low words of the 64-bit start clock, so this asks
    // for clock 5000.
    SoundChannel later = clip->CreateChannel(false, 0, 5000);
    ASSERT_TRUE(later.IsValid());
    later->getDelay(FMOD_DELAYTYPE_DSPCLOCK_START, &high, &low);
    EXPECT_EQ(0u, high);
    EXPECT_EQ(5000u, low);
    const std::vector<float> mix = Step(6);
    // The mix is interleaved, so the channel count is needed to turn a position into a frame.
    // Sound in frame 5000 exactly means that the start time is kept to the sample and not rounded
    // to a mixer block.
    EXPECT_EQ(5000, FirstOnset(mix, OutputChannels()));
    now->Stop();
}

TEST_F(AudioClipTest, EveryChannelOfAStreamedClipHasAnInstanceOfItsOwn)
{
    StartManager();
    // The nominal length of 1.0 second that FileClip() sets is what makes this kStreaming mono
    // clip a real stream.
    AudioClip* clip = FileClip(EncodeWav(SynthesizeTone(440.0, 1.0, 48000, 1, 0.5f), 1, 48000, WavSampleFormat::kPCM16), kStreaming);
    ASSERT_TRUE(clip->IsFMODStream());
    SoundChannel first = clip->CreateChannel(true, 0, 0);
    SoundChannel second = clip->CreateChannel(true, 0, 0);
    ASSERT_TRUE(first.IsValid());
    ASSERT_TRUE(second.IsValid());
    // An FMOD stream has a single play position, so two channels sharing one instance would
    // disturb each other.
    EXPECT_NE(first->GetSoundHandle().GetInstance(), second->GetSoundHandle().GetInstance());
    // The clip follows the newest instance; when a channel of that stream ends, the clip lets it
    // go and opens a fresh stream next time.
    EXPECT_TRUE(second->GetSoundHandle().SharesBlockWith(clip->GetSoundHandle()));
    // The first channel's stream is no longer the one the clip holds, so stopping it must leave
    // the clip's handle alone. Stopping the second one clears it.
    first->Stop();
    EXPECT_TRUE(clip->GetSoundHandle().IsValid());
    second->Stop();
    EXPECT_FALSE(clip->GetSoundHandle().IsValid());
}

TEST_F(AudioClipTest, ClipsWhoseLoadedStateDiffersFromTheirSettingsAreRestoredOnLeavingPlayMode)
{
    StartManager();
    const std::vector<uint8_t> wav = EncodeWav(SynthesizeTone(440.0, 0.1, 48000, 1, 0.5f), 1, 48000, WavSampleFormat::kPCM16);
    AudioClip* lazy = FileClip(wav);
    // Loading this clip makes it differ from its settings. The other clip keeps the default,
    // preloading, so for that one it is unloading that makes the difference.
    lazy->m_PreloadAudioData = false;
    AudioClip* preloaded = FileClip(wav);
    SoundManager& manager = *GetSoundManager();
    EXPECT_TRUE(lazy->LoadAudioData());
    EXPECT_TRUE(lazy->GetSoundHandle().IsValid());
    EXPECT_TRUE(preloaded->LoadAudioData());
    // Still one after both loads: a loaded clip that is set to preload is in its expected state
    // and is not listed.
    EXPECT_EQ(1u, manager.m_ModifiedClips.Size());
    EXPECT_TRUE(preloaded->UnloadAudioData());
    EXPECT_FALSE(preloaded->GetSoundHandle().IsValid());
    EXPECT_EQ(2u, manager.m_ModifiedClips.Size());
    // Restoring works in both directions: the clip that should not be preloaded loses its sound,
    // and the list is emptied.
    SoundManager::OnExitPlayModeStatic();
    EXPECT_EQ(0u, manager.m_ModifiedClips.Size());
    EXPECT_FALSE(lazy->GetSoundHandle().IsValid());
    // The preloaded clip is not stored in a file: there is nothing to read again.
    EXPECT_FALSE(preloaded->GetSoundHandle().IsValid());
}

// ---- the loading thread ----

std::atomic<int> s_OpensOnMainThread{0};
std::atomic<int> s_OpensElsewhere{0};

// Counts each open by the kind of thread it runs on, then passes it on unchanged. The counters are
// atomic because opens can come from several threads.
FMOD_RESULT CountingOpen(const char* name, int unicode, unsigned int* size, void** handle, void** userData)
{
    (CurrentThreadIsMainThread() ? s_OpensOnMainThread : s_OpensElsewhere)++;
    return FMODFileOpen(name, unicode, size, handle, userData);
}

void ManualOutputCountingOpens(FMOD::System* system)
{
    ChooseOutput(system);
    // Just the open function is replaced. The handle still comes from FMODFileOpen(), so the
    // engine's own close, read and seek functions fit it.
    system->setFileSystem(CountingOpen, FMODFileClose, FMODFileRead, FMODFileSeek, nullptr, nullptr, -1);
}

// Opens wait until the gate opens (at most five seconds).
std::atomic<bool> s_OpenGate{true};

FMOD_RESULT GatedOpen(const char* name, int unicode, unsigned int* size, void** handle, void** userData)
{
    // The limit keeps a test that never opens the gate from hanging: after it the open simply goes
    // ahead.
    for (int waited = 0; !s_OpenGate.load() && waited < 5000; ++waited)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return FMODFileOpen(name, unicode, size, handle, userData);
}

// Sets the gate in front of every file open of the system. Opens pass at once while s_OpenGate is
// true, its starting value.
void ManualOutputWithGatedOpens(FMOD::System* system)
{
    ChooseOutput(system);
    system->setFileSystem(GatedOpen, FMODFileClose, FMODFileRead, FMODFileSeek, nullptr, nullptr, -1);
}

TEST_F(AudioClipTest, UnloadingWhileLoadingWarnsAndWaitsUntilTheOpenHasEnded)
{
    // Has to come before StartManager(), which creates the system that this function then sets up.
    SetAudioSystemCreatedFunctionForTests(ManualOutputWithGatedOpens);
    StartManager();
    AudioClip* clip = FileClip(EncodeWav(SynthesizeTone(440.0, 0.2, 48000, 1, 0.5f), 1, 48000, WavSampleFormat::kPCM16));
    // Background loading adds FMOD_NONBLOCKING to the mode, so LoadAudioData() returns while the
    // open still waits at the gate. Without it this thread would wait in the open itself.
    clip->m_LoadInBackground = true;
    // Closed before the load begins; otherwise the open could finish before the loading state is
    // checked.
    s_OpenGate = false;
    clip->LoadAudioData();
    ASSERT_TRUE(clip->GetSoundHandle().IsValid());
    EXPECT_EQ(SoundHandleShared::kLoadStateLoading, clip->GetLoadState());
    // The open ends a little later, on the loader thread, while the unload waits for it.
    std::thread opener([] {
        // A thread of its own has to open the gate, as the main thread is blocked inside
        // UnloadAudioData() by then. The pause gives the unload time to start while the clip is
        // still loading.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        s_OpenGate = true;
    });
    LogTestCapture capture;
    clip->UnloadAudioData();
    // Needed before the thread object goes out of scope: destroying a joinable std::thread ends
    // the program.
    opener.join();
    EXPECT_EQ(std::vector<std::string>{"Dynamically unloading a sound that hasn't finished loading yet. If you see this message a lot, some scripts may be doing too many dynamic load/unload operations which will negatively affect performance."},
        capture.ListenedTexts());
    EXPECT_FALSE(clip->GetSoundHandle().IsValid());
    // Both lists are empty at once, with no update in between, which shows that the unload
    // finished the release itself and did not leave it for later.
    EXPECT_TRUE(GetSoundManager()->m_DisposeQueue.Empty());
    EXPECT_TRUE(GetSoundManager()->m_Loading.Empty());
    // Preloaded and now unloaded: listed for restoring.
    EXPECT_EQ(1u, GetSoundManager()->m_ModifiedClips.Size());
}

TEST_F(AudioClipTest, APreloadedClipOpensItsSoundOnTheLoadingThread)
{
    SetAudioSystemCreatedFunctionForTests(ManualOutputCountingOpens);
    StartManager();
    const std::vector<float> tone = SynthesizeTone(440.0, 0.2, 48000, 1, 0.5f);
    SerializedFileModel model;
    AudioClipWriteDescription description;
    description.name = "preloaded";
    description.frequency = 48000;
    description.lengthSeconds = 0.2f;
    AddAudioClip(model, 5, description, EncodeWav(tone, 1, 48000, WavSampleFormat::kPCM16), "level1.resS", m_Folder.Full("level1.resS"));
    SerializedFileWriter writer(model);
    const std::string path = m_Folder.Full("level1");
    ASSERT_TRUE(writer.WriteToPath(path));

    // Kept so that it can be put back at the end: the store installed below is a local object, and
    // the global pointer must not outlive it.
    PersistentStore* previous = GetCreatedPersistentStore();
    {
        PlayerPersistentStore store;
        SetPersistentStore(&store);
        const int32_t id = store.InstanceIDForPathAndLocalID(EngineString(path.c_str()), 5);
        // The counters are shared by the whole program, so they start from zero here to count just
        // this load.
        s_OpensOnMainThread = 0;
        s_OpensElsewhere = 0;
        {
            PreloadQueue queue;
            LoadObjectsOperation* operation = KAVRI_NEW(LoadObjectsOperation, kMemDefault)(kMemDefault);
            operation->GetInstanceIDs().push_back(id);
            queue.AddToQueue(operation);
            queue.WaitForAll();
            EXPECT_TRUE(operation->IsDone());
            // The test gives up its own reference last, since IsDone() is still asked after the
            // queue has finished.
            operation->Release();
        }
        AudioClip* clip = static_cast<AudioClip*>(FindObjectByInstanceID(id));
        ASSERT_NE(nullptr, clip);
        // One open in total, and none on the main thread: finishing the load there takes over the
        // sound that was already opened and does not open the file a second time.
        EXPECT_EQ(1, s_OpensElsewhere.load());
        EXPECT_EQ(0, s_OpensOnMainThread.load());
        // Nothing may be left pending once the clip has taken over the preloaded sound as its own.
        EXPECT_EQ(nullptr, clip->GetPendingInstance());
        ASSERT_TRUE(clip->GetSoundHandle().IsValid());
        EXPECT_EQ(SoundHandleShared::kLoadStateLoaded, clip->GetLoadState());
        std::vector<float> samples(tone.size());
        ASSERT_TRUE(clip->GetData(samples.data(), uint32_t(samples.size()), 0));
        EXPECT_NEAR(QuantizeLikeWav(tone, WavSampleFormat::kPCM16)[100], samples[100], 1.0f / 65536.0f);
        // Leaving play mode reads a preloaded clip that was unloaded back from its file, with its
        // sound preloaded again.
        clip->UnloadAudioData();
        EXPECT_FALSE(clip->GetSoundHandle().IsValid());
        // Reading the clip again needs the store that knows its file, so this has to happen while
        // the local store is still installed.
        SoundManager::OnExitPlayModeStatic();
        EXPECT_TRUE(clip->GetSoundHandle().IsValid());
        // Deleted while the store it was loaded from still exists, before the previous one is put
        // back.
        DeleteObject(clip);
        SetPersistentStore(previous);
    }
}

// ---- run-time clips ----

TEST_F(AudioClipTest, AScriptClipWithoutAReaderIsSilentAndAnswersFromItsSound)
{
    StartManager();
    AudioClip* clip = NewClip();
    // 4410 counts samples per channel: at 44100 Hz that is 0.1 seconds, hence the 100 ms below,
    // and with two channels it makes 8820 floats.
    EXPECT_TRUE(clip->CreateUserSound(EngineString("user"), 4410, 2, 44100, false));
    EXPECT_STREQ("user", clip->GetName());
    ASSERT_NE(nullptr, clip->GetLegacyData());
    EXPECT_TRUE(clip->GetLegacyData()->m_IsUserClip);
    EXPECT_EQ(2, clip->GetChannelCount());
    EXPECT_EQ(32, clip->GetBitsPerSample());
    EXPECT_EQ(44100, clip->GetFrequency());
    EXPECT_EQ(4410u, clip->GetSampleCount());
    EXPECT_EQ(100u, clip->GetLengthMS());
    EXPECT_EQ(2u * 32u * 44100u, clip->GetDataRate());
    EXPECT_TRUE(clip->IsReadyToPlay());
    // Filled with 1 so that the zeros below must have been written by GetData().
    std::vector<float> samples(8820, 1.0f);
    ASSERT_TRUE(clip->GetData(samples.data(), 4410, 0));
    for (float value : samples)
        ASSERT_EQ(0.0f, value);
    // Written samples read back, and the clip is listed as modified.
    std::vector<float> ramp(8820);
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = float(i % 100) / 100.0f;
    // The count is again per channel, 4410 for 8820 floats. The samples are 32-bit floats, so they
    // come back without rounding and can be compared exactly.
    EXPECT_TRUE(clip->SetData(ramp.data(), 4410, 0));
    EXPECT_TRUE(clip->GetData(samples.data(), 4410, 0));
    EXPECT_EQ(ramp, samples);
    EXPECT_EQ(1u, GetSoundManager()->m_ModifiedClips.Size());
}

TEST_F(AudioClipTest, AScriptClipTheKitRefusesReportsOnItsFixedLine)
{
    StartManager();
    AudioClip* clip = NewClip();
    LogTestCapture capture;
    // Zero channels make the kit refuse the sound, yet the call still returns true. Only the sound
    // handle tells that creation failed.
    EXPECT_TRUE(clip->CreateUserSound(EngineString("nothing"), 100, 0, 44100, true));
    EXPECT_FALSE(clip->GetSoundHandle().IsValid());
    const std::string kitText = AudioKitErrorText(FMOD_ERR_INVALID_PARAM);
    // One failure gives two texts, first the one naming the resource, then the one naming the
    // failed call. The 854 is part of the expected text and stays the same when code moves.
    EXPECT_EQ((std::vector<std::string>{"Error: Cannot create FMOD::Sound instance for resource nothing, (" + kitText + ")",
                  "Modules/Audio/Public/AudioClip(854) : Error executing GetSoundManager()->CreateSoundInternal(GetName(), mode, &exinfo, m_Sound, 0, this) (" +
                      kitText + ")"}),
        capture.ListenedTexts());
}

TEST_F(AudioClipTest, TheSampleQueueHoldsAtMost65535BytesInOrder)
{
    StartManager();
    AudioClip* clip = NewClip();
    {
        LogTestCapture capture;
        uint8_t byte = 1;
        void* into = &byte;
        // Before CreateLegacyData() each of these four calls fails and logs its own signature, in
        // the order of the calls.
        EXPECT_FALSE(clip->QueueAudioData(&byte, 1));
        EXPECT_FALSE(clip->GetQueuedAudioData(&into, 1));
        clip->ClearQueue();
        EXPECT_EQ(nullptr, clip->GetMoviePlayback());
        EXPECT_EQ((std::vector<std::string>{"Trying to call bool AudioClip::QueueAudioData(const void*, unsigned int) on non-legacy AudioClip!",
                      "Trying to call bool AudioClip::GetQueuedAudioData(void**, unsigned int) on non-legacy AudioClip!",
                      "Trying to call void AudioClip::ClearQueue() on non-legacy AudioClip!",
                      "Trying to call MoviePlayback* AudioClip::GetMoviePlayback() const on non-legacy AudioClip!"}),
            capture.ListenedTexts());
        for (const CapturedListenerCall& call : capture.listened)
            EXPECT_EQ(clip->GetInstanceID(), call.instanceID);
    }
    clip->CreateLegacyData();
    std::vector<uint8_t> bytes(65535);
    // Multiplying by 7 runs through all 256 byte values before repeating, so data from a wrong
    // position shows: byte 0 is 0, but byte 1000 is 7000 mod 256 = 88.
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = uint8_t(i * 7);
    EXPECT_TRUE(clip->QueueAudioData(bytes.data(), 65535));
    const uint8_t one = 0xEE;
    // The queue is exactly full, so a single byte more is refused, and the reads below show that
    // the stored bytes are untouched.
    EXPECT_FALSE(clip->QueueAudioData(&one, 1));
    std::vector<uint8_t> taken(65536, 0);
    void* into = taken.data();
    // Asking for more than is held fails and takes nothing. All 65535 bytes are still there for
    // the two reads that follow, 1000 + 64535.
    EXPECT_FALSE(clip->GetQueuedAudioData(&into, 65536));
    EXPECT_TRUE(clip->GetQueuedAudioData(&into, 1000));
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.begin() + 1000, taken.begin()));
    EXPECT_TRUE(clip->GetQueuedAudioData(&into, 64535));
    // The second read lands at the start of the buffer again: the call fills the memory that the
    // pointer names and does not move the pointer on.
    EXPECT_TRUE(std::equal(bytes.begin() + 1000, bytes.end(), taken.begin()));
    EXPECT_FALSE(clip->GetQueuedAudioData(&into, 1));
    // Reading has freed the space, so the byte refused earlier is accepted now. ClearQueue() then
    // drops it unread.
    EXPECT_TRUE(clip->QueueAudioData(&one, 1));
    clip->ClearQueue();
    EXPECT_FALSE(clip->GetQueuedAudioData(&into, 1));
}

// Needs no fixture, because both functions are static. "wave" and "og" show that the whole
// extension must match, not just its beginning, and the MPEG rows show that a known type need not
// be streamable.
TEST(AudioClipTypes, ExtensionsNameTheirTypesIgnoringCase)
{
    const struct
    {
        const char* extension;
        FMOD_SOUND_TYPE type;
        bool streamable;
    } cases[] = {
        {"ogg", FMOD_SOUND_TYPE_OGGVORBIS, true}, {"OGG", FMOD_SOUND_TYPE_OGGVORBIS, true}, {"mp2", FMOD_SOUND_TYPE_MPEG, false},
        {"Mp3", FMOD_SOUND_TYPE_MPEG, false}, {"wav", FMOD_SOUND_TYPE_WAV, true}, {"it", FMOD_SOUND_TYPE_IT, true},
        {"xm", FMOD_SOUND_TYPE_XM, true}, {"s3m", FMOD_SOUND_TYPE_S3M, true}, {"MOD", FMOD_SOUND_TYPE_MOD, true},
        {"", FMOD_SOUND_TYPE_UNKNOWN, false}, {"wave", FMOD_SOUND_TYPE_UNKNOWN, false}, {"og", FMOD_SOUND_TYPE_UNKNOWN, false},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(c.type, AudioClip::GetAudioTypeFromExtension(EngineString(c.extension))) << c.extension;
        EXPECT_EQ(c.streamable, AudioClip::IsStreamableAudioType(c.extension)) << c.extension;
    }
}

TEST_F(AudioClipTest, DownloadStreamsRefuseTypesTheyCannotPlayWithTheirTexts)
{
    StartManager();
    TestDownload download(std::vector<uint8_t>(100, 0));
    const struct
    {
        const char* url;
        bool stream;
        // With 0 the type is taken from the URL's extension. Another value decides by itself:
        // "file.bin" is refused as a tracker, and "song", which has no extension, is accepted as
        // Ogg Vorbis.
        int audioType;
        // The expected text, or null where InitStream() must succeed. Tracker files are refused
        // only when streaming is asked for, so "loop.xm" appears with both outcomes.
        const char* error;
    } cases[] = {
        {"http://host/song.MP3", false, 0, "Streaming of 'mp3' on this platform is not supported"},
        {"http://host/song", false, 0, "Unable to determine the audio type from the URL (http://host/song) . Please specify the type."},
        {"http://host/loop.xm", true, 0, "Tracker files (XM/IT/MOD/S3M) cannot be streamed in realtime but must be fully downloaded before they can play."},
        {"http://host/file.bin", true, FMOD_SOUND_TYPE_IT, "Tracker files (XM/IT/MOD/S3M) cannot be streamed in realtime but must be fully downloaded before they can play."},
        {"http://host/loop.xm", false, 0, nullptr},
        {"http://host/song", false, FMOD_SOUND_TYPE_OGGVORBIS, nullptr},
    };
    for (const auto& c : cases)
    {
        AudioClip* clip = NewClip();
        LogTestCapture capture;
        EXPECT_EQ(c.error == nullptr, clip->InitStream(&download, c.url, nullptr, c.stream, false, c.audioType)) << c.url;
        const std::vector<std::string> texts = capture.ListenedTexts();
        if (c.error != nullptr)
        {
            EXPECT_EQ(std::vector<std::string>{c.error}, texts) << c.url;
            // The legacy data exists even after a refusal, but it must not hold the download, or a
            // reference would be left over.
            EXPECT_EQ(nullptr, clip->GetLegacyData()->m_StreamSource);
            EXPECT_FALSE(clip->GetLegacyData()->m_IsExternal);
        }
        else
        {
            EXPECT_TRUE(texts.empty()) << c.url;
            EXPECT_EQ(&download, clip->GetLegacyData()->m_StreamSource);
            EXPECT_GE(clip->GetLegacyData()->m_Queue.capacity(), 65536u);
        }
        // Destroyed within the loop, so that the reference count checked at the end covers every
        // row.
        Destroy(clip);
    }
    // Every reference a clip took went back when it was destroyed.
    EXPECT_EQ(0, download.references);
}

TEST_F(AudioClipTest, ADownloadClipIsReadyOnceItsDownloadIsComplete)
{
    StartManager();
    const std::vector<float> tone = SynthesizeTone(440.0, 0.2, 48000, 1, 0.5f);
    TestDownload download(EncodeWav(tone, 1, 48000, WavSampleFormat::kPCM16));
    AudioClip* clip = NewClip();
    // Streaming is off, so the clip has to wait for the whole file before it can be played.
    ASSERT_TRUE(clip->InitStream(&download, "http://host/tone.wav", nullptr, false, false, 0));
    EXPECT_EQ(1, download.references);
    EXPECT_FALSE(clip->IsReadyToPlay());
    // Far too little: 0.2 seconds at 48000 Hz are 9600 samples, or 19200 bytes, besides the
    // header.
    download.Arrive(1000);
    EXPECT_FALSE(clip->IsReadyToPlay());
    EXPECT_EQ(3, clip->GetLegacyData()->m_CreateState);
    // More than the rest of the file, so the download is complete after this call.
    download.Arrive(100000);
    EXPECT_TRUE(clip->IsReadyToPlay());
    EXPECT_EQ(0, clip->GetLegacyData()->m_CreateState);
    ASSERT_TRUE(clip->GetSoundHandle().IsValid());
    std::vector<float> samples(tone.size());
    ASSERT_TRUE(clip->GetData(samples.data(), uint32_t(samples.size()), 0));
    EXPECT_NEAR(QuantizeLikeWav(tone, WavSampleFormat::kPCM16)[500], samples[500], 1.0f / 65536.0f);
    // The clip goes first, while the download it refers to still exists, and gives back the one
    // reference it took.
    Destroy(clip);
    EXPECT_EQ(0, download.references);
}
}
