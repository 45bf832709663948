// The plain value parts of a GUI style: RectOffset (the four edge insets of borders, margins,
// padding and overflow) and GUIStyleState (background texture and text colour of one state).
#pragma once

#include "Runtime/Math/Color.h"

#include <cstdint>

struct RectOffset
{
    int32_t m_Left;
    int32_t m_Right;
    int32_t m_Top;
    int32_t m_Bottom;

    static const char* GetTypeString() { return "RectOffset"; }
};

struct GUIStyleState
{
    // Instance id of the Texture2D, 0 for none.
    int32_t m_Background;
    ColorRGBAf m_TextColor;

    static const char* GetTypeString() { return "GUIStyleState"; }
};
