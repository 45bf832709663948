// AudioSource: construction and destruction, the class registration, the stored form (version 4,
// with the conversions of versions 1 and 2), Reset and the consistency rules, the parameter
// setters with their clamps, the custom curves and the extension properties.
#include "Modules/Audio/Public/AudioSource.h"

#include "Modules/Audio/Public/AudioClip.h"
#include "Modules/Audio/Public/AudioManager.h"
#include "Modules/Audio/Public/AudioSampleProvider.h"
#include "Modules/Audio/Public/AudioSpatialData.h"
#include "Modules/Audio/Public/AudioWarnings.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/MessageHandlers.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Serialization/CurveSerializeTraits.h"
#include "Runtime/Serialization/ObjectSerialize.h"
#include "Runtime/Serialization/TransferReadChecks.h"

#include <cmath>
#include <new>
#include <type_traits>

namespace
{
// The pointer is borrowed: nothing here copies or frees the resolver, so whoever installs it must
// keep it alive until it is replaced or set back to null.
const AudioOutputGroupResolver* s_OutputGroupResolver = nullptr;

// Allocation and construction are kept apart so that a failed allocation gives the caller null
// instead of running the constructor on no memory. The 16 passed here is the alignment of the
// whole object.
Object* ProduceAudioSource(MemLabel label, ObjectCreationMode)
{
    void* memory = KavriMallocAligned(sizeof(AudioSource), label, 16, __FILE__, __LINE__);
    return memory != nullptr ? new (memory) AudioSource(label) : nullptr;
}

// This initialiser runs during static initialisation and hands the class tables the producer, the
// object size and InitializeClass. The bool exists so that the call has something to initialise.
const bool s_AudioSourceFunctions = SetEngineClassFunctions(kTypeRecordAudioSource, ProduceAudioSource, sizeof(AudioSource), AudioSource::InitializeClass);

// A component added to the game object may be a filter, so the source's filter chain is applied
// again. Without a wet group there is no chain to rebuild yet and the message is ignored. The cast
// relies on InitializeClass registering this handler for the AudioSource record.
void HandleDidAddComponent(Object* receiver, int, MessageData*)
{
    AudioSource* source = static_cast<AudioSource*>(receiver);
    if (source->GetWetGroup() != nullptr)
        source->ApplyFilters();
}

// NaN passes unchanged: neither comparison holds for it.
float Clamp(float value, float low, float high)
{
    return value < low ? low : (value > high ? high : value);
}

int32_t ClampInt(int32_t value, int32_t low, int32_t high)
{
    return value < low ? low : (value > high ? high : value);
}

// Guarantees at least one key and limits a constant curve. A single key of 1.7 with the range 0 to
// 1 becomes 1, and an empty curve gets valueWhenEmpty at time 0. Two or more keys count as a drawn
// curve and keep their values.
void ClampSingleKey(AnimationCurve& curve, float low, float high, float valueWhenEmpty)
{
    if (curve.GetKeyCount() == 0)
    {
        curve.GetKeys().push_back(Keyframe(0.0f, valueWhenEmpty, 0.0f, 0.0f));
        curve.InvalidateCache();
    }
    else if (curve.GetKeyCount() == 1)
    {
        curve.GetKey(0).value = Clamp(curve.GetKey(0).value, low, high);
        curve.InvalidateCache();
    }
}

// The comparison is exact, without a tolerance. A key holding NaN makes a curve differ even from
// itself, so SetCustomCurve then copies it again, which costs time but changes nothing else.
bool SameCurve(const AnimationCurve& a, const AnimationCurve& b)
{
    if (a.GetKeyCount() != b.GetKeyCount() || a.m_PreInfinity != b.m_PreInfinity || a.m_PostInfinity != b.m_PostInfinity
        || a.m_RotationOrder != b.m_RotationOrder)
        return false;
    for (int i = 0; i < a.GetKeyCount(); ++i)
    {
        const Keyframe& x = a.GetKey(i);
        const Keyframe& y = b.GetKey(i);
        if (x.time != y.time || x.value != y.value || x.inSlope != y.inSlope || x.outSlope != y.outSlope)
            return false;
    }
    return true;
}

void CopyCurve(AnimationCurve& to, const AnimationCurve& from)
{
    // Assign takes the keys alone, so the infinity modes and the rotation order follow by hand.
    // The cache goes last because it may still describe the keys that were just replaced.
    to.Assign(from.GetKeys().begin(), from.GetKeys().end());
    to.m_PreInfinity = from.m_PreInfinity;
    to.m_PostInfinity = from.m_PostInfinity;
    to.m_RotationOrder = from.m_RotationOrder;
    to.InvalidateCache();
}

// Curves read from version 2 were expressed in distance units.
void RescaleToNormalisedDistance(AnimationCurve& curve, float maxDistance)
{
    // With a maximum distance of 500, a key at 250 moves to 0.5 and one at 500 to 1. A zero,
    // negative or non-finite distance leaves the times alone, since the factor would be
    // meaningless.
    if (maxDistance > 0.0f && std::isfinite(maxDistance))
        curve.ScaleTime(1.0f / maxDistance);
    curve.InvalidateCache();
}
}

void SetAudioOutputGroupResolver(const AudioOutputGroupResolver* resolver)
{
    s_OutputGroupResolver = resolver;
}

const AudioOutputGroupResolver* GetAudioOutputGroupResolver()
{
    return s_OutputGroupResolver;
}

// Naming the registration constant here counts as a use of it, as nothing else in this source
// reads it.
const TypeRecord* AudioSource::GetTypeRecord()
{
    (void)s_AudioSourceFunctions;
    return &kTypeRecordAudioSource;
}

void AudioSource::InitializeClass()
{
    if (MessageHandlers* table = GetMessageHandlers())
        table->RegisterMessageHandler(&kTypeRecordAudioSource, kDidAddComponent, HandleDidAddComponent, &kTypeRecordComponent);
}

AudioSource::AudioSource(MemLabel label)
    : AudioBehaviour(label)
    , panLevelCustomCurve(label)
    , reverbZoneMixCustomCurve(label)
    , spreadCustomCurve(label)
    , rolloffCustomCurve(label)
    , Priority(128)
    , DopplerLevel(1.0f)
    , MinDistance(1.0f)
    , MaxDistance(500.0f)
    , Pan2D(0.0f)
    , m_Pitch(1.0f)
    , m_Volume(1.0f)
    , rolloffMode(kRolloffLogarithmic)
    , Loop(false)
    , Mute(false)
    , Spatialize(false)
    , SpatializePostEffects(false)
    , BypassEffects(false)
    , BypassListenerEffects(false)
    , BypassReverbZones(false)
    , m_PlayOnAwake(true)
    , m_IgnoreListenerPause(false)
    , m_Cache()
    , m_PlayableChannels(kMemAudio)
    , m_dryGroup(nullptr)
    , m_wetGroup(nullptr)
    , m_IgnoreListenerVolume(false)
    , m_PlayOnAwakePending(false)
    , m_HasScheduledStart(false)
    , m_HasScheduledEnd(false)
    , m_VelocityUpdateMode(kVelocityUpdateAuto)
    , m_PauseDSPClock(0)
    , m_SamplePosition(0)
    , m_SourcePaused(true)
    , m_AllChannelsVirtual(false)
    , m_PlayingDSP(nullptr)
    , m_SpatializerDSP(nullptr)
    , m_SpatializerData(nullptr)
    , m_AmbisonicData(nullptr)
    , m_LegacyUpgrade(false)
{
    // A fresh source plays 3D, fully in reverb zones, without spread; the rolloff curve waits
    // for the consistency rules.
    panLevelCustomCurve.GetKeys().push_back(Keyframe(0.0f, 1.0f, 0.0f, 0.0f));
    reverbZoneMixCustomCurve.GetKeys().push_back(Keyframe(0.0f, 1.0f, 0.0f, 0.0f));
    spreadCustomCurve.GetKeys().push_back(Keyframe(0.0f, 0.0f, 0.0f, 0.0f));
    // The matrices are set apart from the rest of the cache so that a reader who comes before the
    // first parameter computation finds identity transforms.
    m_Cache.sourceMatrix = Matrix4x4f::identity;
    m_Cache.listenerMatrix = Matrix4x4f::identity;
}

AudioSource::~AudioSource()
{
    // The providers belong to the video side now; only the list forgets them.
    m_SampleProviders.Clear();
    m_ExtensionProperties.Free();
    // The node is part of this object, so a list that still held it would point into freed memory.
    m_ScheduledNode.Unlink();
    // Normally gone already (the source left its manager or was cleaned up); a source deleted
    // without either still gives back its channels and kit objects, without its game object.
    DropChannelsAndKitObjects();
}

// ---- stored form ----

template<class TransferFunction>
void AudioSource::Transfer(TransferFunction& transfer)
{
    // The order of the calls below, the names and the Align after each run of bools make up the
    // stored layout. Moving, adding or removing a field changes that layout, so it needs a new
    // version number and a conversion branch for the old one.
    Super::Transfer(transfer);
    transfer.SetVersion(4);
    // The stored version is asked of this transfer type alone; the other instantiations compile
    // without the conversions and take the data as version 4.
    if constexpr (std::is_same_v<TransferFunction, TypeTreeReadTransfer>)
    {
        // The flag covers versions 1 to 3 alike. It is merely noted here, because the step that
        // depends on it needs the clip, which UpgradeLegacyCurves looks up later.
        if (!transfer.IsStoredVersion(4))
            m_LegacyUpgrade = true;
        if (transfer.IsStoredVersion(1))
        {
            // Defaults for the three values that have no member of their own. They serve just to
            // build the curve below and are then forgotten.
            float minVolume = 0.0f;
            float maxVolume = 1.0f;
            float rolloffFactor = 1.0f;
            transfer.Transfer(m_audioClip, "m_audioClip");
            transfer.Transfer(m_PlayOnAwake, "m_PlayOnAwake");
            transfer.Align();
            transfer.Transfer(m_Volume, "m_Volume");
            transfer.Transfer(m_Pitch, "m_Pitch");
            transfer.Transfer(minVolume, "m_MinVolume");
            transfer.Transfer(maxVolume, "m_MaxVolume");
            transfer.Transfer(rolloffFactor, "m_RolloffFactor");
            transfer.Transfer(Loop, "Loop");
            transfer.Align();
            // This must come after m_Volume has been read, because the curve is scaled by it.
            // Version 1 reads no MaxDistance, so the curve ends at the value the object already
            // holds, 500 for a fresh source.
            BuildLegacyRolloffCurve(rolloffFactor, minVolume, maxVolume);
            rolloffMode = kRolloffCustom;
            // The return skips the current layout; whatever version 1 did not store keeps the
            // value it had before the read.
            return;
        }
    }
    transfer.Transfer(OutputAudioMixerGroup, "OutputAudioMixerGroup");
    transfer.Transfer(m_audioClip, "m_audioClip");
    transfer.Transfer(m_PlayOnAwake, "m_PlayOnAwake");
    transfer.Align();
    transfer.Transfer(m_Volume, "m_Volume");
    transfer.Transfer(m_Pitch, "m_Pitch");
    transfer.Transfer(Loop, "Loop");
    transfer.Transfer(Mute, "Mute");
    transfer.Transfer(Spatialize, "Spatialize");
    transfer.Transfer(SpatializePostEffects, "SpatializePostEffects");
    transfer.Align();
    transfer.Transfer(Priority, "Priority");
    transfer.Transfer(DopplerLevel, "DopplerLevel");
    transfer.Transfer(MinDistance, "MinDistance");
    transfer.Transfer(MaxDistance, "MaxDistance");
    transfer.Transfer(Pan2D, "Pan2D");
    transfer.Transfer(rolloffMode, "rolloffMode");
    transfer.Transfer(BypassEffects, "BypassEffects");
    transfer.Transfer(BypassListenerEffects, "BypassListenerEffects");
    transfer.Transfer(BypassReverbZones, "BypassReverbZones");
    transfer.Align();
    transfer.Transfer(rolloffCustomCurve, "rolloffCustomCurve");
    transfer.Transfer(panLevelCustomCurve, "panLevelCustomCurve");
    transfer.Transfer(spreadCustomCurve, "spreadCustomCurve");
    transfer.Transfer(reverbZoneMixCustomCurve, "reverbZoneMixCustomCurve");
    if constexpr (TransferFunction::IsReading())
    {
        // The keys have just been replaced by the read, so anything cached from the earlier ones
        // is stale.
        rolloffCustomCurve.InvalidateCache();
        panLevelCustomCurve.InvalidateCache();
        spreadCustomCurve.InvalidateCache();
        reverbZoneMixCustomCurve.InvalidateCache();
    }
    if constexpr (std::is_same_v<TransferFunction, TypeTreeReadTransfer>)
    {
        // This has to follow the reads above, since it divides by the MaxDistance that came with
        // the same data. Version 3 curves are taken as stored.
        if (transfer.IsStoredVersion(2))
        {
            RescaleToNormalisedDistance(rolloffCustomCurve, MaxDistance);
            RescaleToNormalisedDistance(panLevelCustomCurve, MaxDistance);
            RescaleToNormalisedDistance(spreadCustomCurve, MaxDistance);
        }
    }
}

// The template body lives in this source file, so each transfer type other code uses must be
// instantiated here, or the program does not link.
template void AudioSource::Transfer(StreamWriteTransfer& transfer);
template void AudioSource::Transfer(StreamReadTransfer& transfer);
template void AudioSource::Transfer(PPtrRemapTransfer& transfer);
template void AudioSource::Transfer(TypeTreeBuildTransfer& transfer);
template void AudioSource::Transfer(TypeTreeReadTransfer& transfer);

IMPLEMENT_OBJECT_SERIALIZE(AudioSource)

void AudioSource::BuildLegacyRolloffCurve(float rolloffFactor, float minVolume, float maxVolume)
{
    // Replaces the rolloff curve with samples of volume / ((t - 1) x factor + 1), held between the
    // two volume limits. The sample times start at 0.1 and double, which puts more keys near the
    // source, where the level changes fastest. With a maximum distance of 500 they run from 0.1 to
    // 409.6, 13 keys, and with the ends at 0 and 500 the curve has 15.
    rolloffCustomCurve.GetKeys().clear();
    rolloffCustomCurve.InvalidateCache();
    const float volume = m_Volume;
    const auto level = [rolloffFactor, minVolume, maxVolume, volume](float t) {
        // With factor 1 and volume 1, t = 1.6 gives 1 / 1.6 = 0.625. At t = 0 the denominator is
        // 0, so the falloff is taken as 1 instead of dividing. Factor 0 gives a denominator of 1
        // throughout, hence a constant level.
        const float denominator = (t - 1.0f) * rolloffFactor + 1.0f;
        const float falloff = denominator > 0.0f ? 1.0f / denominator : 1.0f;
        const float v = volume * falloff;
        // The lower limit is applied last, so it wins if the stored minimum lies above the
        // maximum.
        return std::max(minVolume, std::min(maxVolume, v));
    };
    rolloffCustomCurve.AddKey(Keyframe(0.0f, level(0.0f), 0.0f, 0.0f));
    // A bound on the doublings: a maximum distance that is not finite ends them too.
    for (float t = 0.1f; t < MaxDistance && t < 1.0e30f; t *= 2.0f)
    {
        // Each slope is measured over a tenth of t on its own side. At t = 1.6, u is 0.16: the
        // incoming slope is (0.625 - 0.694) / 0.16, about -0.43, and the outgoing one (0.568 -
        // 0.625) / 0.16, about -0.36. Taking the sides apart keeps the corner where the level
        // meets a volume limit.
        const float u = t / 10.0f;
        const float value = level(t);
        rolloffCustomCurve.AddKey(Keyframe(t, value, (value - level(t - u)) / u, (level(t + u) - value) / u));
    }
    if (std::isfinite(MaxDistance))
        rolloffCustomCurve.AddKey(Keyframe(MaxDistance, level(MaxDistance), 0.0f, 0.0f));
    rolloffCustomCurve.InvalidateCache();
}

// ---- Reset and consistency ----

void AudioSource::Reset()
{
    Super::Reset();
    m_Pitch = 1.0f;
    m_Volume = 1.0f;
    Priority = 128;
    Loop = false;
    Pan2D = 0.0f;
    DopplerLevel = 1.0f;
    MinDistance = 1.0f;
    MaxDistance = 500.0f;
    Mute = false;
    Spatialize = false;
    SpatializePostEffects = false;
    rolloffMode = kRolloffLogarithmic;
    BypassEffects = false;
    BypassListenerEffects = false;
    BypassReverbZones = false;
    m_IgnoreListenerPause = false;
    m_PlayOnAwake = true;
    // Emptied curves get their defaults from ClampParameters through the CheckConsistency call at
    // the end, so that call must stay last. The spatial blend comes out as 0 this way, while the
    // constructor starts it at 1.
    for (AnimationCurve* curve : {&rolloffCustomCurve, &panLevelCustomCurve, &spreadCustomCurve, &reverbZoneMixCustomCurve})
    {
        curve->GetKeys().clear();
        curve->InvalidateCache();
    }
    m_Cache = ChannelParameterCache();
    m_Cache.sourceMatrix = Matrix4x4f::identity;
    m_Cache.listenerMatrix = Matrix4x4f::identity;
    m_ExtensionProperties.Free();
    CheckConsistency();
}

// Works on the source's own members alone, with no clip lookup and no call into the kit, which is
// what lets PostRead use it on the loading thread. Keep anything that needs other objects in
// UpgradeLegacyCurves.
void AudioSource::ClampParameters()
{
    // Keys whose time or value is not a finite number (a damaged file) go before anything reads
    // the curves.
    for (AnimationCurve* curve : {&rolloffCustomCurve, &panLevelCustomCurve, &spreadCustomCurve, &reverbZoneMixCustomCurve})
    {
        curve->RemoveInvalidKeys();
        curve->InvalidateCache();
    }
    m_Volume = Clamp(m_Volume, 0.0f, 1.0f);
    Priority = ClampInt(Priority, 0, 256);
    m_Pitch = Clamp(m_Pitch, -3.0f, 3.0f);
    DopplerLevel = Clamp(DopplerLevel, 0.0f, 5.0f);
    if (MinDistance < 0.0f)
        MinDistance = 0.0f;
    // MinDistance is settled first because this line builds on it. With both distances at 0,
    // MaxDistance becomes 0.000001, so a division by it stays defined.
    MaxDistance = std::max(MaxDistance, MinDistance + 0.000001f);
    if (rolloffCustomCurve.GetKeyCount() == 0)
    {
        // The default falls from full level at 0 to silence at 1, in normalised distance, with
        // flat slopes at both ends.
        rolloffCustomCurve.GetKeys().push_back(Keyframe(0.0f, 1.0f, 0.0f, 0.0f));
        rolloffCustomCurve.GetKeys().push_back(Keyframe(1.0f, 0.0f, 0.0f, 0.0f));
        rolloffCustomCurve.InvalidateCache();
    }
    else if (rolloffCustomCurve.GetKeyCount() == 1)
    {
        rolloffCustomCurve.GetKey(0).value = Clamp(rolloffCustomCurve.GetKey(0).value, 0.0f, 1.0f);
        rolloffCustomCurve.InvalidateCache();
    }
    // Empty curves become a 2D source without spread but fully in the reverb zones. The reverb mix
    // may go up to 1.1, the same limit as in SetReverbZoneMix.
    ClampSingleKey(panLevelCustomCurve, 0.0f, 1.0f, 0.0f);
    ClampSingleKey(spreadCustomCurve, 0.0f, 1.0f, 0.0f);
    ClampSingleKey(reverbZoneMixCustomCurve, 0.0f, 1.1f, 1.0f);
}

void AudioSource::UpgradeLegacyCurves()
{
    // One key means a constant blend, the case the conversion is meant for; a blend curve with
    // more keys was drawn on purpose and is kept.
    if (!m_LegacyUpgrade || panLevelCustomCurve.GetKeyCount() != 1)
        return;
    const AudioClip* clip = GetClip();
    // Without a clip there is nothing to tell 2D from 3D, so the curves stay as they are.
    if (clip == nullptr || clip->m_Legacy3D)
        return;
    // An old 2D clip plays 2D and outside the reverb zones.
    panLevelCustomCurve.GetKey(0).value = 0.0f;
    panLevelCustomCurve.InvalidateCache();
    if (reverbZoneMixCustomCurve.GetKeyCount() > 0)
    {
        reverbZoneMixCustomCurve.GetKey(0).value = 0.0f;
        reverbZoneMixCustomCurve.InvalidateCache();
    }
}

void AudioSource::CheckConsistency()
{
    Super::CheckConsistency();
    // The clamps come first: they drop invalid keys and fill empty curves, so the upgrade step can
    // judge the blend curve by its key count.
    ClampParameters();
    UpgradeLegacyCurves();
}

// ---- parameters ----

void AudioSource::SetVolume(float volume)
{
    // The value is just stored; playing channels receive it with the next parameter update, unlike
    // pitch and loop, which are pushed at once.
    m_Volume = Clamp(volume, 0.0f, 1.0f);
}

// The checks come before anything is stored, so a refused value leaves both the old pitch and the
// playing channels untouched. A finite pitch outside -3 to 3 is accepted here; ClampParameters
// applies that range.
void AudioSource::SetPitch(float pitch)
{
    if (std::isnan(pitch))
    {
        AudioWarning("Attempt to set pitch to NaN value in AudioSource::SetPitch ignored!", GetInstanceID());
        return;
    }
    if (std::isinf(pitch))
    {
        AudioWarning("Attempt to set pitch to infinite value in AudioSource::SetPitch ignored!", GetInstanceID());
        return;
    }
    if (AudioClip* clip = GetClip())
    {
        // Playing backwards needs samples that can be read in any order, which a clip has when it
        // is PCM or was decompressed at load time.
        if (pitch < 0.0f && clip->GetCompressionFormat() != kAudioCompressionPCM && clip->m_LoadType != kDecompressOnLoad)
        {
            AudioWarning("Attempt to set pitch to a negative value in AudioSource::SetPitch ignored! This is only supported for AudioClips which are stored in an uncompressed format or will be decompressed at load time.",
                GetInstanceID());
            return;
        }
        // Movie sound cannot run backwards, so here a negative pitch is brought to 0 rather than
        // refused: -1 becomes 0 and 5 becomes 3.
        if (clip->PeekMoviePlayback() != nullptr)
            pitch = Clamp(pitch, 0.0f, 3.0f);
    }
    m_Pitch = pitch;
    if (SoundChannelInstance* channel = m_Channel.GetInstance())
    {
        channel->m_Pitch = pitch;
        channel->UpdatePitch();
    }
    // One-shots follow the source's pitch too. A one-shot whose channel has no live instance is
    // passed over.
    for (AudioListNode<OneShot>* node = m_OneShots.First(); node != nullptr; node = m_OneShots.After(node))
        if (SoundChannelInstance* channel = node->owner->channel.GetInstance())
        {
            channel->m_Pitch = pitch;
            channel->UpdatePitch();
        }
}

void AudioSource::SetPanStereo(float pan)
{
    Pan2D = Clamp(pan, -1.0f, 1.0f);
}

void AudioSource::SetSingleKeyCurve(AnimationCurve& curve, float value)
{
    // Any drawn curve is replaced by a constant. The resize leaves the key's contents undefined,
    // so the assignment must follow before anything reads it. Clamp lets NaN through;
    // RemoveInvalidKeys then takes that key out, and the getters answer 0 for the empty curve.
    curve.GetKeys().resize_uninitialized(1);
    curve.GetKey(0) = Keyframe(0.0f, value, 0.0f, 0.0f);
    curve.RemoveInvalidKeys();
    curve.InvalidateCache();
}

float AudioSource::GetSpatialBlend() const
{
    // For a curve with several keys this is the value of the first one, not the blend at the
    // listener's current distance.
    return panLevelCustomCurve.GetKeyCount() > 0 ? panLevelCustomCurve.GetKey(0).value : 0.0f;
}

void AudioSource::SetSpatialBlend(float blend)
{
    SetSingleKeyCurve(panLevelCustomCurve, Clamp(blend, 0.0f, 1.0f));
}

float AudioSource::GetReverbZoneMix() const
{
    return reverbZoneMixCustomCurve.GetKeyCount() > 0 ? reverbZoneMixCustomCurve.GetKey(0).value : 0.0f;
}

void AudioSource::SetReverbZoneMix(float mix)
{
    SetSingleKeyCurve(reverbZoneMixCustomCurve, Clamp(mix, 0.0f, 1.1f));
}

float AudioSource::GetSpread() const
{
    return spreadCustomCurve.GetKeyCount() > 0 ? spreadCustomCurve.GetKey(0).value * 360.0f : 0.0f;
}

void AudioSource::SetSpread(float degrees)
{
    // The curve holds a fraction of the full circle: 90 degrees is stored as 0.25 and GetSpread
    // turns it back into 90. A request for 400 is limited to 360 and stored as 1.
    SetSingleKeyCurve(spreadCustomCurve, Clamp(degrees, 0.0f, 360.0f) / 360.0f);
}

void AudioSource::SetDopplerLevel(float level)
{
    DopplerLevel = Clamp(level, 0.0f, 5.0f);
}

void AudioSource::SetPriority(int32_t priority)
{
    Priority = ClampInt(priority, 0, 256);
}

void AudioSource::SetMinDistance(float distance)
{
    MinDistance = distance < 0.0f ? 0.0f : distance;
}

void AudioSource::SetMaxDistance(float distance)
{
    // With MinDistance 10, a request for 5 gives 10. The argument order matters for NaN: std::max
    // returns its first argument when the comparison fails, so MinDistance is stored.
    MaxDistance = std::max(MinDistance, distance);
}

void AudioSource::SetRolloffMode(int32_t mode)
{
    rolloffMode = mode;
}

void AudioSource::SetMute(bool mute)
{
    Mute = mute;
}

void AudioSource::SetLoop(bool loop)
{
    Loop = loop;
    if (SoundChannelInstance* channel = m_Channel.GetInstance())
        channel->SetLoop(loop);
    // One-shots never loop.
    for (AudioListNode<OneShot>* node = m_OneShots.First(); node != nullptr; node = m_OneShots.After(node))
        if (SoundChannelInstance* channel = node->owner->channel.GetInstance())
            channel->SetLoop(false);
}

void AudioSource::SetPlayOnAwake(bool playOnAwake)
{
    m_PlayOnAwake = playOnAwake;
}

void AudioSource::SetIgnoreListenerPause(bool ignore)
{
    // An unchanged value returns early, so the pause state of the channels is not worked out again
    // for nothing.
    if (ignore == m_IgnoreListenerPause)
        return;
    m_IgnoreListenerPause = ignore;
    UpdatePauseState();
}

void AudioSource::SetIgnoreListenerVolume(bool ignore)
{
    if (ignore == m_IgnoreListenerVolume)
        return;
    m_IgnoreListenerVolume = ignore;
    // Routing connects the dry and wet groups; until both exist there is nothing to connect and
    // the stored flag is enough. The bypass and mixer group setters below use the same test.
    if (m_dryGroup != nullptr && m_wetGroup != nullptr)
        ApplyOutputRouting();
}

void AudioSource::SetBypassEffects(bool bypass)
{
    BypassEffects = bypass;
    if (m_dryGroup != nullptr && m_wetGroup != nullptr)
        ApplyOutputRouting();
}

void AudioSource::SetBypassListenerEffects(bool bypass)
{
    BypassListenerEffects = bypass;
    if (m_dryGroup != nullptr && m_wetGroup != nullptr)
        ApplyOutputRouting();
}

void AudioSource::SetBypassReverbZones(bool bypass)
{
    BypassReverbZones = bypass;
    if (m_dryGroup != nullptr && m_wetGroup != nullptr)
        ApplyOutputRouting();
}

void AudioSource::SetOutputAudioMixerGroup(int32_t groupInstanceID)
{
    // The groups are compared and stored by instance ID, so the mixer group itself is not loaded
    // here.
    if (groupInstanceID == OutputAudioMixerGroup.GetInstanceID())
        return;
    OutputAudioMixerGroup.SetInstanceID(groupInstanceID);
    if (m_dryGroup != nullptr && m_wetGroup != nullptr)
        ApplyOutputRouting();
}

// ---- curves ----

const AnimationCurve& AudioSource::GetCurve(AudioSourceCurveType type) const
{
    switch (type)
    {
    case kAudioSourceCurveSpatialBlend: return panLevelCustomCurve;
    case kAudioSourceCurveReverbZoneMix: return reverbZoneMixCustomCurve;
    case kAudioSourceCurveSpread: return spreadCustomCurve;
    // An unknown type falls through to the rolloff curve, so the returned reference is valid for
    // whatever number a caller passes.
    case kAudioSourceCurveCustomRolloff:
    default: return rolloffCustomCurve;
    }
}

void AudioSource::SetCustomCurve(AudioSourceCurveType type, const AnimationCurve& curve)
{
    // Removing const is allowed because this method is not const, so the member behind the
    // reference is not either. It saves a second copy of the switch.
    AnimationCurve& stored = const_cast<AnimationCurve&>(GetCurve(type));
    // The incoming curve is compared before normalising. One that ends at time 10 differs from its
    // stored copy, which ends at 1, so setting it again repeats the copy with the same result.
    if (SameCurve(stored, curve))
        return;
    CopyCurve(stored, curve);
    float first = 0.0f;
    float last = 0.0f;
    stored.GetRange(first, last);
    // A last key at time 0 or before (or not a number) would give key times that are not
    // numbers: such a curve keeps its times.
    if (last > 0.0f && std::isfinite(last))
    {
        // Times are divided by the last key's time, so keys at 0, 5 and 10 move to 0, 0.5 and 1.
        // The start is not shifted: a curve from 2 to 10 becomes 0.2 to 1.
        stored.ScaleTime(1.0f / last);
        stored.InvalidateCache();
    }
    // The other curves reach the channels as plain numbers in the cache, where a change shows by
    // itself; a new rolloff shape does not, so the counter has to announce it.
    if (type == kAudioSourceCurveCustomRolloff)
        ++m_Cache.m_RefreshCounter;
}

AnimationCurve* AudioSource::GetCustomCurve(AudioSourceCurveType type) const
{
    // The copy shares nothing with the source, so the caller may change it freely. If the
    // allocation fails the caller gets null.
    AnimationCurve* copy = KAVRI_NEW(AnimationCurve, kMemDynamicArray)(kMemDynamicArray);
    if (copy != nullptr)
        CopyCurve(*copy, GetCurve(type));
    return copy;
}

AudioClip* AudioSource::GetClip() const
{
    // The lookup may load the clip, so a call can be costly and does not belong on the loading
    // thread. The type check turns an ID that names some other kind of object into null instead of
    // a wrong cast.
    Object* object = m_audioClip.IsNull() ? nullptr : FindOrLoadPPtrTarget(m_audioClip.GetInstanceID());
    return object != nullptr && object->Is<AudioClip>() ? static_cast<AudioClip*>(object) : nullptr;
}
