// AudioClip: the asset that holds a piece of sound, encoded in a companion resource file or
// arriving at run time (a script's samples, the microphone, a download, a legacy movie's sound).
// The clip decides the kit mode its sound opens with, opens it on the loading thread when it is
// preloaded, hands out channels and copies samples in and out; legacy clips add a sample queue.
#pragma once

#include "Modules/Audio/Kit/AudioKitTypes.h"
#include "Modules/Audio/Public/SampleClip.h"
#include "Modules/Audio/Public/sound/SoundChannel.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Serialization/SerializeTraits.h"

#include <cstdint>

class DownloadStream;
class MoviePlayback;
typedef struct _MonoDomain MonoDomain;
typedef struct _MonoMethod MonoMethod;

class AudioClip : public SampleClip
{
public:
    typedef SampleClip Super;

    // What a clip fed at run time keeps.
    struct LegacyData
    {
        explicit LegacyData(MemLabel label) : m_Queue(kMemAudioData) { (void)label; }
        int32_t m_SoundType = FMOD_SOUND_TYPE_UNKNOWN;
        int32_t m_SoundFormat = FMOD_SOUND_FORMAT_NONE;
        dynamic_array<uint8_t> m_Queue;
        bool m_IsUserClip = false;
        uint32_t m_UserLength = 0;
        bool m_UserStream = true;
        DownloadStream* m_StreamSource = nullptr;
        bool m_IsExternal = false;
        MoviePlayback* m_MoviePlayback = nullptr;
        int32_t m_CreateState = 3;
        MonoDomain* m_Domain = nullptr;
        MonoMethod* m_PCMReaderCallback = nullptr;
        MonoMethod* m_PCMSetPositionCallback = nullptr;
        bool m_Stream = false;
        bool m_Compressed = false;
    };

    explicit AudioClip(MemLabel label);
    ~AudioClip() override;

    static const TypeRecord* GetTypeRecord();
    const TypeRecord* GetType() const override { return GetTypeRecord(); }

    DECLARE_OBJECT_SERIALIZE()
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // ---- Object ----
    void CleanupBeforeDestroy() override;
    void OnLoaded() override;
    // The loading-thread hook: a preloaded clip starts opening its sound right after it was read.
    void PostRead() override { OnLoadedThreaded(); }
    void OnLoadedThreaded();
    void Reset() override;
    int32_t GetLoadState() const override;

    // ---- sound management ----
    FMOD_MODE CalculateFMODMode() const;
    bool IsFMODStream() const;
    uint32_t GetSoundFlags() const;
    void LoadSoundHandle();
    SoundHandle GetOrCreateSound();
    bool LoadAudioData();
    bool UnloadAudioData();
    bool ReloadSound();
    void ReleaseSound();
    SoundChannel CreateChannel(bool paused, uint32_t startHi, uint32_t startLo);
    bool IsReadyToPlay();
    void OnSoundHandleReleased(const SoundHandle& handle);
    void ReloadFromDisk();

    // ---- properties ----
    uint32_t GetSampleCount() const;
    uint32_t GetLengthMS() const;
    float GetLengthInSeconds() const;
    int32_t GetChannelCount() const;
    int32_t GetFrequency() const;
    int32_t GetBitsPerSample() const;
    uint32_t GetDataRate() const;
    uint32_t GetSoundMemorySize() const;
    int32_t GetMusicChannelCount() const;
    bool SetData(const float* samples, uint32_t frames, uint32_t offsetFrames);
    bool GetData(float* samples, uint32_t frames, uint32_t offsetFrames) const;
    SoundHandle::Instance* GetPendingInstance() const { return m_PendingInstance; }

    // ---- run-time clips (AudioClipLegacy.cpp) ----
    bool CreateUserSound(const EngineString& name, uint32_t lengthFrames, int channels, int frequency, bool stream);
    bool SetSoundInstance(SoundHandle::Instance* instance);
    bool InitStream(DownloadStream* source, const char* url, MoviePlayback* movie, bool stream, bool compressed, int audioType);
    void SetMoviePlayback(MoviePlayback* movie);
    MoviePlayback* GetMoviePlayback() const;
    MoviePlayback* PeekMoviePlayback() const;
    bool QueueAudioData(const void* data, uint32_t bytes);
    bool GetQueuedAudioData(void** destination, uint32_t bytes);
    void ClearQueue();
    static FMOD_SOUND_TYPE GetAudioTypeFromExtension(const EngineString& extension);
    static bool IsStreamableAudioType(const char* extension);
    LegacyData* GetOrCreateLegacyData();
    void CreateLegacyData();
    LegacyData* GetLegacyData() const { return m_LegacyData; }
    void StoreScriptCallbacks();

    // ---- the kit's callbacks of run-time clips (AudioClipCallbacks.cpp) ----
    static FMOD_RESULT ScriptPCMReadCallback(FMOD_SOUND* sound, void* data, unsigned int bytes);
    static FMOD_RESULT ScriptPCMSetPositionCallback(FMOD_SOUND* sound, int subsound, unsigned int position, FMOD_TIMEUNIT unit);
    static FMOD_RESULT moviepcmread(FMOD_SOUND* sound, void* data, unsigned int bytes);
    // The file calls over a download stream handed to the kit as the sound's name.
    struct StreamCallbacks
    {
        static FMOD_RESULT Open(const char* name, int unicode, unsigned int* size, void** handle, void** userData);
        static FMOD_RESULT Close(void* handle, void* userData);
        static FMOD_RESULT Read(void* handle, void* buffer, unsigned int bytes, unsigned int* read, void* userData);
        static FMOD_RESULT Seek(void* handle, unsigned int position, void* userData);
    };

private:
    SoundHandle GetOrCreateLegacySound();
    bool ResourceIsTooLarge() const;

    LegacyData* m_LegacyData = nullptr;
    SoundHandle::Instance* m_PendingInstance = nullptr;
};

// The clip of a kit sound: its user data, when it is a sound instance's, leads to the clip.
AudioClip* GetAudioClipOfSound(FMOD_SOUND* sound);

template<class TransferFunction>
void AudioClip::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    int32_t loadType = m_LoadType;
    transfer.Transfer(loadType, "m_LoadType");
    m_LoadType = loadType;
    transfer.Transfer(m_Channels, "m_Channels");
    transfer.Transfer(m_Frequency, "m_Frequency");
    transfer.Transfer(m_BitsPerSample, "m_BitsPerSample");
    transfer.Transfer(m_Length, "m_Length");
    transfer.Transfer(m_IsTrackerFormat, "m_IsTrackerFormat");
    transfer.Transfer(m_Ambisonic, "m_Ambisonic");
    transfer.Align();
    transfer.Transfer(m_SubsoundIndex, "m_SubsoundIndex");
    transfer.Transfer(m_PreloadAudioData, "m_PreloadAudioData");
    transfer.Transfer(m_LoadInBackground, "m_LoadInBackground");
    transfer.Transfer(m_Legacy3D, "m_Legacy3D");
    transfer.Align();
    transfer.Transfer(m_Resource, "m_Resource");
    int32_t compression = m_CompressionFormat;
    transfer.Transfer(compression, "m_CompressionFormat");
    m_CompressionFormat = compression;
    transfer.Align();
}
