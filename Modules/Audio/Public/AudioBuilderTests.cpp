// The data builder's audio entries: the "audio" settings land in the AudioManager of
// "globalgamemanagers", and "audioClips" become clips in "sharedassets0.assets" whose bytes lie in
// its companion resource file, opened (as the player does) from the data folder as the current
// folder; descriptions the builder refuses name the entry.
#include "Modules/Audio/Public/AudioTestSupport.h"
#include "Runtime/Files/FileSystem.h"
#include "Tools/DataBuilder/DataBuilder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace AudioTest;

namespace
{
// Runs the builder on JSON text and checks what comes out, either stored objects or an error
// string. One test builds a whole data folder, reads its files as raw bytes, fills a manager and
// two clips from them, then loads the clips' sound through a newly started manager. The other only
// parses, as its descriptions must be refused before anything is built.
std::vector<uint8_t> ReadFileBytes(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

class AudioBuilderTest : public AudioManagerTest
{
protected:
    // Parses the text, then writes the result to Data under m_Folder. GoogleTest's fatal
    // assertions need a function that returns void, and the streamed error shows why a step
    // failed.
    void Build(const std::string& json)
    {
        GameDescription description;
        std::string error;
        ASSERT_TRUE(ParseGameDescription(json, description, error)) << error;
        ASSERT_TRUE(BuildDataFolder(description, m_Folder.Full("Data"), error)) << error;
    }
};

constexpr char kDescription[] = R"({
  "productName": "Audio", "companyName": "Kavri",
  "audio": { "volume": 0.5, "speakerMode": 9, "sampleRate": 22050, "dspBufferSize": 512, "realVoices": 300, "virtualizeEffects": false },
  "audioClips": [
    { "name": "Beep", "tone": { "frequency": 440, "amplitude": 0.5 }, "seconds": 0.25, "rate": 22050, "encoding": "pcm16" },
    { "name": "Ticks", "clicks": { "period": 0.1 }, "seconds": 0.5, "rate": 22050, "channels": 2, "encoding": "vorbis",
      "loadType": "compressedInMemory", "preload": false }
  ],
  "scenes": [ { "path": "Assets/Scenes/Empty.kavri", "objects": [] } ]
})";

TEST_F(AudioBuilderTest, SettingsAndClipsOfTheDescriptionAreWrittenAndOpen)
{
    Build(kDescription);
    const std::string data = m_Folder.Full("Data");
    {
        AudioManager& read = GetAudioManager();
        ReadStoredObject(ReadFileBytes(data + "/globalgamemanagers"), read, 4);
        EXPECT_EQ(0.5f, read.m_Volume);
        // Written as given; clamped when the player reads them.
        EXPECT_EQ(7, read.m_DefaultSpeakerMode);
        EXPECT_EQ(255, read.m_RealVoiceCount);
        EXPECT_EQ(22050, read.m_SampleRate);
        EXPECT_EQ(512, read.m_DSPBufferSize);
        EXPECT_FALSE(read.m_VirtualizeEffects);
        // The manager that took the stored settings goes away first, so the clips are loaded under
        // one started with 48000 and 1024 instead of the 22050 and 512 just read.
        DestroyManager();
    }
    StartManager(48000, 1024);
    // The clips name their resource file without a folder, so it is found only while Data is the
    // current folder; the previous folder is put back at the end.
    const EngineString previous = SetCurrentDirectory(EngineString(data.c_str()));
    const std::vector<uint8_t> assets = ReadFileBytes(data + "/sharedassets0.assets");
    AudioClip* beep = NewClip();
    ReadStoredObject(assets, *beep, 1);
    AudioClip* ticks = NewClip();
    ReadStoredObject(assets, *ticks, 2);
    EXPECT_STREQ("Beep", beep->GetName());
    EXPECT_STREQ("sharedassets0.assets.resS", beep->m_Resource.m_Source.c_str());
    EXPECT_EQ(22050, beep->m_Frequency);
    // Whole frames: 5,513 at 22,050 Hz.
    EXPECT_NEAR(0.25f, beep->m_Length, 1.0f / 22050.0f);
    // Beep gives no loadType, so this is the default.
    EXPECT_EQ(kDecompressOnLoad, beep->m_LoadType);
    EXPECT_STREQ("Ticks", ticks->GetName());
    EXPECT_EQ(kCompressedInMemory, ticks->m_LoadType);
    EXPECT_EQ(1, ticks->m_CompressionFormat);
    EXPECT_FALSE(ticks->m_PreloadAudioData);
    // The bytes of Ticks start on a multiple of 16, at or after the end of Beep's, so the two do
    // not overlap in the resource file they share.
    EXPECT_EQ(0u, ticks->m_Resource.m_Offset % 16);
    EXPECT_GE(ticks->m_Resource.m_Offset, beep->m_Resource.m_Offset + beep->m_Resource.m_Size);

    ASSERT_TRUE(beep->LoadAudioData());
    ASSERT_EQ(SoundHandleShared::kLoadStateLoaded, beep->GetLoadState());
    // The expected tone is rounded to 16 bits too, which lets the tolerance be as small as half a
    // step: a step is 1/32768, half of it 1/65536.
    const std::vector<float> tone = QuantizeLikeWav(SynthesizeTone(440.0, 0.25, 22050, 1, 0.5f), WavSampleFormat::kPCM16);
    std::vector<float> samples(tone.size());
    ASSERT_TRUE(beep->GetData(samples.data(), uint32_t(samples.size()), 0));
    for (size_t i = 0; i < samples.size(); i += 31)
        ASSERT_NEAR(tone[i], samples[i], 1.0f / 65536.0f) << i;
    ASSERT_TRUE(ticks->LoadAudioData());
    EXPECT_EQ(SoundHandleShared::kLoadStateLoaded, ticks->GetLoadState());
    EXPECT_EQ(2, ticks->GetSoundHandle()->GetNumChannels());
    SetCurrentDirectory(previous);
}

TEST_F(AudioBuilderTest, DescriptionsTheBuilderCannotWriteNameTheirEntry)
{
    // Pairs a description with the exact error text, a path from the root down to the entry at
    // fault. A repeated name is charged to the later clip, hence audioClips[1].
    const struct
    {
        const char* json;
        const char* error;
    } cases[] = {
        {R"({"audio": 3})", "description.audio: expected an object"},
        {R"({"audio": {"sampleRate": "high"}})", "description.audio.sampleRate: expected a whole number in range"},
        {R"({"audioClips": [{"name": "A", "seconds": 1}]})", "description.audioClips[0]: expected either \"tone\" or \"clicks\""},
        {R"({"audioClips": [{"name": "", "tone": {}}]})", "description.audioClips[0].name: expected a name"},
        {R"({"audioClips": [{"name": "A", "tone": {}, "encoding": "mp3"}]})",
            "description.audioClips[0].encoding: expected one of the names listed in AudioDescription.h"},
        {R"({"audioClips": [{"name": "A", "tone": {}}, {"name": "A", "clicks": {}}]})", "description.audioClips[1].name: names another clip already"},
        {R"({"audioClips": [{"name": "A", "tone": {"frequency": 0}}]})", "description.audioClips[0].tone.frequency: expected a number in range"},
    };
    for (const auto& c : cases)
    {
        // Both are fresh for each case, so nothing left by an earlier description can make a later
        // one pass.
        GameDescription description;
        std::string error;
        EXPECT_FALSE(ParseGameDescription(c.json, description, error)) << c.json;
        EXPECT_EQ(c.error, error) << c.json;
    }
}
}
