// Measurements of mixed sound, shared by the audio tests and the showcases' checker: where sound
// starts, its level, the level of one tone (Goertzel over a Hann window), the strongest frequency
// in a band, the balance of two channels and the largest step between neighbouring samples.
// Samples are interleaved floats; first and count are frames.
#pragma once

#include <cmath>
#include <cstddef>
#include <vector>

namespace AudioMeasure
{
// The first frame whose sample in channel reaches threshold in magnitude; -1 when none.
inline long FirstOnset(const std::vector<float>& samples, int channels, int channel, float threshold, size_t first = 0)
{
    for (size_t i = first * size_t(channels) + size_t(channel); i < samples.size(); i += size_t(channels))
        if (std::fabs(samples[i]) >= threshold)
            return long(i / size_t(channels));
    return -1;
}

inline double RootMeanSquare(const std::vector<float>& samples, int channels, int channel, size_t first, size_t count)
{
    double sum = 0.0;
    size_t used = 0;
    for (size_t f = first; f < first + count && f * size_t(channels) + size_t(channel) < samples.size(); ++f, ++used)
    {
        const double value = samples[f * size_t(channels) + size_t(channel)];
        sum += value * value;
    }
    return used != 0 ? std::sqrt(sum / double(used)) : 0.0;
}

// 20 log10 of a ratio of levels; -inf for 0.
inline double Decibels(double ratio)
{
    return 20.0 * std::log10(ratio);
}

// The peak amplitude of the sinusoid of frequency Hz in channel.
inline double ToneAmplitude(const std::vector<float>& samples, int channels, int channel, size_t first, size_t count, double frequency, int rate)
{
    const double pi = 3.14159265358979323846;
    const double omega = 2.0 * pi * frequency / double(rate);
    const double coefficient = 2.0 * std::cos(omega);
    double previous = 0.0;
    double beforePrevious = 0.0;
    double windowSum = 0.0;
    size_t used = 0;
    for (size_t f = first; f < first + count && f * size_t(channels) + size_t(channel) < samples.size(); ++f)
        ++used;
    for (size_t n = 0; n < used; ++n)
    {
        const double window = used > 1 ? 0.5 - 0.5 * std::cos(2.0 * pi * double(n) / double(used - 1)) : 1.0;
        windowSum += window;
        const double value = samples[(first + n) * size_t(channels) + size_t(channel)] * window;
        const double current = value + coefficient * previous - beforePrevious;
        beforePrevious = previous;
        previous = current;
    }
    if (windowSum == 0.0)
        return 0.0;
    const double real = previous - beforePrevious * std::cos(omega);
    const double imaginary = beforePrevious * std::sin(omega);
    return 2.0 * std::sqrt(real * real + imaginary * imaginary) / windowSum;
}

// The frequency in [low, high] (steps of step Hz) with the largest tone amplitude.
inline double PeakFrequency(const std::vector<float>& samples, int channels, int channel, size_t first, size_t count, int rate, double low, double high,
    double step = 0.5)
{
    double best = low;
    double bestAmplitude = -1.0;
    for (double frequency = low; frequency <= high; frequency += step)
    {
        const double amplitude = ToneAmplitude(samples, channels, channel, first, count, frequency, rate);
        if (amplitude > bestAmplitude)
        {
            bestAmplitude = amplitude;
            best = frequency;
        }
    }
    return best;
}

// The level of channel a over channel b in decibels.
inline double Balance(const std::vector<float>& samples, int channels, int a, int b, size_t first, size_t count)
{
    return Decibels(RootMeanSquare(samples, channels, a, first, count) / RootMeanSquare(samples, channels, b, first, count));
}

// The largest difference between neighbouring samples of channel.
inline double LargestStep(const std::vector<float>& samples, int channels, int channel, size_t first, size_t count)
{
    double largest = 0.0;
    for (size_t f = first + 1; f < first + count && f * size_t(channels) + size_t(channel) < samples.size(); ++f)
    {
        const double step = std::fabs(double(samples[f * size_t(channels) + size_t(channel)]) - double(samples[(f - 1) * size_t(channels) + size_t(channel)]));
        if (step > largest)
            largest = step;
    }
    return largest;
}
}
