// The value rule of a MinMaxCurve for four particles at once, shared by MinMaxCurve::Evaluate4 and
// every module kernel: a kernel makes one MinMaxCurveEvaluator per call and runs the loop
// specialised for its kind, never a switch per particle.
#pragma once

#include "Modules/ParticleSystem/MinMaxCurve.h"

#include <xmmintrin.h>

#include <cmath>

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

// A two-segment form with its coefficients in four-float vectors, prepared once per kernel call.
struct alignas(16) TwoSegmentPolynomial4
{
    __m128 segment0[4];
    __m128 segment1[4];
    __m128 splitTime;
};

inline void PrepareTwoSegmentPolynomial4(const TwoSegmentPolynomial& form, TwoSegmentPolynomial4& out)
{
    for (int i = 0; i < 4; ++i)
    {
        out.segment0[i] = _mm_set1_ps(form.segment0[i]);
        out.segment1[i] = _mm_set1_ps(form.segment1[i]);
    }
    out.splitTime = _mm_set1_ps(form.splitTime);
}

inline __m128 EvaluateCubic4(const __m128 c[4], __m128 x)
{
    return _mm_add_ps(_mm_mul_ps(_mm_add_ps(_mm_mul_ps(_mm_add_ps(_mm_mul_ps(c[0], x), c[1]), x), c[2]), x), c[3]);
}

// The form's value at four inputs: segment 1 at t - split beyond the split, segment 0 at t before.
inline __m128 EvaluateTwoSegmentPolynomial4(const TwoSegmentPolynomial4& form, __m128 t)
{
    const __m128 second = _mm_cmpgt_ps(t, form.splitTime);
    const __m128 before = EvaluateCubic4(form.segment0, t);
    const __m128 beyond = EvaluateCubic4(form.segment1, _mm_sub_ps(t, form.splitTime));
    return _mm_or_ps(_mm_and_ps(second, beyond), _mm_andnot_ps(second, before));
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

// The keyed fallback with one curve's segments built once per call (on the caller's stack): an age
// inside the keys reads its segment's cubic without rebuilding it or touching the curve's shared
// cache, the same arithmetic the curve's own evaluation ends in, so the values are the same bits.
// Groups with an age outside the keys, curves of more segments than the table holds and a missing
// record take EvaluateCurveKeys4.
class KeyedCurveSegments
{
public:
    static constexpr int kMaxSegments = 16;

    explicit KeyedCurveSegments(const CurveWithPolynomial* curveRecord) : record(curveRecord), count(0), first(0.0f), last(0.0f)
    {
        if (record == nullptr)
            return;
        const AnimationCurve& curve = record->curve;
        const int keys = curve.GetKeyCount();
        if (keys < 2 || keys - 1 > kMaxSegments)
            return;
        first = curve.GetKey(0).time;
        last = curve.GetKey(keys - 1).time;
        if (!std::isfinite(first) || !std::isfinite(last))
            return;
        for (int s = 0; s < keys - 1; ++s)
            curve.BuildSegmentCache(segments[s], s, s + 1, 0.0f);
        count = keys - 1;
    }

    __m128 Evaluate4(__m128 t, float scalar) const
    {
        const __m128 inside = _mm_and_ps(_mm_cmpge_ps(t, _mm_set1_ps(first)), _mm_cmplt_ps(t, _mm_set1_ps(last)));
        if (count == 0 || _mm_movemask_ps(inside) != 15)
            return EvaluateCurveKeys4(record, t, scalar);
        // No hint: the search is the curve's plain one, whatever another evaluation left behind.
        AnimationCurve::CurveCache hint;
        hint.index = -1;
        alignas(16) float times[4];
        alignas(16) float values[4];
        _mm_store_ps(times, t);
        for (int i = 0; i < 4; ++i)
        {
            int lhs, rhs;
            record->curve.FindSegment(hint, times[i], lhs, rhs);
            const AnimationCurve::CurveCache& c = segments[lhs];
            const float u = times[i] - c.time;
            values[i] = (((c.coeff[0] * u + c.coeff[1]) * u + c.coeff[2]) * u + c.coeff[3]) * scalar;
        }
        return _mm_load_ps(values);
    }

private:
    const CurveWithPolynomial* record;
    int count;
    float first;
    float last;
    AnimationCurve::CurveCache segments[kMaxSegments];
};

// (hi - lo) * r + lo.
inline __m128 LerpMinMax4(__m128 lo, __m128 hi, __m128 r)
{
    return _mm_add_ps(_mm_mul_ps(_mm_sub_ps(hi, lo), r), lo);
}

// What a kernel evaluates a MinMaxCurve with: the kind, chosen once, and the constants of that kind
// in four-float vectors. Made on the kernel's stack, so that its loop keeps them in registers.
class MinMaxCurveEvaluator
{
public:
    explicit MinMaxCurveEvaluator(const MinMaxCurve& curve)
        : kind(GetMinMaxCurveEvaluationKind(curve)), scalar(_mm_set1_ps(curve.scalar)), minScalar(_mm_set1_ps(curve.minScalar)),
          scalarValue(curve.scalar), maxRecord(curve.maxCurve), minRecord(curve.minCurve)
    {
        if (kind == kMinMaxEvaluateCurveForm || kind == kMinMaxEvaluateRandomBetweenCurveForms)
            PrepareTwoSegmentPolynomial4(curve.maxCurve->polynomial, max);
        if (kind == kMinMaxEvaluateRandomBetweenCurveForms)
            PrepareTwoSegmentPolynomial4(curve.minCurve->polynomial, min);
    }

    template<MinMaxCurveEvaluationKind kKind>
    __m128 Evaluate4(__m128 t, __m128 r) const
    {
        if constexpr (kKind == kMinMaxEvaluateScalar)
            return scalar;
        else if constexpr (kKind == kMinMaxEvaluateRandomBetweenScalars)
            return LerpMinMax4(minScalar, scalar, r);
        else if constexpr (kKind == kMinMaxEvaluateCurveForm)
            return EvaluateTwoSegmentPolynomial4(max, t);
        else if constexpr (kKind == kMinMaxEvaluateRandomBetweenCurveForms)
            return LerpMinMax4(EvaluateTwoSegmentPolynomial4(min, t), EvaluateTwoSegmentPolynomial4(max, t), r);
        else if constexpr (kKind == kMinMaxEvaluateCurveKeys)
            return EvaluateCurveKeys4(maxRecord, t, scalarValue);
        else
            return LerpMinMax4(EvaluateCurveKeys4(minRecord, t, scalarValue), EvaluateCurveKeys4(maxRecord, t, scalarValue), r);
    }

    // The kind chosen at run time, for callers that evaluate one group.
    __m128 Evaluate4(__m128 t, __m128 r) const
    {
        switch (kind)
        {
            case kMinMaxEvaluateRandomBetweenScalars: return Evaluate4<kMinMaxEvaluateRandomBetweenScalars>(t, r);
            case kMinMaxEvaluateCurveForm: return Evaluate4<kMinMaxEvaluateCurveForm>(t, r);
            case kMinMaxEvaluateRandomBetweenCurveForms: return Evaluate4<kMinMaxEvaluateRandomBetweenCurveForms>(t, r);
            case kMinMaxEvaluateCurveKeys: return Evaluate4<kMinMaxEvaluateCurveKeys>(t, r);
            case kMinMaxEvaluateRandomBetweenCurveKeys: return Evaluate4<kMinMaxEvaluateRandomBetweenCurveKeys>(t, r);
            default: return Evaluate4<kMinMaxEvaluateScalar>(t, r);
        }
    }

    MinMaxCurveEvaluationKind kind;

private:
    __m128 scalar;
    __m128 minScalar;
    float scalarValue;
    const CurveWithPolynomial* maxRecord;
    const CurveWithPolynomial* minRecord;
    TwoSegmentPolynomial4 max;
    TwoSegmentPolynomial4 min;
};

// The form straight from its record, for a single group (a loop over many prepares it instead).
inline __m128 EvaluateTwoSegmentPolynomial4(const TwoSegmentPolynomial& form, __m128 t)
{
    const __m128 split = _mm_set1_ps(form.splitTime);
    const __m128 second = _mm_cmpgt_ps(t, split);
    const __m128 x = _mm_sub_ps(t, split);
    const __m128 before = _mm_add_ps(_mm_mul_ps(_mm_add_ps(_mm_mul_ps(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(form.segment0[0]), t), _mm_set1_ps(form.segment0[1])), t),
        _mm_set1_ps(form.segment0[2])), t), _mm_set1_ps(form.segment0[3]));
    const __m128 beyond = _mm_add_ps(_mm_mul_ps(_mm_add_ps(_mm_mul_ps(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(form.segment1[0]), x), _mm_set1_ps(form.segment1[1])), x),
        _mm_set1_ps(form.segment1[2])), x), _mm_set1_ps(form.segment1[3]));
    return _mm_or_ps(_mm_and_ps(second, beyond), _mm_andnot_ps(second, before));
}

// One group of a curve, its kind chosen here.
inline __m128 EvaluateMinMaxCurve4(const MinMaxCurve& curve, __m128 t, __m128 r)
{
    switch (GetMinMaxCurveEvaluationKind(curve))
    {
        case kMinMaxEvaluateRandomBetweenScalars:
            return LerpMinMax4(_mm_set1_ps(curve.minScalar), _mm_set1_ps(curve.scalar), r);
        case kMinMaxEvaluateCurveForm:
            return EvaluateTwoSegmentPolynomial4(curve.maxCurve->polynomial, t);
        case kMinMaxEvaluateRandomBetweenCurveForms:
            return LerpMinMax4(EvaluateTwoSegmentPolynomial4(curve.minCurve->polynomial, t), EvaluateTwoSegmentPolynomial4(curve.maxCurve->polynomial, t), r);
        case kMinMaxEvaluateCurveKeys:
            return EvaluateCurveKeys4(curve.maxCurve, t, curve.scalar);
        case kMinMaxEvaluateRandomBetweenCurveKeys:
            return LerpMinMax4(EvaluateCurveKeys4(curve.minCurve, t, curve.scalar), EvaluateCurveKeys4(curve.maxCurve, t, curve.scalar), r);
        default:
            return _mm_set1_ps(curve.scalar);
    }
}

inline float MinMaxCurve::Evaluate(float t, float r) const
{
    return _mm_cvtss_f32(EvaluateMinMaxCurve4(*this, _mm_set1_ps(t), _mm_set1_ps(r)));
}

inline void MinMaxCurve::Evaluate4(const float t[4], const float r[4], float out[4]) const
{
    _mm_storeu_ps(out, EvaluateMinMaxCurve4(*this, _mm_loadu_ps(t), _mm_loadu_ps(r)));
}
