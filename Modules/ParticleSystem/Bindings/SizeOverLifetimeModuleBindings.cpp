// The 16 internal calls of "KavriEngine.ParticleSystem/SizeOverLifetimeModule". The axes map by position:
// X is "curve" (all axes unless separate), Y "y", Z "z".
#include "Modules/ParticleSystem/Bindings/ModuleStructCallRows.h"

#define SIZE_MODULE_CALLS(ROW) \
    ROW(BOOL, SizeOverLifetimeModule, Enabled, size.enabled, _, _) \
    ROW(CURVE, SizeOverLifetimeModule, X, size.curve, kCurveUnlimited.lo, kCurveUnlimited.hi) \
    ROW(CURVE, SizeOverLifetimeModule, Y, size.y, kCurveUnlimited.lo, kCurveUnlimited.hi) \
    ROW(CURVE, SizeOverLifetimeModule, Z, size.z, kCurveUnlimited.lo, kCurveUnlimited.hi) \
    ROW(MULTIPLIER, SizeOverLifetimeModule, XMultiplier, size.curve, kCurveUnlimited.lo, kCurveUnlimited.hi) \
    ROW(MULTIPLIER, SizeOverLifetimeModule, YMultiplier, size.y, kCurveUnlimited.lo, kCurveUnlimited.hi) \
    ROW(MULTIPLIER, SizeOverLifetimeModule, ZMultiplier, size.z, kCurveUnlimited.lo, kCurveUnlimited.hi) \
    ROW(BOOL, SizeOverLifetimeModule, SeparateAxes, size.separateAxes, _, _)

namespace
{
SIZE_MODULE_CALLS(KAVRI_MODULE_CALL_FUNCTIONS)
} // namespace

KAVRI_MODULE_CALL_GROUP(SizeOverLifetimeModule, SIZE_MODULE_CALLS)
