// SampleClip: the base of AudioClip in the type registry, with the members that do not depend on
// run-time streams: the description of the sound, where its encoded data lies, its sound handle
// and the clip's own weak block that sound instances and callbacks reach it through.
#pragma once

#include "Modules/Audio/Public/AudioList.h"
#include "Modules/Audio/Public/sound/SoundHandle.h"
#include "Runtime/Scene/NamedObject.h"
#include "Runtime/Serialization/StreamedResource.h"

#include <atomic>
#include <cstdint>

class WeakTargetBlock;

enum AudioClipLoadType : int32_t
{
    kDecompressOnLoad = 0,
    kCompressedInMemory = 1,
    kStreaming = 2,
};

// Compression formats the clip reads (the rest are passed through).
inline constexpr int32_t kAudioCompressionPCM = 0;
inline constexpr int32_t kAudioCompressionAAC = 7;

class SampleClip : public NamedObject
{
public:
    typedef NamedObject Super;

    explicit SampleClip(MemLabel label);
    ~SampleClip() override;

    static const TypeRecord* GetTypeRecord();
    const TypeRecord* GetType() const override { return GetTypeRecord(); }

    DECLARE_OBJECT_SERIALIZE()
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
    }

    void CleanupBeforeDestroy() override;
    // 0 while audio is disabled or the clip has no sound, else its sound's load state.
    virtual int32_t GetLoadState() const;

    WeakTargetBlock* GetClipBlock() const { return m_ClipBlock; }
    const StreamedResource& GetResource() const { return m_Resource; }
    int32_t GetCompressionFormat() const { return m_CompressionFormat; }
    bool GetPreloadAudioData() const { return m_PreloadAudioData; }
    float GetLengthSeconds() const { return m_Length; }
    int32_t GetStoredFrequency() const { return m_Frequency; }
    const SoundHandle& GetSoundHandle() const { return m_Sound; }

    int32_t m_Frequency = 0;
    int32_t m_Channels = 0;
    int32_t m_BitsPerSample = 0;
    bool m_IsTrackerFormat = false;
    bool m_Ambisonic = false;
    float m_Length = 0.0f;
    int32_t m_LoadType = kDecompressOnLoad;
    SoundHandle m_Sound;
    int32_t m_SubsoundIndex = 0;
    bool m_PreloadAudioData = true;
    bool m_LoadInBackground = false;
    bool m_Legacy3D = false;
    StreamedResource m_Resource;
    int32_t m_CompressionFormat = kAudioCompressionPCM;
    WeakTargetBlock* m_ClipBlock = nullptr;
    AudioListNode<SampleClip> m_ModifiedNode{this};
    std::atomic<int32_t> m_ChannelCount{0};
};
