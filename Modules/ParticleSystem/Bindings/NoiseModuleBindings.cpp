// The 52 internal calls of "KavriEngine.ParticleSystem/NoiseModule": strength, scroll speed and remap
// curves held in -100000..100000, the three amount curves free, the plain settings in their
// fixed ranges.
#include "Modules/ParticleSystem/Bindings/ModuleStructCallRows.h"

// Describes the noise module's calls as one list that is expanded three times: into functions,
// names and addresses. Because all three come from the same rows, their order cannot drift apart.
// A curve row and its multiplier row point at the same native field and must keep equal limits.
// The underscores fill the limit places of flag rows, whose expansion drops them.
#define NOISE_MODULE_CALLS(ROW) \
    ROW(BOOL, NoiseModule, Enabled, noise.enabled, _, _) \
    ROW(BOOL, NoiseModule, SeparateAxes, noise.separateAxes, _, _) \
    ROW(CURVE, NoiseModule, StrengthX, noise.strength, -100000.0f, 100000.0f) \
    ROW(CURVE, NoiseModule, StrengthY, noise.strengthY, -100000.0f, 100000.0f) \
    ROW(CURVE, NoiseModule, StrengthZ, noise.strengthZ, -100000.0f, 100000.0f) \
    ROW(MULTIPLIER, NoiseModule, StrengthXMultiplier, noise.strength, -100000.0f, 100000.0f) \
    ROW(MULTIPLIER, NoiseModule, StrengthYMultiplier, noise.strengthY, -100000.0f, 100000.0f) \
    ROW(MULTIPLIER, NoiseModule, StrengthZMultiplier, noise.strengthZ, -100000.0f, 100000.0f) \
    ROW(FLOAT, NoiseModule, Frequency, noise.frequency, 0.0001f, 100000.0f) \
    ROW(BOOL, NoiseModule, Damping, noise.damping, _, _) \
    ROW(INT, NoiseModule, OctaveCount, noise.octaves, 1, 4) \
    ROW(FLOAT, NoiseModule, OctaveMultiplier, noise.octaveMultiplier, 0.0f, 1.0f) \
    ROW(FLOAT, NoiseModule, OctaveScale, noise.octaveScale, 1.0f, 4.0f) \
    ROW(INT, NoiseModule, Quality, noise.quality, 0, 2) \
    ROW(CURVE, NoiseModule, ScrollSpeed, noise.scrollSpeed, -100000.0f, 100000.0f) \
    ROW(MULTIPLIER, NoiseModule, ScrollSpeedMultiplier, noise.scrollSpeed, -100000.0f, 100000.0f) \
    ROW(BOOL, NoiseModule, RemapEnabled, noise.remapEnabled, _, _) \
    ROW(CURVE, NoiseModule, RemapX, noise.remap, -100000.0f, 100000.0f) \
    ROW(CURVE, NoiseModule, RemapY, noise.remapY, -100000.0f, 100000.0f) \
    ROW(CURVE, NoiseModule, RemapZ, noise.remapZ, -100000.0f, 100000.0f) \
    ROW(MULTIPLIER, NoiseModule, RemapXMultiplier, noise.remap, -100000.0f, 100000.0f) \
    ROW(MULTIPLIER, NoiseModule, RemapYMultiplier, noise.remapY, -100000.0f, 100000.0f) \
    ROW(MULTIPLIER, NoiseModule, RemapZMultiplier, noise.remapZ, -100000.0f, 100000.0f) \
    ROW(CURVE, NoiseModule, PositionAmount, noise.positionAmount, kCurveUnlimited.lo, kCurveUnlimited.hi) \
    ROW(CURVE, NoiseModule, RotationAmount, noise.rotationAmount, kCurveUnlimited.lo, kCurveUnlimited.hi) \
    ROW(CURVE, NoiseModule, SizeAmount, noise.sizeAmount, kCurveUnlimited.lo, kCurveUnlimited.hi)

namespace
{
// Must come before the group below, which takes these functions' addresses. The OctaveCount row,
// for example, becomes a setter that stores 9 as 4 and a getter that reads it back.
NOISE_MODULE_CALLS(KAVRI_MODULE_CALL_FUNCTIONS)
} // namespace

// The 26 rows give 52 entries plus the closing null in each table. It stays outside the unnamed
// namespace, since inside one the group record could not be linked from other files.
KAVRI_MODULE_CALL_GROUP(NoiseModule, NOISE_MODULE_CALLS)
