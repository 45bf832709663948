// The 16 internal calls of "KavriEngine.ParticleSystem/RotationOverLifetimeModule". The axes map by
// position: X is "x", Y "y", Z "curve" (the single axis unless separate); no unit conversion.
#include "Modules/ParticleSystem/Bindings/ModuleStructCallRows.h"

#define ROTATION_MODULE_CALLS(ROW) \
    ROW(BOOL, RotationOverLifetimeModule, Enabled, rotation.enabled, _, _) \
    ROW(CURVE, RotationOverLifetimeModule, X, rotation.x, kCurveUnlimited.lo, kCurveUnlimited.hi) \
    ROW(CURVE, RotationOverLifetimeModule, Y, rotation.y, kCurveUnlimited.lo, kCurveUnlimited.hi) \
    ROW(CURVE, RotationOverLifetimeModule, Z, rotation.curve, kCurveUnlimited.lo, kCurveUnlimited.hi) \
    ROW(MULTIPLIER, RotationOverLifetimeModule, XMultiplier, rotation.x, kCurveUnlimited.lo, kCurveUnlimited.hi) \
    ROW(MULTIPLIER, RotationOverLifetimeModule, YMultiplier, rotation.y, kCurveUnlimited.lo, kCurveUnlimited.hi) \
    ROW(MULTIPLIER, RotationOverLifetimeModule, ZMultiplier, rotation.curve, kCurveUnlimited.lo, kCurveUnlimited.hi) \
    ROW(BOOL, RotationOverLifetimeModule, SeparateAxes, rotation.separateAxes, _, _)

namespace
{
ROTATION_MODULE_CALLS(KAVRI_MODULE_CALL_FUNCTIONS)
} // namespace

KAVRI_MODULE_CALL_GROUP(RotationOverLifetimeModule, ROTATION_MODULE_CALLS)
