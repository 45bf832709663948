// The microphone over the kit's record drivers (test drivers that play a buffer): device names
// made unique, recording into a new clip of the right size, the samples that arrive, and the
// refusals (no length, no frequency, a size that does not fit).
#include "Modules/Audio/Public/AudioKitResult.h"
#include "Modules/Audio/Public/AudioTestSupport.h"
#include "Runtime/Objects/InstanceIDMap.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace AudioTest;

namespace
{
// Drives the audio manager's recording calls against two test drivers that share one name but have
// different GUIDs and play the same tone. SetUp starts the manager first and only then registers
// the drivers, so driver 0 and driver 1 keep that order in the device list. The tests check name
// lookup, one complete recording stepped frame by frame, and the requests that must be refused.
// Clips made through Record are tracked in the fixture's object list.
class AudioMicrophoneTest : public AudioManagerTest
{
protected:
    void SetUp() override
    {
        AudioManagerTest::SetUp();
        StartManager();
        m_Voice = SynthesizeTone(300.0, 1.0, 44100, 1, 0.5f);
        FMOD_GUID first = {1, 2, 3, {4}};
        FMOD_GUID second = {5, 6, 7, {8}};
        ASSERT_EQ(FMOD_OK, System()->registerTestRecordDriver("USB Mic", &first, m_Voice.data(), unsigned(m_Voice.size()), 44100));
        ASSERT_EQ(FMOD_OK, System()->registerTestRecordDriver("USB Mic", &second, m_Voice.data(), unsigned(m_Voice.size()), 44100));
    }

    // Resolves the returned pointer through the instance ID map, so a refused recording yields
    // null instead of an object. A clip that was made is added to m_Objects.
    AudioClip* Record(int device, bool loop, int seconds, int frequency)
    {
        PPtr<AudioClip> clip = GetAudioManager().StartRecord(device, loop, seconds, frequency);
        AudioClip* object = static_cast<AudioClip*>(FindObjectByInstanceID(clip.GetInstanceID()));
        if (object != nullptr)
            m_Objects.push_back(object);
        return object;
    }

    std::vector<float> m_Voice;
};

TEST_F(AudioMicrophoneTest, EqualDeviceNamesAreNumberedAndEachNamesItsOwnDriver)
{
    AudioManager& manager = GetAudioManager();
    const dynamic_array<EngineString> names = manager.GetRecordDevices();
    ASSERT_EQ(2u, names.size());
    EXPECT_STREQ("USB Mic", names[0].c_str());
    EXPECT_STREQ("USB Mic 1", names[1].c_str());
    EXPECT_EQ(0, manager.GetRecordDeviceIndex(EngineString("USB Mic")));
    EXPECT_EQ(1, manager.GetRecordDeviceIndex(EngineString("USB Mic 1")));
    // An unknown name picks the preferred device, else the first.
    EXPECT_EQ(0, manager.GetRecordDeviceIndex(EngineString("Headset")));
    FMOD_GUID preferred = {5, 6, 7, {8}};
    manager.SetPreferredRecordDevice(&preferred);
    // The preferred GUID equals the one given to the second driver, so the unknown name now
    // resolves to index 1 instead of falling back to 0.
    EXPECT_EQ(1, manager.GetRecordDeviceIndex(EngineString("Headset")));
    int minimum = 0;
    int maximum = 0;
    manager.GetRecordDeviceCaps(1, &minimum, &maximum);
    EXPECT_EQ(8000, minimum);
    EXPECT_EQ(96000, maximum);
}

TEST_F(AudioMicrophoneTest, ARecordingFillsANewSixteenBitClipOfItsLength)
{
    AudioManager& manager = GetAudioManager();
    AudioClip* clip = Record(1, false, 1, 44100);
    ASSERT_NE(nullptr, clip);
    EXPECT_STREQ("Microphone", clip->GetName());
    ASSERT_NE(nullptr, clip->GetLegacyData());
    EXPECT_EQ(0, clip->GetLegacyData()->m_CreateState);
    const SoundHandle::Instance* instance = clip->GetSoundHandle().GetInstance();
    ASSERT_NE(nullptr, instance);
    unsigned int bytes = 0;
    instance->m_Sound->getLength(&bytes, FMOD_TIMEUNIT_PCMBYTES);
    // One second at 44100 Hz, one channel and 2 bytes per sample: 44100 * 2 = 88200 bytes.
    EXPECT_EQ(88200u, bytes);
    EXPECT_EQ(1, clip->GetChannelCount());
    EXPECT_EQ(16, clip->GetBitsPerSample());
    EXPECT_EQ(44100u, clip->GetSampleCount());
    EXPECT_TRUE(manager.IsRecording(1));
    // The test driver delivers a tenth of a second per update.
    for (int frame = 0; frame < 5; ++frame)
        Frame();
    // Five frames of 4410 samples each: 5 * 4410 = 22050, half of the one-second clip.
    EXPECT_EQ(22050, manager.GetRecordPosition(1));
    std::vector<float> recorded(22050);
    ASSERT_TRUE(clip->GetData(recorded.data(), 22050, 0));
    // The clip stores 16-bit samples, so the source tone goes through the same rounding before the
    // comparison.
    const std::vector<float> expected = QuantizeLikeWav(m_Voice, WavSampleFormat::kPCM16);
    // A stride of 97 checks 228 of the 22050 samples. The tolerance is one 16-bit step, 1/32768.
    for (size_t i = 0; i < recorded.size(); i += 97)
        ASSERT_NEAR(expected[i], recorded[i], 1.0f / 32768.0f) << i;
    EXPECT_TRUE(manager.EndRecord(1));
    EXPECT_FALSE(manager.IsRecording(1));
}

TEST_F(AudioMicrophoneTest, RecordingsWithoutLengthOrFrequencyOrThatDoNotFitMakeNoClip)
{
    AudioManager& manager = GetAudioManager();
    const struct
    {
        int seconds;
        int frequency;
        std::string error;
    } cases[] = {
        {0, 44100, "Length of the recording must be greater than zero (0)"},
        {-3, 44100, "Length of the recording must be greater than zero (0)"},
        {1, 0, "Frequency must be greater than zero (0)"},
        // 96,000 frames of 2 bytes for 30,000 s: 5.76 GB, more than the kit's 32-bit sizes.
        {30000, 96000, std::string("Failed to create sound clip for recording. result=43 (") + AudioKitErrorText(FMOD_ERR_MEMORY) + ")"},
    };
    for (const auto& c : cases)
    {
        // The capture is created anew for each case, so a message logged by an earlier case cannot
        // satisfy this one.
        LogTestCapture capture;
        const int before = int(GetAudioManager().GetRecordDevices().size());
        EXPECT_TRUE(manager.StartRecord(0, false, c.seconds, c.frequency).IsNull()) << c.error;
        EXPECT_TRUE(Contains(capture.ListenedTexts(), c.error)) << c.error;
        EXPECT_FALSE(manager.IsRecording(0));
        EXPECT_EQ(before, int(GetAudioManager().GetRecordDevices().size()));
    }
    // The refusals must leave no half-made clip behind, including the case that fails only when
    // the sound is created.
    dynamic_array<Object*> clips(kMemTempAlloc);
    CollectObjectsOfType(AudioClip::GetTypeRecord(), clips);
    EXPECT_EQ(0u, clips.size());
}
}
