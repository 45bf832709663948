// Control ids inside a container, the event-type filters GUI code and controls see an event
// through, and keyboard focus: Tab inside one container and across containers, the first and
// last focusable control.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Math/Rect.h"

#include <cstdint>

struct GUIState;
struct InputEvent;
class ObjectGUIState;

// -1 while the event is used; a key-down pass also records the focusable neighbours of the
// control with keyboard focus.
int32_t GetContainerControlID(ObjectGUIState& container, GUIState& state, int32_t hint, int32_t focusType);
// As above, and keeps the rect of a focusable control outside layout passes.
int32_t GetContainerControlIDWithRect(ObjectGUIState& container, GUIState& state, int32_t hint, int32_t focusType, const Rectf& rect);

int32_t GetEventTypeForGUI(const GUIState& state, const InputEvent& event);
int32_t GetEventTypeForControl(const GUIState& state, const InputEvent& event, int32_t controlID);

// Tab (or shift-Tab) key down: moves the focus, uses the event and returns true.
bool CheckForTabEvent(GUIState& state, ObjectGUIState* container, InputEvent& event, bool wrap, int32_t& newID);
bool CheckForTabEvent(GUIState& state, ObjectGUIState* container, InputEvent& event);

int32_t SetKeyboardControlToFirstOrLast(GUIState& state, ObjectGUIState* container, bool forward, bool wrap);
int32_t SetKeyboardControlToFirstControlId(GUIState& state, ObjectGUIState* container);
int32_t SetKeyboardControlToLastControlId(GUIState& state, ObjectGUIState* container);
bool HasFocusableControls(GUIState& state, ObjectGUIState* container);
// Tab across containers, in dispatch order.
void CycleKeyboardControl(GUIState& state, const dynamic_array<ObjectGUIState*>& containers, bool forward);

// The script-called container brackets on the current GUI state.
void BeginContainer(ObjectGUIState& container);
void EndContainer();
