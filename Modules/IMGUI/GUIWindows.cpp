/*
 * Keeps the windows of a GUIState and runs their callbacks event by event. DoWindow only records a
 * declaration; callbacks run later, through CallWindow. On layout, BeginWindows clears the used
 * marks, declarations set them again, and EndWindows destroys unmarked windows and calls the rest.
 * Other input goes to one window chosen in BeginWindows, while repaint draws the ordinary windows
 * in EndWindows and the modal one in RepaintModalWindow. The vector is ordered front to back, and
 * the modal window is held outside it.
 */
#include "Modules/IMGUI/GUIWindows.h"

#include "Modules/IMGUI/GUIControlFocus.h"
#include "Modules/IMGUI/GUIManager.h"
#include "Modules/IMGUI/GUIState.h"
#include "Modules/IMGUI/GUIStyle.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Mono/ManagedCall.h"

#include <algorithm>
#include <cfloat>

namespace
{
// While this is null, CallWindow still draws the window's style but runs no callback.
GUIWindowFunctionCall s_WindowFunctionCall = nullptr;

// One drag at a time for the whole program.
Vector2f s_DragOffset = Vector2f::zero;
// Size at the mouse down. Every drag step writes it back, so moving a window cannot resize it.
Vector2f s_DragSize = Vector2f::zero;

constexpr char kWindowsSource[] = "Runtime/IMGUI/GUIWindows";

void ReportWindowError(const char* message, bool withSource)
{
    ReportLogEntry(message, 0, withSource ? kWindowsSource : "", 0, kLogModeError);
}

// Creates the window state on first use. Functions that only query or change existing windows test
// for null instead, so a GUI without windows never allocates one.
GUIWindowState& WindowStateOf(GUIState& state)
{
    if (state.windows == nullptr)
        state.windows = KAVRI_NEW(GUIWindowState, kMemEditorGui)();
    return *state.windows;
}

void DestroyWindow(GUIWindow* window)
{
    if (window != nullptr)
        KAVRI_DELETE(window, kMemEditorGui);
}

// The GUI matrix, colours and enabled flag, saved around the window passes.
struct SavedGUIValues
{
    explicit SavedGUIValues(GUIState& state)
        : color(state.color), backgroundColor(state.backgroundColor), contentColor(state.contentColor)
        , matrix(state.clip.GetMatrix()), enabled(state.enabled)
    {
    }
    // CallWindow leaves the window's own matrix, colours and enabled flag in the state, so
    // BeginWindows and EndWindows put the caller's values back through this.
    void Restore(GUIState& state) const
    {
        state.clip.SetMatrix(*state.event, matrix);
        state.color = color;
        state.backgroundColor = backgroundColor;
        state.contentColor = contentColor;
        state.enabled = enabled != 0 ? 1 : 0;
    }
    ColorRGBAf color;
    ColorRGBAf backgroundColor;
    ColorRGBAf contentColor;
    Matrix4x4f matrix;
    int32_t enabled;
};

bool RectsDiffer(const Rectf& a, const Rectf& b)
{
    return a.x != b.x || a.y != b.y || a.width != b.width || a.height != b.height;
}

// The window state's pass hooks for the dispatcher.
bool HasModalWindowHook(GUIState& state) { return HasModalWindow(state); }
void BeginWindowsHook(GUIState& state, int32_t bracket, bool ignoreModal) { BeginWindows(state, bracket != 0, ignoreModal); }
ObjectGUIState* FocusedWindowGUIState(GUIState& state)
{
    GUIWindow* window = state.windows != nullptr ? FindFocusedWindow(*state.windows) : nullptr;
    return window != nullptr ? &window->objectGUIState : nullptr;
}
// Gives -1 outside a window callback, the same value that focusedWindowID uses for no focus.
int32_t CurrentWindowID(GUIState& state)
{
    return state.windows != nullptr && state.windows->currentWindow != nullptr ? state.windows->currentWindow->id : -1;
}
} // namespace

void GUIWindow::ReleaseHandles()
{
    func.Release();
    skin.Release();
    style.Release();
    // The record is a raw pointer set together with the style handle, so it is cleared with it and
    // does not outlast it.
    styleRecord = nullptr;
}

// The state owns its windows. A window is either in the vector or the modal one, not both, so each
// is destroyed once.
GUIWindowState::~GUIWindowState()
{
    for (GUIWindow* window : windows)
        DestroyWindow(window);
    windows.clear();
    DestroyWindow(modalWindow);
    modalWindow = nullptr;
}

GUIWindow* GUIWindowState::Find(int32_t id) const
{
    for (GUIWindow* window : windows)
        if (window->id == id)
            return window;
    return modalWindow != nullptr && modalWindow->id == id ? modalWindow : nullptr;
}

void GUIWindowState::Sort()
{
    // A stable sort keeps windows of equal depth in their present order. Depths are then
    // renumbered from 0, which leaves -1 free to mean in front of everything: depths 0, 1, -1 put
    // the third window first, and the three become 0, 1, 2.
    std::stable_sort(windows.begin(), windows.end(), [](const GUIWindow* a, const GUIWindow* b) { return a->depth < b->depth; });
    for (size_t i = 0; i < windows.size(); ++i)
        windows[i]->depth = static_cast<int32_t>(i);
    needsSort = false;
}

void DestroyGUIWindowState(GUIWindowState* windows)
{
    if (windows != nullptr)
        KAVRI_DELETE(windows, kMemEditorGui);
}

// Finds or creates the window with this id and refreshes what the later passes need. The returned
// rect is the one in force, which differs from the declared one after a drag or a MoveWindow.
Rectf DoWindow(GUIState& state, const GUIWindowDeclaration& d, bool isModal)
{
    GUIWindowState& ws = WindowStateOf(state);
    if (ws.currentWindow != nullptr)
    {
        ReportWindowError("GUI Error: You called GUI.Window inside a another window's function. Ensure to call it in a OnGUI code path.", false);
        return Rectf(0, 0, 0, 0);
    }
    GUIWindow* window = nullptr;
    for (GUIWindow* w : ws.windows)
        if (w->id == d.id)
            window = w;
    // Find would not tell the two places apart, and only a window from the vector can be turned
    // into the modal one below.
    const bool inVector = window != nullptr;
    if (window == nullptr && ws.modalWindow != nullptr && ws.modalWindow->id == d.id)
        window = ws.modalWindow;

    if (window == nullptr)
    {
        // A second modal window is refused before anything is allocated, and the caller gets its
        // own rect back.
        if (isModal && ws.modalWindow != nullptr)
        {
            ReportWindowError("You cannot show two modal windows at once", true);
            return d.clientRect;
        }
        window = KAVRI_NEW(GUIWindow, kMemEditorGui)(d.id, d.instanceID);
        if (isModal)
        {
            ws.modalWindow = window;
            ws.needsSort = true;
        }
        else
        {
            // Sorted before the next pass: a new window left at depth -1 would tie with a
            // clicked one, which then could not come to the front.
            ws.windows.push_back(window);
            ws.needsSort = true;
        }
    }
    else if (isModal && inVector)
    {
        if (ws.modalWindow != nullptr)
            ReportWindowError("Attempting to show modal windows at once; the newer windows will not be modal", true);
        else
        {
            // The same object changes place, so its rect and its objectGUIState survive, and it
            // leaves the vector so that it keeps a single owner.
            ws.windows.erase(std::find(ws.windows.begin(), ws.windows.end(), window));
            ws.modalWindow = window;
            ws.needsSort = true;
        }
    }

    // After a move the caller still passes the old rect, so it is ignored once. A window dragged
    // from x 10 to x 40 is declared with 10, returns 40, and the next declaration with 40 is taken
    // as usual.
    if (window->moved)
        window->moved = false;
    else
        window->rect = d.clientRect;

    if (d.title != nullptr)
        window->title = *d.title;
    else
        window->title = GUIContent();
    // Handles from an earlier declaration are released before new ones are acquired. A null style,
    // function or skin therefore leaves that handle empty instead of keeping the old one.
    window->ReleaseHandles();
    if (d.style != nullptr)
    {
        window->style.AcquireStrong(d.style);
        window->styleRecord = d.styleRecord;
    }
    if (d.func != nullptr)
        window->func.AcquireStrong(d.func);
    if (d.skin != nullptr)
        window->skin.AcquireStrong(d.skin);
    window->used = true;
    // The callback runs after the declaring code has moved on, so the GUI values in force now are
    // copied for CallWindow to set again.
    window->enabled = state.enabled;
    window->color = state.color;
    window->backgroundColor = state.backgroundColor;
    window->contentColor = state.contentColor;
    window->matrix = state.clip.GetMatrix();
    window->forceRect = d.forceRect;
    return window->rect;
}

// Runs one window for the current event: sets its saved GUI values, draws its style on repaint,
// then calls its function inside its own clip and object state. The caller must restore the
// matrix, colours and enabled flag.
void CallWindow(GUIWindow& window, GUIState& state)
{
    GUIWindowState& ws = WindowStateOf(state);
    InputEvent& event = *state.event;
    state.color = window.color;
    state.backgroundColor = window.backgroundColor;
    state.contentColor = window.contentColor;
    state.enabled = window.enabled;
    // Set before the mouse test below, because the window's rect was declared under this matrix.
    state.clip.SetMatrix(event, window.matrix);
    // Marks that a callback is running: DoWindow refuses declarations while this is set, and
    // DragWindow works only then.
    ws.currentWindow = &window;

    const bool mouseInside = window.rect.Contains(event.mousePosition.x, event.mousePosition.y);
    if (event.type == kRepaint && mouseInside)
        state.mouseUsed = 1;
    const int32_t savedShowKeyboard = state.showKeyboardControl;
    // Keyboard focus is shown only inside the focused window. The outer value returns after the
    // callback.
    state.showKeyboardControl = savedShowKeyboard != 0 && ws.focusedWindowID == window.id ? 1 : 0;

    // Drawn before the clip is pushed, since the rect is in the outer coordinates, and before the
    // callback, so that the content lands on top.
    if (window.styleRecord != nullptr && event.type == kRepaint)
        window.styleRecord->Draw(state, window.rect, window.title, mouseInside, false, ws.focusedWindowID == window.id, false);

    state.clip.Push(event, window.rect, Vector2f::zero, Vector2f::zero, false);
    // The window has its own object state, so the outer one is kept to be put back once the
    // callback has ended.
    ObjectGUIState* savedObject = state.objectGUIState;
    state.BeginOnGUI(window.objectGUIState);

    void* exception = nullptr;
    // A window whose handles went with the last pass has no function to run.
    if (s_WindowFunctionCall != nullptr && window.func.HasHandle())
        s_WindowFunctionCall(window, state, &exception);
    // An exception the hook does not handle is logged. Either way the code carries on to the
    // clean-up below, so the clip is popped and currentWindow cleared even after a failed
    // callback.
    if (exception != nullptr)
    {
        GUIManagedHooks& hooks = GetGUIManagedHooks();
        const bool handled = hooks.endGUIFromException != nullptr && hooks.endGUIFromException(exception);
        if (!handled)
            LogManagedException(exception, 0, nullptr, true);
    }

    state.EndOnGUI();
    state.objectGUIState = savedObject;
    state.clip.Pop(event);
    ws.currentWindow = nullptr;
    state.showKeyboardControl = savedShowKeyboard;
}

// Works on a copy of the event, so the real mouse position stays as it is. The matrix in the state
// does change, which is why callers save the GUI values first.
GUIWindow* FindWindowUnderMouse(GUIWindowState& ws, GUIState& state)
{
    InputEvent copy(*state.event);
    if (ws.modalWindow != nullptr && ws.modalWindow->rect.Contains(copy.mousePosition.x, copy.mousePosition.y))
        return ws.modalWindow;
    // The vector is ordered front to back, so the first hit is the topmost window.
    for (GUIWindow* window : ws.windows)
    {
        state.clip.SetMatrix(copy, window->matrix);
        if (window->rect.Contains(copy.mousePosition.x, copy.mousePosition.y))
            return window;
    }
    return nullptr;
}

GUIWindow* FindFocusedWindow(const GUIWindowState& ws)
{
    return ws.Find(ws.focusedWindowID);
}

void ReleaseWindowHandles(GUIWindowState& ws)
{
    for (GUIWindow* window : ws.windows)
        window->ReleaseHandles();
    if (ws.modalWindow != nullptr)
        ws.modalWindow->ReleaseHandles();
}

bool HasModalWindow(const GUIState& state)
{
    return state.windows != nullptr && state.windows->modalWindow != nullptr;
}

// First half of the window pass. It picks at most one window for an input event and calls it at
// once; on layout and repaint it only prepares marks and hover for EndWindows.
void BeginWindows(GUIState& state, bool bracket, bool ignoreModal)
{
    if (state.windows == nullptr)
        return;
    GUIWindowState& ws = *state.windows;
    InputEvent& event = *state.event;
    const SavedGUIValues saved(state);
    if (bracket)
        state.clip.BeginOnGUI(event);
    // New or reordered windows must be in place before the mouse test, which relies on the order.
    if (ws.needsSort)
        ws.Sort();

    // A modal window gets the event without a mouse test, so clicks outside it do not reach the
    // windows behind.
    const bool modalFirst = ws.modalWindow != nullptr && !ignoreModal;
    const bool hot = state.GetHotControl() != 0;
    GUIWindow* chosen = nullptr;
    switch (event.type)
    {
        case kMouseDown:
            // Focus is dropped first, so a click outside all windows leaves none focused.
            ws.focusedWindowID = -1;
            chosen = modalFirst ? ws.modalWindow : FindWindowUnderMouse(ws, state);
            if (chosen != nullptr)
            {
                ws.focusedWindowID = chosen->id;
                // Depth -1 lies in front of the renumbered 0 and up, so the sort brings the
                // clicked window to the front before its callback runs.
                chosen->depth = -1;
                ws.Sort();
            }
            break;
        case kMouseUp:
        case kMouseMove:
        case kMouseDrag:
            // While a control is hot, the focused window keeps receiving these events, so a drag
            // goes on when the mouse leaves the window.
            chosen = modalFirst ? ws.modalWindow : (hot ? FindFocusedWindow(ws) : FindWindowUnderMouse(ws, state));
            break;
        case kScrollWheel:
        case kDragUpdated:
        case kDragPerform:
        case kContextClick:
            chosen = modalFirst ? ws.modalWindow : FindWindowUnderMouse(ws, state);
            break;
        case kRepaint:
            // Controls outside the windows may show hover only when no window covers the mouse,
            // and not at all under a modal window.
            state.globalControl->mouseHoverAllowed = modalFirst ? false : FindWindowUnderMouse(ws, state) == nullptr;
            break;
        case kLayout:
            // Start of the sweep: a window not declared again before EndWindows is destroyed
            // there. With ignoreModal neither the mark nor the sweep touches the modal window.
            for (GUIWindow* window : ws.windows)
                window->used = false;
            if (ws.modalWindow != nullptr && !ignoreModal)
                ws.modalWindow->used = false;
            break;
        default:
            chosen = modalFirst ? ws.modalWindow : FindFocusedWindow(ws);
            break;
    }

    // A window whose function handle has been released is skipped until it is declared again.
    if (chosen != nullptr && chosen->func.HasHandle())
        CallWindow(*chosen, state);
    if (modalFirst)
    {
        // Behaviours under a modal window do not see the mouse.
        const int32_t t = event.type;
        // The type is read after the modal callback, so an event it used stays used. Mouse up,
        // move and drag still pass while a control is hot, so a drag begun elsewhere can finish.
        if (t == kMouseDown || t == kScrollWheel || ((t == kMouseUp || t == kMouseMove || t == kMouseDrag) && state.GetHotControl() == 0))
            event.type = kIgnore;
    }

    saved.Restore(state);
    if (bracket)
        state.clip.EndOnGUI(event);
}

// Second half of the pass, run after the declarations. Repaint and layout call the windows here;
// other events only have their handles released.
void EndWindows(GUIState& state, bool ignoreModal)
{
    if (state.windows == nullptr)
        return;
    GUIWindowState& ws = *state.windows;
    InputEvent& event = *state.event;
    const SavedGUIValues saved(state);

    if (event.type == kRepaint)
    {
        GUIWindow* under = ws.modalWindow != nullptr ? ws.modalWindow : FindWindowUnderMouse(ws, state);
        // Painted from back to front, so the front window ends on top.
        for (size_t i = ws.windows.size(); i-- > 0;)
        {
            GUIWindow* window = ws.windows[i];
            state.globalControl->mouseHoverAllowed = window == under && ws.modalWindow == nullptr;
            CallWindow(*window, state);
        }
        // With a modal window still to be painted, hover stays off until RepaintModalWindow turns
        // it on.
        state.globalControl->mouseHoverAllowed = ignoreModal || ws.modalWindow == nullptr;
    }
    else if (event.type == kLayout)
    {
        bool focusKept = false;
        // Walking backwards lets a window be erased without shifting those not yet visited.
        for (size_t i = ws.windows.size(); i-- > 0;)
        {
            GUIWindow* window = ws.windows[i];
            if (!window->used)
            {
                ws.windows.erase(ws.windows.begin() + i);
                DestroyWindow(window);
                ws.needsSort = true;
            }
            else if (window->id == ws.focusedWindowID)
                focusKept = true;
        }
        if (!ignoreModal && ws.modalWindow != nullptr)
        {
            if (!ws.modalWindow->used)
            {
                DestroyWindow(ws.modalWindow);
                ws.modalWindow = nullptr;
            }
            else if (ws.modalWindow->id == ws.focusedWindowID)
                focusKept = true;
        }
        else if (ws.modalWindow != nullptr && ws.modalWindow->id == ws.focusedWindowID)
            focusKept = true;
        // Focus on a window that was destroyed, or on an id that never existed, ends here.
        if (!focusKept)
            ws.focusedWindowID = -1;
        // Closes the gaps in the depths left by destroyed windows before the callbacks run.
        if (ws.needsSort)
            ws.Sort();
        if (!ignoreModal && ws.modalWindow != nullptr)
            CallWindow(*ws.modalWindow, state);
        // Window functions cannot declare windows, so the vector stays as it is during the walk.
        for (size_t i = 0; i < ws.windows.size(); ++i)
            CallWindow(*ws.windows[i], state);
    }

    saved.Restore(state);
    // Handles from layout are kept, because the next event's BeginWindows calls a window before it
    // is declared again. With a modal window they stay until RepaintModalWindow releases them.
    if (event.type != kLayout && !(ws.modalWindow != nullptr && !ignoreModal))
        ReleaseWindowHandles(ws);
}

// EndWindows does not paint the modal window, so it is painted here, apart from the ordinary ones.
// The handles that EndWindows kept for this are then released, except on layout.
void RepaintModalWindow(GUIState& state)
{
    if (state.windows == nullptr)
        return;
    GUIWindowState& ws = *state.windows;
    if (state.event->type == kRepaint)
    {
        state.globalControl->mouseHoverAllowed = true;
        if (ws.modalWindow != nullptr)
            CallWindow(*ws.modalWindow, state);
    }
    if (state.event->type != kLayout)
        ReleaseWindowHandles(ws);
}

void DragWindow(GUIState& state, const Rectf& dragRect)
{
    GUIWindow* window = state.windows != nullptr ? state.windows->currentWindow : nullptr;
    if (window == nullptr)
    {
        ReportWindowError("Dragwindow can only be called within a window callback", false);
        return;
    }
    // The id is requested for every event type, before the switch, so the numbering of later
    // controls does not shift between events.
    const int32_t id = state.GetControlID(0, 2);
    InputEvent& event = *state.event;
    GUIManagedHooks& hooks = GetGUIManagedHooks();
    const Vector2f absolute = state.clip.GetAbsoluteMousePosition();
    switch (GetEventTypeForControl(state, event, id))
    {
        case kMouseDown:
            // Both the mouse position and the drag rect are relative to the window here, since
            // CallWindow has pushed its clip.
            if (dragRect.Contains(event.mousePosition.x, event.mousePosition.y))
            {
                // A hot control of 0 means none, so an id of 0 releases the mouse capture instead
                // of taking it.
                if (id == 0 ? hooks.removeCapture != nullptr : hooks.takeCapture != nullptr)
                    (id == 0 ? hooks.removeCapture : hooks.takeCapture)();
                state.SetHotControl(id);
                event.type = kUsed;
                // The corner is taken through the window's matrix into the space of the absolute
                // mouse. With an identity matrix, a corner at (100, 50) and the mouse at (110, 60)
                // give an offset of (10, 10).
                const Vector3f origin = window->matrix.MultiplyPoint3(Vector3f(window->rect.x, window->rect.y, 0));
                s_DragOffset = Vector2f(absolute.x - origin.x, absolute.y - origin.y);
                s_DragSize = Vector2f(window->rect.width, window->rect.height);
            }
            break;
        case kMouseDrag:
            if (state.GetHotControl() == id)
            {
                // The way back: the mouse minus the offset is the new corner in absolute space,
                // and the inverse matrix returns it to the rect's space. In the same example, a
                // mouse at (150, 90) puts the corner at (140, 80).
                Matrix4x4f inverse;
                Matrix4x4f::Invert(window->matrix, inverse);
                const Vector3f p = inverse.MultiplyPoint3(Vector3f(absolute.x - s_DragOffset.x, absolute.y - s_DragOffset.y, 0));
                window->rect = Rectf(p.x, p.y, s_DragSize.x, s_DragSize.y);
                // Without this the next DoWindow would overwrite the dragged rect with the
                // caller's old one.
                window->moved = true;
                event.type = kUsed;
            }
            break;
        case kMouseUp:
            // Only the control that took the mouse down ends the drag and gives up the capture.
            if (state.GetHotControl() == id)
            {
                if (hooks.removeCapture != nullptr)
                    hooks.removeCapture();
                state.SetHotControl(0);
                event.type = kUsed;
            }
            break;
        default:
            break;
    }
}

// While a modal window is open, only that window can be given the focus. The id is not looked up;
// one without a window is cleared at the next layout.
void FocusWindow(GUIState& state, int32_t id)
{
    GUIWindowState* ws = state.windows;
    if (ws != nullptr && (ws->modalWindow == nullptr || ws->modalWindow->id == id))
        ws->focusedWindowID = id;
}

void BringWindowToFront(GUIState& state, int32_t id)
{
    GUIWindowState* ws = state.windows;
    if (ws == nullptr || (ws->modalWindow != nullptr && ws->modalWindow->id == id))
        return;
    int32_t smallest = 0;
    GUIWindow* found = nullptr;
    for (GUIWindow* window : ws->windows)
    {
        smallest = std::min(smallest, window->depth);
        if (window->id == id)
            found = window;
    }
    if (found != nullptr)
    {
        // One below the smallest depth, so a later call before the sort still wins: with depths 0,
        // 1, 2 the first call gives -1 and the second -2. The vector is not reordered here,
        // because a callback may be running while it is walked.
        found->depth = smallest - 1;
        ws->needsSort = true;
    }
}

void BringWindowToBack(GUIState& state, int32_t id)
{
    GUIWindowState* ws = state.windows;
    if (ws == nullptr || (ws->modalWindow != nullptr && ws->modalWindow->id == id))
        return;
    int32_t largest = 0;
    GUIWindow* found = nullptr;
    for (GUIWindow* window : ws->windows)
    {
        largest = std::max(largest, window->depth);
        if (window->id == id)
            found = window;
    }
    if (found != nullptr)
    {
        // The mirror case: with depths 0, 1, 2 the window gets 3 and becomes the last at the next
        // sort.
        found->depth = largest + 1;
        ws->needsSort = true;
    }
}

void MoveWindow(GUIState& state, int32_t id, const Rectf& rect)
{
    GUIWindow* window = state.windows != nullptr ? state.windows->Find(id) : nullptr;
    // An unchanged rect does not set the moved flag, so the next declared rect is still taken.
    if (window != nullptr && RectsDiffer(window->rect, rect))
    {
        window->rect = rect;
        window->moved = true;
    }
}

Rectf GetWindowRect(const GUIState& state, int32_t id)
{
    GUIWindow* window = state.windows != nullptr ? state.windows->Find(id) : nullptr;
    return window != nullptr ? window->rect : Rectf(0, 0, 0, 0);
}

Rectf GetWindowsBounds(const GUIState& state)
{
    if (state.windows == nullptr)
        return Rectf(0, 0, 0, 0);
    Rectf bounds(FLT_MAX, FLT_MAX, -FLT_MAX, -FLT_MAX);
    auto enlarge = [&bounds](const Rectf& r) {
        // Right and bottom are worked out before x and y change, as they depend on the old corner.
        // Bounds (10, 20, 100, 30) joined with (50, 0, 100, 40) give right 150 and bottom 50, so
        // (10, 0, 140, 50).
        const float right = std::max(bounds.x + bounds.width, r.x + r.width);
        const float bottom = std::max(bounds.y + bounds.height, r.y + r.height);
        bounds.x = std::min(bounds.x, r.x);
        bounds.y = std::min(bounds.y, r.y);
        bounds.width = right - bounds.x;
        bounds.height = bottom - bounds.y;
    };
    for (const GUIWindow* window : state.windows->windows)
        enlarge(window->rect);
    if (state.windows->modalWindow != nullptr)
        enlarge(state.windows->modalWindow->rect);
    return bounds;
}

void SetGUIWindowFunctionCall(GUIWindowFunctionCall call)
{
    s_WindowFunctionCall = call;
}

// Connects this code to the dispatcher and to the focus code through function pointers, so neither
// has to call it by name. BeginWindows goes through a wrapper because the hook passes the bracket
// as an integer.
void InstallGUIWindowHooks(GUIManager& manager)
{
    GUIWindowPassHooks& pass = manager.GetWindowPassHooks();
    pass.hasModalWindow = HasModalWindowHook;
    pass.beginWindows = BeginWindowsHook;
    pass.endWindows = EndWindows;
    pass.repaintModalWindow = RepaintModalWindow;
    GUIWindowHooks& focus = GetGUIWindowHooks();
    focus.focusedWindowGUIState = FocusedWindowGUIState;
    focus.currentWindowID = CurrentWindowID;
    focus.focusWindow = FocusWindow;
}
