// The per-update channel parameters heard on the manual output: the rolloff modes (logarithmic at
// four times the minimum distance is -12.04 dB), the rolloff callback's stored attenuation,
// Doppler from a source and listener moving apart, stereo pan, the listener's velocity, the
// reverb send levels, and a source without a listener.
#include "Modules/Audio/Public/AudioSourceTestSupport.h"
#include "Modules/Physics/PhysicsModuleInterface.h"
#include "Modules/Physics/PhysicsTestSupport.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Modules/Audio/Public/sound/SoundChannel.h"

#include <cmath>
#include <limits>

using namespace AudioTest;

namespace
{
// Each test places a looping 440 Hz tone in front of or beside one listener, runs frames through
// the mixer and compares the captured stereo samples or the source's cached channel parameters
// with figures worked out by hand. Changes to a transform, curve or setting reach the sound only
// when a frame updates the source, so the tests change something, run, then measure. SetUp starts
// the audio system before any clip, object or component is made, and Speaker adds the sources on
// top of that. The tone, the listener's object and the listener are shared through the fixture's
// fields, and several tests disable that listener.
class AudioSource3D : public AudioSourceTest
{
protected:
    void SetUp() override
    {
        AudioSourceTest::SetUp();
        Start();
        m_Tone = ToneClip(440.0, 1.0, 0.5f);
        m_Ears = MakeObject("Ears");
        m_Listener = Add<AudioListener>(m_Ears);
    }
    // The loop keeps the tone sounding through tests that run longer than the one-second clip. A
    // spatialBlend of 1 is fully 3D and 0 is plain stereo. Playing is left to the test, so
    // distances can be set first.
    AudioSource* Speaker(const Vector3f& position, float spatialBlend = 1.0f)
    {
        GameObject* object = MakeObject("Speaker", position);
        AudioSource* source = AddSource(object, m_Tone);
        source->SetLoop(true);
        source->SetSpatialBlend(spatialBlend);
        return source;
    }
    // Level relative to the clip's own amplitude of 0.5, so 0 dB means unattenuated: a measured
    // amplitude of 0.125 gives 0.125 / 0.5 = 0.25, or -12.04 dB. The mix is interleaved stereo,
    // and first and count are in frames.
    static double LevelDb(const std::vector<float>& mix, size_t first, size_t count, int channel = 0, double frequency = 440.0)
    {
        return AudioMeasure::Decibels(AudioMeasure::ToneAmplitude(mix, 2, channel, first, count, frequency, kRate) / 0.5);
    }

    AudioClip* m_Tone = nullptr;
    GameObject* m_Ears = nullptr;
    AudioListener* m_Listener = nullptr;
};
}

TEST_F(AudioSource3D, RolloffModesGiveTheirAttenuationInTheMix)
{
    // Four units from the listener at the origin; each expected level below follows from this
    // distance.
    AudioSource* source = Speaker(Vector3f(0.0f, 0.0f, 4.0f));
    const struct
    {
        const char* name;
        int32_t mode;
        float minDistance;
        float maxDistance;
        // Expected level at distance 4. Logarithmic is minimum / distance: 1 / 4 = 0.25, or -12.04
        // dB, and with a minimum of 8 the source is inside it and stays at 0 dB. Linear from 0 to
        // 8 is half way at 4, so 0.5 or -6.02 dB. The -200 stands for silence and is not compared
        // as a number.
        double decibels;
    } cases[] = {
        {"logarithmic at 4 x the minimum", kRolloffLogarithmic, 1.0f, 500.0f, -12.04},
        {"logarithmic inside the minimum", kRolloffLogarithmic, 8.0f, 500.0f, 0.0},
        {"linear half way", kRolloffLinear, 0.0f, 8.0f, -6.02},
        {"linear beyond the maximum", kRolloffLinear, 0.0f, 2.0f, -200.0},
        {"custom 1 to 0 half way", kRolloffCustom, 0.0f, 8.0f, -6.02},
    };
    // Played once, before the loop: every case changes the settings of a channel that is already
    // sounding, so the new attenuation has to reach a live channel.
    source->Play(0.0);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        source->SetRolloffMode(c.mode);
        source->SetMinDistance(c.minDistance);
        source->SetMaxDistance(c.maxDistance);
        const std::vector<float> mix = Run(6);
        // The first 2048 frames are left out so that sound mixed around the change of settings
        // does not blur the level.
        const double level = LevelDb(mix, 2048, 4096);
        // Silence has no exact decibel figure, so a case marked below -100 only has to end up
        // under -60 dB.
        if (c.decibels < -100.0)
            EXPECT_LT(level, -60.0);
        else
            EXPECT_NEAR(c.decibels, level, 0.5);
    }
}

TEST_F(AudioSource3D, TheRolloffCallbackHandsOverTheStoredAttenuationWhateverTheDistance)
{
    // Distance 4 with the source's initial rolloff settings gives the attenuation of 0.25 that the
    // callback must return.
    AudioSource* source = Speaker(Vector3f(0.0f, 0.0f, 4.0f));
    source->Play(0.0);
    FrameThenMix(2);
    SoundChannelInstance* channel = source->GetMainChannel().GetInstance();
    ASSERT_NE(nullptr, channel);
    ASSERT_NE(nullptr, channel->GetFMODChannel());
    // The attenuation is worked out by the source's update and stored on the channel instance. The
    // callback only hands this value back, so it must already be there after the frames above.
    EXPECT_FLOAT_EQ(0.25f, channel->m_DistanceAttenuation.load());
    FMOD_CHANNEL* handle = reinterpret_cast<FMOD_CHANNEL*>(channel->GetFMODChannel());
    // The distance passed in must not matter: at 0 a rolloff computed afresh would give 1, and at
    // 1000 almost nothing, yet both must return the stored 0.25.
    for (float distance : {0.0f, 4.0f, 1000.0f})
        EXPECT_FLOAT_EQ(0.25f, CustomRolloffCallback(handle, distance)) << distance;
    // A kit channel without engine data, or with a sound instance's record, is not attenuated.
    FMOD::Channel* foreign = nullptr;
    // An oscillator played directly through the kit yields a channel that no AudioSource has set
    // up. It starts paused, so it adds nothing to the mix.
    FMOD::DSP* oscillator = nullptr;
    ASSERT_EQ(FMOD_OK, System()->createDSPByType(FMOD_DSP_TYPE_OSCILLATOR, &oscillator));
    ASSERT_EQ(FMOD_OK, System()->playDSP(FMOD_CHANNEL_FREE, oscillator, true, &foreign));
    EXPECT_EQ(1.0f, CustomRolloffCallback(reinterpret_cast<FMOD_CHANNEL*>(foreign), 4.0f));
    SoundHandle::Instance* instance = m_Tone->GetSoundHandle().GetInstance();
    ASSERT_NE(nullptr, instance);
    // The user data now points at a record of another kind, owned by the clip's sound instance.
    // The callback has to tell the kinds of record apart before reading an attenuation from it;
    // taking this one for a channel would read unrelated memory.
    foreign->setUserData(&instance->m_UserData);
    EXPECT_EQ(1.0f, CustomRolloffCallback(reinterpret_cast<FMOD_CHANNEL*>(foreign), 4.0f));
    // Detach the borrowed record before stopping, since it belongs to the sound instance and not
    // to this channel. The oscillator is released last, once no channel plays it.
    foreign->setUserData(nullptr);
    foreign->stop();
    oscillator->release();
}

TEST_F(AudioSource3D, DopplerOfASourceMovingAwayLowersThePitchByTheSpeedOfSound)
{
    // Apart at 34 units/s: 0.68 units in each frame of 1/50 s.
    AudioSource* source = Speaker(Vector3f(0.0f, 0.0f, 2.0f));
    // The source travels from 2 to about 29 units, which stays well inside this minimum distance.
    // Its level therefore holds steady and only the pitch changes.
    source->SetMinDistance(1000.0f);
    source->SetMaxDistance(2000.0f);
    source->Play(0.0);
    EXPECT_FLOAT_EQ(1.0f, source->GetChannelParameterCache().dopplerPitch) << "the first computation has no Doppler level cached yet";
    Transform* transform = source->GetGameObjectPtr()->GetTransform();
    std::vector<float> mix;
    for (int frame = 0; frame < 40; ++frame)
    {
        // The source's velocity comes from how far its transform moved since the last update, so
        // it has to be moved before every frame, not just once.
        transform->SetPosition(transform->GetPosition() + Vector3f(0.0f, 0.0f, 0.68f));
        const std::vector<float> block = FrameThenMix(1);
        mix.insert(mix.end(), block.begin(), block.end());
    }
    // 34 units/s is a tenth of 340, and the pitch falls by the same tenth: 1 - 34 / 340 = 0.9. The
    // ratio 340 / 374 = 0.909 would fall outside the tolerance, so this also pins down which
    // formula is used.
    EXPECT_NEAR(0.9f, source->GetChannelParameterCache().dopplerPitch, 0.0005f);
    // 440 Hz x 0.9 = 396 Hz, allowed to be off by one percent. The first ten blocks are skipped
    // while the pitch settles, and the search band also holds 440, so a tone left unshifted would
    // be found there and fail.
    const double frequency = AudioMeasure::PeakFrequency(mix, 2, 0, 10 * kBlock, 30 * kBlock, kRate, 370.0, 460.0);
    EXPECT_NEAR(396.0, frequency, 3.96);
    // Doppler level 0 or a 2D source keep the pitch.
    source->SetDopplerLevel(0.0f);
    // The source keeps moving at 34 units/s, so a pitch of 1 can only come from the Doppler level
    // of 0.
    transform->SetPosition(transform->GetPosition() + Vector3f(0.0f, 0.0f, 0.68f));
    FrameThenMix(1);
    EXPECT_FLOAT_EQ(1.0f, source->GetChannelParameterCache().dopplerPitch);
}

TEST_F(AudioSource3D, PanMinusOneSilencesTheRightChannel)
{
    AudioSource* source = Speaker(Vector3f::zero, 0.0f);
    source->SetPanStereo(-1.0f);
    source->Play(0.0);
    const std::vector<float> mix = Run(4);
    // A sine of amplitude 0.5 has a root mean square of about 0.35, so the left channel must carry
    // nearly the full tone.
    EXPECT_GT(AudioMeasure::RootMeanSquare(mix, 2, 0, 1024, 2048), 0.3);
    // Measured from frame 0 and compared with exactly zero: the pan has to be in force from the
    // first sample, with no leak before the first update.
    EXPECT_EQ(0.0, AudioMeasure::RootMeanSquare(mix, 2, 1, 0, 4096));
    source->SetPanStereo(1.0f);
    const std::vector<float> right = Run(3);
    // Here the first 1024 frames are skipped, because the pan was flipped on a playing channel and
    // the left side may still fade out.
    EXPECT_EQ(0.0, AudioMeasure::RootMeanSquare(right, 2, 0, 1024, 2048));
    // A fully 3D source to the listener's right is heard on the right.
    source->SetPanStereo(0.0f);
    // With the pan back at the centre, what is heard on the right comes from the position alone.
    source->SetSpatialBlend(1.0f);
    source->GetGameObjectPtr()->GetTransform()->SetPosition(Vector3f(3.0f, 0.0f, 0.0f));
    const std::vector<float> side = Run(3);
    EXPECT_GT(AudioMeasure::Balance(side, 2, 1, 0, 1024, 2048), 40.0);
}

TEST_F(AudioSource3D, TheListenerMeasuresItsVelocityPerStep)
{
    Transform* ears = m_Ears->GetTransform();
    EXPECT_EQ(0.0f, Magnitude(m_Listener->GetVelocity())) << "a listener starts at rest";
    // This first move and update only set a known starting point; the next update measures from
    // here.
    ears->SetPosition(Vector3f(1.0f, 2.0f, 3.0f));
    FrameThenMix(0);
    // One unit along z in a frame of 1/50 s is 50 units/s. x and y stay put, so x must read zero.
    ears->SetPosition(Vector3f(1.0f, 2.0f, 4.0f));
    FrameThenMix(0);
    EXPECT_NEAR(0.0f, m_Listener->GetVelocity().x, 1e-3f);
    EXPECT_NEAR(50.0f, m_Listener->GetVelocity().z, 0.01f);
    EXPECT_EQ(4.0f, m_Listener->GetPosition().z);
    FMOD_VECTOR position = {0, 0, 0};
    FMOD_VECTOR velocity = {0, 0, 0};
    // The same values must have been passed on to the kit, which keeps its own copy for its 3D
    // sounds.
    System()->get3DListenerAttributes(0, &position, &velocity, nullptr, nullptr);
    EXPECT_EQ(4.0f, position.z);
    EXPECT_NEAR(50.0f, velocity.z, 0.01f);
    // A listener added at a place reports no velocity on its first update.
    GameObject* other = MakeObject("Other ears", Vector3f(7.0f, 0.0f, 0.0f));
    AudioListener* second = Add<AudioListener>(other);
    EXPECT_EQ(0.0f, Magnitude(second->GetVelocity()));
    // Removed, it leaves the kit's listener where it last put it.
    m_Listener->SetEnabled(false);
    // Disabled after the first listener, so the kit last heard of the position of this one, at x =
    // 7.
    second->SetEnabled(false);
    // Moving the disabled listener must not reach the kit: reading 9 below would mean it still
    // updates.
    ears->SetPosition(Vector3f(9.0f, 9.0f, 9.0f));
    FrameThenMix(0);
    System()->get3DListenerAttributes(0, &position, nullptr, nullptr, nullptr);
    EXPECT_EQ(7.0f, position.x);
}

TEST_F(AudioSource3D, ReverbZoneMixGivesTheSendLevels)
{
    AudioSource* source = Speaker(Vector3f(0.0f, 0.0f, 1.0f));
    source->Play(0.0);
    // The mix is clamped to 0 to 1.1 and then turned into hundredths of a decibel. Up to 1 the
    // level is 2000 x log10(mix), so 0.5 gives -602; above 1 it rises linearly, so 1.0625 gives
    // 0.0625 x 10000 = 625 and the cap of 1.1 gives 1000. Zero has no logarithm and takes the
    // floor of -10000.
    const struct
    {
        float curveValue;
        float mix;
        int32_t level;
    } cases[] = {{2.0f, 1.1f, 1000}, {1.0625f, 1.0625f, 625}, {0.5f, 0.5f, -602}, {0.0f, 0.0f, -10000}, {-1.0f, 0.0f, -10000}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.curveValue);
        // Written straight into the curve, past the setter's clamp.
        source->reverbZoneMixCustomCurve.GetKey(0).value = c.curveValue;
        FrameThenMix(1);
        EXPECT_FLOAT_EQ(c.mix, source->GetChannelParameterCache().reverbZoneMix);
        EXPECT_EQ(c.level, source->GetChannelParameterCache().reverbLevel);
        // Read back from the kit's channel, so the level is checked where it is used and not only
        // in the cache.
        FMOD_REVERB_CHANNELPROPERTIES properties = {};
        ASSERT_EQ(FMOD_OK, source->GetMainChannel().GetInstance()->GetFMODChannel()->getReverbProperties(&properties));
        EXPECT_EQ(c.level, properties.Room);
    }
    source->SetBypassReverbZones(true);
    // A mix of 1 would give level 0, so the floor below can only come from the bypass.
    source->reverbZoneMixCustomCurve.GetKey(0).value = 1.0f;
    FrameThenMix(1);
    EXPECT_EQ(-10000, source->GetChannelParameterCache().reverbLevel);
}

TEST_F(AudioSource3D, WithoutAListenerTheSourceMeasuresFromItselfAndKeepsItsPitch)
{
    m_Listener->SetEnabled(false);
    AudioSource* source = Speaker(Vector3f(5.0f, 6.0f, 7.0f));
    // A strong Doppler level makes any velocity that slips through show up clearly in the pitch.
    source->SetDopplerLevel(5.0f);
    source->Play(0.0);
    // Ten units in one frame would be a large velocity if it were measured against anything but
    // the source itself.
    source->GetGameObjectPtr()->GetTransform()->SetPosition(Vector3f(5.0f, 6.0f, 17.0f));
    FrameThenMix(1);
    const AudioSource::ChannelParameterCache& cache = source->GetChannelParameterCache();
    EXPECT_EQ(0.0f, cache.distance);
    EXPECT_EQ(0.0f, Magnitude(cache.relativeVelocity));
    // At distance 0 there is no direction to normalise, so a fixed one along z takes its place.
    EXPECT_EQ(1.0f, cache.relativePosition.z);
    EXPECT_FLOAT_EQ(1.0f, cache.dopplerPitch);
    EXPECT_FLOAT_EQ(1.0f, cache.distanceAttenuation);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(cache.sourceMatrix.m_Data[i], cache.listenerMatrix.m_Data[i]);
    // A maximum distance of 0 reads every curve's first key, and the custom rolloff gives 1.
    source->SetRolloffMode(kRolloffCustom);
    source->MaxDistance = 0.0f;
    EXPECT_EQ(1.0f, source->CalculateRolloffAttenuation(3.0f));
    source->SetRolloffMode(kRolloffLinear);
    // Minimum and maximum are now both 0, where a linear fade would divide zero by zero.
    source->MinDistance = 0.0f;
    EXPECT_EQ(1.0f, source->CalculateRolloffAttenuation(3.0f));
    source->SetRolloffMode(kRolloffLogarithmic);
    source->MinDistance = 1.0f;
    // Inside the minimum the result is held at 1, where minimum / distance would give 1 / 0.5 = 2.
    EXPECT_EQ(1.0f, source->CalculateRolloffAttenuation(0.5f));
}

TEST_F(AudioSource3D, DistancesThatAreNotNumbersLeaveTheSourceUnattenuatedNotNaN)
{
    AudioSource* source = Speaker(Vector3f(0.0f, 0.0f, 4.0f));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct
    {
        int32_t mode;
        float minDistance;
        float maxDistance;
    } cases[] = {{kRolloffLogarithmic, nan, 500.0f}, {kRolloffLinear, 0.0f, nan}, {kRolloffCustom, 0.0f, nan}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.mode);
        // As a damaged file leaves them: the clamps keep NaN.
        source->rolloffMode = c.mode;
        source->MinDistance = c.minDistance;
        source->MaxDistance = c.maxDistance;
        // Comparisons with NaN are false, so the clamp passes it through and the rolloff itself
        // must cope with it.
        source->ClampParameters();
        EXPECT_EQ(1.0f, source->CalculateRolloffAttenuation(4.0f));
    }
    // Keys that are not finite numbers are dropped; a curve left empty gets its default.
    source->reverbZoneMixCustomCurve.GetKeys().push_back(Keyframe(nan, 0.5f, 0.0f, 0.0f));
    // The only key left has a value that is not a number. Dropping it empties the curve, which
    // then gets its default of two keys starting at 1.
    source->rolloffCustomCurve.GetKeys().clear();
    source->rolloffCustomCurve.GetKeys().push_back(Keyframe(0.0f, nan, 0.0f, 0.0f));
    source->ClampParameters();
    ASSERT_EQ(1, source->reverbZoneMixCustomCurve.GetKeyCount());
    EXPECT_EQ(0.0f, source->reverbZoneMixCustomCurve.GetKey(0).time);
    ASSERT_EQ(2, source->rolloffCustomCurve.GetKeyCount());
    EXPECT_EQ(1.0f, source->rolloffCustomCurve.GetKey(0).value);
    // The last case's custom rolloff and NaN maximum are still set, so this carries them right
    // through to the mixer.
    source->Play(0.0);
    const std::vector<float> mix = Run(3);
    for (float sample : mix)
        ASSERT_TRUE(std::isfinite(sample));
    EXPECT_GT(AudioMeasure::RootMeanSquare(mix, 2, 0, 1024, 2048), 0.1);
}

TEST_F(AudioSource3D, DopplerFollowsARigidbodysVelocityWhenThePhysicsModuleAnswers)
{
    // The physics module's kit and manager, then the audio components' messages again.
    PhysicsWorld world;
    AudioSource::InitializeClass();
    AudioListener::InitializeClass();
    // Rebuilt after both classes have registered their messages again, so that the table includes
    // them.
    GetMessageHandlers()->BuildMessageHandlerTable();
    AudioSource* source = Speaker(Vector3f(0.0f, 0.0f, 2.0f));
    GameObject* speaker = source->GetGameObjectPtr();
    Rigidbody* body = static_cast<Rigidbody*>(AddComponent(*speaker, Rigidbody::GetTypeRecord(), nullptr, nullptr));
    ASSERT_NE(nullptr, body);
    // Gravity would add a falling speed to the velocity set below.
    body->SetUseGravity(false);
    // Moving away at 34 units/s while its transform stays where it is.
    body->SetVelocity(Vector3f(0.0f, 0.0f, 34.0f));
    source->SetMinDistance(1000.0f);
    source->SetMaxDistance(2000.0f);
    source->Play(0.0);
    // With a body the source updates at the fixed steps.
    FrameThenMix(1, true);
    FrameThenMix(1, true);
    EXPECT_EQ(int32_t(AudioSource::kVelocityUpdateFixed), source->GetVelocityUpdateMode());
    // The transform has not moved, so a velocity measured from positions would be 0; 34 has to
    // come from the body.
    EXPECT_NEAR(34.0f, source->GetChannelParameterCache().velocity.z, 1e-3f);
    EXPECT_NEAR(0.9f, source->GetChannelParameterCache().dopplerPitch, 0.0005f);
    std::vector<float> mix;
    for (int block = 0; block < 30; ++block)
    {
        const std::vector<float> part = FrameThenMix(1, true);
        mix.insert(mix.end(), part.begin(), part.end());
    }
    EXPECT_NEAR(396.0, AudioMeasure::PeakFrequency(mix, 2, 0, 4 * kBlock, 24 * kBlock, kRate, 370.0, 460.0), 3.96);
    // Without the physics module's answer the transform's own velocity counts: at rest, none.
    RemovePhysicsModuleInterface();
    FrameThenMix(1, true);
    EXPECT_FLOAT_EQ(1.0f, source->GetChannelParameterCache().dopplerPitch);
    // The local physics world goes away when this body ends, before the fixture's teardown, so the
    // object with the rigidbody has to be destroyed first.
    DestroyObjectImmediate(speaker, true);
}
