// The step both size modules share: one curve's factor, held at or above 0, times a source size
// array into the current size array of one axis, with the kernel chosen once per call from the
// curve's kind; the modules differ in the curve time (age or speed), the constant of their random
// pick and how the result is stored.
#pragma once

#include "Modules/ParticleSystem/MinMaxCurveEvaluation.h"
#include "Modules/ParticleSystem/ParticleRandom.h"
#include "Modules/ParticleSystem/ParticleSystemParticles.h"

#include <xmmintrin.h>

#include <cstddef>
#include <cstdint>

// Whole groups from first's group while below end: the last group may write the slots after end,
// each from its own particle's values.
template<MinMaxCurveEvaluationKind kKind, bool kStream, class TimeSource>
void RunSizeKernel(const MinMaxCurveEvaluator& evaluator, const uint32_t* seeds, uint32_t randomOffset, const float* source, float* out, size_t first,
    size_t end, const TimeSource& times)
{
    for (size_t g = first & ~size_t(3); g < end; g += 4)
    {
        __m128 r = _mm_setzero_ps();
        if constexpr (kKind == kMinMaxEvaluateRandomBetweenScalars || kKind == kMinMaxEvaluateRandomBetweenCurveForms ||
            kKind == kMinMaxEvaluateRandomBetweenCurveKeys)
            r = ParticleRandom01x4(seeds + g, randomOffset);
        // The zero second: a factor that is not a number gives 0, as the single-particle rule does.
        const __m128 factor = _mm_max_ps(evaluator.Evaluate4<kKind>(times(g), r), _mm_setzero_ps());
        const __m128 value = _mm_mul_ps(factor, _mm_load_ps(source + g));
        if constexpr (kStream)
            _mm_stream_ps(out + g, value);
        else
            _mm_store_ps(out + g, value);
    }
}

template<bool kStream, class TimeSource>
void ScaleSizeAxis(const MinMaxCurve& curve, const uint32_t* seeds, uint32_t randomOffset, const float* source, float* out, size_t first, size_t end,
    const TimeSource& times)
{
    const MinMaxCurveEvaluator evaluator(curve);
    switch (evaluator.kind)
    {
        case kMinMaxEvaluateRandomBetweenScalars:
            RunSizeKernel<kMinMaxEvaluateRandomBetweenScalars, kStream>(evaluator, seeds, randomOffset, source, out, first, end, times);
            break;
        case kMinMaxEvaluateCurveForm:
            RunSizeKernel<kMinMaxEvaluateCurveForm, kStream>(evaluator, seeds, randomOffset, source, out, first, end, times);
            break;
        case kMinMaxEvaluateRandomBetweenCurveForms:
            RunSizeKernel<kMinMaxEvaluateRandomBetweenCurveForms, kStream>(evaluator, seeds, randomOffset, source, out, first, end, times);
            break;
        case kMinMaxEvaluateCurveKeys:
            RunSizeKernel<kMinMaxEvaluateCurveKeys, kStream>(evaluator, seeds, randomOffset, source, out, first, end, times);
            break;
        case kMinMaxEvaluateRandomBetweenCurveKeys:
            RunSizeKernel<kMinMaxEvaluateRandomBetweenCurveKeys, kStream>(evaluator, seeds, randomOffset, source, out, first, end, times);
            break;
        default:
            RunSizeKernel<kMinMaxEvaluateScalar, kStream>(evaluator, seeds, randomOffset, source, out, first, end, times);
            break;
    }
}

// One particle's factor by the same rule, held at or above 0.
inline float SizeFactor(const MinMaxCurve& curve, float t, uint32_t seed, uint32_t randomOffset)
{
    const float f = curve.Evaluate(t, ParticleRandom01(seed + randomOffset));
    return f > 0.0f ? f : 0.0f;
}

// The curve of axis i: "curve" for every axis unless the axes are separate.
template<class Module>
const MinMaxCurve& SizeCurveOfAxis(const Module& module, int axis)
{
    if (!module.separateAxes || axis == 0)
        return module.curve;
    return axis == 1 ? module.y : module.z;
}

// The curve properties 1 to 6 of both size modules: curve, y, then z, scalar before minimum
// scalar.
inline MinMaxCurve* SizeCurveOfPropertyIndex(MinMaxCurve& curve, MinMaxCurve& y, MinMaxCurve& z, int index)
{
    switch (index)
    {
        case 1: case 2: return &curve;
        case 3: case 4: return &y;
        case 5: case 6: return &z;
        default: return nullptr;
    }
}
