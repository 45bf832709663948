// The seed corpus of the movie fuzzer (MovieDataFuzz.cpp), made by our own writer: a picture-only
// movie, one with an odd picture placed inside its coded frame, one with a sound track and
// comments, and a sound-only one; each loads back with what was encoded. With
// KAVRI_WRITE_FUZZ_SEEDS set to the Modules/Audio/Public folder, the test also writes them to
// FuzzCorpus/MovieData/ there.
#include "Modules/Audio/Public/AudioSourceTestSupport.h"
#include "Modules/Audio/Public/MoviePlayback.h"
#include "Tools/DataWriter/MovieData.h"

#include <cstdlib>
#include <string>

using namespace AudioTest;

TEST(MovieDataFuzzSeeds, SeedsLoadBackWhatWasEncoded)
{
    const char* folder = std::getenv("KAVRI_WRITE_FUZZ_SEEDS");
    MovieSettings odd;
    odd.width = 21;
    odd.height = 13;
    odd.offsetX = 4;
    odd.offsetY = 2;
    MovieSettings comments;
    comments.theoraComments = {"DURATION=0.25"};
    comments.vorbisComments = {"DURATION=0.25", "TITLE=seed"};
    const std::vector<float> tone = SynthesizeTone(440.0, 0.25, 22050, 2, 0.4f);
    struct Seed
    {
        const char* name;
        std::vector<uint8_t> bytes;
        int width, height, channels;
    } kSeeds[] = {
        {"picture", EncodeOggMovie(MovieSettings(), std::vector<MovieFrame>(4, FlatMovieFrame(32, 32, 128, 90, 200))), 32, 32, 0},
        {"odd-picture", EncodeOggMovie(odd, std::vector<MovieFrame>(3, FlatMovieFrame(21, 13, 200, 128, 128))), 21, 13, 0},
        {"picture-and-sound", EncodeOggMovie(comments, std::vector<MovieFrame>(6, FlatMovieFrame(32, 32, 60, 128, 128)), tone, 2, 22050), 32, 32, 2},
        {"sound", EncodeOggMovie(MovieSettings(), {}, tone, 2, 22050), 0, 0, 2},
    };
    for (const Seed& seed : kSeeds)
    {
        SCOPED_TRACE(seed.name);
        ASSERT_FALSE(seed.bytes.empty());
        MoviePlayback playback;
        EXPECT_TRUE(playback.LoadMovieData(seed.bytes.data(), int32_t(seed.bytes.size())));
        EXPECT_EQ(seed.width, playback.GetMovieWidth());
        EXPECT_EQ(seed.height, playback.GetMovieHeight());
        EXPECT_EQ(seed.channels, playback.GetAudioChannelCount());
        if (folder != nullptr)
        {
            EXPECT_TRUE(WriteBytesToFile(std::string(folder) + "/FuzzCorpus/MovieData/" + seed.name, seed.bytes));
        }
    }
}
