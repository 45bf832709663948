// Building, integrating and bounding the two-segment polynomial form.
#include "Modules/ParticleSystem/TwoSegmentPolynomial.h"

#include "Modules/ParticleSystem/MinMaxCurve.h"
#include "Modules/ParticleSystem/PolynomialRoots.h"

#include <cmath>
#include <cstring>

namespace
{
// Evaluation takes segment 0 at t itself, without subtracting the first key's time, so this bounds
// how far that key may lie from 0.
const float kSpanTolerance = 1e-4f;

inline float Horner(const float c[4], float x)
{
    return ((c[0] * x + c[1]) * x + c[2]) * x + c[3];
}

void Scale(float c[4], const float factors[4])
{
    for (int i = 0; i < 4; ++i)
        c[i] *= factors[i];
}

// The integral of an integrated segment from 0 to x.
inline float IntegralAt(const float c[4], float x)
{
    // The stored form lacks one factor of x, which is put back here. A constant 2 integrates to
    // {0, 0, 0, 2}, and at x = 3 this gives 2 x 3 = 6.
    return Horner(c, x) * x;
}

inline void Widen(float& lo, float& hi, float value)
{
    lo = value < lo ? value : lo;
    hi = value > hi ? value : hi;
}

// Widens [lo, hi] by the integral over the local interval (0, length] of an integrated segment
// that starts at offset: at the zeros of the segment's cubic inside it and at its end.
void WidenIntegralRange(const float c[4], float offset, float length, float& lo, float& hi)
{
    // Written as a negation so that a NaN length is turned away along with zero and negative ones.
    if (!(length > 0.0f))
        return;
    double roots[3];
    // Multiplying by 4, 3, 2 and 1 undoes the factors of Integrate and recovers the original
    // cubic. That is the integral's derivative, so its roots are where the integral can turn. A
    // cubic has at most three, which sizes the array.
    const int count = FindCubicRootsInInterval(4.0 * c[0], 3.0 * c[1], 2.0 * c[2], c[3], 0.0, length, roots);
    for (int i = 0; i < count; ++i)
        Widen(lo, hi, offset + IntegralAt(c, float(roots[i])));
    // A segment whose integral never turns has its extreme at the end, so the end is tested even
    // with no roots.
    Widen(lo, hi, offset + IntegralAt(c, length));
}
} // namespace

void TwoSegmentPolynomial::SetZero()
{
    std::memset(this, 0, sizeof(*this));
    // A split at 1 makes Evaluate use segment 0 for the whole of [0, 1].
    splitTime = 1.0f;
}

bool TwoSegmentPolynomial::Build(const AnimationCurve& curve, float multiplier)
{
    const int count = curve.GetKeyCount();
    if (count > 3)
        return false;
    if (count >= 2)
    {
        const float first = curve.GetKey(0).time;
        const float last = curve.GetKey(count - 1).time;
        // Both checks come before SetZero, which is what leaves the form unchanged on failure. The
        // negated comparisons also reject a NaN key time.
        if (!(std::fabs(first) <= kSpanTolerance) || !(std::fabs(last - 1.0f) <= kSpanTolerance))
            return false;
    }
    SetZero();
    if (count == 1)
    {
        // Both segments get the constant, so the result is the same on either side of the split.
        segment0[3] = curve.GetKey(0).value;
        segment1[3] = segment0[3];
    }
    else if (count >= 2)
    {
        AnimationCurve::CurveCache cache;
        curve.BuildSegmentCache(cache, 0, 1, 0.0f);
        std::memcpy(segment0, cache.coeff, sizeof(segment0));
        if (count == 3)
        {
            // This cubic is expressed in time since the middle key, which is why the evaluators
            // subtract splitTime.
            curve.BuildSegmentCache(cache, 1, 2, 0.0f);
            std::memcpy(segment1, cache.coeff, sizeof(segment1));
            splitTime = curve.GetKey(1).time;
        }
        else
        {
            std::memcpy(segment1, segment0, sizeof(segment1));
        }
    }
    for (int i = 0; i < 4; ++i)
    {
        segment0[i] *= multiplier;
        segment1[i] *= multiplier;
    }
    return true;
}

float TwoSegmentPolynomial::Evaluate(float t) const
{
    // Exactly at the split, segment 0 still applies.
    return t > splitTime ? Horner(segment1, t - splitTime) : Horner(segment0, t);
}

// Works in place, so Evaluate no longer gives the curve afterwards, and a second call would scale
// the coefficients again.
void TwoSegmentPolynomial::Integrate()
{
    static const float kFactors[4] = {1.0f / 4.0f, 1.0f / 3.0f, 1.0f / 2.0f, 1.0f};
    Scale(segment0, kFactors);
    Scale(segment1, kFactors);
}

void TwoSegmentPolynomial::DoubleIntegrate()
{
    static const float kIntegral[4] = {1.0f / 4.0f, 1.0f / 3.0f, 1.0f / 2.0f, 1.0f};
    static const float kFactors[4] = {1.0f / 20.0f, 1.0f / 12.0f, 1.0f / 6.0f, 1.0f / 2.0f};
    // The split integral needs the unscaled coefficients, so it is taken from a copy before
    // segment 0 is overwritten.
    float integrated[4] = {segment0[0], segment0[1], segment0[2], segment0[3]};
    Scale(integrated, kIntegral);
    splitIntegral = IntegralAt(integrated, splitTime);
    Scale(segment0, kFactors);
    Scale(segment1, kFactors);
}

float TwoSegmentPolynomial::EvaluateIntegral(float t) const
{
    const float first = t < splitTime ? t : splitTime;
    const float second = t > splitTime ? t - splitTime : 0.0f;
    return IntegralAt(segment0, first) + IntegralAt(segment1, second);
}

float TwoSegmentPolynomial::EvaluateDoubleIntegral(float t) const
{
    const float first = t < splitTime ? t : splitTime;
    const float second = t > splitTime ? t - splitTime : 0.0f;
    // Past the split, the area gathered by segment 0 keeps adding linearly. For a constant 2 split
    // at 0.5, t = 1 gives 0.25 + 0.25 + 1 x 0.5 = 1, which equals 2 x 1² / 2.
    return Horner(segment0, first) * first * first + Horner(segment1, second) * second * second + splitIntegral * second;
}

Vector4f TwoSegmentPolynomial::GetIntegralRange() const
{
    float lo = 0.0f, hi = 0.0f;
    const float firstEnd = splitTime < 1.0f ? splitTime : 1.0f;
    WidenIntegralRange(segment0, 0.0f, firstEnd, lo, hi);
    if (splitTime < 1.0f)
    {
        // Segment 1's integral starts from zero locally, so the total reached at the split is
        // added to it.
        const float offset = IntegralAt(segment0, splitTime > 0.0f ? splitTime : 0.0f);
        WidenIntegralRange(segment1, offset, 1.0f - (splitTime > 0.0f ? splitTime : 0.0f), lo, hi);
    }
    return Vector4f(lo, hi, lo, hi);
}

Vector4f TwoSegmentPolynomial::GetDoubleIntegralRange() const
{
    float lo = 0.0f, hi = 0.0f;
    for (int k = 1; k <= 20; ++k)
        Widen(lo, hi, EvaluateDoubleIntegral(float(k) / 20.0f));
    return Vector4f(lo, hi, lo, hi);
}

Vector4f CombinePolynomialRanges(const Vector4f& a, const Vector4f& b)
{
    // For (-1, 2, -1, 2) and (-3, 1, -3, 1) the result is (-3, 2, -1, 2): z does not repeat x
    // after combining.
    return Vector4f(a.x < b.x ? a.x : b.x, a.y > b.y ? a.y : b.y, a.z > b.z ? a.z : b.z, a.w > b.w ? a.w : b.w);
}

void TwoSegmentPolynomialPair::Initialize(const MinMaxCurve& curve)
{
    const CurveWithPolynomial* maxRecord = curve.maxCurve;
    const CurveWithPolynomial* minRecord = curve.minMaxState == kMinMaxCurveRandomBetweenCurves ? curve.minCurve : nullptr;
    if (maxRecord != nullptr)
        max = maxRecord->polynomial;
    else
        max.SetZero();
    // Copying max when there is no min record lets the combined range reduce to max's own.
    min = minRecord != nullptr ? minRecord->polynomial : max;
}

void TwoSegmentPolynomialPair::Integrate()
{
    max.Integrate();
    min.Integrate();
}

void TwoSegmentPolynomialPair::DoubleIntegrate()
{
    max.DoubleIntegrate();
    min.DoubleIntegrate();
}

Vector4f TwoSegmentPolynomialPair::GetIntegralRange() const
{
    return CombinePolynomialRanges(max.GetIntegralRange(), min.GetIntegralRange());
}

Vector4f TwoSegmentPolynomialPair::GetDoubleIntegralRange() const
{
    return CombinePolynomialRanges(max.GetDoubleIntegralRange(), min.GetDoubleIntegralRange());
}
