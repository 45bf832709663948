// The GUI input event's constructors, copies and print.
#include "Runtime/Input/InputEvent.h"

#include "Runtime/Logging/LogOutput.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Utilities/Format.h"

#include <cstring>

namespace
{
// What Mouse remembers between events. Presses and releases are timed apart, so the release that
// ends a click is not counted as the second half of a double click.
struct ClickState
{
    Vector2f lastMousePosition;
    uint32_t lastLeftPress;
    uint32_t lastLeftRelease;
};
ClickState s_ClickState = {};

// Copies the terminator too. Gives null for a null name and also when the allocation fails;
// otherwise the caller owns the copy and must free it under kMemInput.
char* CopyCommandName(const char* name)
{
    if (name == nullptr)
        return nullptr;
    const size_t length = std::strlen(name);
    char* copy = static_cast<char*>(KAVRI_MALLOC(kMemInput, length + 1));
    if (copy != nullptr)
        std::memcpy(copy, name, length + 1);
    return copy;
}

bool IsMouseKind(int32_t type)
{
    switch (type)
    {
    case kMouseDown:
    case kMouseUp:
    case kMouseMove:
    case kMouseDrag:
    case kDragUpdated:
    case kDragPerform:
    case kContextClick:
        return true;
    default:
        return false;
    }
}

// 1, or 2 when the last left-button event of this kind was less than the double-click time ago.
int32_t LeftClickCount(uint32_t& lastTime, uint32_t timestamp)
{
    // Unsigned: the platform clock wraps after about 49.7 days.
    const int32_t count = uint32_t(timestamp - lastTime) < kDoubleClickMilliseconds ? 2 : 1;
    // Stored after a double click as well, so three quick presses count 1, 2, 2 and never 3.
    lastTime = timestamp;
    return count;
}

// Indexed by the event type's value, so the order must follow the enumeration. The 18 names cover
// types 0 to 17; GetInputEventTypeName answers for anything outside.
const char* const kTypeNames[] = {"kMouseDown", "kMouseUp", "kMouseMove", "kMouseDrag", "kKeyDown", "kKeyUp", "kScrollWheel",
    "kRepaint", "kLayout", "kDragUpdated", "kDragPerform", "kIgnore", "kUsed", "kValidateCommand", "kExecuteCommand",
    "kContextClick", "kMouseEnterWindow", "kMouseLeaveWindow"};
}

const char* GetInputEventTypeName(int32_t type)
{
    if (type < 0 || type >= int32_t(sizeof(kTypeNames) / sizeof(kTypeNames[0])))
        return "<unknown>";
    return kTypeNames[type];
}

// The click state is static and would otherwise carry positions and times from one test into the
// next.
void ResetInputEventClickStateForTests()
{
    s_ClickState = ClickState{};
}

InputEvent::InputEvent(int32_t display) : displayIndex(display)
{
}

// Each event owns its commandName, so a copy gets its own buffer; sharing the pointer would free
// it twice.
InputEvent::InputEvent(const InputEvent& other)
    : type(other.type), mousePosition(other.mousePosition), delta(other.delta), button(other.button), modifiers(other.modifiers),
      pressure(other.pressure), clickCount(other.clickCount), character(other.character), keyCode(other.keyCode),
      displayIndex(other.displayIndex), commandName(CopyCommandName(other.commandName)), keyRepeat(other.keyRepeat)
{
}

InputEvent& InputEvent::operator=(const InputEvent& other)
{
    if (this == &other)
        return *this;
    // The new name is copied before the old buffer is freed, and is put in place only with the
    // other members below.
    char* name = CopyCommandName(other.commandName);
    KAVRI_FREE(kMemInput, commandName);
    type = other.type;
    mousePosition = other.mousePosition;
    delta = other.delta;
    button = other.button;
    modifiers = other.modifiers;
    pressure = other.pressure;
    clickCount = other.clickCount;
    character = other.character;
    keyCode = other.keyCode;
    displayIndex = other.displayIndex;
    commandName = name;
    keyRepeat = other.keyRepeat;
    return *this;
}

InputEvent::~InputEvent()
{
    KAVRI_FREE(kMemInput, commandName);
}

// Builds a mouse event and moves the shared click state on, so events must be made once each and
// in the order they happened.
InputEvent InputEvent::Mouse(int32_t type, const Vector2f& position, int32_t button, uint32_t modifiers, uint32_t timestamp)
{
    InputEvent event;
    event.modifiers = modifiers;
    // Types that are not mouse kinds, kScrollWheel among them, become kIgnore, which
    // GUIEventManager::QueueEvent drops.
    event.type = IsMouseKind(type) ? type : kIgnore;
    event.button = event.type == kMouseMove ? 0 : button;
    // Only button 0 is timed. Another button counts 1 and leaves the stored times alone, so a
    // press of button 1 between two quick presses of button 0 does not break their double click.
    if (event.type == kMouseDown)
        event.clickCount = event.button != 0 ? 1 : LeftClickCount(s_ClickState.lastLeftPress, timestamp);
    else if (event.type == kMouseUp)
        event.clickCount = event.button != 0 ? 1 : LeftClickCount(s_ClickState.lastLeftRelease, timestamp);
    event.mousePosition = position;
    // Measured before the stored position is replaced: from (10, 10) to (14, 7) gives (4, -3). An
    // event turned into kIgnore moves the stored position too.
    event.delta = position - s_ClickState.lastMousePosition;
    s_ClickState.lastMousePosition = position;
    return event;
}

InputEvent InputEvent::Key(int32_t type, int32_t keyCode, uint32_t character, uint32_t modifiers, const Vector2f& position)
{
    InputEvent event;
    event.type = type;
    event.keyCode = uint16_t(keyCode);
    event.character = uint16_t(character);
    event.modifiers = modifiers;
    event.mousePosition = position;
    // A modifier key's own event carries its flag even when the caller's modifiers lack it. The
    // type is not looked at, so the release of the key carries it too.
    switch (keyCode)
    {
    case 305:
    case 306:
        event.modifiers |= kModifierControl;
        break;
    case 303:
    case 304:
        event.modifiers |= kModifierShift;
        break;
    case 301:
        event.modifiers |= kModifierCapsLock;
        break;
    case 307:
    case 308:
        event.modifiers |= kModifierAlt;
        break;
    case 311:
    case 312:
        event.modifiers |= kModifierCommand;
        break;
    default:
        break;
    }
    // These keys produce no text, so their character is cleared. The range includes the modifier
    // codes handled above, which therefore get the function-key flag as well.
    if (keyCode == 8 || keyCode == 127 || (keyCode >= 273 && keyCode <= 314))
    {
        event.modifiers |= kModifierFunctionKey;
        event.character = 0;
    }
    else if (event.character == 13)
    {
        // Carriage return becomes line feed, so later code meets a single newline character.
        event.character = 10;
    }
    return event;
}

InputEvent InputEvent::Scroll(const Vector2f& delta, const Vector2f& position, uint32_t modifiers)
{
    InputEvent event;
    event.type = kScrollWheel;
    // Here delta is the scroll amount, not pointer movement as in Mouse.
    event.delta = delta;
    event.mousePosition = position;
    event.modifiers = modifiers;
    // Keeps the next mouse event's delta relative to this position rather than to an older one.
    s_ClickState.lastMousePosition = position;
    return event;
}

InputEvent InputEvent::Command(const char* name, bool execute)
{
    InputEvent event;
    event.type = execute ? kExecuteCommand : kValidateCommand;
    // A copy, so the caller's string need not outlive the event.
    event.commandName = CopyCommandName(name);
    return event;
}

void InputEvent::NormalizeKeyEvent()
{
    // With control held the key counts as a shortcut and not as typed text; the carriage return
    // case below then no longer applies.
    if ((modifiers & kModifierControl) != 0)
        character = 0;
    // Codes 256 to 272 lose a flag that came in with the modifiers but keep their character,
    // unlike the keys of the next test.
    if (keyCode >= 256 && keyCode <= 272)
        modifiers &= ~uint32_t(kModifierFunctionKey);
    // Insert (277) is not a function key here.
    if (keyCode == 8 || keyCode == 127 || (keyCode >= 273 && keyCode <= 276) || (keyCode >= 278 && keyCode <= 296))
    {
        modifiers |= kModifierFunctionKey;
        character = 0;
    }
    else if (character == 13)
    {
        character = 10;
    }
}

EngineString InputEvent::ToText() const
{
    EngineString text = Format("Event: %s for display %d\n", GetInputEventTypeName(type), displayIndex);
    if (type == kMouseDown || type == kMouseUp || type == kMouseMove || type == kMouseDrag)
    {
        text += Format("  Pos (%f, %f) \t   Delta: (%f, %f)\n", mousePosition.x, mousePosition.y, delta.x, delta.y);
        text += Format("  Button: %d", button);
        text += Format("  Click count: %d", clickCount);
    }
    // Scroll events share this branch, so their text also shows the character and key code fields.
    if (type == kKeyDown || type == kKeyUp || type == kScrollWheel)
    {
        // Codes outside 32 to 127 are printed as numbers, so a line feed shows as "code 10" and
        // does not break the line.
        if (character >= 32 && character <= 127)
            text += Format("  character: '%c'\n", char(character));
        else
            text += Format("  character: code %d\n", int(character));
        text += Format("  keycode: '%d'\n", int(keyCode));
        text += Format("  keyRepeat: %s\n", keyRepeat ? "true" : "false");
    }
    text += "  Mod: ";
    // Entry n names modifier bit n, so modifiers 5 (bits 0 and 2) print "shift alt ". Bits above 6
    // have no name and print nothing, not even "none".
    static const char* const kModifierNames[] = {"shift ", "ctrl ", "alt ", "cmd ", "num ", "capslock ", "fkey "};
    if (modifiers == 0)
        text += "none ";
    for (int bit = 0; bit < 7; ++bit)
    {
        if ((modifiers & (1u << bit)) != 0)
            text += kModifierNames[bit];
    }
    text += "\n";
    return text;
}

void InputEvent::Print() const
{
    // The text goes through "%s" because it may hold a typed '%', which would be read as a format
    // directive if passed as the format itself.
    PrintConsole("%s", ToText().c_str());
}
