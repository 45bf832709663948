// The engine event table (61 lists, one per engine event) and the module callback lists through
// which modules hook into start-up and shutdown, built on the fixed callback lists.
#pragma once

#include "Runtime/Logging/LogMessageListeners.h"
#include "Runtime/Objects/ObjectReachability.h"
#include "Runtime/Utilities/FixedCallbackList.h"

#include <cstdint>

class Camera;
class GameObject;

// The engine event list numbers, a contract with every subsystem that raises or registers:
// each enumerator names the event its list serves, and the member of EngineEventCallbacks with
// the same name sits at that position (checked at compile time).
enum EngineEvent : int
{
    kEngineEventDidLoadScene = 0,
    kEngineEventDidReloadScriptAssemblies = 1,
    kEngineEventSceneUnloading = 2,
    kEngineEventDidUnloadSceneObjects = 3,
    kEngineEventPreloadThreadWakeUp = 4,
    kEngineEventSceneActivating = 5,
    kEngineEventSceneActivated = 6,
    kEngineEventRootGameObjectAdded = 7,
    kEngineEventUnloadingUnusedAssets = 8,
    kEngineEventScriptCacheBuilt = 9,
    kEngineEventFinishingSceneLoad = 10,
    kEngineEventUnused11 = 11,
    kEngineEventGlobalGameManagersLoaded = 12,
    kEngineEventBeforeGraphicsDeviceSelection = 13,
    kEngineEventInitializedEngineGraphics = 14,
    kEngineEventPlayerInitEngineGraphicsFinished = 15,
    kEngineEventGraphicsCapabilitiesComputed = 16,
    kEngineEventScreenResolutionSet = 17,
    kEngineEventEngineCleanupFirst = 18,
    kEngineEventEngineCleanupSecond = 19,
    kEngineEventEngineCleanupThird = 20,
    kEngineEventNeverRaised21 = 21,
    kEngineEventUnused22 = 22,
    kEngineEventNeverRaised23 = 23,
    kEngineEventScriptAssembliesLoaded = 24,
    kEngineEventNeverRaised25 = 25,
    kEngineEventNeverRaised26 = 26,
    kEngineEventAudioConfigurationChanged = 27,
    kEngineEventCloudConnectionStateChanged = 28,
    kEngineEventPlayerPauseChanged = 29,
    kEngineEventPausedMainLoopTurn = 30,
    kEngineEventApplicationNotification = 31,
    kEngineEventPlayerShutdown = 32,
    kEngineEventUnused33 = 33,
    kEngineEventNeverRaised34 = 34,
    kEngineEventNeverRaised35 = 35,
    kEngineEventNeverRaised36 = 36,
    kEngineEventNeverRaised37 = 37,
    kEngineEventFirstSceneActivated = 38,
    kEngineEventCameraPreRender = 39,
    kEngineEventCameraRenderStarted = 40,
    kEngineEventSceneCulling = 41,
    // Renderer type t (0..11) has list kEngineEventRendererCulling + t.
    kEngineEventRendererCulling = 42,
    kEngineEventLogMessage = 54,
    kEngineEventActiveSceneChanged = 55,
    kEngineEventScenesMerged = 56,
    kEngineEventLightCulling = 57,
    kEngineEventLightProbesChanged = 58,
    kEngineEventLoadingIntegrated = 59,
    kEngineEventGraphicsDeviceEvent = 60,
    kEngineEventCount = 61,
};

// The place of a list that a lower area owns, so that the owner raises or joins it without reaching
// up to this table: the slot keeps the table's numbering and size, and every operation goes to the
// owner's list, so registration through either reaches the same listeners.
template<typename List, List& (*GetOwnedList)()>
class OwnedCallbackListSlot
{
public:
    List& Get() const { return GetOwnedList(); }
    operator List&() const { return GetOwnedList(); }

    template<typename... Args> bool Register(Args... args) const { return GetOwnedList().Register(args...); }
    template<typename... Args> bool IsRegistered(Args... args) const { return GetOwnedList().IsRegistered(args...); }
    template<typename... Args> void Unregister(Args... args) const { GetOwnedList().Unregister(args...); }
    template<typename... Args> void Invoke(const Args&... args) const { GetOwnedList().Invoke(args...); }

private:
    // Never used: it only holds the slot's place in the table.
    alignas(FixedCallbackListCore) unsigned char m_Place[sizeof(FixedCallbackListCore)];
};

// One list per engine event, in the order of EngineEvent.
struct EngineEventCallbacks
{
    FixedCallbackList<> didLoadScene;                                            // 0
    FixedCallbackList<> didReloadScriptAssemblies;                               // 1
    FixedCallbackList<int32_t> sceneUnloading;                                   // 2: scene handle
    FixedCallbackList<> didUnloadSceneObjects;                                   // 3
    FixedCallbackList<> preloadThreadWakeUp;                                     // 4
    FixedCallbackList<int32_t, void*, int32_t> sceneActivating;                  // 5: scene, load parameters, load mode
    FixedCallbackList<int32_t, void*, int32_t> sceneActivated;                   // 6
    FixedCallbackList<GameObject*> rootGameObjectAdded;                          // 7
    // 8: unload state; the object model's list (Runtime/Objects/ObjectReachability.h).
    OwnedCallbackListSlot<UnloadingUnusedAssetsListeners, GetUnloadingUnusedAssetsListeners> unloadingUnusedAssets;
    FixedCallbackList<void*> scriptCacheBuilt;                                   // 9: script cache entry
    FixedCallbackList<> finishingSceneLoad;                                      // 10
    FixedCallbackList<> unused11;                                                // 11
    FixedCallbackList<> globalGameManagersLoaded;                                // 12
    FixedCallbackList<> beforeGraphicsDeviceSelection;                           // 13
    FixedCallbackList<> initializedEngineGraphics;                               // 14
    FixedCallbackList<> playerInitEngineGraphicsFinished;                        // 15
    FixedCallbackList<> graphicsCapabilitiesComputed;                            // 16
    FixedCallbackList<int, int, bool> screenResolutionSet;                       // 17: width, height, full screen
    FixedCallbackList<> engineCleanupFirst;                                      // 18
    FixedCallbackList<> engineCleanupSecond;                                     // 19
    FixedCallbackList<> engineCleanupThird;                                      // 20
    FixedCallbackList<> neverRaised21;                                           // 21
    FixedCallbackList<> unused22;                                                // 22
    FixedCallbackList<> neverRaised23;                                           // 23
    FixedCallbackList<> scriptAssembliesLoaded;                                  // 24 (before list 1)
    FixedCallbackList<> neverRaised25;                                           // 25
    FixedCallbackList<> neverRaised26;                                           // 26
    FixedCallbackList<> audioConfigurationChanged;                               // 27
    FixedCallbackList<int32_t, int32_t, int32_t, int32_t, int32_t> cloudConnectionStateChanged; // 28
    FixedCallbackList<bool> playerPauseChanged;                                  // 29: true when paused
    FixedCallbackList<> pausedMainLoopTurn;                                      // 30
    FixedCallbackList<> applicationNotification;                                 // 31
    FixedCallbackList<> playerShutdown;                                          // 32
    FixedCallbackList<> unused33;                                                // 33
    FixedCallbackList<> neverRaised34;                                           // 34
    FixedCallbackList<> neverRaised35;                                           // 35
    FixedCallbackList<> neverRaised36;                                           // 36
    FixedCallbackList<> neverRaised37;                                           // 37
    FixedCallbackList<> firstSceneActivated;                                     // 38
    FixedCallbackList<Camera*> cameraPreRender;                                  // 39
    FixedCallbackList<Camera*> cameraRenderStarted;                              // 40
    FixedCallbackList<void*, void*> sceneCulling;                                // 41
    static constexpr int kRendererTypeCount = 12;
    FixedCallbackList<void*, void*, void*, void*> rendererCulling[kRendererTypeCount]; // 42 + renderer type
    // 54: entry, log type, is main thread; the report path's list (Runtime/Logging/LogMessageListeners.h).
    OwnedCallbackListSlot<LogMessageListeners, GetLogMessageListeners> logMessage;
    FixedCallbackList<int32_t, int32_t> activeSceneChanged;                      // 55: previous, new
    FixedCallbackList<int32_t, int32_t> scenesMerged;                            // 56: source, destination
    FixedCallbackList<void*, void*> lightCulling;                                // 57: culling context, lights
    FixedCallbackList<> lightProbesChanged;                                      // 58
    FixedCallbackList<bool> loadingIntegrated;                                   // 59
    FixedCallbackList<int32_t> graphicsDeviceEvent;                              // 60: device event type

    static constexpr int kListCount = kEngineEventCount;

    // List by event, for code that only needs the untyped operations.
    FixedCallbackListCore& GetList(EngineEvent event);
};

// The one process-wide table (never null, never destroyed).
EngineEventCallbacks& GetEngineEventCallbacks();

// The module callback list numbers, in the order of the ModuleCallbacks members.
enum ModuleCallbackList : int
{
    kModuleCallbackInitialize = 0,
    kModuleCallbackRegisterInternalCalls = 1,
    kModuleCallbackCleanup = 2,
    kModuleCallbackStartup = 3,
    kModuleCallbackListCount = 4,
};

struct ModuleCallbacks
{
    FixedCallbackList<> initialize;                  // run by engine initialisation
    FixedCallbackList<> registerInternalCalls;       // run when the scripting domain starts
    FixedCallbackList<> cleanup;                     // run by engine cleanup
    FixedCallbackList<ModuleCallbacks*> startup;     // run once by RunModuleStartup
    bool startupRan;

    FixedCallbackListCore& GetList(ModuleCallbackList list);
};

// Created on first use (label Manager), freed by the runtime cleanup.
ModuleCallbacks& GetModuleCallbacks();
void RegisterModuleStartupCallback(void (*function)(ModuleCallbacks*));

// Once per record: the static module list (Runtime/Settings/ModuleStartup.h), the runtime
// initialisers, then the start-up list with the record.
void RunModuleStartup(ModuleCallbacks& callbacks);
// Runs RunModuleStartup, then the module initialise functions.
void InitializeModules();
// Runs RunModuleStartup, then the module cleanup functions.
void CleanupModules();
