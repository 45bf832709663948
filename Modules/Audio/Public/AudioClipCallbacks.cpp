// The kit's callbacks of run-time clips, on the kit's threads: a script clip's reader and its
// position changes, a legacy movie's queued samples, and the file calls over a download stream.
#include "Modules/Audio/Kit/AudioKit.h"
#include "Modules/Audio/Public/AudioClip.h"
#include "Modules/Audio/Public/AudioManager.h"
#include "Modules/Audio/Public/ScriptBufferManager.h"
#include "Modules/Audio/Public/sound/SoundUserData.h"
#include "Modules/KavriWebRequest/DownloadStream.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Mono/ManagedCall.h"
#include "Runtime/Mono/Manager/ScriptingWrappers.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Utilities/Format.h"

#include <cstring>
#include <new>

namespace
{
// Serves the kit's calls for sounds fed at run time. The sound callbacks first trace the kit sound
// back to its clip through tagged user data, then need the clip's legacy data, and return a kit
// error when either is absent. Script callbacks run managed methods, while movie sound comes out
// of the clip's queue. The download calls share one StreamReadState per opened stream: Open makes
// it, Read and Seek move its position under the stream's lock, and Close frees it.
void ReportNotLegacy(const AudioClip& clip, const char* signature)
{
    ReportLogEntry(Format("Trying to call %s on non-legacy AudioClip!", signature).c_str(), 0, "", __LINE__, kLogModeError, clip.GetInstanceID());
}

// What the open call hands the other calls of one download stream.
struct StreamReadState
{
    // Takes the first value of the brace list in Open, so a change to the fields or their order
    // must be made there too.
    uint8_t unused;
    DownloadStream* stream;
    // Offset of the next byte to read, counted from the start of the stream.
    uint32_t position;
    // Taken once in Open; Seek checks against this value and not the stream's current total.
    uint32_t totalSize;
};
}

AudioClip* GetAudioClipOfSound(FMOD_SOUND* sound)
{
    if (sound == nullptr)
        return nullptr;
    void* userData = nullptr;
    if (reinterpret_cast<FMOD::Sound*>(sound)->getUserData(&userData) != FMOD_OK || userData == nullptr)
        return nullptr;
    const SoundUserData* record = static_cast<const SoundUserData*>(userData);
    // The tag is compared before owner is used, since owner is an untyped pointer and the cast
    // below is right only for records of sound instances.
    if (record->tag != GetSoundInstanceUserDataTag())
        return nullptr;
    const SoundHandle::Instance* instance = static_cast<const SoundHandle::Instance*>(record->owner);
    SampleClip* clip = instance->GetClip();
    // Compares the exact type, so another kind of SampleClip gives null; the final cast rests on
    // this.
    if (clip == nullptr || clip->GetType() != AudioClip::GetTypeRecord())
        return nullptr;
    return static_cast<AudioClip*>(clip);
}

FMOD_RESULT AudioClip::ScriptPCMReadCallback(FMOD_SOUND* sound, void* data, unsigned int bytes)
{
    AudioClip* clip = GetAudioClipOfSound(sound);
    if (clip == nullptr)
        return FMOD_ERR_FILE_EOF;
    LegacyData* legacy = clip->m_LegacyData;
    if (legacy == nullptr)
    {
        ReportNotLegacy(*clip, "static FMOD_RESULT AudioClip::ScriptPCMReadCallback(FMOD_SOUND*, void*, unsigned int)");
        return FMOD_ERR_FILE_EOF;
    }
    // A clip without a reader isn't an error: the kit gets FMOD_OK and its buffer is left as it
    // was.
    if (legacy->m_PCMReaderCallback == nullptr || legacy->m_Domain == nullptr || !IsManagedRuntimeBound())
        return FMOD_OK;
    AudioManager* manager = GetAudioManagerIfExists();
    ScriptBufferManager* buffers = manager != nullptr ? manager->PeekScriptBufferManager() : nullptr;
    if (buffers == nullptr)
        return FMOD_OK;
    // The kit's thread must be attached to the domain before it touches managed objects. Declared
    // ahead of the lock, so the lock is released before this object is destroyed.
    ScopedThreadAttach attach(legacy->m_Domain);
    // Held over the whole loop, because the clip array is shared through the buffer manager and
    // must not be refilled by another clip between the script's call and the copy.
    Mutex::AutoLock lock(buffers->GetClipMutex());
    MonoObject* wrapper = GetOrCreateScriptingWrapper(clip);
    if (wrapper == nullptr)
        return FMOD_OK;
    // A request larger than the clip array is served a whole number of frames at a time, so the
    // reader never sees more than the array holds and nothing is written past it.
    const uint32_t count = bytes / 4;
    const uint32_t channels = clip->m_Channels > 0 ? uint32_t(clip->m_Channels) : 1u;
    // Rounds down to whole frames: a capacity of 4096 with 6 channels gives 682 * 6 = 4092. A
    // request for 10000 floats is then served as 4092, 4092 and 1816.
    uint32_t chunk = buffers->GetClipCapacity() / channels * channels;
    // A capacity below the channel count rounds to 0, and the loop would then never advance; the
    // full capacity is used instead.
    if (chunk == 0)
        chunk = buffers->GetClipCapacity();
    float* target = static_cast<float*>(data);
    for (uint32_t done = 0; done < count;)
    {
        const uint32_t floats = count - done < chunk ? count - done : chunk;
        MonoArray* array = buffers->GetClipArray(floats);
        // Ends the loop early; what was copied so far stays and the call still returns FMOD_OK.
        if (array == nullptr)
            break;
        ManagedCall call = ManagedCall::PrepareOnObject(wrapper, legacy->m_PCMReaderCallback);
        call.contextInstanceID = clip->GetInstanceID();
        call.AddArray(array);
        MonoObject* exception = nullptr;
        call.Invoke(&exception);
        // After an exception the kit's buffer stays as it was.
        if (exception != nullptr)
            break;
        // Copied after the call, since the script fills the managed array and not the kit's
        // buffer.
        std::memcpy(target + done, GetManagedArrayElementAddress(array, 0, 4), size_t(floats) * 4);
        done += floats;
    }
    return FMOD_OK;
}

FMOD_RESULT AudioClip::ScriptPCMSetPositionCallback(FMOD_SOUND* sound, int subsound, unsigned int position, FMOD_TIMEUNIT unit)
{
    (void)subsound;
    (void)unit;
    AudioClip* clip = GetAudioClipOfSound(sound);
    if (clip == nullptr)
        return FMOD_ERR_FILE_COULDNOTSEEK;
    LegacyData* legacy = clip->m_LegacyData;
    if (legacy == nullptr)
    {
        ReportNotLegacy(*clip, "static FMOD_RESULT AudioClip::ScriptPCMSetPositionCallback(FMOD_SOUND*, int, unsigned int, FMOD_TIMEUNIT)");
        return FMOD_ERR_FILE_COULDNOTSEEK;
    }
    // A clip without a position callback accepts the change silently.
    if (legacy->m_PCMSetPositionCallback == nullptr || legacy->m_Domain == nullptr || !IsManagedRuntimeBound())
        return FMOD_OK;
    // No clip mutex is taken here, as only a number is passed and the shared array isn't used.
    ScopedThreadAttach attach(legacy->m_Domain);
    MonoObject* wrapper = GetOrCreateScriptingWrapper(clip);
    if (wrapper == nullptr)
        return FMOD_OK;
    ManagedCall call = ManagedCall::PrepareOnObject(wrapper, legacy->m_PCMSetPositionCallback);
    call.contextInstanceID = clip->GetInstanceID();
    call.AddInt(int32_t(position));
    MonoObject* exception = nullptr;
    call.Invoke(&exception);
    // An exception in the script is caught in the local above and doesn't fail the position
    // change.
    return FMOD_OK;
}

FMOD_RESULT AudioClip::moviepcmread(FMOD_SOUND* sound, void* data, unsigned int bytes)
{
    AudioClip* clip = GetAudioClipOfSound(sound);
    if (clip == nullptr)
        return FMOD_ERR_FILE_NOTFOUND;
    if (clip->m_LegacyData == nullptr)
    {
        ReportNotLegacy(*clip, "static FMOD_RESULT AudioClip::moviepcmread(FMOD_SOUND*, void*, unsigned int)");
        return FMOD_ERR_FILE_NOTFOUND;
    }
    // A queue that can't deliver gives FMOD_ERR_NOTREADY and not an end of file, so a gap in the
    // movie's data isn't taken for the end of the sound.
    return clip->GetQueuedAudioData(&data, bytes) ? FMOD_OK : FMOD_ERR_NOTREADY;
}

// ---- download streams ----

FMOD_RESULT AudioClip::StreamCallbacks::Open(const char* name, int unicode, unsigned int* size, void** handle, void** userData)
{
    (void)unicode;
    // The sound was created with the stream itself as its name.
    DownloadStream* stream = reinterpret_cast<DownloadStream*>(const_cast<char*>(name));
    if (stream == nullptr || size == nullptr || handle == nullptr || userData == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    // Locked and unlocked by hand, so each return from here on has to unlock first.
    stream->Lock();
    // With no bytes yet the open is turned down before a state is allocated, so there is nothing
    // to free.
    if (stream->GetAvailableSize() == 0)
    {
        stream->Unlock();
        return FMOD_ERR_NOTREADY;
    }
    void* memory = KavriMallocAligned(sizeof(StreamReadState), kMemAudio, 16, __FILE__, __LINE__);
    if (memory == nullptr)
    {
        stream->Unlock();
        return FMOD_ERR_MEMORY;
    }
    // The kit gets the stream as handle and this state as user data. Read and Seek reach the
    // stream through the state and test the handle only for null.
    StreamReadState* state = new (memory) StreamReadState{0, stream, 0, stream->GetTotalSize()};
    *size = state->totalSize;
    *handle = stream;
    *userData = state;
    stream->Unlock();
    return FMOD_OK;
}

FMOD_RESULT AudioClip::StreamCallbacks::Close(void* handle, void* userData)
{
    if (handle == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    // Frees the block from Open without a destructor call, as its fields need none. The stream
    // itself isn't released here; the clip does that in CleanupBeforeDestroy.
    if (userData != nullptr)
        KavriFree(userData, kMemAudio);
    return FMOD_OK;
}

FMOD_RESULT AudioClip::StreamCallbacks::Read(void* handle, void* buffer, unsigned int bytes, unsigned int* read, void* userData)
{
    if (handle == nullptr || userData == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    StreamReadState* state = static_cast<StreamReadState*>(userData);
    DownloadStream* stream = state->stream;
    stream->Lock();
    const uint32_t available = stream->GetAvailableSize();
    // Guards the unsigned subtraction below: 100 available at position 200 would wrap to a huge
    // count.
    if (available < state->position)
    {
        stream->Unlock();
        return FMOD_ERR_NOTREADY;
    }
    const uint32_t left = available - state->position;
    // With 1000 bytes available, position 900 and 256 wanted, 100 are copied, the position becomes
    // 1000 and the call returns FMOD_ERR_FILE_EOF with *read at 100.
    const uint32_t copied = left < bytes ? left : bytes;
    if (copied != 0)
        std::memcpy(buffer, stream->GetData() + state->position, copied);
    state->position += copied;
    stream->Unlock();
    if (read != nullptr)
        *read = copied;
    return copied < bytes ? FMOD_ERR_FILE_EOF : FMOD_OK;
}

FMOD_RESULT AudioClip::StreamCallbacks::Seek(void* handle, unsigned int position, void* userData)
{
    if (handle == nullptr || userData == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    StreamReadState* state = static_cast<StreamReadState*>(userData);
    DownloadStream* stream = state->stream;
    stream->Lock();
    // Only bytes that have arrived can be sought to. A position equal to the available size is
    // allowed, and a read there finds 0 bytes until more arrive. A refused seek leaves the old
    // position in place.
    if (position > stream->GetAvailableSize() || position > state->totalSize)
    {
        stream->Unlock();
        return FMOD_ERR_FILE_COULDNOTSEEK;
    }
    state->position = position;
    stream->Unlock();
    return FMOD_OK;
}
