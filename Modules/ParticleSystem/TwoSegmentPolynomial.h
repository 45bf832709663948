// The two-segment polynomial form of a particle curve: at most three keys spanning [0, 1] as two
// cubics split at the middle key, which four-wide evaluators read without a key search; its
// integrated and double-integrated forms; and the pair of forms the range queries integrate.
#pragma once

#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/Math/Vector4.h"

#include <cstdint>

class MinMaxCurve;

// Coefficients {a, b, c, d} of a segment evaluate as ((a·x + b)·x + c)·x + d.
struct alignas(16) TwoSegmentPolynomial
{
    float segment0[4];
    float segment1[4];
    float splitTime;
    // The integral of segment 0 from 0 to the split; only DoubleIntegrate sets it.
    float splitIntegral;

    // Zero everywhere, split at 1.
    void SetZero();
    // False (form unchanged) for more than three keys, or for two or three keys whose first key is
    // not within 1e-4 of 0 or whose last is not within 1e-4 of 1. No key gives zero, one key its
    // value; the cubics are the curve's own segment cubics. Everything is multiplied by multiplier.
    bool Build(const AnimationCurve& curve, float multiplier);

    // Beyond the split, segment 1 at t - split; the curve's wrap modes are not applied.
    float Evaluate(float t) const;

    // Coefficients times {1/4, 1/3, 1/2, 1}: the form of the integral divided by x.
    void Integrate();
    // Stores splitIntegral, then coefficients times {1/20, 1/12, 1/6, 1/2}: the double integral
    // divided by x².
    void DoubleIntegrate();
    // The integral (of an integrated form) and the double integral (of a double-integrated one)
    // from 0 to t.
    float EvaluateIntegral(float t) const;
    float EvaluateDoubleIntegral(float t) const;
    // Over t in [0, 1], starting from the 0 at t = 0: min and max in x and y (repeated in z and w).
    // The integral's extrema come from the roots of each segment's cubic; the double integral is
    // sampled at the twenty times 0.05, 0.10, ..., 1.0.
    Vector4f GetIntegralRange() const;
    Vector4f GetDoubleIntegralRange() const;
};

static_assert(sizeof(TwoSegmentPolynomial) == 48, "two four-float segments, the split and its integral, padded to 16");

// Working copies of a curve's forms for the range queries, in local storage: no allocation, so
// they run on job threads.
struct TwoSegmentPolynomialPair
{
    TwoSegmentPolynomial max;
    TwoSegmentPolynomial min;

    // For a curve whose polynomial forms are usable: the max record's form, and the min record's
    // for RandomBetweenCurves (a copy of the max form otherwise).
    void Initialize(const MinMaxCurve& curve);
    void Integrate();
    void DoubleIntegrate();
    // x: the smaller minimum; y, z, w: the larger of each element.
    Vector4f GetIntegralRange() const;
    Vector4f GetDoubleIntegralRange() const;
};

// Combines two ranges as the pairs do.
Vector4f CombinePolynomialRanges(const Vector4f& a, const Vector4f& b);
