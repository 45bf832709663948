// A source's routing in the kit: its dry and wet groups under the engine group, the filter chain
// in component order, BypassEffects moving the dry group and back; filters heard on the manual
// output (a low pass at 500 Hz against a 5 kHz tone), the filters' clamps, and the reverb zones'
// presets as the kit receives them.
#include "Modules/Audio/Public/AudioReverbPresets.h"
#include "Modules/Audio/Public/AudioSourceTestSupport.h"

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <limits>

using namespace AudioTest;

namespace
{
// Each test starts with the output running and a listener already on m_Ears, so a test only adds
// speakers. The listener test puts its filters on this same object.
class AudioSourceRouting : public AudioSourceTest
{
protected:
    void SetUp() override
    {
        AudioSourceTest::SetUp();
        Start();
        m_Ears = MakeObject("Ears");
        Add<AudioListener>(m_Ears);
    }
    // The call must stay qualified: a plain Parent here would find this function again and recurse
    // without end.
    static FMOD::ChannelGroup* Parent(FMOD::ChannelGroup* group) { return AudioSourceTest::Parent(group); }
    static std::string NameOf(FMOD::ChannelGroup* group)
    {
        // Zero-filled, so the result is a terminated, empty string if getName writes nothing.
        char name[64] = {};
        group->getName(name, sizeof(name));
        return name;
    }

    GameObject* m_Ears = nullptr;
};

bool SameReverb(const FMOD_REVERB_PROPERTIES& a, const FMOD_REVERB_PROPERTIES& b)
{
    return std::memcmp(&a, &b, sizeof(a)) == 0;
}
}

TEST_F(AudioSourceRouting, DryUnderWetUnderTheEngineGroupAndBypassEffectsMovesTheDryGroupAndBack)
{
    GameObject* speaker = MakeObject("Speaker");
    AudioSource* source = AddSource(speaker, ToneClip(440.0));
    AudioLowPassFilter* lowPass = Add<AudioLowPassFilter>(speaker);
    AudioHighPassFilter* highPass = Add<AudioHighPassFilter>(speaker);
    source->Play(0.0);
    FrameThenMix(1);
    FMOD::ChannelGroup* dry = source->GetDryGroup();
    FMOD::ChannelGroup* wet = source->GetWetGroup();
    ASSERT_NE(nullptr, dry);
    ASSERT_NE(nullptr, wet);
    EXPECT_EQ("ASrcDryGroup", NameOf(dry));
    EXPECT_EQ("ASrcWetGroup", NameOf(wet));
    FMOD::ChannelGroup* engineGroup = GetAudioManager().GetChannelGroup_FX_UseVolume();
    EXPECT_EQ(wet, Parent(dry));
    EXPECT_EQ(engineGroup, Parent(wet));
    // The first component processes first: it lies farthest from the head.
    const std::vector<FMOD::DSP*> chain = {highPass->GetDSP(), lowPass->GetDSP()};
    // Chain lists units from the head down, so the filter added last comes first. The comparison
    // is exact: an extra, lost or swapped unit fails it.
    EXPECT_EQ(chain, Chain(wet));

    // The dry group now hangs beside the wet group instead of under it, so its sound no longer
    // passes the filters. The wet group keeps its place and its units.
    source->SetBypassEffects(true);
    EXPECT_EQ(engineGroup, Parent(dry));
    EXPECT_EQ(engineGroup, Parent(wet));
    source->SetBypassEffects(false);
    EXPECT_EQ(wet, Parent(dry));
    EXPECT_EQ(engineGroup, Parent(wet));
    EXPECT_EQ(chain, Chain(wet));
    // A second round trip shows that repeated switching neither duplicates units nor changes their
    // order.
    source->SetBypassEffects(true);
    source->SetBypassEffects(false);
    EXPECT_EQ(wet, Parent(dry));
    EXPECT_EQ(chain, Chain(wet));

    // The listener-effects bypass and the listener-volume flag pick the other engine groups.
    source->SetBypassListenerEffects(true);
    // The two flags choose among four engine groups, starting from FX_UseVolume. No frame runs
    // between setter and check, so the setters themselves must move the wet group at once.
    EXPECT_EQ(GetAudioManager().GetChannelGroup_NoFX_UseVolume(), Parent(wet));
    source->SetIgnoreListenerVolume(true);
    EXPECT_EQ(GetAudioManager().GetChannelGroup_NoFX_IgnoreVolume(), Parent(wet));
    source->SetBypassListenerEffects(false);
    EXPECT_EQ(GetAudioManager().GetChannelGroup_FX_IgnoreVolume(), Parent(wet));
}

TEST_F(AudioSourceRouting, ALowPassAt500HzDropsA5kHzToneByAtLeast12dB)
{
    GameObject* speaker = MakeObject("Speaker");
    AudioSource* source = AddSource(speaker, ToneClip(5000.0, 1.0, 0.5f));
    source->SetLoop(true);
    source->Play(0.0);
    const std::vector<float> open = Run(6);
    // The measurement starts 2048 frames in, which keeps the tone's onset, and later the settling
    // after a filter change, out of the level.
    const double openLevel = AudioMeasure::Decibels(AudioMeasure::ToneAmplitude(open, 2, 0, 2048, 4096, 5000.0, kRate));
    EXPECT_NEAR(AudioMeasure::Decibels(0.5), openLevel, 0.5);

    // The filter is added while the source is already playing and has to join its chain without
    // another Play.
    AudioLowPassFilter* lowPass = Add<AudioLowPassFilter>(speaker);
    lowPass->SetCutoffFrequency(500.0f);
    const std::vector<float> filtered = Run(6);
    const double filteredLevel = AudioMeasure::Decibels(AudioMeasure::ToneAmplitude(filtered, 2, 0, 2048, 4096, 5000.0, kRate));
    // Amplitude 0.5 is about -6 dB, so the filtered tone must lie below about -18 dB, roughly a
    // quarter of the open amplitude.
    EXPECT_LT(filteredLevel, openLevel - 12.0);

    // A disabled filter is bypassed: the tone comes back.
    lowPass->SetEnabled(false);
    const std::vector<float> bypassed = Run(6);
    EXPECT_NEAR(openLevel, AudioMeasure::Decibels(AudioMeasure::ToneAmplitude(bypassed, 2, 0, 2048, 4096, 5000.0, kRate)), 0.5);
    // BypassEffects does the same with the filter enabled.
    lowPass->SetEnabled(true);
    // Here the filter's unit stays active. The tone returns because the dry group no longer runs
    // through the wet group that holds the filter.
    source->SetBypassEffects(true);
    const std::vector<float> bypassEffects = Run(6);
    EXPECT_NEAR(openLevel, AudioMeasure::Decibels(AudioMeasure::ToneAmplitude(bypassEffects, 2, 0, 2048, 4096, 5000.0, kRate)), 0.5);
}

TEST_F(AudioSourceRouting, FilterFieldsAreClampedByConsistencyAndTheCutoffCurveMapsTo10To22000Hz)
{
    GameObject* object = MakeObject("Filters");
    AddSource(object);
    AudioHighPassFilter* highPass = Add<AudioHighPassFilter>(object);
    AudioEchoFilter* echo = Add<AudioEchoFilter>(object);
    AudioLowPassFilter* lowPass = Add<AudioLowPassFilter>(object);
    ASSERT_TRUE(highPass != nullptr && echo != nullptr && lowPass != nullptr);
    // The fields are written directly, past any setter, so that only CheckConsistency can bring
    // them into 10 to 22000: 5 rises to 10, 30000 falls to 22000 and 440 stays.
    const struct
    {
        float stored;
        float clamped;
    } cutoffs[] = {{5.0f, 10.0f}, {30000.0f, 22000.0f}, {440.0f, 440.0f}, {-1.0f, 10.0f}};
    for (const auto& c : cutoffs)
    {
        highPass->m_CutoffFrequency = c.stored;
        highPass->CheckConsistency();
        EXPECT_EQ(c.clamped, highPass->m_CutoffFrequency) << c.stored;
    }
    // The delay is clamped as a signed value: 0xFFFFFFFF counts as negative.
    const struct
    {
        uint32_t stored;
        uint32_t clamped;
    } delays[] = {{0xFFFFFFFFu, 10u}, {0u, 10u}, {500u, 500u}, {6000u, 5000u}};
    // The range is 10 to 5000. An unsigned clamp would turn 0xFFFFFFFF into 5000; read as signed
    // it is -1 and rises to 10.
    for (const auto& c : delays)
    {
        echo->m_Delay = c.stored;
        echo->CheckConsistency();
        EXPECT_EQ(c.clamped, echo->m_Delay) << c.stored;
    }

    // A stored curve with keys that are not numbers keeps only the valid ones.
    lowPass->lowpassLevelCustomCurve.GetKeys().push_back(Keyframe(std::numeric_limits<float>::quiet_NaN(), 0.5f, 0.0f, 0.0f));
    lowPass->CheckConsistency();
    for (int i = 0; i < lowPass->GetCurve().GetKeyCount(); ++i)
        EXPECT_TRUE(std::isfinite(lowPass->GetCurve().GetKey(i).time));
    lowPass->Reset();
    // The reset key is 5000 / 22000, about 0.2273, but reading maps 0..1 onto 10..22000, which
    // gives 10 + 21990 * 0.2273, about 5007.7 Hz.
    EXPECT_NEAR(10.0f + 21990.0f * 5000.0f / 22000.0f, lowPass->GetCutoffFrequency(), 0.05f) << "the reset curve's cutoff is not 5000";
    // The setter clamps to 10..22000 first and then stores (hz - 10) / 21990. So 5 becomes 10 and
    // key 0, 30000 becomes 22000 and key 1, and 11005 gives key 0.5 and reads back as 11005.
    const struct
    {
        float hz;
        float key;
        float readBack;
    } lowPassCases[] = {{22000.0f, 1.0f, 22000.0f}, {5.0f, 0.0f, 10.0f}, {30000.0f, 1.0f, 22000.0f}, {10.0f + 21990.0f * 0.5f, 0.5f, 10.0f + 21990.0f * 0.5f}};
    for (const auto& c : lowPassCases)
    {
        lowPass->SetCutoffFrequency(c.hz);
        // Each call must leave exactly one key, so the cutoff is a constant and nothing of an
        // earlier curve remains.
        ASSERT_EQ(1, lowPass->GetCurve().GetKeyCount());
        EXPECT_FLOAT_EQ(c.key, lowPass->GetCurve().GetKey(0).value) << c.hz;
        EXPECT_FLOAT_EQ(c.readBack, lowPass->GetCutoffFrequency()) << c.hz;
    }
}

TEST_F(AudioSourceRouting, ADisabledFiltersUnitIsMadeBypassedAndEnablingOnlyUnbypassesIt)
{
    GameObject* object = MakeObject("Filter");
    AudioSource* source = AddSource(object, ToneClip(440.0));
    AudioHighPassFilter* highPass = Add<AudioHighPassFilter>(object);
    highPass->SetEnabled(false);
    source->Play(0.0);
    FrameThenMix(1);
    FMOD::DSP* unit = highPass->GetOrCreateDSP();
    ASSERT_NE(nullptr, unit);
    // Starts as the opposite of the expected value, so a getBypass that writes nothing cannot
    // pass. The same holds below, where it is still true before the second call.
    bool bypass = false;
    unit->getBypass(&bypass);
    EXPECT_TRUE(bypass);
    highPass->SetEnabled(true);
    // Enabling must keep the same unit, so pointers taken while the filter was disabled, like this
    // one, stay usable.
    EXPECT_EQ(unit, highPass->GetDSP());
    unit->getBypass(&bypass);
    EXPECT_FALSE(bypass);
    // Its parameters reach the unit through the update.
    highPass->m_CutoffFrequency = 1234.0f;
    highPass->Update();
    float value = 0.0f;
    // Parameter 0 of the kit's high pass is its cutoff in Hz. Writing the field alone does not
    // change the unit; Update hands it over.
    unit->getParameter(0, &value, nullptr, 0);
    EXPECT_EQ(1234.0f, value);
}

TEST_F(AudioSourceRouting, ReverbZonesHandTheKitTheirPresetOrTheUserRecord)
{
    GameObject* object = MakeObject("Zone", Vector3f(1.0f, 2.0f, 3.0f));
    AudioReverbZone* zone = Add<AudioReverbZone>(object);
    ASSERT_NE(nullptr, zone->GetReverb());
    // 0 and 26 are the two ends of the built-in presets, with three from between.
    const int32_t builtins[] = {0, 1, 5, 18, 26};
    for (int32_t preset : builtins)
    {
        SCOPED_TRACE(preset);
        zone->SetReverbPreset(preset);
        FMOD_REVERB_PROPERTIES given = {};
        ASSERT_EQ(FMOD_OK, zone->GetReverb()->getProperties(&given));
        EXPECT_TRUE(SameReverb(*GetReverbPreset(preset), given));
        // Choosing a built-in preset also overwrites the zone's own fields, so values a user had
        // set there are lost.
        EXPECT_EQ(GetReverbPreset(preset)->Room, zone->m_Room);
        EXPECT_EQ(GetReverbPreset(preset)->DecayTime, zone->m_DecayTime);
    }
    // 27 and anything outside 0..26 use the zone's own fields over the "off" record.
    for (int32_t preset : {27, 40, -3})
    {
        SCOPED_TRACE(preset);
        zone->SetReverbPreset(preset);
        zone->m_Room = -1234;
        zone->m_DecayTime = 3.5f;
        // The two fields are written directly, so the kit learns of them only through this call.
        zone->PropertiesChanged();
        FMOD_REVERB_PROPERTIES given = {};
        ASSERT_EQ(FMOD_OK, zone->GetReverb()->getProperties(&given));
        EXPECT_EQ(-1234, given.Room);
        EXPECT_EQ(3.5f, given.DecayTime);
        // The test sets no flags on the zone, so they show which record lies beneath the user's
        // fields: preset 0.
        EXPECT_EQ(GetReverbPreset(0)->Flags, given.Flags);
    }
    // Its place and radii follow the object.
    zone->SetMinDistance(2.0f);
    zone->SetMaxDistance(8.0f);
    object->GetTransform()->SetPosition(Vector3f(4.0f, 5.0f, 6.0f));
    // Zero blocks run the frame's update without mixing any sound; that update carries the new
    // position to the reverb.
    FrameThenMix(0);
    FMOD_VECTOR at = {};
    float minimum = 0.0f, maximum = 0.0f;
    ASSERT_EQ(FMOD_OK, zone->GetReverb()->get3DAttributes(&at, &minimum, &maximum));
    EXPECT_EQ(4.0f, at.x);
    EXPECT_EQ(6.0f, at.z);
    EXPECT_EQ(2.0f, minimum);
    EXPECT_EQ(8.0f, maximum);
    // Out-of-range radii are clamped: the maximum never below the minimum.
    zone->SetMaxDistance(1.0f);
    // The minimum is still 2 when the maximum is set to 1. The check asks only for the order of
    // the two, not for which one gives way.
    EXPECT_LE(zone->m_MinDistance, zone->m_MaxDistance);
}

TEST_F(AudioSourceRouting, FieldsWrittenOutOfRangeReachTheKitWhichStaysFiniteAndInsideItsDelayLines)
{
    GameObject* speaker = MakeObject("Speaker");
    AudioSource* source = AddSource(speaker, ToneClip(440.0, 1.0, 0.5f));
    source->SetLoop(true);
    AudioEchoFilter* echo = Add<AudioEchoFilter>(speaker);
    AudioChorusFilter* chorus = Add<AudioChorusFilter>(speaker);
    AudioDistortionFilter* distortion = Add<AudioDistortionFilter>(speaker);
    AudioHighPassFilter* highPass = Add<AudioHighPassFilter>(speaker);
    AudioReverbFilter* reverb = Add<AudioReverbFilter>(speaker);
    ASSERT_TRUE(echo != nullptr && chorus != nullptr && distortion != nullptr && highPass != nullptr && reverb != nullptr);
    source->Play(0.0);
    Run(2);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct
    {
        const char* name;
        float value;
    } cases[] = {{"not a number", nan}, {"huge", 1e30f}, {"negative", -1e30f}, {"infinite", std::numeric_limits<float>::infinity()}};
    // The echo delay is unsigned, and converting NaN, a negative or a far too large float to it is
    // undefined. It is therefore chosen by case: "huge" gives 0xFFFFFFF0, the other three give 0.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // As scripts write them: stored unclamped and pushed to the units.
        echo->m_Delay = std::isfinite(c.value) && c.value > 0.0f ? 0xFFFFFFF0u : 0u;
        echo->m_DecayRatio = c.value;
        chorus->m_Delay = c.value;
        chorus->m_Depth = c.value;
        chorus->m_Rate = c.value;
        distortion->m_DistortionLevel = c.value;
        highPass->m_CutoffFrequency = c.value;
        reverb->m_ReflectionsDelay = c.value;
        reverb->m_ReverbDelay = c.value;
        for (AudioFilter* filter : std::initializer_list<AudioFilter*>{echo, chorus, distortion, highPass, reverb})
            filter->Update();
        // The source and its units live on through all the cases, so a NaN left in a delay line by
        // one case would also show up in the mixes of the next.
        const std::vector<float> mix = Run(4);
        size_t notFinite = 0;
        for (float sample : mix)
            notFinite += std::isfinite(sample) ? 0 : 1;
        EXPECT_EQ(0u, notFinite);
    }
    // CheckConsistency brings the fields back into their ranges.
    echo->CheckConsistency();
    // The last case, infinity, left the delay at 0, which rises to the lower bound of 10.
    EXPECT_EQ(10u, echo->m_Delay);
}

TEST_F(AudioSourceRouting, AListenersFiltersHeadTheEngineGroupAndFilterWhatTheSourcesSend)
{
    // The listener's own low pass, then a high pass: at the head of "FX_IgnoreVol" in that order.
    AudioLowPassFilter* lowPass = Add<AudioLowPassFilter>(m_Ears);
    AudioHighPassFilter* highPass = Add<AudioHighPassFilter>(m_Ears);
    ASSERT_TRUE(lowPass != nullptr && highPass != nullptr);
    // By default a source plays under FX_UseVolume, not under this group. The drop measured below
    // therefore also shows that FX_UseVolume feeds into it.
    FMOD::ChannelGroup* head = GetAudioManager().GetChannelGroup_FX_IgnoreVolume();
    const std::vector<FMOD::DSP*> chain = Chain(head);
    // Only the first two places are checked, since the group may hold further units behind the
    // listener's filters.
    ASSERT_GE(chain.size(), 2u);
    EXPECT_EQ(highPass->GetDSP(), chain[0]);
    EXPECT_EQ(lowPass->GetDSP(), chain[1]);
    // At 10 Hz, the lowest cutoff the clamp allows, the high pass leaves a 5 kHz tone practically
    // untouched, so the drop comes from the low pass.
    highPass->m_CutoffFrequency = 10.0f;
    highPass->Update();
    lowPass->SetCutoffFrequency(500.0f);

    GameObject* speaker = MakeObject("Speaker");
    AudioSource* source = AddSource(speaker, ToneClip(5000.0, 1.0, 0.5f));
    source->SetLoop(true);
    source->Play(0.0);
    // The listener's update sets the cutoff of its curve's first key.
    const std::vector<float> filtered = Run(6);
    float cutoff = 0.0f;
    lowPass->GetDSP()->getParameter(0, &cutoff, nullptr, 0);
    // 500 Hz is stored as the key 490 / 21990, about 0.0223, and mapped back, so float rounding
    // rules out an exact comparison.
    EXPECT_NEAR(500.0f, cutoff, 0.01f);
    const double filteredLevel = AudioMeasure::Decibels(AudioMeasure::ToneAmplitude(filtered, 2, 0, 2048, 4096, 5000.0, kRate));
    EXPECT_LT(filteredLevel, AudioMeasure::Decibels(0.5) - 12.0);
    // A source that bypasses the listener's effects is heard as it is.
    source->SetBypassListenerEffects(true);
    // The source now plays under NoFX_UseVolume, outside the filtered group, so the tone is back
    // at about -6 dB while the listener's low pass stays at 500 Hz.
    const std::vector<float> open = Run(6);
    EXPECT_NEAR(AudioMeasure::Decibels(0.5), AudioMeasure::Decibels(AudioMeasure::ToneAmplitude(open, 2, 0, 2048, 4096, 5000.0, kRate)), 0.5);
}
