#include "Runtime/Input/GameControllerMapping.h"

#include <gtest/gtest.h>

TEST(GameControllerMapping, AxesDpadAndButtons)
{
    // SDL axes 0..5: left x, left y, right x, right y, left trigger, right trigger.
    const int32_t axes[] = {0, 1, 3, 4, 2, 5};
    for (int32_t sdl = 0; sdl < 6; ++sdl)
    {
        EXPECT_EQ(MapControllerAxis(sdl), axes[sdl]) << sdl;
    }
    // The d-pad: up 11, down 12, left 13, right 14.
    EXPECT_EQ(MapControllerAxis(11), 7);
    EXPECT_EQ(MapControllerAxis(12), 7);
    EXPECT_EQ(MapControllerAxis(13), 6);
    EXPECT_EQ(MapControllerAxis(14), 6);
    EXPECT_EQ(MapControllerAxis(6), -1);
    for (int32_t button = 0; button < 21; ++button)
    {
        EXPECT_EQ(IsDpadButton(button), button >= 11 && button <= 14) << button;
    }
    // A, B, X, Y, back, guide, start, left stick, right stick, left shoulder, right shoulder.
    const int32_t buttons[] = {0, 1, 2, 3, 6, 8, 7, 9, 10, 4, 5};
    for (int32_t sdl = 0; sdl < 11; ++sdl)
    {
        EXPECT_EQ(MapControllerButton(sdl), buttons[sdl]) << sdl;
    }
    EXPECT_EQ(MapControllerButton(15), 15);
    EXPECT_EQ(MapControllerButton(-1), -1);
}
