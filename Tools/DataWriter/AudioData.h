// Audio test data made in code: tones, clicks and silence with the same bytes on both builds, WAV
// files in every PCM layout, and Ogg Vorbis through libvorbisenc.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum class WavSampleFormat
{
    kPCM8,
    kPCM16,
    kPCM24,
    kPCM32,
    kFloat,
};

// A sine of the given frequency in every channel, interleaved; the sine is our own polynomial so
// that the i386 and the x86-64 build make the same samples.
std::vector<float> SynthesizeTone(double frequency, double seconds, int rate, int channels, float amplitude);
// Silence with a click (one full-scale sample, then clickLength samples fading out) every period
// seconds, starting at the first sample.
std::vector<float> SynthesizeClicks(double period, double seconds, int rate, int channels, int clickLength = 16);
// sin(x) for any finite x, from the same operations on both builds.
double PortableSine(double x);

// A complete WAV file. Samples are clamped to [-1, 1] and rounded to the nearest step.
std::vector<uint8_t> EncodeWav(const std::vector<float>& interleaved, int channels, int rate, WavSampleFormat format);
// The sample values as the WAV stores them, read back to floats (what a decoder must give).
std::vector<float> QuantizeLikeWav(const std::vector<float>& interleaved, WavSampleFormat format);

// A complete Ogg Vorbis file (variable bit rate at quality -0.1 to 1); empty when the encoder
// refuses the layout. The serial number of the stream makes the bytes repeatable.
// comments: "TAG=value" texts of the stream's comment header.
std::vector<uint8_t> EncodeOggVorbis(const std::vector<float>& interleaved, int channels, int rate, float quality = 0.4f, int serial = 1,
    const std::vector<std::string>& comments = {});

bool WriteBytesToFile(const std::string& path, const std::vector<uint8_t>& bytes);
