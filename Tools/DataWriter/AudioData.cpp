// Tones, clicks, WAV files and Ogg Vorbis files for tests and games.
#include "Tools/DataWriter/AudioData.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vorbis/vorbisenc.h>

namespace
{
constexpr double kPi = 3.14159265358979323846;

// Writes the low byte first and drops whatever lies above the given count: 0x123456 in 3 bytes
// becomes 56 34 12. Negative samples arrive converted to uint32_t, so their low bytes are already
// two's complement.
void PutLE(std::vector<uint8_t>& out, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(uint8_t(value >> (8 * i)));
}

float Clamp1(float value)
{
    return value < -1.0f ? -1.0f : (value > 1.0f ? 1.0f : value);
}

// Rounds to the nearest step, halves upward, then limits the result. The upper limit is needed
// because the positive range is one step short: 1.0 at scale 32768 gives 32768, which becomes
// 32767, while -1.0 gives exactly -32768.
int64_t RoundToStep(float value, double scale, int64_t low, int64_t high)
{
    const double scaled = std::floor(double(Clamp1(value)) * scale + 0.5);
    const int64_t rounded = int64_t(scaled);
    return rounded < low ? low : (rounded > high ? high : rounded);
}
}

double PortableSine(double x)
{
    // Range reduction to [-pi, pi], then to [-pi/2, pi/2] by symmetry, then an odd polynomial.
    const double twoPi = 2.0 * kPi;
    // Subtracts the nearest whole number of turns. For x = 7, x / twoPi + 0.5 is about 1.61, so
    // one turn is removed and r is about 0.717.
    double r = x - twoPi * std::floor(x / twoPi + 0.5);
    // Uses sin(pi - r) = sin(r), and its mirror below zero, to keep r where the short series is
    // accurate: r = 3 becomes about 0.1416.
    if (r > kPi / 2.0)
        r = kPi - r;
    else if (r < -kPi / 2.0)
        r = -kPi - r;
    const double r2 = r * r;
    // Taylor terms to x^15: error below 1e-12 on [-pi/2, pi/2].
    double term = r;
    double sum = r;
    for (int n = 1; n <= 7; ++n)
    {
        // Each term comes from the one before, so no powers or factorials are computed: n = 1
        // divides by 2 * 3 and gives -r^3/6, and n = 7 divides by 14 * 15 and reaches r^15.
        term = -term * r2 / double((2 * n) * (2 * n + 1));
        sum += term;
    }
    return sum;
}

std::vector<float> SynthesizeTone(double frequency, double seconds, int rate, int channels, float amplitude)
{
    const size_t frames = size_t(std::floor(seconds * double(rate) + 0.5));
    std::vector<float> out(frames * size_t(channels));
    for (size_t f = 0; f < frames; ++f)
    {
        // The phase is worked out afresh from the frame index instead of being added up, so
        // rounding errors do not grow along the tone.
        const float value = float(PortableSine(2.0 * kPi * frequency * double(f) / double(rate))) * amplitude;
        for (int c = 0; c < channels; ++c)
            out[f * size_t(channels) + size_t(c)] = value;
    }
    return out;
}

std::vector<float> SynthesizeClicks(double period, double seconds, int rate, int channels, int clickLength)
{
    const size_t frames = size_t(std::floor(seconds * double(rate) + 0.5));
    const size_t spacing = size_t(std::floor(period * double(rate) + 0.5));
    std::vector<float> out(frames * size_t(channels), 0.0f);
    // A period that rounds to zero frames would never advance start, so it yields silence. When
    // the spacing is shorter than a click, the later click overwrites the tail of the earlier one.
    for (size_t start = 0; spacing > 0 && start < frames; start += spacing)
        for (int i = 0; i <= clickLength && start + size_t(i) < frames; ++i)
        {
            // Falls in a straight line from 1 without reaching 0 inside the click: with
            // clickLength 16 the 17 samples run 17/17, 16/17, down to 1/17.
            const float value = 1.0f - float(i) / float(clickLength + 1);
            for (int c = 0; c < channels; ++c)
                out[(start + size_t(i)) * size_t(channels) + size_t(c)] = value;
        }
    return out;
}

// Makes the same RoundToStep calls as EncodeWav and divides by the same scale, so the scales and
// limits of the two must change together. With kPCM16 an input of 1.0 comes back as 32767/32768.
// kFloat values pass through without clamping.
std::vector<float> QuantizeLikeWav(const std::vector<float>& interleaved, WavSampleFormat format)
{
    std::vector<float> out(interleaved.size());
    for (size_t i = 0; i < interleaved.size(); ++i)
    {
        const float v = interleaved[i];
        switch (format)
        {
        case WavSampleFormat::kPCM8: out[i] = float(RoundToStep(v, 128.0, -128, 127)) / 128.0f; break;
        case WavSampleFormat::kPCM16: out[i] = float(RoundToStep(v, 32768.0, -32768, 32767)) / 32768.0f; break;
        case WavSampleFormat::kPCM24: out[i] = float(RoundToStep(v, 8388608.0, -8388608, 8388607)) / 8388608.0f; break;
        case WavSampleFormat::kPCM32: out[i] = float(double(RoundToStep(v, 2147483648.0, INT32_MIN, INT32_MAX)) / 2147483648.0); break;
        case WavSampleFormat::kFloat: out[i] = v; break;
        }
    }
    return out;
}

std::vector<uint8_t> EncodeWav(const std::vector<float>& interleaved, int channels, int rate, WavSampleFormat format)
{
    const int bits = format == WavSampleFormat::kPCM8 ? 8 : format == WavSampleFormat::kPCM16 ? 16 : format == WavSampleFormat::kPCM24 ? 24 : 32;
    const uint32_t blockAlign = uint32_t(channels * bits / 8);
    // Counts whole frames, while the loop below writes every sample, so interleaved must hold a
    // multiple of channels and channels must not be zero. Stereo 24-bit has a blockAlign of 6, so
    // 10 frames make 60 bytes.
    const uint32_t dataBytes = uint32_t(interleaved.size() / size_t(channels)) * blockAlign;
    std::vector<uint8_t> out;
    out.insert(out.end(), {'R', 'I', 'F', 'F'});
    // The RIFF size leaves out its own 8-byte header: 4 bytes for WAVE, 24 for the fmt chunk and 8
    // for the data header make 36, then the data and its pad byte. Three mono 8-bit samples give
    // 36 + 3 + 1 = 40.
    PutLE(out, 36 + dataBytes + (dataBytes & 1u), 4);
    out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    PutLE(out, 16, 4);
    // Format tag 3 marks IEEE float samples and 1 marks integer PCM.
    PutLE(out, format == WavSampleFormat::kFloat ? 3 : 1, 2);
    PutLE(out, uint32_t(channels), 2);
    PutLE(out, uint32_t(rate), 4);
    PutLE(out, uint32_t(rate) * blockAlign, 4);
    PutLE(out, blockAlign, 2);
    PutLE(out, uint32_t(bits), 2);
    out.insert(out.end(), {'d', 'a', 't', 'a'});
    PutLE(out, dataBytes, 4);
    for (float v : interleaved)
    {
        switch (format)
        {
        // 8-bit WAV samples are unsigned, unlike the wider ones, so the signed step is shifted by
        // 128: silence is stored as 128, -1.0 as 0 and 1.0 as 255.
        case WavSampleFormat::kPCM8: out.push_back(uint8_t(RoundToStep(v, 128.0, -128, 127) + 128)); break;
        case WavSampleFormat::kPCM16: PutLE(out, uint32_t(RoundToStep(v, 32768.0, -32768, 32767)), 2); break;
        case WavSampleFormat::kPCM24: PutLE(out, uint32_t(RoundToStep(v, 8388608.0, -8388608, 8388607)), 3); break;
        case WavSampleFormat::kPCM32: PutLE(out, uint32_t(RoundToStep(v, 2147483648.0, INT32_MIN, INT32_MAX)), 4); break;
        case WavSampleFormat::kFloat:
        {
            uint32_t bitsOfValue;
            std::memcpy(&bitsOfValue, &v, 4);
            PutLE(out, bitsOfValue, 4);
            break;
        }
        }
    }
    // RIFF chunks are padded to an even length. The pad byte is counted in the RIFF size above but
    // not in the data chunk's size.
    if (dataBytes & 1u)
        out.push_back(0);
    return out;
}

std::vector<uint8_t> EncodeOggVorbis(const std::vector<float>& interleaved, int channels, int rate, float quality, int serial,
    const std::vector<std::string>& comments)
{
    std::vector<uint8_t> out;
    vorbis_info info;
    vorbis_info_init(&info);
    // When the encoder refuses the settings, only info has been set up, so it alone is cleared and
    // the empty vector reports the failure.
    if (vorbis_encode_init_vbr(&info, channels, rate, quality) != 0)
    {
        vorbis_info_clear(&info);
        return out;
    }
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    for (const std::string& text : comments)
        vorbis_comment_add(&comment, text.c_str());
    vorbis_dsp_state dsp;
    vorbis_block block;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    ogg_stream_init(&stream, serial);
    ogg_packet header, headerComment, headerCode;
    vorbis_analysis_headerout(&dsp, &comment, &header, &headerComment, &headerCode);
    // A Vorbis stream must open with these three packets in this order: identification, comments,
    // codebooks.
    ogg_stream_packetin(&stream, &header);
    ogg_stream_packetin(&stream, &headerComment);
    ogg_stream_packetin(&stream, &headerCode);
    ogg_page page;
    const auto append = [&out](const ogg_page& p) {
        out.insert(out.end(), p.header, p.header + p.header_len);
        out.insert(out.end(), p.body, p.body + p.body_len);
    };
    // Flushing forces the headers out even when a page is not full, so the audio packets begin on
    // a fresh page, as Ogg Vorbis requires.
    while (ogg_stream_flush(&stream, &page) != 0)
        append(page);
    const size_t frames = interleaved.size() / size_t(channels);
    const size_t chunk = 1024;
    // Pulls out every block the encoder can form so far and passes its packets to the Ogg stream.
    // Only full pages are appended here; a partly filled one stays in the stream for a later call
    // or the final flush.
    const auto drain = [&]() {
        while (vorbis_analysis_blockout(&dsp, &block) == 1)
        {
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&dsp, &packet) != 0)
            {
                ogg_stream_packetin(&stream, &packet);
                while (ogg_stream_pageout(&stream, &page) != 0)
                    append(page);
            }
        }
    };
    for (size_t start = 0; start < frames; start += chunk)
    {
        const size_t count = start + chunk <= frames ? chunk : frames - start;
        // libvorbis takes one array per channel, so the interleaved samples are split here. The
        // last chunk may be short: 2500 frames go in as 1024, 1024 and 452.
        float** buffer = vorbis_analysis_buffer(&dsp, int(count));
        for (size_t f = 0; f < count; ++f)
            for (int c = 0; c < channels; ++c)
                buffer[c][f] = interleaved[(start + f) * size_t(channels) + size_t(c)];
        vorbis_analysis_wrote(&dsp, int(count));
        drain();
    }
    // A write of no frames ends the stream.
    vorbis_analysis_wrote(&dsp, 0);
    drain();
    while (ogg_stream_flush(&stream, &page) != 0)
        append(page);
    // Torn down in reverse order of setup, because dsp refers to info and block refers to dsp.
    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    return out;
}

bool WriteBytesToFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // fclose runs first so that the file is closed even after a short write, and so that an error
    // while flushing buffered bytes also returns false.
    return std::fclose(file) == 0 && written;
}
