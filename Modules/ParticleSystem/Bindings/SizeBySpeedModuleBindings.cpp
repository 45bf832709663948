// The 18 internal calls of "KavriEngine.ParticleSystem/SizeBySpeedModule". The axes map by position:
// X is "curve" (all axes unless separate), Y "y", Z "z"; the speed range held at or above 0.
#include "Modules/ParticleSystem/Bindings/ModuleStructCallRows.h"

#define SIZE_BY_SPEED_MODULE_CALLS(ROW) \
    ROW(BOOL, SizeBySpeedModule, Enabled, sizeBySpeed.enabled, _, _) \
    ROW(CURVE, SizeBySpeedModule, X, sizeBySpeed.curve, kCurveUnlimited.lo, kCurveUnlimited.hi) \
    ROW(CURVE, SizeBySpeedModule, Y, sizeBySpeed.y, kCurveUnlimited.lo, kCurveUnlimited.hi) \
    ROW(CURVE, SizeBySpeedModule, Z, sizeBySpeed.z, kCurveUnlimited.lo, kCurveUnlimited.hi) \
    ROW(MULTIPLIER, SizeBySpeedModule, XMultiplier, sizeBySpeed.curve, kCurveUnlimited.lo, kCurveUnlimited.hi) \
    ROW(MULTIPLIER, SizeBySpeedModule, YMultiplier, sizeBySpeed.y, kCurveUnlimited.lo, kCurveUnlimited.hi) \
    ROW(MULTIPLIER, SizeBySpeedModule, ZMultiplier, sizeBySpeed.z, kCurveUnlimited.lo, kCurveUnlimited.hi) \
    ROW(BOOL, SizeBySpeedModule, SeparateAxes, sizeBySpeed.separateAxes, _, _) \
    ROW(RANGE, SizeBySpeedModule, Range, sizeBySpeed.range, _, _)

namespace
{
SIZE_BY_SPEED_MODULE_CALLS(KAVRI_MODULE_CALL_FUNCTIONS)
} // namespace

KAVRI_MODULE_CALL_GROUP(SizeBySpeedModule, SIZE_BY_SPEED_MODULE_CALLS)
