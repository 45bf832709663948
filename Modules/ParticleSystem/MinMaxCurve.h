// MinMaxCurve: every number-valued particle setting, a constant, a curve over a normalized input
// scaled by a multiplier, a random pick between two curves or between two constants. Curve records
// (the keyed curve and its two-segment polynomial form) exist only for the curves in use.
#pragma once

#include "Modules/ParticleSystem/TwoSegmentPolynomial.h"
#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Memory/MemoryLabels.h"

#include <atomic>
#include <cstdint>

class TypeTreeReadTransfer;

// Stored in minMaxState. Values above 3 may come from data: they are kept and evaluated as the
// constant scalar.
enum MinMaxCurveMode : uint16_t
{
    kMinMaxCurveScalar = 0,
    kMinMaxCurveCurve = 1,
    kMinMaxCurveRandomBetweenCurves = 2,
    kMinMaxCurveRandomBetweenScalars = 3,
};

// One curve slot: allocated 16-byte aligned under the MinMaxCurve's label so that the coefficient
// blocks load as four-float vectors.
struct alignas(16) CurveWithPolynomial
{
    explicit CurveWithPolynomial(MemLabel label) : curve(label) { polynomial.SetZero(); }

    AnimationCurve curve;
    TwoSegmentPolynomial polynomial;
    // Set while an evaluator runs the keyed fallback, which writes the curve's own cache: two at
    // once would corrupt it, and the second one reports that.
    mutable std::atomic<int32_t> fallbackEvaluators{0};
};

class MinMaxCurve
{
public:
    // Constant 1, no records.
    explicit MinMaxCurve(MemLabel ownerLabel);
    MinMaxCurve(const MinMaxCurve& other);
    MinMaxCurve& operator=(const MinMaxCurve& other);
    ~MinMaxCurve();

    static const char* GetTypeString() { return "MinMaxCurve"; }

    MinMaxCurveMode GetMode() const { return MinMaxCurveMode(minMaxState); }
    bool GetPolynomialFormsUsable() const { return (flags & kPolynomialFormsUsable) != 0; }
    void SetPolynomialFormsUsable(bool usable) { flags = uint8_t(usable ? flags | kPolynomialFormsUsable : flags & ~kPolynomialFormsUsable); }
    // Whether the mode reads the max (min) curve.
    bool UsesMaxCurve() const { return minMaxState == kMinMaxCurveCurve || minMaxState == kMinMaxCurveRandomBetweenCurves; }
    bool UsesMinCurve() const { return minMaxState == kMinMaxCurveRandomBetweenCurves; }

    // Mode and both scalars; existing records get flat keys, a curve mode's records the ramp from 0
    // to 1; the forms are rebuilt.
    void Reset(MinMaxCurveMode mode, float value);
    // Makes sure the used records exist and rebuilds their forms; whether all used forms are valid
    // (false for the constant modes, which it leaves alone). The caller stores the answer.
    bool BuildPolynomials();
    // BuildPolynomials with its answer stored: what owners call after changing a curve, a scalar or
    // the mode.
    void RefreshPolynomialForms() { SetPolynomialFormsUsable(BuildPolynomials()); }
    // Two flat keys of value 1 (0 when the slot's scalar is within 1e-6 of 0).
    void SetMinCurveDefault();
    void SetMaxCurveDefault();
    // The record of a slot, made (with its default keys) when missing; null when it cannot be had.
    CurveWithPolynomial* GetOrCreateMinCurve();
    CurveWithPolynomial* GetOrCreateMaxCurve();

    // The value at normalized input t with the particle's random r in [0, 1].
    inline float Evaluate(float t, float r) const;
    // Four inputs, four random values, four results (inline: MinMaxCurveEvaluation.h).
    inline void Evaluate4(const float t[4], const float r[4], float out[4]) const;

    // x and y: the smallest and largest value the curve can take (constant modes repeat them in z
    // and w). The range of a constant always holds 0.
    Vector4f GetValueRange() const;
    // x and y: the range of the integral (double integral) of the value over normalized time 0..1.
    Vector4f GetIntegralRange() const;
    Vector4f GetDoubleIntegralRange() const;
    // Whether every used curve converts into the segmented form; true for the constant modes.
    bool SupportsSegmentedPolynomials() const;

    // Version 2: "minMaxState" (aligned), "scalar", "minScalar", "maxCurve", "minCurve". Both curves
    // are always written (an unused slot as an empty curve); readers end with the rebuild; the
    // remap kind makes the used records.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
    // One "AnimationCurve" field read by name into curve; false when it is not stored.
    static bool TransferCurveField(TypeTreeReadTransfer& reader, AnimationCurve& curve, const char* name);

    static constexpr uint8_t kPolynomialFormsUsable = 1;

    MemLabel label;
    uint16_t minMaxState;
    uint8_t flags;
    float minScalar;
    float scalar;
    CurveWithPolynomial* minCurve;
    CurveWithPolynomial* maxCurve;

private:
    CurveWithPolynomial* CreateRecord();
    void DestroyRecord(CurveWithPolynomial*& record);
    void CopyFrom(const MinMaxCurve& other);
};

// {scale, offset} such that v * scale + offset maps a to 0 and b to 1; a range narrower than 1e-9
// gives {a, -a * a} (speeds above a climb at rate a from 0), never an infinity.
Vector2f RangeToScaleOffset(const Vector2f& range);

// The inline evaluation, after the class it needs.
#include "Modules/ParticleSystem/MinMaxCurveEvaluation.h"
