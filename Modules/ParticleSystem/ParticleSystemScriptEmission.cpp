// The particles scripts add and overwrite: an emission count through the normal emission path,
// one particle as given, particles from the initial settings with overrides, and a whole new set
// of particles. All but the count make the system non-procedural.
#include "Modules/ParticleSystem/ParticleSystem.h"

#include "Modules/ParticleSystem/EmitParameters.h"
#include "Modules/ParticleSystem/ManagedParticle.h"
#include "Modules/ParticleSystem/ParticleSystemMainState.h"
#include "Modules/ParticleSystem/ParticleSystemModules.h"
#include "Modules/ParticleSystem/ParticleSystemParticles.h"
#include "Modules/ParticleSystem/ParticleSystemPrivate.h"
#include "Modules/ParticleSystem/ParticleSystemRenderer.h"
#include "Modules/ParticleSystem/ParticleSystemRuntimeState.h"
#include "Modules/ParticleSystem/ParticleSystemUpdateData.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Scene/Transform.h"

namespace
{
// Rounds up to a whole group of four: 0 stays 0, 5 becomes 8, 8 stays 8.
inline size_t RoundUp4(size_t value)
{
    return (value + 3) & ~size_t(3);
}

// Rounds up to a multiple of 32, so 33 becomes 64.
inline size_t RoundUp32(size_t value)
{
    return (value + 31) & ~size_t(31);
}

// The remaining lifetime no longer than the start lifetime; the largest start size kept for the
// bounds.
void ClampRecord(ManagedParticle& record, ParticleSystemRuntimeState& state)
{
    if (record.remainingLifetime > record.startLifetime)
        record.remainingLifetime = record.startLifetime;
    // The value just grows here, by the largest of the three axes; Init of the runtime state sets
    // it back to zero.
    for (int c = 0; c < 3; ++c)
        state.maxScriptSize = record.startSize[c] > state.maxScriptSize ? record.startSize[c] : state.maxScriptSize;
}

// The arrays a record's values need, with the flags that keep the 3D arrays in use.
void ApplyStreamRules(const ManagedParticle& record, ParticleSystemParticles& particles, ParticleSystemRuntimeState& state)
{
    const Vector3f& spin = record.angularVelocity;
    if (spin.x != 0.0f || spin.y != 0.0f || spin.z != 0.0f)
        particles.EnableAngularVelocity();
    // A turn about z alone fits the single-axis arrays. A rotation of (0, 0, 45) leaves them as
    // they are, while any x or y part, in the angle or in the spin, needs all three axes.
    if (record.rotation.x != 0.0f || record.rotation.y != 0.0f || spin.x != 0.0f || spin.y != 0.0f)
    {
        particles.Enable3DRotation();
        state.scriptSet3DRotation = true;
    }
    if (record.startSize.x != record.startSize.y || record.startSize.x != record.startSize.z)
    {
        particles.Enable3DSize();
        state.scriptSet3DSize = true;
    }
    const Vector3f& axis = record.axisOfRotation;
    if (axis.x != 0.0f || axis.y != 0.0f || axis.z != 0.0f)
        particles.EnableAxisOfRotation();
}

// A record for an emission outside the frame's update: the frame values of now.
void PrepareScriptEmission(ParticleSystemUpdateData& data, ParticleSystem& system)
{
    // Init has to come before the frame values are filled in. The streams are marked as prepared
    // because both callers run EnsureParticleStreams before they get here.
    data.Init(system);
    FillParticleFrameValues(data, system);
    data.streamsPrepared = true;
}

// The emitter's matrices and scales, kept across an emission that reads them fresh.
struct SavedEmitter
{
    explicit SavedEmitter(const ParticleSystemRuntimeState& state)
        : localToWorld(state.localToWorld), worldToLocal(state.worldToLocal), emitterToSimulation(state.emitterToSimulation),
          simulationLocalToWorld(state.simulationLocalToWorld), rotationMatrix(state.rotationMatrix), shapeScale(state.shapeScale),
          emitterScale(state.emitterScale)
    {
        for (int i = 0; i < 4; ++i)
            emitterRotation[i] = state.emitterRotation[i];
    }
    void Restore(ParticleSystemRuntimeState& state) const
    {
        state.localToWorld = localToWorld;
        state.worldToLocal = worldToLocal;
        state.emitterToSimulation = emitterToSimulation;
        state.simulationLocalToWorld = simulationLocalToWorld;
        state.rotationMatrix = rotationMatrix;
        state.shapeScale = shapeScale;
        state.emitterScale = emitterScale;
        for (int i = 0; i < 4; ++i)
            state.emitterRotation[i] = emitterRotation[i];
    }

    Matrix4x4f localToWorld;
    Matrix4x4f worldToLocal;
    Matrix4x4f emitterToSimulation;
    Matrix4x4f simulationLocalToWorld;
    Matrix3x3f rotationMatrix;
    Vector3f shapeScale;
    Vector3f emitterScale;
    float emitterRotation[4];
};
} // namespace

// Emits through EmitParticles with a step and spread of zero, so the new particles are born at age
// zero at the emitter's present place. The emitter's transform is refreshed for this and put back
// afterwards.
void ParticleSystem::EmitCount(int count)
{
    if (count <= 0)
        return;
    StartAsSubEmitter();
    CaptureRendererSettings();
    EnsureParticleStreams();
    // Must be taken before the transform update below overwrites the values. Restoring them lets
    // the next frame's update find the emitter state it left.
    const SavedEmitter saved(*m_State);
    if (Transform* transform = GetTransform())
        UpdateEmitterTransform(*transform, false);
    // Needs the world-to-local matrix just refreshed. The mesh data is held until after the
    // emission and released further down.
    if (m_Modules->shape.GetEnabled())
        m_Modules->shape.PrepareMeshForEmission(m_State->worldToLocal);
    ParticleSystemUpdateData data;
    PrepareScriptEmission(data, *this);
    const size_t before = m_Particles->GetParticleCount();
    EmitParticles(data, *m_Particles, m_State->playbackTime, 0.0f, 0, uint32_t(count), 0.0f);
    // When sizes are needed every step, the emission has already computed them. Otherwise they are
    // computed here from the start of the group that held the old end: with 6 old particles from
    // slot 4, because new ones also moved into slots 6 and 7.
    if (!NeedsSizeEveryStep())
        UpdateSizeModules(data, *m_Particles, before & ~size_t(3), m_Particles->GetParticleCount());
    saved.Restore(*m_State);
    m_Modules->shape.ReleaseMeshData();
    data.Release();
}

// Writes one record directly behind the live particles, without the shape and the initial module.
// The values stay as given except for the clamped lifetime and the initial velocity set below.
void ParticleSystem::EmitParticle(const ManagedParticle& source)
{
    m_State->proceduralInvalidated = true;
    ManagedParticle record = source;
    ClampRecord(record, *m_State);
    // Tested after the clamp, so a start lifetime of zero or less is caught too. No slot has been
    // taken at this point.
    if (record.remainingLifetime <= 0.0f)
        return;
    StartAsSubEmitter();
    ApplyStreamRules(record, *m_Particles, *m_State);
    size_t requested = 1;
    size_t oldCount = 0;
    const size_t n = m_Particles->GetParticleCount();
    PrepareEmissionSlots(requested, oldCount);
    // No room: the preparation may have changed the count, so the old one is put back.
    if (requested == 0)
    {
        m_Particles->Resize(oldCount);
        return;
    }
    record.initialVelocity = m_MainState->moveWithTransform == kParticleSimulationSpaceWorld ? m_State->emitterVelocity : Vector3f(0.0f, 0.0f, 0.0f);
    // At the end of the live particles (not at the next group's start, which would leave a gap of
    // unset particles inside the count); copies fill the rest of its group.
    m_Particles->CopyFromScriptParticles(&record, 1, int(n));
    // With 5 live particles the record goes to slot 5, copies fill 6 and 7, and the count becomes
    // 6. The limit keeps the copies inside the slots that were prepared.
    const size_t groupEnd = RoundUp4(n + 1) < m_Particles->GetParticleCount() ? RoundUp4(n + 1) : m_Particles->GetParticleCount();
    for (size_t p = n + 1; p < groupEnd; ++p)
        m_Particles->CopyParticle(p, n);
    m_Particles->Resize(n + 1);
    // A playing system gets its bounds from the frame's update; one that is not playing would keep
    // the old bounds without this call.
    if (!IsPlayingQuery())
        UpdateBounds();
}

// Fills records from the parameters, lets the initial module complete them, writes them to a new
// group and then applies shape, speed, lights and sizes there. The gap behind the old particles is
// closed last.
void ParticleSystem::EmitWithParams(const EmitParameters& parameters, int count)
{
    m_State->proceduralInvalidated = true;
    if (count <= 0)
        return;
    StartAsSubEmitter();
    CaptureRendererSettings();
    EnsureParticleStreams();
    ApplyStreamRules(parameters.particle, *m_Particles, *m_State);
    size_t emitted = size_t(count);
    size_t oldCount = 0;
    const size_t first = PrepareEmissionSlots(emitted, oldCount);
    if (emitted == 0)
    {
        m_Particles->Resize(oldCount);
        return;
    }
    dynamic_array<ManagedParticle> records(kMemTempAlloc);
    // Room for whole groups of four, so 6 particles get 8 records. If the array did not reach that
    // size, the old count is restored and nothing is emitted.
    records.resize_uninitialized(RoundUp4(emitted));
    if (records.size() != RoundUp4(emitted))
    {
        m_Particles->Resize(oldCount);
        return;
    }
    // The array was left uninitialized, so the padding records past the emitted count get values
    // too.
    for (ManagedParticle& record : records)
    {
        record = parameters.particle;
        record.initialVelocity = Vector3f(0.0f, 0.0f, 0.0f);
    }
    // New particles of a local-space system stay in the emitter's own frame; the other spaces need
    // the matrix into the simulation frame.
    const Matrix4x4f matrix = m_MainState->moveWithTransform == kParticleSimulationSpaceLocal ? Matrix4x4f::identity : m_State->emitterToSimulation;
    const float normalizedTime = m_State->playbackTime / m_MainState->lengthInSec;
    m_Modules->initial.FillEmitRecords(*m_Particles, records.data(), emitted, parameters, matrix, normalizedTime);
    for (size_t i = 0; i < emitted; ++i)
        ClampRecord(records[i], *m_State);
    m_Particles->CopyFromScriptParticles(records.data(), int(emitted), int(first));
    const size_t end = first + emitted;
    // With 6 particles from slot 8, end is 14 and slots 14 and 15 become copies of 13, so that
    // steps working on whole groups read set values.
    const size_t groupEnd = RoundUp4(end) < m_Particles->GetParticleCount() ? RoundUp4(end) : m_Particles->GetParticleCount();
    for (size_t p = end; p < groupEnd; ++p)
        m_Particles->CopyParticle(p, end - 1);
    // The shape places the new particles when no position was given or when asked to (from a
    // stream seeded from randomSeed); a given velocity stays what was given.
    ParticleSystemUpdateData data;
    PrepareScriptEmission(data, *this);
    const float times[4] = {normalizedTime, normalizedTime, normalizedTime, normalizedTime};
    ApplyStartSpeedAndInheritVelocity(data, *m_Particles, first, m_State->emitterVelocity, times, parameters.hasVelocity == 0, true);
    if (m_Modules->lights.GetEnabled())
        m_Modules->lights.SelectParticles(*m_Particles, first, emitted);
    // Runs while the new particles still lie together from first to end; closing the gap below may
    // move some of them to lower slots.
    UpdateSizeModules(data, *m_Particles, first, end);
    CloseEmissionGap(*m_Particles, first, oldCount, emitted);
    if (!IsPlayingQuery())
        UpdateBounds();
    data.Release();
}

// Replaces the whole set. The records are copied and clamped, the arrays they need are switched
// on, and then they are written from slot 0. A count of zero or less empties the system.
void ParticleSystem::SetParticles(const ManagedParticle* source, int count)
{
    m_State->proceduralInvalidated = true;
    const size_t total = count > 0 ? size_t(count) : 0;
    dynamic_array<ManagedParticle> records(kMemTempAlloc);
    if (total != 0)
    {
        // Works on a copy because clamping changes the records. With no particles the source is
        // not read.
        records.assign(source, source + total);
        if (records.size() != total)
            return;
    }
    // Each record passes through here before one is stored, so the size kept for the bounds covers
    // the whole set.
    for (ManagedParticle& record : records)
        ClampRecord(record, *m_State);
    for (const ManagedParticle& record : records)
    {
        if (m_State->scriptSet3DRotation && m_State->scriptSet3DSize)
            break;
        ApplyStreamRules(record, *m_Particles, *m_State);
    }
    m_Particles->EnableAxisOfRotation();
    if (m_Particles->emitAccumulatorCount < 2)
        m_Particles->SetEmitAccumulatorCount(2);
    m_Particles->Reserve(RoundUp32(total));
    m_Particles->Resize(total);
    if (total != 0)
        m_Particles->CopyFromScriptParticles(records.data(), int(total), 0);
    // Particles whose lifetime is already over go at once.
    size_t live = total;
    // The last live particle replaces an expired one and its slot is looked at again, since the
    // one moved in may have expired too. KillParticle is not used, so no death sub-emitters fire
    // for these.
    for (size_t p = 0; p < live;)
    {
        if (m_Particles->agePercent[p] > 100.0f)
        {
            --live;
            if (p != live)
                m_Particles->CopyParticle(p, live);
        }
        else
            ++p;
    }
    m_Particles->Resize(live);
    UpdateBounds();
    // The renderer has to learn of particles that did not come from an update: it needs a current
    // transform, new bounds and its place in the scene.
    if (ParticleSystemRenderer* renderer = GetRenderer())
    {
        if (Transform* transform = GetTransform())
            UpdateEmitterTransform(*transform, false);
        renderer->QueueBoundsUpdate();
        renderer->SetSceneRegistration(true);
    }
}
