// KavriAudioCheck: measures a raw mix as SDL's disk driver writes it (interleaved 32-bit floats of
// the machine's byte order), for the showcases' checks.
//   KavriAudioCheck <file> <rate> <channels> length
//       "length <seconds>"
//   KavriAudioCheck <file> <rate> <channels> onset <channel> <threshold>
//       "onset <seconds>" of the first sample at or above threshold in magnitude, or "onset none"
//   KavriAudioCheck <file> <rate> <channels> tone <channel> <Hz> <from seconds> <length seconds>
//       "tone <Hz> peak <Hz> level <dB>": the strongest frequency within 5 % of the one asked for
//       and the level of the asked one (peak amplitude, dB relative to full scale)
//   KavriAudioCheck <file> <rate> <channels> step <channel> <from seconds> <length seconds>
//       "step <largest difference between neighbouring samples>"
// Exit status 2 for bad arguments or an unreadable file.
#include "Tools/AudioCheck/AudioMeasure.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
int Usage(const char* why)
{
    std::fprintf(stderr, "KavriAudioCheck: %s\nusage: KavriAudioCheck <file> <rate> <channels> length | onset <channel> <threshold> | "
                         "tone <channel> <Hz> <from s> <length s> | step <channel> <from s> <length s>\n",
        why);
    return 2;
}

bool ReadNumber(const char* text, double low, double high, double& out)
{
    char* end = nullptr;
    errno = 0;
    const double value = std::strtod(text, &end);
    if (end == text || *end != '\0' || errno != 0 || !std::isfinite(value) || value < low || value > high)
        return false;
    out = value;
    return true;
}

bool ReadSamples(const char* path, std::vector<float>& samples)
{
    FILE* file = std::fopen(path, "rb");
    if (file == nullptr)
        return false;
    float block[4096];
    size_t got = 0;
    while ((got = std::fread(block, sizeof(float), 4096, file)) > 0)
        samples.insert(samples.end(), block, block + got);
    const bool ok = std::ferror(file) == 0;
    std::fclose(file);
    return ok;
}
}

int main(int argc, char** argv)
{
    if (argc < 5)
        return Usage("too few arguments");
    double rate = 0.0, channels = 0.0;
    if (!ReadNumber(argv[2], 1000.0, 384000.0, rate) || !ReadNumber(argv[3], 1.0, 8.0, channels) || channels != std::floor(channels))
        return Usage("the rate must be 1000..384000 Hz and the channels 1..8");
    std::vector<float> samples;
    if (!ReadSamples(argv[1], samples))
    {
        std::fprintf(stderr, "KavriAudioCheck: cannot read %s: %s\n", argv[1], std::strerror(errno));
        return 2;
    }
    const int channelCount = int(channels);
    const int sampleRate = int(rate);
    const size_t frames = samples.size() / size_t(channelCount);
    const std::string command = argv[4];
    if (command == "length" && argc == 5)
    {
        std::printf("length %.6f\n", double(frames) / rate);
        return 0;
    }
    double channel = 0.0;
    if (argc < 6 || !ReadNumber(argv[5], 0.0, channels - 1.0, channel) || channel != std::floor(channel))
        return Usage("expected a channel below the channel count");
    if (command == "onset" && argc == 7)
    {
        double threshold = 0.0;
        if (!ReadNumber(argv[6], 0.0, 1e6, threshold))
            return Usage("expected a threshold");
        const long onset = AudioMeasure::FirstOnset(samples, channelCount, int(channel), float(threshold));
        if (onset < 0)
            std::printf("onset none\n");
        else
            std::printf("onset %.6f\n", double(onset) / rate);
        return 0;
    }
    const int windowArgument = command == "tone" ? 7 : 6;
    double from = 0.0, length = 0.0;
    if (argc != windowArgument + 2 || !ReadNumber(argv[windowArgument], 0.0, 1e6, from) || !ReadNumber(argv[windowArgument + 1], 0.0, 1e6, length))
        return Usage("expected a window: from and length in seconds");
    const size_t first = size_t(from * rate);
    const size_t count = size_t(length * rate);
    if (first + count > frames || count < 16)
        return Usage("the window lies past the end of the file or is too short");
    if (command == "tone")
    {
        double frequency = 0.0;
        if (!ReadNumber(argv[6], 1.0, rate / 2.0, frequency))
            return Usage("expected a frequency below half the rate");
        const double peak = AudioMeasure::PeakFrequency(samples, channelCount, int(channel), first, count, sampleRate, frequency * 0.95,
            frequency * 1.05, frequency / 2000.0);
        const double amplitude = AudioMeasure::ToneAmplitude(samples, channelCount, int(channel), first, count, frequency, sampleRate);
        std::printf("tone %g peak %.3f level %.3f\n", frequency, peak, amplitude > 0.0 ? AudioMeasure::Decibels(amplitude) : -400.0);
        return 0;
    }
    if (command == "step")
    {
        std::printf("step %.6f\n", AudioMeasure::LargestStep(samples, channelCount, int(channel), first, count));
        return 0;
    }
    return Usage("unknown command");
}
