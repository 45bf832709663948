// Gradient key setting (quantised, sorted, validated), evaluation and baking into samples.
#include "Runtime/Math/Gradient.h"

namespace
{
    // Multiplying 65535 by this rounds to exactly 1.0f, so a key at the very end bakes to the same
    // value as the appended end sample.
    const float kInverseTimeScale = 1.52590219e-5f; // 1 / 65535 as a float

    // NaN fails both comparisons and comes back unchanged.
    inline float Clamp(float v, float lo, float hi)
    {
        if (v < lo)
            return lo;
        if (v > hi)
            return hi;
        return v;
    }

    // NaN lands on 0, the byte the x86 conversion of NaN leaves.
    inline uint8_t UnitToByte(float v)
    {
        if (!(v > 0.0f))
            return 0;
        // Capping at 1 first keeps the sum at 255.5 or less, so the cast fits a byte; 0.5 gives
        // 127.5 + 0.5 = 128.
        return static_cast<uint8_t>((v < 1.0f ? v : 1.0f) * 255.0f + 0.5f);
    }

    // Exchange sort that steps back after every swap; equal keys keep their order.
    template<typename Less, typename Swap>
    void ExchangeSort(int n, Less less, Swap swap)
    {
        // Entries 0..i are in order at every step, so reaching n - 1 means the whole range is
        // sorted. The callbacks take indices, which lets a caller move several parallel arrays
        // together. With n of 0 or 1 nothing runs.
        int i = 0;
        while (i < n - 1)
        {
            if (less(i + 1, i))
            {
                swap(i, i + 1);
                // The entry just moved down may also belong before its new left neighbour, so that
                // pair is compared next.
                if (i > 0)
                    --i;
            }
            else
            {
                ++i;
            }
        }
    }

    // Value of one channel of the keys at T (already scaled to 0..65535).
    float EvaluateChannel(const ColorRGBAf* keys, int channel, const uint16_t* times, int count, int mode, float T)
    {
        // Needs sorted times and at least one key, or two in blend mode. Times outside the keys
        // take the value of the first or last key.
        T = Clamp(T, static_cast<float>(times[0]), static_cast<float>(times[count - 1]));
        if (mode == kGradientModeBlend)
        {
            int k = 1;
            // Finds the first key at or after T, so a T exactly on a key uses the segment that
            // ends there.
            while (k < count - 1 && !(T <= static_cast<float>(times[k])))
                ++k;
            float start = static_cast<float>(times[k - 1]);
            float span = static_cast<float>(times[k]) - start;
            // The floor on the span matters when keys 0 and 1 share a time: T clamped to that time
            // gives 0 / 1e-6 = 0 and returns key 0, where 0 / 0 would give NaN.
            float f = (T - start) / (span > 1e-6f ? span : 1e-6f);
            if (f > 1.0f)
                f = 1.0f;
            float a = keys[k - 1][channel];
            float b = keys[k][channel];
            return a + f * (b - a);
        }
        int k = 0;
        // In fixed mode a key's value covers the stretch up to and including its own time, then
        // the next key takes over.
        while (k < count - 1 && !(T <= static_cast<float>(times[k])))
            ++k;
        return keys[k][channel];
    }
}

Gradient::Gradient()
{
    for (int i = 0; i < kMaxKeys; ++i)
    {
        m_Keys[i] = ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f);
        m_ColorTimes[i] = 0;
        m_AlphaTimes[i] = 0;
    }
    m_Keys[0] = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
    m_Keys[1] = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
    m_ColorTimes[1] = 65535;
    m_AlphaTimes[1] = 65535;
    m_NumColorKeys = 2;
    m_NumAlphaKeys = 2;
    m_Mode = kGradientModeBlend;
}

uint16_t Gradient::QuantizeTime(float time)
{
    // Written so that NaN lands on 0 rather than reaching an undefined conversion.
    float t = time >= 0.0f ? time : 0.0f;
    if (t > 1.0f)
        t = 1.0f;
    return static_cast<uint16_t>(static_cast<uint32_t>(t * 65535.0f + 0.5f));
}

// Writes only r, g and b, because the alpha in the same m_Keys slot belongs to an independent
// alpha key with its own time. Keys past the eighth are dropped in input order, before sorting.
void Gradient::SetColorKeys(const GradientColorKey* keys, uint32_t count)
{
    const int n = count < kMaxKeys ? static_cast<int>(count) : kMaxKeys;
    if (n > 0)
    {
        for (int i = 0; i < n; ++i)
        {
            m_Keys[i].r = keys[i].color.r;
            m_Keys[i].g = keys[i].color.g;
            m_Keys[i].b = keys[i].color.b;
            m_ColorTimes[i] = QuantizeTime(keys[i].time);
        }
        m_NumColorKeys = static_cast<uint8_t>(n);
        // Sorting compares the quantised times, so keys whose float times round to the same unit
        // stay in input order.
        if (count != 1)
            ExchangeSort(n, [this](int a, int b) { return m_ColorTimes[a] < m_ColorTimes[b]; }, [this](int a, int b) { SwapColorKeys(a, b); });
        if (n >= 2)
            return;
    }
    // Reached with zero or one key. Key 0 is stretched over the whole range and its own time is
    // discarded; with zero keys it still holds the colour from before the call.
    m_NumColorKeys = 2;
    m_Keys[1].r = m_Keys[0].r;
    m_Keys[1].g = m_Keys[0].g;
    m_Keys[1].b = m_Keys[0].b;
    m_ColorTimes[0] = 0;
    m_ColorTimes[1] = 65535;
}

// Mirrors SetColorKeys on the alpha component and m_AlphaTimes, leaving r, g, b and the colour
// times alone.
void Gradient::SetAlphaKeys(const GradientAlphaKey* keys, uint32_t count)
{
    const int n = count < kMaxKeys ? static_cast<int>(count) : kMaxKeys;
    if (n > 0)
    {
        for (int i = 0; i < n; ++i)
        {
            m_Keys[i].a = keys[i].alpha;
            m_AlphaTimes[i] = QuantizeTime(keys[i].time);
        }
        m_NumAlphaKeys = static_cast<uint8_t>(n);
        if (count != 1)
            ExchangeSort(n, [this](int a, int b) { return m_AlphaTimes[a] < m_AlphaTimes[b]; }, [this](int a, int b) { SwapAlphaKeys(a, b); });
        if (n >= 2)
            return;
    }
    m_NumAlphaKeys = 2;
    m_Keys[1].a = m_Keys[0].a;
    m_AlphaTimes[0] = 0;
    m_AlphaTimes[1] = 65535;
}

void Gradient::SetKeys(const GradientColorKey* colorKeys, uint32_t colorCount, const GradientAlphaKey* alphaKeys, uint32_t alphaCount)
{
    SetColorKeys(colorKeys, colorCount);
    SetAlphaKeys(alphaKeys, alphaCount);
}

// Restores the two-key minimum that Evaluate needs, for instance after SetConstantColor. Gradients
// with two or more keys return untouched; their order is not checked.
void Gradient::ValidateColorKeys()
{
    if (m_NumColorKeys >= 2)
        return;
    m_NumColorKeys = 2;
    m_Keys[1].r = m_Keys[0].r;
    m_Keys[1].g = m_Keys[0].g;
    m_Keys[1].b = m_Keys[0].b;
    m_ColorTimes[0] = 0;
    m_ColorTimes[1] = 65535;
}

void Gradient::ValidateAlphaKeys()
{
    if (m_NumAlphaKeys >= 2)
        return;
    m_NumAlphaKeys = 2;
    m_Keys[1].a = m_Keys[0].a;
    m_AlphaTimes[0] = 0;
    m_AlphaTimes[1] = 65535;
}

// Leaves one key of each kind with its time unset, so Evaluate returns white until both Validate
// methods have run.
void Gradient::SetConstantColor(const ColorRGBAf& color)
{
    m_Keys[0] = color;
    m_NumColorKeys = 1;
    m_NumAlphaKeys = 1;
}

// Leaves alpha in place, since slot i also holds alpha key i, which is ordered separately.
void Gradient::SwapColorKeys(int i, int j)
{
    ColorRGBAf& a = m_Keys[i];
    ColorRGBAf& b = m_Keys[j];
    float r = a.r, g = a.g, bl = a.b;
    a.r = b.r; a.g = b.g; a.b = b.b;
    b.r = r; b.g = g; b.b = bl;
    uint16_t t = m_ColorTimes[i];
    m_ColorTimes[i] = m_ColorTimes[j];
    m_ColorTimes[j] = t;
}

void Gradient::SwapAlphaKeys(int i, int j)
{
    float a = m_Keys[i].a;
    m_Keys[i].a = m_Keys[j].a;
    m_Keys[j].a = a;
    uint16_t t = m_AlphaTimes[i];
    m_AlphaTimes[i] = m_AlphaTimes[j];
    m_AlphaTimes[j] = t;
}

ColorRGBAf Gradient::Evaluate(float time) const
{
    // T is not rounded to a whole unit, so blending stays smooth between the quantised key times.
    const float T = Clamp(time, 0.0f, 1.0f) * 65535.0f;
    ColorRGBAf result(1.0f, 1.0f, 1.0f, 1.0f);
    if (m_NumColorKeys >= 2)
    {
        // Channels 0 to 2 are r, g and b, searched against the colour times; alpha gets its own
        // search below.
        for (int c = 0; c < 3; ++c)
            result[c] = EvaluateChannel(m_Keys, c, m_ColorTimes, m_NumColorKeys, m_Mode, T);
    }
    if (m_NumAlphaKeys >= 2)
        result.a = EvaluateChannel(m_Keys, 3, m_AlphaTimes, m_NumAlphaKeys, m_Mode, T);
    return result;
}

// Gathers the times of both key sets, removes duplicates, sorts them, closes the range with 1.0,
// then evaluates the gradient at each time and packs the colours.
void BakeGradient(const Gradient& gradient, BakedGradient* out)
{
    // Unused entries hold 1.0 so that reciprocals past the filler read defined values.
    float times[BakedGradient::kMaxSamples];
    for (int i = 0; i < BakedGradient::kMaxSamples; ++i)
        times[i] = 1.0f;

    int count = 0;
    // The counts are public bytes, so capping them keeps reads inside the key arrays and the total
    // within 8 + 8 = 16 samples.
    const int colorCount = gradient.m_NumColorKeys <= Gradient::kMaxKeys ? gradient.m_NumColorKeys : Gradient::kMaxKeys;
    const int alphaCount = gradient.m_NumAlphaKeys <= Gradient::kMaxKeys ? gradient.m_NumAlphaKeys : Gradient::kMaxKeys;
    for (int i = 0; i < colorCount; ++i)
        times[count++] = gradient.m_ColorTimes[i] * kInverseTimeScale;
    for (int i = 0; i < alphaCount; ++i)
        times[count++] = gradient.m_AlphaTimes[i] * kInverseTimeScale;

    for (int i = 0; i < count; ++i)
    {
        int j = i + 1;
        while (j < count)
        {
            // Exact comparison works because equal 16-bit times give equal products. The last
            // entry fills the hole and j stays put, as that entry has not been compared yet. For
            // 0, 1, 0, 1 this leaves 0, 1 and a count of 2.
            if (times[j] == times[i])
            {
                times[j] = times[count - 1];
                times[count - 1] = 1.0f;
                --count;
            }
            else
            {
                ++j;
            }
        }
    }

    bool singleFixedSample = false;
    if (gradient.m_Mode == kGradientModeFixed)
    {
        if (count == 0)
        {
            times[0] = 1.0f;
            count = 1;
            singleFixedSample = true;
        }
        else
        {
            // Each sample one unit before its key, so the fixed step shows at the key itself.
            for (int i = 0; i < count; ++i)
                times[i] -= kInverseTimeScale;
        }
    }

    if (!singleFixedSample)
    {
        if (count >= 2)
        {
            ExchangeSort(count, [&](int a, int b) { return times[a] < times[b]; }, [&](int a, int b) {
                float t = times[a];
                times[a] = times[b];
                times[b] = t;
            });
            // Everything sorted so far is at most 1.0, so the end sample keeps the order. A full
            // array has no room for a seventeenth entry, so its last time is replaced.
            if (count == BakedGradient::kMaxSamples)
                times[count - 1] = 1.0f;
            else
                times[count++] = 1.0f;
        }
        else
        {
            times[count++] = 1.0f;
        }
    }

    // Rounds up to whole groups of four: 3 becomes 4, 16 stays 16.
    const int padded = (count + 3) & ~3;
    for (int i = count; i < padded; ++i)
        times[i] = 1.0f;

    for (int i = 0; i < padded; ++i)
    {
        out->times[i] = times[i];
        ColorRGBAf c = gradient.Evaluate(times[i]);
        out->colors[i] = static_cast<uint32_t>(UnitToByte(c.r)) | (static_cast<uint32_t>(UnitToByte(c.g)) << 8) |
            (static_cast<uint32_t>(UnitToByte(c.b)) << 16) | (static_cast<uint32_t>(UnitToByte(c.a)) << 24);
    }

    out->count = count;
    // Groups cover 1..4, 5..8, 9..12 and 13..15, and one is written when its first index is a real
    // sample. With count 3 only 1..4 are filled, and times[4] is still the initial 1.0. Equal
    // neighbours divide by zero and give infinity.
    for (int group = 1; group < BakedGradient::kMaxSamples; group += 4)
    {
        if (group >= count)
            break;
        const int end = group + 4 < BakedGradient::kMaxSamples ? group + 4 : BakedGradient::kMaxSamples;
        for (int i = group; i < end; ++i)
            out->invIntervals[i] = 1.0f / (times[i] - times[i - 1]);
    }
}
