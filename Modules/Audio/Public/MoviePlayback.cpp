// Movie playback over libogg, libtheora (its theora_* decoding) and libvorbis: the header scan,
// the decoding pump that fills the texture's buffer and the clip's sample queue, the two clocks,
// looping and stopping, and the clip's link to this playback.
#include "Modules/Audio/Public/MoviePlayback.h"

#include "Modules/Audio/Public/AudioClip.h"
#include "Modules/KavriWebRequest/media/MovieDataStream.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Textures/BaseVideoTexture.h"

#include <ogg/ogg.h>
#include <theora/theora.h>
#include <vorbis/codec.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

// Plays an Ogg movie from memory, giving pictures to a texture and 16-bit sound to a clip.
// LoadMovieData reads the headers and sets up the decoders. Each Update then runs PumpDecoders,
// which turns chunks into pages and packets and holds at most one pending frame and one pending
// sound buffer; GetMovieTime decides whether a frame is dropped, held or shown. Headers can be
// read again only after Cleanup, and Rewind does this by loading the same bytes from the start.
struct MoviePlayback::CodecState
{
    ogg_sync_state sync;
    ogg_page page;
    ogg_stream_state theoraStream;
    theora_info theoraInfo;
    theora_comment theoraComment;
    theora_state theoraState;
    ogg_stream_state vorbisStream;
    vorbis_info vorbisInfo;
    vorbis_comment vorbisComment;
    vorbis_dsp_state vorbisDSP;
    vorbis_block vorbisBlock;
};

namespace
{
// The movie's clock: the frame time while a capture frame rate is set (frames then stand for
// fixed steps, whatever the wall clock does), else the real time. Every time the playback stores
// or compares comes from this one clock, so the start time and the time read later agree.
double MovieClockNow()
{
    // Without a time manager the clock stands at 0, so movie time no longer follows real time.
    TimeManager* time = GetTimeManagerIfPresent();
    if (time == nullptr)
        return 0.0;
    return time->GetCaptureFrameRate() > 0 ? time->GetCurTime() : time->GetRealtime();
}
}

namespace
{
// "DURATION=<seconds>" among the Vorbis comments: the first, matched case-sensitively.
bool FindVorbisDuration(const vorbis_comment& comments, float& out)
{
    static const char kTag[] = "DURATION=";
    for (int i = 0; i < comments.comments; ++i)
    {
        const char* text = comments.user_comments[i];
        // The stored length is checked before the text is compared; a comment without a length
        // array counts as empty and is passed over.
        const int length = comments.comment_lengths != nullptr ? comments.comment_lengths[i] : 0;
        if (text == nullptr || length < int(sizeof(kTag) - 1) || std::strncmp(text, kTag, sizeof(kTag) - 1) != 0)
            continue;
        float value = 0.0f;
        // A tag whose number cannot be read still ends the search and leaves the caller's value
        // unchanged.
        if (std::sscanf(text + sizeof(kTag) - 1, "%f", &value) == 1)
            out = value;
        return true;
    }
    return false;
}
}

int16_t MoviePlayback::FloatToPCM16(float sample)
{
    // Scales and rounds to the nearest step: 0.5 becomes 16383.5, then 16384, and -1.0 gives
    // -32767. The negated comparison also catches NaN, which becomes silence, while values out of
    // range are clamped before the cast.
    const double scaled = std::floor(double(sample) * 32767.0 + 0.5);
    if (!(scaled >= -32768.0))
        return scaled != scaled ? 0 : -32768;
    if (scaled > 32767.0)
        return 32767;
    return int16_t(scaled);
}

int32_t MoviePlayback::AudioBufferSizeFor(int32_t channels)
{
    if (channels <= 0)
        return 0;
    // Rounds the buffer down to whole sample frames: with 3 channels a frame takes 6 bytes, and
    // 16384 becomes 2730 * 6 = 16380. The pump relies on this, because it tests for a full buffer
    // by equality.
    const int32_t frame = 2 * channels;
    return frame * (kAudioBufferBytes / frame);
}

MoviePlayback::MoviePlayback()
{
    void* memory = KavriMallocAligned(sizeof(CodecState), kMemVideo, 16, __FILE__, __LINE__);
    // Either allocation may fail; the constructor still completes, and LoadMovieData then returns
    // false.
    if (memory != nullptr)
    {
        std::memset(memory, 0, sizeof(CodecState));
        m_Codec = static_cast<CodecState*>(memory);
        ogg_sync_init(&m_Codec->sync);
    }
    m_AudioBuffer = static_cast<uint8_t*>(KavriMallocAligned(kAudioBufferBytes, kMemAudioData, 16, __FILE__, __LINE__));
    m_Channel = SoundChannel();
}

MoviePlayback::~MoviePlayback()
{
    // Cleanup needs the codec state, so it runs before that is freed. The clip is detached as
    // well, so that it does not keep a pointer to a destroyed playback.
    Cleanup();
    DetachAudioClip();
    KavriFree(m_AudioBuffer, kMemAudioData);
    if (m_Codec != nullptr)
    {
        ogg_sync_clear(&m_Codec->sync);
        KavriFree(m_Codec, kMemVideo);
    }
    ReplaceMovieDataStream(m_Stream, nullptr);
    m_Channel = SoundChannel();
}

// ---- reading ----

bool MoviePlayback::ReadChunk()
{
    // False means that no bytes are left at the moment. For a stream still downloading that can
    // change, since Update raises m_DataSize as data arrives.
    if (m_Data == nullptr || m_ReadPosition >= m_DataSize)
        return false;
    const int32_t count = std::min(m_DataSize - m_ReadPosition, kReadChunkBytes);
    // Room for a full chunk is requested, but only the bytes really copied are reported, so a
    // short last chunk works too.
    char* buffer = ogg_sync_buffer(&m_Codec->sync, kReadChunkBytes);
    if (buffer == nullptr)
        return false;
    std::memcpy(buffer, m_Data + m_ReadPosition, size_t(count));
    ogg_sync_wrote(&m_Codec->sync, count);
    m_ReadPosition += count;
    return true;
}

void MoviePlayback::QueuePage()
{
    // The page is offered to both streams without sorting; libogg refuses a page whose serial
    // number is not the stream's own.
    if (m_TheoraStreamFound)
        ogg_stream_pagein(&m_Codec->theoraStream, &m_Codec->page);
    if (m_VorbisStreamFound)
        ogg_stream_pagein(&m_Codec->vorbisStream, &m_Codec->page);
}

bool MoviePlayback::ScanStreamHeaders()
{
    CodecState& c = *m_Codec;
    m_ReadPosition = 0;
    for (;;)
    {
        if (!ReadChunk())
            return false;
        while (ogg_sync_pageout(&c.sync, &c.page) > 0)
        {
            // Ogg puts the first pages of all its streams before other pages, so the first page
            // without that mark ends the scan. It already belongs to a stream, so it is queued and
            // not lost.
            if (!ogg_page_bos(&c.page))
            {
                QueuePage();
                return true;
            }
            // Each first page gets a trial stream, and its first packet is offered to the Theora
            // and then the Vorbis header reader. Only the first stream of each kind is kept.
            ogg_stream_state test;
            if (ogg_stream_init(&test, ogg_page_serialno(&c.page)) != 0)
                return false;
            ogg_packet packet;
            if (ogg_stream_pagein(&test, &c.page) != 0 || ogg_stream_packetout(&test, &packet) != 1)
            {
                ogg_stream_clear(&test);
                return false;
            }
            if (!m_TheoraStreamFound && theora_decode_header(&c.theoraInfo, &c.theoraComment, &packet) >= 0)
            {
                // The copy takes over the trial stream's buffers, so the trial state is cleared
                // only when neither decoder accepts it.
                std::memcpy(&c.theoraStream, &test, sizeof(test));
                m_TheoraStreamFound = true;
                m_TheoraHeaders = 1;
            }
            else if (!m_VorbisStreamFound && vorbis_synthesis_headerin(&c.vorbisInfo, &c.vorbisComment, &packet) >= 0)
            {
                std::memcpy(&c.vorbisStream, &test, sizeof(test));
                m_VorbisStreamFound = true;
                m_VorbisHeaders = 1;
            }
            else
                ogg_stream_clear(&test);
        }
    }
}

void MoviePlayback::ReadDurationComments()
{
    CodecState& c = *m_Codec;
    // The Vorbis comments are read second, so their duration replaces Theora's when both are
    // given. Without a readable tag m_Duration keeps its value.
    if (m_HasVideo)
    {
        static char kTag[] = "DURATION";
        if (const char* value = theora_comment_query(&c.theoraComment, kTag, 0))
        {
            float seconds = 0.0f;
            if (std::sscanf(value, "%f", &seconds) == 1)
                m_Duration = seconds;
        }
    }
    if (m_HasAudio)
        FindVorbisDuration(c.vorbisComment, m_Duration);
}

bool MoviePlayback::LoadMovieData(const uint8_t* bytes, int32_t length)
{
    if (m_Loaded)
        Cleanup();
    if (bytes == nullptr)
    {
        ErrorString(kMovieNullDataError);
        return false;
    }
    if (m_Codec == nullptr || m_AudioBuffer == nullptr)
        return false;
    CodecState& c = *m_Codec;
    // These structures are initialised before anything can fail, so Cleanup can clear them on each
    // error path below.
    theora_info_init(&c.theoraInfo);
    theora_comment_init(&c.theoraComment);
    vorbis_info_init(&c.vorbisInfo);
    vorbis_comment_init(&c.vorbisComment);
    // The bytes are not copied: the pump reads them later and Rewind loads them again, so the
    // caller must keep them alive and unchanged.
    m_Data = bytes;
    m_DataSize = length < 0 ? 0 : length;
    // Set before the headers are read, because Cleanup does nothing unless it is set and a failed
    // load must free what it has built.
    m_Loaded = true;
    m_TheoraHeaders = 0;
    m_VorbisHeaders = 0;

    bool failed = !ScanStreamHeaders();
    // Both formats have three header packets, and the scan has already counted the first. Packets
    // already queued are used up before another page is taken, and a new chunk is read only when
    // no complete page is left.
    while (!failed && ((m_TheoraStreamFound && m_TheoraHeaders < 3) || (m_VorbisStreamFound && m_VorbisHeaders < 3)))
    {
        ogg_packet packet;
        bool progressed = false;
        while (m_TheoraStreamFound && m_TheoraHeaders < 3)
        {
            // Zero means that the packet needs more pages, while a negative result is a gap in the
            // data and fails the load.
            const int got = ogg_stream_packetout(&c.theoraStream, &packet);
            if (got == 0)
                break;
            if (got < 0 || theora_decode_header(&c.theoraInfo, &c.theoraComment, &packet) < 0)
            {
                LogString(kMovieTheoraHeaderError);
                failed = true;
                break;
            }
            ++m_TheoraHeaders;
            progressed = true;
        }
        while (!failed && m_VorbisStreamFound && m_VorbisHeaders < 3)
        {
            const int got = ogg_stream_packetout(&c.vorbisStream, &packet);
            if (got == 0)
                break;
            if (got < 0 || vorbis_synthesis_headerin(&c.vorbisInfo, &c.vorbisComment, &packet) < 0)
            {
                LogString(kMovieVorbisHeaderError);
                failed = true;
                break;
            }
            ++m_VorbisHeaders;
            progressed = true;
        }
        if (failed || progressed)
            continue;
        if (ogg_sync_pageout(&c.sync, &c.page) > 0)
            QueuePage();
        else if (!ReadChunk())
        {
            std::fputs(kMovieEndOfFileError, stderr);
            failed = true;
        }
    }
    // A stream whose info cannot drive a decoder (a zero size or rate) is as bad as a broken header.
    if (!failed && m_TheoraStreamFound && (c.theoraInfo.frame_width == 0 || c.theoraInfo.frame_height == 0 ||
                                              c.theoraInfo.frame_width > c.theoraInfo.width || c.theoraInfo.frame_height > c.theoraInfo.height ||
                                              c.theoraInfo.offset_x > c.theoraInfo.width - c.theoraInfo.frame_width ||
                                              c.theoraInfo.offset_y > c.theoraInfo.height - c.theoraInfo.frame_height))
    {
        LogString(kMovieTheoraHeaderError);
        failed = true;
    }
    if (!failed && m_VorbisStreamFound && (c.vorbisInfo.channels <= 0 || c.vorbisInfo.rate <= 0))
    {
        LogString(kMovieVorbisHeaderError);
        failed = true;
    }
    if (failed)
    {
        Cleanup();
        return false;
    }

    if (m_TheoraStreamFound)
    {
        // The decoder is set up only once all three headers are in. m_HasVideo follows its
        // success, so Cleanup clears a Theora state only if one was created.
        if (theora_decode_init(&c.theoraState, &c.theoraInfo) != 0)
        {
            LogString(kMovieTheoraHeaderError);
            Cleanup();
            return false;
        }
        m_HasVideo = true;
    }
    else
    {
        theora_info_clear(&c.theoraInfo);
        theora_comment_clear(&c.theoraComment);
    }
    if (m_VorbisStreamFound)
    {
        if (vorbis_synthesis_init(&c.vorbisDSP, &c.vorbisInfo) != 0)
        {
            LogString(kMovieVorbisHeaderError);
            Cleanup();
            return false;
        }
        vorbis_block_init(&c.vorbisDSP, &c.vorbisBlock);
        m_HasAudio = true;
        // Depends on the channel count, which is known only now that the headers are read.
        m_AudioBufferSize = AudioBufferSizeFor(c.vorbisInfo.channels);
    }
    else
    {
        vorbis_info_clear(&c.vorbisInfo);
        vorbis_comment_clear(&c.vorbisComment);
        m_AudioBufferSize = 0;
    }
    ReadDurationComments();
    // Pages read with the headers but past them go to their streams now: the pump only looks at
    // the sync state after its own reads, and a movie shorter than one chunk has none left to do.
    while (ogg_sync_pageout(&c.sync, &c.page) > 0)
        QueuePage();

    // A reload starts from the same state as a first load. The sample position of -1 stands for no
    // sound decoded yet, and with m_ClockStarted false the movie time reads 0 until the pump
    // starts the clock.
    m_VideoFrameTime = 0.0;
    m_ClockStarted = false;
    m_LastMovieTime = 0.0;
    m_LastAudioDecodeTime = 0.0;
    m_VideoFrameReady = false;
    m_AudioBufferReady = false;
    m_AudioBufferFill = 0;
    m_AudioSamplePosition = -1;
    m_EndOfData = false;
    // A clip that is already a ready stream is left alone, so a loop or a rewind keeps using it.
    // Otherwise the clip's readiness decides the result of the load.
    if (m_AudioClip != nullptr && m_HasAudio && GetAudioChannelCount() > 0 && !m_AudioClip->IsReadyToPlay())
    {
        m_AudioClip->InitStream(nullptr, nullptr, this, false, false, 0);
        return m_AudioClip->IsReadyToPlay();
    }
    return true;
}

bool MoviePlayback::LoadMovieStream(MovieDataStream* stream)
{
    ReplaceMovieDataStream(m_Stream, stream);
    if (stream == nullptr)
        return false;
    stream->Lock();
    // Waits for one read chunk, unless the download is whole and shorter than that.
    if (stream->GetReceivedSize() < uint32_t(kAudioBufferBytes) && !stream->IsComplete())
    {
        // False here means that too little has arrived, not that the data is bad; the result alone
        // does not tell the caller which.
        stream->Unlock();
        return false;
    }
    // The received size is unsigned and could exceed the signed length, so it is capped at
    // INT32_MAX and not allowed to turn negative.
    const bool loaded = LoadMovieData(stream->GetData(), int32_t(std::min<uint32_t>(stream->GetReceivedSize(), INT32_MAX)));
    stream->Unlock();
    return loaded;
}

void MoviePlayback::Cleanup()
{
    if (!m_Loaded || m_Codec == nullptr)
        return;
    CodecState& c = *m_Codec;
    if (m_HasAudio)
    {
        // The block and the decoder state go before the vorbis_info they were made from, which is
        // cleared last. The flags tell which parts exist, so a load that failed halfway is undone
        // correctly.
        vorbis_block_clear(&c.vorbisBlock);
        vorbis_dsp_clear(&c.vorbisDSP);
    }
    if (m_VorbisStreamFound)
        ogg_stream_clear(&c.vorbisStream);
    if (m_HasVideo)
        theora_clear(&c.theoraState);
    if (m_TheoraStreamFound)
        ogg_stream_clear(&c.theoraStream);
    vorbis_comment_clear(&c.vorbisComment);
    vorbis_info_clear(&c.vorbisInfo);
    theora_comment_clear(&c.theoraComment);
    theora_info_clear(&c.theoraInfo);
    // m_Data and m_DataSize are kept on purpose: Rewind loads from them after this call.
    m_Loaded = m_HasAudio = m_VorbisStreamFound = m_HasVideo = m_TheoraStreamFound = false;
}

// ---- queries ----

int32_t MoviePlayback::GetMovieWidth() const
{
    // The size of the visible picture, which may be smaller than the coded frame. m_HasVideo also
    // guards m_Codec, since it is set only after a load that needed one.
    return m_HasVideo ? int32_t(m_Codec->theoraInfo.frame_width) : 0;
}

int32_t MoviePlayback::GetMovieHeight() const
{
    return m_HasVideo ? int32_t(m_Codec->theoraInfo.frame_height) : 0;
}

int32_t MoviePlayback::GetAudioFrequency() const
{
    return m_HasAudio ? int32_t(m_Codec->vorbisInfo.rate) : 0;
}

int32_t MoviePlayback::GetAudioChannelCount() const
{
    return m_HasAudio ? m_Codec->vorbisInfo.channels : 0;
}

int32_t MoviePlayback::GetMovieBitrate() const
{
    int32_t bits = 0;
    // A Theora target of 0 means that none was given and counts as 500000. With a nominal Vorbis
    // rate of 80000 the sum is 580000; a Vorbis stream with neither rate adds nothing.
    if (m_HasVideo)
        bits = m_Codec->theoraInfo.target_bitrate != 0 ? m_Codec->theoraInfo.target_bitrate : 500000;
    if (m_HasAudio)
    {
        if (m_Codec->vorbisInfo.bitrate_nominal > 0)
            bits += int32_t(m_Codec->vorbisInfo.bitrate_nominal);
        else if (m_Codec->vorbisInfo.bitrate_upper > 0)
            bits += int32_t(m_Codec->vorbisInfo.bitrate_upper);
    }
    return bits;
}

bool MoviePlayback::IsAudioPlaying() const
{
    if (m_AudioClip == nullptr)
        return false;
    // The handle may outlive its channel, so the instance is checked before the handle is
    // dereferenced.
    SoundChannelInstance* instance = m_Channel.GetInstance();
    if (instance == nullptr)
        return false;
    bool playing = false;
    m_Channel->isPlaying(&playing);
    return playing;
}

double MoviePlayback::GetMovieTime(bool useAudioClock)
{
    // Before the clock starts both clocks read 0: the game clock would otherwise count from a stale
    // start time and call the first frames late.
    if (!m_ClockStarted)
        return 0.0;
    const double now = MovieClockNow();
    double t;
    if (m_HasAudio && useAudioClock)
    {
        // The sound clock is the position decoded so far, less the latency, plus the time since
        // that decode. At 44100 Hz stereo with 88200 samples decoded 0.05 s ago, this is 2 - 0.372
        // + 0.05, about 1.678 s. The maximum turns the initial position of -1 into 0.
        const double rate = double(GetAudioFrequency());
        const double channels = double(GetAudioChannelCount());
        // The subtracted term is the playing latency of 65536 bytes of 16-bit PCM.
        t = std::max(0.0, double(m_AudioSamplePosition) / rate) - 65536.0 / (rate * 2.0 * channels) + (now - m_StartTime - m_LastAudioDecodeTime);
    }
    else
    {
        t = now - m_StartTime;
        // A hitch, or a clock that went back, advances the movie by 0.1 s; the start time absorbs the rest.
        if (t > m_LastMovieTime + 0.1 || t < m_LastMovieTime)
        {
            // With a last time of 2.0 and t = 2.5 the start moves on by 0.4 and the result is 2.1.
            // With t = 1.5 it moves back by 0.6, and the result is again 2.1.
            m_StartTime += t - m_LastMovieTime - 0.1;
            t = m_LastMovieTime + 0.1;
        }
    }
    // Stored for both clocks, so the hitch check has a recent value when the sound stops and the
    // game clock takes over. Each call can therefore change state.
    m_LastMovieTime = t;
    return t;
}

// ---- the decoding pump ----

bool MoviePlayback::PumpDecoders()
{
    if (!(m_HasVideo || m_HasAudio) || m_Data == nullptr)
        return false;
    CodecState& c = *m_Codec;
    // Read once per call, so every pass of the loop agrees on whether sound is needed and which
    // clock applies.
    const bool audioPlaying = IsAudioPlaying();
    bool shown = false;
    for (;;)
    {
        // A pass that changes nothing would spin until the clock moves: return to the frame.
        bool progressed = false;
        // Audio.
        while (m_HasAudio && audioPlaying && !m_AudioBufferReady)
        {
            float** pcm = nullptr;
            const int available = vorbis_synthesis_pcmout(&c.vorbisDSP, &pcm);
            if (available > 0)
            {
                const uint32_t channels = uint32_t(c.vorbisInfo.channels);
                // Room is counted in whole sample frames: with 384 bytes left in stereo, 384 / 2 /
                // 2 = 96 frames fit. Samples that do not fit stay in the decoder, because only the
                // copied frames are marked as read.
                const uint32_t room = (uint32_t(m_AudioBufferSize - m_AudioBufferFill) >> 1) / channels;
                const uint32_t frames = std::min(uint32_t(available), room);
                int16_t* out = reinterpret_cast<int16_t*>(m_AudioBuffer + m_AudioBufferFill);
                for (uint32_t f = 0; f < frames; ++f)
                    for (uint32_t ch = 0; ch < channels; ++ch)
                        *out++ = FloatToPCM16(pcm[ch][f]);
                vorbis_synthesis_read(&c.vorbisDSP, int(frames));
                m_AudioBufferFill += int32_t(channels * frames * 2);
                if (m_AudioBufferFill == m_AudioBufferSize)
                    m_AudioBufferReady = true;
                // The decoder's position belongs to the end of its available samples. At 10000
                // with 1024 available and 512 copied, the buffer ends at 10000 - 1024 + 512 =
                // 9488. Without a known position the copied frames are simply counted.
                if (c.vorbisDSP.granulepos >= 0)
                    m_AudioSamplePosition = c.vorbisDSP.granulepos - available + int64_t(frames);
                else
                    m_AudioSamplePosition += int64_t(frames);
                m_LastAudioDecodeTime = MovieClockNow() - m_StartTime;
                progressed = true;
            }
            else
            {
                ogg_packet packet;
                if (ogg_stream_packetout(&c.vorbisStream, &packet) <= 0)
                    break;
                progressed = true;
                if (vorbis_synthesis(&c.vorbisBlock, &packet) == 0)
                    vorbis_synthesis_blockin(&c.vorbisDSP, &c.vorbisBlock);
            }
        }
        // Video: a late frame is decoded but never shown.
        while (m_HasVideo && !m_VideoFrameReady)
        {
            ogg_packet packet;
            if (ogg_stream_packetout(&c.theoraStream, &packet) <= 0)
                break;
            progressed = true;
            const bool decoded = theora_decode_packetin(&c.theoraState, &packet) == 0;
            // The time is taken even when decoding failed, but such a frame is never marked ready.
            // Before the clock starts the movie time is 0, so the first frame is not taken for a
            // late one.
            m_VideoFrameTime = theora_granule_time(&c.theoraState, c.theoraState.granulepos);
            if (decoded && GetMovieTime(audioPlaying) <= m_VideoFrameTime)
                m_VideoFrameReady = true;
        }
        // Data.
        if (!m_VideoFrameReady && (!m_AudioBufferReady || !audioPlaying) && m_ReadPosition >= m_DataSize)
        {
            m_EndOfData = true;
            return false;
        }
        // Reads at most one chunk per pass, and only while a track that is needed has nothing
        // ready, so the file is not pulled in ahead of playback.
        if ((m_HasVideo && !m_VideoFrameReady) || (m_HasAudio && audioPlaying && !m_AudioBufferReady))
        {
            if (ReadChunk())
            {
                progressed = true;
                while (ogg_sync_pageout(&c.sync, &c.page) > 0)
                {
                    QueuePage();
                    // New pages cancel an end noted in an earlier frame, when a download had not
                    // yet delivered more.
                    m_EndOfData = false;
                }
            }
        }
        // Presentation.
        if (m_ClockStarted)
        {
            // If the clip does not take the data, the buffer stays full and is offered again on a
            // later pass, so no sound is dropped.
            if (m_HasAudio && audioPlaying && m_AudioBufferReady && m_AudioClip != nullptr &&
                m_AudioClip->QueueAudioData(m_AudioBuffer, uint32_t(m_AudioBufferFill)))
            {
                m_AudioBufferFill = 0;
                m_AudioBufferReady = false;
                progressed = true;
            }
            // A frame that is not yet due stays pending, and the video loop above decodes no
            // further until it has been used.
            if (m_VideoFrameReady && GetMovieTime(audioPlaying) >= m_VideoFrameTime)
            {
                yuv_buffer yuv;
                if (m_Texture != nullptr && m_Texture->GetImageBuffer() != nullptr && theora_decode_YUVout(&c.theoraState, &yuv) == 0)
                {
                    YCbCr420Frame frame;
                    frame.y = yuv.y;
                    frame.u = yuv.u;
                    frame.v = yuv.v;
                    // The picture is cut out of the coded planes: a 21 by 13 picture at offset 4,
                    // 2 passes exactly those four numbers, along with strides that belong to the
                    // whole plane.
                    frame.width = int32_t(c.theoraInfo.frame_width);
                    frame.height = int32_t(c.theoraInfo.frame_height);
                    frame.yStride = yuv.y_stride;
                    frame.uvStride = yuv.uv_stride;
                    frame.offsetX = int32_t(c.theoraInfo.offset_x);
                    frame.offsetY = int32_t(c.theoraInfo.offset_y);
                    frame.uvStep = 1;
                    m_Texture->ConvertYCbCr420Frame(frame);
                }
                m_VideoFrameReady = false;
                shown = true;
            }
            // Stops once each active track has something waiting, since only the passing of time
            // can move it on. A shown frame also ends the call, so at most one picture is
            // converted per Update.
            if ((m_AudioBufferReady || !m_HasAudio || !audioPlaying) && (m_VideoFrameReady || !m_HasVideo))
                return shown;
            if (shown)
                return true;
        }
        // Clock start.
        if (!m_ClockStarted)
        {
            // The clock waits for the first frame and, if the channel plays, the first full sound
            // buffer, so that loading time does not count as movie time. A movie that is already
            // read to its end starts anyway. The next pass can then present the frame.
            if (((!m_HasVideo || m_VideoFrameReady) && (!m_HasAudio || !audioPlaying || m_AudioBufferReady)) || m_ReadPosition >= m_DataSize)
            {
                m_StartTime = MovieClockNow();
                m_LastMovieTime = 0.0;
                m_ClockStarted = true;
                progressed = true;
            }
        }
        if (!progressed)
            return shown;
    }
}

bool MoviePlayback::Update()
{
    if (!(m_HasVideo || m_HasAudio) || !m_Playing)
        return false;
    if (m_Stream != nullptr)
    {
        // The lock is held over the whole pump, which reads through m_Data. Pointer and size are
        // fetched again in each frame, because more data may have arrived.
        m_Stream->Lock();
        m_Data = m_Stream->GetData();
        m_DataSize = int32_t(std::min<uint32_t>(m_Stream->GetReceivedSize(), INT32_MAX));
    }
    // The pump also runs without a texture, so sound and time go on; the result is true only if
    // there is a picture buffer to upload.
    bool result = PumpDecoders() && m_Texture != nullptr && m_Texture->GetImageBuffer() != nullptr;
    bool end = m_EndOfData;
    if (m_Stream != nullptr)
    {
        m_Stream->Unlock();
        end = end && m_Stream->IsComplete();
    }
    if (!end)
        return result;
    // A loop leaves m_Playing and the channel as they are and only reloads the data, so the next
    // Update continues from the start.
    if (m_Loop)
        Rewind();
    else
    {
        m_Playing = false;
        StopChannelAndClearQueue();
    }
    return result;
}

// ---- transport ----

void MoviePlayback::StopChannelAndClearQueue()
{
    if (m_Channel.GetInstance() != nullptr)
    {
        // The channel is stopped and forgotten, so later playback with sound needs a new one
        // through SetAudioChannel.
        m_Channel->Stop();
        m_Channel = SoundChannel();
    }
    if (m_AudioClip != nullptr)
        m_AudioClip->ClearQueue();
}

void MoviePlayback::Play()
{
    m_Playing = true;
    // Only resumes a channel that exists; it does not create one. Without one the movie plays on
    // the game clock.
    if (m_AudioClip != nullptr && m_Channel.GetInstance() != nullptr)
    {
        m_Channel->m_Paused = false;
        m_Channel->UpdatePauseState();
    }
}

void MoviePlayback::Pause()
{
    m_Playing = false;
    if (m_Channel.GetInstance() != nullptr)
    {
        m_Channel->m_Paused = true;
        m_Channel->UpdatePauseState();
    }
}

void MoviePlayback::Stop()
{
    m_Playing = false;
    // Queued samples are removed before the rewind, so old sound is not heard when playback starts
    // again.
    StopChannelAndClearQueue();
    Rewind();
}

void MoviePlayback::Rewind()
{
    if (m_Loaded)
        Cleanup();
    if (m_Codec == nullptr)
        return;
    // Unread bytes of the old position must go, or their pages would come out before the file's
    // first one and upset the header scan.
    ogg_sync_reset(&m_Codec->sync);
    if (m_Stream != nullptr)
    {
        m_Stream->Lock();
        m_Data = m_Stream->GetData();
        m_DataSize = int32_t(std::min<uint32_t>(m_Stream->GetReceivedSize(), INT32_MAX));
        m_Stream->Unlock();
    }
    if (m_Data != nullptr)
        LoadMovieData(m_Data, m_DataSize);
    // Only a provisional start: a successful load has cleared m_ClockStarted, and the pump sets
    // the time again when the first data is ready.
    m_StartTime = MovieClockNow();
}

void MoviePlayback::SetLoop(bool loop)
{
    m_Loop = loop;
    if (m_Channel.GetInstance() != nullptr)
        m_Channel->SetLoop(loop);
}

void MoviePlayback::SetAudioChannel(const SoundChannel& channel)
{
    m_Channel = channel;
    // Passes on the loop flag, which may have been set while there was no channel to receive it.
    if (m_Channel.GetInstance() != nullptr)
        m_Channel->SetLoop(m_Loop);
}

void MoviePlayback::SetAudioClip(AudioClip* clip)
{
    // A clip left behind would keep pointing at this movie after it is gone.
    if (clip != m_AudioClip)
        DetachAudioClip();
    m_AudioClip = clip;
    if (clip != nullptr)
        clip->SetMoviePlayback(this);
}

void MoviePlayback::DetachAudioClip()
{
    // The clip may have been given to another playback since, and that newer link must not be cut.
    if (m_AudioClip != nullptr && m_AudioClip->PeekMoviePlayback() == this)
        m_AudioClip->SetMoviePlayback(nullptr);
    m_AudioClip = nullptr;
}
