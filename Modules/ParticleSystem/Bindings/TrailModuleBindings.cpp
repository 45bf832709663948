// The 36 internal calls of "KavriEngine.ParticleSystem/TrailModule": the lifetime held in 0..1, the
// width at or above 0; mode and space from scripts request no trail reset.
#include "Modules/ParticleSystem/Bindings/ModuleStructCallRows.h"

// Ties the trail settings to the fields under "trail" with a single table: 18 rows, two calls
// each, no hand-written bodies. The list is expanded once into functions and once into the group,
// so both stay in step. Lifetime and width each appear as a curve row and a multiplier row over
// the same field, and their bounds must stay equal. RibbonCount is the one integer row with a
// lowest value of 1 instead of 0.
#define TRAIL_MODULE_CALLS(ROW) \
    ROW(BOOL, TrailModule, Enabled, trail.enabled, _, _) \
    ROW(INT, TrailModule, Mode, trail.mode, 0, 1) \
    ROW(FLOAT, TrailModule, Ratio, trail.ratio, 0.0f, 1.0f) \
    ROW(CURVE, TrailModule, Lifetime, trail.lifetime, 0.0f, 1.0f) \
    ROW(MULTIPLIER, TrailModule, LifetimeMultiplier, trail.lifetime, 0.0f, 1.0f) \
    ROW(FLOAT, TrailModule, MinVertexDistance, trail.minVertexDistance, 0.0f, kCurveUnlimited.hi) \
    ROW(INT, TrailModule, TextureMode, trail.textureMode, 0, 3) \
    ROW(BOOL, TrailModule, WorldSpace, trail.worldSpace, _, _) \
    ROW(BOOL, TrailModule, DieWithParticles, trail.dieWithParticles, _, _) \
    ROW(BOOL, TrailModule, SizeAffectsWidth, trail.sizeAffectsWidth, _, _) \
    ROW(BOOL, TrailModule, SizeAffectsLifetime, trail.sizeAffectsLifetime, _, _) \
    ROW(BOOL, TrailModule, InheritParticleColor, trail.inheritParticleColor, _, _) \
    ROW(GRADIENT, TrailModule, ColorOverLifetime, trail.colorOverLifetime, _, _) \
    ROW(CURVE, TrailModule, WidthOverTrail, trail.widthOverTrail, 0.0f, kCurveUnlimited.hi) \
    ROW(MULTIPLIER, TrailModule, WidthOverTrailMultiplier, trail.widthOverTrail, 0.0f, kCurveUnlimited.hi) \
    ROW(GRADIENT, TrailModule, ColorOverTrail, trail.colorOverTrail, _, _) \
    ROW(BOOL, TrailModule, GenerateLightingData, trail.generateLightingData, _, _) \
    ROW(INT, TrailModule, RibbonCount, trail.ribbonCount, 1, INT32_MAX)

namespace
{
// Expanding the rows in the unnamed namespace keeps the resulting functions private to this
// source.
TRAIL_MODULE_CALLS(KAVRI_MODULE_CALL_FUNCTIONS)
} // namespace

KAVRI_MODULE_CALL_GROUP(TrailModule, TRAIL_MODULE_CALLS)
