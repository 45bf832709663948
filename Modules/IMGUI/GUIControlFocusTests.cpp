/*
 * Exercises control ids, event filtering, keyboard focus, named controls and the display stack
 * through a GUIState. Pass runs a list of hints between BeginOnGUI and EndOnGUI, so calling it
 * twice on one container imitates the same GUI code handling two events. The focus tests depend on
 * order: a first pass hands out ids, keyboardControl is set to one of them, and a key-down pass
 * then records the neighbours that the Tab functions read. Table-driven tests reuse one state, so
 * each case sets again the fields it depends on.
 */
#include "Modules/IMGUI/GUIControlFocus.h"
#include "Modules/IMGUI/GUIState.h"
#include "Modules/IMGUI/NamedControlMap.h"

#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Objects/ObjectGUIState.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
constexpr int32_t kPassive = 0;
// Focus type 1 makes a control a stop for Tab. The rect test shows that 0 and 2 both leave no rect
// behind.
constexpr int32_t kKeyboard = 1;

class GUIControlFocusTest : public ::testing::Test
{
protected:
    // Repaint is neither used nor layout, so by default ids are handed out and rects are kept. A
    // test that needs another type sets it before calling Pass.
    void SetUp() override { state.event->type = kRepaint; }
    // The ids come back in the order of the hints. They match an earlier pass only if the same
    // container object is given again, and the event type stays whatever the caller last set.
    std::vector<int32_t> Pass(ObjectGUIState& o, const std::vector<int32_t>& hints, int32_t focusType = kKeyboard)
    {
        state.BeginOnGUI(o);
        std::vector<int32_t> ids;
        for (int32_t hint : hints)
            ids.push_back(state.GetControlID(hint, focusType));
        state.EndOnGUI();
        return ids;
    }
    GUIState state{0};
    ObjectGUIState container;
};
} // namespace

// Ids are compared with each other and not with fixed numbers, so the test does not depend on
// where the numbering starts.
TEST_F(GUIControlFocusTest, IdsStableAcrossPassesAndNeverRepeat)
{
    std::vector<int32_t> first = Pass(container, {7, 7, 8, 9});
    // Equal hints are told apart by their order in the pass: the two 7s get two ids, and the next
    // pass must give back the same two in the same order.
    EXPECT_NE(first[0], first[1]);
    EXPECT_EQ(first, Pass(container, {7, 7, 8, 9}));
    // Skipping the 8 still matches the 9 by the forward search.
    std::vector<int32_t> skipped = Pass(container, {7, 7, 9});
    // The 9 is now the third result but must carry the id it got as the fourth control of the
    // first pass. The id of the absent 8 must not slide down to it.
    EXPECT_EQ((std::vector<int32_t>{first[0], first[1], first[3]}), skipped);
    // A new hint only in this pass gets a fresh id, above all earlier ones.
    std::vector<int32_t> added = Pass(container, {7, 7, 8, 9, 42});
    EXPECT_EQ(first[3], added[3]);
    EXPECT_GT(added[4], first[3]);
    // Another container never shares ids.
    ObjectGUIState other;
    std::vector<int32_t> otherIds = Pass(other, {7});
    // Numbering goes on upward from one container to the next, so even the hint 7, already known
    // to the first container, gets a new and higher id here.
    EXPECT_GT(otherIds[0], added[4]);
}

TEST_F(GUIControlFocusTest, UsedEventGivesMinusOneWithoutAdvancing)
{
    state.BeginOnGUI(container);
    // The type changes after BeginOnGUI, as when an earlier control in the same pass has used the
    // event.
    state.event->type = kUsed;
    EXPECT_EQ(-1, state.GetControlID(1, kKeyboard));
    // The index stays at 0, so a refused request takes no place in the container's list of ids.
    EXPECT_EQ(0u, container.GetNextIndex());
    state.EndOnGUI();
}

TEST_F(GUIControlFocusTest, OutsideAContainerIdsArePermanent)
{
    int32_t a = state.GetControlID(1, kKeyboard);
    int32_t b = state.GetControlID(1, kKeyboard);
    // Without a container there is no list to match against, so the same hint gives a new id on
    // each call, one higher than the last.
    EXPECT_EQ(a + 1, b);
    // A pending name stays pending for permanent ids.
    state.SetNextControlName(EngineString("field"));
    state.GetControlID(1, kKeyboard);
    EXPECT_NE(nullptr, state.nextControlName);
    state.BeginOnGUI(container);
    int32_t named = state.GetControlID(1, kKeyboard);
    // The first id taken inside a container consumes the pending name and binds it to that id, so
    // the name cannot stick to a later control as well.
    EXPECT_EQ(nullptr, state.nextControlName);
    EXPECT_EQ(named, state.GetNamedControlID(EngineString("field")));
    state.EndOnGUI();
}

// The middle one of five controls has the focus, so the direct neighbours (2 and 4) differ from
// the ends (1 and 5) and a mix-up between them would show.
TEST_F(GUIControlFocusTest, KeyDownRecordsFocusNeighbours)
{
    std::vector<int32_t> ids = Pass(container, {1, 2, 3, 4, 5});
    state.keyboardControl = ids[2];
    // The ids must be known before the focus can be set, so the first pass runs as repaint and
    // only the second as key-down, the type that records neighbours.
    state.event->type = kKeyDown;
    Pass(container, {1, 2, 3, 4, 5});
    EXPECT_TRUE(container.hasKeyboardControl);
    EXPECT_EQ(ids[1], container.idBeforeKeyboardControl);
    EXPECT_EQ(ids[3], container.idAfterKeyboardControl);
    EXPECT_EQ(ids[0], container.firstFocusableID);
    EXPECT_EQ(ids[4], container.lastFocusableID);
    EXPECT_EQ(ids[0], container.firstKeyboardID);
    EXPECT_EQ(ids[4], container.lastKeyboardID);
}

TEST_F(GUIControlFocusTest, RectsStoredOutsideLayoutForFocusableControls)
{
    struct Case
    {
        int32_t eventType;
        int32_t focusType;
        bool stored;
    };
    const Case cases[] = {{kRepaint, kKeyboard, true}, {kLayout, kKeyboard, false}, {kRepaint, kPassive, false}, {kRepaint, 2, false}};
    // The hint also labels the trace: a failure under 102 is the third case, the passive control
    // on repaint.
    int32_t hint = 100;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(hint);
        // A new container for each case keeps a rect stored by an earlier case from being found.
        ObjectGUIState o;
        state.event->type = c.eventType;
        state.BeginOnGUI(o);
        int32_t id = state.GetControlIDForRect(hint++, c.focusType, Rectf(1, 2, 3, 4));
        state.EndOnGUI();
        Rectf found;
        EXPECT_EQ(c.stored, o.FindRect(id, found));
        if (c.stored)
            EXPECT_EQ(Rectf(1, 2, 3, 4), found);
    }
}

TEST_F(GUIControlFocusTest, EventTypeFilters)
{
    struct Case
    {
        const char* name;
        int32_t type;
        int32_t enabled;
        bool inside;
        int32_t hot;
        int32_t control;
        int32_t keyboard;
        int32_t forGUI;
        int32_t forControl;
    };
    // After the name come type, enabled, inside, hot, control and keyboard, then the expected
    // results. The two filters disagree in two rows: a mouse-up outside the clip still reaches the
    // hot control 9 though the GUI ignores it, and a key passes the GUI but not control 5 while 6
    // has the focus.
    const Case cases[] = {
        {"down inside", kMouseDown, 1, true, 0, 5, 0, kMouseDown, kMouseDown},
        {"down outside", kMouseDown, 1, false, 0, 5, 0, kIgnore, kIgnore},
        {"drag outside is not filtered for the GUI", kMouseDrag, 1, false, 0, 5, 0, kMouseDrag, kMouseDrag},
        {"disabled repaint", kRepaint, 0, true, 0, 5, 0, kRepaint, kRepaint},
        {"disabled key", kKeyDown, 0, true, 0, 5, 0, kIgnore, kIgnore},
        {"hot, disabled repaint", kRepaint, 0, true, 9, 5, 0, kRepaint, kRepaint},
        {"hot, disabled down", kMouseDown, 0, true, 9, 5, 0, kIgnore, kIgnore},
        {"hot outside, the hot control", kMouseUp, 1, false, 9, 9, 0, kIgnore, kMouseUp},
        {"hot outside, another control", kMouseUp, 1, false, 9, 5, 0, kIgnore, kIgnore},
        {"hot outside, key to the focused", kKeyDown, 1, false, 9, 5, 5, kKeyDown, kKeyDown},
        {"hot outside, key to another", kKeyDown, 1, false, 9, 5, 6, kKeyDown, kIgnore},
        {"hot, unnamed mouse type 21", 21, 1, false, 9, 9, 0, 21, 21},
        {"hot, other type passes", kLayout, 0, false, 9, 5, 0, kLayout, kLayout},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        InputEvent event;
        // The clip pushed below covers 0 to 100 on both axes, so (5, 5) is inside it and (500,
        // 500) is outside.
        event.mousePosition = c.inside ? Vector2f(5, 5) : Vector2f(500, 500);
        event.type = kLayout;
        state.clip.BeginOnGUI(event);
        state.clip.Push(event, Rectf(0, 0, 100, 100), Vector2f::zero, Vector2f::zero, false);
        // The clip is opened under a layout event. The tested type is set only afterwards, so it
        // affects the two filters and not the set-up.
        event.type = c.type;
        state.enabled = c.enabled;
        state.globalControl->hotControl = c.hot;
        state.keyboardControl = c.keyboard;
        EXPECT_EQ(c.forGUI, GetEventTypeForGUI(state, event));
        EXPECT_EQ(c.forControl, GetEventTypeForControl(state, event, c.control));
        // Closes the clip stack without a matching pop, so the next case can begin again from an
        // empty one.
        state.clip.EndThroughException();
    }
    // The last case leaves 9 as the hot control, and that value sits behind a pointer instead of
    // in the state itself.
    state.globalControl->hotControl = 0;
}

TEST_F(GUIControlFocusTest, TabMovesFocusAndUsesTheEvent)
{
    std::vector<int32_t> ids = Pass(container, {1, 2, 3});
    struct Case
    {
        const char* name;
        int32_t focused;
        uint32_t modifiers;
        uint16_t character;
        bool handled;
        int32_t newFocus;
    };
    // Direction comes from the shift modifier, not from the character: 25 without shift moves
    // forward from the second control to the third.
    const Case cases[] = {
        {"tab from first", ids[0], 0, 9, true, ids[1]},
        {"tab from last wraps", ids[2], 0, 9, true, ids[0]},
        {"shift-tab from first wraps", ids[0], kModifierShift, 9, true, ids[2]},
        {"character 25 is tab too", ids[1], 0, 25, true, ids[2]},
        {"other character", ids[1], 0, 'a', false, ids[1]},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        state.keyboardControl = c.focused;
        state.event->type = kKeyDown;
        // The recorded neighbours belong to one focused control, so the key-down pass is repeated
        // after each change of focus and before the Tab check.
        Pass(container, {1, 2, 3});
        InputEvent key;
        key.type = kKeyDown;
        key.character = c.character;
        key.modifiers = c.modifiers;
        int32_t newID = -99;
        EXPECT_EQ(c.handled, CheckForTabEvent(state, &container, key, true, newID));
        // A key that is not Tab must stay a key-down, so that other code can still handle it.
        EXPECT_EQ(c.handled ? kUsed : kKeyDown, key.type);
        EXPECT_EQ(c.newFocus, state.keyboardControl);
    }
}

TEST_F(GUIControlFocusTest, FirstOrLastWithoutFocusableControls)
{
    Pass(container, {1, 2}, kPassive);
    state.keyboardControl = 0;
    // Two controls exist but neither takes focus. The caller sees -2 here and -1 from the call for
    // the first control, and the focus stays at 0 both times.
    EXPECT_EQ(-2, SetKeyboardControlToFirstOrLast(state, &container, false, true));
    EXPECT_EQ(0, state.keyboardControl);
    EXPECT_EQ(-1, SetKeyboardControlToFirstControlId(state, &container));
    EXPECT_EQ(0, state.keyboardControl);
    EXPECT_FALSE(HasFocusableControls(state, &container));
    EXPECT_EQ(0, SetKeyboardControlToFirstOrLast(state, nullptr, true, true));
}

TEST_F(GUIControlFocusTest, CycleAcrossContainers)
{
    ObjectGUIState a, b, c;
    std::vector<int32_t> idsA = Pass(a, {1, 2});
    Pass(b, {1}, kPassive);
    std::vector<int32_t> idsC = Pass(c, {1, 2});
    dynamic_array<ObjectGUIState*> list;
    list.push_back(&a);
    list.push_back(&b);
    list.push_back(&c);
    // Each container has to see the key-down with the current focus, otherwise its record of
    // holding the focus and of its neighbours would be left from the previous case.
    auto keyPass = [&]() {
        state.event->type = kKeyDown;
        Pass(a, {1, 2});
        Pass(b, {1}, kPassive);
        Pass(c, {1, 2});
    };
    struct Case
    {
        const char* name;
        int32_t focused;
        bool forward;
        int32_t expected;
    };
    // With the last control of a focused, going forward finds nothing more in a and only a passive
    // control in b, so the first control of c gets the focus.
    const Case cases[] = {
        {"nothing focused, forward", 0, true, idsA[0]},
        {"nothing focused, backward", 0, false, idsC[1]},
        {"inside a", idsA[0], true, idsA[1]},
        {"end of a jumps over b", idsA[1], true, idsC[0]},
        {"end of c wraps to a", idsC[1], true, idsA[0]},
        {"start of c back to a", idsC[0], false, idsA[1]},
    };
    for (const Case& k : cases)
    {
        SCOPED_TRACE(k.name);
        state.keyboardControl = k.focused;
        keyPass();
        CycleKeyboardControl(state, list, k.forward);
        EXPECT_EQ(k.expected, state.keyboardControl);
    }
}

TEST_F(GUIControlFocusTest, NamedControls)
{
    NamedControlMap map;
    map.Set(EngineString("b"), 5, -1);
    // An id has one name at a time: giving 5 the name "a" removes "b", and the new entry carries
    // window 2 instead of -1.
    map.Set(EngineString("a"), 5, 2);
    EXPECT_EQ(nullptr, map.Find(EngineString("b")));
    ASSERT_NE(nullptr, map.Find(EngineString("a")));
    EXPECT_EQ(2, map.Find(EngineString("a"))->windowID);
    map.Set(EngineString("ab"), 6, -1);
    // A name has one id at a time, so "a" moves from 5 to 7. The four calls leave two entries,
    // "ab" for 6 and "a" for 7.
    map.Set(EngineString("a"), 7, -1);
    EXPECT_STREQ("ab", map.GetNameOfID(6).c_str());
    EXPECT_STREQ("", map.GetNameOfID(99).c_str());
    EXPECT_EQ(2u, map.GetCount());

    // An unknown name leaves the focus alone, here at 0.
    state.FocusControl(EngineString("missing"));
    EXPECT_EQ(0, state.keyboardControl);
    EXPECT_STREQ("", state.GetNameOfFocusedControl().c_str());
    state.SetNamedControl(EngineString("name"), 12, -1);
    state.FocusControl(EngineString("name"));
    EXPECT_EQ(12, state.keyboardControl);
    EXPECT_STREQ("name", state.GetNameOfFocusedControl().c_str());
}

TEST(GUIDisplayStack, RefusesOverflowAndEmptyPop)
{
    EXPECT_EQ(0, GetCurrentGUIDisplay());
    EXPECT_EQ(&GetGUIStateForDisplay(0), &GetGUIState());
    LogTestCapture capture;
    // An empty pop returns display 0 and leaves the depth at 0, so it cannot go negative.
    EXPECT_EQ(0, PopGUIDisplay());
    EXPECT_EQ(0, GetGUIDisplayStackDepth());
    for (int i = 0; i < kGUIDisplayStackSize; ++i)
        ASSERT_TRUE(PushGUIDisplay(i % kGUIDisplayCount));
    // A push onto the full stack changes neither the depth nor the top, which is still the display
    // from the last successful push.
    EXPECT_FALSE(PushGUIDisplay(3));
    EXPECT_EQ(kGUIDisplayStackSize, GetGUIDisplayStackDepth());
    EXPECT_EQ((kGUIDisplayStackSize - 1) % kGUIDisplayCount, GetCurrentGUIDisplay());
    EXPECT_EQ(&GetGUIStateForDisplay(GetCurrentGUIDisplay()), &GetGUIState());
    while (GetGUIDisplayStackDepth() > 0)
        PopGUIDisplay();
    // One message comes from the empty pop and one from the refused push. The pops that empty the
    // stack add none.
    EXPECT_EQ(2u, capture.ListenedTexts().size());
    ReleaseGUIStates();
}

TEST(GUIStateEvents, NativeEventIsUsedAndNotFreed)
{
    GUIState state(1);
    InputEvent outside(1);
    outside.type = kKeyDown;
    state.SetNativeEvent(&outside);
    EXPECT_EQ(&outside, state.event);
    // The event lives on this function's stack, so the state must not count itself as the owner
    // and delete it.
    EXPECT_FALSE(state.ownsEvent);
    InputEvent copy(1);
    copy.type = kMouseUp;
    state.SetEvent(copy);
    // SetEvent writes through the current pointer, so the caller's own event changes to mouse-up.
    EXPECT_EQ(kMouseUp, outside.type);
    state.SetNativeEvent(nullptr);
    // Null does not detach the event: the state keeps the last one it was given.
    EXPECT_EQ(&outside, state.event);
}
