/*
 * Exercises window order, focus, modality, dragging and error messages without any managed code.
 * The fixture installs RunFakeWindow as the window function call, and a window's func points at a
 * FakeWindowFunction record that says how the window behaves. A test sets the state's event,
 * declares windows in a layout pass, runs BeginWindows and EndWindows for the next event, then
 * reads the call log, the window order and the state. The call hook, the managed hooks and the hot
 * control are process-wide, so SetUp prepares them and TearDown puts back defaults.
 */
#include "Modules/IMGUI/GUIWindows.h"

#include "Modules/IMGUI/GUIManager.h"
#include "Modules/IMGUI/GUIState.h"
#include "Runtime/Logging/LogTestCapture.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <string>
#include <vector>

namespace
{
// Window functions are native records here: "func" points at one of these, which says what the
// window does when it runs.
struct FakeWindowFunction
{
    // How many control ids the function asks for, so that a test can see which container they end
    // up in.
    int controls = 0;
    bool drag = false;
    bool declareInside = false;
    bool throwException = false;
};

// Points at the running fixture's log from SetUp to TearDown; the installed call is a plain
// function pointer and cannot capture the fixture.
std::vector<std::string>* s_Calls = nullptr;
int s_ThrownSeen = 0;
// Serves by its address alone: RunFakeWindow hands it out as the exception and the fixture's hook
// compares against it.
int s_ThrownMarker = 0;

// Logs the window id and event type before acting, with " hover" added on a repaint that allows
// it, as in "2 kRepaint hover". The record's actions then run in a fixed order: control ids, drag,
// inner declaration, exception.
void RunFakeWindow(GUIWindow& window, GUIState& state, void** exception)
{
    const FakeWindowFunction& fn = *static_cast<const FakeWindowFunction*>(window.func.GetTarget());
    if (s_Calls != nullptr)
        s_Calls->push_back(std::to_string(window.id) + " " + GetInputEventTypeName(state.event->type) +
            (state.event->type == kRepaint && state.globalControl->mouseHoverAllowed ? " hover" : ""));
    for (int i = 0; i < fn.controls; ++i)
        state.GetControlID(1, 1);
    // The drag area is far larger than the windows here, so a press anywhere in the window grabs
    // it.
    if (fn.drag)
        DragWindow(state, Rectf(0, 0, 10000, 10000));
    if (fn.declareInside)
    {
        GUIWindowDeclaration inner;
        inner.id = 99;
        inner.clientRect = Rectf(1, 2, 3, 4);
        // A declaration made while a window function runs answers a zero rect, not the (1, 2, 3,
        // 4) it was given.
        EXPECT_EQ(Rectf(0, 0, 0, 0), DoWindow(state, inner, false));
    }
    // The exception travels through the out pointer; nothing is thrown in C++.
    if (fn.throwException)
        *exception = &s_ThrownMarker;
}

class GUIWindowsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        s_Calls = &calls;
        s_ThrownSeen = 0;
        SetGUIWindowFunctionCall(RunFakeWindow);
        // Counts each exception handed over and answers true for the marker alone.
        GetGUIManagedHooks().endGUIFromException = [](void* e) { ++s_ThrownSeen; return e == &s_ThrownMarker; };
        // A hot control left by an earlier test would otherwise carry over into this one.
        GetGUIGlobalControlState().hotControl = 0;
    }
    void TearDown() override
    {
        SetGUIWindowFunctionCall(nullptr);
        GetGUIManagedHooks() = GUIManagedHooks();
        GetGUIGlobalControlState() = GUIGlobalControlState();
        s_Calls = nullptr;
    }
    // One declaration of the window in the state's current event.
    Rectf Declare(int32_t id, const Rectf& rect, FakeWindowFunction* fn = nullptr, bool modal = false)
    {
        // The window keeps the address of fn, so the record has to outlive the passes that may
        // call it. Without one, the fixture's plain record is used, which does nothing but get
        // logged.
        GUIWindowDeclaration d;
        d.id = id;
        d.instanceID = 100 + id;
        d.clientRect = rect;
        d.func = fn != nullptr ? fn : &plain;
        return DoWindow(state, d, modal);
    }
    void Event(int32_t type, float x = 0, float y = 0)
    {
        // The event is rewritten in place, which also undoes a kUsed or kIgnore that an earlier
        // pass left in its type.
        state.event->type = type;
        state.event->mousePosition = Vector2f(x, y);
    }
    // A frame's layout pass declaring the given windows; they are called at its end.
    void Layout(std::initializer_list<int32_t> ids)
    {
        Event(kLayout);
        BeginWindows(state, true, true);
        // Windows do not overlap: id 2 covers x 200 to 250, id 3 covers 300 to 350.
        for (int32_t id : ids)
            Declare(id, Rectf(float(id) * 100, 0, 50, 50));
        EndWindows(state, true);
    }
    std::vector<int32_t> Order() const
    {
        // Front to back, since index 0 is the front window.
        std::vector<int32_t> ids;
        for (const GUIWindow* w : state.windows->windows)
            ids.push_back(w->id);
        return ids;
    }
    FakeWindowFunction plain;
    std::vector<std::string> calls;
    GUIState state{0};
};
} // namespace

TEST_F(GUIWindowsTest, ClickFocusesAndBringsToFrontAClickOutsideUnfocuses)
{
    Layout({1, 2, 3});
    ASSERT_EQ((std::vector<int32_t>{1, 2, 3}), Order());
    struct Case
    {
        float x;
        std::vector<int32_t> order;
        int32_t focused;
    };
    // Window n covers x in [100n, 100n + 50).
    const Case cases[] = {{310, {3, 1, 2}, 3}, {200, {2, 3, 1}, 2}, {249.9f, {2, 3, 1}, 2}, {250, {2, 3, 1}, -1}, {5, {2, 3, 1}, -1}};
    // The cases build on each other, because a layout that declares the same windows keeps their
    // order: the click at 310 gives 3, 1, 2, and the one at 200 then moves 2 ahead of them to give
    // 2, 3, 1. A click that hits no window leaves the order alone.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.x);
        Layout({1, 2, 3});
        calls.clear();
        Event(kMouseDown, c.x, 10);
        BeginWindows(state, true, true);
        EXPECT_EQ(c.order, Order());
        EXPECT_EQ(c.focused, state.windows->focusedWindowID);
        // Depths are renumbered to match the list index after the reorder.
        for (size_t i = 0; i < c.order.size(); ++i)
            EXPECT_EQ(int32_t(i), state.windows->windows[i]->depth);
        // The click runs the hit window's function only; a click outside runs none.
        EXPECT_EQ(c.focused == -1 ? 0u : 1u, calls.size());
        EndWindows(state, true);
    }
}

TEST_F(GUIWindowsTest, UndeclaredWindowGoesAtTheEndOfLayoutWithItsFocus)
{
    Layout({1, 2});
    FocusWindow(state, 2);
    // Declaring window 2 again keeps its focus; leaving it out below is what drops it.
    Layout({1, 2});
    EXPECT_EQ(2, state.windows->focusedWindowID);
    calls.clear();
    Layout({1});
    EXPECT_EQ((std::vector<int32_t>{1}), Order());
    EXPECT_EQ(-1, state.windows->focusedWindowID);
    EXPECT_EQ(Rectf(0, 0, 0, 0), GetWindowRect(state, 2));
    // Window 2 is not called in the very pass that forgets it.
    EXPECT_EQ((std::vector<std::string>{"1 kLayout"}), calls);
}

TEST_F(GUIWindowsTest, ModalWindowTakesTheMouseAndBehavioursSeeIgnore)
{
    FakeWindowFunction modalFn;
    Event(kLayout);
    Declare(1, Rectf(0, 0, 50, 50));
    // The modal window lies at 300 to 320, well away from the mouse at (10, 10), which is over
    // window 1.
    Declare(7, Rectf(300, 300, 20, 20), &modalFn, true);
    EndWindows(state, false);
    ASSERT_TRUE(HasModalWindow(state));
    struct Case
    {
        int32_t type;
        int32_t hot;
        int32_t after;
    };
    // A click on window 1 still goes to the modal window.
    const Case cases[] = {{kMouseDown, 0, kIgnore}, {kScrollWheel, 0, kIgnore}, {kMouseUp, 0, kIgnore}, {kMouseDrag, 5, kMouseDrag}, {kKeyDown, 0, kKeyDown}};
    // With no hot control the mouse and wheel events become kIgnore for the behaviours. A drag
    // with hot control 5 and a key press keep their type, though the modal window was called for
    // them too.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(GetInputEventTypeName(c.type));
        calls.clear();
        state.SetHotControl(c.hot);
        Event(c.type, 10, 10);
        BeginWindows(state, true, false);
        EXPECT_EQ(std::vector<std::string>{std::string("7 ") + GetInputEventTypeName(c.type)}, calls);
        EXPECT_EQ(c.after, state.event->type);
    }
    state.SetHotControl(0);
    // Repaint: window 1 draws without hover, the modal one last with it.
    calls.clear();
    Event(kRepaint, 10, 10);
    BeginWindows(state, true, false);
    EXPECT_FALSE(state.globalControl->mouseHoverAllowed);
    EndWindows(state, false);
    RepaintModalWindow(state);
    EXPECT_EQ((std::vector<std::string>{"1 kRepaint", "7 kRepaint hover"}), calls);
}

TEST_F(GUIWindowsTest, RepaintDrawsBackToFrontWithHoverOnlyUnderTheMouse)
{
    Layout({1, 2, 3});
    calls.clear();
    // x = 210 is inside window 2 only. Window 1 is in front after the layout, so drawing starts
    // with 3 and ends with 1.
    Event(kRepaint, 210, 10);
    BeginWindows(state, true, true);
    EXPECT_FALSE(state.globalControl->mouseHoverAllowed);
    EndWindows(state, true);
    EXPECT_EQ((std::vector<std::string>{"3 kRepaint", "2 kRepaint hover", "1 kRepaint"}), calls);
    EXPECT_TRUE(state.globalControl->mouseHoverAllowed);
    // Handles are let go after a non-layout pass: the next repaint calls nothing.
    calls.clear();
    BeginWindows(state, true, true);
    EndWindows(state, true);
    EXPECT_TRUE(calls.empty());
}

TEST_F(GUIWindowsTest, DeclarationMessages)
{
    FakeWindowFunction inside;
    inside.declareInside = true;
    Event(kLayout);
    Declare(7, Rectf(0, 0, 10, 10), nullptr, true);
    Declare(1, Rectf(0, 0, 10, 10), &inside);
    struct Case
    {
        const char* what;
        std::string message;
        std::string file;
    };
    // Capturing starts after the first two declarations, so only the four steps below can add
    // messages.
    LogTestCapture capture;
    // A second modal window of a new id: refused, the caller's rect comes back.
    EXPECT_EQ(Rectf(5, 6, 7, 8), Declare(8, Rectf(5, 6, 7, 8), nullptr, true));
    EXPECT_EQ(nullptr, state.windows->Find(8));
    // Window 1 made modal while 7 is: shown, not modal.
    Declare(1, Rectf(0, 0, 10, 10), &inside, true);
    // The refused request leaves window 7 as the modal one.
    EXPECT_EQ(7, state.windows->modalWindow->id);
    // Window 1's function declares a window.
    CallWindow(*state.windows->Find(1), state);
    // CallWindow has returned, so no window is current any more and the drag is refused.
    DragWindow(state, Rectf(0, 0, 1, 1));
    // Listed in the order the steps above ran, since messages are compared by index.
    const Case expected[] = {
        {"two modal", "You cannot show two modal windows at once", "Runtime/IMGUI/GUIWindows"},
        {"modal again", "Attempting to show modal windows at once; the newer windows will not be modal", "Runtime/IMGUI/GUIWindows"},
        {"inside", "GUI Error: You called GUI.Window inside a another window's function. Ensure to call it in a OnGUI code path.", ""},
        {"drag outside", "Dragwindow can only be called within a window callback", ""},
    };
    ASSERT_EQ(std::size(expected), capture.listened.size());
    for (size_t i = 0; i < std::size(expected); ++i)
    {
        SCOPED_TRACE(expected[i].what);
        EXPECT_EQ(expected[i].message, capture.ListenedTexts()[i]);
        EXPECT_EQ(expected[i].file, capture.listened[i].file);
        EXPECT_EQ(unsigned(kLogModeError), capture.listened[i].mode & unsigned(kLogModeError));
    }
}

TEST_F(GUIWindowsTest, DraggedWindowKeepsItsPositionOnceThenFollowsTheCaller)
{
    FakeWindowFunction dragging;
    dragging.drag = true;
    Event(kLayout);
    Declare(1, Rectf(10, 10, 40, 30), &dragging);
    struct Step
    {
        int32_t type;
        float x, y;
        Rectf declared; // what the frame's layout declaration answered
    };
    // Grab at (15, 15), drag to (65, 35), release: the declaration after the drag keeps it.
    const Step steps[] = {{kMouseDown, 15, 15, {10, 10, 40, 30}}, {kMouseDrag, 65, 35, {10, 10, 40, 30}}, {kMouseUp, 65, 35, {60, 30, 40, 30}}};
    // The grab is 5, 5 inside the window at (10, 10). Moving the mouse by (50, 20) puts the window
    // at (60, 30), which the next layout's declaration answers although the caller still passes
    // (10, 10).
    for (const Step& s : steps)
    {
        Event(kLayout);
        EXPECT_EQ(s.declared, Declare(1, Rectf(10, 10, 40, 30), &dragging));
        EndWindows(state, true);
        Event(s.type, s.x, s.y);
        // The clip pair is made by hand here, and BeginWindows gets bracket = false; the tests
        // that pass true make no such pair.
        state.clip.BeginOnGUI(*state.event);
        BeginWindows(state, false, true);
        state.clip.EndOnGUI(*state.event);
        EXPECT_EQ(kUsed, state.event->type) << GetInputEventTypeName(s.type);
    }
    // Releasing the mouse gave up the hot control that the grab took.
    EXPECT_EQ(0, state.GetHotControl());
    Event(kLayout);
    EXPECT_EQ(Rectf(10, 10, 40, 30), Declare(1, Rectf(10, 10, 40, 30), &dragging));
}

TEST_F(GUIWindowsTest, OrderMoveRectsAndBounds)
{
    // No window state: zero rects, nothing happens.
    EXPECT_EQ(Rectf(0, 0, 0, 0), GetWindowsBounds(state));
    MoveWindow(state, 1, Rectf(1, 1, 1, 1));
    BringWindowToFront(state, 1);
    // Neither call creates a window state just to find nothing in it.
    EXPECT_EQ(nullptr, state.windows);

    Layout({1});
    // An empty layout removes the window but keeps the state, which is a different case from
    // having no state at all.
    Layout({});
    ASSERT_NE(nullptr, state.windows);
    // The start rectangle stays as it is without windows.
    EXPECT_EQ(Rectf(FLT_MAX, FLT_MAX, -FLT_MAX, -FLT_MAX), GetWindowsBounds(state));

    Layout({1, 2, 3});
    // From 1, 2, 3, sending 1 back gives 2, 3, 1 and bringing 3 forward gives 3, 2, 1.
    BringWindowToBack(state, 1);
    BringWindowToFront(state, 3);
    Event(kKeyDown);
    BeginWindows(state, true, true);
    EXPECT_EQ((std::vector<int32_t>{3, 2, 1}), Order());
    EndWindows(state, true);

    MoveWindow(state, 2, Rectf(-20, -30, 10, 10));
    ASSERT_NE(nullptr, state.windows->Find(2));
    EXPECT_TRUE(state.windows->Find(2)->moved);
    EXPECT_EQ(Rectf(-20, -30, 10, 10), GetWindowRect(state, 2));
    // Windows 1 and 3 span x 100..350, y 0..50; window 2 adds the top left corner.
    EXPECT_EQ(Rectf(-20, -30, 370, 80), GetWindowsBounds(state));
}

TEST_F(GUIWindowsTest, ExceptionInAWindowGoesToTheHandlerAndTheStateIsRestored)
{
    FakeWindowFunction throwing;
    throwing.throwException = true;
    throwing.controls = 2;
    Event(kLayout);
    // Red is current when the window is declared and green when it is called, so the check below
    // shows that the caller's colour comes back.
    state.color = ColorRGBAf(1, 0, 0, 1);
    Declare(1, Rectf(0, 0, 50, 50), &throwing);
    state.color = ColorRGBAf(0, 1, 0, 1);
    ObjectGUIState outer;
    state.objectGUIState = &outer;
    state.clip.BeginOnGUI(*state.event);
    EndWindows(state, true);
    EXPECT_EQ(1, s_ThrownSeen);
    EXPECT_EQ(ColorRGBAf(0, 1, 0, 1), state.color);
    EXPECT_EQ(&outer, state.objectGUIState);
    // The window's own clip was popped in spite of the exception.
    EXPECT_EQ(0, state.clip.GetCount());
    EXPECT_EQ(nullptr, state.windows->currentWindow);
    // The window's controls got ids of the window's own container.
    EXPECT_EQ(2u, state.windows->Find(1)->objectGUIState.ids.size());
    EXPECT_TRUE(outer.ids.empty());
    state.clip.EndOnGUI(*state.event);
}

TEST_F(GUIWindowsTest, FocusedWindowTakesKeysAndNamesItsControls)
{
    GUIManager manager;
    InstallGUIWindowHooks(manager);
    Layout({1, 2});
    FocusWindow(state, 2);
    calls.clear();
    Event(kKeyDown);
    BeginWindows(state, true, true);
    EXPECT_EQ((std::vector<std::string>{"2 kKeyDown"}), calls);
    EXPECT_EQ(&state.windows->Find(2)->objectGUIState, GetGUIWindowHooks().focusedWindowGUIState(state));
    // No window function is running at this point, so there is no current window.
    EXPECT_EQ(-1, GetGUIWindowHooks().currentWindowID(state));
    // A modal window keeps the focus to itself.
    Event(kLayout);
    Declare(1, Rectf(0, 0, 10, 10));
    Declare(2, Rectf(0, 0, 10, 10));
    Declare(9, Rectf(0, 0, 10, 10), nullptr, true);
    FocusWindow(state, 1);
    // With window 9 modal, focusing window 1 is refused and the old focus stays.
    EXPECT_EQ(2, state.windows->focusedWindowID);
    FocusWindow(state, 9);
    EXPECT_EQ(9, state.windows->focusedWindowID);
    // TearDown does not reset these hooks, so the test does it itself before its manager goes
    // away.
    GetGUIWindowHooks() = GUIWindowHooks();
}
