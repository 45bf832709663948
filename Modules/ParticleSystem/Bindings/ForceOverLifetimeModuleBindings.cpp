// The 18 internal calls of "KavriEngine.ParticleSystem/ForceOverLifetimeModule": three unclamped axis
// curves with their multipliers, the space and the per-frame randomising.
#include "Modules/ParticleSystem/Bindings/ModuleStructCallRows.h"

// Lists the force settings once and expands the list twice, into functions and into the registered
// group. Each axis has two rows on one field: the curve as a whole and its multiplier, so a write
// through either changes the same force curve. The nine rows give a setter and a getter each,
// which makes the 18 calls.
#define FORCE_MODULE_CALLS(ROW) \
    ROW(BOOL, ForceOverLifetimeModule, Enabled, force.enabled, _, _) \
    ROW(CURVE, ForceOverLifetimeModule, X, force.x, kCurveUnlimited.lo, kCurveUnlimited.hi) \
    ROW(CURVE, ForceOverLifetimeModule, Y, force.y, kCurveUnlimited.lo, kCurveUnlimited.hi) \
    ROW(CURVE, ForceOverLifetimeModule, Z, force.z, kCurveUnlimited.lo, kCurveUnlimited.hi) \
    ROW(MULTIPLIER, ForceOverLifetimeModule, XMultiplier, force.x, kCurveUnlimited.lo, kCurveUnlimited.hi) \
    ROW(MULTIPLIER, ForceOverLifetimeModule, YMultiplier, force.y, kCurveUnlimited.lo, kCurveUnlimited.hi) \
    ROW(MULTIPLIER, ForceOverLifetimeModule, ZMultiplier, force.z, kCurveUnlimited.lo, kCurveUnlimited.hi) \
    ROW(BOOL, ForceOverLifetimeModule, WorldSpace, force.inWorldSpace, _, _) \
    ROW(BOOL, ForceOverLifetimeModule, Randomized, force.randomizePerFrame, _, _)

namespace
{
FORCE_MODULE_CALLS(KAVRI_MODULE_CALL_FUNCTIONS)
} // namespace

KAVRI_MODULE_CALL_GROUP(ForceOverLifetimeModule, FORCE_MODULE_CALLS)
