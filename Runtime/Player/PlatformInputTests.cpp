// The platform input's drain over SDL's real event queue (events pushed with SDL_PushEvent, so
// the text look-ahead takes them from the queue) into the input manager of slot 1 and the GUI
// event queue, with a screen manager over a fake 800 x 600 desktop that renders at 400 x 300.
#include "Runtime/Player/PlatformInput.h"

#include "Runtime/Input/GUIEventManager.h"
#include "Runtime/Input/InputDeviceDescriptor.h"
#include "Runtime/Input/NativeInputEventQueue.h"
#include "Runtime/Input/ScancodeTable.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/InputQuitState.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/EngineClassesTestSupport.h"
#include "Runtime/Objects/ManagerTable.h"
#include "Runtime/Player/MainLoop.h"
#include "Runtime/Player/NativeInputBackend.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/SDLPlatform.h"
#include "Runtime/Player/ScreenManagerLinux.h"
#include "Runtime/Settings/PlayerPrefs.h"
#include "Runtime/Settings/PlayerSettings.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
// None of the fakes dereferences this address. They hand it out or ignore it, so no real window
// has to exist.
SDL_Window* const kFakeWindow = reinterpret_cast<SDL_Window*>(0x1000);
// The fakes are plain functions without a context argument, so the running fixture publishes its
// list here. It is null outside a test, which is why the recording fakes check it first.
std::vector<std::string>* s_WindowCalls = nullptr;

bool DesktopMode(int, int& width, int& height, int& refreshRate)
{
    width = 800;
    height = 600;
    refreshRate = 60;
    return true;
}
bool Origin(int, int& x, int& y)
{
    x = y = 0;
    return true;
}
SDL_Window* Create(const char*, const char*, int, int, int, int, bool, bool) { return kFakeWindow; }
void Destroy(SDL_Window*) {}
void SetSize(SDL_Window*, int, int) {}
void Fullscreen(SDL_Window*, bool) {}
void ShowCursorCall(bool) {}
bool Relative(bool on)
{
    if (s_WindowCalls != nullptr)
        s_WindowCalls->push_back(on ? "relative on" : "relative off");
    return true;
}
bool Capture(bool on)
{
    if (s_WindowCalls != nullptr)
        s_WindowCalls->push_back(on ? "capture on" : "capture off");
    return true;
}
bool SwapInterval(int) { return true; }
// The entries are positional and must follow the field order of ScreenWindowFunctions. Relative
// and Capture have the same signature, so swapping them would still compile and only mix up the
// recorded calls.
constexpr ScreenWindowFunctions kFakeDesktop = {DesktopMode, Origin, Create, Destroy, SetSize, Fullscreen, ShowCursorCall, Relative, Capture, SwapInterval};

// Taken by value because SDL_PushEvent wants a mutable pointer; SDL copies the event, so the local
// may die afterwards. A failed assertion leaves this helper, not the test that called it.
void Push(SDL_Event event)
{
    ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
}

// The event starts zeroed, so the scancode stays unknown: a test that depends on the scancode has
// to set it, as Scancode does further down.
SDL_Event Key(uint32_t type, SDL_Keycode sym, uint16_t mod = 0, uint8_t repeat = 0)
{
    SDL_Event event = {};
    event.type = type;
    event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    event.key.repeat = repeat;
    event.key.keysym.sym = sym;
    event.key.keysym.mod = mod;
    return event;
}

SDL_Event Text(const char* text)
{
    SDL_Event event = {};
    event.type = SDL_TEXTINPUT;
    // Copying at most one byte less than the buffer into a zeroed event keeps the terminator. A
    // longer text would be cut at a byte, possibly inside a UTF-8 sequence.
    std::strncpy(event.text.text, text, sizeof(event.text.text) - 1);
    return event;
}

// Position and relative motion are window pixels with y down, as SDL reports them. The state is
// the mask of the buttons held during the motion.
SDL_Event Motion(int x, int y, int xrel, int yrel, uint32_t state = 0)
{
    SDL_Event event = {};
    event.type = SDL_MOUSEMOTION;
    event.motion.x = x;
    event.motion.y = y;
    event.motion.xrel = xrel;
    event.motion.yrel = yrel;
    event.motion.state = state;
    return event;
}

// The event's own x and y stay 0, so a position other than the corner in the resulting GUI event
// cannot have come from it.
SDL_Event Button(uint32_t type, uint8_t button)
{
    SDL_Event event = {};
    event.type = type;
    event.button.button = button;
    event.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    return event;
}

SDL_Event Wheel(int x, int y)
{
    SDL_Event event = {};
    event.type = SDL_MOUSEWHEEL;
    event.wheel.x = x;
    event.wheel.y = y;
    return event;
}

// SDL gives touch positions and motions as fractions of the window, 0 to 1, not as pixels.
SDL_Event Finger(uint32_t type, float x, float y, float dx = 0, float dy = 0)
{
    SDL_Event event = {};
    event.type = type;
    event.tfinger.x = x;
    event.tfinger.y = y;
    event.tfinger.dx = dx;
    event.tfinger.dy = dy;
    return event;
}

// For a resize, data1 is the new width and data2 the new height; the focus and close events leave
// both at 0.
SDL_Event Window(uint8_t kind, int32_t data1 = 0, int32_t data2 = 0)
{
    SDL_Event event = {};
    event.type = SDL_WINDOWEVENT;
    event.window.event = kind;
    event.window.data1 = data1;
    event.window.data2 = data2;
    return event;
}

// Builds the whole receiving side for each test: fake desktop, screen manager, a fresh input
// manager in its slot and an empty GUI queue. A test then pushes events, drains and looks at the
// receivers. Much of the state is process-wide, so TearDown puts it back.
class PlatformInputTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (SDL_Init(SDL_INIT_EVENTS | SDL_INIT_GAMECONTROLLER) != 0)
            GTEST_SKIP() << "SDL's event queue did not start: " << SDL_GetError();
        // Set once SDL runs. A skip leaves SetUp early but TearDown still follows, and this flag
        // tells it, and the derived fixture, that nothing was built.
        started = true;
        EnsureEngineClassesNumbered();
        PlayerPrefs::ResetStoreForTests();
        ResetMainLoopForTests();
        ResetPlatformInputForTests();
        CancelInputQuit();
        s_WindowCalls = &windowCalls;
        // The fakes have to be in place before the screen manager is created and initialised, so
        // that its window calls land in them.
        SetScreenWindowFunctionsForTests(&kFakeDesktop);
        CreateScreenManager();
        screen = GetScreenManagerLinux();
        ASSERT_NE(screen, nullptr);
        screen->Init(false, 800, 600, false, -1, -1, false);
        // Full screen at 400 x 300 leaves the window at the desktop's 800 x 600. The factor of two
        // between window and render pixels exposes a position that skipped the conversion; the
        // checks below guard it, since the expected positions rest on it.
        screen->SetResolutionImmediate(400, 300, true, 60);
        ASSERT_EQ(screen->GetWindowWidth(), 800);
        ASSERT_EQ(screen->GetWindowHeight(), 600);
        ASSERT_EQ(screen->GetWidth(), 400);
        ASSERT_EQ(screen->GetHeight(), 300);
        // Whatever held the slot before is kept so that TearDown can put it back for later tests.
        previous = GetManagerByIndexOrNull(kManagerInputManager);
        manager = KAVRI_NEW(InputManager, kMemManager)(kMemManager);
        Object::AssignInstanceID(manager);
        SetManagerByIndex(kManagerInputManager, manager);
        queue = GetGUIEventManager();
        ASSERT_NE(queue, nullptr);
        queue->Clear();
        // Starting SDL can queue events of its own, such as attached controllers. They are thrown
        // away last, so that the event counts in the tests start from nothing.
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        windowCalls.clear();
    }
    void TearDown() override
    {
        if (!started)
            return;
        // An assertion that fails in SetUp returns before the later members are set, so TearDown
        // must cope with a half-built fixture.
        if (manager != nullptr)
        {
            DeleteObject(manager);
            SetManagerByIndex(kManagerInputManager, previous);
        }
        if (queue != nullptr)
            queue->Clear();
        // Destroyed while the fakes are still installed: the real window functions must not be
        // handed the fake window's address. The call list is unhooked afterwards, before the
        // fixture that owns it goes away.
        DestroyScreenManager();
        SetScreenWindowFunctionsForTests(nullptr);
        s_WindowCalls = nullptr;
        ResetPlatformInputForTests();
        ResetMainLoopForTests();
        CancelInputQuit();
        PlayerPrefs::ResetStoreForTests();
        SDL_Quit();
    }
    // Check the event count before indexing, as the tests do; the index is passed on unchecked.
    const InputEvent& Gui(size_t index) { return queue->GetEvent(index); }

    bool started = false;
    ScreenManagerLinux* screen = nullptr;
    GameManager* previous = nullptr;
    InputManager* manager = nullptr;
    GUIEventManager* queue = nullptr;
    std::vector<std::string> windowCalls;
};
}

// A plain test without the fixture, because sizes need no running SDL. SDL's event is held to 56
// bytes and the engine's block to its own constant, each separately.
TEST(PlatformInput, EventBlockIsSDLsEvent)
{
    EXPECT_EQ(sizeof(SDL_Event), 56u);
    EXPECT_EQ(sizeof(PlatformEvent), kPlatformEventSize);
}

TEST_F(PlatformInputTest, MousePositionsAreRenderPixelsFromTheBottomLeftAndGuiEventsFromTheTopLeft)
{
    // Window (200, 150) of 800 x 600 is render (100, 75) of 400 x 300.
    Push(Motion(200, 150, 6, 4));
    // This event carries position (0, 0), yet its GUI event below is at (100, 75): buttons use the
    // position of the last motion.
    Push(Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT));
    DrainPlatformEvents();
    // Window y 150 scales to 150 * 300 / 600 = 75 from the top, which is 300 - 75 = 225 from the
    // bottom. The GUI events keep the 75.
    EXPECT_EQ(manager->mousePosition, Vector2f(100, 225));
    // Deltas are window pixels with y up.
    EXPECT_EQ(manager->mouseDelta, Vector2f(6, -4));
    ASSERT_EQ(queue->GetEventCount(), 2u);
    EXPECT_EQ(Gui(0).type, kMouseMove);
    EXPECT_EQ(Gui(0).mousePosition, Vector2f(100, 75));
    EXPECT_EQ(Gui(1).type, kMouseDown);
    EXPECT_EQ(Gui(1).mousePosition, Vector2f(100, 75));
    EXPECT_EQ(Gui(1).button, 0);
    EXPECT_TRUE(manager->GetKeyDown(kKeyCodeMouse0));
    // The deltas are per drain.
    DrainPlatformEvents();
    EXPECT_EQ(manager->mouseDelta, Vector2f::zero);
    // The position outlives the drain, so a turn without events reports the old place again, with
    // no movement.
    EXPECT_EQ(manager->mousePosition, Vector2f(100, 225));
}

TEST_F(PlatformInputTest, MotionsSummingToZeroQueueOneEventAndADragNamesItsButtons)
{
    Push(Motion(10, 10, 3, 4));
    // This takes the drain's sum back to (0, 0). A single motion queues an event, as the cases
    // below show, so it is this second one that adds none.
    Push(Motion(7, 6, -3, -4));
    DrainPlatformEvents();
    EXPECT_EQ(manager->mouseDelta, Vector2f::zero);
    ASSERT_EQ(queue->GetEventCount(), 1u);
    queue->Clear();
    struct Case
    {
        uint32_t state;
        int32_t type;
        int32_t button;
    };
    // The held buttons add up to the drag's number: left gives 0, right 1, middle 2, and right
    // with middle 1 + 2 = 3. Holding just X1 is no drag, so the motion stays a plain move.
    const Case cases[] = {
        {SDL_BUTTON_LMASK, kMouseDrag, 0},
        {SDL_BUTTON_RMASK, kMouseDrag, 1},
        {SDL_BUTTON_MMASK, kMouseDrag, 2},
        {SDL_BUTTON_RMASK | SDL_BUTTON_MMASK, kMouseDrag, 3},
        {SDL_BUTTON_X1MASK, kMouseMove, 0},
    };
    for (const Case& c : cases)
    {
        // One pixel to the right keeps the sum off zero; each drain starts its sum afresh, so the
        // cases do not cancel one another.
        Push(Motion(20, 20, 1, 0, c.state));
        DrainPlatformEvents();
        ASSERT_EQ(queue->GetEventCount(), 1u) << c.state;
        EXPECT_EQ(Gui(0).type, c.type) << c.state;
        EXPECT_EQ(Gui(0).button, c.button) << c.state;
        queue->Clear();
    }
}

// Each GUI event carries the sum so far, not its own step. The steps are halved: (0, 0.5), then
// (0, 1), then -2 * 0.5 = -1 across gives (-1, 1). The manager gets the final sum at the end of
// the drain.
TEST_F(PlatformInputTest, WheelStepsCountHalfAndSumOverTheDrain)
{
    Push(Wheel(0, 1));
    Push(Wheel(0, 0));
    Push(Wheel(0, 1));
    Push(Wheel(-2, 0));
    DrainPlatformEvents();
    EXPECT_EQ(manager->mouseScrollDelta, Vector2f(-1.0f, 1.0f));
    ASSERT_EQ(queue->GetEventCount(), 3u) << "a wheel event without motion queues nothing";
    EXPECT_EQ(Gui(0).type, kScrollWheel);
    EXPECT_EQ(Gui(0).delta, Vector2f(0, 0.5f));
    EXPECT_EQ(Gui(1).delta, Vector2f(0, 1.0f));
    EXPECT_EQ(Gui(2).delta, Vector2f(-1.0f, 1.0f));
    DrainPlatformEvents();
    EXPECT_EQ(manager->mouseScrollDelta, Vector2f::zero);
}

TEST_F(PlatformInputTest, KeysWithTheirTextAndTheKeysWithout)
{
    // The typed text and the event's character are separate results and can differ: Return types
    // "\r", which is 13, while its event has character 10. A key code of 0 means that the key has
    // no engine code.
    struct Case
    {
        SDL_Keycode sym;
        const char* text;
        const char* inputString;
        int32_t keyCode;
        uint16_t character;
        uint32_t modifiers;
        size_t guiEvents;
    };
    const Case cases[] = {
        // The text that follows a press is the event's character and goes into the typed text.
        {SDLK_e, "\xC3\xA9", "\xC3\xA9", 'e', 0xE9, 0, 1},
        // Keypad 8 without text: its character is '8', nothing is typed.
        {SDLK_KP_8, nullptr, "", 264, '8', 0, 1},
        // Backspace and Return type themselves; backspace is a function key without a character.
        {SDLK_BACKSPACE, nullptr, "\b", 8, 0, kModifierFunctionKey, 1},
        {SDLK_RETURN, nullptr, "\r", 13, 10, 0, 1},
        // A key without an engine code: no key state, no event.
        {SDLK_VOLUMEUP, nullptr, "", 0, 0, 0, 0},
        // ... unless it typed something.
        {SDLK_VOLUMEUP, "x", "x", 0, 'x', 0, 1},
    };
    for (const Case& c : cases)
    {
        queue->Clear();
        // Clears the typed text and the down states of the previous case; otherwise the text would
        // pile up and an old press could satisfy this case.
        manager->InputEndFrame();
        Push(Key(SDL_KEYDOWN, c.sym));
        // The text has to lie directly behind its press in the queue, because handling the press
        // looks ahead for it there.
        if (c.text != nullptr)
            Push(Text(c.text));
        DrainPlatformEvents();
        EXPECT_STREQ(manager->inputString.c_str(), c.inputString) << c.sym;
        ASSERT_EQ(queue->GetEventCount(), c.guiEvents) << c.sym;
        if (c.keyCode != 0)
            EXPECT_TRUE(manager->GetKeyDown(c.keyCode)) << c.sym;
        if (c.guiEvents == 0)
            continue;
        EXPECT_EQ(Gui(0).type, kKeyDown);
        EXPECT_EQ(Gui(0).keyCode, c.keyCode) << c.sym;
        EXPECT_EQ(Gui(0).character, c.character) << c.sym;
        EXPECT_EQ(Gui(0).modifiers, c.modifiers) << c.sym;
    }
    // The volume key went through twice with code 0. That must not leave a key number 0 held.
    EXPECT_FALSE(manager->GetKey(0));
    // A text event without a press before it reaches only the native back end.
    queue->Clear();
    manager->InputEndFrame();
    Push(Text("composed"));
    DrainPlatformEvents();
    EXPECT_TRUE(manager->inputString.empty());
    EXPECT_EQ(queue->GetEventCount(), 0u);
}

// Guards how far the look-ahead reaches. If the Q press searched the whole queue for text, it
// would take the "W" that belongs to the next press.
TEST_F(PlatformInputTest, OnlyTheTextRightBehindAPressIsItsOwn)
{
    // Ctrl+Q types nothing; the "W" behind the next press is that press's.
    Push(Key(SDL_KEYDOWN, SDLK_q, KMOD_LCTRL));
    Push(Key(SDL_KEYDOWN, SDLK_w, KMOD_LSHIFT));
    Push(Text("W"));
    DrainPlatformEvents();
    ASSERT_EQ(queue->GetEventCount(), 2u);
    EXPECT_EQ(Gui(0).keyCode, 'q');
    // With no text of its own, the press falls back to the key's own character.
    EXPECT_EQ(Gui(0).character, 'q');
    EXPECT_EQ(Gui(1).keyCode, 'w');
    EXPECT_EQ(Gui(1).character, 'W');
    EXPECT_STREQ(manager->inputString.c_str(), "W");
}

TEST_F(PlatformInputTest, ModifiersOfTheLastKeyEventGoWithMouseEvents)
{
    Push(Key(SDL_KEYDOWN, SDLK_a, KMOD_LSHIFT | KMOD_RCTRL | KMOD_CAPS | KMOD_NUM));
    Push(Key(SDL_KEYDOWN, SDLK_LALT));
    Push(Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT));
    DrainPlatformEvents();
    ASSERT_EQ(queue->GetEventCount(), 3u);
    // Exact equality also covers what is left out: Num Lock was on and adds no bit. Left and right
    // variants of a key map to the same bit.
    EXPECT_EQ(Gui(0).modifiers, uint32_t(kModifierShift | kModifierControl | kModifierCapsLock));
    // Pressing Alt adds its own bit even before the platform's state has it.
    EXPECT_EQ(Gui(1).modifiers, uint32_t(kModifierAlt | kModifierFunctionKey));
    // The last key event came with an empty platform state, and the mouse event takes that.
    // Neither the earlier Shift nor the bit that the Alt press added for itself carries over.
    EXPECT_EQ(Gui(2).modifiers, 0u);
    EXPECT_EQ(Gui(2).button, 1);
    EXPECT_TRUE(manager->GetKey(kKeyCodeMouse0 + 1));
}

TEST_F(PlatformInputTest, MouseButtonsPastSixPressNoKey)
{
    struct Case
    {
        uint8_t sdlButton;
        int32_t guiButton;
        int32_t keyCode;
    };
    // SDL counts left, middle, right as 1, 2, 3, the GUI as 0, 2, 1; from 4 on the numbers agree.
    // The key code is 323 plus the GUI number up to 6, so X1 gives 323 + 4 = 327. From 7 on the
    // events still come, but no key is pressed.
    const Case cases[] = {{SDL_BUTTON_LEFT, 0, 323}, {SDL_BUTTON_MIDDLE, 2, 325}, {SDL_BUTTON_RIGHT, 1, 324}, {SDL_BUTTON_X1, 4, 327},
        {6, 6, 329}, {7, 7, 0}, {30, 30, 0}, {255, 255, 0}};
    for (const Case& c : cases)
    {
        queue->Clear();
        // Earlier cases leave keys down until the frame ends, and the check that no key went down
        // would see them.
        manager->ResetInputAxes();
        Push(Button(SDL_MOUSEBUTTONDOWN, c.sdlButton));
        Push(Button(SDL_MOUSEBUTTONUP, c.sdlButton));
        DrainPlatformEvents();
        ASSERT_EQ(queue->GetEventCount(), 2u) << int(c.sdlButton);
        EXPECT_EQ(Gui(0).button, c.guiButton);
        EXPECT_EQ(Gui(1).type, kMouseUp);
        if (c.keyCode != 0)
        {
            EXPECT_TRUE(manager->GetKeyDown(c.keyCode) && manager->GetKeyUp(c.keyCode)) << int(c.sdlButton);
        }
        else
        {
            // There is no code to ask for, so the whole key state is checked for a stray press.
            EXPECT_FALSE(manager->AnyKeyDown()) << int(c.sdlButton);
        }
    }
}

TEST_F(PlatformInputTest, PressAndReleaseInOneDrainAreSeenInThatFrame)
{
    Push(Key(SDL_KEYDOWN, SDLK_d));
    Push(Key(SDL_KEYUP, SDLK_d));
    DrainPlatformEvents();
    // The release is noted at once but the key stays held until InputEndFrame. Otherwise a tap
    // shorter than a frame would be invisible to code that asks GetKey.
    EXPECT_TRUE(manager->GetKey('d'));
    EXPECT_TRUE(manager->GetKeyDown('d'));
    EXPECT_TRUE(manager->GetKeyUp('d'));
    ASSERT_EQ(queue->GetEventCount(), 2u);
    EXPECT_EQ(Gui(1).type, kKeyUp);
    manager->InputEndFrame();
    EXPECT_FALSE(manager->GetKey('d'));
}

TEST_F(PlatformInputTest, KeyRepeatsQueueEventsAndTypeAgainWithoutASecondDown)
{
    Push(Key(SDL_KEYDOWN, SDLK_q));
    Push(Text("q"));
    DrainPlatformEvents();
    // Ends the frame of the real press: its down state goes, but the key stays held because no
    // release came. The repeats below must not bring the down state back.
    manager->InputEndFrame();
    queue->Clear();
    Push(Key(SDL_KEYDOWN, SDLK_q, 0, 1));
    Push(Text("q"));
    Push(Key(SDL_KEYDOWN, SDLK_q, 0, 1));
    Push(Text("q"));
    DrainPlatformEvents();
    EXPECT_TRUE(manager->GetKey('q'));
    EXPECT_FALSE(manager->GetKeyDown('q'));
    EXPECT_STREQ(manager->inputString.c_str(), "qq");
    ASSERT_EQ(queue->GetEventCount(), 2u);
    // SDL's repeat flag is not passed on, so a receiver cannot tell a repeat from a first press by
    // this field.
    EXPECT_FALSE(Gui(0).keyRepeat);
}

TEST_F(PlatformInputTest, TextFieldFocusEatsKeysButNotTextOrEvents)
{
    // The focus withholds just the key state. The typed text and the GUI event still arrive, since
    // a text field lives on them.
    manager->textFieldInput = true;
    Push(Key(SDL_KEYDOWN, SDLK_w));
    Push(Text("w"));
    DrainPlatformEvents();
    EXPECT_FALSE(manager->GetKey('w'));
    EXPECT_STREQ(manager->inputString.c_str(), "w");
    EXPECT_EQ(queue->GetEventCount(), 1u);
    // Without the eating flag the key reaches the key state.
    manager->eatKeyPressOnTextFieldFocus = false;
    Push(Key(SDL_KEYDOWN, SDLK_s));
    DrainPlatformEvents();
    EXPECT_TRUE(manager->GetKey('s'));
}

// The fraction must be multiplied before it becomes a whole pixel: 0.5 * 800 = 400, while dropping
// the fraction first would give 0 for any place short of the far edge. Fingers act as the left
// button.
TEST_F(PlatformInputTest, FingersAreScaledByTheWindowBeforeTheirFractionsDrop)
{
    // Half way across and a quarter down the 800 x 600 window: window (400, 150), render (200, 75).
    Push(Finger(SDL_FINGERDOWN, 0.5f, 0.25f));
    Push(Finger(SDL_FINGERMOTION, 0.75f, 0.5f, 0.25f, 0.25f));
    Push(Finger(SDL_FINGERUP, 0.75f, 0.5f));
    DrainPlatformEvents();
    ASSERT_EQ(queue->GetEventCount(), 3u);
    EXPECT_EQ(Gui(0).type, kMouseDown);
    EXPECT_EQ(Gui(0).mousePosition, Vector2f(200, 75));
    EXPECT_EQ(Gui(1).type, kMouseDrag);
    // 0.75 * 800 = 600 and 0.5 * 600 = 300 in the window, halved to (300, 150) for rendering.
    EXPECT_EQ(Gui(1).mousePosition, Vector2f(300, 150));
    EXPECT_EQ(Gui(1).button, 0);
    EXPECT_EQ(Gui(2).type, kMouseUp);
    EXPECT_TRUE(manager->GetKeyDown(kKeyCodeMouse0));
    EXPECT_TRUE(manager->GetKeyUp(kKeyCodeMouse0));
    // The motion moved the mouse: (200, 150) window pixels of y up.
    EXPECT_EQ(manager->mouseDelta, Vector2f(200, -150));
    EXPECT_EQ(manager->mousePosition, Vector2f(300, 150));
}

TEST_F(PlatformInputTest, WhilePausedOnlyTheWindowIsHeard)
{
    SetPlayerState(kPlayerPaused);
    Push(Key(SDL_KEYDOWN, SDLK_d));
    Push(Motion(100, 100, 5, 5));
    SDL_Event quit = {};
    quit.type = SDL_QUIT;
    Push(quit);
    // The drain still empties the queue while paused, so dropped events do not come back when the
    // player resumes.
    DrainPlatformEvents();
    EXPECT_FALSE(manager->AnyKey());
    EXPECT_EQ(queue->GetEventCount(), 0u);
    EXPECT_FALSE(GetInputQuitState().shouldQuit) << "the platform's quit is dropped while paused";
    EXPECT_EQ(manager->mouseDelta, Vector2f::zero);
    Push(Window(SDL_WINDOWEVENT_CLOSE));
    DrainPlatformEvents();
    EXPECT_TRUE(GetInputQuitState().shouldQuit);
    EXPECT_TRUE(GetInputQuitState().quitAccepted);
    // Running again, the platform's quit is heard.
    CancelInputQuit();
    SetPlayerState(kPlayerRunning);
    Push(quit);
    DrainPlatformEvents();
    EXPECT_TRUE(GetInputQuitState().shouldQuit && GetInputQuitState().quitAccepted);
}

TEST_F(PlatformInputTest, WindowEventsReachTheScreenManager)
{
    // The cursor is locked first so that the 0 after the focus loss shows a change.
    screen->SetCursorLockState(1);
    Push(Window(SDL_WINDOWEVENT_FOCUS_LOST));
    DrainPlatformEvents();
    EXPECT_FALSE(screen->HasFocus());
    EXPECT_EQ(screen->GetCursorLockState(), 0) << "losing focus frees the cursor";
    Push(Window(SDL_WINDOWEVENT_FOCUS_GAINED));
    DrainPlatformEvents();
    EXPECT_TRUE(screen->HasFocus());
    EXPECT_EQ(screen->GetCursorLockState(), 0) << "regaining it does not lock it again";
    // A windowed player follows its window's size.
    screen->SetResolutionImmediate(640, 480, false, 60);
    Push(Window(SDL_WINDOWEVENT_RESIZED, 1000, 500));
    DrainPlatformEvents();
    EXPECT_EQ(screen->GetWidth(), 1000);
    EXPECT_EQ(screen->GetHeight(), 500);
}

TEST_F(PlatformInputTest, WithLegacyInputOffOnlyGuiEventsAreMade)
{
    // Set directly on the state, because the player setting can switch legacy input off but not on
    // again. TearDown's reset restores it.
    GetPlatformInputState().legacyInputEnabled = false;
    // A marker no position in this test can produce: the motion below would make it (100, 225) if
    // the manager were written.
    manager->mousePosition = Vector2f(-1, -1);
    Push(Key(SDL_KEYDOWN, SDLK_d));
    Push(Text("d"));
    Push(Motion(200, 150, 6, 4));
    Push(Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT));
    Push(Finger(SDL_FINGERDOWN, 0.5f, 0.5f));
    Push(Wheel(0, 1));
    DrainPlatformEvents();
    // Six pushed events make five, because the text is merged into the key press before it.
    EXPECT_EQ(queue->GetEventCount(), 5u);
    EXPECT_FALSE(manager->AnyKey());
    EXPECT_TRUE(manager->inputString.empty());
    EXPECT_EQ(manager->mousePosition, Vector2f(-1, -1)) << "the manager's mouse fields are never written";
    EXPECT_EQ(manager->mouseDelta, Vector2f::zero);
}

TEST_F(PlatformInputTest, PlayerSettingsChooseTheReceivers)
{
    PlayerSettings settings(kMemDefault);
    // The settings object lives on the stack, so the slot has to be given back before the test
    // ends or it would point at a dead object.
    GameManager* previousSettings = GetManagerByIndexOrNull(kManagerPlayerSettings);
    SetManagerByIndex(kManagerPlayerSettings, &settings);
    // A value other than zero, so that the check below shows that initialising clears the
    // position.
    GetPlatformInputState().mousePosition = Vector2f(5, 5);
    InitializePlatformInput();
    EXPECT_TRUE(GetPlatformInputState().legacyInputEnabled);
    EXPECT_FALSE(GetPlatformInputState().nativeBackEndEnabled);
    EXPECT_EQ(GetPlatformInputState().mousePosition, Vector2f::zero);

    settings.enableNativePlatformBackendsForNewInputSystem = true;
    settings.disableOldInputManagerSupport = true;
    LogTestCapture capture;
    InitializePlatformInput();
    EXPECT_EQ(capture.AllPrinted(), "Disable old input system\n");
    EXPECT_FALSE(GetPlatformInputState().legacyInputEnabled);
    EXPECT_TRUE(GetPlatformInputState().nativeBackEndEnabled);
    // Once off, legacy input stays off.
    settings.disableOldInputManagerSupport = false;
    InitializePlatformInput();
    EXPECT_FALSE(GetPlatformInputState().legacyInputEnabled);
    SetManagerByIndex(kManagerPlayerSettings, previousSettings);
    // Without settings both switches keep what they have.
    InitializePlatformInput();
    EXPECT_TRUE(GetPlatformInputState().nativeBackEndEnabled);
}

TEST_F(PlatformInputTest, PlatformResetClearsTheMouseDeltaAndTheManager)
{
    GetPlatformInputState().mouseDelta = Vector2f(3, 3);
    GetPlatformInputState().scrollDelta = Vector2f(1, 1);
    manager->SetKeyState('d', true);
    manager->SetJoystickAxis(2, 2, 0.5f);
    ResetInputAxes();
    EXPECT_EQ(GetPlatformInputState().mouseDelta, Vector2f::zero);
    // The platform's own scroll sum is left alone; the reset clears the mouse delta beside it.
    EXPECT_EQ(GetPlatformInputState().scrollDelta, Vector2f(1, 1));
    EXPECT_FALSE(manager->AnyKey());
    EXPECT_EQ(manager->GetJoystickAxis(2, 2), 0.0f);
}

TEST_F(PlatformInputTest, PlayerLoopSlotsUpdateClearAndResetOnTextFieldFocus)
{
    RegisterInputPlayerLoopSlots();
    manager->SetKeyState('d', true);
    queue->QueueEvent(InputEvent::Key(kKeyDown, 'd', 'd', 0, Vector2f(0, 0)));
    // The update runs only while playing; the end of frame and the queue's clearing always.
    PlayerLoopSlot(kPlayerLoopInputManagerUpdate)();
    PlayerLoopSlot(kPlayerLoopInputManagerEndOfFrame)();
    EXPECT_FALSE(manager->GetKeyDown('d'));
    // The end of the frame drops the down state but keeps the key held, since no release was seen.
    EXPECT_TRUE(manager->GetKey('d'));
    PlayerLoopSlot(kPlayerLoopInputEndOfFrameCleanup)();
    EXPECT_EQ(queue->GetEventCount(), 0u);
    // A text field that takes the keyboard during the frame resets the keys.
    PlayerLoopSlot(kPlayerLoopRememberInputResetRequest)();
    manager->textFieldInput = true;
    // The first slot remembers whether a text field had the keyboard, and this one compares. It
    // did not before and does now, so the keys are reset and none stays stuck while the user
    // types.
    PlayerLoopSlot(kPlayerLoopResetInputAxes)();
    EXPECT_FALSE(manager->GetKey('d'));
    // One that had it already does not.
    manager->SetKeyState('d', true);
    // Now the focus is remembered as already there, so the comparison finds no change and the key
    // survives.
    PlayerLoopSlot(kPlayerLoopRememberInputResetRequest)();
    PlayerLoopSlot(kPlayerLoopResetInputAxes)();
    EXPECT_TRUE(manager->GetKey('d'));
}

namespace
{
// A native event as the tests read it: type, device, and the payload words at 20, 24, 28.
struct NativeEvent
{
    std::string type;
    uint32_t size;
    int32_t deviceId;
    // The whole event including its header, so the offsets given to the readers below count from
    // the start of the event, not of the payload.
    std::vector<uint8_t> bytes;
    // Copied out byte by byte because a payload field need not be aligned for its type: the double
    // at offset 28 is not on a multiple of 8. The offset is unchecked, so check the size first.
    int32_t Word(size_t offset) const
    {
        int32_t value;
        std::memcpy(&value, bytes.data() + offset, 4);
        return value;
    }
    float Float(size_t offset) const
    {
        float value;
        std::memcpy(&value, bytes.data() + offset, 4);
        return value;
    }
    double Double(size_t offset) const
    {
        double value;
        std::memcpy(&value, bytes.data() + offset, 8);
        return value;
    }
};
// The receiver is a plain function without a context, so it records into a shared list. SetUp
// empties it, and tests that loop empty it for each case.
std::vector<NativeEvent> s_NativeEvents;

// The events lie back to back, each starting with its type, its size and its device id in three
// 4-byte words. The size counts the header too, so it is also the step to the next event: after a
// 24-byte key event the next starts at 24.
void RecordNativeEvents(int32_t count, const void* events)
{
    const uint8_t* at = static_cast<const uint8_t*>(events);
    for (int32_t i = 0; i < count; ++i)
    {
        uint32_t type, size;
        int32_t deviceId;
        std::memcpy(&type, at, 4);
        std::memcpy(&size, at + 4, 4);
        std::memcpy(&deviceId, at + 8, 4);
        // The type is four letters packed into one number with the first letter in the top byte,
        // so shifting by 24, 16, 8 and 0 spells it in order. The final 0 ends the string.
        const char letters[] = {char(type >> 24), char(type >> 16), char(type >> 8), char(type), 0};
        s_NativeEvents.push_back({letters, size, deviceId, std::vector<uint8_t>(at, at + size)});
        at += size;
    }
}

// The key symbol stays unknown, so the code in the native event must come from the scancode alone.
SDL_Event Scancode(uint32_t type, SDL_Scancode scancode)
{
    SDL_Event event = Key(type, SDLK_UNKNOWN);
    event.key.keysym.scancode = scancode;
    return event;
}

SDL_Event Clicks(uint32_t type, uint8_t button, uint8_t clicks)
{
    SDL_Event event = Button(type, button);
    event.button.clicks = clicks;
    return event;
}

// The base fixture with the native back end switched on and a recorder as its receiver.
class NativeBackEndTest : public PlatformInputTest
{
protected:
    void SetUp() override
    {
        PlatformInputTest::SetUp();
        // A skip in the base SetUp returns from that function alone, so control comes back here
        // even when nothing was built.
        if (!started)
            return;
        // Has to follow the base SetUp, which resets the platform state and would switch the back
        // end off again.
        GetPlatformInputState().nativeBackEndEnabled = true;
        SetInputEventReceiverProvider(RecordNativeEvents);
        // Hands over whatever is still waiting from earlier, so that it can be thrown away before
        // the test counts events.
        DeliverInputEvents();
        s_NativeEvents.clear();
        BuildScancodeTable();
    }
    void TearDown() override
    {
        // Unhooked first, so that nothing the base teardown does can reach the recorder.
        SetInputEventReceiverProvider(nullptr);
        PlatformInputTest::TearDown();
    }
    // Drains SDL's queue through the pump and hands the native events over.
    void Pump()
    {
        DrainPlatformEvents();
        DeliverInputEvents();
    }
};
}

// F13 maps to 0 and its events are still sent. That differs from the legacy path, where a key
// without a code and without text makes no event.
TEST_F(NativeBackEndTest, KeysCarryTheirScancodeTableCodes)
{
    const struct
    {
        SDL_Scancode scancode;
        int32_t keyCode;
    } keys[] = {{SDL_SCANCODE_RALT, 307}, {SDL_SCANCODE_LALT, 308}, {SDL_SCANCODE_F13, 0}, {SDL_SCANCODE_PAUSE, 318}, {SDL_SCANCODE_A, 97},
        {SDL_SCANCODE_0, 48}, {SDL_SCANCODE_RIGHT, 275}, {SDL_SCANCODE_KP_0, 256}, {SDL_SCANCODE_MODE, 313}};
    for (const auto& key : keys)
    {
        s_NativeEvents.clear();
        Push(Scancode(SDL_KEYDOWN, key.scancode));
        // A second press without a release arrives as another press; the native path does not
        // filter it.
        Push(Scancode(SDL_KEYDOWN, key.scancode));
        Push(Scancode(SDL_KEYUP, key.scancode));
        Pump();
        ASSERT_EQ(3u, s_NativeEvents.size()) << key.scancode;
        EXPECT_EQ("KEYD", s_NativeEvents[0].type);
        EXPECT_EQ("KEYD", s_NativeEvents[1].type);
        EXPECT_EQ("KEYU", s_NativeEvents[2].type);
        for (const NativeEvent& event : s_NativeEvents)
        {
            EXPECT_EQ(24u, event.size);
            EXPECT_EQ(key.keyCode, event.Word(20)) << key.scancode;
        }
    }
}

TEST_F(NativeBackEndTest, TextEventsCarryTheirFirstCharacter)
{
    const struct
    {
        const char* text;
        int32_t character;
    } texts[] = {{"\xc3\xa9", 233}, {"ab", 97}, {"\xe2\x82\xac!", 0x20AC}, {"\xff", 0}, {"a\xff", 97}};
    for (const auto& text : texts)
    {
        s_NativeEvents.clear();
        Push(Text(text.text));
        Pump();
        ASSERT_EQ(1u, s_NativeEvents.size()) << text.text;
        EXPECT_EQ("TEXT", s_NativeEvents[0].type);
        EXPECT_EQ(text.character, s_NativeEvents[0].Word(20)) << text.text;
    }
}

TEST_F(NativeBackEndTest, MouseButtonsClicksWheelsAndPointerMoves)
{
    Push(Clicks(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 1));
    Push(Clicks(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 1));
    Push(Clicks(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 2));
    Push(Clicks(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 2));
    Push(Clicks(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_X1, 1));
    Push(Clicks(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_X2, 1));
    Push(Wheel(1, -1));
    Push(Motion(0, 0, 3, 5));
    Push(Motion(200, 150, -2, 0));
    Pump();
    // Six button events, two for the wheel because each axis that moved gets its own, and two
    // pointer moves.
    ASSERT_EQ(10u, s_NativeEvents.size());
    const struct
    {
        const char* type;
        int32_t a, b;
    } expected[] = {{"GENR", 0, 1}, {"GENR", 0, 0}, {"CLIK", 0, 2}, {"CLIK", 0, 2}, {"GENR", 6, 1}, {"GENR", 7, 1}, {"GENR", 3, 1}, {"GENR", 4, -1}};
    for (size_t i = 0; i < 8; ++i)
    {
        const NativeEvent& event = s_NativeEvents[i];
        EXPECT_EQ(expected[i].type, event.type) << i;
        if (event.type == "GENR")
        {
            EXPECT_EQ(36u, event.size);
            EXPECT_EQ(expected[i].a, event.Word(20)) << i;
            EXPECT_EQ(expected[i].b, event.Word(24)) << i;
            // The value is present twice, as an integer at 24 and as a double at 28, and both must
            // agree.
            EXPECT_EQ(double(expected[i].b), event.Double(28)) << i;
        }
        else
        {
            EXPECT_EQ(32u, event.size);
            // The byte at 20 tells a press from a release; event 2 is the press of the double
            // click and event 3 its release.
            EXPECT_EQ(i == 2 ? 1 : 0, event.bytes[20]) << i;
            EXPECT_EQ(expected[i].a, event.Word(24)) << i;
            EXPECT_EQ(expected[i].b, event.Word(28)) << i;
        }
    }
    // The window's top-left corner is (0, screen height); deltas are SDL's, y down.
    const NativeEvent& corner = s_NativeEvents[8];
    EXPECT_EQ("PTRM", corner.type);
    EXPECT_EQ(80u, corner.size);
    EXPECT_EQ(0.0f, corner.Float(24));
    EXPECT_EQ(300.0f, corner.Float(28));
    EXPECT_EQ(3.0f, corner.Float(36));
    EXPECT_EQ(5.0f, corner.Float(40));
    EXPECT_EQ(screen->GetMonitor(), corner.Word(76));
    const NativeEvent& inside = s_NativeEvents[9];
    EXPECT_EQ(100.0f, inside.Float(24));
    // The position is converted as for the input manager: 300 - 150 / 2 = 225 from the bottom.
    EXPECT_EQ(225.0f, inside.Float(28));
    EXPECT_EQ(-2.0f, inside.Float(36));
    // Mouse events carry the mouse's announced id: 0 when none was announced in this process, else
    // the latest (an earlier test of the same program may have announced one).
    for (const NativeEvent& event : s_NativeEvents)
        EXPECT_EQ(GetMouseDeviceId(), event.deviceId);
}

TEST_F(NativeBackEndTest, MouseAndKeyboardEventsCarryTheAnnouncedIds)
{
    ReportMouseDevice();
    ReportKeyboardDevice();
    Push(Scancode(SDL_KEYDOWN, SDL_SCANCODE_B));
    // Only y moves, so the wheel makes one native event. With the key press that makes two, and
    // the announcements above add none.
    Push(Wheel(0, 2));
    Pump();
    ASSERT_EQ(2u, s_NativeEvents.size());
    EXPECT_EQ(GetKeyboardDeviceId(), s_NativeEvents[0].deviceId);
    EXPECT_EQ(GetMouseDeviceId(), s_NativeEvents[1].deviceId);
    // If the two ids were equal, the checks above could not tell a swapped pair.
    EXPECT_NE(GetMouseDeviceId(), GetKeyboardDeviceId());
    EXPECT_EQ(98, s_NativeEvents[0].Word(20));
}
