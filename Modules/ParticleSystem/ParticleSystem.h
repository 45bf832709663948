// ParticleSystem: the component that owns one particle effect (its main settings, runtime state,
// 22 modules and live particles), its playback, its per-frame update in jobs along the trees of
// sub-emitters, its bounds, the closed-form (procedural) simulation, script emission and the
// accessors the bindings, the renderer and the modules use.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Jobs/JobFence.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Scene/Component.h"

#include <cstddef>
#include <cstdint>

class Matrix4x4f;
class ParticleSystemMainState;
class ParticleSystemParticles;
class ParticleSystemRenderer;
class ParticleSystemRuntimeState;
class Transform;
struct ManagedParticle;
struct ParticleSystemModules;
struct ParticleSystemUpdateData;
struct SubEmitterEmitRequest;
struct SubEmitterEntry;
struct SubEmitterRandom;

// Values of ParticleSystemRuntimeState::playbackState.
enum ParticleSystemPlaybackState : int32_t
{
    kParticleSystemStopped = 0,
    kParticleSystemPlaying = 1,
    kParticleSystemPaused = 2,
};

// Values of ParticleSystemMainState::stopAction.
enum ParticleSystemStopAction : int32_t
{
    kParticleSystemStopActionNone = 0,
    kParticleSystemStopActionDisable = 1,
    kParticleSystemStopActionDestroy = 2,
    kParticleSystemStopActionCallback = 3,
};

// The two kinds of Stop.
enum ParticleSystemStopBehavior : int32_t
{
    kParticleSystemStopEmittingAndClear = 0,
    kParticleSystemStopEmitting = 1,
};

// Flags of UpdateSystem.
enum ParticleSystemUpdateFlags : uint32_t
{
    kParticleUpdateFixedTimeStep = 1,
    kParticleUpdateProcedural = 2,
};

// Flags of Simulate.
enum ParticleSystemSimulateFlags : uint32_t
{
    kParticleSimulateFixedTimeStep = 1,
    kParticleSimulateRestart = 2,
};

struct EmitParameters;

inline constexpr const char kSubEmitterNotChildMessage[] = "Sub-emitters must be children of the system that spawns them";
inline constexpr const char kUnexpectedStopActionMessage[] = "Unexpected ParticleSystemStopAction";
inline constexpr const char kPrewarmPrecisionMessage[] =
    "Precision issue while prewarming particle system - 'Duration' or 'Start Lifetime' is likely a too large value.";
inline constexpr const char kWrongTriggerEventTypeMessage[] = "Assigning trigger particles to the wrong event type!";

class ParticleSystem : public Component
{
public:
    explicit ParticleSystem(MemLabel label);
    ~ParticleSystem() override;
    ParticleSystem(const ParticleSystem&) = delete;
    ParticleSystem& operator=(const ParticleSystem&) = delete;

    const TypeRecord* GetType() const override { return &kTypeRecordParticleSystem; }
    static const TypeRecord* GetTypeRecord() { return &kTypeRecordParticleSystem; }

    // Object and component operations.
    void CleanupBeforeDestroy() override;
    void OnLoaded() override;
    void CheckConsistency() override;
    void ScriptReset() override;
    void Reset() override { ScriptReset(); }
    void Deactivate(int deactivationMode) override;
    DECLARE_OBJECT_SERIALIZE()
    // Version 5: the Component fields, the main settings, then one node per module.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // The class: its manager, player-loop slots, engine event hooks, dispatch systems and
    // message handlers (ParticleSystemClass.cpp).
    static void InitializeClass();
    static void CleanupClass();

    // Records.
    ParticleSystemParticles& GetParticles() { return *m_Particles; }
    const ParticleSystemParticles& GetParticles() const { return *m_Particles; }
    ParticleSystemMainState& GetMainState() { return *m_MainState; }
    const ParticleSystemMainState& GetMainState() const { return *m_MainState; }
    ParticleSystemRuntimeState& GetState() { return *m_State; }
    const ParticleSystemRuntimeState& GetState() const { return *m_State; }
    ParticleSystemModules& GetModules() { return *m_Modules; }
    const ParticleSystemModules& GetModules() const { return *m_Modules; }
    ParticleSystemRenderer* GetRenderer() const;
    Transform* GetTransform() const;

    // ---- Lifecycle and playback states.
    void EnsureRenderer();
    double WrapTime(double time) const;
    void ClearParticles();
    void Clear();
    void Stop(ParticleSystemStopBehavior behavior = kParticleSystemStopEmittingAndClear);
    void StopAndClear() { Stop(kParticleSystemStopEmittingAndClear); }
    void Pause();
    // Stopped with clearing, by a restart or a stop pass: stop time now, particles gone, stopped
    // when emission had stopped, bounds again.
    void StopEmittingAndClearNow();
    void SetStoppedAndReleaseLights();
    bool IsPlayingQuery() const;
    bool IsEmitting() const;
    bool IsPaused() const;
    bool IsStopped() const;
    bool IsAliveQuery() const;
    bool IsAliveAt(double time) const;
    bool IsProcedural() const;
    bool IsCulled() const;
    size_t GetParticleCount() const;

    // ---- The manager's active list.
    void AddToManager();
    void RemoveFromActiveList();
    int32_t GetActiveListIndex() const { return m_ActiveListIndex; }
    void SetActiveListIndex(int32_t index) { m_ActiveListIndex = index; }

    // ---- Update synchronisation and finishing.
    // Finishes the pending asynchronous update (job waited for, main-thread results applied) and,
    // when asked, the geometry jobs that read the particles. Every main-thread reader and writer
    // of the system's data calls it first.
    static void WaitForPendingUpdate(ParticleSystem& system, bool alsoWaitForGeometry);
    static void WaitForPendingGeometryJobs();
    static void FinishUpdate(ParticleSystem& system);
    static void SendCollisionAndTriggerMessages(ParticleSystem& system, void* a, void* b);
    static void SendEventMessages(ParticleSystem& system) { SendCollisionAndTriggerMessages(system, nullptr, nullptr); }
    void SetTransformInterest(bool interested);
    void Cull();
    void CullIfInvisibleAndProcedural();
    bool IsUpdatePending() const { return m_UpdatePending != 0; }
    // A pending update without a job, as the frame leaves one whose job has run.
    void SetUpdatePendingForTests(bool pending) { m_UpdatePending = pending ? 1 : 0; }
    JobFence& GetUpdateFence() { return m_UpdateFence; }

    // ---- Per-system update steps.
    static void DistributeCollisionRaycastBudget();
    static void FlagSubEmitters(ParticleSystem& system);
    static void PrepareUpdate(ParticleSystemUpdateData& data);
    static void ComputeEmitterVelocity(ParticleSystem& system);
    // The optional particle arrays the renderer and the enabled modules need; whether 3D rotation
    // is in use.
    bool EnsureParticleStreams();
    bool UpdateParticleArrayUsage() { return EnsureParticleStreams(); }
    void ReserveParticles();
    // maxNumParticles, held to the 50000 live particles a system can have.
    size_t GetEffectiveMaxParticles() const;
    size_t GetParticleCapacityNeeded() const;
    // Room for up to requested new particles below maxNumParticles: requested becomes the count
    // that fits, oldCount the count kept; the result is the first new index (a multiple of 4).
    size_t PrepareEmissionSlots(size_t& requested, size_t& oldCount);
    static void CloseEmissionGap(ParticleSystemParticles& particles, size_t alignedFirst, size_t oldCount, size_t emitted);
    void ResetRandomSeeds();
    void ReseedModules() { ResetRandomSeeds(); }
    // Module passes over a particle range.
    static void ApplyStartSpeedAndInheritVelocity(ParticleSystemUpdateData& data, ParticleSystemParticles& particles, size_t first,
        const Vector3f& emitterVelocity, const float normalizedTimes[4], bool applySpeed, bool applyInherit);
    static void UpdateModuleChain(ParticleSystemUpdateData& data, ParticleSystemParticles& particles, size_t first, size_t end,
        float timeStep, bool updateShape);
    static void UpdateParticleChain(ParticleSystemUpdateData& data, ParticleSystemParticles& particles, size_t first, size_t end,
        float timeStep, bool updateShape)
    {
        UpdateModuleChain(data, particles, first, end, timeStep, updateShape);
    }
    static bool UpdateSizeModules(ParticleSystemUpdateData& data, ParticleSystemParticles& particles, size_t first, size_t end);
    static bool UpdateSizes(ParticleSystemUpdateData& data, ParticleSystemParticles& particles, size_t first, size_t end)
    {
        return UpdateSizeModules(data, particles, first, end);
    }
    static bool ApplySizeModules(ParticleSystemUpdateData& data, ParticleSystemParticles& particles, size_t first, size_t end)
    {
        return UpdateSizeModules(data, particles, first, end);
    }
    static void UpdateSubEmitterBirths(ParticleSystemUpdateData& data, ParticleSystemParticles& particles, size_t first, size_t end, float timeStep);
    // The colours of the particles for this frame, into colors (count rounded up to 4).
    void UpdateColorModules(ColorRGBA32* colors, uint32_t mask) const;

    // ---- Bounds.
    void UpdateBounds();
    static void UpdateBounds(ParticleSystem& system, ParticleSystemParticles& particles, ParticleSystemRuntimeState& state);
    void ComputeBounds() { UpdateBounds(); }
    AABB GetWorldBounds() const;

    // ---- Procedural mode and prewarm.
    bool ComputeSupportsProcedural() const;
    bool CanSimulateProcedurally() const { return ComputeSupportsProcedural(); }
    static void SimulateProcedural(ParticleSystemUpdateData& data, ParticleSystemParticles& particles);
    static void UpdateProcedural(ParticleSystemUpdateData& data, ParticleSystemParticles& particles) { SimulateProcedural(data, particles); }
    float GetMaxSubEmitterLifetime(float start) const;
    // The time the caller must simulate to reach T (out duration), with the emission history the
    // procedural state needs replayed; false when nothing would be alive or the times lose
    // precision (reported).
    bool Prewarm(float& outDuration, float T);

    // ---- Simulation of one system.
    static void UpdateSystem(ParticleSystemUpdateData& data, float deltaTime, uint32_t flags, uint32_t collisionBudget);
    static void UpdateSteps(ParticleSystemUpdateData& data, ParticleSystemParticles& particles, float step, uint32_t flags);
    static void SimulateStep(ParticleSystemUpdateData& data, ParticleSystemParticles& particles, size_t first, float step,
        size_t* newParticleCounter = nullptr);
    static void IntegrateParticles(ParticleSystemUpdateData& data, ParticleSystemParticles& particles, size_t first, float step, size_t* newParticleCounter);
    static void UpdateEventModules(ParticleSystemUpdateData& data, ParticleSystemParticles& particles, size_t first, float step);
    static void PostSimulationStage(ParticleSystemUpdateData& data, ParticleSystemParticles& particles, size_t first, float step)
    {
        UpdateEventModules(data, particles, first, step);
    }
    static void UpdatePostSimulationModules(ParticleSystemUpdateData& data, ParticleSystemParticles& particles, size_t first, float step)
    {
        UpdateEventModules(data, particles, first, step);
    }
    // New particles at emission time (seconds in the cycle) over step: spread of them continuous,
    // the rest bursts; stepsLeft the steps of the frame still to come. The emitted count.
    static size_t EmitParticles(ParticleSystemUpdateData& data, ParticleSystemParticles& particles, float time, float step, uint32_t spread,
        uint32_t total, float stepsLeft);
    static size_t EmitAtOnce(ParticleSystemUpdateData& data, ParticleSystemParticles& particles, float time, float step, uint32_t spread,
        uint32_t total, float stepsLeft)
    {
        return EmitParticles(data, particles, time, step, spread, total, stepsLeft);
    }
    static size_t InitializeNewParticles(ParticleSystemUpdateData& data, const SubEmitterRandom& emission, bool worldSpace,
        const Vector3f& emitterVelocity, const Matrix4x4f& emissionMatrix, ParticleSystemParticles& particles, size_t first, size_t count,
        float normalizedTime, float step, uint32_t spread, float stepsLeft);
    static void AddEmissionBatch(ParticleSystem& system, ParticleSystemParticles& particles, float time, float step, uint32_t rateCount, uint32_t totalCount);
    static void QueueEmission(ParticleSystem& system, ParticleSystemParticles& particles, float time, float step, uint32_t rateCount, uint32_t totalCount)
    {
        AddEmissionBatch(system, particles, time, step, rateCount, totalCount);
    }
    bool NeedsSizeEveryStep() const;
    bool NeedsCurrentSizesInStep() const { return NeedsSizeEveryStep(); }
    // Emits into a sub-emitter system on behalf of one parent particle and simulates the new
    // particles up to the request's age.
    // parentData gives the frame as the parent's update saw it; without it (main thread) the
    // time manager's.
    static void SpawnSubEmitterParticles(ParticleSystem& child, const SubEmitterEmitRequest& request, const ParticleSystemUpdateData* parentData = nullptr);
    static void EmitFromParent(ParticleSystem& child, const SubEmitterEmitRequest& request, const ParticleSystemUpdateData* parentData = nullptr)
    {
        SpawnSubEmitterParticles(child, request, parentData);
    }
    // Removes particle index (its death sub-emitters spawn first); the last particle takes its place.
    static void KillParticle(ParticleSystemUpdateData& data, ParticleSystemParticles& particles, size_t index, size_t& count);
    static void KillParticleWithSubEmitters(ParticleSystemUpdateData& data, ParticleSystemParticles& particles, size_t index, size_t& count)
    {
        KillParticle(data, particles, index, count);
    }
    // The random state of one emission for parent particle index: carries 0, the generator seeded
    // from its seed plus the parent's own emission state's first word.
    static void SeedSubEmitterRandom(SubEmitterRandom& random, const ParticleSystemUpdateData& data, const ParticleSystemParticles& particles,
        size_t index);
    // Emits from one sub-emitter for parent particle parent: kind 0 birth (the rate and bursts of
    // the interval), 1 collision and 2 death (the first burst's count at ageFraction).
    static void TriggerSubEmitters(SubEmitterRandom& random, const SubEmitterEntry& entry, ParticleSystemUpdateData& data,
        const ParticleSystemParticles& particles, int kind, int indexInKind, size_t parent, float intervalStart, float intervalEnd,
        float ageFraction, float normalizingTime);
    void SimulateForSeconds(float time, uint32_t flags, uint32_t collisionBudget);

    // ---- Per-frame update and stop pass.
    static void BeginUpdateAll();
    static void EndUpdateAll();
    static void SyncAndRestartUpdate();
    static void PrepareTransformsForUpdate();
    static void UpdateChangedEmitterTransforms();
    void UpdateEmitterTransform(Transform& transform, bool keepStartMatrix);
    void StartAsSubEmitter();

    // ---- Playback control.
    static void PlayOne(ParticleSystem& system, bool allowPrewarm);
    static void SimulateOne(ParticleSystem& system, float time, uint32_t flags);
    static void PrewarmIfNeeded(ParticleSystem& system);
    static void RestoreFromCulling(ParticleSystem& system);
    // The recursive forms visit the system of the transform's game object and, with children, the
    // child transforms in order; the systems a visited system feeds as sub-emitters are collected
    // in the list first and treated as sub-emitters (not started or stopped on their own).
    typedef dynamic_array<ParticleSystem*> SubEmitterList;
    static void PlayRecursive(Transform& transform, bool withChildren, SubEmitterList& subEmitters);
    static void PauseRecursive(Transform& transform, bool withChildren, SubEmitterList& subEmitters);
    static void StopRecursive(Transform& transform, bool withChildren, ParticleSystemStopBehavior behavior, SubEmitterList& subEmitters);
    static void ClearRecursive(Transform& transform, bool withChildren, SubEmitterList& subEmitters);
    static void SimulateRecursive(Transform& transform, float time, bool withChildren, uint32_t flags, SubEmitterList& subEmitters);
    static bool IsAliveRecursive(Transform& transform, bool withChildren, SubEmitterList& subEmitters);
    // The same from this system's transform, with a list of their own.
    void Play(bool withChildren = true);
    void Pause(bool withChildren);
    void Stop(bool withChildren, ParticleSystemStopBehavior behavior);
    void Clear(bool withChildren);
    void Simulate(float time, bool withChildren, uint32_t flags);
    bool IsAlive(bool withChildren);

    // ---- Emission and particle writes by scripts.
    void EmitCount(int count);
    void EmitParticle(const ManagedParticle& record);
    void EmitWithParams(const EmitParameters& parameters, int count);
    void EmitWithParameters(const EmitParameters& parameters, int count) { EmitWithParams(parameters, count); }
    void SetParticles(const ManagedParticle* records, int count);

    // ---- Accessors (ParticleSystemAccessors.cpp).
    float GetStartDelay() const;
    void SetStartDelay(float value);
    void ClampStartDelay();
    float GetPlaybackSpeed() const;
    void SetPlaybackSpeed(float value);
    bool GetUseUnscaledTime() const;
    void SetUseUnscaledTime(bool value);
    bool GetLoop() const;
    void SetLoop(bool value);
    bool GetPrewarm() const;
    void SetPrewarm(bool value);
    bool GetPlayOnAwake() const;
    void SetPlayOnAwake(bool value);
    int32_t GetSimulationSpace() const;
    void SetSimulationSpace(int32_t value);
    int32_t GetCustomSimulationSpace() const;
    void SetCustomSimulationSpace(int32_t transformInstanceID);
    int32_t GetScalingMode() const;
    void SetScalingMode(int32_t value);
    bool GetUseRigidbodyForVelocity() const;
    void SetUseRigidbodyForVelocity(bool value);
    int32_t GetStopAction() const;
    void SetStopAction(int32_t value);
    float GetTime() const;
    void SetTime(float value);
    float GetDuration() const;
    void SetDuration(float value);
    bool GetUseAutoRandomSeed() const;
    void SetUseAutoRandomSeed(bool value);
    uint32_t GetRandomSeed() const;
    void SetRandomSeed(uint32_t value);
    int32_t GetMaxParticles() const;
    void SetMaxParticles(int32_t value);
    float GetStartSpeed() const;
    bool SetStartSpeed(float value);
    float GetStartSize() const;
    bool SetStartSize(float value);
    ColorRGBAf GetStartColor() const;
    void SetStartColor(const ColorRGBAf& value);
    float GetStartRotation() const;
    bool SetStartRotation(float value);
    Vector3f GetStartRotation3D() const;
    bool SetStartRotation3D(const Vector3f& value);
    float GetStartLifetime() const;
    bool SetStartLifetime(float value);
    float GetGravityModifier() const;
    bool SetGravityModifier(float value);
    // Records out: the mesh stream and two accumulators made first.
    int GetParticlesForScript(ManagedParticle* records, int count);
    void SetCustomParticleData(const Vector4f* data, int count, int stream);
    int GetCustomParticleData(Vector4f* data, int count, int stream);
    // The trigger list of an event type whose action is the callback (2), else none.
    int GetSafeTriggerParticlesSize(int eventType) const;
    int GetTriggerParticles(int eventType, ManagedParticle* records, int count);
    void SetTriggerParticles(int eventType, const ManagedParticle* records, int start, int count);
    Vector2f GetTextureSheetTiles() const;
    uint32_t ClampToMaxParticles(uint32_t count) const;
    bool IsWorldCollisionThisFrame() const;
    static float SelectByThreshold(float a, float b, float c, float d);
    static ParticleSystem* FindTopParticleSystem(ParticleSystem& system);
    static void SetPlayOnAwakeFromRoot(ParticleSystem& system, bool flag);
    static void SetPlayOnAwakeRecursive(ParticleSystem& system, bool flag);
    void OnMeshModified();
    void OnMeshDeleted();

    // What the bounds and the particle arrays read of the renderer, taken on the main thread so
    // that the update job reads no other component.
    struct RendererSettings
    {
        bool present;
        uint16_t renderMode;
        float velocityScale;
        float lengthScale;
        Vector3f pivot;
        float meshSizeFactor;
    };
    void CaptureRendererSettings();
    const RendererSettings& GetRendererSettings() const { return m_RendererSettings; }

    // The collision budget fields (DistributeCollisionRaycastBudget).
    int32_t m_CollisionQualitySeen;
    int32_t m_CollisionSkipInterval;
    int32_t m_CollisionSkipCountdown;
    int32_t m_CollisionBudget;

private:
    friend struct ParticleSystemUpdateData;
    friend class ParticleSystemClass;
    // The fields every transfer kind visits after the component's.
    template<class TransferFunction>
    void TransferSettingsAndModules(TransferFunction& transfer);
    void PostRead(int32_t scalingModeBefore);
    static void ScheduleUpdateTree(void* tree, void* waitList, double time, void* batch);
    static void GatherSubEmitterTree(ParticleSystem& system, void* tree, int depth);
    static void RunStopAction(ParticleSystem& system);
    // Stops and clears a sub-emitter listed under a recursive stop or clear.
    void ClearAsSubEmitter();

    ParticleSystemParticles* m_Particles;
    ParticleSystemMainState* m_MainState;
    ParticleSystemRuntimeState* m_State;
    ParticleSystemModules* m_Modules;
    int32_t m_ActiveListIndex;
    uint8_t m_UpdatePending;
    JobFence m_UpdateFence;
    RendererSettings m_RendererSettings;
};

// The update job: UpdateSystem on the record with the frame's delta time, then the record freed.
void ParticleSystemUpdateJob(void* updateData);
