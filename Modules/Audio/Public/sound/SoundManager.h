// The sound manager: owns every sound instance and knows every channel object; creates kit sounds
// from streamed resources, memory or sounds the audio manager made, shares loaded ones, polls
// sounds that open without blocking, starts the channels that waited for them and destroys
// disposed sounds once the kit is done with them. Also the main-thread check of the audio code.
#pragma once

#include "Modules/Audio/Kit/AudioKitTypes.h"
#include "Modules/Audio/Public/AudioList.h"
#include "Modules/Audio/Public/sound/SoundHandle.h"

#include <cstdint>

class SampleClip;
struct StreamedResource;

// Reports "Function <text> may only be called from main thread!" when called off the main
// thread (and stops in an attached debugger); the operation goes on either way.
void AssertMainThread(const char* functionText);

class SoundManager
{
public:
    SoundManager();
    ~SoundManager();
    SoundManager(const SoundManager&) = delete;
    SoundManager& operator=(const SoundManager&) = delete;

    FMOD_RESULT CreateSoundInternal(const char* nameOrData, FMOD_MODE mode, FMOD_CREATESOUNDEXINFO* exinfo, SoundHandle& out, uint32_t soundFlags,
        SampleClip* clip);
    SoundHandle GetHandle(const StreamedResource& resource, int subSoundIndex, FMOD_MODE mode, uint32_t soundFlags, SampleClip* clip, bool forceNew);
    SoundHandle GetHandleFromFMODSound(SoundHandle::Instance* instance, uint32_t soundFlags, SampleClip* clip = nullptr);
    SoundHandle IntegrateFMODSound(SoundHandle::Instance* instance, const StreamedResource& resource, uint32_t soundFlags, int subSoundIndex,
        SoundHandleShared::LoadState state);
    void Update();
    void UpdateChannels();
    void DisposeSound(SoundHandle::Instance* instance);
    void FlushDisposedSounds();
    bool AwaitLoading(SoundHandle::Instance* instance);
    void RegisterModifiedClip(SampleClip* clip);
    void UnloadClip(SampleClip* clip);
    void OnExitPlayMode();
    static void OnExitPlayModeStatic();

    AudioList<SoundChannelInstance> m_Channels;
    AudioList<SoundHandle::Instance> m_Loading;
    AudioList<SoundHandle::Instance> m_Loaded;
    AudioList<SoundHandle::Instance> m_DisposeQueue;
    AudioList<SampleClip> m_ModifiedClips;

    // A loaded instance whose channel was deferred (a stream not yet buffered) goes back to the
    // polled list, so that the next update starts the channel.
    void RetryPendingChannels(SoundHandle::Instance* instance);

private:
    bool StartPendingChannels(SoundHandle::Instance* instance);
};

SoundManager* GetSoundManager();

// Opens a kit sound into a new instance without touching the manager's lists: safe on the loading
// thread. length and fileOffset fill the default creation record when exinfo is null.
FMOD_RESULT CreateFMODSoundInstance(SoundHandle::Instance** out, const char* nameOrData, FMOD_MODE mode, SampleClip* clip, unsigned int length,
    unsigned int fileOffset, FMOD_CREATESOUNDEXINFO* exinfo);
FMOD_RESULT StartRecordingIntoInstance(FMOD::System* system, int recordDriver, SoundHandle::Instance* instance, bool loop);
void DestroySoundInstance(SoundHandle::Instance* instance);

// Resource offsets and sizes go to the kit as 32-bit values: those of 4 GiB or more (or ending
// beyond) are refused with an error instead of being cut.
bool AudioResourceFitsKit(const StreamedResource& resource);
void ReportAudioResourceTooLarge(const StreamedResource& resource, int32_t instanceID);

// The default creation record for a mode: every field zero, the size, and the packed-resource
// hint unless the sound opens without blocking.
FMOD_CREATESOUNDEXINFO MakeDefaultCreateSoundInfo(FMOD_MODE mode);
