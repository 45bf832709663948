// The player loop's run of one frame over the slot table, and the shell's own slot functions that
// RegisterPlayerLoopCallbacks stores.
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/PerCameraIntermediateRenderers.h"
#include "Runtime/GfxDevice/TempBufferManager.h"
#include "Runtime/Graphics/Lighting/LightManager.h"
#include "Runtime/Graphics/SceneRendererTable.h"
#include "Runtime/Player/PlayerLoop.h"

#include "Runtime/Assets/PreloadManager.h"
#include "Runtime/Jobs/BackgroundJobQueue.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Meshes/SkinnedMeshRendererManager.h"
#include "Runtime/Mono/CoreScriptingInvokers.h"
#include "Runtime/Objects/ManagedHandle.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/DelayedCallManager.h"
#include "Runtime/Player/FramePresentation.h"
#include "Runtime/Player/PlatformInput.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Scene/BehaviourManager.h"
#include "Runtime/Scene/DestroyObject.h"
#include "Runtime/Settings/BuildSettings.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/Textures/AsyncUploadManager.h"
#include "Runtime/Textures/CustomRenderTextureManager.h"
#include "Runtime/Utilities/CommandLine.h"

namespace
{
// Zero-initialised before any static constructor runs, so a subsystem may fill a slot from its own
// static initialisation.
PlayerLoopSlots s_Slots;
// Set for the whole length of a PlayerLoop call. PlayerLoop tests it to refuse a nested call, and
// IsInsidePlayerLoop exposes it.
bool s_InsidePlayerLoop = false;
// Sampled once at the top of each frame, so every slot of that frame gets the same answer even if
// the play mode changes halfway.
bool s_IsPlayingThisFrame = false;
// Starts true, and the loop itself never writes it; only SetIsWorldUpdating does. The slots that
// depend on it read it when they run.
bool s_IsWorldUpdating = true;

inline void CallIfSet(PlayerLoopFunction function)
{
    if (function != nullptr)
        function();
}

// Both bounds are inclusive and count from 1, hence the offset into the array. Each word is read
// just before its call, so a slot that fills or clears a later position affects the same frame.
void RunPositions(int first, int last)
{
    for (int position = first; position <= last; ++position)
        CallIfSet(s_Slots.loop[position - 1]);
}

// A missing time manager counts as "no step due", which ends the loop in PlayerLoop at its first
// test instead of spinning.
bool StepFixedTime()
{
    TimeManager* timeManager = GetTimeManagerIfPresent();
    return timeManager != nullptr && timeManager->StepFixedTime();
}

void RunDelayedCalls(int32_t modeMask)
{
    if (DelayedCallManager* manager = GetDelayedCallManager())
        manager->RunDueCalls(modeMask);
}

void UpdateBehaviours(BehaviourManager* manager)
{
    if (manager != nullptr)
        manager->Update();
}

void MainThreadJobsSlot()
{
    if (BackgroundJobQueue* queue = GetBackgroundJobQueue())
        queue->ExecuteMainThreadJobs();
}

void TempBufferCollectionSlot()
{
    // Temporary render textures unused for more than 15 frames go, then the text hook.
    if (TempBufferManager* manager = GetTempBufferManagerPtr())
        manager->GarbageCollect(kTempBufferMaxAgeFrames);
    // Runs whether or not a buffer manager exists, and after the collection, so the hook sees the
    // pool as the collection left it.
    CallIfSet(s_Slots.textHook);
}

void DelayedCallsStartupSlot()
{
    RunDelayedCalls(DelayedCallManager::kRunStartupFrame);
}

// The play mode test applies to the fixed-step scripts and their delayed calls only;
// ScriptUpdateSlot and ScriptLateUpdateSlot run their managers without it.
void ScriptFixedUpdateSlot()
{
    if (s_IsPlayingThisFrame)
        UpdateBehaviours(GetFixedUpdateBehaviourManager());
}

void DelayedCallsFixedSlot()
{
    if (s_IsPlayingThisFrame)
        RunDelayedCalls(DelayedCallManager::kRunFixedFrameRate);
}

// Work that scripts posted to the main thread's synchronization context.
void SynchronizationContextTasksSlot()
{
    if (GetMonoManagerIfPresent() != nullptr)
        InvokeKavriSynchronizationContextExecuteTasks();
}

void SendMouseEventsSlot()
{
    // Three things must hold before scripts are called: play mode, a scripting manager, and build
    // settings that say the project uses mouse events. A missing settings object counts as no.
    if (!s_IsPlayingThisFrame || GetMonoManagerIfPresent() == nullptr)
        return;
    BuildSettings* settings = GetBuildSettingsIfPresent();
    if (settings != nullptr && settings->usesOnMouseEvents)
        InvokeSendMouseEventsDoSendMouseEvents(1);
}

// Not a loop position of its own: it is stored in beforeRenderHook, which LateUpdateHooksSlot
// calls last at position 75, right after the late update of the scripts at 74.
void BeforeRenderScriptsHook()
{
    if (GetMonoManagerIfPresent() != nullptr)
        InvokeApplicationInvokeOnBeforeRender();
}

void ScriptUpdateSlot()
{
    UpdateBehaviours(GetUpdateBehaviourManager());
}

// Registered at two positions, 62 after the script update and 77 after the late update, so the
// manager gets two passes with the same mode in one frame.
void DelayedCallsAfterUpdateSlot()
{
    RunDelayedCalls(DelayedCallManager::kRunDynamicFrameRate);
}

void ScriptLateUpdateSlot()
{
    UpdateBehaviours(GetLateUpdateBehaviourManager());
}

void LateUpdateHooksSlot()
{
    CallIfSet(s_Slots.lateUpdateXRHook);
    CallIfSet(s_Slots.lateUpdateReservedHook);
    CallIfSet(s_Slots.lateUpdateInputHook);
    CallIfSet(s_Slots.beforeRenderHook);
}

void CanvasHooksABSlot()
{
    CallIfSet(s_Slots.canvasHookA);
    CallIfSet(s_Slots.canvasHookB);
}

void CanvasHooksDCSlot()
{
    // D comes before C, unlike the alphabetical order of the A and B pair. The tests pin this
    // order.
    CallIfSet(s_Slots.canvasHookD);
    CallIfSet(s_Slots.canvasHookC);
}

// Objects the loading thread has finished are integrated on the main thread, within the queue's
// time budget.
void IntegrateFinishedLoadsSlot()
{
    if (PreloadQueue* queue = GetCreatedPreloadQueue())
        queue->UpdatePreloading();
}

// Position 105 lies after the end-of-frame delayed calls at 98, so objects those calls schedule
// for destruction are already queued when this runs.
void DestroyPendingObjectsSlot()
{
    DestroyDeferredObjectsAtFrameEnd();
}

void EndOfFrameSlot()
{
    // While the world is not updating, both the end-of-frame delayed calls and the hook are
    // skipped.
    if (!s_IsWorldUpdating)
        return;
    RunDelayedCalls(DelayedCallManager::kEndOfFrame);
    CallIfSet(s_Slots.endOfFrameHook);
}

void LateXRSlot()
{
    if (s_IsWorldUpdating)
        CallIfSet(s_Slots.lateXRHook);
}

void MemoryFrameMaintenanceSlot()
{
    GetMemoryManager().FrameMaintenance(false);
}
}

PlayerLoopSlots& GetPlayerLoopSlots()
{
    return s_Slots;
}

// Returns a reference so that callers can assign, compare or call the word. There is no range
// check: position 1 maps to loop[0] and 113 to loop[112], and 0 would index before the array.
PlayerLoopFunction& PlayerLoopSlot(int position)
{
    return s_Slots.loop[position - 1];
}

void PlayerLoop()
{
    // Tested before any state is written, so a refused call leaves the outer frame's flags alone
    // and that frame carries on with its next slot.
    if (s_InsidePlayerLoop)
    {
        ErrorString("An abnormal situation has occurred: the PlayerLoop internal function has been called recursively. "
                    "Please contact Customer Support with a sample project so that we can reproduce the problem and troubleshoot it.");
        return;
    }
    // Must be set before the first slot runs, since any slot could call back into PlayerLoop.
    s_InsidePlayerLoop = true;
    s_IsPlayingThisFrame = IsInPlayMode();

    RunPositions(1, kPlayerLoopFixedFirst - 1);
    // The test runs before every pass: a frame takes as many fixed steps as the time manager allows.
    while (StepFixedTime())
        RunPositions(kPlayerLoopFixedFirst, kPlayerLoopFixedLast);
    // Positions 52 to 113 run once, even in a frame that took no fixed step or several.
    RunPositions(kPlayerLoopFixedLast + 1, kPlayerLoopSlotCount);

    s_InsidePlayerLoop = false;
}

// Skinned renderers are deformed after realtime global illumination and before the cameras render.
static void SkinningSlot()
{
    SkinnedMeshRendererManager* manager = GetSkinnedMeshRendererManager();
    // The order of the tests matters: GetGfxDevice is reached only once HasGfxDevice has confirmed
    // that there is a device to ask.
    if (manager != nullptr && IsWorldUpdating() && HasGfxDevice() && GetGfxDevice()->IsValidState())
        manager->SkinRenderers(kSkinPassRendering, nullptr);
}

// Custom render textures are drawn after the procedural textures and before the reflection probes.
static void CustomRenderTextureSlot()
{
    CustomRenderTextureManager* manager = GetCustomRenderTextureManager();
    TimeManager* time = GetTimeManagerIfPresent();
    // Both managers are needed, because the update takes the frame count and delta time from the
    // time manager. Without a usable device the textures are left as they are.
    if (manager != nullptr && time != nullptr && IsWorldUpdating() && HasGfxDevice() && GetGfxDevice()->IsValidState())
        manager->Update(false, time->GetFrameCount(), time->GetDeltaTime());
}

// Nothing renders in batch mode: the cameras' own intermediate renderers are dropped every frame.
static void BatchModeCameraCleanupSlot()
{
    PerCameraIntermediateRenderers* cameras = GetPerCameraIntermediateRenderers();
    if (IsBatchmode() && cameras != nullptr)
        cameras->ClearAll();
}

// The positions assigned here are distinct, so the order of these lines has no effect on the
// calling order, which comes from the position numbers alone. Slots and hooks not named here keep
// what other subsystems stored.
void RegisterPlayerLoopCallbacks()
{
    PlayerLoopSlot(kPlayerLoopFramePacing) = FramePacingSlot;
    PlayerLoopSlot(kPlayerLoopAsyncUploadUpdate) = RunAsyncResourceUpload;
    PlayerLoopSlot(kPlayerLoopMainThreadJobs) = MainThreadJobsSlot;
    PlayerLoopSlot(kPlayerLoopIntegrateFinishedLoads) = IntegrateFinishedLoadsSlot;
    PlayerLoopSlot(kPlayerLoopRendererTableUpdate) = PlayerLoopRendererTableUpdate;
    PlayerLoopSlot(kPlayerLoopTempBufferCollection) = TempBufferCollectionSlot;
    PlayerLoopSlot(kPlayerLoopDelayedCallsStartup) = DelayedCallsStartupSlot;
    PlayerLoopSlot(kPlayerLoopScriptFixedUpdate) = ScriptFixedUpdateSlot;
    PlayerLoopSlot(kPlayerLoopDelayedCallsFixed) = DelayedCallsFixedSlot;
    PlayerLoopSlot(kPlayerLoopSynchronizationContextTasks) = SynchronizationContextTasksSlot;
    PlayerLoopSlot(kPlayerLoopSendMouseEvents) = SendMouseEventsSlot;
    // A hook word rather than a position: it takes effect only through LateUpdateHooksSlot,
    // registered below.
    s_Slots.beforeRenderHook = BeforeRenderScriptsHook;
    PlayerLoopSlot(kPlayerLoopScriptUpdate) = ScriptUpdateSlot;
    PlayerLoopSlot(kPlayerLoopDelayedCallsAfterUpdate) = DelayedCallsAfterUpdateSlot;
    PlayerLoopSlot(kPlayerLoopScriptLateUpdate) = ScriptLateUpdateSlot;
    PlayerLoopSlot(kPlayerLoopLateUpdateHooks) = LateUpdateHooksSlot;
    PlayerLoopSlot(kPlayerLoopDelayedCallsAfterLateUpdate) = DelayedCallsAfterUpdateSlot;
    PlayerLoopSlot(kPlayerLoopCanvasHooksAB) = CanvasHooksABSlot;
    PlayerLoopSlot(kPlayerLoopCanvasHooksDC) = CanvasHooksDCSlot;
    PlayerLoopSlot(kPlayerLoopBatchModeCameraCleanup) = BatchModeCameraCleanupSlot;
    PlayerLoopSlot(kPlayerLoopEndOfFrame) = EndOfFrameSlot;
    PlayerLoopSlot(kPlayerLoopRendererTableBookkeeping) = PlayerLoopClearIntermediateRenderers;
    PlayerLoopSlot(kPlayerLoopLateXR) = LateXRSlot;
    PlayerLoopSlot(kPlayerLoopDestroyPendingObjects) = DestroyPendingObjectsSlot;
    PlayerLoopSlot(kPlayerLoopShaderBookkeeping) = ProcessPendingShaderChanges;
    PlayerLoopSlot(kPlayerLoopSkinning) = SkinningSlot;
    PlayerLoopSlot(kPlayerLoopTextureUpdate) = CustomRenderTextureSlot;
    PlayerLoopSlot(kPlayerLoopUpdateSceneBeforeRendering) = UpdateSceneBeforeRendering;
    PlayerLoopSlot(kPlayerLoopMemoryFrameMaintenance) = MemoryFrameMaintenanceSlot;
    RegisterFramePresentationSlots();
    RegisterInputPlayerLoopSlots();
}

// Between frames this still reports the sample of the last frame, and false before the first one.
bool IsPlayingThisFrame()
{
    return s_IsPlayingThisFrame;
}

bool IsWorldUpdating()
{
    return s_IsWorldUpdating;
}

// Takes effect at once: a slot that clears the flag before position 88 also stops the skinning,
// end-of-frame and late XR work of the current frame.
void SetIsWorldUpdating(bool updating)
{
    s_IsWorldUpdating = updating;
}

bool IsInsidePlayerLoop()
{
    return s_InsidePlayerLoop;
}
