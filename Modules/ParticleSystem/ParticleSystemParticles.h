// ParticleSystemParticles: the live particles of one particle system as a structure of arrays, one
// array per attribute and component, so that kernels work on four particles at a time. Optional
// groups are switched on when a module needs them; capacity is kept a multiple of 32 by the owner,
// so kernels may read and write whole groups of four past the count.
#pragma once

#include "Modules/ParticleSystem/ManagedParticle.h"
#include "Modules/ParticleSystem/ParticleCollisionEvent.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Memory/MemoryLabels.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

class ParticleSystemMainState;
class ParticleSystemRuntimeState;

// The trigger event kinds, in the order of the trigger module's actions.
enum ParticleTriggerEventType : int
{
    kParticleTriggerInside = 0,
    kParticleTriggerOutside = 1,
    kParticleTriggerEnter = 2,
    kParticleTriggerExit = 3,
    kParticleTriggerEventTypeCount = 4,
};

class ParticleSystemParticles
{
public:
    typedef dynamic_array<float, 16> FloatArray;
    typedef dynamic_array<uint32_t, 16> UInt32Array;
    typedef dynamic_array<ColorRGBA32, 16> ColorArray;
    // Bit sets and the trail history's per-particle words.
    typedef dynamic_array<uint32_t, 4> WordArray;
    // One entry of a particle's trail ring; its layout is the trail module's.
    struct TrailEntry
    {
        float values[4];
    };
    typedef dynamic_array<TrailEntry, 4> TrailEntryArray;
    // What the last holder destroys together with the container: the owning system's module state.
    typedef void (*ModuleStateDestructor)(void* moduleState);

    static constexpr uint32_t kMinimumTrailEntriesPerParticle = 4;
    static constexpr int kMaxEmitAccumulators = 2;
    static constexpr int kCustomDataStreamCount = 2;

    // Empty, reference count 1 (the owning system's), allocated under label (alignment 16); null
    // when it cannot be had.
    static ParticleSystemParticles* Create(MemLabel label);
    // Atomic: geometry and trail jobs hold a reference while they read the arrays.
    void AddReference();
    // The holder that drops the count to 0 destroys the container and the module state; true then.
    bool Release();
    int32_t GetReferenceCount() const { return m_ReferenceCount.load(std::memory_order_relaxed); }
    void SetModuleState(void* moduleState, ModuleStateDestructor destroy);

    size_t GetParticleCount() const { return position[0].size(); }
    size_t GetCapacity() const { return position[0].capacity(); }

    // Grows every present array to exactly capacity (contents kept, nothing initialised), the bit
    // sets to that many bits, and lays the trail history out again; a smaller capacity does nothing.
    void Reserve(size_t capacity);
    // The four-wide kernels read and write whole groups: grows the arrays to cover the group that
    // holds particle end - 1 and returns that groups' end (end rounded up to a multiple of 4).
    size_t ReserveWholeGroups(size_t end)
    {
        const size_t groupsEnd = (end + 3) & ~size_t(3);
        if (groupsEnd > GetCapacity())
            Reserve(groupsEnd);
        return groupsEnd;
    }
    // The particle count. New elements are left for the emitter to fill, except custom data (0),
    // trail rings (empty) and the bit sets (grown, new bits 0; never shrunk here).
    void Resize(size_t count);
    // Every present attribute of particle source into slot destination, trail entries in their ring
    // order; the trigger state is not touched.
    void CopyParticle(size_t destination, size_t source);

    // The optional groups: each fills its arrays (four elements at a time) with its starting value.
    // Switching on a group that is on changes nothing.
    void EnableAxisOfRotation();
    void EnableAngularVelocity();
    void EnableSize();
    void Enable3DRotation();
    void Enable3DSize();
    void EnableInitialVelocity();
    void EnableNoiseSum();
    void EnableNoiseImpulse();
    void EnableSpeedModifier();
    void EnableSourceTag();
    void EnableCustomData(int stream);
    void EnableLightBits();
    void EnableTrailHistory();
    void SetCollisionEventsEnabled(bool enabled);
    void SetTriggerStateEnabled(bool enabled);
    // Adds zero-filled accumulators up to count (0 to 2) and records it; never removes arrays.
    void SetEmitAccumulatorCount(int count);

    // Lays the trail rings out for particleSlots particles of max(4, entriesPerParticle) entries
    // each, every particle's valid entries moved to the front of its ring (the newest ones kept
    // when fewer fit).
    void LayOutTrailHistory(size_t particleSlots, uint32_t entriesPerParticle);

    // Particles first .. first + count - 1 to and from script records (clamped to the particles
    // that exist).
    void CopyToScriptParticles(ManagedParticle* records, int count, int first) const;
    void CopyFromScriptParticles(const ManagedParticle* records, int count, int first);
    // min(count, particle count) vectors into or out of a custom data stream that is on.
    void SetCustomData(int stream, const Vector4f* vectors, int count);
    void GetCustomData(int stream, Vector4f* vectors, int count) const;

    bool GetLightBit(size_t index) const { return GetBit(lightBits, index); }
    void SetLightBit(size_t index, bool on) { SetBit(lightBits, index, on); }
    bool GetTriggerInsideBit(size_t index) const { return GetBit(triggerInsideBits, index); }
    void SetTriggerInsideBit(size_t index, bool on) { SetBit(triggerInsideBits, index, on); }
    void ClearCollisionEvents() { collisionEvents.resize_uninitialized(0); }
    void ClearTriggerParticles();

    // Every array the current switches make present, in declaration order.
    template<class Visitor>
    void ForEachPresentArray(Visitor&& visit);

    MemLabel label;

    FloatArray position[3];
    FloatArray velocity[3];
    FloatArray animatedVelocity[3];
    FloatArray initialVelocity[3];
    FloatArray axisOfRotation[3];
    FloatArray rotation[3];
    FloatArray angularVelocity[3];
    FloatArray startSize[3];
    FloatArray size[3];
    ColorArray color;
    UInt32Array randomSeed;
    UInt32Array sourceTag;
    FloatArray agePercent;
    FloatArray invStartLifetime;
    FloatArray noiseSum[3];
    FloatArray noiseImpulse[3];
    FloatArray speedModifier;
    FloatArray emitAccumulator[kMaxEmitAccumulators];
    WordArray lightBits;
    dynamic_array<ParticleCollisionEvent> collisionEvents;
    dynamic_array<uint32_t> triggerParticles[kParticleTriggerEventTypeCount];
    WordArray triggerInsideBits;
    TrailEntryArray trailEntries;
    WordArray trailHeads;
    WordArray trailStarts;
    WordArray trailCounts;
    uint32_t trailEntriesPerParticle;
    size_t trailLaidOutParticles;
    FloatArray customData[kCustomDataStreamCount][4];
    uint32_t trailVertexTotal;

    bool usesAxisOfRotation;
    bool usesAngularVelocity;
    bool usesSize;
    bool uses3DRotation;
    bool uses3DSize;
    bool usesInitialVelocity;
    bool usesNoiseSum;
    bool usesNoiseImpulse;
    bool usesSpeedModifier;
    bool usesLightBits;
    bool usesTrailHistory;
    bool usesCustomData[kCustomDataStreamCount];
    bool usesCollisionEvents;
    bool usesTriggerInsideBits;
    bool usesSourceTag;
    int32_t emitAccumulatorCount;

private:
    explicit ParticleSystemParticles(MemLabel label);
    ~ParticleSystemParticles() = default;
    ParticleSystemParticles(const ParticleSystemParticles&) = delete;
    ParticleSystemParticles& operator=(const ParticleSystemParticles&) = delete;

    // Capacity, then count, then the fill (to the end of the last group of four).
    template<class Array, class Value>
    void PrepareGroupArray(Array& array, Value value);
    void PrepareCopyOf(FloatArray& array, const FloatArray& source);
    // A three-component group switched on with zeros.
    void EnableZeroVectorGroup(bool& flag, FloatArray (&group)[3]);
    void EnableAngularVelocityArrays();
    static bool GetBit(const WordArray& bits, size_t index);
    static void SetBit(WordArray& bits, size_t index, bool on);
    // Bits 0 .. bitCount - 1 in whole words, new words 0, the bits past bitCount cleared.
    static void SizeBitSet(WordArray& bits, size_t bitCount);

    std::atomic<int32_t> m_ReferenceCount;
    void* m_ModuleState;
    ModuleStateDestructor m_DestroyModuleState;
};

template<class Visitor>
void ParticleSystemParticles::ForEachPresentArray(Visitor&& visit)
{
    for (int i = 0; i < 3; ++i)
        visit(position[i]);
    for (int i = 0; i < 3; ++i)
        visit(velocity[i]);
    for (int i = 0; i < 3; ++i)
        visit(animatedVelocity[i]);
    if (usesInitialVelocity)
        for (int i = 0; i < 3; ++i)
            visit(initialVelocity[i]);
    if (usesAxisOfRotation)
        for (int i = 0; i < 3; ++i)
            visit(axisOfRotation[i]);
    if (uses3DRotation)
    {
        visit(rotation[0]);
        visit(rotation[1]);
    }
    visit(rotation[2]);
    if (usesAngularVelocity)
    {
        if (uses3DRotation)
        {
            visit(angularVelocity[0]);
            visit(angularVelocity[1]);
        }
        visit(angularVelocity[2]);
    }
    visit(startSize[0]);
    if (uses3DSize)
    {
        visit(startSize[1]);
        visit(startSize[2]);
    }
    if (usesSize)
    {
        visit(size[0]);
        if (uses3DSize)
        {
            visit(size[1]);
            visit(size[2]);
        }
    }
    visit(color);
    visit(randomSeed);
    if (usesSourceTag)
        visit(sourceTag);
    visit(agePercent);
    visit(invStartLifetime);
    if (usesNoiseSum)
        for (int i = 0; i < 3; ++i)
            visit(noiseSum[i]);
    if (usesNoiseImpulse)
        for (int i = 0; i < 3; ++i)
            visit(noiseImpulse[i]);
    if (usesSpeedModifier)
        visit(speedModifier);
    for (int i = 0; i < emitAccumulatorCount; ++i)
        visit(emitAccumulator[i]);
    for (int stream = 0; stream < kCustomDataStreamCount; ++stream)
        if (usesCustomData[stream])
            for (int i = 0; i < 4; ++i)
                visit(customData[stream][i]);
}

// One particle's position and motion (velocity plus animated velocity) in world space: carried by
// the runtime state's local-to-world matrix unless the system simulates in world space.
void ParticleWorldPositionAndVelocity(Vector3f& position, Vector3f& velocity, const ParticleSystemMainState& mainState,
    const ParticleSystemRuntimeState& runtimeState, const ParticleSystemParticles& particles, size_t index);
