// The data builder's audio entries at objects: "audioSource" and "audioListener" become the
// object's components in the scene file, their fields as described; entries the builder refuses
// name the object and the key.
#include "Modules/Audio/Public/AudioSourceTestSupport.h"
#include "Tools/DataBuilder/DataBuilder.h"

#include <fstream>
#include <iterator>

using namespace AudioTest;

namespace
{
// Descriptions written as JSON text go through ParseGameDescription and then BuildDataFolder, and
// the resulting scene file is read back into live components. The first test follows a complete
// scene down to the stored fields. The second feeds in bad entries and compares the error text,
// separating mistakes caught while parsing from a missing clip, which is only noticed while
// building. Parsing has to succeed before a folder can be built, and the output goes to the
// fixture's folder.
class AudioSourceBuilder : public AudioSourceTest
{
};

constexpr char kScene[] = R"({
  "productName": "Sources", "companyName": "Kavri",
  "audioClips": [ { "name": "Tone", "tone": { "frequency": 440, "amplitude": 0.5 }, "seconds": 0.5, "rate": 48000 } ],
  "scenes": [ { "path": "Assets/Scenes/Sources.kavri", "objects": [
    { "name": "Ears", "audioListener": true },
    { "name": "Speaker", "position": [0, 0, 4],
      "audioSource": { "clip": "Tone", "loop": true, "playOnAwake": false, "volume": 0.5, "pitch": 1.5, "spatialBlend": 1,
                       "rolloff": "linear", "minDistance": 2, "maxDistance": 20, "priority": 7, "panStereo": -0.5,
                       "dopplerLevel": 2, "reverbZoneMix": 0.25, "mute": true } } ] } ]
})";
}

TEST_F(AudioSourceBuilder, SourcesAndListenersAreWrittenIntoTheSceneWithTheirFields)
{
    GameDescription description;
    std::string error;
    ASSERT_TRUE(ParseGameDescription(kScene, description, error)) << error;
    const std::string data = m_Folder.Full("Data");
    ASSERT_TRUE(BuildDataFolder(description, data, error)) << error;
    // The description's only scene becomes level0. Binary mode keeps the bytes as they are on
    // platforms that translate line ends.
    std::ifstream file(data + "/level0", std::ios::binary);
    // The extra brackets around the first iterator are needed: without them this line would
    // declare a function instead of a vector.
    const std::vector<uint8_t> scene((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(scene.empty());
    // Local ids in the order written: Ears (game object, transform, listener), then Speaker
    // (game object, transform, source).
    GameObject* holder = MakeObject("Holder");
    AudioListener* listener = Add<AudioListener>(holder);
    // Nothing is compared for the listener afterwards; the read itself is the check that id 3
    // holds one.
    ReadStoredObject(scene, *listener, 3);
    AudioSource* source = AddSource(MakeObject("Read"));
    // Each object takes three ids, so Speaker's run from 4 to 6 and its source is the last. Adding
    // a component to either object in kScene shifts these numbers.
    ReadStoredObject(scene, *source, 6);
    EXPECT_TRUE(source->GetLoop());
    EXPECT_FALSE(source->GetPlayOnAwake());
    EXPECT_EQ(0.5f, source->GetVolume());
    EXPECT_EQ(1.5f, source->GetPitch());
    EXPECT_EQ(1.0f, source->GetSpatialBlend());
    // The description gives the mode by name, so this also covers the step from "linear" to the
    // stored number.
    EXPECT_EQ(int32_t(kRolloffLinear), source->GetRolloffMode());
    EXPECT_EQ(2.0f, source->GetMinDistance());
    EXPECT_EQ(20.0f, source->GetMaxDistance());
    EXPECT_EQ(7, source->GetPriority());
    EXPECT_EQ(-0.5f, source->GetPanStereo());
    EXPECT_EQ(2.0f, source->GetDopplerLevel());
    EXPECT_EQ(0.25f, source->GetReverbZoneMix());
    EXPECT_TRUE(source->GetMute());
}

TEST_F(AudioSourceBuilder, EntriesTheBuilderCannotWriteNameTheirObjectAndKey)
{
    // Every fragment is the member that follows the name of an otherwise valid object, so the
    // fragment alone causes the refusal.
    const struct
    {
        const char* object;
        const char* error;
    } parseCases[] = {
        {R"("audioListener": 1)", "audioListener: expected true or false"},
        {R"("audioSource": 2)", "audioSource: expected an object"},
        {R"("audioSource": {"volume": 2})", "audioSource.volume: expected a number in range"},
        {R"("audioSource": {"rolloff": "cubic"})", "audioSource.rolloff: expected one of the names listed in AudioDescription.h"},
        {R"("audioSource": {"minDistance": 5, "maxDistance": 1})", "audioSource.maxDistance: expected at least the minimum distance"},
        {R"("audioSource": {"clip": 3})", "audioSource.clip: expected a string"},
    };
    for (const auto& c : parseCases)
    {
        // The closing text ends, in order, the object, the objects list, the scene, the scenes
        // list and the whole description.
        const std::string json = std::string(R"({"scenes": [{"path": "Assets/Scenes/A.kavri", "objects": [{"name": "Speaker", )") + c.object + "}]}]}";
        GameDescription description;
        std::string error;
        EXPECT_FALSE(ParseGameDescription(json, description, error)) << json;
        // Only part of the message is matched, so the parser may put other text around it, such as
        // where the entry was found.
        EXPECT_NE(std::string::npos, error.find(c.error)) << error;
    }
    // A clip the description does not hold is refused when the scene is written.
    GameDescription description;
    std::string error;
    // The clip is just a string to the parser, so a name that matches nothing must still parse; a
    // failure here would mean the check had moved.
    ASSERT_TRUE(ParseGameDescription(
        R"({"scenes": [{"path": "Assets/Scenes/A.kavri", "objects": [{"name": "Speaker", "audioSource": {"clip": "Missing"}}]}]})", description, error))
        << error;
    EXPECT_FALSE(BuildDataFolder(description, m_Folder.Full("Data"), error));
    // The whole phrase is matched, from the object's name to the missing clip, since this is what
    // somebody has to search for in a large description.
    EXPECT_NE(std::string::npos, error.find("Speaker: audioSource.clip: no audio clip named \"Missing\" in the description's audioClips")) << error;
}
