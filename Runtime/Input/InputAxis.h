// One named input axis of the input manager: the buttons or joystick axis it reads.
#pragma once

#include "Runtime/Containers/EngineString.h"

#include <cstdint>

enum InputAxisType : int32_t
{
    kInputAxisKeyOrMouseButton = 0,
    kInputAxisMouseMovement = 1,
    kInputAxisJoystickAxis = 2,
};

struct InputAxis
{
    EngineString m_Name;
    EngineString descriptiveName;
    EngineString descriptiveNegativeName;
    // Engine key codes, 0 = none.
    int32_t positiveButton = 0;
    int32_t negativeButton = 0;
    int32_t altPositiveButton = 0;
    int32_t altNegativeButton = 0;
    // Joystick axes only: 0 = all joysticks combined, 1 to 16 = one joystick.
    int32_t joyNum = 0;
    int32_t type = kInputAxisKeyOrMouseButton;
    int32_t axis = 0;
};
