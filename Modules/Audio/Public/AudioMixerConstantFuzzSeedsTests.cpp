// The seed corpus of the mixer fuzzer (AudioMixerConstantFuzz.cpp), made by our own writer: a
// mixer with a graph of groups, effects, snapshots and exposed parameters, one of its groups and
// one snapshot, each as bare fields and as a whole serialized file, with its selector byte; every
// seed reads back what was written. With KAVRI_WRITE_FUZZ_SEEDS set to the Modules/Audio/Public
// folder, the test also writes them to FuzzCorpus/AudioMixerConstant/ there.
#include "Modules/Audio/Public/AudioFuzzSupport.h"
#include "Modules/Audio/Public/AudioMixer.h"
#include "Modules/Audio/Public/AudioMixerConstant.h"
#include "Modules/Audio/Public/AudioMixerGroup.h"
#include "Modules/Audio/Public/AudioMixerSnapshot.h"
#include "Modules/Audio/Public/AudioSourceTestSupport.h"
#include "Tools/DataWriter/AudioMixerData.h"

#include <cstdlib>
#include <string>

using namespace AudioTest;

namespace
{
// Round-trips a mixer, a group and a snapshot through both stored forms. Each object is filled,
// written to a byte vector and deleted; a fresh object then reads the bytes through the same
// AudioFuzz readers the fuzz entry uses, and its fields are compared. Only then is the selector
// byte put in front and the seed optionally saved. A second test covers a mixer written before it
// was given a constant.
std::vector<uint8_t> FieldsOf(Object& object)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    MemoryCacheWriter cache(&bytes);
    StreamWriteTransfer transfer(0);
    transfer.GetCachedWriter().Init(cache);
    object.VirtualTransfer(transfer);
    // The cached writer has to be completed before the bytes are copied out; the temporary array
    // and the cache end with this function.
    transfer.GetCachedWriter().CompleteWriting();
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// Form 0 means bare fields and 1 a whole file, the same meaning as bit 0 of the selector byte.
void ReadBack(Object& object, const std::vector<uint8_t>& body, int form)
{
    if (form == 0)
        AudioFuzz::ReadFields(object, body.data(), body.size());
    else
        AudioFuzz::ReadFile(object, body.data(), body.size());
}

AudioMixerGraphDescription SeedGraph()
{
    AudioMixerGraphDescription d;
    // Parents are indices into this list: Master has none (-1), Music and Sfx name entry 0. That
    // gives Sfx the path "/Master/Sfx" checked below.
    d.groups = {{"Master", -1, false, false, false, GUID(1, 2, 3, 4)}, {"Music", 0, true, false, false, GUID(5, 6, 7, 8)}, {"Sfx", 0, false, true, true, GUID(9, 1, 2, 3)}};
    // The send names effect 2, the duck volume, as its target. The 7 on that last effect is the
    // parameter count expected after reading back.
    d.effects = {{kAudioMixerEffectEmbeddedFade, 1, kAudioMixerNoIndex, false, false, 0, GUID(20, 0, 0, 1)},
                 {kAudioMixerEffectSend, 1, 2, true, false, 0, GUID(20, 0, 0, 2)},
                 {kAudioMixerEffectDuckVolume, 2, kAudioMixerNoIndex, true, false, 7, GUID(20, 0, 0, 3)}};
    // List order matters: "Quiet" comes second, so its lookup must give index 1.
    d.snapshots = {{"Normal", {{2, -6.02f}}, {{2, 1}}, GUID(30, 0, 0, 1)}, {"Quiet", {{2, -12.04f}, {4, -3.0f}}, {{4, 5}}, GUID(30, 0, 0, 2)}};
    d.exposed = {{"MusicVolume", 2}, {"Threshold", 8}};
    d.pluginNames = {"Gain"};
    return d;
}
}

TEST_F(AudioManagerTest, MixerFuzzSeedsReadBackWhatWasWritten)
{
    // When the variable is unset the pointer is null: the round trips still run and no file is
    // written.
    const char* folder = std::getenv("KAVRI_WRITE_FUZZ_SEEDS");
    const AudioMixerGraphDescription graph = SeedGraph();
    // Three classes in two forms make six seeds. The class order must match the table in the fuzz
    // entry's ClassAt, because the index is stored in the selector byte.
    for (uint8_t classIndex = 0; classIndex < 3; ++classIndex)
        for (int form = 0; form < 2; ++form)
        {
            const char* const names[] = {"mixer", "group", "snapshot"};
            // Serves as both the trace label and the file name, for example "fields-mixer" or
            // "file-group".
            const std::string name = std::string(form == 0 ? "fields-" : "file-") + names[classIndex];
            SCOPED_TRACE(name);
            std::vector<uint8_t> body;
            if (classIndex == 0)
            {
                AudioMixer* mixer = static_cast<AudioMixer*>(ProduceObject(AudioMixer::GetTypeRecord(), AudioMixer::GetTypeRecord(), 0, kMemBaseObject, kCreateObjectDefault));
                mixer->SetName("Seed");
                mixer->m_SuspendThreshold = -60.0f;
                // The constant is built in the mixer's own blob allocator, since a constant must
                // be released through the allocator it came from.
                mixer->SetConstant(BuildAudioMixerConstant(graph, mixer->GetBlobAllocator()));
                body = form == 0 ? FieldsOf(*mixer) : FileOfObject(*mixer);
                // The source is gone before the read, so the checks below see only what the bytes
                // carried.
                DeleteObject(mixer);
                AudioMixer* read = static_cast<AudioMixer*>(ProduceObject(AudioMixer::GetTypeRecord(), AudioMixer::GetTypeRecord(), 0, kMemBaseObject, kCreateObjectDefault));
                ReadBack(*read, body, form);
                EXPECT_EQ(-60.0f, read->m_SuspendThreshold);
                // Stops the test here if no constant was read, because the next lines dereference
                // it.
                ASSERT_TRUE(read->HasConstant());
                EXPECT_EQ(3u, read->GetConstant()->groupCount);
                EXPECT_EQ(3u, read->GetConstant()->effectCount);
                // Covers an array nested in an element of another array: the parameter indices
                // belong to the effect, not to the constant.
                EXPECT_EQ(7u, read->GetConstant()->effects[2].parameterIndexCount);
                EXPECT_EQ(1, FindAudioMixerSnapshotIndex(*read->GetConstant(), "Quiet"));
                // One path depends on the group GUIDs, the parent indices and the name buffer
                // together, so damage to any of them shows here.
                EXPECT_STREQ("/Master/Sfx", read->GetGroupPathByGUID(GUID(9, 1, 2, 3)).c_str());
                DeleteObject(read);
            }
            else if (classIndex == 1)
            {
                AudioMixerGroup* group = static_cast<AudioMixerGroup*>(ProduceObject(AudioMixerGroup::GetTypeRecord(), AudioMixerGroup::GetTypeRecord(), 0, kMemBaseObject, kCreateObjectDefault));
                group->SetName("Music");
                // The same GUID as "Music" in SeedGraph.
                group->m_GroupID = GUID(5, 6, 7, 8);
                body = form == 0 ? FieldsOf(*group) : FileOfObject(*group);
                DeleteObject(group);
                AudioMixerGroup* read = static_cast<AudioMixerGroup*>(ProduceObject(AudioMixerGroup::GetTypeRecord(), AudioMixerGroup::GetTypeRecord(), 0, kMemBaseObject, kCreateObjectDefault));
                ReadBack(*read, body, form);
                EXPECT_STREQ("Music", read->GetName());
                EXPECT_TRUE(read->m_GroupID == GUID(5, 6, 7, 8));
                // No children were added, so the empty array must come back empty.
                EXPECT_TRUE(read->m_Children.empty());
                DeleteObject(read);
            }
            else
            {
                AudioMixerSnapshot* snapshot = static_cast<AudioMixerSnapshot*>(ProduceObject(AudioMixerSnapshot::GetTypeRecord(), AudioMixerSnapshot::GetTypeRecord(), 0, kMemBaseObject, kCreateObjectDefault));
                snapshot->SetName("Quiet");
                snapshot->m_SnapshotID = GUID(30, 0, 0, 2);
                body = form == 0 ? FieldsOf(*snapshot) : FileOfObject(*snapshot);
                DeleteObject(snapshot);
                AudioMixerSnapshot* read = static_cast<AudioMixerSnapshot*>(ProduceObject(AudioMixerSnapshot::GetTypeRecord(), AudioMixerSnapshot::GetTypeRecord(), 0, kMemBaseObject, kCreateObjectDefault));
                ReadBack(*read, body, form);
                EXPECT_STREQ("Quiet", read->GetName());
                EXPECT_TRUE(read->m_SnapshotID == GUID(30, 0, 0, 2));
                DeleteObject(read);
            }
            std::vector<uint8_t> seed(body.size() + 1);
            // The shift binds tighter than the or. A snapshot as a whole file gives 2 << 1 | 1 =
            // 5, which the fuzz entry splits into class 5 >> 1 = 2 and form 5 & 1 = 1.
            seed[0] = uint8_t(classIndex << 1 | form);
            std::copy(body.begin(), body.end(), seed.begin() + 1);
            if (folder != nullptr)
            {
                // A failed write fails the test, so a wrong folder does not pass unnoticed.
                EXPECT_TRUE(WriteBytesToFile(std::string(folder) + "/FuzzCorpus/AudioMixerConstant/" + name, seed));
            }
        }
}

TEST_F(AudioManagerTest, WritingAMixerWithoutConstantReportsItAndWritesAnEmptyOne)
{
    AudioMixer* mixer = static_cast<AudioMixer*>(ProduceObject(AudioMixer::GetTypeRecord(), AudioMixer::GetTypeRecord(), 0, kMemBaseObject, kCreateObjectDefault));
    mixer->SetName("Bare");
    std::vector<uint8_t> body;
    {
        // The capture lives only for this one write, so the single expected message must come from
        // it.
        LogTestCapture log;
        body = FieldsOf(*mixer);
        const std::vector<std::string> texts = log.ListenedTexts();
        // An assert rather than an expectation, as texts[0] is read next.
        ASSERT_EQ(1u, texts.size());
        EXPECT_EQ("Unable to generate valid runtime data for serialization of AudioMixer: Bare.", texts[0]);
    }
    // Writing changed the object: the mixer now holds an empty constant that nobody set.
    ASSERT_TRUE(mixer->HasConstant());
    EXPECT_EQ(0u, mixer->GetConstant()->groupCount);
    DeleteObject(mixer);
}
