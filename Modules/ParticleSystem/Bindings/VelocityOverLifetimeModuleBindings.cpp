// The 20 internal calls of "KavriEngine.ParticleSystem/VelocityOverLifetimeModule": three axis curves and
// the speed modifier with their multipliers, none clamped (mixed forms are the step's to report).
#include "Modules/ParticleSystem/Bindings/ModuleStructCallRows.h"

// Connects the velocity settings to scripts through one table of ten rows, two calls each, with no
// code beyond the two expansions. Each of the four curves has a curve row and a multiplier row on
// the same field, both with the unlimited bounds. A change to one row of such a pair belongs in
// the other too.
#define VELOCITY_MODULE_CALLS(ROW) \
    ROW(BOOL, VelocityOverLifetimeModule, Enabled, velocity.enabled, _, _) \
    ROW(CURVE, VelocityOverLifetimeModule, X, velocity.x, kCurveUnlimited.lo, kCurveUnlimited.hi) \
    ROW(CURVE, VelocityOverLifetimeModule, Y, velocity.y, kCurveUnlimited.lo, kCurveUnlimited.hi) \
    ROW(CURVE, VelocityOverLifetimeModule, Z, velocity.z, kCurveUnlimited.lo, kCurveUnlimited.hi) \
    ROW(CURVE, VelocityOverLifetimeModule, SpeedModifier, velocity.speedModifier, kCurveUnlimited.lo, kCurveUnlimited.hi) \
    ROW(MULTIPLIER, VelocityOverLifetimeModule, XMultiplier, velocity.x, kCurveUnlimited.lo, kCurveUnlimited.hi) \
    ROW(MULTIPLIER, VelocityOverLifetimeModule, YMultiplier, velocity.y, kCurveUnlimited.lo, kCurveUnlimited.hi) \
    ROW(MULTIPLIER, VelocityOverLifetimeModule, ZMultiplier, velocity.z, kCurveUnlimited.lo, kCurveUnlimited.hi) \
    ROW(MULTIPLIER, VelocityOverLifetimeModule, SpeedModifierMultiplier, velocity.speedModifier, kCurveUnlimited.lo, kCurveUnlimited.hi) \
    ROW(BOOL, VelocityOverLifetimeModule, WorldSpace, velocity.inWorldSpace, _, _)

namespace
{
// The functions come from the same rows as the group below, so a renamed or added row needs no
// further edit here.
VELOCITY_MODULE_CALLS(KAVRI_MODULE_CALL_FUNCTIONS)
} // namespace

KAVRI_MODULE_CALL_GROUP(VelocityOverLifetimeModule, VELOCITY_MODULE_CALLS)
