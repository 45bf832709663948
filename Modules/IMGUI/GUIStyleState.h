// The plain value parts of a GUI style: RectOffset (Runtime/Math/RectOffset.h: the four edge
// insets of borders, margins, padding and overflow) and GUIStyleState (background texture and
// text colour of one state).
#pragma once

#include "Runtime/Math/Color.h"
#include "Runtime/Math/RectOffset.h"

#include <cstdint>

struct GUIStyleState
{
    // Instance id of the Texture2D, 0 for none.
    int32_t m_Background;
    ColorRGBAf m_TextColor;

    static const char* GetTypeString() { return "GUIStyleState"; }
};
