// The main settings' defaults, consistency rule and stored form in every transfer kind.
#include "Modules/ParticleSystem/ParticleSystemMainState.h"

#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialization/PPtrRemapTransfer.h"
#include "Runtime/Serialization/StreamReadTransfer.h"
#include "Runtime/Serialization/StreamWriteTransfer.h"
#include "Runtime/Serialization/TypeTreeBuildTransfer.h"
#include "Runtime/Serialization/TypeTreeReadTransfer.h"

namespace
{
// Keeps the main settings in range and carries them through each transfer kind with one templated
// Transfer. That visits the fields in a fixed order, which is the stored layout, and clamps the
// numeric settings and the start delay right after their visit. On the type-tree read it also asks
// for the stored version and converts older forms in place of the normal visit. The constructor
// ends in SetDefaults, so a system has valid settings before anything is read. CheckConsistency is
// a separate step that Transfer does not call.
template<class T>
inline void Clamp(T& value, T lo, T hi)
{
    // A NaN fails both tests and would stay: it takes the lower limit.
    if (!(value >= lo))
        value = lo;
    else if (value > hi)
        value = hi;
}

// Raises both scalars to at least 0, with no upper limit: -2 becomes 0, and so does a NaN, which
// fails the comparison. The polynomial forms are refreshed last, so that they are built from the
// clamped scalars.
void ClampStartDelay(MinMaxCurve& curve)
{
    if (!(curve.scalar >= 0.0f))
        curve.scalar = 0.0f;
    if (!(curve.minScalar >= 0.0f))
        curve.minScalar = 0.0f;
    curve.RefreshPolynomialForms();
}
} // namespace

ParticleSystemMainState::ParticleSystemMainState(MemLabel label)
    : startDelay(label)
{
    startDelay.Reset(kMinMaxCurveScalar, 1.0f);
    SetDefaults();
}

void ParticleSystemMainState::SetDefaults()
{
    lengthInSec = 5.0f;
    simulationSpeed = 1.0f;
    stopAction = 0;
    looping = true;
    prewarm = false;
    playOnAwake = true;
    useUnscaledTime = false;
    autoRandomSeed = true;
    useRigidbodyForVelocity = true;
    startDelay.Reset(kMinMaxCurveScalar, 0.0f);
    moveWithTransform = kParticleSimulationSpaceLocal;
    scalingMode = kParticleScalingLocal;
    randomSeed = 0;
}

// Without looping the prewarm flag is cleared and the delay stays; with both on, a delay of 3
// becomes the constant 0. With looping alone nothing changes.
void ParticleSystemMainState::CheckConsistency()
{
    if (!looping)
        prewarm = false;
    else if (prewarm)
        startDelay.Reset(kMinMaxCurveScalar, 0.0f);
}

template<class TransferFunction>
void ParticleSystemMainState::Transfer(TransferFunction& transfer)
{
    // Lets if constexpr drop the version branches from the other kinds, which then need no version
    // query.
    constexpr bool kTypeTreeRead = __is_same(TransferFunction, TypeTreeReadTransfer);

    transfer.Transfer(lengthInSec, "lengthInSec");
    Clamp(lengthInSec, kMinLengthInSec, kMaxLengthInSec);
    transfer.Transfer(simulationSpeed, "simulationSpeed");
    Clamp(simulationSpeed, 0.0f, kMaxSimulationSpeed);
    transfer.Transfer(stopAction, "stopAction");
    Clamp(stopAction, int32_t(0), kMaxStopAction);
    transfer.Transfer(looping, "looping");
    transfer.Transfer(prewarm, "prewarm");
    transfer.Transfer(playOnAwake, "playOnAwake");
    transfer.Transfer(useUnscaledTime, "useUnscaledTime");
    transfer.Transfer(autoRandomSeed, "autoRandomSeed");
    transfer.Transfer(useRigidbodyForVelocity, "useRigidbodyForVelocity");
    transfer.Align();

    // A version 1 store takes all four conversions below, versions 2 and 3 those of the space and
    // the seed, version 4 that of the space alone.
    bool startDelayConverted = false;
    if constexpr (kTypeTreeRead)
    {
        if (transfer.IsStoredVersionAtMost(1))
        {
            // Stored as a plain float; without one the curve stays as it is.
            float delay = 0.0f;
            if (transfer.ReadPrimitiveField(delay, "startDelay", "float"))
                startDelay.Reset(kMinMaxCurveScalar, delay);
            // Set even if no float was found, so that the old field is not visited a second time
            // as a curve.
            startDelayConverted = true;
        }
    }
    if (!startDelayConverted)
        transfer.Transfer(startDelay, "startDelay");
    transfer.Align();
    ClampStartDelay(startDelay);

    bool moveConverted = false;
    if constexpr (kTypeTreeRead)
    {
        if (transfer.IsStoredVersionAtMost(4))
        {
            // Stored as "move with transform": true is the local space.
            bool moves = false;
            if (transfer.ReadPrimitiveField(moves, "moveWithTransform", "bool"))
                moveWithTransform = moves ? kParticleSimulationSpaceLocal : kParticleSimulationSpaceWorld;
            // Old data can give only local or world; without a stored bool the value stays as it
            // was.
            moveConverted = true;
        }
    }
    if (!moveConverted)
        transfer.Transfer(moveWithTransform, "moveWithTransform");
    transfer.Align();
    Clamp(moveWithTransform, int32_t(kParticleSimulationSpaceLocal), int32_t(kParticleSimulationSpaceCustom));

    transfer.Transfer(moveWithCustomTransform, "moveWithCustomTransform");

    bool scalingConverted = false;
    if constexpr (kTypeTreeRead)
    {
        if (transfer.IsStoredVersionAtMost(1))
        {
            // Version 1 gets the shape mode, which differs from the local mode that SetDefaults
            // gives.
            scalingMode = kParticleScalingShape;
            scalingConverted = true;
        }
    }
    if (!scalingConverted)
        transfer.Transfer(scalingMode, "scalingMode");
    Clamp(scalingMode, int32_t(kParticleScalingHierarchy), int32_t(kParticleScalingShape));

    // Stored as an "int"; the bits are the unsigned seed's.
    int32_t seed = int32_t(randomSeed);
    if constexpr (kTypeTreeRead)
    {
        // This replaces the autoRandomSeed visited above: a seed of 0 turns it on, 1234 turns it
        // off. The early return skips nothing else, as the seed is the last field.
        if (transfer.IsStoredVersionAtMost(3))
        {
            // Before the switch existed, a seed of 0 asked for a new one at every start.
            if (transfer.ReadPrimitiveField(seed, "randomSeed", "int"))
            {
                randomSeed = uint32_t(seed);
                autoRandomSeed = seed == 0;
            }
            return;
        }
    }
    // A seed of 4294967295 travels as -1 and comes back unchanged.
    transfer.Transfer(seed, "randomSeed");
    randomSeed = uint32_t(seed);
}

// The template's body is visible only in this file, so a transfer kind used elsewhere has to be
// listed here to link.
template void ParticleSystemMainState::Transfer(TypeTreeBuildTransfer& transfer);
template void ParticleSystemMainState::Transfer(TypeTreeReadTransfer& transfer);
template void ParticleSystemMainState::Transfer(StreamReadTransfer& transfer);
template void ParticleSystemMainState::Transfer(StreamReadTransferSwapped& transfer);
template void ParticleSystemMainState::Transfer(StreamWriteTransfer& transfer);
template void ParticleSystemMainState::Transfer(StreamWriteTransferSwapped& transfer);
template void ParticleSystemMainState::Transfer(PPtrRemapTransfer& transfer);
