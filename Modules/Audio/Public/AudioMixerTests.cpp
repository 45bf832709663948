// Audio mixer tests: the constant's stored form and lookups, the runtime's conversions, snapshot
// transitions, blends, overrides and suspension, the asset's routing, mute and solo and capture
// sinks, and a source routed into a mixer group heard on the manual output at the snapshot levels.
#include "Modules/Audio/Public/AudioMixer.h"
#include "Modules/Audio/Public/AudioMixerConstant.h"
#include "Modules/Audio/Public/AudioMixerGroup.h"
#include "Modules/Audio/Public/AudioMixerSnapshot.h"
#include "Modules/Audio/Public/AudioMixerTestSupport.h"
#include "Modules/Audio/Public/AudioSourceTestSupport.h"
#include "Modules/Audio/Public/mixer/AudioMixerRuntime.h"
#include "Modules/Animation/runtime/AnimationTransferTestSupport.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Objects/AwakeFromLoadQueue.h"
#include "Tools/AudioCheck/AudioMeasure.h"
#include "Tools/DataWriter/AudioMixerData.h"

#include <cmath>
#include <limits>
#include <map>

using namespace AudioTest;
using namespace AnimationTransferTest;

namespace
{
using AudioMixerTestSupport::Id;
using AudioMixerTestSupport::MusicGraph;

// Checks the mixer from its stored constant up to the level heard on the output. The constant
// tests build graphs with the writer and push them through the stream and type tree reads. The
// mixer tests make whole mixers in code, then either step them directly with Update or play a
// source and let the fixture's frames and mixing carry the change through. Expected messages are
// found in a LogTestCapture, which has to exist before the call that logs.
bool Contains(const LogTestCapture& log, const std::string& text)
{
    for (const std::string& line : log.ListenedTexts())
        if (line.find(text) != std::string::npos)
            return true;
    return false;
}

// Keeps the constants a test makes and destroys them with the allocator that made them. The
// clean-up sits in TearDown because a failed ASSERT leaves the test body at once, and TearDown
// still runs then.
class ConstantTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        for (AudioMixerConstant* constant : m_Constants)
            DestroyAudioMixerConstant(constant, m_Allocator);
    }
    AudioMixerConstant* Make(const AudioMixerGraphDescription& d)
    {
        m_Constants.push_back(BuildAudioMixerConstant(d, m_Allocator));
        return m_Constants.back();
    }
    AudioMixerConstant* Empty()
    {
        m_Constants.push_back(CreateEmptyAudioMixerConstant(m_Allocator));
        return m_Constants.back();
    }
    MemLabelAllocatorAdapter m_Allocator{kMemAudio};
    std::vector<AudioMixerConstant*> m_Constants;
};
}

TEST(AudioMixerNames, HashesAreTheStandardCrcOfTheBytesAndTellCaseApart)
{
    // The expected number is the well-known CRC-32 check value for these nine digits. It pins the
    // whole variant, so another polynomial, start value or final inversion would fail here.
    EXPECT_EQ(0xCBF43926u, AudioMixerNameHash("123456789"));
    EXPECT_NE(AudioMixerNameHash("Quiet"), AudioMixerNameHash("quiet"));
}

TEST_F(ConstantTest, StreamAndTypeTreeReadsGiveTheSameGraphBack)
{
    AudioMixerConstant* original = Make(MusicGraph());
    const Bytes stream = WriteStream(*original, &m_Allocator);
    AudioMixerConstant* read = Empty();
    // The returned count must equal the stream's size: a reader that stopped early or ran past the
    // end would show here before any field is compared.
    EXPECT_EQ(stream.size(), ReadStream(*read, stream, &m_Allocator));
    TypeTree tree(kMemTypeTree);
    // The tree is built from the original, then used to read the very same bytes, so both read
    // paths start from one input and can be held to one set of checks.
    BuildTree(*original, tree);
    AudioMixerConstant* fromTree = Empty();
    ReadTypeTree(*fromTree, tree, stream, &m_Allocator);
    for (AudioMixerConstant* back : {read, fromTree})
    {
        ASSERT_EQ(4u, back->groupCount);
        EXPECT_EQ(2u, back->snapshotCount);
        EXPECT_EQ(1u, back->exposedParameterCount);
        // Writing the graph again and comparing bytes also covers the stored fields that the
        // lookups below never touch.
        EXPECT_EQ(stream, WriteStream(*back, &m_Allocator));
        EXPECT_EQ(1, FindAudioMixerSnapshotIndex(*back, "Quiet"));
        // Names are compared through a hash of their bytes, so the lookup tells case apart and
        // answers -1 for a name it lacks.
        EXPECT_EQ(-1, FindAudioMixerSnapshotIndex(*back, "quiet"));
        EXPECT_EQ(2, FindAudioMixerGroupIndex(*back, Id(3)));
        EXPECT_STREQ("Voice", GetAudioMixerGroupName(*back, Id(3)));
        char path[64];
        GetAudioMixerGroupPath(*back, Id(3), path, sizeof(path));
        EXPECT_STREQ("/Master/Music/Voice", path);
        // The buffer still holds the Voice path from the call before, so the empty string below
        // proves that an unknown GUID clears it instead of leaving the old text.
        GetAudioMixerGroupPath(*back, Id(99), path, sizeof(path));
        EXPECT_STREQ("", path);
        // Snapshot 1 is "Quiet" and value 2 is the Music volume, the index that VolumeIndex(1)
        // gives in the description.
        EXPECT_FLOAT_EQ(-12.04f, back->snapshots[1].values[2]);
    }
}

TEST_F(ConstantTest, AnEmptyConstantIsElevenEmptyArraysAndDefaultsFillReadRecords)
{
    AudioMixerConstant* empty = Empty();
    const Bytes stream = WriteStream(*empty, &m_Allocator);
    // Eleven counts of 0 and the side-chain count.
    EXPECT_EQ(Bytes(48, 0), stream);

    // Three groups with nothing but their count stored read back as the defaults.
    Bytes groups = {3, 0, 0, 0};
    AudioMixerConstant::GroupConstant probe;
    // Writing one default record yields its stored bytes, so the hand-made stream follows the
    // record's layout and needs no change when a field is added.
    const Bytes one = WriteStream(probe, &m_Allocator);
    for (int i = 0; i < 3; ++i)
        groups.insert(groups.end(), one.begin(), one.end());
    AudioMixerConstant* read = Empty();
    Bytes all = groups;
    // The GUID array follows the groups: a count of 3, then 3 * 16 = 48 zero bytes. Its count
    // matches the groups' count here, so nothing is cut.
    all.insert(all.end(), {3, 0, 0, 0});
    all.insert(all.end(), 48, 0);
    // The resize appends zeros for the ten counts still to come. They take 40 bytes, so the read
    // ends inside the 48.
    all.resize(all.size() + 48);
    ReadStream(*read, all, &m_Allocator);
    ASSERT_EQ(3u, read->groupCount);
    // -1 marks a group without a parent; a plain 0 would make it a child of the first group.
    EXPECT_EQ(-1, read->groups[2].parentConstantIndex);
    EXPECT_FALSE(read->groups[2].mute);
}

TEST_F(ConstantTest, SharedCountsThatDifferKeepWhatBothArraysHold)
{
    // Two groups stored, then five GUIDs: the pair may only be walked as far as the groups go.
    AudioMixerConstant::GroupConstant probe;
    const Bytes one = WriteStream(probe, &m_Allocator);
    Bytes bytes = {2, 0, 0, 0};
    bytes.insert(bytes.end(), one.begin(), one.end());
    bytes.insert(bytes.end(), one.begin(), one.end());
    bytes.insert(bytes.end(), {5, 0, 0, 0});
    // All five GUIDs are present, 80 bytes, so the counts after them begin where the reader
    // expects them even though it keeps fewer entries.
    bytes.insert(bytes.end(), 5 * 16, 0);
    bytes.insert(bytes.end(), 40, 0);
    AudioMixerConstant* read = Empty();
    ReadStream(*read, bytes, &m_Allocator);
    // The smaller of 2 and 5 is kept, so an index below groupCount is valid in both arrays.
    EXPECT_EQ(2u, read->groupCount);
}

TEST(AudioMixerConversions, DecibelsThresholdAndTransitionCodes)
{
    // -80 dB is a floor that gives exactly 0, not the 1e-4 of the formula, and anything lower
    // gives 0 too. Just above it the result is small but positive. The suspend threshold is on a
    // squared scale: 1e-4 squared is 1e-8, close to the value expected below.
    EXPECT_EQ(0.0f, AudioMixerDBToLinear(-80.0f));
    EXPECT_EQ(0.0f, AudioMixerDBToLinear(-100.0f));
    EXPECT_GT(AudioMixerDBToLinear(-79.9f), 0.0f);
    EXPECT_NEAR(1.0f, AudioMixerDBToLinear(0.0f), 1e-3f);
    EXPECT_NEAR(0.5f, AudioMixerDBToLinear(-6.02f), 2e-3f);
    EXPECT_NEAR(9.975e-9f, AudioMixerSuspendThreshold(-80.0f), 0.01e-9f);

    // A transition code, the normalised time and the value expected between 0 and 10. Code 2
    // squares the time (0.5 gives 0.25, so 2.5), code 3 takes its root (0.25 gives 0.5, so 5),
    // code 4 jumps as soon as the time is above 0 and code 5 waits for 1. Code 1 at time 2 shows
    // that a late time stops at the target.
    struct Case
    {
        uint32_t code;
        float t;
        float expected;
    };
    // From 0 to 10.
    const Case cases[] = {{0, 0.25f, 2.5f}, {1, 0.5f, 5.0f}, {1, 2.0f, 10.0f}, {2, 0.5f, 2.5f}, {3, 0.25f, 5.0f}, {4, 0.0f, 0.0f}, {4, 1e-6f, 10.0f},
                          {5, 0.999f, 0.0f}, {5, 1.0f, 10.0f}, {6, 0.5f, 0.0f}};
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(c.expected, AudioMixerTransitionValue(c.code, c.t, 0.0f, 10.0f)) << "code " << c.code << " at " << c.t;
    EXPECT_FLOAT_EQ(3.0f, AudioMixerTransitionValue(9, 0.5f, 3.0f, 3.0f)) << "equal ends give the target whatever the code";
}

namespace
{
// Adds mixers to the audio source fixture. m_Mixers lists those TearDown has to destroy, newest
// first, and m_Groups finds a mixer's groups by their index in the description. The group and
// snapshot objects go into m_Objects, which is left to the base fixture and so outlives the
// mixers.
class AudioMixerTest : public AudioSourceTest
{
protected:
    void TearDown() override
    {
        // Mixers go first: their graphs hang below the manager's groups.
        for (size_t i = m_Mixers.size(); i-- > 0;)
            DeleteObject(m_Mixers[i]);
        m_Mixers.clear();
        AudioSourceTest::TearDown();
    }
    // A mixer of the description with its group and snapshot objects; joins the manager.
    AudioMixer* MakeMixer(const char* name, const AudioMixerGraphDescription& d)
    {
        std::vector<AudioMixerGroup*> groups;
        AudioMixer* mixer = AudioMixerTestSupport::MakeMixer(name, d, m_Objects, groups);
        m_Mixers.push_back(mixer);
        m_Groups[mixer] = groups;
        return mixer;
    }
    // The mixer must come from MakeMixer and the index must lie within its description. An unknown
    // mixer would get a new empty list here, with nothing to index.
    AudioMixerGroup* Group(AudioMixer* mixer, size_t index) { return m_Groups[mixer][index]; }
    // Takes a mixer off the list before a test destroys it itself; otherwise TearDown would delete
    // it a second time. Its groups stay in m_Objects and are still cleaned up there.
    void Forget(AudioMixer* mixer)
    {
        for (size_t i = 0; i < m_Mixers.size(); ++i)
            if (m_Mixers[i] == mixer)
                m_Mixers.erase(m_Mixers.begin() + long(i));
    }

    std::vector<AudioMixer*> m_Mixers;
    std::map<AudioMixer*, std::vector<AudioMixerGroup*>> m_Groups;
};

// Gives the level of channel 0 in decibels over the frames after skipFrames. The samples are
// interleaved, so the frame count is the size divided by the channels. skipFrames must not exceed
// it, because the unsigned subtraction would wrap.
double ChannelLevelDB(const std::vector<float>& mix, int channels, size_t skipFrames)
{
    const size_t frames = mix.size() / size_t(channels);
    return AudioMeasure::Decibels(AudioMeasure::RootMeanSquare(mix, channels, 0, skipFrames, frames - skipFrames));
}
}

TEST_F(AudioMixerTest, AudioDisabledMakesEveryRuntimeOperationFailQuietly)
{
    AudioManager& manager = GetAudioManager();
    manager.m_DisableAudio = true;
    AudioMixer* mixer = MakeMixer("Mixer", MusicGraph());
    // The 3 is a marker: a failed GetFloat has to leave the caller's variable as it was.
    float value = 3.0f;
    EXPECT_FALSE(mixer->EnsureInitialized());
    EXPECT_FALSE(mixer->SetFloat("MusicVolume", 1.0f));
    EXPECT_FALSE(mixer->GetFloat("MusicVolume", &value));
    EXPECT_EQ(3.0f, value);
    EXPECT_EQ(nullptr, mixer->GetGroupChannelGroup(Id(2)));
    // A mixer without a runtime reports itself as suspended.
    EXPECT_TRUE(mixer->IsSuspended());
    // What needs no runtime still works.
    EXPECT_EQ(mixer->m_Snapshots[1], mixer->FindSnapshot("Quiet"));
    EXPECT_TRUE(mixer->AddSink(Group(mixer, 1), nullptr, 0, false));
    EXPECT_STREQ("/Master/Music", mixer->GetGroupPathByGUID(Id(2)).c_str());
}

TEST_F(AudioMixerTest, ExposedParametersOverrideSnapshotsUntilCleared)
{
    Start();
    AudioMixer* mixer = MakeMixer("Mixer", MusicGraph());
    LogTestCapture log;
    float value = 0.0f;
    // No transition has been asked for yet, so this reads the start snapshot: "Normal", the first
    // in the description, with Music at -6.02 dB.
    ASSERT_TRUE(mixer->GetFloat("MusicVolume", &value));
    EXPECT_FLOAT_EQ(-6.02f, value);
    EXPECT_TRUE(mixer->SetFloat("MusicVolume", -20.0f));
    mixer->TransitionToSnapshot(mixer->FindSnapshot("Quiet"), 1.0f);
    mixer->Update(0.5f);
    ASSERT_TRUE(mixer->GetFloat("MusicVolume", &value));
    EXPECT_FLOAT_EQ(-20.0f, value);
    EXPECT_FLOAT_EQ(-20.0f, GetAudioMixerParameterValue(*mixer->GetRuntime(), 2)) << "the override wins over the transition";
    EXPECT_TRUE(mixer->ClearFloat("MusicVolume"));
    mixer->Update(0.25f);
    ASSERT_TRUE(mixer->GetFloat("MusicVolume", &value));
    // The transition kept running beneath the override: 0.5 s and 0.25 s make three quarters of
    // the way, so the value is -6.02 - 0.75 * 6.02 = -10.535 dB. Had the override paused it, a
    // quarter would be expected.
    EXPECT_NEAR(-6.02f + 0.75f * (-12.04f + 6.02f), value, 1e-4f);

    EXPECT_FALSE(mixer->SetFloat("Missing", 1.0f));
    EXPECT_FALSE(mixer->GetFloat("Missing", &value));
    EXPECT_TRUE(Contains(log, "Exposed name does not exist: Missing"));
    EXPECT_FALSE(mixer->GetFloat("MusicVolume", nullptr));
}

TEST_F(AudioMixerTest, SnapshotTransitionsBlendsAndUnknownSnapshots)
{
    Start();
    AudioMixerGraphDescription d = MusicGraph();
    const uint32_t voice = AudioMixerGraphDescription::VolumeIndex(2);
    const uint32_t effects = AudioMixerGraphDescription::VolumeIndex(3);
    // "Step" switches Voice at once (code 4) and Effects only at the end (code 5).
    d.snapshots.push_back({"Step", {{voice, -30.0f}, {effects, -40.0f}}, {{voice, 4}, {effects, 5}}, Id(12)});
    AudioMixer* mixer = MakeMixer("Mixer", d);
    ASSERT_TRUE(mixer->EnsureInitialized());
    const AudioMixerRuntime& runtime = *mixer->GetRuntime();
    mixer->TransitionToSnapshot(mixer->FindSnapshot("Step"), 1.0f);
    mixer->Update(0.1f);
    EXPECT_FLOAT_EQ(-30.0f, GetAudioMixerParameterValue(runtime, voice));
    EXPECT_FLOAT_EQ(0.0f, GetAudioMixerParameterValue(runtime, effects));
    // Together with the 0.1 s before, this completes the one second, the moment at which code 5
    // switches.
    mixer->Update(0.9f);
    EXPECT_FLOAT_EQ(-40.0f, GetAudioMixerParameterValue(runtime, effects));

    // Weights {2, -1, 2} count as {0.5, 0, 0.5}.
    const PPtr<AudioMixerSnapshot> three[] = {mixer->m_Snapshots[0], mixer->m_Snapshots[1], mixer->m_Snapshots[2]};
    const float weights[] = {2.0f, -1.0f, 2.0f};
    mixer->TransitionToSnapshots(three, weights, 3, 0.0f);
    mixer->Update(0.0f);
    // The blend is made in decibels, not in linear gain. "Step" leaves Music at 0 dB, so Music
    // gets 0.5 * -6.02 + 0.5 * 0 = -3.01. Voice gets 0.5 * 0 + 0.5 * -30 = -15.
    EXPECT_FLOAT_EQ(0.5f * -6.02f, GetAudioMixerParameterValue(runtime, 2));
    EXPECT_FLOAT_EQ(-15.0f, GetAudioMixerParameterValue(runtime, voice));

    // One unknown snapshot among valid ones: named, nothing moves.
    AudioMixerSnapshot* stranger = AudioMixerTestSupport::ProduceNamed<AudioMixerSnapshot>("Stranger");
    m_Objects.push_back(stranger);
    LogTestCapture log;
    const PPtr<AudioMixerSnapshot> withStranger[] = {mixer->m_Snapshots[1], PPtr<AudioMixerSnapshot>(stranger->GetInstanceID())};
    const float half[] = {0.5f, 0.5f};
    mixer->TransitionToSnapshots(withStranger, half, 2, 0.0f);
    mixer->Update(0.0f);
    EXPECT_TRUE(Contains(log, "Snapshot name does not exist: Stranger"));
    // Voice staying at -15 shows that the whole call was refused. Applying just the valid "Quiet"
    // would have moved it towards 0 dB.
    EXPECT_FLOAT_EQ(-15.0f, GetAudioMixerParameterValue(runtime, voice));
}

TEST_F(AudioMixerTest, MuteAndSoloDecideWhichGroupsFeedTheMuteGroup)
{
    Start();
    // The flags are listed by group index, and an empty list leaves all four false. muted tells
    // for which groups GetGroupChannelGroup must answer the shared mute group. With Voice soloed
    // that includes its own ancestors, Master and Music.
    struct Case
    {
        const char* what;
        bool mute[4];
        bool solo[4];
        bool muted[4];
    };
    // Groups: Master, Music (child of Master), Voice (child of Music), Effects (child of Master).
    const Case cases[] = {
        {"nothing set", {}, {}, {false, false, false, false}},
        {"muted Music mutes Voice", {false, true, false, false}, {}, {false, true, true, false}},
        {"solo Voice mutes the rest", {}, {false, false, true, false}, {true, true, false, true}},
        {"solo Music keeps Voice, ignores mute", {false, true, true, false}, {false, true, false, false}, {true, false, false, true}},
    };
    for (const Case& c : cases)
    {
        AudioMixerGraphDescription d = MusicGraph();
        for (int g = 0; g < 4; ++g)
        {
            d.groups[size_t(g)].mute = c.mute[g];
            d.groups[size_t(g)].solo = c.solo[g];
        }
        AudioMixer* mixer = MakeMixer(c.what, d);
        ASSERT_TRUE(mixer->EnsureInitialized());
        const AudioMixerRuntime& runtime = *mixer->GetRuntime();
        for (int g = 0; g < 4; ++g)
        {
            // The GUIDs of the music graph count from 1, so group g carries Id(g + 1).
            FMOD::ChannelGroup* answered = mixer->GetGroupChannelGroup(Id(uint32_t(g + 1)));
            EXPECT_EQ(c.muted[g], answered == runtime.muteGroup) << c.what << ", group " << g;
        }
    }
}

TEST_F(AudioMixerTest, CircularRoutingIsRefusedAndDestroyingADownstreamMixerReleasesItsFeeders)
{
    Start();
    AudioMixer* a = MakeMixer("A", MusicGraph());
    AudioMixer* b = MakeMixer("B", MusicGraph());
    LogTestCapture log;
    a->SetOutputAudioMixerGroup(PPtr<AudioMixerGroup>(Group(b, 1)->GetInstanceID()));
    EXPECT_EQ(Group(b, 1)->GetInstanceID(), a->GetOutputAudioMixerGroup().GetInstanceID());
    // A already feeds B, so sending B into A's Voice would close a loop. The request is logged and
    // B's output stays empty. The next call tries the shortest loop, a mixer routed into one of
    // its own groups.
    b->SetOutputAudioMixerGroup(PPtr<AudioMixerGroup>(Group(a, 2)->GetInstanceID()));
    EXPECT_TRUE(Contains(log, "Cannot set Output Mixer for AudioMixer: B, creates curcular routing."));
    EXPECT_TRUE(b->GetOutputAudioMixerGroup().IsNull());
    a->SetOutputAudioMixerGroup(PPtr<AudioMixerGroup>(Group(a, 3)->GetInstanceID()));
    EXPECT_TRUE(Contains(log, "Cannot set Output Mixer for AudioMixer: A, creates curcular routing."));
    // A's master feeds B's Music.
    FMOD::ChannelGroup* parent = nullptr;
    GetAudioMixerMasterGroup(*a->GetRuntime())->getParentGroup(&parent);
    EXPECT_EQ(b->GetGroupChannelGroup(Id(2)), parent);

    Forget(b);
    DeleteObject(b);
    // A's channel groups hung below B's, so destroying B takes A's runtime and constant with it. A
    // itself survives, and its Update reports the missing state.
    EXPECT_EQ(nullptr, a->GetRuntime());
    EXPECT_FALSE(a->HasConstant());
    a->Update(0.02f);
    EXPECT_TRUE(Contains(log, "Mixer is not initialized"));
}

TEST_F(AudioMixerTest, ASourceInTheMusicGroupIsHeardAtTheSnapshotLevels)
{
    Start();
    AudioMixer* mixer = MakeMixer("Mixer", MusicGraph());
    GameObject* speaker = MakeObject("Speaker");
    AudioSource* source = AddSource(speaker, ToneClip(440.0, 4.0, 0.5f));
    // Without spatial blend the distance to a listener cannot change the level, and looping keeps
    // the tone going through all measurements. What remains is the mixer's gain.
    source->SetSpatialBlend(0.0f);
    source->SetLoop(true);
    // The master group plays at 0 dB: the reference level of the tone.
    source->SetOutputAudioMixerGroup(Group(mixer, 0)->GetInstanceID());
    source->Play(0.0);
    const int channels = OutputChannels();
    FrameThenMix(4);
    const double reference = ChannelLevelDB(Run(20), channels, 0);
    // Guards the comparisons below: measured against a silent reference, the differences would
    // mean nothing.
    EXPECT_GT(reference, -20.0);
    source->SetOutputAudioMixerGroup(Group(mixer, 1)->GetInstanceID());
    // The new routing is given some mixing before the measured run, so the old level does not
    // enter the average.
    FrameThenMix(4);
    const double normal = ChannelLevelDB(Run(20), channels, 0);
    EXPECT_NEAR(reference - 6.02, normal, 0.5);

    mixer->TransitionToSnapshot(mixer->FindSnapshot("Quiet"), 0.0f);
    FrameThenMix(4);
    const double quiet = ChannelLevelDB(Run(20), channels, 0);
    EXPECT_NEAR(reference - 12.04, quiet, 0.5);

    // Muting through the exposed volume at -80 dB silences the group.
    mixer->SetFloat("MusicVolume", -80.0f);
    FrameThenMix(4);
    EXPECT_LT(ChannelLevelDB(Run(4), channels, 0), -100.0);
}

TEST_F(AudioMixerTest, SinksOfOneGroupMergeAndAFullSinkStillPassesItsInput)
{
    Start();
    AudioMixer* mixer = MakeMixer("Mixer", MusicGraph());
    GameObject* speaker = MakeObject("Speaker");
    AudioSource* source = AddSource(speaker, ToneClip(440.0, 4.0, 0.5f));
    source->SetSpatialBlend(0.0f);
    source->SetLoop(true);
    source->SetOutputAudioMixerGroup(Group(mixer, 1)->GetInstanceID());
    source->Play(0.0);
    FrameThenMix(2);
    const int channels = OutputChannels();

    struct Case
    {
        bool exclude;
        bool heard;
    };
    for (const Case c : {Case{false, true}, Case{true, false}})
    {
        // Both buffers start at -1 so that samples the sink never wrote can be told from captured
        // ones.
        std::vector<float> first(64, -1.0f), second(256, -1.0f);
        ASSERT_TRUE(Group(mixer, 1)->AddSink(first.data(), int(first.size()), false));
        ASSERT_TRUE(Group(mixer, 1)->AddSink(second.data(), int(second.size()), c.exclude));
        // A second sink on the same group replaces the first one's buffer, so the count stays at
        // 1.
        EXPECT_EQ(1u, mixer->GetSinkCount());
        mixer->UpdateSinks();
        const std::vector<float> mix = Run(3);
        EXPECT_EQ(second.size(), mixer->GetSink(0)->written.load()) << "the sink fills and stops";
        EXPECT_EQ(-1.0f, first[0]) << "the replaced buffer is not written";
        EXPECT_NE(-1.0f, second[255]);
        // With exclude set, the group's sound goes to the sink and is kept out of the mix; without
        // it, the sound is heard even after the sink is full.
        EXPECT_EQ(c.heard, ChannelLevelDB(mix, channels, 0) > -40.0) << "exclude " << c.exclude;
        // The reset lets the second case start without a sink, so its count of 1 is not left over
        // from the first.
        mixer->ResetCaptureSinks();
        EXPECT_EQ(0u, mixer->GetSinkCount());
    }
}

TEST_F(AudioMixerTest, GroupsAreCollectedInTreeOrder)
{
    Start();
    AudioMixer* mixer = MakeMixer("Mixer", MusicGraph());
    dynamic_array<int32_t> found(kMemTempAlloc);
    const GUID list[] = {Id(4), Id(2), Id(2)};
    // The result follows the tree and not the list: Music comes before Effects although Id(4) is
    // listed first. A GUID listed twice yields its group twice.
    Group(mixer, 0)->CollectGroupsWithIDs(list, 3, found);
    ASSERT_EQ(3u, found.size());
    EXPECT_EQ(Group(mixer, 1)->GetInstanceID(), found[0]);
    EXPECT_EQ(Group(mixer, 1)->GetInstanceID(), found[1]);
    EXPECT_EQ(Group(mixer, 3)->GetInstanceID(), found[2]);

    // The array is reused with three entries in it, so the size of 2 shows that the search
    // replaces the contents. Voice is found as well, because its path "/Master/Music/Voice"
    // contains the text.
    mixer->FindMatchingGroups("Music", found);
    ASSERT_EQ(2u, found.size());
    EXPECT_EQ(Group(mixer, 1)->GetInstanceID(), found[0]);
    EXPECT_EQ(Group(mixer, 2)->GetInstanceID(), found[1]);
}

TEST_F(AudioMixerTest, AnIdleMixerSuspendsAfterASecondAndAPlayingSourceWakesIt)
{
    Start();
    AudioMixer* mixer = MakeMixer("Mixer", MusicGraph());
    mixer->m_EnableSuspend = true;
    // MakeMixer sets the mixer up with suspension off. Dropping the runtime alone keeps the
    // constant, from which EnsureInitialized builds a new runtime with the setting on.
    mixer->ReleaseRuntimeOnly();
    ASSERT_TRUE(mixer->EnsureInitialized());
    EXPECT_TRUE(mixer->IsSuspended()) << "nothing plays when it is built";
    GameObject* speaker = MakeObject("Speaker");
    AudioSource* source = AddSource(speaker, ToneClip(440.0, 0.2, 0.5f));
    source->SetSpatialBlend(0.0f);
    source->SetOutputAudioMixerGroup(Group(mixer, 1)->GetInstanceID());
    source->Play(0.0);
    FrameThenMix(1);
    EXPECT_FALSE(mixer->IsSuspended());
    // The clip ends after 0.2 s; the master level falls below -80 dB about a second later (its
    // mean square settles to 1 % in 0.3 s) and a second after that the mixer stops.
    Run(100);
    // Falling quiet at about 1.2 s and waiting one more second puts the suspension near 2.2 s. The
    // first run must end before that and the second must pass it, so a change of block size or
    // sample rate needs new counts.
    EXPECT_FALSE(mixer->IsSuspended()) << "still within the second";
    Run(50);
    EXPECT_TRUE(mixer->IsSuspended());
}

TEST_F(AudioMixerTest, TheRecorderCapturesAMixerGroupThroughItsSinkForOneRender)
{
    Start();
    AudioMixer* mixer = MakeMixer("Mixer", MusicGraph());
    GameObject* speaker = MakeObject("Speaker");
    AudioSource* source = AddSource(speaker, ToneClip(440.0, 4.0, 0.5f));
    source->SetSpatialBlend(0.0f);
    source->SetLoop(true);
    source->SetOutputAudioMixerGroup(Group(mixer, 1)->GetInstanceID());
    source->Play(0.0);
    FrameThenMix(2);
    AudioManager& manager = GetAudioManager();
    ASSERT_TRUE(manager.StartAudioRender());
    const int channels = OutputChannels();
    // The group's buffer holds one block while the mix holds two, so the sink fills during the
    // render and the rest of the render goes on without it.
    std::vector<float> group(size_t(kBlock) * size_t(channels), 0.0f), mix(size_t(2) * kBlock * size_t(channels));
    // Bytes of a missing group are refused by the group lookup, not by the recorder.
    EXPECT_FALSE(manager.AddMixerGroupSink(0, group.data(), reinterpret_cast<void*>(intptr_t(group.size())), nullptr));
    // The third argument carries the number of samples in a pointer-sized value; it is not an
    // address.
    ASSERT_TRUE(manager.AddMixerGroupSink(Group(mixer, 1)->GetInstanceID(), group.data(), reinterpret_cast<void*>(intptr_t(group.size())), nullptr));
    ASSERT_TRUE(manager.RenderAudio(mix.data(), unsigned(mix.size())));
    EXPECT_GT(AudioMeasure::RootMeanSquare(group, channels, 0, 0, kBlock), 0.05) << "the group's block was captured";
    EXPECT_EQ(0u, mixer->GetSinkCount()) << "the sinks last one render";
    EXPECT_TRUE(manager.StopAudioRender());
}

TEST(AudioMixerGUIDs, GroupsAndSnapshotsMadeAtRunTimeTakeNewGUIDsAndLoadedOnesKeepTheirs)
{
    // This test has no fixture, so it makes the classes ready before producing objects and deletes
    // both objects itself at the end.
    AudioTest::EnsureClasses();
    AudioMixerGroup* group = AudioMixerTestSupport::ProduceNamed<AudioMixerGroup>("Group");
    AudioMixerSnapshot* snapshot = AudioMixerTestSupport::ProduceNamed<AudioMixerSnapshot>("Snapshot");
    struct Case
    {
        int32_t mode;
        bool renewed;
    };
    const Case cases[] = {{kDidLoadFromDisk, false}, {0, false}, {kInstantiateOrCreateFromCodeAwake, true}};
    GUID previous[1] = {};
    for (const Case& c : cases)
    {
        // Both IDs go back to a known value for each case, so a GUID renewed earlier cannot pass
        // for a new one.
        group->m_GroupID = Id(5);
        snapshot->m_SnapshotID = Id(5);
        CallOnLoaded(*group, c.mode);
        CallOnLoaded(*snapshot, c.mode);
        EXPECT_EQ(c.renewed, !(group->m_GroupID == Id(5))) << c.mode;
        EXPECT_EQ(c.renewed, !(snapshot->m_SnapshotID == Id(5))) << c.mode;
        if (c.renewed)
        {
            EXPECT_FALSE(group->m_GroupID == snapshot->m_SnapshotID) << "each object draws its own";
            previous[0] = group->m_GroupID;
            CallOnLoaded(*group, c.mode);
            EXPECT_FALSE(group->m_GroupID == previous[0]) << "a second copy differs again";
        }
    }
    DeleteObject(group);
    DeleteObject(snapshot);
}
