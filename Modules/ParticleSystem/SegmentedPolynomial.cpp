// Building, integrating and bounding the segmented polynomial form.
#include "Modules/ParticleSystem/SegmentedPolynomial.h"

#include "Modules/ParticleSystem/MinMaxCurve.h"
#include "Modules/ParticleSystem/PolynomialRoots.h"
#include "Modules/ParticleSystem/TwoSegmentPolynomial.h"

#include <cstring>

namespace
{
// Turns an animation curve into cubic pieces and answers for its value, its integral, its double
// integral and the range of both integrals. CheckCurve tells beforehand whether the pieces can
// represent the curve. Build comes first; Integrate or DoubleIntegrate then rewrites the
// coefficients in place, so just one of them may run, once, per Build. After that the matching
// evaluate and range methods apply, and Evaluate no longer gives the curve's value.
// SegmentedPolynomialPair takes a max and a min form through the same steps and joins their
// ranges.
const float kLastSegmentEnd = 1.01f;

inline float Horner(const float c[4], float x)
{
    return ((c[0] * x + c[1]) * x + c[2]) * x + c[3];
}

inline void Widen(float& lo, float& hi, float value)
{
    lo = value < lo ? value : lo;
    hi = value > hi ? value : hi;
}

bool Loops(int scriptingWrapMode)
{
    return scriptingWrapMode == kScriptingWrapLoop || scriptingWrapMode == kScriptingWrapPingPong;
}

void SetConstant(float c[4], float value)
{
    c[0] = c[1] = c[2] = 0.0f;
    c[3] = value;
}
} // namespace

SegmentedPolynomialSupport SegmentedPolynomial::CheckCurve(const AnimationCurve& curve)
{
    const int count = curve.GetKeyCount();
    if (count == 0)
        return kSegmentedPolynomialSupported;
    const bool firstAtZero = curve.GetKey(0).time == 0.0f;
    const bool lastAtOne = curve.GetKey(count - 1).time == 1.0f;
    if (!firstAtZero && Loops(curve.GetPreWrapMode()))
        return kSegmentedPolynomialPreWrapLoops;
    if (!lastAtOne && Loops(curve.GetPostWrapMode()))
        return kSegmentedPolynomialPostWrapLoops;
    // Keys at 0.2, 0.5 and 0.8 need 2 cubics plus a constant on either side, 4 segments in all.
    const int segments = (count - 1) + (firstAtZero ? 0 : 1) + (lastAtOne ? 0 : 1);
    return segments > kMaxSegments ? kSegmentedPolynomialTooManySegments : kSegmentedPolynomialSupported;
}

void SegmentedPolynomial::Build(const AnimationCurve& curve, float multiplier)
{
    std::memset(this, 0, sizeof(*this));
    const int count = curve.GetKeyCount();
    segmentCount = 1;
    segmentEndTimes[0] = kLastSegmentEnd;
    if (count == 0)
        return;
    if (count == 1)
    {
        SetConstant(coefficients[0], curve.GetKey(0).value * multiplier);
        return;
    }

    int n = 0;
    if (curve.GetKey(0).time != 0.0f)
    {
        // Stored without the multiplier, which the loop at the end applies to all segments; the
        // one-key case above returns before that loop and so multiplies for itself.
        SetConstant(coefficients[n], curve.GetKey(0).value);
        segmentEndTimes[n++] = curve.GetKey(0).time;
    }
    AnimationCurve::CurveCache cache;
    for (int key = 0; key + 1 < count && n < kMaxSegments; ++key)
    {
        curve.BuildSegmentCache(cache, key, key + 1, 0.0f);
        std::memcpy(coefficients[n], cache.coeff, sizeof(coefficients[n]));
        segmentEndTimes[n++] = curve.GetKey(key + 1).time;
    }
    if (curve.GetKey(count - 1).time != 1.0f && n < kMaxSegments)
    {
        SetConstant(coefficients[n], curve.GetKey(count - 1).value);
        segmentEndTimes[n++] = 1.0f;
    }
    segmentCount = n;
    segmentEndTimes[n - 1] = kLastSegmentEnd;
    for (int i = 0; i < n; ++i)
    {
        for (int j = 0; j < 4; ++j)
            coefficients[i][j] *= multiplier;
    }
}

int SegmentedPolynomial::FindSegment(float t) const
{
    int i = 0;
    // The negated test sends a NaN, like a t past the last end, to the last segment, so the index
    // is valid whenever segmentCount is at least 1.
    while (i < segmentCount - 1 && !(t < segmentEndTimes[i]))
        ++i;
    return i;
}

float SegmentedPolynomial::Evaluate(float t) const
{
    const int i = FindSegment(t);
    return Horner(coefficients[i], t - GetSegmentStart(i));
}

void SegmentedPolynomial::Integrate()
{
    // The integral is x times the cubic {a/4, b/3, c/2, d}, so four coefficients still suffice and
    // the evaluation multiplies by the missing x.
    static const float kFactors[4] = {1.0f / 4.0f, 1.0f / 3.0f, 1.0f / 2.0f, 1.0f};
    for (int i = 0; i < segmentCount; ++i)
    {
        for (int j = 0; j < 4; ++j)
            coefficients[i][j] *= kFactors[j];
    }
    integralOffsets[0] = 0.0f;
    for (int i = 1; i < segmentCount; ++i)
    {
        const float length = segmentEndTimes[i - 1] - GetSegmentStart(i - 1);
        integralOffsets[i] = integralOffsets[i - 1] + Horner(coefficients[i - 1], length) * length;
    }
}

void SegmentedPolynomial::DoubleIntegrate()
{
    Integrate();
    // Integrate has already divided by 4, 3, 2 and 1, so these bring the totals to 1/20, 1/12, 1/6
    // and 1/2, for a cubic that is multiplied by x twice. integralOffsets keep Integrate's values.
    static const float kFromIntegral[4] = {4.0f / 20.0f, 3.0f / 12.0f, 2.0f / 6.0f, 1.0f / 2.0f};
    for (int i = 0; i < segmentCount; ++i)
    {
        for (int j = 0; j < 4; ++j)
            coefficients[i][j] *= kFromIntegral[j];
    }
    doubleIntegralOffsets[0] = 0.0f;
    for (int i = 1; i < segmentCount; ++i)
    {
        float length = segmentEndTimes[i - 1] - GetSegmentStart(i - 1);
        length = length > 0.0f ? length : 0.0f;
        // Adds the segment's own double integral and the running integral at its start, which
        // contributes in proportion to the length.
        doubleIntegralOffsets[i] = doubleIntegralOffsets[i - 1] + Horner(coefficients[i - 1], length) * length * length + integralOffsets[i - 1] * length;
    }
}

float SegmentedPolynomial::EvaluateIntegral(float t) const
{
    const int i = FindSegment(t);
    const float x = t - GetSegmentStart(i);
    return integralOffsets[i] + Horner(coefficients[i], x) * x;
}

float SegmentedPolynomial::EvaluateDoubleIntegral(float t) const
{
    const int i = FindSegment(t);
    const float x = t - GetSegmentStart(i);
    return doubleIntegralOffsets[i] + integralOffsets[i] * x + Horner(coefficients[i], x) * x * x;
}

Vector4f SegmentedPolynomial::GetIntegralRange() const
{
    float lo = 0.0f, hi = 0.0f;
    for (int i = 0; i < segmentCount; ++i)
    {
        const float start = GetSegmentStart(i);
        if (!(start < 1.0f))
            break;
        const float end = segmentEndTimes[i] < 1.0f ? segmentEndTimes[i] : 1.0f;
        const float length = end - start;
        if (!(length > 0.0f))
            continue;
        const float* c = coefficients[i];
        double roots[3];
        // The integral turns where the curve is 0, so 4, 3 and 2 undo Integrate's factors to get
        // the curve back. For the curve 1 - 2t the stored cubic is {0, 0, -1, 1}, the root 0.5 and
        // the integral there 0.25, while the end gives 0: the range is 0 to 0.25.
        const int count = FindCubicRootsInInterval(4.0 * c[0], 3.0 * c[1], 2.0 * c[2], c[3], 0.0, length, roots);
        for (int r = 0; r < count; ++r)
            Widen(lo, hi, integralOffsets[i] + Horner(c, float(roots[r])) * float(roots[r]));
        Widen(lo, hi, integralOffsets[i] + Horner(c, length) * length);
    }
    return Vector4f(lo, hi, lo, hi);
}

Vector4f SegmentedPolynomial::GetDoubleIntegralRange() const
{
    float lo = 0.0f, hi = 0.0f;
    // Counts in whole steps so that the last sample is exactly 1; t = 0 is covered by the starting
    // lo and hi.
    for (int k = 1; k <= 20; ++k)
        Widen(lo, hi, EvaluateDoubleIntegral(float(k) / 20.0f));
    return Vector4f(lo, hi, lo, hi);
}

void SegmentedPolynomialPair::Initialize(const MinMaxCurve& curve)
{
    static const AnimationCurve kEmptyCurve;
    // Without a max curve the form is the constant 0.
    const AnimationCurve& maxSource = curve.maxCurve != nullptr ? curve.maxCurve->curve : kEmptyCurve;
    max.Build(maxSource, curve.scalar);
    if (curve.minMaxState == kMinMaxCurveRandomBetweenCurves && curve.minCurve != nullptr)
        min.Build(curve.minCurve->curve, curve.scalar);
    else
        min = max;
}

void SegmentedPolynomialPair::Integrate()
{
    max.Integrate();
    min.Integrate();
}

void SegmentedPolynomialPair::DoubleIntegrate()
{
    max.DoubleIntegrate();
    min.DoubleIntegrate();
}

Vector4f SegmentedPolynomialPair::GetIntegralRange() const
{
    return CombinePolynomialRanges(max.GetIntegralRange(), min.GetIntegralRange());
}

Vector4f SegmentedPolynomialPair::GetDoubleIntegralRange() const
{
    return CombinePolynomialRanges(max.GetDoubleIntegralRange(), min.GetDoubleIntegralRange());
}
