/*
 * Connects the immediate-mode GUI to the player loop, the engine events and the module interface,
 * and runs a behaviour's OnGUI inside a begin/end bracket. Start-up publishes one module object,
 * makes the GUI manager and installs the hooks; from then on the input slot and the overlay hook
 * lead to the manager, and OnGUI calls reach DoGUI through RunBehaviourGUI. DoGUI opens the
 * display's clip and GUI state, calls the managed begin hook and the invoker, then closes along a
 * normal or an exception path. s_Module guards both start and cleanup against running twice.
 */
#include "Modules/IMGUI/IMGUIModule.h"

#include "Modules/IMGUI/GUIClipTexture.h"
#include "Modules/IMGUI/GUIControls.h"
#include "Modules/IMGUI/GUIManagedCallbacks.h"
#include "Modules/IMGUI/GUIManager.h"
#include "Modules/IMGUI/GUIState.h"
#include "Modules/IMGUI/GUIStyleFieldHandlers.h"
#include "Modules/IMGUI/GUIWindows.h"
#include "Runtime/GfxDevice/DeviceMatrices.h"
#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/Graphics/GUI/GUITextureDrawing.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Mono/ManagedCall.h"
#include "Runtime/Mono/Manager/MonoBehaviour.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/Objects/ObjectGUIState.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Settings/CallbackLists.h"

namespace
{
IMGUIModule* s_Module = nullptr;
constexpr int kGUIInputPlayerLoopSlot = 55;

// The instance id is resolved at call time. An object that is gone, is no MonoBehaviour or has no
// managed instance gets no call and leaves *exception untouched, which DoGUI takes as a normal
// finish.
void InvokeManagedOnGUI(int32_t instanceID, MonoMethod* onGUI, void** exception)
{
    Object* object = FindOrLoadObject(instanceID);
    if (object == nullptr || !object->IsDerivedFrom(MonoBehaviour::GetTypeRecord()))
        return;
    MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(object);
    MonoObject* instance = behaviour->GetInstance();
    if (instance == nullptr)
        return;
    ManagedCall call = ManagedCall::PrepareOnObject(instance, onGUI);
    // The exception goes to the GUI's own handler first.
    call.logException = false;
    MonoObject* thrown = nullptr;
    call.Invoke(&thrown);
    *exception = thrown;
}

IMGUIModule::OnGUIInvoker s_Invoker = InvokeManagedOnGUI;

void BlockOnGUI()
{
    GetGUIGlobalControlState().onGUIBlocked = true;
}

void UnblockOnGUI()
{
    GetGUIGlobalControlState().onGUIBlocked = false;
}
} // namespace

void IMGUIModule::SetOnGUIInvoker(OnGUIInvoker invoker)
{
    // Null restores the default, so s_Invoker stays callable and DoGUI needs no check.
    s_Invoker = invoker != nullptr ? invoker : InvokeManagedOnGUI;
}

MonoClass* IMGUIModule::GetGUIStyleClass()
{
    return GetGUIManagedCallbacks().guiStyle;
}

GUIStyleFieldFunctions IMGUIModule::GetGUIStyleFieldFunctions(uint8_t kind)
{
    // The leading :: picks the free function; without it this member would call itself.
    return ::GetGUIStyleFieldFunctions(kind);
}

bool IMGUIModule::RunBehaviourGUI(int32_t layoutType, int32_t skinMode, int32_t display, ObjectGUIState* state, MonoMethod* onGUI, int32_t instanceID)
{
    if (state == nullptr)
        return false;
    return DoGUI(display, *state, layoutType, skinMode, onGUI, instanceID);
}

void IMGUIModule::AddGUIBehaviour(BehaviourListNode& node)
{
    if (GUIManager* manager = GetGUIManager())
        manager->AddGUIBehaviour(node);
}

int32_t IMGUIModule::QueryGUIClassFlags(MonoClass* scriptClass)
{
    // Without a target attribute a script's OnGUI draws on the first display.
    const int32_t mask = InvokeGetGUITargetAttrValue(scriptClass, "OnGUI");
    // -1 means no attribute and becomes mask 1; other values pass through unchanged, 0 included.
    return mask == -1 ? 1 : mask;
}

bool IMGUIModule::DoGUI(int32_t display, ObjectGUIState& objectState, int32_t layoutType, int32_t skinMode, MonoMethod* onGUI, int32_t instanceID)
{
    // A blocked call returns before anything is opened, so there is nothing to close.
    if (GetGUIGlobalControlState().onGUIBlocked)
        return false;
    GUIState& state = GetGUIStateForDisplay(display);
    state.clip.BeginOnGUI(*state.event);
    state.BeginOnGUI(objectState);
    GUIManagedHooks& hooks = GetGUIManagedHooks();
    if (hooks.beginGUI != nullptr)
        hooks.beginGUI(skinMode, instanceID, layoutType);
    void* exception = nullptr;
    s_Invoker(instanceID, onGUI, &exception);
    if (exception == nullptr)
    {
        if (hooks.endGUI != nullptr)
            hooks.endGUI(layoutType);
        state.EndOnGUI();
        state.clip.EndOnGUI(*state.event);
        return state.event->type == kUsed;
    }
    // Without a hook the exception counts as unhandled. The hook runs while the clip and GUI state
    // are still open.
    bool handled = hooks.endGUIFromException != nullptr && hooks.endGUIFromException(exception);
    // A throwing OnGUI can leave clips pushed, so this path ends the clip stack with its own call
    // instead of the balanced EndOnGUI.
    state.clip.EndThroughException();
    state.EndOnGUI();
    if (!handled)
    {
        // The default invoker turned logging off for the call, so an exception nobody handled is
        // reported here.
        LogManagedException(exception, instanceID, nullptr, true);
        return false;
    }
    return state.event->type == kUsed;
}

void ProcessGUIInputEvents()
{
    if (GUIManager* manager = GetGUIManager())
        manager->ProcessInputEvents();
}

void RepaintGUIForDisplay(int32_t display)
{
    GUIManager* manager = GetGUIManager();
    if (manager == nullptr || !manager->HasBehaviours())
        return;
    // The render step's matrices and the GUI matrix are left as they were found.
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
    {
        manager->RepaintDisplay(display);
        return;
    }
    // saved lives until the function returns, so it is destroyed after the GUI matrix reset below.
    DeviceMatricesBackup saved(*device);
    manager->RepaintDisplay(display);
    ResetGUIMatrixState();
}

void InitializeIMGUIModule()
{
    if (s_Module != nullptr)
        return;
    s_Module = KAVRI_NEW(IMGUIModule, kMemEditorGui)();
    SetIMGUIModule(s_Module);
    PlayerLoopSlots& slots = GetPlayerLoopSlots();
    slots.displayOverlayHook = RepaintGUIForDisplay;
    PlayerLoopSlot(kGUIInputPlayerLoopSlot) = ProcessGUIInputEvents;
    // The manager must be set before the next line, which dereferences it.
    SetGUIManager(KAVRI_NEW(GUIManager, kMemEditorGui)());
    InstallGUIWindowHooks(*GetGUIManager());
    GUIClipState::SetRepaintSetup(SetUpGUIRepaint);
    // OnGUI stays silent between these two engine events.
    GetEngineEventCallbacks().neverRaised21.Register(BlockOnGUI);
    GetEngineEventCallbacks().neverRaised26.Register(UnblockOnGUI);
    // Asking for each display's state once makes it at start-up rather than in the first OnGUI.
    for (int32_t d = 0; d < kGUIDisplayCount; ++d)
        GetGUIStateForDisplay(d);
}

void CleanupIMGUIModule()
{
    if (s_Module == nullptr)
        return;
    GUIClipState::SetRepaintSetup(nullptr);
    ForgetGUIClipTexture();
    ReleaseGUIStates();
    if (GUIManager* manager = GetGUIManager())
        KAVRI_DELETE(manager, kMemEditorGui);
    SetGUIManager(nullptr);
    GetGUIWindowHooks() = GUIWindowHooks();
    GetEngineEventCallbacks().neverRaised21.Unregister(BlockOnGUI);
    GetEngineEventCallbacks().neverRaised26.Unregister(UnblockOnGUI);
    PlayerLoopSlots& slots = GetPlayerLoopSlots();
    // The hook and the slot are cleared only while they still hold this module's functions; one
    // installed later by other code stays.
    if (slots.displayOverlayHook == RepaintGUIForDisplay)
        slots.displayOverlayHook = nullptr;
    if (PlayerLoopSlot(kGUIInputPlayerLoopSlot) == ProcessGUIInputEvents)
        PlayerLoopSlot(kGUIInputPlayerLoopSlot) = nullptr;
    // Withdrawn before the delete, so the published pointer does not outlive the object. Clearing
    // s_Module afterwards lets the module start again.
    SetIMGUIModule(nullptr);
    KAVRI_DELETE(s_Module, kMemEditorGui);
    s_Module = nullptr;
}
