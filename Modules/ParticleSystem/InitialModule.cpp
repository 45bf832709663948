// The main module's defaults, random stream, stored form and the start values of new particles.
#include "Modules/ParticleSystem/InitialModule.h"

#include "Modules/ParticleSystem/EmitParameters.h"
#include "Modules/ParticleSystem/ParticleRandom.h"
#include "Modules/ParticleSystem/ParticleSystemParticles.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Serialization/PPtrRemapTransfer.h"
#include "Runtime/Serialization/StreamReadTransfer.h"
#include "Runtime/Serialization/StreamWriteTransfer.h"
#include "Runtime/Serialization/TypeTreeBuildTransfer.h"
#include "Runtime/Serialization/TypeTreeReadTransfer.h"

#include <cfloat>
#include <cstring>

namespace
{
const int kInitialModuleVersion = 3;
const uint32_t kSeedZero = 0;

inline float ClampValue(float value, float lo, float hi)
{
    // A NaN takes the lower limit.
    if (!(value >= lo))
        return lo;
    return value > hi ? hi : value;
}

// Clamp the scalar, rebuild the forms, clamp the minimum.
void ClampCurve(MinMaxCurve& curve, float lo, float hi)
{
    curve.scalar = ClampValue(curve.scalar, lo, hi);
    curve.RefreshPolynomialForms();
    curve.minScalar = ClampValue(curve.minScalar, lo, hi);
}

template<class TransferFunction>
void TransferCurve(TransferFunction& transfer, MinMaxCurve& curve, const char* name, float lo, float hi)
{
    transfer.Transfer(curve, name);
    ClampCurve(curve, lo, hi);
}

template<class TransferFunction>
void TransferUnclampedCurve(TransferFunction& transfer, MinMaxCurve& curve, const char* name)
{
    transfer.Transfer(curve, name);
    curve.RefreshPolynomialForms();
}
// Four words from lane i % 4 of the stream, the same order the groups of four use: the particle's
// seed and three values in [0, 1).
struct LaneDraw
{
    uint32_t seed;
    float r0, r1, r2;
};

LaneDraw DrawFromLane(RandomSimd4& random, size_t i)
{
    const int k = int(i & 3);
    RandomState lane = random.GetLane(k);
    LaneDraw draw;
    draw.seed = lane.Get();
    draw.r0 = ParticleRandomWordToFloat(lane.Get());
    draw.r1 = ParticleRandomWordToFloat(lane.Get());
    draw.r2 = ParticleRandomWordToFloat(lane.Get());
    random.state[k] = lane.x;
    random.state[4 + k] = lane.y;
    random.state[8 + k] = lane.z;
    random.state[12 + k] = lane.w;
    return draw;
}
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
    ResetInheritedProperties();
    inheritVelocity = 0.0f;
}

void InitialModule::ResetRandom(uint32_t seed)
{
    random.InitState(&seed);
}

void InitialModule::SetInheritedProperties(ColorRGBA32 color, const Vector3f& size, const Vector3f& rotation, const Vector3f& axisOfRotation,
    float lifetimeScale, uint32_t ribbonGroupId)
{
    inheritedColor = color;
    inheritedSize = size;
    inheritedRotation = rotation;
    inheritedAxisOfRotation = axisOfRotation;
    inheritedLifetimeScale = lifetimeScale;
    inheritedRibbonGroupId = ribbonGroupId;
}

void InitialModule::ResetInheritedProperties()
{
    SetInheritedProperties(ColorRGBA32(255, 255, 255, 255), Vector3f(1.0f, 1.0f, 1.0f), Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f), 1.0f, 0);
}

float InitialModule::GetMaxStartLifetime() const
{
    return startLifetime.GetValueRange().y;
}

void InitialModule::SpawnParticles(ParticleSystemParticles& particles, size_t first, size_t count, const Matrix4x4f& emitterMatrix, float normalizedTime)
{
    const Vector3f origin = emitterMatrix.GetPosition();
    Vector3f direction = emitterMatrix.MultiplyVector3(Vector3f(0.0f, 0.0f, 1.0f));
    const float length = Magnitude(direction);
    direction = length > 0.00001f ? direction / length : Vector3f(0.0f, 0.0f, 1.0f);
    for (size_t i = 0; i < count; ++i)
    {
        const size_t p = first + i;
        const LaneDraw draw = DrawFromLane(random, i);
        const uint32_t seed = draw.seed;
        const float r0 = draw.r0, r1 = draw.r1, r2 = draw.r2;

        float lifetime = startLifetime.Evaluate(normalizedTime, r0) * inheritedLifetimeScale;
        lifetime = lifetime > 0.00001f ? lifetime : 0.00001f;
        for (int c = 0; c < 3; ++c)
        {
            particles.position[c][p] = origin[c];
            particles.velocity[c][p] = direction[c];
            particles.animatedVelocity[c][p] = 0.0f;
        }
        const float size = startSize.Evaluate(normalizedTime, r1);
        particles.startSize[0][p] = size * inheritedSize.x;
        if (particles.uses3DSize)
        {
            particles.startSize[1][p] = (size3D ? startSizeY.Evaluate(normalizedTime, r1) : size) * inheritedSize.y;
            particles.startSize[2][p] = (size3D ? startSizeZ.Evaluate(normalizedTime, r1) : size) * inheritedSize.z;
        }
        particles.rotation[2][p] = startRotation.Evaluate(normalizedTime, r2) + inheritedRotation.z;
        if (particles.uses3DRotation)
        {
            particles.rotation[0][p] = rotation3D ? startRotationX.Evaluate(normalizedTime, r2) + inheritedRotation.x : 0.0f;
            particles.rotation[1][p] = rotation3D ? startRotationY.Evaluate(normalizedTime, r2) + inheritedRotation.y : 0.0f;
        }
        if (particles.usesAngularVelocity)
        {
            particles.angularVelocity[2][p] = 0.0f;
            if (particles.uses3DRotation)
                particles.angularVelocity[0][p] = particles.angularVelocity[1][p] = 0.0f;
        }
        if (particles.usesAxisOfRotation)
            for (int c = 0; c < 3; ++c)
                particles.axisOfRotation[c][p] = c == 1 ? 1.0f : 0.0f;
        const ColorRGBA32 color = startColor.Evaluate(normalizedTime, r0);
        particles.color[p] = ColorRGBA32(uint8_t((color.r * inheritedColor.r + 127) / 255), uint8_t((color.g * inheritedColor.g + 127) / 255),
            uint8_t((color.b * inheritedColor.b + 127) / 255), uint8_t((color.a * inheritedColor.a + 127) / 255));
        particles.randomSeed[p] = seed;
        particles.agePercent[p] = 0.0f;
        particles.invStartLifetime[p] = 1.0f / lifetime;
        if (particles.usesSourceTag)
            particles.sourceTag[p] = inheritedRibbonGroupId;
    }
}

void InitialModule::Update(ParticleSystemParticles& particles, size_t first, size_t end, float timeStep, const Vector3f& gravity, bool rotationModulesOn) const
{
    const Vector3f push = gravity * (gravityModifier.scalar * timeStep);
    const bool gravityOn = gravityModifier.scalar != 0.0f;
    if (end <= first)
        return;
    for (int c = 0; c < 3; ++c)
    {
        std::memset(particles.animatedVelocity[c].data() + first, 0, (end - first) * sizeof(float));
        if (!gravityOn || push[c] == 0.0f)
            continue;
        float* velocity = particles.velocity[c].data();
        const float add = push[c];
        for (size_t p = first; p < end; ++p)
            velocity[p] += add;
    }
    if (rotationModulesOn && particles.usesAngularVelocity)
    {
        for (size_t p = first; p < end; ++p)
        {
            particles.angularVelocity[2][p] = 0.0f;
            if (particles.uses3DRotation)
                particles.angularVelocity[0][p] = particles.angularVelocity[1][p] = 0.0f;
        }
    }
}

void InitialModule::FillEmitRecords(ManagedParticle* records, size_t count, const EmitParameters& parameters, const Matrix4x4f& emitterMatrix,
    float normalizedTime)
{
    const Vector3f origin = emitterMatrix.GetPosition();
    Vector3f direction = emitterMatrix.MultiplyVector3(Vector3f(0.0f, 0.0f, 1.0f));
    const float length = Magnitude(direction);
    direction = length > 0.00001f ? direction / length : Vector3f(0.0f, 0.0f, 1.0f);
    for (size_t i = 0; i < count; ++i)
    {
        ManagedParticle& record = records[i];
        const LaneDraw draw = DrawFromLane(random, i);
        const uint32_t seed = draw.seed;
        const float r0 = draw.r0, r1 = draw.r1, r2 = draw.r2;
        if (!parameters.hasPosition)
            record.position = origin;
        if (!parameters.hasVelocity)
            record.velocity = direction;
        if (!parameters.hasRotation)
            record.rotation = Vector3f(rotation3D ? startRotationX.Evaluate(normalizedTime, r2) : 0.0f,
                rotation3D ? startRotationY.Evaluate(normalizedTime, r2) : 0.0f, startRotation.Evaluate(normalizedTime, r2));
        if (!parameters.hasStartSize)
        {
            const float size = startSize.Evaluate(normalizedTime, r1);
            record.startSize = size3D ? Vector3f(size, startSizeY.Evaluate(normalizedTime, r1), startSizeZ.Evaluate(normalizedTime, r1))
                                      : Vector3f(size, size, size);
        }
        if (!parameters.hasStartColor)
            record.color = startColor.Evaluate(normalizedTime, r0);
        if (!parameters.hasRandomSeed)
            record.randomSeed = seed;
        if (!parameters.hasStartLifetime)
        {
            float lifetime = startLifetime.Evaluate(normalizedTime, r0);
            lifetime = lifetime > 0.00001f ? lifetime : 0.00001f;
            record.startLifetime = lifetime;
            record.remainingLifetime = lifetime;
        }
    }
}

void InitialModule::UpdateGroup(ParticleSystemParticles& particles, size_t first, const float timeSteps[4], const Vector3f& gravity,
    bool rotationModulesOn) const
{
    for (size_t k = 0; k < 4; ++k)
        Update(particles, first + k, first + k + 1, timeSteps[k], gravity, rotationModulesOn);
}

template<class TransferFunction>
void InitialModule::Transfer(TransferFunction& transfer)
{
    constexpr bool kTypeTreeRead = __is_same(TransferFunction, TypeTreeReadTransfer);
    transfer.SetVersion(kInitialModuleVersion);
    enabled = 1;
    ParticleSystemModule::Transfer(transfer);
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
    randomizeRotationDirection = ClampValue(randomizeRotationDirection, 0.0f, 1.0f);
    transfer.Transfer(maxNumParticles, "maxNumParticles");
    maxNumParticles = maxNumParticles < 0 ? 0 : maxNumParticles;
    transfer.Transfer(size3D, "size3D");
    transfer.Transfer(rotation3D, "rotation3D");
    transfer.Align();
    if constexpr (kTypeTreeRead)
    {
        if (transfer.IsStoredVersionAtMost(1))
            transfer.ReadPrimitiveField(inheritVelocity, "inheritVelocity", "float");
        if (transfer.IsStoredVersionAtMost(2))
        {
            // A plain float then, taken as it is.
            float modifier = gravityModifier.scalar;
            if (transfer.ReadPrimitiveField(modifier, "gravityModifier", "float"))
                gravityModifier.Reset(kMinMaxCurveScalar, modifier);
            return;
        }
    }
    TransferCurve(transfer, gravityModifier, "gravityModifier", -100000.0f, 100000.0f);
}

INSTANTIATE_PARTICLE_MODULE_TRANSFER(InitialModule)
