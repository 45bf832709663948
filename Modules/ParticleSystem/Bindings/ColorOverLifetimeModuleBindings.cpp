// The 4 internal calls of "KavriEngine.ParticleSystem/ColorOverLifetimeModule": the switch and the
// gradient.
#include "Modules/ParticleSystem/Bindings/ModuleStructCallRows.h"

#define COLOR_MODULE_CALLS(ROW) \
    ROW(BOOL, ColorOverLifetimeModule, Enabled, color.enabled, _, _) \
    ROW(GRADIENT, ColorOverLifetimeModule, Color, color.gradient, _, _)

namespace
{
COLOR_MODULE_CALLS(KAVRI_MODULE_CALL_FUNCTIONS)
} // namespace

KAVRI_MODULE_CALL_GROUP(ColorOverLifetimeModule, COLOR_MODULE_CALLS)
