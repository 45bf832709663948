// SDL game-controller axes and buttons (by their SDL numbers) as the engine's joystick axis and
// button indices.
#pragma once

#include <cstdint>

// Axes: left x 0, left y 1, right x 3, right y 4, left trigger 2, right trigger 5; the d-pad
// buttons: up and down 7, left and right 6. -1 for anything else.
int32_t MapControllerAxis(int32_t sdlAxisOrDpadButton);
// SDL buttons 11 to 14.
bool IsDpadButton(int32_t sdlButton);
// A 0, B 1, X 2, Y 3, back 6, guide 8, start 7, left stick 9, right stick 10, left shoulder 4,
// right shoulder 5; others unchanged.
int32_t MapControllerButton(int32_t sdlButton);
