// The texture-sheet frame of every particle, four particles at a time: one kernel per family
// (whole sheet or one row) and evaluation kind of each curve, chosen once per update.
#include "Modules/ParticleSystem/UVModule.h"

#include "Modules/ParticleSystem/MinMaxCurveEvaluation.h"
#include "Modules/ParticleSystem/ParticleRandom.h"
#include "Modules/ParticleSystem/ParticleSystemParticles.h"

#include <emmintrin.h>

#include <cstdint>

namespace
{
// floor by rounding to nearest and stepping down where that overshoots; inputs of 2^23 and more
// are whole already (and beyond the integer conversion's range).
inline __m128 Floor4(__m128 p)
{
    // Rounding is to the nearest integer under the default mode, so 1.75 becomes 2 and -0.25
    // becomes 0.
    const __m128 rounded = _mm_cvtepi32_ps(_mm_cvtps_epi32(p));
    // The comparison gives an all-ones mask that keeps 1.0 only where rounding went up: 2 steps
    // down to 1 for 1.75, and 0 to -1 for -0.25.
    const __m128 floored = _mm_sub_ps(rounded, _mm_and_ps(_mm_cmpgt_ps(rounded, p), _mm_set1_ps(1.0f)));
    // Clearing the sign bit gives the absolute value, so the size test covers negative inputs as
    // well.
    const __m128 magnitude = _mm_andnot_ps(_mm_set1_ps(-0.0f), p);
    const __m128 small = _mm_cmplt_ps(magnitude, _mm_set1_ps(8388608.0f));
    // Lanes that fail the size test, NaN among them, return the input itself.
    return _mm_or_ps(_mm_and_ps(small, floored), _mm_andnot_ps(small, p));
}

// Both arrays are read four entries at a time, so they must hold whole groups of four, not just
// the live particles.
struct FrameInputs
{
    const uint32_t* seeds;
    const float* agePercent;
};

// Update fills this with bounded values, and the kernel relies on that. For a sheet of 3 x 5 tiles
// the span is about 0.2, a row's share of the [0, 1] range, and the tile count is 15.
struct RowSettings
{
    bool randomRow;
    float tilesY;
    float span;
    float fixedRow;
    float tilesX;
    float tileCount;
};

// The row's start rounded in single precision can lie an ulp below the row (1/25 x 5 x 2 on a
// 5 x 5 sheet reads back as tile 9, the end of row 1): raised until floor(start x tiles) reaches
// the row's first tile, so every frame of the row shows one of its own tiles.
inline __m128 RowFloor(__m128 rowStart, __m128 row, const RowSettings& settings)
{
    const __m128 tiles = _mm_set1_ps(settings.tileCount);
    const __m128 first = _mm_mul_ps(row, _mm_set1_ps(settings.tilesX));
    __m128 start = rowStart;
    for (int i = 0; i < 2; ++i)
    {
        // A true lane is -1 when read as an integer, so subtracting the mask adds one to the bit
        // pattern, which is the next larger float for a start of 0 or more. Row 0 is never raised,
        // as 0 is not below 0.
        const __m128 below = _mm_cmplt_ps(_mm_mul_ps(start, tiles), first);
        start = _mm_castsi128_ps(_mm_sub_epi32(_mm_castps_si128(start), _mm_castps_si128(below)));
    }
    return start;
}

// The streaming store needs a 16-byte aligned address and would fault on another. It is also
// weakly ordered, which is why Update ends with a fence.
inline void StoreFrames(float* out, __m128 value, bool aligned)
{
    if (aligned)
        _mm_stream_ps(out, value);
    else
        _mm_storeu_ps(out, value);
}

// The frame is the fraction of time value x cycles + start value. The curve kinds and the row
// family are template parameters, so work that a combination doesn't need is left out of its loop.
template<MinMaxCurveEvaluationKind kTime, MinMaxCurveEvaluationKind kStart, bool kRow>
void FrameKernel(const MinMaxCurveEvaluator& time, const MinMaxCurveEvaluator& start, float cycles, const RowSettings& row, FrameInputs in,
    size_t groups, float* frames)
{
    // Tested once for the whole run: each group advances by 16 bytes, so the alignment of the
    // first holds for the rest.
    const bool aligned = (reinterpret_cast<uintptr_t>(frames) & 15u) == 0;
    const __m128 cycles4 = _mm_set1_ps(cycles);
    const __m128 ageScale = _mm_set1_ps(0.01f);
    const __m128 zero = _mm_setzero_ps();
    constexpr bool kConstant = kTime == kMinMaxEvaluateScalar && kStart == kMinMaxEvaluateScalar;
    // With two constants and no row nothing depends on the particle, so one value is stored
    // everywhere. Constants 0.5 and 0.25 with 3 cycles give 1.75, hence 0.75.
    if constexpr (kConstant && !kRow)
    {
        const __m128 p = _mm_add_ps(_mm_mul_ps(time.Evaluate4<kTime>(zero, zero), cycles4), start.Evaluate4<kStart>(zero, zero));
        const __m128 f = _mm_sub_ps(p, Floor4(p));
        for (size_t g = 0; g < groups; ++g)
            StoreFrames(frames + g * 4, f, aligned);
        return;
    }
    for (size_t g = 0; g < groups; ++g)
    {
        const size_t i = g * 4;
        __m128 t = zero, uTime = zero, uStart = zero;
        // Age and random draw stay zero for a constant time curve, whose value depends on neither.
        if constexpr (kTime != kMinMaxEvaluateScalar)
        {
            t = _mm_mul_ps(_mm_loadu_ps(in.agePercent + i), ageScale);
            uTime = ParticleRandom01x4(in.seeds + i, kParticleRandomUVTime);
        }
        if constexpr (kStart == kMinMaxEvaluateRandomBetweenScalars || kStart == kMinMaxEvaluateRandomBetweenCurveForms ||
            kStart == kMinMaxEvaluateRandomBetweenCurveKeys)
            uStart = ParticleRandom01x4(in.seeds + i, kParticleRandomUVStart);
        // The start curve is evaluated at time zero, never at the age, so a particle's start frame
        // depends on its seed alone and holds for its whole life.
        const __m128 p = _mm_add_ps(_mm_mul_ps(time.Evaluate4<kTime>(t, uTime), cycles4), start.Evaluate4<kStart>(zero, uStart));
        // A tiny negative sum gives exactly 1 here: -1e-9 has the floor -1, and the difference
        // rounds up to 1.
        __m128 f = _mm_sub_ps(p, Floor4(p));
        if constexpr (kRow)
        {
            __m128 r = _mm_set1_ps(row.fixedRow);
            if (row.randomRow)
            {
                const __m128 u = ParticleRandom01x4(in.seeds + i, kParticleRandomUVRow);
                // A draw of 1 would give tilesY, one past the last row, hence the minimum. With 5
                // rows a draw of 0.5 gives floor(2.5), row 2.
                r = _mm_min_ps(Floor4(_mm_mul_ps(_mm_set1_ps(row.tilesY), u)), _mm_set1_ps(row.tilesY - 1.0f));
            }
            const __m128 span = _mm_set1_ps(row.span);
            const __m128 rowStart = _mm_mul_ps(r, span);
            // The length is taken back from the rounded end of the row rather than from span
            // itself. The tests compare frames for equality, so their reference repeats this exact
            // order of operations.
            const __m128 rowLength = _mm_sub_ps(_mm_add_ps(rowStart, span), rowStart);
            f = _mm_add_ps(rowStart, _mm_mul_ps(rowLength, f));
            // Lifts only frames at the very start of a row; later ones are already above the
            // floor.
            f = _mm_max_ps(f, RowFloor(rowStart, r, row));
        }
        StoreFrames(frames + i, f, aligned);
    }
}

typedef void (*FrameKernelFunction)(const MinMaxCurveEvaluator&, const MinMaxCurveEvaluator&, float, const RowSettings&, FrameInputs, size_t, float*);

// Turns the runtime kind of the start curve into a template argument, the second of two steps
// after SelectKernel has fixed the time curve. The default case takes the constant kind and any
// value not listed.
template<MinMaxCurveEvaluationKind kTime, bool kRow>
FrameKernelFunction SelectByStart(MinMaxCurveEvaluationKind start)
{
    switch (start)
    {
        case kMinMaxEvaluateRandomBetweenScalars: return &FrameKernel<kTime, kMinMaxEvaluateRandomBetweenScalars, kRow>;
        case kMinMaxEvaluateCurveForm: return &FrameKernel<kTime, kMinMaxEvaluateCurveForm, kRow>;
        case kMinMaxEvaluateRandomBetweenCurveForms: return &FrameKernel<kTime, kMinMaxEvaluateRandomBetweenCurveForms, kRow>;
        case kMinMaxEvaluateCurveKeys: return &FrameKernel<kTime, kMinMaxEvaluateCurveKeys, kRow>;
        case kMinMaxEvaluateRandomBetweenCurveKeys: return &FrameKernel<kTime, kMinMaxEvaluateRandomBetweenCurveKeys, kRow>;
        default: return &FrameKernel<kTime, kMinMaxEvaluateScalar, kRow>;
    }
}

// Six kinds for each curve and two families make 72 kernels, and a new evaluation kind needs a
// case in both switches.
template<bool kRow>
FrameKernelFunction SelectKernel(MinMaxCurveEvaluationKind time, MinMaxCurveEvaluationKind start)
{
    switch (time)
    {
        case kMinMaxEvaluateRandomBetweenScalars: return SelectByStart<kMinMaxEvaluateRandomBetweenScalars, kRow>(start);
        case kMinMaxEvaluateCurveForm: return SelectByStart<kMinMaxEvaluateCurveForm, kRow>(start);
        case kMinMaxEvaluateRandomBetweenCurveForms: return SelectByStart<kMinMaxEvaluateRandomBetweenCurveForms, kRow>(start);
        case kMinMaxEvaluateCurveKeys: return SelectByStart<kMinMaxEvaluateCurveKeys, kRow>(start);
        case kMinMaxEvaluateRandomBetweenCurveKeys: return SelectByStart<kMinMaxEvaluateRandomBetweenCurveKeys, kRow>(start);
        default: return SelectByStart<kMinMaxEvaluateScalar, kRow>(start);
    }
}
} // namespace

// The output must have room for the count rounded up to a multiple of four: 37 particles write 40
// floats. Settings are bounded in local copies, as the method is const and the public fields may
// not have been checked.
void UVModule::Update(const ParticleSystemParticles& particles, float* frames) const
{
    const size_t count = particles.GetParticleCount();
    if (count == 0 || frames == nullptr)
        return;
    const size_t groups = (count + 3) / 4;
    // The sprite list has no rows, so there the one-row type is ignored.
    const bool row = mode == kUVModeTileGrid && animationType == kUVAnimationOneRow;
    const MinMaxCurveEvaluator time(frameOverTime);
    const MinMaxCurveEvaluator start(startFrame);
    const FrameKernelFunction kernel = row ? SelectKernel<true>(time.kind, start.kind) : SelectKernel<false>(time.kind, start.kind);

    RowSettings rows;
    const int32_t tilesDown = tilesY >= 1 ? tilesY : 1;
    const int32_t tilesAcross = tilesX >= 1 ? tilesX : 1;
    rows.randomRow = randomRow;
    rows.tilesY = float(tilesDown);
    // Computed as (1 / tiles) x tilesX and not as 1 / tilesY: the two can round differently, and
    // the test reference uses this form.
    rows.span = (1.0f / float(tilesAcross * tilesDown)) * float(tilesAcross);
    rows.fixedRow = float(rowIndex < 0 ? 0 : (rowIndex > tilesDown - 1 ? tilesDown - 1 : rowIndex));
    rows.tilesX = float(tilesAcross);
    rows.tileCount = float(tilesAcross * tilesDown);

    // Whole groups the arrays hold room for are read in place; a tail past their room reads a copy.
    const size_t inPlace = groups * 4 <= particles.GetCapacity() ? groups : particles.GetCapacity() / 4;
    const float c = cycles;
    kernel(time, start, c, rows, FrameInputs{particles.randomSeed.data(), particles.agePercent.data()}, inPlace, frames);
    // Happens when the capacity is not a multiple of four. With 6 particles and room for 6 there
    // are 2 groups, 1 is read in place, and particles 4 and 5 go through the copy.
    if (inPlace != groups)
    {
        // Lanes without a particle keep seed 0 and age 0, so their padding values are well
        // defined.
        alignas(16) uint32_t seeds[4] = {};
        alignas(16) float ages[4] = {};
        alignas(16) float tail[4];
        for (size_t p = inPlace * 4; p < count; ++p)
        {
            seeds[p - inPlace * 4] = particles.randomSeed[p];
            ages[p - inPlace * 4] = particles.agePercent[p];
        }
        kernel(time, start, c, rows, FrameInputs{seeds, ages}, 1, tail);
        for (int i = 0; i < 4; ++i)
            frames[inPlace * 4 + size_t(i)] = tail[i];
    }
    // Streamed stores may become visible late. The fence orders them before any later store, such
    // as one telling another thread that the frames are ready.
    _mm_sfence();
}
