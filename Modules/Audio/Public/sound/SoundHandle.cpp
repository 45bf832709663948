// Sound handles and instances: reference counting and release, load states, channel creation,
// disposal and destruction, and the samples in and out of a sound.
#include "Modules/Audio/Public/sound/SoundHandle.h"

#include "Modules/Audio/Kit/AudioKit.h"
#include "Modules/Audio/Public/AudioKitResult.h"
#include "Modules/Audio/Public/AudioManager.h"
#include "Modules/Audio/Public/SampleClip.h"
#include "Modules/Audio/Public/sound/SoundChannel.h"
#include "Modules/Audio/Public/sound/SoundManager.h"
#include "Modules/Audio/Public/sound/WeakTargetBlock.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Utilities/Format.h"

#include <cstring>
#include <string>

namespace
{
// Keeps an FMOD sound alive while handles point at it and turns play requests into channels. A
// handle holds a counted reference to a WeakTargetBlock whose target is the Instance; the Instance
// owns the kit sound and one reference of its own, so a count of 1 means no handle is left and the
// manager is asked to dispose of it. UpdateLoadState must be called repeatedly until the sound is
// loaded or failed, and channels requested earlier wait in m_PendingChannels. Calls through
// operator-> reach the SoundHandleAPI methods, which cast back to the Instance. Lists and links
// change without a lock, hence the main thread assertions.
const char* const kUnit = "Modules/Audio/Public/sound/SoundManager";

void Report(FMOD_RESULT result, int line, const char* callText)
{
    if (result != FMOD_OK)
        CheckFMODResult(result, line, callText, kUnit);
}

// The downcast holds because operator-> hands out the API part of an Instance. A SoundHandleAPI
// object that is not the base of an Instance must not reach these methods.
const SoundHandle::Instance* InstanceOf(const SoundHandleAPI* api)
{
    return static_cast<const SoundHandle::Instance*>(api);
}

const char* ClipName(const SampleClip* clip)
{
    return clip != nullptr ? clip->GetName() : "[UNLOADED]";
}

// Formats refused here are treated as compressed by ReadSampleLayout. StoreSample and LoadSample
// rely on this gate: their default branch takes whatever is left to be 32-bit float, so a format
// added here needs a case in both.
bool IsWritableFormat(FMOD_SOUND_FORMAT format)
{
    return format == FMOD_SOUND_FORMAT_PCM8 || format == FMOD_SOUND_FORMAT_PCM16 || format == FMOD_SOUND_FORMAT_PCM24 || format == FMOD_SOUND_FORMAT_PCMFLOAT;
}

// Stored in the low bits without clamping, as the sample data holds them.
void StoreSample(float value, FMOD_SOUND_FORMAT format, uint8_t* to)
{
    switch (format)
    {
    case FMOD_SOUND_FORMAT_PCM8:
        *to = uint8_t(int32_t(value * 128.0f));
        break;
    case FMOD_SOUND_FORMAT_PCM16:
    {
        const int16_t stored = int16_t(int32_t(value * 32768.0f));
        std::memcpy(to, &stored, 2);
        break;
    }
    case FMOD_SOUND_FORMAT_PCM24:
    {
        // The low three bytes are written lowest first: 0.5 becomes 4194304, or 0x400000, stored
        // as 00 00 40.
        const int32_t stored = int32_t(value * 8388608.0f);
        to[0] = uint8_t(stored);
        to[1] = uint8_t(stored >> 8);
        to[2] = uint8_t(stored >> 16);
        break;
    }
    default:
        std::memcpy(to, &value, 4);
        break;
    }
}

// Inverse of StoreSample, with the same scale for each format. The multi-byte cases go through
// memcpy or single bytes, so the locked data needs no particular alignment.
float LoadSample(FMOD_SOUND_FORMAT format, const uint8_t* from)
{
    switch (format)
    {
    case FMOD_SOUND_FORMAT_PCM8:
        return float(int8_t(*from)) * (1.0f / 128.0f);
    case FMOD_SOUND_FORMAT_PCM16:
    {
        int16_t stored;
        std::memcpy(&stored, from, 2);
        return float(stored) * (1.0f / 32768.0f);
    }
    case FMOD_SOUND_FORMAT_PCM24:
    {
        // The three bytes are put in the top of the word so that the shift back down by 8 copies
        // the sign bit. Bytes 00 00 C0 give 0xC0000000, then -4194304, which scales to -0.5.
        const int32_t stored = int32_t(uint32_t(from[0]) << 8 | uint32_t(from[1]) << 16 | uint32_t(from[2]) << 24) >> 8;
        return float(stored) * (1.0f / 8388608.0f);
    }
    default:
    {
        float stored;
        std::memcpy(&stored, from, 4);
        return stored;
    }
    }
}

// Runs the destructor by hand and then gives the storage back under the kMemAudio label, so a
// channel object must not be passed to delete. Both list nodes must already be unlinked, or never
// have been linked.
void DestroyChannelObject(SoundChannelInstance* channel)
{
    channel->~SoundChannelInstance();
    KavriFree(channel, kMemAudio);
}
}

// ---- SoundHandle ----

SoundHandle::SoundHandle(Instance* instance)
{
    if (instance != nullptr && instance->GetHandleBlock() != nullptr)
    {
        m_Block = instance->GetHandleBlock();
        m_Block->Retain();
    }
}

SoundHandle::SoundHandle(const SoundHandle& other) : m_Block(other.m_Block)
{
    if (m_Block != nullptr)
        m_Block->Retain();
}

// Empties the handle and passes back the instance it pointed at. The target is read before the
// release because this reference may be the last one keeping the block alive. The caller decides
// what to do with the instance once the count has gone down.
void SoundHandle::Drop(Instance** target)
{
    *target = nullptr;
    if (m_Block == nullptr)
        return;
    *target = static_cast<Instance*>(m_Block->GetTarget());
    m_Block->Release();
    m_Block = nullptr;
}

SoundHandle::~SoundHandle()
{
    Instance* target = nullptr;
    Drop(&target);
    // A handle that is empty, or whose instance is already gone, ends here without the thread
    // assertion.
    if (target != nullptr)
    {
        AssertMainThread("SoundHandle::~SoundHandle()");
        target->ReleaseIfNotReferenced();
    }
}

// Takes the new reference before dropping the old one, and checks the old instance last. By then
// m_Block already holds its new value, so a disposal started by ReleaseIfNotReferenced sees this
// handle in its final state, even if the source handle goes away with the old instance.
SoundHandle& SoundHandle::operator=(const SoundHandle& other)
{
    if (m_Block == other.m_Block)
        return *this;
    Instance* target = m_Block != nullptr ? static_cast<Instance*>(m_Block->GetTarget()) : nullptr;
    if (other.m_Block != nullptr)
        other.m_Block->Retain();
    if (m_Block != nullptr)
        m_Block->Release();
    m_Block = other.m_Block;
    if (target != nullptr)
    {
        AssertMainThread("void SoundHandle::operator=(const SoundHandle&)");
        target->ReleaseIfNotReferenced();
    }
    return *this;
}

// Returns null for an empty handle or a disposed instance, so callers have to test the handle
// before using the arrow.
SoundHandleAPI* SoundHandle::operator->() const
{
    AssertMainThread("SoundHandleAPI* SoundHandle::operator->() const");
    return GetInstance();
}

// Handles outlive the instance: once the block's target is cleared, every copy sees null here
// without having to be told.
SoundHandle::Instance* SoundHandle::GetInstance() const
{
    return m_Block != nullptr ? static_cast<Instance*>(m_Block->GetTarget()) : nullptr;
}

// Assigning an empty handle runs the whole of operator=, including the check whether the old
// instance is still referenced.
void SoundHandle::Release()
{
    AssertMainThread("void SoundHandle::Release()");
    *this = SoundHandle();
}

SoundChannel SoundHandle::CreateChannel(bool paused)
{
    Instance* instance = GetInstance();
    if (instance == nullptr || instance->m_LoadState == SoundHandleShared::kLoadStateFailed)
        return SoundChannel();
    // The handle is passed by reference because the instance may point it at a newly made instance
    // that plays the channel instead.
    return instance->CreateChannel(*this, paused);
}

bool IsStreamOfStreamedResource(const SoundHandle& handle)
{
    const SoundHandle::Instance* instance = handle.GetInstance();
    return instance != nullptr && (instance->m_Mode & FMOD_CREATESTREAM) != 0 && instance->m_Resource.m_Size != 0;
}

// ---- Instance ----

SoundHandle::Instance::Instance() : m_ManagerNode(this)
{
    m_UserData.tag = GetSoundInstanceUserDataTag();
    m_UserData.owner = this;
    m_UserData.typeName = kSoundInstanceUserDataName;
    // This first reference belongs to the instance itself. ReleaseIfNotReferenced counts on it,
    // and Dispose or the destructor gives it back.
    m_HandleBlock = WeakTargetBlock::Create(this);
}

SoundHandle::Instance::~Instance()
{
    AssertMainThread("SoundHandle::Instance::~Instance()");
    // Channels go first, while the kit sound they play still exists.
    StopChannels();
    if (m_HandleBlock != nullptr)
    {
        // Clearing the target before the release lets surviving handles keep the block but read
        // null from it. After Dispose the block is already gone and this part is skipped.
        m_HandleBlock->ClearTarget();
        m_HandleBlock->Release();
        m_HandleBlock = nullptr;
    }
    LeaveSharedRing();
    // With m_FSB set, m_Sound is one of its subsounds and is freed along with it, so only the
    // container is released. Without it, m_Sound is the whole sound and is released directly.
    if (m_FSB != nullptr)
        Report(m_FSB->release(), __LINE__, "m_FSB->release()");
    else if (m_Sound != nullptr)
        Report(m_Sound->release(), __LINE__, "m_Sound->release()");
    m_FSB = nullptr;
    m_Sound = nullptr;
    m_ManagerNode.Unlink();
    m_Channels.Clear();
    m_PendingChannels.Clear();
    SetClip(nullptr);
}

void SoundHandle::Instance::StopChannels()
{
    // Each stop takes its object out of the list (at once without a kit channel, through the end
    // callback with one); an object whose stop leaves it is taken out here, so this always ends.
    while (AudioListNode<SoundChannelInstance>* node = m_Channels.First())
    {
        SoundChannelInstance* channel = node->owner;
        channel->Stop();
        // Only the address is compared, as Stop may already have freed the object that holds the
        // node.
        if (m_Channels.First() == node)
        {
            node->Unlink();
            channel->m_PendingNode.Unlink();
            DestroyChannelObject(channel);
        }
    }
    m_PendingChannels.Clear();
}

// Joins the two neighbours and links this instance to itself. In a ring A, B, C, when B leaves,
// A's next becomes C and C's previous becomes A. A second call, as when the destructor follows
// Dispose, just rewrites its own links. The links must never be null.
void SoundHandle::Instance::LeaveSharedRing()
{
    m_SharedPrev->m_SharedNext = m_SharedNext;
    m_SharedNext->m_SharedPrev = m_SharedPrev;
    m_SharedPrev = this;
    m_SharedNext = this;
}

// Keeps the clip's block rather than the clip, so the sound does not keep the clip alive. The new
// block is retained before the old one is released, so setting the same clip again cannot drop its
// count to zero in between.
void SoundHandle::Instance::SetClip(SampleClip* clip)
{
    WeakTargetBlock* block = clip != nullptr ? clip->GetClipBlock() : nullptr;
    if (block != nullptr)
        block->Retain();
    if (m_Clip != nullptr)
        m_Clip->Release();
    m_Clip = block;
}

SampleClip* SoundHandle::Instance::GetClip() const
{
    return m_Clip != nullptr ? static_cast<SampleClip*>(m_Clip->GetTarget()) : nullptr;
}

// Gives log entries the clip they belong to; 0 stands for no clip, or one that is gone.
int32_t SoundHandle::Instance::GetClipInstanceID() const
{
    const SampleClip* clip = GetClip();
    return clip != nullptr ? clip->GetInstanceID() : 0;
}

// Moves the state on by at most one step per call and never waits. A sound with subsounds needs
// two successful polls: the first finds the container ready and picks m_SubSoundIndex, the second
// finds the subsound ready and marks the sound loaded. A query that fails leaves the state
// unchanged for the next call, and in the loaded and failed states nothing happens.
void SoundHandle::Instance::UpdateLoadState()
{
    AssertMainThread("void SoundHandle::Instance::UpdateLoadState()");
    FMOD_OPENSTATE state = FMOD_OPENSTATE_READY;
    if (m_LoadState == SoundHandleShared::kLoadStateLoading)
    {
        if (m_FSB == nullptr || m_FSB->getOpenState(&state, nullptr, nullptr, nullptr) != FMOD_OK)
            return;
        if (state == FMOD_OPENSTATE_ERROR)
        {
            m_LoadState = SoundHandleShared::kLoadStateFailed;
            return;
        }
        if (state != FMOD_OPENSTATE_READY)
            return;
        int numSubSounds = 0;
        FMOD::Sound* sound = m_FSB;
        const FMOD_RESULT counted = sound->getNumSubSounds(&numSubSounds);
        Report(counted, __LINE__, "sound->getNumSubSounds(&numSubSounds)");
        // A failed count is treated as no subsounds, so the container is then used as the sound
        // itself.
        if (counted != FMOD_OK)
            numSubSounds = 0;
        FMOD::Sound* subsound = nullptr;
        if (numSubSounds > 0 && m_FSB->getSubSound(m_SubSoundIndex, &subsound) == FMOD_OK && subsound != nullptr)
        {
            m_Sound = subsound;
            m_LoadState = SoundHandleShared::kLoadStateLoadingSubSound;
        }
        else
        {
            // The container is the sound. Clearing m_FSB keeps the rule that a set m_FSB owns
            // m_Sound, which the destructor and GetMemoryInfoInternal use to choose between the
            // two.
            m_Sound = m_FSB;
            m_FSB = nullptr;
            m_LoadState = SoundHandleShared::kLoadStateLoaded;
        }
        return;
    }
    if (m_LoadState == SoundHandleShared::kLoadStateLoadingSubSound)
    {
        if (m_Sound == nullptr || m_Sound->getOpenState(&state, nullptr, nullptr, nullptr) != FMOD_OK)
            return;
        if (state == FMOD_OPENSTATE_ERROR)
            m_LoadState = SoundHandleShared::kLoadStateFailed;
        else if (state == FMOD_OPENSTATE_READY)
        {
            // The user data points into this instance, so it must stay at the same address while
            // the kit sound exists.
            Report(m_Sound->setUserData(&m_UserData), __LINE__, "m_Sound->setUserData(&m_UserData)");
            m_LoadState = SoundHandleShared::kLoadStateLoaded;
        }
    }
}

// Returns an empty channel on failure. Otherwise the channel is either playing or waiting, and a
// waiting one is just as valid to the caller but has no kit channel yet. The handle passed in may
// be changed to refer to another instance.
SoundChannel SoundHandle::Instance::CreateChannel(SoundHandle& handle, bool paused)
{
    AssertMainThread("SoundChannel SoundHandle::Instance::CreateChannel(SoundHandle&, bool)");
    if (m_LoadState == SoundHandleShared::kLoadStateFailed)
        return SoundChannel();
    if (m_Disposed)
    {
        ErrorString("Error: Trying to play disposed sound!\n");
        return SoundChannel();
    }
    SoundManager* manager = GetSoundManager();
    // Waiting channels are in m_Channels too, so a second request makes a new instance even if the
    // first has not started yet.
    if ((m_SoundFlags & kSoundFlagInstancePerChannel) && !m_Channels.Empty())
    {
        // Already playing: the new channel gets an instance of its own.
        if (!AudioResourceFitsKit(m_Resource))
        {
            ReportAudioResourceTooLarge(m_Resource, GetClipInstanceID());
            return SoundChannel();
        }
        Instance* other = nullptr;
        if (CreateFMODSoundInstance(&other, m_Resource.m_Source.c_str(), m_Mode, GetClip(), uint32_t(m_Resource.m_Size), uint32_t(m_Resource.m_Offset),
                nullptr)
                != FMOD_OK
            || manager == nullptr)
        {
            DestroySoundInstance(other);
            return SoundChannel();
        }
        SoundHandle made = manager->IntegrateFMODSound(other, m_Resource, m_SoundFlags, m_SubSoundIndex, SoundHandleShared::kLoadStateLoading);
        // Links the new instance in right after this one. The old neighbour's back link must be
        // set before m_SharedNext is overwritten, or the neighbour could no longer be reached.
        // GetMemoryInfo walks this ring to add up the copies.
        other->m_SharedNext = m_SharedNext;
        other->m_SharedPrev = this;
        m_SharedNext->m_SharedPrev = other;
        m_SharedNext = other;
        if (other->m_LoadState == SoundHandleShared::kLoadStateFailed)
        {
            manager->DisposeSound(other);
            return SoundChannel();
        }
        // This can drop the last handle to the current instance and hand it to the manager for
        // disposal, so the lines below use only locals and the new instance.
        handle = made;
        // The new instance has no channels yet, so this call takes the loaded branch instead of
        // making yet another instance.
        if (other->m_LoadState == SoundHandleShared::kLoadStateLoaded)
            return other->CreateChannel(handle, paused);
        SoundChannel waiting = SoundChannel::Create(made, paused);
        if (SoundChannelInstance* channel = waiting.GetInstance())
        {
            other->m_PendingChannels.PushBack(channel->m_PendingNode);
            other->m_Channels.PushBack(channel->m_InstanceNode);
        }
        return waiting;
    }
    if (m_LoadState == SoundHandleShared::kLoadStateLoaded)
    {
        SoundChannel channel = SoundChannel::Create(handle, paused);
        SoundChannelInstance* created = channel.GetInstance();
        AudioManager* audio = GetAudioManagerIfExists();
        FMOD::System* system = audio != nullptr ? audio->GetFMODSystem() : nullptr;
        if (created == nullptr || system == nullptr)
        {
            // The object is in no list yet and no kit channel knows it, so it has to be destroyed
            // here; nothing else would find it.
            if (created != nullptr)
                DestroyChannelObject(created);
            return SoundChannel();
        }
        // The kit starts every channel paused; the object's own pause state is applied afterwards.
        FMOD::Channel* fmodChannel = nullptr;
        const FMOD_RESULT result = system->playSound(FMOD_CHANNEL_FREE, m_Sound, true, &fmodChannel);
        const int32_t clipID = GetClipInstanceID();
        if (result == FMOD_OK && fmodChannel != nullptr)
        {
            created->SetFMODChannel(fmodChannel);
            m_Channels.PushBack(created->m_InstanceNode);
            return channel;
        }
        // No channel is left to play on, so the request is dropped with a warning and the caller
        // gets an empty channel.
        if (result == FMOD_ERR_CHANNEL_ALLOC)
        {
            ReportLogEntry("Ran out of virtual channels. Sound will not be played.", 0, "", __LINE__, kLogModeWarning, clipID);
            DestroyChannelObject(created);
            return SoundChannel();
        }
        if (result == FMOD_ERR_NOTREADY)
        {
            ReportLogEntry(Format("Streaming system overload -- deferring playback. FMOD Error: %s", AudioKitErrorText(FMOD_ERR_NOTREADY)).c_str(), 0,
                "", __LINE__, kLogModeWarning, clipID);
            // The object goes into both lists: m_PendingChannels marks it as still to be started,
            // while m_Channels lets StopChannels and Dispose find it like a playing one.
            m_PendingChannels.PushBack(created->m_PendingNode);
            m_Channels.PushBack(created->m_InstanceNode);
            if (manager != nullptr)
                manager->RetryPendingChannels(this);
            return channel;
        }
        ReportLogEntry(Format("Sound could not be played. FMOD Error: %s", AudioKitErrorText(result)).c_str(), 0, "", __LINE__, kLogModeError, clipID);
        DestroyChannelObject(created);
        return SoundChannel();
    }
    // Still loading: the channel waits; the manager starts it when the sound is there.
    SoundChannel channel = SoundChannel::Create(handle, paused);
    if (SoundChannelInstance* created = channel.GetInstance())
    {
        m_PendingChannels.PushBack(created->m_PendingNode);
        m_Channels.PushBack(created->m_InstanceNode);
    }
    return channel;
}

// Called after a handle has let go. A count of 1 is the instance's own reference, so any higher
// count means another handle remains. While either loading state lasts the instance is kept even
// without handles, and this call does not come back to it later.
void SoundHandle::Instance::ReleaseIfNotReferenced()
{
    AssertMainThread("void SoundHandle::Instance::ReleaseIfNotReferenced()");
    if (m_HandleBlock == nullptr || m_HandleBlock->GetCount() != 1)
        return;
    if (m_LoadState != SoundHandleShared::kLoadStateLoaded && m_LoadState != SoundHandleShared::kLoadStateFailed)
        return;
    if (SoundManager* manager = GetSoundManager())
        manager->DisposeSound(this);
}

// Cuts the instance off from its handles and its ring before giving it to the manager, so that
// from then on handles read null.
void SoundHandle::Instance::Dispose()
{
    AssertMainThread("void SoundHandle::Instance::Dispose()");
    // Holds the count above 1 while the channels stop. Otherwise a handle dropped by a stopping
    // channel could make ReleaseIfNotReferenced dispose of the instance in the middle of the walk.
    // Its own destructor later finds the target cleared and does nothing more.
    SoundHandle keep(this);
    // One walk: a channel whose stop fails leaves the list here instead of being stopped again.
    for (AudioListNode<SoundChannelInstance>* node = m_Channels.First(); node != nullptr;)
    {
        // Read before Stop, which may free the object the node is part of.
        AudioListNode<SoundChannelInstance>* next = m_Channels.After(node);
        node->owner->Stop();
        node = next;
    }
    if (m_HandleBlock != nullptr)
    {
        m_HandleBlock->ClearTarget();
        m_HandleBlock->Release();
        m_HandleBlock = nullptr;
    }
    LeaveSharedRing();
    if (SoundManager* manager = GetSoundManager())
        manager->DisposeSound(this);
}

// Asks only the container when there is one, so its subsound is not queried as well. Until the
// sound is loaded, the result is just the size of the Instance object.
unsigned int SoundHandle::Instance::GetMemoryInfoInternal(bool includeShared) const
{
    (void)includeShared;
    unsigned int size = 0;
    if (m_LoadState == SoundHandleShared::kLoadStateLoaded)
    {
        if (m_FSB != nullptr)
            Report(m_FSB->getMemoryInfo(FMOD_MEMORY_ALL, 0, &size, nullptr), __LINE__, "m_FSB->getMemoryInfo(FMOD_MEMORY_ALL, 0, &size, NULL)");
        else if (m_Sound != nullptr)
            Report(m_Sound->getMemoryInfo(FMOD_MEMORY_ALL, 0, &size, nullptr), __LINE__, "m_Sound->getMemoryInfo(FMOD_MEMORY_ALL, 0, &size, NULL)");
    }
    return size + unsigned(sizeof(Instance));
}

// ---- SoundHandleAPI ----

SoundHandleShared::LoadState SoundHandleAPI::GetLoadState() const
{
    AssertMainThread("SoundHandleShared::LoadState SoundHandleAPI::GetLoadState() const");
    return InstanceOf(this)->m_LoadState;
}

// Length in sample frames, so stereo does not double it. Like the other format queries it gives 0
// until the sound is loaded, which callers cannot tell from an empty sound.
unsigned int SoundHandleAPI::GetLengthPCM() const
{
    AssertMainThread("unsigned int SoundHandleAPI::GetLengthPCM() const");
    const SoundHandle::Instance* instance = InstanceOf(this);
    if (instance->m_LoadState != SoundHandleShared::kLoadStateLoaded || instance->m_Sound == nullptr)
        return 0;
    unsigned int length = 0;
    Report(instance->m_Sound->getLength(&length, FMOD_TIMEUNIT_PCM), __LINE__, "instance->m_Sound->getLength(&length, FMOD_TIMEUNIT_PCM)");
    return length;
}

// The kit counts whole milliseconds, so the float never carries a fraction.
float SoundHandleAPI::GetLengthMS() const
{
    AssertMainThread("float SoundHandleAPI::GetLengthMS() const");
    const SoundHandle::Instance* instance = InstanceOf(this);
    if (instance->m_LoadState != SoundHandleShared::kLoadStateLoaded || instance->m_Sound == nullptr)
        return 0.0f;
    unsigned int length = 0;
    Report(instance->m_Sound->getLength(&length, FMOD_TIMEUNIT_MS), __LINE__, "instance->m_Sound->getLength(&length, FMOD_TIMEUNIT_MS)");
    return float(length);
}

int SoundHandleAPI::GetNumChannels() const
{
    AssertMainThread("int SoundHandleAPI::GetNumChannels() const");
    const SoundHandle::Instance* instance = InstanceOf(this);
    if (instance->m_LoadState != SoundHandleShared::kLoadStateLoaded || instance->m_Sound == nullptr)
        return 0;
    int channels = 0;
    Report(instance->m_Sound->getFormat(nullptr, nullptr, &channels, nullptr), __LINE__, "instance->m_Sound->getFormat(NULL, NULL, &channels, NULL)");
    return channels;
}

int SoundHandleAPI::GetBitsPerSample() const
{
    AssertMainThread("int SoundHandleAPI::GetBitsPerSample() const");
    const SoundHandle::Instance* instance = InstanceOf(this);
    if (instance->m_LoadState != SoundHandleShared::kLoadStateLoaded || instance->m_Sound == nullptr)
        return 0;
    int bits = 0;
    Report(instance->m_Sound->getFormat(nullptr, nullptr, nullptr, &bits), __LINE__, "instance->m_Sound->getFormat(NULL, NULL, NULL, &bits)");
    return bits;
}

// The sound's default playback rate, not the current rate of a channel playing it.
float SoundHandleAPI::GetFrequency() const
{
    AssertMainThread("float SoundHandleAPI::GetFrequency() const");
    const SoundHandle::Instance* instance = InstanceOf(this);
    if (instance->m_LoadState != SoundHandleShared::kLoadStateLoaded || instance->m_Sound == nullptr)
        return 0.0f;
    float frequency = 0.0f;
    Report(instance->m_Sound->getDefaults(&frequency, nullptr, nullptr, nullptr), __LINE__, "instance->m_Sound->getDefaults(&frequency, NULL, NULL, NULL)");
    return frequency;
}

// Needs no loaded state, just a kit sound. An error is not reported, because the kit refuses this
// query for sounds that are not tracker or MIDI music; such sounds simply count 0.
int SoundHandleAPI::GetMusicChannelCount() const
{
    AssertMainThread("int SoundHandleAPI::GetMusicChannelCount() const");
    const SoundHandle::Instance* instance = InstanceOf(this);
    if (instance->m_Sound == nullptr)
        return 0;
    int count = 0;
    return instance->m_Sound->getMusicNumChannels(&count) == FMOD_OK ? count : 0;
}

unsigned int SoundHandleAPI::GetMemoryInfo(bool includeShared) const
{
    AssertMainThread("unsigned int SoundHandleAPI::GetMemoryInfo(bool) const");
    const SoundHandle::Instance* instance = InstanceOf(this);
    if (!includeShared)
        return instance->GetMemoryInfoInternal(false);
    unsigned int total = 0;
    const SoundHandle::Instance* at = instance;
    // Starts at this instance and goes round until it comes back. An instance alone in its ring is
    // linked to itself and counted once; three instances of 100, 100 and 40 bytes give 240.
    do
    {
        total += at->GetMemoryInfoInternal(false);
        at = at->m_SharedNext;
    } while (at != instance);
    return total;
}

namespace
{
// The layout of an instance's sample, and the locked bytes of a run of its frames.
struct SampleAccess
{
    FMOD_SOUND_FORMAT format = FMOD_SOUND_FORMAT_NONE;
    int numChannels = 0;
    int bitsPerSample = 0;
    unsigned int clipSampleCount = 0;
    // The kit may return a locked run in two pieces, the second one when the run wraps past the
    // end of the sample buffer. Both pointers and both lengths must go back to unlock as they were
    // received.
    void* ptr1 = nullptr;
    void* ptr2 = nullptr;
    unsigned int len1 = 0;
    unsigned int len2 = 0;
    // The length asked for, which GetData compares with what was actually locked.
    uint64_t lengthBytes = 0;

    unsigned int BytesPerSample() const { return unsigned(bitsPerSample / 8); }
};

// The sample's format and length; false (reported with compressedText) when the format holds no
// plain samples.
bool ReadSampleLayout(const SoundHandle::Instance& instance, SampleAccess& access, const char* compressedText, int32_t clipID)
{
    Report(instance.m_Sound->getFormat(nullptr, &access.format, &access.numChannels, &access.bitsPerSample), __LINE__,
        "instance->m_Sound->getFormat(NULL, &format, &numChannels, &bitsPerSample)");
    if (!IsWritableFormat(access.format))
    {
        ReportLogEntry(compressedText, 0, "", __LINE__, kLogModeError, clipID);
        return false;
    }
    Report(instance.m_Sound->getLength(&access.clipSampleCount, FMOD_TIMEUNIT_PCM), __LINE__,
        "instance->m_Sound->getLength(&clipSampleCount, FMOD_TIMEUNIT_PCM)");
    return true;
}

// Locks frames from offsetFrames; offsets and lengths beyond 32 bits are refused, not cut.
bool LockSampleRun(const SoundHandle::Instance& instance, SampleAccess& access, unsigned int frames, unsigned int offsetFrames)
{
    const unsigned int bytesPerFrame = unsigned(access.bitsPerSample / 8 * access.numChannels);
    const uint64_t offsetBytes = uint64_t(offsetFrames) * bytesPerFrame;
    access.lengthBytes = uint64_t(frames) * bytesPerFrame;
    const FMOD_RESULT result = offsetBytes > 0xFFFFFFFFull || access.lengthBytes > 0xFFFFFFFFull
        ? FMOD_ERR_INVALID_PARAM
        : instance.m_Sound->lock(unsigned(offsetBytes), unsigned(access.lengthBytes), &access.ptr1, &access.ptr2, &access.len1, &access.len2);
    if (result != FMOD_OK)
    {
        Report(result, __LINE__, "result = instance->m_Sound->lock(offsetBytes, lengthBytes, &ptr1, &ptr2, &len1, &len2)");
        return false;
    }
    return true;
}

void UnlockSampleRun(const SoundHandle::Instance& instance, const SampleAccess& access)
{
    Report(instance.m_Sound->unlock(access.ptr1, access.ptr2, access.len1, access.len2), __LINE__, "instance->m_Sound->unlock(ptr1, ptr2, len1, len2)");
}

const char kStreamedSamplesAdvice[] = "If the AudioClip was created via AudioClip.Create and no PCM read callback was provided, the 'stream' argument must be false. For a disk-based AudioClip changing the load type to DecompressOnLoad on the AudioClip will allow modification of the data.";
}

// Expects frames times channels floats in samples, and offsetFrames counts frames as well. Returns
// false if nothing was written; data that is merely too long is cut with a warning and still
// returns true.
bool SoundHandleAPI::SetData(const float* samples, unsigned int frames, unsigned int offsetFrames)
{
    AssertMainThread("bool SoundHandleAPI::SetData(const float*, unsigned int, unsigned int)");
    const SoundHandle::Instance* instance = InstanceOf(this);
    const int32_t clipID = instance->GetClipInstanceID();
    if (instance->m_Sound == nullptr)
        return false;
    if (instance->m_Mode & FMOD_CREATESTREAM)
    {
        ReportLogEntry((std::string("Cannot set data on streamed samples. ") + kStreamedSamplesAdvice).c_str(), 0, "", __LINE__, kLogModeError, clipID);
        return false;
    }
    // With this flag parallel channels play instances created separately from the resource, so a
    // write here would reach this instance alone.
    if (instance->m_SoundFlags & kSoundFlagInstancePerChannel)
    {
        ReportLogEntry("Cannot set data on shared sample", 0, "", __LINE__, kLogModeError, clipID);
        return false;
    }
    SampleAccess access;
    if (!ReadSampleLayout(*instance, access, "Cannot set data on compressed samples. Changing the load type to DecompressOnLoad on the AudioClip will fix this.",
            clipID))
        return false;
    // With 1200 frames for a clip of 1000, 200 are reported as discarded and the first 1000 are
    // written.
    if (access.clipSampleCount < frames)
    {
        ReportLogEntry(Format("Data too long to fit the audioclip: %s. %i sample(s) discarded", ClipName(instance->GetClip()), int(frames - access.clipSampleCount))
                           .c_str(),
            0, "", __LINE__, kLogModeWarning, clipID);
        frames = access.clipSampleCount;
    }
    if (!LockSampleRun(*instance, access, frames, offsetFrames))
        return false;
    const unsigned int bytesPerSample = access.BytesPerSample();
    const unsigned int firstSamples = access.len1 / bytesPerSample;
    // Cannot overflow: LockSampleRun has already made sure that the same count times the bytes per
    // sample fits in 32 bits.
    const unsigned int total = frames * unsigned(access.numChannels);
    // Bounded by the caller's data as well as by the locked piece, so neither is overrun if the
    // two differ.
    for (unsigned int i = 0; i < total && i < firstSamples; ++i)
        StoreSample(samples[i], access.format, static_cast<uint8_t*>(access.ptr1) + size_t(i) * bytesPerSample);
    // Carries on in the source where the first piece ended. For a 16-bit mono run of 300 frames
    // locked as 200 and 400 bytes, samples 0 to 99 go to the first piece and 100 to 299 to the
    // second.
    const unsigned int secondSamples = access.len2 / bytesPerSample;
    for (unsigned int i = 0; i < secondSamples && firstSamples + i < total; ++i)
        StoreSample(samples[firstSamples + i], access.format, static_cast<uint8_t*>(access.ptr2) + size_t(i) * bytesPerSample);
    UnlockSampleRun(*instance, access);
    return true;
}

// Mirrors SetData, but accepts sounds with an instance per channel, since reading changes nothing.
// The output must have room for frames times channels floats.
bool SoundHandleAPI::GetData(float* samples, unsigned int frames, unsigned int offsetFrames) const
{
    AssertMainThread("bool SoundHandleAPI::GetData(float*, unsigned int, unsigned int) const");
    const SoundHandle::Instance* instance = InstanceOf(this);
    const int32_t clipID = instance->GetClipInstanceID();
    if (instance->m_Sound == nullptr)
        return false;
    if (instance->m_Mode & FMOD_CREATESTREAM)
    {
        ReportLogEntry((std::string("Cannot get data from streamed samples. ") + kStreamedSamplesAdvice).c_str(), 0, "", __LINE__, kLogModeError, clipID);
        return false;
    }
    SampleAccess access;
    if (!ReadSampleLayout(*instance, access, "Cannot get data on compressed samples. Changing the load type to DecompressOnLoad on the AudioClip will fix this.",
            clipID))
        return false;
    // An offset at or past the end names no sample: nothing is copied (a wrapped read would
    // hand back the clip's start as if it followed its end).
    if (offsetFrames >= access.clipSampleCount)
        return false;
    if (access.clipSampleCount < frames)
    {
        ReportLogEntry(Format("Data longer than the AudioClip: %s. %i sample(s) copied", ClipName(instance->GetClip()), int(access.clipSampleCount)).c_str(), 0,
            "", __LINE__, kLogModeWarning, clipID);
        frames = access.clipSampleCount;
    }
    if (!LockSampleRun(*instance, access, frames, offsetFrames))
        return false;
    // The loops below run to the locked sizes without looking at frames, so a lock larger than the
    // request must not reach them. It still has to be undone before leaving.
    if (uint64_t(access.len1) + access.len2 > access.lengthBytes)
    {
        ReportLogEntry(Format("Array can not hold the number of samples (%d)", int(uint64_t(access.len1) + access.len2 - access.lengthBytes)).c_str(), 0, "",
            __LINE__, kLogModeWarning, clipID);
        UnlockSampleRun(*instance, access);
        return true;
    }
    const unsigned int bytesPerSample = access.BytesPerSample();
    const unsigned int firstSamples = access.len1 / bytesPerSample;
    for (unsigned int i = 0; i < firstSamples; ++i)
        samples[i] = LoadSample(access.format, static_cast<const uint8_t*>(access.ptr1) + size_t(i) * bytesPerSample);
    const unsigned int secondSamples = access.len2 / bytesPerSample;
    for (unsigned int i = 0; i < secondSamples; ++i)
        samples[firstSamples + i] = LoadSample(access.format, static_cast<const uint8_t*>(access.ptr2) + size_t(i) * bytesPerSample);
    UnlockSampleRun(*instance, access);
    return true;
}
