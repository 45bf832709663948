// Curves, gradients and bursts between their managed records and the native settings.
#include "Modules/ParticleSystem/Bindings/ParticleScriptingValues.h"

#include "Modules/ParticleSystem/EmissionModule.h"
#include "Modules/ParticleSystem/MinMaxCurve.h"
#include "Modules/ParticleSystem/MinMaxGradient.h"
#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/Math/Gradient.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ManagedCall.h"
#include "Runtime/Mono/Serialization/ScriptFieldHandlers.h"

#include <cmath>

namespace
{
// Keys, wrap modes, rotation order and both evaluation caches; the destination keeps its label
// and grows its key array only when it is too small.
void CopyCurve(AnimationCurve& destination, const AnimationCurve& source)
{
    destination = source;
}

// A new managed curve: its constructor made the native value the object owns (freed with the
// object); the copy goes into it. Null when the class or the object cannot be had.
MonoObject* NewManagedCurveCopy(const AnimationCurve& source)
{
    MonoClass* klass = GetCoreScriptingClasses().animationCurve;
    MonoObject* managed = klass != nullptr ? CreateManagedObjectLoggingException(klass) : nullptr;
    AnimationCurve* native = GetWrappedNativeValue<AnimationCurve>(managed);
    if (native == nullptr)
        return nullptr;
    CopyCurve(*native, source);
    return managed;
}

// Works as the curve copy does: the value goes into the native gradient the new object already
// owns, so a script editing the object does not reach the system's gradient.
MonoObject* NewManagedGradientCopy(const Gradient& source)
{
    MonoClass* klass = GetCoreScriptingClasses().gradient;
    MonoObject* managed = klass != nullptr ? CreateManagedObjectLoggingException(klass) : nullptr;
    Gradient* native = GetWrappedNativeValue<Gradient>(managed);
    if (native == nullptr)
        return nullptr;
    *native = source;
    return managed;
}

// The managed curve's value, or the single key of value 1 for a null or unbound one.
void CurveSlotFromManaged(MonoObject* managed, CurveWithPolynomial* record)
{
    // The slot comes straight from a get-or-create call; without one there is nothing to fill.
    if (record == nullptr)
        return;
    if (const AnimationCurve* source = GetWrappedNativeValue<AnimationCurve>(managed))
    {
        CopyCurve(record->curve, *source);
        return;
    }
    // Time 0, value 1 and both slopes 0: a flat curve, so the setting evaluates to its multiplier
    // alone. A multiplier of 3 gives 3 at any time.
    const Keyframe key(0.0f, 1.0f, 0.0f, 0.0f);
    record->curve.Assign(&key, &key + 1);
    record->curve.RemoveInvalidKeys();
    // The keys were replaced directly, so whatever was cached for the old ones has to go.
    record->curve.InvalidateCache();
}

void GradientSlotFromManaged(MonoObject* managed, Gradient* destination)
{
    if (destination == nullptr)
        return;
    // The default gradient overwrites the slot as well, so a null reference does not leave the
    // earlier gradient in place.
    const Gradient* source = GetWrappedNativeValue<Gradient>(managed);
    *destination = source != nullptr ? *source : Gradient();
}
} // namespace

// The rebuild works on the curve as it stands at the call, so the scalar is stored first. Callers
// that also replace keys do so before coming here.
void SetCurveScalarAndRebuild(MinMaxCurve& curve, float value)
{
    curve.scalar = value;
    curve.SetPolynomialFormsUsable(curve.BuildPolynomials());
}

// The rebuild runs even when the scalar was already in range. The lower scalar is written after it
// and brings no second rebuild. With limits 0 and 100000, scalars of 200000 and -2 become 100000
// and 0.
void ClampCurveScalars(MinMaxCurve& curve, float lo, float hi)
{
    SetCurveScalarAndRebuild(curve, ClampSetting(curve.scalar, lo, hi));
    curve.minScalar = ClampSetting(curve.minScalar, lo, hi);
}

void MinMaxCurveToManaged(ManagedMinMaxCurve& out, const MinMaxCurve& curve)
{
    out.mode = int32_t(curve.minMaxState);
    switch (curve.minMaxState)
    {
        case kMinMaxCurveScalar:
            // Zero is reported, not the native lower scalar, which may still hold a value from an
            // earlier mode: a leftover 7 reads as 0.
            out.minConstant = 0.0f;
            out.maxConstant = curve.scalar;
            break;
        case kMinMaxCurveCurve:
            out.multiplier = curve.scalar;
            // The lower curve's reference is not written in this mode; a missing native curve is
            // handed out as null.
            out.maxCurve = curve.maxCurve != nullptr ? NewManagedCurveCopy(curve.maxCurve->curve) : nullptr;
            break;
        case kMinMaxCurveRandomBetweenScalars:
            out.minConstant = curve.minScalar;
            out.maxConstant = curve.scalar;
            break;
        default:
            // Two curves, and any mode the engine does not know.
            out.multiplier = curve.scalar;
            out.minCurve = curve.minCurve != nullptr ? NewManagedCurveCopy(curve.minCurve->curve) : nullptr;
            out.maxCurve = curve.maxCurve != nullptr ? NewManagedCurveCopy(curve.maxCurve->curve) : nullptr;
            break;
    }
}

void MinMaxCurveFromManaged(const ManagedMinMaxCurve& in, MinMaxCurve& curve)
{
    // Stored as read: a mode beyond the known ones is kept, written as two constants and
    // evaluated as the constant.
    curve.minMaxState = uint16_t(in.mode);
    // The branches fill curve slots and the lower constant before the scalar, because setting the
    // scalar is what triggers the rebuild.
    switch (in.mode)
    {
        case kMinMaxCurveScalar:
            // The lower scalar is left alone, so a value of 7 from before survives a switch to the
            // constant mode.
            SetCurveScalarAndRebuild(curve, in.maxConstant);
            break;
        case kMinMaxCurveRandomBetweenCurves:
            // Both slots are made if missing and filled even from null references, so this mode
            // does not keep keys from an earlier setting.
            CurveSlotFromManaged(in.minCurve, curve.GetOrCreateMinCurve());
            CurveSlotFromManaged(in.maxCurve, curve.GetOrCreateMaxCurve());
            SetCurveScalarAndRebuild(curve, in.multiplier);
            break;
        case kMinMaxCurveCurve:
            CurveSlotFromManaged(in.maxCurve, curve.GetOrCreateMaxCurve());
            SetCurveScalarAndRebuild(curve, in.multiplier);
            break;
        // Two constants and unknown modes meet here: mode 7 with constants 1.5 and 2.5 stores 1.5
        // as the lower scalar and 2.5 as the scalar.
        default:
            curve.minScalar = in.minConstant;
            SetCurveScalarAndRebuild(curve, in.maxConstant);
            break;
    }
}

void MinMaxGradientToManaged(ManagedMinMaxGradient& out, const MinMaxGradient& gradient)
{
    out.mode = int32_t(gradient.minMaxState);
    switch (gradient.minMaxState)
    {
        case kMinMaxGradientOneColor:
            // The lower colour stays as the caller passed it.
            out.maxColor = gradient.maxColor;
            break;
        case kMinMaxGradientRandomBetweenColors:
            out.minColor = gradient.minColor;
            out.maxColor = gradient.maxColor;
            break;
        case kMinMaxGradientOneGradient:
        // Both modes use the upper gradient slot alone, so the lower reference is not touched.
        case kMinMaxGradientRandomFromGradient:
            out.maxGradient = gradient.maxGradient != nullptr ? NewManagedGradientCopy(*gradient.maxGradient) : nullptr;
            break;
        // Two gradients, and any unknown mode, mirroring the default branch of the opposite
        // conversion.
        default:
            out.minGradient = gradient.minGradient != nullptr ? NewManagedGradientCopy(*gradient.minGradient) : nullptr;
            out.maxGradient = gradient.maxGradient != nullptr ? NewManagedGradientCopy(*gradient.maxGradient) : nullptr;
            break;
    }
}

void MinMaxGradientFromManaged(const ManagedMinMaxGradient& in, MinMaxGradient& gradient)
{
    gradient.SetMode(MinMaxGradientMode(uint16_t(in.mode)));
    // Only the fields of the given mode are written. Colours set earlier stay in the native
    // gradient when a gradient mode follows, and gradients stay when a colour mode follows.
    switch (in.mode)
    {
        case kMinMaxGradientOneColor:
            gradient.maxColor = in.maxColor;
            break;
        case kMinMaxGradientRandomBetweenColors:
            gradient.minColor = in.minColor;
            gradient.maxColor = in.maxColor;
            break;
        case kMinMaxGradientOneGradient:
        case kMinMaxGradientRandomFromGradient:
            GradientSlotFromManaged(in.maxGradient, gradient.GetOrCreateMaxGradient());
            break;
        // An unknown mode such as 9 lands here too: both slots are created and null references
        // leave default gradients in them.
        default:
            GradientSlotFromManaged(in.minGradient, gradient.GetOrCreateMinGradient());
            GradientSlotFromManaged(in.maxGradient, gradient.GetOrCreateMaxGradient());
            break;
    }
}

void BurstToManaged(ManagedBurst& out, const ParticleSystemEmissionBurst& burst)
{
    out.time = burst.time;
    MinMaxCurveToManaged(out.count, burst.countCurve);
    // Undoes the offset of the setter: 4 stored reads as 3, and 0 stored reads as -1.
    out.cycleCount = burst.cycleCount - 1;
    out.repeatInterval = burst.repeatInterval;
}

void BurstFromManaged(const ManagedBurst& in, ParticleSystemEmissionBurst& burst)
{
    // Negative times become 0; a NaN fails the comparison and is kept.
    burst.time = in.time < 0.0f ? 0.0f : in.time;
    // In 64 bits, so that the largest managed count does not wrap to a negative one.
    const int64_t cycles = int64_t(in.cycleCount) + 1;
    // A managed 3 is stored as 4, and -1 as 0. -7 gives -6, which is held to 0 and so reads back
    // as -1. INT32_MAX plus one is held to INT32_MAX and reads back one lower than it was given.
    burst.cycleCount = cycles < 0 ? 0 : (cycles > INT32_MAX ? INT32_MAX : int32_t(cycles));
    // The comparison is written so that a NaN fails it and takes the minimum, as zero and negative
    // intervals do.
    burst.repeatInterval = in.repeatInterval > 0.0001f ? in.repeatInterval : 0.0001f;
    // The conversion overwrites the scalars, so the checks for negative counts have to follow it.
    MinMaxCurveFromManaged(in.count, burst.countCurve);
    // In the curve modes this scalar is the multiplier, so a negative multiplier becomes 0 as
    // well. The rebuild is repeated only when the value changes.
    if (burst.countCurve.scalar < 0.0f)
        SetCurveScalarAndRebuild(burst.countCurve, 0.0f);
    if (burst.countCurve.minScalar < 0.0f)
        burst.countCurve.minScalar = 0.0f;
}
