// AudioManager: the global manager of the audio settings (manager-table slot 3), which owns the one
// kit system of the player, its master and four engine channel groups, the master clock unit and
// the sound manager; the registry and clock of the audio system (the component lists, the two
// pauses, pause-compensated DSP time, scheduled sources, the output configuration and device, the
// configuration-changed notification), and the microphone.
#pragma once

#include "Modules/Audio/Kit/AudioKitTypes.h"
#include "Modules/Audio/Public/AudioList.h"
#include "Modules/Audio/Public/AudioListMembers.h"
#include "Modules/Audio/Public/sound/SoundHandle.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Containers/EngineString.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/PPtr.h"

#include <cstdint>

class AudioClip;
class ScriptBufferManager;
class SoundManager;
struct AudioEffectDefinition;
struct FMOD_OUTPUT_STATE;

// What the offline recorder's output plug-in learnt when the kit started it: the state whose
// read-from-mixer call pulls mixed blocks, and the rate and channels of the mix.
struct AudioCaptureState
{
    FMOD_OUTPUT_STATE* output = nullptr;
    int rate = 0;
    int channels = 0;
};
AudioCaptureState& GetAudioCaptureState();

// How a mixer group takes a capture sink: installed by the audio mixer (the group's instance id
// and the three sink arguments); without it no group takes one.
typedef bool (*AudioMixerGroupSinkFunction)(int32_t groupInstanceID, void* sink0, void* sink1, void* sink2);
void SetAudioMixerGroupSinkFunction(AudioMixerGroupSinkFunction function);

// The output configuration scripts read and set.
struct AudioConfiguration
{
    int32_t speakerMode;
    int32_t dspBufferSize;
    int32_t sampleRate;
    int32_t numRealVoices;
    int32_t numVirtualVoices;
};

// Listing kinds of effect definitions: the definition flags the registry selects by.
inline constexpr int kAudioEffectKindSpatializer = 2;
inline constexpr int kAudioEffectKindAmbisonicDecoder = 4;

// Manager-slot constants the settings use.
inline constexpr int32_t kAudioDefaultSpeakerMode = 2;
inline constexpr int32_t kAudioDefaultVirtualVoices = 512;
inline constexpr int32_t kAudioDefaultRealVoices = 32;

class AudioManager : public GlobalGameManager
{
public:
    typedef GlobalGameManager Super;

    explicit AudioManager(MemLabel label);
    ~AudioManager() override;

    static const TypeRecord* GetTypeRecord();
    const TypeRecord* GetType() const override { return GetTypeRecord(); }

    DECLARE_OBJECT_SERIALIZE()
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // ---- Object ----
    void CleanupBeforeDestroy() override;
    void OnLoaded() override;
    // Settings read from a file are clamped before use.
    void PostRead() override { CheckConsistency(); }
    void CheckConsistency() override;
    void Reset() override;

    // ---- the kit system (AudioManager.cpp) ----
    FMOD::System* GetFMODSystem() const { return m_FMODSystem; }
    SoundManager* GetSoundManager() const { return m_SoundManager; }
    int GetFMODMemoryUsage() const;
    bool InitFMOD(bool allowOutput);
    bool ConfigureAndInitSystem(bool allowOutput);
    bool StartFMOD(bool allowOutput);
    void CloseFMOD();
    void ReloadFMOD(bool allowOutput);
    void ReloadFMODIfRunning(bool allowOutput);
    void Update();
    bool ReportInitError(FMOD_RESULT result, const char* message);
    bool CheckInitResult(FMOD_RESULT result, const char* message);
    void PrintOutputInfo(FMOD::System* system, int driver);
    bool IsAudioDisabled() const { return m_DisableAudio; }

    // ---- runtime services (AudioManagerServices.cpp) ----
    double GetDSPTime() const;
    uint64_t GetDSPClock() const;
    int GetOutputSampleRate() const;
    unsigned int GetDSPBufferSize() const;
    int GetNumOutputDrivers() const;
    int GetSpeakerModeChannelCount() const;
    float GetCPUUsage() const;
    int CountPlayingSources();
    AudioListenerMember* GetFirstListener();
    bool IsPausedFor(bool ignoreListenerPause) const;
    bool GetPause() const { return m_IsPaused; }
    float GetVolume() const { return m_ActiveVolume; }
    bool HasSpatializerPlugin() const { return !m_SpatializerPlugin.empty(); }
    void SetPause(bool pause);
    void SetApplicationPause(bool pause);
    void UpdatePauseState();
    void SetVolume(float volume);
    void SetListenerAttributes(const FMOD_VECTOR& position, const FMOD_VECTOR& velocity, const FMOD_VECTOR& up, const FMOD_VECTOR& forward);
    void FixedUpdateListenersAndSources();
    void StopAllSources();
    void ResetMixers();
    void ClearPauseAndMixerOverrides();
    AudioConfiguration GetConfiguration() const;
    bool SetConfiguration(const AudioConfiguration& configuration);
    bool SetOutputDevice(const FMOD_GUID* guid);
    void ApplyPendingDeviceChange();
    void NotifyConfigurationChanged();
    void NotifyConfigurationChangedIfPending();
    void RerouteSFXReverb();
    const AudioEffectDefinition* GetSpatializerDefinition() const;
    const AudioEffectDefinition* GetAmbisonicDecoderDefinition(int kind) const;
    const char* GetSpatializerPluginName();
    const char* GetAmbisonicDecoderPluginName(int kind);
    void RerouteMixerOutputs(AudioMixerMember* mixer);
    void RerouteAllMixerOutputs();
    void RefreshMixersFedBy(AudioMixerMember* mixer);
    bool IsMixerGroupActive(const GUID& guid);
    // Sounds of legacy clips; null (the kit's text and code kept, nothing logged) when they fail.
    SoundHandle::Instance* CreateUserStreamSound(const void* nameOrData, FMOD_SOUND_TYPE suggestedType, FMOD_SOUND_FORMAT format, int frequency,
        int channels, bool stream, bool compressed, AudioClip* clip);
    SoundHandle::Instance* CreateMovieStreamSound(AudioClip* clip);
    PPtr<AudioClip> GetClipForKey(int key);
    FMOD_RESULT CreateSound(const char* nameOrData, FMOD_MODE mode, FMOD_CREATESOUNDEXINFO* exinfo, SoundHandle& out, AudioClip* clip);
    void ProcessScheduledSources();

    // The component lists.
    void AddAudioSource(AudioSourceMember* source);
    void RemoveAudioSource(AudioSourceMember* source);
    void AddAudioListener(AudioListenerMember* listener);
    void RemoveAudioListener(AudioListenerMember* listener);
    void ScheduleSource(AudioSourceMember* source, double time);
    void UnscheduleSource(AudioSourceMember* source);
    void AddAudioMixer(AudioMixerMember* mixer);
    void RemoveAudioMixer(AudioMixerMember* mixer);
    void AddAudioReverbZone(AudioReverbZoneMember* zone);
    void RemoveAudioReverbZone(AudioReverbZoneMember* zone);

    // ---- script sample buffers ----
    // Made (with its arrays) on first use; main thread.
    ScriptBufferManager& GetScriptBufferManager();
    // Without making one: the kit's threads ask this.
    ScriptBufferManager* PeekScriptBufferManager() const { return m_ScriptBufferManager; }
    void ReleaseScriptBuffers();

    // ---- offline capture (AudioManagerCapture.cpp) ----
    bool StartAudioRender();
    bool StopAudioRender();
    unsigned int GetSampleCountForCaptureFrame();
    bool AddMixerGroupSink(int32_t groupInstanceID, void* sink0, void* sink1, void* sink2);
    bool RenderAudio(float* buffer, unsigned int length);
    double GetCaptureTime() const { return m_CaptureTime; }

    // ---- microphone (AudioManagerMicrophone.cpp) ----
    dynamic_array<EngineString> GetRecordDevices();
    int GetRecordDeviceIndex(const EngineString& name);
    PPtr<AudioClip> StartRecord(int deviceIndex, bool loop, int lengthSeconds, int frequency);
    bool EndRecord(int deviceIndex);
    bool IsRecording(int deviceIndex);
    int GetRecordPosition(int deviceIndex);
    void GetRecordDeviceCaps(int deviceIndex, int* minimumFrequency, int* maximumFrequency);
    void SetPreferredRecordDevice(const FMOD_GUID* guid);
    void ReportRecordError(const char* message, FMOD_RESULT result);

    // ---- settings ----
    float GetRequestedVolume() const { return m_Volume; }
    void SetRequestedVolume(float volume) { m_Volume = volume; }
    float GetRolloffScale() const { return m_RolloffScale; }
    float GetDopplerFactor() const { return m_DopplerFactor; }
    int32_t GetRequestedSpeakerMode() const { return m_DefaultSpeakerMode; }
    int32_t GetActiveSpeakerMode() const { return m_ActiveSpeakerMode; }
    int32_t GetDriverSpeakerMode() const { return m_DriverSpeakerMode; }
    FMOD_CAPS GetDriverCaps() const { return m_DriverCaps; }
    bool GetVirtualizeEffects() const { return m_VirtualizeEffects; }
    const EngineString& GetLastErrorString() const { return m_LastErrorString; }
    FMOD_RESULT GetLastFMODErrorResult() const { return FMOD_RESULT(m_LastFMODErrorResult); }
    FMOD::ChannelGroup* GetChannelGroup_FX_IgnoreVolume() const { return m_ChannelGroup_FX_IgnoreVolume; }
    FMOD::ChannelGroup* GetChannelGroup_FX_UseVolume() const { return m_ChannelGroup_FX_UseVolume; }
    FMOD::ChannelGroup* GetChannelGroup_NoFX_IgnoreVolume() const { return m_ChannelGroup_NoFX_IgnoreVolume; }
    FMOD::ChannelGroup* GetChannelGroup_NoFX_UseVolume() const { return m_ChannelGroup_NoFX_UseVolume; }
    FMOD::ChannelGroup* GetMasterChannelGroup() const { return m_ChannelGroup_FMODMaster; }
    FMOD::DSP* GetMasterDSP() const { return m_MasterDSP; }
    bool IsRecordingOutput() const { return m_IsRecording; }
    bool IsConfigurationChangePending() const { return m_ConfigurationChangePending; }
    bool IsResetRequested() const { return m_ResetRequested; }
    bool WasDeviceChanged() const { return m_DeviceWasChanged; }
    const FMOD_GUID& GetOutputDevice() const { return m_OutputDevice; }
    uint64_t GetPausedDSPClock() const { return m_PausedDSPClock; }

    // The settings as stored (tests and the data builder set them).
    float m_Volume;
    float m_RolloffScale;
    float m_DopplerFactor;
    int32_t m_DefaultSpeakerMode;
    int32_t m_SampleRate;
    int32_t m_DSPBufferSize;
    int32_t m_VirtualVoiceCount;
    int32_t m_RealVoiceCount;
    EngineString m_SpatializerPlugin;
    EngineString m_AmbisonicDecoderPlugin;
    bool m_DisableAudio;
    bool m_VirtualizeEffects;

    // The device-list callback of the kit's system sets these (Modules/Audio/AudioModule.cpp).
    bool m_ConfigurationChangePending;
    bool m_DeviceWasChanged;
    bool m_ResetRequested;
    FMOD_GUID m_OutputDevice;

private:
    friend class AudioManagerTestAccess;

    float m_ActiveVolume;
    bool m_IsPaused;
    bool m_IsApplicationPaused;
    bool m_HasPendingDeviceChange;
    FMOD_GUID m_PendingDevice;
    AudioList<AudioSourceMember> m_Sources;
    AudioList<AudioListenerMember> m_Listeners;
    AudioList<AudioSourceMember> m_ScheduledSources;
    AudioList<AudioMixerMember> m_Mixers;
    // Record device names (in driver order) and the drivers they name.
    struct RecordDeviceName
    {
        EngineString name;
        int driver;
    };
    dynamic_array<RecordDeviceName> m_RecordDeviceNames;
    struct ClipForKey
    {
        int key;
        int32_t instanceID;
    };
    dynamic_array<ClipForKey> m_ClipsByKey;
    const RecordDeviceName* FindRecordDeviceName(const EngineString& name) const;
    AudioList<AudioReverbZoneMember> m_ReverbZones;
    FMOD::System* m_FMODSystem;
    FMOD::ChannelGroup* m_ChannelGroup_FMODMaster;
    FMOD::ChannelGroup* m_ChannelGroup_FX_IgnoreVolume;
    FMOD::ChannelGroup* m_ChannelGroup_FX_UseVolume;
    FMOD::ChannelGroup* m_ChannelGroup_NoFX_IgnoreVolume;
    FMOD::ChannelGroup* m_ChannelGroup_NoFX_UseVolume;
    FMOD_CAPS m_DriverCaps;
    int32_t m_DriverSpeakerMode;
    EngineString m_CachedSpatializerName;
    EngineString m_CachedAmbisonicDecoderName;
    int32_t m_ActiveSpeakerMode;
    int32_t m_ActiveSampleRate;
    int32_t m_ActiveDSPBufferSize;
    int32_t m_ActiveVirtualVoiceCount;
    int32_t m_ActiveRealVoiceCount;
    EngineString m_LastErrorString;
    int32_t m_LastFMODErrorResult;
    uint64_t m_PausedDSPClock;
    uint64_t m_PauseStartDSPClock;
    // A pause is under way (its start may be clock 0).
    bool m_PauseStarted;
    uint32_t m_DefaultDSPBufferLength;
    SoundManager* m_SoundManager;
    int32_t m_ConfigurationChangeDepth;
    FMOD::DSP* m_MasterDSP;
    FMOD_GUID m_PreferredRecordDevice;
    bool m_IsRecording;
    unsigned int m_RecorderPluginHandle;
    void* m_RecorderOutput;
    unsigned int m_RecorderOutputInfo;
    void* m_SavedOutput;
    unsigned int m_SavedOutputInfo;
    double m_CaptureTime;
    ScriptBufferManager* m_ScriptBufferManager;
    // The capture frame rate the last count was made for (capture rate, or 1 / delta time).
    double CaptureFrameRate() const;
};

AudioManager& GetAudioManager();
AudioManager* GetAudioManagerIfExists();
// What clip operations ask first. No manager is made for them: without one there is no sound
// manager either, and they find nothing to do. Disabled: a manager exists with audio switched off.
bool IsAudioDisabledForClips();
// A manager exists and audio is on.
bool IsAudioRunningForClips();

// True for null or an all-zero id.
bool IsZeroGUID(const FMOD_GUID* guid);
class GameObject;
// 1 (fixed steps) when the game object or one of its ancestors has a Rigidbody, else 2.
int GetAutomaticVelocityUpdateMode(GameObject* gameObject);

// Tests step the kit's output by hand: the hook runs right after the system is made, before it is
// configured (it may register and choose an output plug-in). Null restores none.
typedef void (*AudioSystemCreatedFunction)(FMOD::System* system);
void SetAudioSystemCreatedFunctionForTests(AudioSystemCreatedFunction function);

// The kit's memory labels by memory type, and the file calls of the kit (the engine's files).
MemLabel AudioKitMemoryLabel(FMOD_MEMORY_TYPE type);
FMOD_RESULT FMODFileOpen(const char* name, int unicode, unsigned int* size, void** handle, void** userData);
FMOD_RESULT FMODFileClose(void* handle, void* userData);
FMOD_RESULT FMODFileRead(void* handle, void* buffer, unsigned int size, unsigned int* read, void* userData);
FMOD_RESULT FMODFileSeek(void* handle, unsigned int position, void* userData);

template<class TransferFunction>
void AudioManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Volume, "m_Volume");
    transfer.Transfer(m_RolloffScale, "Rolloff Scale");
    transfer.Transfer(m_DopplerFactor, "Doppler Factor");
    transfer.Transfer(m_DefaultSpeakerMode, "Default Speaker Mode");
    transfer.Transfer(m_SampleRate, "m_SampleRate");
    transfer.Transfer(m_DSPBufferSize, "m_DSPBufferSize");
    transfer.Transfer(m_VirtualVoiceCount, "m_VirtualVoiceCount");
    transfer.Transfer(m_RealVoiceCount, "m_RealVoiceCount");
    transfer.Transfer(m_SpatializerPlugin, "m_SpatializerPlugin");
    transfer.Transfer(m_AmbisonicDecoderPlugin, "m_AmbisonicDecoderPlugin");
    transfer.Transfer(m_DisableAudio, "m_DisableAudio");
    transfer.Transfer(m_VirtualizeEffects, "m_VirtualizeEffects");
    transfer.Align();
}
