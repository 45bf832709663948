// RectOffset: the four edge insets of a rectangle (the borders, margins, padding and overflow of
// GUI styles, and a scripting class of its own).
#pragma once

#include <cstdint>

struct RectOffset
{
    int32_t m_Left;
    int32_t m_Right;
    int32_t m_Top;
    int32_t m_Bottom;

    static const char* GetTypeString() { return "RectOffset"; }
};
static_assert(sizeof(RectOffset) == 16, "four 32-bit insets");
