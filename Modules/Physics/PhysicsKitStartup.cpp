// Start-up and shutdown of the physics kit and the three callback objects it is given.
#include "Modules/Physics/PhysicsKitStartup.h"

#include "Modules/Physics/CharacterController.h"

#include "Modules/Physics/PhysicMaterial.h"
#include "Modules/Physics/PhysicsManager.h"
#include "Modules/Physics/PhysicsRaycast.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Jobs/JobScheduler.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Serialization/FieldRenameRegistry.h"
#include "Runtime/Settings/CallbackLists.h"

#include <cstdarg>
#include <cstdio>

namespace
{
// Owns the module's kit objects as file statics, creates them in order of dependence and releases
// them with the foundation last. InitializePhysicsClass builds the foundation, physics,
// extensions, cooking and a first scene, and only then hooks the player-loop slots that step the
// manager. CleanupPhysicsClass unhooks the slots before it releases anything of the kit. The scene
// can be replaced between the two through ReleaseDefaultScene and CreateDefaultScene. The callback
// objects are statics because the kit keeps using them for as long as it lives.
PhysXAllocator s_Allocator;
PhysXErrorCallback s_ErrorCallback;
PhysXCpuDispatcher s_Dispatcher;
PxFoundation* s_Foundation = nullptr;
PxPhysics* s_Physics = nullptr;
PxCooking* s_Cooking = nullptr;
PxScene* s_DefaultScene = nullptr;
// Outlives the scene: ReleaseDefaultScene leaves it alone, the next CreateDefaultScene reuses it,
// and CleanupPhysicsClass releases it.
PxMaterial* s_DefaultMaterial = nullptr;
// Never created: no visual debugger is offered.
PxProfileZoneManager* s_ProfileZoneManager = nullptr;
// Set near the end of start-up and cleared first in shutdown. Outside that span reportError does
// not ask the manager whether errors are wanted.
bool s_ModuleRunning = false;

void RunKitTask(void* userData)
{
    // The kit expects run and then release from whoever executes a task. The task must not be
    // touched after release, which may let the kit go on and reuse it.
    PxBaseTask* task = static_cast<PxBaseTask*>(userData);
    task->run();
    task->release();
}

void PhysicsTransformSyncSlot()
{
    if (!IsPlayingThisFrame())
        return;
    // Poses are restored only in frames where a fixed step is due; in other frames this slot
    // changes nothing.
    if (TimeManager* time = GetTimeManagerIfPresent(); time != nullptr && time->IsFixedStepDue())
        if (PhysicsManager* manager = GetPhysicsManagerIfExists())
            manager->RestoreInterpolatedPoses();
}

void PhysicsFixedStepSlot()
{
    PhysicsManager* manager = GetPhysicsManagerIfExists();
    if (manager == nullptr)
        return;
    // Outside play the transforms are still synced, but no time is simulated.
    if (!IsPlayingThisFrame())
    {
        manager->SyncTransforms();
        return;
    }
    // Each call advances by one fixed delta, not by the frame's time. With auto simulation off
    // this slot does not step the scene at all.
    if (manager->GetAutoSimulation())
        if (TimeManager* time = GetTimeManagerIfPresent())
            manager->Simulate(time->GetFixedDeltaTime());
}

void PhysicsInterpolationSlot()
{
    if (!IsPlayingThisFrame())
        return;
    if (PhysicsManager* manager = GetPhysicsManagerIfExists())
        manager->Interpolate();
}

// Meshes keep their cooked collision meshes; the kit's end takes them, so the handles go first.
void ReleaseAllCollisionMeshes()
{
    dynamic_array<Object*> meshes(kMemTempAlloc);
    CollectObjectsOfType(&kTypeRecordMesh, meshes, false);
    for (Object* mesh : meshes)
        static_cast<Mesh*>(mesh)->GetCollisionMeshCache().Release();
}

void ReleaseAllPhysicMaterials()
{
    // Only the kit's materials are released; the PhysicMaterial objects themselves live on. This
    // has to happen while s_Physics still exists.
    dynamic_array<Object*> materials(kMemTempAlloc);
    CollectObjectsOfType(PhysicMaterial::GetTypeRecord(), materials, false);
    for (Object* material : materials)
        static_cast<PhysicMaterial*>(material)->ReleasePxMaterial();
}
}

void* PhysXAllocator::allocate(size_t size, const char*, const char*, int)
{
    // The kit requires memory aligned to 16 bytes. Its type name, file and line are ignored, so
    // allocations are recorded under this line.
    return KavriMalloc(size, 16, kMemPhysics, 0, __FILE__, __LINE__);
}

void PhysXAllocator::deallocate(void* ptr)
{
    KavriFree(ptr, kMemPhysics);
}

void PhysXErrorCallback::reportError(PxErrorCode::Enum code, const char* message, const char* file, int line)
{
    // The error level set in InitializePhysicsClass masks these two codes as well; this test holds
    // whatever the level is.
    if (code == PxErrorCode::ePERF_WARNING || code == PxErrorCode::eDEBUG_WARNING)
        return;
    // While the module runs, a report needs a manager that has reporting switched on. During
    // start-up and shutdown reports pass without one, so failures there still reach the log.
    if (s_ModuleRunning)
    {
        PhysicsManager* manager = GetPhysicsManagerIfExists();
        if (manager == nullptr || !manager->GetReportPhysXErrors())
            return;
    }
    // Longer texts are cut, not overrun: the prefix takes 16 characters and the end one byte,
    // which leaves 10223 for the message.
    char text[kKitErrorBufferSize];
    snprintf(text, sizeof(text), kKitErrorPrefix, message != nullptr ? message : "");
    if (code == PxErrorCode::eDEBUG_INFO)
        ReportLogEntry(text, 0, "", 0, kLogModeLog);
    ReportLogEntry(text, 0, file != nullptr ? file : "", line, kLogModeError);
}

void PhysXCpuDispatcher::submitTask(PxBaseTask& task)
{
    // Without a job queue (before the job system starts) the task runs here.
    if (!HasJobQueue())
    {
        RunKitTask(&task);
        return;
    }
    // The fence is dropped at once: the completion task tells the step's waiter.
    JobFence fence;
    // Only the task's address is handed over, so the task must stay alive until RunKitTask
    // releases it on a worker.
    ScheduleJobWithDefaultDependency(fence, RunKitTask, &task, kJobFlagPriority);
    ClearJobFence(fence);
}

PxU32 PhysXCpuDispatcher::getWorkerCount() const
{
    // Never 0: seven job workers are reported as 8, and without a job queue, when submitTask runs
    // tasks on the calling thread, the answer is 1.
    return (HasJobQueue() ? GetJobWorkerCount() : 0) + 1;
}

PxFoundation* GetPxFoundation()
{
    return s_Foundation;
}
PxPhysics* GetPxPhysics()
{
    return s_Physics;
}
PxCooking* GetPxCooking()
{
    return s_Cooking;
}
PxScene* GetDefaultPxScene()
{
    return s_DefaultScene;
}
PxMaterial* GetDefaultPxMaterial()
{
    return s_DefaultMaterial;
}
PhysXCpuDispatcher& GetPhysXCpuDispatcher()
{
    return s_Dispatcher;
}
bool IsPhysicsModuleRunning()
{
    return s_ModuleRunning;
}

bool CreateDefaultScene(bool adaptiveForce, bool usePCM, int broadphaseType, int contactPairsMode, const PxBounds3& worldBounds, int subdivisions)
{
    // Fails before the physics object exists. An existing scene is not released here, only its
    // pointer overwritten, so callers must run ReleaseDefaultScene first.
    if (s_Physics == nullptr)
        return false;
    PxSceneDesc desc(s_Physics->getTolerancesScale());
    desc.gravity = PxVec3(0, -9.81f, 0);
    desc.filterShader = PhysicsFilterShader;
    desc.cpuDispatcher = &s_Dispatcher;
    // Only the value 1 selects MBP; any other value gives SAP.
    desc.broadPhaseType = broadphaseType == 1 ? PxBroadPhaseType::eMBP : PxBroadPhaseType::eSAP;
    // A plain assignment, so flags preset by the descriptor are dropped and the tests below decide
    // the rest. CCD is enabled for the scene here, but each body must still ask for it.
    desc.flags = PxSceneFlag::eENABLE_CCD;
    if (adaptiveForce)
        desc.flags |= PxSceneFlag::eADAPTIVE_FORCE;
    // A bit mask: 1 adds kinematic-kinematic pairs, 2 adds kinematic-static pairs, 3 both and 0
    // neither.
    if ((contactPairsMode & 1) != 0)
        desc.flags |= PxSceneFlag::eENABLE_KINEMATIC_PAIRS;
    if ((contactPairsMode & 2) != 0)
        desc.flags |= PxSceneFlag::eENABLE_KINEMATIC_STATIC_PAIRS;
    if (usePCM)
        desc.flags |= PxSceneFlag::eENABLE_PCM;
    s_DefaultScene = s_Physics->createScene(desc);
    if (s_DefaultScene == nullptr)
        return false;
    // MBP finds pairs only inside regions it has been given, so the world bounds are split into a
    // grid. SAP needs none.
    if (broadphaseType == 1 && subdivisions > 0)
    {
        // Widened before multiplying, so the product is not computed in int. Four subdivisions
        // make 16 regions.
        const size_t count = size_t(subdivisions) * size_t(subdivisions);
        PxBounds3* regions = static_cast<PxBounds3*>(KavriMalloc(sizeof(PxBounds3) * count, 16, kMemTempAlloc, 0, __FILE__, __LINE__));
        if (regions != nullptr)
        {
            // The last argument names y as the up axis, so the grid divides x and z and each
            // region spans the full height. The loop below uses the returned count, not the
            // requested one.
            const PxU32 made = PxBroadPhaseExt::createRegionsFromWorldBounds(regions, worldBounds, PxU32(subdivisions), 1);
            for (PxU32 i = 0; i < made; ++i)
            {
                PxBroadPhaseRegion region;
                region.bounds = regions[i];
                // The scene has no actors yet, so there is nothing to sort into the new region.
                s_DefaultScene->addBroadPhaseRegion(region, false);
            }
            KavriFree(regions, kMemTempAlloc);
        }
    }
    // The kit's visual debugger is never connected, so no socket or file is ever opened for it.
    s_DefaultScene->setGravity(PxVec3(0, -9.81f, 0));
    // On a re-creation the same material is kept, so pointers to it stay valid, and its values are
    // put back to those of a new one.
    if (s_DefaultMaterial != nullptr)
    {
        s_DefaultMaterial->setStaticFriction(1.0f);
        s_DefaultMaterial->setDynamicFriction(1.0f);
        s_DefaultMaterial->setRestitution(0.01f);
    }
    else
        s_DefaultMaterial = s_Physics->createMaterial(1.0f, 1.0f, 0.01f);
    // The optional modules hear of the scene only once it and the default material exist. Each
    // getter gives null when its module is absent.
    if (VehiclesModuleInterface* vehicles = GetVehiclesModule())
        vehicles->OnSceneCreated();
    if (ClothModuleInterface* cloth = GetClothModule())
        cloth->OnPhysicsSceneCreated();
    RegisterPhysicsTransformSystems();
    CreateControllerManager();
    return true;
}

void ReleaseDefaultScene()
{
    UnregisterPhysicsTransformSystems();
    if (s_DefaultScene == nullptr)
        return;
    // The controller manager belongs to the scene and must go before it. The modules are also told
    // while the scene can still be used.
    ReleaseControllerManager();
    if (VehiclesModuleInterface* vehicles = GetVehiclesModule())
        vehicles->OnSceneAboutToBeReleased();
    if (ClothModuleInterface* cloth = GetClothModule())
        cloth->OnPhysicsSceneAboutToBeReleased();
    s_DefaultScene->release();
    // Makes a second release harmless and lets GetDefaultPxScene report that there is no scene.
    s_DefaultScene = nullptr;
}

void InitializePhysicsClass()
{
    // Settings stored under older field names still load. Two old names lead to
    // m_DefaultSolverVelocityIterations, so data with either one is read.
    RegisterFieldRename("PhysicsManager", "m_BounceTreshold", "m_BounceThreshold");
    RegisterFieldRename("PhysicsManager", "m_SolverIterationCount", "m_DefaultSolverIterations");
    RegisterFieldRename("PhysicsManager", "m_SolverVelocityIterationCount", "m_DefaultSolverVelocityIterations");
    RegisterFieldRename("PhysicsManager", "m_SolverVelocityIterations", "m_DefaultSolverVelocityIterations");
    CreatePhysicsRaycastInterface();

    // A creation that fails skips every step after it: the pointers stay null and every other
    // physics operation tests them first.
    const PxKitCreateFunctions& kit = GetPxKitCreateFunctions();
    if (s_Foundation == nullptr)
        s_Foundation = kit.createFoundation(kPxKitVersion, s_Allocator, s_ErrorCallback);
    if (s_Foundation == nullptr)
    {
        ErrorString(kCouldNotLoadPhysicsMessage);
        return;
    }
    s_Foundation->setErrorLevel(PxErrorCode::eMASK_ALL & ~PxU32(PxErrorCode::eDEBUG_WARNING | PxErrorCode::ePERF_WARNING));
    PxTolerancesScale scale;
    // One scale serves the physics object and the cooking, and CreateDefaultScene reads it back
    // from the physics object, so all three agree on tolerances.
    scale.length = 1.0f;
    scale.mass = 1000.0f;
    scale.speed = 10.0f;
    s_Physics = kit.createBasePhysics(kPxKitVersion, *s_Foundation, scale, false, s_ProfileZoneManager);
    if (s_Physics == nullptr)
    {
        ErrorString(kCouldNotLoadPhysicsMessage);
        // Releasing the foundation returns everything to the state before start-up: the getters
        // give null and a later start can try again.
        s_Foundation->release();
        s_Foundation = nullptr;
        return;
    }
    kit.registerHeightFields(*s_Physics);
    // A failure here is only logged; start-up goes on.
    if (!kit.initExtensions(*s_Physics))
        ErrorString(kInitExtensionsFailedMessage);
    s_Cooking = kit.createCooking(kPxKitVersion, *s_Foundation, PxCookingParams(scale));
    // Type 0 selects SAP, so the empty bounds and the single subdivision are never used. This call
    // also means that the modules get their scene notice before OnPhysicsStarted.
    CreateDefaultScene(false, true, 0, 0, PxBounds3(PxVec3(0, 0, 0), PxVec3(0, 0, 0)), 1);
    if (VehiclesModuleInterface* vehicles = GetVehiclesModule())
        vehicles->OnPhysicsStarted();
    if (ClothModuleInterface* cloth = GetClothModule())
        cloth->OnPhysicsStarted();
    PlayerLoopSlot(kPlayerLoopPhysicsSyncTransforms) = PhysicsTransformSyncSlot;
    PlayerLoopSlot(kPlayerLoopPhysicsSimulation) = PhysicsFixedStepSlot;
    PlayerLoopSlot(kPlayerLoopPhysicsInterpolation) = PhysicsInterpolationSlot;
    FixedCallbackList<>& unloaded = GetEngineEventCallbacks().didUnloadSceneObjects;
    // CleanupPhysicsClass leaves this callback registered, so without the test a second start
    // would add it twice.
    if (!unloaded.IsRegistered(PhysicsManager::RecreateSceneIfEmpty))
        unloaded.Register(PhysicsManager::RecreateSceneIfEmpty);
    s_ModuleRunning = true;
    CreatePhysicsColliderCounts();
}

void CleanupPhysicsClass()
{
    s_ModuleRunning = false;
    DestroyPhysicsRaycastInterface();
    // Each slot is cleared only if it still holds this module's function, so one installed by
    // other code survives.
    if (PlayerLoopSlot(kPlayerLoopPhysicsSyncTransforms) == PhysicsTransformSyncSlot)
        PlayerLoopSlot(kPlayerLoopPhysicsSyncTransforms) = nullptr;
    if (PlayerLoopSlot(kPlayerLoopPhysicsSimulation) == PhysicsFixedStepSlot)
        PlayerLoopSlot(kPlayerLoopPhysicsSimulation) = nullptr;
    if (PlayerLoopSlot(kPlayerLoopPhysicsInterpolation) == PhysicsInterpolationSlot)
        PlayerLoopSlot(kPlayerLoopPhysicsInterpolation) = nullptr;
    if (PhysicsManager* manager = GetPhysicsManagerIfExists())
        manager->DropFastCooker();
    // After a failed start nothing below was created: InitializePhysicsClass has already released
    // the foundation, and the collider counts were never made.
    if (s_Physics == nullptr)
        return;
    ReleaseAllPhysicMaterials();
    // Detached first, so that tearing down the scene cannot call back with simulation events.
    if (s_DefaultScene != nullptr)
        s_DefaultScene->setSimulationEventCallback(nullptr);
    ReleaseDefaultScene();
    if (s_Cooking != nullptr)
    {
        s_Cooking->release();
        s_Cooking = nullptr;
    }
    GetPxKitCreateFunctions().closeExtensions();
    if (VehiclesModuleInterface* vehicles = GetVehiclesModule())
        vehicles->OnPhysicsShutdown();
    if (s_DefaultMaterial != nullptr)
    {
        s_DefaultMaterial->release();
        s_DefaultMaterial = nullptr;
    }
    ReleaseAllCollisionMeshes();
    // The order matters: physics was created from the foundation, so it goes first, and the
    // foundation must be the last kit object released.
    s_Physics->release();
    s_Physics = nullptr;
    s_ProfileZoneManager = nullptr;
    s_Foundation->release();
    s_Foundation = nullptr;
    DestroyPhysicsColliderCounts();
}
