/*
 * Emits legacy particles and drives their update each frame. Active emitters sit in an intrusive
 * list; the global update walks it and has each one emit, then hands the particles to the
 * animator, collider and renderer on the same game object through a table of callbacks. Timed
 * emission turns a random rate into a whole count, and both it and script emission append through
 * one routine that works out the starting velocity. Current and previous emitter positions are
 * shared by these paths, and their difference gives new particles part of the emitter's motion.
 * Scripts can also read, replace or add particles directly, with angles in degrees outside and
 * radians inside.
 */
#include "Modules/ParticlesLegacy/ParticleEmitter.h"

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialization/MathSerializeTraits.h"
#include "Runtime/Serialization/PPtrRemapTransfer.h"
#include "Runtime/Serialization/StreamReadTransfer.h"
#include "Runtime/Serialization/StreamWriteTransfer.h"
#include "Runtime/Serialization/TypeTreeBuildTransfer.h"
#include "Runtime/Serialization/TypeTreeReadTransfer.h"
#include "Runtime/Settings/CallbackLists.h"
#include "Runtime/Utilities/Format.h"

#include <cstring>
#include <type_traits>

namespace
{
// The list's sentinel: joining links after it (the front), the update walks from its previous
// (the back, the oldest member) towards it.
ParticleEmitterListNode s_ActiveEmitters = {&s_ActiveEmitters, &s_ActiveEmitters, nullptr};

// Runs after a scene load, so each scene starts from the same point of the shared random sequence.
void ReseedParticleEmitterRandom() { GetParticleEmitterRandom().Seed(kParticleEmitterRandomSeed); }

// The variable exists for its initializer, which registers the class size and the init and cleanup
// callbacks during static initialization.
const bool s_ParticleEmitterFunctions = SetEngineClassFunctions(kTypeRecordParticleEmitter, nullptr, sizeof(ParticleEmitter),
    ParticleEmitter::InitializeClass, nullptr, ParticleEmitter::CleanupClass);

// Returns null for a component without a game object; callers then fall back to the origin and to
// no rotation.
Transform* TransformOf(const Component& component)
{
    GameObject* gameObject = component.GetGameObjectPtr();
    return gameObject != nullptr ? gameObject->GetTransform() : nullptr;
}

// Truncation to a count that is sound for every float: negative and not-a-number give 0 (stored
// settings may hold anything), values beyond the 32-bit range the largest count.
uint32_t TruncateToCount(float value)
{
    // Written as a negated comparison so that NaN, for which every comparison is false, also ends
    // up here.
    if (!(value >= 1.0f))
        return 0;
    // 4294967040 is the largest float below 2^32. Converting a float of 2^32 or more to uint32_t
    // is undefined, so the conversion is kept to smaller values.
    return value < 4294967040.0f ? uint32_t(value) : 0xFFFFFFFFu;
}

Component* CompanionOf(const Component& component, const TypeRecord& type)
{
    GameObject* gameObject = component.GetGameObjectPtr();
    return gameObject != nullptr ? gameObject->GetComponentOfType(&type) : nullptr;
}
} // namespace

// One table for the whole program, created on first use. The emitter's update tests each entry for
// null before calling it, so an unset callback just skips that step.
LegacyParticleCompanions& GetLegacyParticleCompanions()
{
    static LegacyParticleCompanions companions;
    return companions;
}

// Without a time manager the step is 0, which makes the global update return early.
float GetLegacyFrameDeltaTime()
{
    const TimeManager* time = GetTimeManagerIfPresent();
    return time != nullptr ? time->GetDeltaTime() : 0.0f;
}

// A step of 0.02 gives 50. Steps of 0.00001 or less give 1, which avoids dividing by zero or
// turning a tiny step into a huge emitter velocity.
float LegacyInverseDeltaTime(float deltaTime) { return deltaTime > 0.00001f ? 1.0f / deltaTime : 1.0f; }

ParticleEmitter::ParticleEmitter(MemLabel label)
    : Component(label)
    , minSize(0.1f)
    , maxSize(0.1f)
    , minEnergy(3.0f)
    , maxEnergy(3.0f)
    , minEmission(50.0f)
    , maxEmission(50.0f)
    , worldVelocity(0, 0, 0)
    , localVelocity(0, 0, 0)
    , rndVelocity(0, 0, 0)
    , emitterVelocityScale(0.05f)
    , tangentVelocity(0, 0, 0)
    , angularVelocity(0.0f)
    , rndAngularVelocity(0.0f)
    , rndRotation(false)
    , useWorldSpace(true)
    , oneShot(false)
    , m_EmitterPosition(0, 0, 0)
    , m_PreviousEmitterPosition(0, 0, 0)
    , m_Particles(MakeLegacyParticleArray())
    , m_Enabled(true)
    , m_Emit(true)
    , m_NeedsPositionReset(true)
    , m_EmissionAccumulator(0.0f)
{
    // The global update gets from a list node back to its emitter through this pointer. The
    // emitter joins the list later, once its game object is active.
    m_ListNode.owner = this;
}

ParticleEmitter::~ParticleEmitter()
{
    // The node is a member of the emitter, so it must leave the list before its memory goes, or
    // its neighbours would point at freed memory.
    m_ListNode.Unlink();
}

const TypeRecord* ParticleEmitter::GetTypeRecord() { return &kTypeRecordParticleEmitter; }

void ParticleEmitter::InitializeClass()
{
    // The check keeps a repeated initialization from registering the reseed twice.
    FixedCallbackList<>& loaded = GetEngineEventCallbacks().didLoadScene;
    if (!loaded.IsRegistered(ReseedParticleEmitterRandom))
        loaded.Register(ReseedParticleEmitterRandom);
}

void ParticleEmitter::CleanupClass()
{
    GetEngineEventCallbacks().didLoadScene.Unregister(ReseedParticleEmitterRandom);
}

template<typename TransferFunction>
void ParticleEmitter::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(kParticleEmitterVersion);
    Component::Transfer(transfer);
    transfer.Transfer(m_Enabled, "m_Enabled", kHideInEditorMask);
    transfer.Transfer(m_Emit, "m_Emit", kAlignBytesFlag);
    transfer.Align();
    transfer.Transfer(minSize, "minSize");
    transfer.Transfer(maxSize, "maxSize");
    transfer.Transfer(minEnergy, "minEnergy");
    transfer.Transfer(maxEnergy, "maxEnergy");
    transfer.Transfer(minEmission, "minEmission");
    transfer.Transfer(maxEmission, "maxEmission");
    transfer.Transfer(worldVelocity, "worldVelocity");
    transfer.Transfer(localVelocity, "localVelocity");
    transfer.Transfer(rndVelocity, "rndVelocity");
    transfer.Transfer(emitterVelocityScale, "emitterVelocityScale");
    if constexpr (std::is_same_v<TransferFunction, TypeTreeReadTransfer>)
    {
        // Version 1 data holds this scale 40 times larger, so a stored 2 becomes 0.05, the present
        // default. Only the type tree reader makes the conversion.
        if (transfer.IsStoredVersion(1))
            emitterVelocityScale /= 40.0f;
    }
    transfer.Transfer(tangentVelocity, "tangentVelocity");
    transfer.Transfer(angularVelocity, "angularVelocity");
    transfer.Transfer(rndAngularVelocity, "rndAngularVelocity");
    transfer.Transfer(rndRotation, "rndRotation");
    transfer.Transfer(useWorldSpace, "Simulate in Worldspace?");
    transfer.Transfer(oneShot, "m_OneShot");
}

template void ParticleEmitter::Transfer(StreamWriteTransfer& transfer);
template void ParticleEmitter::Transfer(StreamReadTransfer& transfer);
template void ParticleEmitter::Transfer(PPtrRemapTransfer& transfer);
template void ParticleEmitter::Transfer(TypeTreeBuildTransfer& transfer);
template void ParticleEmitter::Transfer(TypeTreeReadTransfer& transfer);

IMPLEMENT_OBJECT_SERIALIZE(ParticleEmitter)

bool ParticleEmitter::IsGameObjectActive() const
{
    GameObject* gameObject = GetGameObjectPtr();
    return gameObject != nullptr && gameObject->IsActive();
}

// The position reset keeps the first emission from seeing a jump from the position held before
// loading. A one-shot drops its particles because it bursts only when its array is empty.
void ParticleEmitter::OnLoaded()
{
    Component::OnLoaded();
    if (IsGameObjectActive())
        ResetEmitterPosition();
    if (oneShot)
        m_Particles.resize_uninitialized(0);
    UpdateActiveListMembership(IsGameObjectActive());
}

void ParticleEmitter::Deactivate(int deactivationMode)
{
    Component::Deactivate(deactivationMode);
    // Autodestruct is judged from this info, so a reactivated emitter starts as one that has not
    // emitted yet.
    m_Info.hadEverEmitted = false;
    m_ListNode.Unlink();
}

// Safe to repeat: it acts only when the wanted state differs from the present one. After A and
// then B join, the order from the sentinel is B, A, so the update, which walks backwards, runs A
// first.
void ParticleEmitter::UpdateActiveListMembership(bool active)
{
    if (active && !m_ListNode.IsLinked())
    {
        m_ListNode.previous = &s_ActiveEmitters;
        m_ListNode.next = s_ActiveEmitters.next;
        // The old front node is reached through the sentinel's `next`, so this must come before
        // that link is overwritten.
        s_ActiveEmitters.next->previous = &m_ListNode;
        s_ActiveEmitters.next = &m_ListNode;
    }
    else if (!active && m_ListNode.IsLinked())
        m_ListNode.Unlink();
}

// Making both positions equal cancels any emitter motion for the next velocity calculation.
// Local-space emitters use the origin because their particles are held relative to the emitter.
void ParticleEmitter::ResetEmitterPosition()
{
    Transform* transform = TransformOf(*this);
    m_EmitterPosition = useWorldSpace && transform != nullptr ? transform->GetPosition() : Vector3f(0, 0, 0);
    m_PreviousEmitterPosition = m_EmitterPosition;
}

// Switching off leaves the emitter in the list, since membership depends on the game object, so
// particles already alive go on ageing and moving. Switching on resets the position, as it was not
// tracked meanwhile and the distance covered would count as one step's motion.
void ParticleEmitter::SetEmit(bool emit)
{
    if (emit == m_Emit)
        return;
    m_Emit = emit;
    UpdateActiveListMembership(IsGameObjectActive());
    if (emit)
        ResetEmitterPosition();
}

void ParticleEmitter::ClearParticles()
{
    m_Particles.resize_uninitialized(0);
    UpdateActiveListMembership(IsGameObjectActive());
}

// Appends up to `count` particles, stopping at kMaxLegacyParticles, and has SetupParticles fill
// the slots from the old size on. `inverseDeltaTime` turns the emitter's last move into a
// velocity; 0 leaves that motion out.
void ParticleEmitter::EmitNow(uint32_t count, float inverseDeltaTime)
{
    if (count == 0)
        return;
    // Before the first emission the previous position may still be the constructor's origin. An
    // emitter placed at x = 100 would then, with a step of 0.02 and scale 0.05, throw its
    // particles at 100 * 50 * 0.05 = 250 units a second.
    if (m_NeedsPositionReset)
    {
        ResetEmitterPosition();
        m_NeedsPositionReset = false;
    }
    // In 64 bits: old + count must not wrap round to a smaller array.
    const uint32_t old = uint32_t(m_Particles.size());
    const uint64_t wanted = uint64_t(old) + count;
    const uint32_t next = wanted < kMaxLegacyParticles ? uint32_t(wanted) : kMaxLegacyParticles;
    if (next <= old)
        return;
    LegacyParticle zero;
    std::memset(&zero, 0, sizeof(zero));
    m_Particles.resize_initialized(next, zero);

    Matrix3x3f rotation;
    Vector3f velocity;
    Transform* transform = TransformOf(*this);
    if (useWorldSpace)
    {
        m_EmitterPosition = transform != nullptr ? transform->GetPosition() : Vector3f(0, 0, 0);
        if (transform != nullptr)
            QuaternionToMatrix3x3(transform->GetRotation(), rotation);
        else
            rotation.SetIdentity();
        // Local velocity is turned into world space and the emitter's own motion added: a move of
        // 0.1 in a step of 0.02 is 5 units a second, of which the default scale passes on 0.25.
        velocity = rotation.MultiplyVector3(localVelocity) + worldVelocity
            + (m_EmitterPosition - m_PreviousEmitterPosition) * inverseDeltaTime * emitterVelocityScale;
    }
    else
    {
        rotation.SetIdentity();
        // Particles are kept in the emitter's space here, so the world velocity is the one
        // converted, and emitter motion adds nothing.
        velocity = localVelocity + (transform != nullptr ? transform->InverseTransformDirection(worldVelocity) : worldVelocity);
    }
    SetupParticles(m_Particles, velocity, rotation, old);
}

// The reset comes before the count check, so even a call with 0 or a negative count moves the
// stored positions. The room is computed in signed 64 bits so that it cannot wrap, and the inverse
// step of 0 keeps emitter motion out of the velocity.
void ParticleEmitter::EmitFromScript(int32_t count)
{
    ResetEmitterPosition();
    if (count <= 0)
        return;
    const int64_t room = int64_t(kMaxLegacyParticles) - int64_t(m_Particles.size());
    const int64_t clamped = int64_t(count) < room ? int64_t(count) : room;
    if (clamped > 0)
        EmitNow(uint32_t(clamped), 0.0f);
}

void ParticleEmitter::TimedEmit(float deltaTime)
{
    const float kJustBelowOne = 0.99999994f;
    uint32_t cap;
    // A one-shot needs room for one burst, rounded to nearest. A continuous emitter needs about
    // rate times lifetime, rounded up so that a product of 0.3 still gets one slot. Limiting to
    // kMaxLegacyParticles first bounds the reservation.
    if (oneShot)
        cap = TruncateToCount((maxEmission > float(kMaxLegacyParticles) ? float(kMaxLegacyParticles) : maxEmission) + 0.5f);
    else
    {
        const float product = maxEmission * maxEnergy;
        cap = TruncateToCount((product > float(kMaxLegacyParticles) ? float(kMaxLegacyParticles) : product) + kJustBelowOne);
    }
    if (cap > m_Particles.capacity())
        m_Particles.reserve(cap);

    // One number is drawn on every call, even if nothing is emitted, so the draw moves the shared
    // sequence for all emitters. An r of 0 gives maxEmission and 1 gives minEmission.
    const float r = GetParticleEmitterRandom().NextFloat();
    float rate = minEmission * r + maxEmission * (1.0f - r);
    if (rate > float(cap))
        rate = float(cap);

    uint32_t n;
    // A one-shot emits its whole burst at once, and only into an empty array.
    if (oneShot)
        n = m_Particles.empty() ? TruncateToCount(rate + 0.5f) : 0u;
    else
    {
        // The fraction is carried over so that low rates are not lost to truncation. At 50 a
        // second and a step of 0.25 the sum is 12.5: 12 are emitted and 0.5 is kept, so the next
        // step emits 13.
        const float a = rate * deltaTime + m_EmissionAccumulator;
        n = TruncateToCount(a);
        m_EmissionAccumulator = a - float(n);
    }
    // Staying within the capacity means the append does not reallocate. Particles cut off here are
    // dropped, not carried over, because the accumulator has already given them up.
    const uint32_t room = uint32_t(m_Particles.capacity() - m_Particles.size());
    if (n > room)
        n = room;

    // Done even when nothing is emitted, so that the two positions are one step apart whenever
    // particles do appear. It must come before EmitNow, which takes the difference.
    if (useWorldSpace)
    {
        m_PreviousEmitterPosition = m_EmitterPosition;
        Transform* transform = TransformOf(*this);
        m_EmitterPosition = transform != nullptr ? transform->GetPosition() : Vector3f(0, 0, 0);
    }
    else
        m_EmitterPosition = m_PreviousEmitterPosition = Vector3f(0, 0, 0);

    if (n > 0)
        EmitNow(n, LegacyInverseDeltaTime(deltaTime));
}

// Picks a lifetime between the two limits, kept within 0 and 1e20. The added deltaTime makes up
// for the animator's ageing in the same update: with a lifetime of 0 and a step of 0.02 the
// particle starts at 0.021 and still has 0.001 left afterwards.
void ParticleEmitter::InitParticleEnergy(LegacyRandom& random, LegacyParticle& particle, float deltaTime) const
{
    const float r = random.NextFloat();
    float e = minEnergy * r + maxEnergy * (1.0f - r);
    if (e < 0.0f)
        e = 0.0f;
    if (e > 1e20f)
        e = 1e20f;
    particle.startEnergy = e;
    particle.energy = e + deltaTime + 0.001f;
}

// The order matters: new particles are emitted first so that the animator ages and moves them in
// the same update, and the collider and renderer then work on the result.
void ParticleEmitter::UpdateParticleSystem(float deltaTime)
{
    GameObject* gameObject = GetGameObjectPtr();
    if (gameObject == nullptr || !gameObject->IsActive() || !m_Enabled)
        return;
    // The bound starts from the emitter's own maximum each time, so growth applied by the animator
    // in earlier frames does not pile up.
    m_Info.maxEmitterParticleSize = m_Info.maxParticleSize = maxSize;
    m_Info.maxEnergy = maxEnergy < 0.0f ? 0.0f : (maxEnergy > 1e20f ? 1e20f : maxEnergy);
    m_Info.useWorldSpace = useWorldSpace;
    if (m_Emit)
        m_Info.hadEverEmitted = true;
    m_Info.isEmitting = m_Emit;

    const LegacyParticleCompanions& companions = GetLegacyParticleCompanions();
    Component* animator = CompanionOf(*this, kTypeRecordParticleAnimator);
    if (m_Emit)
    {
        // A one-shot whose particles are gone would otherwise burst again on its empty array
        // before the animator, called below, could schedule the destroy.
        const bool finished = animator != nullptr && oneShot && m_Particles.empty() && companions.shouldAutodestruct != nullptr
            && companions.shouldAutodestruct(*animator, m_Info);
        if (!finished)
            TimedEmit(deltaTime);
    }
    if (animator != nullptr && companions.updateAnimator != nullptr)
        companions.updateAnimator(*animator, m_Particles, m_Info, deltaTime);
    if (Component* collider = CompanionOf(*this, kTypeRecordWorldParticleCollider); collider != nullptr && companions.updateCollider != nullptr)
        companions.updateCollider(*collider, *this, deltaTime);
    if (Component* renderer = CompanionOf(*this, kTypeRecordParticleRenderer); renderer != nullptr && companions.updateRenderer != nullptr)
        companions.updateRenderer(*renderer);
}

// Does nothing outside play mode or for steps under 0.0001, so a paused game neither emits nor
// ages particles.
void UpdateAllParticleEmitters()
{
    const float deltaTime = GetLegacyFrameDeltaTime();
    if (!IsInPlayMode() || deltaTime < 0.0001f)
        return;
    // The next link is taken first: an emitter may leave the list during its own update.
    for (ParticleEmitterListNode* node = s_ActiveEmitters.previous; node != &s_ActiveEmitters;)
    {
        ParticleEmitterListNode* next = node->previous;
        node->owner->UpdateParticleSystem(deltaTime);
        node = next;
    }
}

uint32_t GetActiveParticleEmitterCount()
{
    uint32_t count = 0;
    for (ParticleEmitterListNode* node = s_ActiveEmitters.next; node != &s_ActiveEmitters; node = node->next)
        ++count;
    return count;
}

// Copies a range out and converts angles to degrees. A range outside the array logs an error and
// leaves `destination` untouched.
void ParticleEmitter::ReadParticles(ManagedLegacyParticle* destination, int32_t first, int32_t count) const
{
    // The sum is made in 64 bits, as a first of 1 with the largest int32 count would overflow and
    // could pass the test.
    if (first < 0 || count < 0 || int64_t(first) + count > int64_t(m_Particles.size()))
    {
        ErrorString(kLegacyReadOutOfBoundsMessage);
        return;
    }
    for (int32_t i = 0; i < count; ++i)
    {
        const LegacyParticle& p = m_Particles[size_t(first + i)];
        ManagedLegacyParticle& out = destination[i];
        out.position = p.position;
        out.velocity = p.velocity;
        out.size = p.size;
        out.rotation = LegacyRadiansToDegrees(p.rotation);
        out.angularVelocity = LegacyRadiansToDegrees(p.angularVelocity);
        out.energy = p.energy;
        out.startEnergy = p.startEnergy;
        out.color = LegacyColorToFloats(p.color);
    }
}

// Replaces all particles and drops those without positive energy. A negative count clears the
// array, and one above the limit is cut after an error is logged.
void ParticleEmitter::WriteParticles(const ManagedLegacyParticle* source, int32_t count)
{
    if (count < 0)
        count = 0;
    if (uint32_t(count) > kMaxLegacyParticles)
    {
        ErrorString(Format(kLegacyAssignTooManyFormat, int(kMaxLegacyParticles)).c_str());
        count = int32_t(kMaxLegacyParticles);
    }
    m_Info.bounds = EmptyLegacyParticleBounds();
    LegacyParticle zero;
    std::memset(&zero, 0, sizeof(zero));
    m_Particles.resize_initialized(size_t(count), zero);
    size_t w = 0;
    for (int32_t i = 0; i < count; ++i)
    {
        const ManagedLegacyParticle& in = source[i];
        LegacyParticle& p = m_Particles[w];
        p.position = in.position;
        GrowLegacyParticleBounds(m_Info.bounds, in.position);
        p.velocity = in.velocity;
        p.size = in.size;
        p.rotation = LegacyDegreesToRadians(in.rotation);
        p.angularVelocity = LegacyDegreesToRadians(in.angularVelocity);
        p.energy = in.energy;
        // Keeps the starting energy at least as large as the remaining energy, so the remaining
        // share of life is not above 1.
        p.startEnergy = in.energy > in.startEnergy ? in.energy : in.startEnergy;
        p.color = LegacyColorToBytes(in.color);
        // A dead particle does not advance the write index, so the next one overwrites its slot.
        // Energies 1, 0, 2 go to slots 0, 1 and 1, and the final resize keeps two.
        if (in.energy > 0.0f)
            ++w;
    }
    m_Particles.resize_uninitialized(w);
}

// Adds one particle exactly as given, without random spread or emitter motion. When the array is
// at its limit the call is ignored without an error.
void ParticleEmitter::EmitParticle(const Vector3f& position, const Vector3f& velocity, float size, float energy, ColorRGBA32 color, float rotationDegrees, float angularVelocityDegrees)
{
    if (m_Particles.size() >= kMaxLegacyParticles)
        return;
    LegacyParticle p;
    p.position = position;
    p.velocity = velocity;
    p.size = size;
    p.rotation = LegacyDegreesToRadians(rotationDegrees);
    p.angularVelocity = LegacyDegreesToRadians(angularVelocityDegrees);
    p.energy = energy;
    p.startEnergy = energy;
    p.color = color;
    m_Particles.push_back(p);
    // The bounds are widened to take in the new particle at once, before the next animator update.
    GrowLegacyParticleBounds(m_Info.bounds, position);
    // Makes sure an active emitter is in the list, so that the particle gets updated.
    UpdateActiveListMembership(IsGameObjectActive());
}
