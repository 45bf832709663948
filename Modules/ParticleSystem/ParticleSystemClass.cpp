// The particle system class: its factory and class callbacks, the manager it creates, the player
// loop slots, engine event hooks, transform dispatch systems and message handlers it installs and
// removes, and the module interface object the core waits through.
#include "Modules/ParticleSystem/ParticleSystem.h"
#include "Modules/ParticleSystem/ParticleSystemRenderer.h"

#include "Modules/ParticleSystem/ParticleSystemMainState.h"
#include "Modules/ParticleSystem/ParticleSystemManager.h"
#include "Modules/ParticleSystem/ParticleSystemModules.h"
#include "Modules/ParticleSystem/ParticleSystemPrivate.h"
#include "Modules/ParticleSystem/ParticleSystemPropertyBindingTable.h"
#include "Runtime/Jobs/JobScheduler.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/MessageHandlers.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Scene/TransformChangeDispatch.h"
#include "Runtime/Serialization/FieldRenameRegistry.h"
#include "Runtime/Settings/CallbackLists.h"

#include <ctime>
#include <new>

MessageIdentifier kParticleSystemStoppedMessage("OnParticleSystemStopped", MessageIdentifier::kSendToScripts);

namespace
{
// Creates the object in memory aligned to 16 bytes. A failed allocation gives null and no
// constructor runs.
Object* ProduceParticleSystem(MemLabel label, ObjectCreationMode)
{
    void* memory = KAVRI_MALLOC_ALIGNED(label, sizeof(ParticleSystem), 16);
    return memory != nullptr ? new (memory) ParticleSystem(label) : nullptr;
}

// The variable exists for its initializer: the class callbacks are registered during static
// initialization, before InitializeClass can be called through them.
const bool s_ParticleSystemFunctions = SetEngineClassFunctions(kTypeRecordParticleSystem, ProduceParticleSystem, sizeof(ParticleSystem),
    ParticleSystem::InitializeClass, nullptr, ParticleSystem::CleanupClass);

ParticleSystemManager* s_Manager = nullptr;
// -1 marks a slot that is not registered. InitializeClass fills only negative slots and
// CleanupClass puts -1 back, so the pair can run again.
ParticleSystemDispatchSystems s_DispatchSystems = {{-1, -1}, -1};
ParticleSystemUpdateObserverFunction s_UpdateObserver = nullptr;
ParticleSystemUpdateObserverFunction s_FinishObserver = nullptr;

// The renderer type whose culling list carries the particles' render preparation.
constexpr int kParticleRendererCullingList = 8;

// Declared ahead because RegisterParticleLightsCallback uses it before its definition further
// down.
void AddParticleLightsCallback(void* cullingContext, void* lights);

// Brings children in line with their parent after a hierarchy's child list changed. The parent's
// own flag is passed down as it stands; unlike SetPlayOnAwakeFromRoot, nothing above the parent is
// touched.
void PropagatePlayOnAwakeToChildren(const TransformHierarchyRef* refs, int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
    {
        // An entry may come without a hierarchy, so each step to the particle system is checked
        // and an entry with none is skipped.
        Transform* transform = refs[i].hierarchy != nullptr ? refs[i].hierarchy->m_Transforms[refs[i].index] : nullptr;
        GameObject* gameObject = transform != nullptr ? transform->GetGameObjectPtr() : nullptr;
        ParticleSystem* system = gameObject != nullptr ? static_cast<ParticleSystem*>(gameObject->GetComponentOfType(&kTypeRecordParticleSystem)) : nullptr;
        if (system == nullptr)
            continue;
        const bool flag = system->GetMainState().playOnAwake;
        for (Transform* child : transform->GetChildren())
        {
            GameObject* childObject = child != nullptr ? child->GetGameObjectPtr() : nullptr;
            ParticleSystem* childSystem =
                childObject != nullptr ? static_cast<ParticleSystem*>(childObject->GetComponentOfType(&kTypeRecordParticleSystem)) : nullptr;
            if (childSystem != nullptr)
                ParticleSystem::SetPlayOnAwakeRecursive(*childSystem, flag);
        }
    }
}

// The cast holds because InitializeClass registers this handler for the particle system type only.
void HandleMeshModified(Object* receiver, int, MessageData*)
{
    static_cast<ParticleSystem*>(receiver)->OnMeshModified();
}

void HandleMeshDeleted(Object* receiver, int, MessageData*)
{
    static_cast<ParticleSystem*>(receiver)->OnMeshDeleted();
}

// The module's interface object: the core's pre-render step finishes every pending update
// through it.
class ParticleSystemModuleInterfaceImpl final : public ParticleSystemModuleInterface
{
public:
    void SyncAllPendingUpdates() override
    {
        // There is no manager before InitializeClass or after CleanupClass; then nothing is listed
        // and there is nothing to wait for.
        ParticleSystemManager* manager = GetParticleSystemManager();
        if (manager == nullptr)
            return;
        // The list is read again at every step: a finish may take a system out of it.
        for (size_t i = 0; i < manager->activeSystems.size(); ++i)
            ParticleSystem::WaitForPendingUpdate(*manager->activeSystems[i], false);
    }
};
} // namespace

// A second call keeps the existing object. If the allocation fails, the module pointer stays null.
void CreateParticleSystemModuleInterface()
{
    if (GetParticleSystemModule() != nullptr)
        return;
    void* memory = KavriMallocAligned(sizeof(ParticleSystemModuleInterfaceImpl), kMemParticles, 16, __FILE__, __LINE__);
    SetParticleSystemModule(memory != nullptr ? new (memory) ParticleSystemModuleInterfaceImpl() : nullptr);
}

void ReleaseParticleSystemModuleInterface()
{
    ParticleSystemModuleInterfaceImpl* object = static_cast<ParticleSystemModuleInterfaceImpl*>(GetParticleSystemModule());
    // The pointer is cleared before the object is destroyed, so GetParticleSystemModule does not
    // hand out an object that is going away.
    SetParticleSystemModule(nullptr);
    if (object == nullptr)
        return;
    // The object was built with placement new, so its destructor is called by hand and the memory
    // goes back under the label it was allocated with.
    object->~ParticleSystemModuleInterfaceImpl();
    KavriFree(object, kMemParticles);
}

ParticleSystemManager::ParticleSystemManager()
    : activeSystems(kMemManager)
    , geometryJobA(0)
    , geometryJobB(0)
    , hasGeometryJobA(false)
    , hasGeometryJobB(false)
    , deltaTime(1.0f)
    , unscaledDeltaTime(0.0f)
{
    // Room for 32 systems up front spares the list its first few reallocations; it is not a limit.
    activeSystems.reserve(32);
    // A fixed seed gives the generator a defined state until SeedFromTime replaces it.
    seedState.InitState(0);
}

// InitializeClass passes the current time, so runs differ. The resolution is whole seconds: two
// starts within the same second get the same seed.
void ParticleSystemManager::SeedFromTime(uint32_t seconds)
{
    seedState.InitState(seconds);
}

ParticleSystemManager* GetParticleSystemManager()
{
    return s_Manager;
}

void SetParticleSystemManager(ParticleSystemManager* manager)
{
    s_Manager = manager;
}

// The flag is set together with the handle, so whether a job is pending is told by the flag and
// not by the handle's value. Without a manager the handle is not kept.
void SetPendingGeometryJobA(uint32_t jobHandle)
{
    if (s_Manager == nullptr)
        return;
    s_Manager->geometryJobA = jobHandle;
    s_Manager->hasGeometryJobA = true;
}

void SetPendingGeometryJobB(uint32_t jobHandle)
{
    if (s_Manager == nullptr)
        return;
    s_Manager->geometryJobB = jobHandle;
    s_Manager->hasGeometryJobB = true;
}

void SetPendingGeometryFenceA(const JobFence& fence)
{
    if (s_Manager == nullptr)
        return;
    // The fence already held is waited for before it is overwritten; otherwise the manager would
    // lose track of jobs that may still be running, and CleanupClass could not wait for them.
    WaitForJobFence(s_Manager->geometryFenceA);
    s_Manager->geometryFenceA = fence;
}

void SetPendingGeometryFenceB(const JobFence& fence)
{
    if (s_Manager == nullptr)
        return;
    WaitForJobFence(s_Manager->geometryFenceB);
    s_Manager->geometryFenceB = fence;
}

// Gathers the frame's times in one record. Without a time manager the time and the deltas are 0,
// the fixed steps 0.02 and the largest particle step 0.03, so callers get usable numbers either
// way.
ParticleFrameTime GetParticleFrameTime()
{
    ParticleFrameTime frame = {0.0, 0.0f, 0.0f, 0.02f, 0.02f, 0.03f};
    if (TimeManager* time = GetTimeManagerIfPresent())
    {
        frame.time = time->GetCurTime();
        frame.deltaTime = time->GetDeltaTime();
        frame.unscaledDeltaTime = time->GetUnscaledDeltaTime();
        frame.fixedDeltaTime = time->GetFixedDeltaTime();
        frame.fixedUnscaledDeltaTime = time->GetFixedUnscaledDeltaTime();
        frame.maximumParticleDeltaTime = time->GetMaximumParticleDeltaTime();
    }
    return frame;
}

const ParticleSystemDispatchSystems& GetParticleSystemDispatchSystems()
{
    return s_DispatchSystems;
}

// Kept apart from InitializeClass, so the callback joins the list only once someone asks for it.
// The check keeps repeated calls from adding the lights twice.
void RegisterParticleLightsCallback()
{
    FixedCallbackList<void*, void*>& list = GetEngineEventCallbacks().lightCulling;
    if (!list.IsRegistered(AddParticleLightsCallback))
        list.Register(AddParticleLightsCallback);
}

void SetParticleSystemUpdateObserverFunctionForTests(ParticleSystemUpdateObserverFunction function)
{
    s_UpdateObserver = function;
}

ParticleSystemUpdateObserverFunction GetParticleSystemUpdateObserverFunction()
{
    return s_UpdateObserver;
}

void SetParticleSystemFinishObserverFunctionForTests(ParticleSystemUpdateObserverFunction function)
{
    s_FinishObserver = function;
}

ParticleSystemUpdateObserverFunction GetParticleSystemFinishObserverFunction()
{
    return s_FinishObserver;
}

namespace
{
// Engine event list 57: the particle systems with lights add their lights to the camera's pass.
void AddParticleLightsCallback(void* event, void*)
{
    // The event arrives as an untyped pointer and is cast back here; a null one is ignored.
    if (event != nullptr)
        GatherParticleSystemLights(*static_cast<ExtraVisibleLightsEvent*>(event));
}
} // namespace

// Sets up the shared state and hooks the class into the engine. The manager, the callbacks and the
// dispatch slots are each checked first, so what is already in place is not created or registered
// again.
void ParticleSystem::InitializeClass()
{
    // Lets data stored under the field name speed load into simulationSpeed.
    RegisterFieldRename("ParticleSystem", "speed", "simulationSpeed");

    EngineEventCallbacks& events = GetEngineEventCallbacks();
    if (s_Manager == nullptr)
    {
        void* memory = KavriMallocAligned(sizeof(ParticleSystemManager), kMemManager, 16, __FILE__, __LINE__);
        if (memory != nullptr)
        {
            ParticleSystemManager* manager = new (memory) ParticleSystemManager();
            // Seeding comes before the manager is published in s_Manager, so other code does not
            // see it with the fixed seed.
            manager->SeedFromTime(uint32_t(std::time(nullptr)));
            s_Manager = manager;
        }
    }
    FixedCallbackList<void*, void*, void*, void*>& rendering = events.rendererCulling[kParticleRendererCullingList];
    if (!rendering.IsRegistered(RenderParticleSystems))
        rendering.Register(RenderParticleSystems);

    ParticleSystemPropertyBindingTable::Create();

    const uint32_t kChangeKinds = kTransformInterestPosition | kTransformInterestRotation | kTransformInterestScale;
    if (TransformChangeDispatch* dispatch = GetTransformChangeDispatch())
        for (int& system : s_DispatchSystems.transformSystems)
            if (system < 0)
                system = dispatch->RegisterSystem(kChangeKinds);
    if (TransformHierarchyChangeDispatch* hierarchy = GetTransformHierarchyChangeDispatch())
        if (s_DispatchSystems.hierarchySystem < 0)
            s_DispatchSystems.hierarchySystem = hierarchy->RegisterSystem(kHierarchyChangeChildrenChanged, PropagatePlayOnAwakeToChildren);

    if (MessageHandlers* table = GetMessageHandlers())
    {
        table->RegisterMessageHandler(&kTypeRecordParticleSystem, kDidModifyMeshDelete, HandleMeshDeleted, &kTypeRecordMesh);
        table->RegisterMessageHandler(&kTypeRecordParticleSystem, kDidModifyMesh, HandleMeshModified, nullptr);
    }

    // Each slot holds one function, so this assignment replaces what was there. CleanupClass
    // therefore checks the slots before it clears them.
    PlayerLoopSlot(kPlayerLoopParticleSystemsUpdate) = BeginUpdateAll;
    PlayerLoopSlot(kPlayerLoopParticleSystemsEnd) = EndUpdateAll;

    FixedCallbackList<>& loaded = events.finishingSceneLoad;
    if (!loaded.IsRegistered(SyncAndRestartUpdate))
        loaded.Register(SyncAndRestartUpdate);
}

void ParticleSystem::CleanupClass()
{
    if (s_Manager != nullptr)
    {
        // Geometry jobs may still be running, so both fences are waited for before the manager
        // that holds them is destroyed.
        WaitForJobFence(s_Manager->geometryFenceA);
        WaitForJobFence(s_Manager->geometryFenceB);
        EngineEventCallbacks& events = GetEngineEventCallbacks();
        events.rendererCulling[kParticleRendererCullingList].Unregister(RenderParticleSystems);
        // The lights callback is registered on request and may not be in the list, hence the check
        // before removing it.
        if (events.lightCulling.IsRegistered(AddParticleLightsCallback))
            events.lightCulling.Unregister(AddParticleLightsCallback);
        events.finishingSceneLoad.Unregister(SyncAndRestartUpdate);
        ParticleSystemManager* manager = s_Manager;
        // The global is cleared before the destructor runs. From then on GetParticleSystemManager
        // returns null and the pending-job setters return early instead of writing to a dying
        // object.
        s_Manager = nullptr;
        manager->~ParticleSystemManager();
        KavriFree(manager, kMemManager);
    }
    ParticleSystemPropertyBindingTable::Destroy();
    if (TransformChangeDispatch* dispatch = GetTransformChangeDispatch())
        for (int& system : s_DispatchSystems.transformSystems)
            if (system >= 0)
                dispatch->UnregisterSystem(system);
    if (TransformHierarchyChangeDispatch* hierarchy = GetTransformHierarchyChangeDispatch())
        if (s_DispatchSystems.hierarchySystem >= 0)
            hierarchy->UnregisterSystem(s_DispatchSystems.hierarchySystem);
    // Back to -1 after unregistering, so a later InitializeClass registers afresh and old numbers
    // are not used again.
    s_DispatchSystems = {{-1, -1}, -1};
    // The slot is emptied only while it still holds this class's function. One that was given
    // another function since is left alone.
    if (PlayerLoopSlot(kPlayerLoopParticleSystemsUpdate) == BeginUpdateAll)
        PlayerLoopSlot(kPlayerLoopParticleSystemsUpdate) = nullptr;
    if (PlayerLoopSlot(kPlayerLoopParticleSystemsEnd) == EndUpdateAll)
        PlayerLoopSlot(kPlayerLoopParticleSystemsEnd) = nullptr;
}
