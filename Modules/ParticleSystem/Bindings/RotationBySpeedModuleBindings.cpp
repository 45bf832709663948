// The 18 internal calls of "KavriEngine.ParticleSystem/RotationBySpeedModule". The axes map by position:
// X is "x", Y "y", Z "curve"; the speed range held at or above 0.
#include "Modules/ParticleSystem/Bindings/ModuleStructCallRows.h"

#define ROTATION_BY_SPEED_MODULE_CALLS(ROW) \
    ROW(BOOL, RotationBySpeedModule, Enabled, rotationBySpeed.enabled, _, _) \
    ROW(CURVE, RotationBySpeedModule, X, rotationBySpeed.x, kCurveUnlimited.lo, kCurveUnlimited.hi) \
    ROW(CURVE, RotationBySpeedModule, Y, rotationBySpeed.y, kCurveUnlimited.lo, kCurveUnlimited.hi) \
    ROW(CURVE, RotationBySpeedModule, Z, rotationBySpeed.curve, kCurveUnlimited.lo, kCurveUnlimited.hi) \
    ROW(MULTIPLIER, RotationBySpeedModule, XMultiplier, rotationBySpeed.x, kCurveUnlimited.lo, kCurveUnlimited.hi) \
    ROW(MULTIPLIER, RotationBySpeedModule, YMultiplier, rotationBySpeed.y, kCurveUnlimited.lo, kCurveUnlimited.hi) \
    ROW(MULTIPLIER, RotationBySpeedModule, ZMultiplier, rotationBySpeed.curve, kCurveUnlimited.lo, kCurveUnlimited.hi) \
    ROW(BOOL, RotationBySpeedModule, SeparateAxes, rotationBySpeed.separateAxes, _, _) \
    ROW(RANGE, RotationBySpeedModule, Range, rotationBySpeed.range, _, _)

namespace
{
ROTATION_BY_SPEED_MODULE_CALLS(KAVRI_MODULE_CALL_FUNCTIONS)
} // namespace

KAVRI_MODULE_CALL_GROUP(RotationBySpeedModule, ROTATION_BY_SPEED_MODULE_CALLS)
