// The integral and double-integral ranges of a MinMaxCurve over normalized time, through copies of
// its polynomial forms in local storage (nothing is allocated: these run on job threads too).
#include "Modules/ParticleSystem/MinMaxCurve.h"

#include "Modules/ParticleSystem/SegmentedPolynomial.h"
#include "Modules/ParticleSystem/TwoSegmentPolynomial.h"

namespace
{
// Answers the constant modes in closed form and the curve modes from a pair of polynomial forms,
// which is initialised, integrated in place and then asked for its range, in that order. The
// two-segment pair serves curves whose forms are usable, the segmented pair the rest.
Vector4f OrderedRange(float a, float b)
{
    const float lo = a < b ? a : b;
    const float hi = a < b ? b : a;
    return Vector4f(lo, hi, lo, hi);
}
} // namespace

Vector4f MinMaxCurve::GetIntegralRange() const
{
    // The two ends are the integrals at t = 1, without the 0 at the start: 3 and 1 give (1, 3).
    if (minMaxState == kMinMaxCurveRandomBetweenScalars)
        return OrderedRange(minScalar, scalar);
    // A constant c integrates to c * t, which runs from 0 to c, so -4 gives (-4, 0).
    if (!UsesMaxCurve())
        return OrderedRange(0.0f, scalar);
    if (GetPolynomialFormsUsable())
    {
        TwoSegmentPolynomialPair pair;
        pair.Initialize(*this);
        pair.Integrate();
        return pair.GetIntegralRange();
    }
    SegmentedPolynomialPair pair;
    pair.Initialize(*this);
    pair.Integrate();
    return pair.GetIntegralRange();
}

Vector4f MinMaxCurve::GetDoubleIntegralRange() const
{
    // Integrated twice, c becomes c * t * t / 2, hence the half at t = 1.
    if (minMaxState == kMinMaxCurveRandomBetweenScalars)
        return OrderedRange(0.5f * minScalar, 0.5f * scalar);
    if (!UsesMaxCurve())
        return OrderedRange(0.0f, 0.5f * scalar);
    if (GetPolynomialFormsUsable())
    {
        TwoSegmentPolynomialPair pair;
        pair.Initialize(*this);
        pair.DoubleIntegrate();
        return pair.GetDoubleIntegralRange();
    }
    SegmentedPolynomialPair pair;
    pair.Initialize(*this);
    pair.DoubleIntegrate();
    return pair.GetDoubleIntegralRange();
}

bool MinMaxCurve::SupportsSegmentedPolynomials() const
{
    if (!UsesMaxCurve())
        return true;
    // Two answers in one return: true for a missing record, false for a curve that CheckCurve
    // rejects.
    if (maxCurve == nullptr || SegmentedPolynomial::CheckCurve(maxCurve->curve) != kSegmentedPolynomialSupported)
        return maxCurve == nullptr;
    if (!UsesMinCurve())
        return true;
    return minCurve == nullptr || SegmentedPolynomial::CheckCurve(minCurve->curve) == kSegmentedPolynomialSupported;
}
