// The drain of SDL's event queue into the input manager, the GUI event queue, the focus, pause and
// quit logic, and the player loop's input slots.
#include "Runtime/Player/PlatformInput.h"

#include "Runtime/Input/InputDeviceDescriptor.h"

#include "Runtime/Input/GUIEventManager.h"
#include "Runtime/Input/InputEvent.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/InputQuitState.h"
#include "Runtime/Input/KeyNames.h"
#include "Runtime/Logging/LogOutput.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Player/GameControllers.h"
#include "Runtime/Player/MainLoop.h"
#include "Runtime/Player/NativeInputBackend.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/SDLPlatform.h"
#include "Runtime/Player/ScreenManagerLinux.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/Utilities/UnicodeConversion.h"

#include <cstring>

namespace
{
// Moves SDL's queued events into the engine. DrainPlatformEvents polls them one at a time and
// ProcessEvent picks a handler by type; the handlers set key states on the input manager, gather
// mouse motion and scrolling in s_State, and queue GUI events, after which the event may also go
// to the native back end. EndPlatformEventDrain then hands the gathered mouse values to the input
// manager and clears the motion and scroll sums. The player loop slots at the end of the chain
// process that input, clear leftovers and release keys when a text field takes focus.
PlatformInputState s_State;
// The text-field flag as the frame found it before the immediate-mode GUI ran.
bool s_TextFieldInputBeforeGUI = false;

constexpr int32_t kBackspaceKeyCode = 8;
constexpr int32_t kLineFeedKeyCode = 10;
constexpr int32_t kReturnKeyCode = 13;
constexpr int32_t kLastMouseButton = 6;

// SDL's events are copied into blocks of the per-thread temporary allocator.
PlatformEvent* AllocateEventBuffer()
{
    static_assert(kDefaultMemoryAlignment == 16, "event blocks are 16-byte aligned");
    return static_cast<PlatformEvent*>(KAVRI_MALLOC(kMemTempAlloc, sizeof(PlatformEvent)));
}

void FreeEventBuffer(PlatformEvent* buffer)
{
    KAVRI_FREE(kMemTempAlloc, buffer);
}

InputManager* LegacyInputManager()
{
    // Null both when the old input path is switched off and when there is no manager, so one null
    // test in a handler covers both cases.
    return s_State.legacyInputEnabled ? GetInputManagerOrNull() : nullptr;
}

void QueueGUIEvent(const InputEvent& event)
{
    if (GUIEventManager* queue = GetGUIEventManager())
        queue->QueueEvent(event);
}

uint32_t ModifiersOf(uint16_t sdlModifiers)
{
    uint32_t modifiers = 0;
    if (IsShiftModifier(sdlModifiers))
        modifiers |= kModifierShift;
    if (IsControlModifier(sdlModifiers))
        modifiers |= kModifierControl;
    if (IsCapsLockModifier(sdlModifiers))
        modifiers |= kModifierCapsLock;
    if (IsAltModifier(sdlModifiers))
        modifiers |= kModifierAlt;
    if (IsCommandModifier(sdlModifiers))
        modifiers |= kModifierCommand;
    return modifiers;
}

float ScreenHeight()
{
    // Used to turn y between an origin at the top and one at the bottom. Without a screen manager
    // it is 0, so a flipped y is just negated.
    ScreenManager* screen = GetScreenManager();
    return screen != nullptr ? float(screen->GetHeight()) : 0.0f;
}

// A window position (pixels, origin top left) in rendering pixels.
Vector2f ScaleWindowToScreen(float x, float y)
{
    ScreenManagerLinux* screen = GetScreenManagerLinux();
    return screen != nullptr ? screen->WindowToRenderPosition(Vector2f(x, y)) : Vector2f(x, y);
}

// SDL gives finger positions and motions as fractions of the window: in window pixels they are
// whole numbers, or every touch would land in a corner.
Vector2f FingerToWindowPixels(float x, float y)
{
    ScreenManagerLinux* screen = GetScreenManagerLinux();
    const float width = screen != nullptr ? float(screen->GetWindowWidth()) : 0.0f;
    const float height = screen != nullptr ? float(screen->GetWindowHeight()) : 0.0f;
    // Half of a 1920 pixel wide window gives 960. The cast cuts towards zero, so a motion of
    // 0.0004 (0.768 pixels) becomes 0. Without a screen manager the result is 0, 0.
    return Vector2f(float(int32_t(x * width)), float(int32_t(y * height)));
}

// A press with the text it typed, when SDL queued one right behind it.
void HandleKey(const PlatformEvent& event, bool down, const PlatformEvent* text)
{
    const int32_t keyCode = SDLKeyToKeyCodeFromEvent(event);
    uint32_t character = uint32_t(SDLKeyToCharacterFromEvent(event));
    // Kept beyond this call: mouse, wheel and finger events carry the modifiers of the latest key
    // event.
    s_State.currentModifiers = ModifiersOf(GetKeyModifiers(event));
    InputManager* manager = LegacyInputManager();
    if (down)
    {
        // The text is the press's character and is not handled a second time.
        if (text != nullptr)
        {
            const char* typed = GetTextInputText(*text);
            const size_t length = std::strlen(typed);
            // The whole text goes to inputString, while the GUI event below carries only its first
            // character.
            if (manager != nullptr && length != 0)
                manager->inputString.Append(typed, length);
            uint32_t codePoints[4] = {};
            int count = 0;
            // Four bytes hold any single UTF-8 character, and four bytes can give no more than
            // four code points, so the array is large enough. A second character cut in half does
            // no harm, as only codePoints[0] is used.
            ConvertUTF8ToUTF32(typed, int(length < 4 ? length : 4), codePoints, &count);
            character = count > 0 ? codePoints[0] : 0;
        }
        else if (manager != nullptr && (keyCode == kBackspaceKeyCode || keyCode == kLineFeedKeyCode || keyCode == kReturnKeyCode))
        {
            // Backspace, line feed and return are added as control characters when the press came
            // without a text, so readers of inputString still see them.
            manager->inputString.push_back(char(keyCode));
        }
    }
    // While a text field has the focus and eats keys, presses and releases are both withheld. A
    // key held at that moment would miss its release, which is why
    // ResetInputAxesOnTextFieldFocusSlot resets the keys when the field takes over.
    if (manager != nullptr && keyCode != 0 && !(manager->eatKeyPressOnTextFieldFocus && manager->textFieldInput))
        manager->SetKeyState(keyCode, down);
    const Vector2f position = s_State.mousePosition;
    const InputEvent key = InputEvent::Key(down ? kKeyDown : kKeyUp, keyCode, character, s_State.currentModifiers, position);
    // A key with neither a code nor a character has nothing to tell the GUI and is dropped.
    if (keyCode != 0 || key.character != 0)
        QueueGUIEvent(key);
}

// A motion to the window position by the relative motion, as the mouse and fingers move.
void HandleMotion(float windowX, float windowY, float relativeX, float relativeY, int32_t type, int32_t button, uint32_t timestamp)
{
    const Vector2f screen = ScaleWindowToScreen(windowX, windowY);
    // The stored position counts y from the bottom, while GUI mouse events count from the top. At
    // a height of 1080, a screen y of 100 is stored as 980. It is stored before the test below, so
    // it stays current when no event is queued.
    s_State.mousePosition = Vector2f(screen.x, ScreenHeight() - screen.y);
    s_State.mouseDelta.x += relativeX;
    // The sign turns along with the axis: a motion of 5 pixels downwards adds -5.
    s_State.mouseDelta.y -= relativeY;
    if (int32_t(s_State.mouseDelta.x) == 0 && int32_t(s_State.mouseDelta.y) == 0)
        return;
    QueueGUIEvent(InputEvent::Mouse(type, screen, button, s_State.currentModifiers, timestamp));
}

void HandleMouseMotion(const PlatformEvent& event)
{
    const uint32_t buttons = GetMouseMotionButtonState(event);
    const bool dragging = (buttons & (kPlatformMouseMaskLeft | kPlatformMouseMaskMiddle | kPlatformMouseMaskRight)) != 0;
    // Left alone gives 0, right 1, middle 2, and right with middle 3. Other buttons do not make a
    // drag, so a motion with only those held is a plain move.
    const int32_t button = ((buttons & kPlatformMouseMaskRight) != 0 ? 1 : 0) + ((buttons & kPlatformMouseMaskMiddle) != 0 ? 2 : 0);
    HandleMotion(float(GetMouseMotionX(event)), float(GetMouseMotionY(event)), float(GetMouseMotionRelativeX(event)),
        float(GetMouseMotionRelativeY(event)), dragging ? kMouseDrag : kMouseMove, button, GetEventTimestamp(event));
}

void HandleMouseButton(const PlatformEvent& event, bool down)
{
    const int32_t sdlButton = GetMouseButtonNumber(event);
    // Left becomes 0 and right becomes 1; every other button keeps SDL's number, so the middle
    // button stays 2.
    const int32_t button = sdlButton == kPlatformMouseButtonLeft ? 0 : (sdlButton == kPlatformMouseButtonRight ? 1 : sdlButton);
    // Mouse buttons past 6 have no key code: theirs would be the joystick buttons' codes.
    if (InputManager* manager = LegacyInputManager(); manager != nullptr && button <= kLastMouseButton)
        manager->SetKeyState(kKeyCodeMouse0 + button, down);
    // Undoes the flip made in HandleMotion: 1080 - 980 gives 100 again. The position is that of
    // the last motion, not one read from this event.
    const Vector2f position(s_State.mousePosition.x, ScreenHeight() - s_State.mousePosition.y);
    QueueGUIEvent(InputEvent::Mouse(down ? kMouseDown : kMouseUp, position, button, s_State.currentModifiers, GetEventTimestamp(event)));
}

void HandleMouseWheel(const PlatformEvent& event)
{
    const int32_t x = GetMouseWheelX(event);
    const int32_t y = GetMouseWheelY(event);
    if (x == 0 && y == 0)
        return;
    // Each wheel step counts half, so two steps within one drain add up to 1.0.
    s_State.scrollDelta.x += 0.5f * float(x);
    s_State.scrollDelta.y += 0.5f * float(y);
    QueueGUIEvent(InputEvent::Scroll(s_State.scrollDelta, s_State.mousePosition, s_State.currentModifiers));
}

void HandleFingerPress(const PlatformEvent& event, bool down)
{
    const Vector2f window = FingerToWindowPixels(GetFingerX(event), GetFingerY(event));
    const Vector2f screen = ScaleWindowToScreen(window.x, window.y);
    // A finger acts as the left mouse button, in the key state as well as in the GUI event, so
    // code that knows only the mouse also works by touch.
    if (InputManager* manager = LegacyInputManager())
        manager->SetKeyState(kKeyCodeMouse0, down);
    QueueGUIEvent(InputEvent::Mouse(down ? kMouseDown : kMouseUp, screen, 0, s_State.currentModifiers, GetEventTimestamp(event)));
}

void HandleFingerMotion(const PlatformEvent& event)
{
    const Vector2f window = FingerToWindowPixels(GetFingerX(event), GetFingerY(event));
    const Vector2f motion = FingerToWindowPixels(GetFingerDeltaX(event), GetFingerDeltaY(event));
    // Reported as a drag with button 0 throughout, since a finger that moves is also pressing.
    HandleMotion(window.x, window.y, motion.x, motion.y, kMouseDrag, 0, GetEventTimestamp(event));
}

void HandleWindowEvent(const PlatformEvent& event)
{
    ScreenManagerLinux* screen = GetScreenManagerLinux();
    switch (GetWindowEventKind(event))
    {
    case kPlatformWindowEventMoved:
        // The window may have been moved to another display, so the monitor is looked up again
        // from SDL's display index.
        if (screen != nullptr && screen->GetWindow() != nullptr)
            screen->SetMonitor(GetWindowDisplayIndex(screen->GetWindow()));
        break;
    case kPlatformWindowEventResized:
    // SDL reports size changes of its own making (full screen) only as this one; a size already
    // taken is ignored by the screen manager.
    case kPlatformWindowEventSizeChanged:
        if (screen != nullptr)
            screen->OnWindowSizeChanged(GetWindowEventData1(event), GetWindowEventData2(event));
        break;
    case kPlatformWindowEventFocusGained:
        SetPlayerFocus(true);
        if (screen != nullptr)
        {
            // This is how a pause set on focus loss ends. It works only because
            // DrainPlatformEvents lets window events through while the player is paused.
            SetPlayerPause(kPlayerRunning, true);
            screen->SetIsFocused(true);
        }
        break;
    case kPlatformWindowEventFocusLost:
        SetPlayerFocus(false);
        if (screen != nullptr)
        {
            screen->SetIsFocused(false);
            // A player allowed to run in the background loses focus but keeps running.
            if (!GetRunInBackground())
                SetPlayerPause(kPlayerPausing, true);
        }
        break;
    case kPlatformWindowEventClose:
        RequestInputQuit();
        break;
    default:
        break;
    }
}

void InputManagerUpdateSlot()
{
    InputManager* manager = GetInputManagerOrNull();
    TimeManager* time = GetTimeManagerIfPresent();
    // In a frame that does not play, the gathered input is left unprocessed. Without a time
    // manager the step is 0 seconds.
    if (manager != nullptr && IsPlayingThisFrame())
        manager->ProcessInput(time != nullptr ? time->GetDeltaTime() : 0.0f);
}

void RememberTextFieldInputSlot()
{
    InputManager* manager = GetInputManagerOrNull();
    // Has to run before the GUI code of the frame, as ResetInputAxesOnTextFieldFocusSlot compares
    // the flag against this value afterwards.
    s_TextFieldInputBeforeGUI = manager != nullptr && manager->textFieldInput;
}

void InputEndFrameSlot()
{
    if (InputManager* manager = GetInputManagerOrNull())
        manager->InputEndFrame();
}

void ClearGUIEventsSlot()
{
    if (GUIEventManager* queue = GetGUIEventManager())
        queue->Clear();
}

// A text field that took the keyboard this frame starts from released keys.
void ResetInputAxesOnTextFieldFocusSlot()
{
    InputManager* manager = GetInputManagerOrNull();
    // Only the change from unfocused to focused resets. Testing textFieldInput alone would reset
    // the axes in every frame the field stays focused.
    if (manager != nullptr && manager->textFieldInput && !s_TextFieldInputBeforeGUI)
        manager->ResetInputAxes();
}

void ForwardToNativeBackEnd(const PlatformEvent& event)
{
    switch (GetEventType(event))
    {
    case kPlatformEventKeyDown:
    case kPlatformEventKeyUp:
        OnNativeKeyEvent(event);
        break;
    case kPlatformEventTextInput:
        OnNativeTextInput(event);
        break;
    case kPlatformEventMouseButtonDown:
    case kPlatformEventMouseButtonUp:
        OnNativeMouseButton(event);
        break;
    case kPlatformEventMouseMotion:
        OnNativeMouseMotion(event);
        break;
    case kPlatformEventMouseWheel:
        OnNativeMouseWheel(event);
        break;
    case kPlatformEventControllerAxisMotion:
        OnNativeGamepadAxis(event);
        break;
    case kPlatformEventControllerButtonDown:
    case kPlatformEventControllerButtonUp:
        OnNativeGamepadButton(event);
        break;
    case kPlatformEventControllerDeviceRemoved:
        OnNativeGamepadRemoved(event);
        break;
    // Finger, window and quit events end here, as does a newly added controller, which
    // ProcessEvent reports itself.
    default:
        break;
    }
}
}

PlatformInputState& GetPlatformInputState()
{
    return s_State;
}

namespace
{
void ProcessEvent(const PlatformEvent& event, const PlatformEvent* text)
{
    // Leaving a case with break lets the event go on to the native back end below; return keeps it
    // from there.
    switch (GetEventType(event))
    {
    case kPlatformEventQuit:
        RequestInputQuit();
        break;
    case kPlatformEventWindow:
        HandleWindowEvent(event);
        break;
    case kPlatformEventKeyDown:
        HandleKey(event, true, text);
        break;
    case kPlatformEventKeyUp:
        // A release never carries a text; only a press can have one queued behind it.
        HandleKey(event, false, nullptr);
        break;
    case kPlatformEventMouseMotion:
        HandleMouseMotion(event);
        break;
    case kPlatformEventMouseButtonDown:
        HandleMouseButton(event, true);
        break;
    case kPlatformEventMouseButtonUp:
        HandleMouseButton(event, false);
        break;
    case kPlatformEventMouseWheel:
        HandleMouseWheel(event);
        break;
    // A text no press took for itself: only the native back end reads it.
    case kPlatformEventTextInput:
        break;
    case kPlatformEventFingerDown:
        HandleFingerPress(event, true);
        break;
    case kPlatformEventFingerUp:
        HandleFingerPress(event, false);
        break;
    case kPlatformEventFingerMotion:
        HandleFingerMotion(event);
        break;
    case kPlatformEventControllerAxisMotion:
        if (s_State.legacyInputEnabled)
            OnControllerAxis(event);
        break;
    case kPlatformEventControllerButtonDown:
    case kPlatformEventControllerButtonUp:
        if (s_State.legacyInputEnabled)
            OnControllerButton(event, GetEventType(event) == kPlatformEventControllerButtonDown);
        break;
    case kPlatformEventControllerDeviceAdded:
        if (s_State.legacyInputEnabled)
            OnControllerAdded(event);
        if (s_State.nativeBackEndEnabled)
            OnGamepadAdded(event);
        // OnGamepadAdded has already told the native side, so the forwarding below is skipped.
        return;
    case kPlatformEventControllerDeviceRemoved:
        if (s_State.legacyInputEnabled)
            OnControllerRemoved(event);
        break;
    default:
        return;
    }
    // The native back end takes the controller events it registered, and the keyboard, text and
    // mouse events for the devices it announced.
    if (s_State.nativeBackEndEnabled)
    {
        ForwardToNativeBackEnd(event);
    }
}

}

void ProcessPlatformEvent(const PlatformEvent& event)
{
    // Handles one event on its own, without the pause test of the drain. Motion and scrolling stay
    // in s_State until EndPlatformEventDrain is called.
    if (GetEventType(event) != kPlatformEventKeyDown)
    {
        ProcessEvent(event, nullptr);
        return;
    }
    PlatformEvent* text = AllocateEventBuffer();
    // If no block could be had, the press is still handled, just without its text.
    const bool typed = text != nullptr && TakeTextInputEvent(*text);
    ProcessEvent(event, typed ? text : nullptr);
    FreeEventBuffer(text);
}

void EndPlatformEventDrain()
{
    if (s_State.legacyInputEnabled)
    {
        if (InputManager* manager = GetInputManagerOrNull())
        {
            manager->mouseDelta = s_State.mouseDelta;
            manager->mouseScrollDelta = s_State.scrollDelta;
            manager->mousePosition = s_State.mousePosition;
            ApplyPendingJoystickButtons();
        }
    }
    // Cleared even when the old input path is off, because the handlers gather motion either way.
    // mousePosition stays, as it is a place and not a sum.
    s_State.mouseDelta = Vector2f::zero;
    s_State.scrollDelta = Vector2f::zero;
}

void DrainPlatformEvents()
{
    PlatformEvent* event = AllocateEventBuffer();
    PlatformEvent* next = AllocateEventBuffer();
    // A press looks at the event after it for its text: polled here, it is handled in its turn
    // when it is no text, as taking it from the queue would.
    bool haveNext = false;
    // The event held in next comes before a new poll, which keeps the queue's order. For press A,
    // press B, text "b": A finds B behind it and is handled without text, then B takes its turn
    // and finds "b".
    while (event != nullptr && next != nullptr && (haveNext || PollEvent(*event)))
    {
        if (haveNext)
        {
            // Only the pointers change places, so no event is copied and the old block is free for
            // the next look ahead.
            PlatformEvent* swap = event;
            event = next;
            next = swap;
            haveNext = false;
        }
        // While paused, input is consumed and lost; the window still answers.
        if (GetPlayerState() == kPlayerPaused && GetEventType(*event) != kPlatformEventWindow)
            continue;
        const PlatformEvent* text = nullptr;
        if (GetEventType(*event) == kPlatformEventKeyDown)
        {
            haveNext = PollEvent(*next);
            if (haveNext && GetEventType(*next) == kPlatformEventTextInput)
            {
                text = next;
                // Marks the text as used up, so it gets no turn of its own. Its block stays intact
                // until ProcessEvent has read it.
                haveNext = false;
            }
        }
        ProcessEvent(*event, text);
    }
    // The two names may have traded blocks, but they still point to different ones, so each block
    // is freed once.
    FreeEventBuffer(next);
    FreeEventBuffer(event);
    // Runs even when no event was polled; the input manager then gets zero deltas instead of last
    // frame's.
    EndPlatformEventDrain();
}

void InitializePlatformInput()
{
    InitializeInput();
    if (const PlayerSettings* settings = GetPlayerSettingsIfPresent())
    {
        // The native back end announces its mouse and keyboard devices once they exist.
        if (settings->enableNativePlatformBackendsForNewInputSystem)
        {
            s_State.nativeBackEndEnabled = true;
            // The mouse first, so that a fresh module numbers it 1 and the keyboard 2.
            ReportMouseDevice();
            ReportKeyboardDevice();
        }
        // Independent of the setting above: with the native back end on and this one off, events
        // go down both paths.
        if (settings->disableOldInputManagerSupport)
        {
            PrintConsole("Disable old input system\n");
            s_State.legacyInputEnabled = false;
            return;
        }
    }
    s_State.mouseDelta = Vector2f::zero;
    s_State.mousePosition = Vector2f::zero;
    s_State.scrollDelta = Vector2f::zero;
}

void ShutdownPlatformInput()
{
    ShutdownNativeKeyboard();
    ShutdownNativeMouse();
    ShutdownInput();
}

void ResetInputAxes()
{
    // Motion gathered so far would otherwise reach the input manager at the end of the drain,
    // after the reset. The position and the scroll sum are kept.
    s_State.mouseDelta = Vector2f::zero;
    if (InputManager* manager = LegacyInputManager())
        manager->ResetInputAxes();
}

void RegisterInputPlayerLoopSlots()
{
    // Registration only fills the slots; the order in which they run is decided by the player
    // loop, not by the order of these lines.
    PlayerLoopSlot(kPlayerLoopInputManagerUpdate) = InputManagerUpdateSlot;
    PlayerLoopSlot(kPlayerLoopRememberInputResetRequest) = RememberTextFieldInputSlot;
    PlayerLoopSlot(kPlayerLoopInputManagerEndOfFrame) = InputEndFrameSlot;
    PlayerLoopSlot(kPlayerLoopInputEndOfFrameCleanup) = ClearGUIEventsSlot;
    PlayerLoopSlot(kPlayerLoopResetInputAxes) = ResetInputAxesOnTextFieldFocusSlot;
}

void ResetPlatformInputForTests()
{
    // Puts back every flag and value the handlers depend on, with the old input path on and the
    // native one off, so tests do not inherit each other's state.
    s_State.legacyInputEnabled = true;
    s_State.nativeBackEndEnabled = false;
    s_State.currentModifiers = 0;
    s_State.mousePosition = Vector2f::zero;
    s_State.mouseDelta = Vector2f::zero;
    s_State.scrollDelta = Vector2f::zero;
    s_State.pendingJoystickButtons.clear();
    s_State.openControllers.clear();
    s_TextFieldInputBeforeGUI = false;
}
