// The player loop: one frame as a fixed sequence of 113 function slots that subsystems fill when
// they initialise, with the fixed-step group repeated once per due fixed step, and the shell's hooks.
#pragma once

typedef void (*PlayerLoopFunction)();
typedef void (*PlayerLoopDisplayFunction)(int displayIndex);

// Positions in calling order. Positions not named here are never filled in the player.
enum PlayerLoopPosition
{
    kPlayerLoopFramePacing = 1,
    kPlayerLoopAsyncUploadUpdate = 2,
    kPlayerLoopClusterInputUpdate = 3,
    kPlayerLoopClusterRenderingSync = 4,
    kPlayerLoopXRFrameStart = 5,
    kPlayerLoopEarlyNoWork = 8,
    kPlayerLoopAnalyticsUpdate = 9,
    kPlayerLoopCloudWebServicesUpdate = 10,
    kPlayerLoopWebRequestUpdate = 11,
    kPlayerLoopMainThreadJobs = 12,
    kPlayerLoopUpdateCursorInside = 13,
    kPlayerLoopNoWork15 = 15,
    kPlayerLoopPresentPendingFrame = 16,
    kPlayerLoopDeferredPresentDeviceStep = 17,
    kPlayerLoopIntegrateFinishedLoads = 20,
    kPlayerLoopRendererTableUpdate = 21,
    kPlayerLoopTempBufferCollection = 22,
    kPlayerLoopUIHierarchyChanges = 24,
    kPlayerLoopInputManagerUpdate = 25,
    kPlayerLoopXRUpdate = 27,
    kPlayerLoopDelayedCallsStartup = 29,
    kPlayerLoopDirectorPrepare = 33,
    kPlayerLoopPhysicsSyncTransforms = 34,
    kPlayerLoopNativeInputBeforeUpdate = 35,
    kPlayerLoopSpriteAtlasRequests = 36,
    kPlayerLoopPerformanceReportingSample = 37,

    kPlayerLoopFixedFirst = 38,
    kPlayerLoopFixedNoWork = 38,
    kPlayerLoopNativeInputFixed = 39,
    kPlayerLoopDirectorFixedUpdate = 40,
    kPlayerLoopAudioFixedUpdate = 41,
    kPlayerLoopScriptFixedUpdate = 42,
    kPlayerLoopDirectorFixedPhase0 = 43,
    kPlayerLoopLegacyAnimationPhysics = 44,
    kPlayerLoopXRFixedUpdate = 45,
    kPlayerLoopPhysicsSimulation = 46,
    kPlayerLoopPhysics2DSimulation = 47,
    kPlayerLoopDirectorFixedPhase1 = 48,
    kPlayerLoopDelayedCallsFixed = 49,
    kPlayerLoopSynchronizationContextTasks = 50,
    kPlayerLoopNativeInputAfterFixed = 51,
    kPlayerLoopFixedLast = 51,

    kPlayerLoopPhysicsInterpolation = 52,
    kPlayerLoopPhysics2DAfterStep = 53,
    kPlayerLoopRememberInputResetRequest = 54,
    kPlayerLoopIMGUIFrameStart = 55,
    kPlayerLoopNativeInputBeforeScripts = 56,
    kPlayerLoopSendMouseEvents = 57,
    kPlayerLoopNavigationUpdate = 58,
    kPlayerLoopTerrainWindUpdate = 59,
    kPlayerLoopVideoPlayersUpdate = 60,
    kPlayerLoopScriptUpdate = 61,
    kPlayerLoopDelayedCallsAfterUpdate = 62,
    kPlayerLoopDirectorPhase2 = 63,
    kPlayerLoopNavigationObstacles = 64,
    kPlayerLoopDirectorPhase3 = 65,
    kPlayerLoopLegacyAnimationUpdate = 66,
    kPlayerLoopDirectorPhase4 = 67,
    kPlayerLoopDirectorGraphProcessing = 68,
    kPlayerLoopNetworkManagerUpdate = 69,
    kPlayerLoopMasterServerUpdate = 70,
    kPlayerLoopKNETUpdate = 71,
    kPlayerLoopGraphicsFrameBuffers = 72,
    kPlayerLoopParticleSystemsUpdate = 73,
    kPlayerLoopScriptLateUpdate = 74,
    kPlayerLoopLateUpdateHooks = 75,
    kPlayerLoopDirectorPhase5 = 76,
    kPlayerLoopDelayedCallsAfterLateUpdate = 77,
    kPlayerLoopClothSkinningStart = 78,
    kPlayerLoopUICanvasesUpdate = 79,
    kPlayerLoopCanvasHooksAB = 80,
    kPlayerLoopAudioUpdate = 81,
    kPlayerLoopLegacyParticles = 82,
    kPlayerLoopParticleSystemsEnd = 83,
    kPlayerLoopProceduralMaterials = 84,
    kPlayerLoopTextureUpdate = 85,
    kPlayerLoopUpdateSceneBeforeRendering = 86,
    kPlayerLoopRealtimeGI = 87,
    kPlayerLoopSkinning = 88,
    kPlayerLoopSortingGroups = 90,
    kPlayerLoopMovieTextures = 91,
    kPlayerLoopVideoTextures = 92,
    kPlayerLoopDirectorPhase6 = 93,
    kPlayerLoopCanvasHooksDC = 94,
    kPlayerLoopClothSkinningEnd = 95,
    kPlayerLoopRenderFrame = 96,
    kPlayerLoopBatchModeCameraCleanup = 97,
    kPlayerLoopEndOfFrame = 98,
    kPlayerLoopScreenCapture = 99,
    kPlayerLoopPresentAfterRender = 100,
    kPlayerLoopRendererTableBookkeeping = 101,
    kPlayerLoopLateXR = 102,
    kPlayerLoopApplyRequestedResolution = 103,
    kPlayerLoopInputManagerEndOfFrame = 104,
    kPlayerLoopDestroyPendingObjects = 105,
    kPlayerLoopInputEndOfFrameCleanup = 106,
    kPlayerLoopShaderBookkeeping = 107,
    kPlayerLoopResetInputAxes = 108,
    kPlayerLoopMemoryFrameMaintenance = 111,
    kPlayerLoopImmediatePresentDeviceStep = 113,

    kPlayerLoopSlotCount = 113,
};

// Process-wide and all null at start. Filling is plain assignment; a later fill replaces an earlier
// one, and storing null clears a slot. Null words are skipped.
struct PlayerLoopSlots
{
    // Position p lives at loop[p - 1]; PlayerLoopSlot(p) hides the offset.
    PlayerLoopFunction loop[kPlayerLoopSlotCount];

    // The words called by the shell's own slot functions.
    PlayerLoopFunction textHook;
    PlayerLoopFunction lateUpdateXRHook;
    PlayerLoopFunction lateUpdateReservedHook;
    PlayerLoopFunction lateUpdateInputHook;
    PlayerLoopFunction beforeRenderHook;
    PlayerLoopFunction canvasHookA;
    PlayerLoopFunction canvasHookB;
    PlayerLoopFunction canvasHookC;
    PlayerLoopFunction canvasHookD;
    PlayerLoopDisplayFunction displayUIHook;
    PlayerLoopDisplayFunction displayOverlayHook;
    PlayerLoopFunction endOfFrameHook;
    PlayerLoopFunction lateXRHook;
};

PlayerLoopSlots& GetPlayerLoopSlots();
// The word of a position 1..113; the caller keeps within that range.
PlayerLoopFunction& PlayerLoopSlot(int position);

// One frame: positions 1-37, the fixed group 38-51 while the time manager reports another fixed
// step, then 52-113. A recursive call reports the error and runs nothing.
void PlayerLoop();

// Stores the shell's own slot functions; called once by engine initialisation.
void RegisterPlayerLoopCallbacks();

bool IsPlayingThisFrame();
bool IsWorldUpdating();
void SetIsWorldUpdating(bool updating);
bool IsInsidePlayerLoop();

