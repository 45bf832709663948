#include "Runtime/Input/GameControllerMapping.h"

#include <gtest/gtest.h>

TEST(GameControllerMapping, AxesDpadAndButtons)
{
    struct Case
    {
        int32_t sdl;
        int32_t axis;
    };
    // Sticks and triggers, the d-pad buttons as axes, and values outside both unchanged.
    const Case axes[] = {{0, 0}, {1, 1}, {2, 3}, {3, 4}, {4, 2}, {5, 5}, {11, 7}, {12, 7}, {13, 6}, {14, 6}, {6, 6}, {10, 10}, {-1, -1}, {15, 15}};
    for (const Case& c : axes)
    {
        EXPECT_EQ(ControllerAxisToJoystickAxis(c.sdl), c.axis) << c.sdl;
    }
    for (int32_t button = -1; button < 22; ++button)
    {
        EXPECT_EQ(IsControllerDpadButton(button), button >= 11 && button <= 14) << button;
    }
    // A, B, X, Y, back, guide, start, left stick, right stick, left shoulder, right shoulder.
    const int32_t buttons[] = {0, 1, 2, 3, 6, 8, 7, 9, 10, 4, 5};
    for (int32_t sdl = 0; sdl < 11; ++sdl)
    {
        EXPECT_EQ(ControllerButtonToJoystickButton(sdl), buttons[sdl]) << sdl;
    }
    EXPECT_EQ(ControllerButtonToJoystickButton(15), 15);
    EXPECT_EQ(ControllerButtonToJoystickButton(-1), -1);
}
