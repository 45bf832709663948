// The Ogg Vorbis decoder: libvorbisfile over the kit's file window. The only file of the kit that
// includes libvorbis.
#include "KitInternal.h"

#include <cerrno>
#include <vorbis/vorbisfile.h>

namespace AudioKit
{
namespace
{
// Decodes Ogg Vorbis from a KitFile into interleaved floats. CreateVorbisDecoder takes over the
// file and calls Open, which must succeed before Read or Seek may run, since it fills m_Info and
// the library's state. Libvorbisfile fetches its bytes through the three callbacks, which work on
// that same file. Read and Seek keep m_Position, counted in frames, in step with the library's own
// position.
constexpr int kMaxVorbisChannels = 8;

size_t ReadCallback(void* buffer, size_t size, size_t count, void* source)
{
    KitFile* file = static_cast<KitFile*>(source);
    const uint64_t wanted = uint64_t(size) * count;
    if (size == 0 || wanted == 0)
        return 0;
    const uint32_t bytes = wanted > 0x7FFFFFFFu ? 0x7FFFFFFFu : uint32_t(wanted);
    uint32_t got = 0;
    if (file->Read(buffer, bytes, &got) != FMOD_OK)
    {
        // The library tells a read error from the end of the data by errno.
        errno = EIO;
        return 0;
    }
    // The result counts whole items, as fread does, not bytes: 10 bytes with a size of 4 return 2.
    return got / size;
}

int SeekCallback(void* source, ogg_int64_t offset, int whence)
{
    KitFile* file = static_cast<KitFile*>(source);
    int64_t target = offset;
    if (whence == SEEK_CUR)
        target += file->Tell();
    else if (whence == SEEK_END)
        target += file->Size();
    // The end itself is a legal target, since the library seeks there to learn the length. With a
    // file of 1000 bytes, SEEK_END and -100 give 900; SEEK_SET takes the offset as it is.
    if (target < 0 || target > int64_t(file->Size()))
        return -1;
    return file->Seek(uint32_t(target)) == FMOD_OK ? 0 : -1;
}

long TellCallback(void* source)
{
    return long(static_cast<KitFile*>(source)->Tell());
}

class VorbisDecoder : public Decoder
{
public:
    explicit VorbisDecoder(KitFile* file) : m_File(file) {}
    ~VorbisDecoder() override
    {
        if (m_Opened)
            ov_clear(&m_Vorbis);
        Delete(m_File, FMOD_MEMORY_STREAM_FILE);
    }

    FMOD_RESULT Open()
    {
        // There is no close callback: the decoder's destructor deletes the file itself, after
        // ov_clear, so the library must not close it too.
        ov_callbacks callbacks = {ReadCallback, SeekCallback, nullptr, TellCallback};
        const int opened = ov_open_callbacks(m_File, &m_Vorbis, nullptr, 0, callbacks);
        if (opened != 0)
            return opened == OV_EREAD ? FMOD_ERR_FILE_BAD : FMOD_ERR_FORMAT;
        m_Opened = true;
        vorbis_info* info = ov_info(&m_Vorbis, -1);
        if (info == nullptr || info->channels <= 0 || info->channels > kMaxVorbisChannels || info->rate <= 0 || info->rate > 384000)
            return FMOD_ERR_FORMAT;
        // -1 asks for the sum over all links of a chained stream. The limit keeps the count within
        // 31 bits, about 12.4 hours at 48 kHz.
        const ogg_int64_t total = ov_pcm_total(&m_Vorbis, -1);
        if (total < 0 || total > 0x7FFFFFFF)
            return FMOD_ERR_FILE_BAD;
        m_Info.channels = info->channels;
        m_Info.rate = int(info->rate);
        m_Info.frames = uint32_t(total);
        m_Info.format = FMOD_SOUND_FORMAT_VORBIS;
        m_Info.type = FMOD_SOUND_TYPE_OGGVORBIS;
        return FMOD_OK;
    }

    uint32_t Read(float* out, uint32_t frames) override
    {
        uint32_t done = 0;
        const int channels = m_Info.channels;
        while (done < frames && !m_Failed && m_Position < m_Info.frames)
        {
            float** planes = nullptr;
            int link = 0;
            uint32_t want = frames - done;
            if (want > m_Info.frames - m_Position)
                want = m_Info.frames - m_Position;
            const long got = ov_read_float(&m_Vorbis, &planes, int(want > 4096 ? 4096 : want), &link);
            if (got == 0)
                break;
            if (got == OV_HOLE)
                continue;
            if (got < 0)
            {
                // The flag holds until a Seek succeeds, so later reads return 0; frames decoded
                // earlier in this call are still returned.
                m_Failed = true;
                break;
            }
            // A chained stream whose later link has another layout ends the sound there.
            vorbis_info* info = ov_info(&m_Vorbis, link);
            if (info == nullptr || info->channels != channels)
                break;
            // The library hands out one array per channel. In stereo, frame 3 of the second
            // channel lands at index 3 x 2 + 1 = 7.
            float* target = out + size_t(done) * channels;
            for (long frame = 0; frame < got; ++frame)
                for (int c = 0; c < channels; ++c)
                    target[frame * channels + c] = planes[c][frame];
            done += uint32_t(got);
            m_Position += uint32_t(got);
        }
        return done;
    }

    FMOD_RESULT Seek(uint32_t frame) override
    {
        if (frame > m_Info.frames)
            return FMOD_ERR_INVALID_POSITION;
        const int sought = ov_pcm_seek(&m_Vorbis, ogg_int64_t(frame));
        if (sought != 0)
            return sought == OV_EREAD ? FMOD_ERR_FILE_BAD : FMOD_ERR_FILE_COULDNOTSEEK;
        m_Position = frame;
        m_Failed = false;
        return FMOD_OK;
    }

private:
    KitFile* m_File;
    OggVorbis_File m_Vorbis;
    bool m_Opened = false;
    uint32_t m_Position = 0;
};
}

Decoder* CreateVorbisDecoder(KitFile* file, FMOD_RESULT* result)
{
    VorbisDecoder* decoder = New<VorbisDecoder>(FMOD_MEMORY_STREAM_DECODE, file);
    if (decoder == nullptr)
    {
        Delete(file, FMOD_MEMORY_STREAM_FILE);
        *result = FMOD_ERR_MEMORY;
        return nullptr;
    }
    *result = decoder->Open();
    if (*result != FMOD_OK)
    {
        // The destructor deletes the file as well, so whether creation succeeds or fails the
        // caller no longer owns it.
        Delete(decoder, FMOD_MEMORY_STREAM_DECODE);
        return nullptr;
    }
    return decoder;
}
}
