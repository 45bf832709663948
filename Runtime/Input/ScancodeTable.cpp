/*
 * Turns SDL scancodes into the engine's key codes through a flat array indexed by scancode.
 * BuildScancodeTable has to run before ScancodeToKeyCode gives useful answers, because the array
 * starts out zero and zero is also the answer for an unmapped key.
 */
#include "Runtime/Input/ScancodeTable.h"

namespace
{
// SDL numbers scancodes below 512.
constexpr uint32_t kScancodeCount = 512;
int16_t s_KeyCodes[kScancodeCount];

void Set(uint32_t scancode, int32_t keyCode)
{
    s_KeyCodes[scancode] = int16_t(keyCode);
}

// Both numbers rise together, so this fits only ranges that are consecutive on both sides:
// SetRun(4, 97, 26) ends with scancode 29 giving 122.
void SetRun(uint32_t firstScancode, int32_t firstKeyCode, int count)
{
    for (int i = 0; i < count; ++i)
        Set(firstScancode + uint32_t(i), firstKeyCode + i);
}
}

void BuildScancodeTable()
{
    SetRun(4, 97, 26);  // a to z
    SetRun(30, 49, 9);  // 1 to 9
    // 0 follows 9 in scancodes but precedes 1 in key codes, so the run above can't include it.
    Set(39, 48);
    const int32_t controls[] = {13, 27, 8, 9, 32, 45, 61, 91, 93, 92, 35, 59, 39, 96, 44, 46, 47, 301};
    for (int i = 0; i < int(sizeof(controls) / sizeof(controls[0])); ++i)
        Set(40 + uint32_t(i), controls[i]);
    SetRun(58, 282, 12); // f1 to f12
    Set(70, 316);
    Set(71, 302);
    // Pause: "break" is the code the key reports.
    Set(72, 19);
    Set(72, 318);
    const int32_t navigation[] = {277, 278, 280, 127, 279, 281, 275, 276, 274, 273, 300, 267, 268, 269, 270, 271};
    for (int i = 0; i < int(sizeof(navigation) / sizeof(navigation[0])); ++i)
        Set(73 + uint32_t(i), navigation[i]);
    SetRun(89, 257, 9); // keypad 1 to 9
    Set(98, 256);
    Set(99, 266);
    Set(101, 319);
    Set(103, 272);
    Set(117, 315);
    Set(122, 322);
    Set(156, 12);
    const int32_t modifiers[] = {306, 304, 308, 310, 305, 303, 307, 309};
    for (int i = 0; i < 8; ++i)
        Set(224 + uint32_t(i), modifiers[i]);
    Set(257, 313);
}

int32_t ScancodeToKeyCode(uint32_t scancode)
{
    return scancode < kScancodeCount ? s_KeyCodes[scancode] : 0;
}
