// The GUI input event's constructors (double clicks, key modifiers and characters), its copies
// and its print; the GUI event queue's filtering, order, lookups and removal.
#include "Runtime/Input/GUIEventManager.h"
#include "Runtime/Input/InputEvent.h"

#include "Runtime/Logging/LogTestCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{
// The constructors remember the last mouse position and left-button times across events, so the
// fixture clears that memory both before and after each test. Without it a result would hang on
// which test ran earlier: the first press at 100 below counts as 2 just because the remembered
// time is 0.
class InputEventTest : public ::testing::Test
{
protected:
    void SetUp() override { ResetInputEventClickStateForTests(); }
    void TearDown() override { ResetInputEventClickStateForTests(); }
};

InputEvent Press(uint32_t time, int32_t button = 0)
{
    return InputEvent::Mouse(kMouseDown, Vector2f(10, 20), button, 0, time);
}
}

// The steps run in order against one shared memory, so each expected count depends on the rows
// above it and a row can't be moved alone. The limit is strict: 1249 - 1000 = 249 gives 2, while
// 1599 - 1349 = 250 gives 1. A press that counted as 2 still stores its time, and 1349, 100 after
// 1249, gives 2 again and not 3.
TEST_F(InputEventTest, LeftClicksCloserThan250MillisecondsCountTwiceNeverThrice)
{
    struct Step
    {
        int32_t type;
        int32_t button;
        uint32_t time;
        int32_t clickCount;
    };
    // Worked rows further down: the right press at 1600 leaves the stored 1599, so the left press
    // at 1700 is 101 later and gives 2. The release at 5000 is compared with the release time,
    // still 0, and not with the press at 1700. Across the wrap, 0x10 - 0xFFFFFFF0 is 0x20 in
    // unsigned arithmetic, 32 milliseconds, so that press gives 2.
    const Step steps[] = {
        // The remembered time starts at 0: an early first press already counts as a double click.
        {kMouseDown, 0, 100, 2},
        {kMouseDown, 0, 1000, 1},
        {kMouseDown, 0, 1249, 2},
        {kMouseDown, 0, 1349, 2},
        {kMouseDown, 0, 1599, 1},
        // A right press neither counts twice nor touches the left-button times.
        {kMouseDown, 1, 1600, 1},
        {kMouseDown, 0, 1700, 2},
        // Releases keep their own time.
        {kMouseUp, 0, 5000, 1},
        {kMouseUp, 0, 5249, 2},
        // Other kinds have no click count.
        {kMouseMove, 0, 5250, 0},
        {kMouseDrag, 0, 5251, 0},
        // The platform clock wraps after about 49.7 days: the difference is taken unsigned.
        {kMouseDown, 0, 0xFFFFFFF0u, 1},
        {kMouseDown, 0, 0x00000010u, 2},
    };
    for (size_t i = 0; i < sizeof(steps) / sizeof(steps[0]); ++i)
    {
        const Step& s = steps[i];
        const InputEvent event = InputEvent::Mouse(s.type, Vector2f(1, 2), s.button, 0, s.time);
        EXPECT_EQ(event.clickCount, s.clickCount) << "step " << i;
    }
}

// A mouse event's delta is its position minus the remembered one, which then moves on to the new
// position. The calls here form a chain: after the reset the first move yields its whole position,
// and the drag yields (13 - 10, 16 - 20) = (3, -4).
TEST_F(InputEventTest, MouseKindsDeltasAndIgnoredTypes)
{
    // Button 2 is passed on purpose, so that the check for 0 shows a move drops it and doesn't
    // just keep a zero.
    const InputEvent first = InputEvent::Mouse(kMouseMove, Vector2f(10, 20), 2, kModifierShift, 0);
    EXPECT_EQ(first.type, kMouseMove);
    EXPECT_EQ(first.button, 0) << "a move has no button";
    EXPECT_EQ(first.delta, Vector2f(10, 20));
    EXPECT_EQ(first.modifiers, uint32_t(kModifierShift));
    const InputEvent drag = InputEvent::Mouse(kMouseDrag, Vector2f(13, 16), 1, 0, 0);
    EXPECT_EQ(drag.delta, Vector2f(3, -4));
    EXPECT_EQ(drag.button, 1);
    // A type that is no mouse kind is ignored, and still moves the remembered position.
    const InputEvent key = InputEvent::Mouse(kKeyDown, Vector2f(20, 20), 0, 0, 0);
    EXPECT_EQ(key.type, kIgnore);
    EXPECT_EQ(InputEvent::Mouse(kMouseMove, Vector2f(21, 20), 0, 0, 0).delta, Vector2f(1, 0));
    // These kinds keep their type. The loop also leaves the remembered position at (0, 0).
    for (int32_t type : {kDragUpdated, kDragPerform, kContextClick})
    {
        EXPECT_EQ(InputEvent::Mouse(type, Vector2f(0, 0), 0, 0, 0).type, type);
    }
    // A scroll event also moves the remembered position.
    const InputEvent scroll = InputEvent::Scroll(Vector2f(0, 0.5f), Vector2f(50, 60), kModifierControl);
    EXPECT_EQ(scroll.type, kScrollWheel);
    // A scroll's delta is the amount passed in, not the distance the pointer travelled, which
    // would be (50, 60) here.
    EXPECT_EQ(scroll.delta, Vector2f(0, 0.5f));
    EXPECT_EQ(InputEvent::Mouse(kMouseMove, Vector2f(51, 60), 0, 0, 0).delta, Vector2f(1, 0));
}

// Key derives the modifier bits and the stored character from the key code and adds the bits to
// those the caller passed. Key 306 with Alt given shows the adding: 2 | 4 | 64, so the caller's
// bit survives.
TEST_F(InputEventTest, KeyEventsAddModifierBitsAndCleanTheirCharacters)
{
    struct Case
    {
        int32_t keyCode;
        uint32_t character;
        uint32_t modifiers;
        uint16_t expectedCharacter;
        uint32_t expectedModifiers;
    };
    // Character 13 is stored as 10, a line feed, without a function-key bit. In the rows that gain
    // the function-key bit the character becomes 0, so no text comes from them. Code 315 is
    // outside that treatment and keeps its character and its empty modifiers.
    const Case cases[] = {
        {13, 13, 0, 10, 0},
        {282, 282, 0, 0, kModifierFunctionKey},
        {304, 304, 0, 0, kModifierShift | kModifierFunctionKey},
        {303, 303, 0, 0, kModifierShift | kModifierFunctionKey},
        {306, 306, kModifierAlt, 0, kModifierControl | kModifierAlt | kModifierFunctionKey},
        {301, 301, 0, 0, kModifierCapsLock | kModifierFunctionKey},
        {308, 308, 0, 0, kModifierAlt | kModifierFunctionKey},
        {311, 311, 0, 0, kModifierCommand | kModifierFunctionKey},
        {8, 8, 0, 0, kModifierFunctionKey},
        {127, 127, 0, 0, kModifierFunctionKey},
        {315, 315, 0, 315, 0},
        {'a', 'a', kModifierShift, 'a', kModifierShift},
        // A code point past 16 bits is cut to them.
        {0, 0x1F600, 0, 0xF600, 0},
    };
    for (const Case& c : cases)
    {
        const InputEvent event = InputEvent::Key(kKeyDown, c.keyCode, c.character, c.modifiers, Vector2f(1, 2));
        EXPECT_EQ(event.character, c.expectedCharacter) << c.keyCode;
        EXPECT_EQ(event.modifiers, c.expectedModifiers) << c.keyCode;
        EXPECT_EQ(event.keyCode, uint16_t(c.keyCode));
        EXPECT_EQ(event.mousePosition, Vector2f(1, 2));
        EXPECT_FALSE(event.keyRepeat);
    }
    // The clean-up nothing calls: control drops the character, keypad keys are no function keys,
    // Insert is not made one.
    InputEvent keypad = InputEvent::Key(kKeyDown, 264, '8', kModifierFunctionKey, Vector2f(0, 0));
    // The event carries the function-key bit on entry, 64, and leaves with 0, which shows that the
    // call clears a bit as well as setting one. The character '8' stays because the key still
    // types text.
    keypad.NormalizeKeyEvent();
    EXPECT_EQ(keypad.modifiers, 0u);
    EXPECT_EQ(keypad.character, '8');
    InputEvent control = InputEvent::Key(kKeyDown, 'c', 'c', kModifierControl, Vector2f(0, 0));
    control.NormalizeKeyEvent();
    EXPECT_EQ(control.character, 0);
    // Built field by field instead of through Key, so that nothing but NormalizeKeyEvent has
    // touched the character and the modifiers when they are checked.
    InputEvent insert(0);
    insert.keyCode = 277;
    insert.character = 5;
    insert.NormalizeKeyEvent();
    EXPECT_EQ(insert.character, 5);
    EXPECT_EQ(insert.modifiers, 0u);
}

// Each event frees its own command name, so a copy must duplicate the text. Sharing the pointer
// would leave the copies reading freed memory after the source is deleted, and would free the same
// block twice at the end.
TEST_F(InputEventTest, CopiesOwnTheirCommandNames)
{
    // On the heap so that the test can end its life before the copies are read.
    InputEvent* source = new InputEvent(InputEvent::Command("Copy", true));
    EXPECT_EQ(source->type, kExecuteCommand);
    EXPECT_EQ(InputEvent::Command("Paste", false).type, kValidateCommand);
    InputEvent copy(*source);
    InputEvent assigned(3);
    // Gives the target a name of its own first, so the next assignment has to replace an owned
    // text and not just fill a null pointer.
    assigned = InputEvent::Command("Old", false);
    assigned = *source;
    EXPECT_NE(copy.commandName, source->commandName);
    delete source;
    EXPECT_STREQ(copy.commandName, "Copy");
    EXPECT_STREQ(assigned.commandName, "Copy");
    EXPECT_EQ(assigned.displayIndex, 0);
    // Assigning an event without a name must leave null behind, not the old "Copy".
    assigned = InputEvent(2);
    EXPECT_EQ(assigned.commandName, nullptr);
    EXPECT_EQ(assigned.type, kIgnore);
    EXPECT_EQ(assigned.displayIndex, 2);
}

// The lines depend on the event's type: key events write character, key code and repeat, mouse
// events write position, delta, button and click count. The expected texts are exact, with the
// trailing space after the modifiers.
TEST_F(InputEventTest, PrintWritesTheEventAsFiveLines)
{
    const InputEvent key = InputEvent::Key(kKeyDown, 'a', 'a', 0, Vector2f(0, 0));
    EXPECT_EQ(std::string(key.ToText().c_str()),
        "Event: kKeyDown for display 0\n  character: 'a'\n  keycode: '97'\n  keyRepeat: false\n  Mod: none \n");
    LogTestCapture capture;
    key.Print();
    // Print must write the same text as ToText, with nothing added around it.
    EXPECT_EQ(capture.AllPrinted(), std::string(key.ToText().c_str()));

    // The delta equals the position because no mouse event came before it in this test, and the
    // click count is 1 since button 1 takes no part in double clicks.
    InputEvent mouse = InputEvent::Mouse(kMouseUp, Vector2f(1.5f, 2), 1, kModifierShift | kModifierFunctionKey, 0);
    EXPECT_EQ(std::string(mouse.ToText().c_str()),
        "Event: kMouseUp for display 0\n  Pos (1.500000, 2.000000) \t   Delta: (1.500000, 2.000000)\n  Button: 1  Click count: 1  Mod: shift fkey \n");
    InputEvent odd(0);
    // 40 lies outside 0 to 17, so the name falls back to "<unknown>" and the character 7 isn't
    // written. Under kScrollWheel the same character is written, as a number.
    odd.type = 40;
    odd.character = 7;
    EXPECT_EQ(std::string(odd.ToText().c_str()), "Event: <unknown> for display 0\n  Mod: none \n");
    odd.type = kScrollWheel;
    EXPECT_NE(std::string(odd.ToText().c_str()).find("  character: code 7\n"), std::string::npos);
}

TEST(GUIEventManager, QueueFiltersKeepsOrderFindsAndRemoves)
{
    GUIEventManager queue;
    // A new event has type kIgnore, which the queue refuses just as it refuses kMouseEnterWindow.
    InputEvent ignored(0);
    queue.QueueEvent(ignored);
    InputEvent enter(0);
    enter.type = kMouseEnterWindow;
    queue.QueueEvent(enter);
    EXPECT_EQ(queue.GetEventCount(), 0u);

    // More than one block of events comes back in queuing order.
    for (int i = 0; i < 10; ++i)
    {
        InputEvent event = InputEvent::Key(kKeyDown, 'a' + i, 'a' + i, 0, Vector2f(0, 0));
        queue.QueueEvent(event);
    }
    ASSERT_EQ(queue.GetEventCount(), 10u);
    InputEvent out(0);
    for (int i = 0; i < 10; ++i)
    {
        ASSERT_TRUE(queue.PopEvent(out));
        EXPECT_EQ(out.keyCode, 'a' + i);
    }
    // A marker that no queued event had, so a write by the failing PopEvent would show.
    out.keyCode = 99;
    EXPECT_FALSE(queue.PopEvent(out));
    EXPECT_EQ(out.keyCode, 99) << "an empty queue leaves the output alone";

    for (int display : {0, 1, 0})
    {
        InputEvent event = InputEvent::Key(kKeyDown, 'x', 'x', 0, Vector2f(0, 0));
        event.displayIndex = display;
        // The key code doubles as an identity: the count before queuing gives 0, 1 and 2 for
        // displays 0, 1 and 0. The last event for display 0 must therefore be 2, not 0.
        event.keyCode = uint16_t(queue.GetEventCount());
        queue.QueueEvent(event);
    }
    const InputEvent* last = queue.FindLastEventForDisplay(0);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->keyCode, 2);
    EXPECT_EQ(queue.FindLastEventForDisplay(2), nullptr);
    queue.RemoveEvent(1);
    ASSERT_EQ(queue.GetEventCount(), 2u);
    EXPECT_EQ(queue.GetEvent(0).keyCode, 0);
    EXPECT_EQ(queue.GetEvent(1).keyCode, 2);
    // Removal from either half keeps the order of the others.
    for (int i = 0; i < 7; ++i)
    {
        InputEvent event(0);
        event.type = kKeyUp;
        event.keyCode = uint16_t(10 + i);
        queue.QueueEvent(event);
    }
    // The queue holds 0, 2 and 10 to 16, nine events, so index 7 is the one with key code 15, the
    // value absent from the list below.
    queue.RemoveEvent(7);
    const uint16_t expected[] = {0, 2, 10, 11, 12, 13, 14, 16};
    ASSERT_EQ(queue.GetEventCount(), 8u);
    for (size_t i = 0; i < 8; ++i)
    {
        EXPECT_EQ(queue.GetEvent(i).keyCode, expected[i]) << i;
    }
    InputEvent command = InputEvent::Command("Cut", true);
    // Eight events remain, so the command lands at index 8. Its name must be the queue's own copy,
    // as the caller's event may end first.
    queue.QueueEvent(command);
    EXPECT_STREQ(queue.GetEvent(8).commandName, "Cut");
    EXPECT_NE(queue.GetEvent(8).commandName, command.commandName);
    queue.Clear();
    EXPECT_EQ(queue.GetEventCount(), 0u);
}

// The test creates no queue itself: it needs the runtime's initialisation to have run before the
// tests.
TEST(GUIEventManager, TheRuntimeInitialisationMakesTheQueue)
{
    ASSERT_NE(GetGUIEventManager(), nullptr);
}
