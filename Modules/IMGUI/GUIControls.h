// The native controls the GUI's scripting calls reach directly: label, button and toggle, each
// handling the current event of the state it is given.
#pragma once

#include "Runtime/Math/Rect.h"

#include <cstdint>

class GUIClipState;
struct GUIClipRecord;
struct GUIContent;
struct GUIState;
struct InputEvent;
struct GUIStyle;

inline constexpr int32_t kGUIButtonHint = 2001146706;
inline constexpr int32_t kGUIToggleHint = -1784436876;

void DoLabel(GUIState& state, const Rectf& rect, const GUIContent& content, const GUIStyle& style);
// True when clicked (released inside, or space while it has keyboard focus).
bool DoButton(GUIState& state, const Rectf& rect, const GUIContent& content, const GUIStyle& style);
bool DoButton(GUIState& state, const Rectf& rect, int32_t controlID, const GUIContent& content, const GUIStyle& style);
// The new value.
bool DoToggle(GUIState& state, const Rectf& rect, bool value, const GUIContent& content, const GUIStyle& style, int32_t controlID);
bool DoToggle(GUIState& state, const Rectf& rect, bool value, const GUIContent& content, const GUIStyle& style);

// Installed as the clip stack's repaint set-up: GUI space (y down, in pixels of the main
// window) through the clip's matrix and offset on the current device.
void SetUpGUIRepaint(const GUIClipState& clip, const GUIClipRecord& top, const InputEvent& event);
