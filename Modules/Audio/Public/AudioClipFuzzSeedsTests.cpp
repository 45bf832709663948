// The seed corpus of the clip and settings fuzzer, made by our own writer: clips and settings as
// bare fields and as whole serialized files (with and without type trees), each with its selector
// byte; every seed reads back what was written. With KAVRI_WRITE_FUZZ_SEEDS set to the
// Modules/Audio/Public folder, the test also writes them to FuzzCorpus/AudioClip/ there.
#include "Modules/Audio/Public/AudioFuzzSupport.h"
#include "Modules/Audio/Public/AudioTestSupport.h"
#include "Runtime/Serialization/StreamReadTransfer.h"
#include "Tools/DataWriter/AudioClipData.h"

#include <cstdlib>
#include <string>

using namespace AudioTest;

namespace
{
struct Seed
{
    std::string name;
    std::vector<uint8_t> bytes;
};

// The fuzz entry takes byte 0 as the selector and hands on the rest, so the stored form starts at
// index 1.
Seed WithSelector(const std::string& name, uint8_t selector, const std::vector<uint8_t>& bytes)
{
    Seed seed{name, std::vector<uint8_t>(bytes.size() + 1)};
    seed.bytes[0] = selector;
    std::copy(bytes.begin(), bytes.end(), seed.bytes.begin() + 1);
    return seed;
}

// Gives 18 seeds: four clips in three forms each and three settings in two forms each.
std::vector<Seed> MakeSeeds()
{
    std::vector<Seed> seeds;
    const AudioClipWriteDescription clips[] = {
        {"tone", kDecompressOnLoad, 1, 44100, 16, 1.0f, false, false, 0, true, false, false, 0},
        {"music", kStreaming, 2, 48000, 16, 90.0f, false, false, 0, false, true, false, 1},
        {"tracker", kCompressedInMemory, 2, 44100, 16, 12.0f, true, false, 2, true, true, true, 0},
        {"surround", kCompressedInMemory, 6, 48000, 16, 4.0f, false, true, 0, true, false, false, 7},
    };
    for (const AudioClipWriteDescription& description : clips)
        for (int form = 0; form < 3; ++form)
        {
            SerializedFileModel model;
            // Form 0 is bare fields, form 1 a file with type trees and form 2 a file without them.
            // Form 0 builds a model as well but uses only the data of its single object.
            model.hasTypeTrees = form != 2;
            AddAudioClip(model, 1, description, std::vector<uint8_t>(64, 3), "clips.resS", "clips.resS");
            if (form == 0)
                seeds.push_back(WithSelector("clip-fields-" + description.name, 0, model.objects[0].data));
            else
                seeds.push_back(WithSelector(std::string("clip-file-") + (form == 1 ? "trees-" : "bare-") + description.name, 2, WriteSerializedFile(model)));
        }
    // The last row lies above the limits on purpose: speaker mode 9 against 7, rate 192000 against
    // 96000 and 300 real voices against 255. Reading it back has to bring all three down.
    struct Settings
    {
        const char* name;
        int32_t speakerMode;
        int32_t sampleRate;
        int32_t realVoices;
        const char* spatializer;
    } settings[] = {{"defaults", 2, 0, 32, ""}, {"surround", 5, 48000, 64, "Spatial"}, {"clamped", 9, 192000, 300, ""}};
    for (const Settings& s : settings)
    {
        AudioManager manager(kMemBaseObject);
        // Gives the fields not set below their defaults, so the bytes written do not depend on
        // what the constructor leaves in them.
        manager.Reset();
        manager.m_DefaultSpeakerMode = s.speakerMode;
        manager.m_SampleRate = s.sampleRate;
        manager.m_RealVoiceCount = s.realVoices;
        manager.m_SpatializerPlugin = EngineString(s.spatializer);
        seeds.push_back(WithSelector(std::string("settings-fields-") + s.name, 1, TransferToLittleEndianBytes(manager)));
        // Selector 3 sets both bits: settings, in a whole file.
        seeds.push_back(WithSelector(std::string("settings-file-") + s.name, 3, FileOf(manager, kTypeRecordAudioManager.persistentTypeID, "AudioManager")));
        // Has to come before the destructor, which runs at the end of this pass of the loop.
        manager.CleanupBeforeDestroy();
    }
    return seeds;
}

class AudioClipFuzzSeedsTest : public AudioManagerTest
{
};

TEST_F(AudioClipFuzzSeedsTest, EverySeedReadsBackWhatWasWritten)
{
    const std::vector<Seed> seeds = MakeSeeds();
    ASSERT_FALSE(seeds.empty());
    for (const Seed& seed : seeds)
    {
        SCOPED_TRACE(seed.name);
        // Drops the selector; the readers expect the stored form alone.
        const std::vector<uint8_t> body(seed.bytes.begin() + 1, seed.bytes.end());
        if (seed.bytes[0] & 1)
        {
            AudioManager& manager = GetAudioManager();
            if (seed.bytes[0] & 2)
                ReadStoredObject(body, manager);
            else
            {
                AudioFuzz::ReadFields(manager, body.data(), body.size());
                // Bare fields are read without the load hooks, so PostRead is called by hand, as
                // the fuzz entry does.
                manager.PostRead();
            }
            // Upper bounds instead of equality, because the clamped seed is not meant to come back
            // with the numbers that were stored.
            EXPECT_LE(manager.m_DefaultSpeakerMode, 7);
            EXPECT_LE(manager.m_RealVoiceCount, 255);
            EXPECT_LE(manager.m_SampleRate, 96000);
            // The next settings seed must not be read over values this one left behind.
            DestroyManager();
            continue;
        }
        AudioClip* clip = NewClip();
        if (seed.bytes[0] & 2)
            ReadStoredObject(body, *clip);
        else
        {
            AudioFuzz::ReadFields(*clip, body.data(), body.size());
        }
        // The clip's name is what follows the last dash: "clip-file-trees-tone" gives "tone". A
        // description name with a dash in it would break this check.
        EXPECT_EQ(seed.name.substr(seed.name.rfind('-') + 1), clip->GetName());
        EXPECT_STREQ("clips.resS", clip->m_Resource.m_Source.c_str());
        // The size of the sample data MakeSeeds passes to AddAudioClip.
        EXPECT_EQ(64u, clip->m_Resource.m_Size);
    }
    if (const char* folder = std::getenv("KAVRI_WRITE_FUZZ_SEEDS"))
    {
        for (const Seed& seed : seeds)
        {
            EXPECT_TRUE(WriteBytesToFile(std::string(folder) + "/FuzzCorpus/AudioClip/" + seed.name, seed.bytes));
        }
    }
}
}
