// MinMaxGradient gradients, modes and evaluation; the four-wide gradient routines and the 8-bit
// colour blend they share.
#include "Modules/ParticleSystem/MinMaxGradient.h"

#include "Runtime/Memory/Allocation.h"

#include <cstring>
#include <emmintrin.h>
#include <new>

namespace
{
// Four floats r, g, b, a per particle in channel vectors.
struct ColorChannels4
{
    __m128 r, g, b, a;
};

// Picks per lane without branching. The mask must have all bits or no bits set in each lane, as
// the compare instructions produce; a mixed mask would blend bits of both numbers.
inline __m128 Select(__m128 mask, __m128 whenSet, __m128 otherwise)
{
    return _mm_or_ps(_mm_and_ps(mask, whenSet), _mm_andnot_ps(mask, otherwise));
}

// Clamp to [0, 1] (NaN to 0: max returns its second operand then), times 255, plus 0.5, truncate,
// and interleave the bytes r, g, b, a of each particle.
void StoreColors(const ColorChannels4& c, ColorRGBA8 out[4])
{
    const __m128 zero = _mm_setzero_ps();
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 scale = _mm_set1_ps(255.0f);
    const __m128 half = _mm_set1_ps(0.5f);
    // The input has to stay the first operand of max, or a NaN would come through. As an example,
    // 0.5 gives 127.5 + 0.5 = 128.
    const __m128i r = _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(_mm_min_ps(_mm_max_ps(c.r, zero), one), scale), half));
    const __m128i g = _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(_mm_min_ps(_mm_max_ps(c.g, zero), one), scale), half));
    const __m128i b = _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(_mm_min_ps(_mm_max_ps(c.b, zero), one), scale), half));
    const __m128i a = _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(_mm_min_ps(_mm_max_ps(c.a, zero), one), scale), half));
    // After the clamp each number is at most 255, so the shifted bytes cannot overlap. Red in the
    // lowest byte puts r, g, b, a in this order in memory on x86.
    const __m128i packed = _mm_or_si128(_mm_or_si128(r, _mm_slli_epi32(g, 8)), _mm_or_si128(_mm_slli_epi32(b, 16), _mm_slli_epi32(a, 24)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), packed);
}

// The input scaled to key time units and held inside the keys' span (NaN lands on the first key).
inline __m128 KeyTimes(__m128 t, const uint16_t* times, int count)
{
    // Key times are 16-bit integers where 65535 stands for 1, so an input of 0.5 becomes 32767.5
    // and is compared with them directly.
    const __m128 g = _mm_mul_ps(t, _mm_set1_ps(65535.0f));
    const __m128 lo = _mm_set1_ps(float(times[0]));
    const __m128 hi = _mm_set1_ps(float(times[count - 1]));
    // Holding the result at or below the last key's time guarantees that every lane finds a key in
    // the loops of BlendChannels and StepChannels. The count must be at least 1.
    return _mm_min_ps(_mm_max_ps(g, lo), hi);
}

// Blends channels first..first+channelCount-1 of the keys at the scaled inputs g: each element
// takes the segment ending at the first key time at or above it.
void BlendChannels(const Gradient& gradient, const uint16_t* times, int count, __m128 g, int first, int channelCount, __m128* out)
{
    // Marks the lanes that have their segment already. Without it a later segment, whose end also
    // lies above the input, would overwrite the right one.
    __m128 done = _mm_setzero_ps();
    for (int i = 1; i < count; ++i)
    {
        const __m128 end = _mm_set1_ps(float(times[i]));
        const __m128 hit = _mm_andnot_ps(done, _mm_cmple_ps(g, end));
        if (_mm_movemask_ps(hit) == 0)
            continue;
        const float start = float(times[i - 1]);
        float span = float(times[i]) - start;
        // Two keys may share a time, which would make the division 0 / 0. With the tiny span the
        // weight is 0 for an input on that time.
        span = span > 1e-6f ? span : 1e-6f;
        // With keys at 16384 and 49152 an input of 32768 gets (32768 - 16384) / 32768 = 0.5.
        const __m128 weight = _mm_min_ps(_mm_div_ps(_mm_sub_ps(g, _mm_set1_ps(start)), _mm_set1_ps(span)), _mm_set1_ps(1.0f));
        for (int c = 0; c < channelCount; ++c)
        {
            const float from = gradient.m_Keys[i - 1][first + c];
            const float to = gradient.m_Keys[i][first + c];
            const __m128 value = _mm_add_ps(_mm_mul_ps(_mm_set1_ps(to - from), weight), _mm_set1_ps(from));
            // Only the lanes hit by this segment are replaced; the others keep what they had.
            out[c] = Select(hit, value, out[c]);
        }
        done = _mm_or_ps(done, hit);
        // 15 is the mask with all four lanes set, so no later key can matter.
        if (_mm_movemask_ps(done) == 15)
            break;
    }
}

// Each element takes the first key at or above it.
void StepChannels(const Gradient& gradient, const uint16_t* times, int count, __m128 g, int first, int channelCount, __m128* out)
{
    __m128 done = _mm_setzero_ps();
    for (int i = 0; i < count; ++i)
    {
        // With keys at 0, 30000 and 65535 an input of 20000 takes the key at 30000: a key's value
        // applies up to and including its own time.
        const __m128 hit = _mm_andnot_ps(done, _mm_cmple_ps(g, _mm_set1_ps(float(times[i]))));
        if (_mm_movemask_ps(hit) == 0)
            continue;
        for (int c = 0; c < channelCount; ++c)
            out[c] = Select(hit, _mm_set1_ps(gradient.m_Keys[i][first + c]), out[c]);
        done = _mm_or_ps(done, hit);
        if (_mm_movemask_ps(done) == 15)
            break;
    }
}

// A stored count above the capacity is cut to it, so the loops cannot run past the key arrays.
inline int KeyCount(uint8_t stored)
{
    return stored < Gradient::kMaxKeys ? stored : Gradient::kMaxKeys;
}

// Colour and alpha keys have their own counts and times, so each set is scaled, clamped and
// searched separately before the four channels are packed together.
void EvaluateGradient4(const Gradient& gradient, const float times[4], bool blend, ColorRGBA8 out[4])
{
    const __m128 t = _mm_loadu_ps(times);
    // The starting value is what remains when a set has fewer than two keys: white for the colour,
    // opaque for the alpha.
    __m128 channels[4] = {_mm_set1_ps(1.0f), _mm_set1_ps(1.0f), _mm_set1_ps(1.0f), _mm_set1_ps(1.0f)};
    const int colorCount = KeyCount(gradient.m_NumColorKeys);
    const int alphaCount = KeyCount(gradient.m_NumAlphaKeys);
    if (colorCount >= 2)
    {
        const __m128 g = KeyTimes(t, gradient.m_ColorTimes, colorCount);
        if (blend)
            BlendChannels(gradient, gradient.m_ColorTimes, colorCount, g, 0, 3, channels);
        else
            StepChannels(gradient, gradient.m_ColorTimes, colorCount, g, 0, 3, channels);
    }
    if (alphaCount >= 2)
    {
        const __m128 g = KeyTimes(t, gradient.m_AlphaTimes, alphaCount);
        // The alpha is channel 3 of the keys, but the blend writes from the start of the output it
        // is given, hence the shifted pointer.
        if (blend)
            BlendChannels(gradient, gradient.m_AlphaTimes, alphaCount, g, 3, 1, channels + 3);
        else
            StepChannels(gradient, gradient.m_AlphaTimes, alphaCount, g, 3, 1, channels + 3);
    }
    StoreColors(ColorChannels4{channels[0], channels[1], channels[2], channels[3]}, out);
}

void Fill4(ColorRGBA8 color, ColorRGBA8 out[4])
{
    for (int i = 0; i < 4; ++i)
        out[i] = color;
}

const ColorRGBA8 kWhite8(255, 255, 255, 255);

// A gradient slot that could not be had reads as the default gradient: white.
void EvaluateSlot4(const Gradient* gradient, const float times[4], ColorRGBA8 out[4])
{
    if (gradient == nullptr)
        Fill4(kWhite8, out);
    else
        GradientEvaluate4(*gradient, times, out);
}
} // namespace

// Converts through the four-wide routine, so a constant colour rounds exactly like a gradient's.
ColorRGBA8 ToColorRGBA8(const ColorRGBAf& color)
{
    ColorRGBA8 out[4];
    StoreColors(ColorChannels4{_mm_set1_ps(color.r), _mm_set1_ps(color.g), _mm_set1_ps(color.b), _mm_set1_ps(color.a)}, out);
    return out[0];
}

void GradientEvaluateBlend4(const Gradient& gradient, const float times[4], ColorRGBA8 out[4])
{
    EvaluateGradient4(gradient, times, true, out);
}

void GradientEvaluateFixed4(const Gradient& gradient, const float times[4], ColorRGBA8 out[4])
{
    EvaluateGradient4(gradient, times, false, out);
}

void GradientEvaluate4(const Gradient& gradient, const float times[4], ColorRGBA8 out[4])
{
    EvaluateGradient4(gradient, times, gradient.m_Mode == kGradientModeBlend, out);
}

// Blends in 8-bit fixed point: from + ((to - from) * weight + 128) / 256, with the weight from 0
// to 255. From 0 to 255 at random 1 this gives (65025 + 128) / 256 = 254, so the upper colour is
// approached but not always met exactly.
void LerpColorRGBA8x4(const ColorRGBA8 lo[4], const ColorRGBA8 hi[4], const float random[4], ColorRGBA8 out[4])
{
    const __m128 r = _mm_min_ps(_mm_max_ps(_mm_loadu_ps(random), _mm_setzero_ps()), _mm_set1_ps(1.0f));
    // The weight is truncated, not rounded: 0.5 gives 127.
    const __m128i weights32 = _mm_cvttps_epi32(_mm_mul_ps(r, _mm_set1_ps(255.0f)));
    // Each particle's weight in the four 16-bit lanes of its channels.
    const __m128i weights16 = _mm_packs_epi32(weights32, weights32);
    // Doubling twice turns the weights w0, w1, w2, w3 into four lanes of w0 and four of w1 in the
    // low vector, and w2 and w3 in the high one, matching the two halves of the unpacked pixels.
    const __m128i pairs = _mm_unpacklo_epi16(weights16, weights16);
    const __m128i weightsLow = _mm_unpacklo_epi32(pairs, pairs);
    const __m128i weightsHigh = _mm_unpackhi_epi32(pairs, pairs);

    const __m128i zero = _mm_setzero_si128();
    const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lo));
    const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(hi));
    const __m128i rounding = _mm_set1_epi16(128);
    const __m128i byteMask = _mm_set1_epi16(0xFF);
    __m128i halves[2];
    for (int half = 0; half < 2; ++half)
    {
        const __m128i from = half == 0 ? _mm_unpacklo_epi8(low, zero) : _mm_unpackhi_epi8(low, zero);
        const __m128i to = half == 0 ? _mm_unpacklo_epi8(high, zero) : _mm_unpackhi_epi8(high, zero);
        // The product can exceed 16 bits and wrap, for instance at 255 * 255. After the shift by 8
        // a wrap changes the result by a multiple of 256, which the byte mask below removes.
        const __m128i product = _mm_mullo_epi16(_mm_sub_epi16(to, from), half == 0 ? weightsLow : weightsHigh);
        const __m128i step = _mm_srai_epi16(_mm_add_epi16(product, rounding), 8);
        halves[half] = _mm_and_si128(_mm_add_epi16(step, from), byteMask);
    }
    // The saturation of the pack has no effect here, because the mask has already brought each
    // lane into 0 to 255.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(halves[0], halves[1]));
}

// The pointers are null before Reset runs, since Reset writes to any gradient that is already
// there.
MinMaxGradient::MinMaxGradient(MemLabel ownerLabel)
    : label(ownerLabel), minGradient(nullptr), maxGradient(nullptr), minColor(1.0f, 1.0f, 1.0f, 1.0f), maxColor(1.0f, 1.0f, 1.0f, 1.0f),
      minMaxState(kMinMaxGradientOneColor)
{
    Reset(kMinMaxGradientOneColor);
}

// Takes the other object's label along. The pointers must be null first, because CopyFrom reuses
// the gradients it finds.
MinMaxGradient::MinMaxGradient(const MinMaxGradient& other)
    : label(other.label), minGradient(nullptr), maxGradient(nullptr), minColor(other.minColor), maxColor(other.maxColor),
      minMaxState(other.minMaxState)
{
    CopyFrom(other);
}

// Unlike the copy constructor, assignment keeps its own label: gradients already allocated with it
// are freed with it later.
MinMaxGradient& MinMaxGradient::operator=(const MinMaxGradient& other)
{
    if (&other != this)
        CopyFrom(other);
    return *this;
}

MinMaxGradient::~MinMaxGradient()
{
    DestroyGradient(minGradient);
    DestroyGradient(maxGradient);
}

// Copies contents into gradients this object owns and never shares a pointer. A gradient the other
// side lacks is put back to the default instead of freed; if one cannot be allocated, its slot
// stays null.
void MinMaxGradient::CopyFrom(const MinMaxGradient& other)
{
    minColor = other.minColor;
    maxColor = other.maxColor;
    minMaxState = other.minMaxState;
    if (other.minGradient != nullptr && GetOrCreateMinGradient() != nullptr)
        *minGradient = *other.minGradient;
    else if (minGradient != nullptr)
        *minGradient = Gradient();
    if (other.maxGradient != nullptr && GetOrCreateMaxGradient() != nullptr)
        *maxGradient = *other.maxGradient;
    else if (maxGradient != nullptr)
        *maxGradient = Gradient();
}

// Returns null when the memory cannot be had. The evaluation and baking code then treats the slot
// as a default gradient.
Gradient* MinMaxGradient::CreateGradient()
{
    void* memory = KavriMallocAligned(sizeof(Gradient), label, 16, __FILE__, __LINE__);
    return memory != nullptr ? new (memory) Gradient() : nullptr;
}

// The gradient was built by placement new, so its destructor is called by hand before the memory
// is returned. The pointer is passed by reference so that the owner's copy becomes null.
void MinMaxGradient::DestroyGradient(Gradient*& gradient)
{
    if (gradient == nullptr)
        return;
    gradient->~Gradient();
    KavriFree(gradient, label);
    gradient = nullptr;
}

Gradient* MinMaxGradient::GetOrCreateMinGradient()
{
    if (minGradient == nullptr)
        minGradient = CreateGradient();
    return minGradient;
}

Gradient* MinMaxGradient::GetOrCreateMaxGradient()
{
    if (maxGradient == nullptr)
        maxGradient = CreateGradient();
    return maxGradient;
}

// Gradients that exist are emptied to the default in place, so pointers to them remain valid.
// SetMode comes last and adds the ones the new mode still lacks.
void MinMaxGradient::Reset(MinMaxGradientMode mode)
{
    minColor = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
    maxColor = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
    if (minGradient != nullptr)
        *minGradient = Gradient();
    if (maxGradient != nullptr)
        *maxGradient = Gradient();
    SetMode(mode);
}

// Gradients the new mode does not use are kept with their keys, so switching back finds them
// unchanged.
void MinMaxGradient::SetMode(MinMaxGradientMode mode)
{
    minMaxState = mode;
    if (UsesMaxGradient())
        GetOrCreateMaxGradient();
    if (UsesMinGradient())
        GetOrCreateMinGradient();
}

// Runs the four-wide evaluation on four equal inputs, so single and grouped results cannot differ.
ColorRGBA8 MinMaxGradient::Evaluate(float t, float r) const
{
    const float times[4] = {t, t, t, t};
    const float randoms[4] = {r, r, r, r};
    ColorRGBA8 out[4];
    Evaluate4(times, randoms, out);
    return out[0];
}

void MinMaxGradient::Evaluate4(const float t[4], const float r[4], ColorRGBA8 out[4]) const
{
    switch (minMaxState)
    {
        case kMinMaxGradientOneGradient:
            EvaluateSlot4(maxGradient, t, out);
            return;
        case kMinMaxGradientRandomBetweenColors:
            EvaluateTwoColors4(r, out);
            return;
        case kMinMaxGradientRandomBetweenGradients:
        {
            ColorRGBA8 lo[4], hi[4];
            EvaluateSlot4(minGradient, t, lo);
            EvaluateSlot4(maxGradient, t, hi);
            LerpColorRGBA8x4(lo, hi, r, out);
            return;
        }
        // Here the random value is the position in the gradient and the time is not used, so a
        // particle with a fixed random value keeps one colour.
        case kMinMaxGradientRandomFromGradient:
            EvaluateSlot4(maxGradient, r, out);
            return;
        // Takes the single colour and also any mode value not listed above.
        default:
            Fill4(ToColorRGBA8(maxColor), out);
            return;
    }
}

void MinMaxGradient::EvaluateTwoColors4(const float r[4], ColorRGBA8 out[4]) const
{
    ColorRGBA8 lo[4], hi[4];
    Fill4(ToColorRGBA8(minColor), lo);
    Fill4(ToColorRGBA8(maxColor), hi);
    LerpColorRGBA8x4(lo, hi, r, out);
}

// Steps the minimum gradient and blends the maximum one without looking at their own modes. The
// result matches Evaluate4 only for gradients whose modes are that pair.
void MinMaxGradient::EvaluateTwoGradients4(const float t[4], const float r[4], ColorRGBA8 out[4]) const
{
    ColorRGBA8 lo[4], hi[4];
    if (minGradient != nullptr)
        GradientEvaluateFixed4(*minGradient, t, lo);
    else
        Fill4(kWhite8, lo);
    if (maxGradient != nullptr)
        GradientEvaluateBlend4(*maxGradient, t, hi);
    else
        Fill4(kWhite8, hi);
    LerpColorRGBA8x4(lo, hi, r, out);
}

// The caller must look only at the slots the mode uses: none are written for the colour modes, and
// the second only when there is a minimum gradient.
void MinMaxGradient::BuildFastGradients(BakedGradient slots[2]) const
{
    if (!UsesMaxGradient())
        return;
    // Stands in for a gradient that could not be allocated, so that the slot is still filled.
    const Gradient fallback;
    BakeGradient(maxGradient != nullptr ? *maxGradient : fallback, &slots[0]);
    if (UsesMinGradient())
        BakeGradient(minGradient != nullptr ? *minGradient : fallback, &slots[1]);
}
