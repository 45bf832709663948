// GUI windows: declared anew by OnGUI code on every event, kept alive here between events,
// ordered by depth (index 0 is the front), offered input before the behaviours, drawn back to
// front on repaint and forgotten when a layout pass did not declare them. One window state per
// display, parked in the display's keyboard state between events. Main thread only.
#pragma once

#include "Modules/IMGUI/GUIContent.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Objects/ManagedHandle.h"
#include "Runtime/Objects/ObjectGUIState.h"

#include <cstdint>

class GUIManager;
struct GUIStyle;
struct GUIState;

struct GUIWindow
{
    GUIWindow(int32_t windowID, int32_t windowInstanceID) : id(windowID), instanceID(windowInstanceID) {}
    GUIWindow(const GUIWindow&) = delete;
    GUIWindow& operator=(const GUIWindow&) = delete;
    ~GUIWindow() { ReleaseHandles(); }
    void ReleaseHandles();

    int32_t id;
    int32_t instanceID;
    ObjectGUIState objectGUIState;
    Rectf rect{0, 0, 0, 0};
    int32_t depth = -1;
    GUIContent title;
    bool used = false;
    bool moved = false;
    bool forceRect = false;
    ManagedHandle func;
    ManagedHandle skin;
    ManagedHandle style;
    // The native record of the style object held by `style` (alive while the handle is held).
    const GUIStyle* styleRecord = nullptr;
    ColorRGBAf color{1, 1, 1, 1};
    ColorRGBAf backgroundColor{1, 1, 1, 1};
    ColorRGBAf contentColor{1, 1, 1, 1};
    Matrix4x4f matrix = Matrix4x4f::identity;
    int32_t enabled = 1;
};

struct GUIWindowState
{
    GUIWindowState() : windows(kMemEditorGui) {}
    GUIWindowState(const GUIWindowState&) = delete;
    GUIWindowState& operator=(const GUIWindowState&) = delete;
    ~GUIWindowState();

    dynamic_array<GUIWindow*> windows;
    int32_t focusedWindowID = -1;
    bool needsSort = false;
    GUIWindow* currentWindow = nullptr;
    GUIWindow* modalWindow = nullptr;

    GUIWindow* Find(int32_t id) const;
    void Sort();
};

void DestroyGUIWindowState(GUIWindowState* windows);

// What DoWindow is given: the managed objects (held strongly while the window is declared) and
// the native style record behind `style`.
struct GUIWindowDeclaration
{
    int32_t id = 0;
    int32_t instanceID = 0;
    Rectf clientRect{0, 0, 0, 0};
    void* func = nullptr;
    const GUIContent* title = nullptr;
    void* style = nullptr;
    const GUIStyle* styleRecord = nullptr;
    void* skin = nullptr;
    bool forceRect = false;
};

Rectf DoWindow(GUIState& state, const GUIWindowDeclaration& declaration, bool isModal);
void DragWindow(GUIState& state, const Rectf& dragRect);
void FocusWindow(GUIState& state, int32_t id);
void BringWindowToFront(GUIState& state, int32_t id);
void BringWindowToBack(GUIState& state, int32_t id);
void MoveWindow(GUIState& state, int32_t id, const Rectf& rect);
Rectf GetWindowRect(const GUIState& state, int32_t id);
Rectf GetWindowsBounds(const GUIState& state);
bool HasModalWindow(const GUIState& state);

void BeginWindows(GUIState& state, bool bracket, bool ignoreModal);
void EndWindows(GUIState& state, bool ignoreModal);
void RepaintModalWindow(GUIState& state);
void CallWindow(GUIWindow& window, GUIState& state);
GUIWindow* FindWindowUnderMouse(GUIWindowState& windows, GUIState& state);
GUIWindow* FindFocusedWindow(const GUIWindowState& windows);
void ReleaseWindowHandles(GUIWindowState& windows);

// Runs a window's function (GUI.CallWindowDelegate); a thrown exception is handed back. The
// scripting layer installs the managed one; none runs nothing.
using GUIWindowFunctionCall = void (*)(GUIWindow& window, GUIState& state, void** exception);
void SetGUIWindowFunctionCall(GUIWindowFunctionCall call);

// Fills the focus code's and the dispatcher's window hooks with the functions above.
void InstallGUIWindowHooks(GUIManager& manager);
