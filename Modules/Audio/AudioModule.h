// The audio module: its registration in the static module list, the interface object it publishes
// for the rest of the engine (player loop hooks, pause, the DSP clock for playables, script
// filters) and the kit's system callback.
#pragma once

#include "Modules/Audio/Kit/AudioKitTypes.h"
#include "Runtime/Objects/AudioModuleInterface.h"

class AudioClip;
class DownloadStream;

class AudioModule : public AudioModuleInterface
{
public:
    void SetListenerPaused(bool paused) override;
    void SetApplicationPaused(bool paused) override;
    void FixedUpdate() override;
    void Update() override;
    uint64_t GetDSPClock() override;
    uint32_t GetOutputSampleRate() override;
    uint32_t GetDSPBufferSize() override;
    Object* CreateAudioClipFromStream(DownloadStream* stream, const char* url, bool stream3D, bool compressed, int audioType) override;
    bool IsSupportedAudioFileName(const char* name) override;
    // The filters behind scripts' OnAudioFilterRead (AudioCustomFilter).
    void* GetCustomFilterDSP(void* filter) override;
    void* CreateCustomFilter(Behaviour* behaviour) override;
    void DestroyCustomFilter(void* filter) override;
    void* GetExistingCustomFilterDSP(void* filter) override;
    void SetDSPBypass(void* dsp, bool bypass) override;
    int GetOutputDriverCount() override;
    bool SetOutputDriverByGUID(const uint8_t* id) override;
    void SetPreferredRecordDeviceGUID(const uint8_t* id) override;
    bool IsAudioDisabled() override;
    void StopVideoTextures() override;
    void UpdateVideoTextures() override;
    void PauseVideoTextures() override;
    void NotifyVideoTexturesBeforeRender() override;
    void NotifyVideoTexturesAfterRender() override;
    // A MovieTexture made at run time over the stream (its sound track a new clip).
    Object* CreateMovieTextureFromStream(MovieDataStream* stream) override;
    void AwakeAudioManager(int32_t mode) override;

    // A clip fed by a download (null when its type cannot be streamed; the clip is destroyed).
    static AudioClip* CreateDownloadClip(DownloadStream* stream, const char* url, bool stream3D, bool compressed, int audioType);
    static bool IsStreamableAudioType(const char* extension);
    // The kit's system callback: device-list changes keep the chosen device or ask for a reset.
    static FMOD_RESULT FMODSystemCallback(FMOD_SYSTEM* system, FMOD_SYSTEM_CALLBACKTYPE type, void* commandData1, void* commandData2);
};

// The module's three callbacks (module callback lists 1, 0 and 2).
void RegisterAudioBindings();
void AudioModuleInitialize();
void AudioModuleCleanup();
// Registers the module (the static module list calls it once).
void RegisterAudioModule();
