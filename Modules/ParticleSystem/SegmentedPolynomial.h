// The segmented polynomial form of a particle curve: up to eight cubics, one per pair of keys with
// constant segments before and after keys that do not reach 0 or 1. It stands in for the
// two-segment form in the range queries when a curve has no two-segment form.
#pragma once

#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/Math/Vector4.h"

#include <cstdint>

class MinMaxCurve;

// What CheckCurve answers.
enum SegmentedPolynomialSupport : int
{
    kSegmentedPolynomialSupported = 0,
    // The first key is not at 0 while the curve loops or ping-pongs before it.
    kSegmentedPolynomialPreWrapLoops = 1,
    // The last key is not at 1 while the curve loops or ping-pongs after it.
    kSegmentedPolynomialPostWrapLoops = 2,
    kSegmentedPolynomialTooManySegments = 3,
};

// Segment i covers [end(i - 1), end(i)) with end(-1) = 0, its cubic {a, b, c, d} evaluated at the
// time since its start; the last segment ends at 1.01 so that t = 1 falls inside it.
struct alignas(16) SegmentedPolynomial
{
    static constexpr int kMaxSegments = 8;

    float coefficients[kMaxSegments][4];
    float integralOffsets[kMaxSegments];
    float doubleIntegralOffsets[kMaxSegments];
    float segmentEndTimes[kMaxSegments];
    int32_t segmentCount;

    // No key gives the constant 0, one key its value. A curve that needs more than eight segments
    // (CheckCurve says so) keeps its first eight, the last stretched to 1.01.
    void Build(const AnimationCurve& curve, float multiplier);
    static SegmentedPolynomialSupport CheckCurve(const AnimationCurve& curve);

    float GetSegmentStart(int segment) const { return segment == 0 ? 0.0f : segmentEndTimes[segment - 1]; }
    int FindSegment(float t) const;
    float Evaluate(float t) const;

    // As the two-segment forms, with the running integral (and double integral) at each
    // segment's start stored in the offsets.
    void Integrate();
    void DoubleIntegrate();
    float EvaluateIntegral(float t) const;
    float EvaluateDoubleIntegral(float t) const;
    // Over t in [0, 1], starting from the 0 at t = 0: min and max in x and y (repeated in z and w);
    // the double integral sampled at 0.05, 0.10, ..., 1.0.
    Vector4f GetIntegralRange() const;
    Vector4f GetDoubleIntegralRange() const;
};

// Working copies of a curve's segmented forms for the range queries, in local storage.
struct SegmentedPolynomialPair
{
    SegmentedPolynomial max;
    SegmentedPolynomial min;

    // The max curve's form (multiplier scalar), and the min curve's for RandomBetweenCurves (a
    // copy of the max form otherwise).
    void Initialize(const MinMaxCurve& curve);
    void Integrate();
    void DoubleIntegrate();
    Vector4f GetIntegralRange() const;
    Vector4f GetDoubleIntegralRange() const;
};
