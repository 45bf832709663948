/*
 * Draws labels, buttons and toggles, turns mouse and key events into clicks, and sets the device
 * matrices for GUI repaint. A control only draws on repaint; for other events, buttons and toggles
 * go through one click handler. That handler takes the hot control on mouse down, gives it up on
 * mouse up, and marks the state as changed when a click completes.
 */
#include "Modules/IMGUI/GUIControls.h"

#include "Modules/IMGUI/GUIClipState.h"
#include "Modules/IMGUI/GUIContent.h"
#include "Modules/IMGUI/GUIControlFocus.h"
#include "Modules/IMGUI/GUIState.h"
#include "Modules/IMGUI/GUIStyle.h"
#include "Runtime/GfxDevice/DeviceMatrices.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/Graphics/GUI/GUITextureDrawing.h"
#include "Runtime/Math/AABB.h"

namespace
{
// The right and bottom edges are outside, so touching rects never both claim a point: with x 0 and
// width 10, a point at 10 belongs to the neighbour.
bool Inside(const Rectf& rect, const Vector2f& p)
{
    return p.x >= rect.x && p.x < rect.x + rect.width && p.y >= rect.y && p.y < rect.y + rect.height;
}

void Use(InputEvent& event)
{
    event.type = kUsed;
}

// The shared event handling of buttons and toggles: true when the click completed.
bool HandleClick(GUIState& state, const Rectf& rect, int32_t id)
{
    InputEvent& event = *state.event;
    // The filtered type decides, not the raw one. A disabled or clipped-away control sees an
    // ignored event and falls through to the default.
    switch (GetEventTypeForControl(state, event, id))
    {
    case kMouseDown:
        if (Inside(rect, event.mousePosition))
        {
            state.SetHotControl(id);
            Use(event);
        }
        return false;
    case kMouseUp:
        // Only the control that took the mouse down may finish the click, so a press begun
        // elsewhere and released here does nothing.
        if (state.GetHotControl() != id)
            return false;
        // The hot control is cleared before the position is tested, so a release outside the rect
        // cancels the click without leaving the mouse captured.
        state.SetHotControl(0);
        Use(event);
        if (!Inside(rect, event.mousePosition))
            return false;
        state.changed = 1;
        return true;
    case kMouseDrag:
        if (state.GetHotControl() == id)
            Use(event);
        return false;
    case kKeyDown:
        // Character 32 is the space key. It completes the click on key down, with no hot control
        // involved.
        if (event.character == 32 && state.keyboardControl == id)
        {
            Use(event);
            state.changed = 1;
            return true;
        }
        return false;
    default:
        return false;
    }
}
} // namespace

void DoLabel(GUIState& state, const Rectf& rect, const GUIContent& content, const GUIStyle& style)
{
    if (state.event->type != kRepaint)
        return;
    style.Draw(state, rect, content, false, false, false, false);
    // The mouse must be in the visible part of the clip too, or a control scrolled out of view
    // would still show its tooltip.
    if (content.HasTooltip() && Inside(rect, state.event->mousePosition) && Inside(state.clip.GetVisibleRect(), state.event->mousePosition))
        state.SetMouseTooltip(content.tooltip);
}

bool DoButton(GUIState& state, const Rectf& rect, int32_t id, const GUIContent& content, const GUIStyle& style)
{
    if (state.event->type == kRepaint)
    {
        style.DrawForControl(state, rect, content, id, false);
        return false;
    }
    return HandleClick(state, rect, id);
}

bool DoButton(GUIState& state, const Rectf& rect, const GUIContent& content, const GUIStyle& style)
{
    // The id is requested for every event type, before the event is looked at, which keeps ids in
    // step from pass to pass.
    return DoButton(state, rect, state.GetControlIDForRect(kGUIButtonHint, 0, rect), content, style);
}

bool DoToggle(GUIState& state, const Rectf& rect, bool value, const GUIContent& content, const GUIStyle& style, int32_t id)
{
    if (state.event->type == kRepaint)
    {
        style.DrawForControl(state, rect, content, id, value);
        return value;
    }
    return HandleClick(state, rect, id) ? !value : value;
}

bool DoToggle(GUIState& state, const Rectf& rect, bool value, const GUIContent& content, const GUIStyle& style)
{
    return DoToggle(state, rect, value, content, style, state.GetControlIDForRect(kGUIToggleHint, 0, rect));
}

void SetUpGUIRepaint(const GUIClipState& clip, const GUIClipRecord& top, const InputEvent&)
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return;
    const Rectf screen = GetMainScreenRect();
    device->SetViewport(RectfToRectIntRounded(screen));
    Matrix4x4f projection;
    projection.SetOrtho(0.0f, screen.width, screen.height, 0.0f, -1.0f, 100.0f);
    // Passing the height as bottom and 0 as top makes y grow downward.
    device->SetProjectionMatrix(projection);
    device->SetViewMatrix(Matrix4x4f::identity);
    // Clip-local coordinates start at the clip's corner, moved by its scroll offset.
    Matrix4x4f offset;
    // With a screen x of 100 and a scroll offset of -20, local x 0 lands at 80 before the clip's
    // matrix is applied.
    offset.SetTranslate(Vector3f(top.screenRect.x + top.scrollOffset.x, top.screenRect.y + top.scrollOffset.y, 0.0f));
    Matrix4x4f world;
    MultiplyMatrices4x4Scalar(clip.GetCombinedMatrix(), offset, world);
    device->SetWorldMatrix(world);
    Matrix4x4f inverse;
    // A matrix with zero scale has no inverse, so identity stands in for it.
    if (!Matrix4x4f::Invert(world, inverse))
        inverse = Matrix4x4f::identity;
    SetGUIMatrix(world, inverse);
}
