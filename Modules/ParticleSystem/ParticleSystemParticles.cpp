// The particle arrays: growth, the optional groups, copies between slots, the trail rings, the bit
// sets, the script records and the shared ownership with pending jobs.
#include "Modules/ParticleSystem/ParticleSystemParticles.h"

#include "Modules/ParticleSystem/ParticleSystemMainState.h"
#include "Modules/ParticleSystem/ParticleSystemRuntimeState.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Memory/Allocation.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <new>

namespace
{
// Adds 3 and clears the two low bits: 5 becomes 8, while 0 and 8 stay as they are.
inline size_t RoundUpToGroup(size_t count)
{
    return (count + 3) & ~size_t(3);
}

// Serves both as the fill of a newly enabled axis group and as the value script records get while
// that group is off, so enabling the group does not change what scripts read.
const Vector3f kDefaultAxisOfRotation(0.0f, 1.0f, 0.0f);
} // namespace

// Constructor and destructor are private, so a container begins here and ends in Release, which
// undoes this placement new by hand with the same label. A plain delete would not match the
// allocation.
ParticleSystemParticles* ParticleSystemParticles::Create(MemLabel label)
{
    void* memory = KavriMallocAligned(sizeof(ParticleSystemParticles), label, 16, __FILE__, __LINE__);
    return memory != nullptr ? new (memory) ParticleSystemParticles(label) : nullptr;
}

// All switches start off, so ForEachPresentArray visits only the unconditional arrays at first.
// The trail entry count stays 0 until LayOutTrailHistory raises it to at least 4.
ParticleSystemParticles::ParticleSystemParticles(MemLabel memoryLabel)
    : label(memoryLabel)
    , collisionEvents(memoryLabel)
    , trailEntries(memoryLabel)
    , trailHeads(memoryLabel)
    , trailStarts(memoryLabel)
    , trailCounts(memoryLabel)
    , trailEntriesPerParticle(0)
    , trailLaidOutParticles(0)
    , trailVertexTotal(0)
    , usesAxisOfRotation(false)
    , usesAngularVelocity(false)
    , usesSize(false)
    , uses3DRotation(false)
    , uses3DSize(false)
    , usesInitialVelocity(false)
    , usesNoiseSum(false)
    , usesNoiseImpulse(false)
    , usesSpeedModifier(false)
    , usesLightBits(false)
    , usesTrailHistory(false)
    , usesCustomData{false, false}
    , usesCollisionEvents(false)
    , usesTriggerInsideBits(false)
    , usesSourceTag(false)
    , emitAccumulatorCount(0)
    , m_ReferenceCount(1)
    , m_ModuleState(nullptr)
    , m_DestroyModuleState(nullptr)
{
    // The arrays that the initializer list did not label get their label here, before any of them
    // is sized.
    FloatArray* vectors[] = {position, velocity, animatedVelocity, initialVelocity, axisOfRotation, rotation, angularVelocity, startSize, size,
        noiseSum, noiseImpulse};
    for (FloatArray* vector : vectors)
        for (int i = 0; i < 3; ++i)
            vector[i].set_memory_label(label);
    color.set_memory_label(label);
    randomSeed.set_memory_label(label);
    sourceTag.set_memory_label(label);
    agePercent.set_memory_label(label);
    invStartLifetime.set_memory_label(label);
    speedModifier.set_memory_label(label);
    for (FloatArray& accumulator : emitAccumulator)
        accumulator.set_memory_label(label);
    lightBits.set_memory_label(label);
    triggerInsideBits.set_memory_label(label);
    for (dynamic_array<uint32_t>& list : triggerParticles)
        list.set_memory_label(label);
    for (FloatArray* stream : customData)
        for (int i = 0; i < 4; ++i)
            stream[i].set_memory_label(label);
}

// Relaxed order is enough: the caller already has access through an existing reference, and the
// increment publishes no data.
void ParticleSystemParticles::AddReference()
{
    m_ReferenceCount.fetch_add(1, std::memory_order_relaxed);
}

// fetch_sub returns the count before the subtraction, so the holder that reads 1 is the last one.
// After any call the caller must treat its pointer as gone, whatever the result.
bool ParticleSystemParticles::Release()
{
    // The last holder must see every write the others made before they let go.
    if (m_ReferenceCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return false;
    // The module state goes first, while the container is still whole.
    if (m_DestroyModuleState != nullptr)
        m_DestroyModuleState(m_ModuleState);
    // The label is a member, so it is copied out before the destructor ends its life; KavriFree
    // still needs it.
    const MemLabel memoryLabel = label;
    this->~ParticleSystemParticles();
    KavriFree(this, memoryLabel);
    return true;
}

// Only stores the pair, without destroying an earlier one. The state must stay valid until the
// last Release, which may happen in a job after the owner has let go.
void ParticleSystemParticles::SetModuleState(void* moduleState, ModuleStateDestructor destroy)
{
    m_ModuleState = moduleState;
    m_DestroyModuleState = destroy;
}

void ParticleSystemParticles::Reserve(size_t capacity)
{
    // The capacity of position[0] stands for that of all arrays, which is why each group enabled
    // later is reserved to GetCapacity.
    if (capacity <= GetCapacity())
        return;
    ForEachPresentArray([capacity](auto& array) { array.reserve(capacity); });
    // ForEachPresentArray does not visit the bit sets and trail rings, so they are grown here by
    // their own rules.
    if (usesLightBits)
        SizeBitSet(lightBits, capacity);
    if (usesTriggerInsideBits)
        SizeBitSet(triggerInsideBits, capacity);
    if (usesTrailHistory)
        LayOutTrailHistory(capacity, trailEntriesPerParticle);
}

void ParticleSystemParticles::Resize(size_t count)
{
    // Read before the arrays change, because the count is simply the size of position[0];
    // afterwards the first new index would be lost.
    const size_t previous = GetParticleCount();
    if (count == previous)
        return;
    if (count > GetCapacity())
        Reserve(count);
    ForEachPresentArray([count](auto& array) { array.resize_uninitialized(count); });
    for (int stream = 0; stream < kCustomDataStreamCount; ++stream)
    {
        if (!usesCustomData[stream])
            continue;
        // Only elements from the old count on are zeroed, so shrinking makes no pass. The bound is
        // the component's own size, which keeps the writes inside the array even if it did not
        // reach count.
        for (FloatArray& component : customData[stream])
            for (size_t i = previous; i < component.size(); ++i)
                component[i] = 0.0f;
    }
    if (usesTrailHistory)
    {
        // An empty ring has count 0, start 0 and its head on the last entry, so the entry after
        // the head, modulo the ring length, is 0. Slots past trailLaidOutParticles have no ring
        // entries and are left alone.
        for (size_t i = previous; i < count && i < trailLaidOutParticles; ++i)
        {
            trailHeads[i] = trailEntriesPerParticle - 1;
            trailStarts[i] = 0;
            trailCounts[i] = 0;
        }
    }
    // The set is compared in bits: two words hold 64, so a count of 60 leaves them alone and 65
    // calls for a third.
    if (usesLightBits && lightBits.size() * 32 < count)
        SizeBitSet(lightBits, count);
    if (usesTriggerInsideBits && triggerInsideBits.size() * 32 < count)
        SizeBitSet(triggerInsideBits, count);
}

void ParticleSystemParticles::CopyParticle(size_t destination, size_t source)
{
    ForEachPresentArray([destination, source](auto& array) { array[destination] = array[source]; });
    if (usesLightBits)
        SetLightBit(destination, GetLightBit(source));
    // Both slots need a ring. Since LayOutTrailHistory sets the slot count and the entry count
    // together, passing this test also means entries is not 0 in the modulo below.
    if (usesTrailHistory && destination < trailLaidOutParticles && source < trailLaidOutParticles)
    {
        const uint32_t entries = trailEntriesPerParticle;
        const uint32_t start = trailStarts[source];
        const uint32_t count = trailCounts[source] < entries ? trailCounts[source] : entries;
        for (uint32_t j = 0; j < count; ++j)
        {
            // Each entry goes to the same ring position it had, so start and head can be copied
            // unchanged. With 4 entries, start 3 and count 2, positions 3 and 0 are copied.
            const uint32_t slot = (start + j) % entries;
            trailEntries[destination * entries + slot] = trailEntries[source * entries + slot];
        }
        trailHeads[destination] = trailHeads[source];
        trailStarts[destination] = start;
        trailCounts[destination] = trailCounts[source];
    }
}

// Gives a newly enabled array the capacity and count of the others, then fills past the count to
// the end of the last group of four. With 5 particles, elements 0 to 7 are written, so a four-wide
// read of the second group finds the starting value in its unused lanes.
template<class Array, class Value>
void ParticleSystemParticles::PrepareGroupArray(Array& array, Value value)
{
    const size_t count = GetParticleCount();
    array.reserve(GetCapacity());
    array.reserve(count);
    array.resize_uninitialized(count);
    size_t end = RoundUpToGroup(count);
    // Limits the padding to memory the array really has.
    end = end < array.capacity() ? end : array.capacity();
    Value* data = array.data();
    for (size_t i = 0; i < end; ++i)
        data[i] = value;
}

// Copies just the live elements, without padding. The size tests keep memcpy within both arrays,
// and an empty system skips it. The source must be another array, since memcpy does not allow
// overlap.
void ParticleSystemParticles::PrepareCopyOf(FloatArray& array, const FloatArray& source)
{
    const size_t count = GetParticleCount();
    array.reserve(GetCapacity());
    array.reserve(count);
    array.resize_uninitialized(count);
    if (array.size() == count && source.size() >= count && count != 0)
        std::memcpy(array.data(), source.data(), count * sizeof(float));
}

void ParticleSystemParticles::EnableAxisOfRotation()
{
    if (usesAxisOfRotation)
        return;
    usesAxisOfRotation = true;
    for (int i = 0; i < 3; ++i)
        PrepareGroupArray(axisOfRotation[i], kDefaultAxisOfRotation[i]);
}

// Has no test of the switch, so every call sets the speeds back to 0. EnableAngularVelocity guards
// against that; Enable3DRotation calls it on purpose to add x and y.
void ParticleSystemParticles::EnableAngularVelocityArrays()
{
    usesAngularVelocity = true;
    if (uses3DRotation)
    {
        PrepareGroupArray(angularVelocity[0], 0.0f);
        PrepareGroupArray(angularVelocity[1], 0.0f);
    }
    PrepareGroupArray(angularVelocity[2], 0.0f);
}

void ParticleSystemParticles::EnableAngularVelocity()
{
    if (!usesAngularVelocity)
        EnableAngularVelocityArrays();
}

// Works in either order with Enable3DSize: whichever comes second prepares the y and z sizes.
void ParticleSystemParticles::EnableSize()
{
    if (usesSize)
        return;
    usesSize = true;
    PrepareGroupArray(size[0], 0.0f);
    if (uses3DSize)
    {
        PrepareGroupArray(size[1], 0.0f);
        PrepareGroupArray(size[2], 0.0f);
    }
}

void ParticleSystemParticles::Enable3DRotation()
{
    if (uses3DRotation)
        return;
    // Set before the speeds are prepared, because EnableAngularVelocityArrays reads this switch to
    // decide whether x and y are included.
    uses3DRotation = true;
    PrepareGroupArray(rotation[0], 0.0f);
    PrepareGroupArray(rotation[1], 0.0f);
    // The x and y speeds join the z one: all three start again from 0.
    if (usesAngularVelocity)
        EnableAngularVelocityArrays();
}

void ParticleSystemParticles::Enable3DSize()
{
    if (uses3DSize)
        return;
    uses3DSize = true;
    // Until now x stood for all three axes, so y and z begin as copies of it: a start size of 2
    // becomes (2, 2, 2) and the particle keeps its shape.
    PrepareCopyOf(startSize[1], startSize[0]);
    PrepareCopyOf(startSize[2], startSize[0]);
    if (usesSize)
    {
        PrepareCopyOf(size[1], size[0]);
        PrepareCopyOf(size[2], size[0]);
    }
}

// Taking the switch by reference lets one routine serve several groups, each passing its own
// switch and arrays.
void ParticleSystemParticles::EnableZeroVectorGroup(bool& flag, FloatArray (&group)[3])
{
    if (flag)
        return;
    flag = true;
    for (FloatArray& component : group)
        PrepareGroupArray(component, 0.0f);
}

void ParticleSystemParticles::EnableInitialVelocity()
{
    EnableZeroVectorGroup(usesInitialVelocity, initialVelocity);
}

void ParticleSystemParticles::EnableNoiseSum()
{
    EnableZeroVectorGroup(usesNoiseSum, noiseSum);
}

void ParticleSystemParticles::EnableNoiseImpulse()
{
    EnableZeroVectorGroup(usesNoiseImpulse, noiseImpulse);
}

void ParticleSystemParticles::EnableSpeedModifier()
{
    if (usesSpeedModifier)
        return;
    usesSpeedModifier = true;
    PrepareGroupArray(speedModifier, 1.0f);
}

void ParticleSystemParticles::EnableSourceTag()
{
    if (usesSourceTag)
        return;
    usesSourceTag = true;
    PrepareGroupArray(sourceTag, 0u);
}

void ParticleSystemParticles::EnableCustomData(int stream)
{
    // The range tests come first, so the switch array is never indexed with a bad stream.
    if (stream < 0 || stream >= kCustomDataStreamCount || usesCustomData[stream])
        return;
    usesCustomData[stream] = true;
    for (FloatArray& component : customData[stream])
        PrepareGroupArray(component, 0.0f);
}

void ParticleSystemParticles::EnableLightBits()
{
    if (usesLightBits)
        return;
    usesLightBits = true;
    // Sized to the capacity rather than the count, so particles added within that capacity need no
    // new words.
    SizeBitSet(lightBits, GetCapacity());
}

// Needs no test of the switch: LayOutTrailHistory returns by itself when the layout already
// matches. On first use the entry count passed is 0, which it raises to 4.
void ParticleSystemParticles::EnableTrailHistory()
{
    usesTrailHistory = true;
    LayOutTrailHistory(GetCapacity(), trailEntriesPerParticle);
}

void ParticleSystemParticles::SetCollisionEventsEnabled(bool enabled)
{
    if (usesCollisionEvents == enabled)
        return;
    usesCollisionEvents = enabled;
    // Events gathered so far are dropped, so none of them reappear when collecting is switched on
    // again.
    if (!enabled)
        ClearCollisionEvents();
}

void ParticleSystemParticles::SetTriggerStateEnabled(bool enabled)
{
    if (usesTriggerInsideBits == enabled)
        return;
    usesTriggerInsideBits = enabled;
    // With no particles the set stays empty and Resize or Reserve gives it words later; until then
    // GetBit reads false. Switching off frees the words, so old inside states cannot return.
    if (enabled && GetParticleCount() != 0)
        SizeBitSet(triggerInsideBits, GetParticleCount());
    else
        triggerInsideBits.clear_dealloc();
}

void ParticleSystemParticles::SetEmitAccumulatorCount(int count)
{
    count = count < 0 ? 0 : (count > kMaxEmitAccumulators ? kMaxEmitAccumulators : count);
    // Starts at the current count, so going from 1 to 2 leaves the first accumulator's values
    // alone. Lowering the count keeps the arrays but hides them, and raising it again refills them
    // with 0.
    for (int i = emitAccumulatorCount; i < count; ++i)
        PrepareGroupArray(emitAccumulator[i], 0.0f);
    emitAccumulatorCount = count;
}

void ParticleSystemParticles::LayOutTrailHistory(size_t particleSlots, uint32_t entriesPerParticle)
{
    // A request below 4 becomes 4, so the ring length used as a divisor is never 0.
    const uint32_t entries = entriesPerParticle > kMinimumTrailEntriesPerParticle ? entriesPerParticle : kMinimumTrailEntriesPerParticle;
    const uint32_t previousEntries = trailEntriesPerParticle;
    const size_t previousSlots = trailLaidOutParticles;
    // The three word arrays only grow here and may cover more slots than the rings do;
    // trailLaidOutParticles is the limit for ring access.
    if (trailHeads.size() < particleSlots)
    {
        const size_t from = trailHeads.size();
        trailHeads.resize_initialized(particleSlots, entries - 1);
        trailStarts.resize_initialized(particleSlots, 0);
        trailCounts.resize_initialized(particleSlots, 0);
        if (trailHeads.size() != particleSlots || trailStarts.size() != particleSlots || trailCounts.size() != particleSlots)
        {
            // Without the words there is no history to lay out: keep the rings as they were.
            trailHeads.resize_uninitialized(from);
            trailStarts.resize_uninitialized(from);
            trailCounts.resize_uninitialized(from);
            return;
        }
    }
    if (particleSlots == previousSlots && entries == previousEntries)
        return;

    // A buffer beyond the address space (its size would wrap in 32 bits) is never made.
    if (uint64_t(particleSlots) * entries > uint64_t(SIZE_MAX / sizeof(TrailEntry)))
        return;
    // The new buffer is filled beside the old one, because the old rings are still read while they
    // are repacked. If it cannot reach its size, the existing rings and their layout values stay
    // in force.
    TrailEntryArray ring(trailEntries.get_memory_label());
    ring.resize_uninitialized(particleSlots * entries);
    if (ring.size() != particleSlots * entries)
        return;
    const size_t kept = previousSlots < particleSlots ? previousSlots : particleSlots;
    for (size_t p = 0; p < kept; ++p)
    {
        // Unrolls each ring to the front of its new one, dropping the oldest entries if needed.
        // From 8 entries to 4, with start 6 and count 5, one is skipped and old positions 7, 0, 1,
        // 2 become 0 to 3.
        const uint32_t count = trailCounts[p] < previousEntries ? trailCounts[p] : previousEntries;
        const uint32_t keep = count < entries ? count : entries;
        const uint32_t skipped = count - keep;
        for (uint32_t j = 0; j < keep; ++j)
            ring[p * entries + j] = trailEntries[p * previousEntries + (trailStarts[p] + skipped + j) % previousEntries];
        trailStarts[p] = 0;
        trailCounts[p] = keep;
        // The head lands on the last kept entry: 1 after keeping two. An empty ring gets the last
        // position, as in Resize.
        trailHeads[p] = keep != 0 ? keep - 1 : entries - 1;
    }
    // These slots may have had words before without being laid out, so their old values are
    // overwritten too.
    for (size_t p = kept; p < particleSlots; ++p)
    {
        trailHeads[p] = entries - 1;
        trailStarts[p] = 0;
        trailCounts[p] = 0;
    }
    // The swap and the two layout values belong together: ring positions are computed from them,
    // so they change only once the new buffer is complete. The old buffer is freed as ring leaves
    // scope.
    trailEntries.swap(ring);
    trailEntriesPerParticle = entries;
    trailLaidOutParticles = particleSlots;
}

// Bit 37 is bit 5 of word 1. An index past the words reads as false instead of reaching outside
// the set.
bool ParticleSystemParticles::GetBit(const WordArray& bits, size_t index)
{
    const size_t word = index / 32;
    return word < bits.size() && (bits[word] & (1u << (index % 32))) != 0;
}

void ParticleSystemParticles::SetBit(WordArray& bits, size_t index, bool on)
{
    const size_t word = index / 32;
    // Setting a bit never grows the set; a write past its end is dropped.
    if (word >= bits.size())
        return;
    const uint32_t mask = 1u << (index % 32);
    bits[word] = on ? bits[word] | mask : bits[word] & ~mask;
}

void ParticleSystemParticles::SizeBitSet(WordArray& bits, size_t bitCount)
{
    const size_t words = (bitCount + 31) / 32;
    bits.resize_initialized(words, 0u);
    // For 40 bits there are two words and the mask 255 keeps bits 32 to 39. A multiple of 32 must
    // skip this, as the mask would be 0 and wipe a full word; that also covers 0 bits, where there
    // is no last word.
    if (bits.size() == words && bitCount % 32 != 0)
        bits[words - 1] &= (1u << (bitCount % 32)) - 1u;
}

void ParticleSystemParticles::ClearTriggerParticles()
{
    for (dynamic_array<uint32_t>& list : triggerParticles)
        list.resize_uninitialized(0);
}

void ParticleSystemParticles::CopyToScriptParticles(ManagedParticle* records, int count, int first) const
{
    const size_t particles = GetParticleCount();
    // Rejecting a first index at or past the count keeps the unsigned subtraction below from
    // wrapping. With 10 particles, first 8 and count 5, two records are written and the other
    // three stay untouched.
    if (count <= 0 || first < 0 || size_t(first) >= particles)
        return;
    if (size_t(count) > particles - size_t(first))
        count = int(particles - size_t(first));
    for (int i = 0; i < count; ++i)
    {
        const size_t p = size_t(first) + size_t(i);
        ManagedParticle& record = records[i];
        record.position = Vector3f(position[0][p], position[1][p], position[2][p]);
        record.velocity = Vector3f(velocity[0][p], velocity[1][p], velocity[2][p]);
        record.animatedVelocity = Vector3f(animatedVelocity[0][p], animatedVelocity[1][p], animatedVelocity[2][p]);
        // A group that is off has no elements to read, so each optional field falls back to a
        // fixed value instead of indexing its array.
        record.initialVelocity = usesInitialVelocity ? Vector3f(initialVelocity[0][p], initialVelocity[1][p], initialVelocity[2][p]) : Vector3f(0.0f, 0.0f, 0.0f);
        record.axisOfRotation = usesAxisOfRotation ? Vector3f(axisOfRotation[0][p], axisOfRotation[1][p], axisOfRotation[2][p]) : kDefaultAxisOfRotation;
        record.rotation = uses3DRotation ? Vector3f(rotation[0][p], rotation[1][p], rotation[2][p]) : Vector3f(0.0f, 0.0f, rotation[2][p]);
        if (!usesAngularVelocity)
            record.angularVelocity = Vector3f(0.0f, 0.0f, 0.0f);
        else if (uses3DRotation)
            record.angularVelocity = Vector3f(angularVelocity[0][p], angularVelocity[1][p], angularVelocity[2][p]);
        else
            record.angularVelocity = Vector3f(0.0f, 0.0f, angularVelocity[2][p]);
        record.startSize = uses3DSize ? Vector3f(startSize[0][p], startSize[1][p], startSize[2][p]) : Vector3f(startSize[0][p], startSize[0][p], startSize[0][p]);
        record.color = color[p];
        record.randomSeed = randomSeed[p];
        // Lifetime is stored as an age in percent and an inverse: age 40 with inverse 0.2 gives
        // 0.6 / 0.2 = 3 remaining out of 5.
        record.remainingLifetime = (1.0f - 0.01f * agePercent[p]) / invStartLifetime[p];
        record.startLifetime = 1.0f / invStartLifetime[p];
        // Writes every accumulator field of the record, with 0 for those not in use, so the script
        // never sees leftover values.
        for (int k = 0; k < kMaxEmitAccumulators; ++k)
            record.emitAccumulator[k] = k < emitAccumulatorCount ? emitAccumulator[k][p] : 0.0f;
    }
}

// Overwrites existing particles only: it neither adds particles nor switches groups on, so record
// fields of a group that is off are dropped.
void ParticleSystemParticles::CopyFromScriptParticles(const ManagedParticle* records, int count, int first)
{
    const size_t particles = GetParticleCount();
    if (count <= 0 || first < 0 || size_t(first) >= particles)
        return;
    if (size_t(count) > particles - size_t(first))
        count = int(particles - size_t(first));
    for (int i = 0; i < count; ++i)
    {
        const size_t p = size_t(first) + size_t(i);
        const ManagedParticle& record = records[i];
        for (int c = 0; c < 3; ++c)
        {
            position[c][p] = record.position[c];
            velocity[c][p] = record.velocity[c];
            animatedVelocity[c][p] = record.animatedVelocity[c];
            if (usesAxisOfRotation)
                axisOfRotation[c][p] = record.axisOfRotation[c];
            if (usesInitialVelocity)
                initialVelocity[c][p] = record.initialVelocity[c];
        }
        rotation[2][p] = record.rotation.z;
        if (uses3DRotation)
        {
            rotation[0][p] = record.rotation.x;
            rotation[1][p] = record.rotation.y;
        }
        if (usesAngularVelocity)
        {
            angularVelocity[2][p] = record.angularVelocity.z;
            if (uses3DRotation)
            {
                angularVelocity[0][p] = record.angularVelocity.x;
                angularVelocity[1][p] = record.angularVelocity.y;
            }
        }
        startSize[0][p] = record.startSize.x;
        if (uses3DSize)
        {
            startSize[1][p] = record.startSize.y;
            startSize[2][p] = record.startSize.z;
        }
        color[p] = record.color;
        randomSeed[p] = record.randomSeed;
        const float start = record.startLifetime;
        // A start lifetime of 0, infinite or not a number stores age 0, never a NaN age.
        agePercent[p] = (start == 0.0f || !(std::fabs(start) <= FLT_MAX)) ? 0.0f : (start - record.remainingLifetime) / start * 100.0f;
        // A start of 5 with 3 remaining gives age 40 and inverse 0.2. A start of 0 gives an
        // infinite inverse, which CopyToScriptParticles turns back into 0 for both lifetimes.
        invStartLifetime[p] = 1.0f / start;
        for (int k = 0; k < emitAccumulatorCount; ++k)
            emitAccumulator[k][p] = record.emitAccumulator[k];
        // The bit described the particle that was just overwritten, so the slot starts again as
        // not inside.
        if (usesTriggerInsideBits)
            SetTriggerInsideBit(p, false);
    }
}

// Always starts at particle 0; particles beyond n keep their values. A stream that is off is
// ignored, so EnableCustomData has to come first.
void ParticleSystemParticles::SetCustomData(int stream, const Vector4f* vectors, int count)
{
    if (stream < 0 || stream >= kCustomDataStreamCount || !usesCustomData[stream] || count <= 0)
        return;
    const size_t n = size_t(count) < GetParticleCount() ? size_t(count) : GetParticleCount();
    for (size_t i = 0; i < n; ++i)
        for (int c = 0; c < 4; ++c)
            customData[stream][c][i] = vectors[i][c];
}

// Vectors beyond n, or all of them when the stream is off, are left unwritten, so the caller must
// give them values beforehand.
void ParticleSystemParticles::GetCustomData(int stream, Vector4f* vectors, int count) const
{
    if (stream < 0 || stream >= kCustomDataStreamCount || !usesCustomData[stream] || count <= 0)
        return;
    const size_t n = size_t(count) < GetParticleCount() ? size_t(count) : GetParticleCount();
    for (size_t i = 0; i < n; ++i)
        for (int c = 0; c < 4; ++c)
            vectors[i][c] = customData[stream][c][i];
}

// The index is not checked and must be below the particle count.
void ParticleWorldPositionAndVelocity(Vector3f& position, Vector3f& velocity, const ParticleSystemMainState& mainState,
    const ParticleSystemRuntimeState& runtimeState, const ParticleSystemParticles& particles, size_t index)
{
    position = Vector3f(particles.position[0][index], particles.position[1][index], particles.position[2][index]);
    velocity = Vector3f(particles.velocity[0][index] + particles.animatedVelocity[0][index],
        particles.velocity[1][index] + particles.animatedVelocity[1][index], particles.velocity[2][index] + particles.animatedVelocity[2][index]);
    // In world simulation the arrays already hold world values, and the matrix would apply the
    // system's transform a second time.
    if (LoadMainSetting(mainState.moveWithTransform) == kParticleSimulationSpaceWorld)
        return;
    position = runtimeState.localToWorld.MultiplyPoint3(position);
    velocity = runtimeState.localToWorld.MultiplyVector3(velocity);
}
