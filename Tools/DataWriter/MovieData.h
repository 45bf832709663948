// Movie test data made in code: Ogg files with a Theora video stream (libtheoraenc) of frames we
// make, an optional Vorbis sound track (libvorbisenc), and the comments the tests need.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One picture in Y'CbCr 4:2:0: width x height luma samples, ((width + 1) / 2) x ((height + 1) / 2)
// samples of each chroma plane, rows top-down.
struct MovieFrame
{
    std::vector<uint8_t> y, u, v;
};

struct MovieSettings
{
    int width = 32;
    int height = 32;
    // The picture's place in the coded frame (which rounds up to 16 around it).
    int offsetX = 0;
    int offsetY = 0;
    int fpsNumerator = 25;
    int fpsDenominator = 1;
    // 63 is the encoder's best; flat test pictures come back within a step or two.
    int quality = 63;
    // Comments of the Theora stream and of the Vorbis stream, "TAG=value".
    std::vector<std::string> theoraComments;
    std::vector<std::string> vorbisComments;
    // A second Theora stream (a copy of the first) after the first, for the tests that check it
    // is ignored.
    bool secondTheoraStream = false;
};

// A frame of one colour.
MovieFrame FlatMovieFrame(int width, int height, uint8_t y, uint8_t u, uint8_t v);

// The Ogg file. Without frames there is no video stream; with no audio (or 0 channels) no sound
// track. Empty when an encoder refuses the settings.
std::vector<uint8_t> EncodeOggMovie(const MovieSettings& settings, const std::vector<MovieFrame>& frames,
    const std::vector<float>& interleavedAudio = {}, int channels = 0, int rate = 0);
