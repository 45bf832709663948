// AudioSource: the component that plays sound at its game object. It holds the playing settings
// and the four distance curves (AudioSource.cpp, with the stored form), plays its clip, one-shots
// and script generators on its channels (AudioSourcePlayback.cpp), recomputes and applies the
// channel parameters every frame or fixed step (AudioSourceUpdate.cpp), routes its channels
// through its dry and wet groups with the game object's filters (AudioSourceGroups.cpp), and feeds
// video sound through sample providers (AudioSampleProvider.cpp).
#pragma once

#include "Modules/Audio/Kit/AudioKitTypes.h"
#include "Modules/Audio/Public/AudioBehaviour.h"
#include "Modules/Audio/Public/AudioExtensionProperties.h"
#include "Modules/Audio/Public/AudioList.h"
#include "Modules/Audio/Public/AudioListMembers.h"
#include "Modules/Audio/Public/sound/SoundChannel.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Modules/Audio/Public/AudioMixerPPtrs.h"
#include "Runtime/Objects/PPtr.h"

#include <cstdint>

class AudioListener;
class AudioManager;
class AudioClip;
class AudioSampleProvider;
struct AmbisonicData;
struct SpatializerData;


enum AudioRolloffMode : int32_t
{
    kRolloffLogarithmic = 0,
    kRolloffLinear = 1,
    kRolloffCustom = 2,
};

enum AudioSourceCurveType : int32_t
{
    kAudioSourceCurveCustomRolloff = 0,
    kAudioSourceCurveSpatialBlend = 1,
    kAudioSourceCurveReverbZoneMix = 2,
    kAudioSourceCurveSpread = 3,
};

// How a source's output mixer group becomes a kit group: installed by the audio mixer; without
// it no group resolves and sources play into the engine groups.
struct AudioOutputGroupResolver
{
    // The group's channel group in its mixer's graph (made when missing), or null.
    FMOD::ChannelGroup* (*resolve)(int32_t groupInstanceID);
    // Whether the group belongs to the mixer (the manager's rerouting asks).
    bool (*belongsToMixer)(int32_t groupInstanceID, const AudioMixerMember* mixer);
};
void SetAudioOutputGroupResolver(const AudioOutputGroupResolver* resolver);
const AudioOutputGroupResolver* GetAudioOutputGroupResolver();

class AudioSource : public AudioBehaviour, public AudioSourceMember
{
public:
    typedef AudioBehaviour Super;

    enum VelocityUpdateMode : int32_t
    {
        kVelocityUpdateAuto = 0,
        kVelocityUpdateFixed = 1,
        kVelocityUpdateDynamic = 2,
    };

    // What every channel of the source gets, computed once per update.
    struct ChannelParameterCache
    {
        Vector3f position;
        Vector3f velocity;
        float distance;
        Vector3f relativeVelocity;
        Vector3f relativePosition;
        float spatialBlendLevel;
        float spread;
        float stereoPan;
        float minDistance;
        float maxDistance;
        float reverbZoneMix;
        int32_t reverbLevel;
        float dopplerPitch;
        float dopplerLevel;
        Matrix4x4f sourceMatrix;
        Matrix4x4f listenerMatrix;
        int32_t outputChannelCount;
        float distanceAttenuation;
        // Changes the kit cannot see through the channel's own values (a new rolloff curve, a
        // moved spatializer): every channel re-evaluates its attenuation when it differs.
        int32_t m_RefreshCounter;
        float volume;
        bool mute;
        int32_t priority;
    };

    // A one-shot: label "Audio", alignment 16.
    struct OneShot
    {
        OneShot() : node(this) {}
        AudioListNode<OneShot> node;
        SoundChannel channel;
    };

    explicit AudioSource(MemLabel label);
    ~AudioSource() override;

    static const TypeRecord* GetTypeRecord();
    const TypeRecord* GetType() const override { return GetTypeRecord(); }
    static void InitializeClass();

    DECLARE_OBJECT_SERIALIZE()
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // ---- Object and Behaviour ----
    void Reset() override;
    void CheckConsistency() override;
    // Read from a file: clamped (on the loading thread; the old-clip step waits for OnLoaded).
    void PostRead() override { ClampParameters(); }
    void OnLoaded() override;
    void CleanupBeforeDestroy() override;
    void AddToManager() override;
    void RemoveFromManager() override;
    void Update() override;
    void FixedUpdate() override;

    // ---- parameters (AudioSource.cpp) ----
    float GetVolume() const { return m_Volume; }
    void SetVolume(float volume);
    float GetPitch() const { return m_Pitch; }
    void SetPitch(float pitch);
    float GetPanStereo() const { return Pan2D; }
    void SetPanStereo(float pan);
    float GetSpatialBlend() const;
    void SetSpatialBlend(float blend);
    float GetReverbZoneMix() const;
    void SetReverbZoneMix(float mix);
    float GetSpread() const;
    void SetSpread(float degrees);
    float GetDopplerLevel() const { return DopplerLevel; }
    void SetDopplerLevel(float level);
    int32_t GetPriority() const { return Priority; }
    void SetPriority(int32_t priority);
    float GetMinDistance() const { return MinDistance; }
    void SetMinDistance(float distance);
    float GetMaxDistance() const { return MaxDistance; }
    void SetMaxDistance(float distance);
    int32_t GetRolloffMode() const { return rolloffMode; }
    void SetRolloffMode(int32_t mode);
    bool GetMute() const { return Mute; }
    void SetMute(bool mute);
    bool GetLoop() const { return Loop; }
    void SetLoop(bool loop);
    bool GetPlayOnAwake() const { return m_PlayOnAwake; }
    void SetPlayOnAwake(bool playOnAwake);
    bool GetIgnoreListenerPause() const { return m_IgnoreListenerPause; }
    void SetIgnoreListenerPause(bool ignore);
    bool GetIgnoreListenerVolume() const { return m_IgnoreListenerVolume; }
    void SetIgnoreListenerVolume(bool ignore);
    bool GetBypassEffects() const { return BypassEffects; }
    void SetBypassEffects(bool bypass);
    bool GetBypassListenerEffects() const { return BypassListenerEffects; }
    void SetBypassListenerEffects(bool bypass);
    bool GetBypassReverbZones() const { return BypassReverbZones; }
    void SetBypassReverbZones(bool bypass);
    bool GetSpatialize() const { return Spatialize; }
    bool GetSpatializePostEffects() const { return SpatializePostEffects; }
    int32_t GetOutputAudioMixerGroup() const { return OutputAudioMixerGroup.GetInstanceID(); }
    void SetOutputAudioMixerGroup(int32_t groupInstanceID);
    int32_t GetVelocityUpdateMode() const { return m_VelocityUpdateMode; }
    void SetVelocityUpdateMode(int32_t mode) { m_VelocityUpdateMode = mode; }
    AudioExtensionProperties& GetExtensionProperties() { return m_ExtensionProperties; }
    // The clamps of CheckConsistency without its old-clip step.
    void ClampParameters();

    // ---- curves (AudioSource.cpp) ----
    const AnimationCurve& GetCurve(AudioSourceCurveType type) const;
    // Stores a copy normalised to [0, 1] (nothing when it equals the stored one).
    void SetCustomCurve(AudioSourceCurveType type, const AnimationCurve& curve);
    // A new curve the caller owns (keys under label "DynamicArray").
    AnimationCurve* GetCustomCurve(AudioSourceCurveType type) const;
    void BuildLegacyRolloffCurve(float rolloffFactor, float minVolume, float maxVolume);

    // ---- playback (AudioSourcePlayback.cpp) ----
    // 0 at the next update, -d d seconds after it, t > 0 at that pause-compensated DSP time.
    void Play(double delay);
    void PlayOneShot(AudioClip& clip, float volumeScale);
    void Stop(bool stopOneShots) override;
    void Pause();
    void UnPause();
    void UpdatePauseState() override;
    bool IsPlaying() override;
    bool IsPaused() const { return m_SourcePaused; }
    void SetScheduledStartTime(double time);
    void SetScheduledEndTime(double time);
    void ShiftScheduledDelays(uint64_t ticks);
    uint32_t GetTimeSamples();
    void SetTimeSamples(uint32_t samples);
    float GetTime();
    void SetTime(float seconds);
    AudioClip* GetClip() const;
    int32_t GetClipInstanceID() const { return m_audioClip.GetInstanceID(); }
    void SetClip(AudioClip* clip);
    void GetOutputData(float* samples, int count, int channelOffset);
    void GetSpectrumData(float* samples, int count, int channelOffset, int windowType);
    void ApplyAllParameters();
    void Release();

    // ---- channel parameters (AudioSourceUpdate.cpp) ----
    void UpdateParameters();
    void CalculateChannelParameters();
    // Whether the kit reports the channel virtual (true without a live channel).
    bool ApplyParametersToChannel(const SoundChannel& channel);
    float CalculateRolloffAttenuation(float distance) const;
    // The same with the manager whose rolloff scale applies (null: none).
    float CalculateRolloffAttenuation(float distance, const AudioManager* manager) const;
    void AddPlayableChannel(const SoundChannel& channel);
    const ChannelParameterCache& GetChannelParameterCache() const { return m_Cache; }
    int32_t GetRefreshCounter() const { return m_Cache.m_RefreshCounter; }

    // ---- groups, effects and plug-ins (AudioSourceGroups.cpp) ----
    void SetupGroups();
    void ApplyOutputRouting() override;
    void ApplyFilters();
    bool GetFilterDSPs(dynamic_array<FMOD::DSP*>& out, bool create);
    void ReleaseFilterDSPsIfIdle(bool ignoreProviders);
    void SetEffectsActive(bool active);
    void SetSpatialize(bool spatialize);
    void SetSpatializePostEffects(bool postEffects);
    bool SetSpatializerFloat(int index, float value);
    bool GetSpatializerFloat(int index, float* value);
    void SetupAmbisonicDecoder(const SoundChannel& channel);
    bool SetAmbisonicDecoderFloat(int index, float value);
    bool GetAmbisonicDecoderFloat(int index, float* value);
    FMOD::ChannelGroup* GetDryGroup() const { return m_dryGroup; }
    FMOD::ChannelGroup* GetWetGroup() const { return m_wetGroup; }
    FMOD::DSP* GetSpatializerDSP() const { return m_SpatializerDSP; }
    // The output group the routing picks: the mixer group's, or an engine group.
    FMOD::ChannelGroup* GetOutputGroup() const;

    // ---- video sound (AudioSampleProvider.cpp) ----
    AudioSampleProvider* CreateVideoSampleProvider(uint32_t channels, uint32_t sampleRate);
    void RemoveVideoSampleProvider(AudioSampleProvider* provider);

    // ---- what the manager runs ----
    void AudioUpdate() override { Update(); }
    void AudioFixedUpdate() override { FixedUpdate(); }
    void ReleaseKitObjects() override { Release(); }
    void AwakeAfterReload() override;
    bool RoutesIntoMixer(const AudioMixerMember* mixer) override;
    SoundChannel GetScheduledChannel() override { return m_Channel; }
    void MarkScheduledStart() override { m_HasScheduledStart = true; }

    const SoundChannel& GetMainChannel() const { return m_Channel; }
    const AudioList<OneShot>& GetOneShots() const { return m_OneShots; }
    bool IsPlayOnAwakePending() const { return m_PlayOnAwakePending; }
    bool HasScheduledStart() const { return m_HasScheduledStart; }
    bool HasScheduledEnd() const { return m_HasScheduledEnd; }
    double GetScheduledDelay() const { return m_ScheduledStartTime; }
    FMOD::DSP* GetPlayingDSP() const { return m_PlayingDSP; }
    bool AreAllChannelsVirtual() const { return m_AllChannelsVirtual; }
    SpatializerData* GetSpatializerData() const { return m_SpatializerData; }
    AmbisonicData* GetAmbisonicData() const { return m_AmbisonicData; }
    const AudioList<AudioSampleProvider>& GetSampleProviders() const { return m_SampleProviders; }
    bool IsLegacyUpgrade() const { return m_LegacyUpgrade; }

    // The stored members, named as stored.
    AnimationCurve panLevelCustomCurve;
    AnimationCurve reverbZoneMixCustomCurve;
    AnimationCurve spreadCustomCurve;
    AnimationCurve rolloffCustomCurve;
    int32_t Priority;
    float DopplerLevel;
    float MinDistance;
    float MaxDistance;
    float Pan2D;
    float m_Pitch;
    float m_Volume;
    int32_t rolloffMode;
    bool Loop;
    bool Mute;
    bool Spatialize;
    bool SpatializePostEffects;
    bool BypassEffects;
    bool BypassListenerEffects;
    bool BypassReverbZones;
    PPtr<AudioClip> m_audioClip;
    PPtr<AudioMixerGroup> OutputAudioMixerGroup;
    bool m_PlayOnAwake;

private:
    friend class AudioSampleProvider;

    void UpgradeLegacyCurves();
    void SetSingleKeyCurve(AnimationCurve& curve, float value);
    void ResolveVelocityUpdateMode();
    // The manager and its first listener are looked up once per computation.
    void Calculate3DAttributes(const AudioListener* listener);
    void CalculateSpatialParameters();
    void CalculateReverbMix();
    void CalculateDopplerPitch(const AudioManager* manager);
    void CalculateMatrices(const AudioListener* listener);
    void CalculateDistanceAttenuation(const AudioManager* manager);
    void CalculateVolume();
    float CurveValueAtDistance(const AnimationCurve& curve) const;
    void CopyMatricesIntoPluginRecords();
    // Takes a channel away: stopped, its block target cleared and the reference dropped.
    static void StopAndForget(SoundChannel& channel);
    void StopPlayingDSP();
    void InvokeOnAudioSourcePlay();
    void ReattachSampleProviders();
    void SynchronizeAmbisonicParameters();
    AmbisonicData* GetOrCreateAmbisonicData();
    void ReleasePluginRecords();
    void ReleaseOwnKitObjects();
    void DropChannelsAndKitObjects();

    bool m_IgnoreListenerPause;
    ChannelParameterCache m_Cache;
    dynamic_array<SoundChannel> m_PlayableChannels;
    AudioList<OneShot> m_OneShots;
    SoundChannel m_Channel;
    FMOD::ChannelGroup* m_dryGroup;
    FMOD::ChannelGroup* m_wetGroup;
    AudioExtensionProperties m_ExtensionProperties;
    bool m_IgnoreListenerVolume;
    bool m_PlayOnAwakePending;
    bool m_HasScheduledStart;
    bool m_HasScheduledEnd;
    int32_t m_VelocityUpdateMode;
    uint64_t m_PauseDSPClock;
    uint32_t m_SamplePosition;
    bool m_SourcePaused;
    bool m_AllChannelsVirtual;
    FMOD::DSP* m_PlayingDSP;
    FMOD::DSP* m_SpatializerDSP;
    SpatializerData* m_SpatializerData;
    AmbisonicData* m_AmbisonicData;
    AudioList<AudioSampleProvider> m_SampleProviders;
    bool m_LegacyUpgrade;
};
