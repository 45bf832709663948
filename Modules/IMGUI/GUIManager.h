// The dispatcher of the immediate-mode GUI: which behaviours' OnGUI get an event, in which order
// and in which passes (layout, event, windows), per display. Input events come from the GUI event
// queue once per frame; each display is repainted after its cameras. Main thread only.
#pragma once

#include "Modules/IMGUI/GUIState.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Input/InputEvent.h"
#include "Runtime/Scene/Behaviour.h"

#include <cstdint>

class ObjectGUIState;

// One GUI behaviour as the dispatcher calls it.
struct GUIBehaviourEntry
{
    void* behaviour = nullptr;
    int32_t instanceID = 0;
    // (behaviour, layoutType, skinMode, display) -> the event was used.
    bool (*doGUI)(void*, int32_t, int32_t, int32_t) = nullptr;
    ObjectGUIState* (*getObjectGUIState)(void*) = nullptr;
};

// What the dispatcher needs of a listed node; false leaves the node out of this event. The
// default one answers for script behaviours, the only registrations through the module.
using GUIBehaviourDescriber = bool (*)(BehaviourListNode& node, GUIBehaviourEntry& entry, int32_t& displayMask, bool& useGUILayout);

// The window passes (GUI windows install them; none means no windows).
struct GUIWindowPassHooks
{
    bool (*hasModalWindow)(GUIState&) = nullptr;
    void (*beginWindows)(GUIState&, int32_t layoutType, bool enabled) = nullptr;
    void (*endWindows)(GUIState&, bool enabled) = nullptr;
    void (*repaintModalWindow)(GUIState&) = nullptr;
};

struct PendingGUIObject
{
    int32_t depth;
    GUIBehaviourEntry entry;
};

class GUIManager
{
public:
    GUIManager();
    GUIManager(const GUIManager&) = delete;
    GUIManager& operator=(const GUIManager&) = delete;
    ~GUIManager();

    // New registrations go to the front, so the oldest is visited first from the back.
    void AddGUIBehaviour(BehaviourListNode& node);
    bool HasBehaviours() const { return m_Behaviours.next != &m_Behaviours; }

    void DispatchGUIEvent(InputEvent& event, bool isInputEvent);
    // Every queued non-move event of the frame; used ones leave the queue.
    void ProcessInputEvents();
    void RepaintDisplay(int32_t display);

    void SetDescriber(GUIBehaviourDescriber describer) { m_Describer = describer; }
    GUIWindowPassHooks& GetWindowPassHooks() { return m_WindowHooks; }
    // (-10000, -10000) is what a locked cursor reports; tests set it, the player asks the screen.
    void SetCursorLockQuery(bool (*query)()) { m_CursorLocked = query; }

    bool GetMouseUsedLastEvent() const { return m_MouseUsedLastEvent; }
    float GetLastInputTime(int32_t display) const;
    GUIKeyboardState& GetKeyboardState(int32_t display) { return m_Keyboard[ClampDisplay(display)]; }
    const InputEvent& GetLastEvent(int32_t display) const { return m_LastEvent[ClampDisplay(display)]; }
    void SetWindowsAteLastEvent(int32_t display, bool ate) { m_WindowsAteLastEvent[ClampDisplay(display)] = ate; }

private:
    static int32_t ClampDisplay(int32_t d) { return d >= 0 && d < kGUIDisplayCount ? d : 0; }
    bool CallEntry(const GUIBehaviourEntry& entry, int32_t layoutType, int32_t display);
    void BeginWindows(GUIState& state, int32_t layoutType, bool enabled);
    void EndWindows(GUIState& state, bool enabled);

    BehaviourListNode m_Behaviours;
    bool m_MouseUsedLastEvent = false;
    bool m_WindowsAteLastEvent[kGUIDisplayCount] = {};
    dynamic_array<PendingGUIObject> m_Pending;
    dynamic_array<GUIBehaviourEntry> m_Layout;
    float m_LastInputTime[kGUIDisplayCount] = {};
    InputEvent m_LastEvent[kGUIDisplayCount];
    GUIKeyboardState m_Keyboard[kGUIDisplayCount];
    GUIBehaviourDescriber m_Describer;
    GUIWindowPassHooks m_WindowHooks;
    bool (*m_CursorLocked)() = nullptr;
};

// Null outside the module's lifetime.
GUIManager* GetGUIManager();
void SetGUIManager(GUIManager* manager);
