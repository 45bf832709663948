/*
 * Exercises item numbering, event classification, the capture window and the reloading of stored
 * bindings. A fixture puts its own input manager with four known axes in the manager table and
 * empties the preference store around each test, so the item numbers and key codes in the tests
 * depend on that axis list. Classification is tested on hand-built SDL events without a window.
 * The capture tests add SDL's off-screen driver and a second thread that pushes events while
 * RebindInputItem blocks, then check both the axis and the stored texts.
 */
#include "Runtime/Player/InputBindingOverrides.h"

#include "Runtime/Input/InputManager.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Objects/ManagerTable.h"
#include "Runtime/Player/ConfigurationDialogInterface.h"
#include "Runtime/Player/SDLPlatform.h"
#include "Runtime/Settings/PlayerPrefs.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

namespace
{
// Sets the type and the two main keys; alternative keys and joystick numbers are filled in
// afterwards through axes.back().
InputAxis MakeAxis(const char* name, int32_t type, int32_t positive, int32_t negative)
{
    InputAxis axis(name);
    axis.type = type;
    axis.positiveButton = positive;
    axis.negativeButton = negative;
    return axis;
}

// An input manager in slot 1 with the axes of a small project.
class InputBindingFixture : public ::testing::Test
{
protected:
    // Remembers the manager already in the table so that TearDown can put it back for tests that
    // follow.
    void SetUp() override
    {
        previous = GetManagerByIndexOrNull(kManagerInputManager);
        manager = KAVRI_NEW(InputManager, kMemManager)(kMemManager);
        Object::AssignInstanceID(manager);
        SetManagerByIndex(kManagerInputManager, manager);
        dynamic_array<InputAxis>& axes = manager->GetAxes();
        // Drops whatever the new manager starts with, so that index 0 is Horizontal.
        axes.clear();
        // The order fixes the axis indices used below: 0 Horizontal, 1 Mouse X, 2 Jump, 3 Steer.
        // Codes 275, 276 and 32 are shown as "right", "left" and "space".
        axes.push_back(MakeAxis("Horizontal", kInputAxisKeyOrMouseButton, 275, 276));
        axes.back().altPositiveButton = 'd';
        axes.back().altNegativeButton = 'a';
        axes.push_back(MakeAxis("Mouse X", kInputAxisMouseMovement, 0, 0));
        axes.push_back(MakeAxis("Jump", kInputAxisKeyOrMouseButton, 32, 0));
        axes.push_back(MakeAxis("Steer", kInputAxisJoystickAxis, 0, 0));
        // Both numbers differ from zero, so an axis that was reset by mistake can be told from one
        // left alone.
        axes.back().joyNum = 2;
        axes.back().axis = 3;
        PlayerPrefs::ResetStoreForTests();
    }
    void TearDown() override
    {
        // The fixture created this manager and deletes it; the previous one is put back untouched.
        DeleteObject(manager);
        SetManagerByIndex(kManagerInputManager, previous);
        PlayerPrefs::ResetStoreForTests();
    }
    // Takes an axis index, not an item number. Mouse X counts here, so item 1 belongs to Axis(0)
    // and item 3 to Axis(3).
    InputAxis& Axis(int index) { return manager->GetAxes()[index]; }
    static EngineString Pref(const char* key, const char* name)
    {
        return PlayerPrefs::GetString(EngineString(key) + name, EngineString("<none>"));
    }

    GameManager* previous = nullptr;
    InputManager* manager = nullptr;
};

// Each text gets the full capacity that ZovoziVavodireGetBindingRow assumes for its buffers.
struct ItemTexts
{
    char name[KAVRI_DIALOG_TEXT_CAPACITY];
    char primary[KAVRI_DIALOG_TEXT_CAPACITY];
    char alternative[KAVRI_DIALOG_TEXT_CAPACITY];
};
}

TEST_F(InputBindingFixture, ItemsWalkKeyAndJoystickAxesWithTheirTexts)
{
    struct Case
    {
        int32_t item;
        int axis;
        bool negative;
        const char* name;
        const char* primary;
        const char* alternative;
    };
    // Mouse X gives no items; Jump has no negative key, so one item.
    const Case cases[] = {
        {0, 0, false, "Horizontal (+)", "right", "d"},
        {1, 0, true, "Horizontal (-)", "left", "a"},
        {2, 2, false, "Jump", "space", ""},
        {3, 3, false, "Steer", "joystick 2 axis 3", ""},
    };
    ItemTexts texts;
    for (const Case& c : cases)
    {
        // Starts as the opposite of the expected value, so the check passes only if the call
        // writes it.
        bool negative = !c.negative;
        // Compares addresses: the result has to be the manager's own axis, since a rebind through
        // a copy would be lost.
        EXPECT_EQ(FindBindingRowAxis(c.item, negative), &Axis(c.axis)) << c.item;
        EXPECT_EQ(negative, c.negative) << c.item;
        ZovoziVavodireGetBindingRow(c.item, texts.name, texts.primary, texts.alternative);
        EXPECT_STREQ(texts.name, c.name);
        EXPECT_STREQ(texts.primary, c.primary);
        EXPECT_STREQ(texts.alternative, c.alternative);
    }
    // Past the end: null, not negative, three empty texts.
    for (int32_t item : {4, 100, -1})
    {
        // The items run from 0 to 3, so 4 is the first number past the end; -1 covers the check
        // for negative numbers.
        bool negative = true;
        EXPECT_EQ(FindBindingRowAxis(item, negative), nullptr);
        EXPECT_FALSE(negative);
        // Filled beforehand, so that empty texts afterwards must come from the call.
        std::strcpy(texts.name, "x");
        std::strcpy(texts.primary, "x");
        std::strcpy(texts.alternative, "x");
        ZovoziVavodireGetBindingRow(item, texts.name, texts.primary, texts.alternative);
        EXPECT_STREQ(texts.name, "");
        EXPECT_STREQ(texts.primary, "");
        EXPECT_STREQ(texts.alternative, "");
    }
    // Mouse buttons show their display names.
    Axis(2).altPositiveButton = 324;
    // Item 2 is the positive side of Jump. Code 324 lies one above the left button's 323.
    ZovoziVavodireGetBindingRow(2, texts.name, texts.primary, texts.alternative);
    EXPECT_STREQ(texts.alternative, "Right Mouse");
}

// Does not use the fixture, so it empties the manager slot and restores it by hand. The EXPECT
// checks do not leave the test on failure, so the last line is still reached. RebindInputItem
// returns at the missing axis, before a window is opened, and therefore needs no video driver.
TEST(InputBindingOverrides, WithoutAnInputManagerThereAreNoItems)
{
    GameManager* previous = GetManagerByIndexOrNull(kManagerInputManager);
    SetManagerByIndex(kManagerInputManager, nullptr);
    bool negative = true;
    EXPECT_EQ(FindBindingRowAxis(0, negative), nullptr);
    EXPECT_FALSE(RebindInputItem(0, false));
    LoadInputBindingOverrides();
    SetManagerByIndex(kManagerInputManager, previous);
}

namespace
{
// Copies the raw bytes, so the SDL event must be at least as large as event.bytes.
PlatformEvent AsPlatform(const SDL_Event& sdl)
{
    PlatformEvent event;
    std::memcpy(event.bytes, &sdl, sizeof(event.bytes));
    return event;
}
// Fills in the key symbol alone; the scan code and modifiers stay zero.
SDL_Event KeyDown(SDL_Keycode key)
{
    SDL_Event event = {};
    event.type = SDL_KEYDOWN;
    event.key.keysym.sym = key;
    return event;
}
SDL_Event MouseDown(uint8_t button)
{
    SDL_Event event = {};
    event.type = SDL_MOUSEBUTTONDOWN;
    event.button.button = button;
    return event;
}
// The which field is the device id, one less than the joystick number expected in the results.
SDL_Event AxisMotion(int32_t which, uint8_t axis, int16_t value)
{
    SDL_Event event = {};
    event.type = SDL_CONTROLLERAXISMOTION;
    event.caxis.which = which;
    event.caxis.axis = axis;
    event.caxis.value = value;
    return event;
}
SDL_Event ButtonDown(int32_t which, uint8_t button)
{
    SDL_Event event = {};
    event.type = SDL_CONTROLLERBUTTONDOWN;
    event.cbutton.which = which;
    event.cbutton.button = button;
    return event;
}
// For events whose type alone decides the result, such as quit or key up.
SDL_Event OfType(uint32_t type)
{
    SDL_Event event = {};
    event.type = type;
    return event;
}
}

TEST(InputBindingOverrides, CaptureEventsByMode)
{
    using Kind = InputCaptureResult::Kind;
    // Expected numbers are compared just for the kind they belong to: keyCode for key bindings,
    // joystick and axis for joystick bindings. In other rows the zeros are fillers.
    struct Case
    {
        const char* what;
        SDL_Event event;
        bool joystickMode;
        Kind kind;
        int32_t keyCode, joystick, axis;
    };
    // Most inputs appear in both modes, as the same event may bind in one and be passed over in
    // the other. The stick rows sit on either side of both limits. Key 'Q' comes out as 113, the
    // code of 'q', and a d-pad press from device 4 as joystick 5.
    const Case cases[] = {
        {"quit", OfType(SDL_QUIT), false, InputCaptureResult::kQuit, 0, 0, 0},
        {"quit, joystick mode", OfType(SDL_QUIT), true, InputCaptureResult::kQuit, 0, 0, 0},
        {"key", KeyDown('Q'), false, InputCaptureResult::kKeyBinding, 113, 0, 0},
        {"key, joystick mode", KeyDown('Q'), true, InputCaptureResult::kKeepPolling, 0, 0, 0},
        {"escape, joystick mode", KeyDown(SDLK_ESCAPE), true, InputCaptureResult::kCancel, 0, 0, 0},
        {"escape", KeyDown(SDLK_ESCAPE), false, InputCaptureResult::kKeyBinding, 27, 0, 0},
        {"left mouse", MouseDown(1), false, InputCaptureResult::kKeyBinding, 323, 0, 0},
        {"middle mouse", MouseDown(2), false, InputCaptureResult::kKeyBinding, 325, 0, 0},
        {"right mouse", MouseDown(3), false, InputCaptureResult::kKeyBinding, 324, 0, 0},
        {"mouse 5", MouseDown(5), false, InputCaptureResult::kKeyBinding, 328, 0, 0},
        {"mouse, joystick mode", MouseDown(1), true, InputCaptureResult::kKeepPolling, 0, 0, 0},
        {"stick at 16383", AxisMotion(0, SDL_CONTROLLER_AXIS_LEFTX, 16383), true, InputCaptureResult::kKeepPolling, 0, 0, 0},
        {"stick at 16384", AxisMotion(0, SDL_CONTROLLER_AXIS_LEFTX, 16384), true, InputCaptureResult::kJoystickBinding, 0, 1, 0},
        {"stick at -16384", AxisMotion(2, SDL_CONTROLLER_AXIS_LEFTY, -16384), true, InputCaptureResult::kKeepPolling, 0, 0, 0},
        {"stick at -16385", AxisMotion(2, SDL_CONTROLLER_AXIS_LEFTY, -16385), true, InputCaptureResult::kJoystickBinding, 0, 3, 1},
        {"right stick y", AxisMotion(1, SDL_CONTROLLER_AXIS_RIGHTY, 32767), true, InputCaptureResult::kJoystickBinding, 0, 2, 4},
        {"right trigger", AxisMotion(0, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767), true, InputCaptureResult::kJoystickBinding, 0, 1, 5},
        {"stick, key mode", AxisMotion(0, SDL_CONTROLLER_AXIS_LEFTX, 32767), false, InputCaptureResult::kKeepPolling, 0, 0, 0},
        {"d-pad left", ButtonDown(4, SDL_CONTROLLER_BUTTON_DPAD_LEFT), true, InputCaptureResult::kJoystickBinding, 0, 5, 6},
        {"d-pad up", ButtonDown(0, SDL_CONTROLLER_BUTTON_DPAD_UP), true, InputCaptureResult::kJoystickBinding, 0, 1, 7},
        {"d-pad, key mode", ButtonDown(0, SDL_CONTROLLER_BUTTON_DPAD_DOWN), false, InputCaptureResult::kKeepPolling, 0, 0, 0},
        {"button A", ButtonDown(0, SDL_CONTROLLER_BUTTON_A), false, InputCaptureResult::kKeyBinding, 330, 0, 0},
        {"button start", ButtonDown(0, SDL_CONTROLLER_BUTTON_START), false, InputCaptureResult::kKeyBinding, 337, 0, 0},
        {"right shoulder", ButtonDown(0, SDL_CONTROLLER_BUTTON_RIGHTSHOULDER), false, InputCaptureResult::kKeyBinding, 335, 0, 0},
        {"button, joystick mode", ButtonDown(0, SDL_CONTROLLER_BUTTON_A), true, InputCaptureResult::kKeepPolling, 0, 0, 0},
        {"controller added", OfType(SDL_CONTROLLERDEVICEADDED), true, InputCaptureResult::kControllerAdded, 0, 0, 0},
        {"key up", OfType(SDL_KEYUP), false, InputCaptureResult::kKeepPolling, 0, 0, 0},
    };
    for (const Case& c : cases)
    {
        // The label is printed on failure, because the loop would otherwise not show which row
        // went wrong.
        const InputCaptureResult result = ClassifyInputCaptureEvent(AsPlatform(c.event), c.joystickMode);
        EXPECT_EQ(result.kind, c.kind) << c.what;
        if (c.kind == InputCaptureResult::kKeyBinding)
        {
            EXPECT_EQ(result.keyCode, c.keyCode) << c.what;
        }
        if (c.kind == InputCaptureResult::kJoystickBinding)
        {
            EXPECT_EQ(result.joystick, c.joystick) << c.what;
            EXPECT_EQ(result.axis, c.axis) << c.what;
        }
    }
}

// Mixes texts that can be read with texts that cannot, so each slot shows either the override or
// the value from SetUp.
TEST_F(InputBindingFixture, StoredBindingsArePutBack)
{
    PlayerPrefs::SetString(EngineString("__Input Key PosHorizontal"), EngineString("page up"));
    // Capitals make this differ from the key's name, so it counts as naming no key and 276 stays.
    PlayerPrefs::SetString(EngineString("__Input Key NegHorizontal"), EngineString("Page Down"));
    // An empty text is treated like a missing one: the slot keeps 'd'.
    PlayerPrefs::SetString(EngineString("__Input Key Alt PosHorizontal"), EngineString(""));
    PlayerPrefs::SetString(EngineString("__Input Key Alt NegHorizontal"), EngineString("mouse 1"));
    // The sign is accepted as part of a number, giving joystick 4, while "six" is refused and axis
    // 3 stays.
    PlayerPrefs::SetString(EngineString("__Input Joystick Number Steer"), EngineString("+4"));
    PlayerPrefs::SetString(EngineString("__Input Joystick Axis Steer"), EngineString("six"));
    // Joystick keys on a key axis are not read.
    PlayerPrefs::SetString(EngineString("__Input Joystick Number Jump"), EngineString("9"));
    LoadInputBindingOverrides();
    EXPECT_EQ(Axis(0).positiveButton, 280);
    EXPECT_EQ(Axis(0).negativeButton, 276) << "a text that names no key keeps the slot";
    EXPECT_EQ(Axis(0).altPositiveButton, 'd');
    EXPECT_EQ(Axis(0).altNegativeButton, 324);
    EXPECT_EQ(Axis(3).joyNum, 4);
    EXPECT_EQ(Axis(3).axis, 3);
    // Still 0 despite the stored "9", because Jump is a key axis.
    EXPECT_EQ(Axis(2).joyNum, 0);
}

namespace
{
// The capture window on SDL's off-screen driver: a real window and event queue without a display.
// A second thread keeps pushing its events until the capture returns, since the capture discards
// whatever input was queued before its window opened.
class InputCaptureWindow : public InputBindingFixture
{
protected:
    // The base part runs first, so the manager and the store are in place even when the test is
    // skipped.
    void SetUp() override
    {
        InputBindingFixture::SetUp();
        // Has to be set before StartPlatform, since SDL reads the driver name when its video part
        // starts.
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
        if (!StartPlatform())
        {
            StopPlatform();
            unsetenv("SDL_VIDEODRIVER");
            GTEST_SKIP() << "no off-screen video driver: " << GetPlatformError();
        }
        // TearDown also runs after a skip; this flag tells it whether a platform is left to stop.
        started = true;
    }
    // Undoes SetUp in reverse: the platform stops before the manager is deleted.
    void TearDown() override
    {
        if (started)
        {
            StopPlatform();
            unsetenv("SDL_VIDEODRIVER");
        }
        InputBindingFixture::TearDown();
    }
    // RebindInputItem runs on the calling thread and returns once one of the events ends the
    // capture. The list must therefore contain an event that does so in the mode of the chosen
    // axis, or the call would not return.
    bool Capture(int32_t item, bool alternative, const std::vector<SDL_Event>& events)
    {
        std::atomic<bool> done{false};
        std::thread pusher([&] {
            while (!done.load())
            {
                // Each pass pushes the list in order, on a copy because SDL_PushEvent wants a
                // pointer it may write through. A pass cut in two by the opening flush does no
                // harm: the events to be ignored are ignored wherever they fall.
                for (SDL_Event event : events)
                    SDL_PushEvent(&event);
                // The pause keeps the queue from filling up while the window is being created.
                SDL_Delay(5);
            }
        });
        const bool result = RebindInputItem(item, alternative);
        done.store(true);
        // The thread uses done and events by reference, so it must have ended before this function
        // returns.
        pusher.join();
        return result;
    }
    bool started = false;
};
}

TEST_F(InputCaptureWindow, KeyBindingOnTheNegativeAlternativeSlotStoresAllFourKeys)
{
    // The stick is ignored for a key axis; the key that follows it is taken.
    ASSERT_TRUE(Capture(1, true, {AxisMotion(0, SDL_CONTROLLER_AXIS_LEFTX, 32767), KeyDown('Q')}));
    // Item 1 is the negative side of Horizontal, and the true flag picks its alternative key.
    EXPECT_EQ(Axis(0).altNegativeButton, 'q');
    EXPECT_EQ(Axis(0).negativeButton, 276);
    // Three of these texts belong to slots that did not change; they are written because the four
    // keys are stored together.
    EXPECT_STREQ(Pref("__Input Key Pos", "Horizontal").c_str(), "right");
    EXPECT_STREQ(Pref("__Input Key Neg", "Horizontal").c_str(), "left");
    EXPECT_STREQ(Pref("__Input Key Alt Pos", "Horizontal").c_str(), "d");
    EXPECT_STREQ(Pref("__Input Key Alt Neg", "Horizontal").c_str(), "q");
    EXPECT_FALSE(PlayerPrefs::HasKey(EngineString("__Input Joystick Number Horizontal")));
}

TEST_F(InputCaptureWindow, JoystickAxisNeedsMoreThanHalfTravel)
{
    // 16383 on the left stick's y comes first and is passed over; 16384 on the right stick's x binds.
    ASSERT_TRUE(Capture(3, false, {AxisMotion(1, SDL_CONTROLLER_AXIS_LEFTY, 16383), AxisMotion(1, SDL_CONTROLLER_AXIS_RIGHTX, 16384)}));
    // Device 1 gives joystick 2 and the right stick's x gives axis 3, the same numbers SetUp
    // assigned. The stored texts below are what prove that a binding took place.
    EXPECT_EQ(Axis(3).joyNum, 2);
    EXPECT_EQ(Axis(3).axis, 3);
    EXPECT_STREQ(Pref("__Input Joystick Number ", "Steer").c_str(), "2");
    EXPECT_STREQ(Pref("__Input Joystick Axis ", "Steer").c_str(), "3");
}

TEST_F(InputCaptureWindow, DpadLeftBindsAxisSix)
{
    // The key press is passed over in joystick mode; the d-pad press from device 4 then binds as
    // joystick 5.
    ASSERT_TRUE(Capture(3, false, {KeyDown('x'), ButtonDown(4, SDL_CONTROLLER_BUTTON_DPAD_LEFT)}));
    EXPECT_EQ(Axis(3).joyNum, 5);
    EXPECT_EQ(Axis(3).axis, 6);
    EXPECT_STREQ(Pref("__Input Joystick Axis ", "Steer").c_str(), "6");
}

TEST_F(InputCaptureWindow, ClosingTheWindowStoresNothingAndFreesTheEvent)
{
    // Escape ends a joystick capture without a change. It also runs the capture once before the
    // measured one, so that what the first window sets up for good is not counted.
    EXPECT_FALSE(Capture(3, false, {KeyDown(SDLK_ESCAPE)}));
    EXPECT_EQ(Axis(3).axis, 3);
    EXPECT_FALSE(PlayerPrefs::HasKey(EngineString("__Input Joystick Axis Steer")));

    // Read after the first capture and before the second. The totals can match again only if the
    // second capture frees its event even though it ends on a quit.
    const size_t allocatedBefore = GetMemoryManager().GetTotalAllocatedMemory();
    // The quit capture comes last in the test: spare quit events may remain queued, and the
    // opening flush would not remove them for a further capture.
    EXPECT_FALSE(Capture(0, false, {OfType(SDL_QUIT)}));
    EXPECT_EQ(GetMemoryManager().GetTotalAllocatedMemory(), allocatedBefore);
    EXPECT_EQ(Axis(0).positiveButton, 275);
    EXPECT_FALSE(PlayerPrefs::HasKey(EngineString("__Input Key PosHorizontal")));
}
