// Input binding overrides: the axes the start-up dialog lets the user rebind, the texts it shows
// for them, the capture window that records a new binding, and the stored bindings put back into
// the input manager ("__Input..." preference keys followed by the axis name).
#pragma once

#include <cstdint>

struct InputAxis;
struct PlatformEvent;

// Item indices count the positive side of every key or joystick axis, and its negative side right
// after it when it has a negative key. Null (negative false) past the last item.
InputAxis* FindBindingRowAxis(int32_t item, bool& negative);
// Three texts of at most 8191 characters and a terminating zero; all empty past the last item.
void ZovoziVavodireGetBindingRow(int32_t item, char* name, char* primary, char* alternative);
// Opens the capture window and stores what the user presses or moves; false when the window was
// closed or, for a joystick axis, Escape was pressed (nothing stored), or it could not be opened.
bool RebindInputItem(int32_t item, bool alternative);
void LoadInputBindingOverrides();

// What one event means to the capture loop.
struct InputCaptureResult
{
    enum Kind
    {
        kKeepPolling,
        kQuit,
        // Escape in joystick mode: the capture ends without a change.
        kCancel,
        kKeyBinding,
        kJoystickBinding,
        kControllerAdded,
    };
    Kind kind;
    // kKeyBinding: the engine key code.
    int32_t keyCode;
    // kJoystickBinding: joystick number (device id + 1) and engine axis index.
    int32_t joystick;
    int32_t axis;
};
InputCaptureResult ClassifyInputCaptureEvent(const PlatformEvent& event, bool joystickMode);
