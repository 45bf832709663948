// The main settings of a particle system: cycle length, speed, stop action, looping, start delay,
// simulation space, scaling and seed. They are the first fields of the component's stored node,
// right after the Component fields, with no node of their own.
#pragma once

#include "Modules/ParticleSystem/MinMaxCurve.h"
#include "Runtime/Objects/PPtr.h"

#include <atomic>
#include <cstdint>

class Transform;

// Values of moveWithTransform.
enum ParticleSimulationSpace : int32_t
{
    kParticleSimulationSpaceLocal = 0,
    kParticleSimulationSpaceWorld = 1,
    kParticleSimulationSpaceCustom = 2,
};

// Values of scalingMode.
enum ParticleScalingMode : int32_t
{
    kParticleScalingHierarchy = 0,
    kParticleScalingLocal = 1,
    kParticleScalingShape = 2,
};

// The settings scripts write without waiting for a running update (the cycle, speed, stop action,
// the flags, the spaces and the scaling): stored and read relaxed, so that a job reading one while
// the main thread writes it sees the old or the new value.
template<class T>
inline T LoadMainSetting(const T& field)
{
    return std::atomic_ref<T>(const_cast<T&>(field)).load(std::memory_order_relaxed);
}
template<class T>
inline void StoreMainSetting(T& field, T value)
{
    std::atomic_ref<T>(field).store(value, std::memory_order_relaxed);
}

class ParticleSystemMainState
{
public:
    // The component builds startDelay as the constant 1 and the null custom transform, then calls
    // SetDefaults.
    explicit ParticleSystemMainState(MemLabel label);

    // The defaults of every field but the custom transform; startDelay the constant 0.
    void SetDefaults();
    // Prewarm only while looping; a prewarmed loop starts without delay.
    void CheckConsistency();
    // Every field clamped to its limits right after it is visited, in every kind (the writer
    // writes the value first); older stored versions of the component converted on the type-tree
    // read.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    static constexpr float kMinLengthInSec = 0.0001f;
    static constexpr float kMaxLengthInSec = 100000.0f;
    static constexpr float kMaxSimulationSpeed = 100.0f;
    static constexpr int32_t kMaxStopAction = 3;

    float lengthInSec;
    float simulationSpeed;
    int32_t stopAction;
    bool looping;
    bool prewarm;
    bool playOnAwake;
    bool useUnscaledTime;
    bool autoRandomSeed;
    bool useRigidbodyForVelocity;
    MinMaxCurve startDelay;
    int32_t moveWithTransform;
    PPtr<Transform> moveWithCustomTransform;
    int32_t scalingMode;
    uint32_t randomSeed;
};
