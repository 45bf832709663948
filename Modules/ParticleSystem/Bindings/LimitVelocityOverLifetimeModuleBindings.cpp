// The 32 internal calls of "KavriEngine.ParticleSystem/LimitVelocityOverLifetimeModule": the limit
// curves held at or above 0, the drag in 0..100000, the dampen in 0..1.
#include "Modules/ParticleSystem/Bindings/ModuleStructCallRows.h"

// Describes the speed limit, drag and dampen settings in one table, expanded first into functions
// and then into the registered group. Sixteen rows with a setter and a getter each give the 32
// calls. Five curves appear twice, once whole and once as a multiplier on the same field, so a
// changed limit has to be changed in both rows. Dampen is a plain number here and so has no
// multiplier row.
#define LIMIT_VELOCITY_MODULE_CALLS(ROW) \
    ROW(BOOL, LimitVelocityOverLifetimeModule, Enabled, clampVelocity.enabled, _, _) \
    ROW(CURVE, LimitVelocityOverLifetimeModule, X, clampVelocity.x, 0.0f, kCurveUnlimited.hi) \
    ROW(CURVE, LimitVelocityOverLifetimeModule, Y, clampVelocity.y, 0.0f, kCurveUnlimited.hi) \
    ROW(CURVE, LimitVelocityOverLifetimeModule, Z, clampVelocity.z, 0.0f, kCurveUnlimited.hi) \
    ROW(CURVE, LimitVelocityOverLifetimeModule, Magnitude, clampVelocity.magnitude, 0.0f, kCurveUnlimited.hi) \
    ROW(CURVE, LimitVelocityOverLifetimeModule, Drag, clampVelocity.drag, 0.0f, 100000.0f) \
    ROW(MULTIPLIER, LimitVelocityOverLifetimeModule, XMultiplier, clampVelocity.x, 0.0f, kCurveUnlimited.hi) \
    ROW(MULTIPLIER, LimitVelocityOverLifetimeModule, YMultiplier, clampVelocity.y, 0.0f, kCurveUnlimited.hi) \
    ROW(MULTIPLIER, LimitVelocityOverLifetimeModule, ZMultiplier, clampVelocity.z, 0.0f, kCurveUnlimited.hi) \
    ROW(MULTIPLIER, LimitVelocityOverLifetimeModule, MagnitudeMultiplier, clampVelocity.magnitude, 0.0f, kCurveUnlimited.hi) \
    ROW(MULTIPLIER, LimitVelocityOverLifetimeModule, DragMultiplier, clampVelocity.drag, 0.0f, 100000.0f) \
    ROW(FLOAT, LimitVelocityOverLifetimeModule, Dampen, clampVelocity.dampen, 0.0f, 1.0f) \
    ROW(BOOL, LimitVelocityOverLifetimeModule, SeparateAxes, clampVelocity.separateAxis, _, _) \
    ROW(BOOL, LimitVelocityOverLifetimeModule, WorldSpace, clampVelocity.inWorldSpace, _, _) \
    ROW(BOOL, LimitVelocityOverLifetimeModule, MultiplyDragByParticleSize, clampVelocity.multiplyDragByParticleSize, _, _) \
    ROW(BOOL, LimitVelocityOverLifetimeModule, MultiplyDragByParticleVelocity, clampVelocity.multiplyDragByParticleVelocity, _, _)

namespace
{
// The expansion sits in the unnamed namespace, so these functions stay local to this source file.
LIMIT_VELOCITY_MODULE_CALLS(KAVRI_MODULE_CALL_FUNCTIONS)
} // namespace

// Registration uses the same table, so a row added above needs no second entry here.
KAVRI_MODULE_CALL_GROUP(LimitVelocityOverLifetimeModule, LIMIT_VELOCITY_MODULE_CALLS)
