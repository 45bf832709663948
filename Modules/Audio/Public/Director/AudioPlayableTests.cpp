// Audio playables heard on the manual output at 48 kHz: clip onsets on the DSP clock (the start
// lead, delays at a speed, pause delays, restarts, loops, clips past their end, the Director's
// pause), and the channel-group tables the output builds (own and shared groups, chain weights,
// targets, discards, disconnects, manual evaluations, a destroy after the manager is gone).
#include "Modules/Audio/Kit/AudioKit.h"
#include "Modules/Audio/Public/AudioSourceTestSupport.h"
#include "Modules/Audio/Public/Director/AudioClipPlayable.h"
#include "Modules/Audio/Public/Director/AudioMixerPlayable.h"
#include "Modules/Audio/Public/Director/AudioPlayableOutput.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Playables/DirectorManager.h"
#include "Runtime/Playables/DirectorModule.h"
#include "Runtime/Playables/PlayableConnections.h"
#include "Runtime/Playables/PlayableGraph.h"
#include "Runtime/Playables/PlayableProcessLists.h"

#include <new>

using namespace AudioTest;

namespace
{
// Checks audio playables by mixing real blocks and by reading the kit's groups, connections and
// channel volumes. The fixture gives each test a new director and a playing graph; the helpers add
// playables, wire them and attach an output. Frames repeats one evaluation at the kit's current
// clock followed by one mixed block, so an index into its result counts samples from the clock of
// the first evaluation. Group and weight checks need at least one such frame first, because the
// tree is mapped only when the process functions run.
const float kLoud = 0.8f;

// A plain playable that only passes its inputs on (a script playable without script).
class PassThroughPlayable : public Playable
{
public:
    // The script kind keeps this playable outside the audio classes:
    // AudioClipPlayable::FromPlayable returns null for it, and it lets a test put a non-audio node
    // between a mixer and its clips.
    PassThroughPlayable() : Playable(kPlayableOutputScript) {}
};

class AudioPlayables : public AudioSourceTest
{
protected:
    // The base fixture and the manual output must be running before the graph is made, because the
    // tests read the kit's clock and feed it to the evaluations.
    void SetUp() override
    {
        AudioSourceTest::SetUp();
        Start();
        // A clock of 0 means "not prepared with a clock": the first evaluation starts one block in.
        Step(1);
        // A new director means that no graph of an earlier test is evaluated or notified here.
        DestroyDirectorManager();
        CreateDirectorManager();
        m_Graph = GetDirectorManager()->CreateGraph();
        Graph().SetTimeUpdateMode(0);
        Graph().Play();
        GetDirectorManager()->ProcessCommands();
    }
    void TearDown() override
    {
        {
            // The capture keeps log output of the teardown out of the test's result. The graph
            // goes before the base fixture's TearDown, so its playables are normally destroyed
            // while the audio manager still exists.
            LogTestCapture quiet;
            GetDirectorManager()->DestroyGraph(m_Graph);
            GetDirectorManager()->ProcessCommands();
            DestroyDirectorManager();
            // Leaves a fresh director behind for whichever test runs next.
            CreateDirectorManager();
        }
        AudioSourceTest::TearDown();
    }

    PlayableGraph& Graph() { return *m_Graph.Resolve(); }
    // Builds a playable in director memory and adds it to the graph, which the tests then rely on
    // for its destruction; no test frees one itself.
    template<class T>
    T& Add()
    {
        void* memory = KAVRI_MALLOC_ALIGNED(kMemDirector, sizeof(T), 16);
        T* playable = new (memory) T();
        Graph().AddPlayable(*playable);
        return *playable;
    }
    AudioClipPlayable& AddClip(AudioClip* clip, bool looped = false)
    {
        AudioClipPlayable& playable = Add<AudioClipPlayable>();
        playable.SetClip(clip);
        playable.SetLooped(looped);
        return playable;
    }
    AudioMixerPlayable& AddMixer(int32_t inputs)
    {
        AudioMixerPlayable& mixer = Add<AudioMixerPlayable>();
        mixer.SetInputCount(inputs);
        return mixer;
    }
    // The weight is set after the connection is made. ASSERT_TRUE leaves only this helper when it
    // fails, so the calling test goes on.
    static void Feed(Playable& source, Playable& consumer, int32_t port, float weight = 1.0f)
    {
        ASSERT_TRUE(PlayableConnections::Connect(&source, -1, &consumer, port));
        consumer.SetInputWeight(port, weight);
    }
    AudioPlayableOutput& Output(Playable& root, AudioSource* target = nullptr)
    {
        // Without a target the output keeps id 0, and its groups then hang under the manager's
        // NoFX group.
        AudioPlayableOutput* output = CreateAudioPlayableOutput(Graph(), "audio");
        output->SetSourcePlayable(&root);
        if (target != nullptr)
            output->SetTarget(target);
        return *output;
    }

    // One evaluation as the Director runs it on the DSP clock: prepare with the kit's clock, the
    // topology notifications, then the process functions.
    void Evaluate(double delta, uint64_t clock)
    {
        // The frame id moves first: preparing stamps the playables with it, and OnApplyFMOD skips
        // a root whose stamp differs from the graph's id.
        Graph().IncrementFrameId();
        Graph().EvaluateOutputs(kEvaluationUpdate, delta, clock, kRate, 0);
        // The notification must come before the process functions, so that a changed topology is
        // rebuilt in this same evaluation.
        Graph().NotifyOutputsOfTopologyChange();
        // The lists live on the stack, so they are unregistered before the function returns;
        // otherwise the director would keep a dangling pointer.
        PlayableProcessLists lists;
        GetDirectorManager()->RegisterProcessLists(&lists);
        Graph().ForEachOutput([&lists](PlayableOutput& output) { output.RegisterProcessFunctions(lists); });
        for (int32_t phase = 0; phase < kDirectorPhaseCount; ++phase)
            lists.Run(phase);
        GetDirectorManager()->UnregisterProcessLists(&lists);
    }
    uint64_t Clock() const { return GetAudioManager().GetDSPClock(); }
    // Frames of one block each: evaluate at the kit's clock with the block's length, then mix it.
    std::vector<float> Frames(unsigned int count)
    {
        std::vector<float> all;
        for (unsigned int i = 0; i < count; ++i)
        {
            // The clock is read anew for each block. The evaluation has to come before Step, since
            // channels started by it are scheduled against the block that is about to be mixed.
            Evaluate(double(kBlock) / kRate, Clock());
            Frame();
            const std::vector<float> block = Step(1);
            all.insert(all.end(), block.begin(), block.end());
        }
        return all;
    }
    // Silence, then kLoud from the marker on.
    AudioClip* MarkerClip(size_t frames, size_t marker)
    {
        std::vector<float> samples(frames, 0.0f);
        for (size_t i = marker; i < frames; ++i)
            samples[i] = kLoud;
        return SamplesClip(samples, 1);
    }
    static long LastLoud(const std::vector<float>& mix)
    {
        // The mix is interleaved stereo, so a frame's left sample is at twice its index. Counting
        // down with the decrement in the condition also ends correctly on an empty mix, which
        // gives -1.
        for (size_t i = mix.size() / 2; i-- > 0;)
            if (std::fabs(mix[i * 2]) >= 0.25f)
                return long(i);
        return -1;
    }
    static float ConnectionMix(FMOD::ChannelGroup* group)
    {
        FMOD::DSP* head = Head(group);
        FMOD::DSPConnection* connection = nullptr;
        // Stays at -1 when the head or its output connection is missing, which no expected mix
        // value equals.
        float mix = -1.0f;
        if (head != nullptr && head->getOutput(0, nullptr, &connection) == FMOD_OK && connection != nullptr)
            connection->getMix(&mix);
        return mix;
    }

    PlayableGraphHandle m_Graph = PlayableGraphHandle::Null();
};
}

TEST_F(AudioPlayables, ClipsStartOnTheDSPClockWithTheLeadAndThePositionAhead)
{
    // The looping case, traced: 2.5 s in a 1 s clip wraps to 0.5 s, sample 24000. The position is
    // 2048 samples ahead, at 26048, and the marker at 26148 follows 100 samples later. With the
    // lead of 2048 the onset is at 2148. In the first case the clip starts at its sample 2048
    // after 2048 samples of lead, so sample 4800 is heard at 4800.
    struct Case
    {
        const char* what;
        double startDelay;
        double speed;
        double time;
        bool looped;
        size_t clipFrames;
        size_t marker;
        long onset; // -1: silent
    } const cases[] = {
        // The lead of 2048 samples, and the clip positioned 2048 samples ahead: the marker at 4800
        // is heard at 4800.
        {"delay 0", 0.0, 1.0, 0.0, false, 48000, 4800, 4800},
        // 1 s of local time at speed 2 is 0.5 s of real time.
        {"delay 1 s at speed 2", 1.0, 2.0, 0.0, false, 48000, 0, 24000},
        // A looping 1 s clip at 2.5 s starts at 0.5 s of the clip, plus the lead.
        {"looping clip past its length", 0.0, 1.0, 2.5, true, 48000, 24000 + 2048 + 100, 2048 + 100},
        {"clip past its length without loop", 0.0, 1.0, 2.5, false, 48000, 0, -1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        AudioClipPlayable& clip = AddClip(MarkerClip(c.clipFrames, c.marker), c.looped);
        clip.SetSpeed(c.speed);
        clip.SetStartDelay(c.startDelay);
        clip.SetTime(c.time);
        // A practically endless duration leaves the clip's own length and the loop flag to decide
        // whether anything sounds.
        clip.SetDuration(1e300);
        AudioPlayableOutput& output = Output(clip);
        LogTestCapture capture;
        const std::vector<float> mix = Frames(30);
        EXPECT_EQ(c.onset, FirstOnset(mix, 2, 0.25f));
        EXPECT_TRUE(capture.ListenedTexts().empty()) << (capture.ListenedTexts().empty() ? "" : capture.ListenedTexts()[0]);
        // The output goes before its source playable, and the flush carries out the pending
        // destroys, so the next case starts without this tree. The extra blocks are mixed and
        // thrown away, keeping leftovers of this case out of the next mix.
        Graph().DestroyOutput(output);
        Graph().DestroyPlayable(clip.GetHandle());
        Graph().FlushPendingDestroys();
        Step(8);
    }
}

TEST_F(AudioPlayables, APauseDelayEndingMidFrameStopsTimeAtThePausePoint)
{
    AudioClipPlayable& clip = AddClip(MarkerClip(48000, 0));
    clip.SetDuration(1e300);
    clip.SetPauseDelay(0.1);
    Output(clip);
    LogTestCapture capture;
    // The run is split so that the play state can be read while the delay of 0.1 s, or 4800
    // samples, is still running, and again after it has passed.
    std::vector<float> mix = Frames(4);
    EXPECT_EQ(kPlayStatePlaying, clip.GetPlayState());
    const std::vector<float> rest = Frames(4);
    mix.insert(mix.end(), rest.begin(), rest.end());
    EXPECT_NEAR(0.1, clip.GetTime(), 1e-12) << "the part of the frame after the pause point does not advance the time";
    EXPECT_EQ(kPlayStatePaused, clip.GetPlayState());
    EXPECT_EQ(2048, FirstOnset(mix, 2, 0.25f));
    // The end is scheduled when the channel starts, from the delay left after that frame's advance.
    const long end = long(std::floor((0.1 - double(kBlock) / kRate) * kRate + 0.5));
    EXPECT_EQ(end - 1, LastLoud(mix));
    EXPECT_TRUE(capture.ListenedTexts().empty()) << "an ended channel is not paused again: " << (capture.ListenedTexts().empty() ? "" : capture.ListenedTexts()[0]);
}

TEST_F(AudioPlayables, SetTimeRestartsTheChannelAndTheDirectorsPauseStopsIt)
{
    // Silent up to 0.5 s of clip time plus the lead and 100 samples.
    AudioClipPlayable& clip = AddClip(MarkerClip(48000, 24000 + 2048 + 100));
    clip.SetDuration(1e300);
    Output(clip);
    // The marker at sample 26148 lies far beyond three blocks, so silence is expected although the
    // channel is running.
    EXPECT_EQ(-1, FirstOnset(Frames(3), 2, 0.25f));
    EXPECT_TRUE(clip.IsChannelPlaying());

    clip.SetTime(0.5);
    // The new channel starts at 24000 + 2048 = 26048, so the marker comes 100 samples into it,
    // after the lead.
    EXPECT_EQ(2048 + 100, FirstOnset(Frames(3), 2, 0.25f)) << "a new channel at the new time, with the lead";

    GetDirectorManager()->SetPaused(true);
    EXPECT_FALSE(clip.IsChannelPlaying()) << "the pause notification stops the channel";
    EXPECT_FALSE(clip.GetChannel().IsValid());
    GetDirectorManager()->SetPaused(false);
    // Lifting the pause does not start a channel by itself; that takes an evaluation whose update
    // walk reaches the clip.
    Frames(1);
    EXPECT_TRUE(clip.IsChannelPlaying()) << "the next update with isPlaying starts a new channel";
}

TEST_F(AudioPlayables, TheOutputMapsTheTreeOntoChannelGroups)
{
    AudioClip* tone = ToneClip(440.0, 1.0, 0.5f);
    AudioManager& manager = GetAudioManager();
    FMOD::ChannelGroup* noFX = manager.GetChannelGroup_NoFX_UseVolume();

    {
        SCOPED_TRACE("a mixer with two clips");
        AudioMixerPlayable& mixer = AddMixer(2);
        // Two inputs mean that each clip needs a group of its own below the mixer's; a single
        // input would share the mixer's group.
        AudioClipPlayable& a = AddClip(tone);
        AudioClipPlayable& b = AddClip(tone);
        Feed(a, mixer, 0, 0.25f);
        Feed(b, mixer, 1, 0.75f);
        AudioPlayableOutput& output = Output(mixer);
        // The first frame builds the groups and the second takes only the update walk, so the
        // checks below also cover a frame without a rebuild.
        Frames(2);
        ASSERT_TRUE(mixer.OwnsChannelGroup());
        EXPECT_EQ(noFX, Parent(mixer.GetChannelGroup()));
        EXPECT_TRUE(mixer.GetApplyChainWeight());
        for (AudioClipPlayable* clip : {&a, &b})
        {
            EXPECT_TRUE(clip->OwnsChannelGroup());
            EXPECT_EQ(mixer.GetChannelGroup(), Parent(clip->GetChannelGroup()));
            EXPECT_FLOAT_EQ(1.0f, ConnectionMix(clip->GetChannelGroup())) << "owned groups get mix 1 again";
        }
        // The input weights show up as channel volumes, while the connections of the clips' own
        // groups stay at mix 1.
        EXPECT_FLOAT_EQ(0.25f, a.GetChannel().GetInstance()->m_Volume);
        EXPECT_FLOAT_EQ(0.75f, b.GetChannel().GetInstance()->m_Volume);

        SCOPED_TRACE("owned to shared: the group is discarded after both walks");
        FMOD::ChannelGroup* ownedByA = a.GetChannelGroup();
        // Dropping the second input changes the topology, so the next frame rebuilds the tree and
        // the remaining clip moves into the mixer's group.
        mixer.SetInputCount(1);
        Frames(1);
        EXPECT_FALSE(a.OwnsChannelGroup());
        EXPECT_EQ(mixer.GetChannelGroup(), a.GetChannelGroup()) << "the remaining input shares the mixer's group";
        EXPECT_NE(ownedByA, a.GetChannelGroup());
        EXPECT_EQ(nullptr, b.GetChannelGroup()) << "the dropped input gave its group up";

        SCOPED_TRACE("a disconnect of a sharer restores the shared group's mix");
        // No frame follows the disconnect: the clip loses its group and the mix is restored at
        // once.
        PlayableConnections::Disconnect(mixer, 0);
        EXPECT_EQ(nullptr, a.GetChannelGroup());
        EXPECT_FLOAT_EQ(1.0f, ConnectionMix(mixer.GetChannelGroup()));
        // The playables stay in the graph, but without this output nothing walks their tree in the
        // blocks below.
        Graph().DestroyOutput(output);
    }
    {
        SCOPED_TRACE("a mixer with one clip shares its group; a script playable between mixes two");
        AudioMixerPlayable& mixer = AddMixer(1);
        PassThroughPlayable& script = Add<PassThroughPlayable>();
        script.SetInputCount(2);
        AudioClipPlayable& a = AddClip(tone);
        AudioClipPlayable& b = AddClip(tone);
        Feed(a, script, 0, 0.5f);
        Feed(b, script, 1, 0.25f);
        // Weights multiply along the chain: 0.5 * 0.5 = 0.25 for the first clip and 0.25 * 0.5 =
        // 0.125 for the second. The script playable has two inputs, so the clips need separate
        // groups even though the mixer has only one input.
        Feed(script, mixer, 0, 0.5f);
        AudioPlayableOutput& output = Output(mixer);
        Frames(1);
        EXPECT_TRUE(a.OwnsChannelGroup());
        EXPECT_TRUE(b.OwnsChannelGroup());
        EXPECT_EQ(mixer.GetChannelGroup(), Parent(a.GetChannelGroup()));
        EXPECT_FLOAT_EQ(0.25f, a.GetChannel().GetInstance()->m_Volume) << "the script's input weight times the mixer's";
        EXPECT_FLOAT_EQ(0.125f, b.GetChannel().GetInstance()->m_Volume);

        AudioMixerPlayable& single = AddMixer(1);
        AudioClipPlayable& only = AddClip(tone);
        Feed(only, single, 0, 0.5f);
        AudioPlayableOutput& second = Output(single);
        // Both outputs are evaluated in this frame, so the second tree is built while the first
        // one stays in place.
        Frames(1);
        EXPECT_FALSE(only.OwnsChannelGroup());
        EXPECT_EQ(single.GetChannelGroup(), only.GetChannelGroup());
        EXPECT_FLOAT_EQ(0.5f, only.GetChannel().GetInstance()->m_Volume);
        Graph().DestroyOutput(output);
        Graph().DestroyOutput(second);
    }
    {
        SCOPED_TRACE("a source with two outputs to one consumer: only the input of its higher output index is followed");
        AudioMixerPlayable& top = AddMixer(2);
        AudioMixerPlayable& inner = AddMixer(2);
        inner.SetOutputCount(2);
        AudioClipPlayable& a = AddClip(tone);
        AudioClipPlayable& b = AddClip(tone);
        Feed(a, inner, 0);
        Feed(b, inner, 1);
        // Both inputs of the top mixer lead to the same source. The walk arrives through output 1
        // and follows the inner mixer's input 1, so the second clip gets a group and the first
        // gets none.
        ASSERT_TRUE(PlayableConnections::Connect(&inner, 0, &top, 0));
        ASSERT_TRUE(PlayableConnections::Connect(&inner, 1, &top, 1));
        AudioPlayableOutput& output = Output(top);
        Frames(1);
        EXPECT_EQ(nullptr, a.GetChannelGroup());
        EXPECT_NE(nullptr, b.GetChannelGroup());
        EXPECT_TRUE(inner.OwnsChannelGroup());
        Graph().DestroyOutput(output);
    }
}

TEST_F(AudioPlayables, TargetsAreTheSourcesDryGroupOrNoFXAndReParentWithoutRelease)
{
    AudioClip* tone = ToneClip(440.0, 1.0, 0.5f);
    AudioSource* source = AddSource(MakeObject("Speaker"));
    AudioMixerPlayable& mixer = AddMixer(1);
    AudioClipPlayable& clip = AddClip(tone);
    Feed(clip, mixer, 0);
    AudioPlayableOutput& output = Output(mixer, source);
    Frames(1);
    // Kept for the comparison below, which shows that a change of target moves the same group to
    // another parent.
    FMOD::ChannelGroup* group = mixer.GetChannelGroup();
    ASSERT_NE(nullptr, group);
    EXPECT_EQ(source->GetDryGroup(), Parent(group));
    // A null target is stored as id 0 and raises the rebuild flag; the parent changes only with
    // the next frame.
    output.SetTarget(nullptr);
    EXPECT_EQ(0, output.GetTargetInstanceID());
    EXPECT_TRUE(output.NeedsRebuild());
    Frames(1);
    EXPECT_EQ(group, mixer.GetChannelGroup()) << "re-parented, not released";
    EXPECT_EQ(GetAudioManager().GetChannelGroup_NoFX_UseVolume(), Parent(group));
}

TEST_F(AudioPlayables, ManualEvaluationsLeaveTheKitAlone)
{
    AudioClipPlayable& clip = AddClip(ToneClip(440.0, 1.0, 0.5f));
    Output(clip);
    // This evaluation passes no DSP clock, so OnApplyFMOD skips the output before any group or
    // channel is made.
    Graph().Evaluate(0.1);
    EXPECT_EQ(nullptr, clip.GetChannelGroup());
    EXPECT_FALSE(clip.GetChannel().IsValid());
}

TEST_F(AudioPlayables, FaultsAreReportedOrSurvived)
{
    {
        SCOPED_TRACE("a mixer without an acquired connection reports its setMix once");
        // No output ever walks this mixer, so its connection was never acquired.
        AudioMixerPlayable& mixer = AddMixer(0);
        LogTestCapture capture;
        mixer.ApplyAttenuation(0.5f);
        // The count is asserted, not just expected, because the next line reads the first entry.
        ASSERT_EQ(1u, capture.ListenedTexts().size());
        EXPECT_NE(std::string::npos, capture.ListenedTexts()[0].find("m_DSPConnection->setMix(attenuation)"));
    }
    {
        SCOPED_TRACE("the clip playable's calls refuse a playable of another class");
        AudioMixerPlayable& mixer = AddMixer(0);
        PassThroughPlayable& script = Add<PassThroughPlayable>();
        AudioClipPlayable& clip = AddClip(nullptr);
        EXPECT_EQ(nullptr, AudioClipPlayable::FromPlayable(&mixer));
        EXPECT_EQ(nullptr, AudioClipPlayable::FromPlayable(&script));
        EXPECT_EQ(&clip, AudioClipPlayable::FromPlayable(&clip));
        EXPECT_EQ(0.0, clip.GetClipLength()) << "a null clip";
        EXPECT_FALSE(clip.ConnectInput(PlayableLink(&script), 0, -1)) << "a clip playable takes no inputs";
    }
    {
        SCOPED_TRACE("a destroy after the manager is gone releases nothing and clears the members");
        AudioMixerPlayable& mixer = AddMixer(2);
        Feed(AddClip(ToneClip(440.0, 1.0, 0.5f)), mixer, 0);
        Output(mixer);
        Frames(1);
        ASSERT_TRUE(mixer.OwnsChannelGroup());
        // The manager goes first, so the mixer may only forget its group pointer and ownership,
        // not release a group through it.
        DestroyManager();
        mixer.OnDestroy();
        EXPECT_EQ(nullptr, mixer.GetChannelGroup());
        EXPECT_FALSE(mixer.OwnsChannelGroup());
    }
}
