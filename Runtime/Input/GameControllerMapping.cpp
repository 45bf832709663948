// Controller axis and button numbering.
#include "Runtime/Input/GameControllerMapping.h"

namespace
{
// SDL's numbering (SDL_GameControllerAxis, SDL_GameControllerButton), fixed by its interface.
enum : int32_t
{
    kSDLAxisLeftX = 0,
    kSDLAxisLeftY = 1,
    kSDLAxisRightX = 2,
    kSDLAxisRightY = 3,
    kSDLAxisTriggerLeft = 4,
    kSDLAxisTriggerRight = 5,
    kSDLButtonDpadUp = 11,
    kSDLButtonDpadDown = 12,
    kSDLButtonDpadLeft = 13,
    kSDLButtonDpadRight = 14,
};
}

int32_t ControllerAxisToJoystickAxis(int32_t sdlAxisOrDpadButton)
{
    switch (sdlAxisOrDpadButton)
    {
    case kSDLAxisLeftX:
        return 0;
    case kSDLAxisLeftY:
        return 1;
    case kSDLAxisRightX:
        return 3;
    case kSDLAxisRightY:
        return 4;
    case kSDLAxisTriggerLeft:
        return 2;
    case kSDLAxisTriggerRight:
        return 5;
    case kSDLButtonDpadUp:
    case kSDLButtonDpadDown:
        return 7;
    case kSDLButtonDpadLeft:
    case kSDLButtonDpadRight:
        return 6;
    default:
        return sdlAxisOrDpadButton;
    }
}

bool IsControllerDpadButton(int32_t sdlButton)
{
    return sdlButton >= kSDLButtonDpadUp && sdlButton <= kSDLButtonDpadRight;
}

int32_t ControllerButtonToJoystickButton(int32_t sdlButton)
{
    // SDL: A 0, B 1, X 2, Y 3, back 4, guide 5, start 6, left stick 7, right stick 8,
    // left shoulder 9, right shoulder 10.
    static const int32_t kEngineButtons[] = {0, 1, 2, 3, 6, 8, 7, 9, 10, 4, 5};
    if (sdlButton >= 0 && sdlButton < int32_t(sizeof(kEngineButtons) / sizeof(kEngineButtons[0])))
        return kEngineButtons[sdlButton];
    return sdlButton;
}
