// Engine key codes (0 to 669) and their fixed lower-case names: how axes store their buttons, how
// scripts ask for a key by string and how platform layers find a joystick button's code.
#pragma once

#include "Runtime/Containers/EngineString.h"

#include <cstdint>

struct InputAxis;

enum : int32_t
{
    kKeyCodeCount = 670,
    kKeyCodeMouse0 = 323,
    kKeyCodeJoystickButton0 = 330,
};

// 0 when the name is not a key name (case-sensitive).
int32_t KeyNameToKeyCode(const EngineString& name);
// 0 for the empty name, else KeyNameToKeyCode.
int32_t KeyNameToKeyCodeIfAny(const EngineString& name);
// The table's name; empty for a code outside 0 to 669.
EngineString KeyCodeToKeyName(int32_t keyCode);
// "Left Mouse" (323), "Right Mouse" (324), "Middle Mouse" (325), else the key name.
EngineString KeyCodeDisplayName(int32_t keyCode);

// Joystick 0 is any joystick ("joystick button %d"), 1 to 16 one ("joystick %d button %d").
int32_t GetJoystickButtonKeyCode(int32_t joystick, int32_t button);
EngineString GetJoystickButtonName(int32_t joystick, int32_t button);
// "joystick %d axis %d".
EngineString JoystickAxisName(int32_t joystick, int32_t axis);

// The text shown for the positive or negative direction of an axis.
EngineString GetAxisDisplayName(const InputAxis& axis, bool negative);
