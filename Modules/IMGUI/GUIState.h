// The immediate-mode GUI's state of one display (eight of them) and the records that keep its
// lasting parts between events: the current event, colours and enabled flag, keyboard focus,
// named controls, the clip stack and the container whose OnGUI runs. GUI code always works on the
// state of the display on top of the display stack, which the dispatcher pushes per event.
// Main thread only.
#pragma once

#include "Modules/IMGUI/GUIClipState.h"
#include "Runtime/Containers/EngineString.h"
#include "Runtime/Input/InputEvent.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Mono/UTF16String.h"
#include "Runtime/Objects/ObjectGUIState.h"

#include <cstdint>

class NamedControlMap;
struct GUIState;
struct GUIWindowState;

inline constexpr int kGUIDisplayCount = 8;
inline constexpr int kGUIDisplayStackSize = 128;

// One record for every display: ids are unique across all containers and displays.
struct GUIGlobalControlState
{
    int32_t nextPermanentControlID = 1;
    int32_t hotControl = 0;
    bool mouseHoverAllowed = true;
    bool onGUIBlocked = false;
};
GUIGlobalControlState& GetGUIGlobalControlState();

// What a display keeps between events.
struct GUIKeyboardState
{
    GUIKeyboardState() = default;
    GUIKeyboardState(const GUIKeyboardState&) = delete;
    GUIKeyboardState& operator=(const GUIKeyboardState&) = delete;
    ~GUIKeyboardState();

    int32_t keyboardControl = 0;
    int32_t showKeyboardControl = 1;
    GUIWindowState* windows = nullptr;
    NamedControlMap* namedControls = nullptr;
};

// The managed side the state calls into; installed by the module's scripting layer, empty in
// native-only use.
struct GUIManagedHooks
{
    void (*makeMasterEventCurrent)(int32_t displayIndex) = nullptr;
    void (*takeCapture)() = nullptr;
    void (*removeCapture)() = nullptr;
    // Tells mouse-event sending that the GUI took the mouse.
    void (*setMouseMoved)() = nullptr;
    // The brackets around a behaviour's OnGUI; endGUIFromException answers whether it handled it.
    void (*beginGUI)(int32_t skinMode, int32_t instanceID, int32_t layoutType) = nullptr;
    void (*endGUI)(int32_t layoutType) = nullptr;
    bool (*endGUIFromException)(void* exception) = nullptr;
};
GUIManagedHooks& GetGUIManagedHooks();

// The window side the focus code asks (GUI windows install it): the container of the focused
// window, the id of the window whose function runs (-1 outside) and focusing one.
struct GUIWindowHooks
{
    ObjectGUIState* (*focusedWindowGUIState)(GUIState&) = nullptr;
    int32_t (*currentWindowID)(GUIState&) = nullptr;
    void (*focusWindow)(GUIState&, int32_t windowID) = nullptr;
};
GUIWindowHooks& GetGUIWindowHooks();

struct GUIState
{
    explicit GUIState(int32_t display = 0);
    GUIState(const GUIState&) = delete;
    GUIState& operator=(const GUIState&) = delete;
    ~GUIState();

    // The lasting parts move in before an event and back out after it.
    void LoadKeyboardState(GUIKeyboardState& from);
    void SaveKeyboardState(GUIKeyboardState& to);

    void SetEvent(const InputEvent& source);
    // The state then uses the caller's record and no longer frees it.
    void SetNativeEvent(InputEvent* source);
    InputEvent& GetEvent() { return *event; }

    void BeginOnGUI(ObjectGUIState& container);
    void EndOnGUI();
    // Resets the colours, enabled, changed, depth and focus display and frees the texts.
    void ResetPerObjectValues();

    // Inline for the common case of a pass that repeats the last one (no key event, no name
    // pending): the container's next entry answers without a call.
    int32_t GetControlID(int32_t hint, int32_t focusType)
    {
        int32_t id;
        if (objectGUIState != nullptr && nextControlName == nullptr && event->type != kUsed && event->type != kKeyDown &&
            objectGUIState->TryNextKnownID(hint, id))
            return id;
        return GetControlID(hint, focusType, Rectf(), false);
    }
    int32_t GetControlIDForRect(int32_t hint, int32_t focusType, const Rectf& rect);
    int32_t GetControlID(int32_t hint, int32_t focusType, const Rectf& rect, bool useRect);

    void SetHotControl(int32_t id);
    int32_t GetHotControl() const { return globalControl->hotControl; }

    void SetMouseTooltip(const UTF16String& text);
    void SetKeyboardTooltip(const UTF16String& text);
    void SetNextControlName(const EngineString& name);
    void SetNamedControl(const EngineString& name, int32_t id, int32_t windowID);
    int32_t GetNamedControlID(const EngineString& name) const;
    void FocusControl(const EngineString& name);
    EngineString GetNameOfFocusedControl() const;

    int32_t keyboardControl = 0;
    NamedControlMap* namedControls = nullptr;
    GUIWindowState* windows = nullptr;
    ColorRGBAf color{1, 1, 1, 1};
    ColorRGBAf backgroundColor{1, 1, 1, 1};
    ColorRGBAf contentColor{1, 1, 1, 1};
    int32_t enabled = 1;
    int32_t changed = 0;
    int32_t depth = 0;
    int32_t showKeyboardControl = 1;
    EngineString* nextControlName = nullptr;
    UTF16String* mouseTooltip = nullptr;
    UTF16String* keyboardTooltip = nullptr;
    ObjectGUIState* objectGUIState = nullptr;
    GUIClipState clip;
    int32_t mouseUsed = 0;
    GUIGlobalControlState* globalControl;
    InputEvent* event;
    bool ownsEvent = true;
    InputEvent eventCopy;
    int32_t onGUIDepth = 0;
    float pixelsPerPoint = 1.0f;
    int32_t displayIndex;

private:
    void FreeTexts();
};

// The display stack: pushing beyond its slots or popping it empty reports and changes nothing.
bool PushGUIDisplay(int32_t display);
int32_t PopGUIDisplay();
int32_t GetCurrentGUIDisplay();
int32_t GetGUIDisplayStackDepth();

// Made on first use, released by ReleaseGUIStates (module shut-down).
GUIState& GetGUIStateForDisplay(int32_t display);
GUIState& GetGUIState();
void ReleaseGUIStates();

// A slot's state saved away around nested GUI work and put back: the plain values are copied,
// the named controls, windows, next control name and tooltips move to the saved state (the slot
// runs without them meanwhile), and the slot's event is kept in the saved state's event copy.
// Restore puts everything back into the slot of the saved display and frees the saved state.
GUIState* SaveGUIState(int32_t display);
void RestoreGUIState(GUIState* saved);
// The plain values copied and the owned parts moved from source to destination; with copyEvent
// the source's event goes into the destination's event copy and event, else the source's event
// copy goes into the destination's event.
void MoveGUIState(GUIState& source, GUIState& destination, bool copyEvent);

bool IsStateChangingEventType(const InputEvent& event);
