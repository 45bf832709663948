// Ogg Theora (and Vorbis) files of our own frames and sounds: each stream's pages are made apart
// and then interleaved by their end times, beginning-of-stream pages first, as players expect.
#include "Tools/DataWriter/MovieData.h"

#include "Tools/DataWriter/AudioData.h"

#include <ogg/ogg.h>
#include <theora/theoraenc.h>

#include <algorithm>
#include <cstring>

namespace
{
// Builds a whole Ogg file in memory from raw pictures and float samples. Each of the two encoding
// functions fills a StreamPages with the pages of one stream, and EncodeOggMovie joins them: first
// pages, then the remaining header pages, then the data pages sorted by time. Every stream has its
// own serial number, by which a reader tells the mixed pages apart. When an encoding function
// reports failure, the result for the whole file is empty.
struct TimedPage
{
    double time;
    int stream;
    std::vector<uint8_t> bytes;
};

// The page only points into libogg's own buffers, which the next call on the stream may overwrite,
// so header and body are copied out at once.
std::vector<uint8_t> PageBytes(const ogg_page& page)
{
    std::vector<uint8_t> bytes(page.header, page.header + page.header_len);
    bytes.insert(bytes.end(), page.body, page.body + page.body_len);
    return bytes;
}

// Header pages (first: the beginning-of-stream page), then timed data pages.
struct StreamPages
{
    // Empty until a page has been made; both encoding functions use that as their sign of failure.
    std::vector<uint8_t> first;
    std::vector<std::vector<uint8_t>> headers;
    std::vector<TimedPage> data;
};

bool EncodeTheora(const MovieSettings& s, const std::vector<MovieFrame>& frames, int serial, StreamPages& out)
{
    th_info info;
    th_info_init(&info);
    // Theora codes whole 16 x 16 blocks, so the frame size must be a multiple of 16: offset 4 and
    // width 30 give (34 + 15) & ~15 = 48, while a plain 32 stays 32.
    info.frame_width = uint32_t((s.offsetX + s.width + 15) & ~15);
    info.frame_height = uint32_t((s.offsetY + s.height + 15) & ~15);
    info.pic_width = uint32_t(s.width);
    info.pic_height = uint32_t(s.height);
    info.pic_x = uint32_t(s.offsetX);
    info.pic_y = uint32_t(s.offsetY);
    info.fps_numerator = uint32_t(s.fpsNumerator);
    info.fps_denominator = uint32_t(s.fpsDenominator);
    info.aspect_numerator = 1;
    info.aspect_denominator = 1;
    info.colorspace = TH_CS_UNSPECIFIED;
    info.pixel_fmt = TH_PF_420;
    // With no target bitrate the encoder goes by the quality alone.
    info.target_bitrate = 0;
    info.quality = s.quality;
    // The shift also limits the distance between keyframes, here to 1 << 6 = 64 frames.
    info.keyframe_granule_shift = 6;
    th_enc_ctx* encoder = th_encode_alloc(&info);
    if (encoder == nullptr)
    {
        th_info_clear(&info);
        return false;
    }
    th_comment comment;
    th_comment_init(&comment);
    for (const std::string& text : s.theoraComments)
        th_comment_add(&comment, const_cast<char*>(text.c_str()));
    ogg_stream_state stream;
    ogg_stream_init(&stream, serial);
    ogg_packet packet;
    ogg_page page;
    bool firstPacket = true;
    // All header packets must be drained before the first frame goes in. The first one is flushed
    // by itself, because Ogg wants a Theora stream's identification header alone on its
    // beginning-of-stream page.
    while (th_encode_flushheader(encoder, &comment, &packet) > 0)
    {
        ogg_stream_packetin(&stream, &packet);
        if (firstPacket)
        {
            if (ogg_stream_flush(&stream, &page) != 0)
                out.first = PageBytes(page);
            firstPacket = false;
        }
    }
    // The remaining headers are flushed here so that the first frame starts on a fresh page.
    while (ogg_stream_flush(&stream, &page) != 0)
        out.headers.push_back(PageBytes(page));

    const int frameW = int(info.frame_width), frameH = int(info.frame_height);
    const int chromaW = frameW / 2, chromaH = frameH / 2;
    // Video black, which stays around the picture: the planes are reused for every frame, and the
    // copies below touch only the picture's area.
    std::vector<uint8_t> y(size_t(frameW) * size_t(frameH), 16), u(size_t(chromaW) * size_t(chromaH), 128), v(u.size(), 128);
    for (size_t i = 0; i < frames.size(); ++i)
    {
        const MovieFrame& f = frames[i];
        const int cw = (s.width + 1) / 2, ch = (s.height + 1) / 2;
        // The copy lengths come from the settings, so each frame must have planes of exactly that
        // size. With offsetX 4 and width 10 in a 16 wide frame, luma fills columns 4 to 13 and
        // chroma columns 2 to 6.
        for (int row = 0; row < s.height; ++row)
            std::memcpy(&y[size_t(s.offsetY + row) * size_t(frameW) + size_t(s.offsetX)], &f.y[size_t(row) * size_t(s.width)], size_t(s.width));
        for (int row = 0; row < ch; ++row)
        {
            std::memcpy(&u[size_t(s.offsetY / 2 + row) * size_t(chromaW) + size_t(s.offsetX / 2)], &f.u[size_t(row) * size_t(cw)], size_t(cw));
            std::memcpy(&v[size_t(s.offsetY / 2 + row) * size_t(chromaW) + size_t(s.offsetX / 2)], &f.v[size_t(row) * size_t(cw)], size_t(cw));
        }
        th_ycbcr_buffer buffer;
        // The planes have the full coded size with no padding, so the stride equals the width.
        buffer[0] = {frameW, frameH, frameW, y.data()};
        buffer[1] = {chromaW, chromaH, chromaW, u.data()};
        buffer[2] = {chromaW, chromaH, chromaW, v.data()};
        if (th_encode_ycbcr_in(encoder, buffer) != 0)
            break;
        // Tells the encoder to mark the final packet as the end of the stream.
        const int last = i + 1 == frames.size() ? 1 : 0;
        while (th_encode_packetout(encoder, last, &packet) > 0)
        {
            // The granule time is the end of the frame, so at 25 frames a second the first page
            // gets 0.04 and the second 0.08. It needs the live encoder, which is why it is worked
            // out here and not while sorting.
            ogg_stream_packetin(&stream, &packet);
            // One page per frame keeps the interleaving fine-grained.
            while (ogg_stream_flush(&stream, &page) != 0)
                out.data.push_back({th_granule_time(encoder, ogg_page_granulepos(&page)), serial, PageBytes(page)});
        }
    }
    ogg_stream_clear(&stream);
    th_comment_clear(&comment);
    th_encode_free(encoder);
    th_info_clear(&info);
    return !out.first.empty();
}

// The Vorbis stream our clip writer makes, cut into its pages: the first page (which carries the
// headers) stands first, the rest are timed by their granule positions.
bool EncodeVorbis(const MovieSettings& s, const std::vector<float>& interleaved, int channels, int rate, int serial, StreamPages& out)
{
    std::vector<uint8_t> file = EncodeOggVorbis(interleaved, channels, rate, 0.4f, serial, s.vorbisComments);
    if (file.empty())
        return false;
    ogg_sync_state sync;
    ogg_sync_init(&sync);
    // libogg owns this buffer; the bytes count only once ogg_sync_wrote has been told their
    // number.
    char* buffer = ogg_sync_buffer(&sync, long(file.size()));
    std::memcpy(buffer, file.data(), file.size());
    ogg_sync_wrote(&sync, long(file.size()));
    ogg_page page;
    while (ogg_sync_pageout(&sync, &page) > 0)
    {
        // Vorbis header pages have granule position 0 and so are kept apart from the sound. Later
        // positions count samples per channel: 22050 at a rate of 44100 ends at 0.5 seconds.
        if (out.first.empty())
            out.first = PageBytes(page);
        else if (ogg_page_granulepos(&page) <= 0)
            out.headers.push_back(PageBytes(page));
        else
            out.data.push_back({double(ogg_page_granulepos(&page)) / rate, serial, PageBytes(page)});
    }
    ogg_sync_clear(&sync);
    return !out.first.empty();
}
}

MovieFrame FlatMovieFrame(int width, int height, uint8_t y, uint8_t u, uint8_t v)
{
    MovieFrame frame;
    // Odd sizes round up, so a 5 x 3 picture has 15 luma samples and 3 x 2 = 6 in each chroma
    // plane.
    const size_t chroma = size_t((width + 1) / 2) * size_t((height + 1) / 2);
    frame.y.assign(size_t(width) * size_t(height), y);
    frame.u.assign(chroma, u);
    frame.v.assign(chroma, v);
    return frame;
}

std::vector<uint8_t> EncodeOggMovie(const MovieSettings& settings, const std::vector<MovieFrame>& frames, const std::vector<float>& interleavedAudio,
    int channels, int rate)
{
    std::vector<StreamPages> streams;
    if (!frames.empty())
    {
        StreamPages video;
        if (!EncodeTheora(settings, frames, 0x1000, video))
            return {};
        streams.push_back(std::move(video));
    }
    if (channels > 0 && !interleavedAudio.empty())
    {
        StreamPages audio;
        if (!EncodeVorbis(settings, interleavedAudio, channels, rate, 0x2000, audio))
            return {};
        streams.push_back(std::move(audio));
    }
    if (settings.secondTheoraStream && !frames.empty())
    {
        // The frames are encoded again instead of copying the finished pages, because the serial
        // number is written into every page.
        MovieSettings second = settings;
        StreamPages copy;
        if (!EncodeTheora(second, frames, 0x3000, copy))
            return {};
        streams.push_back(std::move(copy));
    }
    std::vector<uint8_t> out;
    // Ogg requires the first pages of all streams to come before any other page, hence separate
    // passes over the streams.
    for (const StreamPages& stream : streams)
        out.insert(out.end(), stream.first.begin(), stream.first.end());
    for (const StreamPages& stream : streams)
        for (const std::vector<uint8_t>& page : stream.headers)
            out.insert(out.end(), page.begin(), page.end());
    std::vector<TimedPage> data;
    for (const StreamPages& stream : streams)
        data.insert(data.end(), stream.data.begin(), stream.data.end());
    // Stable, so pages with equal times keep their stream's order and the first video stream stays
    // ahead of its copy. A sound page ending at 0.05 lands between video pages ending at 0.04 and
    // 0.08.
    std::stable_sort(data.begin(), data.end(), [](const TimedPage& a, const TimedPage& b) { return a.time < b.time; });
    for (const TimedPage& page : data)
        out.insert(out.end(), page.bytes.begin(), page.bytes.end());
    return out;
}
