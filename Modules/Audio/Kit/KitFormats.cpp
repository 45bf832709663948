// Sample formats and their conversions, format detection by magic bytes, the WAV header and the
// decoder of PCM frames (WAV and raw data).
#include "KitInternal.h"

namespace AudioKit
{
// Carries sound data from raw bytes to float samples and back. The type is first guessed from
// magic bytes; for WAV, the header parser then walks the chunks and fills a StreamInfo with the
// format, the data offset and the whole frames present. The PCM decoder works from that StreamInfo
// alone, reading frames through a KitFile and passing them to the same converter that other
// callers can use. Sizes in bytes all derive from the bit table here, which gives 0 for formats
// without a fixed sample size.
int BitsOfFormat(FMOD_SOUND_FORMAT format)
{
    switch (format)
    {
    case FMOD_SOUND_FORMAT_PCM8: return 8;
    case FMOD_SOUND_FORMAT_PCM16: return 16;
    case FMOD_SOUND_FORMAT_PCM24: return 24;
    case FMOD_SOUND_FORMAT_PCM32: return 32;
    case FMOD_SOUND_FORMAT_PCMFLOAT: return 32;
    default: return 0;
    }
}

// Gives 0 for a format the bit table does not know. Code that divides by a frame size built from
// this must have a PCM format first.
int BytesOfFormat(FMOD_SOUND_FORMAT format)
{
    return BitsOfFormat(format) / 8;
}

bool IsPCMFormat(FMOD_SOUND_FORMAT format)
{
    // Relies on the enum listing the PCM formats in one unbroken run from PCM8 to PCMFLOAT.
    return format >= FMOD_SOUND_FORMAT_PCM8 && format <= FMOD_SOUND_FORMAT_PCMFLOAT;
}

// Integer samples are signed and are divided by 2 to the power of bits - 1, so the lowest value
// maps to exactly -1.0 and the highest stays just below 1.0. For PCM8, -128 gives -1.0 and 127
// gives about 0.992. The count is in samples, not frames.
void ConvertToFloat(const void* source, FMOD_SOUND_FORMAT format, uint32_t samples, float* out)
{
    const uint8_t* bytes = static_cast<const uint8_t*>(source);
    switch (format)
    {
    case FMOD_SOUND_FORMAT_PCM8:
        for (uint32_t i = 0; i < samples; ++i)
            out[i] = float(int8_t(bytes[i])) * (1.0f / 128.0f);
        break;
    case FMOD_SOUND_FORMAT_PCM16:
        for (uint32_t i = 0; i < samples; ++i)
        {
            int16_t value;
            // Copied rather than cast, since the source bytes need not be aligned for a 16-bit
            // access.
            std::memcpy(&value, bytes + 2 * i, 2);
            out[i] = float(value) * (1.0f / 32768.0f);
        }
        break;
    case FMOD_SOUND_FORMAT_PCM24:
        for (uint32_t i = 0; i < samples; ++i)
        {
            const uint8_t* b = bytes + 3 * i;
            // The three bytes go into the top of a 32-bit word, so that the shift back down
            // carries the sign along. FF FF FF becomes FFFFFF00 and then -1.
            const int32_t value = int32_t(uint32_t(b[0]) << 8 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 24) >> 8;
            out[i] = float(value) * (1.0f / 8388608.0f);
        }
        break;
    case FMOD_SOUND_FORMAT_PCM32:
        for (uint32_t i = 0; i < samples; ++i)
        {
            int32_t value;
            std::memcpy(&value, bytes + 4 * i, 4);
            // A float holds only 24 significant bits, so the scaling is done in double and rounded
            // once at the end.
            out[i] = float(double(value) * (1.0 / 2147483648.0));
        }
        break;
    case FMOD_SOUND_FORMAT_PCMFLOAT:
        std::memcpy(out, bytes, size_t(samples) * 4);
        break;
    default:
        // An unknown format yields silence, so the output is defined in that case as well.
        std::memset(out, 0, size_t(samples) * 4);
        break;
    }
}

namespace
{
float Clamp1(float value)
{
    // NaN becomes silence rather than an undefined integer.
    if (!(value == value))
        return 0.0f;
    // Converting a float that does not fit the integer type is undefined, so callers limit the
    // value before they scale and cast.
    return value < -1.0f ? -1.0f : (value > 1.0f ? 1.0f : value);
}
}

// Scales by the highest positive value, so that 1.0 still fits, and the casts cut toward zero. A
// round trip is therefore not exact: the 16-bit sample 16384 becomes 0.5, then 16383.5, and is
// stored as 16383.
void ConvertFromFloat(const float* source, FMOD_SOUND_FORMAT format, uint32_t samples, void* out)
{
    uint8_t* bytes = static_cast<uint8_t*>(out);
    switch (format)
    {
    case FMOD_SOUND_FORMAT_PCM8:
        for (uint32_t i = 0; i < samples; ++i)
        {
            const float scaled = Clamp1(source[i]) * 127.0f;
            bytes[i] = uint8_t(int8_t(scaled));
        }
        break;
    case FMOD_SOUND_FORMAT_PCM16:
        for (uint32_t i = 0; i < samples; ++i)
        {
            const int16_t value = int16_t(Clamp1(source[i]) * 32767.0f);
            std::memcpy(bytes + 2 * i, &value, 2);
        }
        break;
    case FMOD_SOUND_FORMAT_PCM24:
        for (uint32_t i = 0; i < samples; ++i)
        {
            const int32_t value = int32_t(Clamp1(source[i]) * 8388607.0f);
            // Stores the low three bytes, lowest first, in the order ConvertToFloat reads them.
            bytes[3 * i] = uint8_t(value);
            bytes[3 * i + 1] = uint8_t(value >> 8);
            bytes[3 * i + 2] = uint8_t(value >> 16);
        }
        break;
    case FMOD_SOUND_FORMAT_PCM32:
        for (uint32_t i = 0; i < samples; ++i)
        {
            // Needs double: as a float, 2147483647 would round up to 2147483648, and an input of
            // 1.0 would overflow the integer.
            const int32_t value = int32_t(double(Clamp1(source[i])) * 2147483647.0);
            std::memcpy(bytes + 4 * i, &value, 4);
        }
        break;
    case FMOD_SOUND_FORMAT_PCMFLOAT:
        std::memcpy(bytes, source, size_t(samples) * 4);
        break;
    default:
        // Leaves the output untouched, unlike ConvertToFloat, which clears it.
        break;
    }
}

FMOD_SOUND_TYPE DetectSoundType(const uint8_t* bytes, uint32_t count)
{
    // A mark that does not lie wholly within the given bytes counts as absent, so a short buffer
    // is never read past its end.
    const auto at = [&](uint32_t offset, const char* magic) {
        const uint32_t length = uint32_t(std::strlen(magic));
        return offset + length <= count && std::memcmp(bytes + offset, magic, length) == 0;
    };
    if (at(0, "RIFF") && at(8, "WAVE"))
        return FMOD_SOUND_TYPE_WAV;
    if (at(0, "OggS"))
        return FMOD_SOUND_TYPE_OGGVORBIS;
    if (at(0, "IMPM"))
        return FMOD_SOUND_TYPE_IT;
    if (at(0, "Extended Module: "))
        return FMOD_SOUND_TYPE_XM;
    if (at(44, "SCRM"))
        return FMOD_SOUND_TYPE_S3M;
    // These marks sit at bytes 1080 to 1083, so the caller must supply at least 1084 bytes for
    // this type to be found.
    if (at(1080, "M.K.") || at(1080, "M!K!") || at(1080, "FLT4") || at(1080, "4CHN") || at(1080, "6CHN") || at(1080, "8CHN"))
        return FMOD_SOUND_TYPE_MOD;
    // Without an ID3 tag, just eleven set bits identify the stream. That is far weaker evidence
    // than the marks above, so it is tried last.
    if (at(0, "ID3") || (count >= 2 && bytes[0] == 0xFF && (bytes[1] & 0xE0) == 0xE0))
        return FMOD_SOUND_TYPE_MPEG;
    return FMOD_SOUND_TYPE_UNKNOWN;
}

namespace
{
uint32_t ReadLE32(const uint8_t* b)
{
    return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}

uint16_t ReadLE16(const uint8_t* b)
{
    return uint16_t(b[0] | b[1] << 8);
}

constexpr uint16_t kWavePCM = 1;
constexpr uint16_t kWaveFloat = 3;
constexpr uint16_t kWaveExtensible = 0xFFFE;
constexpr int kMaxChannels = 32;
constexpr uint32_t kMaxRate = 384000;
}

// Steps from chunk to chunk and returns success at the first usable "data" chunk, so "fmt " has to
// come before it. info is written only on that success.
FMOD_RESULT ParseWav(KitFile& file, StreamInfo& info)
{
    uint8_t header[12];
    uint32_t got = 0;
    FMOD_RESULT result = file.Seek(0);
    if (result == FMOD_OK)
        result = file.Read(header, 12, &got);
    if (result != FMOD_OK)
        return result;
    if (got < 12 || std::memcmp(header, "RIFF", 4) != 0 || std::memcmp(header + 8, "WAVE", 4) != 0)
        return FMOD_ERR_FORMAT;
    bool haveFormat = false;
    uint16_t tag = 0;
    uint16_t channels = 0;
    uint32_t rate = 0;
    uint16_t blockAlign = 0;
    uint16_t bits = 0;
    uint32_t position = 12;
    while (position + 8 <= file.Size())
    {
        uint8_t chunk[8];
        result = file.Seek(position);
        if (result == FMOD_OK)
            result = file.Read(chunk, 8, &got);
        if (result != FMOD_OK)
            return result;
        if (got < 8)
            return FMOD_ERR_FILE_BAD;
        const uint32_t size = ReadLE32(chunk + 4);
        const uint32_t body = position + 8;
        if (std::memcmp(chunk, "fmt ", 4) == 0)
        {
            uint8_t format[40] = {};
            // At most 40 bytes are read, enough for the extensible layout. A longer chunk is still
            // skipped by its full size further down.
            const uint32_t want = size < 40 ? size : 40;
            if (size < 16)
                return FMOD_ERR_FILE_BAD;
            result = file.Read(format, want, &got);
            if (result != FMOD_OK)
                return result;
            if (got < want)
                return FMOD_ERR_FILE_BAD;
            tag = ReadLE16(format);
            channels = ReadLE16(format + 2);
            rate = ReadLE32(format + 4);
            blockAlign = ReadLE16(format + 12);
            bits = ReadLE16(format + 14);
            if (tag == kWaveExtensible)
            {
                if (size < 40)
                    return FMOD_ERR_FILE_BAD;
                // The extensible layout keeps the real format in a GUID at offset 24, whose first
                // two bytes are the plain tag.
                tag = ReadLE16(format + 24);
            }
            haveFormat = true;
        }
        else if (std::memcmp(chunk, "data", 4) == 0)
        {
            if (!haveFormat)
                return FMOD_ERR_FILE_BAD;
            if (tag != kWavePCM && tag != kWaveFloat)
                return FMOD_ERR_FORMAT;
            // Rejecting 0 channels also keeps the frame size below from being 0, which is later
            // used as a divisor.
            if (channels == 0 || channels > kMaxChannels || rate == 0 || rate > kMaxRate)
                return FMOD_ERR_FILE_BAD;
            FMOD_SOUND_FORMAT sampleFormat = FMOD_SOUND_FORMAT_NONE;
            if (tag == kWaveFloat && bits == 32)
                sampleFormat = FMOD_SOUND_FORMAT_PCMFLOAT;
            else if (tag == kWavePCM && bits == 8)
                sampleFormat = FMOD_SOUND_FORMAT_PCM8;
            else if (tag == kWavePCM && bits == 16)
                sampleFormat = FMOD_SOUND_FORMAT_PCM16;
            else if (tag == kWavePCM && bits == 24)
                sampleFormat = FMOD_SOUND_FORMAT_PCM24;
            else if (tag == kWavePCM && bits == 32)
                sampleFormat = FMOD_SOUND_FORMAT_PCM32;
            else
                return FMOD_ERR_FORMAT;
            const uint32_t frameBytes = uint32_t(channels) * uint32_t(BytesOfFormat(sampleFormat));
            // Frames must be tightly packed: 16-bit stereo has to declare 2 * 2 = 4 bytes.
            if (blockAlign != frameBytes)
                return FMOD_ERR_FILE_BAD;
            // A file cut short keeps the whole frames that are there.
            const uint32_t available = file.Size() - body;
            const uint32_t dataBytes = size < available ? size : available;
            info.channels = channels;
            info.rate = int(rate);
            info.format = sampleFormat;
            info.type = FMOD_SOUND_TYPE_WAV;
            info.dataOffset = body;
            // The division drops a partial last frame. With 1003 data bytes and 4-byte frames, 250
            // frames remain and dataBytes becomes 1000.
            info.frames = dataBytes / frameBytes;
            info.dataBytes = info.frames * frameBytes;
            // WAV stores 8-bit samples unsigned, while the converter expects signed ones. The
            // decoder flips them when this flag is set.
            info.unsignedBytes = sampleFormat == FMOD_SOUND_FORMAT_PCM8;
            return FMOD_OK;
        }
        // Chunks are padded to even sizes; a size that runs past the file ends the search.
        const uint64_t nextChunk = uint64_t(body) + size + (size & 1u);
        // The sum is kept in 64 bits because a chunk size near the 32-bit limit would otherwise
        // wrap to a small position.
        if (nextChunk > file.Size())
            break;
        position = uint32_t(nextChunk);
    }
    return FMOD_ERR_FILE_BAD;
}

namespace
{
// Owns the KitFile it is given and deletes it in the destructor. m_Position counts frames from the
// start of the sound data, not bytes.
class PCMDecoder : public Decoder
{
public:
    PCMDecoder(KitFile* file, const StreamInfo& info) : m_File(file)
    {
        m_Info = info;
        m_FrameBytes = uint32_t(info.channels) * uint32_t(BytesOfFormat(info.format));
    }
    ~PCMDecoder() override { Delete(m_File, FMOD_MEMORY_STREAM_FILE); }

    uint32_t Read(float* out, uint32_t frames) override
    {
        uint32_t done = 0;
        uint8_t scratch[4096];
        // Only whole frames go into the buffer: 4-byte frames give 1024 per pass, and 32 channels
        // of 4 bytes give 32.
        const uint32_t framesPerChunk = sizeof(scratch) / m_FrameBytes;
        while (done < frames && m_Position < m_Info.frames && !m_Failed)
        {
            uint32_t want = frames - done;
            if (want > framesPerChunk)
                want = framesPerChunk;
            if (want > m_Info.frames - m_Position)
                want = m_Info.frames - m_Position;
            uint32_t got = 0;
            // Seeks on every pass, because a short read may have ended inside a frame. The next
            // pass then starts again at that frame's first byte.
            FMOD_RESULT result = m_File->Seek(m_Info.dataOffset + m_Position * m_FrameBytes);
            if (result == FMOD_OK)
                result = m_File->Read(scratch, want * m_FrameBytes, &got);
            if (result != FMOD_OK)
            {
                // Frames decoded before the error are still returned. Later reads give 0 until a
                // Seek succeeds and clears the flag.
                m_Failed = true;
                m_LastError = result;
                break;
            }
            const uint32_t gotFrames = got / m_FrameBytes;
            // Less than one whole frame arrived without an error, so m_Failed stays clear and a
            // later call may try again.
            if (gotFrames == 0)
                break;
            const uint32_t samples = gotFrames * uint32_t(m_Info.channels);
            // Flipping the top bit turns unsigned into signed: 0x80, the silent middle, becomes 0,
            // 0x00 becomes -128 and 0xFF becomes 127.
            if (m_Info.unsignedBytes)
                for (uint32_t i = 0; i < samples; ++i)
                    scratch[i] ^= 0x80;
            ConvertToFloat(scratch, m_Info.format, samples, out + size_t(done) * m_Info.channels);
            done += gotFrames;
            m_Position += gotFrames;
        }
        return done;
    }

    FMOD_RESULT Seek(uint32_t frame) override
    {
        // A position equal to the frame count is allowed and makes the next read return 0 frames.
        if (frame > m_Info.frames)
            return FMOD_ERR_INVALID_POSITION;
        const FMOD_RESULT result = m_File->Seek(m_Info.dataOffset + frame * m_FrameBytes);
        if (result != FMOD_OK)
            return result;
        // Changed only after the file accepted the seek, so a failure keeps both the old position
        // and the failed state.
        m_Position = frame;
        m_Failed = false;
        return FMOD_OK;
    }

private:
    KitFile* m_File;
    uint32_t m_FrameBytes;
    uint32_t m_Position = 0;
    FMOD_RESULT m_LastError = FMOD_OK;
};
}

// The new decoder takes over the file, so the caller must not delete it as well. info must
// describe a PCM format with at least one channel, since Read divides by the frame size.
Decoder* CreatePCMDecoder(KitFile* file, const StreamInfo& info)
{
    return New<PCMDecoder>(FMOD_MEMORY_STREAM_DECODE, file, info);
}
}
