// The main module's defaults, random stream, stored form and the start values of new particles.
#include "Modules/ParticleSystem/InitialModule.h"

#include "Modules/ParticleSystem/EmitParameters.h"
#include "Modules/ParticleSystem/MinMaxCurveEvaluation.h"
#include "Modules/ParticleSystem/ParticleModulePropertyBinding.h"
#include "Modules/ParticleSystem/ParticleRandom.h"
#include "Modules/ParticleSystem/ParticleSystem.h"
#include "Modules/ParticleSystem/ParticleSystemModules.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Modules/ParticleSystem/ParticleSystemParticles.h"
#include "Modules/ParticleSystem/ParticleSystemRuntimeState.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Serialization/PPtrRemapTransfer.h"
#include "Runtime/Serialization/StreamReadTransfer.h"
#include "Runtime/Serialization/StreamWriteTransfer.h"
#include "Runtime/Serialization/TypeTreeBuildTransfer.h"
#include "Runtime/Serialization/TypeTreeReadTransfer.h"

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Objects/ModuleInterfaces.h"

#include <emmintrin.h>

#include <atomic>
#include <cfloat>
#include <cmath>
#include <cstring>

namespace
{
// Holds the start settings of new particles and the random stream they are drawn from, and applies
// gravity to living ones. Three paths draw start values four at a time: SpawnParticles and
// SpawnQueuedEmission write the particle arrays, while FillEmitRecords completes records for a
// caller. They share the module's stream but take their steps in different orders, so adding,
// dropping or moving a draw changes the results for a given seed. Update and UpdateGroup run at
// the start of a frame's work, clearing the animated sums that other modules add to. Transfer and
// the property binding limit the settings.
const int kInitialModuleVersion = 3;
const uint32_t kSeedZero = 0;

inline float ClampValue(float value, float lo, float hi)
{
    // A NaN takes the lower limit.
    if (!(value >= lo))
        return lo;
    // NaN must be handled before this: it compares false here and would be passed on.
    return value > hi ? hi : value;
}

// Clamp the scalar, rebuild the forms, clamp the minimum.
void ClampCurve(MinMaxCurve& curve, float lo, float hi)
{
    // The scalar goes first so that the forms are refreshed from a curve whose scalar is already
    // within the limits.
    curve.scalar = ClampValue(curve.scalar, lo, hi);
    curve.RefreshPolynomialForms();
    curve.minScalar = ClampValue(curve.minScalar, lo, hi);
}

template<class TransferFunction>
void TransferCurve(TransferFunction& transfer, MinMaxCurve& curve, const char* name, float lo, float hi)
{
    // The clamp follows whatever the transfer does, writing included, so the module's own curve is
    // normalised in place by any transfer. The value handed to a writer is the one from before the
    // clamp.
    transfer.Transfer(curve, name);
    ClampCurve(curve, lo, hi);
}

template<class TransferFunction>
void TransferUnclampedCurve(TransferFunction& transfer, MinMaxCurve& curve, const char* name)
{
    // For rotations, which have no limits. The forms still have to be refreshed, since a read can
    // have changed the curve they come from.
    transfer.Transfer(curve, name);
    curve.RefreshPolynomialForms();
}
// One step of the stream as four random values in [0, 1].
inline void DrawFloats(RandomSimd4& random, float out[4])
{
    _mm_storeu_ps(out, random.NextFloat4());
}

inline void DrawWords(RandomSimd4& random, uint32_t out[4])
{
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), random.Next4());
}

inline float NotBelow(float value, float floor)
{
    // The comparison is written so that a NaN fails it and yields the floor; swapping the operands
    // and results would let NaN through.
    return value > floor ? value : floor;
}

// The emitter's forward direction, zero for a zero z axis.
Vector3f EmitterForward(const Matrix4x4f& emitterMatrix)
{
    const Vector3f axis = emitterMatrix.MultiplyVector3(Vector3f(0.0f, 0.0f, 1.0f));
    const float squared = Dot(axis, axis);
    // The threshold is on the squared length, so axes shorter than about 1e-15 count as zero and
    // the division cannot produce infinities or NaN from them.
    return squared > 1e-30f ? axis / std::sqrt(squared) : Vector3f(0.0f, 0.0f, 0.0f);
}

// c * m / 255 rounded, for 8-bit channels.
inline uint8_t MultiplyChannel(uint8_t c, uint8_t m)
{
    // The added 128 rounds, and the two shifts replace a division by 255. For 200 * 128, p is
    // 25728, p >> 8 is 100, and (25728 + 100) >> 8 gives 100. For 255 * 255 the result is 255, so
    // white leaves a channel unchanged.
    const uint32_t p = uint32_t(c) * uint32_t(m) + 128u;
    return uint8_t((p + (p >> 8)) >> 8);
}

inline float InverseLifetime(float lifetime)
{
    // A particle that never dies has the inverse 0. Callers pass a lifetime already raised above
    // zero, so the division is by a positive number.
    return std::isinf(lifetime) ? 0.0f : 1.0f / lifetime;
}

// Four values into dst[at .. at + lanes): one store for a whole group.
inline void StoreLanes(float* dst, size_t at, size_t lanes, __m128 value)
{
    if (lanes == 4)
    {
        _mm_storeu_ps(dst + at, value);
        return;
    }
    // A partial group goes through a temporary, because a four-wide store would overwrite entries
    // past the new particles or past the end of the array.
    alignas(16) float v[4];
    _mm_store_ps(v, value);
    for (size_t k = 0; k < lanes; ++k)
        dst[at + k] = v[k];
}

// The values every spawn path clears in the arrays other modules keep, for particles
// [first, first + lanes).
void ClearModuleArrays(ParticleSystemParticles& particles, size_t first, size_t lanes)
{
    // Entries can hold values from an earlier particle in the same slot, so each array in use is
    // set for the new one. Arrays not in use are skipped.
    const __m128 zero = _mm_setzero_ps();
    if (particles.usesInitialVelocity)
        for (int c = 0; c < 3; ++c)
            StoreLanes(particles.initialVelocity[c].data(), first, lanes, zero);
    if (particles.usesNoiseSum)
        for (int c = 0; c < 3; ++c)
            StoreLanes(particles.noiseSum[c].data(), first, lanes, zero);
    if (particles.usesNoiseImpulse)
        for (int c = 0; c < 3; ++c)
            StoreLanes(particles.noiseImpulse[c].data(), first, lanes, zero);
    // The speed modifier is the exception among these arrays: it starts at 1, not 0.
    if (particles.usesSpeedModifier)
        StoreLanes(particles.speedModifier.data(), first, lanes, _mm_set1_ps(1.0f));
    for (int a = 0; a < particles.emitAccumulatorCount; ++a)
        StoreLanes(particles.emitAccumulator[a].data(), first, lanes, zero);
    if (particles.usesLightBits)
        for (size_t k = 0; k < lanes; ++k)
            particles.SetLightBit(first + k, false);
    for (int stream = 0; stream < ParticleSystemParticles::kCustomDataStreamCount; ++stream)
        if (particles.usesCustomData[stream])
            for (int c = 0; c < 4; ++c)
                StoreLanes(particles.customData[stream][c].data(), first, lanes, zero);
}

// A colour setting that is one colour for every particle (the modes without gradients or a
// random blend, and any unknown mode, which reads as the colour).
inline bool IsSingleColor(const MinMaxGradient& gradient)
{
    // Written as exclusions so that an unknown mode counts as a single colour. A new mode that
    // varies by time or draw has to be added here, or SpawnParticles would use one colour for the
    // whole spawn.
    return gradient.minMaxState != kMinMaxGradientOneGradient && gradient.minMaxState != kMinMaxGradientRandomBetweenColors &&
        gradient.minMaxState != kMinMaxGradientRandomBetweenGradients && gradient.minMaxState != kMinMaxGradientRandomFromGradient;
}

// One group's draws after its lifetime: the seeds with their rotation signs, then the sizes
// (x, [y, z]), the rotations (z, [x, y]) and the colours, each a step of the stream.
struct GroupDraws
{
    alignas(16) uint32_t seeds[4];
    float sign[4];
    float sizeX[4], sizeY[4], sizeZ[4];
    float rotX[4], rotY[4], rotZ[4];
    ColorRGBA32 colors[4];
};

void DrawSeeds(InitialModule& module, GroupDraws& out)
{
    DrawWords(module.random, out.seeds);
    // RotationSign for the four at once: -1 where the draw is at most the probability.
    const __m128 draw = ParticleRandom01x4(out.seeds, kParticleRandomRotationSign);
    // With a probability of 0.25, a draw of 0.6 keeps the sign at 1 and a draw of 0.2 gives -1.
    // With a probability of 1 every draw in [0, 1] gives -1.
    const __m128 keep = _mm_cmplt_ps(_mm_set1_ps(module.randomizeRotationDirection), draw);
    // The comparison gives all-ones or all-zero lanes, so the two masked halves combine into 1 or
    // -1 without a branch.
    _mm_storeu_ps(out.sign, _mm_or_ps(_mm_and_ps(keep, _mm_set1_ps(1.0f)), _mm_andnot_ps(keep, _mm_set1_ps(-1.0f))));
}

void DrawSizeRotationColor(InitialModule& module, const ParticleSystemParticles& particles, const float times[4], GroupDraws& out)
{
    alignas(16) float r[4];
    // The steps here must stay in this order, and the colour's step is taken whatever the colour
    // mode is, so that the stream advances alike for a given set of 3D switches.
    DrawFloats(module.random, r);
    module.startSize.Evaluate4(times, r, out.sizeX);
    for (int k = 0; k < 4; ++k)
        out.sizeX[k] = NotBelow(out.sizeX[k], 0.0f);
    // Separate y and z sizes need both the arrays and the module's switch. Otherwise no draws are
    // taken and x is copied, which keeps the particle uniform.
    if (particles.uses3DSize && module.size3D)
    {
        DrawFloats(module.random, r);
        module.startSizeY.Evaluate4(times, r, out.sizeY);
        DrawFloats(module.random, r);
        module.startSizeZ.Evaluate4(times, r, out.sizeZ);
        for (int k = 0; k < 4; ++k)
        {
            out.sizeY[k] = NotBelow(out.sizeY[k], 0.0f);
            out.sizeZ[k] = NotBelow(out.sizeZ[k], 0.0f);
        }
    }
    else
        for (int k = 0; k < 4; ++k)
            out.sizeY[k] = out.sizeZ[k] = out.sizeX[k];
    DrawFloats(module.random, r);
    module.startRotation.Evaluate4(times, r, out.rotZ);
    // As for sizes, both the arrays and the switch are needed. Without them x and y are 0 and the
    // stream does not advance for them.
    const bool rotations3D = particles.uses3DRotation && module.rotation3D;
    if (rotations3D)
    {
        DrawFloats(module.random, r);
        module.startRotationX.Evaluate4(times, r, out.rotX);
        DrawFloats(module.random, r);
        module.startRotationY.Evaluate4(times, r, out.rotY);
    }
    else
        for (int k = 0; k < 4; ++k)
            out.rotX[k] = out.rotY[k] = 0.0f;
    DrawFloats(module.random, r);
    module.startColor.Evaluate4(times, r, out.colors);
}

// Shared by all systems in the process, so the missing-physics warning is given once and not once
// per system.
std::atomic<bool> s_GravityWarningGiven{false};
} // namespace

InitialModule::InitialModule(MemLabel label)
    : startLifetime(label)
    , startSpeed(label)
    , startColor(label)
    , startSize(label)
    , startSizeY(label)
    , startSizeZ(label)
    , startRotationX(label)
    , startRotationY(label)
    , startRotation(label)
    , gravityModifier(label)
{
    // Gives the stream a defined state from construction on; ResetRandom replaces it with one made
    // from a caller's seed. Reset does not touch the stream.
    random.InitState(&kSeedZero);
    Reset();
}

void InitialModule::Reset()
{
    enabled = 1;
    randomizeRotationDirection = 0.0f;
    maxNumParticles = 1000;
    size3D = false;
    rotation3D = false;
    gravityModifier.Reset(kMinMaxCurveScalar, 0.0f);
    startLifetime.Reset(kMinMaxCurveScalar, 5.0f);
    startSpeed.Reset(kMinMaxCurveScalar, 5.0f);
    startSize.Reset(kMinMaxCurveScalar, 1.0f);
    startSizeY.Reset(kMinMaxCurveScalar, 1.0f);
    startSizeZ.Reset(kMinMaxCurveScalar, 1.0f);
    startRotationX.Reset(kMinMaxCurveScalar, 0.0f);
    startRotationY.Reset(kMinMaxCurveScalar, 0.0f);
    startRotation.Reset(kMinMaxCurveScalar, 0.0f);
    startColor.Reset(kMinMaxGradientOneColor);
    // Puts the inherited values at their neutral settings: white, size 1, rotation 0 and lifetime
    // scale 1 leave the drawn values as they are.
    ResetInheritedProperties();
    inheritVelocity = 0.0f;
}

void InitialModule::ResetRandom(uint32_t seed)
{
    // The same seed repeats the same particles only if the same spawn calls follow with the same
    // settings, since each group takes a number of steps that depends on them.
    random.InitState(&seed);
}

void InitialModule::SetInheritedProperties(ColorRGBA32 color, const Vector3f& size, const Vector3f& rotation, const Vector3f& axisOfRotation,
    float lifetimeScale, uint32_t ribbonGroupId)
{
    // These values stay in force for later SpawnParticles calls until they are set again or reset.
    inheritedColor = color;
    inheritedSize = size;
    inheritedRotation = rotation;
    inheritedAxisOfRotation = axisOfRotation;
    inheritedLifetimeScale = lifetimeScale;
    inheritedRibbonGroupId = ribbonGroupId;
}

void InitialModule::ResetInheritedProperties()
{
    // The zero axis of rotation means none was given; SpawnParticles replaces it with the z axis.
    SetInheritedProperties(ColorRGBA32(255, 255, 255, 255), Vector3f(1.0f, 1.0f, 1.0f), Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f), 1.0f, 0);
}

float InitialModule::GetMaxStartLifetime() const
{
    // The upper end of the curve's range, before the inherited lifetime scale, which can make an
    // actual lifetime longer.
    return startLifetime.GetValueRange().y;
}

void InitialModule::SpawnParticles(ParticleSystemParticles& particles, size_t first, size_t count, const Matrix4x4f& emitterMatrix, float normalizedTime)
{
    // The caller must already have sized the arrays to hold [first, first + count): nothing below
    // checks the range against the particle count.
    const Vector3f origin = emitterMatrix.GetPosition();
    const Vector3f direction = EmitterForward(emitterMatrix);
    const float times[4] = {normalizedTime, normalizedTime, normalizedTime, normalizedTime};
    // The squared length is tested, so an inherited axis shorter than about 0.003 falls back to z.
    // A longer one is used without being normalised.
    const Vector3f axis = Dot(inheritedAxisOfRotation, inheritedAxisOfRotation) > 0.00001f ? inheritedAxisOfRotation : Vector3f(0.0f, 0.0f, 1.0f);
    const size_t end = first + count;
    // The switches and arrays stay the same through the loop: read once, so that the stores do
    // not make the compiler read them again for every particle.
    const bool uses3DSize = particles.uses3DSize;
    const bool usesSize = particles.usesSize;
    const bool uses3DRotation = particles.uses3DRotation;
    // The arrays may hold three rotation components while this module's switch is off, so both
    // conditions are kept: one decides what is written, the other what is drawn.
    const bool rotations3D = uses3DRotation && rotation3D;
    const bool usesAngularVelocity = particles.usesAngularVelocity;
    const bool usesAxisOfRotation = particles.usesAxisOfRotation;
    const bool usesSourceTag = particles.usesSourceTag;
    // Tests the same arrays as ClearModuleArrays does, so that the call can be skipped for a plain
    // system. An array added there needs a term here, or it would keep old values whenever it is
    // the only one in use.
    const bool clearsModuleArrays = particles.usesInitialVelocity || particles.usesNoiseSum || particles.usesNoiseImpulse ||
        particles.usesSpeedModifier || particles.emitAccumulatorCount > 0 || particles.usesLightBits || particles.usesCustomData[0] ||
        particles.usesCustomData[1];
    // White multiplies to the same colour, so the per-channel work is skipped for it.
    const bool inheritsColor = !(inheritedColor == ColorRGBA32(255, 255, 255, 255));
    float* const position[3] = {particles.position[0].data(), particles.position[1].data(), particles.position[2].data()};
    float* const velocity[3] = {particles.velocity[0].data(), particles.velocity[1].data(), particles.velocity[2].data()};
    float* const animatedVelocity[3] = {particles.animatedVelocity[0].data(), particles.animatedVelocity[1].data(), particles.animatedVelocity[2].data()};
    float* const startSizes[3] = {particles.startSize[0].data(), particles.startSize[1].data(), particles.startSize[2].data()};
    float* const sizes[3] = {particles.size[0].data(), particles.size[1].data(), particles.size[2].data()};
    float* const rotation[3] = {particles.rotation[0].data(), particles.rotation[1].data(), particles.rotation[2].data()};
    float* const agePercent = particles.agePercent.data();
    float* const invStartLifetime = particles.invStartLifetime.data();
    uint32_t* const randomSeed = particles.randomSeed.data();
    ColorRGBA32* const color = particles.color.data();

    // A single colour is made once for the whole spawn (its step is still taken).
    const bool singleColor = IsSingleColor(startColor);
    ColorRGBA32 single;
    // Time and draw are passed as zeros, since neither changes the result in these modes.
    if (singleColor)
    {
        ColorRGBA32 four[4];
        const float none[4] = {};
        startColor.Evaluate4(none, none, four);
        single = four[0];
    }
    const __m128 zero = _mm_setzero_ps();
    const __m128 infinity = _mm_set1_ps(INFINITY);
    const __m128 lifetimeScale = _mm_set1_ps(inheritedLifetimeScale);
    // Keeps the divisor in the inverse lifetime above zero, for instance when the inherited scale
    // is 0.
    const __m128 lifetimeFloor = _mm_set1_ps(0.00001f);
    const __m128 signProbability = _mm_set1_ps(randomizeRotationDirection);
    const __m128 t4 = _mm_set1_ps(normalizedTime);
    // Each curve's kind is chosen once for the whole spawn.
    const MinMaxCurveEvaluator lifetimeCurve(startLifetime);
    const MinMaxCurveEvaluator sizeCurve(startSize);
    const MinMaxCurveEvaluator sizeYCurve(startSizeY);
    const MinMaxCurveEvaluator sizeZCurve(startSizeZ);
    const MinMaxCurveEvaluator rotationCurve(startRotation);
    const MinMaxCurveEvaluator rotationXCurve(startRotationX);
    const MinMaxCurveEvaluator rotationYCurve(startRotationY);
    // When this is false but the arrays hold three sizes, y and z are still written, from the x
    // draw.
    const bool drawsSizes3D = uses3DSize && size3D;
    // The stream in a local while the arrays are written: stores through the array pointers could
    // otherwise be the module's own words, and every step would go through memory.
    RandomSimd4 stream = random;
    const __m128 inheritedSizeX = _mm_set1_ps(inheritedSize.x), inheritedSizeY = _mm_set1_ps(inheritedSize.y),
                 inheritedSizeZ = _mm_set1_ps(inheritedSize.z);
    const __m128 inheritedRotationX = _mm_set1_ps(inheritedRotation.x), inheritedRotationY = _mm_set1_ps(inheritedRotation.y),
                 inheritedRotationZ = _mm_set1_ps(inheritedRotation.z);
    const ColorRGBA32 inheritedTint = inheritedColor;
    const uint32_t ribbonGroupId = inheritedRibbonGroupId;
    const __m128 originX = _mm_set1_ps(origin.x), originY = _mm_set1_ps(origin.y), originZ = _mm_set1_ps(origin.z);
    const __m128 directionX = _mm_set1_ps(direction.x), directionY = _mm_set1_ps(direction.y), directionZ = _mm_set1_ps(direction.z);
    // Whole groups advance the stream, one step per value in this order: seed, lifetime, size x
    // [y, z], rotation z [x, y], colour. Only the new particles are written.
    for (size_t group = first; group < end; group += 4)
    {
        // A spawn of 6 runs two groups, the second with 2 lanes, yet both draw four values a step.
        // Spawning 3 and then 3 also takes two groups, but gives different particles than a single
        // spawn of 6.
        const size_t lanes = end - group < 4 ? end - group : 4;
        // Five steps make a group without the 3D draws, nine with both of them. The seed comes
        // first here, unlike in SpawnQueuedEmission, where the lifetime does.
        const __m128i seeds = stream.Next4();
        // sigma: -1 where the particle's sign draw is at most the probability.
        const __m128 keep = _mm_cmplt_ps(signProbability, ParticleRandomWordToFloat4(ParticleRandomFirstOutput4(seeds, kParticleRandomRotationSign)));
        const __m128 sign = _mm_or_ps(_mm_and_ps(keep, _mm_set1_ps(1.0f)), _mm_andnot_ps(keep, _mm_set1_ps(-1.0f)));
        const __m128 lifetime = lifetimeCurve.Evaluate4(t4, stream.NextFloat4());
        // Sizes raised to 0 (a NaN takes 0).
        const __m128 drawnX = _mm_max_ps(sizeCurve.Evaluate4(t4, stream.NextFloat4()), zero);
        // Starts from x so that a uniform particle needs no further draws.
        __m128 drawnY = drawnX, drawnZ = drawnX;
        if (drawsSizes3D)
        {
            // y has to be drawn before z; the two statements are separate so that the order is
            // fixed.
            drawnY = _mm_max_ps(sizeYCurve.Evaluate4(t4, stream.NextFloat4()), zero);
            drawnZ = _mm_max_ps(sizeZCurve.Evaluate4(t4, stream.NextFloat4()), zero);
        }
        const __m128 rotZ = rotationCurve.Evaluate4(t4, stream.NextFloat4());
        __m128 rotX = zero, rotY = zero;
        if (rotations3D)
        {
            rotX = rotationXCurve.Evaluate4(t4, stream.NextFloat4());
            rotY = rotationYCurve.Evaluate4(t4, stream.NextFloat4());
        }
        ColorRGBA32 colors[4];
        // The draw is taken even for a single colour, where it is discarded, so switching between
        // colour modes does not shift the numbers of later groups.
        const __m128 colorDraw = stream.NextFloat4();
        if (singleColor)
            colors[0] = colors[1] = colors[2] = colors[3] = single;
        else
        {
            alignas(16) float r[4];
            _mm_store_ps(r, colorDraw);
            startColor.Evaluate4(times, r, colors);
        }
        alignas(16) uint32_t seedWords[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(seedWords), seeds);

        StoreLanes(position[0], group, lanes, originX);
        StoreLanes(position[1], group, lanes, originY);
        StoreLanes(position[2], group, lanes, originZ);
        // Velocity holds the bare unit direction, or zero for a degenerate matrix. The start speed
        // curve is not evaluated here.
        StoreLanes(velocity[0], group, lanes, directionX);
        StoreLanes(velocity[1], group, lanes, directionY);
        StoreLanes(velocity[2], group, lanes, directionZ);
        for (int c = 0; c < 3; ++c)
            StoreLanes(animatedVelocity[c], group, lanes, zero);
        StoreLanes(agePercent, group, lanes, zero);
        // L raised to the floor (a NaN takes it); an infinite lifetime has the inverse 0.
        const __m128 L = _mm_max_ps(_mm_mul_ps(lifetime, lifetimeScale), lifetimeFloor);
        // With a lifetime of 5 and a scale of 0.5, L is 2.5 and the stored inverse 0.4. The mask
        // forces an exact 0 where L is infinite.
        StoreLanes(invStartLifetime, group, lanes, _mm_andnot_ps(_mm_cmpeq_ps(L, infinity), _mm_div_ps(_mm_set1_ps(1.0f), L)));
        const __m128 sizeX = _mm_mul_ps(drawnX, inheritedSizeX);
        StoreLanes(startSizes[0], group, lanes, sizeX);
        // The current size begins equal to the start size, so it is valid before any module has
        // changed it.
        if (usesSize)
            StoreLanes(sizes[0], group, lanes, sizeX);
        if (uses3DSize)
        {
            const __m128 sizeY = _mm_mul_ps(drawnY, inheritedSizeY);
            const __m128 sizeZ = _mm_mul_ps(drawnZ, inheritedSizeZ);
            StoreLanes(startSizes[1], group, lanes, sizeY);
            StoreLanes(startSizes[2], group, lanes, sizeZ);
            if (usesSize)
            {
                StoreLanes(sizes[1], group, lanes, sizeY);
                StoreLanes(sizes[2], group, lanes, sizeZ);
            }
        }
        // The sign applies to the sum, so an inherited rotation is mirrored too: a draw of 0.5
        // with 0.25 inherited and a sign of -1 gives -0.75.
        StoreLanes(rotation[2], group, lanes, _mm_mul_ps(_mm_add_ps(rotZ, inheritedRotationZ), sign));
        if (uses3DRotation)
        {
            // The array exists even when the module does not draw this component, and it is then
            // set to 0 without the inherited rotation.
            StoreLanes(rotation[0], group, lanes,
                rotations3D ? _mm_mul_ps(_mm_add_ps(rotX, inheritedRotationX), sign) : zero);
            StoreLanes(rotation[1], group, lanes,
                rotations3D ? _mm_mul_ps(_mm_add_ps(rotY, inheritedRotationY), sign) : zero);
        }
        // Without 3D rotation only the z component is touched, the others not being in use.
        if (usesAngularVelocity)
            for (int c = uses3DRotation ? 0 : 2; c < 3; ++c)
                StoreLanes(particles.angularVelocity[c].data(), group, lanes, zero);
        if (clearsModuleArrays)
            ClearModuleArrays(particles, group, lanes);
        if (usesAxisOfRotation)
            for (int c = 0; c < 3; ++c)
                StoreLanes(particles.axisOfRotation[c].data(), group, lanes, _mm_set1_ps(axis[c]));
        // Tints four lanes even in a partial group; the surplus lanes stay in the local array and
        // are not stored.
        if (inheritsColor)
            for (size_t k = 0; k < 4; ++k)
                colors[k] = ColorRGBA32(MultiplyChannel(colors[k].r, inheritedTint.r), MultiplyChannel(colors[k].g, inheritedTint.g),
                    MultiplyChannel(colors[k].b, inheritedTint.b), MultiplyChannel(colors[k].a, inheritedTint.a));
        // Whole groups are copied at once. A partial one goes element by element so that nothing
        // beyond the last new particle is written.
        if (lanes == 4)
        {
            std::memcpy(color + group, colors, sizeof(colors));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(randomSeed + group), seeds);
        }
        else
            for (size_t k = 0; k < lanes; ++k)
            {
                color[group + k] = colors[k];
                randomSeed[group + k] = seedWords[k];
            }
        if (usesSourceTag)
            for (size_t k = 0; k < lanes; ++k)
                particles.sourceTag[group + k] = ribbonGroupId;
    }
    // Puts the advanced stream back. Without this the next spawn would repeat the same values.
    random = stream;
}

void InitialModule::SpawnQueuedEmission(ParticleSystemParticles& particles, const Matrix4x4f& emitterMatrix, const Vector3f& emitterVelocity,
    const ParticleQueuedEmission& record, float lengthInSec, size_t& particleCount, float* ages)
{
    // The position and direction are the same for the whole record; the particles differ by age
    // and by their draws. The inherited properties are not applied on this path.
    const Vector3f origin = emitterMatrix.GetPosition();
    const Vector3f direction = EmitterForward(emitterMatrix);
    // A system length of 0 evaluates the curves at their start. Otherwise a record at 1.5 seconds
    // in a 5 second system samples them at 0.3.
    const float t = lengthInSec > 0.0f ? record.time / lengthInSec : 0.0f;
    const float times[4] = {t, t, t, t};
    // Signed, because it is reduced by 4 per group and can pass zero: a count of 5 goes 5, 1, -3.
    int64_t toPlace = int64_t(record.count);
    const size_t capacity = particles.GetParticleCount();
    for (uint32_t g = 0; g < record.count; g += 4)
    {
        alignas(16) float r[4];
        float lifetime[4];
        // The lifetime is drawn first so that a group which has already died costs one step of the
        // stream and nothing more.
        DrawFloats(random, r);
        startLifetime.Evaluate4(times, r, lifetime);
        float remaining[4];
        float age[4];
        bool anyAlive = false;
        for (uint32_t k = 0; k < 4; ++k)
        {
            lifetime[k] = NotBelow(lifetime[k], 0.000001f);
            // Spreads the recorded particles over time. With a base age of 0.1, an index offset of
            // 0.5 and a spacing of 0.02, index 2 has the age 0.1 + 2.5 * 0.02 = 0.15. Indices from
            // recordedCount on take the base age alone.
            age[k] = g + k < record.recordedCount ? record.baseAge + (float(g + k) + record.indexOffset) * record.spacing : record.baseAge;
            remaining[k] = lifetime[k] - age[k];
            anyAlive = anyAlive || remaining[k] > 0.0f;
        }
        // Reduced before the test for living particles, so a skipped group still uses up its part
        // of the record.
        const size_t placed = size_t(toPlace < 4 ? toPlace : 4);
        toPlace -= 4;
        // The decision is made for the group as a whole. If one lane is alive the others are
        // placed too, and a finite lifetime already used up then gives an agePercent of 100 or
        // more.
        if (!anyAlive)
            continue;
        // A caller that did not make room gets only what fits: never a write past the arrays.
        const size_t n = particleCount;
        // With a capacity of 10, 8 particles placed and 4 wanted, 2 lanes are written. Once the
        // arrays are full this is 0, though the draws below still advance the stream.
        const size_t lanes = n + placed <= capacity ? placed : (n < capacity ? capacity - n : 0);

        GroupDraws draws;
        DrawSeeds(*this, draws);
        DrawSizeRotationColor(*this, particles, times, draws);

        for (size_t k = 0; k < lanes; ++k)
        {
            const size_t p = n + k;
            const float inverse = InverseLifetime(lifetime[k]);
            particles.invStartLifetime[p] = inverse;
            // For a lifetime of 5 and an age of 1, 4 remains and the inverse is 0.2, so the
            // particle starts at 20 percent.
            particles.agePercent[p] = 100.0f * (1.0f - remaining[k] * inverse);
            // Indexed by the particle's slot and not by its place in the record, because skipped
            // groups leave no gaps in the arrays.
            if (ages != nullptr)
                ages[p] = age[k];
            particles.randomSeed[p] = draws.seeds[k];
            for (int c = 0; c < 3; ++c)
            {
                particles.position[c][p] = origin[c];
                particles.velocity[c][p] = direction[c];
                particles.animatedVelocity[c][p] = 0.0f;
            }
            particles.startSize[0][p] = draws.sizeX[k];
            if (particles.uses3DSize)
            {
                particles.startSize[1][p] = draws.sizeY[k];
                particles.startSize[2][p] = draws.sizeZ[k];
            }
            // Copies from startSize, so it has to come after the start sizes have been written.
            if (particles.usesSize)
                for (int c = 0; c < (particles.uses3DSize ? 3 : 1); ++c)
                    particles.size[c][p] = particles.startSize[c][p];
            particles.rotation[2][p] = draws.rotZ[k] * draws.sign[k];
            if (particles.uses3DRotation)
            {
                particles.rotation[0][p] = draws.rotX[k] * draws.sign[k];
                particles.rotation[1][p] = draws.rotY[k] * draws.sign[k];
            }
            if (particles.usesAngularVelocity)
                for (int c = particles.uses3DRotation ? 0 : 2; c < 3; ++c)
                    particles.angularVelocity[c][p] = 0.0f;
            ClearModuleArrays(particles, p, 1);
            // Must follow ClearModuleArrays, which zeroes this array. InheritVelocityModule's
            // Initial mode reads it each frame for a curve share.
            if (particles.usesInitialVelocity)
                for (int c = 0; c < 3; ++c)
                    particles.initialVelocity[c][p] = emitterVelocity[c];
            particles.color[p] = draws.colors[k];
            if (particles.usesAxisOfRotation)
            {
                particles.axisOfRotation[0][p] = particles.axisOfRotation[1][p] = 0.0f;
                particles.axisOfRotation[2][p] = 1.0f;
            }
        }
        // The caller's count advances by what was written, which can be less than the record asked
        // for.
        particleCount = n + lanes;
    }
}

void InitialModule::FillEmitRecords(const ParticleSystemParticles& particles, ManagedParticle* records, size_t count, const EmitParameters& parameters,
    const Matrix4x4f& emitterMatrix, float normalizedTime)
{
    // The arrays decide the 3D forms here (size3D and rotation3D are not consulted): a component
    // the arrays do not hold takes no draw.
    const bool rotations3D = particles.uses3DRotation;
    const bool sizes3D = particles.uses3DSize;
    const Vector3f origin = emitterMatrix.GetPosition();
    // Not normalised, unlike EmitterForward, so a record without a velocity of its own gets the
    // axis at the length the matrix gives it.
    const Vector3f axis = emitterMatrix.MultiplyVector3(Vector3f(0.0f, 0.0f, 1.0f));
    const float times[4] = {normalizedTime, normalizedTime, normalizedTime, normalizedTime};
    for (size_t group = 0; group < count; group += 4)
    {
        const size_t lanes = count - group < 4 ? count - group : 4;
        alignas(16) float r[4];
        // Zeroed so that x and y read as 0 when just the z rotation is drawn. The arrays are
        // reused for sizes and lifetimes, which read only what they have drawn themselves.
        float x[4] = {}, y[4] = {}, z[4] = {};
        // A value the caller supplies takes no step, so the stream's position afterwards depends
        // on which parameters were set.
        if (!parameters.hasRotation)
        {
            DrawFloats(random, r);
            startRotation.Evaluate4(times, r, z);
            // The order is z, y, x here, where SpawnParticles draws z, x, y.
            if (rotations3D)
            {
                DrawFloats(random, r);
                startRotationY.Evaluate4(times, r, y);
                DrawFloats(random, r);
                startRotationX.Evaluate4(times, r, x);
            }
            for (size_t k = 0; k < lanes; ++k)
                records[group + k].rotation = Vector3f(x[k], y[k], z[k]);
        }
        if (!parameters.hasStartSize)
        {
            // Sizes are drawn z, y, x, again the reverse of SpawnParticles. Without 3D arrays the
            // x draw serves for all three components.
            if (sizes3D)
            {
                DrawFloats(random, r);
                startSizeZ.Evaluate4(times, r, z);
                DrawFloats(random, r);
                startSizeY.Evaluate4(times, r, y);
            }
            DrawFloats(random, r);
            startSize.Evaluate4(times, r, x);
            for (size_t k = 0; k < lanes; ++k)
            {
                const float sx = NotBelow(x[k], 0.0f);
                records[group + k].startSize = sizes3D ? Vector3f(sx, NotBelow(y[k], 0.0f), NotBelow(z[k], 0.0f)) : Vector3f(sx, sx, sx);
            }
        }
        if (!parameters.hasStartColor)
        {
            ColorRGBA32 colors[4];
            DrawFloats(random, r);
            startColor.Evaluate4(times, r, colors);
            for (size_t k = 0; k < lanes; ++k)
                records[group + k].color = colors[k];
        }
        // The seed is drawn after the colour and before the lifetime. A supplied seed stays as it
        // is in the record.
        if (!parameters.hasRandomSeed)
        {
            alignas(16) uint32_t seeds[4];
            DrawWords(random, seeds);
            for (size_t k = 0; k < lanes; ++k)
                records[group + k].randomSeed = seeds[k];
        }
        if (!parameters.hasStartLifetime)
        {
            DrawFloats(random, r);
            startLifetime.Evaluate4(times, r, x);
            for (size_t k = 0; k < lanes; ++k)
            {
                // The same floor as in SpawnParticles, so a zero, negative or NaN result becomes
                // 0.00001.
                const float L = NotBelow(x[k], 0.00001f);
                records[group + k].startLifetime = L;
                records[group + k].remainingLifetime = L;
            }
        }
        else
            for (size_t k = 0; k < lanes; ++k)
                records[group + k].remainingLifetime = records[group + k].startLifetime;
        // These defaults are fixed values and take no draws, so they can follow in any order.
        for (size_t k = 0; k < lanes; ++k)
        {
            ManagedParticle& record = records[group + k];
            if (!parameters.hasPosition)
                record.position = origin;
            if (!parameters.hasVelocity)
                record.velocity = axis;
            // The axis is filled in just when the particle arrays hold one; otherwise the record's
            // value is left as the caller had it.
            if (!parameters.hasAxisOfRotation && particles.usesAxisOfRotation)
                record.axisOfRotation = Vector3f(0.0f, 0.0f, 1.0f);
            if (!parameters.hasAngularVelocity)
                record.angularVelocity = Vector3f(0.0f, 0.0f, 0.0f);
        }
    }
}

const char* const kParticleGravityWithoutPhysicsWarning =
    "The ParticleSystem uses a gravityModifier, but the Physics Module is stripped, so using a default value  of 9.81m/sec/sec for gravity. "
    "Disable stripping in Player Settings to fix this.";

void ResetParticleGravityWarningForTests()
{
    s_GravityWarningGiven.store(false);
}

Vector3f InitialModule::GetGravity() const
{
    // Returns before the physics module is asked, so a system without gravity does not cause the
    // warning.
    if (gravityModifier.scalar == 0.0f)
        return Vector3f(0.0f, 0.0f, 0.0f);
    if (PhysicsModuleInterface* physics = GetPhysicsModule())
        return physics->GetGravity();
    // Two update jobs can reach this together: the exchange lets exactly one of them report.
    if (!s_GravityWarningGiven.exchange(true))
        ReportLogEntry(kParticleGravityWithoutPhysicsWarning, 0, "", 65, kLogModeWarning);
    return Vector3f(0.0f, -9.81f, 0.0f);
}

void InitialModule::UpdateGroup(ParticleSystemParticles& particles, size_t first, const float timeSteps[4], const Vector3f& gravity, float normalizedTime,
    bool rotationModulesOn) const
{
    // Limits the group to existing particles: with 6 particles a group at 4 has 2 lanes, and one
    // at 8 has none.
    const size_t count = particles.GetParticleCount();
    const size_t lanes = first >= count ? 0 : (count - first < 4 ? count - first : 4);
    const uint16_t mode = gravityModifier.minMaxState;
    if (mode == kMinMaxCurveRandomBetweenCurves || mode == kMinMaxCurveRandomBetweenScalars)
    {
        // A factor per particle from its seed; no magnitude test.
        float lo = gravityModifier.minScalar, hi = gravityModifier.scalar;
        // The bounds are the two scalars, or the two curves at this time. A draw of 0 gives the
        // curve's lower bound and a draw of 1 its upper one.
        if (mode == kMinMaxCurveRandomBetweenCurves)
        {
            lo = gravityModifier.Evaluate(normalizedTime, 0.0f);
            hi = gravityModifier.Evaluate(normalizedTime, 1.0f);
        }
        for (size_t k = 0; k < lanes; ++k)
        {
            const size_t p = first + k;
            // With bounds 0.5 and 1.5 a draw of 0.25 gives 0.75; at gravity -9.81 and a step of
            // 0.02 that adds about -0.147 to the velocity. The draw comes from the seed, so a
            // particle keeps its relative strength.
            const float m = lo + (hi - lo) * ParticleRandom01(particles.randomSeed[p] + kParticleRandomGravityModifier);
            for (int c = 0; c < 3; ++c)
                particles.velocity[c][p] += gravity[c] * timeSteps[k] * m;
        }
    }
    else if (Dot(gravity, gravity) > 0.00000001f)
    {
        // Reached for a gravity longer than about 0.0001. The modifier is the same for the group,
        // but each lane has its own time step.
        const float m = gravityModifier.Evaluate(normalizedTime, 1.0f);
        for (size_t k = 0; k < lanes; ++k)
            for (int c = 0; c < 3; ++c)
                particles.velocity[c][first + k] += gravity[c] * m * timeSteps[k];
    }
    for (size_t k = 0; k < lanes; ++k)
    {
        const size_t p = first + k;
        // Clears last frame's sum. This has to run before modules that add to it, such as
        // InheritVelocityModule, or their contribution would be lost.
        for (int c = 0; c < 3; ++c)
            particles.animatedVelocity[c][p] = 0.0f;
        // Cleared when the rotation modules are on, so that they start from 0; otherwise the
        // stored values are left alone.
        if (rotationModulesOn && particles.usesAngularVelocity)
            for (int c = particles.uses3DRotation ? 0 : 2; c < 3; ++c)
                particles.angularVelocity[c][p] = 0.0f;
    }
}

void InitialModule::Update(ParticleSystemParticles& particles, size_t first, size_t end, float timeStep, const Vector3f& gravity, float normalizedTime,
    bool rotationModulesOn) const
{
    if (end <= first)
        return;
    end = end < particles.GetParticleCount() ? end : particles.GetParticleCount();
    const uint16_t mode = gravityModifier.minMaxState;
    if (mode == kMinMaxCurveRandomBetweenCurves || mode == kMinMaxCurveRandomBetweenScalars)
    {
        // UpdateGroup takes a step per lane, so the common step is repeated four times.
        const float steps[4] = {timeStep, timeStep, timeStep, timeStep};
        // False is passed for the rotation modules because the angular velocities of the whole
        // range are cleared once at the end.
        for (size_t group = first; group < end; group += 4)
            UpdateGroup(particles, group, steps, gravity, normalizedTime, false);
    }
    else if (Dot(gravity, gravity) > 0.00000001f)
    {
        // One modifier for the whole range, one add per component.
        const Vector3f push = gravity * (gravityModifier.Evaluate(normalizedTime, 1.0f) * timeStep);
        // push already contains the modifier and the time step. With one value for the range,
        // whole components can be walked without going through the seeds.
        for (int c = 0; c < 3; ++c)
        {
            float* velocity = particles.velocity[c].data();
            const float add = push[c];
            for (size_t p = first; p < end; ++p)
                velocity[p] += add;
        }
    }
    // All-zero bytes are 0.0f, so memset can clear the floats.
    for (int c = 0; c < 3; ++c)
        std::memset(particles.animatedVelocity[c].data() + first, 0, (end - first) * sizeof(float));
    if (rotationModulesOn && particles.usesAngularVelocity)
        for (int c = particles.uses3DRotation ? 0 : 2; c < 3; ++c)
            std::memset(particles.angularVelocity[c].data() + first, 0, (end - first) * sizeof(float));
}

template<class TransferFunction>
void InitialModule::Transfer(TransferFunction& transfer)
{
    // Older stored versions are handled for the type tree reader alone. The constexpr branch below
    // also spares the other transfer types from having to provide the calls it uses.
    constexpr bool kTypeTreeRead = __is_same(TransferFunction, TypeTreeReadTransfer);
    transfer.SetVersion(kInitialModuleVersion);
    enabled = 1;
    ParticleSystemModule::Transfer(transfer);
    // The lower limit keeps the lifetime scalar above zero, since its evaluated result is later
    // used as a divisor.
    TransferCurve(transfer, startLifetime, "startLifetime", 0.0001f, FLT_MAX);
    TransferCurve(transfer, startSpeed, "startSpeed", -100000.0f, 100000.0f);
    transfer.Transfer(startColor, "startColor");
    TransferCurve(transfer, startSize, "startSize", 0.0f, 100000.0f);
    TransferCurve(transfer, startSizeY, "startSizeY", 0.0f, 100000.0f);
    TransferCurve(transfer, startSizeZ, "startSizeZ", 0.0f, 100000.0f);
    TransferUnclampedCurve(transfer, startRotationX, "startRotationX");
    TransferUnclampedCurve(transfer, startRotationY, "startRotationY");
    TransferUnclampedCurve(transfer, startRotation, "startRotation");
    transfer.Transfer(randomizeRotationDirection, "randomizeRotationDirection");
    // Limited to [0, 1] because it is compared with draws in that range; a NaN becomes 0.
    randomizeRotationDirection = ClampValue(randomizeRotationDirection, 0.0f, 1.0f);
    transfer.Transfer(maxNumParticles, "maxNumParticles");
    // A negative stored maximum means no particles.
    maxNumParticles = maxNumParticles < 0 ? 0 : maxNumParticles;
    transfer.Transfer(size3D, "size3D");
    transfer.Transfer(rotation3D, "rotation3D");
    // Brings the stream back to its alignment after the two bools, so it must stay directly behind
    // them.
    transfer.Align();
    if constexpr (kTypeTreeRead)
    {
        // Data of version 1 passes both version tests, so it gets this float and the old gravity
        // form as well.
        if (transfer.IsStoredVersionAtMost(1))
            transfer.ReadPrimitiveField(inheritVelocity, "inheritVelocity", "float");
        if (transfer.IsStoredVersionAtMost(2))
        {
            // A plain float then, taken as it is.
            float modifier = gravityModifier.scalar;
            // If the field is absent the curve keeps its present value. The default passed in is
            // the current scalar.
            if (transfer.ReadPrimitiveField(modifier, "gravityModifier", "float"))
                gravityModifier.Reset(kMinMaxCurveScalar, modifier);
            // Leaves before the curve transfer, which would look for the same name as a curve that
            // this data does not hold.
            return;
        }
    }
    // Negative modifiers are allowed and reverse gravity.
    TransferCurve(transfer, gravityModifier, "gravityModifier", -100000.0f, 100000.0f);
}

INSTANTIATE_PARTICLE_MODULE_TRANSFER(InitialModule)

namespace
{
// The main module's animatable properties: the system's looping, playback speed and start delay,
// then the module's curves, colours and rotation direction.
const char* const kInitialModuleCurvePaths[] = {
    "InitialModule.startLifetime.scalar", "InitialModule.startLifetime.minScalar", "InitialModule.startSpeed.scalar",
    "InitialModule.startSpeed.minScalar", "InitialModule.startSize.scalar", "InitialModule.startSize.minScalar",
    "InitialModule.startSizeY.scalar", "InitialModule.startSizeY.minScalar", "InitialModule.startSizeZ.scalar",
    "InitialModule.startSizeZ.minScalar", "InitialModule.startRotationX.scalar", "InitialModule.startRotationX.minScalar",
    "InitialModule.startRotationY.scalar", "InitialModule.startRotationY.minScalar", "InitialModule.startRotation.scalar",
    "InitialModule.startRotation.minScalar",
};
const char* const kInitialModuleColorPaths[] = {
    "InitialModule.startColor.minColor.r", "InitialModule.startColor.minColor.g", "InitialModule.startColor.minColor.b",
    "InitialModule.startColor.minColor.a", "InitialModule.startColor.maxColor.r", "InitialModule.startColor.maxColor.g",
    "InitialModule.startColor.maxColor.b", "InitialModule.startColor.maxColor.a",
};
// These positions tie the path tables, the curve table and the switches together: 3 system
// properties, 16 curve scalars from 3, 8 colour channels from 19, the rotation direction at 27 and
// gravity at 28 and 29. Inserting a property means moving everything after it.
const int kInitialModuleCurveFirst = 3;
const int kInitialModuleColorFirst = 19;
const int kInitialModuleRotationDirection = 27;
const int kInitialModuleGravityScalar = 28;
const int kInitialModulePropertyCount = 30;

struct CurveLimits
{
    // A pointer to member, so one table serves the module of any system.
    MinMaxCurve InitialModule::*curve;
    float lo, hi;
    // False for the rotations, whose limits in the table are then not used.
    bool clamped;
};

// The curves of indices 3 .. 18 in pairs, then the gravity modifier (28, 29).
const CurveLimits kInitialModuleCurves[] = {
    {&InitialModule::startLifetime, 0.0001f, FLT_MAX, true},
    {&InitialModule::startSpeed, -100000.0f, 100000.0f, true},
    {&InitialModule::startSize, 0.0f, 100000.0f, true},
    {&InitialModule::startSizeY, 0.0f, 100000.0f, true},
    {&InitialModule::startSizeZ, 0.0f, 100000.0f, true},
    {&InitialModule::startRotationX, 0.0f, 0.0f, false},
    {&InitialModule::startRotationY, 0.0f, 0.0f, false},
    {&InitialModule::startRotation, 0.0f, 0.0f, false},
    {&InitialModule::gravityModifier, -100000.0f, 100000.0f, true},
};

// The curve and its limits of a curve index, or null.
const CurveLimits* CurveOfIndex(int index, bool& isMin)
{
    // Even slots are scalars and odd ones minimums, two to a curve. Index 6 gives slot 3, the
    // minimum of startSpeed; index 29 gives slot 17, the minimum of entry 8, the gravity modifier.
    int slot = -1;
    if (index >= kInitialModuleCurveFirst && index < kInitialModuleColorFirst)
        slot = (index - kInitialModuleCurveFirst);
    else if (index == kInitialModuleGravityScalar || index == kInitialModuleGravityScalar + 1)
        slot = 16 + (index - kInitialModuleGravityScalar);
    // isMin is left untouched on this path, so callers must test the pointer before using it.
    if (slot < 0)
        return nullptr;
    isMin = (slot & 1) != 0;
    return &kInitialModuleCurves[slot / 2];
}

float& ColorChannel(InitialModule& module, int index)
{
    // Index 24 is offset 5, so the channel is 1 and the colour maxColor: its green. The caller
    // must pass an index from 19 to 26.
    const int channel = (index - kInitialModuleColorFirst) & 3;
    ColorRGBAf& color = index - kInitialModuleColorFirst < 4 ? module.startColor.minColor : module.startColor.maxColor;
    return channel == 0 ? color.r : channel == 1 ? color.g : channel == 2 ? color.b : color.a;
}

class InitialModuleBinding : public ParticleModulePropertyBinding
{
public:
    void RegisterProperties(EntryList& entries) const override
    {
        // The place in this array is the index later given to GetFloatValue and SetFloatValue, so
        // all 30 entries are filled before they are registered.
        Property properties[kInitialModulePropertyCount];
        properties[0] = Property{"looping", &kTypeRecordBool};
        properties[1] = Property{"simulationSpeed", &kTypeRecordFloat};
        properties[2] = Property{"startDelay", &kTypeRecordFloat};
        for (int i = 0; i < 16; ++i)
            properties[kInitialModuleCurveFirst + i] = Property{kInitialModuleCurvePaths[i], &kTypeRecordFloat};
        for (int i = 0; i < 8; ++i)
            properties[kInitialModuleColorFirst + i] = Property{kInitialModuleColorPaths[i], &kTypeRecordFloat};
        properties[kInitialModuleRotationDirection] = Property{"InitialModule.randomizeRotationDirection", &kTypeRecordFloat};
        properties[kInitialModuleGravityScalar] = Property{"InitialModule.gravityModifier.scalar", &kTypeRecordFloat};
        properties[kInitialModuleGravityScalar + 1] = Property{"InitialModule.gravityModifier.minScalar", &kTypeRecordFloat};
        RegisterPropertyList(entries, properties, kInitialModulePropertyCount);
    }

    float GetFloatValue(ParticleSystem& system, int index) const override
    {
        InitialModule& module = system.GetModules().initial;
        switch (index)
        {
            case 0: return BoolToFloat(system.GetLoop());
            case 1: return system.GetPlaybackSpeed();
            case 2: return system.GetStartDelay();
            case kInitialModuleRotationDirection: return module.randomizeRotationDirection;
            default: break;
        }
        // Colours are tested apart from the curves because CurveOfIndex returns null for their
        // indices.
        if (index >= kInitialModuleColorFirst && index < kInitialModuleRotationDirection)
            return ColorChannel(module, index);
        bool isMin = false;
        if (const CurveLimits* limits = CurveOfIndex(index, isMin))
        {
            const MinMaxCurve& curve = module.*(limits->curve);
            return isMin ? curve.minScalar : curve.scalar;
        }
        // An unknown index reads as 0, and SetFloatValue ignores it.
        return 0.0f;
    }

    void SetFloatValue(ParticleSystem& system, int index, float value) const override
    {
        InitialModule& module = system.GetModules().initial;
        switch (index)
        {
            // The first three belong to the system and not to the module, so they go through its
            // setters.
            case 0: system.SetLoop(FloatToBool(value)); return;
            case 1: system.SetPlaybackSpeed(value); return;
            case 2: system.SetStartDelay(value); return;
            case kInitialModuleRotationDirection: module.randomizeRotationDirection = ClampValue(value, 0.0f, 1.0f); return;
            default: break;
        }
        if (index >= kInitialModuleColorFirst && index < kInitialModuleRotationDirection)
        {
            // Colour channels are stored as given, without a limit.
            ColorChannel(module, index) = value;
            return;
        }
        bool isMin = false;
        if (const CurveLimits* limits = CurveOfIndex(index, isMin))
        {
            MinMaxCurve& curve = module.*(limits->curve);
            if (isMin)
                WriteCurveMinScalar(curve, value);
            else
                WriteCurveScalar(curve, value);
            // Clamps both scalars and refreshes the forms after either one is written, with the
            // same limits as Transfer, so animation cannot leave a value that loading would
            // change.
            if (limits->clamped)
                ClampCurve(curve, limits->lo, limits->hi);
        }
    }
};

const InitialModuleBinding s_InitialModuleBinding;
// Refers to the binding above, which has to be defined first so that it is constructed before the
// registrar takes its address.
const ParticleModulePropertyBindingRegistrar s_InitialModuleBindingRegistrar(kParticleBindingInitialModule, &s_InitialModuleBinding);
} // namespace
