// AudioSource parameters and stored form: the setters' clamps and single-key curves as one table,
// the pitch warnings (NaN, infinity, negative on a compressed clip), Reset with the consistency
// rules, the custom curves and their normalisation, the extension properties, and files of our
// writer in the current version and in versions 1 and 2.
#include "Modules/Audio/Public/AudioSourceTestSupport.h"
#include "Runtime/Serialization/CurveSerializeTraits.h"

#include <cmath>
#include <limits>

using namespace AudioTest;

namespace
{
// Sources from Fresh stand alone, without a game object, so these tests reach the setters, the
// consistency rules and the transfers directly. The two tests that use clips call Start first; the
// others work on a source's own fields without starting the manager.
class AudioSourceParameters : public AudioSourceTest
{
protected:
    // Gives a source as its construction leaves it, without Reset, so a test that wants the
    // default values calls Reset itself. The pointer goes into m_Objects rather than
    // m_GameObjects, because TearDown destroys the latter as game objects.
    AudioSource* Fresh()
    {
        AudioSource* source = static_cast<AudioSource*>(ProduceObject(&kTypeRecordAudioSource, &kTypeRecordAudioSource, 0, kMemBaseObject, kCreateObjectDefault));
        m_Objects.push_back(source);
        return source;
    }
};

// Compares whole texts, so a message with even one extra character does not count. The count
// covers everything since the capture began; a caller that checks one step compares the count
// before and after it.
int CountWarnings(const LogTestCapture& capture, const std::string& text)
{
    int count = 0;
    for (const std::string& line : capture.ListenedTexts())
        count += line == text ? 1 : 0;
    return count;
}

// The last two arguments are zero for every key, so the keys in these tests differ in time and
// value alone.
Keyframe Key(float time, float value)
{
    return Keyframe(time, value, 0.0f, 0.0f);
}
}

TEST_F(AudioSourceParameters, SettersClampAndSingleKeyCurvesHoldTheirValues)
{
    AudioSource* source = Fresh();
    source->Reset();
    // Each row sends one value through a setter and reads back what was stored. The lambdas
    // capture nothing, which is what lets them convert to plain function pointers.
    const struct
    {
        const char* name;
        void (*set)(AudioSource&, float);
        // The spread row reads the curve's key instead of a getter, since the key holds a fraction
        // of a full circle: 720 degrees is limited to 360 and stored as 360 / 360 = 1.
        float (*get)(const AudioSource&);
        float given;
        // The limit the given value is expected to land on, such as 1.1 for a reverb zone mix of
        // 2.
        float stored;
    } cases[] = {
        {"volume above", [](AudioSource& s, float v) { s.SetVolume(v); }, [](const AudioSource& s) { return s.GetVolume(); }, 2.0f, 1.0f},
        {"volume below", [](AudioSource& s, float v) { s.SetVolume(v); }, [](const AudioSource& s) { return s.GetVolume(); }, -1.0f, 0.0f},
        {"pan", [](AudioSource& s, float v) { s.SetPanStereo(v); }, [](const AudioSource& s) { return s.GetPanStereo(); }, -3.0f, -1.0f},
        {"spatial blend", [](AudioSource& s, float v) { s.SetSpatialBlend(v); }, [](const AudioSource& s) { return s.GetSpatialBlend(); }, 1.5f, 1.0f},
        {"reverb zone mix 2", [](AudioSource& s, float v) { s.SetReverbZoneMix(v); }, [](const AudioSource& s) { return s.GetReverbZoneMix(); }, 2.0f, 1.1f},
        {"spread 720", [](AudioSource& s, float v) { s.SetSpread(v); }, [](const AudioSource& s) { return s.spreadCustomCurve.GetKey(0).value; }, 720.0f, 1.0f},
        {"doppler", [](AudioSource& s, float v) { s.SetDopplerLevel(v); }, [](const AudioSource& s) { return s.GetDopplerLevel(); }, 9.0f, 5.0f},
        {"priority", [](AudioSource& s, float v) { s.SetPriority(int32_t(v)); }, [](const AudioSource& s) { return float(s.GetPriority()); }, 300.0f, 256.0f},
        {"min distance", [](AudioSource& s, float v) { s.SetMinDistance(v); }, [](const AudioSource& s) { return s.GetMinDistance(); }, -4.0f, 0.0f},
    };
    for (const auto& c : cases)
    {
        // All rows act on the same source, so values set by earlier rows are still there; a new
        // row must not rely on the defaults.
        c.set(*source, c.given);
        EXPECT_FLOAT_EQ(c.stored, c.get(*source)) << c.name;
    }
    // The curve setters leave exactly one key at time 0.
    for (const AnimationCurve* curve : {&source->panLevelCustomCurve, &source->reverbZoneMixCustomCurve, &source->spreadCustomCurve})
    {
        // The assertion ends the test before GetKey(0) could be called on an empty curve.
        ASSERT_EQ(1, curve->GetKeyCount());
        EXPECT_EQ(0.0f, curve->GetKey(0).time);
    }
    // The maximum distance never goes below the minimum; the minimum may pass the maximum until
    // the consistency rules raise it.
    source->SetMinDistance(2.0f);
    // The order of the calls is the point: with the minimum already at 2, a maximum of 1 is lifted
    // to 2, while the later minimum of 10 leaves the maximum at 2.
    source->SetMaxDistance(1.0f);
    EXPECT_FLOAT_EQ(2.0f, source->GetMaxDistance());
    source->SetMinDistance(10.0f);
    EXPECT_FLOAT_EQ(2.0f, source->GetMaxDistance());
    source->CheckConsistency();
    // Floats near 10 are about 0.00000095 apart, so this literal is the next float above the
    // minimum of 10.
    EXPECT_FLOAT_EQ(10.000001f, source->GetMaxDistance());
}

// Refused values must leave the pitch as it was and log one warning for each attempt. The rule for
// negative pitch depends on both the clip's compression format and its load type.
TEST_F(AudioSourceParameters, PitchRefusesNaNInfinityAndNegativeOnCompressedClips)
{
    Start();
    AudioSource* source = Fresh();
    source->Reset();
    LogTestCapture capture;
    const std::string nanText = "Attempt to set pitch to NaN value in AudioSource::SetPitch ignored!";
    const std::string infText = "Attempt to set pitch to infinite value in AudioSource::SetPitch ignored!";
    const std::string negativeText = "Attempt to set pitch to a negative value in AudioSource::SetPitch ignored! This is only supported for AudioClips which are stored in an uncompressed format or will be decompressed at load time.";
    source->SetPitch(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(1, CountWarnings(capture, nanText));
    // NaN must be reported as NaN alone, without the warning for infinity as well.
    EXPECT_EQ(0, CountWarnings(capture, infText));
    source->SetPitch(std::numeric_limits<float>::infinity());
    source->SetPitch(-std::numeric_limits<float>::infinity());
    EXPECT_EQ(2, CountWarnings(capture, infText));
    // Three refused calls have gone by, and the pitch is still the 1 that Reset gave it.
    EXPECT_EQ(1.0f, source->GetPitch());

    const struct
    {
        const char* name;
        int32_t compression;
        int32_t loadType;
        // True where the format is not PCM and the clip is not decompressed at load; either one of
        // the two is enough to allow a negative pitch.
        bool refused;
    } clips[] = {
        {"streamed Vorbis", 1, kStreaming, true},
        {"compressed Vorbis", 1, kCompressedInMemory, true},
        {"Vorbis decompressed at load", 1, kDecompressOnLoad, false},
        {"PCM streamed", kAudioCompressionPCM, kStreaming, false},
    };
    for (const auto& c : clips)
    {
        SCOPED_TRACE(c.name);
        AudioClip* clip = NewClip();
        clip->m_CompressionFormat = c.compression;
        clip->m_LoadType = c.loadType;
        // The reference is written straight into the field, so the clip needs no more than the
        // format and load type set above.
        source->m_audioClip.SetInstanceID(clip->GetInstanceID());
        // An accepted row leaves the pitch at -1. Without going back to 1, the next accepted row
        // would find -1 already there and prove nothing.
        source->SetPitch(1.0f);
        // The capture keeps the warnings of earlier rows, so each row looks at the growth of the
        // count and not at its total.
        const int before = CountWarnings(capture, negativeText);
        source->SetPitch(-1.0f);
        EXPECT_EQ(before + (c.refused ? 1 : 0), CountWarnings(capture, negativeText));
        EXPECT_EQ(c.refused ? 1.0f : -1.0f, source->GetPitch());
    }
}

// Construction and Reset give different values: a constructed source has a spatial blend of 1 and
// no rolloff keys, a reset one has a blend of 0 and a two-key rolloff curve.
TEST_F(AudioSourceParameters, ResetThenConsistencyGivesA2DSourceWhileAFreshOneIs3D)
{
    AudioSource* fresh = Fresh();
    EXPECT_EQ(1.0f, fresh->GetSpatialBlend());
    EXPECT_EQ(0, fresh->rolloffCustomCurve.GetKeyCount()) << "the rolloff curve waits for the consistency rules";
    AudioSource* reset = Fresh();
    // Volume, spread and an extension property are moved off their defaults first, so the checks
    // after Reset show that it restores them.
    reset->SetVolume(0.25f);
    reset->SetSpread(90.0f);
    reset->GetExtensionProperties().Append(1, 2, 3.0f);
    reset->Reset();
    EXPECT_EQ(0.0f, reset->GetSpatialBlend());
    EXPECT_EQ(1.0f, reset->GetReverbZoneMix());
    EXPECT_EQ(0.0f, reset->GetSpread());
    EXPECT_EQ(1.0f, reset->GetVolume());
    EXPECT_EQ(0, reset->GetExtensionProperties().Count());
    // The default rolloff falls from 1 at time 0 to 0 at time 1, where time is distance divided by
    // the maximum distance.
    ASSERT_EQ(2, reset->rolloffCustomCurve.GetKeyCount());
    EXPECT_EQ(1.0f, reset->rolloffCustomCurve.GetKey(0).value);
    EXPECT_EQ(0.0f, reset->rolloffCustomCurve.GetKey(1).value);
    EXPECT_EQ(1.0f, reset->rolloffCustomCurve.GetKey(1).time);
    // Single keys out of range are clamped, values that are numbers elsewhere stay.
    reset->panLevelCustomCurve.GetKey(0).value = 4.0f;
    reset->reverbZoneMixCustomCurve.GetKey(0).value = 3.0f;
    // Written past SetPitch, the way a value read from a file could arrive. The consistency rules
    // limit 7 to 3, just as they bring the two keys above from 4 to 1 and from 3 to 1.1.
    reset->m_Pitch = 7.0f;
    reset->CheckConsistency();
    EXPECT_EQ(1.0f, reset->GetSpatialBlend());
    EXPECT_FLOAT_EQ(1.1f, reset->GetReverbZoneMix());
    EXPECT_EQ(3.0f, reset->GetPitch());
}

// Normalising divides the key times by the time of the last key, so 0 and 250 become 0 and 1.
// Channels are handed the refresh counter on each update, which is how a new rolloff curve reaches
// them.
TEST_F(AudioSourceParameters, CustomCurvesAreNormalisedAndOnlyTheRolloffCurveBumpsTheRefreshCounter)
{
    AudioSource* source = Fresh();
    source->Reset();
    AnimationCurve curve;
    curve.AddKey(Key(0.0f, 1.0f));
    curve.AddKey(Key(250.0f, 0.0f));
    const int32_t before = source->GetRefreshCounter();
    source->SetCustomCurve(kAudioSourceCurveCustomRolloff, curve);
    ASSERT_EQ(2, source->rolloffCustomCurve.GetKeyCount());
    EXPECT_EQ(1.0f, source->rolloffCustomCurve.GetKey(1).time);
    // One step for one real change; the later calls are measured against the same starting value.
    EXPECT_EQ(before + 1, source->GetRefreshCounter());
    // The same (already normalised) curve again changes nothing.
    AnimationCurve normalised;
    normalised.AddKey(Key(0.0f, 1.0f));
    normalised.AddKey(Key(1.0f, 0.0f));
    source->SetCustomCurve(kAudioSourceCurveCustomRolloff, normalised);
    EXPECT_EQ(before + 1, source->GetRefreshCounter());
    // The spread curve gets the same normalisation, 250 / 250 = 1, but leaves the counter alone.
    source->SetCustomCurve(kAudioSourceCurveSpread, curve);
    EXPECT_EQ(before + 1, source->GetRefreshCounter());
    EXPECT_EQ(1.0f, source->spreadCustomCurve.GetKey(1).time);
    // A last key at time 0 (or before) keeps its times: they stay numbers.
    for (float time : {0.0f, -2.0f})
    {
        AnimationCurve single;
        single.AddKey(Key(time, 0.5f));
        // Dividing by the last time would give 0 / 0, which is NaN, for the first case and would
        // move the key from -2 to 1 for the second.
        source->SetCustomCurve(kAudioSourceCurveSpatialBlend, single);
        ASSERT_EQ(1, source->panLevelCustomCurve.GetKeyCount());
        EXPECT_EQ(time, source->panLevelCustomCurve.GetKey(0).time);
        EXPECT_EQ(0.5f, source->GetSpatialBlend());
    }
    // GetCustomCurve hands back a separate curve that the caller owns and must delete, as the last
    // line of this test does.
    AnimationCurve* copy = source->GetCustomCurve(kAudioSourceCurveCustomRolloff);
    ASSERT_NE(nullptr, copy);
    EXPECT_EQ(2, copy->GetKeyCount());
    // The behaviour outside the keys has to be copied too, not just the keys themselves.
    EXPECT_EQ(source->rolloffCustomCurve.m_PreInfinity, copy->m_PreInfinity);
    EXPECT_EQ(0.0f, copy->GetKey(1).value);
    KAVRI_DELETE(copy, kMemDynamicArray);
}

// Each entry is an extension name, a property name and a value. Entries of different extensions
// are mixed here, so lookups and clearing have to match on the extension.
TEST_F(AudioSourceParameters, ExtensionPropertiesCountReadAndClearByExtension)
{
    AudioSource* source = Fresh();
    AudioExtensionProperties& properties = source->GetExtensionProperties();
    properties.Append(1, 10, 0.5f);
    properties.Append(2, 20, 0.25f);
    properties.Append(1, 30, 0.75f);
    EXPECT_EQ(3, properties.Count());
    EXPECT_EQ(2, properties.CountForExtension(1));
    float value = 0.0f;
    EXPECT_TRUE(properties.ReadProperty(1, 30, value));
    EXPECT_EQ(0.75f, value);
    // Property 30 exists, but under extension 1; both names must match for a read to succeed.
    EXPECT_FALSE(properties.ReadProperty(2, 30, value));
    // Index 3 is one past the last entry and -1 lies before the first; both read as zero instead
    // of touching memory outside the list.
    EXPECT_EQ(0, properties.ReadExtensionName(3));
    EXPECT_EQ(0.0f, properties.ReadPropertyValue(-1));
    // Clearing extension 1 removes the first and third entries, so the one of extension 2 moves
    // from index 1 to index 0.
    properties.Clear(1);
    ASSERT_EQ(1, properties.Count());
    EXPECT_EQ(2, properties.ReadExtensionName(0));
    EXPECT_EQ(20, properties.ReadPropertyName(0));
}

// ---- the stored form ----

namespace
{
// Version 1: volume limits and a rolloff factor instead of curves.
struct SourceVersion1
{
    float volume = 1.0f;
    float pitch = 1.0f;
    float minVolume = 0.0f;
    float maxVolume = 1.0f;
    float rolloffFactor = 1.0f;
    bool loop = true;
    bool playOnAwake = false;
    // The strings are the stored field names, kept exactly as this version spells them, \"Loop\"
    // without a prefix included. There is no \"MaxDistance\" here, so a reader has to take that
    // from the object it reads into.
    template<class T>
    void Transfer(T& transfer)
    {
        // The version written here is what makes the reader take the upgrade path instead of
        // reading the fields as current ones.
        transfer.SetVersion(1);
        PPtr<AudioClip> clip;
        transfer.Transfer(clip, "m_audioClip");
        transfer.Transfer(playOnAwake, "m_PlayOnAwake");
        // Pads after the one-byte bool, so that the float that follows starts on a four-byte
        // boundary.
        transfer.Align();
        transfer.Transfer(volume, "m_Volume");
        transfer.Transfer(pitch, "m_Pitch");
        transfer.Transfer(minVolume, "m_MinVolume");
        transfer.Transfer(maxVolume, "m_MaxVolume");
        transfer.Transfer(rolloffFactor, "m_RolloffFactor");
        transfer.Transfer(loop, "Loop");
        transfer.Align();
    }
};

// Version 2: the current fields with curves in distance units; no "BypassReverbZones".
struct SourceVersion2
{
    // The divisor of the rescaling: a rolloff key at 50 is expected at 50 / 100 = 0.5 after
    // reading.
    float maxDistance = 100.0f;
    AnimationCurve rolloff;
    AnimationCurve pan;
    AnimationCurve spread;
    AnimationCurve reverb;
    // Writes just the maximum distance and the four curves. Fields left out keep the values of the
    // object that is read into, which the rescaling test checks with one of them.
    template<class T>
    void Transfer(T& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(maxDistance, "MaxDistance");
        transfer.Transfer(rolloff, "rolloffCustomCurve");
        transfer.Transfer(pan, "panLevelCustomCurve");
        transfer.Transfer(spread, "spreadCustomCurve");
        transfer.Transfer(reverb, "reverbZoneMixCustomCurve");
    }
};
}

// Writes a source with many changed fields and reads it into a new one, so a field dropped or
// swapped by the transfer shows up as a difference.
TEST_F(AudioSourceParameters, TheCurrentStoredFormReadsBackEveryField)
{
    AudioSource* written = Fresh();
    written->Reset();
    written->SetVolume(0.5f);
    written->SetPitch(1.5f);
    written->SetLoop(true);
    written->SetMute(true);
    written->Spatialize = true;
    written->SpatializePostEffects = true;
    written->SetPriority(7);
    written->SetDopplerLevel(2.0f);
    written->SetMinDistance(3.0f);
    written->SetMaxDistance(40.0f);
    written->SetPanStereo(-0.5f);
    written->SetRolloffMode(kRolloffCustom);
    written->BypassEffects = true;
    written->BypassListenerEffects = true;
    written->BypassReverbZones = true;
    written->SetPlayOnAwake(false);
    // Stored as the fraction 180 / 360 = 0.5, which is the value checked on the key after reading.
    written->SetSpread(180.0f);
    AnimationCurve curve;
    curve.AddKey(Key(0.0f, 1.0f));
    curve.AddKey(Key(0.5f, 0.3f));
    // The last key is already at time 1, so SetCustomCurve leaves the times alone and the middle
    // key can be compared at 0.5.
    curve.AddKey(Key(1.0f, 0.0f));
    written->SetCustomCurve(kAudioSourceCurveCustomRolloff, curve);
    // Without type trees the file carries no field names, so reading works only if the order and
    // alignment of the fields match exactly.
    for (bool typeTrees : {true, false})
    {
        SCOPED_TRACE(typeTrees ? "with type trees" : "without type trees");
        const std::vector<uint8_t> bytes = FileOfObject(*written, typeTrees);
        // A new source for each pass, so values read in the first pass cannot hide a field missed
        // in the second.
        AudioSource* read = Fresh();
        ReadStoredObject(bytes, *read);
        EXPECT_FALSE(read->IsLegacyUpgrade());
        EXPECT_EQ(0.5f, read->GetVolume());
        EXPECT_EQ(1.5f, read->GetPitch());
        EXPECT_TRUE(read->GetLoop() && read->GetMute() && read->GetSpatialize() && read->GetSpatializePostEffects());
        EXPECT_TRUE(read->GetBypassEffects() && read->GetBypassListenerEffects() && read->GetBypassReverbZones());
        EXPECT_FALSE(read->GetPlayOnAwake());
        EXPECT_EQ(7, read->GetPriority());
        EXPECT_EQ(2.0f, read->GetDopplerLevel());
        EXPECT_EQ(3.0f, read->GetMinDistance());
        EXPECT_EQ(40.0f, read->GetMaxDistance());
        EXPECT_EQ(-0.5f, read->GetPanStereo());
        EXPECT_EQ(int32_t(kRolloffCustom), read->GetRolloffMode());
        EXPECT_EQ(0.5f, read->spreadCustomCurve.GetKey(0).value);
        ASSERT_EQ(3, read->rolloffCustomCurve.GetKeyCount());
        EXPECT_EQ(0.3f, read->rolloffCustomCurve.GetKey(1).value);
        EXPECT_EQ(0.5f, read->rolloffCustomCurve.GetKey(1).time);
    }
}

// Curves of this version hold distances in units, and reading divides the times by the stored
// maximum distance: with 100, a pan key at 25 ends up at 0.25.
TEST_F(AudioSourceParameters, Version2CurvesAreRescaledToNormalisedDistance)
{
    SourceVersion2 layout;
    layout.rolloff.AddKey(Key(0.0f, 1.0f));
    layout.rolloff.AddKey(Key(50.0f, 0.5f));
    layout.pan.AddKey(Key(0.0f, 1.0f));
    layout.pan.AddKey(Key(25.0f, 0.0f));
    layout.spread.AddKey(Key(0.0f, 0.0f));
    layout.reverb.AddKey(Key(0.0f, 1.0f));
    layout.reverb.AddKey(Key(80.0f, 0.0f));
    const std::vector<uint8_t> bytes = FileOf(layout, 82, "AudioSource");
    AudioSource* read = Fresh();
    read->BypassReverbZones = false;
    ReadStoredObject(bytes, *read);
    EXPECT_TRUE(read->IsLegacyUpgrade());
    EXPECT_FALSE(read->GetBypassReverbZones()) << "a field the file does not have keeps its value";
    ASSERT_EQ(2, read->rolloffCustomCurve.GetKeyCount());
    EXPECT_FLOAT_EQ(0.5f, read->rolloffCustomCurve.GetKey(1).time);
    EXPECT_FLOAT_EQ(0.25f, read->panLevelCustomCurve.GetKey(1).time);
    EXPECT_FLOAT_EQ(80.0f, read->reverbZoneMixCustomCurve.GetKey(1).time) << "the reverb zone mix curve is not rescaled";
}

// The curve is built from distances that double from 0.1 up to the maximum distance. The next step
// after 409.6 would be 819.2, which is beyond 500, so 500 itself closes the curve.
TEST_F(AudioSourceParameters, Version1BuildsTheLegacyRolloffCurve)
{
    SourceVersion1 layout;
    const std::vector<uint8_t> bytes = FileOf(layout, 82, "AudioSource");
    AudioSource* read = Fresh();
    read->Reset();
    // This layout stores no maximum distance, so the 500 from Reset decides how many keys are
    // built; the expected count below depends on it.
    ASSERT_EQ(500.0f, read->GetMaxDistance());
    ReadStoredObject(bytes, *read);
    EXPECT_TRUE(read->IsLegacyUpgrade());
    EXPECT_TRUE(read->GetLoop());
    EXPECT_FALSE(read->GetPlayOnAwake());
    EXPECT_EQ(int32_t(kRolloffCustom), read->GetRolloffMode());
    const AnimationCurve& curve = read->rolloffCustomCurve;
    // 0, 0.1, 0.2, ..., 409.6 (13 doublings) and the maximum distance.
    ASSERT_EQ(1 + 13 + 1, curve.GetKeyCount());
    EXPECT_EQ(0.0f, curve.GetKey(0).time);
    EXPECT_FLOAT_EQ(0.1f, curve.GetKey(1).time);
    EXPECT_NEAR(409.6f, curve.GetKey(13).time, 0.001f);
    EXPECT_EQ(500.0f, curve.GetKey(14).time);
    for (int i = 0; i < curve.GetKeyCount(); ++i)
    {
        const float t = curve.GetKey(i).time;
        // Full volume up to a distance of 1 and the inverse of the distance after it: the key at
        // 1.6 holds 0.625 and the one at 500 holds 0.002.
        EXPECT_FLOAT_EQ(t <= 1.0f ? 1.0f : 1.0f / t, curve.GetKey(i).value) << t;
    }
}

TEST_F(AudioSourceParameters, AnOld2DClipPlays2DAfterTheUpgrade)
{
    Start();
    AudioClip* clip = ToneClip(440.0);
    // ToneClip marks its clips as 3D, so the flag has to be turned off afterwards.
    clip->m_Legacy3D = false;
    SourceVersion2 layout;
    // Both curves say fully 3D with full reverb, so the zeros expected at the end can come only
    // from the clip being 2D.
    layout.pan.AddKey(Key(0.0f, 1.0f));
    layout.reverb.AddKey(Key(0.0f, 1.0f));
    const std::vector<uint8_t> bytes = FileOf(layout, 82, "AudioSource");
    AudioSource* read = Fresh();
    ReadStoredObject(bytes, *read);
    // The layout has no clip field. The clip is set by hand before the consistency rules run,
    // because they need it to tell that the source was 2D.
    read->m_audioClip.SetInstanceID(clip->GetInstanceID());
    read->CheckConsistency();
    EXPECT_EQ(0.0f, read->GetSpatialBlend());
    EXPECT_EQ(0.0f, read->GetReverbZoneMix());
}
