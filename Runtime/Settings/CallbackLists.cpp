// The engine event table and the module callback record.
#include "Runtime/Settings/CallbackLists.h"

#include "Runtime/Memory/Allocation.h"
#include "Runtime/Settings/ModuleStartup.h"
#include "Runtime/Utilities/RuntimeInitializeAndCleanup.h"

#include <cstddef>
#include <cstring>
#include <new>
#include <type_traits>

// Every list has the core's layout, so the table can be addressed by list number, and every
// member sits at the number of the event with its name.
static_assert(sizeof(FixedCallbackList<const LogEntry&, LogType, bool>) == sizeof(FixedCallbackListCore), "lists add no state");
static_assert(sizeof(OwnedCallbackListSlot<LogMessageListeners, GetLogMessageListeners>) == sizeof(FixedCallbackListCore), "a slot holds one list's place");
static_assert(std::is_standard_layout_v<EngineEventCallbacks>, "the table is addressed by list number");
static_assert(sizeof(EngineEventCallbacks) == kEngineEventCount * sizeof(FixedCallbackListCore), "61 lists");

#define CHECK_ENGINE_EVENT_MEMBER(member, event) \
    static_assert(offsetof(EngineEventCallbacks, member) == event * sizeof(FixedCallbackListCore), #member " is list " #event)
CHECK_ENGINE_EVENT_MEMBER(didLoadScene, kEngineEventDidLoadScene);
CHECK_ENGINE_EVENT_MEMBER(didReloadScriptAssemblies, kEngineEventDidReloadScriptAssemblies);
CHECK_ENGINE_EVENT_MEMBER(sceneUnloading, kEngineEventSceneUnloading);
CHECK_ENGINE_EVENT_MEMBER(didUnloadSceneObjects, kEngineEventDidUnloadSceneObjects);
CHECK_ENGINE_EVENT_MEMBER(preloadThreadWakeUp, kEngineEventPreloadThreadWakeUp);
CHECK_ENGINE_EVENT_MEMBER(sceneActivating, kEngineEventSceneActivating);
CHECK_ENGINE_EVENT_MEMBER(sceneActivated, kEngineEventSceneActivated);
CHECK_ENGINE_EVENT_MEMBER(rootGameObjectAdded, kEngineEventRootGameObjectAdded);
CHECK_ENGINE_EVENT_MEMBER(unloadingUnusedAssets, kEngineEventUnloadingUnusedAssets);
CHECK_ENGINE_EVENT_MEMBER(scriptCacheBuilt, kEngineEventScriptCacheBuilt);
CHECK_ENGINE_EVENT_MEMBER(finishingSceneLoad, kEngineEventFinishingSceneLoad);
CHECK_ENGINE_EVENT_MEMBER(unused11, kEngineEventUnused11);
CHECK_ENGINE_EVENT_MEMBER(globalGameManagersLoaded, kEngineEventGlobalGameManagersLoaded);
CHECK_ENGINE_EVENT_MEMBER(beforeGraphicsDeviceSelection, kEngineEventBeforeGraphicsDeviceSelection);
CHECK_ENGINE_EVENT_MEMBER(initializedEngineGraphics, kEngineEventInitializedEngineGraphics);
CHECK_ENGINE_EVENT_MEMBER(playerInitEngineGraphicsFinished, kEngineEventPlayerInitEngineGraphicsFinished);
CHECK_ENGINE_EVENT_MEMBER(graphicsCapabilitiesComputed, kEngineEventGraphicsCapabilitiesComputed);
CHECK_ENGINE_EVENT_MEMBER(screenResolutionSet, kEngineEventScreenResolutionSet);
CHECK_ENGINE_EVENT_MEMBER(engineCleanupFirst, kEngineEventEngineCleanupFirst);
CHECK_ENGINE_EVENT_MEMBER(engineCleanupSecond, kEngineEventEngineCleanupSecond);
CHECK_ENGINE_EVENT_MEMBER(engineCleanupThird, kEngineEventEngineCleanupThird);
CHECK_ENGINE_EVENT_MEMBER(neverRaised21, kEngineEventNeverRaised21);
CHECK_ENGINE_EVENT_MEMBER(unused22, kEngineEventUnused22);
CHECK_ENGINE_EVENT_MEMBER(neverRaised23, kEngineEventNeverRaised23);
CHECK_ENGINE_EVENT_MEMBER(scriptAssembliesLoaded, kEngineEventScriptAssembliesLoaded);
CHECK_ENGINE_EVENT_MEMBER(neverRaised25, kEngineEventNeverRaised25);
CHECK_ENGINE_EVENT_MEMBER(neverRaised26, kEngineEventNeverRaised26);
CHECK_ENGINE_EVENT_MEMBER(audioConfigurationChanged, kEngineEventAudioConfigurationChanged);
CHECK_ENGINE_EVENT_MEMBER(cloudConnectionStateChanged, kEngineEventCloudConnectionStateChanged);
CHECK_ENGINE_EVENT_MEMBER(playerPauseChanged, kEngineEventPlayerPauseChanged);
CHECK_ENGINE_EVENT_MEMBER(pausedMainLoopTurn, kEngineEventPausedMainLoopTurn);
CHECK_ENGINE_EVENT_MEMBER(applicationNotification, kEngineEventApplicationNotification);
CHECK_ENGINE_EVENT_MEMBER(playerShutdown, kEngineEventPlayerShutdown);
CHECK_ENGINE_EVENT_MEMBER(unused33, kEngineEventUnused33);
CHECK_ENGINE_EVENT_MEMBER(neverRaised34, kEngineEventNeverRaised34);
CHECK_ENGINE_EVENT_MEMBER(neverRaised35, kEngineEventNeverRaised35);
CHECK_ENGINE_EVENT_MEMBER(neverRaised36, kEngineEventNeverRaised36);
CHECK_ENGINE_EVENT_MEMBER(neverRaised37, kEngineEventNeverRaised37);
CHECK_ENGINE_EVENT_MEMBER(firstSceneActivated, kEngineEventFirstSceneActivated);
CHECK_ENGINE_EVENT_MEMBER(cameraPreRender, kEngineEventCameraPreRender);
CHECK_ENGINE_EVENT_MEMBER(cameraRenderStarted, kEngineEventCameraRenderStarted);
CHECK_ENGINE_EVENT_MEMBER(sceneCulling, kEngineEventSceneCulling);
CHECK_ENGINE_EVENT_MEMBER(rendererCulling, kEngineEventRendererCulling);
CHECK_ENGINE_EVENT_MEMBER(logMessage, kEngineEventLogMessage);
CHECK_ENGINE_EVENT_MEMBER(activeSceneChanged, kEngineEventActiveSceneChanged);
CHECK_ENGINE_EVENT_MEMBER(scenesMerged, kEngineEventScenesMerged);
CHECK_ENGINE_EVENT_MEMBER(lightCulling, kEngineEventLightCulling);
CHECK_ENGINE_EVENT_MEMBER(lightProbesChanged, kEngineEventLightProbesChanged);
CHECK_ENGINE_EVENT_MEMBER(loadingIntegrated, kEngineEventLoadingIntegrated);
CHECK_ENGINE_EVENT_MEMBER(graphicsDeviceEvent, kEngineEventGraphicsDeviceEvent);
#undef CHECK_ENGINE_EVENT_MEMBER
static_assert(kEngineEventRendererCulling + EngineEventCallbacks::kRendererTypeCount == kEngineEventLogMessage, "one list per renderer type");

static_assert(offsetof(ModuleCallbacks, initialize) == kModuleCallbackInitialize * sizeof(FixedCallbackListCore), "module list 0");
static_assert(offsetof(ModuleCallbacks, registerInternalCalls) == kModuleCallbackRegisterInternalCalls * sizeof(FixedCallbackListCore), "module list 1");
static_assert(offsetof(ModuleCallbacks, cleanup) == kModuleCallbackCleanup * sizeof(FixedCallbackListCore), "module list 2");
static_assert(offsetof(ModuleCallbacks, startup) == kModuleCallbackStartup * sizeof(FixedCallbackListCore), "module list 3");

FixedCallbackListCore& EngineEventCallbacks::GetList(EngineEvent event)
{
    // The slots of lists owned below answer with the owner's list.
    if (event == kEngineEventUnloadingUnusedAssets)
        return unloadingUnusedAssets;
    if (event == kEngineEventLogMessage)
        return logMessage;
    return reinterpret_cast<FixedCallbackListCore*>(this)[event];
}

FixedCallbackListCore& ModuleCallbacks::GetList(ModuleCallbackList list)
{
    return reinterpret_cast<FixedCallbackListCore*>(this)[list];
}

// Zero-initialised static storage: usable by static initialisers of any source file, never destroyed.
static EngineEventCallbacks s_EngineEventCallbacks;

EngineEventCallbacks& GetEngineEventCallbacks()
{
    return s_EngineEventCallbacks;
}

static ModuleCallbacks* s_ModuleCallbacks = nullptr;

ModuleCallbacks& GetModuleCallbacks()
{
    if (s_ModuleCallbacks == nullptr)
    {
        // Value-initialised: empty zero-filled lists and the start-up flag clear.
        void* memory = KavriMallocAligned(sizeof(ModuleCallbacks), kMemManager, 16, __FILE__, __LINE__);
        s_ModuleCallbacks = new (memory) ModuleCallbacks();
    }
    return *s_ModuleCallbacks;
}

static void FreeModuleCallbacks(void*)
{
    if (s_ModuleCallbacks == nullptr)
        return;
    s_ModuleCallbacks->~ModuleCallbacks();
    KavriFree(s_ModuleCallbacks, kMemManager);
    s_ModuleCallbacks = nullptr;
}

static RegisterRuntimeInitializeAndCleanup s_ModuleCallbacksCleanup(nullptr, FreeModuleCallbacks, 0);

void RegisterModuleStartupCallback(void (*function)(ModuleCallbacks*))
{
    GetModuleCallbacks().startup.Register(function);
}

void RunModuleStartup(ModuleCallbacks& callbacks)
{
    if (callbacks.startupRan)
        return;
    // Set before the steps rather than after them: a module or initialiser that asks for the
    // modules again must not start them a second time.
    callbacks.startupRan = true;
    RunStaticModuleList();
    RegisterRuntimeInitializeAndCleanup::ExecuteInitializations();
    callbacks.startup.Invoke(&callbacks);
}

void InitializeModules()
{
    ModuleCallbacks& callbacks = GetModuleCallbacks();
    RunModuleStartup(callbacks);
    callbacks.initialize.Invoke();
}

void CleanupModules()
{
    ModuleCallbacks& callbacks = GetModuleCallbacks();
    RunModuleStartup(callbacks);
    callbacks.cleanup.Invoke();
}
