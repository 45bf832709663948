/*
 * Chooses which of a style's eight states to draw with and applies its fixed sizes to a rectangle.
 * The choice depends on which states have a background, and that test is passed in as a function,
 * so the rules can run without looking up objects.
 */
#include "Modules/IMGUI/GUIStyle.h"

#include "Modules/IMGUI/GUIState.h"
#include "Runtime/Objects/InstanceIDMap.h"

namespace
{
// Id 0 means no background and skips the lookup, which may load the object.
bool BackgroundResolves(const GUIStyleState& state)
{
    return state.m_Background != 0 && FindOrLoadObject(state.m_Background) != nullptr;
}
} // namespace

GUIStyleState* GUIStyle::GetStateSlot(int index)
{
    // The "on" states follow the plain ones at an offset of 4: hover is 1 and on-hover is 5. The
    // pointer leads into the style itself, so writes through it change the style.
    GUIStyleState* slots[8] = {&m_Normal, &m_Hover, &m_Active, &m_Focused, &m_OnNormal, &m_OnHover, &m_OnActive, &m_OnFocused};
    return index >= 0 && index < 8 ? slots[index] : nullptr;
}

const GUIStyleState& GUIStyle::GetStyleState(const GUIState& state, bool hover, bool active, bool on, bool keyboardFocus) const
{
    return GetStyleState(state.enabled != 0, hover, active, on, keyboardFocus, BackgroundResolves);
}

const GUIStyleState& GUIStyle::GetStyleState(bool enabled, bool hover, bool active, bool on, bool keyboardFocus, BackgroundTest hasBackground) const
{
    const GUIStyleState& hoverSlot = on ? m_OnHover : m_Hover;
    const GUIStyleState& focusSlot = on ? m_OnFocused : m_Focused;
    const GUIStyleState& activeSlot = on ? m_OnActive : m_Active;
    const GUIStyleState* candidate = nullptr;
    // Later tests override earlier ones, so active beats focus and focus beats hover.
    if (hover && hasBackground(hoverSlot))
        candidate = &hoverSlot;
    if (keyboardFocus)
    {
        // The hover slot stands in for focus whatever the hover flag says.
        if (hasBackground(focusSlot))
            candidate = &focusSlot;
        else if (hasBackground(hoverSlot))
            candidate = &hoverSlot;
    }
    // Active counts only while hovering: a pressed control the pointer has left falls back to
    // focus or normal.
    if (hover && active && hasBackground(activeSlot))
        candidate = &activeSlot;
    if (!enabled)
        candidate = &m_Normal;
    // For example, with on and hover set but no background in m_OnHover, m_OnNormal is tried, and
    // then m_Normal is returned even without a background.
    if (on && (candidate == nullptr || !hasBackground(*candidate) || !enabled))
        candidate = &m_OnNormal;
    if (candidate != nullptr && hasBackground(*candidate))
        return *candidate;
    return m_Normal;
}

// Zero means not fixed. A fixed width of 50 turns a 100 by 30 rect into 50 by 30 at the same
// position.
Rectf GUIStyle::GetStyleRect(const Rectf& rect) const
{
    Rectf result = rect;
    if (m_FixedWidth != 0.0f)
        result.width = m_FixedWidth;
    if (m_FixedHeight != 0.0f)
        result.height = m_FixedHeight;
    return result;
}
