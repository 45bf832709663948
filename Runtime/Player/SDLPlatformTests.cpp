/*
 * Checks the SDL platform layer in two ways: the pure translations (key codes, characters,
 * modifiers, window flags) against expected values, and the event paths against a running SDL on
 * its dummy video driver. Event tests fill real SDL_Event structs, mostly push them through SDL's
 * queue, and read them back as opaque PlatformEvent blocks, so a wrong offset in an accessor shows
 * up as a wrong value. The controller tests go one step further, into the native input queue and
 * the controller device map. Both of these outlive a single test, so the tests clear the map
 * before and after use and remove their receiver at the end.
 */
#include "Runtime/Player/SDLPlatform.h"

#include "Runtime/Input/NativeInputEvents.h"
#include "Runtime/Utilities/ElapsedRealtime.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <set>
#include <vector>

// Letters come out in lower case whichever case SDL reports, so 'Q' and 'q' are one engine key.
// The rows ending in 0 cover keys without an engine code, such as F16 and volume up, which must
// not fall through to some neighbouring code.
TEST(SDLPlatform, KeyTranslationTable)
{
    struct Case
    {
        int32_t sdlKey;
        int32_t keyCode;
    };
    const Case cases[] = {
        {8, 8}, {9, 9}, {13, 13}, {27, 27}, {'Q', 'q'}, {'A', 'a'}, {'Z', 'z'}, {'[', '['}, {'a', 'a'}, {127, 127}, {28, 28},
        {SDLK_CAPSLOCK, 301}, {SDLK_F1, 282}, {SDLK_F12, 293}, {SDLK_F13, 294}, {SDLK_F15, 296}, {SDLK_PRINTSCREEN, 316},
        {SDLK_SCROLLLOCK, 302}, {SDLK_PAUSE, 19}, {SDLK_INSERT, 277}, {SDLK_HOME, 278}, {SDLK_PAGEUP, 280}, {SDLK_END, 279},
        {SDLK_PAGEDOWN, 281}, {SDLK_RIGHT, 275}, {SDLK_LEFT, 276}, {SDLK_DOWN, 274}, {SDLK_UP, 273}, {SDLK_NUMLOCKCLEAR, 300},
        {SDLK_KP_DIVIDE, 267}, {SDLK_KP_MULTIPLY, 268}, {SDLK_KP_MINUS, 269}, {SDLK_KP_PLUS, 270}, {SDLK_KP_ENTER, 271},
        {SDLK_KP_1, 257}, {SDLK_KP_9, 265}, {SDLK_KP_0, 256}, {SDLK_KP_PERIOD, 266}, {SDLK_KP_EQUALS, 272}, {SDLK_POWER, 320},
        {SDLK_HELP, 315}, {SDLK_MENU, 319}, {SDLK_UNDO, 322}, {SDLK_SYSREQ, 317}, {SDLK_CLEAR, 12}, {SDLK_LCTRL, 306},
        {SDLK_LSHIFT, 304}, {SDLK_LALT, 308}, {SDLK_LGUI, 310}, {SDLK_RCTRL, 305}, {SDLK_RSHIFT, 303}, {SDLK_RALT, 307},
        {SDLK_RGUI, 309}, {SDLK_MODE, 313}, {SDLK_F16, 0}, {SDLK_VOLUMEUP, 0}, {1, 0}, {0, 0},
    };
    // Codes below 256 are left out of the uniqueness check because they may repeat: 'A' and 'a'
    // both give 97. For the rest, insert reports false in its second member when an earlier row
    // already produced the same code.
    std::set<int32_t> seen;
    for (const Case& c : cases)
    {
        EXPECT_EQ(SDLKeyToKeyCode(c.sdlKey), c.keyCode) << c.sdlKey;
        // Keys outside the printable range never share an engine code.
        if (c.keyCode >= 256)
        {
            EXPECT_TRUE(seen.insert(c.keyCode).second) << c.keyCode;
        }
    }
}

// Keypad keys give the character they type, not their engine key code: keypad 5 is '5', and keypad
// Enter is a line feed (10), not the 13 of a carriage return. A key that types nothing, such as
// the up arrow, falls back to its engine key code, 273.
TEST(SDLPlatform, CharacterTranslation)
{
    EXPECT_EQ(SDLKeyToCharacter(SDLK_TAB), 9);
    EXPECT_EQ(SDLKeyToCharacter(SDLK_KP_ENTER), '\n');
    EXPECT_EQ(SDLKeyToCharacter(SDLK_KP_5), '5');
    EXPECT_EQ(SDLKeyToCharacter(SDLK_KP_0), '0');
    EXPECT_EQ(SDLKeyToCharacter(SDLK_KP_PERIOD), '.');
    EXPECT_EQ(SDLKeyToCharacter(SDLK_KP_EQUALS), '=');
    EXPECT_EQ(SDLKeyToCharacter('B'), 'b');
    EXPECT_EQ(SDLKeyToCharacter(SDLK_UP), 273);
}

// Each modifier has a left and a right bit, and either one alone must satisfy the test. The last
// row mixes sides to show that the bits are judged independently, and Num Lock must satisfy none
// of the five.
TEST(SDLPlatform, ModifierMasks)
{
    struct Case
    {
        uint16_t modifiers;
        bool control, shift, capsLock, alt, command;
    };
    const Case cases[] = {
        {KMOD_NONE, false, false, false, false, false}, {KMOD_LCTRL, true, false, false, false, false},
        {KMOD_RCTRL, true, false, false, false, false}, {KMOD_LSHIFT, false, true, false, false, false},
        {KMOD_RSHIFT, false, true, false, false, false}, {KMOD_CAPS, false, false, true, false, false},
        {KMOD_LALT, false, false, false, true, false}, {KMOD_RALT, false, false, false, true, false},
        {KMOD_LGUI, false, false, false, false, true}, {KMOD_RGUI, false, false, false, false, true},
        {KMOD_NUM, false, false, false, false, false}, {uint16_t(KMOD_LCTRL | KMOD_RSHIFT | KMOD_RGUI), true, true, false, false, true},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(IsControlModifier(c.modifiers), c.control) << c.modifiers;
        EXPECT_EQ(IsShiftModifier(c.modifiers), c.shift) << c.modifiers;
        EXPECT_EQ(IsCapsLockModifier(c.modifiers), c.capsLock) << c.modifiers;
        EXPECT_EQ(IsAltModifier(c.modifiers), c.alt) << c.modifiers;
        EXPECT_EQ(IsCommandModifier(c.modifiers), c.command) << c.modifiers;
    }
}

namespace
{
// SDL's dummy video driver: a real event queue without any window system.
class SDLDummyDriver : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // SDL reads this variable when its video part starts, so it has to be set before
        // StartPlatform.
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        if (!StartPlatform())
            GTEST_SKIP() << "SDL's dummy driver did not start: " << GetPlatformError();
        // Stays false when the start failed and the test is skipped. GoogleTest still runs
        // TearDown then, and the flag keeps it from stopping a platform that never started.
        started = true;
    }
    void TearDown() override
    {
        if (started)
            StopPlatform();
        unsetenv("SDL_VIDEODRIVER");
    }
    bool started = false;
};
}

// Uses three event kinds with different layouts after the common header, and relies on the queue
// returning them in the order they were pushed.
TEST_F(SDLDummyDriver, PushedEventsReadThroughAccessors)
{
    // PlatformEvent reserves exactly 56 bytes, so SDL's own event must have that size for a polled
    // event to fit the block.
    EXPECT_EQ(GetEventSize(), 56);
    PlatformEvent drain;
    // Start-up can leave events of its own in the queue; they are discarded so that the first poll
    // below returns the key event.
    while (PollEvent(drain))
    {
    }

    SDL_Event key = {};
    key.type = SDL_KEYDOWN;
    key.key.keysym.sym = 'Q';
    key.key.keysym.scancode = SDL_SCANCODE_Q;
    key.key.keysym.mod = KMOD_LSHIFT | KMOD_CAPS;
    ASSERT_EQ(SDL_PushEvent(&key), 1);
    SDL_Event window = {};
    window.type = SDL_WINDOWEVENT;
    window.window.event = SDL_WINDOWEVENT_SIZE_CHANGED;
    window.window.data1 = 640;
    window.window.data2 = 360;
    ASSERT_EQ(SDL_PushEvent(&window), 1);
    SDL_Event axis = {};
    axis.type = SDL_CONTROLLERAXISMOTION;
    axis.caxis.which = 3;
    axis.caxis.axis = SDL_CONTROLLER_AXIS_RIGHTY;
    axis.caxis.value = -32768;
    ASSERT_EQ(SDL_PushEvent(&axis), 1);

    PlatformEvent event;
    ASSERT_TRUE(PollEvent(event));
    EXPECT_EQ(GetEventType(event), kPlatformEventKeyDown);
    EXPECT_EQ(SDLKeyToKeyCodeFromEvent(event), 'q');
    EXPECT_EQ(GetKeyScanCode(event), SDL_SCANCODE_Q);
    EXPECT_TRUE(IsShiftModifier(GetKeyModifiers(event)));
    EXPECT_TRUE(IsCapsLockModifier(GetKeyModifiers(event)));
    EXPECT_FALSE(IsControlModifier(GetKeyModifiers(event)));

    ASSERT_TRUE(PollEvent(event));
    EXPECT_EQ(GetEventType(event), kPlatformEventWindow);
    EXPECT_EQ(GetWindowEventKind(event), kPlatformWindowEventSizeChanged);
    EXPECT_EQ(GetWindowEventData1(event), 640);
    EXPECT_EQ(GetWindowEventData2(event), 360);

    ASSERT_TRUE(PollEvent(event));
    EXPECT_EQ(GetEventType(event), kPlatformEventControllerAxisMotion);
    EXPECT_EQ(GetEventDeviceId(event), 3);
    EXPECT_EQ(GetControllerAxisIndex(event), SDL_CONTROLLER_AXIS_RIGHTY);
    EXPECT_EQ(GetControllerAxisValue(event), -32768);
    // Dividing by 32768 maps the lowest axis value exactly to -1; the highest, 32767, ends just
    // below 1.
    EXPECT_FLOAT_EQ(GetControllerAxisValue(event) / 32768.0f, -1.0f);
    EXPECT_FALSE(PollEvent(event));
}

TEST_F(SDLDummyDriver, EventTimesBecomeRealTime)
{
    // The two clocks are read one right after the other, and the tolerance of 0.05 s absorbs the
    // gap between the reads and SDL's rounding to whole milliseconds.
    const uint32_t now = SDL_GetTicks();
    const double realNow = GetElapsedRealtime();
    const double atNow = EventTimeToRealtime(now);
    EXPECT_NEAR(atNow, realNow, 0.05);
    // An event 500 ms old happened half a second before now.
    if (now >= 500)
    {
        EXPECT_NEAR(EventTimeToRealtime(now - 500), realNow - 0.5, 0.05);
    }
    // The time stamp is unsigned, so subtracting 250 from a smaller value would wrap to a huge
    // time. With now at 100 the test passes 0 instead.
    EXPECT_LT(EventTimeToRealtime(now > 250 ? now - 250 : 0), atNow + 0.001);
}

TEST_F(SDLDummyDriver, TextInputIsTakenOnlyWhenItIsTheNextEvent)
{
    SDL_Event text = {};
    text.type = SDL_TEXTINPUT;
    SDL_strlcpy(text.text.text, "e", sizeof(text.text.text));
    SDL_Event quit = {};
    quit.type = SDL_QUIT;
    // The quit event goes in first so that the text is queued but not next. The failed take must
    // leave both in place, which the poll and the second take then confirm.
    ASSERT_EQ(SDL_PushEvent(&quit), 1);
    ASSERT_EQ(SDL_PushEvent(&text), 1);
    PlatformEvent event;
    EXPECT_FALSE(TakeTextInputEvent(event)) << "a text behind another event is not this key's";
    ASSERT_TRUE(PollEvent(event));
    EXPECT_EQ(GetEventType(event), kPlatformEventQuit);
    ASSERT_TRUE(TakeTextInputEvent(event));
    EXPECT_STREQ(GetTextInputText(event), "e");
    EXPECT_FALSE(TakeTextInputEvent(event));
    EXPECT_FALSE(PollEvent(event));
}

// Resizable only adds the 0x20 bit to either base word: 0x606 becomes 0x626 and 0x1607 becomes
// 0x1627.
TEST(SDLPlatform, WindowFlagWords)
{
    EXPECT_EQ(GetPlayerWindowFlags(false, false), 0x606u);
    EXPECT_EQ(GetPlayerWindowFlags(true, false), 0x1607u);
    EXPECT_EQ(GetPlayerWindowFlags(false, true), 0x626u);
    EXPECT_EQ(GetPlayerWindowFlags(true, true), 0x1627u);
}

namespace
{
// One record of the hand-over in readable form. The control and both value fields stay zero for
// records that are not of the generic event size.
struct QueuedInput
{
    bool removed;
    uint32_t type;
    int32_t deviceId;
    double time;
    int32_t control;
    int32_t value;
    double floatValue;
};
// Shared by the receiver and the test that reads it, because the receiver is a plain function and
// cannot carry state of its own.
std::vector<QueuedInput> s_Queued;
// The hand-over of the native input queue, parsed back into events.
void RecordHandOver(int32_t count, const void* events)
{
    const uint8_t* at = static_cast<const uint8_t*>(events);
    for (int32_t i = 0; i < count; ++i)
    {
        QueuedInput input = {};
        uint32_t size;
        // The header is type at 0, size at 4, device at 8 and time at 12, with the payload from
        // 20. The double at 12 is not 8-byte aligned, so fields are copied out with memcpy rather
        // than read through a cast pointer.
        std::memcpy(&input.type, at, 4);
        std::memcpy(&size, at + 4, 4);
        std::memcpy(&input.deviceId, at + 8, 4);
        std::memcpy(&input.time, at + 12, 8);
        input.removed = input.type == kDeviceDisconnectedEventType;
        // The size decides whether a payload is read, so a shorter record is never read past its
        // end.
        if (size == kNativeInputGenericEventSize)
        {
            std::memcpy(&input.control, at + 20, 4);
            std::memcpy(&input.value, at + 24, 4);
            std::memcpy(&input.floatValue, at + 28, 8);
        }
        s_Queued.push_back(input);
        // Records differ in length, so the step to the next one comes from the record's own size.
        at += size;
    }
}

// Pushes the events, reads them back through the queue and hands each to the translation.
void TranslatePushed(std::vector<SDL_Event> events)
{
    // Leftover events would be translated along with the pushed ones and upset the expected count.
    PlatformEvent drain;
    while (PollEvent(drain))
    {
    }
    // SDL_PushEvent stamps each event with the current tick count, which is where the times
    // checked later come from.
    for (SDL_Event& event : events)
        ASSERT_EQ(SDL_PushEvent(&event), 1);
    PlatformEvent event;
    while (PollEvent(event))
    {
        switch (GetEventType(event))
        {
        case SDL_CONTROLLERAXISMOTION:
            OnNativeGamepadAxis(event);
            break;
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP:
            OnNativeGamepadButton(event);
            break;
        case SDL_CONTROLLERDEVICEREMOVED:
            OnNativeGamepadRemoved(event);
            break;
        // Other event types, such as the controller remapping the test pushes, are polled and
        // ignored.
        default:
            break;
        }
    }
}
}

TEST_F(SDLDummyDriver, ControllerEventsReachTheNativeInputQueue)
{
    SetInputEventReceiverProvider(RecordHandOver);
    // Flushes whatever is already queued into the new receiver, so that the clear below really
    // starts from nothing.
    DeliverInputEvents();
    s_Queued.clear();
    ControllerDeviceMap& devices = GetControllerDeviceMap();
    devices.Clear();
    // The 7 is the joystick instance id that the events below carry in their which field; the
    // returned device id is the one expected in the queued records.
    const int32_t deviceId = devices.Register(7, nullptr, nullptr, EngineString("pad"));
    ASSERT_NE(deviceId, 0);

    SDL_Event axis = {};
    axis.type = SDL_CONTROLLERAXISMOTION;
    axis.caxis.which = 7;
    axis.caxis.axis = SDL_CONTROLLER_AXIS_TRIGGERLEFT;
    axis.caxis.value = -32768;
    SDL_Event down = {};
    down.type = SDL_CONTROLLERBUTTONDOWN;
    down.cbutton.which = 7;
    down.cbutton.button = SDL_CONTROLLER_BUTTON_B;
    SDL_Event up = down;
    up.type = SDL_CONTROLLERBUTTONUP;
    // Events of a controller nobody registered are dropped.
    SDL_Event stranger = axis;
    stranger.caxis.which = 8;
    SDL_Event remap = {};
    remap.type = SDL_CONTROLLERDEVICEREMAPPED;
    remap.cdevice.which = 7;
    SDL_Event removed = {};
    removed.type = SDL_CONTROLLERDEVICEREMOVED;
    removed.cdevice.which = 7;
    const double before = GetElapsedRealtime();
    // The last axis event follows the removal on purpose, to show that a removed controller is
    // still translated.
    TranslatePushed({axis, down, stranger, up, remap, removed, axis});
    const double after = GetElapsedRealtime();
    DeliverInputEvents();

    // Seven events go in and five come out: the one from device 8 and the remapping drop away,
    // leaving axis, down, up, removal and axis.
    ASSERT_EQ(s_Queued.size(), 5u);
    const QueuedInput& motion = s_Queued[0];
    EXPECT_FALSE(motion.removed);
    EXPECT_EQ(motion.type, 0x47454E52u);
    EXPECT_EQ(motion.deviceId, deviceId);
    EXPECT_EQ(motion.control, SDL_CONTROLLER_AXIS_TRIGGERLEFT);
    EXPECT_EQ(motion.value, -32768);
    EXPECT_DOUBLE_EQ(motion.floatValue, -1.0);
    // The time is the event's, on the engine's real-time clock.
    EXPECT_GT(motion.time, before - 1.0);
    // The bounds leave slack because this time is converted from SDL's whole milliseconds; the
    // removal's time below needs none.
    EXPECT_LT(motion.time, after + 0.001);
    // SDL's axes take the numbers 0 to 5, so buttons start at 6 to stay distinct from them; button
    // B is 1 in SDL and becomes 7.
    EXPECT_EQ(s_Queued[1].control, SDL_CONTROLLER_BUTTON_B + 6);
    EXPECT_EQ(s_Queued[1].value, 1);
    EXPECT_DOUBLE_EQ(s_Queued[1].floatValue, 1.0);
    EXPECT_EQ(s_Queued[2].control, SDL_CONTROLLER_BUTTON_B + 6);
    EXPECT_EQ(s_Queued[2].value, 0);
    EXPECT_DOUBLE_EQ(s_Queued[2].floatValue, 0.0);
    // The removal is the device's disconnection, stamped with the input clock when it is queued.
    EXPECT_TRUE(s_Queued[3].removed);
    EXPECT_EQ(s_Queued[3].deviceId, deviceId);
    EXPECT_GE(s_Queued[3].time, before);
    EXPECT_LE(s_Queued[3].time, after);
    // The removed controller keeps its entry (and its id) until shutdown.
    EXPECT_EQ(devices.FindDeviceId(7), deviceId);
    EXPECT_EQ(s_Queued[4].deviceId, deviceId);
    devices.Clear();
    // Without this the receiver would go on collecting input events from later tests.
    SetInputEventReceiverProvider(nullptr);
}

// Needs a virtual joystick that SDL also accepts as a game controller, and skips where either is
// unavailable.
TEST_F(SDLDummyDriver, AddedControllerIsOpenedAndRegistered)
{
    const int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX, SDL_CONTROLLER_BUTTON_MAX, 0);
    if (index < 0)
        GTEST_SKIP() << "no virtual joysticks: " << SDL_GetError();
    if (!IsGameController(index))
    {
        // A skip leaves the test at once, so the virtual device is detached first and does not
        // linger for later tests.
        SDL_JoystickDetachVirtual(index);
        GTEST_SKIP() << "the virtual joystick has no controller mapping";
    }
    ControllerDeviceMap& devices = GetControllerDeviceMap();
    devices.Clear();
    SDL_Event added = {};
    added.type = SDL_CONTROLLERDEVICEADDED;
    // In a device-added event, which holds the device index, unlike the other controller events,
    // where it is the instance id.
    added.cdevice.which = index;
    PlatformEvent event;
    // The handler is called directly, so the event is copied straight into the block instead of
    // travelling through the queue.
    std::memcpy(event.bytes, &added, sizeof(event.bytes));
    const int32_t deviceId = OnGamepadAdded(event);
    ASSERT_NE(deviceId, 0);
    ASSERT_EQ(devices.Count(), 1);
    SDL_GameController* controller = static_cast<SDL_GameController*>(devices.At(0).controller);
    // Later events carry the instance id, so the map must find the device under that id and not
    // under the index used to open it.
    EXPECT_EQ(devices.FindDeviceId(GetControllerInstanceId(controller)), deviceId);
    // The same controller announced twice stays one device, which came back.
    EXPECT_EQ(OnGamepadAdded(event), deviceId);
    EXPECT_EQ(devices.Count(), 1);
    // The controller is closed while its virtual joystick is still attached, and the map is
    // cleared afterwards so it keeps no pointer to the closed controller.
    CloseGameController(controller);
    devices.Clear();
    SDL_JoystickDetachVirtual(index);
}
