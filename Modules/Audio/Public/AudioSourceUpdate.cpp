// AudioSource channel parameters: once per frame or fixed step the source computes one record
// (position, velocity, distance, spatial blend, spread, pan, reverb mix, Doppler, matrices,
// rolloff and volume) and applies it to every channel it drives, in a fixed order.
#include "Modules/Audio/Public/AudioSource.h"

#include "Modules/Audio/Kit/AudioKit.h"
#include "Modules/Audio/Public/AudioEffectWrapper.h"
#include "Modules/Audio/Public/AudioKitResult.h"
#include "Modules/Audio/Public/AudioListener.h"
#include "Modules/Audio/Public/AudioLowPassFilter.h"
#include "Modules/Audio/Public/AudioManager.h"
#include "Modules/Audio/Public/AudioSampleProvider.h"
#include "Modules/Audio/Public/AudioSpatialData.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/Transform.h"

#include <cmath>

namespace
{
// Passed to CheckFMODResult with the line and the text of the call, so a failure reported from
// here names this unit.
const char* const kUnit = "Modules/Audio/Public/AudioSource";
// The speed of sound the Doppler pitch is computed with, in units per second.
const float kSpeedOfSound = 340.0f;
// Room levels are in hundredths of a decibel, so this is -100 dB. The same scale is behind the
// factor 2000 in CalculateReverbMix.
const int32_t kReverbSilent = -10000;
// Definition flag of a spatializer that applies the distance attenuation itself.
const uint64_t kSpatializerAppliesDistanceAttenuation = 8;

// Passes on failures alone. The line is a parameter because __LINE__ has to be expanded at the
// call, not in here.
void Report(FMOD_RESULT result, int line, const char* callText)
{
    if (result != FMOD_OK)
        CheckFMODResult(result, line, callText, kUnit);
}

// NaN fails both comparisons and comes back unchanged, so a caller that may hold NaN has to test
// for it separately.
float Clamp(float value, float low, float high)
{
    return value < low ? low : (value > high ? high : value);
}

FMOD_VECTOR ToFMOD(const Vector3f& v)
{
    return FMOD_VECTOR{v.x, v.y, v.z};
}

// Sets the gain of the unit's first input connection.
void SetFirstInputGain(FMOD::DSP* dsp, float gain)
{
    FMOD::DSPConnection* connection = nullptr;
    const FMOD_RESULT result = dsp->getInput(0, nullptr, &connection);
    Report(result, __LINE__, "dsp->getInput(0, NULL, &dspCon)");
    // A failed or empty lookup ends here, since there is no connection to set. A gain of 1 leaves
    // the signal entering the unit as it is.
    if (result == FMOD_OK && connection != nullptr)
        Report(connection->setMix(gain), __LINE__, "dspCon->setMix(gain)");
}

// The plug-in's attenuation replaces the source's when its callback answers.
float PluginAttenuation(FMOD::DSP* dsp, const SpatializerData& data, float distance, float attenuation)
{
    // Falls back to the source's own attenuation when there is no callback, no unit or no state,
    // or when the callback returns something other than 0.
    AudioDistanceAttenuationCallback callback = data.distanceAttenuationCallback.load(std::memory_order_relaxed);
    if (callback == nullptr || dsp == nullptr)
        return attenuation;
    void* state = nullptr;
    if (dsp->getUserData(&state) != FMOD_OK || state == nullptr)
        return attenuation;
    // Starts as the source's value, so a callback that returns 0 without writing a result changes
    // nothing.
    float out = attenuation;
    return callback(state, distance, attenuation, &out) == 0 ? out : attenuation;
}
}

// ---- per-update hooks ----

void AudioSource::ResolveVelocityUpdateMode()
{
    // The automatic choice is made once: after it the mode is no longer automatic. Update and
    // FixedUpdate both come through here first, so whichever runs first settles it, and then just
    // one of them updates the channels.
    if (m_VelocityUpdateMode == kVelocityUpdateAuto)
        m_VelocityUpdateMode = GetAutomaticVelocityUpdateMode(GetGameObjectPtr());
}

void AudioSource::Update()
{
    if (m_PlayOnAwakePending)
    {
        // Cleared before Play, so a start that fails is not tried again on the next frame.
        m_PlayOnAwakePending = false;
        // The record is brought up to date before Play, so playback does not start from an old
        // position or volume.
        CalculateChannelParameters();
        Play(0.0);
        if (!IsPlaying())
        {
            // Nothing started, so the source leaves the manager's list and the rest of this update
            // is skipped.
            if (AudioManager* manager = GetAudioManagerIfExists())
                manager->RemoveAudioSource(this);
            return;
        }
    }
    ResolveVelocityUpdateMode();
    if (m_VelocityUpdateMode == kVelocityUpdateDynamic && IsAddedToManager())
        UpdateParameters();
}

void AudioSource::FixedUpdate()
{
    ResolveVelocityUpdateMode();
    // The counterpart of the check in Update: a source in the dynamic mode passes through here
    // without being updated a second time.
    if (m_VelocityUpdateMode == kVelocityUpdateFixed && IsAddedToManager())
        UpdateParameters();
}

void AudioSource::AddPlayableChannel(const SoundChannel& channel)
{
    if (!channel.IsValid())
        return;
    // Grows the storage by doubling, 1, 2, 4 and so on. UpdateParameters clears the array but
    // keeps its capacity, so after the first updates this seldom allocates.
    if (m_PlayableChannels.size() == m_PlayableChannels.capacity())
        m_PlayableChannels.reserve(m_PlayableChannels.capacity() == 0 ? 1 : m_PlayableChannels.capacity() * 2);
    m_PlayableChannels.push_back(channel);
}

// Computes the record once, gathers the channels of the main sound, the one-shots and the sample
// providers, and applies the same record to each of them. Finished one-shots are freed on the way,
// and the effects are then switched according to whether the channels are virtual.
void AudioSource::UpdateParameters()
{
    CalculateChannelParameters();
    if (m_Channel.IsValid())
        AddPlayableChannel(m_Channel);
    else
    {
        // The main sound has ended or never started, so its scheduled times no longer mean
        // anything and the manager must forget them too.
        m_HasScheduledStart = false;
        m_HasScheduledEnd = false;
        if (AudioManager* manager = GetAudioManagerIfExists())
            manager->UnscheduleSource(this);
    }
    for (AudioListNode<OneShot>* node = m_OneShots.First(); node != nullptr;)
    {
        // Fetched first, because the current node may be unlinked and its owner freed below.
        AudioListNode<OneShot>* next = m_OneShots.After(node);
        OneShot* shot = node->owner;
        if (shot->channel.IsValid())
            AddPlayableChannel(shot->channel);
        else
        {
            // The node leaves the list before its owner is destroyed, otherwise the list would
            // point into freed memory. Destructor and free are separate calls here, and the free
            // has to name the Audio label.
            node->Unlink();
            shot->~OneShot();
            KavriFree(shot, kMemAudio);
        }
        node = next;
    }
    // Providers without a valid channel are passed over but stay in the list, unlike finished
    // one-shots.
    for (AudioListNode<AudioSampleProvider>* node = m_SampleProviders.First(); node != nullptr; node = m_SampleProviders.After(node))
        if (node->owner->GetChannel().IsValid())
            AddPlayableChannel(node->owner->GetChannel());
    bool allVirtual = true;
    // The call stands on the left of the && so that every channel gets its parameters; the other
    // way round, the first audible channel would stop the rest from being updated. With no
    // channels at all the result stays true.
    for (const SoundChannel& channel : m_PlayableChannels)
        allVirtual = ApplyParametersToChannel(channel) && allVirtual;
    // The references go, the storage stays for the next update (an allocation per source and
    // frame would cost more than the rest of the update; the array lives under "Audio", not the
    // frame-bound job allocator, which reports storage older than four frames as a leak).
    m_PlayableChannels.clear();
    AudioManager* manager = GetAudioManagerIfExists();
    const bool effectsOff = allVirtual && manager != nullptr && manager->GetVirtualizeEffects();
    // The effects are switched only when the state changes, not on every update. One audible
    // channel is enough to keep them on.
    if (effectsOff != m_AllChannelsVirtual)
    {
        SetEffectsActive(!effectsOff);
        m_AllChannelsVirtual = effectsOff;
    }
    CopyMatricesIntoPluginRecords();
    GameObject* gameObject = GetGameObjectPtr();
    if (gameObject == nullptr)
        return;
    if (Component* component = gameObject->GetComponentOfType(&kTypeRecordAudioLowPassFilter))
    {
        AudioLowPassFilter* lowPass = static_cast<AudioLowPassFilter*>(component);
        const AnimationCurve& curve = lowPass->GetCurve();
        float value = 0.0f;
        // A single key is constant over distance, and a maximum of 0 or less cannot be divided by,
        // so both cases take the first key. An empty curve leaves the value at 0.
        if (curve.GetKeyCount() == 1 || (MaxDistance <= 0.0f && curve.GetKeyCount() > 0))
            value = curve.GetKey(0).value;
        else if (curve.GetKeyCount() > 1)
            value = curve.Evaluate(m_Cache.distance / MaxDistance);
        value = Clamp(value, 0.0f, 1.0f);
        // Maps 0 to 1 onto 10 to 22000 Hz in a straight line: 0.5 gives 0.5 * 21990 + 10 = 11005.
        lowPass->SetDSPCutoff(value * 21990.0f + 10.0f);
    }
}

// ---- the record ----

float AudioSource::CurveValueAtDistance(const AnimationCurve& curve) const
{
    // Looks the curve up at the cached distance divided by the maximum, so 25 of 100 reads the
    // curve at 0.25. Calculate3DAttributes must have run before this. The result is not limited;
    // each caller does that for its own range.
    if (curve.GetKeyCount() == 0)
        return 0.0f;
    if (curve.GetKeyCount() == 1 || MaxDistance <= 0.0f)
        return curve.GetKey(0).value;
    return curve.Evaluate(m_Cache.distance / MaxDistance);
}

// The order matters: the curves need the distance from Calculate3DAttributes, the Doppler pitch
// needs the spatial blend and the relative motion, and the volume needs the attenuation. Changing
// the steps around would mix values of this update with older ones.
void AudioSource::CalculateChannelParameters()
{
    AudioManager* manager = GetAudioManagerIfExists();
    // Just the first listener counts. Without a manager or a listener the steps below use their
    // own fallbacks.
    AudioListenerMember* first = manager != nullptr ? manager->GetFirstListener() : nullptr;
    const AudioListener* listener = first != nullptr ? static_cast<AudioListener*>(first) : nullptr;
    Calculate3DAttributes(listener);
    CalculateSpatialParameters();
    m_Cache.minDistance = MinDistance;
    m_Cache.maxDistance = MaxDistance;
    CalculateReverbMix();
    // Reads the Doppler level the previous computation stored.
    CalculateDopplerPitch(manager);
    // Stored after the Doppler step on purpose of the order above, so a new level first scales the
    // pitch in the next computation.
    m_Cache.dopplerLevel = DopplerLevel;
    CalculateMatrices(listener);
    m_Cache.outputChannelCount = manager != nullptr ? manager->GetSpeakerModeChannelCount() : 2;
    CalculateDistanceAttenuation(manager);
    CalculateVolume();
    m_Cache.mute = Mute;
    m_Cache.priority = Priority;
}

void AudioSource::Calculate3DAttributes(const AudioListener* listener)
{
    GameObject* gameObject = GetGameObjectPtr();
    const Transform* transform = gameObject != nullptr ? gameObject->GetTransform() : nullptr;
    // Without a transform the source stays at its last position, which also makes the velocity
    // derived from positions zero.
    const Vector3f position = transform != nullptr ? transform->GetPosition() : m_Cache.position;
    Vector3f velocity = Vector3f::zero;
    Component* rigidbody = gameObject != nullptr ? gameObject->GetComponentOfType(&kTypeRecordRigidbody) : nullptr;
    PhysicsModuleInterface* physics = GetPhysicsModule();
    // A rigidbody's own velocity is preferred; it needs both the component and the physics module.
    if (rigidbody != nullptr && physics != nullptr)
        velocity = physics->GetRigidbodyVelocity(rigidbody);
    else
    {
        const TimeManager* time = GetTimeManagerIfPresent();
        const float inverseDeltaTime = time != nullptr ? time->GetInvDeltaTime() : 0.0f;
        // Uses the position of the previous computation, so this must come before the cache is
        // overwritten. A move of 0.1 units in a frame of 1/50 s gives 0.1 * 50 = 5 units per
        // second.
        velocity = (position - m_Cache.position) * inverseDeltaTime;
    }
    m_Cache.position = position;
    m_Cache.velocity = velocity;
    if (listener != nullptr)
    {
        const Vector3f listenerPosition = listener->GetPosition();
        const Vector3f offset = position - listenerPosition;
        m_Cache.distance = Magnitude(offset);
        m_Cache.relativeVelocity = velocity - listener->GetVelocity();
        m_Cache.relativePosition = offset;
    }
    else
    {
        m_Cache.distance = 0.0f;
        m_Cache.relativeVelocity = Vector3f::zero;
        // Without a listener the source counts as being at distance 0, so distance rolloff leaves
        // it loud. The unit vector keeps the offset from having zero length, and the zero relative
        // velocity means no Doppler shift.
        m_Cache.relativePosition = Vector3f(0.0f, 0.0f, 1.0f);
    }
}

void AudioSource::CalculateSpatialParameters()
{
    m_Cache.spatialBlendLevel = Clamp(CurveValueAtDistance(panLevelCustomCurve), 0.0f, 1.0f);
    m_Cache.stereoPan = Clamp(Pan2D, -1.0f, 1.0f);
    // The curve holds a fraction of a full circle, so 0.5 becomes 180 degrees.
    m_Cache.spread = Clamp(CurveValueAtDistance(spreadCustomCurve), 0.0f, 1.0f) * 360.0f;
}

void AudioSource::CalculateReverbMix()
{
    // Bypassing wins over the curve, which is then not even evaluated.
    if (BypassReverbZones)
    {
        m_Cache.reverbZoneMix = 0.0f;
        m_Cache.reverbLevel = kReverbSilent;
        return;
    }
    const float mix = CurveValueAtDistance(reverbZoneMixCustomCurve);
    if (mix < 0.0f)
    {
        m_Cache.reverbZoneMix = 0.0f;
        m_Cache.reverbLevel = kReverbSilent;
    }
    else if (mix > 1.1f)
    {
        m_Cache.reverbZoneMix = 1.1f;
        // Above 1 the scale is linear instead of logarithmic, so the top mix of 1.1 adds 1000,
        // which is +10 dB.
        m_Cache.reverbLevel = int32_t((1.1f - 1.0f) * 10000.0f);
    }
    else if (mix > 1.0f)
    {
        m_Cache.reverbZoneMix = mix;
        m_Cache.reverbLevel = int32_t((mix - 1.0f) * 10000.0f);
    }
    else if (mix > 0.0f)
    {
        m_Cache.reverbZoneMix = mix;
        // Turns an amplitude into hundredths of a decibel: a mix of 1 gives 0, 0.5 gives about
        // -602 and 0.1 gives -2000.
        m_Cache.reverbLevel = int32_t(std::log10(mix) * 2000.0f);
    }
    else
    {
        m_Cache.reverbZoneMix = mix;
        // A mix of exactly 0 needs its own case, because its logarithm is minus infinity and has
        // no integer value.
        m_Cache.reverbLevel = kReverbSilent;
    }
}

void AudioSource::CalculateDopplerPitch(const AudioManager* manager)
{
    // A source without Doppler or without any 3D share keeps its pitch. Written as negated
    // comparisons, so NaN ends up here as well.
    if (!(DopplerLevel > 0.0f) || !(m_Cache.spatialBlendLevel > 0.0f))
    {
        m_Cache.dopplerPitch = 1.0f;
        return;
    }
    const float length = Magnitude(m_Cache.relativePosition);
    // Positive while source and listener move apart.
    const float speed = length > 0.0f ? Dot(m_Cache.relativeVelocity, m_Cache.relativePosition) / length : 0.0f;
    const float dopplerFactor = manager != nullptr ? manager->GetDopplerFactor() : 1.0f;
    // Moving apart at 34 units per second with factor and level 1 gives (340 - 34) / 340 = 0.9, a
    // lower pitch; approaching gives more than 1.
    const float a = (kSpeedOfSound - dopplerFactor * m_Cache.dopplerLevel * speed) / kSpeedOfSound;
    const float blend = m_Cache.spatialBlendLevel;
    // Blends between no shift and the full shift: 0.9 at a blend of 0.5 becomes 0.95. The lower
    // limit keeps the shifted part positive when the source recedes faster than sound.
    m_Cache.dopplerPitch = 1.0f - blend + std::max(0.000001f, a) * blend;
}

void AudioSource::CalculateMatrices(const AudioListener* listener)
{
    GameObject* gameObject = GetGameObjectPtr();
    const Transform* transform = gameObject != nullptr ? gameObject->GetTransform() : nullptr;
    // An object without a transform is treated as standing at the origin without rotation or
    // scale.
    m_Cache.sourceMatrix = transform != nullptr ? transform->GetLocalToWorldMatrix() : Matrix4x4f::identity;
    if (listener != nullptr)
        m_Cache.listenerMatrix = listener->GetListenerMatrix();
    else
        m_Cache.listenerMatrix = m_Cache.sourceMatrix;
}

float AudioSource::CalculateRolloffAttenuation(float distance) const
{
    // For callers without a manager at hand; it looks the manager up and uses the same
    // calculation.
    return CalculateRolloffAttenuation(distance, GetAudioManagerIfExists());
}

// Takes the distance as an argument instead of the cached one, so a gain can be asked for at other
// distances too. The result lies between 0 and 1 in each mode.
float AudioSource::CalculateRolloffAttenuation(float distance, const AudioManager* manager) const
{
    const float minimum = MinDistance;
    const float maximum = MaxDistance;
    float gain = 1.0f;
    switch (rolloffMode)
    {
    case kRolloffLogarithmic:
    {
        const float rolloffScale = manager != nullptr ? manager->GetRolloffScale() : 1.0f;
        // Scales just the stretch beyond the minimum: with a minimum of 1, a distance of 3 and a
        // scale of 2 the distance becomes 1 + 2 * 2 = 5, and the gain 0.2.
        if (minimum < distance && rolloffScale != 1.0f)
            distance = minimum + rolloffScale * (distance - minimum);
        // Inside the minimum distance this exceeds 1 and is limited at the end. The lower bound
        // prevents a division by zero when the source is on the listener.
        gain = minimum / std::max(0.000001f, distance);
        break;
    }
    case kRolloffLinear:
        // With a range of 1 to 11, a distance of 6 gives 5 / 10 = 0.5. Past the maximum the value
        // turns negative and is limited to 0; an empty range gives full gain instead of a division
        // by zero.
        gain = maximum - minimum <= 0.0f ? 1.0f : (maximum - distance) / (maximum - minimum);
        break;
    case kRolloffCustom:
        // The curve's times are normalised, so the distance is divided by the maximum before the
        // lookup.
        gain = maximum <= 0.0f ? 1.0f : rolloffCustomCurve.Evaluate(distance / maximum);
        break;
    default: gain = 1.0f; break;
    }
    // Distances or curve values that are not numbers (a damaged file) would carry NaN into the
    // mix through the rolloff callback: such a source is heard unattenuated.
    if (std::isnan(gain))
        return 1.0f;
    return Clamp(gain, 0.0f, 1.0f);
}

void AudioSource::CalculateDistanceAttenuation(const AudioManager* manager)
{
    float attenuation = CalculateRolloffAttenuation(m_Cache.distance, manager);
    // A spatializer may replace the rolloff through its callback, which gets the computed value as
    // its input.
    if (m_SpatializerDSP != nullptr && m_SpatializerData != nullptr)
        attenuation = PluginAttenuation(m_SpatializerDSP, *m_SpatializerData, m_Cache.distance, attenuation);
    m_Cache.distanceAttenuation = attenuation;
}

void AudioSource::CalculateVolume()
{
    float volume = m_Volume;
    float audibility = 1.0f;
    if (m_SpatializerDSP != nullptr && m_SpatializerData != nullptr)
    {
        const float spatialBlend = m_SpatializerData->spatialBlend.load(std::memory_order_relaxed);
        // The blend decides how much of the attenuation applies: 0.25 at a blend of 0.5 gives 1 -
        // 0.75 * 0.5 = 0.625, and a blend of 0 gives 1.
        const float scaled = 1.0f + (m_Cache.distanceAttenuation - 1.0f) * spatialBlend;
        void* state = nullptr;
        const AudioEffectState* effect = nullptr;
        if (m_SpatializerDSP->getUserData(&state) == FMOD_OK && state != nullptr)
            effect = static_cast<const AudioEffectState*>(state);
        const AudioEffectDefinition* definition = effect != nullptr && effect->descriptor != nullptr ? AudioEffectDefinitionOf(effect->descriptor) : nullptr;
        if (definition != nullptr && (definition->flags & kSpatializerAppliesDistanceAttenuation) != 0)
        {
            // The plug-in attenuates the sound itself, so the signal goes in at full level and
            // just the audibility factor carries the distance. Scaling here as well would
            // attenuate twice.
            SetFirstInputGain(m_SpatializerDSP, 1.0f);
            audibility = scaled;
        }
        else if (SpatializePostEffects && !BypassEffects)
        {
            // Here the attenuation is applied at the spatializer's input, and the audibility
            // factor accounts for a loss that the channel volume does not show.
            SetFirstInputGain(m_SpatializerDSP, scaled);
            audibility = scaled;
        }
        else
        {
            // Set back to 1, because an earlier update may have left the gain of the branch above.
            // The attenuation goes into the channel volume instead.
            SetFirstInputGain(m_SpatializerDSP, 1.0f);
            volume *= scaled;
        }
    }
    // Set on each computation, also without a spatializer, so a factor from an earlier setup does
    // not linger.
    if (m_dryGroup != nullptr)
        Report(m_dryGroup->setAudibilityFactor(audibility), __LINE__, "m_dryGroup->setAudibilityFactor(audibilityFactor)");
    m_Cache.volume = volume;
}

// ---- applying the record to one channel ----

bool AudioSource::ApplyParametersToChannel(const SoundChannel& handle)
{
    // A channel that is gone counts as virtual, so it does not keep the source's effects running.
    SoundChannelInstance* channel = handle.GetInstance();
    if (channel == nullptr)
        return true;
    const bool spatialized = m_SpatializerDSP != nullptr && m_SpatializerData != nullptr;
    const bool decoded = channel->m_PluginDSP != nullptr && m_AmbisonicData != nullptr;
    // When a plug-in takes care of the distance, the channel's own factor is 1 so the attenuation
    // is not applied twice.
    channel->m_DistanceAttenuation.store(spatialized || decoded ? 1.0f : m_Cache.distanceAttenuation, std::memory_order_relaxed);
    if (decoded)
    {
        const float attenuation = PluginAttenuation(channel->m_PluginDSP, m_AmbisonicData->spatial, m_Cache.distance, m_Cache.distanceAttenuation);
        const float blend = m_AmbisonicData->spatial.spatialBlend.load(std::memory_order_relaxed);
        // Weighted by the blend in the same way as in CalculateVolume, and multiplied into the
        // volume further down.
        channel->m_AmbisonicAttenuation = 1.0f + (attenuation - 1.0f) * blend;
    }
    const FMOD_VECTOR position = ToFMOD(m_Cache.position);
    const FMOD_VECTOR velocity = ToFMOD(m_Cache.velocity);
    channel->set3DAttributes(&position, &velocity);
    if (m_SpatializerDSP != nullptr || channel->m_PluginDSP != nullptr)
    {
        // The plug-in does the panning, so the channel is kept flat and centred; otherwise the
        // sound would be positioned twice.
        channel->set3DPanLevel(0.0f);
        channel->setPan(0.0f);
    }
    else
    {
        channel->set3DPanLevel(m_Cache.spatialBlendLevel);
        channel->set3DSpread(m_Cache.spread);
        channel->setPan(m_Cache.stereoPan);
    }
    // Both plug-in records get the same values, and a source may have either, both or neither of
    // them.
    for (SpatializerData* data : {m_SpatializerData, m_AmbisonicData != nullptr ? &m_AmbisonicData->spatial : nullptr})
        if (data != nullptr)
        {
            data->spatialBlend.store(m_Cache.spatialBlendLevel, std::memory_order_relaxed);
            data->spread.store(m_Cache.spread, std::memory_order_relaxed);
            data->stereoPan.store(m_Cache.stereoPan, std::memory_order_relaxed);
        }
    channel->set3DMinMaxDistance(m_Cache.minDistance, m_Cache.maxDistance);
    FMOD_REVERB_CHANNELPROPERTIES properties = {0, 0, 0, 0};
    // Read first so that writing the structure back changes Room and leaves the other members as
    // they were.
    channel->getReverbProperties(&properties);
    if (m_SpatializerData != nullptr || m_AmbisonicData != nullptr)
    {
        // The plug-in mixes the reverb itself.
        if (m_SpatializerData != nullptr)
            m_SpatializerData->reverbZoneMix.store(m_Cache.reverbZoneMix, std::memory_order_relaxed);
        if (m_AmbisonicData != nullptr)
            m_AmbisonicData->spatial.reverbZoneMix.store(m_Cache.reverbZoneMix, std::memory_order_relaxed);
        properties.Room = kReverbSilent;
    }
    else
        properties.Room = m_Cache.reverbLevel;
    channel->setReverbProperties(&properties);
    // The field has to be set before UpdatePitch, which works the new factor into the channel's
    // pitch.
    channel->m_DopplerPitch = m_Cache.dopplerPitch;
    channel->UpdatePitch();
    // Lets the channel notice a changed rolloff curve, since SetCustomCurve raises this counter
    // when the curve differs.
    channel->ApplyRefreshCounter(m_Cache.m_RefreshCounter);
    channel->m_Volume = decoded ? m_Cache.volume * channel->m_AmbisonicAttenuation : m_Cache.volume;
    channel->UpdateVolume();
    channel->setMute(m_Cache.mute);
    channel->setPriority(m_Cache.priority);
    bool isVirtual = true;
    // The instance is looked up again because the channel may have ended during the calls above,
    // and the old pointer would then be stale.
    SoundChannelInstance* live = handle.GetInstance();
    if (live == nullptr)
    {
        CheckFMODResult(FMOD_ERR_INVALID_HANDLE, __LINE__, "channel->isVirtual(&isVirtual)", kUnit);
        // The same answer as for a channel that was gone at the start: it does not count as
        // audible.
        return true;
    }
    live->isVirtual(&isVirtual);
    return isVirtual;
}
