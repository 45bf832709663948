// The bindable input items, the capture window and the stored bindings.
#include "Runtime/Player/InputBindingOverrides.h"

#include "Runtime/Input/GameControllerMapping.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/KeyNames.h"
#include "Runtime/Logging/LogOutput.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Player/ConfigurationDialogInterface.h"
#include "Runtime/Player/GameControllers.h"
#include "Runtime/Player/SDLPlatform.h"
#include "Runtime/Settings/PlayerPrefs.h"
#include "Runtime/Utilities/Format.h"

#include <cstdio>
#include <cstring>

namespace
{
// The axis name is appended straight to these prefixes. The key prefixes end without a space and
// the joystick ones with one, giving "__Input Key PosHorizontal" but "__Input Joystick Axis
// Steer". A changed spelling would leave bindings already stored unread.
const char* const kKeyPositiveKey = "__Input Key Pos";
const char* const kKeyNegativeKey = "__Input Key Neg";
const char* const kKeyAltPositiveKey = "__Input Key Alt Pos";
const char* const kKeyAltNegativeKey = "__Input Key Alt Neg";
const char* const kJoystickNumberKey = "__Input Joystick Number ";
const char* const kJoystickAxisKey = "__Input Joystick Axis ";

// Stick and trigger values past half travel count as a deliberate move.
constexpr int kAxisCaptureThreshold = 16384;
constexpr int kCaptureWindowWidth = 640;
constexpr int kCaptureWindowHeight = 480;
// SDL numbers the mouse buttons from 1 (left) and 3 (right).
constexpr uint8_t kSDLMouseButtonLeft = 1;
constexpr uint8_t kSDLMouseButtonRight = 3;
// Compared with the engine key code after conversion, not with the raw SDL key.
constexpr int32_t kEscapeKeyCode = 27;

// Kinds left out here, kKeepPolling and kControllerAdded, keep the capture loop running.
bool EndsCapture(InputCaptureResult::Kind kind)
{
    return kind == InputCaptureResult::kQuit || kind == InputCaptureResult::kCancel || kind == InputCaptureResult::kKeyBinding
        || kind == InputCaptureResult::kJoystickBinding;
}

// Axes of other types, such as mouse movement, take up no item number, so item numbers and axis
// indices differ as soon as one of them is in the list.
bool IsBindable(const InputAxis& axis)
{
    return axis.type == kInputAxisKeyOrMouseButton || axis.type == kInputAxisJoystickAxis;
}

// The buffer must hold KAVRI_DIALOG_TEXT_CAPACITY characters; a longer text is cut and still
// terminated. Passing the text through "%s" keeps a percent sign in an axis name from being read
// as a format.
void CopyItemText(char* buffer, const EngineString& text)
{
    std::snprintf(buffer, KAVRI_DIALOG_TEXT_CAPACITY, "%s", text.c_str());
}

// Pairs a preference prefix with the axis member it belongs to, so storing and loading walk the
// same table and cannot disagree about which key fills which slot.
struct KeySlot
{
    const char* preferenceKey;
    int32_t InputAxis::*button;
};
const KeySlot kKeySlots[] = {
    {kKeyPositiveKey, &InputAxis::positiveButton},
    {kKeyNegativeKey, &InputAxis::negativeButton},
    {kKeyAltPositiveKey, &InputAxis::altPositiveButton},
    {kKeyAltNegativeKey, &InputAxis::altNegativeButton},
};

// Writes the four slots together even when one changed. They are stored as key names, which
// LoadInputBindingOverrides turns back into codes.
void StoreKeyBindings(const InputAxis& axis)
{
    for (const KeySlot& slot : kKeySlots)
        PlayerPrefs::SetString(slot.preferenceKey + axis.m_Name, KeyCodeToKeyName(axis.*slot.button));
}

void StoreJoystickBinding(const InputAxis& axis)
{
    PlayerPrefs::SetString(kJoystickNumberKey + axis.m_Name, IntToString(axis.joyNum));
    PlayerPrefs::SetString(kJoystickAxisKey + axis.m_Name, IntToString(axis.axis));
}

// A missing key reads as an empty text. That, or a text that is not a number, leaves value as it
// was, so the project's own setting stays in force.
void LoadStoredNumber(const EngineString& key, int32_t& value)
{
    const EngineString text = PlayerPrefs::GetString(key, EngineString());
    if (!text.empty() && IsNumeric(text))
        value = StringToInt(text.c_str());
}

// Events already waiting when the window opens were not meant for it.
void DiscardPendingInput()
{
    // Pumping first moves input still held by the system into the queue, where the flushes can
    // reach it. Quit events are not flushed, so one already waiting still ends the capture.
    PumpEvents();
    FlushEvent(kPlatformEventKeyDown);
    FlushEvent(kPlatformEventMouseButtonDown);
    FlushEvent(kPlatformEventControllerButtonDown);
    FlushEvent(kPlatformEventControllerAxisMotion);
}
}

// Counts items while walking the axes. With Horizontal (has a negative key), Mouse X, Jump (no
// negative key) and a joystick axis Steer, items 0 and 1 are Horizontal, 2 is Jump and 3 is Steer.
// The result points into the manager's own array, so it must not be kept across a change to that
// array.
InputAxis* FindBindingRowAxis(int32_t item, bool& negative)
{
    // Set before the early return, so callers can rely on it when the result is null.
    negative = false;
    InputManager* manager = GetInputManagerOrNull();
    if (manager == nullptr || item < 0)
        return nullptr;
    int32_t index = 0;
    for (InputAxis& axis : manager->GetAxes())
    {
        if (!IsBindable(axis))
            continue;
        if (index++ == item)
            return &axis;
        // The main negative key alone decides whether a negative item exists; the alternative one
        // is not looked at.
        if (axis.negativeButton == 0)
            continue;
        if (index++ == item)
        {
            negative = true;
            return &axis;
        }
    }
    return nullptr;
}

// Each buffer needs the full KAVRI_DIALOG_TEXT_CAPACITY, since CopyItemText is given no other
// size.
void ZovoziVavodireGetBindingRow(int32_t item, char* name, char* primary, char* alternative)
{
    bool negative = false;
    const InputAxis* axis = FindBindingRowAxis(item, negative);
    if (axis == nullptr)
    {
        name[0] = primary[0] = alternative[0] = '\0';
        return;
    }
    CopyItemText(name, GetAxisDisplayName(*axis, negative));
    // A joystick axis shows its joystick and axis numbers as the primary text, while its
    // alternative text still comes from the key slots.
    if (axis->type == kInputAxisJoystickAxis)
        CopyItemText(primary, JoystickAxisName(axis->joyNum, axis->axis));
    else
        CopyItemText(primary, KeyCodeDisplayName(negative ? axis->negativeButton : axis->positiveButton));
    CopyItemText(alternative, KeyCodeDisplayName(negative ? axis->altNegativeButton : axis->altPositiveButton));
}

// Keeps no state: the answer depends on the event and the mode alone. Number fields that do not
// belong to the returned kind stay 0 and carry no meaning.
InputCaptureResult ClassifyInputCaptureEvent(const PlatformEvent& event, bool joystickMode)
{
    InputCaptureResult result = {InputCaptureResult::kKeepPolling, 0, 0, 0};
    switch (GetEventType(event))
    {
    case kPlatformEventQuit:
        result.kind = InputCaptureResult::kQuit;
        break;
    case kPlatformEventKeyDown:
        // The joystick prompt offers Escape as the way out; other keys are not taken there.
        if (joystickMode && SDLKeyToKeyCodeFromEvent(event) == kEscapeKeyCode)
            result.kind = InputCaptureResult::kCancel;
        else if (!joystickMode)
        {
            result.kind = InputCaptureResult::kKeyBinding;
            result.keyCode = SDLKeyToKeyCodeFromEvent(event);
        }
        break;
    case kPlatformEventMouseButtonDown:
        if (!joystickMode)
        {
            // SDL counts left, middle, right as 1, 2, 3, while the engine puts right directly
            // after left. With kKeyCodeMouse0 at 323, left gives 323, right 324, middle 325 and
            // button 5 gives 328.
            const uint8_t button = GetMouseButtonNumber(event);
            result.kind = InputCaptureResult::kKeyBinding;
            if (button == kSDLMouseButtonLeft)
                result.keyCode = kKeyCodeMouse0;
            else if (button == kSDLMouseButtonRight)
                result.keyCode = kKeyCodeMouse0 + 1;
            else
                result.keyCode = kKeyCodeMouse0 + button;
        }
        break;
    case kPlatformEventControllerAxisMotion:
    {
        const int value = GetControllerAxisValue(event);
        // The two limits differ by one: 16384 binds and 16383 does not, while on the other side
        // -16385 binds and -16384 does not.
        if (joystickMode && (value < -kAxisCaptureThreshold || value > kAxisCaptureThreshold - 1))
        {
            result.kind = InputCaptureResult::kJoystickBinding;
            result.axis = ControllerAxisToJoystickAxis(GetControllerAxisIndex(event));
            // Joystick numbers start at 1 here, so device 0 is stored as joystick 1.
            result.joystick = GetEventDeviceId(event) + 1;
        }
        break;
    }
    case kPlatformEventControllerButtonDown:
    {
        const int32_t button = GetControllerButtonIndex(event);
        if (IsControllerDpadButton(button))
        {
            // The d-pad arrives as buttons but is bound as an axis: left becomes axis 6 and up
            // axis 7. In key mode it is ignored.
            if (joystickMode)
            {
                result.kind = InputCaptureResult::kJoystickBinding;
                result.axis = ControllerAxisToJoystickAxis(button);
                result.joystick = GetEventDeviceId(event) + 1;
            }
        }
        else if (!joystickMode)
        {
            result.kind = InputCaptureResult::kKeyBinding;
            result.keyCode = kKeyCodeJoystickButton0 + ControllerButtonToJoystickButton(button);
        }
        break;
    }
    case kPlatformEventControllerDeviceAdded:
        // Not a binding, so the loop passes the event to OnControllerAdded and goes on polling.
        result.kind = InputCaptureResult::kControllerAdded;
        break;
    default:
        break;
    }
    return result;
}

// Blocks the caller until an event ends the capture. The axis type picks the mode; for a joystick
// axis the alternative flag has no effect, as there is a single joystick binding to replace.
bool RebindInputItem(int32_t item, bool alternative)
{
    bool negative = false;
    InputAxis* axis = FindBindingRowAxis(item, negative);
    if (axis == nullptr)
        return false;
    const bool joystickMode = axis->type == kInputAxisJoystickAxis;
    const EngineString displayName = GetAxisDisplayName(*axis, negative);
    char prompt[KAVRI_DIALOG_TEXT_CAPACITY];
    if (joystickMode)
        std::snprintf(prompt, sizeof(prompt), "Move the joystick axis for %s or press escape", displayName.c_str());
    else
        std::snprintf(prompt, sizeof(prompt), "Press a button or key for %s", displayName.c_str());

    SDL_Window* window = CreateDialogWindow(prompt, kCaptureWindowWidth, kCaptureWindowHeight);
    if (window == nullptr)
    {
        PrintConsole("Unable to open the input capture window: %s\n", GetPlatformError());
        return false;
    }
    SDL_Renderer* renderer = CreateRenderer(window);
    // The renderer merely paints the window. Without one the capture still runs.
    if (renderer != nullptr)
    {
        SetDrawColor(renderer, 255, 0, 255, 255);
        ClearRenderer(renderer);
        PresentRenderer(renderer);
    }

    PlatformEvent* event = KAVRI_NEW(PlatformEvent, kMemInput)();
    DiscardPendingInput();
    InputCaptureResult result = {InputCaptureResult::kKeepPolling, 0, 0, 0};
    // Known fault kept: the loop polls without waiting between polls.
    while (!EndsCapture(result.kind))
    {
        if (!PollEvent(*event))
            continue;
        // Each event replaces the whole result, so after the loop it describes the event that
        // ended it.
        result = ClassifyInputCaptureEvent(*event, joystickMode);
        if (result.kind == InputCaptureResult::kControllerAdded)
            OnControllerAdded(*event);
    }
    // The event goes on every way out of the loop, the quit included.
    KAVRI_DELETE(event, kMemInput);
    // The renderer belongs to the window and has to go before it.
    if (renderer != nullptr)
        DestroyRenderer(renderer);
    DestroyWindow(window);

    // Must come before the slot is written: for these kinds keyCode is 0 and would wipe the
    // binding.
    if (result.kind == InputCaptureResult::kQuit || result.kind == InputCaptureResult::kCancel)
        return false;
    if (result.kind == InputCaptureResult::kJoystickBinding)
    {
        axis->joyNum = result.joystick;
        axis->axis = result.axis;
        StoreJoystickBinding(*axis);
        return true;
    }
    // One of four slots is chosen by side and column: item 1 of a Horizontal axis with alternative
    // true lands in altNegativeButton.
    int32_t& slot = negative ? (alternative ? axis->altNegativeButton : axis->negativeButton)
                             : (alternative ? axis->altPositiveButton : axis->positiveButton);
    slot = result.keyCode;
    StoreKeyBindings(*axis);
    return true;
}

// Changes the axes in place, so it has to run after the input manager holds the project's axes.
// Without a manager it does nothing.
void LoadInputBindingOverrides()
{
    InputManager* manager = GetInputManagerOrNull();
    if (manager == nullptr)
        return;
    for (InputAxis& axis : manager->GetAxes())
    {
        if (axis.type == kInputAxisKeyOrMouseButton)
        {
            for (const KeySlot& slot : kKeySlots)
            {
                const int32_t code = KeyNameToKeyCodeIfAny(PlayerPrefs::GetString(slot.preferenceKey + axis.m_Name, EngineString()));
                // Code 0 means the text was absent or names no key. The slot then keeps its value,
                // so a stored empty text does not clear it.
                if (code != 0)
                    axis.*slot.button = code;
            }
        }
        else if (axis.type == kInputAxisJoystickAxis)
        {
            // The two numbers are restored independently: "+4" and "six" change the joystick to 4
            // and leave the axis alone.
            LoadStoredNumber(kJoystickNumberKey + axis.m_Name, axis.joyNum);
            LoadStoredNumber(kJoystickAxisKey + axis.m_Name, axis.axis);
        }
    }
}
