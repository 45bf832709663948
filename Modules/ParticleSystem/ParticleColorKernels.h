// The colour passes the colour-over-lifetime and colour-by-speed modules share: the 8-bit lookups
// of a baked gradient for four particles, the 8-bit blend and the two multiplies, and the buffer
// pass with its kernel chosen once per call from the gradient's mode. The modules differ only in
// the gradient time they feed it (age or speed) and the constant of their random pick.
#pragma once

#include "Modules/ParticleSystem/MinMaxGradient.h"
#include "Modules/ParticleSystem/ParticleRandom.h"
#include "Runtime/Math/Gradient.h"

#include <emmintrin.h>

#include <cstddef>
#include <cstdint>

namespace ParticleColorKernels
{
// from + floor(((to - from) * w + 128) / 256) per channel, w the lane's weight 0..255 (a 32-bit
// integer per lane). The 16-bit products wrap, but the low byte of the result does not depend on
// the wrapped bits and the true result lies in 0..255.
inline __m128i Lerp8x4(__m128i from, __m128i to, __m128i weights32)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i weights16 = _mm_packs_epi32(weights32, weights32);
    const __m128i pairs = _mm_unpacklo_epi16(weights16, weights16);
    const __m128i weightsLow = _mm_unpacklo_epi32(pairs, pairs);
    const __m128i weightsHigh = _mm_unpackhi_epi32(pairs, pairs);
    const __m128i rounding = _mm_set1_epi16(128);
    const __m128i byteMask = _mm_set1_epi16(0xFF);
    const __m128i fromLow = _mm_unpacklo_epi8(from, zero);
    const __m128i fromHigh = _mm_unpackhi_epi8(from, zero);
    const __m128i stepLow = _mm_srai_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_sub_epi16(_mm_unpacklo_epi8(to, zero), fromLow), weightsLow), rounding), 8);
    const __m128i stepHigh = _mm_srai_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_sub_epi16(_mm_unpackhi_epi8(to, zero), fromHigh), weightsHigh), rounding), 8);
    return _mm_packus_epi16(_mm_and_si128(_mm_add_epi16(stepLow, fromLow), byteMask), _mm_and_si128(_mm_add_epi16(stepHigh, fromHigh), byteMask));
}

// o * c / 255 rounded to nearest per channel: p = o * c + 128, (p + (p >> 8)) >> 8; every value
// fits an unsigned 16-bit lane.
inline __m128i MultiplyRounded8x4(__m128i o, __m128i c)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i rounding = _mm_set1_epi16(128);
    __m128i pLow = _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(o, zero), _mm_unpacklo_epi8(c, zero)), rounding);
    __m128i pHigh = _mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(o, zero), _mm_unpackhi_epi8(c, zero)), rounding);
    pLow = _mm_srli_epi16(_mm_add_epi16(pLow, _mm_srli_epi16(pLow, 8)), 8);
    pHigh = _mm_srli_epi16(_mm_add_epi16(pHigh, _mm_srli_epi16(pHigh, 8)), 8);
    return _mm_packus_epi16(pLow, pHigh);
}

// The single-particle multiply: ((c + 1) * o) >> 8 per channel.
inline ColorRGBA32 MultiplySingle(const ColorRGBA32& o, const ColorRGBA32& c)
{
    return ColorRGBA32(uint8_t(((c.r + 1) * o.r) >> 8), uint8_t(((c.g + 1) * o.g) >> 8), uint8_t(((c.b + 1) * o.b) >> 8), uint8_t(((c.a + 1) * o.a) >> 8));
}

inline __m128i Select(__m128i mask, __m128i whenSet, __m128i otherwise)
{
    return _mm_or_si128(_mm_and_si128(mask, whenSet), _mm_andnot_si128(mask, otherwise));
}

// The blend lookup: each particle ends with the lerp over the first segment whose end exceeds its
// time, or over the last one; segments all four have passed are skipped first. A group beyond
// every segment (a single-key table) is white. The weight is held to 0..255 for times outside
// [0, 1], so the result stays a colour.
inline __m128i BlendLookup4(const BakedGradient& table, __m128 t)
{
    const int n = table.count;
    int k = 1;
    while (k < n && _mm_movemask_ps(_mm_cmplt_ps(_mm_set1_ps(table.times[k]), t)) == 15)
        ++k;
    if (k >= n)
        return _mm_set1_epi32(-1);
    __m128i result = _mm_setzero_si128();
    __m128 done = _mm_setzero_ps();
    const __m128 zero = _mm_setzero_ps();
    const __m128 one = _mm_set1_ps(1.0f);
    for (; k < n; ++k)
    {
        const __m128 local = _mm_min_ps(one, _mm_max_ps(zero, _mm_sub_ps(t, _mm_set1_ps(table.times[k - 1]))));
        // Held to 255 before the conversion (a zero-width segment's infinite inverse width, whose
        // two keys share one colour, gives 255 or NaN there), then to 0 from below.
        const __m128 weight = _mm_min_ps(_mm_mul_ps(_mm_mul_ps(local, _mm_set1_ps(table.invIntervals[k])), _mm_set1_ps(255.0f)), _mm_set1_ps(255.0f));
        __m128i u = _mm_cvttps_epi32(weight);
        u = _mm_and_si128(u, _mm_cmpgt_epi32(u, _mm_setzero_si128()));
        const __m128i c = Lerp8x4(_mm_set1_epi32(int32_t(table.colors[k - 1])), _mm_set1_epi32(int32_t(table.colors[k])), u);
        result = Select(_mm_castps_si128(done), result, c);
        done = _mm_or_ps(done, _mm_cmplt_ps(t, _mm_set1_ps(table.times[k])));
        if (_mm_movemask_ps(done) == 15)
            break;
    }
    return result;
}

// The fixed lookup: each particle takes the colour of the first key whose time exceeds its time,
// or of the last key.
inline __m128i FixedLookup4(const BakedGradient& table, __m128 t)
{
    const int n = table.count;
    int k = 0;
    while (k < n && _mm_movemask_ps(_mm_cmplt_ps(_mm_set1_ps(table.times[k]), t)) == 15)
        ++k;
    if (k >= n)
        return _mm_set1_epi32(-1);
    __m128i result = _mm_setzero_si128();
    __m128 done = _mm_setzero_ps();
    for (; k < n; ++k)
    {
        result = Select(_mm_castps_si128(done), result, _mm_set1_epi32(int32_t(table.colors[k])));
        done = _mm_or_ps(done, _mm_cmplt_ps(t, _mm_set1_ps(table.times[k])));
        if (_mm_movemask_ps(done) == 15)
            break;
    }
    return result;
}

// The random factor f = trunc(255 r) per lane.
inline __m128i RandomFactors(__m128 r)
{
    return _mm_cvttps_epi32(_mm_mul_ps(r, _mm_set1_ps(255.0f)));
}

enum ColorKernelKind
{
    kColorKernelGradientBlend,
    kColorKernelGradientFixed,
    kColorKernelTwoGradientsBlendBlend,
    kColorKernelTwoGradientsFixedBlend,
    kColorKernelTwoGradientsBlendFixed,
    kColorKernelTwoGradientsFixedFixed,
    kColorKernelAnyMode,
};

// The kernel for a gradient: mode 1 by the max gradient's mode, mode 3 by both (max first in the
// name), every other mode the general one.
inline ColorKernelKind ChooseColorKernel(const MinMaxGradient& gradient)
{
    const bool maxFixed = gradient.maxGradient != nullptr && gradient.maxGradient->m_Mode != kGradientModeBlend;
    const bool minFixed = gradient.minGradient != nullptr && gradient.minGradient->m_Mode != kGradientModeBlend;
    switch (gradient.minMaxState)
    {
        case kMinMaxGradientOneGradient:
            return maxFixed ? kColorKernelGradientFixed : kColorKernelGradientBlend;
        case kMinMaxGradientRandomBetweenGradients:
            if (maxFixed)
                return minFixed ? kColorKernelTwoGradientsFixedFixed : kColorKernelTwoGradientsFixedBlend;
            return minFixed ? kColorKernelTwoGradientsBlendFixed : kColorKernelTwoGradientsBlendBlend;
        default:
            return kColorKernelAnyMode;
    }
}

template<bool kFixed>
inline __m128i Lookup4(const BakedGradient& table, __m128 t)
{
    if constexpr (kFixed)
        return FixedLookup4(table, t);
    else
        return BlendLookup4(table, t);
}

// One kernel's loop over groups [0, groups): times(g) gives the group's gradient times, seeds the
// particles' random seeds.
template<ColorKernelKind kKind, class TimeSource>
void RunColorKernel(ColorRGBA32* colors, size_t groups, const uint32_t* seeds, uint32_t randomOffset, const MinMaxGradient& gradient,
    const BakedGradient tables[2], const TimeSource& times)
{
    __m128i* buffer = reinterpret_cast<__m128i*>(colors);
    if constexpr (kKind == kColorKernelAnyMode)
    {
        const int mode = gradient.minMaxState;
        const ColorRGBA32 maxColor = ToColorRGBA8(gradient.maxColor);
        const ColorRGBA32 minColor = ToColorRGBA8(gradient.minColor);
        const __m128i constant = _mm_set1_epi32(int32_t(maxColor.r | (maxColor.g << 8) | (maxColor.b << 16) | (uint32_t(maxColor.a) << 24)));
        const __m128i lowColor = _mm_set1_epi32(int32_t(minColor.r | (minColor.g << 8) | (minColor.b << 16) | (uint32_t(minColor.a) << 24)));
        if (mode == kMinMaxGradientRandomBetweenColors)
        {
            for (size_t g = 0; g < groups; g += 4)
            {
                const __m128i c = Lerp8x4(lowColor, constant, RandomFactors(ParticleRandom01x4(seeds + g, randomOffset)));
                _mm_store_si128(buffer + g / 4, MultiplyRounded8x4(_mm_load_si128(buffer + g / 4), c));
            }
        }
        else if (mode == kMinMaxGradientRandomFromGradient && gradient.maxGradient != nullptr)
        {
            const Gradient& source = *gradient.maxGradient;
            for (size_t g = 0; g < groups; g += 4)
            {
                alignas(16) float r[4];
                _mm_store_ps(r, ParticleRandom01x4(seeds + g, randomOffset));
                alignas(16) ColorRGBA32 out[4];
                GradientEvaluate4(source, r, out);
                const __m128i c = _mm_load_si128(reinterpret_cast<const __m128i*>(out));
                _mm_store_si128(buffer + g / 4, MultiplyRounded8x4(_mm_load_si128(buffer + g / 4), c));
            }
        }
        else
        {
            // Mode 0, a mode beyond the known ones, or a missing gradient (white).
            const __m128i c = mode == kMinMaxGradientRandomFromGradient ? _mm_set1_epi32(-1) : constant;
            for (size_t g = 0; g < groups; g += 4)
                _mm_store_si128(buffer + g / 4, MultiplyRounded8x4(_mm_load_si128(buffer + g / 4), c));
        }
    }
    else
    {
        for (size_t g = 0; g < groups; g += 4)
        {
            const __m128 t = times(g);
            __m128i c;
            if constexpr (kKind == kColorKernelGradientBlend)
                c = BlendLookup4(tables[0], t);
            else if constexpr (kKind == kColorKernelGradientFixed)
                c = FixedLookup4(tables[0], t);
            else
            {
                constexpr bool kMaxFixed = kKind == kColorKernelTwoGradientsFixedBlend || kKind == kColorKernelTwoGradientsFixedFixed;
                constexpr bool kMinFixed = kKind == kColorKernelTwoGradientsBlendFixed || kKind == kColorKernelTwoGradientsFixedFixed;
                const __m128i hi = Lookup4<kMaxFixed>(tables[0], t);
                const __m128i lo = Lookup4<kMinFixed>(tables[1], t);
                c = Lerp8x4(lo, hi, RandomFactors(ParticleRandom01x4(seeds + g, randomOffset)));
            }
            __m128i* entry = buffer + g / 4;
            _mm_store_si128(entry, MultiplyRounded8x4(_mm_load_si128(entry), c));
        }
    }
}

// The buffer pass of either module over groups [0, groups) of the buffer, with the key tables its
// caller baked for this call (on the stack from the module's current gradient, never kept: the
// pass may run on a worker while the main thread changes the module).
template<class TimeSource>
void ApplyGradientToColorBuffer(ColorRGBA32* colors, size_t groups, const uint32_t* seeds, uint32_t randomOffset, const MinMaxGradient& gradient,
    const BakedGradient tables[2], const TimeSource& times)
{
    switch (ChooseColorKernel(gradient))
    {
        case kColorKernelGradientBlend: RunColorKernel<kColorKernelGradientBlend>(colors, groups, seeds, randomOffset, gradient, tables, times); break;
        case kColorKernelGradientFixed: RunColorKernel<kColorKernelGradientFixed>(colors, groups, seeds, randomOffset, gradient, tables, times); break;
        case kColorKernelTwoGradientsBlendBlend: RunColorKernel<kColorKernelTwoGradientsBlendBlend>(colors, groups, seeds, randomOffset, gradient, tables, times); break;
        case kColorKernelTwoGradientsFixedBlend: RunColorKernel<kColorKernelTwoGradientsFixedBlend>(colors, groups, seeds, randomOffset, gradient, tables, times); break;
        case kColorKernelTwoGradientsBlendFixed: RunColorKernel<kColorKernelTwoGradientsBlendFixed>(colors, groups, seeds, randomOffset, gradient, tables, times); break;
        case kColorKernelTwoGradientsFixedFixed: RunColorKernel<kColorKernelTwoGradientsFixedFixed>(colors, groups, seeds, randomOffset, gradient, tables, times); break;
        default: RunColorKernel<kColorKernelAnyMode>(colors, groups, seeds, randomOffset, gradient, tables, times); break;
    }
}
} // namespace ParticleColorKernels
