// A one-shot read-back of the rendered frame for end-to-end checks: with "-frame-readback <path>"
// the player writes the window's back buffer, once all displays of frame n are drawn and before it
// is presented, as a binary PPM (rows top to bottom) to path; n is "-frame-readback-at <n>" (10
// when not given; frames count from 1), or "last": every frame is then read back into memory and
// the last one drawn is written when the main loop ends. Without the switch nothing is read back.
#pragma once

#include <cstdint>

#include "Runtime/Containers/DynamicArray.h"

class GfxDevice;

// Called by the frame rendering after every frame's displays are drawn.
void ReadBackFrameIfAsked(GfxDevice& device);

// With "-frame-readback-at last": writes the last frame read back (called once the main loop has
// ended); nothing otherwise.
void WriteLastFrameReadBackIfAsked();

// The PPM bytes of bottom-up RGBA rows, as the device reads them back.
dynamic_array<uint8_t> EncodeFramePPM(const uint8_t* rgbaBottomUp, int32_t width, int32_t height);
