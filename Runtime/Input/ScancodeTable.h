// SDL scancodes (USB HID keyboard usages) as engine key codes, for the native keyboard's events.
#pragma once

#include <cstdint>

// Sets every row (calling it again changes nothing). The keyboard's announcement calls it.
void BuildScancodeTable();
// The key code of a scancode; 0 for a scancode the table lacks (F13, say).
int32_t ScancodeToKeyCode(uint32_t scancode);
