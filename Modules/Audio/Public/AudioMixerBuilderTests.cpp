// The data builder's "audioMixers" entries: a mixer with its groups and snapshots written into
// "sharedassets0.assets" through the engine's transfers, a source naming its output group, and the
// entries the builder refuses.
#include "Modules/Audio/Public/AudioMixer.h"
#include "Modules/Audio/Public/AudioMixerConstant.h"
#include "Modules/Audio/Public/AudioSourceTestSupport.h"
#include "Tools/DataBuilder/DataBuilder.h"

#include <fstream>
#include <iterator>

using namespace AudioTest;

namespace
{
// Adds nothing to the base fixture, which supplies m_Folder and m_Objects; the subclass gives
// these tests a suite name of their own.
class AudioMixerBuilder : public AudioSourceTest
{
};

// Both arguments are pasted into the JSON unescaped: mixers must be a complete JSON array, output
// plain text without quotes or backslashes.
std::string Description(const std::string& mixers, const std::string& output)
{
    return R"({ "productName": "Mixers", "companyName": "Kavri",
  "audioClips": [ { "name": "Tone", "tone": { "frequency": 440, "amplitude": 0.5 }, "seconds": 0.5, "rate": 48000 } ],
  "audioMixers": )" + mixers + R"(,
  "scenes": [ { "path": "Assets/Scenes/Mixers.kavri", "objects": [
    { "name": "Speaker", "audioSource": { "clip": "Tone", "outputMixerGroup": ")" + output + R"(" } } ] } ] })";
}

// The two snapshots give Music different volumes, so a value read from the wrong snapshot shows up
// in the test.
const char kMixers[] = R"([ { "name": "Mixer", "groups": [ { "name": "Master" }, { "name": "Music", "parent": "Master" } ],
    "snapshots": [ { "name": "Normal", "volumes": { "Music": -6.02 } }, { "name": "Quiet", "volumes": { "Music": -12.04 } } ],
    "exposed": { "MusicVolume": "Music" } } ])";
}

TEST_F(AudioMixerBuilder, AMixerIsWrittenBesideTheClipsAndASourceNamesItsGroup)
{
    GameDescription description;
    std::string error;
    ASSERT_TRUE(ParseGameDescription(Description(kMixers, "Mixer/Music"), description, error)) << error;
    const std::string data = m_Folder.Full("Data");
    ASSERT_TRUE(BuildDataFolder(description, data, error)) << error;
    std::ifstream file(data + "/sharedassets0.assets", std::ios::binary);
    // The stream buffer iterators copy raw bytes without skipping whitespace. A file that failed
    // to open yields an empty vector, which the next check catches.
    const std::vector<uint8_t> assets((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(assets.empty());
    // Local ids: the clip, then the mixer, its two groups and its two snapshots.
    AudioMixer* mixer = static_cast<AudioMixer*>(ProduceObject(AudioMixer::GetTypeRecord(), AudioMixer::GetTypeRecord(), 0, kMemBaseObject, kCreateObjectDefault));
    // Registered before the asserts below, because a failing ASSERT leaves the test at once.
    m_Objects.push_back(mixer);
    // The single clip takes id 1, so the mixer is 2, its groups 3 and 4, its snapshots 5 and 6.
    ReadStoredObject(assets, *mixer, 2);
    EXPECT_STREQ("Mixer", mixer->GetName());
    // GenerateRuntimeData returns null in a plain AudioMixer, so this holds only if the transfer
    // loaded a constant; it also guards the dereference below.
    ASSERT_TRUE(mixer->HasConstant());
    const AudioMixerConstant& constant = *mixer->GetConstant();
    EXPECT_EQ(2u, constant.groupCount);
    EXPECT_EQ(2u, constant.snapshotCount);
    EXPECT_EQ(1, FindAudioMixerSnapshotIndex(constant, "Quiet"));
    EXPECT_FLOAT_EQ(-12.04f, constant.snapshots[1].values[2]);
    EXPECT_EQ(0, FindAudioMixerExposedParameterIndex(constant, "MusicVolume"));
    EXPECT_EQ(2u, mixer->m_Snapshots.size());
}

TEST_F(AudioMixerBuilder, EntriesTheBuilderCannotWriteNameTheirKey)
{
    struct Case
    {
        std::string mixers;
        std::string output;
        std::string expected;
    };
    // Paths count from zero: in the second case the bad parent sits on the second group, hence
    // groups[1].
    const Case cases[] = {
        {R"([ { "name": "M", "groups": [] } ])", "", "description.audioMixers[0].groups"},
        {R"([ { "name": "M", "groups": [ { "name": "Master" }, { "name": "A", "parent": "B" } ] } ])", "", "description.audioMixers[0].groups[1].parent"},
        {R"([ { "name": "M", "groups": [ { "name": "Master" } ], "snapshots": [ { "name": "S", "volumes": { "Nope": 0 } } ] } ])", "",
            "description.audioMixers[0].snapshots[0].volumes.Nope"},
        {kMixers, "Mixer/Missing", "audioSource.outputMixerGroup"},
    };
    for (const Case& c : cases)
    {
        // Fresh for each case, so a message left by an earlier one cannot satisfy the search.
        GameDescription description;
        std::string error;
        const bool parsed = ParseGameDescription(Description(c.mixers, c.output), description, error);
        // Either stage may refuse an entry. The build runs only on a parsed description, and then
        // it has to fail.
        if (parsed)
            EXPECT_FALSE(BuildDataFolder(description, m_Folder.Full("Refused"), error));
        EXPECT_NE(std::string::npos, error.find(c.expected)) << error;
    }
}
