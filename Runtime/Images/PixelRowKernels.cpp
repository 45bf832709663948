// SSE2 kernels (both builds have SSE2), SSSE3 byte shuffles and F16C widening, chosen per call
// from the processor's features so one binary runs everywhere.
#include "Runtime/Images/PixelRowKernels.h"

#include "Runtime/Utilities/ProcessorFeatures.h"

#include <atomic>

#if defined(__SSE2__)
#include <emmintrin.h>
#include <immintrin.h>
#include <tmmintrin.h>
#define KAVRI_PIXEL_KERNELS_SSE2 1
#endif

namespace
{
    std::atomic<int32_t> s_Limit{kPixelRowKernelsF16C};

    PixelRowKernelLevel BestLevel()
    {
#if KAVRI_PIXEL_KERNELS_SSE2
        const ProcessorFeatures& features = GetProcessorFeatures();
        if (features.hasF16C && features.hasAVX && features.hasSSE41 && features.hasSSSE3)
            return kPixelRowKernelsF16C;
        if (features.hasSSSE3)
            return kPixelRowKernelsSSSE3;
        return kPixelRowKernelsSSE2;
#else
        return kPixelRowKernelsScalar;
#endif
    }

#if KAVRI_PIXEL_KERNELS_SSE2
    inline __m128i Load(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
    inline void Store(uint8_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
    inline __m128i Select(__m128i mask, __m128i yes, __m128i no)
    {
        return _mm_or_si128(_mm_and_si128(mask, yes), _mm_andnot_si128(mask, no));
    }

    __attribute__((target("ssse3"))) uint32_t SwizzleSSSE3(const uint8_t* src, uint8_t* dst, uint32_t count, const uint8_t from[4])
    {
        alignas(16) uint8_t order[16];
        for (int i = 0; i < 16; ++i)
            order[i] = uint8_t((i & ~3) + from[i & 3]);
        const __m128i shuffle = _mm_load_si128(reinterpret_cast<const __m128i*>(order));
        uint32_t i = 0;
        for (; i + 8 <= count; i += 8)
        {
            const __m128i a = Load(src + size_t(i) * 4);
            const __m128i b = Load(src + size_t(i) * 4 + 16);
            Store(dst + size_t(i) * 4, _mm_shuffle_epi8(a, shuffle));
            Store(dst + size_t(i) * 4 + 16, _mm_shuffle_epi8(b, shuffle));
        }
        return i;
    }

    // Per channel: shift the source byte down to bit 0, mask, shift it up to its place.
    uint32_t SwizzleSSE2(const uint8_t* src, uint8_t* dst, uint32_t count, const uint8_t from[4])
    {
        __m128i down[4], up[4];
        for (int j = 0; j < 4; ++j)
        {
            down[j] = _mm_cvtsi32_si128(8 * from[j]);
            up[j] = _mm_cvtsi32_si128(8 * j);
        }
        const __m128i low = _mm_set1_epi32(0xFF);
        uint32_t i = 0;
        for (; i + 4 <= count; i += 4)
        {
            const __m128i v = Load(src + size_t(i) * 4);
            __m128i out = _mm_setzero_si128();
            for (int j = 0; j < 4; ++j)
                out = _mm_or_si128(out, _mm_sll_epi32(_mm_and_si128(_mm_srl_epi32(v, down[j]), low), up[j]));
            Store(dst + size_t(i) * 4, out);
        }
        return i;
    }

    // The widenings as multiplies of the field in place: with red at bits 11-15, the high half of
    // v x 264 is (v << 3 | v >> 2) of its 5 bits; green at bits 5-10 times 8320 gives
    // (v << 2 | v >> 4); blue times 2112 lands its widened byte in the high byte.
    uint32_t RGB565ToARGB32SSE2(const uint8_t* src, uint8_t* dst, uint32_t count)
    {
        const __m128i redMask = _mm_set1_epi16(int16_t(0xF800)), greenMask = _mm_set1_epi16(0x07E0), blueMask = _mm_set1_epi16(31);
        const __m128i highByte = _mm_set1_epi16(int16_t(0xFF00)), alpha = _mm_set1_epi16(0xFF);
        const __m128i redScale = _mm_set1_epi16(264), greenScale = _mm_set1_epi16(8320), blueScale = _mm_set1_epi16(2112);
        uint32_t i = 0;
        for (; i + 8 <= count; i += 8)
        {
            const __m128i v = Load(src + size_t(i) * 2);
            const __m128i r = _mm_mulhi_epu16(_mm_and_si128(v, redMask), redScale);
            const __m128i g = _mm_mulhi_epu16(_mm_and_si128(v, greenMask), greenScale);
            const __m128i b = _mm_and_si128(_mm_mullo_epi16(_mm_and_si128(v, blueMask), blueScale), highByte);
            // Byte 0 alpha, byte 1 red in the low half-word; green and blue in the high one.
            const __m128i ar = _mm_or_si128(alpha, _mm_slli_epi16(r, 8));
            const __m128i gb = _mm_or_si128(g, b);
            Store(dst + size_t(i) * 4, _mm_unpacklo_epi16(ar, gb));
            Store(dst + size_t(i) * 4 + 16, _mm_unpackhi_epi16(ar, gb));
        }
        return i;
    }

    // The engine's table conversion (the half with one extra bit, then rounded on it) per lane,
    // on magnitudes, as a half in the low 15 bits. In range: the exponent rebased with the rounding
    // bit added. From the overflow tie up, and for NaNs (minps answers its second operand for a
    // NaN), the magnitude is clamped to 65520, which gives 0x7C00; NaNs then get the table's
    // payload, its top bit set. Below 2^-14: the value times 2^25 truncated, then rounded.
    inline __m128i FloatMagnitudeToHalf4(__m128i magnitude)
    {
        const __m128 clamped = _mm_min_ps(_mm_castsi128_ps(magnitude), _mm_set1_ps(65520.0f));
        const __m128i normal = _mm_srli_epi32(_mm_add_epi32(_mm_castps_si128(clamped), _mm_set1_epi32(0x1000 - 0x38000000)), 13);
        const __m128i tiny = _mm_cvttps_epi32(_mm_mul_ps(_mm_castsi128_ps(magnitude), _mm_set1_ps(33554432.0f)));
        const __m128i subnormal = _mm_srli_epi32(_mm_add_epi32(tiny, _mm_set1_epi32(1)), 1);
        const __m128i small = _mm_cmplt_epi32(magnitude, _mm_set1_epi32(0x38800000));
        const __m128i nan = _mm_cmpgt_epi32(magnitude, _mm_set1_epi32(0x7F800000));
        const __m128i payload = _mm_or_si128(_mm_and_si128(_mm_srli_epi32(magnitude, 13), _mm_set1_epi32(0x3FF)), _mm_set1_epi32(0x100));
        return _mm_or_si128(Select(small, subnormal, normal), _mm_and_si128(nan, payload));
    }

    // Eight floats to eight halves: the magnitudes (below 0x8000) pack without saturating, the
    // signs come from the high half-words packed alongside.
    inline __m128i FloatBitsToHalf8(__m128i a, __m128i b)
    {
        const __m128i magnitudeMask = _mm_set1_epi32(0x7FFFFFFF);
        const __m128i halves = _mm_packs_epi32(FloatMagnitudeToHalf4(_mm_and_si128(a, magnitudeMask)), FloatMagnitudeToHalf4(_mm_and_si128(b, magnitudeMask)));
        const __m128i signs = _mm_and_si128(_mm_packs_epi32(_mm_srai_epi32(a, 16), _mm_srai_epi32(b, 16)), _mm_set1_epi16(int16_t(0x8000)));
        return _mm_or_si128(halves, signs);
    }

    uint32_t FloatBitsToHalfSSE2(const uint8_t* src, uint8_t* dst, uint32_t count)
    {
        uint32_t i = 0;
        for (; i + 8 <= count; i += 8)
            Store(dst + size_t(i) * 2, FloatBitsToHalf8(Load(src + size_t(i) * 4), Load(src + size_t(i) * 4 + 16)));
        return i;
    }

    // The same three cases as the scalar widening; the zero half falls out of the subnormal one.
    inline __m128i HalfToFloatBits4(__m128i half)
    {
        const __m128i m = _mm_and_si128(half, _mm_set1_epi32(0x7FFF));
        const __m128i sign = _mm_slli_epi32(_mm_and_si128(half, _mm_set1_epi32(0x8000)), 16);
        const __m128i subnormal = _mm_cmplt_epi32(m, _mm_set1_epi32(0x400));
        const __m128i special = _mm_cmpgt_epi32(m, _mm_set1_epi32(0x7BFF));
        const __m128i shifted = _mm_slli_epi32(m, 13);
        __m128i normal = _mm_add_epi32(shifted, _mm_set1_epi32(112 << 23));
        normal = _mm_add_epi32(normal, _mm_and_si128(special, _mm_set1_epi32(112 << 23)));
        const __m128 biased = _mm_castsi128_ps(_mm_add_epi32(shifted, _mm_set1_epi32(113 << 23)));
        const __m128i small = _mm_castps_si128(_mm_sub_ps(biased, _mm_set1_ps(6.103515625e-05f)));
        return _mm_or_si128(sign, Select(subnormal, small, normal));
    }

    uint32_t HalfToFloatBitsSSE2(const uint8_t* src, uint8_t* dst, uint32_t count)
    {
        const __m128i zero = _mm_setzero_si128();
        uint32_t i = 0;
        for (; i + 8 <= count; i += 8)
        {
            const __m128i v = Load(src + size_t(i) * 2);
            Store(dst + size_t(i) * 4, HalfToFloatBits4(_mm_unpacklo_epi16(v, zero)));
            Store(dst + size_t(i) * 4 + 16, HalfToFloatBits4(_mm_unpackhi_epi16(v, zero)));
        }
        return i;
    }

    // The hardware widening of eight halves at a time. It differs from the engine's only on
    // signalling NaNs, which it quietens by setting float bit 22; that bit is cleared again in
    // their lanes (bit 6 of each high half-word, placed by the interleave).
    __attribute__((target("f16c,avx"))) uint32_t HalfToFloatBitsF16C(const uint8_t* src, uint8_t* dst, uint32_t count)
    {
        const __m128i zero = _mm_setzero_si128();
        uint32_t i = 0;
        for (; i + 8 <= count; i += 8)
        {
            const __m128i v = Load(src + size_t(i) * 2);
            const __m128i nan = _mm_cmpgt_epi16(_mm_and_si128(v, _mm_set1_epi16(0x7FFF)), _mm_set1_epi16(0x7C00));
            const __m128i quietBit = _mm_and_si128(v, _mm_set1_epi16(0x0200));
            const __m128i signalling = _mm_andnot_si128(_mm_cmpeq_epi16(quietBit, _mm_set1_epi16(0x0200)), nan);
            const __m128i clear = _mm_and_si128(signalling, _mm_set1_epi16(0x0040));
            const __m128i low = _mm_castps_si128(_mm_cvtph_ps(v));
            const __m128i high = _mm_castps_si128(_mm_cvtph_ps(_mm_unpackhi_epi64(v, v)));
            Store(dst + size_t(i) * 4, _mm_andnot_si128(_mm_unpacklo_epi16(zero, clear), low));
            Store(dst + size_t(i) * 4 + 16, _mm_andnot_si128(_mm_unpackhi_epi16(zero, clear), high));
        }
        return i;
    }
#endif
}

PixelRowKernelLevel GetPixelRowKernelLevel()
{
    static const PixelRowKernelLevel best = BestLevel();
    const int32_t limit = s_Limit.load(std::memory_order_relaxed);
    return limit < best ? PixelRowKernelLevel(limit) : best;
}

void SetPixelRowKernelLimit(PixelRowKernelLevel limit)
{
    s_Limit.store(limit, std::memory_order_relaxed);
}

uint32_t SwizzleByteQuadsFast(const uint8_t* src, uint8_t* dst, uint32_t count, const uint8_t from[4])
{
#if KAVRI_PIXEL_KERNELS_SSE2
    const PixelRowKernelLevel level = GetPixelRowKernelLevel();
    if (level >= kPixelRowKernelsSSSE3)
        return SwizzleSSSE3(src, dst, count, from);
    if (level >= kPixelRowKernelsSSE2)
        return SwizzleSSE2(src, dst, count, from);
#endif
    return 0;
}

uint32_t RGB565ToARGB32Fast(const uint8_t* src, uint8_t* dst, uint32_t count)
{
#if KAVRI_PIXEL_KERNELS_SSE2
    if (GetPixelRowKernelLevel() >= kPixelRowKernelsSSE2)
        return RGB565ToARGB32SSE2(src, dst, count);
#endif
    return 0;
}

uint32_t FloatBitsToHalfFast(const uint8_t* src, uint8_t* dst, uint32_t count)
{
#if KAVRI_PIXEL_KERNELS_SSE2
    if (GetPixelRowKernelLevel() >= kPixelRowKernelsSSE2)
        return FloatBitsToHalfSSE2(src, dst, count);
#endif
    return 0;
}

uint32_t HalfToFloatBitsFast(const uint8_t* src, uint8_t* dst, uint32_t count)
{
#if KAVRI_PIXEL_KERNELS_SSE2
    const PixelRowKernelLevel level = GetPixelRowKernelLevel();
    if (level >= kPixelRowKernelsF16C)
        return HalfToFloatBitsF16C(src, dst, count);
    if (level >= kPixelRowKernelsSSE2)
        return HalfToFloatBitsSSE2(src, dst, count);
#endif
    return 0;
}
