/*
 * Drives GUIManager with fake behaviours and compares the resulting calls as text. The fixture
 * installs its own describer, cursor query and window hooks; the fakes and the hooks write to one
 * log, so the order between behaviours and windows shows up as a list of strings. No script
 * objects are needed, because the fakes carry instance id 0, which the dispatcher counts as live.
 * A test adds fakes oldest first, dispatches or queues events, then checks the log, the queue, the
 * event type or the keyboard focus.
 */
#include "Modules/IMGUI/GUIManager.h"

#include "Modules/IMGUI/GUIControlFocus.h"
#include "Runtime/Input/GUIEventManager.h"
#include "Runtime/Objects/ObjectGUIState.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// A native GUI behaviour: records every call and may use the event or ask for control ids.
struct FakeGUIBehaviour
{
    BehaviourListNode node; // first, so the describer finds the record from its node
    std::string name;
    int32_t displayMask = 1;
    bool useLayout = true;
    int32_t depth = 0;
    // The default of -1 is for a fake that leaves events unused.
    int32_t useOnType = -1;
    int controls = 0;
    ObjectGUIState guiState;
};

std::vector<std::string>* s_Log = nullptr;

// A null log turns recording off, which the Tab test uses.
void Record(const std::string& line)
{
    if (s_Log != nullptr)
        s_Log->push_back(line);
}

bool FakeDoGUI(void* behaviour, int32_t layoutType, int32_t, int32_t display)
{
    FakeGUIBehaviour& fake = *static_cast<FakeGUIBehaviour*>(behaviour);
    GUIState& state = GetGUIStateForDisplay(display);
    InputEvent& ev = *state.event;
    // Written before the type can change, so the log shows the event as it was offered.
    Record(fake.name + " d" + std::to_string(display) + " l" + std::to_string(layoutType) + " " + GetInputEventTypeName(ev.type) +
        (ev.mousePosition == Vector2f(-10000, -10000) ? " locked" : ""));
    state.clip.BeginOnGUI(ev);
    state.BeginOnGUI(fake.guiState);
    state.depth = fake.depth;
    for (int i = 0; i < fake.controls; ++i)
        state.GetControlID(1, 1);
    if (ev.type == fake.useOnType)
        ev.type = kUsed;
    // The dispatcher reads the depth from the state after this function returns, so the value is
    // carried across EndOnGUI.
    int32_t depth = state.depth;
    state.EndOnGUI();
    state.depth = depth;
    state.clip.EndOnGUI(ev);
    return ev.type == kUsed;
}

ObjectGUIState* FakeGUIState(void* behaviour)
{
    return &static_cast<FakeGUIBehaviour*>(behaviour)->guiState;
}

bool DescribeFake(BehaviourListNode& node, GUIBehaviourEntry& entry, int32_t& displayMask, bool& useGUILayout)
{
    // Valid because node is the first member, so both share one address. Moving another field
    // above it would break the cast.
    FakeGUIBehaviour& fake = reinterpret_cast<FakeGUIBehaviour&>(node);
    entry = {&fake, 0, FakeDoGUI, FakeGUIState};
    displayMask = fake.displayMask;
    useGUILayout = fake.useLayout;
    return true;
}

// Lives outside the fixture because the hooks are plain function pointers, and a lambda with a
// capture does not convert to one.
bool s_HasModal = false;

class GUIManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        s_Log = &log;
        s_HasModal = false;
        manager.SetDescriber(DescribeFake);
        manager.SetCursorLockQuery([] { return false; });
        GUIWindowPassHooks& hooks = manager.GetWindowPassHooks();
        hooks.hasModalWindow = [](GUIState&) { return s_HasModal; };
        hooks.beginWindows = [](GUIState&, int32_t, bool) { Record("begin windows"); };
        hooks.endWindows = [](GUIState& state, bool) { Record(std::string("end windows ") + GetInputEventTypeName(state.event->type)); };
        hooks.repaintModalWindow = [](GUIState&) { Record("modal"); };
        CreateGUIEventManager();
    }
    void TearDown() override
    {
        DestroyGUIEventManager();
        // Drops the per-display states so that focus or depth from one test does not reach the
        // next.
        ReleaseGUIStates();
        s_Log = nullptr;
    }
    FakeGUIBehaviour& Add(const char* name, int32_t depth)
    {
        // Allocated singly so the address stays fixed when the vector grows; the manager's list
        // points into the object.
        fakes.emplace_back(new FakeGUIBehaviour);
        FakeGUIBehaviour& fake = *fakes.back();
        fake.name = name;
        fake.depth = depth;
        manager.AddGUIBehaviour(fake.node);
        return fake;
    }
    InputEvent Click(int32_t display = 0)
    {
        InputEvent e(display);
        e.type = kMouseDown;
        e.mousePosition = Vector2f(10, 10);
        return e;
    }
    std::vector<std::string> log;
    std::vector<std::unique_ptr<FakeGUIBehaviour>> fakes;
    // Declared after fakes so that it is destroyed first: its destructor writes to the nodes,
    // which must still exist.
    GUIManager manager;
};
} // namespace

TEST_F(GUIManagerTest, DepthOrderWithWindowsBetween)
{
    Add("low", 0);
    Add("high", 5);
    InputEvent click = Click();
    manager.DispatchGUIEvent(click, true);
    // Layout runs in registration order. The press then goes to the lowest depth first, and the
    // windows begin before "high" because its depth of 5 is at least 1.
    const std::vector<std::string> input = {
        "begin windows", "low d0 l1 kLayout", "high d0 l1 kLayout", "end windows kLayout",
        "low d0 l1 kMouseDown", "begin windows", "high d0 l1 kMouseDown", "end windows kMouseDown"};
    EXPECT_EQ(input, log);

    log.clear();
    manager.RepaintDisplay(0);
    // Drawing reverses the order: depth 5, then the windows, then depth 0 on top of them.
    const std::vector<std::string> repaint = {
        "begin windows", "low d0 l1 kLayout", "high d0 l1 kLayout", "end windows kLayout",
        "begin windows", "high d0 l1 kRepaint", "end windows kRepaint", "low d0 l1 kRepaint"};
    EXPECT_EQ(repaint, log);
}

TEST_F(GUIManagerTest, ModalWindowDrawnLast)
{
    Add("only", 0);
    s_HasModal = true;
    manager.RepaintDisplay(0);
    // Stops the test here if nothing was logged, since back() on an empty vector is undefined.
    ASSERT_FALSE(log.empty());
    EXPECT_EQ("modal", log.back());
}

TEST_F(GUIManagerTest, UsedEventStopsTheWalkAndLeavesTheQueue)
{
    FakeGUIBehaviour& low = Add("low", 0);
    Add("high", 5);
    // At depth 0 and not last in line, "low" gets the press before the windows begin, so its use
    // ends the pass with no window lines for the press.
    low.useOnType = kMouseDown;
    GUIEventManager& queue = *GetGUIEventManager();
    InputEvent move(0);
    move.type = kMouseMove;
    queue.QueueEvent(move);
    queue.QueueEvent(Click());
    InputEvent up = Click();
    up.type = kMouseUp;
    queue.QueueEvent(up);
    manager.ProcessInputEvents();
    // The move is never offered; the down is used by the first behaviour and leaves the queue.
    const std::vector<std::string> expected = {
        "begin windows", "low d0 l1 kLayout", "high d0 l1 kLayout", "end windows kLayout", "low d0 l1 kMouseDown",
        "begin windows", "low d0 l1 kLayout", "high d0 l1 kLayout", "end windows kLayout",
        "low d0 l1 kMouseUp", "begin windows", "high d0 l1 kMouseUp", "end windows kMouseUp"};
    EXPECT_EQ(expected, log);
    ASSERT_EQ(2u, queue.GetEventCount());
    EXPECT_EQ(kMouseMove, queue.GetEvent(0).type);
    EXPECT_EQ(kMouseUp, queue.GetEvent(1).type);
    // The release was used by no one, yet the flag is still set: it carries over from the press
    // until a repaint clears it.
    EXPECT_TRUE(manager.GetMouseUsedLastEvent());
}

TEST_F(GUIManagerTest, NonLayoutBehaviourThatUsesStopsEventPass)
{
    FakeGUIBehaviour& plain = Add("plain", 0);
    plain.useLayout = false;
    plain.useOnType = kKeyDown;
    FakeGUIBehaviour& second = Add("plain2", 0);
    second.useLayout = false;
    Add("layout", 0);
    InputEvent tab(0);
    tab.type = kKeyDown;
    tab.character = 9;
    manager.DispatchGUIEvent(tab, true);
    // "plain" uses the key during the walk, so "plain2" is never called. "layout" still gets its
    // layout pass, but not the key itself.
    const std::vector<std::string> expected = {
        "plain d0 l0 kKeyDown", "begin windows", "layout d0 l1 kLayout", "end windows kLayout"};
    EXPECT_EQ(expected, log);
    // The layout pass overwrites the type for a while; the use must survive that, or the event
    // would stay in the queue.
    EXPECT_EQ(kUsed, tab.type);
}

TEST_F(GUIManagerTest, DisplayMaskCursorLockAndNoBehaviours)
{
    InputEvent untouched = Click();
    // With an empty list the dispatch returns early: no window hook runs and the type stays as it
    // was.
    manager.DispatchGUIEvent(untouched, true);
    EXPECT_EQ(kMouseDown, untouched.type);
    EXPECT_TRUE(log.empty());

    FakeGUIBehaviour& second = Add("second", 0);
    // A mask of 2 has bit 1 set, so this fake answers on display 1. The other keeps the default
    // mask of 1 and must stay silent there.
    second.displayMask = 2;
    Add("first", 0);
    manager.SetCursorLockQuery([] { return true; });
    InputEvent click = Click(1);
    manager.DispatchGUIEvent(click, true);
    const std::vector<std::string> expected = {"begin windows", "second d1 l1 kLayout locked", "end windows kLayout",
        "begin windows", "second d1 l1 kMouseDown locked", "end windows kMouseDown"};
    EXPECT_EQ(expected, log);
}

TEST_F(GUIManagerTest, UnusedClickDropsKeyboardFocus)
{
    Add("a", 0).controls = 2;
    GUIKeyboardState& keyboard = manager.GetKeyboardState(0);
    // Any nonzero value would do. The dispatch loads it into the GUI state, clears it for the
    // unused press and saves 0 back through the same record.
    keyboard.keyboardControl = 77;
    InputEvent click = Click();
    manager.DispatchGUIEvent(click, true);
    EXPECT_EQ(0, keyboard.keyboardControl);
}

TEST_F(GUIManagerTest, TabCyclesAcrossBehaviours)
{
    FakeGUIBehaviour& a = Add("a", 0);
    FakeGUIBehaviour& b = Add("b", 0);
    a.controls = 2;
    b.controls = 1;
    s_Log = nullptr;
    manager.RepaintDisplay(0); // hands out the ids
    // Guards the indexing below: the ids exist only if the repaint ran both GetControlID calls.
    ASSERT_EQ(2u, a.guiState.ids.size());
    int32_t a0 = a.guiState.ids[0].id, a1 = a.guiState.ids[1].id, b0 = b.guiState.ids[0].id;
    struct Case
    {
        uint32_t modifiers;
        int32_t expected;
    };
    // Forward from nothing: a's first, a's second, b's, wrap; then backwards.
    const Case cases[] = {{0, a0}, {0, a1}, {0, b0}, {0, a0}, {kModifierShift, b0}, {kModifierShift, a1}};
    // The cases depend on their order, since each starts from the focus the one before left. After
    // the wrap to a0, Shift steps back to b0 and then to a1. Both fakes have depth 0, so
    // registration order puts a's controls first.
    for (const Case& c : cases)
    {
        InputEvent tab(0);
        tab.type = kKeyDown;
        tab.character = 9;
        tab.modifiers = c.modifiers;
        manager.DispatchGUIEvent(tab, true);
        EXPECT_EQ(c.expected, manager.GetKeyboardState(0).keyboardControl);
    }
}

TEST_F(GUIManagerTest, RegistrationRemovedDuringTheWalkIsSkipped)
{
    // A registration removed by an earlier behaviour's OnGUI is not visited.
    FakeGUIBehaviour& first = Add("first", 0);
    FakeGUIBehaviour& second = Add("second", 0);
    first.useLayout = false;
    second.useLayout = false;
    // Static so that the lambda can reach it without a capture, which SetDescriber's function
    // pointer would not accept.
    static FakeGUIBehaviour* s_Victim;
    s_Victim = &second;
    manager.SetDescriber([](BehaviourListNode& node, GUIBehaviourEntry& entry, int32_t& mask, bool& layout) {
        bool known = DescribeFake(node, entry, mask, layout);
        // The removal happens while "first" is being described, when the walk's cursor is already
        // linked. The cursor's previous link then moves from "second" to the list head, and the
        // walk ends.
        if (&node != &s_Victim->node)
            s_Victim->node.Unlink();
        return known;
    });
    InputEvent click = Click();
    manager.DispatchGUIEvent(click, true);
    // A single line also shows that the window hooks stay silent for an input event when no
    // behaviour uses layout.
    EXPECT_EQ((std::vector<std::string>{"first d0 l0 kMouseDown"}), log);
}
