// Sound handles and sound instances: a loaded kit sound is owned by one SoundHandle::Instance,
// which follows it through loading, knows its clip, resource and channels, and gives its samples
// in and out; everything else holds a reference-counted SoundHandle that turns empty when the
// instance dies.
#pragma once

#include "Modules/Audio/Kit/AudioKitTypes.h"
#include "Modules/Audio/Public/AudioList.h"
#include "Modules/Audio/Public/sound/SoundUserData.h"
#include "Runtime/Serialization/StreamedResource.h"

#include <cstdint>

class SampleClip;
class SoundChannel;
class SoundChannelInstance;
class WeakTargetBlock;

namespace SoundHandleShared
{
enum LoadState : int32_t
{
    kLoadStateUnloaded = 0,
    kLoadStateLoading = 1,
    kLoadStateLoadingSubSound = 2,
    kLoadStateLoaded = 3,
    kLoadStateFailed = 4,
};
}

// Bit 0 of an instance's sound flags: each playing channel needs an instance of its own, and the
// samples may not be written.
inline constexpr uint32_t kSoundFlagInstancePerChannel = 1;

// The read side of a sound instance, what SoundHandle::operator-> gives.
class SoundHandleAPI
{
public:
    SoundHandleShared::LoadState GetLoadState() const;
    unsigned int GetLengthPCM() const;
    float GetLengthMS() const;
    int GetNumChannels() const;
    int GetBitsPerSample() const;
    float GetFrequency() const;
    int GetMusicChannelCount() const;
    unsigned int GetMemoryInfo(bool includeShared) const;
    bool SetData(const float* samples, unsigned int frames, unsigned int offsetFrames);
    bool GetData(float* samples, unsigned int frames, unsigned int offsetFrames) const;

protected:
    SoundHandleAPI() = default;
    ~SoundHandleAPI() = default;
};

class SoundHandle
{
public:
    class Instance;

    SoundHandle() = default;
    explicit SoundHandle(Instance* instance);
    SoundHandle(const SoundHandle& other);
    ~SoundHandle();
    SoundHandle& operator=(const SoundHandle& other);

    // The instance's read side; null for an empty handle or a dead instance.
    SoundHandleAPI* operator->() const;
    void Release();
    // A channel of the sound (waiting while it loads); empty for an empty handle or a failed sound.
    SoundChannel CreateChannel(bool paused);

    // The instance without the main-thread check, null when none.
    Instance* GetInstance() const;
    bool IsNull() const { return m_Block == nullptr; }
    bool IsValid() const { return GetInstance() != nullptr; }
    bool SharesBlockWith(const SoundHandle& other) const { return m_Block == other.m_Block; }

private:
    // Gives the reference back; true with target set when the block had a live target.
    void Drop(Instance** target);

    WeakTargetBlock* m_Block = nullptr;
};

class SoundHandle::Instance : public SoundHandleAPI
{
public:
    Instance();
    ~Instance();
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    SoundChannel CreateChannel(SoundHandle& handle, bool paused);
    void UpdateLoadState();
    void ReleaseIfNotReferenced();
    void Dispose();
    unsigned int GetMemoryInfoInternal(bool includeShared) const;
    // Without the main-thread check: the kit's callbacks ask it on their threads.
    SampleClip* GetClip() const;
    int32_t GetClipInstanceID() const;
    WeakTargetBlock* GetHandleBlock() const { return m_HandleBlock; }
    // Takes a reference to the clip's block (null: no clip).
    void SetClip(SampleClip* clip);

    AudioListNode<Instance> m_ManagerNode;
    SoundUserData m_UserData;
    int m_SubSoundIndex = -1;
    AudioList<SoundChannelInstance> m_Channels;
    FMOD::Sound* m_FSB = nullptr;
    FMOD::Sound* m_Sound = nullptr;
    SoundHandleShared::LoadState m_LoadState = SoundHandleShared::kLoadStateUnloaded;
    FMOD_MODE m_Mode = 0;
    WeakTargetBlock* m_Clip = nullptr;
    uint32_t m_SoundFlags = 0;
    StreamedResource m_Resource;
    AudioList<SoundChannelInstance> m_PendingChannels;
    Instance* m_SharedPrev = this;
    Instance* m_SharedNext = this;
    bool m_Disposed = false;
    WeakTargetBlock* m_HandleBlock = nullptr;

private:
    void LeaveSharedRing();
    // The channel objects playing or waiting are stopped; each stop takes its object out.
    void StopChannels();
};

// Whether a handle's instance plays a stream of a streamed resource (such channels make the clip
// open a fresh stream after them).
bool IsStreamOfStreamedResource(const SoundHandle& handle);
