// SDL game-controller axes and buttons (by their SDL numbers) as the legacy input manager's
// joystick axis and button numbers.
#pragma once

#include <cstdint>

// Left x 0, left y 1, right x 3, right y 4, left trigger 2, right trigger 5; the d-pad buttons
// seen as axes: up and down 7, left and right 6. Any other value comes back unchanged.
int32_t ControllerAxisToJoystickAxis(int32_t sdlAxisOrDpadButton);
// SDL buttons 11 to 14.
bool IsControllerDpadButton(int32_t sdlButton);
// A 0, B 1, X 2, Y 3, back 6, guide 8, start 7, left stick 9, right stick 10, left shoulder 4,
// right shoulder 5; others unchanged.
int32_t ControllerButtonToJoystickButton(int32_t sdlButton);
