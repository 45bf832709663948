// Sounds: opening from files, memory and PCM callbacks (at once or on the loader thread, which
// always ends a non-blocking open READY or ERROR), the readers channels decode through, and the
// calls of Sound.
#include "KitInternal.h"

namespace AudioKit
{
// Carries what an open needs, so that it can run on the loader thread after CreateSound has
// returned. The name, the memory block and exinfo are copies; rawName is the caller's own pointer.
// Whoever runs the open deletes the request with DeleteOpenRequest.
struct OpenRequest
{
    // Not owned: deleting the request leaves the sound alone.
    SoundImpl* sound = nullptr;
    char* nameCopy = nullptr;
    // Handed to the sound's own file calls as it came (it may be an object, not a path).
    const char* rawName = nullptr;
    FMOD_MODE mode = 0;
    // Has no initialiser of its own; CreateSound zeroes it, and hasExinfo tells whether the caller
    // gave one.
    FMOD_CREATESOUNDEXINFO exinfo;
    bool hasExinfo = false;
    // An owned copy of the caller's bytes. A stream takes it over and sets this to null; otherwise
    // it goes with the request.
    uint8_t* memory = nullptr;
    uint32_t memoryLength = 0;
    FileCalls calls;
};

namespace
{
constexpr uint32_t kHeaderBytes = 1084;
constexpr uint32_t kDefaultDecodeFrames = 4096;
// The number of decoded frames a channel keeps at hand; ReaderFrame refills this many at a time.
constexpr uint32_t kReaderCacheFrames = 2048;
// Keeps the byte size of a sample well inside the 32-bit dataBytes.
constexpr uint32_t kMaxSampleBytes = 0x7FFFFFFFu;
// Applies where the caller states the layout: user sounds in CreateSound and raw files in
// OpenEncoded.
constexpr int kMaxUserChannels = 16;

// The caller owns the copy. Null means that the allocation failed.
char* CopyString(const char* text)
{
    const size_t length = std::strlen(text);
    char* copy = static_cast<char*>(Allocate(length + 1, FMOD_MEMORY_NORMAL));
    if (copy != nullptr)
        std::memcpy(copy, text, length + 1);
    return copy;
}

// Makes the application's PCM callbacks look like a decoder: it asks for bytes a chunk at a time
// and converts them to floats. The sound owns the decoder and deletes it, so the pointer back to
// the sound stays valid.
class UserDecoder : public Decoder
{
public:
    // Takes its layout from the sound, so MakeUserSound has to fill in channels, rate, frames,
    // format and decodeFrames before creating it.
    UserDecoder(SoundImpl* sound, int subsound) : m_Sound(sound), m_Subsound(subsound)
    {
        m_Info.channels = sound->channels;
        m_Info.rate = int(sound->defaultFrequency);
        m_Info.frames = sound->frames;
        m_Info.format = sound->format;
        m_Info.type = FMOD_SOUND_TYPE_USER;
        m_FrameBytes = uint32_t(sound->channels * BytesOfFormat(sound->format));
        m_ChunkFrames = sound->decodeFrames != 0 ? sound->decodeFrames : kDefaultDecodeFrames;
    }
    ~UserDecoder() override { Free(m_Scratch, FMOD_MEMORY_STREAM_DECODE); }

    uint32_t Read(float* out, uint32_t frames) override
    {
        // Without a read callback the stream is silence of the full length asked for, not an end.
        if (m_Sound->pcmRead == nullptr)
        {
            std::memset(out, 0, sizeof(float) * size_t(frames) * size_t(m_Info.channels));
            return frames;
        }
        // Allocated on the first read and kept for later ones, so a stream that is never played
        // costs no buffer.
        if (m_Scratch == nullptr)
        {
            m_Scratch = static_cast<uint8_t*>(Allocate(size_t(m_ChunkFrames) * m_FrameBytes, FMOD_MEMORY_STREAM_DECODE));
            if (m_Scratch == nullptr)
            {
                m_Failed = true;
                return 0;
            }
        }
        uint32_t done = 0;
        while (done < frames)
        {
            // The callback is not asked for more than the scratch buffer holds: 10000 frames with
            // chunks of 4096 become 4096, 4096 and 1808.
            uint32_t want = frames - done;
            if (want > m_ChunkFrames)
                want = m_ChunkFrames;
            // The cast goes through FMOD::Sound because that is the class the public handle points
            // to; casting straight from SoundImpl would rely on the base lying at the same
            // address.
            const FMOD_RESULT read = m_Sound->pcmRead(reinterpret_cast<FMOD_SOUND*>(static_cast<FMOD::Sound*>(m_Sound)), m_Scratch, want * m_FrameBytes);
            float* target = out + size_t(done) * size_t(m_Info.channels);
            if (read == FMOD_ERR_NOTREADY)
            {
                // A producer that has nothing yet leaves a gap of silence, not the end.
                std::memset(target, 0, sizeof(float) * size_t(want) * size_t(m_Info.channels));
            }
            else if (read != FMOD_OK)
            {
                // Chunks converted before the error still count in the result, and the failure is
                // kept in m_Failed.
                m_Failed = true;
                break;
            }
            else
                ConvertToFloat(m_Scratch, m_Info.format, want * uint32_t(m_Info.channels), target);
            done += want;
        }
        return done;
    }

    FMOD_RESULT Seek(uint32_t frame) override
    {
        // Without a callback a seek succeeds and changes nothing in the source. The subsound index
        // passed on is -1 for a sound that has no subsounds.
        if (m_Sound->pcmSetPosition != nullptr)
        {
            const FMOD_RESULT result = m_Sound->pcmSetPosition(reinterpret_cast<FMOD_SOUND*>(static_cast<FMOD::Sound*>(m_Sound)), m_Subsound,
                frame, FMOD_TIMEUNIT_PCM);
            if (result != FMOD_OK)
                return result;
        }
        // Cleared only once the seek has succeeded, so a stream that failed can be read again from
        // the new place.
        m_Failed = false;
        return FMOD_OK;
    }

private:
    SoundImpl* m_Sound;
    int m_Subsound;
    uint32_t m_FrameBytes;
    uint32_t m_ChunkFrames;
    uint8_t* m_Scratch = nullptr;
};

// A user sound (or subsound) of the given layout: a stream over the callbacks, or a sample filled
// by them once.
FMOD_RESULT MakeUserSound(SoundImpl* sound, const FMOD_CREATESOUNDEXINFO& exinfo, bool stream, int subsound)
{
    // These fields come first because the UserDecoder constructor reads them from the sound.
    sound->type = FMOD_SOUND_TYPE_USER;
    sound->channels = exinfo.numchannels;
    sound->defaultFrequency = float(exinfo.defaultfrequency);
    sound->format = exinfo.format;
    sound->pcmRead = exinfo.pcmreadcallback;
    sound->pcmSetPosition = exinfo.pcmsetposcallback;
    sound->decodeFrames = exinfo.decodebuffersize;
    sound->subsoundIndex = subsound;
    // CreateSound has already checked the channel count and format, which keeps this divisor above
    // zero.
    const uint32_t frameBytes = uint32_t(exinfo.numchannels * BytesOfFormat(exinfo.format));
    if (stream)
    {
        sound->kind = kSoundStream;
        // A stream of no stated length plays until stopped.
        sound->frames = exinfo.length == 0 ? 0x7FFFFFFFu : exinfo.length / frameBytes;
        // The stated length is in bytes: 176400 bytes of stereo 16-bit are 44100 frames. A length
        // shorter than one frame gives 0 and is refused.
        if (sound->frames == 0)
            return FMOD_ERR_INVALID_PARAM;
        // loopEnd is the last frame played, not the one after it.
        sound->loopEnd = sound->frames - 1;
        sound->decoder = New<UserDecoder>(FMOD_MEMORY_STREAM_DECODE, sound, subsound);
        return sound->decoder != nullptr ? FMOD_OK : FMOD_ERR_MEMORY;
    }
    if (exinfo.length > kMaxSampleBytes)
        return FMOD_ERR_MEMORY;
    sound->kind = kSoundSample;
    sound->frames = exinfo.length / frameBytes;
    // Unlike a stream, a sample needs a length: 0 bytes end here too.
    if (sound->frames == 0)
        return FMOD_ERR_INVALID_PARAM;
    sound->loopEnd = sound->frames - 1;
    // Bytes beyond the last whole frame are left out: 10 bytes of 4-byte frames give 2 frames and
    // 8 bytes.
    sound->dataBytes = sound->frames * frameBytes;
    sound->data = static_cast<uint8_t*>(Allocate(sound->dataBytes, FMOD_MEMORY_SAMPLEDATA));
    if (sound->data == nullptr)
        return FMOD_ERR_MEMORY;
    // Silence for a sample without a callback, and for the chunks a callback does not fill.
    std::memset(sound->data, 0, sound->dataBytes);
    if (sound->pcmRead != nullptr)
    {
        // Filled once, a decode buffer at a time.
        const uint32_t chunk = (exinfo.decodebuffersize != 0 ? exinfo.decodebuffersize : kDefaultDecodeFrames) * frameBytes;
        // The last chunk is cut to what is left, so the callback is not asked to write past the
        // data.
        for (uint32_t offset = 0; offset < sound->dataBytes; offset += chunk)
        {
            const uint32_t bytes = sound->dataBytes - offset < chunk ? sound->dataBytes - offset : chunk;
            const FMOD_RESULT read = sound->pcmRead(reinterpret_cast<FMOD_SOUND*>(static_cast<FMOD::Sound*>(sound)), sound->data + offset, bytes);
            // A callback that is not ready leaves its chunk silent and the fill goes on. With
            // another error the data stays with the sound, whose destructor frees it.
            if (read != FMOD_OK && read != FMOD_ERR_NOTREADY)
                return read;
        }
    }
    return FMOD_OK;
}

FMOD_RESULT OpenUser(SystemImpl* system, OpenRequest& request)
{
    const FMOD_CREATESOUNDEXINFO& exinfo = request.exinfo;
    const bool stream = (request.mode & FMOD_CREATESTREAM) != 0;
    SoundImpl* sound = request.sound;
    // A single sound is built directly in the request's sound.
    if (exinfo.numsubsounds <= 0)
        return MakeUserSound(sound, exinfo, stream, -1);
    // The parent only holds the children and a copy of their layout; it gets no data or decoder of
    // its own.
    sound->kind = kSoundParent;
    sound->type = FMOD_SOUND_TYPE_USER;
    sound->channels = exinfo.numchannels;
    sound->defaultFrequency = float(exinfo.defaultfrequency);
    sound->format = exinfo.format;
    for (int i = 0; i < exinfo.numsubsounds; ++i)
    {
        SoundImpl* child = New<SoundImpl>(FMOD_MEMORY_NORMAL, system);
        // A child that did not get into the array has no owner yet and is deleted here. Children
        // already added stay with the parent for the caller to deal with.
        if (child == nullptr || !sound->subsounds.Push(child))
        {
            Delete(child, FMOD_MEMORY_NORMAL);
            return FMOD_ERR_MEMORY;
        }
        child->parent = sound;
        // Children are made within the parent's open and have no open of their own to wait for, so
        // the non-blocking flag is taken off.
        child->mode = request.mode & ~FMOD_NONBLOCKING;
        child->userData = exinfo.userdata;
        // Every child gets the full layout and length of exinfo; they differ by the index their
        // seek callback receives.
        const FMOD_RESULT made = MakeUserSound(child, exinfo, stream, i);
        if (made != FMOD_OK)
            return made;
    }
    return FMOD_OK;
}

// Decodes a whole Ogg Vorbis into 16-bit samples.
FMOD_RESULT DecodeToSample(SoundImpl* sound, Decoder* decoder)
{
    const StreamInfo& info = decoder->Info();
    // Worked out in 64 bits so that a long file cannot wrap past the limit check. One minute of
    // 44100 Hz stereo is 2646000 * 2 * 2 = 10584000 bytes.
    const uint64_t bytes = uint64_t(info.frames) * uint64_t(info.channels) * 2u;
    if (bytes == 0)
        return FMOD_ERR_FILE_BAD;
    if (bytes > kMaxSampleBytes)
        return FMOD_ERR_MEMORY;
    uint8_t* data = static_cast<uint8_t*>(Allocate(size_t(bytes), FMOD_MEMORY_SAMPLEDATA));
    float* scratch = static_cast<float*>(Allocate(sizeof(float) * 4096 * size_t(info.channels), FMOD_MEMORY_STREAM_DECODE));
    if (data == nullptr || scratch == nullptr)
    {
        Free(data, FMOD_MEMORY_SAMPLEDATA);
        Free(scratch, FMOD_MEMORY_STREAM_DECODE);
        return FMOD_ERR_MEMORY;
    }
    uint32_t frames = 0;
    // Decodes in blocks of at most 4096 frames, the size of the scratch buffer. A read of 0 ends
    // the loop even if the decoder announced more.
    while (frames < info.frames)
    {
        const uint32_t want = info.frames - frames < 4096 ? info.frames - frames : 4096;
        const uint32_t got = decoder->Read(scratch, want);
        if (got == 0)
            break;
        ConvertFromFloat(scratch, FMOD_SOUND_FORMAT_PCM16, got * uint32_t(info.channels), data + size_t(frames) * size_t(info.channels) * 2u);
        frames += got;
    }
    Free(scratch, FMOD_MEMORY_STREAM_DECODE);
    // A failed decoder discards what was decoded so far, while a stream that merely ends early is
    // kept at its real length.
    if (decoder->Failed() || frames == 0)
    {
        Free(data, FMOD_MEMORY_SAMPLEDATA);
        return decoder->Failed() ? FMOD_ERR_FILE_BAD : FMOD_ERR_FORMAT;
    }
    // The sound is changed only after success and owns the data from here. The decoder remains the
    // caller's to delete.
    sound->kind = kSoundSample;
    sound->format = FMOD_SOUND_FORMAT_PCM16;
    sound->frames = frames;
    sound->data = data;
    sound->dataBytes = frames * uint32_t(info.channels) * 2u;
    return FMOD_OK;
}

FMOD_RESULT OpenEncoded(OpenRequest& request)
{
    SoundImpl* sound = request.sound;
    // The file has one owner at a time: this function first, then the decoder built on it. Each
    // exit below therefore deletes either the file or the decoder, not both.
    KitFile* file = New<KitFile>(FMOD_MEMORY_STREAM_FILE);
    if (file == nullptr)
        return FMOD_ERR_MEMORY;
    FMOD_RESULT result = FMOD_OK;
    // These two apply to files only; a memory block is opened whole.
    const uint32_t offset = request.hasExinfo ? request.exinfo.fileoffset : 0;
    const uint32_t length = request.hasExinfo ? request.exinfo.length : 0;
    if (request.memory != nullptr)
        result = file->OpenMemory(request.memory, request.memoryLength);
    else
        result = file->OpenFile(request.calls, request.rawName != nullptr ? request.rawName : request.nameCopy, offset, length);
    if (result != FMOD_OK)
    {
        Delete(file, FMOD_MEMORY_STREAM_FILE);
        return result;
    }
    // A short file may fill only part of this, so the count read goes to the detection along with
    // the bytes.
    uint8_t header[kHeaderBytes];
    uint32_t got = 0;
    result = file->Read(header, kHeaderBytes, &got);
    if (result != FMOD_OK)
    {
        Delete(file, FMOD_MEMORY_STREAM_FILE);
        return result;
    }
    FMOD_SOUND_TYPE type = DetectSoundType(header, got);
    const FMOD_SOUND_TYPE suggested = request.hasExinfo ? request.exinfo.suggestedsoundtype : FMOD_SOUND_TYPE_UNKNOWN;
    StreamInfo info;
    Decoder* decoder = nullptr;
    // FMOD_OPENRAW overrides what the header says, while a suggested raw type counts only when the
    // header was not recognised.
    if ((request.mode & FMOD_OPENRAW) || (type == FMOD_SOUND_TYPE_UNKNOWN && suggested == FMOD_SOUND_TYPE_RAW))
    {
        const FMOD_CREATESOUNDEXINFO& exinfo = request.exinfo;
        // Raw data has no header to describe it, so the caller must. CreateSound makes these
        // checks for user sounds only, and frameBytes below must not be zero.
        if (!request.hasExinfo || exinfo.numchannels <= 0 || exinfo.numchannels > kMaxUserChannels || exinfo.defaultfrequency <= 0
            || !IsPCMFormat(exinfo.format))
        {
            Delete(file, FMOD_MEMORY_STREAM_FILE);
            return FMOD_ERR_INVALID_PARAM;
        }
        info.channels = exinfo.numchannels;
        info.rate = exinfo.defaultfrequency;
        info.format = exinfo.format;
        info.type = FMOD_SOUND_TYPE_RAW;
        info.dataOffset = 0;
        const uint32_t frameBytes = uint32_t(info.channels * BytesOfFormat(info.format));
        // An incomplete last frame is dropped: 1003 bytes of stereo 16-bit give 250 frames and
        // 1000 bytes.
        info.frames = file->Size() / frameBytes;
        info.dataBytes = info.frames * frameBytes;
        type = FMOD_SOUND_TYPE_RAW;
    }
    else if (type == FMOD_SOUND_TYPE_WAV)
    {
        result = ParseWav(*file, info);
        if (result != FMOD_OK)
        {
            Delete(file, FMOD_MEMORY_STREAM_FILE);
            return result;
        }
    }
    else if (type == FMOD_SOUND_TYPE_OGGVORBIS)
    {
        // Reading the header moved the position, and the decoder has to start at the first byte.
        if (file->Seek(0) != FMOD_OK)
        {
            Delete(file, FMOD_MEMORY_STREAM_FILE);
            return FMOD_ERR_FILE_BAD;
        }
        // From this call on the file is no longer deleted here, not even when no decoder comes
        // back.
        decoder = CreateVorbisDecoder(file, &result);
        if (decoder == nullptr)
            return result;
        info = decoder->Info();
    }
    else
    {
        // Tracker modules and MPEG are recognised, not played.
        Delete(file, FMOD_MEMORY_STREAM_FILE);
        return FMOD_ERR_FORMAT;
    }
    // With no frames, the loopEnd set below, frames - 1, would wrap to the largest 32-bit value.
    if (info.frames == 0)
    {
        if (decoder != nullptr)
            Delete(decoder, FMOD_MEMORY_STREAM_DECODE);
        else
            Delete(file, FMOD_MEMORY_STREAM_FILE);
        return FMOD_ERR_FILE_BAD;
    }
    sound->type = type;
    sound->channels = info.channels;
    sound->defaultFrequency = float(info.rate);
    sound->frames = info.frames;
    const bool pcm = type != FMOD_SOUND_TYPE_OGGVORBIS;
    // From here the mode and type choose how the audio is kept: a stream with one decoder, encoded
    // bytes in memory, PCM copied as it is, or Ogg Vorbis decoded to 16-bit.
    if (request.mode & FMOD_CREATESTREAM)
    {
        if (pcm)
            decoder = CreatePCMDecoder(file, info);
        // Only the PCM path can arrive here without a decoder, and then the file still belongs to
        // this function.
        if (decoder == nullptr)
        {
            Delete(file, FMOD_MEMORY_STREAM_FILE);
            return FMOD_ERR_MEMORY;
        }
        sound->kind = kSoundStream;
        sound->format = info.format;
        sound->decoder = decoder;
        // The bytes of a stream from memory stay with the sound.
        sound->memorySource = request.memory;
        sound->memoryLength = request.memoryLength;
        // Ownership has moved to the sound; without this DeleteOpenRequest would free bytes the
        // stream still needs.
        request.memory = nullptr;
    }
    else if (!pcm && (request.mode & FMOD_CREATECOMPRESSEDSAMPLE))
    {
        // The encoded bytes stay in memory; every channel decodes them itself.
        const uint32_t bytes = file->Size();
        uint8_t* data = static_cast<uint8_t*>(Allocate(bytes, FMOD_MEMORY_SAMPLEDATA));
        uint32_t read = 0;
        // The decoder has already moved the position, so the copy starts again at the beginning of
        // the file, headers included.
        result = data == nullptr ? FMOD_ERR_MEMORY : file->Seek(0);
        if (result == FMOD_OK)
            result = file->Read(data, bytes, &read);
        // Goes only after the read, because the file goes with it.
        Delete(decoder, FMOD_MEMORY_STREAM_DECODE);
        if (result != FMOD_OK || read != bytes)
        {
            Free(data, FMOD_MEMORY_SAMPLEDATA);
            return result != FMOD_OK ? result : FMOD_ERR_FILE_BAD;
        }
        sound->kind = kSoundCompressed;
        sound->format = FMOD_SOUND_FORMAT_VORBIS;
        sound->data = data;
        sound->dataBytes = bytes;
    }
    else if (pcm)
    {
        // If the read below fails, the buffer is already the sound's and its destructor frees it.
        sound->kind = kSoundSample;
        sound->format = info.format;
        sound->dataBytes = info.dataBytes;
        sound->data = static_cast<uint8_t*>(Allocate(info.dataBytes, FMOD_MEMORY_SAMPLEDATA));
        uint32_t read = 0;
        result = sound->data == nullptr ? FMOD_ERR_MEMORY : file->Seek(info.dataOffset);
        if (result == FMOD_OK)
            result = file->Read(sound->data, info.dataBytes, &read);
        Delete(file, FMOD_MEMORY_STREAM_FILE);
        if (result != FMOD_OK || read != info.dataBytes)
            return result != FMOD_OK ? result : FMOD_ERR_FILE_BAD;
        // Flipping the top bit turns unsigned 8-bit samples into signed ones: the middle value
        // 0x80 becomes 0 and 0xFF becomes 0x7F.
        if (info.unsignedBytes)
            for (uint32_t i = 0; i < sound->dataBytes; ++i)
                sound->data[i] ^= 0x80;
    }
    else
    {
        result = DecodeToSample(sound, decoder);
        Delete(decoder, FMOD_MEMORY_STREAM_DECODE);
        if (result != FMOD_OK)
            return result;
    }
    sound->loopStart = 0;
    // Set last because DecodeToSample may have replaced frames with a smaller real count.
    sound->loopEnd = sound->frames - 1;
    return FMOD_OK;
}

// Runs queued opens one after another in the order they came, until StopLoader asks it to end and
// the queue is empty.
void* LoaderMain(void* argument)
{
    SystemImpl* system = static_cast<SystemImpl*>(argument);
    for (;;)
    {
        OpenRequest* request = nullptr;
        {
            std::unique_lock<std::mutex> guard(system->loaderLock);
            system->loaderWake.wait(guard, [system] { return !system->loaderQueue.Empty() || system->loaderStop; });
            // Empty here means that a stop was asked for. With requests still queued the thread
            // carries on, so a stop does not abandon them.
            if (system->loaderQueue.Empty())
                break;
            request = system->loaderQueue[0];
            system->loaderQueue.EraseAt(0);
            // Raised under the same lock that takes the request out, so a waiting thread cannot
            // see an empty queue and an idle loader while an open is about to start.
            ++system->loaderBusy;
        }
        // Run without the loader's lock, so further opens can be queued during a slow one.
        RunOpen(system, request);
        std::lock_guard<std::mutex> guard(system->loaderLock);
        --system->loaderBusy;
        system->loaderIdle.notify_all();
    }
    return nullptr;
}
}

SoundImpl::SoundImpl(SystemImpl* owner) : system(owner)
{
    name[0] = 0;
}

// Subsounds are not deleted here; CreateSound deletes them itself when an open fails.
SoundImpl::~SoundImpl()
{
    Free(data, dataType);
    // The decoder goes before the memory block, since a stream from memory decodes from those
    // bytes.
    Delete(decoder, FMOD_MEMORY_STREAM_DECODE);
    Free(const_cast<void*>(memorySource), FMOD_MEMORY_STREAM_FILE);
}

void DeleteOpenRequest(OpenRequest* request)
{
    if (request == nullptr)
        return;
    // The sound is left alone, and bytes a stream has taken over are already null here.
    Free(request->nameCopy, FMOD_MEMORY_NORMAL);
    Free(request->memory, FMOD_MEMORY_STREAM_FILE);
    Delete(request, FMOD_MEMORY_NORMAL);
}

// Runs a non-blocking open to its end and publishes the outcome, on the loader thread or, if
// queueing failed, on the caller's. The request is deleted here, and the sound too if its release
// was asked for meanwhile.
void RunOpen(SystemImpl* system, OpenRequest* request)
{
    SoundImpl* sound = request->sound;
    // Done without the system's lock, so slow reading or decoding does not hold up others that
    // need it.
    const FMOD_RESULT result = (request->mode & FMOD_OPENUSER) ? OpenUser(system, *request) : OpenEncoded(*request);
    // Sound::release tests the state and sets releaseRequested under this same lock. It therefore
    // comes either before this point and is seen below, or after the final state is set; a release
    // cannot get lost in between.
    std::lock_guard<std::recursive_mutex> locked(system->lock);
    sound->pendingOpen = nullptr;
    DeleteOpenRequest(request);
    if (sound->releaseRequested)
    {
        system->DestroySound(sound);
        return;
    }
    // The release order pairs with the acquire loads of the state: a thread that reads READY also
    // sees the fields the open wrote.
    sound->openState.store(result == FMOD_OK ? FMOD_OPENSTATE_READY : FMOD_OPENSTATE_ERROR, std::memory_order_release);
}

void SystemImpl::StartLoader()
{
    std::lock_guard<std::mutex> guard(loaderLock);
    // Calling it again while the thread runs does nothing, so QueueOpen can call it for each
    // request.
    if (loaderRunning)
        return;
    loaderStop = false;
    // If the thread cannot be created this stays false, and the next queued open tries again.
    loaderRunning = pthread_create(&loader, nullptr, LoaderMain, this) == 0;
}

void SystemImpl::StopLoader()
{
    {
        // Held only for the flag: the loader needs this lock to wake and finish, so holding it
        // through the join would block both.
        std::lock_guard<std::mutex> guard(loaderLock);
        if (!loaderRunning)
            return;
        loaderStop = true;
    }
    loaderWake.notify_all();
    // Waits for the queued opens to finish as well. RunOpen takes the system's lock, so the caller
    // must not hold that lock here.
    pthread_join(loader, nullptr);
    std::lock_guard<std::mutex> guard(loaderLock);
    loaderRunning = false;
}

void SystemImpl::QueueOpen(OpenRequest* request)
{
    StartLoader();
    bool queued = false;
    {
        std::lock_guard<std::mutex> guard(loaderLock);
        // Checked again under the lock, because the thread may have failed to start. Push can fail
        // too, and either way the request is still ours to run.
        queued = loaderRunning && loaderQueue.Push(request);
    }
    if (queued)
        loaderWake.notify_all();
    else
        RunOpen(this, request); // no loader thread: the open ends here, READY or ERROR all the same
}

// Checks the arguments, copies what the open needs, then either queues it or runs it before
// returning. With FMOD_NONBLOCKING an FMOD_OK says only that the open was accepted; its outcome
// shows in getOpenState.
FMOD_RESULT CreateSound(SystemImpl* system, const char* nameOrData, FMOD_MODE mode, const FMOD_CREATESOUNDEXINFO* exinfo, SoundImpl** out)
{
    *out = nullptr;
    if (exinfo != nullptr && exinfo->cbsize != int(sizeof(FMOD_CREATESOUNDEXINFO)))
        return FMOD_ERR_INVALID_PARAM;
    const bool user = (mode & FMOD_OPENUSER) != 0;
    const bool memory = (mode & FMOD_OPENMEMORY) != 0;
    if (user)
    {
        // These limits are relied on later: a valid format and channel count keep the frame size
        // above zero in MakeUserSound.
        if (exinfo == nullptr || exinfo->numchannels <= 0 || exinfo->numchannels > kMaxUserChannels || exinfo->defaultfrequency <= 0
            || !IsPCMFormat(exinfo->format) || exinfo->numsubsounds < 0 || exinfo->numsubsounds > 4096)
            return FMOD_ERR_INVALID_PARAM;
    }
    else if (nameOrData == nullptr || (memory && (exinfo == nullptr || exinfo->length == 0)))
        return FMOD_ERR_INVALID_PARAM;
    {
        // Released again before the open, which may take long in blocking mode.
        std::lock_guard<std::recursive_mutex> locked(system->lock);
        if (!system->initialized)
            return FMOD_ERR_UNINITIALIZED;
    }
    OpenRequest* request = New<OpenRequest>(FMOD_MEMORY_NORMAL);
    SoundImpl* sound = New<SoundImpl>(FMOD_MEMORY_NORMAL, system);
    if (request == nullptr || sound == nullptr)
    {
        Delete(request, FMOD_MEMORY_NORMAL);
        Delete(sound, FMOD_MEMORY_NORMAL);
        return FMOD_ERR_MEMORY;
    }
    request->sound = sound;
    request->mode = mode;
    std::memset(&request->exinfo, 0, sizeof(request->exinfo));
    if (exinfo != nullptr)
    {
        request->exinfo = *exinfo;
        request->hasExinfo = true;
        // Set before the open, so PCM callbacks called during it can already get it with
        // getUserData.
        sound->userData = exinfo->userdata;
    }
    sound->mode = mode;
    if (!user)
    {
        if (memory)
        {
            request->memoryLength = exinfo->length;
            // The bytes are copied in blocking mode too, so the caller may free its own block once
            // this returns.
            request->memory = static_cast<uint8_t*>(Allocate(exinfo->length, FMOD_MEMORY_STREAM_FILE));
            if (request->memory == nullptr)
            {
                DeleteOpenRequest(request);
                Delete(sound, FMOD_MEMORY_NORMAL);
                return FMOD_ERR_MEMORY;
            }
            std::memcpy(request->memory, nameOrData, exinfo->length);
        }
        else if (exinfo != nullptr && exinfo->useropen != nullptr)
        {
            // Not copied, so in non-blocking mode the caller must keep it alive until the open has
            // ended.
            request->rawName = nameOrData;
            request->calls.open = exinfo->useropen;
            request->calls.close = exinfo->userclose;
            request->calls.read = exinfo->userread;
            request->calls.seek = exinfo->userseek;
            // Read and seek are both required with a custom open; a missing close is let through.
            if (request->calls.read == nullptr || request->calls.seek == nullptr)
            {
                DeleteOpenRequest(request);
                Delete(sound, FMOD_MEMORY_NORMAL);
                return FMOD_ERR_INVALID_PARAM;
            }
        }
        else
        {
            request->nameCopy = CopyString(nameOrData);
            if (request->nameCopy == nullptr)
            {
                DeleteOpenRequest(request);
                Delete(sound, FMOD_MEMORY_NORMAL);
                return FMOD_ERR_MEMORY;
            }
            // Only sounds opened by path get a name; the others keep the empty one from the
            // constructor.
            CopyName(sound->name, sizeof(sound->name), nameOrData);
            // The file calls are copied under the lock, so a later change of the system's calls
            // does not affect this open.
            std::lock_guard<std::recursive_mutex> locked(system->lock);
            request->calls = system->fileCalls;
        }
    }
    if (mode & FMOD_NONBLOCKING)
    {
        // The order matters: the sound is marked as loading before it is linked or queued, and the
        // caller's pointer is set before the loader can start. After QueueOpen the sound is not
        // touched here, since the open may be over and the sound destroyed.
        sound->openState.store(FMOD_OPENSTATE_LOADING, std::memory_order_release);
        sound->pendingOpen = request;
        {
            std::lock_guard<std::recursive_mutex> locked(system->lock);
            system->LinkSound(sound);
        }
        *out = sound;
        system->QueueOpen(request);
        return FMOD_OK;
    }
    // A blocking open is linked into the system only once it has succeeded, so a failed one can
    // simply be deleted.
    const FMOD_RESULT result = user ? OpenUser(system, *request) : OpenEncoded(*request);
    DeleteOpenRequest(request);
    if (result != FMOD_OK)
    {
        // Covers a user sound whose later children failed: the SoundImpl destructor does not
        // delete the ones already made.
        for (SoundImpl* child : sound->subsounds)
            Delete(child, FMOD_MEMORY_NORMAL);
        Delete(sound, FMOD_MEMORY_NORMAL);
        return result;
    }
    std::lock_guard<std::recursive_mutex> locked(system->lock);
    system->LinkSound(sound);
    *out = sound;
    return FMOD_OK;
}

// Gives a channel its cache of decoded floats and a decoder to fill it from. False means that
// nothing is left allocated for the reader.
bool OpenChannelReader(ChannelImpl& channel)
{
    ChannelReader& reader = channel.reader;
    SoundImpl* sound = channel.sound;
    reader.cacheFrames = kReaderCacheFrames;
    // For stereo this is 2048 * 2 * 4 = 16384 bytes.
    reader.cache = static_cast<float*>(Allocate(sizeof(float) * kReaderCacheFrames * size_t(sound->channels), FMOD_MEMORY_STREAM_DECODE));
    if (reader.cache == nullptr)
        return false;
    reader.cacheStart = 0;
    reader.cacheCount = 0;
    if (sound->kind == kSoundStream)
    {
        // A stream has a single decoder and so a single position. It is borrowed, and ownsDecoder
        // tells CloseChannelReader to leave it.
        reader.decoder = sound->decoder;
        reader.ownsDecoder = false;
        // The stream starts over; a stream that cannot go back plays on from where it is.
        reader.decoderPosition = reader.decoder->Seek(0) == FMOD_OK ? 0 : UINT32_MAX;
        return true;
    }
    // A compressed sample gets a decoder per channel, so several channels can play the same sound
    // at different places.
    KitFile* file = New<KitFile>(FMOD_MEMORY_STREAM_FILE);
    if (file == nullptr || file->OpenMemory(sound->data, sound->dataBytes) != FMOD_OK)
    {
        Delete(file, FMOD_MEMORY_STREAM_FILE);
        CloseChannelReader(channel);
        return false;
    }
    FMOD_RESULT result = FMOD_OK;
    // As in OpenEncoded, the file is not deleted here after this call, even on failure; only the
    // cache has to be given back.
    reader.decoder = CreateVorbisDecoder(file, &result);
    reader.ownsDecoder = true;
    reader.decoderPosition = 0;
    if (reader.decoder == nullptr)
    {
        CloseChannelReader(channel);
        return false;
    }
    return true;
}

void CloseChannelReader(ChannelImpl& channel)
{
    ChannelReader& reader = channel.reader;
    if (reader.ownsDecoder)
        Delete(reader.decoder, FMOD_MEMORY_STREAM_DECODE);
    Free(reader.cache, FMOD_MEMORY_STREAM_DECODE);
    // Drops the freed pointers, so they are not used or freed again.
    reader = ChannelReader();
}

// Returns the frame's interleaved floats inside the cache, decoding a new window if needed. The
// pointer holds until the next refill. Null means that no reader is open, the seek failed, or the
// decoder did not get as far as this frame.
const float* ReaderFrame(ChannelImpl& channel, uint32_t frame)
{
    ChannelReader& reader = channel.reader;
    if (reader.decoder == nullptr || reader.cache == nullptr)
        return nullptr;
    const int channels = reader.decoder->Info().channels;
    // A hit needs no decoding: with the cache starting at frame 2048, frame 2050 in stereo is 4
    // floats in.
    if (frame >= reader.cacheStart && frame < reader.cacheStart + reader.cacheCount)
        return reader.cache + size_t(frame - reader.cacheStart) * size_t(channels);
    // Going backwards reads the window that ends at the frame, so that the next frames are there.
    uint32_t from = frame;
    // With 2048 cached frames, going back to frame 5000 reads from 5001 - 2048 = 2953, so the
    // window ends exactly at 5000. Near the beginning, as for frame 100, it starts at 0.
    if (reader.cacheCount != 0 && frame < reader.cacheStart)
        from = frame + 1 >= reader.cacheFrames ? frame + 1 - reader.cacheFrames : 0;
    // Playing forward needs no seek: after frames 0 to 2047 the decoder already stands at 2048.
    if (from != reader.decoderPosition)
    {
        if (reader.decoder->Seek(from) != FMOD_OK)
            return nullptr;
        reader.decoderPosition = from;
    }
    const uint32_t got = reader.decoder->Read(reader.cache, reader.cacheFrames);
    // The cache now holds only what was really read, which near the end can be less than a full
    // window.
    reader.cacheStart = from;
    reader.cacheCount = got;
    reader.decoderPosition = from + got;
    if (frame < reader.cacheStart || frame >= reader.cacheStart + reader.cacheCount)
        return nullptr;
    return reader.cache + size_t(frame - reader.cacheStart) * size_t(channels);
}

// Moves the decoder to the frame without decoding yet; the next ReaderFrame fills the cache.
FMOD_RESULT SeekChannelReader(ChannelImpl& channel, uint32_t frame)
{
    ChannelReader& reader = channel.reader;
    if (reader.decoder == nullptr)
        return FMOD_ERR_INVALID_HANDLE;
    // A frame already in the cache needs no seek, as ReaderFrame will serve it from there.
    if (frame >= reader.cacheStart && frame < reader.cacheStart + reader.cacheCount)
        return FMOD_OK;
    const FMOD_RESULT result = reader.decoder->Seek(frame);
    if (result != FMOD_OK)
        return result;
    reader.decoderPosition = frame;
    // Emptying the cache also makes ReaderFrame read forward from the new frame, even when it lies
    // before the old window.
    reader.cacheCount = 0;
    return FMOD_OK;
}
}

using namespace AudioKit;

namespace
{
// Declares `self` and holds the system's lock to the end of the method that uses it, so output
// pointers are best checked before it. With requireReady a sound still loading gives
// FMOD_ERR_NOTREADY and a failed one FMOD_ERR_FILE_BAD; methods that pass false also work in those
// states.
#define KIT_SOUND(requireReady)                                                              \
    SoundImpl* self = Impl(this);                                                            \
    std::lock_guard<std::recursive_mutex> kitLock(self->system->lock);                        \
    if ((requireReady) && self->openState.load(std::memory_order_acquire) != FMOD_OPENSTATE_READY) \
        return self->openState.load() == FMOD_OPENSTATE_LOADING ? FMOD_ERR_NOTREADY : FMOD_ERR_FILE_BAD;

uint32_t ToFrames(const SoundImpl& sound, unsigned int value, FMOD_TIMEUNIT unit, bool* valid)
{
    *valid = true;
    if (unit == FMOD_TIMEUNIT_PCM)
        return value;
    // The product is formed in 64 bits: 1500 ms at 44100 Hz are 1500 * 44100 / 1000 = 66150
    // frames. The rate's fraction is dropped first.
    if (unit == FMOD_TIMEUNIT_MS)
        return uint32_t(uint64_t(value) * uint64_t(sound.defaultFrequency) / 1000u);
    *valid = false;
    return 0;
}

unsigned int FromFrames(const SoundImpl& sound, uint32_t frames, FMOD_TIMEUNIT unit)
{
    // Rounds down, so converting back and forth can lose up to a millisecond. A frequency of zero
    // or less gives 0; units other than milliseconds get the frame count as it is.
    if (unit == FMOD_TIMEUNIT_MS)
        return sound.defaultFrequency > 0 ? unsigned(uint64_t(frames) * 1000u / uint64_t(sound.defaultFrequency)) : 0;
    return frames;
}
}

FMOD_RESULT FMOD::Sound::release()
{
    SoundImpl* self = Impl(this);
    std::lock_guard<std::recursive_mutex> locked(self->system->lock);
    // A subsound belongs to its parent and cannot be released on its own.
    if (self->parent != nullptr)
        return FMOD_ERR_BADCOMMAND;
    // An open in progress finishes first; the loader then destroys the sound.
    if (self->openState.load(std::memory_order_acquire) == FMOD_OPENSTATE_LOADING)
    {
        self->releaseRequested = true;
        return FMOD_OK;
    }
    self->system->DestroySound(self);
    return FMOD_OK;
}

FMOD_RESULT FMOD::Sound::getSystemObject(System** system)
{
    if (system == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *system = Impl(this)->system;
    return FMOD_OK;
}

FMOD_RESULT FMOD::Sound::lock(unsigned int offset, unsigned int length, void** ptr1, void** ptr2, unsigned int* len1, unsigned int* len2)
{
    SoundImpl* self = Impl(this);
    if (ptr1 == nullptr || len1 == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    // Taken by hand and not with a guard, because a successful call returns with it still held.
    // Every refusal after this goes through `refuse`, which gives it back.
    self->system->lock.lock();
    const auto refuse = [self](FMOD_RESULT result) {
        self->system->lock.unlock();
        return result;
    };
    if (self->openState.load(std::memory_order_acquire) != FMOD_OPENSTATE_READY)
        return refuse(FMOD_ERR_NOTREADY);
    if (self->kind != kSoundSample || self->data == nullptr)
        return refuse(FMOD_ERR_BADCOMMAND);
    // The lock is recursive and would let the same thread in again, so this flag is what stops a
    // second lock.
    if (self->locked)
        return refuse(FMOD_ERR_ALREADYLOCKED);
    if (offset >= self->dataBytes || length == 0)
        return refuse(FMOD_ERR_INVALID_PARAM);
    // With 1000 bytes of data, offset 800 and length 500, the first region is 200 bytes and the
    // second 300 from the start. A length of 1500 would leave 1300 for the second, which is cut to
    // 800.
    const uint32_t first = self->dataBytes - offset < length ? self->dataBytes - offset : length;
    *ptr1 = self->data + offset;
    *len1 = first;
    // Past the end the range continues at the start, without running into the first region.
    uint32_t second = length - first;
    if (second > offset)
        second = offset;
    if (ptr2 != nullptr)
        *ptr2 = second != 0 ? self->data : nullptr;
    if (len2 != nullptr)
        *len2 = second;
    self->locked = true;
    // The system's lock stays held until unlock, so the mixer never reads half-written samples.
    return FMOD_OK;
}

// Ends the hold of Sound::lock and must come from the same thread, as the mutex belongs to that
// thread. The lengths are ignored because the caller wrote straight into the sound's data.
FMOD_RESULT FMOD::Sound::unlock(void* ptr1, void* ptr2, unsigned int len1, unsigned int len2)
{
    (void)ptr2;
    (void)len1;
    (void)len2;
    SoundImpl* self = Impl(this);
    std::lock_guard<std::recursive_mutex> locked(self->system->lock);
    // A refused call leaves the sound locked, and a correct unlock is still needed.
    if (!self->locked || ptr1 == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    // Two holds end here: the one from Sound::lock by hand just below, and this method's own guard
    // on return.
    self->locked = false;
    // The hold taken by lock.
    self->system->lock.unlock();
    return FMOD_OK;
}

FMOD_RESULT FMOD::Sound::setDefaults(float frequency, float volume, float pan, int priority)
{
    KIT_SOUND(false);
    // A value that does not equal itself is NaN, which would otherwise pass the range tests.
    if (!(frequency == frequency) || !(volume == volume) || priority < 0 || priority > 256)
        return FMOD_ERR_INVALID_PARAM;
    self->defaultFrequency = frequency;
    self->defaultVolume = volume;
    // Pan is clamped instead of refused: -3 becomes -1.
    self->defaultPan = pan < -1.0f ? -1.0f : (pan > 1.0f ? 1.0f : pan);
    self->defaultPriority = priority;
    return FMOD_OK;
}

FMOD_RESULT FMOD::Sound::getDefaults(float* frequency, float* volume, float* pan, int* priority)
{
    KIT_SOUND(true);
    // Each output is optional, so callers can ask for just the values they want.
    if (frequency != nullptr)
        *frequency = self->defaultFrequency;
    if (volume != nullptr)
        *volume = self->defaultVolume;
    if (pan != nullptr)
        *pan = self->defaultPan;
    if (priority != nullptr)
        *priority = self->defaultPriority;
    return FMOD_OK;
}

FMOD_RESULT FMOD::Sound::getLength(unsigned int* length, FMOD_TIMEUNIT lengthtype)
{
    if (length == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    KIT_SOUND(true);
    switch (lengthtype)
    {
    case FMOD_TIMEUNIT_PCM:
    case FMOD_TIMEUNIT_MS:
        *length = FromFrames(*self, self->frames, lengthtype);
        return FMOD_OK;
    case FMOD_TIMEUNIT_PCMBYTES:
    {
        // Compressed formats have no fixed sample size and are counted as the 16-bit samples they
        // decode to, in line with the 16 bits getFormat reports. The result is capped at the
        // 32-bit maximum: an endless user stream of 0x7FFFFFFF stereo 16-bit frames would be
        // 8589934588 bytes.
        const int bytes = IsPCMFormat(self->format) ? BytesOfFormat(self->format) : 2;
        *length = unsigned(uint64_t(self->frames) * uint64_t(bytes * self->channels) > 0xFFFFFFFFull ? 0xFFFFFFFFull
                                                                                                      : uint64_t(self->frames) * uint64_t(bytes * self->channels));
        return FMOD_OK;
    }
    // For samples this is the size of the data held. For streams it is the length of the memory
    // block, which is 0 for one opened from a file.
    case FMOD_TIMEUNIT_RAWBYTES:
        *length = self->kind == kSoundStream ? self->memoryLength : self->dataBytes;
        return FMOD_OK;
    default:
        return FMOD_ERR_INVALID_PARAM;
    }
}

FMOD_RESULT FMOD::Sound::getFormat(FMOD_SOUND_TYPE* type, FMOD_SOUND_FORMAT* format, int* channels, int* bits)
{
    KIT_SOUND(true);
    if (type != nullptr)
        *type = self->type;
    if (format != nullptr)
        *format = self->format;
    if (channels != nullptr)
        *channels = self->channels;
    if (bits != nullptr)
        *bits = IsPCMFormat(self->format) ? BitsOfFormat(self->format) : 16;
    return FMOD_OK;
}

FMOD_RESULT FMOD::Sound::getNumSubSounds(int* numsubsounds)
{
    if (numsubsounds == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    KIT_SOUND(true);
    *numsubsounds = int(self->subsounds.Size());
    return FMOD_OK;
}

FMOD_RESULT FMOD::Sound::getSubSound(int index, Sound** subsound)
{
    if (subsound == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *subsound = nullptr;
    KIT_SOUND(true);
    // The index is tested for being negative before the cast, which would turn it into a large
    // positive number. The subsound handed out stays the parent's.
    if (index < 0 || uint32_t(index) >= self->subsounds.Size())
        return FMOD_ERR_INVALID_PARAM;
    *subsound = self->subsounds[uint32_t(index)];
    return FMOD_OK;
}

FMOD_RESULT FMOD::Sound::getName(char* name, int namelen)
{
    // Works while loading and after a failed open, because CreateSound sets the name beforehand.
    KIT_SOUND(false);
    CopyName(name, namelen, self->name);
    return FMOD_OK;
}

FMOD_RESULT FMOD::Sound::getOpenState(FMOD_OPENSTATE* openstate, unsigned int* percentbuffered, bool* starving, bool* diskbusy)
{
    SoundImpl* self = Impl(this);
    // Subsounds are made within their parent's open, so they report the parent's state.
    const SoundImpl* owner = self->parent != nullptr ? self->parent : self;
    // Read without the system's lock, so a caller polling this does not wait for the mixer or for
    // a locked sound.
    const FMOD_OPENSTATE state = FMOD_OPENSTATE(owner->openState.load(std::memory_order_acquire));
    if (openstate != nullptr)
        *openstate = state;
    // There is no progress in between: 100 when ready and 0 in the other states.
    if (percentbuffered != nullptr)
        *percentbuffered = state == FMOD_OPENSTATE_READY ? 100u : 0u;
    if (starving != nullptr)
        *starving = false;
    if (diskbusy != nullptr)
        *diskbusy = state == FMOD_OPENSTATE_LOADING;
    return FMOD_OK;
}

FMOD_RESULT FMOD::Sound::setLoopPoints(unsigned int loopstart, FMOD_TIMEUNIT loopstarttype, unsigned int loopend, FMOD_TIMEUNIT loopendtype)
{
    KIT_SOUND(true);
    bool validStart = false;
    bool validEnd = false;
    const uint32_t start = ToFrames(*self, loopstart, loopstarttype, &validStart);
    const uint32_t end = ToFrames(*self, loopend, loopendtype, &validEnd);
    // The end is the last frame played, so it must lie inside the sound. For 44100 frames at 44100
    // Hz an end of 1000 ms is frame 44100 and is refused, while frame 44099 is accepted. Start and
    // end may be equal.
    if (!validStart || !validEnd || start > end || end >= self->frames)
        return FMOD_ERR_INVALID_PARAM;
    self->loopStart = start;
    self->loopEnd = end;
    return FMOD_OK;
}

FMOD_RESULT FMOD::Sound::getLoopPoints(unsigned int* loopstart, FMOD_TIMEUNIT loopstarttype, unsigned int* loopend, FMOD_TIMEUNIT loopendtype)
{
    KIT_SOUND(true);
    // Milliseconds round down: an end at frame 44099 of a 44100 Hz sound reads as 999 ms.
    if (loopstart != nullptr)
        *loopstart = FromFrames(*self, self->loopStart, loopstarttype);
    if (loopend != nullptr)
        *loopend = FromFrames(*self, self->loopEnd, loopendtype);
    return FMOD_OK;
}

FMOD_RESULT FMOD::Sound::setMode(FMOD_MODE mode)
{
    KIT_SOUND(false);
    const FMOD_MODE changeable = FMOD_LOOP_OFF | FMOD_LOOP_NORMAL | FMOD_LOOP_BIDI | FMOD_2D | FMOD_3D;
    // The changeable bits are replaced as a group, so passing only FMOD_LOOP_NORMAL also clears
    // FMOD_3D. Bits that say how the sound was opened are kept.
    self->mode = (self->mode & ~changeable) | (mode & changeable);
    return FMOD_OK;
}

FMOD_RESULT FMOD::Sound::getMode(FMOD_MODE* mode)
{
    if (mode == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    KIT_SOUND(false);
    *mode = self->mode;
    return FMOD_OK;
}

FMOD_RESULT FMOD::Sound::getMusicNumChannels(int* numchannels)
{
    // Tracker modules are not played, so the count is 0 and the call reports a format error for
    // every sound.
    if (numchannels != nullptr)
        *numchannels = 0;
    return FMOD_ERR_FORMAT;
}

FMOD_RESULT FMOD::Sound::getMemoryInfo(unsigned int memorybits, unsigned int event_memorybits, unsigned int* memoryused, unsigned int* memoryused_details)
{
    (void)memorybits;
    (void)event_memorybits;
    (void)memoryused_details;
    if (memoryused == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    KIT_SOUND(false);
    // Counts the objects, sample data and memory block, summed in 64 bits and capped on output.
    // Decoders and channel caches are not included.
    uint64_t total = sizeof(SoundImpl) + self->dataBytes + self->memoryLength;
    for (const SoundImpl* child : self->subsounds)
        total += sizeof(SoundImpl) + child->dataBytes;
    *memoryused = total > 0xFFFFFFFFull ? 0xFFFFFFFFu : unsigned(total);
    return FMOD_OK;
}

FMOD_RESULT FMOD::Sound::setUserData(void* userdata)
{
    // Allowed while loading. Only this sound changes: subsounds received their own copy of the
    // pointer when they were made.
    KIT_SOUND(false);
    self->userData = userdata;
    return FMOD_OK;
}

FMOD_RESULT FMOD::Sound::getUserData(void** userdata)
{
    if (userdata == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    KIT_SOUND(false);
    *userdata = self->userData;
    return FMOD_OK;
}
