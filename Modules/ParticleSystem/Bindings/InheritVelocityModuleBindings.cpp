// The 8 internal calls of "KavriEngine.ParticleSystem/InheritVelocityModule": the mode in 0..1 and the
// curve in -100000..100000.
#include "Modules/ParticleSystem/Bindings/ModuleStructCallRows.h"

// Four rows describe the module's properties and are expanded into functions, then into the
// registered group. The curve and its multiplier reach the same field, so their limits must stay
// equal. The mode accepts two values, 0 and 1.
#define INHERIT_VELOCITY_MODULE_CALLS(ROW) \
    ROW(BOOL, InheritVelocityModule, Enabled, inheritVelocity.enabled, _, _) \
    ROW(INT, InheritVelocityModule, Mode, inheritVelocity.m_Mode, 0, 1) \
    ROW(CURVE, InheritVelocityModule, Curve, inheritVelocity.m_Curve, -100000.0f, 100000.0f) \
    ROW(MULTIPLIER, InheritVelocityModule, CurveMultiplier, inheritVelocity.m_Curve, -100000.0f, 100000.0f)

namespace
{
INHERIT_VELOCITY_MODULE_CALLS(KAVRI_MODULE_CALL_FUNCTIONS)
} // namespace

KAVRI_MODULE_CALL_GROUP(InheritVelocityModule, INHERIT_VELOCITY_MODULE_CALLS)
