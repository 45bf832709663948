// The sound manager: creation of kit sounds for clips, sharing of loaded ones, polling of sounds
// that open without blocking, the channels that wait for them, and disposal.
#include "Modules/Audio/Public/sound/SoundManager.h"

#include "Modules/Audio/Kit/AudioKit.h"
#include "Modules/Audio/Public/AudioClip.h"
#include "Modules/Audio/Public/AudioKitResult.h"
#include "Modules/Audio/Public/AudioManager.h"
#include "Modules/Audio/Public/SaturatingConversions.h"
#include "Modules/Audio/Public/sound/SoundChannel.h"
#include "Modules/Audio/Public/sound/WeakTargetBlock.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Settings/CallbackLists.h"
#include "Runtime/Threads/MainThread.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/Format.h"

#include <csignal>
#include <cstring>
#include <new>

namespace
{
const char* const kUnit = "Modules/Audio/Public/sound/SoundManager";
// The report line of the main-thread check is fixed; the text is all that varies.
const int kAssertMainThreadLine = 21;

void Report(FMOD_RESULT result, int line, const char* callText)
{
    if (result != FMOD_OK)
        CheckFMODResult(result, line, callText, kUnit);
}

// Null without an audio manager, otherwise whatever the manager gives, so callers test one
// pointer. It is asked afresh each time because the audio manager can be gone while sounds are
// still being torn down.
FMOD::System* KitSystem()
{
    AudioManager* audio = GetAudioManagerIfExists();
    return audio != nullptr ? audio->GetFMODSystem() : nullptr;
}

void ReportCreateFailure(const char* nameOrData, FMOD_RESULT result)
{
    ReportLogEntry(Format("Error: Cannot create FMOD::Sound instance for resource %s, (%s)", nameOrData != nullptr ? nameOrData : "",
                       AudioKitErrorText(result))
                       .c_str(),
        0, "", __LINE__, kLogModeError);
}

// The object is built in place in 16-byte aligned memory under the audio label, so it must go
// through DestroySoundInstance, which runs the destructor by hand and frees under the same label;
// plain delete would not match. Null when the allocation fails.
SoundHandle::Instance* NewInstance()
{
    void* memory = KavriMallocAligned(sizeof(SoundHandle::Instance), kMemAudio, 16, __FILE__, __LINE__);
    return memory != nullptr ? new (memory) SoundHandle::Instance() : nullptr;
}

bool SameResource(const StreamedResource& a, const StreamedResource& b)
{
    return a.m_Offset == b.m_Offset && a.m_Size == b.m_Size && a.m_Source == b.m_Source;
}

// Opens the instance's sound; on FORMAT the default record drops its type hint and tries once more.
FMOD_RESULT OpenSound(FMOD::System* system, const char* nameOrData, FMOD_MODE mode, FMOD_CREATESOUNDEXINFO* exinfo, bool isDefault,
    FMOD::Sound** sound)
{
    FMOD_RESULT result = system->createSound(nameOrData, mode, exinfo, sound);
    if (result == FMOD_ERR_FORMAT)
    {
        // Only the default record is changed: a caller's own type hint stays as given. Since
        // exinfo is written here, it must not be null when isDefault is set.
        if (isDefault)
            exinfo->suggestedsoundtype = FMOD_SOUND_TYPE_UNKNOWN;
        result = system->createSound(nameOrData, mode, exinfo, sound);
    }
    return result;
}

// Makes the instance before the kit sound exists, because the creation record must already carry
// the address of its m_UserData. So the instance has to outlive the sound, and a caller's own
// record gets its userdata field overwritten. The caller owns the result and destroys it when the
// open fails.
SoundHandle::Instance* PrepareInstance(FMOD_MODE mode, SampleClip* clip, FMOD_CREATESOUNDEXINFO* exinfo)
{
    SoundHandle::Instance* instance = NewInstance();
    if (instance == nullptr)
        return nullptr;
    // A non-blocking open still has to be waited for; a blocking one has its parent sound as soon
    // as createSound returns, which leaves the subsound step. IntegrateFMODSound sets the state
    // anew.
    instance->m_LoadState = (mode & FMOD_NONBLOCKING) ? SoundHandleShared::kLoadStateLoading : SoundHandleShared::kLoadStateLoadingSubSound;
    instance->m_Mode = mode;
    instance->SetClip(clip);
    exinfo->userdata = &instance->m_UserData;
    return instance;
}
}

void AssertMainThread(const char* functionText)
{
    if (CurrentThreadIsMainThread())
        return;
    ReportLogEntry(Format("Function %s may only be called from main thread!", functionText).c_str(), 0, "", kAssertMainThreadLine, kLogModeError);
    // SIGTRAP ends a process by default, so it is raised only when a debugger is there to catch
    // it.
    if (IsDebuggerAttached())
        std::raise(SIGTRAP);
}

SoundManager* GetSoundManager()
{
    AssertMainThread("SoundManager* GetSoundManager()");
    // A manager that does not exist has no sound manager: none is made here (handles die at
    // shutdown after the audio manager).
    AudioManager* audio = GetAudioManagerIfExists();
    return audio != nullptr ? audio->GetSoundManager() : nullptr;
}

FMOD_CREATESOUNDEXINFO MakeDefaultCreateSoundInfo(FMOD_MODE mode)
{
    FMOD_CREATESOUNDEXINFO info;
    std::memset(&info, 0, sizeof(info));
    info.cbsize = int(sizeof(FMOD_CREATESOUNDEXINFO));
    if (!(mode & FMOD_NONBLOCKING))
        info.suggestedsoundtype = FMOD_SOUND_TYPE(8);
    return info;
}

bool AudioResourceFitsKit(const StreamedResource& resource)
{
    const uint64_t limit = uint64_t(1) << 32;
    // Each value is tested alone first, so the 64-bit sum cannot overflow. An end exactly at the
    // limit passes: offset 0xFFFFFF00 with size 0x100 ends at 4294967296 and fits; with size 0x101
    // it does not.
    return resource.m_Offset < limit && resource.m_Size < limit && resource.m_Offset + resource.m_Size <= limit;
}

void ReportAudioResourceTooLarge(const StreamedResource& resource, int32_t instanceID)
{
    ReportLogEntry(Format("The audio data of %s at offset %llu with size %llu lies beyond 4 GiB; it cannot be opened.", resource.m_Source.c_str(),
                       (unsigned long long)resource.m_Offset, (unsigned long long)resource.m_Size)
                       .c_str(),
        0, "", __LINE__, kLogModeError, instanceID);
}

// Opens the sound into m_FSB and leaves m_Sound null: whether the parent or a subsound plays is
// settled later by IntegrateFMODSound. On success the caller owns *out until it is integrated; on
// failure *out is null and the instance is gone.
FMOD_RESULT CreateFMODSoundInstance(SoundHandle::Instance** out, const char* nameOrData, FMOD_MODE mode, SampleClip* clip, unsigned int length,
    unsigned int fileOffset, FMOD_CREATESOUNDEXINFO* exinfo)
{
    if (out == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *out = nullptr;
    FMOD::System* system = KitSystem();
    if (system == nullptr)
        return FMOD_ERR_UNINITIALIZED;
    FMOD_CREATESOUNDEXINFO defaults = MakeDefaultCreateSoundInfo(mode);
    const bool isDefault = exinfo == nullptr;
    if (isDefault)
    {
        // Set in the default record alone; with a caller's exinfo the length and fileOffset
        // arguments have no effect.
        defaults.length = length;
        defaults.fileoffset = fileOffset;
        exinfo = &defaults;
    }
    SoundHandle::Instance* instance = PrepareInstance(mode, clip, exinfo);
    if (instance == nullptr)
        return FMOD_ERR_MEMORY;
    *out = instance;
    FMOD::Sound* sound = nullptr;
    const FMOD_RESULT result = OpenSound(system, nameOrData, mode, exinfo, isDefault, &sound);
    if (result == FMOD_OK)
    {
        instance->m_FSB = sound;
        instance->m_Sound = nullptr;
        return FMOD_OK;
    }
    ReportCreateFailure(nameOrData, result);
    DestroySoundInstance(instance);
    *out = nullptr;
    return result;
}

FMOD_RESULT StartRecordingIntoInstance(FMOD::System* system, int recordDriver, SoundHandle::Instance* instance, bool loop)
{
    if (system == nullptr || instance == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    // The parent sound is used when there is one; a new instance from CreateFMODSoundInstance has
    // its sound there and m_Sound still null.
    FMOD::Sound* sound = instance->m_FSB != nullptr ? instance->m_FSB : instance->m_Sound;
    return system->recordStart(recordDriver, sound, loop);
}

void DestroySoundInstance(SoundHandle::Instance* instance)
{
    if (instance == nullptr)
        return;
    instance->~Instance();
    KavriFree(instance, kMemAudio);
}

// ---- SoundManager ----

SoundManager::SoundManager()
{
    AssertMainThread("SoundManager::SoundManager()");
    // The list may be full; the manager is then built all the same, only without the call on
    // leaving play mode.
    GetEngineEventCallbacks().neverRaised37.Register(&SoundManager::OnExitPlayModeStatic);
}

// Tears down in stages: finish the opens under way, dispose what is loaded, flush the queue, then
// destroy directly whatever a missing kit system left behind. Instances must go before the manager
// does, since their nodes are linked into its lists.
SoundManager::~SoundManager()
{
    AssertMainThread("SoundManager::~SoundManager()");
    GetEngineEventCallbacks().neverRaised37.Unregister(&SoundManager::OnExitPlayModeStatic);
    // The kit ends every open (READY or ERROR), so these rounds end.
    while (!m_Loading.Empty())
    {
        Update();
        if (FMOD::System* system = KitSystem())
            Report(system->update(), __LINE__, "GetAudioManager().GetFMODSystem()->update()");
        else
            break;
    }
    for (AudioListNode<SoundHandle::Instance>* node = m_Loaded.First(); node != nullptr;)
    {
        AudioListNode<SoundHandle::Instance>* next = m_Loaded.After(node);
        DisposeSound(node->owner);
        node = next;
    }
    // With a kit system this leaves the queue empty; without one it stops after a single round and
    // the loop below takes the rest. That loop ends because destroying an instance takes its node
    // out of the list.
    FlushDisposedSounds();
    // Without a kit system nothing finishes opening: what is left is destroyed directly.
    for (AudioList<SoundHandle::Instance>* list : {&m_Loading, &m_Loaded, &m_DisposeQueue})
        while (AudioListNode<SoundHandle::Instance>* node = list->First())
            DestroySoundInstance(node->owner);
    m_Channels.Clear();
    m_ModifiedClips.Clear();
}

// Opens and integrates in one step. Unlike CreateFMODSoundInstance it puts the sound straight into
// m_Sound with subsound index -1, and passes Loaded as the state even for a non-blocking mode, so
// the instance starts in m_Loaded. out is overwritten on each path; with an error it becomes an
// empty handle.
FMOD_RESULT SoundManager::CreateSoundInternal(const char* nameOrData, FMOD_MODE mode, FMOD_CREATESOUNDEXINFO* exinfo, SoundHandle& out,
    uint32_t soundFlags, SampleClip* clip)
{
    AssertMainThread("FMOD_RESULT SoundManager::CreateSoundInternal(const char*, FMOD_MODE, FMOD_CREATESOUNDEXINFO*, SoundHandle&, UInt32, SampleClip*)");
    FMOD::System* system = KitSystem();
    if (system == nullptr)
    {
        out = SoundHandle();
        return FMOD_ERR_UNINITIALIZED;
    }
    FMOD_CREATESOUNDEXINFO defaults = MakeDefaultCreateSoundInfo(mode);
    const bool isDefault = exinfo == nullptr;
    if (isDefault)
        exinfo = &defaults;
    SoundHandle::Instance* instance = PrepareInstance(mode, clip, exinfo);
    if (instance == nullptr)
    {
        out = SoundHandle();
        return FMOD_ERR_MEMORY;
    }
    FMOD::Sound* sound = nullptr;
    const FMOD_RESULT result = OpenSound(system, nameOrData, mode, exinfo, isDefault, &sound);
    if (result != FMOD_OK)
    {
        ReportCreateFailure(nameOrData, result);
        DestroySoundInstance(instance);
        out = SoundHandle();
        return result;
    }
    instance->m_FSB = nullptr;
    instance->m_Sound = sound;
    out = IntegrateFMODSound(instance, StreamedResource(), soundFlags, -1, SoundHandleShared::kLoadStateLoaded);
    return FMOD_OK;
}

// Looks for a loaded instance to share, then opens a new one. Sharing needs the same subsound,
// exact mode, offset, size and source, and an instance without the per-channel flag. Instances
// still loading are not searched, so two quick non-blocking requests give two instances.
SoundHandle SoundManager::GetHandle(const StreamedResource& resource, int subSoundIndex, FMOD_MODE mode, uint32_t soundFlags, SampleClip* clip,
    bool forceNew)
{
    AssertMainThread("SoundHandle SoundManager::GetHandle(const StreamedResource&, int, FMOD_MODE, UInt32, SampleClip*, bool)");
    if (!forceNew)
    {
        for (AudioListNode<SoundHandle::Instance>* node = m_Loaded.First(); node != nullptr; node = m_Loaded.After(node))
        {
            SoundHandle::Instance* instance = node->owner;
            if (instance->m_SubSoundIndex == subSoundIndex && instance->m_Mode == mode && !(instance->m_SoundFlags & kSoundFlagInstancePerChannel)
                && SameResource(instance->m_Resource, resource))
                return SoundHandle(instance);
        }
    }
    // Offsets and sizes travel to the kit as 32-bit values: larger ones are refused, never cut.
    if (!AudioResourceFitsKit(resource))
    {
        ReportAudioResourceTooLarge(resource, clip != nullptr ? clip->GetInstanceID() : 0);
        return SoundHandle();
    }
    SoundHandle::Instance* instance = nullptr;
    if (CreateFMODSoundInstance(&instance, resource.m_Source.c_str(), mode, clip, uint32_t(resource.m_Size), uint32_t(resource.m_Offset), nullptr)
            != FMOD_OK
        || instance == nullptr)
        return SoundHandle();
    // With Loading as the state, a blocking mode is resolved inside IntegrateFMODSound and comes
    // back loaded, while a non-blocking one joins m_Loading to be polled.
    return IntegrateFMODSound(instance, resource, soundFlags, subSoundIndex, SoundHandleShared::kLoadStateLoading);
}

// Takes in an instance opened elsewhere. If a loaded instance already plays the same kit sound,
// that one's handle is given. Otherwise the sound is put into m_FSB, whichever field held it,
// because IntegrateFMODSound resolves a Loading instance from there.
SoundHandle SoundManager::GetHandleFromFMODSound(SoundHandle::Instance* instance, uint32_t soundFlags, SampleClip* clip)
{
    AssertMainThread("SoundHandle SoundManager::GetHandleFromFMODSound(SoundHandle::Instance*, UInt32, SampleClip*)");
    (void)clip;
    if (instance == nullptr)
        return SoundHandle();
    FMOD::Sound* sound = instance->m_FSB != nullptr ? instance->m_FSB : instance->m_Sound;
    if (sound == nullptr)
        return SoundHandle();
    for (AudioListNode<SoundHandle::Instance>* node = m_Loaded.First(); node != nullptr; node = m_Loaded.After(node))
        if (node->owner->m_LoadState == SoundHandleShared::kLoadStateLoaded && node->owner->m_Sound == sound)
            return SoundHandle(node->owner);
    instance->m_FSB = sound;
    instance->m_Sound = nullptr;
    return IntegrateFMODSound(instance, StreamedResource(), soundFlags, -1, SoundHandleShared::kLoadStateLoading);
}

// A new instance enters the manager's lists here, after its subsound, flags, resource and user
// data are settled. From then on the manager owns it and the caller has a counted handle. An
// instance passed as Loading whose mode blocks is already open, so it is promoted to Loaded at
// once.
SoundHandle SoundManager::IntegrateFMODSound(SoundHandle::Instance* instance, const StreamedResource& resource, uint32_t soundFlags, int subSoundIndex,
    SoundHandleShared::LoadState state)
{
    AssertMainThread("SoundHandle SoundManager::IntegrateFMODSound(SoundHandle::Instance*, const StreamedResource&, UInt32, int, SoundHandleShared::LoadState)");
    if (instance == nullptr)
        return SoundHandle();
    if (state == SoundHandleShared::kLoadStateLoading && !(instance->m_Mode & FMOD_NONBLOCKING) && instance->m_FSB != nullptr)
    {
        // Opened already: the subsound is resolved now.
        FMOD::Sound* sound = instance->m_FSB;
        int numSubSounds = 0;
        const FMOD_RESULT counted = sound->getNumSubSounds(&numSubSounds);
        Report(counted, __LINE__, "sound->getNumSubSounds(&numSubSounds)");
        if (counted != FMOD_OK)
            numSubSounds = 0;
        FMOD::Sound* subsound = nullptr;
        // With a usable index m_FSB keeps the parent and m_Sound gets the child. Otherwise, also
        // when the count failed and was set to 0, the parent moves to m_Sound and m_FSB becomes
        // null, so the parent is never held in both fields.
        if (numSubSounds > 0 && instance->m_FSB->getSubSound(subSoundIndex, &subsound) == FMOD_OK && subsound != nullptr)
            instance->m_Sound = subsound;
        else
        {
            instance->m_Sound = instance->m_FSB;
            instance->m_FSB = nullptr;
        }
        state = SoundHandleShared::kLoadStateLoaded;
    }
    instance->m_SoundFlags = soundFlags;
    instance->m_SubSoundIndex = subSoundIndex;
    instance->m_LoadState = state;
    instance->m_Resource.m_Source = resource.m_Source;
    instance->m_Resource.m_Offset = resource.m_Offset;
    instance->m_Resource.m_Size = resource.m_Size;
    // The creation record named the sound that was opened; the one that plays may be its subsound,
    // so it is given the same user data.
    if (instance->m_Sound != nullptr)
        Report(instance->m_Sound->setUserData(&instance->m_UserData), __LINE__, "instance->m_Sound->setUserData(&instance->m_UserData)");
    if (state == SoundHandleShared::kLoadStateLoaded)
        m_Loaded.PushBack(instance->m_ManagerNode);
    else
        m_Loading.PushBack(instance->m_ManagerNode);

    // Compressed formats with an encoder delay loop over the samples that follow it.
    FMOD::Sound* sound = instance->m_FSB != nullptr ? instance->m_FSB : instance->m_Sound;
    const SampleClip* clip = instance->GetClip();
    if (sound != nullptr && clip != nullptr && clip->m_CompressionFormat == kAudioCompressionAAC)
    {
        // Both loop points move on by 2112 frames: a 2-second clip at 44100 Hz loops from 2112 to
        // 88200 + 2112 = 90312.
        const float end = float(clip->m_Frequency) * clip->m_Length + 2112.0f;
        sound->setLoopPoints(2112, FMOD_TIMEUNIT_PCM, SaturatingTruncateToUInt32(end), FMOD_TIMEUNIT_PCM);
    }
    return SoundHandle(instance);
}

void SoundManager::UpdateChannels()
{
    AssertMainThread("void SoundManager::UpdateChannels()");
    for (AudioListNode<SoundChannelInstance>* node = m_Channels.First(); node != nullptr;)
    {
        // Read first: updating a channel that has ended can destroy it together with its node.
        AudioListNode<SoundChannelInstance>* next = m_Channels.After(node);
        node->owner->Update();
        node = next;
    }
}

// True when a channel could not start for a passing reason (the instance retries next update).
bool SoundManager::StartPendingChannels(SoundHandle::Instance* instance)
{
    FMOD::System* system = KitSystem();
    bool retry = false;
    const int32_t clipID = instance->GetClipInstanceID();
    for (AudioListNode<SoundChannelInstance>* node = instance->m_PendingChannels.First(); node != nullptr;)
    {
        AudioListNode<SoundChannelInstance>* next = instance->m_PendingChannels.After(node);
        SoundChannelInstance* channel = node->owner;
        FMOD::Channel* fmodChannel = nullptr;
        // Started paused, so nothing is heard before the channel object has taken the kit channel
        // over. Without a kit system the made-up error falls through to the last branch.
        const FMOD_RESULT result = system != nullptr ? system->playSound(FMOD_CHANNEL_FREE, instance->m_Sound, true, &fmodChannel) : FMOD_ERR_UNINITIALIZED;
        if (result == FMOD_OK && fmodChannel != nullptr)
        {
            channel->SetFMODChannel(fmodChannel);
            node->Unlink();
        }
        else if (result == FMOD_ERR_CHANNEL_ALLOC)
        {
            ReportLogEntry("Ran out of virtual channels. Sound will not be played.", 0, "", __LINE__, kLogModeWarning, clipID);
            // Here and in the NOTREADY case the node stays in m_PendingChannels, and the returned
            // true keeps the instance in m_Loading for another attempt.
            retry = true;
        }
        else if (result == FMOD_ERR_NOTREADY)
        {
            ReportLogEntry(Format("Streaming system overload -- deferring playback. FMOD Error: %s", AudioKitErrorText(FMOD_ERR_NOTREADY)).c_str(), 0, "",
                __LINE__, kLogModeWarning, clipID);
            retry = true;
        }
        else
            ReportLogEntry(Format("Sound could not be played. FMOD Error: %s", AudioKitErrorText(result)).c_str(), 0, "", __LINE__, kLogModeError, clipID);
        node = next;
    }
    return retry;
}

void SoundManager::RetryPendingChannels(SoundHandle::Instance* instance)
{
    AssertMainThread("void SoundManager::RetryPendingChannels(SoundHandle::Instance*)");
    // Pushing moves the node out of m_Loaded. A disposed instance must stay in m_DisposeQueue, or
    // nothing would destroy it, and one still loading is polled already.
    if (instance != nullptr && !instance->m_Disposed && instance->m_LoadState == SoundHandleShared::kLoadStateLoaded)
        m_Loading.PushBack(instance->m_ManagerNode);
}

// Works in a fixed order: channels, sounds being opened, dispose queue. Because the queue comes
// last, a sound whose open failed is disposed and destroyed within the same call. A queued
// instance still opening is only polled, and is destroyed in a later round once its state is
// Loaded or Failed.
void SoundManager::Update()
{
    AssertMainThread("void SoundManager::Update()");
    UpdateChannels();
    for (AudioListNode<SoundHandle::Instance>* node = m_Loading.First(); node != nullptr;)
    {
        // Read before the body, which may move the node to m_Loaded or m_DisposeQueue.
        AudioListNode<SoundHandle::Instance>* next = m_Loading.After(node);
        SoundHandle::Instance* instance = node->owner;
        instance->UpdateLoadState();
        if (instance->m_LoadState == SoundHandleShared::kLoadStateLoaded)
        {
            // Channels refused for a passing reason (no free voice, a stream not yet buffered)
            // keep the instance here so that the next update tries them again.
            if (!StartPendingChannels(instance))
                m_Loaded.PushBack(instance->m_ManagerNode);
        }
        else if (instance->m_LoadState == SoundHandleShared::kLoadStateFailed)
            DisposeSound(instance);
        node = next;
    }
    for (AudioListNode<SoundHandle::Instance>* node = m_DisposeQueue.First(); node != nullptr;)
    {
        AudioListNode<SoundHandle::Instance>* next = m_DisposeQueue.After(node);
        SoundHandle::Instance* instance = node->owner;
        if (instance->m_LoadState == SoundHandleShared::kLoadStateLoaded || instance->m_LoadState == SoundHandleShared::kLoadStateFailed)
            DestroySoundInstance(instance);
        else
            instance->UpdateLoadState();
        node = next;
    }
}

// Only queues the instance, as the kit may still be opening its sound; Update frees it later.
// Pushing also takes the node out of the list it was in, and m_Disposed makes a second call do
// nothing.
void SoundManager::DisposeSound(SoundHandle::Instance* instance)
{
    AssertMainThread("void SoundManager::DisposeSound(SoundHandle::Instance*)");
    if (instance == nullptr || instance->m_Disposed)
        return;
    m_DisposeQueue.PushBack(instance->m_ManagerNode);
    instance->m_Disposed = true;
}

// Blocks until the queue is empty. Loaded and failed sounds go in the first Update without a
// pause; only opens still under way cost the sleeps. Without a kit system it gives up after one
// round and leaves the rest queued.
void SoundManager::FlushDisposedSounds()
{
    AssertMainThread("void SoundManager::FlushDisposedSounds()");
    // Only sounds the kit is still opening wait here, and every open ends READY or ERROR.
    while (!m_DisposeQueue.Empty())
    {
        Update();
        FMOD::System* system = KitSystem();
        if (system == nullptr)
            break;
        Report(system->update(), __LINE__, "GetAudioManager().GetFMODSystem()->update()");
        if (m_DisposeQueue.Empty())
            return;
        Thread::Sleep(0.01);
    }
}

// Polls at most twice, enough for the open and the subsound step if both are ready, and does not
// wait in between. True means not failed: a non-blocking sound may still be loading on return, so
// a caller that needs the samples has to check the state.
bool SoundManager::AwaitLoading(SoundHandle::Instance* instance)
{
    AssertMainThread("bool SoundManager::AwaitLoading(SoundHandle::Instance*)");
    if (instance == nullptr)
        return false;
    if (instance->m_LoadState == SoundHandleShared::kLoadStateLoaded)
        return true;
    if (instance->m_LoadState == SoundHandleShared::kLoadStateFailed)
        return false;
    instance->UpdateLoadState();
    if (instance->m_LoadState != SoundHandleShared::kLoadStateLoaded && instance->m_LoadState != SoundHandleShared::kLoadStateFailed)
        instance->UpdateLoadState();
    return instance->m_LoadState != SoundHandleShared::kLoadStateFailed;
}

void SoundManager::RegisterModifiedClip(SampleClip* clip)
{
    AssertMainThread("void SoundManager::RegisterModifiedClip(SampleClip*)");
    // For a clip already listed this only moves its node to the back, so a clip is listed once.
    if (clip != nullptr)
        m_ModifiedClips.PushBack(clip->m_ModifiedNode);
}

// Disposes the clip's instances and also those without a clip that read the same resource; a null
// clip picks all instances without one. The flush before returning means that, with a kit system,
// the chosen instances are destroyed by then.
void SoundManager::UnloadClip(SampleClip* clip)
{
    AssertMainThread("void SoundManager::UnloadClip(SampleClip*)");
    for (AudioList<SoundHandle::Instance>* list : {&m_Loading, &m_Loaded})
    {
        // Disposing stops channels, whose end may release other instances and move them between
        // lists: the walk starts again from the front after each disposal (each one leaves).
        for (AudioListNode<SoundHandle::Instance>* node = list->First(); node != nullptr;)
        {
            SoundHandle::Instance* instance = node->owner;
            const SampleClip* owner = instance->GetClip();
            bool dispose;
            if (clip != nullptr)
                dispose = owner == clip || (owner == nullptr && SameResource(instance->m_Resource, clip->m_Resource));
            else
                dispose = owner == nullptr;
            if (dispose)
            {
                instance->Dispose();
                node = list->First();
            }
            else
                node = list->After(node);
        }
    }
    FlushDisposedSounds();
    if (clip != nullptr)
        clip->m_ModifiedNode.Unlink();
}

void SoundManager::OnExitPlayMode()
{
    AssertMainThread("void SoundManager::OnExitPlayMode()");
    // Each clip leaves before it is restored; one that joins again waits for the next time.
    for (size_t count = m_ModifiedClips.Size(); count > 0; --count)
    {
        AudioListNode<SampleClip>* node = m_ModifiedClips.First();
        if (node == nullptr)
            break;
        node->Unlink();
        // The list is typed for SampleClip, so the cast holds only while nothing but AudioClip
        // objects is registered.
        AudioClip* clip = static_cast<AudioClip*>(node->owner);
        if (clip->m_PreloadAudioData)
            clip->ReloadFromDisk();
        else
            clip->UnloadAudioData();
    }
}

void SoundManager::OnExitPlayModeStatic()
{
    if (SoundManager* manager = GetSoundManager())
        manager->OnExitPlayMode();
}
