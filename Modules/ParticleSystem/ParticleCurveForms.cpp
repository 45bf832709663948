// The curve edits for the two-segment form and the segmented form's offset passes.
#include "Modules/ParticleSystem/ParticleCurveForms.h"

#include <cmath>

namespace
{
constexpr float kKeyTimeTolerance = 0.0001f;

// Coefficients run from the cube down to the constant: c = {1, 0, 2, 3} at x = 2 gives ((1 * 2 +
// 0) * 2 + 2) * 2 + 3 = 15.
inline float Horner(const float c[4], float x)
{
    return ((c[0] * x + c[1]) * x + c[2]) * x + c[3];
}

bool IsFiniteKey(const Keyframe& key)
{
    return std::isfinite(key.time) && std::isfinite(key.value) && std::isfinite(key.inSlope) && std::isfinite(key.outSlope);
}

// Filters after the assignment by compacting the stored keys in place, so a NaN value drops both
// keys and leaves the curve empty. The cache is invalidated before the build because the keys were
// edited behind the curve's back.
void AssignTwoKeys(AnimationCurve& curve, TwoSegmentPolynomial& form, const Keyframe keys[2])
{
    curve.Assign(keys, keys + 2);
    AnimationCurve::KeyframeContainer& stored = curve.GetKeys();
    size_t kept = 0;
    for (size_t i = 0; i < stored.size(); ++i)
        if (IsFiniteKey(stored[i]))
            stored[kept++] = stored[i];
    stored.resize_uninitialized(kept);
    curve.InvalidateCache();
    form.Build(curve, 1.0f);
}
} // namespace

bool IsTwoSegmentCompatible(const AnimationCurve& curve)
{
    const int count = curve.GetKeyCount();
    if (count > 3)
        return false;
    if (count < 2)
        return true;
    return std::fabs(curve.GetKey(0).time) <= kKeyTimeTolerance && std::fabs(curve.GetKey(count - 1).time - 1.0f) <= kKeyTimeTolerance;
}

void TrimToTwoSegments(AnimationCurve& curve)
{
    AnimationCurve::KeyframeContainer& keys = curve.GetKeys();
    if (keys.size() > 3)
        keys.resize_uninitialized(3);
    // Only the end keys are moved; a middle key keeps its time, and a single key stays where it
    // is.
    if (keys.size() > 1)
    {
        keys[0].time = 0.0f;
        keys[keys.size() - 1].time = 1.0f;
    }
    curve.InvalidateCache();
}

void BuildTwoKeyCurve(AnimationCurve& curve, TwoSegmentPolynomial& form, float value)
{
    const Keyframe keys[2] = {Keyframe(0.0f, value), Keyframe(1.0f, value)};
    AssignTwoKeys(curve, form, keys);
}

void BuildTwoKeyRampCurve(AnimationCurve& curve, TwoSegmentPolynomial& form)
{
    Keyframe keys[2] = {Keyframe(0.0f, 0.0f), Keyframe(1.0f, 1.0f)};
    keys[0].outSlope = 1.0f;
    keys[1].inSlope = 1.0f;
    AssignTwoKeys(curve, form, keys);
}

// Offset i sums the segments before i, so the last segment's own integral is not stored. The
// coefficients must not be integrated yet, since the factors are applied here: a constant 2 over a
// length of 0.5 adds 2 * 0.5 = 1.
void ComputeIntegralOffsets(SegmentedPolynomial& form)
{
    static const float kFactors[4] = {1.0f / 4.0f, 1.0f / 3.0f, 1.0f / 2.0f, 1.0f};
    form.integralOffsets[0] = 0.0f;
    for (int i = 1; i < form.segmentCount; ++i)
    {
        const float length = form.segmentEndTimes[i - 1] - form.GetSegmentStart(i - 1);
        float integrated[4];
        for (int j = 0; j < 4; ++j)
            integrated[j] = form.coefficients[i - 1][j] * kFactors[j];
        form.integralOffsets[i] = form.integralOffsets[i - 1] + Horner(integrated, length) * length;
    }
}

void ComputeRunningIntegrals(SegmentedPolynomial& form)
{
    form.doubleIntegralOffsets[0] = 0.0f;
    for (int i = 1; i < form.segmentCount; ++i)
    {
        // A segment that ends before it starts counts as empty instead of subtracting from the
        // sum.
        float length = form.segmentEndTimes[i - 1] - form.GetSegmentStart(i - 1);
        length = length > 0.0f ? length : 0.0f;
        form.doubleIntegralOffsets[i] = form.doubleIntegralOffsets[i - 1] + Horner(form.coefficients[i - 1], length) * length;
    }
}
