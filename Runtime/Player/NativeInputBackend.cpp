/*
 * Translates SDL keyboard, text and mouse events into records for the native input queue. Each
 * handler reads one platform event, stamps it with the device ID and the event time converted to
 * realtime, queues what it yields and returns 0. Buttons and wheel axes share one numbering of
 * mouse controls, while pointer positions are converted to render coordinates with y pointing up.
 * The handlers keep no state between events.
 */
#include "Runtime/Player/NativeInputBackend.h"

#include "Runtime/Input/InputDeviceDescriptor.h"
#include "Runtime/Input/NativeInputEventQueue.h"
#include "Runtime/Input/ScancodeTable.h"
#include "Runtime/Player/ScreenManager.h"
#include "Runtime/Player/ScreenManagerLinux.h"
#include "Runtime/Player/SDLPlatform.h"
#include "Runtime/Utilities/UnicodeConversion.h"

#include <cstring>

namespace
{
// The wheel axes follow the three main buttons, which MouseButtonToControlIndex maps to 0, 1 and
// 2.
constexpr int32_t kHorizontalWheelControl = 3;
constexpr int32_t kVerticalWheelControl = 4;

double EventTime(const PlatformEvent& event)
{
    return EventTimeToRealtime(GetEventTimestamp(event));
}
}

int32_t MouseButtonToControlIndex(int32_t sdlButton)
{
    switch (sdlButton)
    {
    case kPlatformMouseButtonLeft:
        return 0;
    case kPlatformMouseButtonRight:
        return 1;
    case kPlatformMouseButtonMiddle:
        return 2;
    default:
        // Extra buttons land above the wheel controls 3 and 4: SDL button 4 becomes 6 and button 5
        // becomes 7.
        return sdlButton + 2;
    }
}

int OnNativeKeyEvent(const PlatformEvent& event)
{
    const uint32_t type = GetEventType(event) == kPlatformEventKeyDown ? kNativeInputKeyDownType : kNativeInputKeyUpType;
    QueueKeyEvent(type, GetKeyboardDeviceId(), EventTime(event), ScancodeToKeyCode(uint32_t(GetKeyScanCode(event))));
    return 0;
}

int OnNativeTextInput(const PlatformEvent& event)
{
    // One event per SDL text event: its first character.
    const char* text = GetTextInputText(event);
    uint32_t characters[4] = {};
    int count = 0;
    int available = 0;
    // Four bytes are enough, being the longest UTF-8 sequence.
    while (text != nullptr && available < 4 && text[available] != '\0')
        ++available;
    // Only the first sequence is converted, so that a damaged later byte cannot lose it.
    const uint8_t lead = available > 0 ? uint8_t(text[0]) : 0;
    // The lead byte gives the sequence length: 0xC3 >> 5 is 6, so 2 bytes. A continuation byte
    // such as 0xA9 matches no pattern and gives 0. Empty text gives length 1 with 0 bytes
    // available, so nothing is converted and character 0 is queued.
    const int length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
    if (length > 0 && length <= available)
        ConvertUTF8ToUTF32(text, length, characters, &count);
    QueueTextEvent(kNativeInputTextType, GetKeyboardDeviceId(), EventTime(event), int32_t(count > 0 ? characters[0] : 0));
    return 0;
}

int OnNativeMouseButton(const PlatformEvent& event)
{
    const bool pressed = GetEventType(event) == kPlatformEventMouseButtonDown;
    const int32_t index = MouseButtonToControlIndex(GetMouseButtonNumber(event));
    const int32_t clicks = GetMouseClickCount(event);
    // Only the first press and release of a click sequence change the button's value.
    if (clicks > 1)
        QueueClickEvent(kNativeInputClickType, GetMouseDeviceId(), EventTime(event), pressed, index, clicks);
    else
        QueueGenericEvent(kNativeInputGenericEventType, GetMouseDeviceId(), EventTime(event), index, pressed ? 1 : 0, pressed ? 1.0 : 0.0);
    return 0;
}

int OnNativeMouseMotion(const PlatformEvent& event)
{
    ScreenManagerLinux* screen = GetScreenManagerLinux();
    const Vector2f window(float(GetMouseMotionX(event)), float(GetMouseMotionY(event)));
    Vector2f position = screen != nullptr ? screen->WindowToRenderPosition(window) : window;
    ScreenManager* manager = GetScreenManager();
    // Flipped after the conversion to render coordinates, because the height is compared with a
    // render position: at height 1080, y 100 becomes 980. Without a screen manager the height
    // counts as 0 and y is only negated.
    position.y = (manager != nullptr ? float(manager->GetHeight()) : 0.0f) - position.y;
    // Deltas stay as SDL reports them: window pixels, y down.
    QueuePointerMoveEvent(kNativeInputPointerMoveType, GetMouseDeviceId(), EventTime(event), position.x, position.y,
        float(GetMouseMotionRelativeX(event)), float(GetMouseMotionRelativeY(event)), screen != nullptr ? screen->GetMonitor() : -1);
    return 0;
}

int OnNativeMouseWheel(const PlatformEvent& event)
{
    const int32_t x = GetMouseWheelX(event);
    const int32_t y = GetMouseWheelY(event);
    // One wheel event can move both axes and then queues two records; an axis that reads 0 queues
    // none.
    if (x != 0)
        QueueGenericEvent(kNativeInputGenericEventType, GetMouseDeviceId(), EventTime(event), kHorizontalWheelControl, x, double(x));
    if (y != 0)
        QueueGenericEvent(kNativeInputGenericEventType, GetMouseDeviceId(), EventTime(event), kVerticalWheelControl, y, double(y));
    return 0;
}

// Nothing to release, as the handlers above hold no resources.
void ShutdownNativeKeyboard()
{
}

void ShutdownNativeMouse()
{
}
