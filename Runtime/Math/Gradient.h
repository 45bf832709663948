// Gradient: up to eight colour keys and eight alpha keys over time 0..1 (times stored as 16-bit
// fixed point), and BakedGradient, its sampled form evaluated four particles at a time.
#pragma once

#include "Runtime/Math/Color.h"

#include <cstdint>

struct GradientColorKey
{
    ColorRGBAf color;
    float time;
};

struct GradientAlphaKey
{
    float alpha;
    float time;
};

enum GradientMode : int32_t
{
    kGradientModeBlend = 0,
    kGradientModeFixed = 1,
};

// Serialized as "key0".."key7", "ctime0".."ctime7", "atime0".."atime7", then "m_Mode",
// "m_NumColorKeys", "m_NumAlphaKeys"; the holder's transfer validates the keys after reading.
class Gradient
{
public:
    static constexpr int kMaxKeys = 8;

    // Keys 0 and 1 white at 0 and 65535, the rest zero; blend mode.
    Gradient();

    void SetColorKeys(const GradientColorKey* keys, uint32_t count);
    void SetAlphaKeys(const GradientAlphaKey* keys, uint32_t count);
    void SetKeys(const GradientColorKey* colorKeys, uint32_t colorCount, const GradientAlphaKey* alphaKeys, uint32_t alphaCount);
    void ValidateColorKeys();
    void ValidateAlphaKeys();
    void SetConstantColor(const ColorRGBAf& color);
    void SwapColorKeys(int i, int j);
    void SwapAlphaKeys(int i, int j);

    ColorRGBAf Evaluate(float time) const;

    // Time 0..1 to 0..65535, rounded; NaN gives 0.
    static uint16_t QuantizeTime(float time);

    ColorRGBAf m_Keys[kMaxKeys];
    uint16_t m_ColorTimes[kMaxKeys];
    uint16_t m_AlphaTimes[kMaxKeys];
    uint8_t m_NumColorKeys;
    uint8_t m_NumAlphaKeys;
    int32_t m_Mode;
};

// 52 consecutive 32-bit slots.
struct BakedGradient
{
    static constexpr int kMaxSamples = 16;

    // r + (g << 8) + (b << 16) + (a << 24).
    uint32_t colors[kMaxSamples];
    float times[kMaxSamples];
    // invIntervals[i] = 1 / (times[i] - times[i - 1]) for i >= 1; element 0 is not written.
    float invIntervals[kMaxSamples];
    // Real samples, not counting the filler samples.
    int32_t count;
    uint32_t unused[3];
};

static_assert(sizeof(BakedGradient) == 52 * 4, "BakedGradient is 52 slots");

void BakeGradient(const Gradient& gradient, BakedGradient* out);
