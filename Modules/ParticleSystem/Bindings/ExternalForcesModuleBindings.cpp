// The 4 internal calls of "KavriEngine.ParticleSystem/ExternalForcesModule": the switch and the
// unclamped multiplier.
#include "Modules/ParticleSystem/Bindings/ModuleStructCallRows.h"

#define EXTERNAL_FORCES_MODULE_CALLS(ROW) \
    ROW(BOOL, ExternalForcesModule, Enabled, externalForces.enabled, _, _) \
    ROW(FLOAT, ExternalForcesModule, Multiplier, externalForces.multiplier, kCurveUnlimited.lo, kCurveUnlimited.hi)

namespace
{
EXTERNAL_FORCES_MODULE_CALLS(KAVRI_MODULE_CALL_FUNCTIONS)
} // namespace

KAVRI_MODULE_CALL_GROUP(ExternalForcesModule, EXTERNAL_FORCES_MODULE_CALLS)
