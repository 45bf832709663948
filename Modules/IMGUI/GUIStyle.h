// The native record of a GUI style as script fields store it: its name, the eight states, the four
// insets, the font and the layout settings. A managed GUIStyle object points at one of these.
#pragma once

#include "Modules/IMGUI/GUIStyleState.h"
#include "Runtime/Containers/EngineString.h"
#include "Runtime/Math/Vector2.h"

#include <cstdint>

inline GUIStyleState DefaultGUIStyleState()
{
    return GUIStyleState{0, ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f)};
}

struct GUIStyle
{
    EngineString m_Name{kMemString};
    GUIStyleState m_Normal = DefaultGUIStyleState();
    GUIStyleState m_Hover = DefaultGUIStyleState();
    GUIStyleState m_Active = DefaultGUIStyleState();
    GUIStyleState m_Focused = DefaultGUIStyleState();
    GUIStyleState m_OnNormal = DefaultGUIStyleState();
    GUIStyleState m_OnHover = DefaultGUIStyleState();
    GUIStyleState m_OnActive = DefaultGUIStyleState();
    GUIStyleState m_OnFocused = DefaultGUIStyleState();
    RectOffset m_Border = {};
    RectOffset m_Margin = {};
    RectOffset m_Padding = {};
    RectOffset m_Overflow = {};
    // Instance id of the Font, 0 for none.
    int32_t m_Font = 0;
    int32_t m_Alignment = 0;
    bool m_WordWrap = false;
    bool m_RichText = true;
    int32_t m_TextClipping = 0;
    int32_t m_ImagePosition = 0;
    Vector2f m_ContentOffset = Vector2f(0.0f, 0.0f);
    // Copied with the record, never stored.
    Vector2f m_ClipOffset = Vector2f(0.0f, 0.0f);
    float m_FixedWidth = 0.0f;
    float m_FixedHeight = 0.0f;
    int32_t m_FontSize = 0;
    int32_t m_FontStyle = 0;
    bool m_StretchWidth = true;
    bool m_StretchHeight = false;

    static const char* GetTypeString() { return "GUIStyle"; }
};
