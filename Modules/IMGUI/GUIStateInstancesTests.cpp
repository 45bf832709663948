/*
 * Tests the defaults of a new GUIState, the save and restore of a display's slot, the move between
 * two states and the ownership of the event. Most checks compare pointers, since owned parts must
 * change hands rather than be copied. Slots are global, so the fixture releases them after each
 * test and the next one starts with new states.
 */
#include "Modules/IMGUI/GUIState.h"

#include "Modules/IMGUI/GUIWindows.h"
#include "Modules/IMGUI/NamedControlMap.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/ObjectGUIState.h"

#include <gtest/gtest.h>

namespace
{
class GUIStateInstances : public ::testing::Test
{
protected:
    // Also empties the display stack, not just the slots.
    void TearDown() override { ReleaseGUIStates(); }

    // A slot with every owned part and some plain values set.
    GUIState& Filled(int32_t display)
    {
        GUIState& slot = GetGUIStateForDisplay(display);
        slot.SetNamedControl(EngineString("ok"), 7, -1);
        GUIWindowDeclaration d;
        d.id = 3;
        d.clientRect = Rectf(1, 2, 3, 4);
        DoWindow(slot, d, false);
        slot.SetNextControlName(EngineString("next"));
        slot.SetMouseTooltip(UTF16String("tip", kMemUTF16String));
        slot.keyboardControl = 7;
        slot.color = ColorRGBAf(1, 0, 0, 1);
        slot.depth = 4;
        slot.event->type = kKeyDown;
        slot.event->keyCode = 13;
        return slot;
    }
};
} // namespace

TEST_F(GUIStateInstances, ANewStateHasItsDefaults)
{
    // Display 3 has not been used before in this test, so this call constructs the state being
    // checked.
    GUIState& state = GetGUIStateForDisplay(3);
    EXPECT_EQ(ColorRGBAf(1, 1, 1, 1), state.color);
    EXPECT_EQ(ColorRGBAf(1, 1, 1, 1), state.backgroundColor);
    EXPECT_EQ(ColorRGBAf(1, 1, 1, 1), state.contentColor);
    EXPECT_EQ(1, state.enabled);
    EXPECT_EQ(1.0f, state.pixelsPerPoint);
    EXPECT_EQ(0, state.keyboardControl);
    EXPECT_TRUE(state.ownsEvent);
    EXPECT_EQ(kIgnore, state.event->type);
    EXPECT_EQ(3, state.displayIndex);
    EXPECT_EQ(nullptr, state.windows);
    EXPECT_EQ(nullptr, state.namedControls);
}

TEST_F(GUIStateInstances, SaveTakesTheOwnedPartsAndRestorePutsThemBack)
{
    GUIState& slot = Filled(2);
    // The raw addresses are kept to show later that the very same objects come back, not equal
    // copies.
    NamedControlMap* names = slot.namedControls;
    GUIWindowState* windows = slot.windows;
    ASSERT_NE(nullptr, names);
    ASSERT_NE(nullptr, windows);

    GUIState* saved = SaveGUIState(2);
    ASSERT_NE(nullptr, saved);
    EXPECT_EQ(nullptr, saved->event);
    EXPECT_FALSE(saved->ownsEvent);
    // The slot runs without the moved parts; its plain values stay.
    EXPECT_EQ(nullptr, slot.namedControls);
    EXPECT_EQ(nullptr, slot.windows);
    EXPECT_EQ(nullptr, slot.nextControlName);
    EXPECT_EQ(nullptr, slot.mouseTooltip);
    // Plain values are copied, not moved, so the slot still has its focus id while it runs without
    // the map that names it.
    EXPECT_EQ(7, slot.keyboardControl);
    EXPECT_EQ(kKeyDown, saved->eventCopy.type);

    // Nested GUI work changes the slot: a new name map, other values, another event.
    slot.SetNamedControl(EngineString("inner"), 9, -1);
    // The save left the map null, so naming a control built a second one; the restore has to free
    // it and bring back the first.
    EXPECT_NE(nullptr, slot.namedControls);
    slot.keyboardControl = 9;
    slot.color = ColorRGBAf(0, 0, 1, 1);
    slot.depth = 0;
    slot.event->type = kRepaint;
    slot.SetMouseTooltip(UTF16String("inner tip", kMemUTF16String));

    RestoreGUIState(saved);
    EXPECT_EQ(names, slot.namedControls);
    EXPECT_EQ(windows, slot.windows);
    EXPECT_EQ(7, slot.GetNamedControlID(EngineString("ok")));
    // The inner name went away with the nested map, and an unknown name gives 0.
    EXPECT_EQ(0, slot.GetNamedControlID(EngineString("inner")));
    ASSERT_NE(nullptr, slot.nextControlName);
    EXPECT_EQ(EngineString("next"), *slot.nextControlName);
    ASSERT_NE(nullptr, slot.mouseTooltip);
    // Three characters are the length of "tip"; the nested "inner tip" would give nine.
    EXPECT_EQ(3, slot.mouseTooltip->GetLength());
    EXPECT_EQ(uint16_t('t'), slot.mouseTooltip->GetText()[0]);
    EXPECT_EQ(7, slot.keyboardControl);
    EXPECT_EQ(ColorRGBAf(1, 0, 0, 1), slot.color);
    EXPECT_EQ(4, slot.depth);
    EXPECT_EQ(kKeyDown, slot.event->type);
    EXPECT_EQ(13, slot.event->keyCode);
    // The window's rectangle is looked up by id through the restored window state, which shows
    // that it is still usable and not merely the same address.
    EXPECT_EQ(Rectf(1, 2, 3, 4), GetWindowRect(slot, 3));
}

TEST_F(GUIStateInstances, MoveCarriesTheEventByTheFlag)
{
    struct Case
    {
        bool copyEvent;
        int32_t destinationEvent;
    };
    // With the flag the source's event; without it the source's saved copy.
    const Case cases[] = {{true, kKeyDown}, {false, kMouseUp}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.copyEvent);
        GUIState& source = Filled(4);
        source.eventCopy.type = kMouseUp;
        // A local state, not a display slot: it frees the moved parts itself when it goes out of
        // scope at the end of the pass.
        GUIState destination(5);
        NamedControlMap* names = source.namedControls;
        MoveGUIState(source, destination, c.copyEvent);
        EXPECT_EQ(names, destination.namedControls);
        EXPECT_EQ(nullptr, source.namedControls);
        EXPECT_EQ(nullptr, source.windows);
        EXPECT_NE(nullptr, destination.windows);
        EXPECT_EQ(7, destination.keyboardControl);
        EXPECT_EQ(c.destinationEvent, destination.event->type);
        if (c.copyEvent)
        {
            // With the flag set, the live event also replaces the destination's eventCopy; without
            // it, that copy is left as it was, so it is not checked.
            EXPECT_EQ(kKeyDown, destination.eventCopy.type);
        }
        // Drops slot 4 so that the next pass fills a new state; source must not be used after
        // this.
        ReleaseGUIStates();
    }
}

TEST_F(GUIStateInstances, AStateThatDoesNotOwnItsEventLeavesItAlone)
{
    // Allocated with kMemDefault, the label GUIState would use for an event of its own.
    InputEvent* outside = KAVRI_NEW(InputEvent, kMemDefault)(0);
    outside->type = kMouseDown;
    {
        // The inner scope runs the destructor before the event is read again. The event the state
        // made for itself was already freed by SetNativeEvent.
        GUIState state(0);
        state.SetNativeEvent(outside);
        EXPECT_FALSE(state.ownsEvent);
    }
    EXPECT_EQ(kMouseDown, outside->type);
    KAVRI_DELETE(outside, kMemDefault);
}
