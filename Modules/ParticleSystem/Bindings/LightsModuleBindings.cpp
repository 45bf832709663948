// The 24 internal calls of "KavriEngine.ParticleSystem/LightsModule": range and intensity curves held
// at or above 0; the light prefab stored as its instance id without a check.
#include "Modules/ParticleSystem/Bindings/ModuleStructCallRows.h"

#define LIGHTS_MODULE_CALLS(ROW) \
    ROW(BOOL, LightsModule, Enabled, lights.enabled, _, _) \
    ROW(FLOAT, LightsModule, Ratio, lights.ratio, 0.0f, 1.0f) \
    ROW(BOOL, LightsModule, UseRandomDistribution, lights.randomDistribution, _, _) \
    ROW(OBJECT, LightsModule, LightPrefab, lights.light, false, _) \
    ROW(BOOL, LightsModule, UseParticleColor, lights.useParticleColor, _, _) \
    ROW(BOOL, LightsModule, SizeAffectsRange, lights.sizeAffectsRange, _, _) \
    ROW(BOOL, LightsModule, AlphaAffectsIntensity, lights.alphaAffectsIntensity, _, _) \
    ROW(CURVE, LightsModule, Range, lights.rangeCurve, 0.0f, kCurveUnlimited.hi) \
    ROW(MULTIPLIER, LightsModule, RangeMultiplier, lights.rangeCurve, 0.0f, kCurveUnlimited.hi) \
    ROW(CURVE, LightsModule, Intensity, lights.intensityCurve, 0.0f, kCurveUnlimited.hi) \
    ROW(MULTIPLIER, LightsModule, IntensityMultiplier, lights.intensityCurve, 0.0f, kCurveUnlimited.hi) \
    ROW(INT, LightsModule, MaxLights, lights.maxLights, 0, INT32_MAX)

namespace
{
LIGHTS_MODULE_CALLS(KAVRI_MODULE_CALL_FUNCTIONS)
} // namespace

KAVRI_MODULE_CALL_GROUP(LightsModule, LIGHTS_MODULE_CALLS)
