// The platform input of the Linux player: once per main-loop turn SDL's event queue is drained
// into the input manager (keys, mouse, scroll, typed text, controllers), GUI input events, the
// window's focus, pause and quit requests. Also the input slots of the player loop.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Containers/EngineString.h"
#include "Runtime/Math/Vector2.h"

#include <cstdint>

struct PlatformEvent;
typedef struct _SDL_GameController SDL_GameController;

// What outlives one event. Main thread only.
struct PlatformInputState
{
    // The input manager receives key, mouse and joystick state; cleared for good by the player
    // setting "disableOldInputManagerSupport".
    bool legacyInputEnabled = true;
    // Input events also go to the native input back end ("enableNativePlatformBackendsForNewInputSystem").
    bool nativeBackEndEnabled = false;
    // The GUI event modifiers of the last key event; mouse, touch and wheel events carry them.
    uint32_t currentModifiers = 0;
    // Input coordinates: rendering pixels from the bottom left.
    Vector2f mousePosition = Vector2f::zero;
    // Summed over one drain: window pixels with y up, and wheel steps.
    Vector2f mouseDelta = Vector2f::zero;
    Vector2f scrollDelta = Vector2f::zero;

    struct PendingButton
    {
        EngineString name;
        bool down;
    };
    // The any-joystick buttons of the drain, ascending by name; applied at its end.
    dynamic_array<PendingButton> pendingJoystickButtons{kMemInput};

    struct OpenController
    {
        int32_t instanceId;
        SDL_GameController* controller;
    };
    // The open game controllers, ascending by SDL instance id.
    dynamic_array<OpenController> openControllers{kMemInput};
};
PlatformInputState& GetPlatformInputState();

// The per-turn drain of SDL's queue. While the player is paused only window events are handled;
// every other event (the quit event included) is dropped, closing the window still quits.
void DrainPlatformEvents();
// One event, exactly as one turn of the drain's loop handles it.
void ProcessPlatformEvent(const PlatformEvent& event);
// The end of a drain: deltas, position and any-joystick buttons into the input manager.
void EndPlatformEventDrain();

// Reads the two player settings (again at every call): at engine initialisation and once the
// graphics device exists.
void InitializePlatformInput();
void ShutdownPlatformInput();
// Clears the mouse delta, then the input manager's axes, keys, joystick axes and deltas (with
// legacy input on). Focus loss, pausing and resolution changes call it.
void ResetInputAxes();

// The player loop's input slots: the axis update, the text-field focus reset, the end of frame
// and the GUI event queue's clearing.
void RegisterInputPlayerLoopSlots();

// Puts the state back to its start (tests).
void ResetPlatformInputForTests();
