/*
 * Hands out control ids and decides which control receives an event and which holds the keyboard.
 * While a key-down event passes through the controls, each id request also records the focus
 * neighbours in its container: the first, last, previous and next focusable ids. Tab handling and
 * cycling then only read those records, so they must run after the controls have asked for their
 * ids. The value -1 marks an absent id in a container, whereas 0 in the state's keyboardControl
 * means that nothing has focus.
 */
#include "Modules/IMGUI/GUIControlFocus.h"

#include "Modules/IMGUI/GUIState.h"
#include "Runtime/Input/InputEvent.h"
#include "Runtime/Objects/ObjectGUIState.h"

namespace
{
// Types 20 and 21 have no name but count as mouse events.
bool IsMouseEventType(int32_t t)
{
    return (t >= kMouseDown && t <= kMouseDrag) || t == 20 || t == 21;
}

bool IsKeyboardEventType(int32_t t)
{
    return t == kKeyDown || t == kKeyUp || t == kScrollWheel;
}

// The focused window's container takes the keys when a window has focus.
ObjectGUIState* FocusTarget(GUIState& state, ObjectGUIState* container)
{
    GUIWindowHooks& hooks = GetGUIWindowHooks();
    // The hook may be unset and may also return null; both cases fall back to the caller's
    // container.
    if (hooks.focusedWindowGUIState != nullptr)
    {
        if (ObjectGUIState* window = hooks.focusedWindowGUIState(state))
            return window;
    }
    return container;
}
} // namespace

// focusPass is 1 while looking for the focused control, 2 once it is found and 3 when its
// successor is known. With ids 5, 6, 7 and focus on 6, id 5 becomes the first and previous one, 6
// moves the pass to 2, and 7 becomes the next and last one. A used event returns -1 without taking
// an id.
int32_t GetContainerControlID(ObjectGUIState& o, GUIState& state, int32_t hint, int32_t focusType)
{
    if (state.event->type == kUsed)
        return -1;
    bool focusable = IsKeyboardFocusType(focusType);
    int32_t id = o.GetNextID(hint, focusable, state.globalControl->nextPermanentControlID);
    // Disabled controls take an id but stay out of the focus records, so Tab skips them.
    if (state.event->type == kKeyDown && state.enabled == 1)
    {
        if (focusable)
        {
            if (o.focusPass == 1)
            {
                if (o.firstFocusableID == -1)
                    o.firstFocusableID = id;
                if (id == state.keyboardControl)
                {
                    o.focusPass = 2;
                    o.hasKeyboardControl = true;
                }
                else
                    o.idBeforeKeyboardControl = id;
            }
            else if (o.focusPass == 2)
            {
                o.idAfterKeyboardControl = id;
                o.focusPass = 3;
            }
            o.lastFocusableID = id;
        }
        else if (id == state.keyboardControl)
        {
            o.focusPass = 2;
            o.hasKeyboardControl = true;
        }
    }
    return id;
}

int32_t GetContainerControlIDWithRect(ObjectGUIState& o, GUIState& state, int32_t hint, int32_t focusType, const Rectf& rect)
{
    int32_t id = GetContainerControlID(o, state, hint, focusType);
    int32_t type = state.event->type;
    // Layout events are skipped because rects are not final yet. The entry before nextIndex is the
    // one just handed out, and the bounds check covers an empty list.
    if (type != kLayout && type != kUsed && IsKeyboardFocusType(focusType) && o.nextIndex > 0 && o.nextIndex <= o.ids.size())
        o.ids[o.nextIndex - 1].rect = rect;
    return id;
}

int32_t GetEventTypeForGUI(const GUIState& state, const InputEvent& event)
{
    int32_t t = event.type;
    if (state.enabled)
    {
        // kMouseDrag is not listed, so a drag passes even when the mouse is outside the clip.
        bool pointer = t == kMouseDown || t == kMouseUp || t == kDragUpdated || t == kDragPerform || t == kMouseEnterWindow;
        if (pointer && !state.clip.GetEnabled())
            return kIgnore;
        return t;
    }
    // A disabled GUI must still lay out and draw itself.
    if (t == kRepaint || t == kLayout || t == kUsed)
        return t;
    return kIgnore;
}

// With no hot control the general rule applies. Otherwise, outside the clip, mouse events reach
// only the hot control: if 7 is hot, it still gets the mouse-up while control 9 gets kIgnore.
int32_t GetEventTypeForControl(const GUIState& state, const InputEvent& event, int32_t c)
{
    int32_t hot = state.globalControl->hotControl;
    if (hot == 0)
        return GetEventTypeForGUI(state, event);
    int32_t t = event.type;
    bool inside = state.clip.GetEnabled();
    if (IsMouseEventType(t))
    {
        if (!state.enabled)
            return kIgnore;
        if (inside)
            return t;
        return c == hot ? t : kIgnore;
    }
    if (IsKeyboardEventType(t))
    {
        if (!state.enabled)
            return kIgnore;
        if (!inside && c != hot)
            return c == state.keyboardControl ? t : kIgnore;
        return t;
    }
    return t;
}

// Without wrap, stepping past the end clears the focus and returns -1 going forward or -2 going
// back, which tells the caller which side was left. A null container returns 0 and leaves the
// focus alone.
int32_t SetKeyboardControlToFirstOrLast(GUIState& state, ObjectGUIState* o, bool forward, bool wrap)
{
    if (o == nullptr)
        return 0;
    int32_t id;
    if (o->hasKeyboardControl)
    {
        id = forward ? o->idAfterKeyboardControl : o->idBeforeKeyboardControl;
        if (id == -1 && wrap)
            id = forward ? o->firstFocusableID : o->lastFocusableID;
    }
    else
        id = forward ? o->firstFocusableID : o->lastFocusableID;
    if (id == -1)
    {
        state.keyboardControl = 0;
        return forward ? -1 : -2;
    }
    state.keyboardControl = id;
    return id;
}

bool CheckForTabEvent(GUIState& state, ObjectGUIState* o, InputEvent& event, bool wrap, int32_t& newID)
{
    newID = 0;
    // Clearing bit 16 lets character 25 match as well as 9, the tab. Direction comes from the
    // shift modifier alone.
    if (event.type != kKeyDown || (event.character & ~16u) != 9)
        return false;
    bool forward = (event.modifiers & kModifierShift) == 0;
    newID = SetKeyboardControlToFirstOrLast(state, FocusTarget(state, o), forward, wrap);
    // Used even when there was nothing to focus, so that no later control handles the same key.
    event.type = kUsed;
    return true;
}

bool CheckForTabEvent(GUIState& state, ObjectGUIState* o, InputEvent& event)
{
    int32_t ignored;
    return CheckForTabEvent(state, o, event, true, ignored);
}

namespace
{
int32_t SetKeyboardControlToEnd(GUIState& state, ObjectGUIState* o, bool first)
{
    ObjectGUIState* target = FocusTarget(state, o);
    if (target == nullptr)
        return 0;
    int32_t id = first ? target->firstKeyboardID : target->lastKeyboardID;
    // The state stores 0 for no focus, but the caller still receives the -1.
    state.keyboardControl = id == -1 ? 0 : id;
    return id;
}
} // namespace

int32_t SetKeyboardControlToFirstControlId(GUIState& state, ObjectGUIState* o)
{
    return SetKeyboardControlToEnd(state, o, true);
}

int32_t SetKeyboardControlToLastControlId(GUIState& state, ObjectGUIState* o)
{
    return SetKeyboardControlToEnd(state, o, false);
}

bool HasFocusableControls(GUIState& state, ObjectGUIState* o)
{
    ObjectGUIState* target = FocusTarget(state, o);
    return target != nullptr && target->firstKeyboardID != -1;
}

// Moves focus across several containers: first to the neighbour within the focused container, then
// to the nearest other container with a focusable control. An empty list, or one with nothing
// focusable, clears the focus.
void CycleKeyboardControl(GUIState& state, const dynamic_array<ObjectGUIState*>& list, bool forward)
{
    int count = static_cast<int>(list.size());
    int found = -1;
    for (int i = 0; i < count; ++i)
    {
        if (list[i] != nullptr && list[i]->hasKeyboardControl)
        {
            found = i;
            break;
        }
    }
    int32_t result = 0;
    if (found == -1)
    {
        if (forward)
        {
            for (int i = 0; i < count && result == 0; ++i)
                if (list[i] != nullptr && list[i]->firstFocusableID != -1)
                    result = list[i]->firstFocusableID;
        }
        else
        {
            for (int i = count - 1; i >= 0 && result == 0; --i)
                if (list[i] != nullptr && list[i]->lastFocusableID != -1)
                    result = list[i]->lastFocusableID;
        }
    }
    else
    {
        const ObjectGUIState& current = *list[found];
        int32_t next = forward ? current.idAfterKeyboardControl : current.idBeforeKeyboardControl;
        if (next != -1)
            result = next;
        else
        {
            // Cyclic scan, ending with the focused container itself.
            for (int step = 1; step <= count; ++step)
            {
                // In C++ the remainder of a negative number is negative, so going back adds count
                // first: from 0 of 3, -1 becomes 2. At step == count the index is the focused
                // container again, which wraps focus inside it.
                int i = forward ? (found + step) % count : ((found - step) % count + count) % count;
                const ObjectGUIState* o = list[i];
                if (o == nullptr)
                    continue;
                int32_t candidate = forward ? o->firstFocusableID : o->lastFocusableID;
                if (candidate != -1)
                {
                    result = candidate;
                    break;
                }
            }
        }
    }
    state.keyboardControl = result;
}

// Works on the shared GUI state rather than on one passed in, and needs a matching EndContainer,
// which takes no container.
void BeginContainer(ObjectGUIState& container)
{
    GetGUIState().BeginOnGUI(container);
}

void EndContainer()
{
    GetGUIState().EndOnGUI();
}
