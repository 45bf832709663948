// The leaf of an audio playable tree: one clip on one kit channel, started, restarted and paused on
// the kit's DSP clock in step with the playable's local time.
#pragma once

#include "Modules/Audio/Public/Director/AudioPlayable.h"
#include "Modules/Audio/Public/sound/SoundChannel.h"

class AudioClip;

// A new channel never starts earlier than this many output samples after the frame's DSP clock.
inline constexpr uint32_t kAudioClipPlayableStartLead = 2048;

class AudioClipPlayable : public AudioPlayable
{
public:
    AudioClipPlayable() = default;
    ~AudioClipPlayable() override;

    void PrepareFrame(const PlayableVisit& visit) override;
    void SetTime(double time) override;
    MonoClass* GetManagedClass() const override;
    bool IsManagedTypeOf(MonoClass* klass) const override;
    void OnNotify(bool flag) override;
    void OnPlayStateChanged(int32_t state) override;
    void OnDestroy() override;
    void AdvanceTime(double delta) override;
    bool ConnectInput(PlayableLink, int32_t, int32_t) override { return false; }
    const void* GetNativeClassTag() const override { return &kClassTag; }
    static const char kClassTag;
    // The clip playable behind a playable, null for any other class.
    static AudioClipPlayable* FromPlayable(Playable* playable)
    {
        return playable != nullptr && playable->GetNativeClassTag() == &kClassTag ? static_cast<AudioClipPlayable*>(playable) : nullptr;
    }

    void OnChannelGroupRefreshed(FMOD::System* fmodSystem) override;
    void UpdateFMOD(FMOD::System* fmodSystem, AudioSource* targetSource, bool isPlaying, uint64_t dspClock, uint32_t sampleRate) override;
    void DetachFromFMOD(FMOD::System* fmodSystem) override;
    void ApplyAttenuation(float attenuation) override;

    // Stops the channel; a playing playable stays silent with the new clip until its next restart.
    void SetClip(AudioClip* clip);
    AudioClip* GetClip() const;
    int32_t GetClipInstanceID() const { return m_Clip; }
    double GetClipLength() const { return m_ClipLength; }
    void SetLooped(bool looped);
    bool GetLooped() const { return m_Looped; }
    bool IsChannelPlaying() const;
    void SetStartDelay(double delay);
    void SetPauseDelay(double delay);
    double GetStartDelay() const { return m_StartDelay; }
    double GetPauseDelay() const { return m_PauseDelay; }
    const SoundChannel& GetChannel() const { return m_Channel; }

private:
    SoundChannelInstance* Instance() const { return m_Channel.GetInstance(); }
    // The instance while the kit still plays its channel: an ended channel (its end delay, or a
    // clip that does not loop) waits for the kit's next update to go away and is left alone.
    SoundChannelInstance* LiveInstance() const;
    void StopChannel();
    void StartChannel(uint64_t dspClock, uint32_t sampleRate);
    void SchedulePause(uint64_t dspClock);

    int32_t m_Clip = 0;
    bool m_Looped = false;
    bool m_ChannelStarted = false;
    double m_StartDelay = 0.0;
    double m_PauseDelay = 0.0;
    bool m_TimeWasSet = false;
    bool m_DelaysChanged = false;
    float m_Speed = 1.0f;
    double m_ClipLength = 0.0;
    SoundChannel m_Channel;
};
