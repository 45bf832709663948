// The clip playable's channel: created paused at the clip position that matches the playable's
// time (plus the start lead), scheduled on the DSP clock, resumed; restarted on a new time, a delay
// or speed change, or a pause and play.
#include "Modules/Audio/Public/Director/AudioClipPlayable.h"

#include "Modules/Audio/Kit/AudioKit.h"
#include "Modules/Audio/Public/AudioClip.h"
#include "Modules/Audio/Public/AudioSource.h"
#include "Modules/Audio/Public/SaturatingConversions.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/Manager/ScriptingTypeTables.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Playables/PlayableFrameInfo.h"

#include <cmath>

// Setters and callbacks here mostly record state, and the kit is touched when UpdateFMOD runs. It
// compares the wanted playing state with m_ChannelStarted, looks at the one-shot flags
// m_TimeWasSet and m_DelaysChanged, and then starts, reschedules or ends the channel. AdvanceTime
// moves the local time and uses up the start and pause delays in seconds, while StartChannel turns
// the same delays into samples on the DSP clock. When the channel group changes, the live channel
// is moved rather than recreated.
#define CLIP_PLAYABLE_CHECK(call, text) CheckDirectorAudioResult((call), __LINE__, text, "AudioClipPlayable")

namespace
{
// A sum beyond 64 bits stays at the maximum; wrapped round, a far schedule would become a clock
// value in the past.
uint64_t AddClamped(uint64_t a, uint64_t b)
{
    return a > ~uint64_t(0) - b ? ~uint64_t(0) : a + b;
}
}

// Its address is the class identity that FromPlayable compares; the value 0 is not read.
const char AudioClipPlayable::kClassTag = 0;

AudioClipPlayable::~AudioClipPlayable() = default;

MonoClass* AudioClipPlayable::GetManagedClass() const
{
    return FindModuleClass("AudioClipPlayable", "Audio");
}

bool AudioClipPlayable::IsManagedTypeOf(MonoClass* klass) const
{
    // A null class must not reach the comparisons below, where it would match a class lookup that
    // itself gave null.
    if (klass == nullptr)
        return Playable::IsManagedTypeOf(klass);
    return klass == GetManagedClass() || klass == GetCoreScriptingClasses().playable || Playable::IsManagedTypeOf(klass);
}

void AudioClipPlayable::StopChannel()
{
    if (SoundChannelInstance* instance = Instance())
        instance->Stop();
}

void AudioClipPlayable::PrepareFrame(const PlayableVisit& visit)
{
    const float speed = visit.frame->effectiveSpeed;
    // The comparison is with the last accepted speed, so a slow drift adds up until it passes the
    // tolerance. Delays count as changed because StartChannel divides them by the speed.
    if (std::fabs(speed - m_Speed) > 1e-6f)
    {
        m_Speed = speed;
        m_DelaysChanged = true;
    }
    Playable::PrepareFrame(visit);
}

void AudioClipPlayable::SetTime(double time)
{
    // The seek position is set only when a channel is created, so the flag makes the next
    // UpdateFMOD drop the old channel and build a new one.
    m_TimeWasSet = true;
    Playable::SetTime(time);
}

void AudioClipPlayable::OnNotify(bool flag)
{
    if (!flag)
        return;
    StopChannel();
    // With the mark cleared, the next playing update counts as a change and starts a new channel.
    m_ChannelStarted = false;
}

void AudioClipPlayable::OnPlayStateChanged(int32_t state)
{
    // Clearing m_ChannelStarted here also keeps the next UpdateFMOD from scheduling an end for a
    // channel already stopped.
    if (m_ChannelStarted && state == kPlayStatePaused)
    {
        StopChannel();
        m_ChannelStarted = false;
    }
}

void AudioClipPlayable::OnDestroy()
{
    // The channel stops before the base class releases an owned group that it may be playing in.
    StopChannel();
    AudioPlayable::OnDestroy();
}

void AudioClipPlayable::AdvanceTime(double delta)
{
    // A time that was just set is kept for one step: the delta is dropped and the flag consumed.
    if ((GetFlags() & kPlayableTimeWasSet) != 0)
    {
        SetFlag(kPlayableTimeWasSet, false);
        return;
    }
    double d = delta;
    bool reachedPause = false;
    // The pause delay is handled first because it can shorten the step. With a pause delay of 0.3,
    // a start delay of 0.1 and a delta of 0.5, d becomes 0.3, the start delay takes 0.1 of it, the
    // time advances by 0.2 and the playable pauses. The members are written directly, not through
    // the setters, so counting down does not set m_DelaysChanged and reschedule the channel.
    if (m_PauseDelay > 0.0)
    {
        const double r = m_PauseDelay - delta;
        if (r <= 0.0)
        {
            d = m_PauseDelay;
            m_PauseDelay = 0.0;
            reachedPause = true;
        }
        else
            m_PauseDelay = r;
    }
    if (m_StartDelay > 0.0)
    {
        const double r = m_StartDelay - d;
        if (r < 0.0)
        {
            d = d - m_StartDelay;
            m_StartDelay = 0.0;
        }
        else
        {
            m_StartDelay = r;
            d = 0.0;
        }
    }
    Playable::AdvanceTime(d);
    // The pause comes after the advance, so the part of the step before it still counts.
    if (reachedPause)
        Pause();
    SetFlag(kPlayableTimeWasSet, false);
}

void AudioClipPlayable::OnChannelGroupRefreshed(FMOD::System*)
{
    SoundChannelInstance* instance = LiveInstance();
    if (instance == nullptr)
        return;
    instance->setChannelGroup(m_ChannelGroup);
    // DetachFromFMOD leaves a surviving channel paused; taking the state from the playable again
    // lets it resume in its new group.
    instance->m_Paused = GetPlayState() == kPlayStatePaused;
    instance->UpdatePauseState();
}

void AudioClipPlayable::DetachFromFMOD(FMOD::System* fmodSystem)
{
    if (SoundChannelInstance* instance = LiveInstance())
    {
        // The channel is paused, then moved to the master group, because the release step of the
        // same walk may free the group it is in.
        instance->m_Paused = true;
        instance->UpdatePauseState();
    }
    FMOD::ChannelGroup* masterGroup = nullptr;
    if (fmodSystem != nullptr)
        CLIP_PLAYABLE_CHECK(fmodSystem->getMasterChannelGroup(&masterGroup), "fmodSystem->getMasterChannelGroup(&masterGroup)");
    if (SoundChannelInstance* instance = LiveInstance())
        instance->setChannelGroup(masterGroup);
}

void AudioClipPlayable::ApplyAttenuation(float attenuation)
{
    if (SoundChannelInstance* instance = LiveInstance())
    {
        // A leaf carries its weight as channel volume.
        instance->m_Volume = attenuation;
        instance->UpdateVolume();
    }
}

void AudioClipPlayable::UpdateFMOD(FMOD::System*, AudioSource* targetSource, bool isPlaying, uint64_t dspClock, uint32_t sampleRate)
{
    const bool changed = isPlaying != m_ChannelStarted;
    if (isPlaying)
    {
        if (changed || m_DelaysChanged || m_TimeWasSet)
        {
            // StartChannel seeks only when it finds no instance, so a new time needs the old
            // channel stopped first. A change of delay alone keeps the channel and just sets its
            // delays again.
            if (m_TimeWasSet)
                StopChannel();
            StartChannel(dspClock, sampleRate);
        }
    }
    else if (changed)
        SchedulePause(dspClock);
    // This records the state that was asked for, not whether a channel exists; IsChannelPlaying
    // asks the kit.
    m_ChannelStarted = isPlaying;
    m_TimeWasSet = false;
    m_DelaysChanged = false;

    SoundChannelInstance* instance = LiveInstance();
    if (instance == nullptr)
        return;
    // With a target source the channel is handed over and its pan and reverb are left alone; the
    // settings below are for output without a source.
    if (targetSource != nullptr)
    {
        targetSource->AddPlayableChannel(m_Channel);
        return;
    }
    CLIP_PLAYABLE_CHECK(instance->set3DPanLevel(0.0f), "m_Channel->set3DPanLevel(0.0f)");
    CLIP_PLAYABLE_CHECK(instance->setPan(0.0f), "m_Channel->setPan(0.0f)");
    FMOD_REVERB_CHANNELPROPERTIES props = {};
    // The properties are read first so that Room is the one field that changes.
    CLIP_PLAYABLE_CHECK(instance->getReverbProperties(&props), "m_Channel->getReverbProperties(&props)");
    props.Room = -10000;
    CLIP_PLAYABLE_CHECK(instance->setReverbProperties(&props), "m_Channel->setReverbProperties(&props)");
}

// Ends the channel at the given clock instead of stopping it directly. This is the path when
// isPlaying turns false without this playable being paused itself, for example because one above
// it was: the walk combines play states downwards. The 64-bit clock is passed as two 32-bit
// halves.
void AudioClipPlayable::SchedulePause(uint64_t dspClock)
{
    if (SoundChannelInstance* instance = LiveInstance())
        CLIP_PLAYABLE_CHECK(instance->setDelay(FMOD_DELAYTYPE_DSPCLOCK_END, Kavri_HiWord(dspClock), Kavri_LoWord(dspClock)),
            "m_Channel->setDelay(FMOD_DELAYTYPE_DSPCLOCK_END, Kavri_HiWord(dspClock), Kavri_LoWord(dspClock))");
}

void AudioClipPlayable::StartChannel(uint64_t dspClock, uint32_t sampleRate)
{
    AudioClip* clip = GetClip();
    if (clip == nullptr)
        return;
    double startDelay = m_StartDelay, pauseDelay = m_PauseDelay;
    // Delays are in the playable's own time and the clock runs in real time: a delay of 1 second
    // at speed 2 is 0.5 seconds on the clock. Speeds near zero are left out to avoid a huge
    // quotient.
    if (m_Speed > 1e-5f && std::fabs(m_Speed - 1.0f) > 1e-6f)
    {
        startDelay /= m_Speed;
        pauseDelay /= m_Speed;
    }
    if (Instance() == nullptr)
    {
        // A rate of 0 (never prepared with a clock) would make the lead infinite.
        if (sampleRate == 0)
            return;
        const double frequency = double(clip->GetFrequency());
        const double minDelay = double(kAudioClipPlayableStartLead) / double(sampleRate);
        const uint32_t timePCM = SaturatingTruncateToUInt32(GetTime() * frequency);
        uint32_t extra = 0;
        // A start delay shorter than the lead is raised to it, and the clip position moves forward
        // by the difference so that sound and time still agree. At 48000 Hz output the lead is
        // about 0.0427 s; with no delay, speed 1 and a 44100 Hz clip, extra is 1881 samples, so
        // time 1.0 seeks to 45981.
        if (minDelay > startDelay)
        {
            extra = SaturatingTruncateToUInt32((minDelay - startDelay) * frequency);
            startDelay = minDelay;
        }
        uint32_t totalSeekPCM = timePCM + extra;
        const uint32_t sampleCount = clip->GetSampleCount();
        // Past the end, a clip that does not loop starts no channel, and a looped one wraps: 45981
        // in a clip of 44100 samples becomes 1881. The test for zero samples also guards the
        // modulo.
        if (sampleCount < totalSeekPCM)
        {
            if (!m_Looped || sampleCount == 0)
                return;
            totalSeekPCM %= sampleCount;
        }
        // Position, group, loop and delays are all set before the pause is lifted at the end, or
        // the first samples could sound from the wrong place or at the wrong clock.
        m_Channel = clip->CreateChannel(true, 0, 0);
        SoundChannelInstance* instance = Instance();
        if (instance == nullptr)
        {
            // Without an instance, the three setup calls that cannot be made are each reported as
            // an invalid handle.
            CLIP_PLAYABLE_CHECK(FMOD_ERR_INVALID_HANDLE, "m_Channel.SetPositionPCM(totalSeekPCM)");
            CLIP_PLAYABLE_CHECK(FMOD_ERR_INVALID_HANDLE, "m_Channel.setChannelGroup(m_ChannelGroup)");
            CLIP_PLAYABLE_CHECK(FMOD_ERR_INVALID_HANDLE, "m_Channel.SetLoop(m_Looped)");
            return;
        }
        instance->m_Pitch = m_Speed;
        instance->UpdatePitch();
        CLIP_PLAYABLE_CHECK(instance->SetPositionPCM(totalSeekPCM), "m_Channel.SetPositionPCM(totalSeekPCM)");
        CLIP_PLAYABLE_CHECK(instance->setChannelGroup(m_ChannelGroup), "m_Channel.setChannelGroup(m_ChannelGroup)");
        CLIP_PLAYABLE_CHECK(instance->SetLoop(m_Looped), "m_Channel.SetLoop(m_Looped)");
    }
    SoundChannelInstance* instance = Instance();
    if (instance == nullptr)
        return;
    if (startDelay > 0.0)
    {
        // Adding 0.5 rounds to the nearest sample: 0.1 s at 48000 Hz on clock 100000 gives 104800.
        const uint64_t startSampleAbsolute = AddClamped(dspClock, SaturatingTruncateToUInt64(startDelay * double(sampleRate) + 0.5));
        CLIP_PLAYABLE_CHECK(instance->setDelay(FMOD_DELAYTYPE_DSPCLOCK_START, Kavri_HiWord(startSampleAbsolute), Kavri_LoWord(startSampleAbsolute)),
            "m_Channel->setDelay(FMOD_DELAYTYPE_DSPCLOCK_START, Kavri_HiWord(startSampleAbsolute), Kavri_LoWord(startSampleAbsolute))");
    }
    // A pause delay of 0 means that no pause is planned, so no end is set.
    if (pauseDelay > 0.0)
    {
        const uint64_t pauseSampleAbsolute = AddClamped(dspClock, SaturatingTruncateToUInt64(pauseDelay * double(sampleRate) + 0.5));
        CLIP_PLAYABLE_CHECK(instance->setDelay(FMOD_DELAYTYPE_DSPCLOCK_END, Kavri_HiWord(pauseSampleAbsolute), Kavri_LoWord(pauseSampleAbsolute)),
            "m_Channel->setDelay(FMOD_DELAYTYPE_DSPCLOCK_END, Kavri_HiWord(pauseSampleAbsolute), Kavri_LoWord(pauseSampleAbsolute))");
    }
    instance->m_Paused = false;
    instance->UpdatePauseState();
}

void AudioClipPlayable::SetClip(AudioClip* clip)
{
    StopChannel();
    // The clip is held by instance ID and looked up on each use, so no pointer to it is kept. A
    // missing clip or a frequency of 0 gives length 0; 88200 samples at 44100 Hz give 2.0 seconds.
    m_Clip = clip != nullptr ? clip->GetInstanceID() : 0;
    AudioClip* resolved = GetClip();
    m_ClipLength = resolved != nullptr && resolved->GetFrequency() > 0 ? double(resolved->GetSampleCount()) / double(resolved->GetFrequency()) : 0.0;
}

AudioClip* AudioClipPlayable::GetClip() const
{
    Object* object = m_Clip != 0 ? FindOrLoadObject(m_Clip) : nullptr;
    // The ID may name an object of another type, and the cast is valid only after this check.
    return object != nullptr && object->IsDerivedFrom(AudioClip::GetTypeRecord()) ? static_cast<AudioClip*>(object) : nullptr;
}

void AudioClipPlayable::SetLooped(bool looped)
{
    m_Looped = looped;
    // A live channel changes at once; a later one gets the value in StartChannel.
    if (SoundChannelInstance* instance = LiveInstance())
        instance->SetLoop(looped);
}

bool AudioClipPlayable::IsChannelPlaying() const
{
    return LiveInstance() != nullptr;
}

SoundChannelInstance* AudioClipPlayable::LiveInstance() const
{
    SoundChannelInstance* instance = Instance();
    bool playing = false;
    // A failed query counts as not playing, so callers get either a channel the kit still plays or
    // null.
    return instance != nullptr && instance->isPlaying(&playing) == FMOD_OK && playing ? instance : nullptr;
}

void AudioClipPlayable::SetStartDelay(double delay)
{
    // Setting the same value again does not cause a reschedule; a new one takes effect at the next
    // UpdateFMOD that is playing.
    if (delay != m_StartDelay)
        m_DelaysChanged = true;
    m_StartDelay = delay;
}

void AudioClipPlayable::SetPauseDelay(double delay)
{
    if (delay != m_PauseDelay)
        m_DelaysChanged = true;
    m_PauseDelay = delay;
}
