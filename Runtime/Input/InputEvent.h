// The GUI input event: one mouse, key, scroll or command event as the immediate-mode GUI and its
// scripting class see it, with the double-click and key-modifier rules of its constructors.
#pragma once

#include "Runtime/Containers/EngineString.h"
#include "Runtime/Math/Vector2.h"

#include <cstdint>

enum InputEventType : int32_t
{
    kMouseDown = 0,
    kMouseUp = 1,
    kMouseMove = 2,
    kMouseDrag = 3,
    kKeyDown = 4,
    kKeyUp = 5,
    kScrollWheel = 6,
    kRepaint = 7,
    kLayout = 8,
    kDragUpdated = 9,
    kDragPerform = 10,
    kIgnore = 11,
    kUsed = 12,
    kValidateCommand = 13,
    kExecuteCommand = 14,
    kContextClick = 15,
    kMouseEnterWindow = 16,
    kMouseLeaveWindow = 17,
};

enum InputEventModifiers : uint32_t
{
    kModifierShift = 1,
    kModifierControl = 2,
    kModifierAlt = 4,
    kModifierCommand = 8,
    kModifierNumeric = 16,
    kModifierCapsLock = 32,
    kModifierFunctionKey = 64,
};

// Left-button presses and releases closer together than this (platform milliseconds) count twice.
inline constexpr uint32_t kDoubleClickMilliseconds = 250;

struct InputEvent
{
    explicit InputEvent(int32_t displayIndex = 0);
    InputEvent(const InputEvent& other);
    InputEvent& operator=(const InputEvent& other);
    ~InputEvent();

    // Types other than the mouse kinds (down, up, move, drag, drag updated and performed, context
    // click) become kIgnore. The time stamp is in platform milliseconds.
    static InputEvent Mouse(int32_t type, const Vector2f& position, int32_t button, uint32_t modifiers, uint32_t timestamp);
    static InputEvent Key(int32_t type, int32_t keyCode, uint32_t character, uint32_t modifiers, const Vector2f& position);
    static InputEvent Scroll(const Vector2f& delta, const Vector2f& position, uint32_t modifiers);
    static InputEvent Command(const char* name, bool execute);

    void NormalizeKeyEvent();
    // The event as text, written to the console as one message.
    EngineString ToText() const;
    void Print() const;

    int32_t type = kIgnore;
    Vector2f mousePosition = Vector2f::zero;
    Vector2f delta = Vector2f::zero;
    int32_t button = 0;
    uint32_t modifiers = 0;
    float pressure = 0.0f;
    int32_t clickCount = 0;
    uint16_t character = 0;
    uint16_t keyCode = 0;
    int32_t displayIndex = 0;
    // Owned copy; null for none.
    char* commandName = nullptr;
    bool keyRepeat = false;
};

// The name of an event type as the print writes it; "<unknown>" outside 0 to 17.
const char* GetInputEventTypeName(int32_t type);
// The constructors' shared memory of the last mouse position and left-button times.
void ResetInputEventClickStateForTests();
