// Run-time clips: script clips fed by PCM callbacks, clips of a sound the audio manager made (the
// microphone), download and movie clips, and the sample queue through which a legacy movie hands
// its decoded sound to the mixer thread.
#include "Modules/Audio/AudioScriptingClasses.h"
#include "Modules/Audio/Public/AudioClip.h"
#include "Modules/Audio/Public/AudioKitResult.h"
#include "Modules/Audio/Public/AudioManager.h"
#include "Modules/Audio/Public/MoviePlayback.h"
#include "Modules/Audio/Public/sound/SoundManager.h"
#include "Modules/KavriWebRequest/DownloadStream.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Mono/Manager/ScriptingWrappers.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Utilities/Format.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/Utilities/StringUtility.h"

#include <cstring>
#include <new>

namespace
{
const char* const kUnit = "Modules/Audio/Public/AudioClip";
// The line the user-sound report names (part of the message scripts and tools match).
const int kCreateUserSoundLine = 854;
// The queue never grows past this, and is sized once to one byte more, so that queueing does not
// reallocate while the mixer thread waits on the lock.
const uint32_t kQueueLimit = 65535;
const size_t kQueueReserve = 65536;

// One lock for the queues of all clips; no kit call is ever made while it is held (the kit calls
// the movie callback, which takes it, with its own lock held).
Mutex& QueueMutex()
{
    // Made at the first call, so the lock is ready whatever the order in which static objects are
    // initialised.
    static Mutex mutex;
    return mutex;
}


// The logged line is that of this helper for every caller, so the signature is what tells which
// method was called.
void ReportNotLegacy(const AudioClip& clip, const char* signature)
{
    ReportLogEntry(Format("Trying to call %s on non-legacy AudioClip!", signature).c_str(), 0, "", __LINE__, kLogModeError, clip.GetInstanceID());
}

// InitStream refuses these types for real-time streaming.
bool IsTrackerType(int32_t type)
{
    return type == FMOD_SOUND_TYPE_IT || type == FMOD_SOUND_TYPE_MOD || type == FMOD_SOUND_TYPE_S3M || type == FMOD_SOUND_TYPE_XM;
}
}

// ---- legacy data ----

AudioClip::LegacyData* AudioClip::GetOrCreateLegacyData()
{
    // The result is null when the allocation fails, so callers test it before use.
    if (m_LegacyData == nullptr)
        CreateLegacyData();
    return m_LegacyData;
}

// Always starts from fresh data: an existing block is replaced, and pointers into it, its queue
// included, are no longer valid afterwards. The new block is allocated first, so when memory runs
// out the clip keeps the data it had.
void AudioClip::CreateLegacyData()
{
    void* memory = KavriMallocAligned(sizeof(LegacyData), kMemAudio, 16, __FILE__, __LINE__);
    if (memory == nullptr)
        return;
    LegacyData* created = new (memory) LegacyData(kMemAudio);
    if (m_LegacyData != nullptr)
    {
        // Placement new needs this explicit destructor call; KavriFree then gets the same memory
        // label the block was allocated with.
        m_LegacyData->~LegacyData();
        KavriFree(m_LegacyData, kMemAudio);
    }
    m_LegacyData = created;
}

void AudioClip::StoreScriptCallbacks()
{
    if (IsAudioDisabledForClips())
        return;
    LegacyData* legacy = GetOrCreateLegacyData();
    if (legacy == nullptr)
        return;
    // Without a running managed domain there is nothing to call, and the callback fields stay as
    // they are.
    if (!IsManagedRuntimeBound() || !HasCurrentManagedDomain())
        return;
    legacy->m_Domain = GetCurrentManagedDomain();
    // The two methods are stored only when the clip has a managed wrapper; if none can be made,
    // just the domain is recorded.
    if (GetOrCreateScriptingWrapper(this) != nullptr)
    {
        const AudioScriptingClasses& classes = GetAudioScriptingClasses();
        legacy->m_PCMReaderCallback = classes.invokePCMReaderCallback;
        legacy->m_PCMSetPositionCallback = classes.invokePCMSetPositionCallback;
    }
}

// ---- sounds of legacy clips ----

SoundHandle AudioClip::GetOrCreateLegacySound()
{
    // The caller must make sure the legacy data exists; it is used here without a test.
    LegacyData& legacy = *m_LegacyData;
    AudioManager* audio = GetAudioManagerIfExists();
    SoundManager* manager = GetSoundManager();
    // A download is looked at first, then a movie. An external clip with neither, such as one
    // whose sound was handed in, keeps the handle it has.
    if (legacy.m_IsExternal)
    {
        if (audio == nullptr || manager == nullptr)
            return SoundHandle();
        SoundHandle::Instance* instance = nullptr;
        if (legacy.m_StreamSource != nullptr)
        {
            // A sound that is not streamed needs all its bytes at creation, so it waits for the
            // whole download; a streamed one may be tried while data still arrives.
            if (!legacy.m_Stream && !legacy.m_StreamSource->IsComplete())
                return SoundHandle();
            instance = audio->CreateUserStreamSound(legacy.m_StreamSource, FMOD_SOUND_TYPE(legacy.m_SoundType), FMOD_SOUND_FORMAT(legacy.m_SoundFormat),
                m_Frequency, m_Channels, legacy.m_Stream, legacy.m_Compressed, this);
        }
        else if (legacy.m_MoviePlayback != nullptr)
            instance = audio->CreateMovieStreamSound(this);
        else
            return m_Sound;
        if (instance == nullptr)
            return SoundHandle();
        return manager->GetHandleFromFMODSound(instance, 0, this);
    }
    // A script clip: the kit asks the clip's reader for its samples.
    FMOD_CREATESOUNDEXINFO exinfo;
    // Fields not set below must be zero, which the kit takes as not given; cbsize tells it which
    // layout of the structure it gets.
    std::memset(&exinfo, 0, sizeof(exinfo));
    exinfo.cbsize = int(sizeof(exinfo));
    // Saturates instead of wrapping: a length the kit cannot hold fails its creation.
    const uint64_t bytes = uint64_t(legacy.m_UserLength) * 4u * uint64_t(m_Channels > 0 ? m_Channels : 0);
    // The factor 4 is the size of a float sample. One second of stereo at 48000 Hz is 48000 * 4 *
    // 2 = 384000 bytes. 600000000 stereo frames would be 4800000000 bytes, above the 32-bit limit,
    // and give 0xFFFFFFFF; wrapped, they would pass as a plausible 505032704. A negative channel
    // count is taken as 0.
    exinfo.length = bytes > 0xFFFFFFFFu ? 0xFFFFFFFFu : unsigned(bytes);
    exinfo.numchannels = m_Channels;
    exinfo.defaultfrequency = m_Frequency;
    exinfo.format = FMOD_SOUND_FORMAT(legacy.m_SoundFormat);
    exinfo.pcmreadcallback = AudioClip::ScriptPCMReadCallback;
    exinfo.pcmsetposcallback = AudioClip::ScriptPCMSetPositionCallback;
    exinfo.suggestedsoundtype = FMOD_SOUND_TYPE(legacy.m_SoundType);
    FMOD_MODE mode = FMOD_OPENUSER | FMOD_SOFTWARE | FMOD_3D | FMOD_LOOP_NORMAL;
    // A stream asks the reader for samples while it plays; a sample is filled through the reader
    // during creation, so the callbacks must be in place before this point.
    mode |= legacy.m_UserStream ? FMOD_CREATESTREAM : FMOD_CREATESAMPLE;
    if (manager == nullptr)
        return SoundHandle();
    const FMOD_RESULT result = manager->CreateSoundInternal(GetName(), mode, &exinfo, m_Sound, 0, this);
    if (result != FMOD_OK)
        CheckFMODResult(result, kCreateUserSoundLine, "GetSoundManager()->CreateSoundInternal(GetName(), mode, &exinfo, m_Sound, 0, this)", kUnit);
    return m_Sound;
}

bool AudioClip::CreateUserSound(const EngineString& name, uint32_t lengthFrames, int channels, int frequency, bool stream)
{
    LegacyData* legacy = GetOrCreateLegacyData();
    if (legacy == nullptr)
        return false;
    // The old sound goes first, because the fields changed below describe it.
    ReleaseSound();
    m_Channels = int16_t(channels);
    // Goes with the float format set below and with the 4 bytes per sample in
    // GetOrCreateLegacySound.
    m_BitsPerSample = 32;
    m_Frequency = frequency;
    legacy->m_IsUserClip = true;
    legacy->m_UserLength = lengthFrames;
    legacy->m_UserStream = stream;
    legacy->m_SoundFormat = FMOD_SOUND_FORMAT_PCMFLOAT;
    SetName(name.c_str());
    // Must precede the creation of the sound, which may call the script's reader at once.
    StoreScriptCallbacks();
    m_Sound = GetOrCreateSound();
    // True says that the clip was set up; whether the kit made a sound is seen from m_Sound.
    return true;
}

bool AudioClip::SetSoundInstance(SoundHandle::Instance* instance)
{
    LegacyData* legacy = GetOrCreateLegacyData();
    if (legacy == nullptr)
        return false;
    // Without a sound manager the clip is left with no sound, since the former one is released
    // before the new one is wrapped.
    ReleaseSound();
    StoreScriptCallbacks();
    if (SoundManager* manager = GetSoundManager())
        m_Sound = manager->GetHandleFromFMODSound(instance, 0, this);
    legacy->m_CreateState = 0;
    return true;
}

// ---- download and movie clips ----

FMOD_SOUND_TYPE AudioClip::GetAudioTypeFromExtension(const EngineString& extension)
{
    // The table holds lower-case names without a dot, so "OGG" matches but ".ogg" does not.
    const EngineString lower = ToLower(extension);
    struct Entry
    {
        const char* extension;
        FMOD_SOUND_TYPE type;
    };
    static const Entry kTypes[] = {
        {"ogg", FMOD_SOUND_TYPE_OGGVORBIS},
        {"mp2", FMOD_SOUND_TYPE_MPEG},
        {"mp3", FMOD_SOUND_TYPE_MPEG},
        {"wav", FMOD_SOUND_TYPE_WAV},
        {"it", FMOD_SOUND_TYPE_IT},
        {"xm", FMOD_SOUND_TYPE_XM},
        {"s3m", FMOD_SOUND_TYPE_S3M},
        {"mod", FMOD_SOUND_TYPE_MOD},
    };
    for (const Entry& entry : kTypes)
        if (lower == entry.extension)
            return entry.type;
    return FMOD_SOUND_TYPE_UNKNOWN;
}

bool AudioClip::IsStreamableAudioType(const char* extension)
{
    // MPEG is left out because InitStream refuses it for downloads: "mp3" gives false, "ogg" true.
    // A null pointer is replaced before a string is made from it.
    const FMOD_SOUND_TYPE type = GetAudioTypeFromExtension(EngineString(extension != nullptr ? extension : ""));
    return type != FMOD_SOUND_TYPE_UNKNOWN && type != FMOD_SOUND_TYPE_MPEG;
}

bool AudioClip::InitStream(DownloadStream* source, const char* url, MoviePlayback* movie, bool stream, bool compressed, int audioType)
{
    LegacyData* legacy = GetOrCreateLegacyData();
    if (legacy == nullptr)
        return false;
    if (source != nullptr)
    {
        const EngineString extension = ToLower(GetPathExtension(EngineString(url != nullptr ? url : "")));
        // A type given by the caller wins over the URL. With 0, an address ending in "song.OGG"
        // gives "ogg" and so Ogg Vorbis. All the refusals below come before the source is
        // retained, so a refused download leaves the previous one in place.
        const int32_t type = audioType != 0 ? audioType : GetAudioTypeFromExtension(extension);
        if (type == FMOD_SOUND_TYPE_UNKNOWN)
        {
            ReportLogEntry(Format("Unable to determine the audio type from the URL (%s) . Please specify the type.", url != nullptr ? url : "").c_str(), 0, "",
                __LINE__, kLogModeError, GetInstanceID());
            return false;
        }
        if (stream && IsTrackerType(type))
        {
            ReportLogEntry("Tracker files (XM/IT/MOD/S3M) cannot be streamed in realtime but must be fully downloaded before they can play.", 0, "", __LINE__,
                kLogModeError, GetInstanceID());
            return false;
        }
        if (type == FMOD_SOUND_TYPE_MPEG)
        {
            ReportLogEntry(Format("Streaming of '%s' on this platform is not supported", extension.c_str()).c_str(), 0, "", __LINE__, kLogModeError,
                GetInstanceID());
            return false;
        }
        legacy->m_SoundType = type;
        // Retained before the old source is released: when both are the same object, the other
        // order could drop its last reference.
        source->Retain();
        if (legacy->m_StreamSource != nullptr)
            legacy->m_StreamSource->Release();
        legacy->m_StreamSource = source;
        legacy->m_IsExternal = true;
        legacy->m_Stream = stream;
        legacy->m_Compressed = compressed;
        {
            // Growing the queue may move its memory, which must not happen while the mixer thread
            // copies from it.
            Mutex::AutoLock lock(QueueMutex());
            if (legacy->m_Queue.capacity() < kQueueReserve)
                legacy->m_Queue.reserve(kQueueReserve);
        }
        // A download that has not finished has no sound yet; IsReadyToPlay tries again.
        ReloadSound();
    }
    if (IsAudioDisabledForClips())
    {
        // The movie is not stored while audio is off; the clip is only marked as externally fed,
        // and the call still succeeds.
        if (movie != nullptr)
            legacy->m_IsExternal = true;
        return true;
    }
    // Also reached after a download was set up, so a call without a movie clears an earlier movie
    // pointer.
    legacy->m_MoviePlayback = movie;
    if (movie == nullptr)
        return true;
    // Both ways, so that the movie leaves this clip when it goes away or takes another.
    movie->SetAudioClip(this);
    // Comes after the link, because GetOrCreateLegacySound chooses its source from the external
    // flag and the movie pointer.
    ReloadSound();
    return true;
}

void AudioClip::SetMoviePlayback(MoviePlayback* movie)
{
    if (IsAudioDisabledForClips())
        return;
    LegacyData* legacy = GetOrCreateLegacyData();
    if (legacy == nullptr)
        return;
    // Null clears just this pointer; the external flag and the format from an earlier movie stay.
    legacy->m_MoviePlayback = movie;
    if (movie == nullptr)
        return;
    legacy->m_IsExternal = true;
    // The download has to go, since GetOrCreateLegacySound prefers it and would never come to the
    // movie.
    if (legacy->m_StreamSource != nullptr)
    {
        legacy->m_StreamSource->Release();
        legacy->m_StreamSource = nullptr;
    }
    m_Channels = movie->GetAudioChannelCount();
    m_Frequency = movie->GetAudioFrequency();
    // The movie's bytes pass through the queue unconverted, so depth and format here must describe
    // what the movie puts in.
    m_BitsPerSample = 16;
    legacy->m_SoundFormat = FMOD_SOUND_FORMAT_PCM16;
    legacy->m_SoundType = FMOD_SOUND_TYPE_RAW;
    legacy->m_CreateState = 3;
}

MoviePlayback* AudioClip::GetMoviePlayback() const
{
    if (IsAudioDisabledForClips())
        return nullptr;
    if (m_LegacyData == nullptr)
    {
        // Asking a clip without legacy data is reported as an error; PeekMoviePlayback answers the
        // same question without a log entry.
        ReportNotLegacy(*this, "MoviePlayback* AudioClip::GetMoviePlayback() const");
        return nullptr;
    }
    return m_LegacyData->m_MoviePlayback;
}

MoviePlayback* AudioClip::PeekMoviePlayback() const
{
    // Null can mean that audio is off, that the clip is not a legacy one or that it has no movie;
    // the caller cannot tell which.
    if (IsAudioDisabledForClips() || m_LegacyData == nullptr)
        return nullptr;
    return m_LegacyData->m_MoviePlayback;
}

// ---- the sample queue ----

bool AudioClip::QueueAudioData(const void* data, uint32_t bytes)
{
    if (IsAudioDisabledForClips())
        return false;
    if (m_LegacyData == nullptr)
    {
        ReportNotLegacy(*this, "bool AudioClip::QueueAudioData(const void*, unsigned int)");
        return false;
    }
    dynamic_array<uint8_t>& queue = m_LegacyData->m_Queue;
    Mutex::AutoLock lock(QueueMutex());
    // A block is taken whole or not at all. With 65000 bytes queued, 535 more still fit and 536
    // are refused. The sum is made in 64 bits, so a huge count cannot wrap round and pass the
    // test.
    if (uint64_t(queue.size()) + bytes > kQueueLimit)
        return false;
    const size_t at = queue.size();
    // The new bytes need no clearing, as the copy below overwrites all of them under the same
    // lock.
    queue.resize_uninitialized(at + bytes);
    // With a count of 0 the data pointer is not touched and may be null.
    if (bytes != 0)
        std::memcpy(queue.data() + at, data, bytes);
    return true;
}

bool AudioClip::GetQueuedAudioData(void** destination, uint32_t bytes)
{
    if (IsAudioDisabledForClips())
        return false;
    if (m_LegacyData == nullptr)
    {
        ReportNotLegacy(*this, "bool AudioClip::GetQueuedAudioData(void**, unsigned int)");
        return false;
    }
    dynamic_array<uint8_t>& queue = m_LegacyData->m_Queue;
    Mutex::AutoLock lock(QueueMutex());
    // A short queue is left alone, so the samples stay together until a whole request can be met.
    if (queue.size() < bytes)
        return false;
    if (bytes != 0)
    {
        // Copies to the address that destination points to; the caller's pointer itself is not
        // moved on.
        std::memcpy(*destination, queue.data(), bytes);
        // The rest moves to the front, so the oldest byte is always at index 0: of 4096 bytes,
        // taking 1024 moves 3072. The two ranges can overlap, which memcpy does not allow. The
        // limit on the queue also bounds the time this takes under the lock.
        std::memmove(queue.data(), queue.data() + bytes, queue.size() - bytes);
    }
    queue.resize_uninitialized(queue.size() - bytes);
    return true;
}

void AudioClip::ClearQueue()
{
    if (IsAudioDisabledForClips())
        return;
    if (m_LegacyData == nullptr)
    {
        ReportNotLegacy(*this, "void AudioClip::ClearQueue()");
        return;
    }
    // Taken so that the queue is not emptied in the middle of a copy by the mixer thread.
    Mutex::AutoLock lock(QueueMutex());
    m_LegacyData->m_Queue.clear();
}
