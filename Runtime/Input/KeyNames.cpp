// The key-name table and its lookups.
#include "Runtime/Input/KeyNames.h"

#include "Runtime/Input/InputAxis.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace
{
// The longest name is "joystick 16 button 19".
constexpr size_t kKeyNameCapacity = 24;

// Maps both ways: names is indexed by key code, with an empty string for a code without a name,
// and the first sortedCount entries of sorted list the named codes for binary search.
struct KeyNameTable
{
    char names[kKeyCodeCount][kKeyNameCapacity];
    // Codes with a name, ordered by name (unsigned byte order) for the lookup.
    int16_t sorted[kKeyCodeCount];
    int32_t sortedCount;
};

// The code must lie within the table, as it is not checked here. A name over 23 characters would
// be cut; the longest has 21.
void SetName(KeyNameTable& table, int32_t code, const char* name)
{
    std::snprintf(table.names[code], kKeyNameCapacity, "%s", name);
}

// The list position decides the code, so inserting a name shifts all those after it.
void SetNames(KeyNameTable& table, int32_t firstCode, const char* const* names, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        SetName(table, firstCode + int32_t(i), names[i]);
}

KeyNameTable BuildKeyNameTable()
{
    // The zeroing matters: unset names stay empty, single-character names written below are
    // already terminated, and sortedCount starts at 0.
    KeyNameTable table = {};
    static const char* const kControl[] = {"backspace", "tab", "clear", "return", "pause", "escape"};
    static const int32_t kControlCodes[] = {8, 9, 12, 13, 19, 27};
    for (size_t i = 0; i < 6; ++i)
        SetName(table, kControlCodes[i], kControl[i]);
    SetName(table, 32, "space");
    // Printable characters name themselves: 33 to 64 except the percent sign, 91 to 96, a to z.
    for (int32_t code = 33; code <= 64; ++code)
    {
        if (code != '%')
            table.names[code][0] = char(code);
    }
    for (int32_t code = 91; code <= 96; ++code)
        table.names[code][0] = char(code);
    for (int32_t code = 'a'; code <= 'z'; ++code)
        table.names[code][0] = char(code);
    SetName(table, 127, "delete");
    for (int32_t n = 0; n < 96; ++n)
        std::snprintf(table.names[160 + n], kKeyNameCapacity, "world %d", n);
    for (int32_t n = 0; n < 10; ++n)
        std::snprintf(table.names[256 + n], kKeyNameCapacity, "[%d]", n);
    static const char* const kKeypad[] = {"[.]", "[/]", "[*]", "[-]", "[+]", "enter", "equals"};
    SetNames(table, 266, kKeypad, 7);
    static const char* const kNavigation[] = {"up", "down", "right", "left", "insert", "home", "end", "page up", "page down"};
    SetNames(table, 273, kNavigation, 9);
    // Starts right after "page down" at 281, so f1 is 282 and f15 is 296.
    for (int32_t n = 1; n <= 15; ++n)
        std::snprintf(table.names[281 + n], kKeyNameCapacity, "f%d", n);
    static const char* const kModifiers[] = {"numlock", "caps lock", "scroll lock", "right shift", "left shift", "right ctrl",
        "left ctrl", "right alt", "left alt", "right cmd", "left cmd", "left super", "right super", "alt gr", "compose", "help",
        "print screen", "sys req", "break", "menu", "power", "euro", "undo"};
    SetNames(table, 300, kModifiers, 23);
    for (int32_t b = 0; b < 7; ++b)
        std::snprintf(table.names[kKeyCodeMouse0 + b], kKeyNameCapacity, "mouse %d", b);
    for (int32_t b = 0; b < 20; ++b)
        std::snprintf(table.names[kKeyCodeJoystickButton0 + b], kKeyNameCapacity, "joystick button %d", b);
    // Twenty codes for each joystick: joystick 1 button 0 is 350, joystick 2 button 3 is 373 and
    // joystick 16 button 19 is 669.
    for (int32_t j = 1; j <= 16; ++j)
    {
        for (int32_t b = 0; b < 20; ++b)
            std::snprintf(table.names[350 + 20 * (j - 1) + b], kKeyNameCapacity, "joystick %d button %d", j, b);
    }
    // Only named codes enter the sorted list, so an empty name can never be found. Run this after
    // all names are set.
    for (int32_t code = 0; code < kKeyCodeCount; ++code)
    {
        if (table.names[code][0] != '\0')
            table.sorted[table.sortedCount++] = int16_t(code);
    }
    // strcmp orders by unsigned bytes, a proper prefix first.
    std::sort(table.sorted, table.sorted + table.sortedCount,
        [&table](int16_t a, int16_t b) { return std::strcmp(table.names[a], table.names[b]) < 0; });
    return table;
}

// Built once, on first use, and constant afterwards (no heap).
const KeyNameTable& GetKeyNameTable()
{
    static const KeyNameTable s_Table = BuildKeyNameTable();
    return s_Table;
}
}

// Returns 0 for an unknown name. Code 0 has no name in the table, so the result is unambiguous.
int32_t KeyNameToKeyCode(const EngineString& name)
{
    const KeyNameTable& table = GetKeyNameTable();
    // Names hold no zero byte: one with an embedded zero is no key name.
    if (std::strlen(name.c_str()) != name.size())
        return 0;
    const int16_t* end = table.sorted + table.sortedCount;
    const int16_t* found = std::lower_bound(table.sorted, end, name.c_str(),
        [&table](int16_t code, const char* text) { return std::strcmp(table.names[code], text) < 0; });
    // lower_bound gives the place where the name would stand, not a match: "Space" lands on "[".
    // The end test must come first, since there is no entry to compare there.
    if (found == end || std::strcmp(table.names[*found], name.c_str()) != 0)
        return 0;
    return *found;
}

int32_t KeyNameToKeyCodeIfAny(const EngineString& name)
{
    return name.empty() ? 0 : KeyNameToKeyCode(name);
}

// An empty result means either a code outside the table or one inside it without a name.
EngineString KeyCodeToKeyName(int32_t keyCode)
{
    if (keyCode < 0 || keyCode >= kKeyCodeCount)
        return EngineString();
    return EngineString(GetKeyNameTable().names[keyCode]);
}

// For display only: "Left Mouse" is not in the table, so KeyNameToKeyCode turns it into 0 and not
// back into the button.
EngineString KeyCodeDisplayName(int32_t keyCode)
{
    switch (keyCode)
    {
    case kKeyCodeMouse0:
        return EngineString("Left Mouse");
    case kKeyCodeMouse0 + 1:
        return EngineString("Right Mouse");
    case kKeyCodeMouse0 + 2:
        return EngineString("Middle Mouse");
    default:
        return KeyCodeToKeyName(keyCode);
    }
}

// Joystick 0 gives the form without a number, as in "joystick button 3". The wording must match
// the table's exactly, because GetJoystickButtonKeyCode looks it up.
EngineString GetJoystickButtonName(int32_t joystick, int32_t button)
{
    char text[100];
    if (joystick == 0)
        std::snprintf(text, sizeof(text), "joystick button %d", button);
    else
        std::snprintf(text, sizeof(text), "joystick %d button %d", joystick, button);
    return EngineString(text);
}

// Goes through the name, so a joystick above 16 or a button above 19 yields 0 without a range
// check.
int32_t GetJoystickButtonKeyCode(int32_t joystick, int32_t button)
{
    return KeyNameToKeyCodeIfAny(GetJoystickButtonName(joystick, button));
}

EngineString JoystickAxisName(int32_t joystick, int32_t axis)
{
    char text[64];
    std::snprintf(text, sizeof(text), "joystick %d axis %d", joystick, axis);
    return EngineString(text);
}

// An axis "Horizontal" with a negative button and no descriptions shows as "Horizontal (+)" and
// "Horizontal (-)". The negative side falls back from its own description to the general one, then
// to the name.
EngineString GetAxisDisplayName(const InputAxis& axis, bool negative)
{
    const bool hasNegativeButton = axis.negativeButton != 0;
    if (negative)
    {
        if (!axis.descriptiveNegativeName.empty())
            return axis.descriptiveNegativeName;
        const EngineString& base = axis.descriptiveName.empty() ? axis.m_Name : axis.descriptiveName;
        return base + EngineString(" (-)");
    }
    if (!axis.descriptiveName.empty())
    {
        // The sign is needed only while the negative side borrows this text. With "Right" and
        // "Left" both given, the result is plain "Right".
        if (hasNegativeButton && axis.descriptiveNegativeName.empty())
            return axis.descriptiveName + EngineString(" (+)");
        return axis.descriptiveName;
    }
    if (hasNegativeButton)
        return axis.m_Name + EngineString(" (+)");
    return axis.m_Name;
}
