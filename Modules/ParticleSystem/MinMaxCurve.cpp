// MinMaxCurve records, defaults, polynomial builds, evaluation and value ranges.
#include "Modules/ParticleSystem/MinMaxCurve.h"

#include "Modules/ParticleSystem/MinMaxCurveEvaluation.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/Allocation.h"

#include <cmath>
#include <new>

namespace
{
// Manages up to two heap-allocated curve records beside a mode and two scalars, with one flag
// telling whether the records' polynomials may be used. Reset and BuildPolynomials create the
// records a mode needs and derive the polynomials from keys and scalar, while copying carries them
// over. A change to keys, scalar or mode needs a rebuild with its answer stored, or the
// polynomials go stale. The value range is computed from keys and scalars, without the
// polynomials.
const float kDefaultKeyThreshold = 1e-6f;
const float kStationaryThreshold = 1e-5f;

// Writes straight into the key container, so the curve's cache has to be invalidated afterwards or
// it could still describe the old keys.
void SetTwoKeys(AnimationCurve& curve, const Keyframe& first, const Keyframe& second)
{
    AnimationCurve::KeyframeContainer& keys = curve.GetKeys();
    keys.resize_uninitialized(2);
    // The resize may not deliver two keys; writing them regardless would run past the storage.
    if (keys.size() == 2)
    {
        keys[0] = first;
        keys[1] = second;
    }
    curve.RemoveInvalidKeys();
    curve.InvalidateCache();
}

// Keys are later multiplied by the scalar, so a slot scalar of 5 gets keys of 1, not 5; one within
// the threshold of zero gets keys of 0.
void SetFlatKeys(AnimationCurve& curve, float slotScalar)
{
    const float value = std::fabs(slotScalar) > kDefaultKeyThreshold ? 1.0f : 0.0f;
    SetTwoKeys(curve, Keyframe(0.0f, value, 0.0f, 0.0f), Keyframe(1.0f, value, 0.0f, 0.0f));
}

void SetRampKeys(AnimationCurve& curve)
{
    SetTwoKeys(curve, Keyframe(0.0f, 0.0f, 0.0f, 1.0f), Keyframe(1.0f, 1.0f, 1.0f, 0.0f));
}

inline void Widen(float& lo, float& hi, float value)
{
    lo = value < lo ? value : lo;
    hi = value > hi ? value : hi;
}

inline float Cubic(const float c[4], float x)
{
    return ((c[0] * x + c[1]) * x + c[2]) * x + c[3];
}

// Widens [lo, hi] by the values of the curve between its keys: the first key, every segment's
// stationary points inside it and every segment's end.
void WidenByCurveRange(const AnimationCurve& curve, float& lo, float& hi)
{
    const int count = curve.GetKeyCount();
    if (count == 0)
        return;
    Widen(lo, hi, curve.GetKey(0).value);
    // A local cache keeps this scan from writing to the curve's own one.
    AnimationCurve::CurveCache cache;
    for (int i = 0; i + 1 < count; ++i)
    {
        curve.BuildSegmentCache(cache, i, i + 1, 0.0f);
        const float* c = cache.coeff;
        const float length = curve.GetKey(i + 1).time - curve.GetKey(i).time;
        // The derivative of the segment's cubic is a3 * x * x + b2 * x + c[2], with x measured in
        // time from the segment's first key.
        const float a3 = 3.0f * c[0];
        const float b2 = 2.0f * c[1];
        float points[2];
        int pointCount = 0;
        // With a negligible leading term the derivative is a line with at most one root; the
        // quadratic formula would divide by almost zero.
        if (std::fabs(a3) < kStationaryThreshold)
        {
            if (std::fabs(b2) > kStationaryThreshold)
                points[pointCount++] = -c[2] / b2;
        }
        else
        {
            const float discriminant = b2 * b2 - 4.0f * a3 * c[2];
            if (discriminant >= 0.0f)
            {
                const float root = std::sqrt(discriminant);
                points[pointCount++] = (-b2 + root) / (2.0f * a3);
                points[pointCount++] = (-b2 - root) / (2.0f * a3);
            }
        }
        for (int p = 0; p < pointCount; ++p)
        {
            // Roots outside the segment belong to no value the curve takes there. With
            // coefficients -2, 3, 0, 0 and length 1 the roots are 0 and 1: the first is taken
            // here, the second is left to the segment end below.
            if (points[p] >= 0.0f && points[p] < length)
                Widen(lo, hi, Cubic(c, points[p]));
        }
        Widen(lo, hi, Cubic(c, length));
    }
}
} // namespace

void ReportConcurrentCurveFallback()
{
    ReportAssertion("Assertion failed: two evaluators run the keyed curve of one MinMaxCurve at once", __FILE__, 0, __LINE__);
}

MinMaxCurve::MinMaxCurve(MemLabel ownerLabel)
    : label(ownerLabel), minMaxState(kMinMaxCurveScalar), flags(0), minScalar(1.0f), scalar(1.0f), minCurve(nullptr), maxCurve(nullptr)
{
    Reset(kMinMaxCurveScalar, 1.0f);
}

MinMaxCurve::MinMaxCurve(const MinMaxCurve& other)
    : label(other.label), minMaxState(kMinMaxCurveScalar), flags(0), minScalar(1.0f), scalar(1.0f), minCurve(nullptr), maxCurve(nullptr)
{
    CopyFrom(other);
}

MinMaxCurve& MinMaxCurve::operator=(const MinMaxCurve& other)
{
    if (&other != this)
        CopyFrom(other);
    return *this;
}

MinMaxCurve::~MinMaxCurve()
{
    DestroyRecord(minCurve);
    DestroyRecord(maxCurve);
}

// Leaves label alone, because existing records were allocated under it and must be freed under it.
// Records already present are reused, so assignment allocates only for missing ones.
void MinMaxCurve::CopyFrom(const MinMaxCurve& other)
{
    minMaxState = other.minMaxState;
    flags = other.flags;
    minScalar = other.minScalar;
    scalar = other.scalar;
    CurveWithPolynomial* const* sources[2] = {&other.minCurve, &other.maxCurve};
    CurveWithPolynomial** targets[2] = {&minCurve, &maxCurve};
    for (int i = 0; i < 2; ++i)
    {
        const CurveWithPolynomial* source = *sources[i];
        CurveWithPolynomial*& target = *targets[i];
        if (source == nullptr)
        {
            // A record of ours beyond the source's keeps flat keys, as Reset leaves records.
            if (target != nullptr)
                SetFlatKeys(target->curve, i == 0 ? minScalar : scalar);
            continue;
        }
        if (target == nullptr)
            target = CreateRecord();
        if (target == nullptr)
        {
            // The copied flag may claim usable forms, which cannot hold for a record that was not
            // created.
            SetPolynomialFormsUsable(false);
            continue;
        }
        target->curve.Assign(source->curve.GetKeys().begin(), source->curve.GetKeys().end());
        target->curve.m_PreInfinity = source->curve.m_PreInfinity;
        target->curve.m_PostInfinity = source->curve.m_PostInfinity;
        target->curve.m_RotationOrder = source->curve.m_RotationOrder;
        target->curve.InvalidateCache();
        target->polynomial = source->polynomial;
    }
}

// Returns a record with zeroed polynomials and no default keys; the callers supply the keys. Null
// when the allocation fails.
CurveWithPolynomial* MinMaxCurve::CreateRecord()
{
    void* memory = KavriMallocAligned(sizeof(CurveWithPolynomial), label, 16, __FILE__, __LINE__);
    return memory != nullptr ? new (memory) CurveWithPolynomial(label) : nullptr;
}

void MinMaxCurve::DestroyRecord(CurveWithPolynomial*& record)
{
    if (record == nullptr)
        return;
    // Placement new built the record, so its destructor must run explicitly before the memory goes
    // back under the same label.
    record->~CurveWithPolynomial();
    KavriFree(record, label);
    record = nullptr;
}

// Default keys are set only on creation, so an existing record keeps its keys. The polynomial of a
// new record stays zero until a build.
CurveWithPolynomial* MinMaxCurve::GetOrCreateMinCurve()
{
    if (minCurve == nullptr && (minCurve = CreateRecord()) != nullptr)
        SetMinCurveDefault();
    return minCurve;
}

CurveWithPolynomial* MinMaxCurve::GetOrCreateMaxCurve()
{
    if (maxCurve == nullptr && (maxCurve = CreateRecord()) != nullptr)
        SetMaxCurveDefault();
    return maxCurve;
}

void MinMaxCurve::SetMinCurveDefault()
{
    if (minCurve != nullptr)
        SetFlatKeys(minCurve->curve, minScalar);
}

void MinMaxCurve::SetMaxCurveDefault()
{
    if (maxCurve != nullptr)
        SetFlatKeys(maxCurve->curve, scalar);
}

void MinMaxCurve::Reset(MinMaxCurveMode mode, float value)
{
    // Cleared first so that the early return for constant modes leaves no claim about forms built
    // from the old keys.
    SetPolynomialFormsUsable(false);
    minMaxState = mode;
    minScalar = value;
    scalar = value;
    // Must follow the scalar assignments, since the flat keys depend on them. Ramps then replace
    // these keys in the records the mode uses.
    SetMinCurveDefault();
    SetMaxCurveDefault();
    if (!UsesMaxCurve())
        return;
    if (CurveWithPolynomial* record = GetOrCreateMaxCurve())
        SetRampKeys(record->curve);
    if (UsesMinCurve())
    {
        if (CurveWithPolynomial* record = GetOrCreateMinCurve())
            SetRampKeys(record->curve);
    }
    // Both slots are built with scalar; minScalar plays no part in the curve modes. One failed
    // form makes the whole pair unusable.
    bool usable = maxCurve != nullptr && maxCurve->polynomial.Build(maxCurve->curve, scalar);
    if (usable && UsesMinCurve())
        usable = minCurve != nullptr && minCurve->polynomial.Build(minCurve->curve, scalar);
    SetPolynomialFormsUsable(usable);
}

// Creates missing records as a side effect but leaves the flag untouched, so calling this alone
// does not publish the result.
bool MinMaxCurve::BuildPolynomials()
{
    if (!UsesMaxCurve())
        return false;
    CurveWithPolynomial* max = GetOrCreateMaxCurve();
    if (max == nullptr)
        return false;
    bool usable = max->polynomial.Build(max->curve, scalar);
    if (!UsesMinCurve())
        return usable;
    CurveWithPolynomial* min = GetOrCreateMinCurve();
    if (min == nullptr)
        return false;
    // Skipped once the max form has failed, as the answer is already false.
    if (usable)
        usable = min->polynomial.Build(min->curve, scalar);
    return usable;
}

// The two scalars may come in either order: 5 and 2 give 2 to 5.
Vector4f MinMaxCurve::GetValueRange() const
{
    if (minMaxState == kMinMaxCurveRandomBetweenScalars)
    {
        const float lo = scalar > minScalar ? minScalar : scalar;
        const float hi = scalar > minScalar ? scalar : minScalar;
        return Vector4f(lo, hi, lo, hi);
    }
    if (!UsesMaxCurve())
    {
        // The range is stretched to zero: a scalar of 3 gives 0 to 3, and -3 gives -3 to 0.
        const float lo = scalar > 0.0f ? 0.0f : scalar;
        const float hi = scalar > 0.0f ? scalar : 0.0f;
        return Vector4f(lo, hi, lo, hi);
    }
    // Starting from an inverted infinite range lets the first key set both ends.
    float lo = __builtin_inff();
    float hi = -__builtin_inff();
    if (maxCurve != nullptr)
        WidenByCurveRange(maxCurve->curve, lo, hi);
    if (UsesMinCurve() && minCurve != nullptr)
        WidenByCurveRange(minCurve->curve, lo, hi);
    lo *= scalar;
    hi *= scalar;
    // A negative multiplier reverses the ends: 0 to 1 times -2 arrives as 0 and -2, and is swapped
    // to -2 and 0.
    if (scalar < 0.0f)
    {
        const float swap = lo;
        lo = hi;
        hi = swap;
    }
    return Vector4f(lo, hi, lo, hi);
}

// For a range of 2 to 6 the result is 0.25 and -0.5, which sends 2 to 0 and 6 to 1.
Vector2f RangeToScaleOffset(const Vector2f& range)
{
    const float span = range.y - range.x;
    // The negated comparison also sends a NaN span down this branch. A range stuck at 3 gives 3
    // and -9, so an input of 3 still maps to 0.
    if (!(std::fabs(span) > 1e-9f))
        return Vector2f(range.x, -range.x * range.x);
    const float scale = 1.0f / span;
    return Vector2f(scale, -range.x * scale);
}
