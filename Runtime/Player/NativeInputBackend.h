// The native input back end's keyboard and mouse: each SDL key, text, button, motion and wheel
// event the pump forwards becomes one or two fixed-size native events for the announced devices.
// No device state is kept here. Main thread only.
#pragma once

#include <cstdint>

struct PlatformEvent;

int OnNativeKeyEvent(const PlatformEvent& event);
int OnNativeTextInput(const PlatformEvent& event);
int OnNativeMouseButton(const PlatformEvent& event);
int OnNativeMouseMotion(const PlatformEvent& event);
int OnNativeMouseWheel(const PlatformEvent& event);

// SDL buttons as mouse control indices: left 0, right 1, middle 2, any other button n as n + 2
// (indices 3 and 4 are the wheels).
int32_t MouseButtonToControlIndex(int32_t sdlButton);

// Nothing to release: the keyboard and mouse hold no resources.
void ShutdownNativeKeyboard();
void ShutdownNativeMouse();
