// The polynomial forms of particle curves under the names the simulation uses: the two-segment
// form of a curve of at most three keys, the segmented form of up to eight, their integrals and
// ranges, and the curve edits that make a curve fit the two-segment form.
#pragma once

#include "Modules/ParticleSystem/SegmentedPolynomial.h"
#include "Modules/ParticleSystem/TwoSegmentPolynomial.h"
#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/Math/Vector4.h"

// Whether the curve fits the two-segment form: at most three keys, and with two or three the first
// within 1e-4 of time 0 and the last within 1e-4 of time 1.
bool IsTwoSegmentCompatible(const AnimationCurve& curve);
// Keys after the third removed; with more than one key left, the first at time 0 and the last at 1.
void TrimToTwoSegments(AnimationCurve& curve);
// The curve becomes two flat keys of value at times 0 and 1 (non-finite keys dropped), and its
// two-segment form is built unscaled.
void BuildTwoKeyCurve(AnimationCurve& curve, TwoSegmentPolynomial& form, float value);
// The same with the ramp from (0, 0) to (1, 1), slopes 1.
void BuildTwoKeyRampCurve(AnimationCurve& curve, TwoSegmentPolynomial& form);
// The segmented form's first-integral offsets alone, coefficients unchanged.
void ComputeIntegralOffsets(SegmentedPolynomial& form);
// The running sum of each segment's value times its length (over max(0, end - start)), as the
// second offset array: on an integrated form, the running integral up to each segment's start.
void ComputeRunningIntegrals(SegmentedPolynomial& form);

inline bool BuildTwoSegmentPolynomial(TwoSegmentPolynomial& form, const AnimationCurve& curve, float scale)
{
    return form.Build(curve, scale);
}
inline int GetPolynomialSupport(const AnimationCurve& curve)
{
    return int(SegmentedPolynomial::CheckCurve(curve));
}
inline void BuildMultiSegmentPolynomial(SegmentedPolynomial& form, const AnimationCurve& curve, float scale)
{
    form.Build(curve, scale);
}
inline void IntegrateTwoSegment(TwoSegmentPolynomial& form) { form.Integrate(); }
inline void DoubleIntegrateTwoSegment(TwoSegmentPolynomial& form) { form.DoubleIntegrate(); }
inline void IntegrateMultiSegment(SegmentedPolynomial& form) { form.Integrate(); }
inline void DoubleIntegrateMultiSegment(SegmentedPolynomial& form) { form.DoubleIntegrate(); }
inline Vector4f GetIntegralRangeTwoSegment(const TwoSegmentPolynomial& form) { return form.GetIntegralRange(); }
inline Vector4f GetDoubleIntegralRangeTwoSegment(const TwoSegmentPolynomial& form) { return form.GetDoubleIntegralRange(); }
inline Vector4f GetIntegralRangeMultiSegment(const SegmentedPolynomial& form) { return form.GetIntegralRange(); }
inline Vector4f GetDoubleIntegralRangeMultiSegment(const SegmentedPolynomial& form) { return form.GetDoubleIntegralRange(); }
