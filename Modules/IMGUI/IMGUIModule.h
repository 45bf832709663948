// The immediate-mode GUI module object: what the rest of the engine reaches the GUI through
// (behaviours' OnGUI, their registration, style serialisation), and the module's start and stop.
#pragma once

#include "Runtime/Objects/IMGUIModuleInterface.h"

class IMGUIModule : public IMGUIModuleInterface
{
public:
    MonoClass* GetGUIStyleClass() override;
    GUIStyleFieldFunctions GetGUIStyleFieldFunctions(uint8_t kind) override;
    // The behaviour's DoGUI: (layoutType, skinMode, display) handed through.
    bool RunBehaviourGUI(int32_t layoutType, int32_t skinMode, int32_t display, ObjectGUIState* state, MonoMethod* onGUI, int32_t instanceID) override;
    void AddGUIBehaviour(BehaviourListNode& node) override;
    int32_t QueryGUIClassFlags(MonoClass* scriptClass) override;

    // Runs one OnGUI under the GUI bracket; true when the event ended used.
    bool DoGUI(int32_t display, ObjectGUIState& state, int32_t layoutType, int32_t skinMode, MonoMethod* onGUI, int32_t instanceID);

    // The OnGUI call itself (the managed runtime's by default; tests install a native one).
    using OnGUIInvoker = void (*)(int32_t instanceID, MonoMethod* onGUI, void** exception);
    static void SetOnGUIInvoker(OnGUIInvoker invoker);
};

// Publishes the module, installs the frame and repaint hooks and the engine-event callbacks,
// makes the GUI manager and the eight GUI states; cleanup undoes it in reverse.
void InitializeIMGUIModule();
void CleanupIMGUIModule();
// The player-loop slot and the per-display repaint.
void ProcessGUIInputEvents();
void RepaintGUIForDisplay(int32_t display);
