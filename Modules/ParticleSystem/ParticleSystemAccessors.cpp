// The accessors the bindings, the renderer and the modules use: clamped settings, curve scalars
// with their polynomial forms rebuilt, the playOnAwake of a connected hierarchy, the particles and
// trigger particles in script records, and the custom data streams. Callers finish the system's
// pending update first.
#include "Modules/ParticleSystem/ParticleSystem.h"

#include "Modules/ParticleSystem/ManagedParticle.h"
#include "Modules/ParticleSystem/ParticleSystemMainState.h"
#include "Modules/ParticleSystem/ParticleSystemModules.h"
#include "Modules/ParticleSystem/ParticleSystemParticles.h"
#include "Modules/ParticleSystem/ParticleSystemRuntimeState.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/Transform.h"

namespace
{
// The action value under which a trigger event's particle list is open to scripts.
// GetSafeTriggerParticlesSize reports 0 for an event set to another action.
constexpr int kTriggerCallbackAction = 2;

// The scalar set, the forms rebuilt, the flag bit their answer.
bool SetCurveScalar(MinMaxCurve& curve, float value)
{
    // The scalar has to be written before the rebuild, because the polynomial forms are derived
    // from it. In the other order they would still describe the old value.
    curve.scalar = value;
    // The answer is both stored in the curve's flag and returned, so a setter's caller learns
    // whether the polynomial forms can be used without asking the curve again.
    const bool usable = curve.BuildPolynomials();
    curve.SetPolynomialFormsUsable(usable);
    return usable;
}

inline int32_t ClampInt(int32_t value, int32_t lo, int32_t hi)
{
    return value < lo ? lo : (value > hi ? hi : value);
}

// Clamps to lo..hi and also turns NaN into lo, so a setting stored through it stays an ordinary
// number when the limits are.
inline float ClampFloat(float value, float lo, float hi)
{
    // Written as a negated >= on purpose: a comparison with NaN is false, so NaN takes this
    // branch. With value < lo it would pass both tests and be returned unchanged.
    if (!(value >= lo))
        return lo;
    return value > hi ? hi : value;
}

// Null stands for a missing transform, a transform without a game object and an object without a
// particle system alike, so the hierarchy walks below can pass a root's parent straight in.
ParticleSystem* ParticleSystemOf(Transform* transform)
{
    GameObject* gameObject = transform != nullptr ? transform->GetGameObjectPtr() : nullptr;
    return gameObject != nullptr ? static_cast<ParticleSystem*>(gameObject->GetComponentOfType(&kTypeRecordParticleSystem)) : nullptr;
}

// Maps an event number to the action chosen for it. An unknown number gives 0, which differs from
// kTriggerCallbackAction and so reads as no callback.
int32_t TriggerAction(const TriggerModule& trigger, int eventType)
{
    switch (eventType)
    {
        case 0: return trigger.inside;
        case 1: return trigger.outside;
        case 2: return trigger.enter;
        case 3: return trigger.exit;
        default: return 0;
    }
}
} // namespace

float ParticleSystem::GetStartDelay() const { return m_MainState->startDelay.scalar; }
void ParticleSystem::SetStartDelay(float value) { SetCurveScalar(m_MainState->startDelay, value); }

// Lifts both ends of the delay to at least 0, since SetStartDelay stores what it is given. The >=
// test also sends NaN to 0. The forms are rebuilt afterwards because both scalars may have
// changed.
void ParticleSystem::ClampStartDelay()
{
    MinMaxCurve& delay = m_MainState->startDelay;
    delay.scalar = delay.scalar >= 0.0f ? delay.scalar : 0.0f;
    delay.minScalar = delay.minScalar >= 0.0f ? delay.minScalar : 0.0f;
    delay.SetPolynomialFormsUsable(delay.BuildPolynomials());
}

float ParticleSystem::GetPlaybackSpeed() const { return m_MainState->simulationSpeed; }
// Limits the speed to 0..kMaxSimulationSpeed. A negative or NaN speed becomes 0, so time does not
// run backwards through this setting.
void ParticleSystem::SetPlaybackSpeed(float value) { m_MainState->simulationSpeed = ClampFloat(value, 0.0f, ParticleSystemMainState::kMaxSimulationSpeed); }
bool ParticleSystem::GetUseUnscaledTime() const { return m_MainState->useUnscaledTime; }
void ParticleSystem::SetUseUnscaledTime(bool value) { m_MainState->useUnscaledTime = value; }
bool ParticleSystem::GetLoop() const { return m_MainState->looping; }
void ParticleSystem::SetLoop(bool value) { m_MainState->looping = value; }
bool ParticleSystem::GetPrewarm() const { return m_MainState->prewarm; }
void ParticleSystem::SetPrewarm(bool value) { m_MainState->prewarm = value; }
bool ParticleSystem::GetPlayOnAwake() const { return m_MainState->playOnAwake; }
// Changes more than this system: the flag goes to the topmost connected system and from there
// down, so the whole connected hierarchy agrees whichever member was asked.
void ParticleSystem::SetPlayOnAwake(bool value) { SetPlayOnAwakeFromRoot(*this, value); }
int32_t ParticleSystem::GetSimulationSpace() const { return m_MainState->moveWithTransform; }
// Out-of-range values are pulled to the nearest end rather than refused: 5 is stored as 2 and -1
// as 0.
void ParticleSystem::SetSimulationSpace(int32_t value) { m_MainState->moveWithTransform = ClampInt(value, 0, 2); }
int32_t ParticleSystem::GetCustomSimulationSpace() const { return m_MainState->moveWithCustomTransform.GetInstanceID(); }
void ParticleSystem::SetCustomSimulationSpace(int32_t transformInstanceID) { m_MainState->moveWithCustomTransform.SetInstanceID(transformInstanceID); }
int32_t ParticleSystem::GetScalingMode() const { return m_MainState->scalingMode; }
void ParticleSystem::SetScalingMode(int32_t value) { m_MainState->scalingMode = ClampInt(value, 0, 2); }
bool ParticleSystem::GetUseRigidbodyForVelocity() const { return m_MainState->useRigidbodyForVelocity; }
void ParticleSystem::SetUseRigidbodyForVelocity(bool value) { m_MainState->useRigidbodyForVelocity = value; }
int32_t ParticleSystem::GetStopAction() const { return m_MainState->stopAction; }
void ParticleSystem::SetStopAction(int32_t value) { m_MainState->stopAction = ClampInt(value, 0, ParticleSystemMainState::kMaxStopAction); }
float ParticleSystem::GetTime() const { return m_State->playbackTime; }
void ParticleSystem::SetTime(float value) { m_State->playbackTime = value; }
float ParticleSystem::GetDuration() const { return m_MainState->lengthInSec; }

void ParticleSystem::SetDuration(float value)
{
    // The lower limit holds for NaN too, which ClampFloat turns into kMinLengthInSec.
    m_MainState->lengthInSec = ClampFloat(value, ParticleSystemMainState::kMinLengthInSec, ParticleSystemMainState::kMaxLengthInSec);
}

bool ParticleSystem::GetUseAutoRandomSeed() const { return m_MainState->autoRandomSeed; }
void ParticleSystem::SetUseAutoRandomSeed(bool value) { m_MainState->autoRandomSeed = value; }
uint32_t ParticleSystem::GetRandomSeed() const { return m_MainState->randomSeed; }

// Choosing a seed also switches automatic seeding off; with it left on, the system would still be
// marked as picking its own seed.
void ParticleSystem::SetRandomSeed(uint32_t value)
{
    m_MainState->randomSeed = value;
    m_MainState->autoRandomSeed = false;
}

int32_t ParticleSystem::GetMaxParticles() const { return m_Modules->initial.maxNumParticles; }
// Negative limits are stored as 0. Only the limit changes here; particles already alive are not
// touched by this call.
void ParticleSystem::SetMaxParticles(int32_t value) { m_Modules->initial.maxNumParticles = value > 0 ? value : 0; }

float ParticleSystem::GetStartSpeed() const { return m_Modules->initial.startSpeed.scalar; }

bool ParticleSystem::SetStartSpeed(float value)
{
    // Start speed, start lifetime and gravity modifier raise this flag before the curve changes;
    // the start size and start rotation setters leave it alone.
    m_State->proceduralInvalidated = true;
    return SetCurveScalar(m_Modules->initial.startSpeed, value);
}

float ParticleSystem::GetStartSize() const { return m_Modules->initial.startSize.scalar; }
bool ParticleSystem::SetStartSize(float value) { return SetCurveScalar(m_Modules->initial.startSize, value); }
ColorRGBAf ParticleSystem::GetStartColor() const { return m_Modules->initial.startColor.maxColor; }
void ParticleSystem::SetStartColor(const ColorRGBAf& value) { m_Modules->initial.startColor.maxColor = value; }
float ParticleSystem::GetStartRotation() const { return m_Modules->initial.startRotation.scalar; }
bool ParticleSystem::SetStartRotation(float value) { return SetCurveScalar(m_Modules->initial.startRotation, value); }

// The z angle lives in startRotation, the same curve GetStartRotation reads, so the flat and the
// three-axis accessors share it.
Vector3f ParticleSystem::GetStartRotation3D() const
{
    const InitialModule& initial = m_Modules->initial;
    return Vector3f(initial.startRotationX.scalar, initial.startRotationY.scalar, initial.startRotation.scalar);
}

// All three curves are rebuilt and each keeps its own usable flag, but the returned answer is that
// of the z curve alone.
bool ParticleSystem::SetStartRotation3D(const Vector3f& value)
{
    InitialModule& initial = m_Modules->initial;
    SetCurveScalar(initial.startRotationX, value.x);
    SetCurveScalar(initial.startRotationY, value.y);
    return SetCurveScalar(initial.startRotation, value.z);
}

float ParticleSystem::GetStartLifetime() const { return m_Modules->initial.startLifetime.scalar; }

bool ParticleSystem::SetStartLifetime(float value)
{
    m_State->proceduralInvalidated = true;
    return SetCurveScalar(m_Modules->initial.startLifetime, value);
}

float ParticleSystem::GetGravityModifier() const { return m_Modules->initial.gravityModifier.scalar; }

bool ParticleSystem::SetGravityModifier(float value)
{
    m_State->proceduralInvalidated = true;
    return SetCurveScalar(m_Modules->initial.gravityModifier, value);
}

// Copies at most count particles into records and returns how many were written. With 10 particles
// alive, a count of 4 gives 4, a count of 50 gives 10 and a negative count gives 0.
int ParticleSystem::GetParticlesForScript(ManagedParticle* records, int count)
{
    // The optional rotation axes and at least two emit accumulators are set up before the copy.
    // SetTriggerParticles makes the same preparation before writing records back.
    m_Particles->EnableAxisOfRotation();
    if (m_Particles->emitAccumulatorCount < 2)
        m_Particles->SetEmitAccumulatorCount(2);
    const size_t available = m_Particles->GetParticleCount();
    // The sign is tested before the cast to size_t; a negative count would otherwise turn into a
    // huge unsigned number and pass as larger than the available particles.
    const int copied = count < 0 ? 0 : (size_t(count) < available ? count : int(available));
    m_Particles->CopyToScriptParticles(records, copied, 0);
    return copied;
}

void ParticleSystem::SetCustomParticleData(const Vector4f* data, int count, int stream)
{
    if (stream < 0 || stream >= ParticleSystemParticles::kCustomDataStreamCount)
        return;
    // The stream has to be enabled before data is written to it. GetCustomParticleData treats a
    // stream that is not enabled as all zeros.
    m_Particles->EnableCustomData(stream);
    m_Particles->SetCustomData(stream, data, count);
}

// Fills up to count entries and returns that number even for a stream that is unused or out of
// range. The caller then gets zero vectors instead of leftovers in its buffer.
int ParticleSystem::GetCustomParticleData(Vector4f* data, int count, int stream)
{
    const size_t available = m_Particles->GetParticleCount();
    const int n = count < 0 ? 0 : (size_t(count) < available ? count : int(available));
    // The range tests come first so that usesCustomData is indexed only with a valid stream.
    if (stream >= 0 && stream < ParticleSystemParticles::kCustomDataStreamCount && m_Particles->usesCustomData[stream])
        m_Particles->GetCustomData(stream, data, n);
    else
        for (int i = 0; i < n; ++i)
            data[i] = Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
    return n;
}

// The number of particles a script may fetch for an event: the list's size when the event's action
// is the callback one, otherwise 0, also for an event number out of range.
int ParticleSystem::GetSafeTriggerParticlesSize(int eventType) const
{
    if (eventType < 0 || eventType >= kParticleTriggerEventTypeCount || TriggerAction(m_Modules->trigger, eventType) != kTriggerCallbackAction)
        return 0;
    return int(m_Particles->triggerParticles[eventType].size());
}

int ParticleSystem::GetTriggerParticles(int eventType, ManagedParticle* records, int count)
{
    const int available = GetSafeTriggerParticlesSize(eventType);
    // Limits count to 0..available. An invalid event has nothing available, so n is 0 and the loop
    // below does not run.
    const int n = count < available ? (count > 0 ? count : 0) : available;
    // The reference is bound before it is known to be needed, so the index is forced into the
    // array even for a bad event number: negatives become 0 and large ones wrap.
    const dynamic_array<uint32_t>& list = m_Particles->triggerParticles[eventType < 0 ? 0 : eventType % kParticleTriggerEventTypeCount];
    for (int i = 0; i < n; ++i)
    {
        const uint32_t index = list[size_t(i)];
        // The list holds particle indices, and one may lie beyond the present particle count. Such
        // an entry is skipped and its record is left as the caller passed it.
        if (index < m_Particles->GetParticleCount())
            m_Particles->CopyToScriptParticles(records + i, 1, int(index));
    }
    return n;
}

// Writes records back to the particles named by the event's list. The start offset applies to the
// list, not to the records: with start 3 and count 2, records 0 and 1 go to list entries 3 and 4.
void ParticleSystem::SetTriggerParticles(int eventType, const ManagedParticle* records, int start, int count)
{
    if (eventType < 0 || eventType >= kParticleTriggerEventTypeCount || count <= 0 || start < 0)
        return;
    m_Particles->EnableAxisOfRotation();
    if (m_Particles->emitAccumulatorCount < 2)
        m_Particles->SetEmitAccumulatorCount(2);
    const dynamic_array<uint32_t>& list = m_Particles->triggerParticles[eventType];
    // A script's write keeps each particle's was-inside bit: the copy's clearing of it is off
    // for the loop.
    const bool insideBits = m_Particles->usesTriggerInsideBits;
    m_Particles->usesTriggerInsideBits = false;
    // In 64 bits: a start near the top of the int range must not wrap the end.
    for (int64_t i = start; i < int64_t(start) + count; ++i)
    {
        // Running past the list logs one error and leaves the loop, keeping the writes already
        // made. It breaks rather than returns so that the inside-bits setting is still restored
        // below.
        if (uint64_t(i) >= list.size())
        {
            ErrorString(kWrongTriggerEventTypeMessage);
            break;
        }
        const uint32_t index = list[size_t(i)];
        // A list entry that no longer names a particle is left alone.
        if (index < m_Particles->GetParticleCount())
            m_Particles->CopyFromScriptParticles(records + (i - start), 1, int(index));
    }
    m_Particles->usesTriggerInsideBits = insideBits;
}

Vector2f ParticleSystem::GetTextureSheetTiles() const
{
    const UVModule& uv = m_Modules->uv;
    // A disabled module counts as a single tile, so callers can use the result without checking
    // the module.
    if (!uv.GetEnabled())
        return Vector2f(1.0f, 1.0f);
    return Vector2f(float(uv.tilesX), float(uv.tilesY));
}

// With a maximum of 1000, a count of 1500 gives 1000 and 200 stays 200. A non-positive maximum
// counts as 0, which keeps the cast to unsigned from yielding a huge limit.
uint32_t ParticleSystem::ClampToMaxParticles(uint32_t count) const
{
    const uint32_t maximum = uint32_t(m_Modules->initial.maxNumParticles > 0 ? m_Modules->initial.maxNumParticles : 0);
    return count < maximum ? count : maximum;
}

bool ParticleSystem::IsWorldCollisionThisFrame() const
{
    const CollisionModule& collision = m_Modules->collision;
    GameObject* gameObject = GetGameObjectPtr();
    return collision.GetEnabled() && collision.type == 1 && m_CollisionSkipCountdown == 0 && gameObject != nullptr && gameObject->IsActive();
}

float ParticleSystem::SelectByThreshold(float a, float b, float c, float d)
{
    if (a > 10.0f)
        return d > (c < 1.0f ? c : 1.0f) ? d : (c < 1.0f ? c : 1.0f);
    if (a > 5.0f)
        return d > (c < 0.2f ? c : 0.2f) ? d : (c < 0.2f ? c : 0.2f);
    return b;
}

// Climbs while each direct parent also has a particle system. A parent without one ends the climb,
// so a system higher up beyond that gap is not found. A system with no such parent is its own top.
ParticleSystem* ParticleSystem::FindTopParticleSystem(ParticleSystem& system)
{
    ParticleSystem* top = &system;
    Transform* transform = system.GetTransform();
    // Bounded by the hierarchy's depth; each step goes one parent up.
    while (transform != nullptr)
    {
        Transform* parent = transform->GetParent();
        ParticleSystem* above = ParticleSystemOf(parent);
        if (above == nullptr)
            break;
        top = above;
        transform = parent;
    }
    return top;
}

void ParticleSystem::SetPlayOnAwakeFromRoot(ParticleSystem& system, bool flag)
{
    SetPlayOnAwakeRecursive(*FindTopParticleSystem(system), flag);
}

// Goes down only through children that have a particle system themselves. A child without one cuts
// off its whole branch, which matches where FindTopParticleSystem stops climbing.
void ParticleSystem::SetPlayOnAwakeRecursive(ParticleSystem& system, bool flag)
{
    system.m_MainState->playOnAwake = flag;
    Transform* transform = system.GetTransform();
    if (transform == nullptr)
        return;
    for (Transform* child : transform->GetChildren())
        if (ParticleSystem* childSystem = ParticleSystemOf(child))
            SetPlayOnAwakeRecursive(*childSystem, flag);
}
