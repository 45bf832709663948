// The AudioManager: the kit result report, the main-thread check and the saturating helpers; the
// settings' clamps and stored form (written by our data writer and read back); the start-up paths
// (no output allowed, no drivers, speaker modes, a failing output, a configuration that cannot
// start); the paused clock, scheduled starts sample-exact on the manual output, and the
// configuration-changed notification's recursion guard.
#include "Modules/Audio/Public/AudioManager.h"

#include "Modules/Audio/AudioModule.h"
#include "Modules/Audio/Public/AudioEffectRegistry.h"
#include "Modules/Audio/Public/AudioEffectWrapper.h"
#include "Modules/Audio/Public/AudioKitResult.h"
#include "Modules/Audio/Public/AudioTestSupport.h"
#include "Modules/Audio/Public/SaturatingConversions.h"
#include "Modules/Audio/Public/sound/SoundChannel.h"
#include "Runtime/Player/NativePlugins.h"
#include "Runtime/Serialization/CachedStreamReader.h"
#include "Runtime/Serialization/MemoryCacheReader.h"
#include "Runtime/Serialization/ResourceImage.h"
#include "Runtime/Serialization/SerializedFile.h"
#include "Runtime/Settings/CallbackLists.h"
#include "Tools/DataWriter/SerializedFileWriter.h"
#include "Tools/DataWriter/TransferObjectData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <dlfcn.h>
#include <cstring>
#include <limits>
#include <string>
#include <thread>
#include <vector>

using namespace AudioTest;

namespace
{
TEST(AudioKitResultReport, NamesTheUnitLineCallAndTheKitsTextOnLineSixteen)
{
    const struct
    {
        FMOD_RESULT result;
        std::string text;
    } cases[] = {
        {FMOD_RESULT(36), "An invalid object handle was used. "},
        {FMOD_RESULT(0), "No errors."},
        {FMOD_RESULT(96), "Unknown error."},
        {FMOD_RESULT(-1), "Unknown error."},
    };
    for (const auto& c : cases)
    {
        LogTestCapture capture;
        CheckFMODResult(c.result, 77, "m_dryGroup->setAudibilityFactor(audibilityFactor)", "Modules/Audio/Public/AudioSource");
        ASSERT_EQ(1u, capture.listened.size()) << c.result;
        const CapturedListenerCall& call = capture.listened[0];
        EXPECT_EQ("Modules/Audio/Public/AudioSource(77) : Error executing m_dryGroup->setAudibilityFactor(audibilityFactor) (" + c.text + ")",
            capture.ListenedTexts()[0]);
        EXPECT_EQ(16, call.line);
        EXPECT_EQ("", call.file);
        EXPECT_EQ(0, call.errorNum);
        EXPECT_EQ(0, call.instanceID);
        // The mode is a set of bits, so the test asks for the error bit and not for equality.
        EXPECT_TRUE(call.mode & kLogModeError);
    }
}

// This form does filter: FMOD_OK prints nothing, while -5 prints both the text and the number. It
// goes to the console only, so the log listeners must stay empty.
TEST(AudioKitResultReport, ConsoleFormOnlyForFailures)
{
    LogTestCapture capture;
    PrintFMODResult(FMOD_OK, 10);
    EXPECT_TRUE(capture.AllPrinted().empty());
    PrintFMODResult(FMOD_RESULT(-5), 12);
    EXPECT_EQ("FMOD error in Modules/Audio/Public/mixer/audiomixerruntime line 12: code=Unknown error. (-5)\n", capture.AllPrinted());
    EXPECT_TRUE(capture.listened.empty());
}

TEST(AudioMainThreadCheck, ReportsOffTheMainThreadOnLineTwentyOneAndGoesOn)
{
    LogTestCapture capture;
    AssertMainThread("void SoundManager::Update()");
    EXPECT_TRUE(capture.listened.empty());
    // The same call is made on the main thread first and stays silent, so the single report can
    // only come from this thread. Joining before the count makes sure that the report has arrived.
    std::thread other([] { AssertMainThread("void SoundManager::Update()"); });
    other.join();
    ASSERT_EQ(1u, capture.listened.size());
    EXPECT_EQ("Function void SoundManager::Update() may only be called from main thread!", capture.ListenedTexts()[0]);
    EXPECT_EQ(21, capture.listened[0].line);
    EXPECT_EQ("", capture.listened[0].file);
}

// Checks the helpers that scheduling depends on where plain conversions go wrong: above the signed
// range, at and beyond the unsigned limit, at infinity, for values that are not numbers and below
// zero.
TEST(SaturatingConversions, RoundAndTruncateAtTheEdgesOfTheirRanges)
{
    // Both powers of two are exact as doubles. 2^63 still fits an unsigned 64-bit result but not a
    // signed one, so a conversion through a signed integer would fail the first two cases; 2^64 is
    // the first value that has to saturate.
    const double twoTo63 = 9223372036854775808.0;
    const double twoTo64 = 18446744073709551616.0;
    const struct
    {
        double value;
        uint64_t expected;
    } rounds[] = {
        {twoTo63, uint64_t(1) << 63},
        {twoTo63 * 1.5, uint64_t(3) << 62},
        {twoTo64, UINT64_MAX},
        {twoTo64 * 4.0, UINT64_MAX},
        {std::numeric_limits<double>::infinity(), UINT64_MAX},
        {std::numeric_limits<double>::quiet_NaN(), 0},
        {-1.0, 0},
        {0.49999999999999994, 0},
        {0.5, 1},
        {59259.2544, 59259},
        {2.5, 3},
    };
    // 0.49999999999999994 is the largest double below one half. Adding 0.5 and cutting would round
    // the sum up to 1.0 and give 1, so the expected 0 rules that shortcut out. A value of 2.5 goes
    // up to 3, not to the even neighbour.
    for (const auto& c : rounds)
        EXPECT_EQ(c.expected, SaturatingRoundToUInt64(c.value)) << c.value;

    // The same edges for 32 bits, cutting instead of rounding: 4294967295.5 still fits after the
    // cut, and 4294967296.0 is the first value to saturate.
    const double twoTo31 = 2147483648.0;
    const struct
    {
        double value;
        uint32_t expected;
    } truncations[] = {
        {twoTo31, 0x80000000u},
        {twoTo31 + 0.99, 0x80000000u},
        {4294967295.5, 0xFFFFFFFFu},
        {4294967296.0, UINT32_MAX},
        {1e30, UINT32_MAX},
        {std::numeric_limits<double>::quiet_NaN(), 0},
        {-0.5, 0},
        {2.999, 2},
    };
    for (const auto& c : truncations)
        EXPECT_EQ(c.expected, SaturatingTruncateToUInt32(c.value)) << c.value;
    // The float form has to keep the same limits as the double form.
    EXPECT_EQ(0x80000000u, SaturatingTruncateToUInt32(float(twoTo31)));
    EXPECT_EQ(UINT32_MAX, SaturatingTruncateToUInt32(1e20f));

    // These are the two halves that ProcessScheduledSources hands to setDelay, high word first.
    EXPECT_EQ(0x12345678u, Kavri_HiWord(0x123456789ABCDEF0ull));
    EXPECT_EQ(0x9ABCDEF0u, Kavri_LoWord(0x123456789ABCDEF0ull));
}

// ---- settings ----

// The stored form of the settings, written field by field (a field left out is missing).
struct StoredSettings
{
    float volume = 1.0f;
    float rolloffScale = 1.0f;
    float dopplerFactor = 1.0f;
    int32_t speakerMode = 2;
    int32_t sampleRate = 0;
    int32_t dspBufferSize = 0;
    int32_t virtualVoices = 512;
    int32_t realVoices = 32;
    EngineString spatializer;
    EngineString ambisonic;
    bool disableAudio = false;
    bool virtualizeEffects = true;
    // Older files end after the spatializer.
    bool old = false;

    // With old set, the transfer stops after the spatializer, so the decoder name, the two flags
    // and the closing alignment are missing from the file altogether, not merely written as
    // defaults.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(volume, "m_Volume");
        transfer.Transfer(rolloffScale, "Rolloff Scale");
        transfer.Transfer(dopplerFactor, "Doppler Factor");
        transfer.Transfer(speakerMode, "Default Speaker Mode");
        transfer.Transfer(sampleRate, "m_SampleRate");
        transfer.Transfer(dspBufferSize, "m_DSPBufferSize");
        transfer.Transfer(virtualVoices, "m_VirtualVoiceCount");
        transfer.Transfer(realVoices, "m_RealVoiceCount");
        transfer.Transfer(spatializer, "m_SpatializerPlugin");
        if (old)
            return;
        transfer.Transfer(ambisonic, "m_AmbisonicDecoderPlugin");
        transfer.Transfer(disableAudio, "m_DisableAudio");
        transfer.Transfer(virtualizeEffects, "m_VirtualizeEffects");
        transfer.Align();
    }
};

// Fills the eight numeric settings; the plug-in names and flags keep the defaults of the
// structure.
StoredSettings Stored(float volume, float rolloff, float doppler, int32_t speakerMode, int32_t sampleRate, int32_t dspBufferSize, int32_t virtualVoices,
    int32_t realVoices)
{
    StoredSettings stored;
    stored.volume = volume;
    stored.rolloffScale = rolloff;
    stored.dopplerFactor = doppler;
    stored.speakerMode = speakerMode;
    stored.sampleRate = sampleRate;
    stored.dspBufferSize = dspBufferSize;
    stored.virtualVoices = virtualVoices;
    stored.realVoices = realVoices;
    return stored;
}

class AudioSettingsTest : public AudioManagerTest
{
};

// Each row gives stored values and what must be left after the load. Voice counts of 5000 and 300
// become 4095 and 255, counts of 0 become 1, and a rate of 192000 becomes 96000. The "bounds kept"
// row holds the upper limits themselves, which must pass unchanged.
TEST_F(AudioSettingsTest, StoredValuesOutsideTheirRangesAreClampedWhenRead)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct
    {
        const char* name;
        StoredSettings stored;
        float volume;
        int32_t speakerMode;
        int32_t sampleRate;
        int32_t virtualVoices;
        int32_t realVoices;
        int32_t dspBufferSize;
    } cases[] = {
        {"in range", Stored(0.5f, 2.0f, 3.0f, 5, 44100, 512, 100, 20), 0.5f, 5, 44100, 100, 20, 512},
        {"no voices", Stored(1.0f, 1.0f, 1.0f, 2, 0, 0, 0, 0), 1.0f, 2, 0, 1, 1, 0},
        {"too many voices", Stored(1.0f, 1.0f, 1.0f, 2, 0, 0, 5000, 300), 1.0f, 2, 0, 4095, 255, 0},
        {"bounds kept", Stored(1.0f, 1.0f, 1.0f, 7, 96000, 8192, 4095, 255), 1.0f, 7, 96000, 4095, 255, 8192},
        {"speaker mode 9", Stored(1.0f, 1.0f, 1.0f, 9, 0, 0, 512, 32), 1.0f, 7, 0, 512, 32, 0},
        {"speaker mode -1", Stored(1.0f, 1.0f, 1.0f, -1, 0, 0, 512, 32), 1.0f, 1, 0, 512, 32, 0},
        {"raw speaker mode", Stored(1.0f, 1.0f, 1.0f, 0, 0, 0, 512, 32), 1.0f, 1, 0, 512, 32, 0},
        {"high rate", Stored(1.0f, 1.0f, 1.0f, 2, 192000, 0, 512, 32), 1.0f, 2, 96000, 512, 32, 0},
        {"negatives", Stored(-1.0f, -1.0f, -1.0f, 2, -5, -7, 512, 32), 0.0f, 2, 0, 512, 32, 0},
        {"loud", Stored(3.0f, 20.0f, 20.0f, 2, 0, 9000, 512, 32), 1.0f, 2, 0, 512, 32, 8192},
    };
    for (const auto& c : cases)
    {
        StoredSettings stored = c.stored;
        // Each row is read from a file with type trees and from one without, so the clamp is shown
        // to follow both ways of reading. The manager is destroyed after each pass so that no
        // value carries over to the next.
        for (bool typeTrees : {true, false})
        {
            AudioManager& manager = GetAudioManager();
            ReadStoredObject(FileOf(stored, kTypeRecordAudioManager.persistentTypeID, "AudioManager", typeTrees), manager);
            EXPECT_EQ(c.volume, manager.m_Volume) << c.name;
            EXPECT_EQ(c.speakerMode, manager.m_DefaultSpeakerMode) << c.name;
            EXPECT_EQ(c.sampleRate, manager.m_SampleRate) << c.name;
            EXPECT_EQ(c.virtualVoices, manager.m_VirtualVoiceCount) << c.name;
            EXPECT_EQ(c.realVoices, manager.m_RealVoiceCount) << c.name;
            EXPECT_EQ(c.dspBufferSize, manager.m_DSPBufferSize) << c.name;
            // Only one bound of each is checked: the "loud" row stores a rolloff of 20 and the
            // "negatives" row a Doppler factor of -1.
            EXPECT_LE(manager.m_RolloffScale, 10.0f) << c.name;
            EXPECT_GE(manager.m_DopplerFactor, 0.0f) << c.name;
            DestroyManager();
        }
    }
    // A volume that is not a number passes the clamp unchanged.
    StoredSettings stored;
    stored.volume = nan;
    AudioManager& manager = GetAudioManager();
    ReadStoredObject(FileOf(stored, kTypeRecordAudioManager.persistentTypeID, "AudioManager"), manager);
    // Tested with isnan because a value that is not a number does not even equal itself, so an
    // equality check would fail.
    EXPECT_TRUE(std::isnan(manager.m_Volume));
}

// Writes a manager, reads the bytes into a new one, then reads a shortened file. The numbers lie
// within their clamps, so they come back exactly, and both flags are the reverse of what Reset
// sets, so a flag lost in the file would show.
TEST_F(AudioSettingsTest, WrittenSettingsReadBackAndOldFilesKeepTheDefaults)
{
    AudioManager& written = GetAudioManager();
    written.m_Volume = 0.25f;
    written.m_RolloffScale = 2.0f;
    written.m_DopplerFactor = 0.5f;
    written.m_DefaultSpeakerMode = 3;
    written.m_SampleRate = 22050;
    written.m_DSPBufferSize = 256;
    written.m_VirtualVoiceCount = 64;
    written.m_RealVoiceCount = 8;
    written.m_SpatializerPlugin = EngineString("Spatial");
    written.m_AmbisonicDecoderPlugin = EngineString("Ambi");
    written.m_DisableAudio = true;
    written.m_VirtualizeEffects = false;
    const std::vector<uint8_t> bytes = FileOf(written, kTypeRecordAudioManager.persistentTypeID, "AudioManager");
    // The writing manager has to go first; otherwise the next GetAudioManager could hand back the
    // object that already holds the expected values.
    DestroyManager();
    AudioManager& read = GetAudioManager();
    ReadStoredObject(bytes, read);
    EXPECT_EQ(0.25f, read.m_Volume);
    EXPECT_EQ(2.0f, read.m_RolloffScale);
    EXPECT_EQ(0.5f, read.m_DopplerFactor);
    EXPECT_EQ(3, read.m_DefaultSpeakerMode);
    EXPECT_EQ(22050, read.m_SampleRate);
    EXPECT_EQ(256, read.m_DSPBufferSize);
    EXPECT_EQ(64, read.m_VirtualVoiceCount);
    EXPECT_EQ(8, read.m_RealVoiceCount);
    EXPECT_STREQ("Spatial", read.m_SpatializerPlugin.c_str());
    EXPECT_STREQ("Ambi", read.m_AmbisonicDecoderPlugin.c_str());
    EXPECT_TRUE(read.m_DisableAudio);
    EXPECT_FALSE(read.m_VirtualizeEffects);
    DestroyManager();

    StoredSettings old;
    old.old = true;
    // A value out of range shows that the clamp also runs on an old file: 0 real voices must
    // become 1.
    old.realVoices = 0;
    AudioManager& fromOld = GetAudioManager();
    // Puts the defaults in place beforehand, because the fields missing from the old file are
    // expected to stay as they are.
    fromOld.Reset();
    ReadStoredObject(FileOf(old, kTypeRecordAudioManager.persistentTypeID, "AudioManager"), fromOld);
    EXPECT_EQ(1, fromOld.m_RealVoiceCount);
    EXPECT_TRUE(fromOld.m_AmbisonicDecoderPlugin.empty());
    EXPECT_FALSE(fromOld.m_DisableAudio);
    EXPECT_TRUE(fromOld.m_VirtualizeEffects);
}

// ---- start-up ----

class AudioStartTest : public AudioManagerTest
{
};

// Starts from a type that no case below expects, so a failed query cannot pass for a right answer.
FMOD_OUTPUTTYPE OutputType()
{
    FMOD_OUTPUTTYPE type = FMOD_OUTPUTTYPE_AUTODETECT;
    GetAudioManager().GetFMODSystem()->getOutput(&type);
    return type;
}

// Whatever the output does, start-up must end with a working system, the sound manager, the clock
// unit and the four groups. Two cases choose the silent output directly; only the failing start
// tries a device first, and so it is the only one that logs the retry.
TEST_F(AudioStartTest, EveryPathEndsWithItsOutputAndItsLines)
{
    const std::string retried = "FMOD failed to initialize the output device, attempting to initialize the null output.";
    const struct
    {
        const char* name;
        Output output;
        bool allowOutput;
        FMOD_OUTPUTTYPE expected;
        bool retriedOnNoSound;
    } cases[] = {
        {"manual", Output::kManual, true, FMOD_OUTPUTTYPE_PLUGIN, false},
        {"output not allowed", Output::kManual, false, FMOD_OUTPUTTYPE_NOSOUND, false},
        {"no drivers", Output::kNoDrivers, true, FMOD_OUTPUTTYPE_NOSOUND, false},
        {"start fails", Output::kFailingStart, true, FMOD_OUTPUTTYPE_NOSOUND, true},
        {"kit's choice", Output::kDefault, true, FMOD_OUTPUTTYPE_SDL, false},
    };
    for (const auto& c : cases)
    {
        LogTestCapture capture;
        // The choice has to be made before InitFMOD runs, since that is when the output is set up.
        ChosenOutput() = c.output;
        AudioManager& manager = GetAudioManager();
        EXPECT_TRUE(manager.InitFMOD(c.allowOutput)) << c.name;
        ASSERT_NE(nullptr, manager.GetFMODSystem()) << c.name;
        EXPECT_EQ(c.expected, OutputType()) << c.name;
        EXPECT_EQ(c.retriedOnNoSound, Contains(capture.ListenedTexts(), retried)) << c.name;
        EXPECT_NE(std::string::npos, capture.AllPrinted().find("AudioManager: Using ")) << c.name;
        EXPECT_NE(nullptr, manager.GetSoundManager()) << c.name;
        EXPECT_NE(nullptr, manager.GetMasterDSP()) << c.name;
        for (FMOD::ChannelGroup* group : {manager.GetChannelGroup_FX_IgnoreVolume(), manager.GetChannelGroup_FX_UseVolume(),
                 manager.GetChannelGroup_NoFX_IgnoreVolume(), manager.GetChannelGroup_NoFX_UseVolume()})
            EXPECT_NE(nullptr, group) << c.name;
        DestroyManager();
    }
}

// Each UseVolume group is a child of its IgnoreVolume group, and the FX branch is followed up to
// the master. Because of this nesting SetVolume can scale the children without touching sounds
// that play directly in the parents.
TEST_F(AudioStartTest, TheFourEngineGroupsHangUnderTheMasterAndTheClockUnitHeadsIt)
{
    AudioManager& manager = StartManager();
    FMOD::ChannelGroup* parent = nullptr;
    manager.GetChannelGroup_FX_UseVolume()->getParentGroup(&parent);
    EXPECT_EQ(manager.GetChannelGroup_FX_IgnoreVolume(), parent);
    manager.GetChannelGroup_NoFX_UseVolume()->getParentGroup(&parent);
    EXPECT_EQ(manager.GetChannelGroup_NoFX_IgnoreVolume(), parent);
    manager.GetChannelGroup_FX_IgnoreVolume()->getParentGroup(&parent);
    EXPECT_EQ(manager.GetMasterChannelGroup(), parent);
    FMOD::DSP* head = nullptr;
    manager.GetMasterChannelGroup()->getDSPHead(&head);
    EXPECT_EQ(manager.GetMasterDSP(), head);
    // The clock unit counts the mixed frames into the shared clock.
    Step(3);
    // Three steps of one block each, 1024 frames per block with the default start.
    EXPECT_EQ(3u * 1024u, manager.GetDSPClock());
}

// The test output has stereo drivers, so 5.1 and 7.1 are played as stereo, while mono, stereo and
// Prologic pass through unchanged.
TEST_F(AudioStartTest, SpeakerModesFoldToTheDriversExceptPrologicAndTheRequestStaysActive)
{
    // The kit plays the folded layout; the manager keeps the requested one as its active mode, so
    // that reloading the same settings does not restart the system.
    const struct
    {
        int32_t requested;
        int32_t played;
    } cases[] = {
        {FMOD_SPEAKERMODE_STEREO, FMOD_SPEAKERMODE_STEREO},
        {FMOD_SPEAKERMODE_5POINT1, FMOD_SPEAKERMODE_STEREO},
        {FMOD_SPEAKERMODE_7POINT1, FMOD_SPEAKERMODE_STEREO},
        {FMOD_SPEAKERMODE_PROLOGIC, FMOD_SPEAKERMODE_PROLOGIC},
        {FMOD_SPEAKERMODE_MONO, FMOD_SPEAKERMODE_MONO},
    };
    for (const auto& c : cases)
    {
        AudioManager& manager = GetAudioManager();
        manager.m_DefaultSpeakerMode = c.requested;
        ASSERT_TRUE(manager.InitFMOD(true));
        EXPECT_EQ(FMOD_SPEAKERMODE_STEREO, manager.GetDriverSpeakerMode()) << c.requested;
        // Raw is expected by no case, so a query that fails cannot look like a match.
        FMOD_SPEAKERMODE played = FMOD_SPEAKERMODE_RAW;
        manager.GetFMODSystem()->getSpeakerMode(&played);
        EXPECT_EQ(c.played, played) << c.requested;
        EXPECT_EQ(c.requested, manager.GetActiveSpeakerMode()) << c.requested;
        // GetConfiguration reports the active mode and not the folded one, so reading a
        // configuration and setting it again keeps the user's request.
        EXPECT_EQ(c.requested, manager.GetConfiguration().speakerMode) << c.requested;
        DestroyManager();
    }
}

// Follows one refused setting to its end: a buffer of 8 passes the clamp, the kit answers with an
// invalid parameter, and InitFMOD returns false with no system, no sound manager and audio marked
// as disabled. The kit's code stays readable on the manager afterwards.
TEST_F(AudioStartTest, AConfigurationTheKitRefusesClosesTheSystemAndDisablesAudio)
{
    LogTestCapture capture;
    AudioManager& manager = GetAudioManager();
    // Within the stored clamp, below the kit's shortest block.
    manager.m_DSPBufferSize = 8;
    EXPECT_FALSE(manager.InitFMOD(true));
    EXPECT_EQ(nullptr, manager.GetFMODSystem());
    EXPECT_EQ(nullptr, manager.GetSoundManager());
    EXPECT_TRUE(manager.IsAudioDisabled());
    EXPECT_TRUE(Contains(capture.ListenedTexts(), std::string("FMOD failed to set DSP Buffer size ... ") + AudioKitErrorText(FMOD_ERR_INVALID_PARAM)));
    EXPECT_EQ(FMOD_ERR_INVALID_PARAM, manager.GetLastFMODErrorResult());
    // Disabled audio stays off: a later load does not start it.
    manager.OnLoaded();
    EXPECT_EQ(nullptr, manager.GetFMODSystem());
}

// The interface can be asked before any start, and it must then answer 0 instead of reaching for a
// system.
TEST_F(AudioStartTest, TheModuleInterfaceAnswersZeroWithoutASystem)
{
    AudioModule module;
    EXPECT_EQ(0u, module.GetDSPClock());
    EXPECT_EQ(0u, module.GetOutputSampleRate());
    EXPECT_EQ(0u, module.GetDSPBufferSize());
    StartManager(44100, 512);
    Step(2);
    // Two blocks of 512 frames.
    EXPECT_EQ(1024u, module.GetDSPClock());
    EXPECT_EQ(44100u, module.GetOutputSampleRate());
    EXPECT_EQ(512u, module.GetDSPBufferSize());
    EXPECT_EQ(1, module.GetOutputDriverCount());
}

// ---- clock, pauses, scheduling ----

class AudioClockTest : public AudioManagerTest
{
};

// Blocks of 960 frames at 48000 Hz. The pause begins at clock 9600 and ends at 19200 after ten
// more blocks, so 9600 frames are taken off. Three further blocks bring the clock to 22080, and
// 22080 - 9600 = 12480 frames are left as DSP time.
TEST_F(AudioClockTest, DSPTimeStandsStillThroughEitherPauseAndLeavesOutPausedFrames)
{
    AudioManager& manager = StartManager(48000, 960);
    Step(10);
    EXPECT_DOUBLE_EQ(9600.0 / 48000.0, manager.GetDSPTime());
    manager.SetPause(true);
    Step(5);
    EXPECT_DOUBLE_EQ(9600.0 / 48000.0, manager.GetDSPTime());
    // The player's pause overlapping the script pause: one pause until both end.
    manager.SetApplicationPause(true);
    // The script pause ends while the application pause still holds, so the stretch must go on
    // without being closed and opened again.
    manager.SetPause(false);
    Step(5);
    EXPECT_DOUBLE_EQ(9600.0 / 48000.0, manager.GetDSPTime());
    manager.SetApplicationPause(false);
    EXPECT_EQ(9600u, manager.GetPausedDSPClock());
    Step(3);
    EXPECT_DOUBLE_EQ(12480.0 / 48000.0, manager.GetDSPTime());
}

// Here the pause starts at 0, the same value the start field has when no pause is running. Four
// blocks make 3840 paused frames, and 3840 - 3840 leaves a DSP time of 0.
TEST_F(AudioClockTest, APauseFromClockZeroCounts)
{
    AudioManager& manager = StartManager(48000, 960);
    manager.SetPause(true);
    Step(4);
    manager.SetPause(false);
    EXPECT_EQ(3840u, manager.GetPausedDSPClock());
    EXPECT_DOUBLE_EQ(0.0, manager.GetDSPTime());
}

// A source whose scheduled channel is a click at its first sample.
class ClickSource : public AudioSourceMember
{
public:
    SoundChannel GetScheduledChannel() override { return channel; }
    // The channel is created paused so that its delay can be set first. Clearing its own pause
    // here and then applying the state releases it, and the delay alone decides when it sounds.
    void MarkScheduledStart() override
    {
        if (channel.IsValid())
        {
            channel->m_Paused = false;
            channel->UpdatePauseState();
        }
    }
    SoundChannel channel;
};

// Listens for the first loud sample of a click and compares its frame with the schedule. The
// earlier pause makes raw clock and DSP time differ by 48000 frames, so a start that left out the
// paused frames would be a full second early.
TEST_F(AudioClockTest, ScheduledStartsLandOnTheRoundedFramePlusTheFramesPausedBefore)
{
    AudioManager& manager = StartManager(48000, 960);
    const int channels = OutputChannels();
    const std::vector<uint8_t> click = EncodeWav(SynthesizeClicks(10.0, 0.05, 48000, 1), 1, 48000, WavSampleFormat::kFloat);
    // One second of pause before the sources are scheduled.
    Step(10);
    manager.SetPause(true);
    // Fifty blocks of 960 frames are 48000, exactly one second.
    Step(50);
    manager.SetPause(false);
    ASSERT_EQ(48000u, manager.GetPausedDSPClock());

    // Ascending, each after the previous onset; 1.6500146 s is 79200.70 frames: rounded, not cut.
    const double times[] = {1.2345678, 1.5, 1.6500146, 2.00001};
    for (double time : times)
    {
        SoundHandle sound = MemorySound(click, FMOD_SOFTWARE | FMOD_2D | FMOD_LOOP_OFF | FMOD_CREATESAMPLE, nullptr);
        ClickSource source;
        // Created paused; it must not sound before ProcessScheduledSources has set the delay.
        source.channel = sound.CreateChannel(true);
        ASSERT_TRUE(source.channel.IsValid());
        manager.ScheduleSource(&source, time);
        manager.ProcessScheduledSources();
        // The same sum as the manager makes: 1.2345678 x 48000 is 59259.25, which rounds to 59259,
        // and the paused frames bring it to 107259. For 1.6500146 the rounded product is 79201,
        // where a cut would give 79200 and fail by one frame.
        const uint64_t expected = SaturatingRoundToUInt64(time * 48000.0) + 48000u;
        // The onset has to lie ahead of the clock, since the subtraction below is unsigned and
        // would wrap otherwise.
        ASSERT_GT(expected, manager.GetDSPClock());
        // Mixed up to and past the onset; the click's first sample is full scale.
        const uint64_t from = manager.GetDSPClock();
        // Rounds the distance up and adds spare room. From clock 57600 to onset 107259 there are
        // 49659 frames, which is 51 whole blocks, so 53 blocks or 50880 frames are mixed and the
        // onset falls inside them.
        const unsigned int blocks = unsigned((expected - from) / 960 + 2);
        const std::vector<float> mix = Step(blocks);
        // The mix begins at the clock value read above, so the onset is counted from there. One
        // frame too early or too late fails the test.
        EXPECT_EQ(long(expected - from), FirstOnset(mix, channels, 0.5f)) << time;
        // Source and channel live only for this pass of the loop. The channel is stopped and the
        // source taken off the manager's list before they go out of scope, so the next walk does
        // not reach a dead source.
        source.channel->Stop();
        manager.RemoveAudioSource(&source);
        Frame();
    }
}

// ---- configuration notification ----

class AudioConfigurationTest : public AudioManagerTest
{
};

// Kept at file scope because the callbacks are plain functions without a context argument; each
// test sets it back to 0 before it registers one.
int s_ConfigurationCalls = 0;
void CountConfigurationCall()
{
    ++s_ConfigurationCalls;
}

// Enters the notification again from inside itself, the case the depth limit is there for.
void RenotifyFromTheCallback()
{
    ++s_ConfigurationCalls;
    GetAudioManager().NotifyConfigurationChanged();
}

// The first notification runs the callback at depth 1, which notifies again and runs it at depth
// 2. The third entry logs and returns before any callback, so two calls and one message are
// expected.
TEST_F(AudioConfigurationTest, ACallbackThatNotifiesAgainIsAbortedAtTheThirdCall)
{
    AudioManager& manager = StartManager();
    s_ConfigurationCalls = 0;
    GetEngineEventCallbacks().audioConfigurationChanged.Register(RenotifyFromTheCallback);
    LogTestCapture capture;
    manager.NotifyConfigurationChanged();
    // Taken out before the checks, and before the last notification, which would otherwise recurse
    // again.
    GetEngineEventCallbacks().audioConfigurationChanged.Unregister(RenotifyFromTheCallback);
    EXPECT_EQ(2, s_ConfigurationCalls);
    const std::vector<std::string> texts = capture.ListenedTexts();
    ASSERT_EQ(1u, texts.size());
    EXPECT_EQ("It appears that OnAudioConfigurationChanged is being called recursively and therefore the calls have been aborted after two recursions. Use the deviceWasChanged argument to only call AudioSettings.SetConfiguration in response to device changes.",
        texts[0]);
    // The guard unwinds: the next notification runs again.
    manager.NotifyConfigurationChanged();
}

// The rate and block size lie in range and are used as given, while the voice counts are clamped
// on the way. Reading the configuration back after the restart shows what is in force, not what
// was asked for.
TEST_F(AudioConfigurationTest, SettingAConfigurationRestartsWithTheClampedValues)
{
    AudioManager& manager = StartManager(48000, 1024);
    AudioConfiguration configuration = manager.GetConfiguration();
    EXPECT_EQ(48000, configuration.sampleRate);
    EXPECT_EQ(1024, configuration.dspBufferSize);
    EXPECT_EQ(FMOD_SPEAKERMODE_STEREO, configuration.speakerMode);
    configuration.sampleRate = 22050;
    configuration.dspBufferSize = 256;
    configuration.numRealVoices = 300;
    configuration.numVirtualVoices = 0;
    EXPECT_TRUE(manager.SetConfiguration(configuration));
    const AudioConfiguration now = manager.GetConfiguration();
    EXPECT_EQ(22050, now.sampleRate);
    EXPECT_EQ(256, now.dspBufferSize);
    EXPECT_EQ(255, now.numRealVoices);
    EXPECT_EQ(1, now.numVirtualVoices);
}

// A changed device list only sets the two flags from inside the kit's callback; the notification
// itself waits for the next frame. The second callback type is answered by its data alone: an
// invalid parameter when data is given, OK when it is null.
TEST_F(AudioConfigurationTest, TheDeviceListCallbackKeepsTheDeviceAndAnswersTypeSeven)
{
    AudioManager& manager = StartManager();
    FMOD_SYSTEM* system = reinterpret_cast<FMOD_SYSTEM*>(manager.GetFMODSystem());
    EXPECT_EQ(FMOD_OK, AudioModule::FMODSystemCallback(system, FMOD_SYSTEM_CALLBACKTYPE_DEVICELISTCHANGED, nullptr, nullptr));
    EXPECT_TRUE(manager.IsConfigurationChangePending());
    EXPECT_TRUE(manager.WasDeviceChanged());
    int data = 0;
    EXPECT_EQ(FMOD_ERR_INVALID_PARAM, AudioModule::FMODSystemCallback(system, FMOD_SYSTEM_CALLBACKTYPE_OUTPUTUNDERRUN, nullptr, &data));
    EXPECT_EQ(FMOD_OK, AudioModule::FMODSystemCallback(system, FMOD_SYSTEM_CALLBACKTYPE_OUTPUTUNDERRUN, nullptr, nullptr));
    // The pending notification goes out with the next update, once.
    s_ConfigurationCalls = 0;
    GetEngineEventCallbacks().audioConfigurationChanged.Register(CountConfigurationCall);
    // The first frame sends the notification and clears both flags, so the second finds nothing
    // pending and the count stays at 1.
    Frame();
    Frame();
    GetEngineEventCallbacks().audioConfigurationChanged.Unregister(CountConfigurationCall);
    EXPECT_EQ(1, s_ConfigurationCalls);
    EXPECT_FALSE(manager.WasDeviceChanged());
}

// ---- 3D reverbs and plug-in lookups ----

class AudioRoutingTest : public AudioManagerTest
{
};

// The kit fills up to 32 characters; the zeroed buffer ends the text when the name is shorter.
std::string UnitName(FMOD::DSP* unit)
{
    char name[32] = {};
    unit->getInfo(name, nullptr, nullptr, nullptr, nullptr);
    return name;
}

// Creating a 3D reverb places its unit next to the master's head, under the same parent. After the
// reroute the parent must have one input fewer, and the reverb's output must lead to the unit two
// levels below the head.
TEST_F(AudioRoutingTest, SFXReverbUnitsMoveFromBesideTheMasterToBelowItsHeadsInput)
{
    AudioManager& manager = StartManager();
    FMOD::Reverb* reverb = nullptr;
    ASSERT_EQ(FMOD_OK, System()->createReverb(&reverb));
    FMOD::DSP* head = nullptr;
    manager.GetMasterChannelGroup()->getDSPHead(&head);
    FMOD::DSP* parent = nullptr;
    head->getOutput(0, &parent, nullptr);
    int before = 0;
    parent->getNumInputs(&before);
    FMOD::DSP* sfx = nullptr;
    // Finds the unit by name among the parent's inputs, since the reverb object does not give it
    // out directly here.
    for (int i = 0; i < before && sfx == nullptr; ++i)
    {
        FMOD::DSP* input = nullptr;
        parent->getInput(i, &input, nullptr);
        if (UnitName(input) == "SFX Reverb")
            sfx = input;
    }
    ASSERT_NE(nullptr, sfx);
    manager.RerouteSFXReverb();
    int after = 0;
    parent->getNumInputs(&after);
    EXPECT_EQ(before - 1, after);
    FMOD::DSP* target = nullptr;
    head->getInput(0, &target, nullptr);
    // Repeats the path RerouteSFXReverb takes: the first input of the head, then the first input
    // of that unit.
    target->getInput(0, &target, nullptr);
    FMOD::DSP* newParent = nullptr;
    ASSERT_EQ(FMOD_OK, sfx->getOutput(0, &newParent, nullptr));
    EXPECT_EQ(target, newParent);
    // Nothing left to move: a second pass changes nothing.
    manager.RerouteSFXReverb();
    int again = 0;
    parent->getNumInputs(&again);
    EXPECT_EQ(after, again);
    reverb->release();
}

// A plug-in library's export, as the loader finds it: a spatializer and an ambisonic decoder.
AudioEffectDefinition s_Spatializer = {};
AudioEffectDefinition s_Decoder = {};
void* s_PluginDefinitions[2] = {&s_Spatializer, &s_Decoder};
// Has the shape of a plug-in's export: it hands out an array of definition pointers and returns
// how many there are. The definitions are static because the registry may refer to them after this
// call has returned.
int ExportSpatialAndAmbisonic(void*** definitions)
{
    *definitions = s_PluginDefinitions;
    return 2;
}

// One library offers a spatializer named Spatial and a decoder named Ambi. A lookup must match
// both the name in the settings and the kind in the flags, and it must find nothing once the
// library is unloaded.
TEST_F(AudioRoutingTest, PlugInsAreFoundByNameAndKind)
{
    AudioManager& manager = StartManager();
    s_Spatializer.structSize = s_Decoder.structSize = uint32_t(sizeof(AudioEffectDefinition));
    s_Spatializer.parameterStructSize = s_Decoder.parameterStructSize = uint32_t(sizeof(AudioEffectParameterDefinition));
    std::strcpy(s_Spatializer.name, "Spatial");
    s_Spatializer.flags = kAudioEffectKindSpatializer;
    std::strcpy(s_Decoder.name, "Ambi");
    s_Decoder.flags = kAudioEffectKindAmbisonicDecoder;
    // Registered the way the loader registers a library it opened (the program's own handle).
    PluginEntryPoints entryPoints = {};
    entryPoints.getAudioEffectDefinitions = reinterpret_cast<void*>(&ExportSpatialAndAmbisonic);
    // A null path makes dlopen return a handle for the running program itself, so no separate
    // library file is needed.
    RegisterPluginEntryPoints(dlopen(nullptr, RTLD_NOW), entryPoints);
    // No name is set yet, so the result is the empty string, which a caller can compare without a
    // null check.
    EXPECT_STREQ("", manager.GetSpatializerPluginName());
    manager.m_SpatializerPlugin = EngineString("Spatial");
    manager.m_AmbisonicDecoderPlugin = EngineString("Ambi");
    ASSERT_NE(nullptr, manager.GetSpatializerDefinition());
    EXPECT_STREQ("Spatial", manager.GetSpatializerDefinition()->name);
    EXPECT_STREQ("Spatial", manager.GetSpatializerPluginName());
    EXPECT_TRUE(manager.HasSpatializerPlugin());
    ASSERT_NE(nullptr, manager.GetAmbisonicDecoderDefinition(kAudioEffectKindAmbisonicDecoder));
    EXPECT_STREQ("Ambi", manager.GetAmbisonicDecoderDefinition(kAudioEffectKindAmbisonicDecoder)->name);
    // Each kind is looked up among its own: the decoder is no spatializer.
    EXPECT_EQ(nullptr, manager.GetAmbisonicDecoderDefinition(kAudioEffectKindSpatializer));
    // Ambi is registered, but as a decoder, so the search for spatializers does not return it.
    manager.m_SpatializerPlugin = EngineString("Ambi");
    EXPECT_EQ(nullptr, manager.GetSpatializerDefinition());
    // The last name found was Spatial, which differs from the new setting, so the remembered name
    // is not used and the failing search decides.
    EXPECT_STREQ("", manager.GetSpatializerPluginName());
    // Once the library is gone so are its definitions.
    UnloadAllPlugins();
    // Sets the name that was found before, so only the missing library can explain the null that
    // follows.
    manager.m_SpatializerPlugin = EngineString("Spatial");
    EXPECT_EQ(nullptr, manager.GetSpatializerDefinition());
    ReleaseRegisteredAudioEffects();
}
}
