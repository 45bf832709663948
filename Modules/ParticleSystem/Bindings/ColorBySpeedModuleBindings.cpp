// The 6 internal calls of "KavriEngine.ParticleSystem/ColorBySpeedModule": the gradient and the speed
// range, both ends held at or above 0.
#include "Modules/ParticleSystem/Bindings/ModuleStructCallRows.h"

#define COLOR_BY_SPEED_MODULE_CALLS(ROW) \
    ROW(BOOL, ColorBySpeedModule, Enabled, colorBySpeed.enabled, _, _) \
    ROW(GRADIENT, ColorBySpeedModule, Color, colorBySpeed.gradient, _, _) \
    ROW(RANGE, ColorBySpeedModule, Range, colorBySpeed.range, _, _)

namespace
{
COLOR_BY_SPEED_MODULE_CALLS(KAVRI_MODULE_CALL_FUNCTIONS)
} // namespace

KAVRI_MODULE_CALL_GROUP(ColorBySpeedModule, COLOR_BY_SPEED_MODULE_CALLS)
