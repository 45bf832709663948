// The steps a system's update is made of: the collision raycast budget, the sub-emitter flags, the
// main-thread preparation with the emitter velocity, the optional particle arrays, the storage of
// new particles, the reseeding of the modules, and the fixed order of the module passes over a
// particle range.
#include "Modules/ParticleSystem/ParticleSystem.h"

#include "Modules/ParticleSystem/MinMaxCurveEvaluation.h"
#include "Modules/ParticleSystem/ParticleRandom.h"
#include "Modules/ParticleSystem/ParticleSystemMainState.h"
#include "Modules/ParticleSystem/ParticleSystemManager.h"
#include "Modules/ParticleSystem/ParticleSystemModules.h"
#include "Modules/ParticleSystem/ParticleSystemParticles.h"
#include "Modules/ParticleSystem/ParticleSystemPrivate.h"
#include "Modules/ParticleSystem/ParticleSystemRenderer.h"
#include "Modules/ParticleSystem/ParticleSystemRuntimeState.h"
#include "Modules/ParticleSystem/ParticleSystemUpdateData.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/Scene/FindObjects.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/Transform.h"

#include <cmath>
#include <cstring>

namespace
{
// The quality value at which a system casts its collision rays only now and then. Values of 0 or
// less are the best quality, and what lies above shares a common budget.
constexpr int kLowCollisionQuality = 2;
constexpr int kWorldCollision = 1;
// The number of calls skipped between two casts, so a low-quality system casts in one call out of
// five.
constexpr int32_t kLowQualitySkipInterval = 4;
// A hard ceiling on the particles of one system, applied by GetEffectiveMaxParticles whatever the
// maximum count setting says.
constexpr size_t kMaxReservedParticles = 50000;

// The passes work on four particles at a time, so ranges end on a multiple of four: 5 becomes 8,
// and 8 stays 8. The mask works because four is a power of two.
inline size_t RoundUp4(size_t value)
{
    return (value + 3) & ~size_t(3);
}

// Capacity grows in blocks of 32, so adding a few particles seldom needs a new allocation: 33
// becomes 64.
inline size_t RoundUp32(size_t value)
{
    return (value + 31) & ~size_t(31);
}

inline size_t Smaller(size_t a, size_t b)
{
    return a < b ? a : b;
}

// Without a settings object, the last of the built-in quality levels supplies the number, so there
// is a budget in either case.
int32_t CurrentParticleRaycastBudget()
{
    if (QualitySettings* settings = GetQualitySettingsIfPresent())
        return settings->GetCurrent().particleRaycastBudget;
    return MakeDefaultQualityLevel(kDefaultQualityLevelCount - 1).particleRaycastBudget;
}

// A constant form (mode 0 or 3) is applied at birth, a curve form carried by the particle.
inline bool IsCurveMode(const MinMaxCurve& curve)
{
    return curve.minMaxState == kMinMaxCurveCurve || curve.minMaxState == kMinMaxCurveRandomBetweenCurves;
}
} // namespace

// Puts the data into a state that Release accepts even when no preparation followed, because all
// pointers are null and all counts zero. Memory held from an earlier update is forgotten and not
// freed, so Release has to come before another Init.
void ParticleSystemUpdateData::Init(ParticleSystem& owner)
{
    std::memset(static_cast<void*>(this), 0, sizeof(*this));
    system = &owner;
    mainState = &owner.GetMainState();
    runtimeState = &owner.GetState();
}

// Gathers the sub-emitters into one block laid out as birth, collision and death, with a pointer
// and a count for each part. It then readies each child for emission from the parent's job. On an
// early return the lists stay empty as Init left them, and the parent updates without
// sub-emitters.
void ParticleSystemUpdateData::BuildSubEmitterLists()
{
    const SubModule& sub = system->GetModules().sub;
    const int usable = sub.GetUsableSubEmitterCount();
    if (usable <= 0)
        return;
    dynamic_array<ParticleSystem*> systems(kMemTempAlloc);
    dynamic_array<int32_t> properties(kMemTempAlloc);
    systems.resize_uninitialized(size_t(usable));
    properties.resize_uninitialized(size_t(usable));
    // The resize reports no error, so a failed allocation shows only in the size.
    if (systems.size() != size_t(usable) || properties.size() != size_t(usable))
        return;
    int birth = 0, collision = 0, death = 0;
    // The results come back ordered by kind, and the three counts mark where each kind ends. All
    // the index arithmetic below depends on that order.
    const int count = sub.GetSubEmitters(systems.data(), properties.data(), birth, collision, death);
    if (count <= 0)
        return;
    // The block outlives this function because the update job reads it; Release frees it. It is
    // sized before the system itself is filtered out, so it may be a little larger than what is
    // kept.
    void* memory = KavriMallocAligned(sizeof(SubEmitterEntry) * size_t(count), kMemTempJobAlloc, 16, __FILE__, __LINE__);
    if (memory == nullptr)
        return;
    subEmitterEntries = static_cast<SubEmitterEntry*>(memory);
    subEmitterCount = count;
    birthSubEmitters = subEmitterEntries;
    birthSubEmitterCount = birth;
    collisionSubEmitters = subEmitterEntries + birth;
    collisionSubEmitterCount = collision;
    deathSubEmitters = subEmitterEntries + birth + collision;
    deathSubEmitterCount = death;
    int birthCount = birth, collisionCount = collision, deathCount = death;
    // A system is never its own sub-emitter: the collision response resizes the container back to
    // its starting count, which would drop or garble what a self-emission added.
    int kept = 0;
    for (int i = 0; i < count; ++i)
    {
        // The position is compared with the original counts, because i walks the unfiltered list;
        // the reduced copies would shift the borders during the walk. With 2 birth, 1 collision
        // and 1 death entries and the system itself at index 1, the counts become 1, 1 and 1.
        if (systems[size_t(i)] == system)
        {
            if (i < birth)
                --birthCount;
            else if (i < birth + collision)
                --collisionCount;
            else
                --deathCount;
            continue;
        }
        // Compacts in place. This works because kept never runs ahead of i, so no entry is
        // overwritten before it is read, and the order by kind survives.
        systems[size_t(kept)] = systems[size_t(i)];
        properties[size_t(kept)] = properties[size_t(i)];
        ++kept;
    }
    subEmitterCount = kept;
    birthSubEmitterCount = birthCount;
    collisionSubEmitterCount = collisionCount;
    deathSubEmitterCount = deathCount;
    // The parts move up when an entry is dropped. In the example above collision now starts at 1
    // and death at 2, where before they started at 2 and 3.
    collisionSubEmitters = subEmitterEntries + birthCount;
    deathSubEmitters = subEmitterEntries + birthCount + collisionCount;
    for (int i = 0; i < kept; ++i)
    {
        ParticleSystem& child = *systems[size_t(i)];
        // The child's optional arrays are switched on before the job starts, so an emission from
        // the parent finds all it has to write.
        child.EnsureParticleStreams();
        // Room for every particle the child may hold, made here on the main thread: the parent's
        // job then emits into it without growing its arrays (a worker reallocating a block of the
        // main thread's heap reads that heap's block headers while the main thread, helping with
        // jobs, allocates beside them).
        child.GetParticles().Reserve((child.GetEffectiveMaxParticles() + 8 + 31) & ~size_t(31));
        // Gravity depends on the child's own simulation space and transform, so the parent's value
        // cannot be reused.
        child.GetState().preparedGravity = ComputeParticleGravity(child);
        ParticleSystemRuntimeState& childState = child.GetState();
        childState.isSubEmitter = true;
        childState.isSubEmitterOfCollision = true;
        childState.isSubEmitterOfDeath = true;
        // PrepareUpdate does the same for the parent's own shape; here it is done for a child that
        // the parent's job will emit into.
        if (child.GetModules().shape.GetEnabled())
            child.GetModules().shape.PrepareMeshForEmission(childState.worldToLocal);
        // The entries are filled in the compacted order, so they match the three parts set up
        // above.
        subEmitterEntries[i].properties = properties[size_t(i)];
        subEmitterEntries[i].emitter = &child;
    }
}

// Frees what PrepareUpdate gathered, once the job no longer reads it. Pointers and counts are
// cleared, so a second call finds no sub-emitter block to free.
void ParticleSystemUpdateData::Release()
{
    if (subEmitterEntries != nullptr)
        KavriFree(subEmitterEntries, kMemTempJobAlloc);
    // The birth, collision and death pointers lie inside the one block just freed, so they are
    // cleared with it and not freed themselves.
    subEmitterEntries = birthSubEmitters = collisionSubEmitters = deathSubEmitters = nullptr;
    subEmitterCount = birthSubEmitterCount = collisionSubEmitterCount = deathSubEmitterCount = 0;
    ExternalForcesModule::FreeWindZones(*this);
    FreeCollisionPlanes(*this);
}

// Decides how many collision rays each active system may cast this time. Systems of the best
// quality get one ray per particle outside the budget. The others share the quality setting's
// total, first in equal parts and then by handing on what the small systems left over.
void ParticleSystem::DistributeCollisionRaycastBudget()
{
    ParticleSystemManager* manager = GetParticleSystemManager();
    if (manager == nullptr)
        return;
    dynamic_array<ParticleSystem*> shared(kMemTempAlloc);
    for (ParticleSystem* system : manager->activeSystems)
    {
        const CollisionModule& collision = system->m_Modules->collision;
        const int32_t quality = collision.quality;
        // A changed quality restarts the countdown, so a system that has just become low quality
        // first waits its four calls, and one that has just left it casts at once.
        if (quality != system->m_CollisionQualitySeen)
        {
            system->m_CollisionSkipInterval = quality == kLowCollisionQuality ? kLowQualitySkipInterval : 0;
            system->m_CollisionSkipCountdown = system->m_CollisionSkipInterval;
            system->m_CollisionQualitySeen = quality;
        }
        // Starting from zero means that a system which is skipped, disabled or inactive casts
        // nothing, and does not keep the budget of an earlier call.
        system->m_CollisionBudget = 0;
        GameObject* gameObject = system->GetGameObjectPtr();
        if (collision.GetEnabled() && collision.type == kWorldCollision && system->m_CollisionSkipCountdown == 0 && gameObject != nullptr &&
            gameObject->IsActive())
        {
            // The best quality is not held to the shared total, nor does it reduce what the others
            // get.
            if (quality <= 0)
                system->m_CollisionBudget = int32_t(system->GetParticleCount());
            else
                shared.push_back(system);
        }
        // Counts down for every listed system, whether or not it collides. With an interval of 4
        // the countdown runs 4, 3, 2, 1, 0 and casts at 0; with an interval of 0 it stays at 0 and
        // casts every time.
        system->m_CollisionSkipCountdown = system->m_CollisionSkipCountdown != 0 ? system->m_CollisionSkipCountdown - 1 : system->m_CollisionSkipInterval;
    }
    if (shared.empty())
        return;
    // Example: a total of 100 for systems of 10, 50 and 80 particles gives a share of 33. The
    // first pass hands out 10, 33 and 33 and leaves 24. The second gives 17 to the middle system,
    // now complete at 50, and the last 7 to the third, which ends at 40.
    int64_t total = CurrentParticleRaycastBudget();
    int64_t share = total / int64_t(shared.size());
    // A negative budget gives a share of zero, and the first pass then raises the remaining total
    // to zero as well, so no system ends up with a negative count.
    share = share > 0 ? share : 0;
    for (ParticleSystem* system : shared)
    {
        const int64_t count = int64_t(system->GetParticleCount());
        const int64_t given = count < share ? count : share;
        system->m_CollisionBudget = int32_t(given);
        total = total - given > 0 ? total - given : 0;
    }
    for (ParticleSystem* system : shared)
    {
        // The remainder goes out in list order, so earlier systems are filled up first and later
        // ones may get nothing more.
        const int64_t missing = int64_t(system->GetParticleCount()) - system->m_CollisionBudget;
        const int64_t more = total < missing ? total : missing;
        system->m_CollisionBudget += int32_t(more);
        total -= more;
    }
}

namespace
{
// Deep enough for any authored chain; a cycle of sub-emitters outside the list ends here.
constexpr int kMaxSubEmitterFlagDepth = 32;

// Marks each child as a sub-emitter and holds back its own emission, then goes on to that child's
// children. A child that is in the active list is marked but not descended into.
void FlagSubEmittersAtDepth(ParticleSystem& system, int depth)
{
    // Two unlisted systems that name each other would recurse without end; the limit stops them
    // after 32 levels.
    if (depth >= kMaxSubEmitterFlagDepth)
        return;
    system.GetModules().sub.ForEachSubEmitter([depth](ParticleSystem& child) {
        ParticleSystemRuntimeState& state = child.GetState();
        state.isSubEmitter = true;
        state.stopEmitting = true;
        state.proceduralInvalidated = true;
        if (child.GetActiveListIndex() < 0)
            FlagSubEmittersAtDepth(child, depth + 1);
    });
}
} // namespace

void ParticleSystem::FlagSubEmitters(ParticleSystem& system)
{
    // The walk starts with the children, so the given system is not marked itself unless a chain
    // leads back to it.
    FlagSubEmittersAtDepth(system, 0);
}

// Gathers on the main thread whatever the update job needs from the scene, so that the job can
// work from the data, the state and the particle arrays alone. The memory taken here is held by
// the data until Release.
void ParticleSystem::PrepareUpdate(ParticleSystemUpdateData& data)
{
    ParticleSystem& system = *data.system;
    FillParticleFrameValues(data, system);
    // The state keeps a copy next to the one in the data, in the same field that
    // BuildSubEmitterLists fills for children.
    system.m_State->preparedGravity = data.gravity;

    ComputeEmitterVelocity(system);
    // On the main thread: the job then reads no renderer or game object.
    system.CaptureRendererSettings();
    system.EnsureParticleStreams();
    data.streamsPrepared = true;
    ParticleSystemModules& modules = *system.m_Modules;
    // With the module off, the lists keep the zeros from Init and the job finds no sub-emitters.
    if (modules.sub.GetEnabled())
        data.BuildSubEmitterLists();
    // The external forces, collision and lights modules gather their scene data here.
    if (modules.externalForces.GetEnabled())
    {
        // The zones need their storage before they can be gathered; Release gives it back.
        ExternalForcesModule::AllocateWindZones(data);
        ExternalForcesModule::GatherWindZones(data);
    }
    if (modules.collision.GetEnabled())
    {
        // The planes have to exist before they can be moved into the space in which the particles
        // are stored, so these two calls cannot change places.
        modules.collision.BuildPlanes(data);
        modules.collision.TransformPlanesToSimulationSpace(data);
    }
    if (modules.shape.GetEnabled())
        modules.shape.PrepareMeshForEmission(system.m_State->worldToLocal);
    if (modules.lights.GetEnabled())
        modules.lights.ResolveTemplateLight();
}

// Copies the frame's times once, so one update works with the same values throughout. The system
// is only read, to work out its gravity.
void FillParticleFrameValues(ParticleSystemUpdateData& data, const ParticleSystem& system)
{
    const ParticleFrameTime frame = GetParticleFrameTime();
    data.inPlayMode = IsInPlayMode();
    data.fixedDeltaTime = frame.fixedDeltaTime;
    data.fixedUnscaledDeltaTime = frame.fixedUnscaledDeltaTime;
    data.maximumParticleDeltaTime = frame.maximumParticleDeltaTime;
    data.time = frame.time;
    data.gravity = ComputeParticleGravity(system);
}

// Returns gravity in the space the particles are simulated in, so it can be added to their
// velocities without a further transform.
Vector3f ComputeParticleGravity(const ParticleSystem& system)
{
    Vector3f gravity = system.GetModules().initial.GetGravity();
    // A world-space system uses the vector as it is; any other space needs it turned into the
    // emitter's frame. For an unscaled emitter rotated 90 degrees about z, a pull of (0, -9.81, 0)
    // becomes (-9.81, 0, 0).
    if (system.GetMainState().moveWithTransform != kParticleSimulationSpaceWorld)
        gravity = system.GetState().worldToLocal.MultiplyVector3(gravity);
    return gravity;
}

// Takes the emitter velocity from a rigidbody on the object or its parents, in play mode and only
// if the system asks for it. Without a usable body the flag is cleared and the positions are left
// as they were.
void ParticleSystem::ComputeEmitterVelocity(ParticleSystem& system)
{
    ParticleSystemRuntimeState& state = *system.m_State;
    // Read before the flag is overwritten below; the position step has to know whether the last
    // update had a body too.
    const bool wasValid = state.rigidbodyVelocityValid;
    bool taken = false;
    Component* body = nullptr;
    GameObject* gameObject = system.GetGameObjectPtr();
    if (IsInPlayMode() && system.m_MainState->useRigidbodyForVelocity && gameObject != nullptr)
    {
        // A 3D body takes precedence: the 2D search runs only when no 3D one is found. A kinematic
        // 3D body therefore yields no velocity, and no 2D body is tried in its place.
        if (Component* rigidbody = FindComponentInSelfOrParents(gameObject, &kTypeRecordRigidbody))
        {
            PhysicsModuleInterface* physics = GetPhysicsModule();
            if (physics != nullptr && !physics->GetRigidbodyIsKinematic(rigidbody))
            {
                state.rigidbodyVelocity = physics->GetRigidbodyVelocity(rigidbody);
                taken = true;
                body = rigidbody;
            }
        }
        else if (Component* rigidbody2D = FindComponentInSelfOrParents(gameObject, &kTypeRecordRigidbody2D))
        {
            Physics2DModuleInterface* physics2D = GetPhysics2DModule();
            if (physics2D != nullptr && !physics2D->IsRigidbodyKinematic(rigidbody2D))
            {
                const Vector2f velocity = physics2D->GetRigidbodyVelocity(rigidbody2D);
                // A 2D body moves in the plane, so z is zero.
                state.rigidbodyVelocity = Vector3f(velocity.x, velocity.y, 0.0f);
                taken = true;
                body = rigidbody2D;
            }
        }
    }
    state.rigidbodyVelocityValid = taken;
    if (taken)
    {
        GameObject* bodyObject = body->GetGameObjectPtr();
        Transform* bodyTransform = bodyObject != nullptr ? bodyObject->GetTransform() : nullptr;
        const Vector3f position = bodyTransform != nullptr ? bodyTransform->GetLocalToWorldMatrix().GetPosition() : Vector3f(0.0f, 0.0f, 0.0f);
        // On the first update, or when a body has just become usable, both positions are set
        // equal. Otherwise a body first seen at x = 10 would seem to have travelled there from a
        // stale position in one step.
        state.previousPosition = state.firstUpdate || !wasValid ? position : state.currentPosition;
        state.currentPosition = position;
    }
    // The curve form needs the emitter's velocity at birth for the particle's whole life, so its
    // array must exist before anything is emitted.
    const InheritVelocityModule& inherit = system.m_Modules->inheritVelocity;
    if (inherit.GetEnabled() && inherit.m_Mode == 0 && IsCurveMode(inherit.m_Curve))
        system.m_Particles->EnableInitialVelocity();
}

// Switches on the optional arrays that the enabled modules and the renderer need, and returns
// whether rotation has three axes. Most arrays are only ever switched on here; trail history, 3D
// size and 3D rotation are also switched off when nothing asks for them.
bool ParticleSystem::EnsureParticleStreams()
{
    ParticleSystemParticles& particles = *m_Particles;
    const ParticleSystemModules& modules = *m_Modules;
    const ParticleSystemRenderer* renderer = GetRenderer();
    if (renderer != nullptr && renderer->m_Settings.m_RenderMode == kParticleRenderModeMesh)
        particles.EnableAxisOfRotation();

    // One angle is enough until a module uses separate axes or the shape aligns particles to their
    // direction, which takes a full orientation.
    const bool rotation3D = (modules.initial.GetEnabled() && modules.initial.rotation3D) || (modules.shape.GetEnabled() && modules.shape.alignToDirection) ||
        (modules.rotation.GetEnabled() && modules.rotation.separateAxes) || (modules.rotationBySpeed.GetEnabled() && modules.rotationBySpeed.separateAxes);
    if (rotation3D)
        particles.Enable3DRotation();
    const bool size3D = (modules.initial.GetEnabled() && modules.initial.size3D) || (modules.size.GetEnabled() && modules.size.separateAxes) ||
        (modules.sizeBySpeed.GetEnabled() && modules.sizeBySpeed.separateAxes);
    if (size3D)
        particles.Enable3DSize();
    // Both rotation modules write their result as angular velocity, so either one needs the array.
    if (modules.rotation.GetEnabled() || modules.rotationBySpeed.GetEnabled())
        particles.EnableAngularVelocity();
    if (modules.size.GetEnabled() || modules.sizeBySpeed.GetEnabled())
        particles.EnableSize();
    // The same condition as in ComputeEmitterVelocity and ApplyStartSpeedAndInheritVelocity. The
    // three have to change together, or the birth code finds no array to store into.
    if (modules.inheritVelocity.GetEnabled() && modules.inheritVelocity.m_Mode == 0 && IsCurveMode(modules.inheritVelocity.m_Curve))
        particles.EnableInitialVelocity();
    if (modules.noise.GetEnabled() && renderer != nullptr)
    {
        if (renderer->m_Settings.usesNoiseSum)
            particles.EnableNoiseSum();
        if (renderer->m_Settings.usesNoiseImpulse)
            particles.EnableNoiseImpulse();
    }
    // Size noise reads the impulse and writes the current size. It therefore needs both arrays
    // even when the renderer uses no noise and no size module is on.
    if (modules.noise.GetEnabled() && modules.noise.sizeAmount.scalar != 0.0f)
    {
        particles.EnableNoiseImpulse();
        particles.EnableSize();
    }
    // A constant modifier of exactly 1 changes nothing, so the array is left out in that case.
    if (modules.velocity.GetEnabled() &&
        !(modules.velocity.speedModifier.minMaxState == kMinMaxCurveScalar && modules.velocity.speedModifier.scalar == 1.0f))
        particles.EnableSpeedModifier();
    // Only trail mode 0 records past positions; in any other case the flag is cleared.
    if (modules.trail.GetEnabled() && modules.trail.mode == 0)
        particles.EnableTrailHistory();
    else
        particles.usesTrailHistory = false;
    if (modules.lights.GetEnabled())
        particles.EnableLightBits();
    if (modules.customData.GetEnabled())
    {
        for (int stream = 0; stream < kCustomDataStreams; ++stream)
            if (modules.customData.mode[stream] != kCustomDataDisabled)
                particles.EnableCustomData(stream);
    }
    if (modules.trail.GetEnabled() && modules.trail.splitSubEmitterRibbons)
        particles.EnableSourceTag();

    // Sizes that a script set per axis stay in use although no module asks for them; switching the
    // flag off would reduce them to one axis. Rotation follows the same rule.
    if (!size3D && !m_State->scriptSet3DSize)
        particles.uses3DSize = false;
    if (!rotation3D && !m_State->scriptSet3DRotation)
        particles.uses3DRotation = false;
    return particles.uses3DRotation;
}

// Estimates the most particles alive at once: the continuous emission over one lifetime plus the
// densest run of bursts. It takes the upper end of each curve's range, so it leans towards too
// many.
size_t ParticleSystem::GetParticleCapacityNeeded() const
{
    const ParticleSystemModules& modules = *m_Modules;
    const double lifetime = double(modules.initial.startLifetime.GetValueRange().y);
    const double rate = double(modules.emission.rateOverTime.GetValueRange().y);
    const double distance = double(modules.emission.rateOverDistance.GetValueRange().y);
    // A lifetime of 1 and a rate of 10 give 10. The rate over distance is added as if the emitter
    // moved one unit a second. A negative or NaN result fails the test below and becomes zero.
    double continuous = std::ceil(lifetime * (rate + distance));
    // Beyond any reservation: the caller caps it.
    if (!(continuous >= 0.0))
        continuous = 0.0;
    double bursts = 0.0;
    const EmissionModule& emission = modules.emission;
    const int burstCount = emission.m_BurstCount < EmissionModule::kMaxBursts ? emission.m_BurstCount : EmissionModule::kMaxBursts;
    // For each burst, adds up the bursts that start while its particles may still live, and keeps
    // the largest sum. With a lifetime of 1 and bursts of 30 at 0, 20 at 0.5 and 40 at 2, the sums
    // are 50, 20 and 40, so 50 is kept.
    for (int i = 0; i < burstCount; ++i)
    {
        double sum = 0.0;
        for (int j = i; j < burstCount; ++j)
        {
            // The burst itself counts whatever the lifetime is; the time test applies only to the
            // later ones.
            if (j > i && !(double(emission.m_Bursts[j].time) <= double(emission.m_Bursts[i].time) + lifetime))
                continue;
            const double count = double(emission.m_Bursts[j].countCurve.GetValueRange().y);
            sum += count > 0.0 ? count : 0.0;
        }
        bursts = sum > bursts ? sum : bursts;
    }
    const double needed = continuous + bursts;
    // The comparison comes before the conversion because an infinite or huge double has no valid
    // size_t value. Infinity and NaN both fail it and end at the ceiling of 200000.
    return needed < double(kMaxReservedParticles * 4) ? size_t(needed) : kMaxReservedParticles * 4;
}

void ParticleSystem::ReserveParticles()
{
    // Takes the smaller of the estimate and the allowed maximum, so a large cap on a sparse system
    // costs no memory.
    m_Particles->Reserve(RoundUp32(Smaller(GetParticleCapacityNeeded(), GetEffectiveMaxParticles())));
}

size_t ParticleSystem::GetEffectiveMaxParticles() const
{
    // A script's setter may store it while the update job reads it here.
    const int32_t maximum = LoadMainSetting(m_Modules->initial.maxNumParticles);
    // Zero or a negative setting means no particles at all; a setting above 50000 is held to that
    // ceiling.
    return Smaller(maximum > 0 ? size_t(maximum) : 0, kMaxReservedParticles);
}

// Makes room for new particles starting on a group boundary, so they can be written four at a time
// without touching living ones. It lowers requested to what fits, sets oldCount and returns the
// first new slot. CloseEmissionGap must follow to remove the hole.
size_t ParticleSystem::PrepareEmissionSlots(size_t& requested, size_t& oldCount)
{
    ParticleSystemParticles& particles = *m_Particles;
    const size_t n = particles.GetParticleCount();
    const size_t cap = GetEffectiveMaxParticles();
    // With 5 alive, 6 requested and a cap of 10, m is 10 and 5 fit. The container grows to 16, the
    // new ones go to slots 8 to 12, and 5 to 7 are the gap.
    const size_t m = Smaller(cap, n + requested);
    const size_t fits = m > n ? m - n : 0;
    const size_t emitted = Smaller(requested, fits);
    // The result is at most 6 above the cap. That is why BuildSubEmitterLists reserves the cap
    // plus 8, rounded up to 32, so that emitting into a child from a job never has to grow the
    // arrays.
    const size_t newSize = RoundUp4(RoundUp4(n) + emitted);
    particles.Reserve(RoundUp32(newSize));
    particles.Resize(newSize);
    requested = emitted;
    // If the cap was lowered below the living count, this is the cap and nothing is emitted;
    // closing the gap then cuts the surplus off.
    oldCount = Smaller(n, m);
    return RoundUp4(Smaller(n, m));
}

// Moves the new particles down against the old ones and sets the final count. In the example above
// slots 8 to 12 move to 5 to 9 and the count becomes 10.
void ParticleSystem::CloseEmissionGap(ParticleSystemParticles& particles, size_t alignedFirst, size_t oldCount, size_t emitted)
{
    // Copying upwards is right even where the two ranges overlap, because each target lies below
    // its source and has already been read or was part of the gap.
    if (alignedFirst > oldCount)
        for (size_t i = 0; i < emitted; ++i)
            particles.CopyParticle(oldCount + i, alignedFirst + i);
    // Needed without a gap as well: the container was sized to a whole group, and this drops the
    // padding from the count.
    particles.Resize(oldCount + emitted);
}

// Puts each module that draws random numbers back to the start of the sequence given by the
// system's seed, so the same seed gives the same draws again.
void ReseedOwnParticleModules(ParticleSystem& system)
{
    ParticleSystemModules& modules = system.GetModules();
    const uint32_t seed = system.GetMainState().randomSeed;
    modules.initial.ResetRandom(seed);
    modules.shape.ResetSeed(seed);
    modules.collision.InitRandomState(seed);
    modules.lights.InitRandom(seed);
    modules.force.ResetRandom(seed);
    // The scroll offset builds up over time and not from the seed, so it is reset too; otherwise a
    // replay would read the noise from another place.
    modules.noise.ResetScrollOffset();
}

void ParticleSystem::ResetRandomSeeds()
{
    ReseedOwnParticleModules(*this);
    // The direct sub-emitters are reseeded from their own seeds. A system listed under itself is
    // passed over, since it was done just above.
    m_Modules->sub.ForEachSubEmitter([this](ParticleSystem& child) {
        if (&child != this)
            ReseedOwnParticleModules(child);
    });
}

// Finishes the velocity of newly emitted particles from slot first on: multiplies it by the start
// speed, then adds the constant share of the emitter's velocity. Each group uses the same four
// normalized times, one per lane.
void ParticleSystem::ApplyStartSpeedAndInheritVelocity(ParticleSystemUpdateData& data, ParticleSystemParticles& particles, size_t first,
    const Vector3f& emitterVelocity, const float normalizedTimes[4], bool applySpeed, bool applyInherit)
{
    ParticleSystemModules& modules = *data.system->m_Modules;
    // The range runs to the end of the last group, so the padding slots are computed too and the
    // arrays must reach that far.
    const size_t end = RoundUp4(particles.GetParticleCount());
    const __m128 times = _mm_loadu_ps(normalizedTimes);
    if (applySpeed)
    {
        const MinMaxCurveEvaluator speed(modules.initial.startSpeed);
        for (size_t group = first; group < end; group += 4)
        {
            // The random value comes from the particle's own seed and a constant for this purpose,
            // so it does not depend on when or in which group the particle is handled.
            const __m128 random = ParticleRandom01x4(particles.randomSeed.data() + group, kParticleRandomStartSpeed);
            const __m128 factor = speed.Evaluate4(times, random);
            // One factor for all three components changes the speed and keeps the direction.
            for (int c = 0; c < 3; ++c)
            {
                float* velocity = particles.velocity[c].data() + group;
                _mm_storeu_ps(velocity, _mm_mul_ps(_mm_loadu_ps(velocity), factor));
            }
        }
    }
    const InheritVelocityModule& inherit = modules.inheritVelocity;
    // Only a world-space system inherits: a local one moves with its emitter already.
    if (!applyInherit || !inherit.GetEnabled() || inherit.m_Mode != 0 || data.system->m_MainState->moveWithTransform != kParticleSimulationSpaceWorld)
        return;
    // The share changes over the particle's life in this form, so the velocity is only stored
    // here, and the module's own update applies it later.
    if (IsCurveMode(inherit.m_Curve))
    {
        if (!particles.usesInitialVelocity)
            return;
        for (size_t p = first; p < end; ++p)
            for (int c = 0; c < 3; ++c)
                particles.initialVelocity[c][p] = emitterVelocity[c];
        return;
    }
    // In the constant form the share is added once, at birth. An emitter moving at (4, 0, 0) with
    // a share of 0.5 adds 2 to x.
    const MinMaxCurveEvaluator share(inherit.m_Curve);
    for (size_t group = first; group < end; group += 4)
    {
        const __m128 random = ParticleRandom01x4(particles.randomSeed.data() + group, kParticleRandomInheritVelocity);
        const __m128 factor = share.Evaluate4(times, random);
        for (int c = 0; c < 3; ++c)
        {
            float* velocity = particles.velocity[c].data() + group;
            _mm_storeu_ps(velocity, _mm_add_ps(_mm_loadu_ps(velocity), _mm_mul_ps(_mm_set1_ps(emitterVelocity[c]), factor)));
        }
    }
}

// Runs the passes that change velocity and rotation for one range of particles. The order matters
// because each pass works on what the earlier ones left. An empty range returns at once, before
// the shape's phases move.
void ParticleSystem::UpdateModuleChain(ParticleSystemUpdateData& data, ParticleSystemParticles& particles, size_t first, size_t end,
    float timeStep, bool updateShape)
{
    ParticleSystemModules& modules = *data.system->m_Modules;
    // The shape's phases advance first (the shape module's step).
    if (first >= end)
        return;
    const ParticleSystemMainState& mainState = *data.system->m_MainState;
    // The phases belong to the system and not to the range, so a second range in the same step has
    // to pass updateShape as false, or they would advance twice.
    if (updateShape && modules.shape.GetEnabled())
        modules.shape.AdvanceModePhases(LoadMainSetting(mainState.lengthInSec) > 0.0f ? data.system->m_State->playbackTime / LoadMainSetting(mainState.lengthInSec) : 0.0f, timeStep);
    const bool rotationModulesOn = modules.rotation.GetEnabled() || modules.rotationBySpeed.GetEnabled();
    const ParticleSystemMainState& main = *data.system->m_MainState;
    // The position in the cycle: 0.5 seconds into a 2-second cycle is 0.25. A length of zero gives
    // 0 and avoids the division. The length goes through LoadMainSetting because a script may
    // store it while the job runs.
    const float normalizedTime = LoadMainSetting(main.lengthInSec) > 0.0f ? data.system->m_State->playbackTime / LoadMainSetting(main.lengthInSec) : 0.0f;
    modules.initial.Update(particles, first, end, timeStep, data.gravity, normalizedTime, rotationModulesOn);
    // Then each enabled module in order: rotation, velocity, noise, inherit velocity, force,
    // external forces, velocity limit, rotation by speed, custom data (their own steps).
    const float steps[4] = {timeStep, timeStep, timeStep, timeStep};
    const float direction = modules.initial.randomizeRotationDirection;
    if (modules.rotation.GetEnabled())
        modules.rotation.UpdateAngularVelocity(particles, direction, first, end);
    if (modules.velocity.GetEnabled())
        modules.velocity.Update(mainState, *data.system->m_State, particles, first, end);
    if (modules.noise.GetEnabled())
        modules.noise.Update(mainState, particles, first, end, data.system->m_State->playbackTime, steps, true);
    if (modules.inheritVelocity.GetEnabled())
        modules.inheritVelocity.Update(mainState, *data.system->m_State, particles, first, end);
    if (modules.force.GetEnabled())
        modules.force.Update(mainState, *data.system->m_State, particles, first, end, steps);
    if (modules.externalForces.GetEnabled())
        modules.externalForces.Update(data, particles, first, end, steps);
    // The limit comes after the forces, so the speed they add is held to it in the same step.
    if (modules.clampVelocity.GetEnabled())
        modules.clampVelocity.Update(mainState, *data.system->m_State, particles, first, end, steps);
    // Depends on the speed, so it follows the limit and sees the final velocity of this step.
    if (modules.rotationBySpeed.GetEnabled())
        modules.rotationBySpeed.UpdateAngularVelocity(particles, direction, first, end);
    if (modules.customData.GetEnabled())
        modules.customData.Update(particles, first, end);
}

// Returns whether the current size array holds values from this update.
bool ParticleSystem::UpdateSizeModules(ParticleSystemUpdateData& data, ParticleSystemParticles& particles, size_t first, size_t end)
{
    // The size, size-by-speed and noise size steps, in that order, each told whether sizes were
    // written before it.
    const ParticleSystemModules& modules = *data.system->m_Modules;
    bool sizesWritten = false;
    if (modules.size.GetEnabled())
    {
        modules.size.Update(particles, first, end);
        // An enabled module counts as having written only if the size array is in use, so the flag
        // does not depend on the module setting alone.
        sizesWritten = particles.usesSize;
    }
    if (modules.sizeBySpeed.GetEnabled())
    {
        modules.sizeBySpeed.Update(particles, first, end, sizesWritten);
        sizesWritten = particles.usesSize;
    }
    if (modules.noise.GetEnabled())
    {
        modules.noise.UpdateSize(particles, sizesWritten, first, end);
        // Noise counts as a writer only with an amount other than zero and with both arrays it
        // needs, the pair EnsureParticleStreams enables for it. Otherwise the earlier answer
        // stands.
        return sizesWritten || (modules.noise.sizeAmount.scalar != 0.0f && particles.usesNoiseImpulse && particles.usesSize);
    }
    return sizesWritten;
}

void ParticleSystem::UpdateSubEmitterBirths(ParticleSystemUpdateData& data, ParticleSystemParticles& particles, size_t first, size_t end, float timeStep)
{
    SubModule::UpdateBirthEmission(data, particles, first, end, timeStep);
}

void ParticleSystem::UpdateColorModules(ColorRGBA32* colors, uint32_t mask) const
{
    (void)mask;
    // The count is rounded up to a whole group, so the caller's buffer must have room for that
    // many colours and not just for the living particles.
    const size_t count = RoundUp4(m_Particles->GetParticleCount());
    const size_t stored = m_Particles->color.capacity();
    // Slots beyond the stored colours become opaque white, so the later colour passes start from a
    // defined value there.
    for (size_t p = 0; p < count; ++p)
        colors[p] = p < stored ? m_Particles->color.data()[p] : ColorRGBA32(255, 255, 255, 255);
    // The colour, colour-by-speed and texture-sheet modules write over them.
}
