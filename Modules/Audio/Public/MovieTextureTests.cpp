// Movie textures over movies our writer encodes: header parsing and its failures, colours through
// the decoder and the tables, the picture's size and place in the coded frame, the two clocks,
// looping and stopping, the sound track heard through an audio source, durations from comments,
// the stored form, and the readiness of a movie that is still downloading.
#include "Modules/Audio/Public/MovieTexture.h"

#include "Modules/Audio/AudioModule.h"
#include "Modules/Audio/Public/AudioClip.h"
#include "Modules/Audio/Public/AudioSourceTestSupport.h"
#include "Modules/Audio/Public/VideoTexturePass.h"
#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/RecordingGfxDeviceTestSupport.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Modules/KavriWebRequest/media/MemoryMovieDataStream.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Tools/DataWriter/MovieData.h"

#include <ogg/ogg.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

using namespace AudioTest;

namespace
{
class MovieTest : public AudioSourceTest
{
protected:
    void SetUp() override
    {
        AudioSourceTest::SetUp();
        Start();
    }

    MovieTexture* NewMovie(const std::vector<uint8_t>& bytes, AudioClip* clip = nullptr, bool loop = false)
    {
        MovieTexture* movie = static_cast<MovieTexture*>(
            ProduceObject(MovieTexture::GetTypeRecord(), MovieTexture::GetTypeRecord(), 0, kMemBaseObject, kCreateObjectDefault));
        m_Objects.push_back(movie);
        movie->SetMovieData(bytes.data(), bytes.size());
        if (clip != nullptr)
            movie->SetAudioClip(clip);
        movie->SetLoop(loop);
        movie->OnLoaded();
        return movie;
    }
    // A movie clip as the builder stores one: a run-time clip the movie fills.
    AudioClip* MovieClip()
    {
        AudioClip* clip = NewClip();
        clip->Reset();
        return clip;
    }
    // One player frame: the clock moves 1/50 s, audio updates, the movie decodes.
    void PlayerFrame(MovieTexture* movie, unsigned blocks = 0, std::vector<float>* mix = nullptr)
    {
        const std::vector<float> out = FrameThenMix(blocks);
        movie->Update();
        if (mix != nullptr)
            mix->insert(mix->end(), out.begin(), out.end());
    }
    static std::array<uint8_t, 4> Centre(const MovieTexture* movie)
    {
        std::array<uint8_t, 4> p;
        const uint8_t* bytes = reinterpret_cast<const uint8_t*>(movie->GetImageBuffer());
        const size_t at = (size_t(movie->GetHeight() / 2) * size_t(movie->GetWidth()) + size_t(movie->GetWidth() / 2)) * 4;
        std::memcpy(p.data(), bytes + at, 4);
        return p;
    }
    static std::array<uint8_t, 4> PixelAt(const MovieTexture* movie, int x, int y)
    {
        std::array<uint8_t, 4> p;
        std::memcpy(p.data(), reinterpret_cast<const uint8_t*>(movie->GetImageBuffer()) + (size_t(y) * size_t(movie->GetWidth()) + size_t(x)) * 4, 4);
        return p;
    }
    static std::vector<MovieFrame> Flat(int count, int width, int height, uint8_t y, uint8_t u, uint8_t v)
    {
        return std::vector<MovieFrame>(size_t(count), FlatMovieFrame(width, height, y, u, v));
    }
    static std::array<int, 3> TableColour(int y, int u, int v)
    {
        const VideoYUVTables& t = GetVideoYUVTables();
        const uint8_t* c = t.Clamp();
        return {c[t.luma[y] + t.redFromV[v]], c[t.luma[y] - t.greenFromU[u] - t.greenFromV[v]], c[t.luma[y] + t.blueFromU[u]]};
    }
};

bool Near(const std::array<uint8_t, 4>& pixel, const std::array<int, 3>& rgb, int tolerance)
{
    for (int i = 0; i < 3; ++i)
        if (std::abs(int(pixel[size_t(i)]) - rgb[size_t(i)]) > tolerance)
            return false;
    return true;
}

std::string Show(const std::array<uint8_t, 4>& p)
{
    return std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]) + "," + std::to_string(p[3]);
}
}

TEST_F(MovieTest, FlatColoursComeOutAsTheTablesGiveThem)
{
    struct Case
    {
        uint8_t y, u, v;
    } kCases[] = {{16, 128, 128}, {128, 128, 128}, {235, 128, 128}, {81, 90, 240}, {145, 54, 34}};
    for (const Case& c : kCases)
    {
        MovieTexture* movie = NewMovie(EncodeOggMovie(MovieSettings(), Flat(10, 32, 32, c.y, c.u, c.v)));
        ASSERT_TRUE(movie->GetPlayback().HasVideo());
        EXPECT_FALSE(movie->GetPlayback().HasAudio());
        EXPECT_EQ(0, movie->GetPlayback().GetAudioBufferSize());
        EXPECT_EQ(32, movie->GetWidth());
        ASSERT_NE(nullptr, movie->GetImageBuffer());
        EXPECT_EQ(size_t(32) * 33 * 4, movie->GetAllocatedBytes());
        EXPECT_EQ((std::array<uint8_t, 4>{0, 0, 0, 255}), Centre(movie)) << "a new movie buffer is opaque black";
        movie->Play();
        EXPECT_TRUE(movie->IsPlaying());
        for (int i = 0; i < 5; ++i)
            PlayerFrame(movie);
        EXPECT_TRUE(Near(Centre(movie), TableColour(c.y, c.u, c.v), 2)) << Show(Centre(movie)) << " for " << int(c.y) << " " << int(c.u) << " " << int(c.v);
        EXPECT_EQ(255, Centre(movie)[3]);
    }
}

// A 21 x 13 picture at (4, 2) of a 32 x 16 coded frame: top rows bright, bottom rows dark. The
// texture takes the picture's size; the coded frame's border (black) must not show.
TEST_F(MovieTest, ThePictureSizeAndOffsetsAreUsedNotTheCodedFrame)
{
    MovieSettings settings;
    settings.width = 21;
    settings.height = 13;
    settings.offsetX = 4;
    settings.offsetY = 2;
    MovieFrame frame = FlatMovieFrame(21, 13, 200, 128, 128);
    for (int row = 7; row < 13; ++row)
        for (int col = 0; col < 21; ++col)
            frame.y[size_t(row) * 21 + size_t(col)] = 60;
    MovieTexture* movie = NewMovie(EncodeOggMovie(settings, std::vector<MovieFrame>(6, frame)));
    ASSERT_TRUE(movie->GetPlayback().HasVideo());
    EXPECT_EQ(21, movie->GetWidth());
    EXPECT_EQ(13, movie->GetHeight());
    movie->Play();
    for (int i = 0; i < 5; ++i)
        PlayerFrame(movie);
    const std::array<int, 3> bright = TableColour(200, 128, 128), dark = TableColour(60, 128, 128);
    // Buffer rows are bottom-up: row 12 is the picture's top row.
    for (int x : {0, 10, 20})
    {
        EXPECT_TRUE(Near(PixelAt(movie, x, 12), bright, 12)) << "top row, x " << x << ": " << Show(PixelAt(movie, x, 12));
        EXPECT_TRUE(Near(PixelAt(movie, x, 0), dark, 12)) << "bottom row, x " << x << ": " << Show(PixelAt(movie, x, 0));
    }
}

TEST_F(MovieTest, BadMovieDataIsRefusedWithItsMessage)
{
    const std::vector<uint8_t> good = EncodeOggMovie(MovieSettings(), Flat(4, 32, 32, 128, 128, 128));
    ASSERT_FALSE(good.empty());
    std::vector<uint8_t> truncated(good.begin(), good.begin() + 120);
    std::vector<uint8_t> junk(5000, 0x5A);
    struct Case
    {
        const char* name;
        const std::vector<uint8_t>* bytes;
    } kCases[] = {
        {"truncated in the headers", &truncated},
        {"not an Ogg file", &junk},
    };
    {
        MoviePlayback playback;
        LogTestCapture log;
        EXPECT_FALSE(playback.LoadMovieData(nullptr, 10));
        EXPECT_NE(std::string::npos, log.AllPrinted().find(kMovieNullDataError));
        EXPECT_FALSE(playback.IsLoaded());
    }
    for (const Case& c : kCases)
    {
        MoviePlayback playback;
        testing::internal::CaptureStderr();
        EXPECT_FALSE(playback.LoadMovieData(c.bytes->data(), int32_t(c.bytes->size()))) << c.name;
        testing::internal::GetCapturedStderr();
        EXPECT_FALSE(playback.IsLoaded()) << c.name;
        EXPECT_FALSE(playback.HasVideo() || playback.HasAudio()) << c.name;
    }
    {
        // With sound, the Theora headers after its first page left out: the search ends past the
        // first pages at a sound page and runs out of data still missing two Theora headers.
        const std::vector<uint8_t> withSound = EncodeOggMovie(MovieSettings(), Flat(4, 32, 32, 128, 128, 128), SynthesizeTone(440.0, 0.2, 44100, 1, 0.3f), 1, 44100);
        std::vector<size_t> pages;
        for (size_t i = 0; i + 27 <= withSound.size(); ++i)
            if (std::memcmp(&withSound[i], "OggS", 4) == 0)
                pages.push_back(i);
        pages.push_back(withSound.size());
        ASSERT_GT(pages.size(), 4u);
        const auto serialAt = [&](size_t at) { return uint32_t(withSound[at + 14]) | uint32_t(withSound[at + 15]) << 8 | uint32_t(withSound[at + 16]) << 16 | uint32_t(withSound[at + 17]) << 24; };
        std::vector<uint8_t> cut(withSound.begin(), withSound.begin() + long(pages[2]));
        for (size_t p = 2; p + 1 < pages.size(); ++p)
            if (serialAt(pages[p]) == serialAt(pages[1]))
            {
                cut.insert(cut.end(), withSound.begin() + long(pages[p]), withSound.begin() + long(pages[p + 1]));
                break;
            }
        MoviePlayback playback;
        testing::internal::CaptureStderr();
        EXPECT_FALSE(playback.LoadMovieData(cut.data(), int32_t(cut.size())));
        EXPECT_NE(std::string::npos, testing::internal::GetCapturedStderr().find(kMovieEndOfFileError));
        EXPECT_FALSE(playback.IsLoaded());
    }
    // A movie texture over bad data plays nothing and stays usable.
    MovieTexture* movie = NewMovie(junk);
    movie->Play();
    EXPECT_FALSE(movie->IsPlaying());
    EXPECT_FALSE(movie->ReadyToPlay());
}

TEST_F(MovieTest, ABrokenTheoraHeaderIsReportedOnTheConsole)
{
    MovieSettings settings;
    settings.theoraComments = {"MARK=aaaaaaaaaaaaaaaa"};
    std::vector<uint8_t> bytes = EncodeOggMovie(settings, Flat(4, 32, 32, 128, 128, 128));
    // Damage the comment header's vendor length inside its page and mend the page checksum, so
    // that only the Theora layer can notice.
    const std::string mark = "MARK=aaaa";
    auto at = std::search(bytes.begin(), bytes.end(), mark.begin(), mark.end());
    ASSERT_NE(bytes.end(), at);
    // The tag's length field precedes it: claim far more bytes than the packet holds.
    *(at - 4) = 0xFF;
    *(at - 3) = 0xFF;
    // Find the page that holds it and recompute its checksum.
    size_t page = size_t(at - bytes.begin());
    while (page > 0 && !(bytes[page] == 'O' && bytes[page + 1] == 'g' && bytes[page + 2] == 'g' && bytes[page + 3] == 'S'))
        --page;
    ogg_page view;
    view.header = &bytes[page];
    view.header_len = 27 + bytes[page + 26];
    long body = 0;
    for (int i = 0; i < bytes[page + 26]; ++i)
        body += bytes[page + 27 + size_t(i)];
    view.body = &bytes[page + size_t(view.header_len)];
    view.body_len = body;
    ogg_page_checksum_set(&view);
    MoviePlayback playback;
    LogTestCapture log;
    EXPECT_FALSE(playback.LoadMovieData(bytes.data(), int32_t(bytes.size())));
    EXPECT_NE(std::string::npos, log.AllPrinted().find("Error parsing Theora stream headers; corrupt stream?"));
    EXPECT_FALSE(playback.IsLoaded());
}

TEST_F(MovieTest, DurationComesFromTheCommentsTheVorbisOneWinning)
{
    const std::vector<float> tone = SynthesizeTone(440.0, 0.3, 44100, 1, 0.3f);
    struct Case
    {
        std::vector<std::string> theora, vorbis;
        bool withSound;
        float duration;
    } kCases[] = {
        {{}, {}, true, -1.0f},
        {{"DURATION=3.5"}, {}, true, 3.5f},
        {{"DURATION=3.5"}, {"DURATION=12.5"}, true, 12.5f},
        {{}, {"duration=12.5"}, true, -1.0f},
        {{}, {"ARTIST=x", "DURATION=12.5", "DURATION=7"}, true, 12.5f},
        {{"DURATION=2.25"}, {}, false, 2.25f},
    };
    for (const Case& c : kCases)
    {
        MovieSettings settings;
        settings.theoraComments = c.theora;
        settings.vorbisComments = c.vorbis;
        const std::vector<uint8_t> bytes =
            c.withSound ? EncodeOggMovie(settings, Flat(3, 32, 32, 128, 128, 128), tone, 1, 44100) : EncodeOggMovie(settings, Flat(3, 32, 32, 128, 128, 128));
        MoviePlayback playback;
        ASSERT_TRUE(playback.LoadMovieData(bytes.data(), int32_t(bytes.size())));
        EXPECT_EQ(c.withSound, playback.HasAudio());
        EXPECT_FLOAT_EQ(c.duration, playback.GetMovieDuration()) << (c.vorbis.empty() ? "" : c.vorbis[0]);
    }
}

TEST_F(MovieTest, TheAudioBufferHoldsWholeFramesAndSamplesConvertWithClamping)
{
    struct SizeCase
    {
        int channels, bytes;
    } kSizes[] = {{0, 0}, {1, 16384}, {2, 16384}, {3, 16380}, {6, 16380}, {7, 16380}};
    for (const SizeCase& c : kSizes)
        EXPECT_EQ(c.bytes, MoviePlayback::AudioBufferSizeFor(c.channels)) << c.channels;
    struct SampleCase
    {
        float in;
        int16_t out;
    } kSamples[] = {{1.0f, 32767}, {-1.0f, -32767}, {0.0f, 0}, {0.5f, 16384}, {2.0f, 32767}, {-2.0f, -32768}, {std::numeric_limits<float>::quiet_NaN(), 0}};
    for (const SampleCase& c : kSamples)
        EXPECT_EQ(c.out, MoviePlayback::FloatToPCM16(c.in)) << c.in;
    // A real three-channel sound track.
    const std::vector<uint8_t> bytes = EncodeOggMovie(MovieSettings(), {}, SynthesizeTone(300.0, 0.2, 44100, 3, 0.2f), 3, 44100);
    MoviePlayback playback;
    ASSERT_TRUE(playback.LoadMovieData(bytes.data(), int32_t(bytes.size())));
    EXPECT_EQ(3, playback.GetAudioChannelCount());
    EXPECT_EQ(16380, playback.GetAudioBufferSize());
}

TEST_F(MovieTest, TheGameClockAdvancesAtMostATenthOfASecondPerQuery)
{
    MovieTexture* movie = NewMovie(EncodeOggMovie(MovieSettings(), Flat(50, 32, 32, 128, 128, 128)));
    movie->Play();
    PlayerFrame(movie);
    PlayerFrame(movie);
    MoviePlayback& playback = movie->GetPlayback();
    // Real time drives the game clock while no capture rate is set.
    m_Time->SetCaptureFrameRate(0);
    struct Case
    {
        double step, advance;
    } kCases[] = {{0.05, 0.05}, {2.0, 0.1}, {0.0, 0.0}, {-1.0, 0.1}, {0.02, 0.02}};
    double last = playback.GetMovieTime(false);
    for (const Case& c : kCases)
    {
        const double start = playback.GetStartTime();
        s_TestNow += c.step;
        const double now = playback.GetMovieTime(false);
        EXPECT_NEAR(c.advance, now - last, 1e-9) << "step " << c.step;
        if (c.advance != c.step)
        {
            EXPECT_NEAR(c.step - c.advance, playback.GetStartTime() - start, 1e-9) << "the start time absorbs the rest";
        }
        last = now;
    }
}

TEST_F(MovieTest, AtTheEndAMovieStopsOrLoopsAsAsked)
{
    // Five frames at 25 per second: 0.2 s of movie.
    const std::vector<uint8_t> bytes = EncodeOggMovie(MovieSettings(), Flat(5, 32, 32, 235, 128, 128));
    for (bool loop : {false, true})
    {
        MovieTexture* movie = NewMovie(bytes, nullptr, loop);
        movie->Play();
        int uploads = 0;
        for (int i = 0; i < 60; ++i)
        {
            movie->SetDidUpdateThisFrame(false);
            PlayerFrame(movie);
            uploads += movie->GetDidUpdateThisFrame() ? 1 : 0;
        }
        EXPECT_EQ(loop, movie->IsPlaying()) << (loop ? "looping" : "not looping");
        if (loop)
        {
            EXPECT_GT(uploads, 10) << "a looping movie keeps showing frames";
        }
        else
        {
            EXPECT_LE(uploads, 6) << "a stopped movie shows no more frames";
        }
        movie->Stop();
        EXPECT_FALSE(movie->IsPlaying());
        EXPECT_TRUE(movie->GetPlayback().IsLoaded()) << "stopping rewinds to a loaded movie";
    }
}

TEST_F(MovieTest, ASecondTheoraStreamIsIgnored)
{
    MovieSettings settings;
    settings.secondTheoraStream = true;
    MovieTexture* movie = NewMovie(EncodeOggMovie(settings, Flat(6, 32, 32, 235, 128, 128)));
    ASSERT_TRUE(movie->GetPlayback().HasVideo());
    movie->Play();
    for (int i = 0; i < 5; ++i)
        PlayerFrame(movie);
    EXPECT_TRUE(Near(Centre(movie), TableColour(235, 128, 128), 2)) << Show(Centre(movie));
}

// The sound track reaches the mix through the movie's clip on an audio source, while the
// picture keeps coming; a Vorbis-only movie has no pixel buffer.
TEST_F(MovieTest, TheSoundTrackIsHeardThroughAnAudioSource)
{
    const std::vector<float> tone = SynthesizeTone(440.0, 2.0, kRate, 1, 0.5f);
    struct Case
    {
        bool withVideo;
    } kCases[] = {{true}, {false}};
    for (const Case& c : kCases)
    {
        const std::vector<uint8_t> bytes = EncodeOggMovie(MovieSettings(), c.withVideo ? Flat(50, 32, 32, 128, 128, 128) : std::vector<MovieFrame>(), tone, 1, kRate);
        AudioClip* clip = MovieClip();
        MovieTexture* movie = NewMovie(bytes, clip);
        ASSERT_TRUE(movie->GetPlayback().HasAudio());
        EXPECT_EQ(c.withVideo, movie->GetImageBuffer() != nullptr);
        AudioSource* source = AddSource(MakeObject("movie sound"), clip);
        source->SetSpatialBlend(0.0f);
        movie->Play();
        source->Play(0.0);
        std::vector<float> mix;
        for (int i = 0; i < 60; ++i)
            PlayerFrame(movie, 1, &mix);
        const int channels = OutputChannels();
        const size_t frames = mix.size() / size_t(channels);
        ASSERT_GT(frames, size_t(kBlock) * 40);
        // The last half of the mix: the tone at its level (0.5 / sqrt 2), whatever the start-up delay.
        const double rms = AudioMeasure::RootMeanSquare(mix, channels, 0, frames / 2, frames / 2);
        EXPECT_NEAR(0.3536, rms, 0.05) << (c.withVideo ? "with video" : "sound only");
        if (c.withVideo)
        {
            EXPECT_TRUE(Near(Centre(movie), TableColour(128, 128, 128), 2)) << Show(Centre(movie));
        }
        source->Stop(true);
        movie->Stop();
    }
}

TEST_F(MovieTest, TheStoredFormRoundTripsItsFields)
{
    const std::vector<uint8_t> bytes = EncodeOggMovie(MovieSettings(), Flat(3, 32, 32, 128, 128, 128));
    MovieTexture* movie = NewMovie(bytes, nullptr, true);
    movie->SetStoredColorSpace(1);
    const std::vector<uint8_t> file = FileOfObject(*movie);
    MovieTexture* read = static_cast<MovieTexture*>(
        ProduceObject(MovieTexture::GetTypeRecord(), MovieTexture::GetTypeRecord(), 0, kMemBaseObject, kCreateObjectDefault));
    m_Objects.push_back(read);
    ReadStoredObject(file, *read);
    EXPECT_TRUE(read->GetLoop());
    EXPECT_TRUE(read->GetPlayback().GetLoop()) << "the loop flag reaches the playback";
    EXPECT_EQ(1, read->GetColorSpace());
    ASSERT_EQ(bytes.size(), read->GetMovieData().size());
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), read->GetMovieData().begin()));
    read->OnLoaded();
    EXPECT_TRUE(read->GetPlayback().HasVideo());
}

// A download is ready once the remaining time is below 1.1 x the duration; without progress or a
// bit rate no estimate exists and it stays not ready.
TEST_F(MovieTest, AStreamedMovieIsReadyWhenTheRestArrivesInTime)
{
    MovieSettings settings;
    settings.theoraComments = {"DURATION=2"};
    // A noisy picture, so that the file is large enough to stream.
    std::vector<MovieFrame> frames;
    uint32_t seed = 1;
    for (int i = 0; i < 50; ++i)
    {
        MovieFrame f = FlatMovieFrame(64, 64, 128, 128, 128);
        for (uint8_t& y : f.y)
            y = uint8_t(16 + ((seed = seed * 1664525u + 1013904223u) >> 24) % 200);
        frames.push_back(f);
    }
    const std::vector<uint8_t> bytes = EncodeOggMovie(settings, frames);
    ASSERT_GT(bytes.size(), size_t(40000));

    struct Case
    {
        const char* name;
        uint32_t expected;
        size_t received;
        double seconds;
        bool loads, ready;
    } kCases[] = {
        {"too few bytes to load", uint32_t(bytes.size()), 10000, 1.0, false, false},
        {"half in one second: one second left of two", uint32_t(bytes.size()), bytes.size() / 2, 1.0, true, true},
        {"a tenth in ten seconds: ninety left", uint32_t(bytes.size()), bytes.size() / 10 + 16384, 10.0, true, false},
        {"size unknown: no progress", 0, 20000, 1.0, true, true},
    };
    for (const Case& c : kCases)
    {
        MemoryMovieDataStream* stream = MemoryMovieDataStream::Create(c.expected);
        stream->Append(bytes.data(), c.received);
        stream->SetSecondsSinceStart(c.seconds);
        MovieTexture* movie = static_cast<MovieTexture*>(
            ProduceObject(MovieTexture::GetTypeRecord(), MovieTexture::GetTypeRecord(), 0, kMemBaseObject, kCreateObjectDefault));
        m_Objects.push_back(movie);
        movie->SetMovieStream(stream);
        stream->Release();
        if (AudioClip* clip = movie->GetAudioClip())
            m_Objects.push_back(clip);
        movie->OnLoaded();
        EXPECT_EQ(c.loads, movie->GetPlayback().HasVideo()) << c.name;
        EXPECT_EQ(c.ready, movie->ReadyToPlay()) << c.name;
    }

    // No comment and no progress: the duration cannot be estimated, so the movie is not ready.
    const std::vector<uint8_t> plain = EncodeOggMovie(MovieSettings(), frames);
    MemoryMovieDataStream* stream = MemoryMovieDataStream::Create(0);
    stream->Append(plain.data(), plain.size() / 2);
    MovieTexture* movie = static_cast<MovieTexture*>(
        ProduceObject(MovieTexture::GetTypeRecord(), MovieTexture::GetTypeRecord(), 0, kMemBaseObject, kCreateObjectDefault));
    m_Objects.push_back(movie);
    movie->SetMovieStream(stream);
    if (AudioClip* clip = movie->GetAudioClip())
        m_Objects.push_back(clip);
    movie->OnLoaded();
    EXPECT_FALSE(movie->ReadyToPlay());
    EXPECT_LT(movie->GetPlayback().GetMovieDuration(), 0.0f);
    // Once the size is known the estimate works from the bit rate.
    stream->Finish();
    EXPECT_TRUE(movie->ReadyToPlay());
    stream->Release();
}

// The per-frame pass: a playing movie decodes and uploads, a stopped one only has its flag
// cleared; the player-loop hook skips the pass while the world does not update or the device is
// lost, leaving the flags as they were.
TEST_F(MovieTest, TheVideoTexturePassDrivesPlayingMoviesWhileTheDeviceIsUsable)
{
    RecordingGfxDevice device;
    SetGfxDevice(&device);
    const std::vector<uint8_t> bytes = EncodeOggMovie(MovieSettings(), Flat(25, 32, 32, 235, 128, 128));
    MovieTexture* playing = NewMovie(bytes);
    MovieTexture* stopped = NewMovie(bytes);
    playing->Play();
    struct Case
    {
        bool worldUpdating, validDevice, passRuns;
    } kCases[] = {{true, true, true}, {false, true, false}, {true, false, false}};
    for (const Case& c : kCases)
    {
        SetIsWorldUpdating(c.worldUpdating);
        device.validState = c.validDevice;
        stopped->SetDidUpdateThisFrame(true);
        int uploads = 0;
        for (int i = 0; i < 10; ++i)
        {
            s_TestNow += 0.02;
            m_Time->Update();
            playing->SetDidUpdateThisFrame(false);
            VideoTexturesPlayerLoopHook();
            uploads += playing->GetDidUpdateThisFrame() ? 1 : 0;
        }
        EXPECT_EQ(c.passRuns, uploads > 0) << c.worldUpdating << c.validDevice;
        EXPECT_EQ(!c.passRuns, stopped->GetDidUpdateThisFrame()) << c.worldUpdating << c.validDevice;
    }
    SetIsWorldUpdating(true);
    device.validState = true;
    // At quit every movie stops and its device texture is made again.
    device.ClearLog();
    StopVideoTextures();
    EXPECT_FALSE(playing->IsPlaying());
    EXPECT_FALSE(device.calls.empty());
    PauseVideoTextures();
    EXPECT_FALSE(playing->IsPlaying());
    SetIsWorldUpdating(false);
    SetGfxDevice(nullptr);
}

// A download handed to the module becomes a movie of its own: listed, its sound track a new clip,
// and playable once the whole file is there, even a file shorter than one read chunk.
TEST_F(MovieTest, AStreamHandedToTheModuleBecomesAListedMovieWithItsOwnClip)
{
    const std::vector<uint8_t> bytes = EncodeOggMovie(MovieSettings(), Flat(10, 32, 32, 235, 128, 128));
    ASSERT_LT(bytes.size(), size_t(MoviePlayback::kAudioBufferBytes));
    MemoryMovieDataStream* stream = MemoryMovieDataStream::Create(uint32_t(bytes.size()));
    stream->Append(bytes.data(), bytes.size());
    stream->Finish();
    AudioModule module;
    Object* made = module.CreateMovieTextureFromStream(stream);
    ASSERT_NE(nullptr, made);
    ASSERT_TRUE(made->Is<MovieTexture>());
    MovieTexture* movie = static_cast<MovieTexture*>(made);
    m_Objects.push_back(movie);
    ASSERT_NE(nullptr, movie->GetAudioClip());
    m_Objects.push_back(movie->GetAudioClip());
    EXPECT_EQ(stream, movie->GetMovieStream());
    const dynamic_array<BaseVideoTexture*>& live = BaseVideoTexture::GetVideoTextures();
    EXPECT_NE(live.end(), std::find(live.begin(), live.end(), movie));
    EXPECT_TRUE(movie->ReadyToPlay());
    EXPECT_EQ(32, movie->GetWidth());
    // The notifications around rendering reach every live texture and change nothing.
    movie->Play();
    module.NotifyVideoTexturesBeforeRender();
    module.NotifyVideoTexturesAfterRender();
    EXPECT_TRUE(movie->IsPlaying());
    stream->Release();

    // A finished download of nothing (an empty chunk with no bytes behind it) is never ready.
    MemoryMovieDataStream* empty = MemoryMovieDataStream::Create(0);
    empty->Append(nullptr, 0);
    empty->Finish();
    EXPECT_EQ(0u, empty->GetReceivedSize());
    Object* nothing = module.CreateMovieTextureFromStream(empty);
    ASSERT_NE(nullptr, nothing);
    MovieTexture* blank = static_cast<MovieTexture*>(nothing);
    m_Objects.push_back(blank);
    if (AudioClip* clip = blank->GetAudioClip())
        m_Objects.push_back(clip);
    EXPECT_FALSE(blank->ReadyToPlay());
    EXPECT_FALSE(blank->GetPlayback().HasVideo());
    empty->Release();
}
