// The managed forms of the particle values scripts pass by address (curves, gradients, bursts) and
// their conversions to and from the native settings. The layouts are shared with the managed
// assembly: a reference field is one pointer, so only the i386 sizes are fixed.
#pragma once

#include "Runtime/Math/Color.h"
#include "Runtime/Mono/MonoFunctionNames.h"

#include <cstddef>
#include <cstdint>

class MinMaxCurve;
class MinMaxGradient;
struct ParticleSystemEmissionBurst;

struct ManagedMinMaxCurve
{
    int32_t mode;
    float multiplier;
    MonoObject* minCurve;
    MonoObject* maxCurve;
    float minConstant;
    float maxConstant;
};

struct ManagedMinMaxGradient
{
    int32_t mode;
    MonoObject* minGradient;
    MonoObject* maxGradient;
    ColorRGBAf minColor;
    ColorRGBAf maxColor;
};

struct ManagedBurst
{
    float time;
    ManagedMinMaxCurve count;
    int32_t cycleCount;
    float repeatInterval;
};

// The 32-bit product's figures; every build checks the same layout rule with its pointer size.
#if defined(__i386__) && !defined(KAVRI_I386_LAYOUT)
#define KAVRI_I386_LAYOUT 1
#endif
static_assert(sizeof(ManagedMinMaxCurve) == 16 + 2 * sizeof(void*) && offsetof(ManagedMinMaxCurve, minConstant) == 8 + 2 * sizeof(void*),
    "two scalars, two references, two constants");
static_assert(offsetof(ManagedMinMaxGradient, minColor) == (sizeof(void*) == 4 ? 12 : 24), "the colours after the references");
#if defined(KAVRI_I386_LAYOUT)
static_assert(sizeof(ManagedMinMaxCurve) == 24, "mode, multiplier, two curves, two constants");
static_assert(sizeof(ManagedMinMaxGradient) == 44, "mode, two gradients, two colours");
static_assert(sizeof(ManagedBurst) == 36, "time, count, cycles, interval");
#endif

// Native to managed: the fields of the native mode filled, the others left as the caller passed
// them; every curve handed out is a new managed object owning its own copy.
void MinMaxCurveToManaged(ManagedMinMaxCurve& out, const MinMaxCurve& curve);
// Managed to native, ending with the polynomial rebuild. A null or unbound curve object stands
// for one key of value 1.
void MinMaxCurveFromManaged(const ManagedMinMaxCurve& in, MinMaxCurve& curve);
void MinMaxGradientToManaged(ManagedMinMaxGradient& out, const MinMaxGradient& gradient);
// A null or unbound gradient object stands for the default gradient.
void MinMaxGradientFromManaged(const ManagedMinMaxGradient& in, MinMaxGradient& gradient);

// The scalar set and the polynomial forms rebuilt, their answer stored in the curve's bit.
void SetCurveScalarAndRebuild(MinMaxCurve& curve, float value);
// The clamp of a curve setting: "scalar" into [lo, hi], rebuild, then "minScalar" into the same
// range (a NaN passes both).
void ClampCurveScalars(MinMaxCurve& curve, float lo, float hi);
// A value held into [lo, hi]; a NaN passes.
inline float ClampSetting(float value, float lo, float hi)
{
    return value < lo ? lo : (value > hi ? hi : value);
}
inline int32_t ClampSetting(int32_t value, int32_t lo, int32_t hi)
{
    return value < lo ? lo : (value > hi ? hi : value);
}

// A burst slot to and from its managed form: the native cycle count is one above the managed one.
void BurstToManaged(ManagedBurst& out, const ParticleSystemEmissionBurst& burst);
void BurstFromManaged(const ManagedBurst& in, ParticleSystemEmissionBurst& burst);
