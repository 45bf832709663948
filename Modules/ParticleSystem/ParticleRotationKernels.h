// The step both rotation modules share: one curve's angular velocity added to one axis of
// angularVelocity, signed by each particle's rotation direction, with the kernel chosen once per
// call from the curve's kind; the modules differ in the curve time (age or speed) and the constant
// of their random pick.
#pragma once

#include "Modules/ParticleSystem/MinMaxCurveEvaluation.h"
#include "Modules/ParticleSystem/ParticleModuleKernels.h"
#include "Modules/ParticleSystem/ParticleSystemParticles.h"

#include <xmmintrin.h>

#include <cstddef>
#include <cstdint>

template<MinMaxCurveEvaluationKind kKind, class TimeSource>
void RunAngularVelocityKernel(const MinMaxCurveEvaluator& evaluator, const uint32_t* seeds, float* angularVelocity, __m128 threshold, uint32_t randomOffset,
    size_t first, size_t end, const TimeSource& times)
{
    for (size_t g = first & ~size_t(3); g < end; g += 4)
    {
        const __m128 r = ParticleRandom01x4(seeds + g, randomOffset);
        const __m128 value = _mm_mul_ps(evaluator.Evaluate4<kKind>(times(g), r), RotationSign4(seeds + g, threshold));
        const __m128 keep = LanesIn(g, first, end);
        float* out = angularVelocity + g;
        _mm_store_ps(out, _mm_add_ps(_mm_load_ps(out), _mm_and_ps(value, keep)));
    }
}

template<class TimeSource>
void AddAngularVelocity(const MinMaxCurve& curve, ParticleSystemParticles& particles, float* angularVelocity, __m128 threshold, uint32_t randomOffset,
    size_t first, size_t end, const TimeSource& times)
{
    const size_t groupsEnd = (end + 3) & ~size_t(3);
    if (groupsEnd > particles.GetCapacity())
        particles.Reserve(groupsEnd);
    const MinMaxCurveEvaluator evaluator(curve);
    const uint32_t* seeds = particles.randomSeed.data();
    switch (evaluator.kind)
    {
        case kMinMaxEvaluateRandomBetweenScalars:
            RunAngularVelocityKernel<kMinMaxEvaluateRandomBetweenScalars>(evaluator, seeds, angularVelocity, threshold, randomOffset, first, end, times);
            break;
        case kMinMaxEvaluateCurveForm:
            RunAngularVelocityKernel<kMinMaxEvaluateCurveForm>(evaluator, seeds, angularVelocity, threshold, randomOffset, first, end, times);
            break;
        case kMinMaxEvaluateRandomBetweenCurveForms:
            RunAngularVelocityKernel<kMinMaxEvaluateRandomBetweenCurveForms>(evaluator, seeds, angularVelocity, threshold, randomOffset, first, end, times);
            break;
        case kMinMaxEvaluateCurveKeys:
            RunAngularVelocityKernel<kMinMaxEvaluateCurveKeys>(evaluator, seeds, angularVelocity, threshold, randomOffset, first, end, times);
            break;
        case kMinMaxEvaluateRandomBetweenCurveKeys:
            RunAngularVelocityKernel<kMinMaxEvaluateRandomBetweenCurveKeys>(evaluator, seeds, angularVelocity, threshold, randomOffset, first, end, times);
            break;
        default:
            RunAngularVelocityKernel<kMinMaxEvaluateScalar>(evaluator, seeds, angularVelocity, threshold, randomOffset, first, end, times);
            break;
    }
}

// The curve properties 1 to 6 of both rotation modules: x, y, then the z curve, scalar before
// minimum scalar.
inline MinMaxCurve* RotationCurveOfIndex(MinMaxCurve& x, MinMaxCurve& y, MinMaxCurve& z, int index)
{
    switch (index)
    {
        case 1: case 2: return &x;
        case 3: case 4: return &y;
        case 5: case 6: return &z;
        default: return nullptr;
    }
}
