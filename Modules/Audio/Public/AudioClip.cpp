// AudioClip: the kit mode of a clip's sound, its sound handle through loading and unloading, the
// preload on the loading thread, channels with a start time, properties and samples.
#include "Modules/Audio/Public/AudioClip.h"

#include "Modules/Audio/Public/AudioKitResult.h"
#include "Modules/Audio/Public/AudioManager.h"
#include "Modules/Audio/Public/MoviePlayback.h"
#include "Modules/Audio/Public/SaturatingConversions.h"
#include "Modules/Audio/Public/sound/SoundManager.h"
#include "Modules/KavriWebRequest/DownloadStream.h"
#include "Runtime/Assets/PersistentManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/AwakeFromLoadQueue.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Serialization/ObjectSerialize.h"

namespace
{
// Turns the clip's stored settings into a kit open mode and keeps one handle, m_Sound, from which
// channels, live properties and samples are served. The handle is filled through the sound manager
// on demand, or from m_PendingInstance, which OnLoadedThreaded opens and OnLoaded later hands
// over, so those two run in that order. Clips with legacy data answer several property calls from
// the movie or the live sound instead of the stored fields. CleanupBeforeDestroy tears the sounds
// down while the legacy data still exists, and the destructor frees that data.
const char* const kUnit = "Modules/Audio/Public/AudioClip";
// The line the start-time report names (part of the message scripts and tools match).
const int kSetDelayLine = 134;
// Objects read from a file (on the loading thread or not) carry this bit into OnLoaded.
const int32_t kAwakeModeReadFromFile = 2;

// Chooses between FMOD_HARDWARE and FMOD_SOFTWARE in CalculateFMODMode: the three values here give
// hardware, any other value, such as 1, gives software.
bool IsHardwareFormat(int32_t format)
{
    return format == 4 || format == 5 || format == 8;
}
}

IMPLEMENT_OBJECT_SERIALIZE(AudioClip)

const TypeRecord* AudioClip::GetTypeRecord()
{
    return &kTypeRecordAudioClip;
}

AudioClip::AudioClip(MemLabel label) : SampleClip(label) {}

AudioClip::~AudioClip()
{
    if (m_LegacyData != nullptr)
    {
        // The destructor is called by hand so that m_Queue gives back its own buffer; KavriFree is
        // handed just the raw block.
        m_LegacyData->~LegacyData();
        KavriFree(m_LegacyData, kMemAudio);
        m_LegacyData = nullptr;
    }
    // A preloaded sound that was never handed over.
    if (m_PendingInstance != nullptr)
    {
        // CleanupBeforeDestroy sets the pointer to null after destroying the instance, so it is
        // not destroyed a second time here.
        DestroySoundInstance(m_PendingInstance);
        m_PendingInstance = nullptr;
    }
}

void AudioClip::Reset()
{
    Super::Reset();
}

// ---- mode ----

FMOD_MODE AudioClip::CalculateFMODMode() const
{
    const FMOD_MODE base = IsHardwareFormat(m_CompressionFormat) ? FMOD_HARDWARE : FMOD_SOFTWARE;
    FMOD_MODE mode;
    if (m_IsTrackerFormat)
    {
        // FMOD_NONBLOCKING is left out for tracker formats even when background loading is asked
        // for; the message below reports that, and the mode is still returned for a blocking open.
        mode = base | FMOD_LOOP_NORMAL | FMOD_3D | FMOD_ACCURATETIME;
        if (m_LoadInBackground)
            ReportLogEntry("At present background loading of tracked music files is not supported and will therefore block the system. Consider changing the load type of the AudioClip such that it is loaded when the scene is initialized.",
                0, "", __LINE__, kLogModeError, GetInstanceID());
    }
    else
    {
        mode = base | FMOD_LOOP_NORMAL | FMOD_3D;
        if (m_LoadInBackground)
            mode |= FMOD_NONBLOCKING;
    }
    // The first matching case wins, so the special cases must stay ahead of the plain load types.
    // A streaming stereo clip of 0.3 s becomes a compressed sample, while one of exactly 0.5 s
    // fails the length test and falls through to FMOD_CREATESTREAM. Six channels, compressed in
    // memory and not PCM, become a stream; two channels with the same settings stay a compressed
    // sample.
    if (m_Channels <= 2 && m_Length < 0.5f && m_LoadType == kStreaming)
        mode |= FMOD_CREATECOMPRESSEDSAMPLE;
    else if (m_Channels > 2 && m_CompressionFormat != kAudioCompressionPCM && m_LoadType == kCompressedInMemory)
        mode |= FMOD_CREATESTREAM;
    else if (m_LoadType == kCompressedInMemory)
        mode |= FMOD_CREATECOMPRESSEDSAMPLE;
    else if (m_LoadType == kStreaming)
        mode |= FMOD_CREATESTREAM;
    else if (m_LoadType == kDecompressOnLoad)
        mode |= FMOD_CREATESAMPLE;
    return mode;
}

bool AudioClip::IsFMODStream() const
{
    // Such a clip counts as a stream although the mode may carry FMOD_CREATECOMPRESSEDSAMPLE, so
    // the flag test below would miss it.
    if (m_IsTrackerFormat && m_LoadType == kCompressedInMemory)
        return true;
    // Works out the mode afresh, so asking this of a tracker clip set to load in the background
    // also logs the message of CalculateFMODMode.
    return (CalculateFMODMode() & FMOD_CREATESTREAM) != 0;
}

uint32_t AudioClip::GetSoundFlags() const
{
    // A kit stream has a single play position and can't sound twice at once, hence one instance
    // per channel for streams.
    return IsFMODStream() ? kSoundFlagInstancePerChannel : 0;
}

// ---- sound management ----

void AudioClip::LoadSoundHandle()
{
    // A clip without a resource file has nothing for the manager to open; m_Sound then keeps what
    // it held.
    if (!IsAudioRunningForClips() || m_Resource.m_Source.empty())
        return;
    SoundManager* manager = GetSoundManager();
    if (manager == nullptr)
        return;
    const FMOD_MODE mode = CalculateFMODMode();
    const uint32_t flags = GetSoundFlags();
    // Overwrites m_Sound with the manager's answer, so callers check IsValid afterwards rather
    // than expect a result from this method.
    m_Sound = manager->GetHandle(m_Resource, m_SubsoundIndex, mode, flags, this, false);
}

SoundHandle AudioClip::GetOrCreateSound()
{
    if (IsAudioDisabledForClips())
        return SoundHandle();
    // Legacy data alone doesn't lead to the legacy path: with neither flag set the clip still
    // loads from its resource.
    if (m_LegacyData != nullptr && (m_LegacyData->m_IsExternal || m_LegacyData->m_IsUserClip))
        return GetOrCreateLegacySound();
    LoadSoundHandle();
    return m_Sound;
}

bool AudioClip::LoadAudioData()
{
    // With audio disabled there is nothing to load, and that counts as success. UnloadAudioData
    // answers in the same way.
    if (IsAudioDisabledForClips())
        return true;
    LoadSoundHandle();
    // Loading by hand departs from the stored setting only when the clip isn't preloaded, so only
    // then is it registered as modified. UnloadAudioData mirrors this for preloaded clips.
    if (!m_PreloadAudioData)
        if (SoundManager* manager = GetSoundManager())
            manager->RegisterModifiedClip(this);
    return true;
}

bool AudioClip::UnloadAudioData()
{
    if (IsAudioDisabledForClips())
        return true;
    // Any state other than loaded or failed means the open is still under way. This only warns;
    // the unload below goes ahead.
    if (const SoundHandle::Instance* instance = m_Sound.GetInstance())
        if (instance->m_LoadState != SoundHandleShared::kLoadStateLoaded && instance->m_LoadState != SoundHandleShared::kLoadStateFailed)
            ReportLogEntry("Dynamically unloading a sound that hasn't finished loading yet. If you see this message a lot, some scripts may be doing too many dynamic load/unload operations which will negatively affect performance.",
                0, "", __LINE__, kLogModeWarning, GetInstanceID());
    if (SoundManager* manager = GetSoundManager())
    {
        manager->UnloadClip(this);
        if (m_PreloadAudioData)
            manager->RegisterModifiedClip(this);
    }
    return true;
}

bool AudioClip::ReloadSound()
{
    if (!IsAudioRunningForClips())
        return false;
    // The old sound goes first, so the handle fetched next isn't held alongside it. When no valid
    // handle comes back the clip is left without its former sound.
    ReleaseSound();
    m_Sound = GetOrCreateSound();
    if (!m_Sound.IsValid())
        return false;
    // Zero tells IsReadyToPlay that the sound exists and needs no further reload. On failure the
    // state is left alone.
    if (m_LegacyData != nullptr)
        m_LegacyData->m_CreateState = 0;
    return true;
}

void AudioClip::ReleaseSound()
{
    if (!IsAudioRunningForClips())
        return;
    m_Sound.Release();
    // Only clips with a resource are unloaded through the manager here; CleanupBeforeDestroy does
    // it for every clip.
    if (!m_Resource.m_Source.empty())
        if (SoundManager* manager = GetSoundManager())
            manager->UnloadClip(this);
}

SoundChannel AudioClip::CreateChannel(bool paused, uint32_t startHi, uint32_t startLo)
{
    if (IsAudioDisabledForClips())
        return SoundChannel();
    // Opens the sound on first use. For a run-time clip without a resource this changes nothing,
    // and the channel's own IsValid check below decides.
    if (!m_Sound.IsValid())
        LoadSoundHandle();
    SoundChannel channel = m_Sound.CreateChannel(paused);
    // The two values are the high and low half of a 64-bit DSP clock time: a start at 4294967301
    // is passed as 1 and 5. Both zero means no delay is set. If setting it fails, the result is
    // reported and the channel is still returned.
    if (channel.IsValid() && (startHi != 0 || startLo != 0))
    {
        const FMOD_RESULT result = channel->setDelay(FMOD_DELAYTYPE_DSPCLOCK_START, startHi, startLo);
        if (result != FMOD_OK)
            CheckFMODResult(result, kSetDelayLine, "channel->setDelay(FMOD_DELAYTYPE_DSPCLOCK_START, Kavri_HiWord(startTime), Kavri_LoWord(startTime))", kUnit);
    }
    return channel;
}

// More than a query: for a download or movie clip whose sound isn't made yet, each call tries to
// make it through ReloadSound.
bool AudioClip::IsReadyToPlay()
{
    if (IsAudioDisabledForClips())
        return false;
    if (m_LegacyData != nullptr)
    {
        LegacyData& legacy = *m_LegacyData;
        // m_CreateState starts at 3, so the first call gets here; after a success it is 0 and
        // later calls skip the reload.
        if ((legacy.m_StreamSource != nullptr || legacy.m_MoviePlayback != nullptr) && !legacy.m_IsUserClip && legacy.m_CreateState != 0)
        {
            if (ReloadSound())
            {
                legacy.m_CreateState = 0;
                return true;
            }
            // Keeps the state non-zero so that the next call tries again.
            legacy.m_CreateState = 3;
            return false;
        }
        // Other legacy clips, user clips among them, count as ready without a look at m_Sound.
        return true;
    }
    const SoundHandle::Instance* instance = m_Sound.GetInstance();
    return instance != nullptr && instance->m_LoadState == SoundHandleShared::kLoadStateLoaded;
}

void AudioClip::OnSoundHandleReleased(const SoundHandle& handle)
{
    // Lets go only when the released handle stands for the sound held now; a newer sound in
    // m_Sound stays.
    if (handle.SharesBlockWith(m_Sound))
        m_Sound.Release();
}

void AudioClip::ReloadFromDisk()
{
    // Unlinked even when the clip isn't persistent and so gets no reload.
    m_ModifiedNode.Unlink();
    if (IsPersistent())
        GetPersistentStore().ReloadObjectFromDisk(this);
}

void AudioClip::OnLoadedThreaded()
{
    // Streams are left to be opened at first use, as in OnLoaded.
    if (!IsAudioRunningForClips() || !m_PreloadAudioData || m_LoadType == kStreaming || m_Resource.m_Source.empty())
        return;
    // Read again before OnLoaded took the last preload: that one is kept.
    if (m_PendingInstance != nullptr)
        return;
    // Too large for the kit: refused (with its error) when the sound is first used instead.
    if (!AudioResourceFitsKit(m_Resource))
        return;
    const FMOD_MODE mode = CalculateFMODMode();
    // Makes a bare instance without touching the manager or m_Sound; OnLoaded integrates it later.
    // Size and offset are narrowed to 32 bits here, so the fit check has to stay ahead of this
    // call.
    CreateFMODSoundInstance(&m_PendingInstance, m_Resource.m_Source.c_str(), mode, this, uint32_t(m_Resource.m_Size), uint32_t(m_Resource.m_Offset),
        nullptr);
}

void AudioClip::OnLoaded()
{
    Super::OnLoaded();
    if (!IsAudioRunningForClips())
        return;
    // After a file read only the pending instance is taken over. Without one, for instance when
    // the resource was too large, the clip stays unopened until first use.
    if (GetAwakeModeInProgress() & kAwakeModeReadFromFile)
    {
        if (m_PendingInstance != nullptr)
        {
            SoundHandle::Instance* instance = m_PendingInstance;
            // Cleared before the handover, so that neither CleanupBeforeDestroy nor the destructor
            // destroys an instance that now belongs elsewhere.
            m_PendingInstance = nullptr;
            if (SoundManager* manager = GetSoundManager())
                m_Sound = manager->IntegrateFMODSound(instance, m_Resource, GetSoundFlags(), m_SubsoundIndex, SoundHandleShared::kLoadStateLoading);
            else
                DestroySoundInstance(instance);
        }
        return;
    }
    // Woken without a file read, so the loading-thread step can't be relied on and a preloaded
    // clip opens its sound here.
    if (m_PreloadAudioData && m_LoadType != kStreaming)
        ReloadSound();
}

void AudioClip::CleanupBeforeDestroy()
{
    if (IsAudioRunningForClips())
    {
        m_Sound.Release();
        // Every sound of the clip is destroyed before the clip (also the run-time ones, whose
        // callbacks reach the clip from the kit's threads).
        if (SoundManager* manager = GetSoundManager())
            manager->UnloadClip(this);
    }
    if (m_PendingInstance != nullptr)
    {
        DestroySoundInstance(m_PendingInstance);
        m_PendingInstance = nullptr;
    }
    // Comes after the sounds are gone, because their callbacks read the legacy data and the
    // download stream. The LegacyData block itself lives on until the destructor.
    if (m_LegacyData != nullptr)
    {
        if (m_LegacyData->m_StreamSource != nullptr)
        {
            m_LegacyData->m_StreamSource->Release();
            m_LegacyData->m_StreamSource = nullptr;
        }
        // Takes the clip out of the movie, which may outlive it.
        if (m_LegacyData->m_MoviePlayback != nullptr)
            m_LegacyData->m_MoviePlayback->SetAudioClip(nullptr);
    }
    Super::CleanupBeforeDestroy();
}

int32_t AudioClip::GetLoadState() const
{
    return SampleClip::GetLoadState();
}

// ---- properties ----

uint32_t AudioClip::GetSampleCount() const
{
    // Stored fields are enough here: 44100 Hz and 2.5 s give 110250.
    if (IsAudioDisabledForClips() || m_LegacyData == nullptr)
        return SaturatingTruncateToUInt32(float(m_Frequency) * m_Length);
    if (const MoviePlayback* movie = m_LegacyData->m_MoviePlayback)
    {
        const float duration = movie->GetMovieDuration();
        // Written as a negated test so that NaN is caught along with negative durations; both give
        // 0.
        if (!(duration >= 0.0f))
            return 0;
        return SaturatingTruncateToUInt32(double(m_Frequency) * double(duration) * double(m_Channels));
    }
    const SoundHandleAPI* sound = m_Sound.GetInstance();
    return sound != nullptr ? sound->GetLengthPCM() : 0;
}

uint32_t AudioClip::GetLengthMS() const
{
    if (IsAudioDisabledForClips() || m_LegacyData == nullptr)
        return SaturatingTruncateToUInt32(1000.0f * m_Length);
    if (const MoviePlayback* movie = m_LegacyData->m_MoviePlayback)
        return SaturatingTruncateToUInt32(1000.0f * movie->GetMovieDuration());
    const SoundHandleAPI* sound = m_Sound.GetInstance();
    return sound != nullptr ? SaturatingTruncateToUInt32(sound->GetLengthMS()) : 0;
}

float AudioClip::GetLengthInSeconds() const
{
    if (IsAudioDisabledForClips() || m_LegacyData == nullptr)
        return m_Length;
    if (const MoviePlayback* movie = m_LegacyData->m_MoviePlayback)
        return movie->GetMovieDuration();
    const SoundHandleAPI* sound = m_Sound.GetInstance();
    // The kit counts in milliseconds: 2500 becomes 2.5 s.
    return sound != nullptr ? sound->GetLengthMS() * 0.001f : 0.0f;
}

int32_t AudioClip::GetChannelCount() const
{
    if (IsAudioDisabledForClips() || m_LegacyData == nullptr)
        return m_Channels;
    const SoundHandleAPI* sound = m_Sound.GetInstance();
    return sound != nullptr ? sound->GetNumChannels() : 0;
}

int32_t AudioClip::GetFrequency() const
{
    const SoundHandleAPI* sound = m_Sound.GetInstance();
    // Without a live sound this falls back to the stored frequency, where GetChannelCount and
    // GetBitsPerSample return 0 for a legacy clip.
    if (IsAudioDisabledForClips() || m_LegacyData == nullptr || sound == nullptr)
        return m_Frequency;
    return int32_t(sound->GetFrequency());
}

int32_t AudioClip::GetBitsPerSample() const
{
    if (IsAudioDisabledForClips() || m_LegacyData == nullptr)
        return m_BitsPerSample;
    const SoundHandleAPI* sound = m_Sound.GetInstance();
    return sound != nullptr ? sound->GetBitsPerSample() : 0;
}

uint32_t AudioClip::GetDataRate() const
{
    if (IsAudioDisabledForClips() || m_LegacyData == nullptr)
        return uint32_t(m_Frequency) * uint32_t(m_BitsPerSample);
    const SoundHandleAPI* sound = m_Sound.GetInstance();
    if (sound == nullptr)
        return 0;
    // Bits per second of the live sound: 2 channels of 16 bits at 44100 Hz give 1411200.
    return uint32_t(sound->GetNumChannels()) * uint32_t(sound->GetBitsPerSample()) * SaturatingTruncateToUInt32(sound->GetFrequency());
}

uint32_t AudioClip::GetSoundMemorySize() const
{
    if (IsAudioDisabledForClips())
        return 0;
    // Measures the live sound only, so a clip that isn't loaded reports 0.
    const SoundHandleAPI* sound = m_Sound.GetInstance();
    return sound != nullptr ? sound->GetMemoryInfo(true) : 0;
}

int32_t AudioClip::GetMusicChannelCount() const
{
    if (IsAudioDisabledForClips())
        return 0;
    const SoundHandleAPI* sound = m_Sound.GetInstance();
    return sound != nullptr ? sound->GetMusicChannelCount() : 0;
}

bool AudioClip::SetData(const float* samples, uint32_t frames, uint32_t offsetFrames)
{
    if (IsAudioDisabledForClips())
        return false;
    SoundHandleAPI* sound = m_Sound.GetInstance();
    // Doesn't open the sound by itself: the clip must already hold one. A refused write returns
    // before the clip is registered as modified.
    if (sound == nullptr || !sound->SetData(samples, frames, offsetFrames))
        return false;
    if (SoundManager* manager = GetSoundManager())
        manager->RegisterModifiedClip(this);
    return true;
}

bool AudioClip::GetData(float* samples, uint32_t frames, uint32_t offsetFrames) const
{
    if (IsAudioDisabledForClips())
        return false;
    const SoundHandleAPI* sound = m_Sound.GetInstance();
    // False means no sound is held or the sound refused the read; the sound isn't opened for it.
    return sound != nullptr && sound->GetData(samples, frames, offsetFrames);
}

bool AudioClip::ResourceIsTooLarge() const
{
    return !AudioResourceFitsKit(m_Resource);
}
