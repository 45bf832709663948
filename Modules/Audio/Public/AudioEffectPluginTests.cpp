// Native effect plug-ins: our test plug-in loaded as a native plug-in, its definitions registered
// once each and gone with the plug-in, a gain run on the kit's mixer on real samples, a side-chain
// target whose buffer is cleared by the DSP clock, an effect without callbacks, descriptions of
// the kit's own unit types with their display scales; and the plug-in inside a mixer group: its
// wet and dry mix, the muted flag of its state and its buffer query.
#include "KavriAudioTestPlugins.h"
#include "Modules/Audio/Public/AudioEffectRegistry.h"
#include "Modules/Audio/Public/AudioMixerTestSupport.h"
#include "Modules/Audio/Public/mixer/AudioMixerRuntime.h"
#include "Modules/Audio/Public/AudioTestSupport.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Player/NativePlugins.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <dlfcn.h>
#include <string>
#include <vector>

using namespace AudioTest;

namespace
{
// Fixture for tests on a 48 kHz manager with 1024-frame blocks and the test plug-in registered by
// its entry point. Units made through Unit belong to the fixture, which detaches and releases them
// in TearDown.
class AudioEffectPluginTest : public AudioManagerTest
{
protected:
    void SetUp() override
    {
        AudioManagerTest::SetUp();
        StartManager(48000, 1024);
        // Registered the way the loader registers a library it opened: by its entry points.
        void* handle = dlopen(KAVRI_AUDIO_EFFECT_TEST_PLUGIN, RTLD_NOW);
        ASSERT_NE(nullptr, handle) << KAVRI_AUDIO_EFFECT_TEST_PLUGIN;
        // Just the definition query is filled in below; the other entry points keep their empty
        // defaults.
        PluginEntryPoints entryPoints = {};
        entryPoints.getAudioEffectDefinitions = dlsym(handle, "KavriGetAudioEffectDefinitions");
        ASSERT_NE(nullptr, entryPoints.getAudioEffectDefinitions);
        RegisterPluginEntryPoints(handle, entryPoints);
        ASSERT_EQ(1, GetNativePluginCount());
    }
    void TearDown() override
    {
        // Units go first: releasing one calls back into the plug-in through its definition, so
        // this has to happen before UnloadAllPlugins. Each is taken out of its chain before it is
        // released.
        for (FMOD::DSP* unit : m_Units)
        {
            unit->remove();
            unit->release();
        }
        m_Units.clear();
        // The sound is dropped while the manager that made it still runs.
        m_Sound = SoundHandle();
        ReleaseRegisteredAudioEffects();
        UnloadAllPlugins();
        AudioManagerTest::TearDown();
    }
    // Looks the definition up in the registry and makes a unit from it. The side-chain pointer is
    // stored in the unit's state without a copy, so the buffer must last as long as the mixer
    // processes the unit. On failure the expectation is recorded and null is returned, which
    // callers check before going on.
    FMOD::DSP* Unit(const char* name, float* sideChain = nullptr)
    {
        AudioEffectWrapper* wrapper = FindAudioEffectDefinition(name, nullptr, 0);
        EXPECT_NE(nullptr, wrapper) << name;
        if (wrapper == nullptr)
            return nullptr;
        FMOD::DSP* unit = wrapper->Instantiate(System(), nullptr, sideChain, nullptr, nullptr);
        EXPECT_NE(nullptr, unit) << name;
        if (unit != nullptr)
            m_Units.push_back(unit);
        return unit;
    }
    static FMOD::ChannelGroup* Master()
    {
        FMOD::ChannelGroup* master = nullptr;
        EXPECT_EQ(FMOD_OK, System()->getMasterChannelGroup(&master));
        return master;
    }
    // A looping constant signal played in 2D.
    void PlayConstant(float value)
    {
        // 4800 mono samples are a tenth of a second at 48 kHz; the loop keeps the signal present
        // however many blocks a test steps through.
        m_Sound = MemorySound(EncodeWav(std::vector<float>(4800, value), 1, 48000, WavSampleFormat::kFloat), FMOD_SOFTWARE | FMOD_2D | FMOD_LOOP_NORMAL | FMOD_CREATESAMPLE,
            nullptr);
        m_Channel = m_Sound.CreateChannel(false);
        ASSERT_TRUE(m_Channel.IsValid());
    }

    std::vector<FMOD::DSP*> m_Units;
    SoundHandle m_Sound;
    SoundChannel m_Channel;
};

// The names come in the registry's own order, which after a first query is the order in which the
// plug-in exports its definitions.
std::vector<std::string> RegisteredNames()
{
    int count = 0;
    AudioEffectWrapper** wrappers = GetRegisteredAudioEffects(&count);
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i)
        names.push_back(wrappers[i]->GetDefinition()->name);
    return names;
}
}

TEST_F(AudioEffectPluginTest, ThePluginsDefinitionsAreRegisteredOnceEachAndLeaveWithThePlugin)
{
    const std::vector<std::string> names = RegisteredNames();
    // The order counts here: the registry appends new definitions as it meets them, and the later
    // one with a known name is skipped.
    const std::vector<std::string> expected = {"Kavri Test Gain", "Kavri Test Side-chain Target", "Kavri Test Nothing"};
    EXPECT_EQ(expected, names) << "the second definition named like the gain is not registered";
    EXPECT_EQ(expected, RegisteredNames()) << "asking again changes nothing";
    const AudioEffectDefinition* gain = FindAudioEffectDefinition("Kavri Test Gain", nullptr, 0)->GetDefinition();
    // The parameter count tells the two definitions of the same name apart.
    ASSERT_EQ(1u, gain->parameterCount) << "the first definition of a name wins";
    EXPECT_STREQ("Gain", gain->parameters[0].name);
    EXPECT_EQ(nullptr, FindAudioEffectDefinition("kavri test gain", nullptr, 0)) << "names are matched case by case";

    dynamic_array<AudioEffectWrapper*> targets(kMemTempAlloc);
    // The match is on shared flag bits, so the gain and the effect without callbacks must not turn
    // up.
    GetRegisteredAudioEffectsWithFlags(targets, uint32_t(kAudioEffectSideChainTarget));
    ASSERT_EQ(1u, targets.size());
    EXPECT_STREQ("Kavri Test Side-chain Target", targets[0]->GetDefinition()->name);

    // The descriptions outlive the library: the texts were copied.
    UnloadAllPlugins();
    // With no plug-in left, this query finds none of the wrappers still exported and frees them.
    // The pointers in gain and targets dangle from here on and are not read again.
    EXPECT_TRUE(RegisteredNames().empty());
}

TEST_F(AudioEffectPluginTest, WithoutAManagerOrWithAudioDisabledNothingIsRegistered)
{
    DestroyManager();
    // Starting at -1 shows that the count is written even when null is returned.
    int count = -1;
    EXPECT_EQ(nullptr, GetRegisteredAudioEffects(&count));
    EXPECT_EQ(0, count);
}

TEST_F(AudioEffectPluginTest, AGainRunsOnTheKitsMixerOnRealSamples)
{
    FMOD::DSP* unit = Unit("Kavri Test Gain");
    ASSERT_NE(nullptr, unit);
    char name[16] = {}, label[16] = {}, description[64] = {};
    float minimum = 0.0f, maximum = 0.0f;
    ASSERT_EQ(FMOD_OK, unit->getParameterInfo(0, name, label, description, sizeof(description), &minimum, &maximum));
    EXPECT_STREQ("Gain", name);
    EXPECT_STREQ("Output level as a factor of the input", description);
    EXPECT_EQ(4.0f, maximum);
    ASSERT_EQ(FMOD_OK, Master()->addDSP(unit, nullptr));
    PlayConstant(0.25f);
    // The reference block is taken with the unit bypassed. Whatever panning or levels do to the
    // 0.25 on its way to the output is then in both sides of the comparison and cancels out.
    ASSERT_EQ(FMOD_OK, unit->setBypass(true));
    Step(2);
    const std::vector<float> reference = Step(1);
    // Guards against a silent reference, with which 0 == 0 * gain would pass for any gain.
    ASSERT_NE(0.0f, reference[100]);
    ASSERT_EQ(FMOD_OK, unit->setBypass(false));
    for (float gain : {0.5f, 2.0f, 0.0f})
    {
        ASSERT_EQ(FMOD_OK, unit->setParameter(0, gain));
        // -1 is none of the gains tried, so an untouched value cannot pass for a read one.
        float read = -1.0f;
        ASSERT_EQ(FMOD_OK, unit->getParameter(0, &read, nullptr, 0));
        EXPECT_EQ(gain, read);
        // The new gain holds for the whole next block: a reference sample of 0.2 must come out as
        // 0.1, 0.4 and 0.
        const std::vector<float> mix = Step(1);
        for (size_t i = 0; i < mix.size(); ++i)
            ASSERT_FLOAT_EQ(reference[i] * gain, mix[i]) << "gain " << gain << " sample " << i;
    }
}

TEST_F(AudioEffectPluginTest, ASideChainBufferIsClearedByTheDSPClock)
{
    const unsigned int block = GetAudioManager().GetDSPBufferSize();
    // The read callback clears frames times input channels floats, so the buffer needs a full
    // interleaved block: 1024 frames in stereo make 2048 floats. A smaller one would be overrun.
    const size_t floats = size_t(block) * size_t(OutputChannels());
    std::vector<float> sideChain(floats, 0.0f);
    FMOD::DSP* unit = Unit("Kavri Test Side-chain Target", sideChain.data());
    ASSERT_NE(nullptr, unit);
    ASSERT_EQ(FMOD_OK, Master()->addDSP(unit, nullptr));
    // A new state's previous clock is 0. These blocks let the unit record a current clock, so that
    // the first case really is one block after a process.
    Step(2);
    struct Case
    {
        const char* what;
        unsigned int skippedBlocks;
        float heard;
    };
    // Nothing plays: the target's output is what its process found in the side-chain buffer.
    const Case cases[] = {
        {"one block after the last process, the data written since is heard, then cleared", 0, 0.25f},
        {"after a block without a process the data is stale and cleared first", 1, 0.0f},
        {"again one block apart", 0, 0.25f},
    };
    for (const Case& c : cases)
    {
        // The process before has left the buffer cleared, so this plays the part of the senders
        // again for each case.
        std::fill(sideChain.begin(), sideChain.end(), 0.25f);
        if (c.skippedBlocks != 0)
        {
            // A bypassed unit is not processed and keeps its previous clock while the mixer's
            // clock runs on. After one skipped block of 1024 frames the next process sees a
            // distance of 2048, more than one block, and drops the 0.25 unheard.
            ASSERT_EQ(FMOD_OK, unit->setBypass(true));
            Step(c.skippedBlocks);
            ASSERT_EQ(FMOD_OK, unit->setBypass(false));
        }
        const std::vector<float> mix = Step(1);
        for (size_t i = 0; i < mix.size(); ++i)
            ASSERT_EQ(c.heard, mix[i]) << c.what << ", sample " << i;
        // Both paths must end with an empty buffer: the stale one is cleared before the process,
        // the fresh one after it.
        for (size_t i = 0; i < sideChain.size(); ++i)
            ASSERT_EQ(0.0f, sideChain[i]) << c.what << ": the buffer is clear for the next senders, " << i;
    }
}

TEST(AudioEffectSideChain, StaleWhenTheClockMovedMoreThanOneBlockOrBack)
{
    struct Case
    {
        uint64_t previous, current;
        bool stale;
    };
    // With blocks of 1024 frames a distance of exactly 1024 is fresh, 2048 is stale, a step back
    // is stale and a standing clock is fresh. The last pair crosses the 32-bit limit: the distance
    // is 0x400, or 1024, which clocks cut to 32 bits would take for a step back.
    const Case cases[] = {{1024, 2048, false}, {1024, 3072, true}, {2048, 1024, true}, {1024, 1024, false}, {0xFFFFFFFFull, 0x1000003FFull, false}};
    for (const Case& c : cases)
        EXPECT_EQ(c.stale, AudioEffectSideChainIsStale(c.previous, c.current, 1024)) << c.previous << " -> " << c.current;
}

TEST_F(AudioEffectPluginTest, AnEffectWithoutCallbacksSucceedsAtEveryCallAndPassesItsInput)
{
    FMOD::DSP* unit = Unit("Kavri Test Nothing");
    ASSERT_NE(nullptr, unit);
    // The definition has no reset callback, which counts as success.
    EXPECT_EQ(FMOD_OK, unit->reset());
    ASSERT_EQ(FMOD_OK, Master()->addDSP(unit, nullptr));
    PlayConstant(0.25f);
    ASSERT_EQ(FMOD_OK, unit->setBypass(true));
    Step(2);
    const std::vector<float> reference = Step(1);
    ASSERT_EQ(FMOD_OK, unit->setBypass(false));
    // Exact equality is right here, since without a process callback the block is copied byte for
    // byte.
    EXPECT_EQ(reference, Step(1));
}

TEST_F(AudioEffectPluginTest, TheKitsOwnUnitTypesAreDescribedWithTheirDisplayScales)
{
    struct Scale
    {
        const char* unit;
        float maximum;
        float scale;
        float exponent;
    };
    // A percentage is scaled by 100 when its maximum is exactly 1, so 1.5 keeps the scale of 1.
    // The two spellings of Hz show that the exponent ignores case.
    const Scale scales[] = {{"%", 1.0f, 100.0f, 1.0f}, {"%", 1.5f, 1.0f, 1.0f}, {"dB", 1.0f, 1.0f, 1.0f}, {"ms", 10.0f, 1.0f, 3.0f},
        {"Hz", 1.0f, 1.0f, 3.0f}, {"HZ", 1.0f, 1.0f, 3.0f}};
    for (const Scale& s : scales)
    {
        EXPECT_EQ(s.scale, AudioEffectDisplayScale(s.unit, s.maximum)) << s.unit << " " << s.maximum;
        EXPECT_EQ(s.exponent, AudioEffectDisplayExponent(s.unit)) << s.unit;
    }

    AudioEffectWrapper lowPass;
    // InitWithFMODType returns true for failure, so false is the good outcome here and true the
    // expected one for the unknown type below.
    EXPECT_FALSE(lowPass.InitWithFMODType(System(), FMOD_DSP_TYPE_LOWPASS));
    const AudioEffectDefinition* definition = lowPass.GetDefinition();
    ASSERT_NE(nullptr, definition);
    ASSERT_GE(definition->parameterCount, 1u);
    EXPECT_STREQ("Hz", definition->parameters[0].unit);
    EXPECT_EQ(3.0f, definition->parameters[0].displayExponent);
    EXPECT_EQ(5000.0f, definition->parameters[0].defaultValue) << "the unit's current value";
    // A wrapper of a kit type creates the unit directly by that type, without an effect state or
    // the plug-in callbacks.
    FMOD::DSP* unit = lowPass.Instantiate(System(), nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(nullptr, unit);
    FMOD_DSP_TYPE type = FMOD_DSP_TYPE_UNKNOWN;
    EXPECT_EQ(FMOD_OK, unit->getType(&type));
    EXPECT_EQ(FMOD_DSP_TYPE_LOWPASS, type);
    // This unit was not made through Unit, so TearDown does not know it and it is released here.
    unit->release();

    // The capture has to exist before the failing call to receive its message.
    LogTestCapture capture;
    AudioEffectWrapper unknown;
    EXPECT_TRUE(unknown.InitWithFMODType(System(), FMOD_DSP_TYPE(9999)));
    bool reported = false;
    for (const std::string& text : capture.ListenedTexts())
        reported = reported || text == "Instantiation of FMOD effect type 9999 failed";
    EXPECT_TRUE(reported);
}

namespace
{
using AudioMixerTestSupport::Id;

// Master with the test gain as its one effect, with a wet level exposed as "Wet" and the gain's
// parameter as "Gain".
AudioMixerGraphDescription GainGraph(bool muted)
{
    AudioMixerGraphDescription d;
    d.groups = {{"Master", -1, muted, false, false, Id(1)}};
    AudioMixerGraphDescription::Effect gain;
    gain.type = kAudioMixerEffectFirstPlugin;
    gain.group = 0;
    gain.hasWetLevel = true;
    gain.parameterCount = 1;
    gain.guid = Id(20);
    d.effects = {gain};
    d.pluginNames = {"Kavri Test Gain"};
    // The effect's wet level takes the first index and its one parameter the next, so the snapshot
    // and the exposed names use wet and wet + 1.
    const uint32_t wet = d.EffectParameterBase(0);
    // The start values are full wet (0 dB) and a gain of 1, so the effect begins as a plain
    // pass-through.
    d.snapshots = {{"Start", {{wet, 0.0f}, {wet + 1, 1.0f}}, {}, Id(10)}};
    d.exposed = {{"Wet", wet}, {"Gain", wet + 1}};
    return d;
}

// Adds a mixer whose master group holds the gain. The mixer is deleted ahead of the base fixture's
// teardown, while the plug-in code its effect unit calls is still loaded.
class AudioMixerPluginTest : public AudioEffectPluginTest
{
protected:
    void TearDown() override
    {
        if (m_Mixer != nullptr)
            DeleteObject(m_Mixer);
        m_Mixer = nullptr;
        for (Object* object : m_MixerObjects)
            DeleteObject(object);
        m_MixerObjects.clear();
        AudioEffectPluginTest::TearDown();
    }
    // The mixer is kept in m_Mixer for TearDown. A test that makes a second one must delete the
    // first before calling this again, or the pointer to it is lost.
    AudioMixer* MakeGainMixer(bool muted)
    {
        std::vector<AudioMixerGroup*> groups;
        m_Mixer = AudioMixerTestSupport::MakeMixer("Mixer", GainGraph(muted), m_MixerObjects, groups);
        EXPECT_TRUE(m_Mixer->EnsureInitialized());
        return m_Mixer;
    }
    // Valid after EnsureInitialized has built the runtime; index 0 is the graph's one effect.
    FMOD::DSP* EffectUnit() const { return m_Mixer->GetRuntime()->effects[0].dsp; }

    AudioMixer* m_Mixer = nullptr;
    std::vector<Object*> m_MixerObjects;
};
}

TEST_F(AudioMixerPluginTest, AnEffectsWetLevelMixesItWithItsDryInput)
{
    AudioMixer* mixer = MakeGainMixer(false);
    ASSERT_NE(nullptr, EffectUnit()) << "the plug-in effect was found among the loaded plug-ins";
    PlayConstant(0.25f);
    // The channel has to play into the mixer's master group, or its signal would miss the effect.
    ASSERT_EQ(FMOD_OK, m_Channel->setChannelGroup(GetAudioMixerMasterGroup(*mixer->GetRuntime())));
    // The plug-in silences what it processes: what is heard is the dry path alone.
    ASSERT_TRUE(mixer->SetFloat("Gain", 0.0f));
    struct Case
    {
        float wetDB;
        float heard;
        bool bypassed;
    };
    // With the plug-in silent, what is heard is 1 minus the wet level: -6.0206 dB is a factor of
    // 10^(-6.0206 / 20) = 0.5, leaving half the dry signal. The first case must be the fully dry
    // one because the reference is taken from it; the last repeats it to show that the unit is
    // bypassed again after use.
    const Case cases[] = {{-80.0f, 1.0f, true}, {0.0f, 0.0f, false}, {-6.0206f, 0.5f, false}, {-80.0f, 1.0f, true}};
    std::vector<float> reference;
    for (const Case& c : cases)
    {
        ASSERT_TRUE(mixer->SetFloat("Wet", c.wetDB));
        // Update comes before the blocks are mixed, so that the new level is in effect for them.
        mixer->Update(0.0f);
        // Two blocks are dropped because they may still carry the change of level; the third is
        // compared.
        Step(2);
        const std::vector<float> mix = Step(1);
        if (reference.empty())
        {
            reference = mix;
            // A silent reference would let the later comparisons pass without proving anything.
            ASSERT_GT(reference[10], 0.1f);
        }
        // A tolerance is needed because a level given in decibels does not convert to exactly 0.5.
        for (size_t i = 0; i < mix.size(); ++i)
            ASSERT_NEAR(reference[i] * c.heard, mix[i], 1e-4f) << "wet " << c.wetDB << " dB, sample " << i;
        bool bypassed = false;
        ASSERT_EQ(FMOD_OK, EffectUnit()->getBypass(&bypassed));
        EXPECT_EQ(c.bypassed, bypassed) << "wet " << c.wetDB << " dB: at a wet level of 0 the unit stands aside";
    }
    // A gain of 2 at full wet: the plug-in alone is heard, twice as loud.
    ASSERT_TRUE(mixer->SetFloat("Wet", 0.0f));
    ASSERT_TRUE(mixer->SetFloat("Gain", 2.0f));
    mixer->Update(0.0f);
    Step(2);
    const std::vector<float> loud = Step(1);
    // At 0 dB no dry share is left: a reference of 0.25 must become 0.5, where an added dry path
    // would give 0.75.
    for (size_t i = 0; i < loud.size(); ++i)
        ASSERT_NEAR(reference[i] * 2.0f, loud[i], 1e-4f) << i;
}

TEST_F(AudioMixerPluginTest, TheMutedFlagOfAGroupReachesItsEffectsStatesAndTheBufferQueryItsPlugin)
{
    // Starting once muted and once not covers both the flag given at creation and the change in
    // either direction.
    for (bool muted : {true, false})
    {
        AudioMixer* mixer = MakeGainMixer(muted);
        AudioEffectState* state = GetAudioEffectStateOfUnit(EffectUnit());
        ASSERT_NE(nullptr, state);
        EXPECT_EQ(muted, (state->flags & kAudioEffectStateMuted) != 0) << muted;
        // The flag is checked straight after this call with no Update between, so the change must
        // reach the effect's state at once. The cast is needed because GetRuntime hands out a
        // const runtime.
        SetAudioMixerGroupMuted(const_cast<AudioMixerRuntime&>(*mixer->GetRuntime()), 0, !muted);
        EXPECT_EQ(!muted, (state->flags & kAudioEffectStateMuted) != 0) << "toggled from " << muted;

        ASSERT_TRUE(mixer->SetFloat("Gain", 1.5f));
        // The gain has to reach the plug-in before the query, whose last value is checked against
        // it.
        mixer->Update(0.0f);
        float buffer[3] = {};
        EXPECT_TRUE(CallAudioMixerEffectBufferQuery(*mixer->GetRuntime(), Id(20), "Gain", buffer, 3));
        EXPECT_EQ(1.5f, buffer[2]);
        // Two different refusals: here the effect is found and its plug-in declines the name,
        // below no effect matches and no plug-in is asked.
        EXPECT_FALSE(CallAudioMixerEffectBufferQuery(*mixer->GetRuntime(), Id(20), "Other", buffer, 3)) << "the plug-in knows no such buffer";
        EXPECT_FALSE(CallAudioMixerEffectBufferQuery(*mixer->GetRuntime(), Id(99), "Gain", buffer, 3)) << "no effect has that GUID";
        EXPECT_EQ(0.0f, GetAudioMixerEffectDSPValue(*mixer->GetRuntime(), Id(20)));
        // The next pass makes a new mixer in the same member, so this one is deleted first; the
        // objects made with it wait in m_MixerObjects for TearDown.
        DeleteObject(m_Mixer);
        m_Mixer = nullptr;
    }
}

// The group's mute and the plug-in's parameters changed on the main thread while the kit's own
// mixer thread (SDL's dummy driver) processes the plug-in: the race checks run this under
// ThreadSanitizer (the state's flags word is shared by both threads).
TEST_F(AudioMixerPluginTest, MuteAndParametersAgainstTheRunningMixerThread)
{
    // The fixture's manager is replaced by one with the default output, whose own thread mixes
    // without Step. The plug-in stays registered, and the next registry query lists its effects
    // for the new manager.
    DestroyManager();
    StartManager(48000, 256, Output::kDefault);
    ASSERT_NE(nullptr, System());
    AudioMixer* mixer = MakeGainMixer(false);
    ASSERT_NE(nullptr, EffectUnit());
    PlayConstant(0.25f);
    ASSERT_EQ(FMOD_OK, m_Channel->setChannelGroup(GetAudioMixerMasterGroup(*mixer->GetRuntime())));
    AudioMixerRuntime& runtime = const_cast<AudioMixerRuntime&>(*mixer->GetRuntime());
    // The mute flips on each pass, the gain runs through 0, 0.5, 1 and 1.5, and the wet level
    // falls from 0 to -89 dB. It so passes the -80 dB at which the unit is bypassed, and the mixer
    // thread meets that switch many times too.
    for (int iteration = 0; iteration < 2000; ++iteration)
    {
        SetAudioMixerGroupMuted(runtime, 0, iteration % 2 == 0);
        mixer->SetFloat("Gain", float(iteration % 4) * 0.5f);
        mixer->SetFloat("Wet", -float(iteration % 90));
        mixer->Update(0.01f);
    }
    SetAudioMixerGroupMuted(runtime, 0, false);
    // Read atomically because the mixer thread may be updating the playing and paused bits of the
    // same word at this moment.
    EXPECT_EQ(0u, std::atomic_ref<uint32_t>(GetAudioEffectStateOfUnit(EffectUnit())->flags).load() & kAudioEffectStateMuted);
    m_Channel->Stop();
}
