// What the AudioManager runs on the components it lists: audio sources, listeners, reverb zones
// and mixers derive from these classes and fill in the operations (with empty defaults until
// then). Every object of each kind is also in a list of all live ones, which the sound system's
// shutdown and reload walk whether or not the object is in one of the manager's lists.
#pragma once

#include "Modules/Audio/Public/AudioList.h"
#include "Modules/Audio/Public/sound/SoundChannel.h"
#include "Runtime/Utilities/GUID.h"

class AudioMixerMember;

class AudioSourceMember
{
public:
    AudioSourceMember();
    virtual ~AudioSourceMember();
    AudioSourceMember(const AudioSourceMember&) = delete;
    AudioSourceMember& operator=(const AudioSourceMember&) = delete;

    virtual void AudioUpdate() {}
    virtual void AudioFixedUpdate() {}
    virtual void UpdatePauseState() {}
    // Gives up the source's kit objects when the sound system closes.
    virtual void ReleaseKitObjects() {}
    // Rebuilds the source after the sound system was started again (its load hook, mode 0).
    virtual void AwakeAfterReload() {}
    virtual bool IsPlaying() { return false; }
    virtual void Stop(bool stopOneShots) { (void)stopOneShots; }
    // Whether the source's output mixer group belongs to the mixer (null: any mixer).
    virtual bool RoutesIntoMixer(const AudioMixerMember* mixer) { return mixer == nullptr; }
    virtual void ApplyOutputRouting() {}
    // The channel a scheduled start applies to (empty: none yet).
    virtual SoundChannel GetScheduledChannel() { return SoundChannel(); }
    virtual void MarkScheduledStart() {}

    AudioListNode<AudioSourceMember> m_SourceNode{this};
    AudioListNode<AudioSourceMember> m_ScheduledNode{this};
    // Seconds: > 0 an absolute DSP time, < 0 a delay, 0 at once.
    double m_ScheduledStartTime = 0.0;
    AudioListNode<AudioSourceMember> m_LiveNode{this};
};

class AudioListenerMember
{
public:
    AudioListenerMember();
    virtual ~AudioListenerMember();
    AudioListenerMember(const AudioListenerMember&) = delete;
    AudioListenerMember& operator=(const AudioListenerMember&) = delete;

    virtual void AudioUpdate() {}
    virtual void AudioFixedUpdate() {}
    virtual void ReleaseFilterDSPs() {}
    virtual void ApplyFilters() {}

    AudioListNode<AudioListenerMember> m_ListenerNode{this};
    AudioListNode<AudioListenerMember> m_LiveNode{this};
};

class AudioReverbZoneMember
{
public:
    AudioReverbZoneMember();
    virtual ~AudioReverbZoneMember();
    AudioReverbZoneMember(const AudioReverbZoneMember&) = delete;
    AudioReverbZoneMember& operator=(const AudioReverbZoneMember&) = delete;

    virtual void AudioUpdate() {}
    virtual void ReleaseReverb() {}
    virtual void RecreateReverb() {}

    AudioListNode<AudioReverbZoneMember> m_ZoneNode{this};
    AudioListNode<AudioReverbZoneMember> m_LiveNode{this};
};

class AudioMixerMember
{
public:
    AudioMixerMember();
    virtual ~AudioMixerMember();
    AudioMixerMember(const AudioMixerMember&) = delete;
    AudioMixerMember& operator=(const AudioMixerMember&) = delete;

    virtual void AudioUpdate(float deltaTime) { (void)deltaTime; }
    virtual bool UsesUnscaledTime() const { return false; }
    virtual void ReleaseRuntime() {}
    virtual void RefreshOutputConnection() {}
    // Whether the mixer's output group belongs to the given mixer.
    virtual bool OutputFeeds(const AudioMixerMember* mixer) const { (void)mixer; return false; }
    virtual GUID GetOutputGroupGUID() const { return GUID(); }
    virtual void ReturnToStartState() {}
    virtual void ClearExposedOverrides() {}
    // Around an offline render: the group capture sinks are readied, then emptied again.
    virtual void PrepareCaptureSinks() {}
    virtual void ResetCaptureSinks() {}

    AudioListNode<AudioMixerMember> m_MixerNode{this};
    AudioListNode<AudioMixerMember> m_LiveNode{this};
};

// The live objects of each kind (visit under the lock these take).
void ForEachLiveAudioSource(void (*visit)(AudioSourceMember&, void*), void* context);
void ForEachLiveAudioListener(void (*visit)(AudioListenerMember&, void*), void* context);
void ForEachLiveAudioReverbZone(void (*visit)(AudioReverbZoneMember&, void*), void* context);
void ForEachLiveAudioMixer(void (*visit)(AudioMixerMember&, void*), void* context);
