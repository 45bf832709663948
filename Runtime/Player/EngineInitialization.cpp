// The engine's start-up stages and their ordered release.
#include "Runtime/Player/EngineInitialization.h"

#include "Runtime/Assets/PersistentManager.h"
#include "Runtime/Assets/SceneTeardown.h"
#include "Runtime/Assets/UnloadOperations.h"
#include "Runtime/Assets/UnusedAssets.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Containers/EngineString.h"
#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Graphics/Drawing/SkyboxDrawing.h"
#include "Runtime/GfxDevice/FrameTimingManager.h"
#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/TempBufferManager.h"
#include "Runtime/Graphics/CommandBuffers/GPUFence.h"
#include "Runtime/Graphics/GraphicsSettings.h"
#include "Runtime/Graphics/Lighting/LightManager.h"
#include "Runtime/Graphics/SceneRendererTable.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Logging/LogOutput.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Meshes/VertexFormat.h"
#include "Runtime/Mono/ManagedAttributeManager.h"
#include "Runtime/Mono/Manager/MonoBehaviour.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/ExecutionOrderTable.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Objects/ManagerTable.h"
#include "Runtime/Objects/MessageHandlers.h"
#include "Runtime/Objects/TypeRegistry.h"
#include "Runtime/Player/DebuggerWait.h"
#include "Runtime/Player/NativeStacktrace.h"
#include "Runtime/Threads/MainThread.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/PlatformInput.h"
#include "Runtime/Player/PlayerSubsystemProvider.h"
#include "Runtime/Scene/DestroyObject.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/RenderLoops/ScalableBufferManager.h"
#include "Runtime/Settings/CallbackLists.h"
#include "Runtime/Textures/CustomRenderTextureManager.h"
#include "Runtime/Textures/RenderTexturePool.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/BuildVersion.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/Utilities/RuntimeInitializeAndCleanup.h"

const char* const kGlobalGameManagersFileName = "globalgamemanagers";
const char* const kGlobalGameManagersAssetsFileName = "globalgamemanagers.assets";
const char* const kPlayerDataArchiveFileName = "data.kavri3d";

namespace
{
bool s_RuntimeInitialized = false;
bool s_GraphicsInitialized = false;

// A finished scene load destroys every free temporary render texture, whatever its age.
void CollectTemporaryRenderTextures()
{
    if (TempBufferManager* manager = GetTempBufferManagerPtr())
        manager->GarbageCollect(0);
}

const AfterLevelLoadedProvider kAfterLevelLoadedHooks = {CollectTemporaryRenderTextures, nullptr, UpdateSceneBeforeRendering, ApplyQualitySettingsAfterLevelLoad,
    nullptr};
}

void PlayerRuntimeInitialize()
{
    if (s_RuntimeInitialized)
        return;
    s_RuntimeInitialized = true;
    SetMainThreadID(Thread::GetCurrentThreadID());
    InitializeMemoryManager();
    CreateFileSystem();
    RegisterRuntimeInitializeAndCleanup::ExecuteInitializations();
}

void PlayerRuntimeCleanup()
{
    if (!s_RuntimeInitialized)
        return;
    s_RuntimeInitialized = false;
    RegisterRuntimeInitializeAndCleanup::ExecuteCleanup();
    DestroyFileSystem();
    GetMemoryManager().FrameMaintenance(true);
    ReleaseLogState();
}

bool IsPlayerRuntimeInitialized()
{
    return s_RuntimeInitialized;
}

void RegisterBuiltinResourcePaths(const EngineString& folder)
{
    RegisterStartupPathRemaps(GetPersistentStore(), folder);
}

bool InitializeEngine()
{
    SetMainThreadID(Thread::GetCurrentThreadID());
    InstallNativeStacktraceProvider();
    const bool firstStart = !kTypeRecordGameObject.HasValidRuntimeTypeIndex();
    if (firstStart)
    {
        RegisterCoreClasses();
        GetTypeRegistry()->AssignRuntimeTypeIndices();
    }
    // Sized to the numbered classes before the modules place theirs in it.
    CreateExecutionOrderTable();
    // The last step of the core class registration: the modules register themselves.
    if (firstStart)
        RunModuleStartup(GetModuleCallbacks());
    // The scripting globals (the attribute manager) live from here to the engine's cleanup. The
    // asynchronous read thread starts at once.
    CreateScriptingGlobals();
    InitializeAsyncReadManager();
    GetMessageHandlers()->Initialize(&kTypeRecordObject, GetTypeRegistry());
    InitializeManagerTypeTable();
    InitializeModules();
    // The screen manager and the displays are created with the window layer.
    InitializePlatformInput();
    GetTypeRegistry()->InitializeClasses();
    // The classes registered their message handlers while they initialised; delivery needs the
    // class-by-message table built from them.
    GetMessageHandlers()->BuildMessageHandlerTable();
    SetUnloadUnusedAssetsProvider(UnloadUnusedAssets);
    CreateTempBufferManager();
    // The pool hands out real render textures from here on.
    InstallRenderTexturePoolProvider();
    SetAfterLevelLoadedProvider(&kAfterLevelLoadedHooks);
    RegisterPlayerLoopCallbacks();
    return true;
}

bool PlayerInitEngineNoGraphics(const EngineString& dataFolder, const EngineString& resourcesFolder)
{
    WaitForNativeDebugger();
    SetCurrentDirectory(dataFolder);
    GetPlayerSubsystemProvider().createPersistentStore(dataFolder);
    RegisterBuiltinResourcePaths(resourcesFolder);
    if (!InitializeEngine())
    {
        PrintConsole("PlayerInitEngineNoGraphics: InitializeEngine failed\n");
        return false;
    }
    const EngineString archivePath = JoinPath(dataFolder, EngineString(kPlayerDataArchiveFileName));
    if (FileExists(archivePath))
        GetFileSystem()->InstallPlayerDataArchive(dataFolder, archivePath);
    if (!FileExists(JoinPath(dataFolder, EngineString(kGlobalGameManagersFileName))))
    {
        PrintConsole("No GlobalGameManagers file was found at %s, quitting player!\n", dataFolder.c_str());
        return false;
    }
    EngineString error;
    GetPlayerSubsystemProvider().loadGlobalGameManagers(error, kGlobalGameManagersFileName);
    if (!error.empty())
    {
        PrintConsole("PlayerInitEngineNoGraphics settings: %s\n", error.c_str());
        return false;
    }
    GetEngineEventCallbacks().globalGameManagersLoaded.Invoke();
    return true;
}

bool InitializeEngineGraphics(bool batchMode)
{
    if (s_GraphicsInitialized)
        return true;
    PrintConsole("Initialize engine version: %s\n", GetFullVersionString());
    // The batch-mode flag reaches the screen manager through the window layer.
    (void)batchMode;
    InitializeJobSystem();
    if (!HasGfxDevice())
    {
        // Device creation makes the scripts' fence pool when the device has fences.
        InstallGPUFencePoolHooks();
        if (InitializeGfxDevice() == nullptr)
            return false;
        // The device's per-frame dynamic buffers.
        PlayerLoopSlot(kPlayerLoopGraphicsFrameBuffers) = UpdateGfxDeviceFrameBuffers;
    }
    // The fixed vertex layouts of the subsystems resolve once a device exists.
    StaticVertexFormat::InitializeAll();
    GetTypeRegistry()->PostInitializeClasses();
    CreateFrameTimingManager();
    CreateCustomRenderTextureManager();
    // Whoever raises list 37 drops the global draw requests queued since the last clear.
    FixedCallbackList<>& clearList = GetEngineEventCallbacks().neverRaised37;
    if (!clearList.IsRegistered(PlayerLoopClearIntermediateRenderers))
        clearList.Register(PlayerLoopClearIntermediateRenderers);
    // Dynamic resolution: the device gets the first settings if the manager is new.
    GetScalableBufferManager();
    // The running platform's built-in defines and the warm-up before the first scene.
    InitializeGraphicsSettingsAtGraphicsStartup();
    s_GraphicsInitialized = true;
    GetEngineEventCallbacks().initializedEngineGraphics.Invoke();
    return true;
}

bool IsEngineGraphicsInitialized()
{
    return s_GraphicsInitialized;
}

bool PlayerInitEngineGraphics(bool batchMode)
{
    if (!InitializeEngineGraphics(batchMode))
    {
        PrintConsole("PlayerInitEngineGraphics: InitializeEngineGraphics failed\n");
        return false;
    }
    {
        const EngineString requirements = CheckGraphicsRequirements(GetGraphicsCaps());
        if (!requirements.empty())
        {
            PrintConsole("%s\n", requirements.c_str());
            return false;
        }
    }
    EngineString error;
    GetPlayerSubsystemProvider().loadGlobalGameManagerAssets(error, kGlobalGameManagersFileName, kGlobalGameManagersAssetsFileName);
    if (!error.empty())
    {
        PrintConsole("PlayerInitEngineGraphics: %s\n", error.c_str());
        return false;
    }
    GetEngineEventCallbacks().playerInitEngineGraphicsFinished.Invoke();
    return true;
}

namespace
{
void CollectLiveInstanceIDs(dynamic_array<int32_t>& ids)
{
    ids.clear();
    CollectInstanceIDsOfType(&kTypeRecordObject, ids, true);
}

bool IsGlobalManager(const Object& object)
{
    return object.IsDerivedFrom(&kTypeRecordGlobalGameManager);
}

// Roots are destroyed first so that their children go with them.
void DestroyRootGameObjects(bool withTransformOnly)
{
    dynamic_array<int32_t> ids(kMemTempAlloc);
    CollectInstanceIDsOfType(&kTypeRecordGameObject, ids, true);
    for (int32_t id : ids)
    {
        Object* object = FindObjectByInstanceID(id);
        if (object == nullptr || object->IsPersistent())
            continue;
        GameObject* gameObject = static_cast<GameObject*>(object);
        Transform* transform = gameObject->GetTransform();
        if (withTransformOnly ? (transform != nullptr && transform->GetParent() == nullptr)
                              : (transform == nullptr || transform->GetParent() == nullptr))
            DestroyObjectImmediate(gameObject, false);
    }
}

void DeleteObjectsWhere(bool (*select)(const Object&))
{
    dynamic_array<int32_t> ids(kMemTempAlloc);
    CollectLiveInstanceIDs(ids);
    for (int32_t id : ids)
    {
        Object* object = FindObjectByInstanceID(id);
        if (object != nullptr && (select == nullptr || select(*object)))
            DeleteObjectUnlocked(object);
    }
}

bool IsNotGlobalManager(const Object& object)
{
    return !IsGlobalManager(object);
}

constexpr int kLastManagerSlot = 27;
}

void CleanupAllObjects()
{
    EngineEventCallbacks& events = GetEngineEventCallbacks();
    // Pooled temporary render textures go first; the pool only knows them by instance id.
    if (TempBufferManager* manager = GetTempBufferManagerPtr())
        manager->DestroyAll();
    events.engineCleanupFirst.Invoke();
    DestroyRootGameObjects(false);
    DestroyRootGameObjects(true);
    CallScriptableObjectDisableOnAllScripts();
    LockObjectMutex();
    DeleteObjectsWhere(IsNotGlobalManager);
    events.engineCleanupSecond.Invoke();
    DeleteObjectsWhere(IsNotGlobalManager);
    PersistentStore* store = GetCreatedPersistentStore();
    for (int slot = kLastManagerSlot; slot >= 1; --slot)
    {
        GameManager* manager = GetManagerByIndexOrNull(slot);
        if (manager == nullptr)
            continue;
        if (store != nullptr)
        {
            // The store's lock is taken before the object lock everywhere else (loading
            // registers objects while holding it), so the object lock is let go meanwhile.
            UnlockObjectMutex();
            store->ForgetObject(manager->GetInstanceID(), 1);
            LockObjectMutex();
        }
        DeleteObjectUnlocked(manager);
        SetManagerByIndex(slot, nullptr);
    }
    DeleteObjectsWhere(nullptr);
    UnlockObjectMutex();
    events.engineCleanupThird.Invoke();
}

void CleanupEngine()
{
    // The sky's meshes go while the device that holds their buffers still exists.
    ReleaseSkyboxBuffers();
    CleanupAllObjects();
    DestroyExecutionOrderTable();
    if (MessageHandlers* handlers = GetMessageHandlers())
        handlers->ClearMessageHandlers();
    if (TypeRegistry* registry = GetTypeRegistry())
        registry->CleanupClasses();
    CleanupModules();
    DestroyScriptingGlobals();
    DestroyTempBufferManager();
    RemoveRenderTexturePoolProvider();
    DestroyFrameTimingManager();
    DestroyCustomRenderTextureManager();
    if (s_GraphicsInitialized)
    {
        StaticVertexFormat::ClearAll();
        s_GraphicsInitialized = false;
    }
    StopJobSystemWorkers();
}
