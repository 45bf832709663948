// The value rule of a MinMaxCurve for four particles at once, shared by MinMaxCurve::Evaluate4 and
// every module kernel: the kernel resolves the evaluation kind once per call and runs the
// specialised loop, never a switch per particle.
#pragma once

#include "Modules/ParticleSystem/MinMaxCurve.h"

#include <xmmintrin.h>

enum MinMaxCurveEvaluationKind : int
{
    // Scalar, and any mode stored beyond the known ones.
    kMinMaxEvaluateScalar,
    kMinMaxEvaluateRandomBetweenScalars,
    // The curve modes through their polynomial forms.
    kMinMaxEvaluateCurveForm,
    kMinMaxEvaluateRandomBetweenCurveForms,
    // The curve modes through the keyed curves (forms not usable).
    kMinMaxEvaluateCurveKeys,
    kMinMaxEvaluateRandomBetweenCurveKeys,
};

inline MinMaxCurveEvaluationKind GetMinMaxCurveEvaluationKind(const MinMaxCurve& curve)
{
    switch (curve.minMaxState)
    {
        case kMinMaxCurveRandomBetweenScalars:
            return kMinMaxEvaluateRandomBetweenScalars;
        case kMinMaxCurveCurve:
            return curve.GetPolynomialFormsUsable() && curve.maxCurve != nullptr ? kMinMaxEvaluateCurveForm : kMinMaxEvaluateCurveKeys;
        case kMinMaxCurveRandomBetweenCurves:
            return curve.GetPolynomialFormsUsable() && curve.maxCurve != nullptr && curve.minCurve != nullptr
                ? kMinMaxEvaluateRandomBetweenCurveForms
                : kMinMaxEvaluateRandomBetweenCurveKeys;
        default:
            return kMinMaxEvaluateScalar;
    }
}

// The form's value at four inputs: segment 1 at t - split beyond the split, segment 0 at t before.
inline __m128 EvaluateTwoSegmentPolynomial4(const TwoSegmentPolynomial& form, __m128 t)
{
    const __m128 split = _mm_set1_ps(form.splitTime);
    const __m128 second = _mm_cmpgt_ps(t, split);
    const __m128 x = _mm_sub_ps(t, _mm_and_ps(second, split));
    __m128 a = _mm_or_ps(_mm_and_ps(second, _mm_set1_ps(form.segment1[0])), _mm_andnot_ps(second, _mm_set1_ps(form.segment0[0])));
    __m128 b = _mm_or_ps(_mm_and_ps(second, _mm_set1_ps(form.segment1[1])), _mm_andnot_ps(second, _mm_set1_ps(form.segment0[1])));
    __m128 c = _mm_or_ps(_mm_and_ps(second, _mm_set1_ps(form.segment1[2])), _mm_andnot_ps(second, _mm_set1_ps(form.segment0[2])));
    __m128 d = _mm_or_ps(_mm_and_ps(second, _mm_set1_ps(form.segment1[3])), _mm_andnot_ps(second, _mm_set1_ps(form.segment0[3])));
    return _mm_add_ps(_mm_mul_ps(_mm_add_ps(_mm_mul_ps(_mm_add_ps(_mm_mul_ps(a, x), b), x), c), x), d);
}

// Reports a second evaluator entering the keyed fallback of a curve another one is inside.
void ReportConcurrentCurveFallback();

// The keyed fallback for one slot (times the scalar); a missing record reads as an empty curve, 0.
inline __m128 EvaluateCurveKeys4(const CurveWithPolynomial* record, __m128 t, float scalar)
{
    if (record == nullptr)
        return _mm_setzero_ps();
    if (record->fallbackEvaluators.load(std::memory_order_relaxed) != 0)
        ReportConcurrentCurveFallback();
    record->fallbackEvaluators.store(1, std::memory_order_relaxed);
    alignas(16) float times[4];
    alignas(16) float values[4];
    _mm_store_ps(times, t);
    for (int i = 0; i < 4; ++i)
        values[i] = record->curve.Evaluate(times[i]) * scalar;
    record->fallbackEvaluators.store(0, std::memory_order_relaxed);
    return _mm_load_ps(values);
}

// (hi - lo) * r + lo.
inline __m128 LerpMinMax4(__m128 lo, __m128 hi, __m128 r)
{
    return _mm_add_ps(_mm_mul_ps(_mm_sub_ps(hi, lo), r), lo);
}

template<MinMaxCurveEvaluationKind kKind>
inline __m128 EvaluateMinMaxCurve4(const MinMaxCurve& curve, __m128 t, __m128 r)
{
    if constexpr (kKind == kMinMaxEvaluateScalar)
        return _mm_set1_ps(curve.scalar);
    else if constexpr (kKind == kMinMaxEvaluateRandomBetweenScalars)
        return LerpMinMax4(_mm_set1_ps(curve.minScalar), _mm_set1_ps(curve.scalar), r);
    else if constexpr (kKind == kMinMaxEvaluateCurveForm)
        return EvaluateTwoSegmentPolynomial4(curve.maxCurve->polynomial, t);
    else if constexpr (kKind == kMinMaxEvaluateRandomBetweenCurveForms)
        return LerpMinMax4(EvaluateTwoSegmentPolynomial4(curve.minCurve->polynomial, t), EvaluateTwoSegmentPolynomial4(curve.maxCurve->polynomial, t), r);
    else if constexpr (kKind == kMinMaxEvaluateCurveKeys)
        return EvaluateCurveKeys4(curve.maxCurve, t, curve.scalar);
    else
        return LerpMinMax4(EvaluateCurveKeys4(curve.minCurve, t, curve.scalar), EvaluateCurveKeys4(curve.maxCurve, t, curve.scalar), r);
}

// The kind chosen at run time, for callers that evaluate one group.
inline __m128 EvaluateMinMaxCurve4(const MinMaxCurve& curve, MinMaxCurveEvaluationKind kind, __m128 t, __m128 r)
{
    switch (kind)
    {
        case kMinMaxEvaluateRandomBetweenScalars:
            return EvaluateMinMaxCurve4<kMinMaxEvaluateRandomBetweenScalars>(curve, t, r);
        case kMinMaxEvaluateCurveForm:
            return EvaluateMinMaxCurve4<kMinMaxEvaluateCurveForm>(curve, t, r);
        case kMinMaxEvaluateRandomBetweenCurveForms:
            return EvaluateMinMaxCurve4<kMinMaxEvaluateRandomBetweenCurveForms>(curve, t, r);
        case kMinMaxEvaluateCurveKeys:
            return EvaluateMinMaxCurve4<kMinMaxEvaluateCurveKeys>(curve, t, r);
        case kMinMaxEvaluateRandomBetweenCurveKeys:
            return EvaluateMinMaxCurve4<kMinMaxEvaluateRandomBetweenCurveKeys>(curve, t, r);
        default:
            return EvaluateMinMaxCurve4<kMinMaxEvaluateScalar>(curve, t, r);
    }
}
