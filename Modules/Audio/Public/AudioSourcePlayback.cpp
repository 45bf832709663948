// AudioSource playback: the main channel from the clip (or a script filter played as generator),
// one-shots, delayed and scheduled starts and ends on the DSP clock with pause shifts, the play
// position, output and spectrum data, and the source's load, enable, disable and release steps.
#include "Modules/Audio/Public/AudioSource.h"

#include "Modules/Audio/AudioScriptingClasses.h"
#include "Modules/Audio/Kit/AudioKit.h"
#include "Modules/Audio/Public/AudioClip.h"
#include "Modules/Audio/Public/AudioCustomFilter.h"
#include "Modules/Audio/Public/AudioFilter.h"
#include "Modules/Audio/Public/AudioKitResult.h"
#include "Modules/Audio/Public/AudioManager.h"
#include "Modules/Audio/Public/AudioSampleProvider.h"
#include "Modules/Audio/Public/AudioSpatialData.h"
#include "Modules/Audio/Public/AudioWarnings.h"
#include "Modules/Audio/Public/MoviePlayback.h"
#include "Modules/Audio/Public/SaturatingConversions.h"
#include "Modules/Audio/Public/sound/WeakTargetBlock.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Mono/Manager/MonoBehaviour.h"
#include "Runtime/Mono/Manager/ScriptingWrappers.h"
#include "Runtime/Objects/AwakeFromLoadQueue.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Utilities/Format.h"

#include <cstring>
#include <new>

namespace
{
const char* const kUnit = "Modules/Audio/Public/AudioSource";
const char kAmbisonicPlayWarning[] = "Playing an ambisonic audio clip on a spatialized audio source is not expected. Spatialization, distance attenuation, and SetSpatializerFloat script calls may not work as expected.";
const char kAmbisonicOneShotWarning[] = "Playing an ambisonic audio clip on a spatialized audio source is not expected. Spatialization, distance attenuation, and SetSpatializerFloat script calls will not work as expected.";
const char kDisabledWarning[] = "Can not play a disabled audio source";

// Passes failures on and returns nothing, so the steps after a failed FMOD call still run.
void Report(FMOD_RESULT result, int line, const char* callText)
{
    if (result != FMOD_OK)
        CheckFMODResult(result, line, callText, kUnit);
}

// A missing manager counts as off. Play and PlayOneShot test this first, which is why they can use
// GetAudioManager() later without a check.
bool AudioIsOff()
{
    const AudioManager* manager = GetAudioManagerIfExists();
    return manager == nullptr || manager->IsAudioDisabled();
}

// Starts a load from any state other than loaded or loading, so a clip whose earlier load failed
// is asked again at the next play.
void LoadClipDataIfNeeded(AudioClip* clip)
{
    if (clip != nullptr && clip->GetLoadState() != SoundHandleShared::kLoadStateLoaded && clip->GetLoadState() != SoundHandleShared::kLoadStateLoading)
        clip->LoadAudioData();
}

// The mixer's output rate, which turns seconds into DSP clock ticks. It is 0 when there is no FMOD
// system.
int SoftwareRate()
{
    AudioManager* manager = GetAudioManagerIfExists();
    FMOD::System* system = manager != nullptr ? manager->GetFMODSystem() : nullptr;
    int rate = 0;
    if (system != nullptr)
        Report(system->getSoftwareFormat(&rate, nullptr, nullptr, nullptr, nullptr, nullptr), __LINE__,
            "GetAudioManager().GetFMODSystem()->getSoftwareFormat(&samplerate, NULL, NULL, NULL, NULL, NULL)");
    return rate;
}
}

// ---- helpers ----

void AudioSource::StopAndForget(SoundChannel& channel)
{
    if (SoundChannelInstance* instance = channel.GetInstance())
    {
        // The block is retained before Stop, because stopping may give up the instance's own
        // reference and the block is still needed afterwards.
        WeakTargetBlock* block = instance->GetHandleBlock();
        if (block != nullptr)
            block->Retain();
        instance->Stop();
        // Every other handle to the same channel object turns empty too.
        if (block != nullptr)
        {
            block->ClearTarget();
            block->Release();
        }
    }
    channel = SoundChannel();
}

// Ends generator mode. The unit leaves its chain, the script filter is told that no source plays
// it, and the pointer is cleared. From then on ApplyFilters treats the unit as an ordinary filter
// again.
void AudioSource::StopPlayingDSP()
{
    if (m_PlayingDSP == nullptr)
        return;
    Report(m_PlayingDSP->remove(), __LINE__, "m_PlayingDSP->remove()");
    // The unit's user data holds its AudioCustomFilter. The pointer starts as null so that a
    // failed query skips the call below.
    void* filter = nullptr;
    Report(m_PlayingDSP->getUserData(&filter), __LINE__, "m_PlayingDSP->getUserData((void**)&filter)");
    if (filter != nullptr)
        static_cast<AudioCustomFilter*>(filter)->SetPlayingSource(nullptr);
    m_PlayingDSP = nullptr;
}

void AudioSource::InvokeOnAudioSourcePlay()
{
    // Tested first so that no scripting wrapper is created when there is nothing to invoke.
    if (GetAudioScriptingClasses().invokeOnAudioSourcePlay == nullptr)
        return;
    ::InvokeOnAudioSourcePlay(GetOrCreateScriptingWrapper(this));
}

// Hands the cached matrices to the spatializer and ambisonic records. Play and PlayOneShot call it
// after the parameters have been applied, so the records get the values in the cache at that
// point.
void AudioSource::CopyMatricesIntoPluginRecords()
{
    if (m_SpatializerData != nullptr)
        m_SpatializerData->PublishMatrices(m_Cache.listenerMatrix, m_Cache.sourceMatrix);
    if (m_AmbisonicData != nullptr)
    {
        m_AmbisonicData->spatial.PublishMatrices(m_Cache.listenerMatrix, m_Cache.sourceMatrix);
        // The relaxed store makes the count itself atomic but gives no order relative to the
        // matrices, so a reader must not infer one from the other.
        m_AmbisonicData->outputChannelCount.store(m_Cache.outputChannelCount, std::memory_order_relaxed);
    }
}

// ---- play ----

void AudioSource::Play(double delay)
{
    // Play has two outcomes for an existing channel: a paused one resumes, any other is stopped
    // and replaced. A new channel comes from the clip or, without a clip, from a script filter
    // used as generator. Both kinds then share the final steps, which set the parameters and let
    // the manager start the channel.
    if (AudioIsOff())
        return;
    if (!IsAddedToManager())
    {
        AudioWarning(kDisabledWarning, GetInstanceID());
        return;
    }
    AudioClip* clip = GetClip();
    if (clip != nullptr && clip->m_Ambisonic && Spatialize)
        AudioWarning(kAmbisonicPlayWarning, GetInstanceID());
    // The groups come first, since both the resumed and the new channel are put into m_dryGroup.
    SetupGroups();
    LoadClipDataIfNeeded(clip);

    if (SoundChannelInstance* channel = m_Channel.GetInstance())
    {
        channel->setChannelGroup(m_dryGroup);
        // A channel paused by the source resumes; one still waiting for its scheduled start is
        // replaced like a playing one, so that the last Play of a frame decides.
        if (channel->m_Paused && !m_ScheduledNode.IsLinked())
        {
            // Resuming keeps the channel and its play position, and the delay argument has no
            // effect on this path.
            ApplyAllParameters();
            ApplyParametersToChannel(m_Channel);
            CopyMatricesIntoPluginRecords();
            // Has to be cleared before UpdatePauseState, which copies it into the channel.
            m_SourcePaused = false;
            UpdatePauseState();
            return;
        }
        m_PlayOnAwakePending = false;
        // Left set, these flags would make the next UpdatePauseState shift delays on a new channel
        // that was never scheduled.
        m_HasScheduledStart = false;
        m_HasScheduledEnd = false;
        StopAndForget(m_Channel);
        StopPlayingDSP();
        // Takes the filters out when nothing else of this source is playing. ApplyFilters puts
        // them back once the new channel exists.
        ReleaseFilterDSPsIfIdle(false);
    }

    if (clip != nullptr)
    {
        m_Channel = clip->CreateChannel(true, 0, 0);
        if (m_Channel.IsValid())
            clip->m_ChannelCount.fetch_add(1, std::memory_order_relaxed);
        // A movie clip plays through the sound of the clip instead, and the movie is given that
        // channel. If there is no valid sound, m_Channel stays empty after StopAndForget and
        // nothing is scheduled.
        if (MoviePlayback* movie = clip->PeekMoviePlayback())
        {
            StopAndForget(m_Channel);
            SoundHandle handle = clip->GetOrCreateSound();
            if (handle.IsValid())
            {
                m_Channel = handle.CreateChannel(m_SourcePaused);
                movie->SetAudioChannel(m_Channel);
            }
        }
    }
    else
    {
        // Generator mode: the first filter of the game object, when it is a script's.
        dynamic_array<FMOD::DSP*> filters(kMemTempAlloc);
        // Units are created here if needed, since a script filter may not have been used before.
        GetFilterDSPs(filters, true);
        if (!filters.empty())
        {
            FMOD::DSP* dsp = filters[0];
            // Only the first unit counts. A built-in filter ahead of a script filter therefore
            // leads to the warning, even though a playable filter follows.
            AudioCustomFilter* filter = GetCustomFilterOfDSP(dsp);
            if (filter == nullptr)
            {
                GameObject* gameObject = GetGameObjectPtr();
                const EngineString text = Format("Only custom filters can be played. Please add a custom filter or an audioclip to the audiosource (%s).",
                    gameObject != nullptr ? gameObject->GetName() : "");
                AudioWarning(text.c_str(), 0);
            }
            else if (filter->GetListener() != nullptr)
            {
                // A script filter has a single unit, which cannot serve the listener and a source
                // at once. This return also skips the play notification at the end.
                AudioWarning("GameObject has both an AudioSource and an AudioListener attached. While built-in filters like lowpass are instantiated separately, the custom script DSP filter components may only be used by either the AudioSource or AudioListener at a time. In this case it was attached to the AudioListener first, so it remains connected to this.",
                    GetInstanceID());
                return;
            }
            else
            {
                filter->SetPlayingSource(this);
                // Must be set before ApplyFilters runs below, which would otherwise insert the
                // generator into the wet group as an effect.
                m_PlayingDSP = dsp;
                // The unit may still sit in a filter chain from earlier, so it is taken out before
                // it is played as a sound.
                Report(m_PlayingDSP->remove(), __LINE__, "m_PlayingDSP->remove()");
                FMOD::System* system = GetAudioManager().GetFMODSystem();
                FMOD::Channel* fmodChannel = nullptr;
                // Started paused, so that mode, frequency, routing and parameters are in place
                // before the first sample is heard.
                const FMOD_RESULT played = system->playDSP(FMOD_CHANNEL_FREE, m_PlayingDSP, true, &fmodChannel);
                // Running out of channels is reported as a warning, other failures as an error
                // with FMOD's text.
                if (played == FMOD_ERR_CHANNEL_ALLOC)
                {
                    AudioWarning("Ran out of virtual channels. Sound will not be played.", GetInstanceID());
                    return;
                }
                if (played != FMOD_OK || fmodChannel == nullptr)
                {
                    const EngineString text = Format("Sound could not be played. FMOD Error: %s", FMOD_ErrorString(played));
                    AudioError(text.c_str(), GetInstanceID());
                    return;
                }
                Report(fmodChannel->setMode(FMOD_SOFTWARE | FMOD_3D | FMOD_LOOP_NORMAL), __LINE__, "fmodChannel->setMode(mode)");
                const int rate = SoftwareRate();
                // The generator runs at the mixer's own rate, so at normal pitch its output needs
                // no resampling.
                Report(fmodChannel->setFrequency(float(rate)), __LINE__, "fmodChannel->setFrequency(samplerate)");
                // A generator has no sound behind it, hence the empty handle. If the wrapper
                // cannot be made, the FMOD channel is stopped at once, since nothing would hold it
                // any more.
                m_Channel = SoundChannel::Create(SoundHandle(), true);
                if (SoundChannelInstance* instance = m_Channel.GetInstance())
                    instance->SetFMODChannel(fmodChannel);
                else
                    fmodChannel->stop();
            }
        }
    }

    if (m_Channel.IsValid())
    {
        SoundChannelInstance* channel = m_Channel.GetInstance();
        channel->setChannelGroup(m_dryGroup);
        // The decoder is set up before the manager schedules the channel, so the stored parameters
        // apply from the start.
        if (clip != nullptr && clip->m_Ambisonic)
            SetupAmbisonicDecoder(m_Channel);
        if (m_wetGroup != nullptr)
            ApplyFilters();
        ApplyAllParameters();
        ApplyParametersToChannel(m_Channel);
        CopyMatricesIntoPluginRecords();
        m_SourcePaused = false;
        // The handle is resolved again here instead of reusing the pointer from before the
        // parameter steps. The position is the one last stored by SetTime or SetTimeSamples, so a
        // seek made before Play takes effect.
        if (SoundChannelInstance* live = m_Channel.GetInstance())
            live->SetPositionPCM(m_SamplePosition);
        // The channel is not started here: the manager does that, now or after the delay.
        GetAudioManager().ScheduleSource(this, delay);
    }
    // Also reached when no channel could be made, for example without a clip and without filters.
    InvokeOnAudioSourcePlay();
}

// Plays the clip on a channel of its own beside the main one, so overlapping shots do not cut each
// other off. The record lives in m_OneShots and is freed by its owner. The source's own clip,
// m_Channel and m_SamplePosition are not changed.
void AudioSource::PlayOneShot(AudioClip& clip, float volumeScale)
{
    if (AudioIsOff())
        return;
    if (!IsAddedToManager())
    {
        AudioWarning(kDisabledWarning, GetInstanceID());
        return;
    }
    if (clip.m_Ambisonic && Spatialize)
        AudioWarning(kAmbisonicOneShotWarning, GetInstanceID());
    SetupGroups();
    LoadClipDataIfNeeded(&clip);
    // Raw memory with placement new, so whoever takes the shot out of the list must call the
    // destructor and then free it.
    void* memory = KavriMallocAligned(sizeof(OneShot), kMemAudio, 16, __FILE__, __LINE__);
    if (memory == nullptr)
        return;
    OneShot* shot = new (memory) OneShot();
    shot->channel = clip.CreateChannel(true, 0, 0);
    SoundChannelInstance* channel = shot->channel.GetInstance();
    if (channel == nullptr)
    {
        // The shot is not linked yet, so no other code would find and free it.
        shot->~OneShot();
        KavriFree(shot, kMemAudio);
        return;
    }
    clip.m_ChannelCount.fetch_add(1, std::memory_order_relaxed);
    channel->m_ChannelFlags |= kSoundChannelOneShot;
    // Set before UpdateVolume so that the scale is already there when the volume is worked out.
    channel->m_OneShotVolumeScale = volumeScale;
    channel->UpdateVolume();
    channel->SetLoop(false);
    if (clip.m_Ambisonic)
        SetupAmbisonicDecoder(shot->channel);
    if (m_wetGroup != nullptr)
        ApplyFilters();
    // The shot starts at the game object's position, or at the origin when there is no transform.
    // No velocity is passed.
    if (SoundChannelInstance* live = shot->channel.GetInstance())
    {
        live->setChannelGroup(m_dryGroup);
        const Transform* transform = GetGameObjectPtr() != nullptr ? GetGameObjectPtr()->GetTransform() : nullptr;
        const Vector3f position = transform != nullptr ? transform->GetPosition() : Vector3f::zero;
        const FMOD_VECTOR pos = {position.x, position.y, position.z};
        live->set3DAttributes(&pos, nullptr);
    }
    // Linked before the calls below, because UpdatePauseState reaches one-shots through this list
    // alone and would otherwise miss the new one.
    m_OneShots.PushBack(shot->node);
    ApplyAllParameters();
    ApplyParametersToChannel(shot->channel);
    CopyMatricesIntoPluginRecords();
    // The counterpart is in ReleaseFilterDSPsIfIdle, which removes the source from the manager
    // once nothing plays.
    GetAudioManager().AddAudioSource(this);
    // The pause flag belongs to the whole source, so playing a one-shot on a paused source also
    // resumes its main channel.
    m_SourcePaused = false;
    UpdatePauseState();
    InvokeOnAudioSourcePlay();
}

// Ends the main channel and, on request, the one-shots. Shots that are left playing keep the
// source from being idle, so the filters stay in the chain for them.
void AudioSource::Stop(bool stopOneShots)
{
    m_PlayOnAwakePending = false;
    m_HasScheduledStart = false;
    m_HasScheduledEnd = false;
    StopAndForget(m_Channel);
    if (stopOneShots)
    {
        // The head is read anew each round, since the node is part of the shot that is destroyed.
        // It has to be unlinked before that, or the list would point into freed memory.
        while (AudioListNode<OneShot>* node = m_OneShots.First())
        {
            OneShot* shot = node->owner;
            if (SoundChannelInstance* channel = shot->channel.GetInstance())
                channel->Stop();
            node->Unlink();
            shot->~OneShot();
            KavriFree(shot, kMemAudio);
        }
    }
    StopPlayingDSP();
    // Comes last because it looks at m_Channel and m_OneShots to decide whether the source is
    // idle.
    ReleaseFilterDSPsIfIdle(false);
}

// ---- pause ----

void AudioSource::Pause()
{
    // The source's own pause is kept apart from the listener's. UpdatePauseState combines the two,
    // so ending one does not end the other.
    m_SourcePaused = true;
    UpdatePauseState();
}

void AudioSource::UnPause()
{
    m_SourcePaused = false;
    UpdatePauseState();
}

// Works out one pause state and gives it to the main channel and all one-shots. A pause by the
// manager comes first, and otherwise the source's own flag decides. Only the manager's pause is
// timed, so that scheduled starts and ends can be moved by its length.
void AudioSource::UpdatePauseState()
{
    AudioManager* manager = GetAudioManagerIfExists();
    if (manager == nullptr)
        return;
    bool paused = false;
    if (manager->IsPausedFor(m_IgnoreListenerPause))
    {
        // Zero means that no such pause is running. Later calls during the same pause keep the
        // first clock value, so the whole length is counted.
        if (m_PauseDSPClock == 0)
            m_PauseDSPClock = manager->GetDSPClock();
        paused = true;
    }
    else
    {
        paused = m_SourcePaused;
        if (m_PauseDSPClock != 0)
        {
            // Paused at clock 48000 and resumed at 96000, the delays move by 48000 ticks. A start
            // planned for 60000 becomes 108000 and is still 12000 ticks ahead, as it was when the
            // pause began.
            if (m_HasScheduledStart || m_HasScheduledEnd)
                ShiftScheduledDelays(manager->GetDSPClock() - m_PauseDSPClock);
            m_PauseDSPClock = 0;
        }
    }
    if (SoundChannelInstance* channel = m_Channel.GetInstance())
    {
        channel->m_Paused = paused;
        channel->UpdatePauseState();
    }
    for (AudioListNode<OneShot>* node = m_OneShots.First(); node != nullptr; node = m_OneShots.After(node))
        if (SoundChannelInstance* channel = node->owner->channel.GetInstance())
        {
            channel->m_Paused = paused;
            channel->UpdatePauseState();
        }
}

// Moves the scheduled start and end of the main channel, each only if it was set. One-shots have
// no such times. Without a channel nothing happens.
void AudioSource::ShiftScheduledDelays(uint64_t ticks)
{
    SoundChannelInstance* channel = m_Channel.GetInstance();
    if (channel == nullptr)
        return;
    const FMOD_DELAYTYPE types[2] = {FMOD_DELAYTYPE_DSPCLOCK_START, FMOD_DELAYTYPE_DSPCLOCK_END};
    const bool wanted[2] = {m_HasScheduledStart, m_HasScheduledEnd};
    for (int i = 0; i < 2; ++i)
    {
        if (!wanted[i])
            continue;
        uint32_t hi = 0;
        uint32_t lo = 0;
        channel->getDelay(types[i], &hi, &lo);
        // The sum carries from the low word into the high one.
        const uint64_t shifted = ((uint64_t(hi) << 32) | lo) + ticks;
        // With a high word of 0, a low word of 0xFFFFFFFF and one tick added, the new words are 1
        // and 0. Adding to the low word alone would put the time far back.
        channel->setDelay(types[i], Kavri_HiWord(shifted), Kavri_LoWord(shifted));
    }
}

// Needs an existing channel, so it has an effect only after Play has made one. Otherwise the time
// is dropped and not remembered.
void AudioSource::SetScheduledStartTime(double time)
{
    SoundChannelInstance* channel = m_Channel.GetInstance();
    if (channel == nullptr)
        return;
    // Tells UpdatePauseState that this delay has to move along when a listener pause ends.
    m_HasScheduledStart = true;
    // The time becomes ticks at the mixer's rate: 2.0 seconds at 48000 Hz give 96000, to which the
    // manager's paused clock is added.
    const uint64_t clock = SaturatingTruncateToUInt64(time * double(SoftwareRate())) + GetAudioManager().GetPausedDSPClock();
    channel->setDelay(FMOD_DELAYTYPE_DSPCLOCK_START, Kavri_HiWord(clock), Kavri_LoWord(clock));
}

// Works like the start time but with its own flag, so an end can be set without a start.
void AudioSource::SetScheduledEndTime(double time)
{
    SoundChannelInstance* channel = m_Channel.GetInstance();
    if (channel == nullptr)
        return;
    m_HasScheduledEnd = true;
    const uint64_t clock = SaturatingTruncateToUInt64(time * double(SoftwareRate())) + GetAudioManager().GetPausedDSPClock();
    channel->setDelay(FMOD_DELAYTYPE_DSPCLOCK_END, Kavri_HiWord(clock), Kavri_LoWord(clock));
}

// A source waiting for its scheduled start, or one with one-shots left, counts as playing unless
// the source itself is paused. A listener pause does not change that. For the main channel
// m_Paused is tested, which includes the listener pause.
bool AudioSource::IsPlaying()
{
    if (m_ScheduledNode.IsLinked() && !m_SourcePaused)
        return true;
    if (!m_OneShots.Empty() && !m_SourcePaused)
        return true;
    SoundChannelInstance* channel = m_Channel.GetInstance();
    if (channel == nullptr || channel->m_Paused)
        return false;
    bool playing = false;
    if (channel->isPlaying(&playing) == FMOD_OK && playing)
        return true;
    // Waiting for its sound to finish loading counts as playing.
    return channel->m_PendingNode.IsLinked();
}

// ---- position and data ----

uint32_t AudioSource::GetTimeSamples()
{
    // Without a channel, or when its position cannot be read, the stored start position is
    // returned.
    SoundChannelInstance* channel = m_Channel.GetInstance();
    if (channel == nullptr)
        return m_SamplePosition;
    uint32_t position = 0;
    if (channel->GetPositionPCM(&position) != FMOD_OK)
        return m_SamplePosition;
    return position;
}

void AudioSource::SetTimeSamples(uint32_t samples)
{
    if (SoundChannelInstance* channel = m_Channel.GetInstance())
        channel->SetPositionPCM(samples);
    // Stored even without a channel, since Play begins at this position.
    m_SamplePosition = samples;
}

// Gives 0 without a clip or channel, even if a start position is stored, unlike GetTimeSamples.
// Sample 22050 of a clip at 44100 Hz gives 0.5 seconds.
float AudioSource::GetTime()
{
    const AudioClip* clip = GetClip();
    if (clip == nullptr)
        return 0.0f;
    const float frequency = float(clip->GetFrequency());
    // The frequency is the divisor below, so zero has to be caught here.
    if (frequency == 0.0f || !m_Channel.IsValid())
        return 0.0f;
    return float(GetTimeSamples()) / frequency;
}

// 1.5 seconds of a clip at 44100 Hz become sample 66150. Without a clip there is no rate to
// convert with, so the stored position goes back to 0.
void AudioSource::SetTime(float seconds)
{
    AudioClip* clip = GetClip();
    const uint32_t position = clip != nullptr ? SaturatingTruncateToUInt32(seconds * float(clip->GetFrequency())) : 0u;
    if (clip != nullptr)
        if (SoundChannelInstance* channel = m_Channel.GetInstance())
            channel->SetPositionPCM(position);
    m_SamplePosition = position;
}

void AudioSource::SetClip(AudioClip* clip)
{
    const int32_t id = clip != nullptr ? clip->GetInstanceID() : 0;
    // Setting the same clip again returns before Stop, so it does not interrupt playback. Null has
    // the ID 0.
    if (id == m_audioClip.GetInstanceID())
        return;
    // What still plays belongs to the old clip, so it ends before the reference changes.
    Stop(true);
    m_audioClip.SetInstanceID(id);
}

// Reads the mix of the source's channels at the dry group, before the filters of the wet group.
void AudioSource::GetOutputData(float* samples, int count, int channelOffset)
{
    if (samples == nullptr || count <= 0)
        return;
    if (m_dryGroup == nullptr)
    {
        // No groups means that nothing has played yet, so the caller gets silence and not whatever
        // was in the buffer.
        std::memset(samples, 0, sizeof(float) * size_t(count));
        return;
    }
    Report(m_dryGroup->getWaveData(samples, count, channelOffset), __LINE__, "m_dryGroup->getWaveData(samples, numSamples, channelOffset)");
}

// Measured at the dry group like GetOutputData, and likewise filled with zeros while there is no
// group. The window type is passed on to FMOD without a range check.
void AudioSource::GetSpectrumData(float* samples, int count, int channelOffset, int windowType)
{
    if (samples == nullptr || count <= 0)
        return;
    if (m_dryGroup == nullptr)
    {
        std::memset(samples, 0, sizeof(float) * size_t(count));
        return;
    }
    Report(m_dryGroup->getSpectrum(samples, count, channelOffset, FMOD_DSP_FFT_WINDOW(windowType)), __LINE__,
        "m_dryGroup->getSpectrum(samples, numSamples, channelOffset, windowType)");
}

// ---- parameters in one go ----

void AudioSource::ApplyAllParameters()
{
    // Both groups exist only after SetupGroups has run, so a source that has not played yet skips
    // the routing.
    if (m_dryGroup != nullptr && m_wetGroup != nullptr)
        ApplyOutputRouting();
    // Clamps that leave a NaN as it is (a comparison with NaN never holds).
    DopplerLevel = DopplerLevel < 0.0f ? 0.0f : (DopplerLevel > 5.0f ? 5.0f : DopplerLevel);
    SetPitch(m_Pitch);
    Priority = Priority < 0 ? 0 : (Priority > 256 ? 256 : Priority);
    // The minimum is corrected first because the maximum is compared with it. A pair of -1 and -5
    // ends as 0 and 0.
    if (MinDistance < 0.0f)
        MinDistance = 0.0f;
    if (MaxDistance < MinDistance)
        MaxDistance = MinDistance;
    Pan2D = Pan2D < -1.0f ? -1.0f : (Pan2D > 1.0f ? 1.0f : Pan2D);
    m_Volume = m_Volume < 0.0f ? 0.0f : (m_Volume > 1.0f ? 1.0f : m_Volume);
    SetLoop(Loop);
    // The flag and the unit can disagree after loading, when the flag is on but no unit has been
    // made.
    if (Spatialize != (m_SpatializerDSP != nullptr))
    {
        SetupGroups();
        ++m_Cache.m_RefreshCounter;
    }
    // Runs last, so that it starts from the limited values above and the final spatializer state.
    CalculateChannelParameters();
}

// ---- load, enable, disable, release ----

void AudioSource::OnLoaded()
{
    UpgradeLegacyCurves();
    if (IsAddedToManager())
    {
        // The cached position is taken from the transform only for these kinds of awake. In other
        // cases it is kept, so real movement still counts.
        const int32_t mode = GetAwakeModeInProgress();
        if (mode & (0x1 | kInstantiateOrCreateFromCodeAwake | kActivateAwake))
        {
            // The first velocity is not a jump from the origin.
            if (GameObject* gameObject = GetGameObjectPtr())
                if (Transform* transform = gameObject->GetTransform())
                    m_Cache.position = transform->GetPosition();
        }
        ApplyAllParameters();
    }
    else if (GetGameObjectPtr() != nullptr && GetGameObjectPtr()->GetTransform() != nullptr)
    {
        // A source that is not active gets its parameters only when there is a listener.
        AudioManager* manager = GetAudioManagerIfExists();
        if (manager != nullptr && manager->GetFirstListener() != nullptr)
            CalculateChannelParameters();
    }
    Super::OnLoaded();
}

void AudioSource::AwakeAfterReload()
{
    // The sound system started again: the source rebuilds as after a load.
    if (IsAddedToManager())
        ApplyAllParameters();
}

void AudioSource::AddToManager()
{
    if (m_PlayOnAwake && IsInPlayMode())
    {
        AudioManager* manager = GetAudioManagerIfExists();
        // Playback on awake needs a listener. If there is none yet, the start is left pending, the
        // clip begins to load, and the source is registered with the manager.
        if (manager != nullptr && manager->GetFirstListener() != nullptr)
        {
            m_PlayOnAwakePending = false;
            Play(0.0);
        }
        else if (manager != nullptr)
        {
            m_PlayOnAwakePending = true;
            LoadClipDataIfNeeded(GetClip());
            manager->AddAudioSource(this);
        }
    }
    // Runs whether or not the source plays on awake.
    ReattachSampleProviders();
}

// Disabling stops the source's own sounds and gives up its FMOD objects. Sample providers stay
// attached, and their channels are muted but go on running.
void AudioSource::RemoveFromManager()
{
    Stop(true);
    Release();
    for (AudioListNode<AudioSampleProvider>* node = m_SampleProviders.First(); node != nullptr; node = m_SampleProviders.After(node))
        if (SoundChannelInstance* channel = node->owner->GetChannel().GetInstance())
            channel->setMute(true);
    // Providers are ignored here, since those that remain would otherwise keep the source
    // registered with the manager.
    ReleaseFilterDSPsIfIdle(true);
}

// Stops everything, then releases the units of the filters on the game object and finally the
// source's own objects. Channels have to end first because they play into the groups released at
// the end.
void AudioSource::Release()
{
    Stop(true);
    if (GameObject* gameObject = GetGameObjectPtr())
    {
        for (size_t i = 0; i < gameObject->GetComponentCount(); ++i)
        {
            Component* component = gameObject->GetComponentAtIndex(i);
            if (component == nullptr)
                continue;
            // Script filters are found through their existing unit, so none is created just to be
            // released.
            if (component->Is<AudioFilter>())
                static_cast<AudioFilter*>(component)->ReleaseDSP();
            else if (component->Is<MonoBehaviour>())
                if (AudioCustomFilter* filter = GetCustomFilterOfDSP(static_cast<FMOD::DSP*>(static_cast<MonoBehaviour*>(component)->GetExistingAudioFilterDSP())))
                    filter->Cleanup();
        }
    }
    ReleaseOwnKitObjects();
}

// Releases the spatializer unit before the groups it may be connected to. The pointers are then
// null, so a second call does nothing and SetupGroups can build everything again. Callers stop the
// channels beforehand.
void AudioSource::ReleaseOwnKitObjects()
{
    if (m_SpatializerDSP != nullptr)
        m_SpatializerDSP->release();
    m_SpatializerDSP = nullptr;
    m_SpatializerData = nullptr;
    ReleasePluginRecords();
    if (m_dryGroup != nullptr)
        Report(m_dryGroup->release(), __LINE__, "m_dryGroup->release()");
    if (m_wetGroup != nullptr)
        Report(m_wetGroup->release(), __LINE__, "m_wetGroup->release()");
    m_dryGroup = nullptr;
    m_wetGroup = nullptr;
    m_PlayableChannels.clear_dealloc();
}

// Stops the channels and releases the source's own objects without visiting the game object's
// components, which is how it differs from Release.
void AudioSource::DropChannelsAndKitObjects()
{
    StopAndForget(m_Channel);
    while (AudioListNode<OneShot>* node = m_OneShots.First())
    {
        OneShot* shot = node->owner;
        if (SoundChannelInstance* channel = shot->channel.GetInstance())
            channel->Stop();
        node->Unlink();
        shot->~OneShot();
        KavriFree(shot, kMemAudio);
    }
    StopPlayingDSP();
    ReleaseOwnKitObjects();
}

// The record was built with placement new, so it is destroyed by hand and freed with the label it
// was allocated with.
void AudioSource::ReleasePluginRecords()
{
    if (m_AmbisonicData != nullptr)
    {
        m_AmbisonicData->parameters.clear_dealloc();
        m_AmbisonicData->~AmbisonicData();
        KavriFree(m_AmbisonicData, kMemAudio);
        m_AmbisonicData = nullptr;
    }
}

// Providers go first, so that the idle test below no longer finds them. Each is stopped while
// still linked, then unlinked and told that its source is gone.
void AudioSource::CleanupBeforeDestroy()
{
    while (AudioListNode<AudioSampleProvider>* node = m_SampleProviders.First())
    {
        AudioSampleProvider* provider = node->owner;
        provider->Stop();
        node->Unlink();
        provider->SetDetached();
    }
    ReleaseFilterDSPsIfIdle(false);
    // Nothing plays for a source that is about to go, and its groups go with it.
    DropChannelsAndKitObjects();
    // The idle test above may have returned early because a channel was still there, so the
    // manager is told in any case. Otherwise it could keep a pointer to a destroyed source.
    if (AudioManager* manager = GetAudioManagerIfExists())
        manager->RemoveAudioSource(this);
    Super::CleanupBeforeDestroy();
}
